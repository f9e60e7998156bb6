#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "cam/generation3d/contour3dgenerator.h"
#include "cam/model/operations.h"

namespace {

geom::Line line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return geom::Line(geom::Point(x0, y0, z0), geom::Point(x1, y1, z1));
}

geom::GeometryChain chainOf(const std::vector<geom::Entity>& entities, bool closed = false)
{
    geom::GeometryChain chain;
    for (const geom::Entity& e : entities)
        chain.elements.push_back({e, false});
    chain.isClosed = closed;
    return chain;
}

geom::GeometryChain square(double side, double z)
{
    return chainOf({line(0, 0, z, side, 0, z), line(side, 0, z, side, side, z),
                    line(side, side, z, 0, side, z), line(0, side, z, 0, 0, z)},
                   true);
}

std::shared_ptr<cam::Contour3DOperation> operation(const geom::GeometryChain& chain)
{
    auto op = std::make_shared<cam::Contour3DOperation>();
    op->chains.push_back(chain);
    return op;
}

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// The feed moves of the toolpath, in order (lead-in end to lead-out end).
std::vector<geom::Point> feeds(const cam::Toolpath& path)
{
    std::vector<geom::Point> out;
    for (const cam::ToolpathMove& m : path)
        if (!m.rapid && !m.isPlunge)
            out.push_back(m.position);
    return out;
}

auto chamferMill = std::make_shared<cam::ChamferMill>();

double toSegmentXY(const geom::Point& q, const geom::Point& a, const geom::Point& b)
{
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double len2 = ux * ux + uy * uy;
    const double t = len2 > 0 ? std::clamp(((q.x - a.x) * ux + (q.y - a.y) * uy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(q.x - a.x - t * ux, q.y - a.y - t * uy);
}

// XY distance between segments ab and cd: zero where they cross.
double segmentsXY(const geom::Point& a, const geom::Point& b, const geom::Point& c, const geom::Point& d)
{
    const auto cross = [](const geom::Point& o, const geom::Point& p, const geom::Point& q) {
        return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    };
    if (cross(a, b, c) * cross(a, b, d) < 0 && cross(c, d, a) * cross(c, d, b) < 0)
        return 0.0;
    return std::min({toSegmentXY(a, c, d), toSegmentXY(b, c, d), toSegmentXY(c, a, b), toSegmentXY(d, a, b)});
}

} // namespace

TEST(Contour3DPoints, JoinsElementsAndResamples)
{
    // The second line touches the first one's end with its own end: it is
    // turned round, and the shared point is not repeated.
    const std::vector<geom::Point> p = cam::extractPointsFromChain(
        chainOf({line(0, 0, 0, 10, 0, 0), line(10, 10, 0, 10, 0.00005, 0)}));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p[2].y, 10.0);

    // Far apart ends are not turned.
    const std::vector<geom::Point> apart = cam::extractPointsFromChain(
        chainOf({line(0, 0, 0, 10, 0, 0), line(20, 0, 0, 12, 0, 0)}));
    ASSERT_EQ(apart.size(), 4u);
    EXPECT_DOUBLE_EQ(apart[2].x, 20.0);

    const geom::Circle circle(geom::Point(0, 0, 3), 2.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    EXPECT_EQ(cam::extractPointsFromChain(chainOf({circle})).size(), 65u);

    const std::vector<geom::Point> open = cam::resamplePoints({{0, 0, 0}, {1, 0, 0}, {1, 0.3, 0}}, 0.4);
    ASSERT_EQ(open.size(), 5u); // 1 mm in three steps, then 0.3 mm as it is
    EXPECT_NEAR(open[1].x, 1.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(open.back().y, 0.3);

    const std::vector<geom::Point> closed =
        cam::resampleClosedPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0.4);
    EXPECT_EQ(closed.size(), 12u);
    EXPECT_DOUBLE_EQ(closed.back().x, 0.0);
    EXPECT_NEAR(closed.back().y, 1.0 / 3.0, 1e-12);
}

TEST(Contour3DGenerator, TracesAClosedSquareWithLeadsAndOverlap)
{
    auto op = operation(square(10, 0));
    op->method = 0;
    op->compensation = 0;
    auto endMill = std::make_shared<cam::EndMill>();
    cam::Contour3DGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;
    ASSERT_GE(path.size(), 10u);

    // Clearance 50, retract 25, feed height 10 above the path, plunge.
    EXPECT_TRUE(path[0].rapid);
    EXPECT_DOUBLE_EQ(path[0].position.z, 50.0);
    EXPECT_DOUBLE_EQ(path[1].position.z, 25.0);
    EXPECT_DOUBLE_EQ(path[2].position.z, 10.0);
    EXPECT_TRUE(path[3].isPlunge);
    // The lead starts 2 mm behind the first point along the tangent; the
    // tangent at a corner is the mean of both sides.
    const double s = 2.0 / std::sqrt(2.0);
    EXPECT_NEAR(path[3].position.x, -s, 1e-9);
    EXPECT_NEAR(path[3].position.y, s, 1e-9);

    const std::vector<geom::Point> f = feeds(path);
    // 100 points on the square, the run-on from the start over 1.6 mm (five
    // points), the lead-out.
    ASSERT_EQ(f.size(), 100u + 5 + 1);
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        EXPECT_LE(f[i - 1].distanceTo3D(f[i]), 0.4 + 1e-9);
        const geom::Point& q = f[i];
        const bool onSide = std::abs(q.x) < 1e-9 || std::abs(q.x - 10) < 1e-9
                            || std::abs(q.y) < 1e-9 || std::abs(q.y - 10) < 1e-9;
        EXPECT_TRUE(onSide) << i;
    }
    EXPECT_DOUBLE_EQ(f[100].x, 0.0);
    EXPECT_NEAR(f[104].x, 1.6, 1e-9);
    EXPECT_NEAR(f.back().x, 3.6, 1e-9); // 2 mm on along the bottom side
    EXPECT_NEAR(f.back().y, 0.0, 1e-9);
    EXPECT_TRUE(path[path.size() - 2].rapid);
    EXPECT_DOUBLE_EQ(path[path.size() - 2].position.z, 25.0);
    EXPECT_DOUBLE_EQ(path.back().position.z, 50.0);
}

TEST(Contour3DGenerator, NearlyClosedChainIsTreatedAsClosed)
{
    geom::GeometryChain chain = chainOf(
        {line(0, 0, 0, 10, 0, 0), line(10, 0, 0, 10, 10, 0), line(10, 10, 0, 0, 0.1, 0)});
    auto op = operation(chain);
    op->method = 0;
    op->compensation = 0;
    cam::Contour3DGenerator::generate(op, std::make_shared<cam::EndMill>());
    const std::vector<geom::Point> f = feeds(op->toolpath);
    // The duplicate end within 0.2 mm of the start is dropped and the loop
    // runs on past the start.
    ASSERT_FALSE(f.empty());
    EXPECT_DOUBLE_EQ(f.front().x, 0.0);
    std::size_t atStart = 0;
    for (const geom::Point& q : f)
        if (q.distanceTo3D(geom::Point(0, 0, 0)) < 1e-9)
            ++atStart;
    EXPECT_EQ(atStart, 2u);
}

TEST(Contour3DGenerator, ChamferRunsBelowAndBesideTheChain)
{
    auto op = operation(chainOf({line(0, 0, 40, 20, 0, 40)}));
    op->chamferWidth = 1.0;
    op->chamferTipClearance = 1.0;
    op->compensation = 1;
    cam::Contour3DGenerator::generate(op, chamferMill);
    const cam::Toolpath& path = op->toolpath;
    EXPECT_DOUBLE_EQ(path[0].position.z, 55.0);
    EXPECT_DOUBLE_EQ(path[1].position.z, 45.0);
    const std::vector<geom::Point> f = feeds(path);
    ASSERT_EQ(f.size(), 51u + 1);
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        EXPECT_NEAR(f[i].y, 2.0, 1e-9);
        EXPECT_NEAR(f[i].z, 38.0, 1e-9);
    }
    // Leads: 2 mm along the line and 1 mm further out to the left.
    EXPECT_NEAR(path[3].position.x, -2.0, 1e-9);
    EXPECT_NEAR(path[3].position.y, 3.0, 1e-9);
    EXPECT_NEAR(f.back().x, 22.0, 1e-9);
    EXPECT_NEAR(f.back().y, 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(path[path.size() - 2].position.z, 45.0);
    EXPECT_DOUBLE_EQ(path.back().position.z, 55.0);

    // To the right, with wall stock and floor stock.
    op->compensation = 2;
    op->stockToLeaveWalls = 0.5;
    op->stockToLeaveFloors = 0.25;
    cam::Contour3DGenerator::generate(op, chamferMill);
    const std::vector<geom::Point> r = feeds(op->toolpath);
    EXPECT_NEAR(r[5].y, -2.5, 1e-9);
    EXPECT_NEAR(r[5].z, 37.75, 1e-9);
}

TEST(Contour3DGenerator, ChamferTipClearanceIsLoweredOrTheChamferRefused)
{
    // 10 mm cutter, width 2.5, clearance 3: the contact at 5.5 leaves the
    // cone, clearance 2.35 brings it to 4.85.
    auto op = operation(chainOf({line(0, 0, 0, 20, 0, 0)}));
    op->chamferWidth = 2.5;
    op->chamferTipClearance = 3.0;
    cam::Contour3DGenerator::generate(op, chamferMill);
    std::vector<geom::Point> f = feeds(op->toolpath);
    ASSERT_FALSE(f.empty());
    EXPECT_NEAR(f[0].y, 4.85, 1e-9);
    EXPECT_NEAR(f[0].z, -4.85, 1e-9);

    // An engraving tool of 8 degrees is taken as 90: 0.1 tip radius + 2.
    auto engraver = std::make_shared<cam::EngravingTool>();
    engraver->includedAngle = 8.0;
    op->chamferWidth = 1.0;
    op->chamferTipClearance = 1.0;
    cam::Contour3DGenerator::generate(op, engraver);
    f = feeds(op->toolpath);
    EXPECT_NEAR(f[0].y, 2.1, 1e-9);
    EXPECT_NEAR(f[0].z, -2.0, 1e-9);

    // A 4 mm cutter cannot reach a 3 mm chamfer even at 0.05 clearance.
    auto small = std::make_shared<cam::ChamferMill>();
    small->diameter = 4.0;
    op->chamferWidth = 3.0;
    ASSERT_FALSE(op->toolpath.empty());
    EXPECT_EQ(errorOf([&] { cam::Contour3DGenerator::generate(op, small); }),
              "Chamfer width and tip clearance exceed the cutter's conical cutting diameter.");
    EXPECT_TRUE(op->toolpath.empty());
    // Trace mode does not need the cone.
    op->method = 0;
    EXPECT_EQ(errorOf([&] { cam::Contour3DGenerator::generate(op, small); }), "");
}

TEST(Contour3DGenerator, LateralPassesFromTheOutermost)
{
    auto op = operation(chainOf({line(0, 0, 0, 10, 0, 0)}));
    op->method = 0;
    op->compensation = 0;
    op->useMultiPasses = true;
    op->roughPasses = 2;
    op->roughSpacing = 2.0;
    op->contourFinishPasses = 1;
    op->contourFinishSpacing = 0.5;
    cam::Contour3DGenerator::generate(op, std::make_shared<cam::EndMill>());
    std::vector<double> plungeY;
    for (const cam::ToolpathMove& m : op->toolpath)
        if (m.isPlunge)
            plungeY.push_back(m.position.y);
    // Without a side the offset lies along a zero normal: all three passes
    // follow the line; with the left side they step 4.5, 2.5, 0 out.
    EXPECT_EQ(plungeY.size(), 3u);
    op->compensation = 1;
    cam::Contour3DGenerator::generate(op, std::make_shared<cam::EndMill>());
    plungeY.clear();
    for (const cam::ToolpathMove& m : op->toolpath)
        if (m.isPlunge)
            plungeY.push_back(m.position.y);
    EXPECT_EQ(plungeY, (std::vector<double>{5 + 4.5 + 1, 5 + 2.5 + 1, 5 + 0 + 1}));

    op->roughPasses = 200000;
    EXPECT_EQ(errorOf([&] { cam::Contour3DGenerator::generate(op, chamferMill); }),
              "3D contour would need more than 100,000 passes; reduce the pass counts.");
    EXPECT_TRUE(op->toolpath.empty());

    // A chain three kilometres long would need 7.5 million points.
    op->useMultiPasses = false;
    op->chains = {chainOf({line(0, 0, 0, 3e6, 0, 0)})};
    EXPECT_EQ(errorOf([&] { cam::Contour3DGenerator::generate(op, chamferMill); }),
              "3D contour exceeds five million moves; reduce the passes or the geometry.");
    EXPECT_TRUE(op->toolpath.empty());
}

TEST(Contour3DGenerator, RisesToTheHigherClearanceBetweenChains)
{
    auto op = operation(chainOf({line(0, 0, 40, 20, 0, 40)}));
    op->chains.push_back(chainOf({line(0, 30, 0, 20, 30, 0)}));
    op->method = 0;
    op->compensation = 0;
    cam::Contour3DGenerator::generate(op, std::make_shared<cam::EndMill>());
    const cam::Toolpath& path = op->toolpath;
    // Every sideways rapid runs at or above both chains' clearance (55).
    std::size_t sideways = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!path[i].rapid || path[i].position.distanceTo(path[i - 1].position) < 1e-9)
            continue;
        ++sideways;
        EXPECT_DOUBLE_EQ(path[i].position.z, 55.0) << i;
        EXPECT_DOUBLE_EQ(path[i - 1].position.z, 55.0) << i;
    }
    EXPECT_EQ(sideways, 1u);
    // The second chain then descends to its own retract (25) and feed height.
    bool sawLowRetract = false;
    for (const cam::ToolpathMove& m : path)
        sawLowRetract = sawLowRetract || (m.rapid && m.position.z == 25.0 && m.position.y == 30.0);
    EXPECT_TRUE(sawLowRetract);
    EXPECT_DOUBLE_EQ(path.back().position.z, 50.0);

    // Ending on the high chain: the last rapid does not sink below its clearance.
    std::swap(op->chains[0], op->chains[1]);
    cam::Contour3DGenerator::generate(op, std::make_shared<cam::EndMill>());
    EXPECT_DOUBLE_EQ(op->toolpath.back().position.z, 55.0);
    EXPECT_DOUBLE_EQ(op->toolpath[op->toolpath.size() - 2].position.z, 45.0);
}

TEST(Contour3DGenerator, EmptyInputs)
{
    auto op = std::make_shared<cam::Contour3DOperation>();
    op->toolpath.resize(2);
    cam::Contour3DGenerator::generate(op, nullptr);
    EXPECT_EQ(op->toolpath.size(), 2u);
    cam::Contour3DGenerator::generate(nullptr, chamferMill);

    // No chains: the old path is cleared.
    cam::Contour3DGenerator::generate(op, chamferMill);
    EXPECT_TRUE(op->toolpath.empty());

    // Only unusable chains.
    op->chains.push_back(chainOf({geom::Point(1, 1, 1)}));
    op->toolpath.resize(2);
    cam::Contour3DGenerator::generate(op, chamferMill);
    EXPECT_TRUE(op->toolpath.empty());
    op->isDirty = false;
    op->chains.push_back(chainOf({line(0, 0, 0, 5, 0, 0)}));
    cam::Contour3DGenerator::generate(op, chamferMill);
    EXPECT_FALSE(op->toolpath.empty());
    EXPECT_FALSE(op->isDirty);
}

// Offset to the outside of a closed chain, the path keeps its offset from
// every corner: a point only the offset out along the corner's bisector
// would cut across it. A corner turning further than the miter limit is
// squared off; the inside keeps the bisector.
TEST(Contour3DGenerator, OutsideOffsetKeepsItsDistanceRoundConvexCorners)
{
    const std::vector<geom::Point> squareCorners = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<geom::Point> spike = {{20, 0, 0}, {0, 2, 0}, {0, 0, 0}}; // starts at its tip
    const auto endMill = std::make_shared<cam::EndMill>(); // radius 5
    const struct {
        const char* name;
        std::vector<geom::Point> corners;
        int method;
        std::shared_ptr<cam::Tool> tool;
        double lateral;
        bool mitred; // every corner point at the miter
    } rows[] = {
        {"square, chamfer", squareCorners, 3, chamferMill, 2.0, true},
        {"square, trace", squareCorners, 0, endMill, 5.0, true},
        {"spike, trace", spike, 0, endMill, 5.0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t n = row.corners.size();
        std::vector<geom::Entity> sides;
        for (std::size_t i = 0; i < n; ++i)
            sides.emplace_back(geom::Line(row.corners[i], row.corners[(i + 1) % n]));
        auto op = operation(chainOf(sides, true));
        op->method = row.method;
        op->chamferWidth = 1.0;
        op->chamferTipClearance = 1.0;
        op->compensation = 2; // the chain runs anticlockwise: outside
        cam::Contour3DGenerator::generate(op, row.tool);

        std::vector<geom::Point> cut; // from the plunge to the lead-out's end
        for (const cam::ToolpathMove& m : op->toolpath)
            if (!m.rapid)
                cut.push_back(m.position);
        ASSERT_GT(cut.size(), 20u);
        double nearest = 1e9, farthest = 0.0;
        for (std::size_t i = 1; i < cut.size(); ++i)
            for (std::size_t c = 0; c < n; ++c)
                nearest = std::min(nearest, segmentsXY(cut[i - 1], cut[i], row.corners[c], row.corners[(c + 1) % n]));
        const std::vector<geom::Point> pass = feeds(op->toolpath);
        for (std::size_t i = 0; i + 1 < pass.size(); ++i) { // the lead-out left off
            const geom::Point& q = pass[i];
            double d = 1e9;
            for (std::size_t c = 0; c < n; ++c)
                d = std::min(d, toSegmentXY(q, row.corners[c], row.corners[(c + 1) % n]));
            farthest = std::max(farthest, d);
        }
        EXPECT_GE(nearest, row.lateral - 1e-6);
        // Within the miter limit: the spike's miter would stand 20 times out.
        EXPECT_LE(farthest, 4.0 * row.lateral);
        if (row.mitred)
            for (const geom::Point& c : row.corners) {
                const geom::Point miter(c.x + (c.x > 5 ? 1 : -1) * row.lateral,
                                        c.y + (c.y > 5 ? 1 : -1) * row.lateral, 0);
                bool found = false;
                for (const geom::Point& q : pass)
                    found = found || std::hypot(q.x - miter.x, q.y - miter.y) < 1e-9;
                EXPECT_TRUE(found) << c.x << ", " << c.y;
            }
    }

    // Inside the square the corner stays on the bisector, the offset from it.
    auto inside = operation(square(10, 0));
    inside->chamferWidth = 1.0;
    inside->chamferTipClearance = 1.0;
    inside->compensation = 1;
    cam::Contour3DGenerator::generate(inside, chamferMill);
    const std::vector<geom::Point> f = feeds(inside->toolpath);
    ASSERT_FALSE(f.empty());
    EXPECT_NEAR(f.front().x, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(f.front().y, std::sqrt(2.0), 1e-9);
}
