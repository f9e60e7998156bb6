/*
 * Tests the two ways the delete tool removes entities. A press on a hovered entity deletes it at
 * once, while a press in empty space starts a window whose release selects what it encloses; the
 * panel's button or Enter then deletes that selection. Each deletion is a single undo step.
 * Deleting shifts the later indices down, so a remembered hover has to be dropped or checked again
 * before the next press.
 */
#include "tools/edit/deletetool.h"

#include "tests/tools/edit/edittoolfixture.h"

namespace {

using namespace edittest;

class DeleteToolTest : public EditToolTest {
protected:
    // Three lines at y = 20, 40 and 60 from x 20 to 60.
    void threeLines()
    {
        entities() = {line(20, 20, 60, 20), line(20, 40, 60, 40), line(20, 60, 60, 60)};
    }
};

TEST_F(DeleteToolTest, AClickDeletesTheHoveredEntityInOneStep)
{
    threeLines();
    auto* tool = start<DeleteTool>(Tool_Delete);
    // Two millimetres above the line at y = 40 and 18 from the next one, so only index 1 is in
    // reach.
    move(geom::Point(40, 42, 0));
    ASSERT_EQ(tool->hoveredIndex(), 1);
    ASSERT_EQ(tool->getPreviewEntities().size(), 1u);
    EXPECT_EQ(tool->getPreviewColor(), static_cast<Quantity_NameOfColor>(407));
    press(geom::Point(40, 42, 0));
    ASSERT_EQ(entities().size(), 2u);
    // The line at y = 60 has moved up into the freed index, which shows that the middle line is
    // the one that went.
    EXPECT_DOUBLE_EQ(at<geom::Line>(1).start.y, 60);
    EXPECT_EQ(steps(), 1);
    undo();
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_DOUBLE_EQ(at<geom::Line>(1).start.y, 40) << "back at its index";
}

TEST_F(DeleteToolTest, EveryKindIsHoveredAndDeleted)
{
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(10, 10, 0), geom::Point(20, 0, 0),
                            geom::Point(30, 10, 0)};
    // One span with multiplicity 4 at both ends makes a clamped cubic over the four control
    // points. The curve therefore starts exactly at the first one, where the cursor is put.
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    const std::vector<std::pair<geom::Entity, geom::Point>> cases = {
        {geom::Point(5, 5, 0), geom::Point(6, 5, 0)},
        {line(0, 0, 30, 0), geom::Point(15, 1, 0)},
        {geom::Circle(geom::Point(0, 0, 0), 10, kZ, kX), geom::Point(10, 1, 0)},
        {geom::Arc(geom::Point(0, 0, 0), 10, 0, kPi, true, kZ, kX), geom::Point(0, 11, 0)},
        {geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(30, 0, 0), geom::Point(15, 10, 0),
                         30, ""),
         geom::Point(0, 1, 0)},
        {spline, geom::Point(0, 0, 0)},
        {geom::Ellipse(geom::Point(0, 0, 0), 20, 10, kZ, kX), geom::Point(20, 1, 0)},
    };
    for (const auto& [entity, cursor] : cases) {
        SCOPED_TRACE(entity.index());
        entities() = {entity};
        auto* tool = start<DeleteTool>(Tool_Delete);
        move(cursor);
        EXPECT_EQ(tool->hoveredIndex(), 0);
        press(cursor);
        EXPECT_TRUE(entities().empty());
    }
}

TEST_F(DeleteToolTest, WindowsReplaceOrWithShiftAddAndTheSelectionGoesInOneStep)
{
    threeLines();
    entities().push_back(line(100, 20, 120, 20));
    start<DeleteTool>(Tool_Delete);
    // The press must land in empty space to open a window. This one spans y = 30 to 70 and
    // encloses the lines at 40 and 60, but not the one at 20.
    press(geom::Point(10, 30, 0));
    move(geom::Point(70, 70, 0));
    release(geom::Point(70, 70, 0));
    EXPECT_TRUE(panelShows("<b>Selected: 2 entities</b>"));
    press(geom::Point(90, 10, 0));
    move(geom::Point(130, 30, 0));
    // The second window encloses only the short line at x = 100 to 120. With Shift the two earlier
    // lines stay selected, which makes three; without it the count would be 1.
    release(geom::Point(130, 30, 0), Qt::ShiftModifier);
    EXPECT_TRUE(panelShows("<b>Selected: 3 entities</b>")) << "Shift adds";
    EXPECT_FALSE(selected(entities()[0]));

    clickButton(QStringLiteral("\U0001F5D1 Delete Selected"));
    // All three selected lines go together, leaving the line at y = 20 that no window enclosed.
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.y, 20);
    EXPECT_EQ(steps(), 1);
    EXPECT_FALSE(panelShows("<b>Selected: 0 entities</b>"));

    press(geom::Point(10, 10, 0));
    release(geom::Point(10, 10, 0));
    EXPECT_FALSE(selected(entities()[0])) << "a plain zero-size window clears";

    press(geom::Point(10, 10, 0));
    move(geom::Point(70, 30, 0));
    release(geom::Point(70, 30, 0));
    EXPECT_TRUE(panelShows("<b>Selected: 1 entity</b>")) << "one reads singular";
}

TEST_F(DeleteToolTest, AfterEnterDeletedTheSelectionAnUnmovedClickDeletesNothing)
{
    threeLines();
    auto* tool = start<DeleteTool>(Tool_Delete);
    move(geom::Point(40, 40, 0));
    // The flag is set directly because a click on the line would delete it instead of selecting
    // it.
    std::get<geom::Line>(entities()[1]).selected = true;
    key(&canvas, Qt::Key_Return);
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_EQ(tool->hoveredIndex(), -1);
    // Without a new mouse move, a kept hover of 1 would now name the line at y = 60. As the hover
    // was cleared and nothing lies at y = 40 any more, the press starts a window.
    press(geom::Point(40, 40, 0));
    EXPECT_EQ(entities().size(), 2u) << "the line now at index 1 stays";
    EXPECT_TRUE(tool->isDragging());
}

TEST_F(DeleteToolTest, AStaleHoverDeletesWhatLiesUnderThePress)
{
    threeLines();
    auto* tool = start<DeleteTool>(Tool_Delete);
    move(geom::Point(40, 40, 0));
    ASSERT_EQ(tool->hoveredIndex(), 1);
    // The hovered line at y = 40 drops to index 0 and the line at y = 60 takes index 1. The press
    // has to go by position and delete the former.
    canvas.removeEntity(0);
    press(geom::Point(40, 40, 0));
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.y, 60) << "the line that moved to index 1 stays";
}

} // namespace
