/*
 * Runs the static functions of AutoDimensionEngine on small profiles in the Z = 0 plane and
 * compares the dimensions they return with values worked out by hand. The helpers build lines,
 * arcs and a stepped profile; expectDimensions then compares the result index by index, so the
 * order of the generated list is tested along with its content. Lengths come first, then symmetric
 * diameters, then radius and chamfer callouts. The later tests switch off whole groups through the
 * config to look at one kind alone.
 */
#include "tools/dimension/autodimensionengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);

geom::Entity line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

// Angles are radians, counted counterclockwise from +X: in lProfile the sweep from pi to 3 pi / 2
// around (35, 25) runs from (30, 25) to (35, 20), exactly where the neighbouring lines end.
geom::Entity arc(double cx, double cy, double r, double a0, double a1)
{
    return geom::Arc(geom::Point(cx, cy, 0), r, a0, a1, true, kZ, kX);
}

// A closed half profile above the axis y = 0: a 2 mm chamfer at the right, a step at y = 20, a
// fillet of radius 5 and a shoulder at y = 40. Changing a vertex shifts the expected lengths and
// diameters and the indices 8 and 9 under which the tests look up the two callouts.
std::vector<geom::Entity> lProfile()
{
    return {line(0, 0, 60, 0),    line(60, 0, 60, 18),  line(60, 18, 58, 20),
            line(58, 20, 35, 20), arc(35, 25, 5, kPi, 3 * kPi / 2), line(30, 25, 30, 40),
            line(30, 40, 0, 40),  line(0, 40, 0, 0)};
}

// The tolerance of 1e-5 leaves room for expected coordinates written with six decimals; z has to
// be exactly zero.
void expectPoint(const geom::Point& p, double x, double y, const std::string& what)
{
    EXPECT_NEAR(p.x, x, 1e-5) << what;
    EXPECT_NEAR(p.y, y, 1e-5) << what;
    EXPECT_EQ(p.z, 0.0) << what;
}

// Rows are brace-initialised in this order: kind, both ends, value, text position.
struct Expected {
    geom::DimensionType kind;
    double x1, y1, x2, y2, value, tx, ty;
};

void expectDimensions(const std::vector<geom::Dimension>& got, const std::vector<Expected>& want)
{
    // The sizes have to agree first, because the loop indexes both lists by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string what = "dimension " + std::to_string(i);
        EXPECT_EQ(got[i].dimType, want[i].kind) << what;
        expectPoint(got[i].p1, want[i].x1, want[i].y1, what + " p1");
        expectPoint(got[i].p2, want[i].x2, want[i].y2, what + " p2");
        expectPoint(got[i].textPosition, want[i].tx, want[i].ty, what + " text");
        EXPECT_NEAR(got[i].value, want[i].value, 1e-9) << what;
        EXPECT_EQ(got[i].plane, "") << what;
        EXPECT_EQ(got[i].label, "") << what;
    }
}

// excludeExistingDimensions takes the drawing's entities as its second argument, so each dimension
// is wrapped in the entity variant.
std::vector<geom::Entity> asEntities(const std::vector<geom::Dimension>& dims)
{
    return std::vector<geom::Entity>(dims.begin(), dims.end());
}

TEST(AutoDimensionEngine, RectangleGivesOneLengthAndOneDiameter)
{
    const auto dims = AutoDimensionEngine::generateProfileDimensions(
        {line(0, 0, 100, 0), line(100, 0, 100, 40), line(100, 40, 0, 40), line(0, 40, 0, 0)}, {}, "");
    // The length runs along the top edge with its text 15 above it (40 + 15 = 55). The diameter is
    // twice the height over the axis, 2 x 40 = 80, with its text 15 to the right of the edge.
    expectDimensions(dims, {{geom::Horizontal, 0, 40, 100, 40, 100, 50, 55},
                            {geom::SymmetricDiameter, 100, 40, 100, 0, 80, 115, 40}});
    EXPECT_TRUE(dims[1].isDiameterSymmetric);
    EXPECT_EQ(dims[0].decimalPlaces, 2);
    EXPECT_DOUBLE_EQ(dims[0].textHeight, 14.0);
    EXPECT_DOUBLE_EQ(dims[0].arrowSize, 2.5);
    EXPECT_DOUBLE_EQ(dims[0].lineThickness, 1.2);
}

TEST(AutoDimensionEngine, HolesDrawnAsCirclesChangeNothing)
{
    AutoDimensionConfig config;
    // With the axis at 25 the top edge at y = 50 gives the diameter 2 x (50 - 25) = 50, and the
    // second end lands on y = 25.
    config.centerlineY = 25;
    std::vector<geom::Entity> plate = {line(0, 0, 80, 0), line(80, 0, 80, 50), line(80, 50, 0, 50),
                                       line(0, 50, 0, 0)};
    plate.push_back(geom::Circle(geom::Point(20, 25, 0), 4, kZ, kX));
    plate.push_back(geom::Circle(geom::Point(60, 25, 0), 4, kZ, kX));
    // A point far to the upper left: if it counted as profile, the datum x = 0 and the text row at
    // 65 would both move.
    plate.push_back(geom::Point(-500, 900, 0));
    expectDimensions(AutoDimensionEngine::generateProfileDimensions(plate, config, ""),
                     {{geom::Horizontal, 0, 50, 80, 50, 80, 40, 65},
                      {geom::SymmetricDiameter, 80, 50, 80, 25, 50, 95, 50}});
}

TEST(AutoDimensionEngine, TurnedProfileWithFilletAndChamfer)
{
    const auto dims = AutoDimensionEngine::generateProfileDimensions(lProfile(), {}, "");
    ASSERT_EQ(dims.size(), 10u);
    const std::vector<geom::Dimension> firstEight(dims.begin(), dims.begin() + 8);
    // Texts are stacked 12 apart, beginning 15 away: the lengths sit at y = 55, 67, 79 and 91, the
    // diameters 15, 27, 39 and 51 to the right of their own vertex. Diameters rise in value, and
    // where two vertices share a height the right one is used: y = 20 occurs at x = 58 and x = 35,
    // and 58 is expected.
    expectDimensions(firstEight, {{geom::Horizontal, 0, 40, 30, 40, 30, 15, 55},
                                  {geom::Horizontal, 0, 40, 35, 40, 35, 17.5, 67},
                                  {geom::Horizontal, 0, 40, 58, 40, 58, 29, 79},
                                  {geom::Horizontal, 0, 40, 60, 40, 60, 30, 91},
                                  {geom::SymmetricDiameter, 60, 18, 60, 0, 36, 75, 18},
                                  {geom::SymmetricDiameter, 58, 20, 58, 0, 40, 85, 20},
                                  {geom::SymmetricDiameter, 30, 25, 30, 0, 50, 69, 25},
                                  {geom::SymmetricDiameter, 30, 40, 30, 0, 80, 81, 40}});
    // The arrow sits in the middle of the sweep, at 225 degrees: 35 - 5 x 0.7071 = 31.4645. The
    // knee lies 14 further out in the same direction, away from the centre, and the text 12 to the
    // left of the knee.
    const geom::Dimension& radius = dims[8];
    EXPECT_EQ(radius.dimType, geom::RadiusCallout);
    expectPoint(radius.p1, 31.464466, 21.464466, "radius p1");
    expectPoint(radius.p2, 35, 25, "radius centre");
    EXPECT_NEAR(radius.value, 5, 1e-12);
    expectPoint(radius.leaderDogleg, 21.564971, 11.564971, "radius knee");
    expectPoint(radius.textPosition, 9.564971, 11.564971, "radius text");

    // Both points are the middle of the chamfer from (60, 18) to (58, 20). The knee lies 15 out at
    // 45 degrees, 10.6066 on each axis, and the text 14 to the right of it.
    const geom::Dimension& chamfer = dims[9];
    EXPECT_EQ(chamfer.dimType, geom::ChamferCallout);
    expectPoint(chamfer.p1, 59, 19, "chamfer p1");
    expectPoint(chamfer.p2, 59, 19, "chamfer p2");
    EXPECT_NEAR(chamfer.value, 2, 1e-12);
    EXPECT_NEAR(chamfer.chamferDistance, 2, 1e-12);
    EXPECT_EQ(chamfer.chamferAngle, 45.0);
    expectPoint(chamfer.leaderDogleg, 69.606602, 29.606602, "chamfer knee");
    expectPoint(chamfer.textPosition, 83.606602, 29.606602, "chamfer text");
}

TEST(AutoDimensionEngine, ExistingDimensionsExcludeOnlyTheSameSize)
{
    const auto dims = AutoDimensionEngine::generateProfileDimensions(lProfile(), {}, "");
    EXPECT_TRUE(AutoDimensionEngine::excludeExistingDimensions(dims, asEntities(dims)).empty());

    // Same ends, text and value as the first length, but another kind: nothing is dropped.
    const geom::Dimension parallel(geom::Parallel, geom::Point(0, 40, 0), geom::Point(30, 40, 0),
                                   geom::Point(15, 55, 0), 30, "");
    EXPECT_EQ(AutoDimensionEngine::excludeExistingDimensions(dims, {parallel}).size(), 10u);

    // The first length with its ends swapped does not drop it either; the check on kept[0] shows
    // that the generated direction survives.
    const geom::Dimension backwards(geom::Horizontal, geom::Point(30, 40, 0), geom::Point(0, 40, 0),
                                    geom::Point(15, 55, 0), 30, "");
    const auto kept = AutoDimensionEngine::excludeExistingDimensions(dims, {backwards});
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_NEAR(kept[0].p2.x, 30, 1e-9);

    // A chamfer callout of the same leg but another angle is another size.
    geom::Dimension steep = dims[9];
    steep.chamferAngle = 30;
    EXPECT_EQ(AutoDimensionEngine::excludeExistingDimensions(dims, {steep}).size(), 10u);
    // A difference of 0.04 degrees still counts as the same angle, so exactly one of the ten goes.
    steep.chamferAngle = 45.04;
    EXPECT_EQ(AutoDimensionEngine::excludeExistingDimensions(dims, {steep}).size(), 9u);
}

TEST(AutoDimensionEngine, Cases)
{
    // Diameters are switched off so that the value lists hold lengths alone.
    const auto decimals = [](int places) {
        AutoDimensionConfig c;
        c.decimalPlaces = places;
        c.symmetricDiameters = false;
        return c;
    };
    AutoDimensionConfig customDatum;
    customDatum.useLeftmostDatum = false;
    customDatum.customDatumX = 50;
    customDatum.symmetricDiameters = false;

    // Four arcs of radius 5 and one of radius 8: equal radii share one callout, which leaves two.
    std::vector<geom::Entity> arcs;
    for (int i = 0; i < 4; ++i)
        arcs.push_back(arc(20.0 * i, 0, 5, 0, kPi / 2));
    arcs.push_back(arc(100, 0, 8, 0, kPi / 2));
    AutoDimensionConfig calloutsOnly;
    calloutsOnly.horizontalLengths = calloutsOnly.symmetricDiameters = false;

    const struct {
        const char* name;
        std::vector<geom::Entity> entities;
        AutoDimensionConfig config;
        std::vector<double> values;
    } cases[] = {
        {"2 decimals merge", {line(0, 0, 0, 10), line(40.004, 0, 40.004, 10), line(40.001, 0, 40.001, 10)},
         decimals(2), {40.004}},
        {"3 decimals keep both", {line(0, 0, 0, 10), line(40.004, 0, 40.004, 10), line(40.001, 0, 40.001, 10)},
         decimals(3), {40.001, 40.004}},
        {"custom datum both sides", {line(40, 0, 40, 10), line(60, 0, 60, 10)}, customDatum, {10, 10}},
        {"single vertical line", {line(10, 0, 10, 10)}, decimals(2), {}},
        {"equal radii once", arcs, calloutsOnly, {5, 8}},
        {"empty", {}, AutoDimensionConfig(), {}},
        {"circles only", {geom::Circle(geom::Point(0, 0, 0), 5, kZ, kX), geom::Circle(geom::Point(9, 9, 0), 2, kZ, kX)},
         AutoDimensionConfig(), {}},
    };
    for (const auto& c : cases) {
        const auto dims = AutoDimensionEngine::generateProfileDimensions(c.entities, c.config, "");
        // A wrong count ends the test here, before the loop below could read past the expected
        // values.
        ASSERT_EQ(dims.size(), c.values.size()) << c.name;
        for (size_t i = 0; i < dims.size(); ++i)
            EXPECT_NEAR(dims[i].value, c.values[i], 1e-9) << c.name << " " << i;
    }

    // The radius leaders: 14 mm, then 20 mm.
    const auto radii = AutoDimensionEngine::generateProfileDimensions(arcs, calloutsOnly, "");
    ASSERT_EQ(radii.size(), 2u);
    const auto leader = [](const geom::Dimension& d) { return std::hypot(d.leaderDogleg.x - d.p1.x, d.leaderDogleg.y - d.p1.y); };
    EXPECT_NEAR(leader(radii[0]), 14, 1e-9);
    EXPECT_NEAR(leader(radii[1]), 20, 1e-9);
}

TEST(AutoDimensionEngine, ChamferEitherDirection)
{
    AutoDimensionConfig config;
    config.horizontalLengths = config.symmetricDiameters = false;
    // The same chamfer drawn from either end has to give the same callout: the knee must point up
    // and to the right, out of the material, whichever end comes first.
    for (bool reversed : {false, true}) {
        const auto dims = AutoDimensionEngine::generateProfileDimensions(
            {line(0, 40, 90, 40), reversed ? line(100, 30, 90, 40) : line(90, 40, 100, 30), line(100, 30, 100, 0)},
            config, "");
        ASSERT_EQ(dims.size(), 1u) << reversed;
        EXPECT_EQ(dims[0].dimType, geom::ChamferCallout);
        EXPECT_NEAR(dims[0].value, 10, 1e-12);
        EXPECT_EQ(dims[0].chamferAngle, 45.0);
        expectPoint(dims[0].p1, 95, 35, "midpoint");
        // The 15 mm leader at 45 degrees covers 10.6066 on each axis, so the knee is expected at
        // (105.6066, 45.6066).
        const double s = 15 / std::sqrt(2.0);
        expectPoint(dims[0].leaderDogleg, 95 + s, 35 + s, "knee");
    }
}

} // namespace
