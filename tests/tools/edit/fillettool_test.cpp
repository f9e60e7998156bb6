/*
 * Takes the fillet tool through its steps: two clicks pick the lines, the panel then sets the
 * radius, and Apply or Finish writes the result. The tests check the resulting lines and arcs, the
 * number of undo steps, and the ways out of the tool that must leave the drawing unchanged.
 * Selection flags are checked along with the geometry, because the offset tool works on whatever
 * is left selected. Picks are held by place in the entity list, which is why one test removes an
 * entity in the middle of the sequence.
 */
#include "tools/edit/fillettool.h"

#include <QCheckBox>
#include <QSignalSpy>

#include "tests/tools/edit/edittoolfixture.h"
#include "tools/edit/editsupport.h"
#include "tools/edit/offsettool.h"
#include "ui/calculatorspinbox.h"

namespace {

using namespace edittest;

class FilletToolTest : public EditToolTest {
protected:
    // Starts a new fillet tool and makes both picks. Afterwards the tool is in Adjust if the pair
    // can be filleted and still in PickSecond if not, so callers check step() where it matters.
    FilletTool* pick(const geom::Point& first, const geom::Point& second)
    {
        auto* tool = start<FilletTool>(Tool_Fillet);
        click(first);
        click(second);
        return tool;
    }
    // Searches the current panel on each call, so the pointer does not outlive a panel that has
    // been replaced. findChild gives null if the panel has no such field.
    ui::CalculatorDoubleSpinBox* radiusField() { return panel->findChild<ui::CalculatorDoubleSpinBox*>(); }
};

// Filleting the corner again replaces the earlier fillet within the same
// single undo step.
TEST_F(FilletToolTest, ARefilletReplacesTheOldArcInOneStepPerApply)
{
    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = pick(geom::Point(50, 21, 0), geom::Point(21, 50, 0));
    ASSERT_EQ(tool->step(), FilletTool::Adjust);
    clickButton(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 3u);
    const auto& first = at<geom::Arc>(2);
    // Radius 10 in the corner at (20, 20) puts the centre 10 mm away from both lines, at (30, 30).
    EXPECT_NEAR(first.center.x, 30, 1e-9);
    EXPECT_NEAR(first.center.y, 30, 1e-9);
    EXPECT_NEAR(first.radius, 10, 1e-9);
    EXPECT_EQ(steps(), 1);

    // These clicks go to the same running tool. Calling pick() again would start a new one and
    // leave the repeated use untested.
    click(geom::Point(50, 21, 0));
    click(geom::Point(21, 50, 0));
    radiusField()->setValue(5);
    clickButton(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 3u);
    const auto& second = at<geom::Arc>(2);
    EXPECT_NEAR(second.center.x, 25, 1e-9);
    EXPECT_NEAR(second.radius, 5, 1e-9);
    // The smaller coordinate is the corner end whichever way the line runs. With radius 5 it goes
    // back from 30 to 25, so the lines grow again to meet the smaller arc.
    EXPECT_NEAR(std::min(at<geom::Line>(0).start.x, at<geom::Line>(0).end.x), 25, 1e-9);
    EXPECT_NEAR(std::min(at<geom::Line>(1).start.y, at<geom::Line>(1).end.y), 25, 1e-9);
    EXPECT_EQ(steps(), 2);
    undo();
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_NEAR(at<geom::Arc>(2).radius, 10, 1e-9) << "one undo gives back the first fillet";
}

// A pie sector's arc touches both lines' ends but is no fillet of them.
TEST_F(FilletToolTest, AnArcThatIsNoFilletStays)
{
    // The arc is centred on the corner and meets the lines at a right angle at 100. A fillet would
    // touch them smoothly, and with radius 100 its centre would be at (100, 100).
    entities() = {line(0, 0, 150, 0), line(0, 0, 0, 150),
                  geom::Arc(geom::Point(0, 0, 0), 100, 0, kPi / 2.0, true, kZ, kX)};
    // The clicks at 130 lie beyond the arc's ends at 100, so they reach the lines and not the arc.
    pick(geom::Point(130, 1, 0), geom::Point(1, 130, 0));
    clickButton(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 4u);
    EXPECT_NEAR(at<geom::Arc>(2).radius, 100, 1e-9);
    EXPECT_NEAR(at<geom::Arc>(3).radius, 10, 1e-9);
}

TEST_F(FilletToolTest, AParallelPairShowsWhyAndStaysInTheSecondStep)
{
    entities() = {line(20, 20, 80, 20), line(20, 30, 80, 30)};
    auto* tool = pick(geom::Point(50, 21, 0), geom::Point(50, 29, 0));
    // Only the second pick is refused. The first stays, so the user can choose another edge
    // without starting over.
    EXPECT_EQ(tool->step(), FilletTool::PickSecond);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, ui::Prompter::Kind::Information);
    EXPECT_EQ(prompts[0].title, "Fillet unavailable");
    EXPECT_EQ(prompts[0].text,
              "A fillet is not possible for these entities at this radius. Choose another edge or change the radius.");
}

TEST_F(FilletToolTest, EscapeInTheRadiusFieldEndsTheToolWithNothingApplied)
{
    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = pick(geom::Point(50, 21, 0), geom::Point(21, 50, 0));
    QSignalSpy finished(tool, &ToolBase::toolFinished);
    // The key goes to the field and not to the canvas, since that is where the focus is while a
    // radius is typed. The tool has to end from there too.
    key(radiusField(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(entities().size(), 2u);
    // The flag set by the first pick must go as well, even though no geometry was changed.
    EXPECT_FALSE(selected(entities()[0]));
    EXPECT_EQ(steps(), 0);
}

// Escape on the canvas ends the tool and drops what it picked, so the next
// tool (Offset takes the selection) does not work on it. A selection made
// before the tool started is the user's and stays.
TEST_F(FilletToolTest, EscapeOnTheCanvasDropsThePickButNotAnEarlierSelection)
{
    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = start<FilletTool>(Tool_Fillet);
    click(geom::Point(50, 21, 0));
    ASSERT_EQ(tool->step(), FilletTool::PickSecond);
    ASSERT_TRUE(selected(entities()[0]));
    key(&canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_FALSE(selected(entities()[0]));
    auto* offset = start<OffsetTool>(Tool_Offset);
    EXPECT_TRUE(offset->selectedEntities().empty());

    // Any tool: the flags it set go, those set before it started stay.
    canvas.setTool(Tool_Select);
    // The second line is selected before the line tool starts and the first one after it. Escape
    // must tell them apart by that moment, so only the first loses its flag.
    edit::setSelected(entities()[1], true);
    canvas.setTool(Tool_Line);
    edit::setSelected(entities()[0], true);
    key(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(selected(entities()[0]));
    EXPECT_TRUE(selected(entities()[1]));
}

TEST_F(FilletToolTest, AStalePickAppliesNothing)
{
    entities() = {line(-100, -100, -90, -100), line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = pick(geom::Point(50, 21, 0), geom::Point(21, 50, 0));
    ASSERT_EQ(tool->step(), FilletTool::Adjust);
    // The lines move from places 1 and 2 to 0 and 1. Kept indices would name the wrong line first
    // and then a place past the end of the list.
    canvas.removeEntity(0);
    const std::vector<geom::Entity> before = entities();
    clickButton(QStringLiteral("\u2714 Finish"));
    ASSERT_EQ(entities().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Geometry and selection flags are compared separately, so a tool that only cleared a flag
        // would be noticed too.
        EXPECT_TRUE(geom::areEntitiesEqual(entities()[i], before[i])) << i;
        EXPECT_EQ(selected(entities()[i]), selected(before[i])) << i;
    }
    EXPECT_EQ(steps(), 1) << "only the removal's own step";
}

TEST_F(FilletToolTest, LinesArcsAndCirclesAreHoveredWithinTheirExtent)
{
    // A cubic curve with four control points: 4 + 4 knots fit 4 points at degree 3, and full
    // multiplicity at both ends makes it start exactly at (0, 60).
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 60, 0), geom::Point(10, 70, 0), geom::Point(20, 60, 0),
                            geom::Point(30, 70, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    entities() = {line(0, 0, 40, 0), geom::Arc(geom::Point(100, 0, 0), 10, 0, kPi, true, kZ, kX),
                  geom::Circle(geom::Point(0, -60, 0), 10, kZ, kX), geom::Point(60, 60, 0), spline};
    auto* tool = start<FilletTool>(Tool_Fillet);
    // Each point is about 1 mm from some entity or from its continuation. (45, 1) is beside the
    // line's extension but 5 mm past its end, and (100, -11) is beside the missing lower half of
    // the arc, so both give -1. The last two lie next to the point and the start of the spline,
    // which the fillet tool does not accept.
    const struct {
        geom::Point at;
        int hovered;
    } cases[] = {{geom::Point(20, 1, 0), 0},   {geom::Point(45, 1, 0), -1},  {geom::Point(100, 11, 0), 1},
                 {geom::Point(100, -11, 0), -1}, {geom::Point(10, -60, 0), 2}, {geom::Point(60, 61, 0), -1},
                 {geom::Point(0, 61, 0), -1}};
    for (const auto& c : cases) {
        move(c.at);
        EXPECT_EQ(tool->hoveredIndex(), c.hovered) << c.at.x << ", " << c.at.y;
    }
}

} // namespace
