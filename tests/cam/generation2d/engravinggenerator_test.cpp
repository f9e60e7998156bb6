/*
 * Runs the engraving generator on small hand-made strokes and checks either the toolpath left in
 * the operation or the text of the error thrown. The helpers supply an operation with chains and
 * otherwise default settings, plus a default engraving tool; a test changes the fields it is
 * about, generates, then reads op->toolpath. Moves are addressed by fixed index, which relies on
 * the layout of one stroke: three rapids down, a plunge, the feeds, a rapid up. Generating again
 * replaces the previous toolpath, so one operation can serve several checks in a row.
 */
#include <gtest/gtest.h>

#include "cam/generation2d/engravinggenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;

namespace {

// An open polyline stroke through the points.
geom::GeometryChain polyline(const std::vector<geom::Point>& pts)
{
    geom::GeometryChain chain;
    // Adding 1 on the left avoids the unsigned wrap of size() - 1 for an empty list; fewer than
    // two points give a chain without elements.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        chain.elements.push_back({geom::Line(pts[i], pts[i + 1]), false});
    return chain;
}

std::shared_ptr<cam::EngravingOperation> engraving(std::vector<geom::GeometryChain> chains)
{
    auto op = std::make_shared<cam::EngravingOperation>();
    op->chains = std::move(chains);
    return op;
}

std::shared_ptr<cam::Tool> engraver()
{
    // The default spindle and feed values must pass the generator's checks, since tests that
    // expect a toolpath use this tool unchanged.
    return std::make_shared<cam::EngravingTool>();
}

} // namespace

TEST(EngravingGenerator, DepthPassesAndMoveSequence)
{
    auto op = engraving({polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})});
    op->depth = -0.5;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 0.2;
    cam::EngravingGenerator::generate(op, engraver());
    std::vector<double> plunges;
    // One stroke plunges once per depth pass, so the plunge heights are the pass depths: from Z 0
    // in steps of 0.2 they are -0.2 and -0.4, and the last step is cut short to end at -0.5.
    for (const cam::ToolpathMove& m : op->toolpath)
        if (m.isPlunge)
            plunges.push_back(m.position.z);
    ASSERT_EQ(plunges.size(), 3u);
    EXPECT_NEAR(plunges[0], -0.2, 1e-12);
    EXPECT_NEAR(plunges[1], -0.4, 1e-12);
    EXPECT_NEAR(plunges[2], -0.5, 1e-12);
    EXPECT_FALSE(op->isDirty);

    // Per pass: 3 rapids down, a plunge, one feed per further point, a rapid up.
    op->depth = -0.4;
    cam::EngravingGenerator::generate(op, engraver());
    const cam::Toolpath& p = op->toolpath;
    // Five points give 3 + 1 + 4 + 1 = 9 moves a pass, and 0.4 / 0.2 gives two passes, so 18.
    // Rounding must not add a third pass.
    ASSERT_EQ(p.size(), 18u);
    const std::vector<double> z = {10, 5, 2, -0.2, -0.2, -0.2, -0.2, -0.2, 10};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(p[i].position.z, z[i], 1e-12) << i;
    EXPECT_TRUE(gentest::isRapid(p[2]));
    EXPECT_TRUE(gentest::isPlunge(p[3]));
    EXPECT_TRUE(gentest::isFeed(p[7]));
    EXPECT_EQ(p[7].position.x, 4.0);
    EXPECT_TRUE(gentest::isRapid(p[8]));
    EXPECT_EQ(p[8].position.x, 4.0);

    // Without depth cuts one pass at the depth, whatever the step.
    op->useDepthCuts = false;
    cam::EngravingGenerator::generate(op, engraver());
    EXPECT_EQ(op->toolpath.size(), 9u);
    EXPECT_NEAR(op->toolpath[3].position.z, -0.4, 1e-12);
}

TEST(EngravingGenerator, StrokesFromChains)
{
    // Two lines meeting within 1e-6 mm make one stroke of three points.
    geom::GeometryChain joined;
    joined.elements.push_back({gentest::line(0, 0, 5, 0), false});
    joined.elements.push_back({gentest::line(5.0000005, 0, 5, 5), false});
    auto op = engraving({joined});
    cam::EngravingGenerator::generate(op, engraver());
    // The plunge lands on the first point and two feeds reach (5, 0) and (5, 5); the 0.0000005 mm
    // gap adds no move of its own.
    EXPECT_EQ(op->toolpath.size(), 3u + 1u + 2u + 1u);

    geom::GeometryChain gap;
    gap.elements.push_back({gentest::line(0, 0, 5, 0), false});
    gap.elements.push_back({gentest::line(5.01, 0, 5, 5), false});
    auto broken = engraving({gap});
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(broken, engraver()); }),
              "Disconnected chain: reselect using Window to split strokes.");
    EXPECT_TRUE(broken->toolpath.empty());
    EXPECT_TRUE(broken->isDirty);

    // A reversed element is followed from its end.
    geom::GeometryChain back;
    back.elements.push_back({gentest::line(0, 0, 5, 0), true});
    auto reversed = engraving({back});
    cam::EngravingGenerator::generate(reversed, engraver());
    EXPECT_EQ(reversed->toolpath.front().position.x, 5.0);

    // A closed circle starts and ends at the same point.
    auto round = engraving({{{{gentest::circle(0, 0, 5), false}}, true}});
    cam::EngravingGenerator::generate(round, engraver());
    const cam::Toolpath& p = round->toolpath;
    // Index 3 is the plunge at the first point and size - 2 the last feed, because the final entry
    // is the rapid up.
    EXPECT_NEAR(p[3].position.x, p[p.size() - 2].position.x, 1e-9);
    EXPECT_NEAR(p[3].position.y, p[p.size() - 2].position.y, 1e-9);
}

TEST(EngravingGenerator, OptimisedTravelStartsWithTheFirstStroke)
{
    const geom::GeometryChain far = polyline({{100, 0, 0}, {101, 0, 0}});
    const geom::GeometryChain nearA = polyline({{0, 1, 0}, {0, 2, 0}});
    const geom::GeometryChain nearB = polyline({{99, 5, 0}, {98, 5, 0}});
    auto op = engraving({far, nearA, nearB});
    op->optimizeTravel = true;
    cam::EngravingGenerator::generate(op, engraver());
    const cam::Toolpath& p = op->toolpath;
    // Two-point strokes take 6 moves, so they begin at 0, 6 and 12. From the end of far at (101,
    // 0), nearB starts about 5.4 mm away and nearA about 101 mm, so nearB is cut second although
    // it is listed last.
    ASSERT_EQ(p.size(), 18u);
    EXPECT_EQ(p[0].position.x, 100.0); // first in chain order, although farther from the origin
    EXPECT_EQ(p[6].position.x, 99.0);  // then nearest to the end of the previous stroke
    EXPECT_EQ(p[12].position.x, 0.0);
}

TEST(EngravingGenerator, Refusals)
{
    const geom::GeometryChain stroke = polyline({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(errorOf([] { cam::EngravingGenerator::generate(nullptr, engraver()); }),
              "Missing engraving operation.");
    auto op = engraving({stroke});
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(op, nullptr); }),
              "Select an engraving cutter or end mill.");
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(op, std::make_shared<cam::BullNoseMill>()); }),
              "Engraving supports engraving, chamfer, ball or flat end mills.");
    EXPECT_NO_THROW(cam::EngravingGenerator::generate(op, std::make_shared<cam::BallMill>()));

    auto slow = std::make_shared<cam::EndMill>();
    slow->plungeRate = 0.0;
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(op, slow); }),
              "Set positive spindle, cutting feed and plunge feed.");

    const std::string planes = "Engraving depth must be below Top; retract must be above Top.";
    auto flat = engraving({stroke});
    flat->depth = 0.0;
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(flat, engraver()); }), planes);
    auto low = engraving({stroke});
    low->retractHeight = 0.0;
    // Lowered together with the retract so that these two planes stay in order and only the
    // retract's relation to the top is broken.
    low->feedHeight = 0.0;
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(low, engraver()); }), planes);

    auto empty = engraving({});
    empty->compensation = 1;
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(empty, engraver()); }),
              "Select engraving strokes first.");

    // The forced contour settings stay in the operation when a later step fails.
    auto forced = engraving({stroke, geom::GeometryChain{}});
    forced->compensation = 2;
    forced->useLeadInOut = true;
    forced->stockToLeaveWalls = 1.0;
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(forced, engraver()); }),
              "Empty engraving chain.");
    EXPECT_EQ(forced->compensation, 0);
    EXPECT_FALSE(forced->useLeadInOut);
    EXPECT_EQ(forced->stockToLeaveWalls, 0.0);
    EXPECT_TRUE(forced->toolpath.empty());

    auto passes = engraving({stroke});
    passes->useDepthCuts = true;
    // 20 / 0.0011 comes to about 18,182 passes, more than the generator accepts.
    passes->maxRoughingStepDown = 0.0011;
    passes->depth = -20.0;
    EXPECT_EQ(errorOf([&] { cam::EngravingGenerator::generate(passes, engraver()); }),
              "Too many engraving depth passes.");
}
