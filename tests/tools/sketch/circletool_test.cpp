/*
 * Walks CircleTool through its cycle of centre, radius and commit, using canvas clicks and the
 * edit fields of its panel. The click that commits one circle also places the centre of the next,
 * so click sequences overlap and a test that draws two circles needs five clicks, not six. The
 * tests compare three things that must agree: the tool's state, the preview and the entities
 * committed with their undo steps. Locks and typed values compete with the pointer for the radius.
 */
#include "tools/sketch/circletool.h"

#include <QCheckBox>
#include <QRadioButton>

#include "geometry/planemapping.h"
#include "tests/tools/sketch/sketchcanvas.h"
#include "ui/calculatorspinbox.h"

namespace {

using sketchtest::kPi;

class CircleToolTest : public sketchtest::SketchCanvasTest {
protected:
    // Fields and locks are found by their order in the panel, radius before diameter, so moving
    // widgets in the panel would swap them here. The count is asserted before the locks are
    // indexed.
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        tool = install<CircleTool>(Tool_Circle);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
        radiusField = field<ui::CalculatorDoubleSpinBox>(0);
        diameterField = field<ui::CalculatorDoubleSpinBox>(1);
        const QList<QCheckBox*> locks = panel->findChildren<QCheckBox*>();
        ASSERT_EQ(locks.size(), 2);
        radiusLock = locks[0];
        diameterLock = locks[1];
    }
    // EXPECT does not stop the function, so an empty preview returns -1, which no real radius
    // equals, instead of indexing an empty vector.
    double previewRadius() const
    {
        const std::vector<geom::Entity> preview = tool->getPreviewEntities();
        EXPECT_EQ(preview.size(), 1u);
        return preview.empty() ? -1.0 : std::get<geom::Circle>(preview[0]).radius;
    }
    const geom::Circle& circleAt(std::size_t i) { return std::get<geom::Circle>(entities().at(i)); }

    CircleTool* tool = nullptr;
    ui::CalculatorDoubleSpinBox* radiusField = nullptr;
    ui::CalculatorDoubleSpinBox* diameterField = nullptr;
    QCheckBox* radiusLock = nullptr;
    QCheckBox* diameterLock = nullptr;
};

TEST_F(CircleToolTest, ThirdClickCommitsAndStartsTheNextCircle)
{
    click(0, 0);
    // The distance from (0, 0) to (3, 4) is 5, so the fields show 5 and 10. The circle is still
    // only a preview.
    click(3, 4);
    EXPECT_EQ(tool->state(), CircleTool::RadiusFixed);
    EXPECT_DOUBLE_EQ(radiusField->value(), 5.0);
    EXPECT_DOUBLE_EQ(diameterField->value(), 10.0);
    EXPECT_TRUE(entities().empty());

    click(20, 0);
    ASSERT_EQ(entities().size(), 1u);
    const geom::Circle& c = circleAt(0);
    EXPECT_LT(c.center.distanceTo3D(geom::Point(0, 0, 0)), 1e-12);
    EXPECT_DOUBLE_EQ(c.radius, 5.0);
    EXPECT_LT(c.normal.distanceTo3D(geom::Point(0, 0, 1)), 1e-12);
    EXPECT_LT(c.xDir.distanceTo3D(geom::Point(1, 0, 0)), 1e-12);
    EXPECT_EQ(c.plane, "Top");
    EXPECT_EQ(c.level, 3);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(tool->state(), CircleTool::CenterPlaced);
    ASSERT_NE(tool->getSnapReferencePoint(), nullptr);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 20.0);
    // The reference point carries its plane name in lower case, while the committed circle says
    // Top; code that compares the two has to allow for that.
    EXPECT_EQ(tool->getSnapReferencePoint()->plane, "top");
}

TEST_F(CircleToolTest, LocksExcludeEachOtherAndFixTheSize)
{
    diameterLock->setChecked(true);
    EXPECT_FALSE(radiusLock->isChecked());
    EXPECT_FALSE(radiusLock->isEnabled());
    // A locked diameter of 12 means radius 6. The second clicks at (3, 4) and (21, 1) would
    // otherwise give 5 and about 1.41, so they only advance the state.
    diameterField->setValue(12.0);
    click(0, 0);
    click(3, 4);
    click(20, 0);
    click(21, 1);
    click(-10, 0);
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_DOUBLE_EQ(circleAt(0).radius, 6.0);
    EXPECT_DOUBLE_EQ(circleAt(1).radius, 6.0);
    diameterLock->setChecked(false);
    EXPECT_TRUE(radiusLock->isEnabled());
    radiusLock->setChecked(true);
    EXPECT_FALSE(diameterLock->isEnabled());
}

TEST_F(CircleToolTest, TypedRadiusHoldsUntilTheCursorMovesUnlessFixed)
{
    click(0, 0);
    type(radiusField, 7.0);
    EXPECT_DOUBLE_EQ(previewRadius(), 7.0);
    // The radius is not yet fixed, so the pointer takes over again at 2 mm from the centre.
    moveTo(2, 0);
    EXPECT_DOUBLE_EQ(previewRadius(), 2.0);

    click(3, 4);
    type(radiusField, 7.0);
    EXPECT_DOUBLE_EQ(previewRadius(), 7.0);
    EXPECT_DOUBLE_EQ(diameterField->value(), 14.0);
    // About 1.41 mm from the centre, a radius the preview would show if the pointer still counted.
    moveTo(1, 1);
    EXPECT_DOUBLE_EQ(previewRadius(), 7.0) << "a fixed circle ignores the cursor";
    click(20, 0);
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(circleAt(0).radius, 7.0);
}

TEST_F(CircleToolTest, ReturnWaitsButSwitchingTheModeCommits)
{
    click(0, 0);
    click(3, 4);
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_TRUE(entities().empty()) << "keys do nothing in this tool";
    EXPECT_EQ(tool->state(), CircleTool::RadiusFixed);
    QRadioButton* diameterMode = nullptr;
    for (QRadioButton* button : panel->findChildren<QRadioButton*>())
        if (button->text() == "Center-Diameter")
            diameterMode = button;
    ASSERT_NE(diameterMode, nullptr);
    // Unlike a committing click, a mode switch gives no point for another centre, so the tool goes
    // back to Idle.
    diameterMode->click();
    EXPECT_EQ(entities().size(), 1u);
    EXPECT_EQ(tool->state(), CircleTool::Idle);
}

TEST_F(CircleToolTest, TangentSnapTouchesACircleAroundTheCentre)
{
    geom::Circle existing(geom::Point(0, 0, 0), 10, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    existing.plane = "Top";
    entities().push_back(existing);
    click(30, 30);
    // The centre is about 42.426 from the origin, so the near tangent point of the radius 10
    // circle lies on the diagonal at 10 / sqrt(2) = 7.071 and the new radius is 32.426. Without
    // the snap the pointer's own position would give about 32.386, which the tolerance rejects.
    moveTo(7.2, 7.0);
    const geom::SnapResult& snap = canvas.getCurrentSnap();
    ASSERT_TRUE(snap.snapped);
    EXPECT_EQ(snap.type, "tangent");
    EXPECT_NEAR(snap.point.x, 7.071, 1e-3);
    EXPECT_NEAR(snap.point.y, 7.071, 1e-3);
    click(7.2, 7.0);
    EXPECT_NEAR(tool->radius(), 32.426, 1e-3);
}

TEST_F(CircleToolTest, ACircleOfNoSizeAddsNothing)
{
    click(5, 5);
    // The radius is 0, so there is nothing to preview or to snap to. The third click adds no
    // circle but still places the next centre.
    click(5, 5);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    EXPECT_TRUE(tool->getSnapEntities().empty());
    click(9, 9);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    ASSERT_EQ(tool->state(), CircleTool::CenterPlaced);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 9.0);

    // Below the smallest length the canvas keeps, straight from the hooks.
    pressOn(tool, 9.00005, 9);
    ASSERT_EQ(tool->state(), CircleTool::RadiusFixed);
    tool->finish();
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(CircleToolTest, OnTheFrontPlaneTheCircleStandsInXZ)
{
    lookAtFront();
    canvas.setConstructionDepth(5);
    // On Front the second click coordinate is model z and the depth 5 is model y, so the centre is
    // (10, 5, 20).
    click(10, 20);
    click(15, 20);
    click(-10, -10);
    ASSERT_EQ(entities().size(), 1u);
    const geom::Circle& c = circleAt(0);
    EXPECT_LT(c.center.distanceTo3D(geom::Point(10, 5, 20)), 1e-9);
    EXPECT_LT(c.normal.distanceTo3D(geom::Point(0, 0, 1)), 1e-12) << "kept in the plane's own frame";
    EXPECT_EQ(c.plane, "Front");
    // The stored normal stays (0, 0, 1), so the plane name is what stands the circle up. A quarter
    // turn adds the radius 5 to z, giving 25.
    EXPECT_LT(geom::circlePoint3D(c, kPi / 2).distanceTo3D(geom::Point(10, 5, 25)), 1e-9);
}

} // namespace
