/*
 * Places bolt circles through clicks, cursor moves and panel fields and checks the previewed and
 * committed holes. The first click sets the centre, the pattern then follows the cursor until a
 * second click fixes it, and a third click commits the holes as one undo step and becomes the next
 * centre. The cursor sets both the pitch circle and the angle of the first hole unless those
 * values are locked.
 */
#include "tools/sketch/boltcircletool.h"

#include <QCheckBox>
#include <QPushButton>

#include "tests/tools/sketch/sketchcanvas.h"
#include "tools/sketch/selecttool.h"
#include "ui/calculatorspinbox.h"

namespace {

class BoltCircleToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        tool = install<BoltCircleTool>(Tool_BoltCircle);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
        // The double fields are found by position: the first is the pitch diameter and the third
        // the start angle. A change to the panel's field order has to be followed here.
        const auto doubles = panel->findChildren<ui::CalculatorDoubleSpinBox*>();
        ASSERT_EQ(doubles.size(), 3);
        pcd = doubles[0];
        angle = doubles[2];
        count = panel->findChild<ui::CalculatorSpinBox*>();
        ASSERT_NE(count, nullptr);
    }
    // std::get throws if the preview holds anything but circles, so each test that calls this also
    // checks the kind of the previewed entities.
    std::vector<geom::Circle> holes() const
    {
        std::vector<geom::Circle> out;
        for (const geom::Entity& e : tool->getPreviewEntities())
            out.push_back(std::get<geom::Circle>(e));
        return out;
    }
    // Types a value and leaves the field, as a user does.
    static void type(ui::CalculatorDoubleSpinBox* field, double value)
    {
        // setValue alone does not emit editingFinished in Qt. Sending it by hand makes the tool
        // treat the value as fully entered.
        field->setValue(value);
        emit field->editingFinished();
    }

    BoltCircleTool* tool = nullptr;
    ui::CalculatorDoubleSpinBox* pcd = nullptr;
    ui::CalculatorDoubleSpinBox* angle = nullptr;
    ui::CalculatorSpinBox* count = nullptr;
};

TEST_F(BoltCircleToolTest, DefaultPatternCommittedByAClick)
{
    click(0, 0);
    moveTo(50, 0);
    click(50, 0);
    click(200, 0);
    ASSERT_EQ(entities().size(), 6u);
    EXPECT_EQ(steps(), 1);
    // The holes are 60 degrees apart on a radius of 50, so the second one is at (50 * 0.5, 50 *
    // 0.866) = (25, 43.301).
    const double s = 43.30127;
    const double expected[6][2] = {{50, 0}, {25, s}, {-25, s}, {-50, 0}, {-25, -s}, {25, -s}};
    for (int i = 0; i < 6; ++i) {
        const auto& hole = std::get<geom::Circle>(entities()[i]);
        EXPECT_NEAR(hole.center.x, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(hole.center.y, expected[i][1], 1e-3) << i;
        EXPECT_DOUBLE_EQ(hole.radius, 5);
        EXPECT_EQ(hole.plane, "Top");
        EXPECT_EQ(hole.level, 3);
    }
    EXPECT_EQ(tool->state(), BoltCircleTool::Following);
    ASSERT_NE(tool->getSnapReferencePoint(), nullptr);
    // The committing click at x = 200 is already the centre of the next pattern, which keeps the
    // sizes and the count of the last one.
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 200);
    EXPECT_DOUBLE_EQ(tool->pitchDiameter(), 100);
    EXPECT_DOUBLE_EQ(tool->holeDiameter(), 10);
    EXPECT_EQ(tool->holeCount(), 6);
}

TEST_F(BoltCircleToolTest, OneHoleLockedValuesAndAStartAngleOf540)
{
    // With a single hole the pattern shows the cursor rule directly: the hole sits right under the
    // cursor.
    count->setValue(1);
    click(0, 0);
    moveTo(0, 20);
    ASSERT_EQ(holes().size(), 1u);
    EXPECT_NEAR(holes()[0].center.x, 0, 1e-9);
    EXPECT_NEAR(holes()[0].center.y, 20, 1e-9);

    count->setValue(4);
    for (QCheckBox* lock : panel->findChildren<QCheckBox*>())
        lock->setChecked(true);
    // With the locks set, the cursor at (7, -3) must not change anything: the first hole stays at
    // 45 degrees on a radius of 30 / 2 = 15.
    pcd->setValue(30);
    angle->setValue(45);
    moveTo(7, -3);
    ASSERT_EQ(holes().size(), 4u);
    EXPECT_NEAR(holes()[0].center.x, 15 * std::cos(3.14159265358979323846 / 4), 1e-9);
    EXPECT_NEAR(holes()[0].center.y, 15 * std::sin(3.14159265358979323846 / 4), 1e-9);

    click(7, -3);
    ASSERT_EQ(tool->state(), BoltCircleTool::Fixed);
    // 540 - 360 = 180, so the first hole moves to the left side at x = -15 and the field shows the
    // wrapped angle.
    type(angle, 540);
    EXPECT_NEAR(holes()[0].center.x, -15, 1e-9);
    EXPECT_NEAR(holes()[0].center.y, 0, 1e-9);
    EXPECT_DOUBLE_EQ(angle->value(), 180);
}

TEST_F(BoltCircleToolTest, ValuesTypedWhileIdleAreReplacedButTheCount)
{
    // The typed diameter is not locked, so it gives way as soon as the cursor sets the radius to
    // 10 and thus the diameter to 20. The count does not depend on the cursor and stays.
    type(pcd, 70);
    count->setValue(3);
    click(0, 0);
    moveTo(10, 0);
    EXPECT_DOUBLE_EQ(pcd->value(), 20);
    EXPECT_EQ(holes().size(), 3u);
}

TEST_F(BoltCircleToolTest, HolesAreSnapTargetsOnlyOnceFixed)
{
    click(0, 0);
    moveTo(20, 0);
    EXPECT_TRUE(tool->getSnapEntities().empty());
    // This point is close to where the second hole will be, at (10, 17.32). While the pattern
    // still follows the cursor, its holes would move with every snap, so none may be offered.
    moveTo(10.3, 17.5);
    EXPECT_FALSE(canvas.getCurrentSnap().snapped) << "the following pattern offers nothing";
    click(20, 0);
    EXPECT_EQ(tool->getSnapEntities().size(), 6u);
    // The centre of the second hole, at 60 degrees on the pitch circle of
    // 40, now draws the pointer.
    moveTo(10.3, 17.5);
    ASSERT_TRUE(canvas.getCurrentSnap().snapped);
    EXPECT_EQ(canvas.getCurrentSnap().type, "center");
    EXPECT_NEAR(canvas.getCurrentSnap().point.x, 10, 1e-9);
    EXPECT_NEAR(canvas.getCurrentSnap().point.y, 17.3205, 1e-4);
}

TEST_F(BoltCircleToolTest, ACollapsedPatternAddsNothing)
{
    click(5, 5);
    // The cursor on the centre gives a diameter of 0. The field cannot show that, as its minimum
    // is 0.001, so the check asks the tool itself.
    moveTo(5, 5);
    EXPECT_DOUBLE_EQ(tool->pitchDiameter(), 0);
    click(5, 5);
    // The committing click finds no usable pattern, so it adds nothing and leaves no undo step,
    // but it still starts the next one.
    click(30, 30);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(tool->state(), BoltCircleTool::Following) << "the next pattern starts at the click";
    EXPECT_DOUBLE_EQ(pcd->minimum(), 0.001);
}

TEST_F(BoltCircleToolTest, FinishCommitsThenEnds)
{
    click(0, 0);
    moveTo(20, 0);
    // The pattern is still following the cursor here. The button commits it as it stands, without
    // the two clicks otherwise needed, and the select tool takes over once the pending events have
    // run.
    withText<QPushButton>("\u2714 Finish")->click();
    EXPECT_EQ(entities().size(), 6u);
    EXPECT_EQ(steps(), 1);
    QCoreApplication::processEvents();
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
}

} // namespace
