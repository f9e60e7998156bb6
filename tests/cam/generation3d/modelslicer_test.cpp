/*
 * Sections solids and stock blanks at a height and checks the closed outlines that result, held as
 * integer paths of a million units per millimetre. Edges are first sampled into polylines, which
 * are then joined into loops; the part region gives those loops a winding, outer outlines one way
 * and holes the other. Cut regions, offsets, points and line entities are derived from such paths.
 * The tests compare areas with exact formulas and probe single points, with tolerances that allow
 * for circles turned into polygons. Sampling and joining are also called directly, so their limits
 * can be tested without a solid.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeCircle.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <algorithm>
#include <cmath>
#include <random>

#include "cam/generation3d/modelslicer.h"

using cam::ModelSlicer;
using cam::SlicerPt2D;
using Paths = ModelSlicer::Paths;

namespace {

constexpr double kPi = 3.14159265358979323846;

TopoDS_Shape cylinder(double x, double y, double z, double r, double h)
{
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)), r, h).Shape();
}

// Signed sum: holes count negative.
double areaMm2(const Paths& paths)
{
    double a = 0.0;
    for (const auto& p : paths)
        a += clip::Clipper::Area(p);
    // The scale applies to both axes, so an area is divided by its square.
    return a / (ModelSlicer::CLIPPER_SCALE * ModelSlicer::CLIPPER_SCALE);
}

// The result is open unless the caller repeats the first point at the end.
std::vector<SlicerPt2D> polyline(std::initializer_list<std::pair<double, double>> pts)
{
    std::vector<SlicerPt2D> out;
    for (const auto& p : pts)
        out.emplace_back(p.first, p.second);
    return out;
}

} // namespace

// The inner cylinder runs from -1 to 11, past both faces of the ring, so the hole goes right
// through. The area is pi (400 - 100) = 942.48; a hole wound like the outline would add to the sum
// instead of subtracting.
TEST(ModelSlicer, RingGivesOneOutlineAndOneHole)
{
    const TopoDS_Shape ring = BRepAlgoAPI_Cut(cylinder(0, 0, 0, 20, 10), cylinder(0, 0, -1, 10, 12)).Shape();
    const Paths outlines = ModelSlicer::sliceShapeAtZ(ring, 5.0, 0.01);
    ASSERT_EQ(outlines.size(), 2u);

    const Paths region = ModelSlicer::computePartSolidAtZ(ring, 5.0, 0.01);
    ASSERT_EQ(region.size(), 2u);
    int outers = 0, holes = 0;
    for (const auto& p : region)
        (clip::Clipper::Orientation(p) ? outers : holes)++;
    EXPECT_EQ(outers, 1);
    EXPECT_EQ(holes, 1);
    EXPECT_NEAR(areaMm2(region), 942.48, 942.48 * 0.005);
    EXPECT_FALSE(ModelSlicer::isPointInside(geom::Point(0, 0, 5), region));
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(15, 0, 5), region));
}

TEST(ModelSlicer, ManySidedPrismKeepsItsFullOutline)
{
    // 1000 straight section edges must join into one loop.
    const int sides = 1000;
    BRepBuilderAPI_MakePolygon polygon;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * kPi * i / sides;
        polygon.Add(gp_Pnt(25 * std::cos(a), 25 * std::sin(a), 0));
    }
    // Adds the last edge back to the first vertex, giving the closed wire that the face needs.
    polygon.Close();
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(polygon.Wire());
    const TopoDS_Shape prism = BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 10)).Shape();

    const Paths region = ModelSlicer::computePartSolidAtZ(prism, 5.0, 0.05);
    ASSERT_EQ(region.size(), 1u);
    // Area of a regular polygon from its 1000 triangles, about 1963.5 mm². The tolerance is about
    // 3.9 mm², so one chord bridging some 70 lost edges would already fail.
    const double expected = 0.5 * sides * 25 * 25 * std::sin(2 * kPi / sides);
    EXPECT_NEAR(areaMm2(region), expected, expected * 2e-3);
}

// At height 15 the section is a ring of radii 20 to 30 plus a disc of radius 5, so the area is pi
// (900 - 400 + 25) = 525 pi. The post must count as material although it stands inside the
// pocket's outline.
TEST(ModelSlicer, PostInsideAPocketStaysMaterial)
{
    // A cylinder with a pocket from the top and a post standing in it.
    TopoDS_Shape body = BRepAlgoAPI_Cut(cylinder(0, 0, 0, 30, 20), cylinder(0, 0, 10, 20, 15)).Shape();
    // The post starts 5 mm below the pocket floor, so the fuse joins overlapping solids rather
    // than touching faces.
    body = BRepAlgoAPI_Fuse(body, cylinder(0, 0, 5, 5, 15)).Shape();

    const Paths region = ModelSlicer::computePartSolidAtZ(body, 15.0, 0.01);
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(0, 0, 15), region));
    EXPECT_FALSE(ModelSlicer::isPointInside(geom::Point(12, 0, 15), region));
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(25, 0, 15), region));
    EXPECT_NEAR(areaMm2(region), 525 * kPi, 525 * kPi * 0.005);

    // The cut region of a stock around it leaves the post alone.
    cam::Stock stock;
    // The stock spans -40 to 40 in x and y, so (35, 35), 49.5 from the axis, is in the stock but
    // outside the part.
    stock.xOrigin = -40;
    stock.yOrigin = -40;
    stock.xLength = stock.yLength = 80;
    stock.zOrigin = 0.0;
    const Paths cut = ModelSlicer::computeCutRegionAtZ(body, stock, 15.0, 0.5);
    EXPECT_FALSE(ModelSlicer::isPointInside(geom::Point(0, 0, 15), cut));
    // The offset of 0.5 grows the post from radius 5 to 5.5, so 5.3 must not be cut.
    EXPECT_FALSE(ModelSlicer::isPointInside(geom::Point(5.3, 0, 15), cut)); // within the offset
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(12, 0, 15), cut));
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(35, 35, 15), cut));
}

TEST(ModelSlicer, BoxSectionAndHeightLimits)
{
    const TopoDS_Shape b = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 20, 5).Shape();
    const Paths mid = ModelSlicer::sliceShapeAtZ(b, 2.5, 0.01);
    ASSERT_EQ(mid.size(), 1u);
    // Four points for four corners: the closing point is not repeated and the shared ends of edges
    // are merged.
    EXPECT_EQ(mid[0].size(), 4u);
    // The absolute value is taken because the raw slice promises no winding; only the part region
    // is tested for orientation.
    EXPECT_NEAR(std::abs(areaMm2(mid)), 200.0, 1e-6);
    // Two thousandths beyond the top or the bottom is already outside, and a null shape gives no
    // outline either.
    EXPECT_TRUE(ModelSlicer::sliceShapeAtZ(b, 5.002, 0.01).empty());
    EXPECT_TRUE(ModelSlicer::sliceShapeAtZ(b, -0.002, 0.01).empty());
    EXPECT_TRUE(ModelSlicer::sliceShapeAtZ(TopoDS_Shape(), 1.0, 0.01).empty());

    // Two separate solids: two outer outlines, no hole.
    BRep_Builder builder;
    TopoDS_Compound two;
    builder.MakeCompound(two);
    builder.Add(two, b);
    builder.Add(two, BRepPrimAPI_MakeBox(gp_Pnt(30, 0, 0), 10, 10, 5).Shape());
    const Paths region = ModelSlicer::computePartSolidAtZ(two, 2.5, 0.01);
    ASSERT_EQ(region.size(), 2u);
    for (const auto& p : region)
        EXPECT_TRUE(clip::Clipper::Orientation(p));
}

// A closed circle repeats its first point, so the counts are segments plus one. The chord rule
// alone would give 32 segments at radius 10 and 10 at radius 1; the 72 and 16 expected here are
// finer, so it does not decide those cases. At radius 100 it gives 99.3, rounded up to 100
// segments and 101 points.
TEST(ModelSlicer, CircleSampling)
{
    struct Case {
        double radius;
        std::size_t points;
    };
    // A count of 0 marks the case whose expected value is worked out from the chord rule in the
    // loop.
    const Case cases[] = {{10.0, 73}, {1.0, 17}, {100.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), c.radius);
        const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle);
        const auto pts = cam::sampleEdge2D(edge, 0.05);
        if (c.points == 0) {
            // The chord rule wins on large circles: ceil(2 pi / (2 acos(1 - 0.05 / 100)))
            EXPECT_EQ(pts.size(), 1u + static_cast<std::size_t>(std::ceil(2 * kPi / (2 * std::acos(1 - 0.0005)))));
        } else {
            EXPECT_EQ(pts.size(), c.points);
        }
        EXPECT_NEAR(pts.front().dist(pts.back()), 0.0, 1e-9);
    }
    const TopoDS_Edge line = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 1), gp_Pnt(3, 4, 1));
    // A straight edge needs only its two ends, whatever the deflection.
    EXPECT_EQ(cam::sampleEdge2D(line, 0.05).size(), 2u);
}

// The last argument, 0.3, limits the gap between two pieces, and an open piece may close across
// twice that. Both gaps between the halves have the given width; at 0.35 neither joins, and each
// half, with its own ends some 14 mm apart, is dropped as open.
TEST(ModelSlicer, JoinAndClosingTolerances)
{
    // Two halves of a 10 x 10 square whose facing ends are 0.25 apart join.
    auto halves = [](double gap) {
        return std::vector<std::vector<SlicerPt2D>>{polyline({{0, 0}, {10, 0}, {10, 10}}),
                                                    polyline({{10 - gap, 10}, {0, 10}, {0, gap}})};
    };
    EXPECT_EQ(cam::assembleClosedPolygons(halves(0.25), 0.0005, 0.3).size(), 1u);
    EXPECT_TRUE(cam::assembleClosedPolygons(halves(0.35), 0.0005, 0.3).empty());

    // One open piece closes within 0.6 but not beyond.
    EXPECT_EQ(cam::assembleClosedPolygons({polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.5}})}, 0.0005, 0.3)
                  .size(),
              1u);
    // The gap of 0.7 is beyond 2 x 0.3 = 0.6, where the 0.5 above was within it.
    EXPECT_TRUE(
        cam::assembleClosedPolygons({polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.7}})}, 0.0005, 0.3).empty());

    // A sliver of 0.1 mm² or less is dropped.
    EXPECT_TRUE(cam::assembleClosedPolygons({polyline({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}, {0, 0}})}, 0.0005, 0.3)
                    .empty());
    // 1 x 0.11 = 0.11 mm² is just over the limit and is kept, while the 1 x 0.1 strip above is
    // exactly on it and goes.
    EXPECT_EQ(cam::assembleClosedPolygons({polyline({{0, 0}, {1, 0}, {1, 0.11}, {0, 0.11}, {0, 0}})}, 0.0005, 0.3)
                  .size(),
              1u);
}

// The edges are about 0.063 and 0.021 mm long, far shorter than the 0.3 gap that may be joined, so
// many ends that are not true neighbours lie within reach. Joining to any of them would skip edges
// and leave stray pieces, which the count of two loops and the areas would show.
TEST(ModelSlicer, ThousandsOfShuffledPiecesJoinIntoTheirLoops)
{
    // Two concentric polygons of 3000 edges, edges shuffled and half of them
    // reversed: both loops need far more than 500 joins.
    std::vector<std::vector<SlicerPt2D>> pieces;
    for (double r : {30.0, 10.0}) {
        const int n = 3000;
        for (int i = 0; i < n; ++i) {
            const double a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
            pieces.push_back({SlicerPt2D(r * std::cos(a0), r * std::sin(a0)),
                              SlicerPt2D(r * std::cos(a1), r * std::sin(a1))});
        }
    }
    // The fixed seed makes the order repeatable with one standard library; another may shuffle
    // differently, so the result must not depend on the order.
    std::mt19937 rng(7);
    std::shuffle(pieces.begin(), pieces.end(), rng);
    // With every second piece turned round, a join has to match either end of a piece, not just
    // end to start.
    for (std::size_t i = 0; i < pieces.size(); i += 2)
        std::reverse(pieces[i].begin(), pieces[i].end());

    const Paths loops = cam::assembleClosedPolygons(pieces, 0.0005, 0.3);
    ASSERT_EQ(loops.size(), 2u);
    std::vector<double> areas;
    for (const auto& p : loops)
        areas.push_back(std::abs(clip::Clipper::Area(p)) / 1e12);
    // Loops come back in no fixed order or winding, hence the absolute areas and the sort that
    // puts the small one first.
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], kPi * 100, 0.5);
    EXPECT_NEAR(areas[1], kPi * 900, 0.5);
}

// The cylinder's minus offset puts its bottom at 0 - 1 = -1, and its length of 10 is counted from
// there, so the top is at 9. Heights up to about a thousandth outside still give a section:
// -1.0005 and 9.0005 do, -1.002 and 9.002 do not.
TEST(ModelSlicer, BlankSections)
{
    cam::Stock cyl;
    cyl.method = 2;
    cyl.diameter = 40;
    cyl.zLength = 10;
    cyl.xOrigin = 5;
    cyl.offsetZMinus = 1;
    cyl.zOrigin = 0.0;
    EXPECT_TRUE(ModelSlicer::sliceBlankAtZ(cyl, -1.002).empty());
    const Paths disc = ModelSlicer::sliceBlankAtZ(cyl, -1.0005);
    ASSERT_EQ(disc.size(), 1u);
    EXPECT_EQ(disc[0].size(), 64u);
    // The origin is the cylinder's axis: 5 + 20 = 25 mm, the first of 64 points round the circle.
    EXPECT_EQ(disc[0][0], clip::IntPoint(25000000, 0));
    EXPECT_TRUE(ModelSlicer::sliceBlankAtZ(cyl, 9.0005).size() == 1u);
    EXPECT_TRUE(ModelSlicer::sliceBlankAtZ(cyl, 9.002).empty());

    cam::Stock block;
    block.xOrigin = 1.5;
    block.offsetXMinus = 0.5;
    block.zOrigin = -20;
    const Paths rect = ModelSlicer::sliceBlankAtZ(block, -10);
    ASSERT_EQ(rect.size(), 1u);
    ASSERT_EQ(rect[0].size(), 4u);
    // The near edge is 1.5 - 0.5 = 1 mm and the far corner lies at 101.5 by 100. The block's
    // lengths are left at their defaults, so these numbers and the height limit below depend on
    // them.
    EXPECT_EQ(rect[0][0], clip::IntPoint(1000000, 0));
    EXPECT_EQ(rect[0][2], clip::IntPoint(101500000, 100000000));
    EXPECT_TRUE(ModelSlicer::sliceBlankAtZ(block, 0.5).empty());

    // A solid blank is sectioned instead of the stock block.
    const TopoDS_Shape solid = cylinder(0, 0, 0, 10, 5);
    const Paths section = ModelSlicer::sliceBlankAtZ(block, solid, 2.0);
    EXPECT_NEAR(areaMm2(section), 100 * kPi, 1.0);
    // A null solid falls back to the stock block and must give the same rectangle.
    EXPECT_EQ(ModelSlicer::sliceBlankAtZ(block, TopoDS_Shape(), -10), rect);
}

TEST(ModelSlicer, OffsetPointsAndEntities)
{
    const Paths square{{{0, 0}, {10000000, 0}, {10000000, 10000000}, {0, 10000000}}};
    // Half a unit at this scale, too little to move a corner, so the paths come back unchanged.
    EXPECT_EQ(ModelSlicer::offsetPaths(square, 0.0000005), square);
    // Growing by 1 adds a strip of 10 mm² along each side and four quarter circles, 100 + 40 + pi.
    // Shrinking keeps the corners sharp, so 8 x 8 = 64 is nearly exact.
    EXPECT_NEAR(areaMm2(ModelSlicer::offsetPaths(square, 1.0)), 100 + 40 + kPi, 0.15);
    EXPECT_NEAR(areaMm2(ModelSlicer::offsetPaths(square, -1.0)), 64, 1e-6);

    const Paths triangle{{{0, 0}, {3000000, 0}, {0, 4000000}}};
    const auto points = ModelSlicer::pathsToPoints(triangle, 2.5);
    ASSERT_EQ(points.size(), 1u);
    // Three corners plus the first one repeated, which closes the outline for whoever follows the
    // points.
    ASSERT_EQ(points[0].size(), 4u);
    EXPECT_EQ(points[0][3].x, 0.0);
    EXPECT_EQ(points[0][1].x, 3.0);
    EXPECT_EQ(points[0][2].z, 2.5);

    const auto lines = ModelSlicer::pathsToEntities(triangle, 2.5);
    // One line per side, the last running from (0, 4) back to the start.
    ASSERT_EQ(lines.size(), 3u);
    const auto& last = std::get<geom::Line>(lines[2]);
    EXPECT_EQ(last.start.y, 4.0);
    EXPECT_EQ(last.end.x, 0.0);
    EXPECT_EQ(last.end.y, 0.0);
    // A path of two points encloses nothing and yields no lines.
    EXPECT_TRUE(ModelSlicer::pathsToEntities({{{0, 0}, {1, 1}}}, 0).empty());

    // Inside an odd number of paths; the boundary counts as inside.
    const Paths nested{square[0], {{2000000, 2000000}, {8000000, 2000000}, {8000000, 8000000}, {2000000, 8000000}}};
    // Both squares wind the same way, so only counting separates them: (1, 1) lies in one path and
    // is inside, (5, 5) lies in two and is outside.
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(1, 1, 0), nested));
    EXPECT_FALSE(ModelSlicer::isPointInside(geom::Point(5, 5, 0), nested));
    EXPECT_TRUE(ModelSlicer::isPointInside(geom::Point(0, 5, 0), square));
}
