/*
 * Runs the pocket generator on small pockets with known walls and checks the finished toolpath
 * move by move. The helpers before the first test reduce a path to what can be compared: runs of
 * helix arcs, the turning sense at a level, the nearest approach to the walls, and the descents
 * with their start and end heights. The tests build an operation, change a few of its settings,
 * generate, and then read the operation's toolpath and isDirty, or the error text if generation
 * was refused. Expected heights and distances are worked out from the pocket's dimensions, so
 * changing a shape, depth or step down means recalculating them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "cam/generation2d/pocketgenerator.h"
#include "tests/cam/generation2d/pockettesting.h"

using gentest::errorOf;
using namespace pockettest;

namespace {

// The tests compare whole messages, so rewording the generator's error needs the same change here.
const char* const kNoEntry = "Pocket has no safe helix or ramp entry for an uncut region";
const char* const kNarrow =
    "Pocket is narrower than the cutter plus the wall allowance; no toolpath generated.";

// The 1e-9 margin keeps a move lying exactly on z, give or take rounding, from counting as below
// it.
bool below(const cam::ToolpathMove& m, double z) { return m.position.z < z - 1e-9; }

// Runs of consecutive helix arcs: one per helical descent.
std::vector<std::vector<cam::ToolpathMove>> helices(const cam::Toolpath& path)
{
    // A new run opens at the first helix arc after another kind of move. Ramp legs carry isHelix
    // without isArc, so they end a run and are not collected. Two descents with no other move
    // between them would merge into one run.
    std::vector<std::vector<cam::ToolpathMove>> out;
    bool inside = false;
    for (const cam::ToolpathMove& m : path) {
        const bool arc = m.isArc && m.isHelix;
        if (arc && !inside)
            out.emplace_back();
        if (arc)
            out.back().push_back(m);
        inside = arc;
    }
    return out;
}

// Twice the area swept by the straight cuts at one Z: positive when they
// turn counter-clockwise.
double turning(const cam::Toolpath& path, double z)
{
    // Only the sign matters to the callers. Links at the same Z add their terms too, so the value
    // is not an exact area.
    double sum = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const cam::ToolpathMove& a = path[i - 1];
        const cam::ToolpathMove& b = path[i];
        // Both ends must lie on the level, which drops plunges and entry legs that merely arrive
        // there.
        if (b.rapid || b.isArc || std::abs(a.position.z - z) > 1e-9 || std::abs(b.position.z - z) > 1e-9)
            continue;
        // Shoelace term of one segment. A counter-clockwise 10 x 10 square from the origin adds 0
        // + 100 + 100 + 0 = 200, and the same square run clockwise gives -200.
        sum += a.position.x * b.position.y - b.position.x * a.position.y;
    }
    return sum;
}

// The distances start at 1e300 so that the first measurement replaces them. A kind of move that
// does not occur keeps that value and passes any lower-bound check.
struct Clearances {
    double straight = 1e300; // closest straight cut
    double vertex = 1e300;   // closest end of a straight cut
    double helix = 1e300;    // closest helix circle
    double arc = 1e300;      // closest point of the other arcs
    // Guards against a vacuous pass: without a cut below the top of stock, the untouched distances
    // would satisfy every minimum.
    bool anyCut = false;
};

// How close the cutter centre comes to the walls below the top of stock.
Clearances clearances(const cam::Toolpath& path, const std::vector<Seg>& walls, double top)
{
    Clearances c;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const cam::ToolpathMove& a = path[i - 1];
        const cam::ToolpathMove& b = path[i];
        // Both ends must be below the top, so a move that starts above the stock and ends in it is
        // left out.
        if (b.rapid || !below(b, top) || !below(a, top))
            continue;
        c.anyCut = true;
        if (b.isArc && b.isHelix) {
            // A helix is judged by its whole circle: distance from centre to wall, less the
            // radius. With the centre 10.2 mm from a wall and a radius of 5, the clearance is 5.2.
            // This needs no sampling and covers both half turns.
            const double r = std::hypot(b.position.x - b.center.x, b.position.y - b.center.y);
            c.helix = std::min(c.helix, pointToWalls(b.center.x, b.center.y, walls) - r);
        } else if (b.isArc) {
            const double r = std::hypot(a.position.x - b.center.x, a.position.y - b.center.y);
            const double a0 = std::atan2(a.position.y - b.center.y, a.position.x - b.center.x);
            // atan2 jumps at 180 degrees, so the end angle is shifted by a full turn where needed
            // to follow the arc's direction. Counter-clockwise from 170 to -170 degrees, the end
            // becomes 190 and the sweep is 20 degrees, not -340.
            double a1 = std::atan2(b.position.y - b.center.y, b.position.x - b.center.x);
            if (b.isCW && a1 > a0)
                a1 -= 2 * M_PI;
            if (!b.isCW && a1 < a0)
                a1 += 2 * M_PI;
            // The arc is measured at 17 evenly spaced points including both ends, so the true
            // minimum can lie slightly below the result.
            for (int k = 0; k <= 16; ++k) {
                const double t = a0 + (a1 - a0) * k / 16.0;
                c.arc = std::min(c.arc, pointToWalls(b.center.x + r * std::cos(t),
                                                     b.center.y + r * std::sin(t), walls));
            }
        } else {
            const Seg s{a.position.x, a.position.y, b.position.x, b.position.y};
            // The whole segment is measured here, while vertex takes its end point alone. That
            // lets a test allow a link to pass nearer the walls than the places where cuts end.
            c.straight = std::min(c.straight, distanceToWalls(s, walls));
            c.vertex = std::min(c.vertex, pointToWalls(b.position.x, b.position.y, walls));
        }
    }
    return c;
}

// A run of helix arcs or ramp legs, and the Z that the straight descent
// before it reached.
struct Descent {
    // Index of the first helix or ramp move in the path. The moves just before it are the
    // approach, which the entry test reads back through this index.
    std::size_t first = 0;
    double startZ = 0.0;
    double endZ = 0.0;
    double highest = -1e300;
};

std::vector<Descent> descents(const cam::Toolpath& path)
{
    // The scan starts at 1 because a descent takes its start height from the move before it. The
    // path must therefore open with a move that is not part of a descent.
    std::vector<Descent> out;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!path[i].isHelix)
            continue;
        // Only the index and start height are set here; endZ and highest are filled by the lines
        // below, which also run for this first move and then for the rest of the run.
        if (!path[i - 1].isHelix)
            out.push_back({i, path[i - 1].position.z});
        out.back().endZ = path[i].position.z;
        out.back().highest = std::max(out.back().highest, path[i].position.z);
    }
    return out;
}

std::shared_ptr<cam::PocketOperation> islandPocket(int style)
{
    // Adds a 20 x 20 island in the middle of the 100 x 60 rectangle. islandWalls repeats the same
    // coordinates, so the two must be changed together.
    auto op = rectanglePocket(style);
    op->chains.push_back(rectangle(40, 20, 60, 40));
    return op;
}

std::vector<Seg> islandWalls()
{
    // Outer walls and island walls go into one list, so a distance to the walls is the smaller of
    // the two.
    std::vector<Seg> walls = box(0, 0, 100, 60);
    for (const Seg& s : box(40, 20, 60, 40))
        walls.push_back(s);
    return walls;
}

} // namespace

TEST(PocketGenerator, RectangleLevelsContainmentAndHelixEntries)
{
    auto op = rectanglePocket();
    cam::PocketGenerator::generate(op, cutter());
    const cam::Toolpath& path = op->toolpath;
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(op->isDirty);
    EXPECT_TRUE(gentest::isRapid(path.front())) << "the first move goes to the retract height";
    EXPECT_DOUBLE_EQ(path.front().position.z, 25.0);

    // Heights are rounded to 1e-6 so that rounding noise does not split one level into two set
    // entries. The descending order matches the cutting order.
    std::set<double, std::greater<double>> levels;
    for (const cam::ToolpathMove& m : path) {
        if (gentest::isFeed(m))
            levels.insert(std::round(m.position.z * 1e6) / 1e6);
    }
    // From 0.5 down to -10 is 10.5 mm, cut in six equal steps of 1.75: 0.5 - 1.75 = -1.25, then
    // -3, and so on.
    EXPECT_EQ(std::vector<double>(levels.begin(), levels.end()),
              (std::vector<double>{-1.25, -3, -4.75, -6.5, -8.25, -10}));

    for (std::size_t i = 0; i < path.size(); ++i) {
        const cam::ToolpathMove& m = path[i];
        if (m.rapid || !below(m, 0.5))
            continue;
        // An arc is checked by the extent of its full circle, a straight move as a circle of
        // radius 0. The centre must stay 5.2 mm inside the walls, the 5 mm cutter radius plus the
        // 0.2 mm allowance, hence 94.8 and 54.8 on the far sides.
        const double r = m.isArc ? std::hypot(m.position.x - m.center.x, m.position.y - m.center.y) : 0.0;
        const double cx = m.isArc ? m.center.x : m.position.x, cy = m.isArc ? m.center.y : m.position.y;
        EXPECT_GE(cx - r, 5.2 - 1e-6) << i;
        EXPECT_LE(cx + r, 94.8 + 1e-6) << i;
        EXPECT_GE(cy - r, 5.2 - 1e-6) << i;
        EXPECT_LE(cy + r, 54.8 + 1e-6) << i;
    }

    // One helix per level: radius 5, at most 1 mm per turn, then a flat turn.
    const auto descents = helices(path);
    ASSERT_EQ(descents.size(), 6u) << "the rectangle is entered once per level";
    const double levelZ[] = {-1.25, -3, -4.75, -6.5, -8.25, -10};
    for (int k = 0; k < 6; ++k) {
        const std::vector<cam::ToolpathMove>& h = descents[static_cast<std::size_t>(k)];
        // An entry starts 1 mm above the material of its level: 1.5 for the first, -1.25 + 1 =
        // -0.25 for the second.
        const double startZ = (k == 0 ? 0.5 : levelZ[k - 1]) + 1.0;
        // From 1.5 to -1.25 is 2.75 mm, which takes 3 turns at 1 mm or less. With two arcs to a
        // turn and two for the flat turn, the run has 8 arcs. The 1e-9 stops a whole number of
        // millimetres from rounding up to an extra turn.
        const int turns = static_cast<int>(std::ceil(startZ - levelZ[k] - 1e-9));
        ASSERT_EQ(h.size(), static_cast<std::size_t>(2 * turns + 2)) << k;
        double z = startZ;
        for (const cam::ToolpathMove& arc : h) {
            EXPECT_NEAR(std::hypot(arc.position.x - arc.center.x, arc.position.y - arc.center.y), 5.0, 1e-9);
            EXPECT_FALSE(arc.isCW) << "climb milling turns counter-clockwise";
            EXPECT_DOUBLE_EQ(arc.center.z, arc.position.z);
            // Half a turn may drop at most half of the 1 mm pitch; here it is 2.75 / 6, about 0.46
            // mm.
            EXPECT_LE(z - arc.position.z, 0.5 + 1e-9);
            z = arc.position.z;
        }
        EXPECT_DOUBLE_EQ(h[h.size() - 1].position.z, levelZ[k]);
        // The third arc from the end is the last descending one and must already reach the level,
        // which leaves the final two for the flat turn.
        EXPECT_DOUBLE_EQ(h[h.size() - 3].position.z, levelZ[k]);
    }

    EXPECT_GT(turning(path, -10.0), 0.0) << "climb milling runs the loops counter-clockwise";
    EXPECT_TRUE(gentest::isRapid(path.back()));
    EXPECT_DOUBLE_EQ(path.back().position.z, 25.0);
}

TEST(PocketGenerator, EntriesStartJustAboveTheMaterialOfTheirLevel)
{
    // 60 x 40 round a circle island, three levels from the top of stock 0.5.
    geom::GeometryChain island;
    island.elements.push_back({gentest::circle(30, 20, 10), false});
    island.isClosed = true;
    // The 3.5 mm from 0.5 to -3 need three steps at a maximum of 1.2, so each is 3.5 / 3, about
    // 1.17 mm.
    const double levels[] = {0.5 - 3.5 / 3.0, 0.5 - 7.0 / 3.0, -3.0};
    for (int style = 0; style < 4; ++style) {
        for (const bool helix : {true, false}) {
            SCOPED_TRACE(testing::Message() << "style " << style << (helix ? " helix" : " ramp"));
            auto op = std::make_shared<cam::PocketOperation>();
            op->chains = {rectangle(0, 0, 60, 40), island};
            op->style = style;
            op->useHelixEntry = helix;
            op->topOfStock = 0.5;
            op->depth = -3.0;
            op->useDepthCuts = true;
            op->maxRoughingStepDown = 1.2;
            cam::PocketGenerator::generate(op, cutter(6.0));
            const cam::Toolpath& path = op->toolpath;

            std::set<int> entered;
            bool firstEntry = true;
            for (const Descent& d : descents(path)) {
                const auto level = std::find_if(std::begin(levels), std::end(levels),
                                                [&](double z) { return std::abs(z - d.endZ) < 1e-9; });
                // Stops here on a miss, since the index computed next would point past the levels.
                ASSERT_NE(level, std::end(levels)) << "an entry ends on a level, not at " << d.endZ;
                const int k = static_cast<int>(level - std::begin(levels));
                entered.insert(k);
                // The material top: the top of stock, then the floor just cut.
                const double top = k == 0 ? 0.5 : levels[k - 1];
                EXPECT_NEAR(d.startZ, top + 1.0, 1e-9) << "level " << k;
                EXPECT_LE(d.highest, d.startZ + 1e-9);
                // With the helix switched off the entry must consist of ramp legs, which are not
                // arcs.
                EXPECT_EQ(path[d.first].isArc, helix);
                // The operation's first entry is fed down from the feed plane; a
                // later one comes down by rapid to its start, but to the top of
                // stock at the lowest, and is fed the rest.
                ASSERT_GE(d.first, 2u);
                // A later entry to the second level starts near -0.67 + 1 = 0.33, below the stock
                // top, so the rapid stops at 0.5 and a plunge covers the rest. A later entry to
                // the first level starts at 1.5 and is reached by rapid alone.
                const double rapidZ = firstEntry ? op->feedHeight : std::max(d.startZ, 0.5);
                firstEntry = false;
                const cam::ToolpathMove& down = path[d.first - 1];
                if (d.startZ >= rapidZ - 1e-9) {
                    EXPECT_TRUE(gentest::isRapid(down));
                    EXPECT_NEAR(down.position.z, d.startZ, 1e-9);
                    continue;
                }
                const cam::ToolpathMove& over = path[d.first - 2];
                EXPECT_TRUE(gentest::isPlunge(down));
                EXPECT_TRUE(gentest::isRapid(over));
                EXPECT_DOUBLE_EQ(over.position.z, rapidZ);
                // The plunge must be vertical: the rapid before it already stands over the entry
                // start.
                EXPECT_DOUBLE_EQ(over.position.x, down.position.x);
                EXPECT_DOUBLE_EQ(over.position.y, down.position.y);
            }
            // A style may enter a level several times; the set checks that no level is reached
            // without an entry of its own.
            EXPECT_EQ(entered, (std::set<int>{0, 1, 2}));
        }
    }
}

TEST(PocketGenerator, ConventionalMillingReversesLoopsAndHelices)
{
    auto op = rectanglePocket();
    op->climbMilling = false;
    cam::PocketGenerator::generate(op, cutter());
    // The counterpart of the climb milling check: the same rectangle must now give a negative
    // turning sum.
    EXPECT_LT(turning(op->toolpath, -10.0), 0.0);
    for (const auto& h : helices(op->toolpath)) {
        for (const cam::ToolpathMove& arc : h)
            EXPECT_TRUE(arc.isCW);
    }
}

// Loops at the wall allowance, links at the cutter radius plus 0.1 mm, and
// helices R + 0.2 mm off every wall, in every roughing style.
TEST(PocketGenerator, IslandKeepsEveryStyleOffTheWalls)
{
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        auto op = islandPocket(style);
        cam::PocketGenerator::generate(op, cutter());
        // Measured against the drawn walls, so the cutter radius and the allowance are both still
        // contained in the distances.
        const Clearances c = clearances(op->toolpath, islandWalls(), 0.5);
        ASSERT_TRUE(c.anyCut);
        EXPECT_GE(c.straight, 5.1 - 0.01);
        EXPECT_GE(c.helix, 5.2 - 1e-6);
        // Every cut ends at the allowance or inside it (zig-zag rows within
        // the half height of their clipping band).
        EXPECT_GE(c.vertex, style == 0 ? 5.2 - 0.002 : 5.2 - 0.005);
        if (style == 3) {
            // Needed before the bound on c.arc, which would pass at 1e300 if the style produced no
            // plain arcs.
            EXPECT_LT(c.arc, 1e300) << "dynamic motion cuts with half-loops";
            EXPECT_GE(c.arc, 5.15 - 0.01);
        }
        EXPECT_GT(turning(op->toolpath, -10.0), 0.0);
    }
}

TEST(PocketGenerator, ClockwiseChainsGiveTheSameToolpath)
{
    auto ccw = islandPocket(0);
    // Copied before either operation is generated, so both start from the same settings and differ
    // in chain direction alone.
    auto cw = std::make_shared<cam::PocketOperation>(*ccw);
    cw->chains = {gentest::polygon({geom::Point(0, 0, 0), geom::Point(0, 60, 0),
                                    geom::Point(100, 60, 0), geom::Point(100, 0, 0)}),
                  gentest::polygon({geom::Point(40, 20, 0), geom::Point(40, 40, 0),
                                    geom::Point(60, 40, 0), geom::Point(60, 20, 0)})};
    cam::PocketGenerator::generate(ccw, cutter());
    cam::PocketGenerator::generate(cw, cutter());
    // Equal sizes are asserted first because the loop indexes both paths with one counter.
    ASSERT_EQ(ccw->toolpath.size(), cw->toolpath.size());
    for (std::size_t i = 0; i < ccw->toolpath.size(); ++i)
        ASSERT_NEAR(ccw->toolpath[i].position.distanceTo3D(cw->toolpath[i].position), 0.0, 1e-9) << i;
}

TEST(PocketGenerator, RefusalsLeaveNoToolpath)
{
    auto slot = [] {
        auto op = rectanglePocket();
        // The cutter needs 2 x (5 + 0.2) = 10.4 mm between the walls, so a 10.3 mm slot leaves no
        // room for its centre.
        op->chains = {rectangle(0, 0, 10.3, 50)};
        return op;
    };
    struct Case {
        const char* name;
        // A factory gives each case a fresh operation, because generation changes the one it is
        // given.
        std::function<std::shared_ptr<cam::PocketOperation>()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no chains",
         [] {
             auto op = rectanglePocket();
             op->chains.clear();
             return op;
         },
         "Pocket requires selected chains."},
        {"only points",
         [] {
             auto op = rectanglePocket();
             geom::GeometryChain points;
             points.elements.push_back({geom::Point(1, 1, 0), false});
             op->chains = {points};
             return op;
         },
         "Pocket requires selected chains."},
        {"narrow slot", slot, kNarrow},
        {"narrow slot with wall finish",
         [slot] {
             auto op = slot();
             // Asking for a wall finish does not rescue a slot that is too narrow; the refusal is
             // the same.
             op->finishWalls = true;
             return op;
         },
         kNarrow},
        {"helix and ramp off",
         [] {
             auto op = rectanglePocket();
             // Both must be off for this refusal, since a ramp can stand in for the helix.
             op->useHelixEntry = false;
             op->useRampFallback = false;
             return op;
         },
         kNoEntry},
        {"too many levels",
         [] {
             auto op = rectanglePocket();
             op->depth = -200.0;
             // 200.5 mm in steps of 0.0015 mm would be about 133,667 levels, above the limit of
             // 100,000.
             op->maxRoughingStepDown = 0.0015;
             return op;
         },
         "Pocket would need more than 100,000 depth levels; increase the step down."},
        {"unknown style",
         [] { return rectanglePocket(4); },
         "Pocket style is unknown; no toolpath generated."},
        {"heights out of order",
         [] {
             auto op = rectanglePocket();
             // Raising the retract height can break only its relation to the clearance height, the
             // first one in the message.
             op->retractHeight = 60.0;
             return op;
         },
         "Unsafe Z planes: require Clearance >= Retract >= Feed Plane >= Top of Stock. Check "
         "resolved absolute Z values."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = c.make();
        // A leftover move stands in for an earlier result. It shows that a refusal clears an old
        // toolpath and does not merely add nothing to it.
        op->toolpath.push_back(cam::ToolpathMove{});
        EXPECT_EQ(errorOf([&] { cam::PocketGenerator::generate(op, cutter()); }), c.message);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
    }
    EXPECT_EQ(errorOf([] { cam::PocketGenerator::generate(nullptr, cutter()); }),
              "Pocket requires an operation and cutter.");
    EXPECT_EQ(errorOf([] { cam::PocketGenerator::generate(rectanglePocket(), nullptr); }),
              "Pocket requires an operation and cutter.");
}

// The first region is cut before the second one turns out to have no entry:
// nothing of the first may stay behind.
TEST(PocketGenerator, LateEntryFailureKeepsNoPartialToolpath)
{
    auto op = rectanglePocket();
    // The strips above and below this island are 1 mm high, too low for the cutter, so the pocket
    // falls into two separate regions: the slot and the 50 mm wide part on the right.
    op->chains.push_back(rectangle(11.5, 1, 50, 59)); // leaves an 11.5 mm slot on the left
    // Makes the tried helix radii 1.2, 0.9 and 0.6 mm. The smallest needs 5 + 0.2 + 0.6 = 5.8 mm
    // to the walls, and the slot's centre line has 5.75.
    op->helixRadiusPercent = 12.0;
    op->useRampFallback = false;
    op->toolpath.push_back(cam::ToolpathMove{});
    EXPECT_EQ(errorOf([&] { cam::PocketGenerator::generate(op, cutter()); }), kNoEntry);
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);

    // With the ramp allowed the wide region is helixed first and the slot ramped after it.
    op->useRampFallback = true;
    cam::PocketGenerator::generate(op, cutter());
    const cam::Toolpath& path = op->toolpath;
    const auto firstHelix = std::find_if(path.begin(), path.end(),
                                         [](const cam::ToolpathMove& m) { return m.isHelix && m.isArc; });
    const auto firstRamp = std::find_if(path.begin(), path.end(),
                                        [](const cam::ToolpathMove& m) { return m.isHelix && !m.isArc; });
    ASSERT_NE(firstRamp, path.end());
    // Also proves that a helix exists: without one, firstHelix would be the end iterator and could
    // not come before firstRamp.
    EXPECT_LT(firstHelix, firstRamp);
}

// A region with room for the entry check but for none of the tried helix
// sizes used to get a straight plunge into uncut material.
TEST(PocketGenerator, NoPlungeWhereNoHelixFits)
{
    auto op = rectanglePocket();
    op->chains = {rectangle(0, 0, 80, 11.5)}; // 5.75 mm of room: a 0.6 mm helix needs 5.8
    op->helixRadiusPercent = 12.0;             // tries 1.2, 0.9, 0.6 mm
    op->useRampFallback = false;
    EXPECT_EQ(errorOf([&] { cam::PocketGenerator::generate(op, cutter()); }), kNoEntry);

    op->useRampFallback = true;
    cam::PocketGenerator::generate(op, cutter());
    const cam::Toolpath& path = op->toolpath;
    EXPECT_TRUE(helices(path).empty());
    std::size_t rampLegs = 0;
    // The lowest height fed at so far, starting from the top of stock. A plunge below it would
    // enter material that no feed move has reached yet.
    double previousFloor = 0.5;
    for (const cam::ToolpathMove& m : path) {
        if (m.isHelix) {
            EXPECT_FALSE(m.isArc);
            ++rampLegs;
        }
        if (m.isPlunge) {
            EXPECT_GE(m.position.z, previousFloor - 1e-9) << "plunges only over cut floors";
        }
        if (gentest::isFeed(m))
            previousFloor = std::min(previousFloor, m.position.z);
    }
    // The pocket has six levels, so more than six legs means that the descents are not single
    // slanted moves.
    EXPECT_GT(rampLegs, 6u);
}

TEST(PocketGenerator, OneLevelWithoutDepthCutsAndUnknownStyleStillFinishes)
{
    // Style 4 has no roughing and is refused by itself, as in the refusal cases; the wall finish
    // requested below gives the generator something to cut.
    auto op = rectanglePocket(4);
    op->useDepthCuts = false;
    op->finishWalls = true;
    cam::PocketGenerator::generate(op, cutter());
    std::set<double> zs;
    for (const cam::ToolpathMove& m : op->toolpath) {
        if (gentest::isFeed(m))
            zs.insert(m.position.z);
    }
    // Without depth cuts the one level is the full depth, so it is compared exactly and without
    // rounding.
    EXPECT_EQ(zs, (std::set<double>{-10.0}));
    EXPECT_TRUE(helices(op->toolpath).empty()) << "no roughing, only the finish pass";
    EXPECT_TRUE(gentest::isRapid(op->toolpath.back()));
    EXPECT_FALSE(op->isDirty);
}
