/*
 * Drives the extend tool through its two picks: the first click chooses a source and the end to
 * move, and the second chooses the boundary it moves to. Between the clicks the tests read the
 * hovered index and the preview, which must agree with what the second click then does. Sources
 * and boundaries are identified by their place in the entity list, so the order in each drawing
 * matters. The last test changes that order between the two picks.
 */
#include "tools/edit/extendtool.h"

#include "tests/tools/edit/edittoolfixture.h"

namespace {

using namespace edittest;

class ExtendToolTest : public EditToolTest {};

// The end nearer the click that picked the source is the one extended: a
// boundary beyond the other end offers nothing.
TEST_F(ExtendToolTest, TheClickedEndMovesOntoTheBoundaryInOneStep)
{
    // The source spans x = 30 to 70 with one boundary on each side, at 10 and at 90. The click at
    // 32 is nearer to the left end, so only the boundary at 10 can be reached.
    entities() = {line(30, 20, 70, 20), line(10, 5, 10, 40), line(90, 5, 90, 40)};
    auto* tool = start<ExtendTool>(Tool_Extend);
    click(geom::Point(32, 21, 0));
    ASSERT_EQ(tool->sourceIndex(), 0);
    EXPECT_TRUE(selected(entities()[0]));
    move(geom::Point(90, 30, 0));
    // Hovering and offering are separate: the boundary is recognised under the pointer although it
    // leads to no preview.
    EXPECT_EQ(tool->hoveredIndex(), 2);
    EXPECT_TRUE(tool->getPreviewEntities().empty()) << "the far boundary lies beyond the other end";
    move(geom::Point(10, 30, 0));
    const std::vector<geom::Entity> preview = tool->getPreviewEntities();
    ASSERT_EQ(preview.size(), 1u);
    const auto& piece = std::get<geom::Line>(preview[0]);
    // The preview holds only the piece to be added, from 10 to 30, and not the whole extended
    // line. min and max keep the check free of the piece's direction.
    EXPECT_NEAR(std::min(piece.start.x, piece.end.x), 10, 1e-9);
    EXPECT_NEAR(std::max(piece.start.x, piece.end.x), 30, 1e-9);
    EXPECT_EQ(tool->getPreviewColor(), static_cast<Quantity_NameOfColor>(356));

    press(geom::Point(10, 30, 0));
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.x, 10);
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.y, 20);
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).end.x, 70);
    // Applying also clears the selection flag and the stored source, so the next click starts a
    // new pick.
    EXPECT_FALSE(selected(entities()[0]));
    EXPECT_EQ(tool->sourceIndex(), -1);
    EXPECT_EQ(steps(), 1);
    undo();
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.x, 30);
}

TEST_F(ExtendToolTest, AParallelBoundaryOffersNothingAndItsClickDropsTheSource)
{
    // Lines at y = 20 and y = 30 never meet, however far the source is extended.
    entities() = {line(30, 20, 70, 20), line(0, 30, 100, 30)};
    auto* tool = start<ExtendTool>(Tool_Extend);
    click(geom::Point(32, 20, 0));
    move(geom::Point(50, 31, 0));
    EXPECT_EQ(tool->hoveredIndex(), 1);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    press(geom::Point(50, 31, 0));
    EXPECT_EQ(tool->sourceIndex(), -1);
    EXPECT_FALSE(selected(entities()[0]));
    // Dropping the source is not an edit: the line keeps its end and the undo stack gets no step.
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.x, 30);
    EXPECT_EQ(steps(), 0);
}

// Arc angles are measured in the arc's own plane frame; on Top that is the
// world's x and y, on Front x and z.
TEST_F(ExtendToolTest, AnArcChangesOnlyItsEndAngleInItsOwnFrame)
{
    // One arc extension per drawing plane, with the clicks and the expected end in world
    // coordinates and the expected angle in the arc's own frame.
    struct Case {
        const char* plane;
        geom::Line boundary;
        geom::Point pick;
        geom::Point over;
        double endAngle;
        geom::Point end;
    };
    // Radius 10 meets the boundary at -5 where cos(angle) = -0.5, which is 120 degrees or 2 * pi /
    // 3. The height there is 10 * sin(120°) = 8.660254, found in y on Top and in z on Front. The
    // pick lies beside the 90 degree end, so that is the end that moves.
    const std::vector<Case> cases = {
        {"Top", line(-5, -20, -5, 20), geom::Point(0.5, 10, 0), geom::Point(-5, 0, 0), 2.0 * kPi / 3.0,
         geom::Point(-5, 8.660254, 0)},
        {"Front", geom::Line(geom::Point(-5, 0, -20), geom::Point(-5, 0, 20)), geom::Point(0.5, 0, 10),
         geom::Point(-5, 0, 0), 2.0 * kPi / 3.0, geom::Point(-5, 0, 8.660254)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        canvas.setActiveDrawingPlane(c.plane);
        // Both cases build the same arc from the same numbers; only the plane name decides how its
        // angles map to the world.
        geom::Arc arc(geom::Point(0, 0, 0), 10, 0, kPi / 2.0, true, kZ, kX);
        arc.plane = c.plane;
        geom::Line boundary = c.boundary;
        boundary.plane = c.plane;
        entities() = {arc, boundary};
        start<ExtendTool>(Tool_Extend);
        click(c.pick);
        click(c.over);
        const auto& extended = at<geom::Arc>(0);
        EXPECT_NEAR(extended.endAngle, c.endAngle, 1e-6);
        EXPECT_DOUBLE_EQ(extended.startAngle, 0);
        EXPECT_DOUBLE_EQ(extended.radius, 10);
        EXPECT_TRUE(extended.ccw);
        EXPECT_DOUBLE_EQ(extended.center.x, 0);
        // The angle alone would also be right if the frame were wrong, so the end point is
        // converted to world coordinates and compared as well.
        const geom::Point end = geom::arcPoint3D(extended, 1.0);
        EXPECT_NEAR(end.distanceTo3D(c.end), 0, 1e-5) << "the arc ends on the boundary";
    }
}

TEST_F(ExtendToolTest, SourcesAreLinesAndArcsBoundariesAlsoCircles)
{
    entities() = {geom::Circle(geom::Point(0, 0, 0), 10, kZ, kX), geom::Point(20, 0, 0),
                  line(30, 0, 60, 0)};
    auto* tool = start<ExtendTool>(Tool_Extend);
    click(geom::Point(10, 1, 0));
    EXPECT_EQ(tool->sourceIndex(), -1) << "a circle is no source";
    click(geom::Point(20, 1, 0));
    // The line starts at x = 30, about 10 mm from this click, yet the nearer point entity does not
    // block it.
    EXPECT_EQ(tool->sourceIndex(), 2) << "nor a point; the line within reach is";
    click(geom::Point(9.5, 0, 0));
    // Going left from x = 30, the line meets the circle first at x = 10 and stops there, not at
    // the far side at x = -10.
    EXPECT_DOUBLE_EQ(at<geom::Line>(2).start.x, 10) << "extended to the circle";
    EXPECT_EQ(steps(), 1);
}

// Deleting an entity before the source shifts it: the pick goes and the
// click on the boundary changes nothing, selection flags included.
TEST_F(ExtendToolTest, AStaleSourceAppliesNothing)
{
    // The circle is far from everything clicked and serves only to be removed. That moves the
    // source from 1 to 0 and the boundary from 2 to 1, so a stored index of 1 would now name the
    // vertical line.
    entities() = {geom::Circle(geom::Point(-150, 100, 0), 5, kZ, kX), line(30, 20, 70, 20), line(10, 5, 10, 40),
                  line(60, 30, 100, 30)};
    auto* tool = start<ExtendTool>(Tool_Extend);
    click(geom::Point(32, 20, 0));
    ASSERT_EQ(tool->sourceIndex(), 1);
    move(geom::Point(10, 30, 0));
    ASSERT_FALSE(tool->getPreviewEntities().empty());
    canvas.removeEntity(0);
    // Taken after the removal and before the click, so the comparison covers exactly what the
    // click does.
    const std::vector<geom::Entity> before = entities();
    press(geom::Point(10, 30, 0));
    EXPECT_EQ(tool->sourceIndex(), -1);
    ASSERT_EQ(entities().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(geom::areEntitiesEqual(entities()[i], before[i])) << i;
        EXPECT_EQ(selected(entities()[i]), selected(before[i])) << i;
    }
    EXPECT_EQ(steps(), 1) << "only the removal's own step";
}

} // namespace
