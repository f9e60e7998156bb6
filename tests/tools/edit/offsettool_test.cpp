/*
 * Takes the offset tool through its steps: Select, then PickSide, then Adjust, where Apply commits
 * and returns to Select. Selection lives as a flag on the entities themselves, so tests either
 * pick through the tool or set the flags before starting it, which skips straight to PickSide. The
 * tests compare the entity list, the undo steps and the prompts afterwards, for copies as well as
 * for in-place offsets.
 */
#include "tools/edit/offsettool.h"

#include <QSignalSpy>

#include "cam/model/operations.h"
#include "tests/tools/edit/edittoolfixture.h"

namespace {

using namespace edittest;

class OffsetToolTest : public EditToolTest {
protected:
    // (20,20)-(120,20)-(120,70)-(20,70) as four lines.
    std::vector<geom::Entity> rectangle()
    {
        return {line(20, 20, 120, 20), line(120, 20, 120, 70), line(120, 70, 20, 70), line(20, 70, 20, 20)};
    }
    void selectAll()
    {
        for (geom::Entity& e : entities())
            std::visit([](auto& v) { v.selected = true; }, e);
    }
    // Compares start and end in order, so a line with the right place but reversed direction
    // fails.
    bool lineIs(std::size_t i, double x1, double y1, double x2, double y2)
    {
        const auto& l = at<geom::Line>(i);
        return l.start.distanceTo3D(geom::Point(x1, y1, 0)) < 1e-6 && l.end.distanceTo3D(geom::Point(x2, y2, 0)) < 1e-6;
    }
};

TEST_F(OffsetToolTest, AWindowAcceptASideAndApplyAddTheOffsetCopies)
{
    entities() = rectangle();
    auto* tool = start<OffsetTool>(Tool_Offset);
    EXPECT_TRUE(panelShows("<font color='#8a909d'>Select entities on canvas to offset.</font>"));
    press(geom::Point(10, 10, 0));
    move(geom::Point(130, 80, 0));
    release(geom::Point(130, 80, 0));
    EXPECT_TRUE(panelShows("Selected: <b>4</b> entities"));
    clickButton(QStringLiteral("\u2714 Accept Selection"));
    EXPECT_EQ(tool->step(), OffsetTool::PickSide);
    // The point lies below the rectangle and so picks the outside. It only chooses the side: it is
    // 15 from the edge at y = 20, yet the copies come out at the tool's distance of 10, with that
    // edge at y = 10.
    move(geom::Point(70, 5, 0));
    EXPECT_EQ(tool->getPreviewEntities().size(), 4u) << "the preview follows the cursor";
    press(geom::Point(70, 5, 0));
    EXPECT_EQ(tool->step(), OffsetTool::Adjust);
    clickButton(QStringLiteral("\u2714 Apply"));

    // The sources keep indices 0 to 3 and the copies follow in the same order at 4 to 7.
    ASSERT_EQ(entities().size(), 8u);
    EXPECT_TRUE(lineIs(0, 20, 20, 120, 20));
    EXPECT_TRUE(lineIs(4, 10, 10, 130, 10));
    EXPECT_TRUE(lineIs(5, 130, 10, 130, 80));
    EXPECT_TRUE(lineIs(6, 130, 80, 10, 80));
    EXPECT_TRUE(lineIs(7, 10, 80, 10, 10));
    for (const geom::Entity& e : entities())
        EXPECT_FALSE(selected(e));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(tool->step(), OffsetTool::Select);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    EXPECT_TRUE(panelShows("<font color='#8a909d'>Select entities on canvas to offset.</font>"));
}

// Either every chain is offset or none: a box, no change, the step kept.
TEST_F(OffsetToolTest, AnOffsetThatFailsForOneChainChangesNothing)
{
    struct Case {
        const char* name;
        std::vector<geom::Entity> extra;
        double distance;
        std::size_t previewed;
    };
    // The rectangle is 50 high, so 30 inwards from both long sides leaves nothing. In the second
    // case a circle of radius 5 cannot shrink by 10, but the four sides and the single line can be
    // offset, which gives the 5 previewed entities.
    const std::vector<Case> cases = {
        {"too deep inside the rectangle", {}, 30.0, 0},
        {"a circle that vanishes beside two chains that work",
         {geom::Circle(geom::Point(70, 45, 0), 5, kZ, kX), line(150, 20, 150, 70)},
         10.0,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entities() = rectangle();
        entities().insert(entities().end(), c.extra.begin(), c.extra.end());
        selectAll();
        // The log is shared by both rounds, so it is emptied to let the check for exactly one
        // prompt hold in each.
        prompts.clear();
        auto* tool = start<OffsetTool>(Tool_Offset);
        ASSERT_EQ(tool->step(), OffsetTool::PickSide) << "a selection made before counts as accepted";
        tool->setOffsetDistance(c.distance);
        // This is the centre of both the rectangle and the circle, so the side picked is the
        // inside of each.
        click(geom::Point(70, 45, 0));
        EXPECT_EQ(tool->getPreviewEntities().size(), c.previewed);
        const std::size_t before = entities().size();
        // Apply must refuse even when part of the selection has a valid preview.
        tool->applyOffset();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].title, "Invalid Offset");
        EXPECT_EQ(prompts[0].text, "The offset distance is too large for the selected geometry.");
        EXPECT_EQ(entities().size(), before);
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(tool->step(), OffsetTool::Adjust);
        EXPECT_TRUE(selected(entities()[0]));
    }
}

TEST_F(OffsetToolTest, InPlaceReplacesTheSelectionAtTheEndAndMarksItsOperationStale)
{
    entities() = rectangle();
    // An unselected line at the front must survive at index 0, with the four replacements behind
    // it at 1 to 4.
    entities().insert(entities().begin(), line(-100, -100, -90, -100));
    auto contour = std::make_shared<cam::ContourOperation>();
    geom::GeometryChain chain;
    for (std::size_t i = 1; i < 5; ++i)
        chain.elements.push_back(geom::ChainElement{entities()[i]});
    chain.isClosed = true;
    contour->chains.push_back(chain);
    contour->isDirty = false;
    // The operation is built on the same four lines that are selected next and starts clean, so
    // the dirty flag seen later can only come from the offset.
    canvas.addCamOperation(contour);
    for (std::size_t i = 1; i < 5; ++i)
        std::visit([](auto& v) { v.selected = true; }, entities()[i]);

    auto* tool = start<OffsetTool>(Tool_Offset);
    click(geom::Point(70, 5, 0));
    // The tool starts in copy mode, and this button turns that off.
    clickButton(QStringLiteral("Offset (in place)"));
    EXPECT_FALSE(tool->copyMode());
    clickButton(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 5u);
    EXPECT_TRUE(lineIs(0, -100, -100, -90, -100));
    EXPECT_TRUE(lineIs(1, 10, 10, 130, 10));
    EXPECT_TRUE(lineIs(4, 10, 80, 10, 10));
    EXPECT_TRUE(contour->isDirty);
    EXPECT_EQ(steps(), 1);
    undo();
    EXPECT_EQ(entities().size(), 5u);
    EXPECT_TRUE(lineIs(1, 20, 20, 120, 20));
}

// An undo between the pick and the apply flags other entities: in place
// would erase those, so nothing is applied and the selection is taken anew.
TEST_F(OffsetToolTest, InPlaceAfterTheFlagsChangedAppliesNothing)
{
    entities() = rectangle();
    entities().push_back(line(150, 20, 150, 70));
    std::get<geom::Line>(entities()[4]).selected = true;
    // The saved state has only the fifth line flagged. The flags are then swapped to the
    // rectangle, so the undo below brings back the fifth line as the selection in place of the
    // four that were picked.
    canvas.pushUndoState();
    std::get<geom::Line>(entities()[4]).selected = false;
    for (std::size_t i = 0; i < 4; ++i)
        std::visit([](auto& v) { v.selected = true; }, entities()[i]);
    auto* tool = start<OffsetTool>(Tool_Offset);
    tool->setCopyMode(false);
    click(geom::Point(70, 5, 0));
    undo();
    // Taken after the undo, so the comparison covers only what the apply does.
    const std::vector<geom::Entity> before = entities();
    tool->applyOffset();
    ASSERT_EQ(entities().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(geom::areEntitiesEqual(entities()[i], before[i])) << i;
    // The tool now holds the one line that the undo flagged again.
    EXPECT_EQ(tool->selectedEntities().size(), 1u);
    // The undo used up the only saved state, so anything left to undo would have come from the
    // refused apply.
    EXPECT_FALSE(canvas.canUndo()) << "no step was pushed";
}

TEST_F(OffsetToolTest, FinishInTheSideStepAppliesAtTheLastSidePoint)
{
    entities() = rectangle();
    selectAll();
    auto* tool = start<OffsetTool>(Tool_Offset);
    QSignalSpy finished(tool, &ToolBase::toolFinished);
    // No click follows: the move alone gives Finish the side to use.
    move(geom::Point(70, 5, 0));
    clickButton(QStringLiteral("\u2714 Finish"));
    ASSERT_EQ(entities().size(), 8u);
    EXPECT_TRUE(lineIs(4, 10, 10, 130, 10));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(OffsetToolTest, AClickFlipsEveryEntityItHits)
{
    entities() = {line(0, 0, 40, 0), line(20, -20, 20, 20)};
    auto* tool = start<OffsetTool>(Tool_Offset);
    ASSERT_EQ(tool->step(), OffsetTool::Select);
    // The point is 1 away from both crossing lines and selects both. The next press, at (30, 1),
    // is still 1 from the horizontal line but 10 from the vertical one, so it clears only the
    // horizontal line.
    press(geom::Point(21, 1, 0));
    EXPECT_TRUE(selected(entities()[0]));
    EXPECT_TRUE(selected(entities()[1]));
    press(geom::Point(30, 1, 0));
    EXPECT_FALSE(selected(entities()[0]));
    EXPECT_TRUE(panelShows("Selected: <b>1</b> entity"));
}

} // namespace
