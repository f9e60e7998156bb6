/*
 * Drives the mirror tool through canvas clicks, window drags, direct tool calls and panel buttons.
 * Each test fills the entity list before installing the tool, because install decides the first
 * step: 0 with nothing selected, 1 when a selected entity is already there. Two axis points then
 * take the tool to step 4, where Finish applies the mirror.
 */
#include "tests/tools/edit/transformtoolfixture.h"

#include <QLabel>

#include "tools/edit/mirrortool.h"

namespace {

using transformtest::TransformToolTest;

class MirrorToolTest : public TransformToolTest {
protected:
    void SetUp() override
    {
        TransformToolTest::SetUp();
        // One press event serves both axis points. Its own position stays at zero, since the tool
        // is handed the model point as a separate argument.
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton,
                                              Qt::LeftButton, Qt::NoModifier);
    }
    // Sets the axis straight through the tool's hooks.
    void axis(MirrorTool* tool, const geom::Point& a, const geom::Point& b)
    {
        tool->mousePressEvent(a, event.get());
        tool->mousePressEvent(b, event.get());
    }
    std::unique_ptr<QMouseEvent> event;
};

TEST_F(MirrorToolTest, ClicksToggleEveryHitAndWindowsAddWithShift)
{
    geom::Spline spline;
    spline.controlPoints = {geom::Point(1, -5, 0), geom::Point(2, -4, 0), geom::Point(3, -5, 0), geom::Point(4, -4, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    spline.plane = "Top";
    entities() = {line(0, 0, 0, 10, 0, 0), line(0, 0, 0, 10, 0, 0), spline, line(-10, 5, 0, -8, 5, 0)};
    auto* tool = install<MirrorTool>(Tool_Mirror);
    ASSERT_EQ(tool->step(), 0);
    // The two lines coincide, so one click 0.05 above them has to select both, not just the first.
    click(5, 0.05);
    EXPECT_TRUE(selected(entities()[0]));
    EXPECT_TRUE(selected(entities()[1]));
    EXPECT_TRUE(control<QLabel>("Selected: <b>2</b> 2D, <b>0</b> Solids"));

    // A click on the spline picks nothing and starts a window; with Shift
    // its release adds what it holds.
    moveTo(1, -5);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(1, -5));
    EXPECT_FALSE(selected(entities()[2]));
    EXPECT_TRUE(tool->isWindowDragging());
    EXPECT_EQ(static_cast<int>(tool->getPreviewColor()), 22);
    // The window spans x from -12 to 1 and y from -5 to 7. It holds the short line at y = 5 whole,
    // while the line already selected must stay selected.
    moveTo(-12, 7, Qt::LeftButton);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::ShiftModifier, pixel(-12, 7));
    EXPECT_TRUE(selected(entities()[0]));
    EXPECT_TRUE(selected(entities()[3]));
    EXPECT_FALSE(tool->isWindowDragging());
}

TEST_F(MirrorToolTest, FrontReflectsAcrossAVerticalLine)
{
    canvas.setActiveDrawingPlane("Front");
    geom::Line l(geom::Point(10, 0, 5), geom::Point(20, 0, 5));
    l.plane = "Front";
    l.selected = true;
    entities() = {l};
    auto* tool = install<MirrorTool>(Tool_Mirror);
    ASSERT_EQ(tool->step(), 1);
    // On Front the drawing axes are x and z, so this axis is the vertical x = 0: x = 10 becomes
    // -10 and z stays 5.
    axis(tool, geom::Point(0, 0, 0), geom::Point(0, 0, 10));
    ASSERT_EQ(tool->step(), 4);
    ASSERT_EQ(tool->getPreviewEntities().size(), 2u);
    control("✔ Finish")->click();
    const auto& m = std::get<geom::Line>(entities()[0]);
    expectPoint(m.start, -10, 0, 5);
    expectPoint(m.end, -20, 0, 5);
    EXPECT_EQ(steps(), 1);
}

// Two equal points, or two points along the plane's normal, give no mirror
// plane: no preview, and Finish changes nothing.
TEST_F(MirrorToolTest, AxesWithoutAMirrorPlaneDoNothing)
{
    entities() = {line(1, 1, 0, 5, 1, 0, true)};
    for (const geom::Point& end : {geom::Point(0, 0, 7), geom::Point(0, 0, 0)}) {
        auto* tool = install<MirrorTool>(Tool_Mirror);
        axis(tool, geom::Point(0, 0, 0), end);
        // The step reaches 4 even for a useless axis, so only the empty preview shows that there
        // is no mirror plane.
        ASSERT_EQ(tool->step(), 4);
        EXPECT_TRUE(tool->getPreviewEntities().empty());
        canvas.triggerUpdate();
        control("✔ Finish")->click();
        press(Qt::Key_Return);
        EXPECT_EQ(canvas.getActiveTool(), tool) << "the tool stays";
        EXPECT_EQ(steps(), 0);
        expectPoint(std::get<geom::Line>(entities()[0]).start, 1, 1, 0);
    }
}

} // namespace
