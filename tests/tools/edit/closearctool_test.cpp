/*
 * Tests the tool that turns an arc into the full circle it belongs to. Moving the mouse finds an
 * arc and shows a preview, and a press replaces that arc in the entity list with a circle of the
 * same centre and radius. The replacement keeps the index, level and plane, and forms one undo
 * step. The remembered hover is only an index, so the press has to cope with a list that has
 * changed since the last move.
 */
#include "tools/edit/closearctool.h"

#include "tests/tools/edit/edittoolfixture.h"

namespace {

using namespace edittest;

class CloseArcToolTest : public EditToolTest {};

TEST_F(CloseArcToolTest, TheArcBecomesItsCircleAtItsIndexAndLevel)
{
    geom::Arc arc(geom::Point(10, 20, 0), 5, 0, kPi / 2.0, true, kZ, kX);
    arc.level = 3;
    arc.plane = "Top";
    geom::Line other = line(-50, -50, -40, -50);
    // This selection belongs to another entity and must survive the replacement, while the new
    // circle starts out unselected.
    other.selected = true;
    entities() = {other, arc, line(-50, 50, -40, 50)};
    auto* tool = start<CloseArcTool>(Tool_CloseArc);
    // The cursor is at 45 degrees, the middle of the quarter arc.
    move(geom::Point(10 + 5 * std::cos(kPi / 4), 20 + 5 * std::sin(kPi / 4), 0));
    ASSERT_EQ(tool->hoveredIndex(), 1);
    ASSERT_EQ(tool->getPreviewEntities().size(), 1u);
    press(geom::Point(10 + 5 * std::cos(kPi / 4), 20 + 5 * std::sin(kPi / 4), 0));
    ASSERT_EQ(entities().size(), 3u);
    const auto& circle = at<geom::Circle>(1);
    EXPECT_DOUBLE_EQ(circle.center.x, 10);
    EXPECT_DOUBLE_EQ(circle.center.y, 20);
    EXPECT_DOUBLE_EQ(circle.radius, 5);
    EXPECT_EQ(circle.level, 3);
    EXPECT_EQ(circle.plane, "Top");
    EXPECT_FALSE(circle.selected);
    EXPECT_TRUE(selected(entities()[0])) << "the selection made before is left alone";
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(canvas.getActiveTool(), tool);
    undo();
    EXPECT_TRUE(std::holds_alternative<geom::Arc>(entities()[1]));
}

// Arcs only, within their sweep, on visible levels; the reference plane is
// no exception for this tool.
TEST_F(CloseArcToolTest, OnlyVisibleArcsWithinTheirSweepAreHovered)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    geom::Arc hidden(geom::Point(0, 0, 0), 10, 0, kPi, true, kZ, kX);
    hidden.level = 2;
    geom::Arc reference(geom::Point(50, 0, 0), 10, 0, kPi, true, kZ, kX);
    reference.plane = "Reference";
    entities() = {hidden, reference, geom::Circle(geom::Point(0, 50, 0), 10, kZ, kX), line(40, 50, 60, 50)};
    auto* tool = start<CloseArcTool>(Tool_CloseArc);
    // Each cursor lies exactly on some shape, so a miss is due to a rule and not to distance: the
    // hidden level, the part of the circle outside the sweep at (50, -10), a full circle, and a
    // line.
    const struct {
        geom::Point at;
        int hovered;
    } cases[] = {{geom::Point(0, 10, 0), -1},  {geom::Point(50, 10, 0), 1}, {geom::Point(50, -10, 0), -1},
                 {geom::Point(0, 60, 0), -1},  {geom::Point(50, 50, 0), -1}};
    for (const auto& c : cases) {
        move(c.at);
        EXPECT_EQ(tool->hoveredIndex(), c.hovered) << c.at.x << ", " << c.at.y;
    }
}

TEST_F(CloseArcToolTest, A3DArcKeepsItsFrame)
{
    // The normal points along -y and the x direction along +x, so the arc stands upright in the xz
    // plane.
    geom::Arc arc(geom::Point(0, 0, 0), 10, 0, kPi / 2.0, true, geom::Point(0, -1, 0), kX);
    arc.plane = "3D";
    entities() = {arc};
    auto* tool = start<CloseArcTool>(Tool_CloseArc);
    // On "3D" the arc is measured in world x and y, where it shows edge-on.
    const geom::Point onIt = geom::arcPoint3D(arc, 0.5);
    move(onIt);
    ASSERT_EQ(tool->hoveredIndex(), 0);
    press(onIt);
    const auto& circle = at<geom::Circle>(0);
    EXPECT_DOUBLE_EQ(circle.normal.y, -1);
    EXPECT_DOUBLE_EQ(circle.normal.z, 0);
    EXPECT_DOUBLE_EQ(circle.xDir.x, 1);
    EXPECT_EQ(circle.plane, "3D");

    // The stored frame differs from the expected one on purpose. For an arc on a named plane,
    // fullCircle ignores the arc's own normal and x direction and gives (0, 0, 1) and (1, 0, 0),
    // whereas the "3D" arc above keeps its own.
    geom::Arc top(geom::Point(0, 0, 0), 10, 0, 1, true, geom::Point(0, 0, -1), geom::Point(0, 1, 0));
    top.plane = "Front";
    const geom::Circle named = CloseArcTool::fullCircle(top);
    EXPECT_DOUBLE_EQ(named.normal.z, 1) << "a named plane's frame";
    EXPECT_DOUBLE_EQ(named.xDir.x, 1);
}

TEST_F(CloseArcToolTest, AStaleHoverClosesTheArcUnderThePress)
{
    const geom::Arc a(geom::Point(0, 0, 0), 10, 0, kPi, true, kZ, kX);
    const geom::Arc b(geom::Point(50, 0, 0), 10, 0, kPi, true, kZ, kX);
    entities() = {line(-100, -100, -90, -100), a, b};
    auto* tool = start<CloseArcTool>(Tool_CloseArc);
    move(geom::Point(0, 10, 0));
    ASSERT_EQ(tool->hoveredIndex(), 1);
    // Arc a moves from index 1 to 0 and b takes over index 1. Trusting the remembered hover would
    // close b, 50 mm away from the press.
    canvas.removeEntity(0);
    press(geom::Point(0, 10, 0));
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_DOUBLE_EQ(at<geom::Circle>(0).center.x, 0) << "the arc under the press";
    EXPECT_TRUE(std::holds_alternative<geom::Arc>(entities()[1])) << "the arc that moved to index 1 stays";
}

TEST_F(CloseArcToolTest, ThePickDistanceGrowsWithTheDevicePixelRatio)
{
    // With the second argument unchanged, doubling the ratio doubles the distance, so the reach
    // covers the same size on the screen.
    EXPECT_DOUBLE_EQ(CloseArcTool::pickTolerance(1.0, 4.0f), 2.5);
    EXPECT_DOUBLE_EQ(CloseArcTool::pickTolerance(2.0, 4.0f), 5.0);
}

} // namespace
