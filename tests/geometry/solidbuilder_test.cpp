/*
 * Checks the builder that turns sketch entities into planar sheets and into extruded or revolved
 * solids. Helpers make profiles from lines, arcs and splines, the builder returns a shape that is
 * null on refusal, and the results are measured by area, volume and bounding box against values
 * worked out by hand. Refusals are compared with the full message text, so rewording a message in
 * the builder means changing it here too. The last test runs a table of features through one loop
 * that expects either a given message or a valid solid.
 */
#include "geometry/solidbuilder.h"

#include <gtest/gtest.h>

#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopAbs_ShapeEnum.hxx>

using namespace geom;

namespace {

const Point kZ(0, 0, 1);
const Point kX(1, 0, 0);

// The plane name is set after construction because the builder reads it from the entity, for
// example to choose the extrude direction.
Line line(const Point& a, const Point& b, const std::string& plane = "top")
{
    Line l(a, b);
    l.plane = plane;
    return l;
}

// Lists the sides end to end in counter-clockwise order seen from +Z, each starting at the exact
// point where the one before ended, so no gap can come from the helper.
std::vector<Entity> rectangle(double x0, double y0, double x1, double y1, double z = 0)
{
    const Point a(x0, y0, z), b(x1, y0, z), c(x1, y1, z), d(x0, y1, z);
    return {line(a, b), line(b, c), line(c, d), line(d, a)};
}

double area(const TopoDS_Shape& s)
{
    GProp_GProps props;
    // With the default density of 1 the mass of the surface properties is the area.
    BRepGProp::SurfaceProperties(s, props);
    return props.Mass();
}

double volume(const TopoDS_Shape& s)
{
    GProp_GProps props;
    // The mass is a signed volume: a solid with its faces turned inside out gives a negative
    // number. Comparing it with a positive value therefore checks the orientation as well.
    BRepGProp::VolumeProperties(s, props);
    return props.Mass();
}

struct Box {
    double x0, y0, z0, x1, y1, z1;
};

Box bounds(const TopoDS_Shape& s)
{
    Bnd_Box b;
    // The two flags leave out the triangulation and the shape tolerance. A box widened by the
    // tolerance would not meet the 1e-6 checks on its sides. Get throws on a void box, so callers
    // pass only shapes that have geometry.
    BRepBndLib::AddOptimal(s, b, false, false);
    Box r{};
    b.Get(r.x0, r.y0, r.z0, r.x1, r.y1, r.z1);
    return r;
}

// Returns the message for a boundary and checks the contract on the way: the sheet is null exactly
// when there is a message. The error starts out as "stale", so a successful build has to clear it
// and a refusal has to overwrite it.
std::string sheetError(const std::vector<Entity>& entities)
{
    std::string error = "stale";
    const TopoDS_Shape s = SolidBuilder::buildPlanarSheet(entities, error);
    EXPECT_EQ(s.IsNull(), !error.empty());
    return error;
}

// Front profile at depth y = 20: a 20 x 10 slot closed by a half circle on
// top (2D frame: x = model X, y = model Z).
std::vector<Entity> frontProfile()
{
    const std::string f = "Front";
    std::vector<Entity> p;
    p.push_back(line(Point(0, 20, 0), Point(20, 20, 0), f));
    p.push_back(line(Point(20, 20, 0), Point(20, 20, 10), f));
    // The angles count in the 2D frame of the plane, although the stored normal is Z. Angle 0 is
    // (20, 20, 10), where the right side ends, and pi is (0, 20, 10), where the left side starts.
    Arc top(Point(10, 20, 10), 10.0, 0.0, M_PI, true, kZ, kX);
    top.plane = f;
    p.push_back(top);
    p.push_back(line(Point(0, 20, 10), Point(0, 20, 0), f));
    return p;
}

const char* kOneBoundary = "Select one complete closed boundary, without extra branches or "
                           "disconnected edges. Create each sheet separately.";
const char* kOnlyCurves = "Select only lines, arcs, circles, ellipses or valid splines forming one "
                          "closed planar boundary.";

} // namespace

TEST(PlanarSheet, RectangleGivesValidFace)
{
    std::string error = "stale";
    const TopoDS_Shape face = SolidBuilder::buildPlanarSheet(rectangle(0, 0, 50, 30), error);
    ASSERT_FALSE(face.IsNull());
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(face.ShapeType(), TopAbs_FACE);
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
    // 50 x 30 gives 1500.
    EXPECT_NEAR(area(face), 1500.0, 1e-6);
}

// Walks through the reasons for refusing a sheet. Each input has one defect, so the message shows
// which check caught it: wrong connections, entities that are no usable curve, or a closed outline
// that bounds no flat face.
TEST(PlanarSheet, BoundaryMessages)
{
    EXPECT_EQ(sheetError({}), "Select a closed sketch chain in the drawing, then click Complete.");

    auto stray = rectangle(0, 0, 50, 30);
    stray.push_back(line(Point(60, 0, 0), Point(70, 0, 0)));
    EXPECT_EQ(sheetError(stray), kOneBoundary);

    // Each square is closed on its own, so this fails for the number of loops and not for an open
    // end.
    auto twoSquares = rectangle(0, 0, 10, 10);
    for (const auto& e : rectangle(20, 0, 30, 10))
        twoSquares.push_back(e);
    EXPECT_EQ(sheetError(twoSquares), kOneBoundary);

    // Corners that miss by 0.001 mm are far above the joining tolerance.
    const std::vector<Entity> gaps{line(Point(0, 0, 0), Point(10, 0, 0)),
                                   line(Point(10.001, 0, 0), Point(10, 10, 0)),
                                   line(Point(10, 10.001, 0), Point(0, 10, 0)),
                                   line(Point(0, 10.001, 0), Point(0, 0.001, 0))};
    EXPECT_EQ(sheetError(gaps), kOneBoundary);

    auto withPoint = rectangle(0, 0, 10, 10);
    withPoint.push_back(Point(5, 5, 0));
    EXPECT_EQ(sheetError(withPoint), kOnlyCurves);
    // A line whose ends coincide counts as an unusable curve, not as an open boundary.
    EXPECT_EQ(sheetError({line(Point(1, 1, 0), Point(1, 1, 0))}), kOnlyCurves);
    // The closing line would fit an arc of radius 1, so the radius is the only thing wrong. NaN
    // needs its own case because ordinary comparisons with it are false, and a test such as radius
    // <= 0 lets it through.
    for (double radius : {double(NAN), 0.0}) {
        EXPECT_EQ(sheetError({Arc(Point(0, 0, 0), radius, 0, M_PI, true, kZ, kX),
                              line(Point(-1, 0, 0), Point(1, 0, 0))}),
                  kOnlyCurves)
            << radius;
    }

    // A bow tie crosses itself.
    const std::vector<Entity> bowTie{line(Point(0, 0, 0), Point(10, 10, 0)),
                                     line(Point(10, 10, 0), Point(10, 0, 0)),
                                     line(Point(10, 0, 0), Point(0, 10, 0)),
                                     line(Point(0, 10, 0), Point(0, 0, 0))};
    EXPECT_EQ(sheetError(bowTie),
              "The boundary must be planar, closed and non-self-intersecting. No surface was "
              "created.");
    // Not planar.
    const std::vector<Entity> skew{line(Point(0, 0, 0), Point(10, 0, 0)),
                                   line(Point(10, 0, 0), Point(10, 10, 5)),
                                   line(Point(10, 10, 5), Point(0, 10, 0)),
                                   line(Point(0, 10, 0), Point(0, 0, 0))};
    // The corner at z = 5 is off the plane through the other three. The edges still join end to
    // end, so only the flatness is wrong.
    EXPECT_EQ(sheetError(skew),
              "The boundary must be planar, closed and non-self-intersecting. No surface was "
              "created.");
}

TEST(PlanarSheet, CirclesLieInTheirOwnPlane)
{
    std::string error;
    const TopoDS_Shape disc =
        SolidBuilder::buildPlanarSheet({Circle(Point(1, 2, 3), 5.0, kZ, kX)}, error);
    ASSERT_FALSE(disc.IsNull()) << error;
    EXPECT_NEAR(area(disc), M_PI * 25.0, 1e-6);
    Box b = bounds(disc);
    EXPECT_NEAR(b.z0, 3.0, 1e-6);
    EXPECT_NEAR(b.z1, 3.0, 1e-6);

    // The normal stays Z while the plane name says Front. The checks below show that the name
    // decides: the disc is flat in y at 20, its lowest x is 10 - 4 = 6 and its highest z is 5 + 4
    // = 9.
    Circle front(Point(10, 20, 5), 4.0, kZ, kX);
    front.plane = "Front";
    const TopoDS_Shape frontDisc = SolidBuilder::buildPlanarSheet({front}, error);
    ASSERT_FALSE(frontDisc.IsNull()) << error;
    EXPECT_NEAR(area(frontDisc), M_PI * 16.0, 1e-6);
    b = bounds(frontDisc);
    EXPECT_NEAR(b.y0, 20.0, 1e-6);
    EXPECT_NEAR(b.y1, 20.0, 1e-6);
    EXPECT_NEAR(b.x0, 6.0, 1e-6);
    EXPECT_NEAR(b.z1, 9.0, 1e-6);

    // The Front profile with its arc makes one face at its depth.
    const TopoDS_Shape slot = SolidBuilder::buildPlanarSheet(frontProfile(), error);
    ASSERT_FALSE(slot.IsNull()) << error;
    // The 20 x 10 slot gives 200 and the half disc of radius 10 gives pi * 100 / 2 = 50 pi. Its
    // top is at z = 10 + 10 = 20.
    EXPECT_NEAR(area(slot), 200.0 + M_PI * 50.0, 1e-6);
    b = bounds(slot);
    EXPECT_NEAR(b.y0, 20.0, 1e-6);
    EXPECT_NEAR(b.y1, 20.0, 1e-6);
    EXPECT_NEAR(b.z1, 20.0, 1e-6);
}

TEST(PlanarSheet, SplineChecks)
{
    Spline s;
    // A valid base for the cases below. Three poles of degree 2 need multiplicities that add up to
    // 3 + 2 + 1 = 6, here 3 + 3. The weights stay empty, which the builder accepts.
    s.controlPoints = {Point(0, 0, 0), Point(10, 10, 0), Point(20, 0, 0)};
    s.knots = {0.0, 1.0};
    s.multiplicities = {3, 3};
    s.degree = 2;
    // Closed by a line: a valid sheet.
    std::string error;
    const TopoDS_Shape face =
        SolidBuilder::buildPlanarSheet({s, line(Point(20, 0, 0), Point(0, 0, 0))}, error);
    ASSERT_FALSE(face.IsNull()) << error;
    // The curve is a parabola that rises to half the height of its middle pole, so to 5. The area
    // under it is two thirds of width times height, 2/3 * 20 * 5, about 66.67.
    EXPECT_NEAR(area(face), 2.0 / 3.0 * 20.0 * 5.0, 1e-6);

    const char* data = "Spline data is incomplete or invalid. No surface was created.";
    const char* poles = "Spline contains invalid coordinates or weights. No surface was created.";
    const char* knots = "Spline knot data is invalid. No surface was created.";
    // A case is one edit to a valid spline and the message it must lead to. The lambdas capture
    // nothing, which lets them convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*change)(Spline&);
        const char* message;
    };
    // Wrong counts give the data message, bad numbers the pole message, and knots that do not rise
    // or do not fit the degree the knot message. Multiplicities {4, 3} match the two knots in
    // count but add up to 7 instead of 6, so they pass the first check and fail the last.
    const Case cases[] = {
        {"degree 26", [](Spline& t) { t.degree = 26; }, data},
        {"one pole", [](Spline& t) { t.controlPoints.resize(1); }, data},
        {"counts", [](Spline& t) { t.multiplicities = {3}; }, data},
        {"weight count", [](Spline& t) { t.weights = {1, 1}; }, data},
        {"zero weight", [](Spline& t) { t.weights = {1, 0, 1}; }, poles},
        {"nan pole", [](Spline& t) { t.controlPoints[1].y = NAN; }, poles},
        {"equal knots", [](Spline& t) { t.knots = {1.0, 1.0}; }, knots},
        {"multiplicity", [](Spline& t) { t.multiplicities = {4, 3}; }, knots},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        Spline t = s;
        c.change(t);
        EXPECT_EQ(sheetError({t, line(Point(20, 0, 0), Point(0, 0, 0))}), c.message) << c.what;
    }
}

TEST(SolidFeature, DefaultsAndCopies)
{
    SolidFeature f;
    EXPECT_TRUE(f.name.empty());
    EXPECT_TRUE(f.profile.empty());
    EXPECT_EQ(f.distance, 0.0);
    EXPECT_EQ(f.angle, 0.0);
    EXPECT_EQ(f.firstIndex, -1);
    EXPECT_EQ(f.secondIndex, -1);
    // The flag starts out true, so the copy check further down sets it to false; a copy that fell
    // back to the defaults would then show.
    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.axis.start.distanceTo3D(Point(0, 0, 0)), 0.0);
    EXPECT_EQ(f.axis.end.distanceTo3D(Point(0, 0, 0)), 0.0);

    f.kind = 1;
    f.name = "Revolve";
    f.profile = rectangle(0, 0, 1, 1);
    f.firstIndex = 4;
    f.flag = false;
    const SolidFeature copy = f;
    EXPECT_EQ(copy.kind, 1);
    EXPECT_EQ(copy.name, "Revolve");
    EXPECT_EQ(copy.profile.size(), 4u);
    EXPECT_EQ(copy.firstIndex, 4);
    EXPECT_FALSE(copy.flag);
}

TEST(SolidFeature, ExtrudesAlongThePlaneAxis)
{
    SolidFeature f;
    f.kind = 0;
    f.name = "Extrusion";
    f.profile = frontProfile();
    f.distance = 15.0;
    TopoDS_Shape solid = SolidBuilder::buildFeature(f);
    ASSERT_FALSE(solid.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
    const double profileArea = 200.0 + M_PI * 50.0;
    EXPECT_NEAR(volume(solid), profileArea * 15.0, 1e-6);
    Box b = bounds(solid);
    // The profile lies at y = 20 and Front extrudes along +Y, so the solid reaches 20 + 15 = 35.
    // The negative distance below goes the other way, to 20 - 15 = 5, and leaves the profile plane
    // as the upper side.
    EXPECT_NEAR(b.y0, 20.0, 1e-6);
    EXPECT_NEAR(b.y1, 35.0, 1e-6);
    EXPECT_NEAR(b.z1, 20.0, 1e-6);

    f.distance = -15.0;
    solid = SolidBuilder::buildFeature(f);
    ASSERT_FALSE(solid.IsNull());
    b = bounds(solid);
    EXPECT_NEAR(b.y0, 5.0, 1e-6);
    EXPECT_NEAR(b.y1, 20.0, 1e-6);

    // Right and Left extrude along X; Top, Bottom and unnamed planes along Z.
    struct Case {
        const char* plane;
        int axis; // 0 X, 2 Z
    };
    // Both branches make a 10 x 5 profile at depth 3 on their axis, so the solid always has volume
    // 50 * 7 = 350 and spans 3 to 10. Left and Bottom go in the positive direction just like Right
    // and Top.
    for (const Case& c : {Case{"Right", 0}, Case{"Left", 0}, Case{"Top", 2}, Case{"Bottom", 2},
                          Case{"", 2}}) {
        SolidFeature g;
        g.kind = 0;
        g.distance = 7.0;
        if (c.axis == 0) {
            const Point a(3, 0, 0), b2(3, 10, 0), cc(3, 10, 5), d(3, 0, 5);
            g.profile = {line(a, b2, c.plane), line(b2, cc, c.plane), line(cc, d, c.plane),
                         line(d, a, c.plane)};
        } else {
            g.profile = rectangle(0, 0, 10, 5, 3);
            // The rectangle helper puts its lines on "top", so the plane under test has to be
            // written over it. std::get throws on another entity type; the helper makes only
            // lines.
            for (auto& e : g.profile)
                std::get<Line>(e).plane = c.plane;
        }
        const TopoDS_Shape s = SolidBuilder::buildFeature(g);
        ASSERT_FALSE(s.IsNull()) << c.plane;
        EXPECT_NEAR(volume(s), 50.0 * 7.0, 1e-6) << c.plane;
        const Box bb = bounds(s);
        if (c.axis == 0) {
            EXPECT_NEAR(bb.x0, 3.0, 1e-6) << c.plane;
            EXPECT_NEAR(bb.x1, 10.0, 1e-6) << c.plane;
        } else {
            EXPECT_NEAR(bb.z0, 3.0, 1e-6) << c.plane;
            EXPECT_NEAR(bb.z1, 10.0, 1e-6) << c.plane;
        }
    }
}

TEST(SolidFeature, Revolves)
{
    SolidFeature f;
    f.kind = 1;
    f.name = "Revolve";
    f.profile = rectangle(10, 0, 20, 5);
    f.axis = Line(Point(0, 0, 0), Point(0, 1, 0));
    f.angle = 2.0 * M_PI;
    const TopoDS_Shape ring = SolidBuilder::buildFeature(f);
    ASSERT_FALSE(ring.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(ring).IsValid());
    // The profile spans radius 10 to 20 and height 0 to 5 around the Y axis, so the ring holds pi
    // * (20² - 10²) * 5.
    EXPECT_NEAR(volume(ring), M_PI * (400.0 - 100.0) * 5.0, 1e-4);

    f.angle = M_PI / 2.0;
    EXPECT_NEAR(volume(SolidBuilder::buildFeature(f)), M_PI * 300.0 * 5.0 / 4.0, 1e-4);

    // An axis of length 1e-6 is too short to give a direction and is refused.
    f.axis = Line(Point(0, 0, 0), Point(0, 1e-6, 0));
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull());

    // Whole turns of a large angle drop out (the library would count them off
    // one by one); a non-finite angle or axis builds nothing instead of hanging.
    f.axis = Line(Point(0, 0, 0), Point(0, 1, 0));
    f.angle = 1e9 * 2.0 * M_PI + M_PI / 2.0;
    // Near 6.3e9 neighbouring doubles are about 1e-6 apart, so the angle no longer holds an exact
    // quarter turn. The expected volume uses the remainder of the rounded angle: (20² - 10²) / 2 *
    // 5 * rest.
    const double rest = std::fmod(f.angle, 2.0 * M_PI);
    EXPECT_NEAR(volume(SolidBuilder::buildFeature(f)), 300.0 * 5.0 * rest / 2.0, 1e-3);
    // One whole turn drops out of -3 pi and leaves -pi: half a ring, with a positive volume
    // although the angle is negative.
    f.angle = -3.0 * M_PI;
    EXPECT_NEAR(volume(SolidBuilder::buildFeature(f)), M_PI * 300.0 * 5.0 / 2.0, 1e-4);
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        f.angle = bad;
        EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull()) << bad;
    }
    f.angle = M_PI;
    f.axis = Line(Point(0, 0, 0), Point(0, NAN, 0));
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull());
}

// Inputs that must give a null shape through the overload without a message. The feature object is
// reused, so each step sets again what the one before left unsuitable.
TEST(SolidFeature, NothingToBuild)
{
    SolidFeature f;
    f.kind = 0;
    f.distance = 5.0;
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull()); // empty profile

    // The spline starts and ends at the same point, so the outline is closed; it is refused
    // because it is a spline. The same holds for the revolve below, whose axis at y = -5 stays
    // clear of the curve.
    Spline s;
    s.controlPoints = {Point(0, 0, 0), Point(10, 10, 0), Point(20, 0, 0), Point(0, 0, 0)};
    s.knots = {0.0, 1.0};
    s.multiplicities = {4, 4};
    f.profile = {s};
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull());
    f.kind = 1;
    f.axis = Line(Point(0, -5, 0), Point(1, -5, 0));
    f.angle = 1.0;
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull());

    // Only kinds 0 and 1 build something. The profile is a good one here, so the kind alone causes
    // the null shape.
    f.kind = 2;
    f.profile = rectangle(0, 0, 1, 1);
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull());
    f.kind = 0;
    f.distance = 0.0;
    EXPECT_TRUE(SolidBuilder::buildFeature(f).IsNull());
}

namespace {

const char* kDistanceMessage = "Enter an extrude distance other than 0.";
const char* kAngleMessage = "Enter a revolve angle other than 0.";
const char* kNoEdgesMessage =
    "The profile has no lines, arcs, circles or ellipses. Points, dimensions and splines are not swept.";
const char* kOneLoopMessage = "Select one closed outline. The profile is open, branched or made of several loops.";
const char* kFlatMessage = "The profile must be flat and must not cross itself.";
const char* kAlongMessage = "The profile lies along the extrude direction, so the solid would have no volume.";
const char* kPerpendicularMessage =
    "The axis is perpendicular to the profile, so the revolution would have no volume.";
const char* kCrossesMessage =
    "The axis line crosses the profile. Pick an axis beside the profile or along one of its edges.";
const char* kGenericMessage = "Cannot build a valid solid from this profile. Nothing was changed.";

// Joins neighbouring points and does not close the outline: callers repeat the first point at the
// end, or leave it out to get an open profile. Writing the limit as i + 1 < size avoids the
// unsigned wrap of size - 1, so an empty list gives no lines.
std::vector<Entity> polyline(const std::vector<Point>& points, const std::string& plane = "Top")
{
    std::vector<Entity> lines;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        lines.push_back(line(points[i], points[i + 1], plane));
    return lines;
}

std::vector<Entity> topRectangle(double x0, double y0, double x1, double y1)
{
    return polyline({Point(x0, y0, 0), Point(x1, y0, 0), Point(x1, y1, 0), Point(x0, y1, 0), Point(x0, y0, 0)});
}

// As the rectangle tool lists a rounded rectangle: the four sides, then the
// four corner arcs.
std::vector<Entity> roundedRectangle()
{
    const double r = 2.0;
    std::vector<Entity> p = {line(Point(2, 0, 0), Point(18, 0, 0), "Top"), line(Point(20, 2, 0), Point(20, 8, 0), "Top"),
                             line(Point(18, 10, 0), Point(2, 10, 0), "Top"), line(Point(0, 8, 0), Point(0, 2, 0), "Top")};
    const Point centres[] = {Point(18, 2, 0), Point(18, 8, 0), Point(2, 8, 0), Point(2, 2, 0)};
    for (int i = 0; i < 4; ++i) {
        // Each corner starts a quarter turn after the last. For i = 0 the arc around (18, 2) runs
        // from -90 to 0 degrees, from (18, 0) to (20, 2), which joins the bottom side to the right
        // one.
        const double a = -M_PI / 2.0 + i * M_PI / 2.0;
        Arc corner(centres[i], r, a, a + M_PI / 2.0, true, kZ, kX);
        corner.plane = "Top";
        p.push_back(corner);
    }
    return p;
}

// One row of the table. A message means that the build must be refused with exactly that text, and
// volume and box are then ignored. A null message asks for a valid solid, with NaN and an empty
// list switching off the checks that have no simple expected value.
struct FeatureCase {
    const char* what;
    SolidFeature feature;
    const char* message; // null: a valid solid
    double volume;       // NaN: not checked
    std::vector<double> box; // xmin ymin zmin xmax ymax zmax, empty: not checked
};

SolidFeature extrusion(std::vector<Entity> profile, double distance)
{
    SolidFeature f;
    f.kind = 0;
    f.profile = std::move(profile);
    f.distance = distance;
    return f;
}

// Takes degrees so that the table stays readable; the feature itself holds radians.
SolidFeature revolution(std::vector<Entity> profile, Point a, Point b, double degrees)
{
    SolidFeature f;
    f.kind = 1;
    f.profile = std::move(profile);
    f.axis = Line(a, b);
    f.angle = degrees * M_PI / 180.0;
    return f;
}

// Builds the shared profiles and then the table. The rows cover extrusions first and revolutions
// after, and good shapes stand beside close variants that must be refused.
std::vector<FeatureCase> featureCases()
{
    const auto rect = topRectangle(0, 0, 20, 10);
    // Neighbours in this list do not touch, so the builder has to find the order from the end
    // points.
    std::vector<Entity> shuffled = {rect[0], rect[2], rect[1], rect[3]}; // bottom, top, right, left
    std::vector<Entity> withHole = rect;
    withHole.push_back(Circle(Point(10, 5, 0), 2.0, kZ, kX));
    Spline closing;
    // The spline runs from (0, 10) to (0, 0) and would close the three lines. Features do not
    // sweep splines, so what remains is an open outline and the row expects the one-loop message,
    // whereas a planar sheet accepts a spline edge.
    closing.controlPoints = {Point(0, 10, 0), Point(-3, 7, 0), Point(-3, 3, 0), Point(0, 0, 0)};
    closing.knots = {0.0, 1.0};
    closing.multiplicities = {4, 4};
    std::vector<Entity> splineClosed = polyline({Point(0, 0, 0), Point(20, 0, 0), Point(20, 10, 0), Point(0, 10, 0)});
    splineClosed.push_back(closing);
    const Dimension dim(Horizontal, Point(0, 0, 0), Point(10, 0, 0), Point(5, 5, 0), 10.0, "10");
    std::vector<Entity> noEdges = {Point(1, 1, 0), Point(2, 2, 0), dim};
    std::vector<Entity> circle = {Circle(Point(5, 5, 0), 3.0, kZ, kX)};
    // This rectangle stands upright in the plane y = 0 and its "3D" plane extrudes along Z, a
    // direction within the profile, so the sweep would stay flat.
    auto inY0 = polyline({Point(0, 0, 0), Point(20, 0, 0), Point(20, 0, 10), Point(0, 0, 10), Point(0, 0, 0)}, "3D");
    // "Right" at depth 3, in-plane (0,0)-(20,10): model y 0..20, z 0..10.
    auto right = polyline({Point(3, 0, 0), Point(3, 20, 0), Point(3, 20, 10), Point(3, 0, 10), Point(3, 0, 0)}, "Right");
    auto ring = topRectangle(10, 0, 20, 5);
    // The face is at x = 10 and reaches from y = -5 to 5, so it does not contain the Z axis.
    // Points at y and -y are equally far from that axis and sweep the same circle, which makes the
    // full turn run over itself.
    auto rightAtTen =
        polyline({Point(10, -5, 0), Point(10, 5, 0), Point(10, 5, 5), Point(10, -5, 5), Point(10, -5, 0)}, "Right");
    // Serves two purposes below: as a distance that is not finite, and as the mark for a volume
    // that is not checked.
    const double nan = std::nan("");

    // Two expected values need working out. The rounded rectangle loses four 2 x 2 corners and
    // gains four quarter discs of radius 2, so its area is 200 - 16 + 4 pi. Turning by -90 degrees
    // about +Y takes +X to +Z, so that quarter ring lies at z from 0 to 20.
    return {
        {"rectangle", extrusion(rect, 10), nullptr, 2000.0, {0, 0, 0, 20, 10, 10}},
        {"rectangle downwards", extrusion(rect, -10), nullptr, 2000.0, {0, 0, -10, 20, 10, 0}},
        {"sides out of order", extrusion(shuffled, 10), nullptr, 2000.0, {}},
        {"rounded rectangle", extrusion(roundedRectangle(), 10), nullptr, (200.0 - 16.0 + 4.0 * M_PI) * 10.0, {}},
        {"distance 0", extrusion(rect, 0), kDistanceMessage, nan, {}},
        {"distance not finite", extrusion(rect, nan), kDistanceMessage, nan, {}},
        {"open U", extrusion(polyline({Point(0, 10, 0), Point(0, 0, 0), Point(20, 0, 0), Point(20, 10, 0)}), 10),
         kOneLoopMessage, nan, {}},
        {"rectangle with a hole", extrusion(withHole, 10), kOneLoopMessage, nan, {}},
        {"closed by a spline", extrusion(splineClosed, 10), kOneLoopMessage, nan, {}},
        {"bow tie",
         extrusion(polyline({Point(0, 0, 0), Point(20, 10, 0), Point(20, 0, 0), Point(0, 10, 0), Point(0, 0, 0)}), 10),
         kFlatMessage, nan, {}},
        {"points and a dimension", extrusion(noEdges, 10), kNoEdgesMessage, nan, {}},
        {"circle", extrusion(circle, 10), nullptr, M_PI * 9.0 * 10.0, {}},
        {"3D rectangle along Z", extrusion(inY0, 10), kAlongMessage, nan, {}},
        {"Right rectangle", extrusion(right, 10), nullptr, 2000.0, {3, 0, 0, 13, 20, 10}},

        {"ring", revolution(ring, Point(0, 0, 0), Point(0, 10, 0), 360), nullptr, M_PI * 300.0 * 5.0, {}},
        {"quarter the other way", revolution(ring, Point(0, 0, 0), Point(0, 10, 0), -90), nullptr, M_PI * 300.0 * 5.0 / 4,
         {0, 0, 0, 20, 5, 20}},
        {"angle 0", revolution(ring, Point(0, 0, 0), Point(0, 10, 0), 0), kAngleMessage, nan, {}},
        {"axis through the face", revolution(ring, Point(15, -5, 0), Point(15, 10, 0), 360), kCrossesMessage, nan, {}},
        {"oblique axis through the face", revolution(ring, Point(15, 2, -1), Point(16, 2, 1), 360), kCrossesMessage,
         nan, {}},
        {"axis normal to the face inside it", revolution(ring, Point(15, 2, -1), Point(15, 2, 1), 360),
         kPerpendicularMessage, nan, {}},
        {"axis normal to the face beside it", revolution(ring, Point(0, 0, 0), Point(0, 0, 1), 360),
         kPerpendicularMessage, nan, {}},
        {"oblique axis beside the face", revolution(ring, Point(0, 0, 0), Point(0, 1, 1), 360), nullptr, nan, {}},
        {"axis along an edge", revolution(topRectangle(0, 0, 10, 5), Point(0, 0, 0), Point(0, 10, 0), 360), nullptr,
         M_PI * 100.0 * 5.0, {}},
        {"profile sweeping through itself", revolution(rightAtTen, Point(0, 0, 0), Point(0, 0, 1), 360),
         kGenericMessage, nan, {}},
        {"axis too short", revolution(ring, Point(0, 0, 0), Point(0, 1e-7, 0), 360), kGenericMessage, nan, {}},
    };
}

TEST(SolidFeature, RefusesWithReasonsOrBuildsValidSolids)
{
    for (const FeatureCase& c : featureCases()) {
        std::string error = "stale";
        const TopoDS_Shape solid = SolidBuilder::buildFeature(c.feature, error);
        if (c.message) {
            EXPECT_TRUE(solid.IsNull()) << c.what;
            EXPECT_EQ(error, c.message) << c.what;
            // The overload without a message must refuse the same features.
            EXPECT_TRUE(SolidBuilder::buildFeature(c.feature).IsNull()) << c.what;
            continue;
        }
        ASSERT_FALSE(solid.IsNull()) << c.what << ": " << error;
        EXPECT_TRUE(error.empty()) << c.what;
        EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid()) << c.what;
        const double v = volume(solid);
        // Catches a solid without real volume in rows that give no expected number, such as the
        // oblique axis beside the face.
        EXPECT_GT(std::abs(v), 1.0) << c.what;
        if (!std::isnan(c.volume)) {
            EXPECT_NEAR(v, c.volume, 1e-3) << c.what;
        }
        if (!c.box.empty()) {
            const Box b = bounds(solid);
            // Same order as the box column of the table: the three minima, then the three maxima.
            const double got[] = {b.x0, b.y0, b.z0, b.x1, b.y1, b.z1};
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], c.box[i], 1e-6) << c.what << " box " << i;
        }
    }
}

} // namespace
