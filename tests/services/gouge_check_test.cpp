#include "services/gouge_check.h"

#include "tests/services/checkmoves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vortak::toolpath;
using vortak::core::Vec3;
using svctest::arc;
using svctest::feed;
using svctest::rapid;

namespace {

Toolpath pathOf(std::vector<Move> moves)
{
    Toolpath path;
    path.name = "Op";
    path.moves = std::move(moves);
    return path;
}

vortak::model::Tool cutter(int type, double diameter = 6.0, double corner = 0.0)
{
    vortak::model::Tool tool;
    tool.type = type;
    tool.diameter = diameter;
    tool.cornerRadius = corner;
    return tool;
}

vortak::model::Tool cone(double angle, double tip = 0.0)
{
    vortak::model::Tool tool = cutter(vortak::model::kConeCutterType);
    tool.coneAngle = angle;
    tool.tipDiameter = tip;
    return tool;
}

GougeCheckResult checked(const Toolpath& path, const Mesh3D& mesh, const vortak::model::Tool& tool,
                         double chordError = 0.0)
{
    GougeCheckOptions options;
    options.chordError = chordError;
    const vortak::core::Result<GougeCheckResult> r = GougeChecker::check(path, mesh, tool, options);
    EXPECT_TRUE(r.isOk()) << (r.isOk() ? "" : r.error().toString());
    return r.isOk() ? r.value() : GougeCheckResult();
}

// A needle 10 mm tall on a floor at Z 0: a thin pyramid at (50, 0).
Mesh3D needleOnFloor()
{
    Mesh3D mesh;
    mesh.addTriangle(Triangle3D(Vec3(-100, -100, 0), Vec3(200, -100, 0), Vec3(200, 100, 0)));
    mesh.addTriangle(Triangle3D(Vec3(-100, -100, 0), Vec3(200, 100, 0), Vec3(-100, 100, 0)));
    const Vec3 tip(50, 0, 10);
    const double h = 0.05;
    const Vec3 a(50 - h, -h, 0), b(50 + h, -h, 0), c(50 + h, h, 0), d(50 - h, h, 0);
    mesh.addTriangle(Triangle3D(a, b, tip));
    mesh.addTriangle(Triangle3D(b, c, tip));
    mesh.addTriangle(Triangle3D(c, d, tip));
    mesh.addTriangle(Triangle3D(d, a, tip));
    mesh.buildIndex();
    return mesh;
}

} // namespace

TEST(GougeCheckTest, FeedMovesBelowTheSurfaceAreCountedAndTheFirstIsNamed)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    const Toolpath path = pathOf({rapid(10, 10, 30), rapid(10, 10, 20), feed(50, 10, 20), feed(50, 50, 15),
                                  rapid(50, 50, 30), rapid(60, 60, 25), feed(70, 60, 19), feed(80, 60, 25)});
    const GougeCheckResult r = checked(path, box, cutter(0));
    EXPECT_EQ(r.gougingMoves, 3) << "on the surface is no gouge; rapids are not cuts";
    EXPECT_EQ(r.firstGougeMove, 3);
    EXPECT_NEAR(r.firstGougeDepth, 5.0, 1e-9);
    EXPECT_NEAR(r.firstGougePoint.z, 15.0, 1e-9);
    EXPECT_NEAR(r.deepestGouge, 5.0, 1e-9);
    EXPECT_EQ(r.message, "Gouge at move #3: the cutter runs 5.000 mm below the part's surface at (50.000, 50.000, "
                         "15.000); 3 moves cut into the part.");

    const GougeCheckResult clear = checked(pathOf({rapid(10, 10, 30), feed(10, 10, 20), feed(90, 90, 20.5)}), box,
                                           cutter(0));
    EXPECT_EQ(clear.gougingMoves, 0);
    EXPECT_EQ(clear.firstGougeMove, -1);
    EXPECT_TRUE(clear.message.empty());
}

// Where a later move cuts deeper than the first, both are named: a ramp
// down into the box, then a cut along its bottom.
TEST(GougeCheckTest, TheDeepestGougeIsNamedBesideTheFirst)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    const Toolpath path = pathOf({rapid(10, 10, 30), feed(10, 10, 20), feed(30, 10, 19.5), feed(50, 10, 18),
                                  feed(90, 10, 18), feed(90, 50, 19)});
    const GougeCheckResult r = checked(path, box, cutter(0));
    EXPECT_EQ(r.gougingMoves, 4);
    EXPECT_EQ(r.firstGougeMove, 2);
    EXPECT_NEAR(r.firstGougeDepth, 0.5, 1e-9);
    EXPECT_EQ(r.deepestGougeMove, 3);
    EXPECT_NEAR(r.deepestGouge, 2.0, 1e-9);
    EXPECT_NEAR(r.deepestGougePoint.x, 50.0, 1e-9) << "the first point as deep";
    EXPECT_EQ(r.message, "Gouge: the cutter runs below the part's surface first at move #2 (30.000, 10.000, 19.500); "
                         "deepest 2.000 mm at move #3 (50.000, 10.000, 18.000); 4 moves cut into the part.");
}

TEST(GougeCheckTest, TheToleranceIsTheMeshesChordErrorAndALittleMore)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    const Toolpath shallow = pathOf({rapid(10, 10, 30), feed(10, 10, 19.985), feed(90, 10, 19.985)});
    EXPECT_EQ(checked(shallow, box, cutter(0)).gougingMoves, 0);
    const Toolpath deeper = pathOf({rapid(10, 10, 30), feed(10, 10, 19.97), feed(90, 10, 19.97)});
    EXPECT_EQ(checked(deeper, box, cutter(0)).gougingMoves, 2);
    EXPECT_EQ(checked(deeper, box, cutter(0), 0.02).gougingMoves, 0);
    // Along a wall, touching it, is no cut into it.
    const Toolpath alongWall = pathOf({rapid(103, 10, 30), feed(103, 10, 10), feed(103, 90, 10)});
    EXPECT_EQ(checked(alongWall, box, cutter(0)).gougingMoves, 0);
}

TEST(GougeCheckTest, EachCutterShapeMeetsAnEdgeAsItIsShaped)
{
    // Beside the box's edge at X 100, the cutter's axis 2.5 mm out and its
    // tip 1 mm below the top: the flat's bottom overlaps the edge, the
    // ball's sphere rises 1.34 mm there, the bull nose's corner 0.13 mm.
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    const Toolpath path = pathOf({rapid(102.5, 10, 30), feed(102.5, 10, 19), feed(102.5, 90, 19)});
    struct Case {
        const char* name;
        vortak::model::Tool tool;
        bool gouges;
    };
    // A 90° cone's flank stands 2.5 above its tip there, a 140° drill
    // point's 0.91.
    const Case cases[] = {{"flat", cutter(0), true},
                          {"ball", cutter(1), false},
                          {"bull nose r1", cutter(2, 6.0, 1.0), true},
                          {"90° cone", cone(90.0), false},
                          {"140° drill point", cone(140.0), true},
                          {"a cone of no usable angle, as its cylinder", cone(180.0), true},
                          {"another shape, as its cylinder", cutter(3), true},
                          {"a thinner flat", cutter(0, 4.0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(checked(path, box, c.tool).gougingMoves > 0, c.gouges) << c.name;
}

// A 30° engraver's flank rises 3.73 mm per mm: on a face as steep, a mesh
// 0.01 mm outside the true face stands 0.039 mm higher, which the check
// allows; 0.1 mm more is a gouge.
TEST(GougeCheckTest, OnASteepFlankTheChordErrorCountsAsHighAsItStands)
{
    const double rise = 1.0 / std::tan(15.0 * M_PI / 180.0);
    auto flank = [rise](double lift) {
        // The face the cone's flank lies on along -X from a tip at the origin.
        auto z = [&](double x) { return -rise * x + lift; };
        Mesh3D mesh;
        mesh.addTriangle(Triangle3D(Vec3(-0.2, -2, z(-0.2)), Vec3(-2, -2, z(-2)), Vec3(-2, 2, z(-2))));
        mesh.addTriangle(Triangle3D(Vec3(-0.2, -2, z(-0.2)), Vec3(-2, 2, z(-2)), Vec3(-0.2, 2, z(-0.2))));
        mesh.buildIndex();
        return mesh;
    };
    const double outside = 0.01 * std::sqrt(1.0 + rise * rise);
    const Toolpath along = pathOf({rapid(0, -0.5, 10), feed(0, -0.5, 0), feed(0, 0.5, 0)});
    EXPECT_EQ(checked(along, flank(outside), cone(30.0), 0.01).gougingMoves, 0);
    const GougeCheckResult into = checked(along, flank(outside + 0.1), cone(30.0), 0.01);
    EXPECT_EQ(into.gougingMoves, 2);
    EXPECT_NEAR(into.deepestGouge, outside + 0.1, 1e-6);
}

TEST(GougeCheckTest, ANickBetweenTheEndsOfALongMoveIsFound)
{
    // The cutter's edge passes 0.06 mm into a needle half-way along a
    // 100 mm line, and along an arc; both ends are far from it.
    const Mesh3D needle = needleOnFloor();
    const double y = 3.0 - 0.06;
    const Toolpath line = pathOf({rapid(0, y, 30), feed(0, y, 1), feed(100, y, 1)});
    const GougeCheckResult r = checked(line, needle, cutter(0));
    EXPECT_EQ(r.gougingMoves, 1);
    EXPECT_NEAR(r.firstGougeDepth, 9.0, 0.01);
    EXPECT_NEAR(r.firstGougePoint.x, 50.0, 1.0);

    // A half circle about (50, 50) whose radius brings the edge 0.06 mm
    // over the needle where it crosses X 50.
    const double radius = 50.0 - y;
    const Toolpath turn = pathOf({rapid(50 - radius, 50, 30), feed(50 - radius, 50, 1),
                                  arc(true, 50 + radius, 50, 1, 50, 50)});
    EXPECT_EQ(checked(turn, needle, cutter(0)).gougingMoves, 0) << "clockwise from the left runs over the top";
    const Toolpath under = pathOf({rapid(50 - radius, 50, 30), feed(50 - radius, 50, 1),
                                   arc(false, 50 + radius, 50, 1, 50, 50)});
    EXPECT_EQ(checked(under, needle, cutter(0)).gougingMoves, 1);

    // 0.1 mm clear of the needle is clear.
    const Toolpath beside = pathOf({rapid(0, 3.1, 30), feed(0, 3.1, 1), feed(100, 3.1, 1)});
    EXPECT_EQ(checked(beside, needle, cutter(0)).gougingMoves, 0);
}

TEST(GougeCheckTest, CancellingAndUnusableCuttersFail)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    const Toolpath path = pathOf({rapid(10, 10, 30), feed(10, 10, 15)});
    const auto cancelled = GougeChecker::check(path, box, cutter(0), {}, [] { return false; });
    ASSERT_TRUE(cancelled.isError());
    EXPECT_EQ(cancelled.error().code, "gouge-check-cancelled");
    const auto noDiameter = GougeChecker::check(path, box, cutter(0, 0.0));
    ASSERT_TRUE(noDiameter.isError());
    EXPECT_EQ(noDiameter.error().code, "gouge-check-cutter");
    // Nothing to gouge.
    const auto empty = GougeChecker::check(path, Mesh3D(), cutter(0));
    ASSERT_TRUE(empty.isOk());
    EXPECT_EQ(empty.value().gougingMoves, 0);
}
