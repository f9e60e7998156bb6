/*
 * Runs the flowcut generator on a 20 mm cube and reads the resulting moves back. The fixture gives
 * each test a new operation with a 12 mm reference and a 6 mm cutter, which puts the passes 6 and
 * 3 mm outside the walls. Plunge moves serve as the markers that split a toolpath into passes and
 * levels. The remaining tests cover what a run leaves in toolpath and isDirty when the band is
 * empty, the input is unusable, or the run is refused or cancelled.
 */
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cam/generation3d/flowcutgenerator.h"

using cam::FlowcutGenerator;
using cam::FlowcutOperation;
using cam::ToolpathMove;

namespace {

// Distance from (x, y) to the square [-10, 10]^2 (0 inside).
double distanceToBox(double x, double y)
{
    // Each axis gives how far the point lies beyond its side, or 0 within it. (13, 14) gives 3 and
    // 4, so the distance is 5; past a corner, equal distances form an arc.
    const double dx = std::max(std::abs(x) - 10.0, 0.0);
    const double dy = std::max(std::abs(y) - 10.0, 0.0);
    return std::hypot(dx, dy);
}

class FlowcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Takes the stream printer off the process-wide messenger, which keeps the kernel's
        // messages out of the test output.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        part = BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, 0), gp_Pnt(10, 10, 20)).Shape();
        op = std::make_shared<FlowcutOperation>();
        op->referenceToolDiameter = 12.0;
        op->stockToLeave = 0.0;
        op->topOfStock = 10.0;
        op->depth = 8.8;
        op->feedHeight = 12.0;
        op->clearanceHeight = 50.0;
        op->retractHeight = 25.0;
        cutter = std::make_shared<cam::EndMill>();
        cutter->diameter = 6.0;
    }

    TopoDS_Shape part;
    std::shared_ptr<FlowcutOperation> op;
    std::shared_ptr<cam::Tool> cutter;
};

struct Pass {
    double z = 0.0;
    std::vector<ToolpathMove> cut; // plunge and the moves at the level
};

} // namespace

TEST_F(FlowcutTest, BoxPartGivesTwoClosedBandPassesPerLevel)
{
    FlowcutGenerator::generate(op, cutter, part);
    const auto& tp = op->toolpath;
    ASSERT_FALSE(tp.empty());
    EXPECT_FALSE(op->isDirty);

    // Split into passes at each plunge.
    std::vector<Pass> passes;
    std::vector<std::size_t> plungeAt;
    for (std::size_t i = 0; i < tp.size(); ++i) {
        if (tp[i].isPlunge) {
            plungeAt.push_back(i);
            passes.push_back({tp[i].position.z, {}});
        }
        // The plunge ends on the level, so it becomes the first vertex of its pass. Exact
        // comparison serves here because a pass repeats one stored height; the feed to z 12 and
        // the rapids drop out.
        if (!passes.empty() && !tp[i].rapid && tp[i].position.z == passes.back().z)
            passes.back().cut.push_back(tp[i]);
    }
    ASSERT_EQ(passes.size(), 8u);
    const double levels[] = {10.0, 9.5, 9.0, 8.8};
    // Two passes share a level, so i / 2 maps passes 2 and 3 to 9.5. The step is 0.5, and the last
    // level is the depth 8.8 itself, 0.2 below 9.0.
    for (std::size_t i = 0; i < passes.size(); ++i)
        EXPECT_NEAR(passes[i].z, levels[i / 2], 1e-9) << "pass " << i;

    for (std::size_t p = 0; p < passes.size(); ++p) {
        const auto& cut = passes[p].cut;
        ASSERT_GE(cut.size(), 3u);
        // Every pass ends back on its first vertex.
        EXPECT_DOUBLE_EQ(cut.back().position.x, cut.front().position.x);
        EXPECT_DOUBLE_EQ(cut.back().position.y, cut.front().position.y);
        // All of one pass's vertices lie on one outline, 6 or 3 mm from the box.
        const double d0 = distanceToBox(cut.front().position.x, cut.front().position.y);
        // Takes whichever outline the first vertex is nearer to, so the order of the two within a
        // level is left open.
        const double target = std::abs(d0 - 6.0) < std::abs(d0 - 3.0) ? 6.0 : 3.0;
        for (const auto& m : cut)
            EXPECT_NEAR(distanceToBox(m.position.x, m.position.y), target, 0.01);
    }

    // Entries: the first from clearance, later ones over two retract rapids.
    const std::size_t first = plungeAt[0];
    ASSERT_EQ(first, 2u);
    EXPECT_TRUE(tp[0].rapid);
    EXPECT_DOUBLE_EQ(tp[0].position.z, 50.0);
    EXPECT_FALSE(tp[1].rapid);
    EXPECT_DOUBLE_EQ(tp[1].position.z, 12.0);
    // Looks back from the plunge at i: two rapids at the retract height 25, a feed down to 12,
    // then the plunge straight below it.
    for (std::size_t k = 1; k < plungeAt.size(); ++k) {
        const std::size_t i = plungeAt[k];
        EXPECT_TRUE(tp[i - 3].rapid && tp[i - 2].rapid);
        EXPECT_DOUBLE_EQ(tp[i - 3].position.z, 25.0);
        EXPECT_DOUBLE_EQ(tp[i - 2].position.z, 25.0);
        EXPECT_FALSE(tp[i - 1].rapid);
        EXPECT_DOUBLE_EQ(tp[i - 1].position.z, 12.0);
        EXPECT_DOUBLE_EQ(tp[i].position.x, tp[i - 1].position.x);
    }
    EXPECT_TRUE(tp.back().rapid);
    EXPECT_DOUBLE_EQ(tp.back().position.z, 50.0);
    // One rapid at clearance opens the program and one closes it; the links between passes stay at
    // the retract height.
    EXPECT_EQ(std::count_if(tp.begin(), tp.end(),
                            [](const ToolpathMove& m) { return m.rapid && m.position.z == 50.0; }),
              2);
}

TEST_F(FlowcutTest, LevelsFollowTheStepAndTheLastLevelRule)
{
    struct Case {
        double top, depth;
        std::vector<double> levels;
    };
    // From 10 to 8.995 the levels stop at 9.0, because the 0.005 left over earns no level of its
    // own. The 0.2 left over at 8.8 does.
    const Case cases[] = {
        {10.0, 8.995, {10.0, 9.5, 9.0}},
        {8.8, 10.0, {10.0, 9.5, 9.0, 8.8}}, // either order
        {25.0, 19.0, {20.0, 19.5, 19.0}},    // levels above the part are not visited
    };
    for (const auto& c : cases) {
        op->topOfStock = c.top;
        op->depth = c.depth;
        FlowcutGenerator::generate(op, cutter, part);
        // Neighbouring plunges at the same height are folded into one, as a level has two passes.
        std::vector<double> got;
        for (const auto& m : op->toolpath)
            if (m.isPlunge && (got.empty() || got.back() != m.position.z))
                got.push_back(m.position.z);
        ASSERT_EQ(got.size(), c.levels.size()) << c.top << " " << c.depth;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.levels[i], 1e-9);
    }
}

TEST_F(FlowcutTest, EmptyBandStaysDirtyAndBadInputLeavesOrRefuses)
{
    // A reference cutter no larger than this one leaves no band.
    op->referenceToolDiameter = 6.0;
    FlowcutGenerator::generate(op, cutter, part);
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);

    // A reference of 0.1 or less means twice this cutter's radius.
    op->referenceToolDiameter = 0.1;
    FlowcutGenerator::generate(op, cutter, part);
    EXPECT_FALSE(op->toolpath.empty());
    EXPECT_FALSE(op->isDirty);

    // Unusable cutter or part: nothing changes.
    const auto before = op->toolpath.size();
    cutter->diameter = 0.0;
    FlowcutGenerator::generate(op, cutter, part);
    EXPECT_EQ(op->toolpath.size(), before);
    EXPECT_FALSE(op->isDirty);
    cutter->diameter = 6.0;
    FlowcutGenerator::generate(op, cutter, TopoDS_Shape());
    EXPECT_EQ(op->toolpath.size(), before);

    struct Bad {
        double FlowcutOperation::*field;
        double value;
        const char* text;
    };
    const Bad bad[] = {
        {&FlowcutOperation::topOfStock, NAN, "Flowcut parameters must be finite numbers."},
        {&FlowcutOperation::stockToLeave, INFINITY, "Flowcut parameters must be finite numbers."},
        {&FlowcutOperation::referenceToolDiameter, NAN, "Flowcut parameters must be finite numbers."},
        {&FlowcutOperation::depth, -1e9, "Flowcut exceeds the generation limits; reduce the height range."},
    };
    for (const auto& b : bad) {
        // The copy starts with a filled toolpath and isDirty false, so the checks after the
        // refusal show that a throwing run clears the path and sets the flag.
        auto copy = std::make_shared<FlowcutOperation>(*op);
        (*copy).*(b.field) = b.value;
        try {
            FlowcutGenerator::generate(copy, cutter, part);
            // Reached when generate returns normally; without it a missing exception would go
            // unnoticed.
            ADD_FAILURE() << "no refusal for " << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), b.text);
        }
        EXPECT_TRUE(copy->toolpath.empty());
        EXPECT_TRUE(copy->isDirty);
    }
}

TEST_F(FlowcutTest, CancelThrowsAndKeepsNoPartialToolpath)
{
    int calls = 0;
    try {
        // The callback returns true twice and false on its third call, so the stop comes after the
        // work has begun.
        FlowcutGenerator::generate(op, cutter, part, [&] { return ++calls < 3; });
        ADD_FAILURE() << "no stop";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Generation cancelled; no partial toolpath was retained.");
    }
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);

    // The same operation can be generated again after a stop.
    FlowcutGenerator::generate(op, cutter, part, [] { return true; });
    EXPECT_FALSE(op->toolpath.empty());
}
