// Follow-periphery and steep passes: the dome finished along rings, the
// drafted boss along Z levels, with and without a machining boundary.
#include "cam/generation3d/contourareacontext.h"
#include "cam/generation3d/contourareagenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "cam/generation3d/contourareasignature.h"
#include "cam/model/stock.h"
#include "contourareafixtures.h"

using namespace areatest;
using cam::contourarea::Context;
using cam::contourarea::Point;

namespace {

using Edit = std::function<void(cam::ContourAreaOperation&)>;

struct AreaRun {
    std::shared_ptr<cam::ContourAreaOperation> op;
    std::shared_ptr<cam::Tool> tool = ballMill();
    std::vector<QString> texts;
    std::string error;
};

AreaRun generate(std::shared_ptr<cam::ContourAreaOperation> op, const Edit& edit = {})
{
    AreaRun run;
    run.op = std::move(op);
    if (edit)
        edit(*run.op);
    run.error = messageOf([&] {
        cam::ContourAreaGenerator::generate(run.op, run.tool, run.op->targetShape, cam::Stock(), {},
                                            [&run](const QString& text) { run.texts.push_back(text); });
    });
    return run;
}

// Follow periphery with rings 2 mm apart at a 0.03 mm tolerance, which keeps
// the runs short.
AreaRun domeRun(const Edit& edit)
{
    return generate(domeOperation({body(domePart())}), [&](cam::ContourAreaOperation& op) {
        op.areaShallowPattern = 1;
        op.stepover = 2.0;
        op.tolerance = 0.03;
        if (edit)
            edit(op);
    });
}

// Follow periphery, shallow only, from the outside in with climb milling.
const AreaRun& peripheryRun()
{
    static const AreaRun run = domeRun({});
    return run;
}

// The planned strokes of one builder on a prepared generation.
struct Planned {
    std::shared_ptr<cam::ContourAreaOperation> op;
    std::shared_ptr<cam::Tool> tool = ballMill();
    std::unique_ptr<Context> ctx;

    Planned(std::shared_ptr<cam::ContourAreaOperation> operation, bool steep) : op(std::move(operation))
    {
        ctx = std::make_unique<Context>(*op, *tool);
        ctx->target = op->targetShape;
        cam::contourarea::prepare(*ctx, {});
        if (steep)
            ctx->buildSteepPasses();
        else
            ctx->buildShallowPasses();
    }
};

bool cutting(const cam::ToolpathMove& m)
{
    return !m.rapid && !m.isPlunge;
}

bool sameMoves(const cam::Toolpath& a, const cam::Toolpath& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].position.x != b[i].position.x || a[i].position.y != b[i].position.y
            || a[i].position.z != b[i].position.z || a[i].rapid != b[i].rapid || a[i].isPlunge != b[i].isPlunge)
            return false;
    }
    return true;
}

// Twice the area swept about the Z axis by a point list: positive when it
// turns counter-clockwise seen from +Z.
double sweep(const std::vector<Point>& points)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        sum += points[i - 1].x * points[i].y - points[i].x * points[i - 1].y;
    return sum;
}

double radius(const Point& p)
{
    return std::hypot(p.x, p.y);
}

// The cutting moves of a toolpath, one list per run between rapids and
// plunges.
std::vector<std::vector<Point>> cuts(const cam::Toolpath& path)
{
    std::vector<std::vector<Point>> runs;
    bool open = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!cutting(path[i])) {
            open = false;
            continue;
        }
        if (!open) {
            runs.emplace_back();
            if (i > 0)
                runs.back().push_back(path[i - 1].position);
            open = true;
        }
        runs.back().push_back(path[i].position);
    }
    return runs;
}

TEST(ContourAreaPeriphery, FinishesTheDomeAlongClosedRingsFromTheOutside)
{
    const AreaRun& run = peripheryRun();
    ASSERT_EQ(run.error, "");
    const cam::ContourAreaOperation& op = *run.op;
    EXPECT_EQ(op.contourAreaEngineVersion, 6);
    EXPECT_FALSE(op.isDirty);
    EXPECT_EQ(op.areaGeneratedSignature, cam::contourAreaSignature(op, *run.tool));
    EXPECT_EQ(run.texts.at(0), "Building shallow periphery passes...");

    int moves = 0;
    for (const cam::ToolpathMove& m : op.toolpath) {
        if (!cutting(m))
            continue;
        ++moves;
        const double centreZ = m.position.z + 3.0;
        const double fromOrigin = std::sqrt(m.position.x * m.position.x + m.position.y * m.position.y + centreZ * centreZ);
        // The ball rests within twice the contact tolerance of the sphere.
        ASSERT_GE(fromOrigin, 33.0) << m.position.x << " " << m.position.y << " " << m.position.z;
        ASSERT_LE(fromOrigin, 33.0 + 0.1 * op.tolerance + 1e-6)
            << m.position.x << " " << m.position.y << " " << m.position.z;
    }
    EXPECT_GT(moves, 1000);

    // Links between neighbouring rings are short: every cutting run turns
    // clockwise as a whole.
    const std::vector<std::vector<Point>> runs = cuts(op.toolpath);
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(radius(runs.front().front()), radius(runs.back().back()) + 10.0);
    for (const std::vector<Point>& r : runs)
        EXPECT_LT(sweep(r), 0.0);
}

// Every planned ring is closed; its direction follows the climb rule for the
// side it is cut from, and the rings come outermost first only when cut
// from the outside in. A coarse tolerance and wide rings keep it quick.
TEST(ContourAreaPeriphery, RingDirectionKeepsTheUncutMaterialOnTheRightWhenClimbing)
{
    const struct {
        bool inward;
        bool climb;
        bool clockwise;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inward ? "inward" : "outward") + (c.climb ? " climb" : " conventional"));
        auto op = domeOperation({body(domePart())});
        op->areaShallowPattern = 1;
        op->tolerance = 0.1;
        op->stepover = 3.0;
        op->areaPeripheryInward = c.inward;
        op->climbMilling = c.climb;
        const Planned planned(op, false);
        const auto& strokes = planned.ctx->strokes;
        ASSERT_GE(strokes.size(), 5u);
        for (const cam::contourarea::PlannedStroke& stroke : strokes) {
            EXPECT_FALSE(stroke.steep);
            ASSERT_TRUE(cam::contourarea::isClosedStroke(stroke.points));
            EXPECT_EQ(sweep(stroke.points) < 0.0, c.clockwise);
        }
        const double first = radius(strokes.front().points.front());
        const double last = radius(strokes.back().points.front());
        if (c.inward)
            EXPECT_GT(first, last + 10.0);
        else
            EXPECT_LT(first + 10.0, last);
    }
}

// A slope window of 10 to 20 degrees leaves an annulus of the dome: the
// outer outlines run clockwise, the hole outlines counter-clockwise, and no
// ring leaves the window.
TEST(ContourAreaPeriphery, SlopeWindowLeavesAnAnnulusWithItsHoleAgainstTheOuter)
{
    auto op = domeOperation({body(domePart())});
    op->areaShallowPattern = 1;
    op->tolerance = 0.1;
    op->stepover = 1.0;
    op->minShallowAngle = 10.0;
    op->maxShallowAngle = 20.0;
    const Planned planned(op, false);
    const double centre = 3.0 + 0.005 + 30.0; // ball, contact tolerance, sphere
    const double inner = centre * std::sin(10.0 * M_PI / 180.0);
    const double outer = centre * std::sin(20.0 * M_PI / 180.0);
    int outers = 0, holes = 0;
    for (const cam::contourarea::PlannedStroke& stroke : planned.ctx->strokes) {
        ASSERT_TRUE(cam::contourarea::isClosedStroke(stroke.points));
        double sum = 0.0;
        for (const Point& p : stroke.points) {
            ASSERT_GT(radius(p), inner - 0.01);
            ASSERT_LT(radius(p), outer + 0.01);
            sum += radius(p);
        }
        const bool isHole = sum / static_cast<double>(stroke.points.size()) < (inner + outer) / 2.0;
        (isHole ? holes : outers) += 1;
        EXPECT_EQ(sweep(stroke.points) > 0.0, isHole);
    }
    EXPECT_GE(outers, 2);
    EXPECT_GE(holes, 2);
    // The rings come from a meshed copy: the document's face stays as it was.
    TopLoc_Location location;
    EXPECT_TRUE(BRep_Tool::Triangulation(op->selectedFaces[0], location).IsNull());
}

TEST(ContourAreaPeriphery, RingsStayInsideTheBoundary)
{
    const auto line = [](double x0, double y0, double x1, double y1) {
        geom::ChainElement e;
        e.entity = geom::Line(geom::Point(x0, y0, 0.0), geom::Point(x1, y1, 0.0));
        return e;
    };
    auto op = domeOperation({body(domePart())});
    op->areaShallowPattern = 1;
    op->tolerance = 0.1;
    op->stepover = 2.0;
    op->useMachiningBoundary = true;
    op->machiningBoundary.isClosed = true;
    op->machiningBoundary.elements = {line(-8, -8, 8, -8), line(8, -8, 8, 8), line(8, 8, -8, 8), line(-8, 8, -8, -8)};
    const Planned planned(op, false);
    ASSERT_GE(planned.ctx->strokes.size(), 3u);
    double reach = 0.0;
    for (const cam::contourarea::PlannedStroke& stroke : planned.ctx->strokes) {
        EXPECT_TRUE(cam::contourarea::isClosedStroke(stroke.points));
        for (const Point& p : stroke.points)
            reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
    }
    EXPECT_LE(reach, 8.0 - 0.05 + 1e-6);
    EXPECT_GT(reach, 8.0 - 0.06);
}

// Cancel reaches the periphery rings and the Z levels; nothing is kept.
TEST(ContourAreaPasses, CancelStopsEitherBuilder)
{
    const struct {
        const char* name;
        std::shared_ptr<cam::ContourAreaOperation> op;
    } cases[] = {
        {"periphery", [] {
             auto op = domeOperation({body(domePart())});
             op->areaShallowPattern = 1;
             op->tolerance = 0.1;
             return op;
         }()},
        {"steep", bossOperation({body(bossPart())})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        std::vector<QString> texts;
        EXPECT_EQ(messageOf([&] {
                      cam::ContourAreaGenerator::generate(
                          c.op, ballMill(), c.op->targetShape, cam::Stock(), {},
                          [&](const QString& t) { texts.push_back(t); }, {}, [&] { return ++asked < 2; });
                  }),
                  "Generation cancelled; no partial toolpath was retained.");
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(texts.size(), 1u);
        EXPECT_TRUE(c.op->toolpath.empty());
        EXPECT_EQ(c.op->contourAreaEngineVersion, 0);
    }
}

TEST(ContourAreaPeriphery, DomeHasNoSteepWall)
{
    const AreaRun both = domeRun([](cam::ContourAreaOperation& op) { op.areaMethod = 2; });
    ASSERT_EQ(both.error, "");
    ASSERT_GE(both.texts.size(), 2u);
    EXPECT_EQ(both.texts[0], "Generating steep Z-level passes and checking clearance...");
    EXPECT_EQ(both.texts[1], "Building shallow periphery passes...");
    ASSERT_EQ(peripheryRun().error, "");
    EXPECT_TRUE(sameMoves(both.op->toolpath, peripheryRun().op->toolpath));

    const AreaRun steep = domeRun([](cam::ContourAreaOperation& op) { op.areaMethod = 1; });
    EXPECT_EQ(steep.error, "No selected steep contact strokes were found.");
    EXPECT_TRUE(steep.op->toolpath.empty());
}

TEST(ContourAreaSteep, BossIsCutOneLevelAtATimeAtTheBallRadius)
{
    const std::vector<ImportedSolidBody> bodies{body(bossPart())};
    const auto op = bossOperation(bodies);
    ASSERT_EQ(op->selectedFaces.size(), 1u);
    const TopoDS_Face cone = op->selectedFaces[0];
    EXPECT_EQ(BRepAdaptor_Surface(cone).GetType(), GeomAbs_Cone);

    // The generation's own phases on one context, so that the planned
    // strokes can be counted before they are linked.
    const Planned planned(op, true);
    // Levels 11 down to 2, 3 mm apart.
    ASSERT_EQ(planned.ctx->strokes.size(), 4u);
    for (const cam::contourarea::PlannedStroke& stroke : planned.ctx->strokes) {
        EXPECT_TRUE(stroke.steep);
        EXPECT_TRUE(cam::contourarea::isClosedStroke(stroke.points));
        EXPECT_LT(sweep(stroke.points), 0.0); // the wall on the cutter's right
    }
    planned.ctx->linkStrokes();
    int moves = 0;
    for (const cam::ToolpathMove& m : planned.ctx->moves) {
        if (!cutting(m))
            continue;
        ++moves;
        const gp_Pnt centre(m.position.x, m.position.y, m.position.z + 3.0);
        BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(centre).Vertex(), cone);
        ASSERT_TRUE(distance.IsDone());
        ASSERT_NEAR(distance.Value(), 3.0, 0.03) << m.position.x << " " << m.position.y << " " << m.position.z;
    }
    EXPECT_GT(moves, 4 * 50);
}

TEST(ContourAreaSteep, ABoundaryCutsEachLevelWhereItLeaves)
{
    const auto line = [](double x0, double y0, double x1, double y1) {
        geom::ChainElement e;
        e.entity = geom::Line(geom::Point(x0, y0, 0.0), geom::Point(x1, y1, 0.0));
        return e;
    };
    // Three levels, 8 down to 2, are enough to show it.
    const Edit bounded = [&](cam::ContourAreaOperation& op) {
        op.topOfStock = 8.0;
        op.useMachiningBoundary = true;
        op.machiningBoundary.isClosed = true;
        op.machiningBoundary.elements = {line(-60, -60, 5, -60), line(5, -60, 5, 60), line(5, 60, -60, 60),
                                         line(-60, 60, -60, -60)};
    };
    const std::vector<ImportedSolidBody> bodies{body(bossPart())};
    auto op = bossOperation(bodies);
    bounded(*op);
    const Planned planned(op, true);
    ASSERT_EQ(planned.ctx->strokes.size(), 3u);
    for (const cam::contourarea::PlannedStroke& stroke : planned.ctx->strokes) {
        EXPECT_FALSE(cam::contourarea::isClosedStroke(stroke.points));
        EXPECT_NEAR(stroke.points.front().x, 5.0, 1e-6);
        EXPECT_NEAR(stroke.points.back().x, 5.0, 1e-6);
    }

    const AreaRun run = generate(bossOperation(bodies), bounded);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.op->contourAreaEngineVersion, 6);
    EXPECT_EQ(run.texts.at(0), "Generating steep Z-level passes and checking clearance...");
    int moves = 0;
    for (const cam::ToolpathMove& m : run.op->toolpath) {
        if (!cutting(m))
            continue;
        ++moves;
        ASSERT_LE(m.position.x, 5.0 + 1e-6) << m.position.y << " " << m.position.z;
    }
    EXPECT_GT(moves, 3 * 20);
}

// The Z-level generator's refusals reach the user unchanged, including one
// this generator alone would accept.
TEST(ContourAreaSteep, RefusalsOfTheLevelsPassOn)
{
    const std::vector<ImportedSolidBody> bodies{body(bossPart())};
    const struct {
        const char* name;
        std::function<void(cam::ContourAreaOperation&, cam::Tool&)> edit;
        std::string message;
    } cases[] = {
        {"overall equals flute", [](auto&, cam::Tool& t) { t.overallLength = t.fluteLength; },
         "Z-Level requires valid ball, shank and length dimensions."},
        {"no depth range", [](auto& o, auto&) { o.topOfStock = o.depth; },
         "Steep finishing requires a nonzero Z depth range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = bossOperation(bodies);
        auto tool = ballMill();
        c.edit(*op, *tool);
        EXPECT_EQ(messageOf([&] {
                      cam::ContourAreaGenerator::generate(op, tool, op->targetShape, cam::Stock(), {}, {});
                  }),
                  c.message);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_EQ(op->contourAreaEngineVersion, 0);
    }
}

// The workers never ask: the calling thread asks once before each batch of
// rows (two threads take eight rows a batch), and a stop there ends the run.
TEST(ContourAreaPasses, CancelIsAskedBetweenBatches)
{
    auto op = domeOperation({body(domePart())});
    op->stepover = 1.5;
    op->tolerance = 0.1;
    for (const int stopAt : {0, 2}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        bool elsewhere = false;
        const std::thread::id caller = std::this_thread::get_id();
        const std::function<bool()> cancel = [&] {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            return ++asked != stopAt;
        };
        const auto tool = ballMill();
        Context ctx(*op, *tool);
        ctx.target = op->targetShape;
        ctx.threads = 2;
        cam::contourarea::prepare(ctx, {});
        ctx.cancel = &cancel;
        const std::string error = messageOf([&] { ctx.buildShallowPasses(); });
        EXPECT_FALSE(elsewhere);
        if (stopAt == 0) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(asked, (ctx.nV + 1 + 7) / 8);
            EXPECT_FALSE(ctx.strokes.empty());
        } else {
            EXPECT_EQ(error, "Generation cancelled; no partial toolpath was retained.");
            EXPECT_EQ(asked, 2);
        }
    }
}

// A boss whose foot fillet has the ball's radius: the ball cannot be rolled
// round it, and the steep passes say so in this operation's words.
TEST(ContourAreaSteep, OffsetFailureNamesContourArea)
{
    const TopoDS_Shape fused = BRepAlgoAPI_Fuse(box(0, 0, 0, 40, 40, 10),
                                                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, 10), gp_Dir(0, 0, 1)),
                                                                         10, 10).Shape()).Shape();
    BRepFilletAPI_MakeFillet fillet(fused);
    for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(ex.Current()));
        if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Location().Z() - 10) < 1e-6)
            fillet.Add(3.0, TopoDS::Edge(ex.Current()));
    }
    const TopoDS_Shape part = fillet.Shape();
    int wall = 0;
    for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next(), ++wall) {
        if (BRepAdaptor_Surface(TopoDS::Face(ex.Current())).GetType() == GeomAbs_Cylinder)
            break;
    }
    auto op = bossOperation({body(part)});
    op->selectedFaceIndices = {{0, wall}};
    cam::rebindContourAreaGeometry(*op, {body(part)});
    op->topOfStock = 19.0;
    op->depth = 12.0;
    op->areaSteepStepdown = 1.0;
    op->toolpath.push_back({});
    EXPECT_EQ(messageOf([&] { cam::ContourAreaGenerator::generate(op, ballMill(), part, cam::Stock(), {}, {}); }),
              "Contour Area 3D cutter offset failed; no toolpath was generated.");
    EXPECT_TRUE(op->toolpath.empty());
}

// The rows and rings run on worker threads: one thread and eight give the
// same moves bit for bit, and count the same drops.
TEST(ContourAreaPeriphery, AMeshFarPastItsBudgetIsRefusedBeforeItIsMade)
{
    // The flat cap of a 250 mm sphere at a tolerance of 0.001: its region
    // would take millions of facets, far more memory than a refusal needs.
    const auto op = wideCapOperation(1, 0.001);
    const auto tool = ballMill();
    Context ctx(*op, *tool);
    ctx.target = op->targetShape;
    cam::contourarea::prepare(ctx, {});
    EXPECT_FALSE(ctx.regionMesh.valid());
    EXPECT_EQ(messageOf([&] { ctx.buildShallowPasses(); }), "Follow Periphery projection exceeds the calculation budget.");
    EXPECT_EQ(ctx.peripheryTriangles, 0);
}

TEST(ContourAreaPasses, ThreadCountLeavesTheMovesAsTheyAre)
{
    for (const int pattern : {0, 1}) {
        SCOPED_TRACE(pattern);
        auto op = domeOperation({body(domePart())});
        op->areaShallowPattern = pattern;
        op->stepover = 1.0;
        op->tolerance = 0.05;
        op->areaEntryLeadLength = 0.0;
        op->useMachiningBoundary = true;
        op->machiningBoundary.isClosed = true;
        const auto line = [](double x0, double y0, double x1, double y1) {
            geom::ChainElement e;
            e.entity = geom::Line(geom::Point(x0, y0, 0), geom::Point(x1, y1, 0));
            return e;
        };
        op->machiningBoundary.elements = {line(-6, -6, 6, -6), line(6, -6, 6, 6), line(6, 6, -6, 6),
                                          line(-6, 6, -6, -6)};
        cam::Toolpath moves[2];
        long drops[2] = {0, 0};
        for (const int threads : {1, 8}) {
            const auto tool = ballMill();
            Context ctx(*op, *tool);
            ctx.target = op->targetShape;
            ctx.threads = threads;
            cam::contourarea::prepare(ctx, {});
            ctx.buildShallowPasses();
            ctx.linkStrokes();
            moves[threads == 8] = ctx.moves;
            drops[threads == 8] = ctx.dropCount;
        }
        EXPECT_GT(moves[0].size(), 200u);
        EXPECT_TRUE(sameMoves(moves[0], moves[1]));
        EXPECT_EQ(drops[0], drops[1]);
    }
}

} // namespace
