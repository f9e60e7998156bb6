/*
 * Tests the chamfer tool from picking two lines to the finished bevel. The tool moves from
 * PickFirst through PickSecond to Adjust, where the panel's fields set the size, and applying
 * brings it back to PickFirst. Nothing is changed before the apply, which trims the two lines in
 * place and appends the chamfer line. Because the picks are kept across steps, the tests also
 * change the entity list in between and expect the tool to refuse.
 */
#include "tools/edit/chamfertool.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "tests/tools/edit/edittoolfixture.h"
#include "ui/calculatorspinbox.h"

namespace {

using namespace edittest;

class ChamferToolTest : public EditToolTest {
protected:
    // L1 (20,20)-(80,20) and L2 (20,20)-(20,80), picked near (50,21) and
    // (21,50).
    ChamferTool* pickCorner()
    {
        // The test must fill the entity list before this call. The tool reaches Adjust only if the
        // two lines it finds there form a corner.
        auto* tool = start<ChamferTool>(Tool_Chamfer);
        click(geom::Point(50, 21, 0));
        click(geom::Point(21, 50, 0));
        return tool;
    }
    ui::CalculatorDoubleSpinBox* field(const QString& label)
    {
        // Fields are found through the buddy of their label, the widget Qt ties to it. The result
        // is null when no label has this text or the buddy is of another type.
        for (QLabel* candidate : panel->findChildren<QLabel*>())
            if (candidate->text() == label)
                return qobject_cast<ui::CalculatorDoubleSpinBox*>(candidate->buddy());
        return nullptr;
    }
    bool lineIs(std::size_t i, double x1, double y1, double x2, double y2)
    {
        const auto& l = at<geom::Line>(i);
        const geom::Point a(x1, y1, 0), b(x2, y2, 0);
        // Either direction counts as the same line, since the tests care about where a line lies
        // and not about which end is its start.
        return (l.start.distanceTo3D(a) < 1e-6 && l.end.distanceTo3D(b) < 1e-6) ||
               (l.start.distanceTo3D(b) < 1e-6 && l.end.distanceTo3D(a) < 1e-6);
    }
};

TEST_F(ChamferToolTest, FieldsFollowTheMethod)
{
    start<ChamferTool>(Tool_Chamfer);
    const struct {
        const char* method;
        bool distance2;
        bool angle;
    } cases[] = {{"1 Distance", false, false}, {"2 Distances", true, false}, {"Distance and angle", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        clickButton(QString::fromUtf8(c.method));
        EXPECT_TRUE(field("Distance 1:")->isEnabled());
        EXPECT_EQ(field("Distance 2:")->isEnabled(), c.distance2);
        EXPECT_EQ(field("Angle:")->isEnabled(), c.angle);
    }
}

TEST_F(ChamferToolTest, TrimmedLinesKeepIndexAndLevelAndTheChamferIsAppendedInOneStep)
{
    geom::Line l1 = line(20, 20, 80, 20);
    l1.level = 3;
    entities() = {l1, line(20, 20, 20, 80)};
    auto* tool = pickCorner();
    ASSERT_EQ(tool->step(), ChamferTool::Adjust);
    clickButton(QStringLiteral("\u2714 Apply & Finish"));
    ASSERT_EQ(entities().size(), 3u);
    // With the starting distance of 10, the corner at (20, 20) moves to (30, 20) on one line and
    // (20, 30) on the other, and the chamfer joins those two points.
    EXPECT_TRUE(lineIs(0, 30, 20, 80, 20));
    EXPECT_TRUE(lineIs(1, 20, 30, 20, 80));
    EXPECT_TRUE(lineIs(2, 30, 20, 20, 30));
    EXPECT_EQ(at<geom::Line>(0).level, 3);
    EXPECT_FALSE(selected(entities()[0]));
    EXPECT_EQ(steps(), 1);
}

TEST_F(ChamferToolTest, WithoutTrimmingOnlyTheChamferLineIsAdded)
{
    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = pickCorner();
    withText<QCheckBox>(panel, "Trim entities")->setChecked(false);
    // The origin is on neither line: in the adjust step the place of the click does not matter.
    press(geom::Point(0, 0, 0));
    EXPECT_EQ(tool->step(), ChamferTool::PickFirst) << "a click in the adjust step applies";
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_TRUE(lineIs(0, 20, 20, 80, 20));
    EXPECT_TRUE(lineIs(1, 20, 20, 20, 80));
    EXPECT_TRUE(lineIs(2, 30, 20, 20, 30));
}

TEST_F(ChamferToolTest, ParallelLinesNeverReachTheAdjustStep)
{
    entities() = {line(20, 20, 80, 20), line(20, 30, 80, 30)};
    auto* tool = start<ChamferTool>(Tool_Chamfer);
    click(geom::Point(50, 21, 0));
    move(geom::Point(50, 31, 0));
    // The parallel line is still hovered, but lines without a common corner give no preview and
    // the press is not accepted as the second pick.
    EXPECT_EQ(tool->hoveredIndex(), 1);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    press(geom::Point(50, 31, 0));
    EXPECT_EQ(tool->step(), ChamferTool::PickSecond);
}

// Return in a field takes the typed value before the chamfer is made.
TEST_F(ChamferToolTest, ReturnInAFieldCommitsItsTextThenApplies)
{
    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = pickCorner();
    ui::CalculatorDoubleSpinBox* distance = field("Distance 1:");
    // Setting the text of the inner editor imitates typing that has not been committed yet. The
    // chamfer starting at x = 25 proves that 5 was used; the starting value of 10 would give 30.
    distance->findChild<QLineEdit*>()->setText("5");
    key(distance, Qt::Key_Return);
    EXPECT_EQ(tool->step(), ChamferTool::PickFirst);
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_TRUE(lineIs(2, 25, 20, 20, 25));
}

// An undo between the picks and the apply moves the lines: nothing is
// applied and no entity changes.
TEST_F(ChamferToolTest, AStalePickAppliesNothing)
{
    entities() = {line(-100, -100, -90, -100), line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* tool = pickCorner();
    ASSERT_EQ(tool->step(), ChamferTool::Adjust);
    // The picked lines move from indices 1 and 2 to 0 and 1. Index 1 now holds the other line of
    // the pair and index 2 is past the end, so the stored picks must be checked before use.
    canvas.removeEntity(0);
    const std::vector<geom::Entity> before = entities();
    clickButton(QStringLiteral("\u2714 Apply & Finish"));
    ASSERT_EQ(entities().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(geom::areEntitiesEqual(entities()[i], before[i])) << i;
        EXPECT_EQ(selected(entities()[i]), selected(before[i])) << i;
    }
    EXPECT_EQ(steps(), 1) << "only the removal's own step";
}

TEST_F(ChamferToolTest, OnlyVisibleLinesOffThePlaneOfReferenceAreHovered)
{
    geom::Line reference = line(0, 40, 40, 40);
    reference.plane = "Reference";
    entities() = {geom::Circle(geom::Point(0, 0, 0), 10, kZ, kX), geom::Arc(geom::Point(50, 0, 0), 10, 0, kPi, true, kZ, kX),
                  reference, line(60, 40, 100, 40)};
    auto* tool = start<ChamferTool>(Tool_Chamfer);
    // The two line cases both hover 1 mm above a line at y = 40. They differ in the plane, so only
    // the reference line's plane can explain its -1. The first two cursors lie exactly on the
    // circle and the arc.
    const struct {
        geom::Point at;
        int hovered;
    } cases[] = {{geom::Point(10, 0, 0), -1}, {geom::Point(50, 10, 0), -1}, {geom::Point(20, 41, 0), -1},
                 {geom::Point(80, 41, 0), 3}};
    for (const auto& c : cases) {
        move(c.at);
        EXPECT_EQ(tool->hoveredIndex(), c.hovered) << c.at.x;
    }
}

} // namespace
