/*
 * Checks the rule that tells whether a line is a chamfer between two lines of a profile. The rule
 * exists twice: as a function that takes the whole entity list, and as an index built once from
 * that list and then asked line by line. Hand-made cases pin down the rule for both, then random
 * profiles compare them, with the function as the reference.
 */
#include "tools/dimension/profilechamfer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

TEST(ProfileChamfer, Cases)
{
    // A chamfer is slanted, with one end on the end of a horizontal line and the other on the end
    // of a vertical one. Equal legs aren't needed: (47, 0) to (50, 4) has legs of 3 and 4. Ends
    // may miss each other by 5e-6 but not by 1e-4.
    const struct {
        const char* name;
        geom::Line candidate;
        std::vector<geom::Entity> neighbours;
        bool chamfer;
    } cases[] = {
        {"45 degrees", line(48, 0, 50, 2), {line(0, 0, 48, 0), line(50, 2, 50, 30)}, true},
        {"reversed ends", line(50, 2, 48, 0), {line(50, 30, 50, 2), line(48, 0, 0, 0)}, true},
        {"unequal legs", line(47, 0, 50, 4), {line(0, 0, 47, 0), line(50, 4, 50, 30)}, true},
        {"two horizontals", line(48, 0, 50, 2), {line(0, 0, 48, 0), line(50, 2, 80, 2)}, false},
        {"two verticals", line(48, 0, 50, 2), {line(48, -10, 48, 0), line(50, 2, 50, 30)}, false},
        {"one neighbour", line(48, 0, 50, 2), {line(0, 0, 48, 0)}, false},
        {"touching inside a line", line(48, 0, 50, 2), {line(0, 0, 60, 0), line(50, 2, 50, 30)}, false},
        {"gap of 5e-6", line(48, 0, 50, 2), {line(0, 0, 48 - 5e-6, 0), line(50, 2 + 5e-6, 50, 30)}, true},
        {"gap of 1e-4", line(48, 0, 50, 2), {line(0, 0, 48 - 1e-4, 0), line(50, 2, 50, 30)}, false},
        {"x extent 1e-5", line(0, 0, 1e-5, 2), {line(-10, 0, 0, 0), line(1e-5, 2, 1e-5, 30)}, false},
        {"y extent 1e-5", line(0, 0, 2, 1e-5), {line(-10, 0, 0, 0), line(2, 1e-5, 2, 30)}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drafting::isProfileChamfer(c.candidate, c.neighbours), c.chamfer) << c.name;
        EXPECT_EQ(drafting::ProfileChamferIndex(c.neighbours).isChamfer(c.candidate), c.chamfer) << c.name;
    }
}

// Ends on a coarse grid with small jitter around the tolerance, so that
// touching, near misses and cell borders all occur.
TEST(ProfileChamfer, IndexAnswersAsTheFullScan)
{
    // The fixed seed makes the engine give the same sequence in each run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grid(0, 6);
    std::uniform_int_distribution<int> pick(0, 3);
    const double jitters[] = {0.0, 4e-6, 9.9e-6, 1.1e-5, 5e-5, 1e-4};
    std::uniform_int_distribution<int> jitter(0, 5);
    int chamfers = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<geom::Entity> profile;
        const auto point = [&] {
            const double j = pick(random) == 0 ? jitters[jitter(random)] : 0.0;
            // Grid nodes are 7e-4 apart and the jitter is at most 1e-4, so only points from the
            // same node can touch.
            return geom::Point(grid(random) * 1e-4 * 7 + j, grid(random) * 1e-4 * 7 - j, 0);
        };
        for (int i = 0; i < 60; ++i) {
            geom::Point a = point();
            geom::Point b = point();
            // A quarter of the lines become horizontal, some of them tilted by 5e-6, and a quarter
            // vertical; the rest keep random ends and supply the candidates.
            switch (pick(random)) {
            case 0:
                b.y = a.y + (pick(random) == 0 ? 5e-6 : 0.0);
                break;
            case 1:
                b.x = a.x;
                break;
            default:
                break;
            }
            profile.push_back(geom::Line(a, b));
            // Adds entities that aren't lines, which both forms must pass over.
            if (i % 10 == 0)
                profile.push_back(geom::Point(a.x, a.y, 0));
        }
        const drafting::ProfileChamferIndex index(profile);
        for (const geom::Entity& entity : profile)
            if (const auto* l = std::get_if<geom::Line>(&entity)) {
                const bool expected = drafting::isProfileChamfer(*l, profile);
                chamfers += expected;
                ASSERT_EQ(index.isChamfer(*l), expected) << round;
            }
    }
    EXPECT_GT(chamfers, 20) << "the profiles must hold chamfers for the comparison to mean something";
}

} // namespace
