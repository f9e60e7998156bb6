#pragma once

// The state of one contour-area generation, shared by its region set-up, the
// ball-contact queries, the pass builders and the linking. Internal to the
// generator; the tests reach the pieces through it.

#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QString>

#include <BRepExtrema_DistShapeShape.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toolpath.h"
#include "cam/generation3d/contourareamesh.h"

namespace cam::contourarea {

using Point = MovePoint;

inline void require(bool condition, const char* text)
{
    if (!condition)
        throw std::runtime_error(text);
}

// One stroke waiting to be linked: tool-tip points in machining order.
struct PlannedStroke {
    std::vector<Point> points;
    bool steep = false;
};

constexpr long kDropBudget = 200000;
inline constexpr char kDropBudgetText[] =
    "Contour Area calculation budget exceeded; increase spacing or reduce the selected area.";

using DropCache = std::map<std::tuple<double, double, double>, std::pair<bool, Point>>;
using LinkCache = std::map<std::array<double, 6>, bool>;

// What one thread needs to ask the model: the kernel's intersector and
// distance engine keep state from call to call, so every worker thread has
// its own, with caches of its own.
struct Probe {
    // A worker's own copy of the target and the region: threads sharing
    // one geometry spend their time on its reference counts.
    TopoDS_Shape target;
    TopoDS_Shape region;
    std::vector<TopoDS_Face> regionFaces;
    IntCurvesFace_ShapeIntersector intersector;
    BRepExtrema_DistShapeShape distance;
    DropCache dropCache;
    LinkCache linkCache;
    // Uncached drops of the work item under way on a worker, and how many
    // the budget still allows it.
    long drops = 0;
    long dropLimit = kDropBudget;
    // The collision bodies' solids (a worker's own copies), with the body
    // each belongs to, and a distance engine for each, made on first use.
    std::vector<std::pair<std::size_t, TopoDS_Shape>> checkSolids;
    std::vector<std::unique_ptr<BRepExtrema_DistShapeShape>> checkDistance;
};

// The threads a generation keeps for its batches (contourareaworkers.cpp).
class WorkerPool;

// A (u, v) point in the pass frame.
struct FramePoint {
    double u = 0.0;
    double v = 0.0;
};

struct Context {
    Context(ContourAreaOperation& operation, const Tool& cutter);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    ContourAreaOperation& op;
    const Tool& tool;
    TopoDS_Shape target;
    TopoDS_Shape blank;
    const std::function<void(const QString&)>* progress = nullptr;
    const std::function<bool()>* cancel = nullptr;
    // How low an entry may come down in rapid; may be empty.
    const std::function<double(double, double, double)>* rapidFloor = nullptr;

    bool wantShallow = false;
    bool wantSteep = false;
    double ballRadius = 0.0;
    double contactTolerance = 0.0;
    double contactRadius = 0.0;
    double shallowUpperAngle = 0.0;
    double steepLowerAngle = 0.0;
    double upperSlopeCos = 0.0;
    double lowerSlopeCos = 1.0;
    double sampleStep = 0.5;

    Bnd_Box targetBox;
    double xmin = 0.0, ymin = 0.0, zmin = 0.0, xmax = 0.0, ymax = 0.0, zmax = 0.0;
    TopoDS_Compound machiningRegion;
    std::vector<TopoDS_Face> regionFaces;
    // The calling thread's probe; worker threads use their own.
    Probe probe;
    // The target meshed finely enough to answer the ball's contact and
    // clearance questions within the tolerance; read-only, so every thread
    // shares it. Null (the kernel answers) when off or over its budget.
    std::shared_ptr<const ContactMesh> mesh;
    bool useMesh = true;
    std::size_t meshTriangleBudget = 1000000;
    // The follow-periphery builder's own mesh of the machining region, made
    // on a thread of its own while the rest is prepared, and how many
    // facets it was expected to have.
    std::shared_future<TopoDS_Shape> regionMesh;
    double regionMeshEstimate = 0.0;
    // Worker threads for the pass contacts and the move checks; 0 uses every
    // core. The result does not depend on it.
    int threads = 0;

    // Every check body (they become the operation's other bodies) and the
    // ones the tool envelope is tested against, with their boxes.
    std::vector<TopoDS_Shape> checkBodies;
    std::vector<TopoDS_Shape> collisionBodies;
    std::vector<Bnd_Box> checkBoxes;

    double angle = 0.0, c = 1.0, s = 0.0;
    std::vector<FramePoint> boundaryPolygon;
    double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
    int nV = 1;

    // Uncached drops of the whole run.
    long dropCount = 0;

    // What the periphery builder made: triangles meshed, rings, samples.
    long peripheryTriangles = 0;
    long peripheryRings = 0;
    long peripherySamples = 0;

    std::vector<Point> current;
    bool currentSteep = false;
    std::vector<PlannedStroke> strokes;

    Toolpath moves;

    // The worker threads' probes, made on first use, and the threads, which
    // wait between batches for the whole generation.
    std::vector<std::unique_ptr<Probe>> workers;
    std::shared_ptr<WorkerPool> pool;


    // Orchestration and region (generator).
    void report(const QString& text) const;
    void checkCancel() const;
    FramePoint toFrame(double x, double y) const { return {x * c + y * s, y * c - x * s}; }
    void fromFrame(double u, double v, double& x, double& y) const
    {
        x = u * c - v * s;
        y = u * s + v * c;
    }
    void flushStroke();
    void flushStroke(std::vector<Point>& run, std::vector<PlannedStroke>& out) const;
    bool insideBoundary(const Point& p) const;
    std::vector<std::pair<Point, Point>> clipToBoundary(const Point& a, const Point& b) const;
    double distanceTo(const TopoDS_Shape& a, const TopoDS_Shape& b) const;
    // The distance from a shape to the whole target through the shared
    // engine; false when the computation does not complete.
    bool distanceToTarget(const TopoDS_Shape& shape, double& value);

    // Worker threads (contourareaworkers.cpp). The probe of the thread
    // asking: a worker's own while it runs an item, else the context's.
    Probe& active();
    // The context's own probe uses the target itself; a worker's, a copy.
    void loadProbe(Probe& p, bool copy) const;
    // The probe's solids of the collision bodies, copied for a worker.
    void loadCheckSolids(Probe& p, bool copy) const;
    // Runs work(i) for i below count on the worker threads, a batch at a
    // time, and take(i) on the calling thread in order once its batch is
    // done. Each item starts with empty caches, so what it gives (and the
    // drops it counts) never depends on the thread count or the order in
    // which the threads take the items. Cancel is asked between batches;
    // a failing item throws here, the first in order first.
    void runInBatches(std::size_t count, const std::function<void(std::size_t)>& work,
                      const std::function<void(std::size_t)>& take);

    // Ball contact.
    bool contactOnSelectedFace(const gp_Pnt& point, bool slopeTest);
    bool dropBall(double x, double y, Point& tip, bool slopeTest);
    // The same answers from the contact mesh.
    bool meshDrop(double x, double y, Point& tip, bool slopeTest);
    bool meshContactOnSelectedFace(const ContactMesh::Contact& contact, bool slopeTest) const;
    bool cachedDrop(double x, double y, Point& tip, bool slopeTest);
    bool linkClear(const Point& a, const Point& b);
    bool refineChord(const Point& a, const Point& b, int depth, std::vector<Point>& out);
    bool touchesSelectedSurface(const Point& p);

    // Pass builders.
    void addContact(const Point& tip);
    void addContact(const Point& tip, std::vector<Point>& run, std::vector<PlannedStroke>& out);
    void buildShallowPasses();
    void buildParallelPasses();
    void buildPeripheryPasses();
    void buildSteepPasses();

    // Linking and move checks.
    void appendMove(const Point& p, bool rapid, bool plunge, bool verified);
    // Where a piece of the tool comes nearer a check body than its radius
    // and the clearance: the nearest point of the body, and the piece.
    struct CheckContact {
        gp_Pnt point;
        const char* piece = "";
    };
    // The flutes, the shank and (when checked) the holder, each swept along
    // the move, against the check bodies; only a piece whose box meets a
    // body's box is measured.
    bool envelopeClearOfChecks(const Point& a, const Point& b, CheckContact* contact = nullptr);
    bool axialSweepClear(const Point& a, const Point& b, double low, double high, double radius);
    bool assemblyClearOfTarget(const Point& a, const Point& b);
    bool segmentSafe(const Point& a, const Point& b);
    bool rampInside(const Point& a, const Point& b) const;
    bool surfaceLink(const Point& from, const Point& to, std::vector<Point>& out);
    double strokeDistance(const PlannedStroke& stroke, const Point& p) const;
    // Where an entry at `p` stops coming down in rapid: `plane`, raised to
    // 1 mm over the earlier operations' material there, the clearance height
    // at most.
    double entryRapidEnd(const Point& p, double plane) const;
    void linkStrokes();
};

bool isClosedStroke(const std::vector<Point>& points);

// True while a worker thread runs an item: it neither reports nor asks
// whether to cancel (the calling thread does, between batches).
bool onWorkerThread();

// Validates the operation and tool and builds everything the passes need
// (region, check bodies, boundary, pass frame, budgets): every step before
// the first pass builder. Throws std::runtime_error with the user message.
void prepare(Context& ctx, const std::vector<TopoDS_Shape>& checkShapes);

// Part of preparing (contourareaperiphery.cpp): when follow periphery is
// asked for, estimates the size of its mesh of the region and, when it fits
// and the builder comes first, starts making it.
void startRegionMesh(Context& ctx);

} // namespace cam::contourarea
