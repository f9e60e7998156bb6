/*
 * Checks how DXF geometry is enlarged or reduced, at three levels: one entity about a centre, the
 * selected entities of a list, and a whole import by its unit multiplier. Rejected input is
 * reported as a std::runtime_error, which two helpers turn into a string so that a test can
 * compare the exact message. The limit on the factor applies at each level that scales something,
 * while the limit of 1e9 mm on the resulting geometry is tested for whole imports. Several tests
 * also confirm that the input keeps its values.
 */
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "exchange/dxf/drawingexchange.h"
#include "tests/exchange/dxf/dxffixtures.h"

using namespace geom;

namespace {

constexpr double kPi = M_PI;
const char* const kScaleMessage = "Scale must be finite and positive (1e-9 to 1e9).";
const char* const kModelMessage = "Scaled DXF geometry exceeds 1e9 mm; check the source units.";

void expectPoint(const Point& p, double x, double y, double z, double eps = 1e-9)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
    EXPECT_NEAR(p.z, z, eps);
}

// Returns the message of the std::runtime_error thrown by scaledEntity, or an empty string if the
// call succeeds. Other exception types are not caught and make the test fail.
std::string scaleError(const Entity& e, const Point& centre, double factor)
{
    try {
        scaledEntity(e, centre, factor);
    } catch (const std::runtime_error& err) {
        return err.what();
    }
    return {};
}

std::string importError(const DxfImport& d, double multiplier)
{
    try {
        scaledImport(d, multiplier);
    } catch (const std::runtime_error& err) {
        return err.what();
    }
    return {};
}

// No units are passed to the fixture, as the tests hand the multiplier to scaledImport themselves.
DxfImport importOf(const QByteArray& entities)
{
    return readDxf(dxftest::dxfFile(entities));
}

} // namespace

// Both ends of the range are accepted. At 1e9 the point (1, 2, 3) lands at up to 3e9 and still
// passes, so scaling a single entity does not apply the model limit. A centre that is not finite
// gives the same message as a bad factor.
TEST(DxfScaling, AcceptsOnlyFiniteFactorsAndCentres)
{
    const Entity p = Point(1, 2, 3);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double factor;
        Point centre;
        bool accepted;
    } rows[] = {
        {1e-9, Point(0, 0, 0), true},
        {1e9, Point(0, 0, 0), true},
        {0, Point(0, 0, 0), false},
        {-2, Point(0, 0, 0), false},
        {1e9 * 1.000001, Point(0, 0, 0), false},
        {inf, Point(0, 0, 0), false},
        {std::nan(""), Point(0, 0, 0), false},
        {1, Point(inf, 0, 0), false},
        {1, Point(0, 0, std::nan("")), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(scaleError(p, row.centre, row.factor), row.accepted ? "" : kScaleMessage) << row.factor;
}

TEST(DxfScaling, ScalesEachTypeAndItsSizes)
{
    const Point origin(0, 0, 0);
    Circle c(Point(10, 0, 0), 5, Point(0, 0, 1), Point(1, 0, 0));
    c.level = 4;
    c.plane = "3D";
    const Circle sc = std::get<Circle>(scaledEntity(c, origin, 2));
    EXPECT_DOUBLE_EQ(sc.radius, 10);
    expectPoint(sc.center, 20, 0, 0);
    // The normal is a direction and must keep its unit length while centre and radius double.
    expectPoint(sc.normal, 0, 0, 1);
    EXPECT_EQ(sc.level, 4);
    EXPECT_EQ(sc.plane, "3D");

    const Arc a(Point(1, 1, 0), 1, -kPi / 2, kPi / 2, true, Point(0, 0, 1), Point(1, 0, 0));
    const Arc sa = std::get<Arc>(scaledEntity(a, Point(5, -2, 0), 3));
    // The start of -90 degrees comes back as 270, the same direction expressed within one positive
    // turn, so the half-circle sweep is unchanged.
    EXPECT_NEAR(sa.startAngle, 3 * kPi / 2, 1e-9);
    EXPECT_NEAR(sa.endAngle, kPi / 2, 1e-9);
    EXPECT_TRUE(sa.ccw);
    EXPECT_DOUBLE_EQ(sa.radius, 3);

    const Ellipse e(Point(1, 0, 0), 4, 2, Point(0, 0, 1), Point(1, 0, 0));
    const Ellipse se = std::get<Ellipse>(scaledEntity(e, origin, 25.4));
    EXPECT_DOUBLE_EQ(se.majorRadius, 101.6);
    EXPECT_DOUBLE_EQ(se.minorRadius, 50.8);
    expectPoint(se.center, 25.4, 0, 0);

    Dimension linear(Horizontal, Point(0, 0, 0), Point(12.5, 0, 0), Point(6, 3, 0), 12.5, "");
    const Dimension sl = std::get<Dimension>(scaledEntity(linear, origin, 2));
    EXPECT_DOUBLE_EQ(sl.value, 25);
    // Text height and arrow size were never set on this dimension, so 32 and 5 are twice the
    // defaults of 16 and 2.5.
    EXPECT_DOUBLE_EQ(sl.textHeight, 32);
    EXPECT_DOUBLE_EQ(sl.arrowSize, 5);
    expectPoint(sl.p2, 25, 0, 0);
    // The value of an angular dimension is an angle, not a length, and must stay 45. The same
    // holds for the imported text below, whose value of kPi / 2 is kept while its height doubles.
    const Dimension angular(Angular, Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), 45, "");
    EXPECT_DOUBLE_EQ(std::get<Dimension>(scaledEntity(angular, origin, 2)).value, 45);
    Dimension label(ImportedText, Point(1, 1, 0), Point(1, 1, 0), Point(1, 1, 0), kPi / 2, "A");
    label.textHeight = 2.5;
    const Dimension sLabel = std::get<Dimension>(scaledEntity(label, origin, 2));
    EXPECT_DOUBLE_EQ(sLabel.value, kPi / 2);
    EXPECT_DOUBLE_EQ(sLabel.textHeight, 5);

    // The numbers shown beside the value scale with it.
    Dimension coords(PointCoordinates, Point(20, 10, 0), Point(20, 10, 0), Point(25, 12, 0), 20, "");
    coords.secondaryValue = 10;
    const Dimension sCoords = std::get<Dimension>(scaledEntity(coords, origin, 2));
    EXPECT_DOUBLE_EQ(sCoords.value, 40);
    EXPECT_DOUBLE_EQ(sCoords.secondaryValue, 20);
    Dimension chamfer(ChamferCallout, Point(0, 0, 0), Point(1, 1, 0), Point(3, 3, 0), 1.5, "");
    chamfer.chamferDistance = 1.5;
    const Dimension sChamfer = std::get<Dimension>(scaledEntity(chamfer, origin, 2));
    EXPECT_DOUBLE_EQ(sChamfer.value, 3);
    EXPECT_DOUBLE_EQ(sChamfer.chamferDistance, 3);
    // Only the distance of the chamfer is a length; its angle was left at the default and stays as
    // it is.
    EXPECT_DOUBLE_EQ(sChamfer.chamferAngle, 45);
    EXPECT_DOUBLE_EQ(coords.value, 20); // the input is untouched

    Spline s;
    s.controlPoints = {Point(0, 0, 0), Point(1, 2, 0), Point(3, 0, 0)};
    s.knots = {0, 1};
    // The multiplicities add up to 6, which matches 3 poles + degree 2 + 1. Uniform scaling moves
    // the poles only, so knots and weights must come back equal.
    s.multiplicities = {3, 3};
    s.weights = {1, 0.5, 1};
    s.degree = 2;
    const Spline ss = std::get<Spline>(scaledEntity(s, Point(1, 0, 0), 2));
    // About the centre (1, 0, 0) the pole (1, 2, 0) keeps its x and doubles its y, giving (1, 4,
    // 0).
    expectPoint(ss.controlPoints[1], 1, 4, 0);
    EXPECT_EQ(ss.knots, s.knots);
    EXPECT_EQ(ss.weights, s.weights);
}

TEST(DxfScaling, ScalesOnlyTheSelection)
{
    Point a(1, 0, 0);
    Point b(2, 0, 0);
    b.selected = true;
    const std::vector<Entity> none{a, a};
    // With nothing selected the factor is not checked: 0 is accepted and both entities are
    // returned. As soon as one entity is selected, the same factor throws.
    EXPECT_EQ(scaledSelection(none, Point(0, 0, 0), 0).size(), 2u);
    const std::vector<Entity> one{a, b};
    EXPECT_THROW(scaledSelection(one, Point(0, 0, 0), 0), std::runtime_error);
    const std::vector<Entity> out = scaledSelection(one, Point(0, 0, 0), 3);
    // The result keeps the order and the unselected entities, so an index means the same entity
    // before and after.
    expectPoint(std::get<Point>(out[0]), 1, 0, 0);
    expectPoint(std::get<Point>(out[1]), 6, 0, 0);
    expectPoint(std::get<Point>(one[1]), 2, 0, 0);
}

TEST(DxfScaling, BoundsAWholeImportToTheModel)
{
    // 1e6 * 1000 is exactly 1e9, which is still allowed; one unit more in the file is refused.
    const DxfImport fits = importOf(dxftest::line(0, 0, 1e6, 0));
    const std::vector<Entity> scaled = scaledImport(fits, 1000);
    ASSERT_EQ(scaled.size(), 1u);
    expectPoint(std::get<Line>(scaled[0]).end, 1e9, 0, 0);
    EXPECT_TRUE(std::get<Line>(scaled[0]).selected);
    EXPECT_EQ(importError(importOf(dxftest::line(0, 0, 1000001, 0)), 1000), kModelMessage);
    // The multiplier is judged before the geometry: the scaled line would also be far too long,
    // but the message is the one about the scale.
    EXPECT_EQ(importError(fits, 1e12), kScaleMessage);
    expectPoint(std::get<Line>(fits.entities[0]).end, 1e6, 0, 0);

    using dxftest::record;
    // In each row one size or coordinate of 2e6 becomes 2e9, while the centre, insertion point or
    // first pole stays at the origin. Checking positions alone would therefore miss the radii and
    // the text height.
    const struct {
        const char* name;
        QByteArray entities;
    } rows[] = {
        {"circle radius", record("CIRCLE", {{10, "0"}, {20, "0"}, {40, "2e6"}})},
        {"text height", record("TEXT", {{10, "0"}, {20, "0"}, {40, "2e6"}, {1, "A"}})},
        {"ellipse radius", record("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "2e6"}, {21, "0"}, {40, "1"}})},
        {"spline pole", record("SPLINE", {{71, "1"}, {72, "4"}, {73, "2"}, {40, "0"}, {40, "0"}, {40, "1"},
                                          {40, "1"}, {10, "0"}, {20, "0"}, {10, "0"}, {20, "2e6"}})},
    };
    for (const auto& row : rows)
        EXPECT_EQ(importError(importOf(row.entities), 1000), kModelMessage) << row.name;

    // A polyline arc that scaling takes past the limit becomes its chord;
    // an ARC record of that radius is refused.
    const DxfImport nearStraight = importOf(record(
        "LWPOLYLINE", {{90, "2"}, {10, "0"}, {20, "0"}, {42, "1e-7"}, {10, "100"}, {20, "0"}}));
    // A bulge of 1e-7 over a chord of 100 gives a radius of about 100 / (4 * 1e-7) = 2.5e8. Times
    // 25.4 that is 6.35e9, beyond the limit, whereas a multiplier of 1 leaves it an arc.
    ASSERT_TRUE(std::holds_alternative<Arc>(nearStraight.entities[0]));
    const std::vector<Entity> chord = scaledImport(nearStraight, 25.4);
    ASSERT_TRUE(std::holds_alternative<Line>(chord[0]));
    expectPoint(std::get<Line>(chord[0]).end, 2540, 0, 0);
    EXPECT_EQ(std::get<Line>(chord[0]).plane, "3D");
    EXPECT_TRUE(std::holds_alternative<Arc>(scaledImport(nearStraight, 1)[0]));
    // 5e7 * 25.4 = 1.27e9 is past the limit by less than the polyline arc above, yet it is
    // refused, so the radius alone does not decide between chord and error.
    EXPECT_EQ(importError(importOf(record("ARC", {{10, "0"}, {20, "0"}, {40, "5e7"}, {50, "0"}, {51, "1"}})), 25.4),
              kModelMessage);
}
