#pragma once

// The state of one contour-area generation, shared by its region set-up, the
// ball-contact queries, the pass builders and the linking. Internal to the
// generator; the tests reach the pieces through it.

#include <array>
#include <functional>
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
    IntCurvesFace_ShapeIntersector intersector;
    BRepExtrema_DistShapeShape distance;

    // Every check body (they become the operation's other bodies) and the
    // ones the tool envelope is tested against, with their boxes.
    std::vector<TopoDS_Shape> checkBodies;
    std::vector<TopoDS_Shape> collisionBodies;
    std::vector<Bnd_Box> checkBoxes;

    double angle = 0.0, c = 1.0, s = 0.0;
    std::vector<FramePoint> boundaryPolygon;
    double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
    int nV = 1;

    std::map<std::tuple<double, double, double>, std::pair<bool, Point>> dropCache;
    std::map<std::array<double, 6>, bool> linkCache;
    long dropCount = 0;

    // What the periphery builder made: triangles meshed, rings, samples.
    long peripheryTriangles = 0;
    long peripheryRings = 0;
    long peripherySamples = 0;

    std::vector<Point> current;
    bool currentSteep = false;
    std::vector<PlannedStroke> strokes;

    Toolpath moves;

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
    bool insideBoundary(const Point& p) const;
    std::vector<std::pair<Point, Point>> clipToBoundary(const Point& a, const Point& b) const;
    double distanceTo(const TopoDS_Shape& a, const TopoDS_Shape& b) const;
    // The distance from a shape to the whole target through the shared
    // engine; false when the computation does not complete.
    bool distanceToTarget(const TopoDS_Shape& shape, double& value);

    // Ball contact.
    bool contactOnSelectedFace(const gp_Pnt& point, bool slopeTest) const;
    bool dropBall(double x, double y, Point& tip, bool slopeTest);
    bool cachedDrop(double x, double y, Point& tip, bool slopeTest);
    bool linkClear(const Point& a, const Point& b);
    bool refineChord(const Point& a, const Point& b, int depth, std::vector<Point>& out);
    bool touchesSelectedSurface(const Point& p);

    // Pass builders.
    void addContact(const Point& tip);
    void buildShallowPasses();
    void buildParallelPasses();
    void buildPeripheryPasses();
    void buildSteepPasses();

    // Linking and move checks.
    void appendMove(const Point& p, bool rapid, bool plunge, bool verified);
    bool envelopeClearOfChecks(const Point& a, const Point& b) const;
    bool axialSweepClear(const Point& a, const Point& b, double low, double high, double radius);
    bool assemblyClearOfTarget(const Point& a, const Point& b);
    bool segmentSafe(const Point& a, const Point& b);
    bool rampInside(const Point& a, const Point& b) const;
    bool surfaceLink(const Point& from, const Point& to, std::vector<Point>& out);
    double strokeDistance(const PlannedStroke& stroke, const Point& p) const;
    void linkStrokes();
};

bool isClosedStroke(const std::vector<Point>& points);

// Validates the operation and tool and builds everything the passes need
// (region, check bodies, boundary, pass frame, budgets): every step before
// the first pass builder. Throws std::runtime_error with the user message.
void prepare(Context& ctx, const std::vector<TopoDS_Shape>& checkShapes);

} // namespace cam::contourarea
