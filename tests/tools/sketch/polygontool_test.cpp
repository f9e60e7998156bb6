/*
 * Draws regular polygons by clicks and panel fields and checks their sides, undo steps and the
 * state left behind. The first click sets the centre, the second fixes radius and rotation from
 * the cursor unless they are locked, and the third commits the sides and becomes the next centre.
 * The fixture looks up the panel's fields, so the tool must be installed first.
 */
#include "tools/sketch/polygontool.h"

#include <QCheckBox>
#include <QRadioButton>

#include "tests/tools/sketch/sketchcanvas.h"
#include "ui/calculatorspinbox.h"

namespace {

class PolygonToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        tool = install<PolygonTool>(Tool_Polygon);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
        sidesField = panel->findChild<ui::CalculatorSpinBox*>();
        // The floating-point fields are found by position: radius first, then rotation.
        radiusField = field<ui::CalculatorDoubleSpinBox>(0);
        rotationField = field<ui::CalculatorDoubleSpinBox>(1);
        ASSERT_NE(sidesField, nullptr);
    }
    // std::get throws on another type, so this also checks that the polygon consists of lines.
    std::vector<geom::Line> sides(const std::vector<geom::Entity>& entities) const
    {
        std::vector<geom::Line> lines;
        for (const geom::Entity& e : entities)
            lines.push_back(std::get<geom::Line>(e));
        return lines;
    }

    PolygonTool* tool = nullptr;
    ui::CalculatorSpinBox* sidesField = nullptr;
    ui::CalculatorDoubleSpinBox* radiusField = nullptr;
    ui::CalculatorDoubleSpinBox* rotationField = nullptr;
};

TEST_F(PolygonToolTest, HexagonThroughTheCursor)
{
    click(0, 0);
    click(50, 0);
    click(100, 100);
    ASSERT_EQ(entities().size(), 6u);
    EXPECT_EQ(steps(), 1);
    // Corners at 50 * (cos, sin) of multiples of 60 degrees, the first at the cursor; 50 * sin(60)
    // = 43.301.
    const double vertices[6][2] = {{50, 0}, {25, 43.301}, {-25, 43.301}, {-50, 0}, {-25, -43.301}, {25, -43.301}};
    const std::vector<geom::Line> lines = sides(entities());
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(lines[i].start.x, vertices[i][0], 1e-3) << i;
        EXPECT_NEAR(lines[i].start.y, vertices[i][1], 1e-3) << i;
        // The modulo joins the last side to the first, which closes the outline.
        EXPECT_LT(lines[i].end.distanceTo3D(lines[(i + 1) % 6].start), 1e-12) << i;
        EXPECT_EQ(lines[i].level, 3);
        EXPECT_EQ(lines[i].plane, "Top");
    }
    ASSERT_EQ(tool->state(), PolygonTool::CenterPlaced);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 100.0);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->y, 100.0);

    // Circumscribed: the sides touch the circle through the cursor.
    for (QRadioButton* button : panel->findChildren<QRadioButton*>())
        if (button->text() == "Circumscribed (Flat to Circle)")
            button->setChecked(true);
    moveTo(150, 100);
    click(150, 100);
    const std::vector<geom::Line> outer = sides(tool->getSnapEntities());
    ASSERT_EQ(outer.size(), 6u);
    const geom::Point centre(100, 100, 0);
    // The cursor distance of 50 is now the distance to the sides, so the corners lie at 50 /
    // cos(30) = 57.735.
    EXPECT_NEAR(outer[0].start.distanceTo(centre), 57.735, 1e-3);
    EXPECT_NEAR(outer[5].middlePoint().distanceTo(centre), 50.0, 1e-9);
}

TEST_F(PolygonToolTest, LockedRadiusAndRotationAndSidesWhileIdle)
{
    sidesField->setValue(4);
    for (QCheckBox* lock : panel->findChildren<QCheckBox*>())
        lock->setChecked(true);
    // 14.142 is 10 * sqrt(2), so at 45 degrees the corners fall on (±10, ±10), within the loose
    // tolerance that the rounded value needs.
    radiusField->setValue(14.142);
    rotationField->setValue(45);
    click(0, 0);
    // This cursor position alone would give a radius of about 7.6; the locks make the fields win.
    click(3, 7);
    const std::vector<geom::Line> square = sides(tool->getPreviewEntities());
    ASSERT_EQ(square.size(), 4u);
    for (const geom::Line& side : square) {
        EXPECT_NEAR(std::abs(side.start.x), 10.0, 1e-3);
        EXPECT_NEAR(std::abs(side.start.y), 10.0, 1e-3);
    }
    click(3, 7);
    ASSERT_EQ(entities().size(), 4u);

    // The new count applies to the polygon begun by the third click, not to the square already
    // added.
    sidesField->setValue(8);
    moveTo(3, 3);
    EXPECT_EQ(tool->getPreviewEntities().size(), 8u);
}

TEST_F(PolygonToolTest, RotationFieldFollowsTheCursor)
{
    click(0, 0);
    moveTo(0, -10);
    // Straight down reads as -90, not 270.
    EXPECT_DOUBLE_EQ(rotationField->value(), -90.0);
    EXPECT_DOUBLE_EQ(radiusField->value(), 10.0);
}

TEST_F(PolygonToolTest, APolygonOfNoSizeAddsNothing)
{
    click(5, 5);
    click(5, 5);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    // The second click left a radius of zero, so this one adds nothing and yet moves the centre to
    // (9, 9).
    click(9, 9);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    ASSERT_EQ(tool->state(), PolygonTool::CenterPlaced);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 9.0);
}

} // namespace
