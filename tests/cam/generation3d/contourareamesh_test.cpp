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
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "contourareafixtures.h"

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

} // namespace

TEST(ContourAreaMesh, GenerationsAgreeWithTheKernelWithinTheTolerance)
{
    struct Case {
        const char* name;
        Edit edit;
    };
    const Case cases[] = {
        // Across the dome's foot: the ball also meets the block's top.
        {"parallel", [](auto& op) { boundary(op, 10, -6, 22, 6); }},
        {"parallel, angled, stock", [](auto& op) {
             boundary(op, -4, -4, 8, 8);
             op.cuttingAngle = 30.0;
             op.stockToLeave = 0.2;
         }},
        {"periphery", [](auto& op) {
             op.areaShallowPattern = 1;
             op.stepover = 2.0;
             op.tolerance = 0.03;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = domeOperation({body(domePart())});
        op->stepover = 1.0;
        op->areaEntryLeadLength = 0.0;
        c.edit(*op);
        const Generated exact = run(op, false);
        const Generated meshed = run(op, true);
        ASSERT_FALSE(exact.meshed);
        ASSERT_TRUE(meshed.meshed);
        ASSERT_GT(exact.moves.size(), 100u);
        const double allowed = op->tolerance;
        EXPECT_NEAR(double(meshed.moves.size()), double(exact.moves.size()), 0.02 * double(exact.moves.size()));
        double worstOff = 0.0, worstRest = 0.0;
        for (const cam::ToolpathMove& m : meshed.moves) {
            if (!cutting(m))
                continue;
            worstOff = std::max(worstOff, offPath(m.position, exact.moves));
            const double d = kernelDistance(gp_Pnt(m.position.x, m.position.y, m.position.z + 3.0), op->targetShape);
            worstRest = std::max(worstRest, std::abs(d - 3.0 - op->stockToLeave));
        }
        for (const cam::ToolpathMove& m : exact.moves) {
            if (cutting(m)) {
                const double o = offPath(m.position, meshed.moves);
                if (o > allowed) std::printf("exact-only %.4f %.4f %.4f off %.4f r %.4f\n", m.position.x, m.position.y, m.position.z, o, std::hypot(m.position.x, m.position.y));
                worstOff = std::max(worstOff, o);
            }
        }
        for (const cam::ToolpathMove& m : meshed.moves) {
            if (cutting(m)) {
                const double o = offPath(m.position, exact.moves);
                if (o > allowed) std::printf("mesh-only %.4f %.4f %.4f off %.4f\n", m.position.x, m.position.y, m.position.z, o);
            }
        }
        EXPECT_LE(worstOff, allowed);
        EXPECT_LE(worstRest, allowed);
        std::printf("%s: moves %zu / %zu, drops %ld / %ld, off %.5f rest %.5f\n", c.name, exact.moves.size(),
                    meshed.moves.size(), exact.drops, meshed.drops, worstOff, worstRest);
    }
}
