/*
 * Drives the extrude tool through simulated clicks, typed distances and its apply button, then
 * checks the bodies, undo steps, selection and prompts that come out. Each test starts from a 20
 * by 10 rectangle of four lines with the tool freshly installed. Clicks build the profile, the
 * button turns it into a solid, and the result shows in the canvas and its document. The last test
 * also holds the build on its background thread, once to cancel it and once to let it finish.
 */
#include "tools/sketch/extrudetool.h"
#include "tests/app/promptlog.h"
#include "tests/tools/sketch/heldrun.h"
#include "tests/tools/sketch/solidtoolfixture.h"
#include "ui/calculatorspinbox.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUndoStack>

namespace {

const QString kApply = QStringLiteral("\u2714 Apply Extrude");

class ExtrudeToolTest : public sketchtest::SolidToolTest {
protected:
    void SetUp() override
    {
        SolidToolTest::SetUp();
        drawRectangle(0, 0, 20, 10);
        tool = install<ExtrudeTool>(Tool_Extrude);
        ASSERT_NE(tool, nullptr);
    }
    void pickRectangle()
    {
        // Each click hits the middle of one edge, at least 5 units from a corner, so no
        // neighbouring edge is within reach. A click toggles its edge, so a second call would
        // empty the profile again.
        click(10, 0);
        click(20, 5);
        click(10, 10);
        click(0, 5);
    }
    ExtrudeTool* tool = nullptr;
};

TEST_F(ExtrudeToolTest, HoversWithinFifteenPixelsOnVisibleLevelsOnly)
{
    // 1.4 and 1.6 units below the bottom edge lie either side of the limit; fifteen pixels falling
    // between them fits ten pixels to the unit.
    moveTo(10, -1.4);
    EXPECT_EQ(tool->hoveredEntity(), 0);
    EXPECT_EQ(canvas.getHoveredEntity(), 0);
    moveTo(10, -1.6);
    EXPECT_EQ(tool->hoveredEntity(), -1);

    // A line on a hidden level right under the cursor is never hovered.
    geom::LevelsManager::instance()->addLevel(4, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(4, false);
    geom::Line hidden(geom::Point(0, -5, 0), geom::Point(20, -5, 0));
    hidden.level = 4;
    entities().push_back(hidden);
    moveTo(10, -5);
    EXPECT_EQ(tool->hoveredEntity(), -1);
    click(10, -5);
    EXPECT_TRUE(tool->profile().empty());

    // A second click takes an entity out of the profile again.
    click(10, 0);
    ASSERT_EQ(tool->profile().size(), 1u);
    click(10, 0);
    EXPECT_TRUE(tool->profile().empty());
    EXPECT_EQ(selectedCount(), 0);
}

TEST_F(ExtrudeToolTest, ApplyAddsOneBodyAsOneUndoStep)
{
    pickRectangle();
    ASSERT_EQ(tool->profile().size(), 4u);
    // Counted after the picks, so the difference below is the apply alone.
    const int before = steps();
    clickButton(kApply);

    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    const ImportedSolidBody& body = canvas.getImportedSolids()[0];
    EXPECT_EQ(body.name, "Extrusion");
    EXPECT_EQ(body.level, 1) << "bodies stay on level 1 whatever level is active";
    // The 20 x 10 base times the distance of 10 that the tool starts with gives 2000.
    EXPECT_NEAR(volume(body.shape), 2000.0, 1e-6);
    ASSERT_EQ(body.features.size(), 1u);
    EXPECT_EQ(body.features[0].kind, 0);
    EXPECT_DOUBLE_EQ(body.features[0].distance, 10.0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(toolAfterNextTurn(), Tool_Select);
    EXPECT_EQ(selectedCount(), 4) << "the profile stays selected";

    canvas.undo();
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_EQ(entities().size(), 4u);
    canvas.redo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_NEAR(volume(canvas.getImportedSolids()[0].shape), 2000.0, 1e-6);
}

TEST_F(ExtrudeToolTest, UndoAfterSaveKeepsTheUnsavedBodyMarked)
{
    QTemporaryDir dir;
    const auto document = canvas.getDocument();
    ASSERT_TRUE(document->saveToFile(dir.filePath("part.zorpa")));
    ASSERT_FALSE(document->isModified());
    pickRectangle();
    clickButton(kApply);
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    // The state pushed here holds the body but not yet the line, so the first undo takes back the
    // line alone and leaves a body the saved file lacks. The second undo returns to the saved
    // state, and the document counts as unmodified again.
    canvas.pushUndoState();
    canvas.addEntity(geom::Line(geom::Point(0, 20, 0), geom::Point(10, 20, 0)));

    canvas.undo();
    EXPECT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_TRUE(document->isModified());
    canvas.undo();
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_FALSE(document->isModified());
}

TEST_F(ExtrudeToolTest, RefusedApplyExplainsAndKeepsTheTool)
{
    PromptLog prompts;
    clickButton(kApply);
    EXPECT_TRUE(prompts.requests.empty()) << "an empty profile does nothing, silently";

    pickRectangle();
    type(field<ui::CalculatorDoubleSpinBox>(0), 0.0);
    const int before = steps();
    clickButton(kApply);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(prompts.requests[0].title, "Extrude");
    EXPECT_EQ(prompts.requests[0].text, "Enter an extrude distance other than 0.");
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(toolAfterNextTurn(), Tool_Extrude);
    EXPECT_EQ(tool->profile().size(), 4u);

    // Changing the distance and applying again works.
    type(field<ui::CalculatorDoubleSpinBox>(0), -5.0);
    clickButton(kApply);
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    // 20 x 10 x 5 is 1000: a negative distance still gives a positive volume.
    EXPECT_NEAR(volume(canvas.getImportedSolids()[0].shape), 1000.0, 1e-6);
}

TEST_F(ExtrudeToolTest, LongBuildKeepsTheWindowLiveAndCancelKeepsTheDrawing)
{
    PromptLog prompts;
    pickRectangle();
    const int before = steps();
    {
        // Cancel is clicked while the build is still held. The destructor at the closing brace
        // releases it, removes the hook and waits for the thread, so the second run starts with
        // nothing left over.
        sketchtest::HeldRun run(/*cancel=*/true);
        clickButton(kApply);
        EXPECT_GT(run.ticks, 0) << "the GUI thread's timer ticked during the build";
        EXPECT_TRUE(run.dialogSeen);
    }
    EXPECT_TRUE(canvas.getImportedSolids().empty()) << "Cancel drops the result";
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(prompts.requests.empty());
    EXPECT_EQ(toolAfterNextTurn(), Tool_Extrude);
    EXPECT_EQ(tool->profile().size(), 4u);

    // Letting the held build end adds its body as one step.
    {
        sketchtest::HeldRun run(/*cancel=*/false);
        clickButton(kApply);
        EXPECT_GT(run.ticks, 0);
        EXPECT_TRUE(run.dialogSeen);
    }
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_NEAR(volume(canvas.getImportedSolids()[0].shape), 2000.0, 1e-6);
    // The count was taken ahead of both runs, so one step in total also shows that the cancelled
    // run left none.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(toolAfterNextTurn(), Tool_Select);
}

} // namespace
