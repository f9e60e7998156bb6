/*
 * Follows EllipseTool from centre to major axis to minor radius, then through the ways to leave
 * that cycle: a fourth click, the panel buttons, Enter and Escape. The fourth click commits and at
 * once serves as the next centre, whereas Apply goes back to waiting for a centre. Typing in a
 * field freezes the shape, so later pointer moves no longer change it. On Front and Right the
 * points are in model space, but the ellipse is stored in the plane's own frame.
 */
#include "tools/sketch/ellipsetool.h"

#include <QLabel>
#include <QPushButton>

#include "tests/tools/sketch/sketchcanvas.h"
#include "tools/sketch/selecttool.h"
#include "ui/calculatorspinbox.h"

namespace {

class EllipseToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        restart();
    }
    // Makes a new tool together with its panel. Tests call it again after the Select tool has
    // taken over, or after changing the plane.
    void restart()
    {
        tool = install<EllipseTool>(Tool_Ellipse);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
    }
    // The order in the panel is major radius, minor radius, angle in degrees. An index out of
    // range gives a null pointer.
    ui::CalculatorDoubleSpinBox* field(int i) const
    {
        return panel->findChildren<ui::CalculatorDoubleSpinBox*>().value(i);
    }
    QPushButton* button(const QString& text) const { return withText<QPushButton>(text); }
    // The instruction is recognised by its opening font tag, which is why the expected texts
    // include their markup.
    QString instruction() const
    {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text().startsWith("<font"))
                return label->text();
        return {};
    }
    // A press that reaches the tool with a model point, as the canvas gives it.
    void press(const geom::Point& p)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        tool->mousePressEvent(p, &e);
    }
    // A wrong count is reported but does not stop the test; with an empty list, at throws instead.
    // The reference points into the entity list, so it must not be kept across a change to that
    // list.
    const geom::Ellipse& only()
    {
        EXPECT_EQ(entities().size(), 1u);
        return std::get<geom::Ellipse>(entities().at(0));
    }

    EllipseTool* tool = nullptr;
};

TEST_F(EllipseToolTest, ThreeClicksThenAFourthCommitsAndStartsTheNext)
{
    const QStringList texts = {"<font color='#3b82f6'>1. Click center point on canvas.</font>",
                               "<font color='#3b82f6'>2. Select major axis endpoint.</font>",
                               "<font color='#3b82f6'>3. Select minor axis radius.</font>",
                               "<font color='#16a34a'>\u2714 Ellipse ready. Edit values or click Finish.</font>"};
    EXPECT_EQ(instruction(), texts[0]);
    click(0, 0);
    EXPECT_EQ(instruction(), texts[1]);
    click(10, 0);
    EXPECT_EQ(instruction(), texts[2]);
    click(0, 4);
    EXPECT_EQ(instruction(), texts[3]);
    EXPECT_TRUE(entities().empty());
    // Commits the ellipse at the origin and becomes the centre of the next one.
    click(30, 0);

    const geom::Ellipse& e = only();
    EXPECT_LT(e.center.distanceTo3D(geom::Point(0, 0, 0)), 1e-9);
    EXPECT_DOUBLE_EQ(e.majorRadius, 10);
    EXPECT_DOUBLE_EQ(e.minorRadius, 4);
    EXPECT_LT(e.normal.distanceTo3D(geom::Point(0, 0, 1)), 1e-12);
    EXPECT_LT(e.xDir.distanceTo3D(geom::Point(1, 0, 0)), 1e-12);
    EXPECT_EQ(e.plane, "Top");
    EXPECT_EQ(e.level, 3);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(tool->state(), EllipseTool::MajorAxis);
    const auto next = tool->getPreviewEntities();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_LT(std::get<geom::Ellipse>(next[0]).center.distanceTo3D(geom::Point(30, 0, 0)), 1e-9);
    // Back to the starting values 10, 5 and 0: the minor radius 4 just committed is not carried
    // over.
    EXPECT_DOUBLE_EQ(field(0)->value(), 10);
    EXPECT_DOUBLE_EQ(field(1)->value(), 5);
    EXPECT_DOUBLE_EQ(field(2)->value(), 0);
}

TEST_F(EllipseToolTest, ASecondClickOnTheCentreCommitsNothing)
{
    click(5, 5);
    click(5, 5);
    const auto preview = tool->getPreviewEntities();
    ASSERT_EQ(preview.size(), 1u);
    // The major radius would be 0, so the preview shows the floor of 0.1. That is for display
    // only: Apply is disabled and Enter commits nothing.
    EXPECT_DOUBLE_EQ(std::get<geom::Ellipse>(preview[0]).majorRadius, 0.1);
    EXPECT_FALSE(button("\u2795 Apply / Next")->isEnabled());
    QTest::keyClick(&canvas, Qt::Key_Enter);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(EllipseToolTest, EditsFreezeTheEllipseAndSmallRadiiCommitAsATenth)
{
    click(0, 0);
    field(1)->setValue(3);
    EXPECT_EQ(tool->state(), EllipseTool::Defined);
    // About 28.3 mm from the centre, which would become the major radius if the tool still
    // followed the pointer.
    moveTo(20, 20);
    EXPECT_DOUBLE_EQ(tool->majorRadius(), 10) << "the pointer no longer changes it";
    click(40, 0);
    EXPECT_DOUBLE_EQ(only().minorRadius, 3);
    EXPECT_EQ(tool->state(), EllipseTool::MajorAxis);
    EXPECT_LT(std::get<geom::Ellipse>(tool->getPreviewEntities().at(0)).center.distanceTo3D(geom::Point(40, 0, 0)),
              1e-9);

    // Emptied so that only() finds just the next ellipse.
    entities().clear();
    // The field accepts 0.05 and goes on showing it, while the committed ellipse gets 0.1. The
    // field's own lower limit is the smaller 0.001.
    field(1)->setValue(0.05);
    EXPECT_DOUBLE_EQ(field(1)->value(), 0.05);
    button("\u2795 Apply / Next")->click();
    EXPECT_DOUBLE_EQ(only().minorRadius, 0.1);
    EXPECT_EQ(tool->state(), EllipseTool::WaitingForCenter);
    field(0)->setValue(0.0);
    EXPECT_DOUBLE_EQ(field(0)->value(), 0.001) << "nothing below 0.001";
}

TEST_F(EllipseToolTest, CancelAndFinish)
{
    click(0, 0);
    click(10, 0);
    button("\u2716 Cancel")->click();
    EXPECT_TRUE(entities().empty());
    // The tool is still active inside the click and is replaced when the event loop runs, hence
    // processEvents before the next check.
    EXPECT_EQ(canvas.getActiveTool(), tool);
    QCoreApplication::processEvents();
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);

    restart();
    // Finish is enabled with nothing drawn, and then simply leaves the tool without an entity or a
    // step.
    ASSERT_TRUE(button("\u2714 Finish")->isEnabled());
    button("\u2714 Finish")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
}

TEST_F(EllipseToolTest, MeasuredInTheFrameOfTheFrontPlane)
{
    onPlane("Front", 2);
    restart();
    press(geom::Point(10, 2, 10));
    // From the centre this is 6 along x and 8 along z, so the major radius is 10 and the angle is
    // atan(8 / 6).
    press(geom::Point(16, 2, 18));
    // The exact angle is about 53.1301 degrees and the field shows it to three decimals. The
    // ellipse must not be built from the rounded value, or xDir would miss (0.6, 0.8) by more than
    // 1e-9.
    EXPECT_NEAR(field(2)->value(), 53.130, 1e-9);
    // The minor radius is the plain distance to the centre, 3. Measured square to the tilted major
    // axis it would be only 1.8.
    press(geom::Point(10, 2, 13));
    QTest::keyClick(&canvas, Qt::Key_Enter);

    const geom::Ellipse& e = only();
    EXPECT_LT(e.center.distanceTo3D(geom::Point(10, 2, 10)), 1e-9);
    EXPECT_NEAR(e.majorRadius, 10, 1e-9);
    EXPECT_NEAR(e.minorRadius, 3, 1e-9);
    EXPECT_LT(e.normal.distanceTo3D(geom::Point(0, 0, 1)), 1e-9);
    EXPECT_LT(e.xDir.distanceTo3D(geom::Point(0.6, 0.8, 0)), 1e-9);
    EXPECT_EQ(e.plane, "Front");
    const std::vector<geom::Point> samples = geom::samplePoints3D(e, 16);
    ASSERT_FALSE(samples.empty());
    // Sampling starts at the end of the major axis, which must be the point pressed, back in model
    // space. All samples stay at the plane's depth, y 2.
    EXPECT_LT(samples.front().distanceTo3D(geom::Point(16, 2, 18)), 1e-9);
    for (const geom::Point& p : samples)
        EXPECT_NEAR(p.y, 2, 1e-9);
}

TEST_F(EllipseToolTest, MeasuredInTheFrameOfTheRightPlane)
{
    onPlane("Right", 1);
    restart();
    press(geom::Point(1, 5, 5));
    // On Right the depth is model x and the upward direction is z, so an axis running along z
    // stands at 90 degrees.
    press(geom::Point(1, 5, 15));
    EXPECT_NEAR(field(2)->value(), 90, 1e-9);
    press(geom::Point(1, 8, 5));
    tool->applyNext();
    const std::vector<geom::Point> samples = geom::samplePoints3D(only(), 16);
    ASSERT_FALSE(samples.empty());
    EXPECT_LT(samples.front().distanceTo3D(geom::Point(1, 5, 15)), 1e-9);
    for (const geom::Point& p : samples)
        EXPECT_NEAR(p.x, 1, 1e-9);
}

TEST_F(EllipseToolTest, EscapeDropsADefinedEllipse)
{
    click(0, 0);
    click(10, 0);
    click(0, 4);
    // Enter would commit this ellipse, but Escape discards it even though it is complete. The
    // Select tool is active straight away, without the processEvents call used after the Cancel
    // button.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_TRUE(entities().empty());
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
}

} // namespace
