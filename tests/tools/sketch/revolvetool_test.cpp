/*
 * Takes the revolve tool from picking a profile to a finished solid and checks the cases in which
 * no solid may appear. Clicks collect the profile, Return moves on to the axis phase, a click
 * picks the axis line, and Apply builds the body. Success adds one solid in one undo step and
 * returns to the select tool. A refusal or a cancelled build leaves the drawing as it was and the
 * tool active with its picks, so Apply can be tried again.
 */
#include "tools/sketch/revolvetool.h"
#include "tests/app/promptlog.h"
#include "tests/tools/sketch/heldrun.h"
#include "tests/tools/sketch/solidtoolfixture.h"

#include <gtest/gtest.h>


namespace {

// The buttons are found by their full label, check mark included.
const QString kApply = QStringLiteral("\u2714 Apply Revolve");

// The rectangle (10,0)-(20,5) beside two lines along Y (x = 0 and x = -5)
// and a circle.
class RevolveToolTest : public sketchtest::SolidToolTest {
protected:
    void SetUp() override
    {
        // The order fixes the entity indices: the rectangle's four sides come first, so the line
        // at x = 0 is entity 4.
        SolidToolTest::SetUp();
        drawRectangle(10, 0, 20, 5);
        canvas.addEntities({geom::Line(geom::Point(0, -5, 0), geom::Point(0, 10, 0)),
                            geom::Line(geom::Point(-5, -5, 0), geom::Point(-5, 10, 0)),
                            geom::Circle(geom::Point(-12, 0, 0), 2.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0))});
        tool = install<RevolveTool>(Tool_Revolve);
        ASSERT_NE(tool, nullptr);
    }
    // Clicks the middle of each side, away from the corners where two sides meet.
    void pickProfile()
    {
        click(15, 0);
        click(20, 2.5);
        click(15, 5);
        click(10, 2.5);
    }
    RevolveTool* tool = nullptr;
};

TEST_F(RevolveToolTest, PhasesProfileThenAxisLinesOnly)
{
    PromptLog prompts;
    pressReturn();
    EXPECT_EQ(tool->phase(), RevolveTool::PickProfile) << "Return with an empty profile stays";
    pickProfile();
    ASSERT_EQ(tool->profile().size(), 4u);
    clickButton(kApply);
    EXPECT_TRUE(canvas.getImportedSolids().empty()) << "apply before an axis does nothing";
    EXPECT_TRUE(prompts.requests.empty());

    pressReturn();
    ASSERT_EQ(tool->phase(), RevolveTool::PickAxis);
    // The circle around (-12, 0) has a radius of 2, so this point lies on it; -1 means that
    // nothing there is offered as an axis.
    moveTo(-10, 0); // on the circle
    EXPECT_EQ(tool->hoveredEntity(), -1);
    click(-10, 0);
    EXPECT_FALSE(tool->hasAxis());
    click(-5, 2);
    ASSERT_TRUE(tool->hasAxis());
    EXPECT_DOUBLE_EQ(tool->axis().start.x, -5.0);
    click(0, 2);
    EXPECT_DOUBLE_EQ(tool->axis().start.x, 0.0) << "a second line replaces the axis";
    EXPECT_EQ(tool->profile().size(), 4u) << "the profile is fixed in phase 1";
    EXPECT_FALSE(isSelected(entities()[4])) << "the axis is not selected";
}

TEST_F(RevolveToolTest, FullFlowAddsOneRingAsOneUndoStep)
{
    pickProfile();
    pressReturn();
    click(0, 2);
    const int before = steps();
    clickButton(kApply);
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    const ImportedSolidBody& body = canvas.getImportedSolids()[0];
    EXPECT_EQ(body.name, "Revolve");
    EXPECT_EQ(body.level, 1);
    // A ring from radius 10 to 20 with a height of 5: pi * (400 - 100) * 5 = 4712.389.
    EXPECT_NEAR(volume(body.shape), 4712.389, 1e-3);
    EXPECT_EQ(steps(), before + 1);
    // The switch of tools waits for the event loop, so the tool pointer must not be used after
    // this call.
    EXPECT_EQ(toolAfterNextTurn(), Tool_Select);
    canvas.undo();
    EXPECT_TRUE(canvas.getImportedSolids().empty());
}

TEST_F(RevolveToolTest, AxisThroughTheProfileIsRefusedAndKept)
{
    // x = 15 runs through the middle of the rectangle, which spans 10 to 20.
    canvas.addEntities({geom::Line(geom::Point(15, -5, 0), geom::Point(15, 10, 0))});
    PromptLog prompts;
    pickProfile();
    pressReturn();
    // Picks the line below the rectangle, where no side of the profile is near.
    click(15, -3);
    ASSERT_TRUE(tool->hasAxis());
    clickButton(kApply);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Revolve");
    EXPECT_EQ(prompts.requests[0].text,
              "The axis line crosses the profile. Pick an axis beside the profile or along one of its edges.");
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_EQ(toolAfterNextTurn(), Tool_Revolve);
    EXPECT_EQ(tool->phase(), RevolveTool::PickAxis);

    // The profile is still held, so a new axis is all that the second attempt needs.
    click(0, 2);
    clickButton(kApply);
    EXPECT_EQ(canvas.getImportedSolids().size(), 1u);
}

TEST_F(RevolveToolTest, LongBuildKeepsTheWindowLiveAndCancelKeepsTheDrawing)
{
    PromptLog prompts;
    pickProfile();
    pressReturn();
    click(0, 2);
    const int before = steps();
    {
        // The braces end the held run before the results are checked.
        sketchtest::HeldRun run(/*cancel=*/true);
        clickButton(kApply);
        EXPECT_GT(run.ticks, 0) << "the GUI thread's timer ticked during the build";
        EXPECT_TRUE(run.dialogSeen);
    }
    EXPECT_TRUE(canvas.getImportedSolids().empty()) << "Cancel drops the result";
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(prompts.requests.empty());
    EXPECT_EQ(toolAfterNextTurn(), Tool_Revolve);
    EXPECT_TRUE(tool->hasAxis());

    {
        // The profile and axis survived the cancel, so Apply works without new picks. This time
        // the build may finish.
        sketchtest::HeldRun run(/*cancel=*/false);
        clickButton(kApply);
        EXPECT_TRUE(run.dialogSeen);
    }
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_NEAR(volume(canvas.getImportedSolids()[0].shape), 4712.389, 1e-3);
    // Counted from before both runs, so the cancelled one has left no step behind.
    EXPECT_EQ(steps(), before + 1);
}

} // namespace
