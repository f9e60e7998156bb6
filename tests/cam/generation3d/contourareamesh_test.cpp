// The contact mesh against the kernel's exact distances: the ball's rests,
// the clearance answers and whole generations, which must agree within the
// operation's tolerance.
#include "cam/generation3d/contourareacontext.h"
#include "cam/generation3d/contourareamesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "contourareafixtures.h"
#include "tests/support/sloppybump.h"

using namespace areatest;
using cam::contourarea::ContactMesh;
using cam::contourarea::Context;
using cam::contourarea::Point;

namespace {

using Edit = std::function<void(cam::ContourAreaOperation&)>;

double kernelDistance(const TopoDS_Shape& from, const TopoDS_Shape& target)
{
    BRepExtrema_DistShapeShape engine(from, target);
    EXPECT_TRUE(engine.IsDone());
    return engine.Value();
}

double kernelDistance(const gp_Pnt& p, const TopoDS_Shape& target)
{
    return kernelDistance(BRepBuilderAPI_MakeVertex(p).Shape(), target);
}

geom::ChainElement line(double x0, double y0, double x1, double y1)
{
    geom::ChainElement e;
    e.entity = geom::Line(geom::Point(x0, y0, 0), geom::Point(x1, y1, 0));
    return e;
}

void boundary(cam::ContourAreaOperation& op, double x0, double y0, double x1, double y1)
{
    op.useMachiningBoundary = true;
    op.machiningBoundary.isClosed = true;
    op.machiningBoundary.elements = {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1),
                                     line(x0, y1, x0, y0)};
}

struct Generated {
    cam::Toolpath moves;
    long drops = 0;
    bool meshed = false;
};

Generated run(const std::shared_ptr<cam::ContourAreaOperation>& op, bool useMesh)
{
    const auto tool = ballMill();
    Context ctx(*op, *tool);
    ctx.target = op->targetShape;
    ctx.useMesh = useMesh;
    cam::contourarea::prepare(ctx, {});
    ctx.buildShallowPasses();
    ctx.linkStrokes();
    return {ctx.moves, ctx.dropCount, ctx.mesh != nullptr};
}

bool cutting(const cam::ToolpathMove& m) { return !m.rapid && !m.isPlunge; }

// How far p is from the polyline of the cutting moves of `moves`.
double offPath(const Point& p, const cam::Toolpath& moves)
{
    double best = 1e300;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        if (!cutting(moves[i]))
            continue;
        const Point a = moves[i - 1].position, b = moves[i].position;
        const double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
        const double l2 = ex * ex + ey * ey + ez * ez;
        const double t =
            l2 > 0.0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey + (p.z - a.z) * ez) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y, a.z + t * ez - p.z));
    }
    return best;
}

// A 40 x 40 x 20 block with a boss of radius 10, 10 high, on its middle;
// the boss's foot rounded 3 (hollow) and its top edge 2 (round).
const TopoDS_Shape& filletedBoss()
{
    static const TopoDS_Shape part = [] {
        const TopoDS_Shape fused =
            BRepAlgoAPI_Fuse(box(-20, -20, 0, 20, 20, 20),
                             BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 20), gp_Dir(0, 0, 1)), 10, 10).Shape())
                .Shape();
        BRepFilletAPI_MakeFillet fillet(fused);
        for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
            BRepAdaptor_Curve curve(edge);
            if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Radius() - 10) < 1e-6)
                fillet.Add(std::abs(curve.Circle().Location().Z() - 20) < 1e-6 ? 3.0 : 2.0, edge);
        }
        fillet.Build();
        return fillet.Shape();
    }();
    return part;
}

} // namespace

TEST(ContourAreaMesh, GenerationsAgreeWithTheKernel)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<cam::ContourAreaOperation>()> make;
    };
    const auto dome = [](const Edit& edit) {
        return [edit] {
            auto op = domeOperation({body(domePart())});
            op->stepover = 1.0;
            op->areaEntryLeadLength = 0.0;
            edit(*op);
            return op;
        };
    };
    const Case cases[] = {
        // Across the dome's foot, where the ball also meets the block's top
        // and the rows end on the face's edge.
        {"dome foot", dome([](auto& op) { boundary(op, 10, -6, 22, 6); })},
        {"dome angled, stock left", dome([](auto& op) {
             boundary(op, -4, -4, 8, 8);
             op.cuttingAngle = 30.0;
             op.stockToLeave = 0.2;
         })},
        {"dome periphery", dome([](auto& op) {
             boundary(op, -12, -12, 12, 12);
             op.areaShallowPattern = 1;
             op.stepover = 2.0;
             op.tolerance = 0.03;
         })},
        // Every face of a boss: the round and the hollow fillet, the flats.
        {"filleted boss", [] {
             auto op = std::make_shared<cam::ContourAreaOperation>();
             op->areaMethod = 0;
             op->areaShallowPattern = 0;
             op->stepover = 1.0;
             op->areaEntryLeadLength = 0.0;
             op->clearanceHeight = 50.0;
             op->retractHeight = 40.0;
             op->feedHeight = 35.0;
             op->topOfStock = 31.0;
             op->depth = 0.0;
             op->targetShape = filletedBoss();
             boundary(*op, 2, -5, 16, 5);
             return op;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto op = c.make();
        const Generated exact = run(op, false);
        const Generated meshed = run(op, true);
        ASSERT_FALSE(exact.meshed);
        ASSERT_TRUE(meshed.meshed);
        ASSERT_GT(exact.moves.size(), 100u);
        // The same passes and links, and the same drops counted.
        EXPECT_EQ(meshed.moves.size(), exact.moves.size());
        EXPECT_EQ(meshed.drops, exact.drops);
        // Every point within the contact tolerance of the other path, and
        // the ball resting on the part as the kernel puts it.
        const double contact = op->tolerance * 0.05;
        double off = 0.0, rest = 0.0;
        for (const cam::ToolpathMove& m : meshed.moves) {
            if (!cutting(m))
                continue;
            off = std::max(off, offPath(m.position, exact.moves));
            const double d = kernelDistance(gp_Pnt(m.position.x, m.position.y, m.position.z + 3.0), op->targetShape);
            rest = std::max(rest, std::abs(d - 3.0 - op->stockToLeave - contact));
        }
        for (const cam::ToolpathMove& m : exact.moves) {
            if (cutting(m))
                off = std::max(off, offPath(m.position, meshed.moves));
        }
        EXPECT_LE(off, 2.0 * contact);
        EXPECT_LE(rest, contact + 1e-6);
    }
}

TEST(ContourAreaMesh, ClearanceAnswersAgreeWithTheKernelBeyondTheDeflection)
{
    const TopoDS_Shape& part = filletedBoss();
    const double deflection = 0.0025;
    const auto mesh = ContactMesh::build(part, {}, deflection, 1000000);
    ASSERT_TRUE(mesh);
    // Segments and upright bands around the boss: over its top, through the
    // hollow fillet, beside the wall, over the block's corner.
    struct Probe {
        gp_Pnt a, b;
        double height; // 0: a segment
    };
    const Probe probes[] = {
        {{-12, 0, 33}, {12, 0, 33}, 0.0},     {{-15, -15, 24}, {15, 15, 24}, 0.0}, {{0, -14, 22}, {14, 0, 23}, 0.0},
        {{13, -3, 21.5}, {13, 3, 21.5}, 0.0}, {{18, 18, 20.5}, {25, 25, 22}, 0.0}, {{0, 0, 31}, {0, 0, 31}, 0.0},
        {{-12, 0, 33}, {12, 0, 33}, 10.0},    {{13, -3, 21.5}, {13, 3, 22.5}, 8.0}, {{11, 11, 26}, {11, 11, 27}, 5.0},
    };
    int decided = 0;
    for (const Probe& p : probes) {
        TopoDS_Shape shape;
        if (p.height == 0.0)
            shape = p.a.Distance(p.b) < 1e-9 ? BRepBuilderAPI_MakeVertex(p.a).Shape()
                                             : BRepBuilderAPI_MakeEdge(p.a, p.b).Shape();
        else
            shape = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(p.a, p.b, p.b.Translated(gp_Vec(0, 0, p.height)),
                                                                      p.a.Translated(gp_Vec(0, 0, p.height)), true)
                                                .Wire())
                        .Face();
        const double d = kernelDistance(shape, part);
        for (const double required : {d - 3 * deflection, d + 3 * deflection}) {
            if (required <= 0.0)
                continue;
            ++decided;
            const bool clear =
                p.height == 0.0 ? mesh->segmentClear(p.a.XYZ(), p.b.XYZ(), required)
                                : mesh->quadClear(p.a.XYZ(), p.b.XYZ(), p.b.XYZ() + gp_XYZ(0, 0, p.height),
                                                  p.a.XYZ() + gp_XYZ(0, 0, p.height), required);
            EXPECT_EQ(clear, required < d) << p.a.X() << " " << p.a.Y() << " " << p.a.Z() << " d " << d;
        }
        // The nearest point of the mesh is as far as the kernel's.
        if (p.height == 0.0 && p.a.Distance(p.b) < 1e-9) {
            double near = 0.0;
            std::vector<ContactMesh::Contact> contacts;
            ASSERT_TRUE(mesh->nearest(p.a.XYZ(), d + 1.0, near, contacts));
            EXPECT_NEAR(near, d, deflection);
            EXPECT_FALSE(contacts.empty());
            EXPECT_FALSE(mesh->nearest(p.a.XYZ(), d - 3 * deflection, near, contacts));
        }
    }
    EXPECT_GT(decided, 12);
}

TEST(ContourAreaMesh, TheKernelAnswersWhenTheMeshWouldBeTooLarge)
{
    EXPECT_FALSE(ContactMesh::build(filletedBoss(), {}, 0.0025, 500));
    EXPECT_FALSE(ContactMesh::build(TopoDS_Shape(), {}, 0.0025, 1000000));
    EXPECT_FALSE(ContactMesh::build(filletedBoss(), {}, 0.0, 1000000));
    // A generation whose mesh is refused keeps the kernel's answers.
    auto op = domeOperation({body(domePart())});
    const auto tool = ballMill();
    Context ctx(*op, *tool);
    ctx.target = op->targetShape;
    ctx.meshTriangleBudget = 500;
    cam::contourarea::prepare(ctx, {});
    EXPECT_FALSE(ctx.mesh);
    Point tip;
    ASSERT_TRUE(ctx.dropBall(0.0, 0.0, tip, true));
    EXPECT_NEAR(tip.z, 30.0 + 0.0005, 0.0005 + 1e-9);
    EXPECT_FALSE(ctx.dropBall(25.0, 0.0, tip, true));
}

TEST(ContourAreaMesh, ABallBeyondASharpEdgeRestsOnTheEdge)
{
    // A prism on a block whose top is the triangle (0, 0), (30, 0), (0, 30)
    // at Z 10: beyond its long edge, inside the square of the top's
    // parameters, the plane under the ball is no contact; the edge is.
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 2), gp_Pnt(30, 0, 2), gp_Pnt(0, 30, 2), true);
    const TopoDS_Shape part =
        BRepAlgoAPI_Fuse(box(-10, -10, 0, 40, 40, 2),
                         BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline.Wire()).Face(), gp_Vec(0, 0, 8)).Shape())
            .Shape();
    const double x = 15.0 + 1.0 / std::sqrt(2.0);
    Point tips[2];
    for (const bool useMesh : {false, true}) {
        auto op = std::make_shared<cam::ContourAreaOperation>();
        op->areaMethod = 0;
        op->clearanceHeight = 50.0;
        op->retractHeight = 40.0;
        op->feedHeight = 35.0;
        op->topOfStock = 31.0;
        op->targetShape = part;
        const auto tool = ballMill();
        Context ctx(*op, *tool);
        ctx.target = part;
        ctx.useMesh = useMesh;
        cam::contourarea::prepare(ctx, {});
        ASSERT_EQ(ctx.mesh != nullptr, useMesh);
        ASSERT_TRUE(ctx.dropBall(x, x, tips[useMesh], true));
    }
    EXPECT_NEAR(tips[0].z, 10.0 + std::sqrt(8.0) - 3.0, 0.001);
    EXPECT_NEAR(tips[1].z, tips[0].z, 0.001);
}

namespace {

// The ball dropped at each (x, y) through the mesh rests within its
// deflection of where the kernel puts it.
void expectRestsAsTheKernel(const std::shared_ptr<cam::ContourAreaOperation>& op,
                            const std::vector<std::pair<double, double>>& points)
{
    const auto tool = ballMill();
    Context exact(*op, *tool), meshed(*op, *tool);
    exact.target = meshed.target = op->targetShape;
    exact.useMesh = false;
    cam::contourarea::prepare(exact, {});
    cam::contourarea::prepare(meshed, {});
    ASSERT_TRUE(meshed.mesh);
    for (const auto& [x, y] : points) {
        Point a, b;
        ASSERT_TRUE(exact.dropBall(x, y, a, true));
        ASSERT_TRUE(meshed.dropBall(x, y, b, true));
        EXPECT_NEAR(b.z, a.z, meshed.mesh->deflection()) << x << " " << y;
    }
}

} // namespace

TEST(ContourAreaMesh, ABallNearAPoleRestsWhereTheKernelPutsIt)
{
    // A flat cap of a 250 mm sphere: around its pole the surface's
    // parameters fold and Newton steps may settle where the distance is not
    // the least.
    std::vector<std::pair<double, double>> points;
    for (double x = -2.0; x <= 0.0; x += 0.1)
        points.emplace_back(x, 0.0);
    expectRestsAsTheKernel(wideCapOperation(0, 0.02), points);
}

TEST(ContourAreaMesh, ABallOnAFaceWithLooseEdgeTolerancesRestsWhereTheKernelPutsIt)
{
    // Left to itself the mesher would mesh the bump a fifth of a millimetre
    // coarse, to twice its edges' tolerance.
    auto op = std::make_shared<cam::ContourAreaOperation>();
    op->areaMethod = 0;
    op->clearanceHeight = 50.0;
    op->retractHeight = 40.0;
    op->feedHeight = 35.0;
    op->topOfStock = 5.0;
    op->depth = -1.0;
    op->targetShape = testsupport::sloppyBump();
    std::vector<std::pair<double, double>> points;
    for (double t = 6.0; t <= 34.0; t += 4.0) {
        points.emplace_back(t, t);
        points.emplace_back(t, 40.0 - t);
    }
    expectRestsAsTheKernel(op, points);
}
