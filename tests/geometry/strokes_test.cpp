/*
 * Tests the path from sketch entities to polylines and chains, then the curve distances used for
 * hovering and the boundary edges of solid faces. strokePoints turns one entity into model-space
 * points within a chord tolerance, and buildStrokeChains joins entities whose ends meet into open
 * or closed runs. Refused input is checked by its exact message, so a changed wording in the
 * geometry code breaks these tests. Curves drawn on Front or Right recur throughout, because their
 * centre is in model space while their axes are in the plane's own 2D frame.
 */
#include "geometry/strokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "geometry/faceedges.h"
#include "geometry/planemapping.h"

using namespace geom;

namespace {

const Point kZ(0, 0, 1);
const Point kX(1, 0, 0);

// Returns the message strokePoints throws, or an empty string when it succeeds, so one EXPECT_EQ
// can cover both outcomes. Only std::runtime_error is caught; another exception type leaves the
// helper and fails the test.
std::string strokeError(const Entity& e, double tolerance)
{
    try {
        strokePoints(e, tolerance);
    } catch (const std::runtime_error& err) {
        return err.what();
    }
    return "";
}

// Same convention as strokeError, for buildStrokeChains: an empty string means the chains were
// built.
std::string chainError(const std::vector<Entity>& strokes, double tolerance)
{
    try {
        buildStrokeChains(strokes, tolerance);
    } catch (const std::runtime_error& err) {
        return err.what();
    }
    return "";
}

Line line(double x0, double y0, double x1, double y1)
{
    return Line(Point(x0, y0, 0), Point(x1, y1, 0));
}

// Builds a single-span spline whose end knots repeat degree + 1 times, so the curve starts and
// ends on its outer poles. Four poles give degree 3 and multiplicities {4, 4}; their sum 8 equals
// poles + degree + 1, the count a B-spline needs. Tests that want a malformed spline start here
// and spoil one field.
Spline bezier(std::vector<Point> poles)
{
    Spline s;
    s.controlPoints = std::move(poles);
    s.knots = {0.0, 1.0};
    // The count comes from the member, since poles has already been moved from.
    s.degree = static_cast<int>(s.controlPoints.size()) - 1;
    s.multiplicities = {s.degree + 1, s.degree + 1};
    return s;
}

// The face of a primitive that carries a seam (its curved side).
TopoDS_Face seamedFace(const TopoDS_Shape& shape)
{
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& f = TopoDS::Face(ex.Current());
        for (TopExp_Explorer edges(f, TopAbs_EDGE); edges.More(); edges.Next()) {
            if (BRep_Tool::IsClosed(TopoDS::Edge(edges.Current()), f))
                return f;
        }
    }
    return TopoDS_Face();
}

} // namespace

TEST(StrokePoints, ToleranceBounds)
{
    const Entity l = line(0, 0, 10, 0);
    // Both limits belong to the accepted range, so the refused values start just outside them.
    for (double ok : {0.0001, 0.1, 0.01})
        EXPECT_EQ(strokeError(l, ok), "") << ok;
    // NaN compares false with everything, so a plain "below minimum or above maximum" test would
    // let it through.
    for (double bad : {0.00009999, 0.10001, 0.0, -0.01, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(strokeError(l, bad), "Curve tolerance must be between 0.0001 and 0.1 mm.") << bad;
}

TEST(StrokePoints, RefusesNonStrokesAndDegenerateInput)
{
    EXPECT_FALSE(isStroke(Point(1, 2, 3)));
    EXPECT_FALSE(isStroke(Dimension(Smart, Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), 1, "")));
    EXPECT_TRUE(isStroke(line(0, 0, 1, 0)));
    // isStroke looks at the kind of entity only: an empty spline passes here although it could not
    // be sampled.
    EXPECT_TRUE(isStroke(Spline()));

    const char* onlyStrokes = "Select only lines, arcs, circles, ellipses or splines.";
    EXPECT_EQ(strokeError(Point(1, 2, 3), 0.01), onlyStrokes);
    EXPECT_EQ(strokeError(Dimension(Smart, Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), 1, ""),
                          0.01),
              onlyStrokes);

    // The ends differ by 1e-10, so the length check has to use a small threshold and not exact
    // equality.
    EXPECT_EQ(strokeError(Line(Point(1, 1, 1), Point(1, 1, 1 + 1e-10)), 0.01),
              "Zero-length stroke selected.");
    EXPECT_EQ(strokeError(Line(Point(INFINITY, 0, 0), Point(0, 0, 0)), 0.01),
              "Stroke coordinates must be finite.");
    EXPECT_EQ(strokeError(Circle(Point(0, 0, 0), 0.0, kZ, kX), 0.01), "Invalid stroke radius.");
    EXPECT_EQ(strokeError(Arc(Point(0, 0, 0), NAN, 0, 1, true, kZ, kX), 0.01),
              "Invalid stroke radius.");
    // A normal of zero length cannot span a circle.
    EXPECT_EQ(strokeError(Circle(Point(0, 0, 0), 5.0, Point(0, 0, 0), kX), 0.01),
              "Invalid curve in selected strokes.");
    // A zero-sweep arc collapses to its start point.
    EXPECT_EQ(strokeError(Arc(Point(0, 0, 0), 5.0, 1.0, 1.0, true, kZ, kX), 0.01),
              "Zero-length stroke selected.");
}

TEST(StrokePoints, LineGivesItsEnds)
{
    const Line l(Point(1, 2, 3), Point(4, 5, 6));
    const auto pts = strokePoints(l, 0.01);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_DOUBLE_EQ(pts[0].distanceTo3D(l.start), 0.0);
    EXPECT_DOUBLE_EQ(pts[1].distanceTo3D(l.end), 0.0);
}

TEST(StrokePoints, CircleChordRule)
{
    struct Case {
        double radius, tolerance;
        std::size_t points;
    };
    // The last two cases reach the edge of acos: 1 - 0.1 / 0.05 is exactly -1, and 1 - 0.1 / 0.04
    // is -1.5, outside its domain. Both must still end at the minimum count.
    for (const Case& c : {Case{10, 0.01, 72}, Case{1, 0.1, 17}, Case{0.05, 0.1, 17},
                          Case{0.04, 0.1, 17}}) {
        const Circle circle(Point(3, 4, 5), c.radius, kZ, kX);
        const auto pts = strokePoints(circle, c.tolerance);
        EXPECT_EQ(pts.size(), c.points) << c.radius << " " << c.tolerance;
        // The closing point is stored again at the end, which is why there is one point more than
        // there are segments.
        EXPECT_LT(pts.front().distanceTo3D(pts.back()), 1e-9);
        for (const auto& p : pts) {
            EXPECT_NEAR(p.distanceTo3D(circle.center), c.radius, 1e-9);
            EXPECT_NEAR(p.z, 5.0, 1e-12);
        }
    }
    // Angle 0 lies along the x direction; the sweep turns towards normal x xDir.
    const auto pts = strokePoints(Circle(Point(0, 0, 0), 10, kZ, Point(0, 1, 0)), 0.01);
    // With x direction Y and normal Z, the second axis is Z x Y = -X, so the step after (0, 10)
    // goes to negative x.
    EXPECT_NEAR(pts[0].y, 10.0, 1e-9);
    EXPECT_LT(pts[1].x, 0.0);
}

TEST(StrokePoints, SegmentLimit)
{
    // Radius 200000 at 0.0001 needs about 99,350 segments, just under the limit of 100,000; radius
    // 203000 needs about 100,090 and is refused.
    const auto pts = strokePoints(Circle(Point(0, 0, 0), 200000.0, kZ, kX), 0.0001);
    EXPECT_GT(pts.size(), 99000u);
    EXPECT_LE(pts.size(), 100001u);
    EXPECT_EQ(strokeError(Circle(Point(0, 0, 0), 203000.0, kZ, kX), 0.0001),
              "Stroke is too large for this tolerance.");
    // The arc is refused despite its tiny sweep, because the limit applies to the count for the
    // full circle.
    EXPECT_EQ(strokeError(Arc(Point(0, 0, 0), 203000.0, 0, 0.001, true, kZ, kX), 0.0001),
              "Stroke is too large for this tolerance.");
}

TEST(StrokePoints, ArcUsesFullCircleCountOverItsSweep)
{
    // Radius 5 at 0.01 needs 49.7, so 50 segments for a full circle. An arc spreads the same 50
    // over its own sweep, which gives 51 points for a short and a long arc alike and puts the
    // middle of the arc at index 25.
    for (double sweep : {0.1, M_PI, 5.0}) {
        const Arc arc(Point(1, 1, 2), 5.0, 0.5, 0.5 + sweep, true, kZ, kX);
        const auto pts = strokePoints(arc, 0.01);
        ASSERT_EQ(pts.size(), 51u) << sweep;
        EXPECT_LT(pts.front().distanceTo3D(arc.startPoint()), 1e-9);
        EXPECT_LT(pts.back().distanceTo3D(arc.endPoint()), 1e-9);
        EXPECT_LT(pts[25].distanceTo3D(arc.middlePoint()), 1e-9);
    }
    // Clockwise: from start to end with decreasing angle.
    const Arc cw(Point(0, 0, 0), 5.0, M_PI / 2, 0.0, false, kZ, kX);
    const auto pts = strokePoints(cw, 0.01);
    EXPECT_NEAR(pts.front().y, 5.0, 1e-9);
    EXPECT_NEAR(pts.back().x, 5.0, 1e-9);
    // Halfway from 90 to 0 degrees lies 45 degrees, where both coordinates are positive. Going the
    // long way round would put this point at 225 degrees, with both negative.
    EXPECT_GT(pts[25].x, 0.0);
    EXPECT_GT(pts[25].y, 0.0);
}

TEST(StrokePoints, FrontPlaneCurvesLieAtTheirDepth)
{
    // Drawn on Front: centre in model space, frame in the plane's own 2D frame.
    Circle c(Point(10, 20, 5), 4.0, kZ, kX);
    c.plane = "Front";
    for (const auto& p : strokePoints(c, 0.01)) {
        // On Front the 2D axes are model X and Z, so the centre's y of 20 is the depth and must
        // stay constant along the curve.
        EXPECT_NEAR(p.y, 20.0, 1e-9);
        EXPECT_NEAR(std::hypot(p.x - 10.0, p.z - 5.0), 4.0, 1e-9);
    }

    Arc a(Point(10, 20, 5), 4.0, 0.0, M_PI / 2, true, kZ, kX);
    a.plane = "Front";
    const auto arcPts = strokePoints(a, 0.01);
    // Angle 0 gives 10 + 4 = 14 in x, and 90 degrees gives 5 + 4 = 9 in z.
    EXPECT_LT(arcPts.front().distanceTo3D(Point(14, 20, 5)), 1e-9);
    EXPECT_LT(arcPts.back().distanceTo3D(Point(10, 20, 9)), 1e-9);
    for (const auto& p : arcPts)
        EXPECT_NEAR(p.y, 20.0, 1e-9);

    Ellipse e(Point(0, -7, 0), 6.0, 3.0, kZ, kX);
    e.plane = "Right";
    // Right: 2D x is model Y, 2D y is model Z, the depth is model X.
    for (const auto& p : strokePoints(e, 0.01)) {
        EXPECT_NEAR(p.x, 0.0, 1e-9);
        EXPECT_NEAR(std::pow((p.y + 7.0) / 6.0, 2) + std::pow(p.z / 3.0, 2), 1.0, 1e-9);
    }
}

TEST(StrokePoints, SplinesAndEllipses)
{
    // At half its parameter this curve is at (20, 0), exactly on the chord from (0, 0) to (40, 0).
    // A flatness test that looked only at the midpoint would stop there and return two points.
    Spline s = bezier({Point(0, 0, 0), Point(10, 20, 0), Point(30, -20, 0), Point(40, 0, 0)});
    // A symmetric S-bend: its middle lies on the chord from end to end, which
    // must not pass for a flat curve.
    const auto pts = strokePoints(s, 0.01);
    ASSERT_GT(pts.size(), 2u);
    // Measures the other way round, from a dense sampling of the curve to the polyline, so a bend
    // that was cut off shows up. The bound is twice the requested tolerance.
    for (const auto& p : s.samplePoints(400))
        EXPECT_LT(distanceToCurveSamples(p, pts, "Top"), 0.02);
    EXPECT_LT(pts.front().distanceTo3D(s.controlPoints.front()), 1e-9);
    EXPECT_LT(pts.back().distanceTo3D(s.controlPoints.back()), 1e-9);
    // A finer tolerance needs more points.
    EXPECT_GT(strokePoints(s, 0.0001).size(), pts.size());

    // Weights one per pole make it rational; any other count is refused.
    Spline rational = bezier({Point(0, 0, 0), Point(5, 5, 0), Point(10, 0, 0)});
    rational.weights = {1.0, 0.5, 1.0};
    EXPECT_EQ(strokeError(rational, 0.01), "");
    rational.weights = {1.0, 0.5, 1.0, 1.0};
    EXPECT_EQ(strokeError(rational, 0.01), "Invalid spline in selected strokes.");

    Spline bad = bezier({Point(0, 0, 0), Point(1, 0, 0)});
    // Three multiplicities for two knots: the counts disagree, so the spline is refused before a
    // curve is built. The message differs from the one for a curve that fails during construction.
    bad.multiplicities = {2, 2, 2};
    EXPECT_EQ(strokeError(bad, 0.01), "Invalid spline in selected strokes.");
    Spline onePole = bezier({Point(0, 0, 0)});
    EXPECT_EQ(strokeError(onePole, 0.01), "Invalid spline in selected strokes.");
    // Consistent counts but knots the curve refuses.
    Spline refused = bezier({Point(0, 0, 0), Point(1, 0, 0), Point(2, 1, 0)});
    // A multiplicity of 9 is far above degree + 1 = 3, the most a degree 2 curve allows at an end
    // knot.
    refused.multiplicities = {9, 9};
    EXPECT_EQ(strokeError(refused, 0.01), "Invalid curve in selected strokes.");

    const Ellipse e(Point(1, 2, 3), 8.0, 3.0, kZ, kX);
    const auto ePts = strokePoints(e, 0.01);
    ASSERT_GT(ePts.size(), 16u);
    EXPECT_LT(ePts.front().distanceTo3D(Point(9, 2, 3)), 1e-9);
    EXPECT_LT(ePts.back().distanceTo3D(ePts.front()), 1e-9);

    // The major radius must not be smaller than the minor one; 3 and 8 are passed in the wrong
    // order.
    EXPECT_EQ(strokeError(Ellipse(Point(0, 0, 0), 3.0, 8.0, kZ, kX), 0.01),
              "Invalid curve in selected strokes.");
}

TEST(StrokeChains, ConnectionTolerance)
{
    const std::vector<Entity> one{line(0, 0, 1, 0)};
    EXPECT_EQ(chainError(one, 0.01), "");
    // The connection tolerance has its own range: 1e-6 is fine here, while strokePoints would
    // refuse it as a curve tolerance.
    EXPECT_EQ(chainError(one, 1e-6), "");
    for (double bad : {0.0100001, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(chainError(one, bad), "Invalid chain connection tolerance.") << bad;
    // Sampling errors of any stroke propagate.
    EXPECT_EQ(chainError({line(0, 0, 1, 0), Point(0, 0, 0)}, 0.01),
              "Select only lines, arcs, circles, ellipses or splines.");
}

TEST(StrokeChains, OpenRunsStartAtFreeEnds)
{
    // End to start: one open chain, both forwards.
    auto chains = buildStrokeChains({line(0, 0, 10, 0), line(10, 0, 10, 5)}, 1e-6);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_FALSE(chains[0].isClosed);
    ASSERT_EQ(chains[0].elements.size(), 2u);
    EXPECT_FALSE(chains[0].elements[0].reversed);
    EXPECT_FALSE(chains[0].elements[1].reversed);

    // Start to start: the chain begins at the free end of the first line.
    chains = buildStrokeChains({line(0, 0, 10, 0), line(0, 0, 0, 5)}, 1e-6);
    ASSERT_EQ(chains.size(), 1u);
    ASSERT_EQ(chains[0].elements.size(), 2u);
    EXPECT_TRUE(chains[0].elements[0].reversed);
    EXPECT_FALSE(chains[0].elements[1].reversed);
    EXPECT_FALSE(chains[0].isClosed);

    // A branch point ends every run there.
    chains = buildStrokeChains({line(0, 0, 10, 0), line(0, 0, 0, 10), line(0, 0, -5, -5)}, 1e-6);
    ASSERT_EQ(chains.size(), 3u);
    for (const auto& c : chains) {
        EXPECT_EQ(c.elements.size(), 1u);
        EXPECT_FALSE(c.isClosed);
    }

    // Ends a little apart, but closer than the tolerance, still join.
    chains = buildStrokeChains({line(0, 0, 10, 0), line(10.005, 0, 20, 0)}, 0.01);
    EXPECT_EQ(chains.size(), 1u);
    chains = buildStrokeChains({line(0, 0, 10, 0), line(10.005, 0, 20, 0)}, 0.001);
    EXPECT_EQ(chains.size(), 2u);
}

TEST(StrokeChains, RingsAndClosedStrokes)
{
    // Four lines of a square, mixed directions: one closed chain from line 0.
    const std::vector<Entity> square{line(0, 0, 50, 0), line(50, 30, 50, 0), line(50, 30, 0, 30),
                                     line(0, 0, 0, 30)};
    auto chains = buildStrokeChains(square, 1e-6);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].isClosed);
    ASSERT_EQ(chains[0].elements.size(), 4u);
    // Travel goes (0, 0), (50, 0), (50, 30), (0, 30) and back. The second and fourth lines were
    // drawn against that direction, so they are marked as reversed.
    const bool expectReversed[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chains[0].elements[i].reversed, expectReversed[i]) << i;
    // The stored entity keeps the ends it was drawn with.
    const Line& first = std::get<Line>(chains[0].elements[0].entity);
    EXPECT_EQ(first.end.x, 50.0);
    EXPECT_EQ(first.end.y, 0.0);

    // Two lines forming a ring.
    chains = buildStrokeChains({line(0, 0, 10, 0), line(10, 0, 0, 0)}, 1e-6);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].isClosed);
    EXPECT_EQ(chains[0].elements.size(), 2u);

    // A circle is a closed chain by itself and never joins the line touching it.
    chains = buildStrokeChains({Circle(Point(0, 0, 0), 5, kZ, kX), line(5, 0, 20, 0)}, 1e-6);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_TRUE(chains[0].isClosed);
    EXPECT_EQ(chains[0].elements.size(), 1u);
    EXPECT_FALSE(chains[1].isClosed);

    // Arc ends are found in model space on Front.
    Arc arc(Point(0, 20, 3), 5.0, 0.0, M_PI, true, kZ, kX);
    arc.plane = "Front";
    Line base(Point(-5, 20, 3), Point(5, 20, 3));
    base.plane = "Front";
    chains = buildStrokeChains({arc, base}, 1e-6);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].isClosed);
}

TEST(CurveHover, SamplesAndDistance)
{
    Ellipse front(Point(0, 20, 0), 6.0, 3.0, kZ, kX);
    front.plane = "Front";
    const std::vector<Entity> entities{line(0, 0, 1, 1), bezier({Point(0, 0, 0), Point(1, 2, 0),
                                                                 Point(2, 0, 0)}),
                                       front, Point(1, 1, 1)};
    const auto samples = curveHoverSamples(entities);
    // The result runs parallel to the input, one entry per entity, so an index found in the
    // samples is also the index of the entity. Lines and points keep their place with an empty
    // entry.
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_TRUE(samples[0].empty());
    EXPECT_EQ(samples[1].size(), 21u);
    EXPECT_EQ(samples[2].size(), 257u);
    EXPECT_TRUE(samples[3].empty());
    for (const auto& p : samples[2])
        EXPECT_NEAR(p.y, 20.0, 1e-9);
    // A point on the ellipse in the Front view is on it, whatever its depth.
    EXPECT_NEAR(distanceToCurveSamples(Point(6, -50, 0), samples[2], "Front"), 0.0, 1e-9);

    const double inf = std::numeric_limits<double>::infinity();
    // Fewer than two points make no segment, and infinity means such an entry can never win a
    // search for the nearest curve.
    EXPECT_EQ(distanceToCurveSamples(Point(0, 0, 0), {}, "Top"), inf);
    EXPECT_EQ(distanceToCurveSamples(Point(0, 0, 0), {Point(1, 1, 0)}, "Top"), inf);
    // A segment of zero length must not cause a division by zero; the distance falls back to that
    // of its point, 5 for the offsets 3 and 4.
    EXPECT_NEAR(distanceToCurveSamples(Point(3, 4, 0), {Point(0, 0, 0), Point(0, 0, 0)}, "Top"),
                5.0, 1e-12);
    const std::vector<Point> poly{Point(0, 0, 0), Point(10, 0, 0), Point(10, 10, 0)};
    // The z of 99 is ignored because Top measures in x and y only.
    EXPECT_NEAR(distanceToCurveSamples(Point(5, 3, 99), poly, "Top"), 3.0, 1e-12);
    // The nearest place is the last point (10, 10), with offsets 3 and 4, so the distance is held
    // to the segment's end and not taken to the infinite line.
    EXPECT_NEAR(distanceToCurveSamples(Point(13, 14, 0), poly, "Top"), 5.0, 1e-12);
    // An empty plane name is measured like Top.
    EXPECT_NEAR(distanceToCurveSamples(Point(12, 5, 0), poly, ""), 2.0, 1e-12);
}

TEST(FaceEdges, BoundaryWithoutSeamsOrDegeneratedEdges)
{
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape();
    const TopoDS_Face side = seamedFace(cylinder);
    ASSERT_FALSE(side.IsNull());
    const auto edges = faceBoundaryEdges(side);
    EXPECT_EQ(edges.size(), 2u); // the two circles
    for (const auto& e : edges)
        EXPECT_FALSE(isSurfaceSeam(e, cylinder));

    TopoDS_Edge seam;
    // The explorer meets the seam twice, once in each orientation. Which one the loop keeps does
    // not matter for the check below.
    for (TopExp_Explorer ex(side, TopAbs_EDGE); ex.More(); ex.Next()) {
        if (BRep_Tool::IsClosed(TopoDS::Edge(ex.Current()), side))
            seam = TopoDS::Edge(ex.Current());
    }
    ASSERT_FALSE(seam.IsNull());
    EXPECT_TRUE(isSurfaceSeam(seam, cylinder));

    // With a top radius of 0 the side narrows to an apex, which is stored as a degenerated edge
    // without length. That edge and the seam must both be left out.
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(5.0, 0.0, 10.0).Shape();
    const TopoDS_Face coneSide = seamedFace(cone);
    ASSERT_FALSE(coneSide.IsNull());
    EXPECT_EQ(faceBoundaryEdges(coneSide).size(), 1u); // base circle only

    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    TopExp_Explorer faces(box, TopAbs_FACE);
    EXPECT_EQ(faceBoundaryEdges(TopoDS::Face(faces.Current())).size(), 4u);
    TopExp_Explorer boxEdges(box, TopAbs_EDGE);
    // An ordinary box edge also belongs to two faces, but it is not a seam, since a seam borders
    // the same face on both sides.
    EXPECT_FALSE(isSurfaceSeam(TopoDS::Edge(boxEdges.Current()), box));
}
