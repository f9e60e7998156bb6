#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cam/generation2d/pocketgenerator.h"
#include "tests/cam/generation2d/pockettesting.h"

// How a pocket gets from one cut of a level to the next: a link whose
// straight way lies in what the level has already cut stays down; any other
// comes down over cut material by rapid to just above the level's material,
// or to the top of stock where that is higher (the check before posting
// knows only the stock's block), not from the feed plane. Checked here from
// the moves alone, on a raster of the link's swept disc, against the 60 x 40
// pocket round a circle island.

using namespace pockettest;

namespace {

constexpr double kPlungeFeed = 460.0;
constexpr double kCutFeed = 915.0;
constexpr double kR = 3.0; // 6 mm end mill
// A link counts as clear only with this much to spare, so that the raster
// never calls a link clear that the generator may fairly see as cutting.
constexpr double kSpare = 0.08;
constexpr double kPitch = 0.1;

struct Island {
    double r;
    double depth; // two levels for -3, three for -5
};

std::shared_ptr<cam::PocketOperation> islandPocket(const Island& island, int style, double stepover)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->chains = {rectangle(0, 0, 60, 40), {{{gentest::circle(30, 20, island.r), false}}, true}};
    op->style = style;
    op->stepoverPercentage = stepover;
    op->topOfStock = 0.5;
    op->depth = island.depth;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.0;
    return op;
}

double moveLength(const cam::ToolpathMove& a, const cam::ToolpathMove& b)
{
    const double dz = b.position.z - a.position.z;
    if (!b.isArc)
        return std::hypot(std::hypot(b.position.x - a.position.x, b.position.y - a.position.y), dz);
    const double rho = std::hypot(a.position.x - b.center.x, a.position.y - b.center.y);
    return std::hypot(rho * arcSweep(a, b), dz);
}

struct FeedTimes {
    double plunge = 0.0; // straight plunges, seconds
    double total = 0.0;  // every feed move, helices and ramps at the plunge feed
};

FeedTimes feedTimes(const cam::Toolpath& path)
{
    FeedTimes t;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i].rapid)
            continue;
        const bool slow = path[i].isPlunge || path[i].isHelix;
        const double seconds = moveLength(path[i - 1], path[i]) / (slow ? kPlungeFeed : kCutFeed) * 60;
        t.total += seconds;
        if (path[i].isPlunge)
            t.plunge += seconds;
    }
    return t;
}

// The cutter goes up from a level and comes back to it.
struct Retract {
    std::size_t up = 0, down = 0; // the rapid up, the first move back at the level
    double z = 0.0;
};

std::vector<Retract> retracts(const cam::Toolpath& path)
{
    std::vector<Retract> out;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!path[i].rapid || path[i - 1].rapid || path[i].position.z <= path[i - 1].position.z)
            continue;
        const double z = path[i - 1].position.z;
        for (std::size_t j = i + 1; j < path.size() && path[j].position.z > z - 1e-6; ++j) {
            if (!path[j].rapid && std::abs(path[j].position.z - z) < 1e-6) {
                out.push_back({i, j, z});
                break;
            }
        }
    }
    return out;
}

// Feeding straight from a to b at z, with the moves before `upTo` cut, would
// cut nothing the cutter standing at b does not, and would stay off the walls.
bool clearLink(const cam::Toolpath& path, std::size_t upTo, double z, double ax, double ay, double bx,
               double by, double islandRadius)
{
    std::vector<Seg> walls = box(0, 0, 60, 40);
    const Seg link{ax, ay, bx, by};
    if (distanceToWalls(link, walls) < kR + 0.1 + kSpare
        || pointSegment(30, 20, link) - islandRadius < kR + 0.1 + kSpare)
        return false;
    const cam::Toolpath before(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(upTo));
    const SweptMoves swept(before, z, kR - kSpare, -1, -1, 61, 41);
    const double reach = kR + kSpare;
    for (double y = std::min(ay, by) - reach; y <= std::max(ay, by) + reach; y += kPitch) {
        for (double x = std::min(ax, bx) - reach; x <= std::max(ax, bx) + reach; x += kPitch) {
            if (pointSegment(x, y, link) > reach || std::hypot(x - bx, y - by) < kR - kSpare)
                continue;
            if (!swept.covers(x, y))
                return false;
        }
    }
    return true;
}

const Island kIslands[] = {{8.0, -5.0}, {10.0, -3.0}};

} // namespace

// Every style, both islands, both stepovers: no link goes up where it could
// have stayed down, and every drop over cut material comes down by rapid to
// 1 mm above the level's material or to the top of stock, the lower it may.
TEST(PocketLinks, StayDownThroughCutMaterialAndDropFromJustAboveIt)
{
    for (const Island& island : kIslands) {
        for (int style = 0; style < 4; ++style) {
            for (double stepover : {60.0, 70.0}) {
                SCOPED_TRACE(testing::Message() << "r" << island.r << " style " << style << " "
                                                << stepover << "%");
                auto op = islandPocket(island, style, stepover);
                cam::PocketGenerator::generate(op, cutter(2 * kR));
                const cam::Toolpath& path = op->toolpath;
                const int levels = island.depth < -4 ? 3 : 2;
                const double step = (0.5 - island.depth) / levels;
                for (const Retract& r : retracts(path)) {
                    const cam::ToolpathMove& from = path[r.up - 1];
                    const cam::ToolpathMove& to = path[r.down];
                    EXPECT_FALSE(clearLink(path, r.up, r.z, from.position.x, from.position.y,
                                           to.position.x, to.position.y, island.r))
                        << "up at move " << r.up << " though the way to move " << r.down
                        << " lies in cut material";
                    if (!gentest::isPlunge(to))
                        continue;
                    // A drop: a rapid to just above the material, but not into
                    // the stock's block, then the plunge.
                    const int k = static_cast<int>(std::lround((0.5 - r.z) / step)) - 1;
                    const double materialTop = 0.5 - k * step;
                    const cam::ToolpathMove& over = path[r.down - 1];
                    EXPECT_TRUE(gentest::isRapid(over)) << r.down;
                    EXPECT_NEAR(over.position.z, std::max(materialTop + 1.0, 0.5), 1e-9) << r.down;
                }
                // The check before posting takes any rapid down below the top of
                // stock for a rapid into the material.
                for (std::size_t i = 1; i < path.size(); ++i)
                    EXPECT_FALSE(path[i].rapid && path[i].position.z < path[i - 1].position.z
                                 && path[i].position.z < 0.5 - 1e-5)
                        << "rapid down to " << path[i].position.z << " at move " << i;
            }
        }
    }
}

// Straight plunges are a small part of the island pocket's feed time in the
// default concentric style.
TEST(PocketLinks, PlungesAreASmallPartOfTheFeedTime)
{
    for (const Island& island : kIslands) {
        for (double stepover : {60.0, 70.0}) {
            SCOPED_TRACE(testing::Message() << "r" << island.r << " " << stepover << "%");
            auto op = islandPocket(island, 0, stepover);
            cam::PocketGenerator::generate(op, cutter(2 * kR));
            const FeedTimes t = feedTimes(op->toolpath);
            EXPECT_LT(t.plunge, 0.08 * t.total) << t.plunge << " s of " << t.total << " s";
        }
    }
}
