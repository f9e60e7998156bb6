#include "geometry/snapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/geometry/entitymatchers.h"

using geom::Entity;
using geom::Point;
using enginetest::arc;
using enginetest::circle;
using enginetest::line;
using enginetest::sameXY;

namespace {

geom::SnapResult snap(const Point& cursor, const std::vector<Entity>& entities, double tol,
                      int& hit, const Point* ref = nullptr, bool circleTangent = false)
{
    return geom::snap2D(cursor, entities, tol, ref, circleTangent, hit);
}

TEST(Snap2D, EmptyListSnapsOnlyToOriginStrictlyWithinTolerance)
{
    int hit = 7;
    geom::SnapResult r = snap(Point(1.0, 0.0, 5.0), {}, 2.0, hit);
    EXPECT_TRUE(r.snapped);
    EXPECT_EQ(r.type, "origin");
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(hit, -1);
    EXPECT_TRUE(enginetest::samePoint(r.point, Point(0.0, 0.0, 0.0)));

    r = snap(Point(1.0, 0.0, 0.0), {}, 1.0, hit);
    EXPECT_FALSE(r.snapped);
    EXPECT_EQ(r.type, "");

    // A tolerance of zero or below never snaps, not even on a candidate.
    r = snap(Point(0.0, 0.0, 0.0), {Point(0.0, 0.0, 0.0)}, 0.0, hit);
    EXPECT_FALSE(r.snapped);
    EXPECT_EQ(hit, -1);
}

struct TieCase {
    const char* name;
    std::vector<Entity> entities;
    Point cursor;
    double tolerance;
    std::string type;
    int hit;
    double x;
    double y;
};

class SnapTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(SnapTies, PicksCandidateByStrictOrder)
{
    const TieCase& c = GetParam();
    int hit = 99;
    const geom::SnapResult r = snap(c.cursor, c.entities, c.tolerance, hit);
    ASSERT_TRUE(r.snapped);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(hit, c.hit);
    EXPECT_EQ(r.index, -1);
    EXPECT_TRUE(sameXY(r.point, c.x, c.y));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SnapTies,
    ::testing::Values(
        // The origin comes first and keeps a tie with an end point.
        TieCase{"OriginBeatsEndpoint", {line(2, 0, 10, 10)}, Point(1, 0, 0), 3.0, "origin", -1, 0, 0},
        // An earlier entity's end point beats a later one's midpoint at the same distance.
        TieCase{"EndpointBeatsLaterMidpoint",
                {line(10, 12, 30, 12), line(12, 0, 12, 20)}, Point(10, 10, 0), 3.0, "endpoint", 0, 10, 12},
        TieCase{"MidpointBeatsLaterEndpoint",
                {line(12, 0, 12, 20), line(10, 12, 30, 12)}, Point(10, 10, 0), 3.0, "midpoint", 0, 12, 10},
        // Shared end: the first line's end wins over the second's start and the intersection.
        TieCase{"SharedEndKeepsFirstLine",
                {line(10, 10, 20, 10), line(20, 10, 20, 20)}, Point(20.5, 10.5, 0), 2.0, "endpoint", 0, 20, 10},
        // Per-entity candidates beat an intersection at the same distance.
        TieCase{"MidpointBeatsIntersection",
                {line(40, 50, 70, 50), line(50, 40, 50, 70)}, Point(52.5, 52.5, 0), 5.0, "midpoint", 0, 55, 50},
        // A strictly nearer intersection wins and reports the lower index.
        TieCase{"IntersectionReportsLowerIndex",
                {Point(-100, -100, 0), line(40, 50, 70, 50), line(50, 40, 50, 70)}, Point(50.5, 50.5, 0), 5.0,
                "intersection", 1, 50, 50},
        // A circle's centre is offered before its quadrants.
        TieCase{"CenterBeatsQuadrant", {circle(20, 20, 2)}, Point(21, 20, 0), 3.0, "center", 0, 20, 20},
        TieCase{"Quadrant", {circle(20, 20, 2)}, Point(20.2, 22.1, 0), 1.0, "quadrant", 0, 20, 22},
        // Arc: end points at the stored angles, midpoint across the wrap of a clockwise sweep.
        TieCase{"ArcEndpoint", {arc(20, 20, 5, 0.0, M_PI / 2, true)}, Point(20.2, 25.1, 0), 1.0, "endpoint", 0, 20, 25},
        TieCase{"ClockwiseArcMidpoint", {arc(20, 20, 5, M_PI / 2, 3 * M_PI / 2, false)}, Point(25.1, 20, 0), 1.0,
                "midpoint", 0, 25, 20},
        TieCase{"CircleCircleIntersection", {circle(20, 20, 5), circle(28, 20, 5)}, Point(24.1, 23.1, 0), 0.5,
                "intersection", 0, 24, 23}),
    [](const ::testing::TestParamInfo<TieCase>& info) { return std::string(info.param.name); });

TEST(Snap2D, IntersectionsAboveHundredEntitiesComeFromNearEntitiesOnly)
{
    // 99 far points and two crossing lines: the crossing near the cursor is
    // still found when the pair list is cut down to the near entities.
    std::vector<Entity> entities;
    for (int i = 0; i < 99; ++i)
        entities.push_back(Point(-1000.0 - i, -1000.0, 0.0));
    entities.push_back(line(40, 50, 70, 50));
    entities.push_back(line(50, 40, 50, 70));
    ASSERT_EQ(entities.size(), 101u);
    int hit = -1;
    geom::SnapResult r = snap(Point(50.5, 50.5, 0), entities, 2.0, hit);
    EXPECT_EQ(r.type, "intersection");
    EXPECT_EQ(hit, 99);

    // Lines far from the cursor add nothing, whatever they cross.
    entities.push_back(line(0, 200, 0, 300));
    entities.push_back(line(-50, 260, 30, 260));
    r = snap(Point(50.5, 50.5, 0), entities, 2.0, hit);
    EXPECT_EQ(r.type, "intersection");
    EXPECT_EQ(hit, 99);
    r = snap(Point(0.5, 260.5, 0), entities, 2.0, hit);
    EXPECT_EQ(r.type, "intersection");
    EXPECT_EQ(hit, 101);
}

TEST(Snap2D, TangentCandidatesFromReferencePoint)
{
    int hit = -1;
    const std::vector<Entity> circ{circle(10, 0, 5)};
    const Point ref(0.0, 0.0, 0.0);
    // Tangents from (0, 0) to the circle touch at 30 degrees off the centre line.
    const double tx = std::sqrt(75.0) * std::cos(M_PI / 6), ty = std::sqrt(75.0) * std::sin(M_PI / 6);
    geom::SnapResult r = snap(Point(tx + 0.1, ty, 0), circ, 0.5, hit, &ref);
    EXPECT_EQ(r.type, "tangent");
    EXPECT_TRUE(sameXY(r.point, tx, ty));
    r = snap(Point(tx, -ty + 0.1, 0), circ, 0.5, hit, &ref);
    EXPECT_EQ(r.type, "tangent");
    EXPECT_TRUE(sameXY(r.point, tx, -ty));

    // A reference inside or on the circle gives no tangent.
    const Point inside(10.0, 5.0, 0.0);
    r = snap(Point(tx + 0.1, ty, 0), circ, 0.5, hit, &inside);
    EXPECT_FALSE(r.snapped);

    // Circle-tangent mode: the touching points on the line through F and the centre.
    const Point below(0.0, -10.0, 0.0);
    const double k = 5.0 / std::sqrt(2.0);
    r = snap(Point(10 - k, -k + 0.1, 0), circ, 0.5, hit, &below, true);
    EXPECT_EQ(r.type, "tangent");
    EXPECT_TRUE(sameXY(r.point, 10 - k, -k));
    r = snap(Point(10 + k, k - 0.1, 0), circ, 0.5, hit, &below, true);
    EXPECT_EQ(r.type, "tangent");
    EXPECT_TRUE(sameXY(r.point, 10 + k, k));
}

TEST(Snap2D, LinePerpendicularFootOnlyInCircleTangentMode)
{
    int hit = -1;
    const std::vector<Entity> lines{line(20, 0, 30, 0)};
    const Point ref(24.0, 5.0, 0.0);
    EXPECT_FALSE(snap(Point(24, 0.2, 0), lines, 0.5, hit, &ref, false).snapped);
    geom::SnapResult r = snap(Point(24, 0.2, 0), lines, 0.5, hit, &ref, true);
    EXPECT_EQ(r.type, "tangent");
    EXPECT_TRUE(sameXY(r.point, 24, 0));

    // A foot exactly at the end is offered (it ties with the end point, which wins).
    const Point atEnd(30.0, 5.0, 0.0);
    r = snap(Point(30, 0.2, 0), lines, 0.5, hit, &atEnd, true);
    EXPECT_EQ(r.type, "endpoint");
    // A foot off the segment is not offered.
    const Point beyond(35.0, 5.0, 0.0);
    EXPECT_FALSE(snap(Point(35, 0.2, 0), lines, 0.5, hit, &beyond, true).snapped);
}

TEST(Snap2D, ArcTangentOnlyWhenOnTheArc)
{
    // Clockwise arc from 1.0 to 5.0 rad covers angles <= 1.0 and >= 5.0.
    const std::vector<Entity> arcs{arc(20, 20, 5, 1.0, 5.0, false)};
    int hit = -1;
    for (double w : {3.0, 5.5}) {
        const Point ref(20 + 10 * std::cos(w), 20 + 10 * std::sin(w), 0.0);
        const Point touch(20 + 5 * std::cos(w), 20 + 5 * std::sin(w), 0.0);
        const geom::SnapResult r = snap(Point(touch.x + 0.05, touch.y, 0), arcs, 0.2, hit, &ref, true);
        if (w == 3.0) {
            EXPECT_FALSE(r.snapped);
        } else {
            EXPECT_EQ(r.type, "tangent");
            EXPECT_TRUE(sameXY(r.point, touch.x, touch.y));
        }
    }
}

TEST(Snapper, LiftsAtDepthOfWinningEntityInFrontPlane)
{
    // Front: 2D x = model X, 2D y = model Z, depth = model Y.
    std::vector<Entity> entities{
        enginetest::onPlane(line(1, 2, 5, 2), "Front", 7.0),
        enginetest::onPlane(line(40, 40, 50, 40), "Front", -3.0),
    };
    geom::Snapper snapper;
    EXPECT_FLOAT_EQ(snapper.snapRadius, 20.0f);

    // The cursor's own depth plays no part.
    geom::SnapResult r = snapper.snap(Point(5.1, 100.0, 2.1), entities, 0.5, "Front", nullptr, false);
    ASSERT_TRUE(r.snapped);
    EXPECT_EQ(r.type, "endpoint");
    EXPECT_EQ(r.index, 0);
    EXPECT_TRUE(enginetest::samePoint(r.point, Point(5.0, 7.0, 2.0)));

    // The midpoint is a new point: it still takes the hit entity's depth.
    r = snapper.snap(Point(45.0, 0.0, 40.2), entities, 0.5, "Front", nullptr, false);
    EXPECT_EQ(r.type, "midpoint");
    EXPECT_EQ(r.index, 1);
    EXPECT_TRUE(enginetest::samePoint(r.point, Point(45.0, -3.0, 40.0)));

    // The origin lifts to (0, 0, 0) whatever the plane; nothing snapped stays at the default.
    r = snapper.snap(Point(55.0, 0.1, 0.1), entities, 0.5, "Right", nullptr, false);
    EXPECT_EQ(r.type, "origin");
    EXPECT_EQ(r.index, -1);
    EXPECT_TRUE(enginetest::samePoint(r.point, Point(0.0, 0.0, 0.0)));
    r = snapper.snap(Point(30.0, 0.0, 30.0), entities, 0.5, "Front", nullptr, false);
    EXPECT_FALSE(r.snapped);
    EXPECT_EQ(r.index, -1);
}

TEST(Snapper, MapsReferencePointIntoThePlane)
{
    // A Right-plane circle (2D x = Y, 2D y = Z, depth = X) seen from a model-space reference.
    std::vector<Entity> entities{enginetest::onPlane(circle(10, 0, 5), "Right", 4.0)};
    const Point ref = geom::to3D(Point(0.0, 0.0, 0.0), "Right", 99.0);
    const double tx = std::sqrt(75.0) * std::cos(M_PI / 6), ty = std::sqrt(75.0) * std::sin(M_PI / 6);
    geom::Snapper snapper;
    const geom::SnapResult r = snapper.snap(geom::to3D(Point(tx, ty + 0.1, 0.0), "Right", 0.0), entities,
                                            0.5, "Right", &ref, false);
    EXPECT_EQ(r.type, "tangent");
    EXPECT_EQ(r.index, 0);
    EXPECT_TRUE(enginetest::samePoint(r.point, Point(4.0, tx, ty), 1e-9));
}

} // namespace
