/*
 * Checks the mapping between a named plane's 2D frame and model space, and the geometry evaluated
 * through it. The first group covers points and entities: coordinates are permuted, or lifted to a
 * given depth, and the plane tag changes with them. The second group evaluates arcs, circles,
 * ellipses and splines in model space and requires that transforms move the resulting curve as a
 * whole. What ties the two together is that centres are stored in model space, while angles and
 * frame directions stay in the plane's 2D frame.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "geometry/geometry.h"
#include "geometry/planemapping.h"

using namespace geom;

namespace {

constexpr double kPi = M_PI;

void expectPoint(const Point& p, double x, double y, double z, double eps = 1e-9)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
    EXPECT_NEAR(p.z, z, eps);
}

void expectSame(const Point& a, const Point& b, double eps = 1e-9)
{
    expectPoint(a, b.x, b.y, b.z, eps);
}

// Takes the point by value, so the caller's point stays available for comparison after the
// transform.
Point applied(Point p, const gp_Trsf& t)
{
    p.applyTransform(t);
    return p;
}

// The model axis along which a plane's depth runs.
gp_Dir depthAxis(const std::string& plane)
{
    // Only the axis is meant, not a viewing direction: opposite planes share one entry, and
    // callers must not rely on its sign.
    if (plane == "Right" || plane == "Left")
        return gp_Dir(1, 0, 0);
    if (plane == "Front" || plane == "Back")
        return gp_Dir(0, 1, 0);
    return gp_Dir(0, 0, 1);
}

const std::vector<std::string> kPlanes = {"Top", "Front", "Back", "Right", "Left"};

} // namespace

TEST(PlaneMapping, PointTable)
{
    const Point p(1, 2, 3);
    // On the side planes 2D is (y, z, x). That is a cycle, so lifting needs the inverse cycle: (2,
    // 3, 1) goes back to (1, 2, 3).
    expectPoint(to2D(p, "Right"), 2, 3, 1);
    expectPoint(to2D(p, "Left"), 2, 3, 1);
    expectPoint(to3D(Point(2, 3, 1), "Right"), 1, 2, 3);
    expectPoint(to3D(Point(2, 3, 1), "Left"), 1, 2, 3);
    // Front and Back swap y and z. The swap is its own inverse, so the same exchange serves both
    // directions.
    expectPoint(to2D(p, "Front"), 1, 3, 2);
    expectPoint(to2D(p, "Back"), 1, 3, 2);
    expectPoint(to3D(Point(1, 3, 2), "Back"), 1, 2, 3);
    expectPoint(to3D(Point(1, 3, 2), "Front"), 1, 2, 3);

    // Only the exact names permute.
    for (const std::string name : {"Top", "Bottom", "top", "", "right", "FRONT", "left", "back"}) {
        SCOPED_TRACE(name);
        expectPoint(to2D(p, name), 1, 2, 3);
        expectPoint(to3D(p, name), 1, 2, 3);
    }

    const Point q(4, 5, 9);
    // The depth form takes x and y from the 2D point and puts the given depth on the plane's
    // normal axis. The point's own z of 9 is dropped, also for names that do not permute.
    expectPoint(to3D(q, "Front", 7), 4, 7, 5);
    expectPoint(to3D(q, "Back", 7), 4, 7, 5);
    expectPoint(to3D(q, "Right", 7), 7, 4, 5);
    expectPoint(to3D(q, "Left", 7), 7, 4, 5);
    expectPoint(to3D(q, "Top", 7), 4, 5, 7);
    expectPoint(to3D(q, "front", 7), 4, 5, 7);
}

TEST(PlaneMapping, RoundTripsKeepEveryMember)
{
    Point p(-1.5, 2.25, 7.125);
    // The members get distinctive values so that a mapping which builds a fresh point would be
    // noticed. The point forms must leave plane alone even when the name passed differs from it.
    p.selected = true;
    p.plane = "Left";
    p.level = 9;
    for (const std::string name :
         {"Top", "Bottom", "Front", "Back", "Right", "Left", "top", "", "FRONT"}) {
        SCOPED_TRACE(name);
        const Point there = to3D(to2D(p, name), name);
        const Point back = to2D(to3D(p, name), name);
        for (const Point& r : {there, back}) {
            // Exact comparison is right here: the round trip only reorders coordinates and does no
            // arithmetic on them.
            EXPECT_EQ(r.x, p.x);
            EXPECT_EQ(r.y, p.y);
            EXPECT_EQ(r.z, p.z);
            EXPECT_TRUE(r.selected);
            EXPECT_EQ(r.plane, "Left");
            EXPECT_EQ(r.level, 9);
        }
        // The depth form with the point's own depth is the plain lift.
        const Point flat = to2D(p, name);
        expectSame(to3D(flat, name, flat.z), to3D(flat, name));
    }
}

TEST(PlaneMapping, EntitiesMapTheirDefiningPoints)
{
    Line l(Point(1, 2, 3), Point(4, 5, 6));
    l.start.level = 5;
    // Unlike the point form, the entity form also sets the plane tag: flattening marks the result
    // "top", lifting marks it with the plane's name. Members of the end points such as level
    // travel along.
    const Entity mapped = entityTo2D(l, "Right");
    const Line& ml = std::get<Line>(mapped);
    expectPoint(ml.start, 2, 3, 1);
    expectPoint(ml.end, 5, 6, 4);
    EXPECT_EQ(ml.start.level, 5);
    EXPECT_EQ(ml.plane, "top");

    // The line's numbers are now read as 2D coordinates, so the start (1, 2, 3) has depth 3 and
    // becomes (3, 1, 2).
    const Entity lifted = entityTo3D(l, "Right");
    EXPECT_EQ(std::get<Line>(lifted).plane, "Right");
    expectPoint(std::get<Line>(lifted).start, 3, 1, 2);

    Point pt(1, 2, 3);
    EXPECT_EQ(std::get<Point>(entityTo3D(pt, "Front")).plane, "Front");
    EXPECT_EQ(std::get<Point>(entityTo2D(pt, "Front")).plane, "top");

    Arc arc(Point(1, 2, 3), 4, 0.5, 5.5, false, Point(0, 0, 1), Point(1, 0, 0));
    // Only the centre is permuted. Radius, angles, direction, normal and xDir belong to the
    // plane's frame, and permuting them as well would turn the arc out of its plane when it is
    // evaluated.
    const Arc there = std::get<Arc>(entityTo3D(entityTo2D(arc, "Front"), "Front"));
    expectPoint(there.center, 1, 2, 3);
    EXPECT_EQ(there.radius, 4);
    EXPECT_EQ(there.startAngle, 0.5);
    EXPECT_EQ(there.endAngle, 5.5);
    EXPECT_FALSE(there.ccw);
    expectPoint(there.normal, 0, 0, 1);
    expectPoint(there.xDir, 1, 0, 0);
    EXPECT_EQ(there.plane, "Front");

    Ellipse e(Point(1, 2, 3), 5, 2, Point(0, 0, 1), Point(1, 0, 0));
    const Ellipse me = std::get<Ellipse>(entityTo2D(e, "Front"));
    expectPoint(me.center, 1, 3, 2);
    expectPoint(me.xDir, 1, 0, 0);

    Dimension d(Smart, Point(1, 2, 3), Point(4, 5, 6), Point(7, 8, 9), 3, "x");
    d.datumPoint = Point(10, 11, 12);
    d.leaderDogleg = Point(13, 14, 15);
    // Each of the five positions set on the dimension has to be mapped; one left out would stay
    // behind when the dimension changes frame.
    const Dimension md = std::get<Dimension>(entityTo2D(d, "Front"));
    expectPoint(md.p1, 1, 3, 2);
    expectPoint(md.p2, 4, 6, 5);
    expectPoint(md.textPosition, 7, 9, 8);
    expectPoint(md.datumPoint, 10, 12, 11);
    expectPoint(md.leaderDogleg, 13, 15, 14);

    Spline s;
    s.controlPoints = {Point(1, 2, 3), Point(4, 5, 6)};
    const Spline ms = std::get<Spline>(entityTo3D(s, "Left"));
    expectPoint(ms.controlPoints[1], 6, 4, 5);
    EXPECT_EQ(ms.plane, "Left");
}

TEST(PlaneMapping, DepthFormLiftsOnlyPointsLinesCirclesAndArcs)
{
    const Line l(Point(1, 2, 9), Point(3, 4, -9));
    // The ends have different heights, 9 and -9. Both are replaced by the depth, so the lifted
    // line lies in the plane at y = 20 instead of slanting through it.
    const Line ll = std::get<Line>(entityTo3D(l, "Front", 20));
    expectPoint(ll.start, 1, 20, 2);
    expectPoint(ll.end, 3, 20, 4);
    EXPECT_EQ(ll.plane, "Front");

    const Circle c(Point(1, 2, 0), 3, Point(0, 0, 1), Point(1, 0, 0));
    const Circle lc = std::get<Circle>(entityTo3D(c, "Right", -4));
    expectPoint(lc.center, -4, 1, 2);
    EXPECT_EQ(lc.plane, "Right");

    Dimension d(Smart, Point(1, 2, 3), Point(4, 5, 6), Point(7, 8, 9), 3, "x");
    d.plane = "top";
    // Dimensions, splines and ellipses pass through the depth form untouched, including their
    // plane tag. A caller that needs them on a plane has to use the form without a depth.
    const Dimension ld = std::get<Dimension>(entityTo3D(d, "Front", 5));
    expectPoint(ld.p1, 1, 2, 3);
    EXPECT_EQ(ld.plane, "top");

    Spline s;
    s.controlPoints = {Point(1, 2, 3)};
    EXPECT_EQ(std::get<Spline>(entityTo3D(s, "Front", 5)).plane, "top");
    expectPoint(std::get<Spline>(entityTo3D(s, "Front", 5)).controlPoints[0], 1, 2, 3);

    const Ellipse e(Point(1, 2, 3), 5, 2, Point(0, 0, 1), Point(1, 0, 0));
    expectPoint(std::get<Ellipse>(entityTo3D(e, "Front", 5)).center, 1, 2, 3);
}

// A Front arc keeps its angles in the Front frame; its model-space points
// must lie in the Front plane at its depth, exactly where its Top twin lands
// when lifted into that plane.
TEST(ModelSpace, FrontArcLiesInItsPlane)
{
    const double depth = 20;
    // In 2D the quarter arc runs from (15, 5) to (10, 10). On Front at depth 20 those ends become
    // (15, 20, 5) and (10, 20, 10), although the angles 0 and pi/2 are unchanged.
    Arc top(Point(10, 5, 0), 5, 0, kPi / 2, true, Point(0, 0, 1), Point(1, 0, 0));
    Arc front = std::get<Arc>(entityTo3D(top, "Front", depth));
    expectPoint(front.center, 10, depth, 5);

    expectPoint(startPoint3D(front), 15, depth, 5);
    expectPoint(endPoint3D(front), 10, depth, 10);
    expectPoint(startPoint3D(front, true), 10, depth, 10);
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        // The parameter t runs from 0 at the start of the arc to 1 at its end, so it is a share of
        // the sweep and not an angle.
        const Point p = arcPoint3D(front, t);
        expectSame(p, to3D(top.pointAt(t), "Front", depth));
        EXPECT_NEAR(p.distanceTo3D(front.center), 5, 1e-9);
    }

    // The same on the side planes, both in 2D frames mapped into model space.
    for (const std::string plane : {"Right", "Left", "Back"}) {
        SCOPED_TRACE(plane);
        const Arc lifted = std::get<Arc>(entityTo3D(top, plane, -3));
        expectSame(startPoint3D(lifted), to3D(top.startPoint(), plane, -3));
        expectSame(endPoint3D(lifted), to3D(top.endPoint(), plane, -3));
    }

    // On Top the model-space forms are the evaluators themselves.
    expectSame(arcPoint3D(top, 0.7), top.pointAt(0.7));
}

TEST(ModelSpace, TraversalEnds)
{
    Line l(Point(1, 2, 3), Point(4, 5, 6));
    l.plane = "Front";
    l.start.level = 7;
    // A line's ends are already model coordinates, so the Front tag must not permute them again.
    // The start is returned with its other members intact.
    const Point s = startPoint3D(l);
    expectPoint(s, 1, 2, 3);
    EXPECT_EQ(s.level, 7);
    expectPoint(endPoint3D(l), 4, 5, 6);
    expectPoint(endPoint3D(l, true), 1, 2, 3);

    Circle c(Point(1, 2, 3), 2, Point(0, 0, 1), Point(1, 0, 0));
    c.plane = "Right";
    // A circle has no ends, so its centre stands in for both, also in model coordinates.
    expectPoint(startPoint3D(c), 1, 2, 3);
    expectPoint(endPoint3D(c), 1, 2, 3);

    Spline sp;
    sp.plane = "Left";
    // A spline without control points yields the origin, so asking for its ends is defined before
    // any points are set.
    expectPoint(startPoint3D(sp), 0, 0, 0);
    sp.controlPoints = {Point(1, 2, 3), Point(4, 5, 6), Point(7, 8, 9)};
    expectPoint(startPoint3D(sp), 1, 2, 3);
    expectPoint(endPoint3D(sp), 7, 8, 9);
    expectPoint(startPoint3D(sp, true), 7, 8, 9);

    Ellipse e(Point(5, 5, 5), 2, 1, Point(0, 0, 1), Point(1, 0, 0));
    // Ellipses and dimensions have no traversal end either, but they give the origin and not their
    // centre or first point. Code that joins ends must not read this as a real position.
    expectPoint(startPoint3D(e), 0, 0, 0);
    expectPoint(startPoint3D(Dimension(Smart, Point(1, 1, 1), Point(), Point(), 0, "")), 0, 0, 0);
}

TEST(ModelSpace, SamplesLieInThePlane)
{
    Ellipse top(Point(3, 4, 0), 6, 2, Point(0, 0, 1), Point(0, 1, 0));
    Ellipse placed = top;
    placed.plane = "Front";
    // The centre is stored in model space, here (3, 12, 4), while xDir stays (0, 1, 0) in the
    // plane's frame. That is how a placed ellipse differs from its flat twin.
    placed.center = to3D(Point(3, 4, 12), "Front");
    const std::vector<Point> twin = top.samplePoints(64);
    const std::vector<Point> pts = samplePoints3D(placed, 64);
    // 64 steps give 65 points, because both ends of the parameter range are included.
    ASSERT_EQ(pts.size(), 65u);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(pts[i].y, 12, 1e-9);
        expectSame(pts[i], to3D(twin[i], "Front", 12));
    }

    Spline s;
    s.plane = "Right";
    // The control points are model coordinates with x = 2, so the samples must stay at x = 2
    // without a further mapping.
    s.controlPoints = {Point(2, 0, 0), Point(2, 1, 1), Point(2, 2, 0)};
    s.knots = {0, 1};
    // Three control points of degree 2 need 3 + 2 + 1 = 6 knots, given as two knots of
    // multiplicity 3. Full multiplicity at both ends makes the curve start and finish on its outer
    // control points.
    s.multiplicities = {3, 3};
    s.degree = 2;
    const std::vector<Point> sp = samplePoints3D(s, 10);
    ASSERT_EQ(sp.size(), 11u);
    for (const Point& p : sp)
        EXPECT_NEAR(p.x, 2, 1e-12);
    expectPoint(sp.front(), 2, 0, 0);
    expectPoint(sp.back(), 2, 2, 0);

    // A line gets no samples; the empty result tells the caller to use its ends instead.
    EXPECT_TRUE(samplePoints3D(Line(Point(), Point(1, 0, 0)), 10).empty());
}

TEST(ModelSpace, FrameMatchesThePlaneEvaluation)
{
    for (const std::string& plane : kPlanes) {
        SCOPED_TRACE(plane);
        // An oblique unit xDir is used because with an axis-aligned one a swapped or negated
        // component could go unnoticed.
        Circle c(to3D(Point(1, 2, 5), plane), 3, Point(0, 0, 1), Point(0.6, 0.8, 0));
        c.plane = plane;
        const Frame3D f = frameTo3D(c.normal, c.xDir, plane);
        // The second in-plane direction is normal cross xDir. If the frame's normal had the wrong
        // sign, the circle would be traced backwards and every angle except 0 and pi would miss.
        const Point y(f.normal.y * f.xDir.z - f.normal.z * f.xDir.y,
                      f.normal.z * f.xDir.x - f.normal.x * f.xDir.z,
                      f.normal.x * f.xDir.y - f.normal.y * f.xDir.x);
        const gp_Dir axis = depthAxis(plane);
        // The sign is left free because swapping axes changes handedness. On Front, 2D x and y
        // become model x and z, and x cross z is -y, so the normal points against the depth axis.
        EXPECT_NEAR(std::abs(f.normal.x * axis.X() + f.normal.y * axis.Y() + f.normal.z * axis.Z()),
                    1.0, 1e-12);
        for (double a : {0.0, 1.0, 2.5, 4.0}) {
            const Point model(c.center.x + 3 * (std::cos(a) * f.xDir.x + std::sin(a) * y.x),
                              c.center.y + 3 * (std::cos(a) * f.xDir.y + std::sin(a) * y.y),
                              c.center.z + 3 * (std::cos(a) * f.xDir.z + std::sin(a) * y.z));
            expectSame(model, circlePoint3D(c, a));
        }
    }
}

// Transforms are given in model space while arcs, circles and ellipses keep
// their frame in the plane's 2D frame: the model-space curve must move as a
// whole, on every plane.
TEST(ModelSpace, ArcTransformsMoveTheModelCurve)
{
    for (const std::string& plane : kPlanes) {
        const gp_Dir axis = depthAxis(plane);
        const Point centre = to3D(Point(4, -2, 6), plane);
        // The pivot is away from the centre, so turning, mirroring and scaling must move the
        // centre as well as change the arc around it.
        const gp_Pnt pivot(centre.x + 1, centre.y - 2, centre.z + 0.5);
        // A line lying in the plane for the in-plane mirror.
        const Point inPlane = to3D(Point(1, 0, 0), plane);

        gp_Trsf move;
        // Each component is non-zero, so on each plane the translation has a part along the depth
        // as well as within the plane.
        move.SetTranslation(gp_Vec(3, -1, 2));
        gp_Trsf turn;
        turn.SetRotation(gp_Ax1(pivot, axis), 0.9);
        gp_Trsf mirror;
        // The gp_Ax2 form reflects across the plane through the pivot that is perpendicular to the
        // given direction. As that direction is in the arc's plane, the arc stays in its plane but
        // is traced the other way.
        mirror.SetMirror(gp_Ax2(pivot, gp_Dir(inPlane.x, inPlane.y, inPlane.z)));
        gp_Trsf scale;
        scale.SetScale(pivot, 1.5);
        gp_Trsf both = turn;
        // Multiply appends on the right, so the translation is applied to a point first and the
        // rotation after it.
        both.Multiply(move);

        const struct {
            const char* name;
            gp_Trsf t;
            bool keepsDirection;
        } cases[] = {{"move", move, true},
                     {"turn", turn, true},
                     {"mirror", mirror, false},
                     {"scale", scale, true},
                     {"turn and move", both, true}};

        for (bool ccw : {true, false}) {
            Arc arc(centre, 2.5, 0.3, 2.1, ccw, Point(0, 0, 1), Point(1, 0, 0));
            arc.plane = plane;
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << plane << " " << c.name << " ccw " << ccw);
                Arc moved = arc;
                // The arc is compared with its transformed original at matching parameters, so its
                // start must still map to its start. A swap of the two ends would fail even though
                // the curve looks the same.
                moved.applyTransform(c.t);
                for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
                    expectSame(arcPoint3D(moved, t), applied(arcPoint3D(arc, t), c.t));
                EXPECT_EQ(moved.ccw, c.keepsDirection ? ccw : !ccw);
                expectPoint(moved.normal, 0, 0, 1);
                // The frame is kept fixed after a transform, so a rotation has to be absorbed by
                // the start and end angles, and a mirror by the angles together with the ccw flag.
                expectPoint(moved.xDir, 1, 0, 0);
            }
        }
    }
}

TEST(ModelSpace, CircleAndEllipseTransformsMoveTheModelCurve)
{
    for (const std::string& plane : kPlanes) {
        SCOPED_TRACE(plane);
        const gp_Dir axis = depthAxis(plane);
        const Point centre = to3D(Point(4, -2, 6), plane);
        gp_Trsf t;
        t.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), axis), 0.7);
        gp_Trsf move;
        move.SetTranslation(gp_Vec(1, 1, 1));
        // Applied to a point, this moves first and then turns about the depth axis, so the curve
        // may change depth but not tilt.
        t.Multiply(move);

        Circle c(centre, 2, Point(0, 0, 1), Point(1, 0, 0));
        c.plane = plane;
        Circle mc = c;
        // A circle has no start angle that could take up the turn. Since the check below compares
        // the same angle before and after, the rotation has to be carried by xDir.
        mc.applyTransform(t);
        for (double a : {0.0, 1.0, 3.0})
            expectSame(circlePoint3D(mc, a), applied(circlePoint3D(c, a), t));
        // The circle stays in its plane: its frame normal is unchanged.
        expectPoint(mc.normal, 0, 0, 1);

        Ellipse e(centre, 5, 2, Point(0, 0, 1), Point(1, 0, 0));
        e.plane = plane;
        Ellipse me = e;
        me.applyTransform(t);
        const std::vector<Point> before = samplePoints3D(e, 32);
        const std::vector<Point> after = samplePoints3D(me, 32);
        ASSERT_EQ(after.size(), before.size());
        // Samples are matched by index, so the ellipse must keep its starting point and direction
        // as well as its outline.
        for (std::size_t i = 0; i < before.size(); ++i)
            expectSame(after[i], applied(before[i], t), 1e-7);
        expectPoint(me.normal, 0, 0, 1);
        // A translation and a rotation preserve lengths, so the radius must not change.
        EXPECT_DOUBLE_EQ(me.majorRadius, 5);
    }
}
