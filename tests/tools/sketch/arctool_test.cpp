/*
 * Feeds clicks, cursor moves and panel values to the arc tool and checks the arc it holds and the
 * entities it commits. The first two clicks set the ends of the chord, the third fixes the bulge,
 * and the fourth commits the arc and becomes the start of the next one. Most tests share the chord
 * from (0, 0) to (10, 0), so the expected radii and centres can be worked out by hand.
 */
#include "tools/sketch/arctool.h"

#include <QCheckBox>
#include <QSignalSpy>

#include "geometry/planemapping.h"
#include "tests/tools/sketch/sketchcanvas.h"
#include "ui/calculatorspinbox.h"

namespace {

using sketchtest::kPi;

class ArcToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the canvas and panel used below belong to it. The
        // fields are found by their order in the panel: radius, start angle, end angle.
        SketchCanvasTest::SetUp();
        tool = install<ArcTool>(Tool_Arc);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
        radiusField = field<ui::CalculatorDoubleSpinBox>(0);
        startField = field<ui::CalculatorDoubleSpinBox>(1);
        endField = field<ui::CalculatorDoubleSpinBox>(2);
    }
    // The chord from (0, 0) to (10, 0).
    void placeChord()
    {
        click(0, 0);
        click(10, 0);
        ASSERT_EQ(tool->state(), ArcTool::EndPlaced);
    }
    // Compares x and y only. The default tolerance suits expected values rounded to three
    // decimals, and exact cases pass a tighter one.
    static void expectNear(const geom::Point& p, double x, double y, double tolerance = 1e-3)
    {
        EXPECT_NEAR(p.x, x, tolerance);
        EXPECT_NEAR(p.y, y, tolerance);
    }

    ArcTool* tool = nullptr;
    ui::CalculatorDoubleSpinBox* radiusField = nullptr;
    ui::CalculatorDoubleSpinBox* startField = nullptr;
    ui::CalculatorDoubleSpinBox* endField = nullptr;
};

TEST_F(ArcToolTest, TheSecondClickBuildsAFlatArc)
{
    placeChord();
    // With half a chord of 5 the centre lies sqrt(7.5² - 5²) = 5.590 above it. A counter-clockwise
    // arc from left to right then passes below the chord, at 5.590 - 7.5 = -1.910.
    EXPECT_DOUBLE_EQ(radiusField->value(), 7.5);
    EXPECT_TRUE(tool->arc().ccw);
    expectNear(tool->arc().center, 5, 5.590);
    expectNear(tool->arc().pointAt(0.5), 5, -1.910);
    EXPECT_TRUE(entities().empty());
}

TEST_F(ArcToolTest, TheCursorSetsBulgeAndDirection)
{
    struct Case {
        double x, y;
        bool ccw;
        double radius, cx, cy;
    };
    // For a cursor h = 2 from the middle of the chord the radius is (5² + h²) / (2h) = 29 / 4 =
    // 7.25, and the centre is 7.25 - 2 = 5.25 on the other side. With h = 0 that division has no
    // result, and a radius of 10000 is expected instead.
    const Case cases[] = {
        {5, -2, true, 7.25, 5, 5.25},
        {5, 2, false, 7.25, 5, -5.25},
        {5, 0, false, 10000, 5, 10000}, // on the chord line: nearly straight
    };
    placeChord();
    for (const Case& c : cases) {
        moveTo(c.x, c.y);
        const geom::Arc& arc = tool->arc();
        EXPECT_EQ(arc.ccw, c.ccw) << c.y;
        EXPECT_NEAR(arc.radius, c.radius, 1e-9) << c.y;
        EXPECT_NEAR(arc.center.x, c.cx, 1e-3) << c.y;
        // Signs are dropped because the nearly straight arc may have its centre on either side.
        // Its distance is sqrt(10000² - 5²), about 9999.999, hence the wider tolerance.
        EXPECT_NEAR(std::abs(arc.center.y), std::abs(c.cy), 1e-2) << c.y;
        // The nearly straight arc still bulges by about 0.00125, too much for this tolerance, so
        // it is left out.
        if (c.radius < 100)
            expectNear(arc.pointAt(0.5), c.x, c.y, 1e-9);
    }
}

TEST_F(ArcToolTest, TheFourthClickCommitsAndStartsTheNextArc)
{
    placeChord();
    moveTo(5, -2);
    click(5, -2);
    ASSERT_EQ(tool->state(), ArcTool::ArcFixed);
    // Once the arc is fixed, cursor moves must not bend it any more.
    moveTo(5, 3);
    expectNear(tool->arc().pointAt(0.5), 5, -2, 1e-9);
    // This click lies away from the arc and still commits it unchanged. Its position only matters
    // as the start of the next chord.
    click(40, 40);
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_EQ(steps(), 1);
    const auto& arc = std::get<geom::Arc>(entities()[0]);
    expectNear(arc.pointAt(0.5), 5, -2);
    EXPECT_EQ(arc.plane, "Top");
    EXPECT_EQ(arc.level, 3);
    EXPECT_EQ(tool->state(), ArcTool::StartPlaced);
    moveTo(45, 40);
    const std::vector<geom::Entity> preview = tool->getPreviewEntities();
    ASSERT_EQ(preview.size(), 1u);
    const auto* line = std::get_if<geom::Line>(&preview[0]);
    ASSERT_NE(line, nullptr) << "a new arc starts with its chord line";
    expectNear(line->start, 40, 40);
    expectNear(line->end, 45, 40);
}

TEST_F(ArcToolTest, FieldsSetRadiusAndAngles)
{
    placeChord();
    QCheckBox* direction = panel->findChild<QCheckBox*>();
    ASSERT_NE(direction, nullptr);
    ASSERT_EQ(direction->text(), "Counter-Clockwise");
    // Reversing the direction keeps the radius and the ends, so the centre moves to the other side
    // of the chord and the bulge goes with it.
    direction->setChecked(false);
    EXPECT_FALSE(tool->arc().ccw);
    EXPECT_DOUBLE_EQ(tool->arc().radius, 7.5);
    expectNear(tool->arc().center, 5, -5.590);
    expectNear(tool->arc().pointAt(0.5), 5, 1.910);

    // No circle of radius 3 can reach both ends of a chord of 10. The radius is raised to 5, which
    // puts the centre in the middle of the chord.
    type(radiusField, 3.0);
    EXPECT_DOUBLE_EQ(tool->arc().radius, 5.0) << "at least half the chord";
    expectNear(tool->arc().center, 5, 0, 1e-9);

    // Angles are wrapped into one turn: 370 - 360 = 10 and -90 + 360 = 270. Both fields show the
    // wrapped values, although only the end angle goes through type().
    startField->setValue(370);
    type(endField, -90);
    EXPECT_NEAR(tool->arc().startAngle, 10 * kPi / 180, 1e-12);
    EXPECT_NEAR(tool->arc().endAngle, 270 * kPi / 180, 1e-12);
    EXPECT_DOUBLE_EQ(startField->value(), 10.0);
    EXPECT_DOUBLE_EQ(endField->value(), 270.0);
}

TEST_F(ArcToolTest, ASecondClickOnTheStartGivesNoArc)
{
    // An arc committed before: it must not come back below.
    placeChord();
    click(5, -1.91);
    click(40, 40);
    ASSERT_EQ(entities().size(), 1u);
    tool->finish();
    // Pending events are run so that the finished tool is dealt with before a new one is
    // installed.
    QCoreApplication::processEvents();
    tool = install<ArcTool>(Tool_Arc);

    click(30, 30);
    // At 0.0005 from the start this counts as the same point, so no chord arises and the tool
    // keeps waiting for its end. The preview line must still follow the cursor afterwards.
    pressOn(tool, 30.0005, 30);
    EXPECT_EQ(tool->state(), ArcTool::StartPlaced);
    moveTo(33, 30);
    ASSERT_EQ(tool->getPreviewEntities().size(), 1u);
    EXPECT_NEAR(std::get<geom::Line>(tool->getPreviewEntities()[0]).end.x, 33.0, 1e-9);
    QSignalSpy finished(tool, &ToolBase::toolFinished);
    tool->finish();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(entities().size(), 1u);
    EXPECT_EQ(steps(), 1);
}

TEST_F(ArcToolTest, AnArcThatTurnsThroughNoAngleAddsNothing)
{
    placeChord();
    // 450 wraps to 90, the same as the start, so the arc has no sweep. It has no preview, and the
    // clicks that would fix and commit it add neither an entity nor an undo step.
    startField->setValue(90);
    type(endField, 450);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    click(5, 5);
    click(40, 40);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(tool->state(), ArcTool::StartPlaced) << "the click starts the next arc";
}

TEST_F(ArcToolTest, OnTheFrontPlaneTheArcStandsInXZ)
{
    lookAtFront();
    canvas.setConstructionDepth(5);
    // On Front the clicks give x and z, and the construction depth of 5 becomes y. The chord runs
    // from (20, 5, 0) to (30, 5, 0), and the bulge of 2 gives the radius 7.25 again, with the
    // centre at z 5.25 and the middle of the arc at z -2.
    click(20, 0);
    click(30, 0);
    moveTo(25, -2);
    click(25, -2);
    click(-10, -10);
    ASSERT_EQ(entities().size(), 1u);
    const auto& arc = std::get<geom::Arc>(entities()[0]);
    EXPECT_LT(arc.center.distanceTo3D(geom::Point(25, 5, 5.25)), 1e-9);
    EXPECT_EQ(arc.plane, "Front");
    EXPECT_LT(geom::arcPoint3D(arc, 0.5).distanceTo3D(geom::Point(25, 5, -2)), 1e-9);
}

} // namespace
