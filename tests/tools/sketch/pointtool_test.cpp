/*
 * Checks that a click with the point tool adds one point as one undo step, even on top of an equal
 * point. Position comes from the cursor or its snap, while depth and plane come from the current
 * view.
 */
#include "tools/sketch/pointtool.h"

#include "tests/tools/sketch/sketchcanvas.h"

namespace {

class PointToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        ASSERT_NE(install<PointTool>(Tool_Point), nullptr);
    }
    const geom::Point& pointAt(std::size_t i) { return std::get<geom::Point>(entities().at(i)); }
};

TEST_F(PointToolTest, EachClickAddsOnePointInItsOwnStep)
{
    click(3, 4);
    click(3, 4);
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_EQ(steps(), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT(pointAt(i).distanceTo3D(geom::Point(3, 4, 0)), 1e-12);
        EXPECT_EQ(pointAt(i).level, 3);
        EXPECT_EQ(pointAt(i).plane, "Top");
        EXPECT_FALSE(pointAt(i).selected);
    }
}

TEST_F(PointToolTest, PointsTakeTheDrawingDepthAndPlane)
{
    geom::Point existing(7, 7, 0);
    existing.plane = "Top";
    existing.selected = true;
    entities().push_back(existing);
    canvas.setConstructionDepth(5);
    moveTo(7.3, 6.8);
    ASSERT_EQ(canvas.getCurrentSnap().type, "point");
    click(7.3, 6.8);
    ASSERT_EQ(entities().size(), 2u);
    // The snap supplies x = y = 7, but z is the construction depth of 5, not the existing point's
    // 0.
    EXPECT_LT(pointAt(1).distanceTo3D(geom::Point(7, 7, 5)), 1e-12);
    EXPECT_FALSE(pointAt(1).selected);

    entities().clear();
    lookAtFront();
    canvas.setConstructionDepth(2);
    click(7, 8);
    ASSERT_EQ(entities().size(), 1u);
    // In the front view the click's second coordinate becomes z = 8, and the depth of 2 goes into
    // y.
    EXPECT_LT(pointAt(0).distanceTo3D(geom::Point(7, 2, 8)), 1e-12);
    EXPECT_EQ(pointAt(0).plane, "Front");
}

} // namespace
