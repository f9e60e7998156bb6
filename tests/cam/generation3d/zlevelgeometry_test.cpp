#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/zlevelgeometry.h"

using namespace cam::zlevel;
using geom::Point;

namespace {

constexpr double kPi = 3.14159265358979323846;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

// The face of `shape` whose plane normal is (nx, ny, nz).
TopoDS_Face planeFace(const TopoDS_Shape& shape, double nx, double ny, double nz)
{
    for (const TopoDS_Face& f : allFaces(shape)) {
        BRepAdaptor_Surface s(f, Standard_True);
        if (s.GetType() != GeomAbs_Plane)
            continue;
        gp_Dir n = s.Plane().Axis().Direction();
        if (f.Orientation() == TopAbs_REVERSED)
            n.Reverse();
        if (n.IsEqual(gp_Dir(nx, ny, nz), 1e-9))
            return f;
    }
    return TopoDS_Face();
}

TopoDS_Face firstFaceOfType(const TopoDS_Shape& shape, GeomAbs_SurfaceType type)
{
    for (const TopoDS_Face& f : allFaces(shape))
        if (BRepAdaptor_Surface(f, Standard_True).GetType() == type)
            return f;
    return TopoDS_Face();
}

// A square plate tilted about the Y axis by `degrees`.
TopoDS_Face tiltedPlane(double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = 10.0 * std::cos(a), s = 10.0 * std::sin(a);
    BRepBuilderAPI_MakePolygon poly(gp_Pnt(0, 0, 0), gp_Pnt(c, 0, s), gp_Pnt(c, 10, s), gp_Pnt(0, 10, 0), true);
    return BRepBuilderAPI_MakeFace(poly.Wire(), true).Face();
}

// A flat end mill of radius 3, no wall stock, 30 flute, 60 overall, shank 6.
CutterBody endMill()
{
    CutterBody c;
    c.radius = 3.0;
    c.bodyRadius = 3.0;
    c.fluteLength = 30.0;
    c.overallLength = 60.0;
    return c;
}

} // namespace

TEST(ZLevelProbes, DegenerateProbesCollapse)
{
    const Point a(1, 2, 3), b(1, 2, 3), c(4, 2, 3);
    EXPECT_EQ(line(a, b, 1.0).ShapeType(), TopAbs_VERTEX);
    EXPECT_EQ(line(a, c, 1.0).ShapeType(), TopAbs_EDGE);
    // A ball's disk probe is the segment (or vertex) at the ball centre.
    EXPECT_EQ(sweptDisk(a, c, 3.0, 0.0).ShapeType(), TopAbs_EDGE);
    EXPECT_EQ(sweptDisk(a, a, 3.0, 0.0).ShapeType(), TopAbs_VERTEX);
    // A zero-length move is a single disk; a real one two disks and a band.
    EXPECT_EQ(sweptDisk(a, b, 0.0, 2.0).ShapeType(), TopAbs_FACE);
    const TopoDS_Shape swept = sweptDisk(a, c, 0.0, 2.0);
    EXPECT_EQ(swept.ShapeType(), TopAbs_COMPOUND);
    EXPECT_EQ(allFaces(swept).size(), 3u);
    // The swept disk reaches 2 mm to the side of the move.
    EXPECT_NEAR(clearance(swept, box(0, 5, 0, 5, 6, 6)), 1.0, 1e-6);
    // The disk sits `height` above the tip.
    EXPECT_NEAR(clearance(sweptDisk(a, b, 2.0, 1.0), box(-5, -5, 6, 5, 5, 7)), 1.0, 1e-6);
}

TEST(ZLevelProbes, CurtainOfAVerticalMoveIsTheAxisSegment)
{
    // Plunge from 50 down to 10: from the lower end's low height to the
    // upper end's high height.
    const TopoDS_Shape probe = curtain(Point(0, 0, 50), Point(0, 0, 10), 1.0, 30.0);
    ASSERT_EQ(probe.ShapeType(), TopAbs_EDGE);
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(TopoDS::Edge(probe), v1, v2);
    const double z1 = BRep_Tool::Pnt(v1).Z(), z2 = BRep_Tool::Pnt(v2).Z();
    EXPECT_NEAR(std::min(z1, z2), 11.0, 1e-12);
    EXPECT_NEAR(std::max(z1, z2), 80.0, 1e-12);

    EXPECT_EQ(curtain(Point(0, 0, 0), Point(5, 0, 0), 1.0, 1.0).ShapeType(), TopAbs_EDGE);
    EXPECT_EQ(curtain(Point(0, 0, 0), Point(5, 0, 0), 1.0, 4.0).ShapeType(), TopAbs_FACE);
    EXPECT_EQ(curtain(Point(0, 0, 0), Point(0, 0, 0), 1.0, 4.0).ShapeType(), TopAbs_EDGE);
}

TEST(ZLevelProbes, ClearanceOfEmptyTargetsIsInfinite)
{
    const TopoDS_Shape probe = line(Point(0, 0, 0), Point(1, 0, 0), 0.0);
    EXPECT_EQ(clearance(probe, TopoDS_Shape()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(clearance(probe, line(Point(0, 5, 0), Point(1, 5, 0), 0.0)), std::numeric_limits<double>::infinity());
    EXPECT_NEAR(clearance(probe, box(0, 4, -1, 1, 5, 1)), 4.0, 1e-9);
}

TEST(ZLevelBand, MaterialAboveTheCornerCentres)
{
    const TopoDS_Shape part = box(0, 0, 0, 10, 10, 10);
    Bnd_Box bounds;
    BRepBndLib::Add(part, bounds, true);
    const TopoDS_Shape band = cutterHeightBand(part, bounds, 5.0, 3.0, 1.0, 3.0);
    ASSERT_FALSE(band.IsNull());
    Bnd_Box bandBox;
    BRepBndLib::Add(band, bandBox);
    double x0, y0, z0, x1, y1, z1;
    bandBox.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(z0, 6.001, 1e-6);
    EXPECT_NEAR(z1, 10.0, 1e-6);
    // At or above the top there is no band.
    EXPECT_TRUE(cutterHeightBand(part, bounds, 9.0, 3.0, 1.0, 3.0).IsNull());
    EXPECT_TRUE(cutterHeightBand(part, bounds, 12.0, 3.0, 0.0, 3.0).IsNull());
}

TEST(ZLevelMoveCheck, ClearanceToleranceAndCheckShapeMargin)
{
    // A 10 mm cube; an end mill runs along its +X wall at tip height 5.
    const TopoDS_Shape part = box(0, 0, 0, 10, 10, 10);
    Bnd_Box bounds;
    BRepBndLib::Add(part, bounds, true);
    const TopoDS_Shape band = cutterHeightBand(part, bounds, 5.0, 3.0, 0.0, 3.0);
    const CutterBody cutter = endMill();

    struct Case {
        double shortfall;
        bool safe;
    };
    for (const Case& c : {Case{0.0, true}, Case{0.0299, true}, Case{0.031, false}, Case{1.0, false}}) {
        const double x = 13.0 - c.shortfall;
        std::string detail;
        EXPECT_EQ(verifyMove(Point(x, 2, 5), Point(x, 8, 5), part, band, {}, cutter, &detail), c.safe)
            << c.shortfall;
        // Only the flute test fails here, and it says by how much.
        if (!c.safe) {
            char expected[160];
            std::snprintf(expected, sizeof expected, " Cutter-body clearance %.6f mm; required 3.000000 mm.",
                          3.0 - c.shortfall);
            EXPECT_EQ(detail, expected);
        }
    }

    // Without a band (cutter at the top) the flute test passes whatever
    // lies below; the tip test is skipped for a flat end mill without stock,
    // and the shank (from 30 mm up) is far above the cube.
    EXPECT_TRUE(verifyMove(Point(11, 2, 5), Point(11, 8, 5), part, TopoDS_Shape(), {}, cutter));

    // A check shape must stay 0.5 mm beyond each probe.
    const TopoDS_Shape far = box(20, 0, 0, 30, 10, 10);
    for (const auto& [gap, safe] : {std::pair{3.5001, true}, std::pair{3.499, false}}) {
        const double x = 20.0 - gap;
        EXPECT_EQ(verifyMove(Point(x, 2, 5), Point(x, 8, 5), part, band, {TopoDS_Shape(), far}, cutter), safe)
            << gap;
    }
}

TEST(ZLevelMoveCheck, TipAndShankTests)
{
    const TopoDS_Shape part = box(0, 0, 0, 10, 10, 10);
    Bnd_Box bounds;
    BRepBndLib::Add(part, bounds, true);

    // A 6 mm ball with 0.2 wall stock above the top face: the ball centre
    // must keep 3.2 mm from the part.
    CutterBody ball;
    ball.radius = 3.0;
    ball.cornerRadius = 3.0;
    ball.wallStock = 0.2;
    ball.bodyRadius = 3.0;
    ball.fluteLength = 25.0;
    ball.overallLength = 50.0;
    EXPECT_TRUE(verifyMove(Point(2, 2, 10.2), Point(8, 2, 10.2), part, TopoDS_Shape(), {}, ball));
    EXPECT_FALSE(verifyMove(Point(2, 2, 10.1), Point(8, 2, 10.1), part, TopoDS_Shape(), {}, ball));

    // A wide shank hits a wall the flutes clear.
    CutterBody shanked = endMill();
    shanked.bodyRadius = 6.0;
    const TopoDS_Shape tower = box(0, 0, 0, 10, 10, 100);
    EXPECT_FALSE(verifyMove(Point(14, 2, 5), Point(14, 8, 5), tower, TopoDS_Shape(), {}, shanked));
    EXPECT_TRUE(verifyMove(Point(14, 2, 5), Point(14, 8, 5), tower, TopoDS_Shape(), {}, endMill()));

    // A plunge is checked along the axis down to its lower end.
    EXPECT_TRUE(verifyMove(Point(14, 2, 50), Point(14, 2, 5), part, TopoDS_Shape(), {}, endMill()));
    EXPECT_FALSE(verifyMove(Point(5, 5, 50), Point(5, 5, 12), box(0, 0, 0, 10, 10, 10), TopoDS_Shape(),
                            {box(4, 4, 20, 6, 6, 21)}, endMill()));

    EXPECT_THROW(verifyMove(Point(14, 2, 50), Point(15, 2, 5), part, TopoDS_Shape(), {}, endMill()),
                 std::runtime_error);
}

TEST(ZLevelMoveCheck, InsideFinishedSolid)
{
    const TopoDS_Shape part = box(0, 0, 0, 10, 10, 10);
    EXPECT_TRUE(insideFinishedSolid(Point(5, 5, 5), part));
    // Lifted by 0.001 it lies above the top face.
    EXPECT_FALSE(insideFinishedSolid(Point(5, 5, 9.9995), part));
    EXPECT_FALSE(insideFinishedSolid(Point(15, 5, 5), part));
    EXPECT_FALSE(insideFinishedSolid(Point(5, 5, 5), planeFace(part, 0, 0, 1)));
}

TEST(ZLevelOutline, FinishingOffsetGrowsASquare)
{
    const double s = cam::ModelSlicer::CLIPPER_SCALE;
    const clip::Paths square = {{{0, 0}, {static_cast<long long>(10 * s), 0},
                                 {static_cast<long long>(10 * s), static_cast<long long>(10 * s)},
                                 {0, static_cast<long long>(10 * s)}}};
    const clip::Paths grown = finishingOffset(square, 2.0);
    ASSERT_EQ(grown.size(), 1u);
    long long minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool rounded = false;
    for (const auto& p : grown[0]) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
        rounded = rounded || (p.X < 0 && p.Y < 0);
    }
    EXPECT_NEAR(minX / s, -2.0, 1e-6);
    EXPECT_NEAR(maxX / s, 12.0, 1e-6);
    EXPECT_NEAR(minY / s, -2.0, 1e-6);
    EXPECT_NEAR(maxY / s, 12.0, 1e-6);
    EXPECT_TRUE(rounded);
    EXPECT_GT(grown[0].size(), 8u);
}

TEST(ZLevelSlope, ConstantSlopeOfAnalyticFaces)
{
    const TopoDS_Shape cube = box(0, 0, 0, 10, 10, 10);
    EXPECT_NEAR(*constantSlope(planeFace(cube, 1, 0, 0)), 90.0, 1e-9);
    EXPECT_NEAR(*constantSlope(planeFace(cube, 0, 0, 1)), 0.0, 1e-9);
    EXPECT_NEAR(*constantSlope(tiltedPlane(30.0)), 30.0, 1e-9);

    const TopoDS_Shape upright = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5, 10).Shape();
    EXPECT_NEAR(*constantSlope(firstFaceOfType(upright, GeomAbs_Cylinder)), 90.0, 1e-9);
    const TopoDS_Shape lying = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 5, 10).Shape();
    EXPECT_FALSE(constantSlope(firstFaceOfType(lying, GeomAbs_Cylinder)).has_value());

    // Semi-angle 10 degrees, whether the cone widens up or down.
    const double r = 10.0 * std::tan(10.0 * kPi / 180.0);
    for (const auto& [r1, r2] : {std::pair{5.0, 5.0 - r}, std::pair{5.0 - r, 5.0}}) {
        const TopoDS_Shape cone = BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), r1, r2, 10).Shape();
        EXPECT_NEAR(*constantSlope(firstFaceOfType(cone, GeomAbs_Cone)), 80.0, 1e-9);
    }
}

TEST(ZLevelContact, VerticalConeIsTestedAnalytically)
{
    // A cone narrowing from radius 10 at Z 0 by 10 degrees; a 6 mm ball with
    // its tip level with Z 2 touching it from outside.
    const double semi = 10.0 * kPi / 180.0;
    const TopoDS_Shape cone =
        BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10, 10 - 20 * std::tan(semi), 20).Shape();
    const std::vector<TopoDS_Face> faces = {firstFaceOfType(cone, GeomAbs_Cone)};
    const double zc = 5.0; // ball centre
    const double rAtZc = 10.0 - zc * std::tan(semi);
    // Centre 3 mm from the cone along its normal (outward and slightly up).
    const double x = rAtZc + 3.0 * std::cos(semi);
    const double zCentre = zc + 3.0 * std::sin(semi);
    const Point tip(x, 0, zCentre - 3.0);
    EXPECT_TRUE(selectedSteepContact(tip, faces, 3.0, 3.0, 0.0, 80.00005));
    EXPECT_FALSE(selectedSteepContact(tip, faces, 3.0, 3.0, 0.0, 80.0002));
    // 0.05 mm farther out is outside the contact band.
    EXPECT_FALSE(selectedSteepContact(Point(x + 0.06, 0, zCentre - 3.0), faces, 3.0, 3.0, 0.0, 30.0));
    // On the axis there is never a contact.
    EXPECT_FALSE(selectedSteepContact(Point(0, 0, 2), faces, 3.0, 3.0, 0.0, 30.0));
    // Above the cone's top the foot point lies off the face.
    EXPECT_FALSE(selectedSteepContact(Point(x - 20 * std::tan(semi), 0, zCentre + 17.0), faces, 3.0, 3.0, 0.0,
                                      30.0));
}

TEST(ZLevelContact, DistanceContactNeedsASteepFace)
{
    const TopoDS_Shape cube = box(0, 0, 0, 10, 10, 10);
    const TopoDS_Face wall = planeFace(cube, 1, 0, 0);
    const TopoDS_Face top = planeFace(cube, 0, 0, 1);
    // Flat end mill R 3 beside the +X wall: its disk edge touches the wall.
    const Point beside(13.0, 5.0, 5.0);
    EXPECT_TRUE(selectedSteepContact(beside, {wall}, 0.0, 0.0, 3.0, 90.0));
    EXPECT_FALSE(selectedSteepContact(Point(13.05, 5.0, 5.0), {wall}, 0.0, 0.0, 3.0, 30.0));
    // Touching the top only: touched but not steep; later faces still count.
    const Point onTop(5.0, 5.0, 10.0);
    EXPECT_FALSE(selectedSteepContact(onTop, {top}, 0.0, 0.0, 3.0, 30.0));
    EXPECT_TRUE(selectedSteepContact(Point(8.0, 5.0, 10.0), {TopoDS_Face(), top, wall}, 0.0, 0.0, 3.0, 30.0));
    // Far faces may be skipped by their boxes with the same result.
    std::vector<Bnd_Box> boxes(2);
    BRepBndLib::Add(top, boxes[0], true);
    BRepBndLib::Add(wall, boxes[1], true);
    EXPECT_TRUE(selectedSteepContact(beside, {top, wall}, 0.0, 0.0, 3.0, 30.0, &boxes));
    EXPECT_FALSE(selectedSteepContact(Point(30, 5, 5), {top, wall}, 0.0, 0.0, 3.0, 30.0, &boxes));
}

TEST(ZLevelOutline, SampleWalksEachEdgeAtTheSpacing)
{
    const long long s = static_cast<long long>(cam::ModelSlicer::CLIPPER_SCALE);
    const clip::Path square = {{0, 0}, {10 * s, 0}, {10 * s, 10 * s}, {0, 10 * s}};
    const std::vector<Point> forward = sample(square, 4.0, false, 0.75);
    ASSERT_EQ(forward.size(), 56u);
    EXPECT_DOUBLE_EQ(forward[0].x, 0.0);
    EXPECT_DOUBLE_EQ(forward[0].y, 0.0);
    EXPECT_DOUBLE_EQ(forward[14].x, 10.0);
    EXPECT_DOUBLE_EQ(forward[55].z, 4.0);
    for (std::size_t i = 0; i < forward.size(); ++i) {
        const Point& a = forward[i];
        const Point& b = forward[(i + 1) % forward.size()];
        EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), 0.75 + 1e-12);
    }
    const std::vector<Point> reversed = sample(square, 4.0, true, 0.75);
    ASSERT_EQ(reversed.size(), 56u);
    EXPECT_DOUBLE_EQ(reversed[0].x, 0.0);
    EXPECT_DOUBLE_EQ(reversed[0].y, 10.0);
    EXPECT_DOUBLE_EQ(reversed[14].x, 10.0);
    EXPECT_DOUBLE_EQ(reversed[14].y, 10.0);
}

TEST(ZLevelLeads, QuarterArcs)
{
    struct Case {
        double radius, spacing;
        std::size_t points;
    };
    for (const Case& c : {Case{2.0, 0.5, 8}, Case{0.1, 0.75, 5}, Case{50.0, 0.5, 65}})
        EXPECT_EQ(leadArc(Point(0, 0, 1), Point(1, 0, 0), c.radius, 1, false, c.spacing).size(), c.points)
            << c.radius;

    const std::vector<Point> entry = leadArc(Point(0, 0, 1), Point(1, 0, 0), 2.0, -1, true, 0.5);
    EXPECT_NEAR(entry.front().x, -2.0, 1e-12);
    EXPECT_NEAR(entry.front().y, -2.0, 1e-12);
    EXPECT_NEAR(entry.back().x, 0.0, 1e-12);
    EXPECT_NEAR(entry.back().y, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(entry.back().z, 1.0);
    // An exit leaves along the direction and ends a quarter turn later on
    // the chosen side, every point on the circle about the centre.
    const std::vector<Point> exit = leadArc(Point(0, 0, 1), Point(0, 3, 0), 2.0, 1, false, 0.5);
    EXPECT_NEAR(exit.front().x, 0.0, 1e-12);
    EXPECT_NEAR(exit.back().x, -2.0, 1e-12);
    EXPECT_NEAR(exit.back().y, 2.0, 1e-12);
    for (const Point& p : exit)
        EXPECT_NEAR(std::hypot(p.x + 2.0, p.y), 2.0, 1e-12);

    EXPECT_TRUE(leadArc(Point(0, 0, 0), Point(0, 0, 5), 2.0, 1, true, 0.5).empty());
    EXPECT_TRUE(leadArc(Point(0, 0, 0), Point(1, 0, 0), 0.0, 1, true, 0.5).empty());
}

TEST(ZLevelLimits, MoveBudget)
{
    EXPECT_NO_THROW(requireMoveBudget(5000000));
    try {
        requireMoveBudget(5000001);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Z-Level exceeds five million moves; increase the stepdown or reduce the selected faces.");
    }
}

TEST(ZLevelMoveCheck, TargetBoxesNeverChangeAVerdict)
{
    const TopoDS_Shape part = box(0, 0, 0, 10, 10, 10);
    const TopoDS_Shape fixture = box(-2, -2, 12, 1, 12, 13);
    Bnd_Box bounds;
    BRepBndLib::Add(part, bounds, true);
    CutterBody ball;
    ball.radius = 3.0;
    ball.cornerRadius = 3.0;
    ball.wallStock = 0.2;
    ball.bodyRadius = 4.0;
    ball.fluteLength = 8.0;
    ball.overallLength = 40.0;
    int safe = 0, unsafe = 0;
    for (const CutterBody& cutter : {endMill(), ball}) {
        for (const double z : {4.0, 9.0, 11.0}) {
            const TopoDS_Shape band = cutterHeightBand(part, bounds, z, 3.0, cutter.cornerRadius, cutter.bodyRadius);
            MoveTargetBoxes boxes;
            boxes.part = shapeBox(part);
            boxes.band = shapeBox(band);
            boxes.checkShapes = {shapeBox(TopoDS_Shape()), shapeBox(fixture)};
            const std::vector<TopoDS_Shape> checks = {TopoDS_Shape(), fixture};
            for (double x = 11.0; x <= 17.0; x += 0.37) {
                for (const auto& [a, b] : {std::pair{Point(x, -1, z), Point(x, 11, z)},
                                           std::pair{Point(x, 5, z), Point(x, 5, 40)},
                                           std::pair{Point(-x + 10, 3, z), Point(-x + 10, 7, z)}}) {
                    std::string plain, boxed;
                    const bool expected = verifyMove(a, b, part, band, checks, cutter, &plain);
                    EXPECT_EQ(verifyMove(a, b, part, band, checks, cutter, &boxed, &boxes), expected)
                        << x << " " << z;
                    EXPECT_EQ(boxed, plain);
                    (expected ? safe : unsafe)++;
                }
            }
        }
    }
    EXPECT_GT(safe, 20);
    EXPECT_GT(unsafe, 20);
}
