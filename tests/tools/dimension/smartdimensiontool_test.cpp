/*
 * Drives the smart dimension tool through clicks on a canvas and checks the dimension entity it
 * appends. The tool's progress is read from step(): 0 is idle, 1 means a first point or line is
 * held, 2 means only the text position is left, and the click that places the text commits the
 * dimension and returns to 0. A press near a line takes the line itself, while a snapped press or
 * one in empty space counts as a point. The tests therefore pick lines away from their ends and
 * midpoints whenever they want the entity and not a snap point.
 */
#include "tools/dimension/smartdimensiontool.h"

#include <QComboBox>
#include <QKeyEvent>

#include "canvas/dimensionlabels.h"
#include "tests/tools/dimension/dimensionfixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class SmartDimensionToolTest : public dimtest::DimensionToolTest {};

// The same spot on the line is approached from 14 and then 16 pixels away. At 14 the line is taken
// and supplies both points, so the tool jumps to step 2. At 16 the press falls back to a free
// first point, which leaves step 1 and no first entity (-1).
TEST_F(SmartDimensionToolTest, PicksALineWithinFifteenPixels)
{
    entities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(80, 0, 0)));
    for (const auto& [above, picked] : {std::pair{14, true}, std::pair{16, false}}) {
        auto* tool = start<SmartDimensionTool>(Tool_SmartDimension);
        ASSERT_NE(tool, nullptr);
        clickPixel(pixel(12, 0) - QPoint(0, above));
        EXPECT_EQ(tool->step(), picked ? 2 : 1) << above << " px above";
        EXPECT_EQ(tool->firstEntity(), picked ? 0 : -1);
    }
}

TEST_F(SmartDimensionToolTest, LineLengthAsParallelOrTrue3D)
{
    const struct {
        double endZ;
        geom::DimensionType kind;
        // The flat line measures sqrt(30² + 40²) = 50 and the one rising by 120 measures sqrt(50²
        // + 120²) = 130. A rise of 0.0001 lengthens the line by only about 1e-10, below the
        // tolerance used here, so that case is decided by its kind: it must still count as flat.
        double value;
    } cases[] = {{0.0, geom::Parallel, 50.0}, {120.0, geom::True3DDistance, 130.0}, {0.0001, geom::Parallel, 50.0}};
    for (const auto& c : cases) {
        entities().clear();
        entities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(30, 40, c.endZ)));
        auto* tool = start<SmartDimensionTool>(Tool_SmartDimension);
        const int before = undoSteps();
        // A quarter of the way along the line, between the start and the midpoint (15, 20), so
        // that no snap point turns the pick into a point.
        click(7.5, 10);
        ASSERT_FALSE(canvas.getCurrentSnap().snapped);
        EXPECT_EQ(tool->step(), 2);
        click(5, 30);
        ASSERT_EQ(entities().size(), 2u) << c.endZ;
        const geom::Dimension& d = lastDimension();
        EXPECT_EQ(d.dimType, c.kind) << c.endZ;
        EXPECT_NEAR(d.value, c.value, 1e-9);
        EXPECT_EQ(tool->step(), 0);
        // The exact points, the plane and the undo are checked for the flat line only. The
        // comparison is exact because endZ comes straight from the literals above.
        if (c.endZ != 0.0)
            continue;
        expectPoint(d.p1, 0, 0, 0);
        expectPoint(d.p2, 30, 40, 0);
        expectPoint(d.textPosition, 5, 30, 0);
        EXPECT_EQ(d.plane, "Top");
        EXPECT_EQ(canvas::dimensionLabelText(d), "50.00");
        EXPECT_EQ(undoSteps(), before + 1);
        // A single undo has to take the dimension away and leave the measured line in place.
        canvas.undo();
        ASSERT_EQ(entities().size(), 1u);
        EXPECT_TRUE(std::holds_alternative<geom::Line>(entities()[0]));
    }
}

TEST_F(SmartDimensionToolTest, SnappedPressStartsAPointToPointDimension)
{
    entities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(30, 40, 0)));
    auto* tool = start<SmartDimensionTool>(Tool_SmartDimension);
    // Three pixels right of the line's end and two below it is close enough for both a snap and a
    // line pick. The snap has to win, so the tool holds a point and no entity.
    clickPixel(pixel(30, 40) + QPoint(3, 2));
    ASSERT_TRUE(canvas.getCurrentSnap().snapped);
    EXPECT_EQ(tool->step(), 1);
    EXPECT_EQ(tool->firstEntity(), -1);
    click(-20, -20);
    click(-30, 10);
    // From the snapped end (30, 40) to (-20, -20) is 50 across and 60 down. Measuring from the raw
    // click instead would miss this by the few pixels of offset.
    EXPECT_NEAR(lastDimension().value, std::hypot(50, 60), 1e-9);
    expectPoint(lastDimension().p1, 30, 40, 0);
}

TEST_F(SmartDimensionToolTest, HorizontalAndVerticalIgnoreThePickOrder)
{
    // The points (-30, -10) and (10, 15) lie 40 apart in x and 25 in y. The reversed pass would
    // turn a signed difference into -40 or -25, so it shows that the value is absolute.
    for (const auto& [type, value] :
         {std::pair{Tool_HorizontalDimension, 40.0}, std::pair{Tool_VerticalDimension, 25.0}})
        for (const bool reversed : {false, true}) {
            auto* tool = start<SmartDimensionTool>(type);
            ASSERT_NE(tool, nullptr);
            const double a[2] = {-30, -10}, b[2] = {10, 15};
            click(reversed ? b[0] : a[0], reversed ? b[1] : a[1]);
            click(reversed ? a[0] : b[0], reversed ? a[1] : b[1]);
            click(0, 40);
            EXPECT_NEAR(lastDimension().value, value, 1e-9) << type << reversed;
            EXPECT_EQ(lastDimension().dimType, type == Tool_HorizontalDimension ? geom::Horizontal : geom::Vertical);
        }
}

// Plane points and model points must not mix off the top plane.
TEST_F(SmartDimensionToolTest, LineOnTheFrontPlaneStaysInItsPlane)
{
    canvas.setActiveDrawingPlane("Front");
    // Makes the view match the Front plane: right on the screen is model x and up is model z. The
    // two numbers given to click() are then x and z, so the text click (5, 30) must be stored as
    // (5, 0, 30).
    fixed->setAxes(gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
    geom::Line line(geom::Point(0, 0, 0), geom::Point(30, 0, 40));
    line.plane = "Front";
    entities().push_back(line);
    auto* tool = start<SmartDimensionTool>(Tool_SmartDimension);
    click(7.5, 10);
    ASSERT_FALSE(canvas.getCurrentSnap().snapped);
    ASSERT_EQ(tool->step(), 2) << "the line is picked";
    click(5, 30);
    ASSERT_EQ(entities().size(), 2u);
    const geom::Dimension& d = lastDimension();
    EXPECT_EQ(d.dimType, geom::Parallel);
    EXPECT_NEAR(d.value, 50.0, 1e-9);
    expectPoint(d.p1, 0, 0, 0);
    expectPoint(d.p2, 30, 0, 40);
    expectPoint(d.textPosition, 5, 0, 30);
    EXPECT_EQ(d.plane, "Front");
    EXPECT_EQ(canvas::dimensionLabelText(d), "50.00");
}

TEST_F(SmartDimensionToolTest, AngularSectorFollowsTheMouse)
{
    setPixelsPerMm(10.0);
    // This is 10 * sqrt(3), so the second line runs through (10, 17.32) and crosses the first one
    // at the origin at 60 degrees.
    const double s = 17.320508075688775;
    entities().push_back(geom::Line(geom::Point(-20, 0, 0), geom::Point(20, 0, 0)));
    entities().push_back(geom::Line(geom::Point(-10, -s, 0), geom::Point(10, s, 0)));
    entities().push_back(geom::Circle(geom::Point(-25, 20, 0), 3, dimtest::kZ, dimtest::kX));
    const struct {
        double mx, my, degrees, p2x, p2y;
    } cases[] = {{10, 3, 60.0, 1.0, 0.0}, {0, 10, 120.0, 0.5, 0.8660254}};
    for (const auto& c : cases) {
        auto* tool = start<SmartDimensionTool>(Tool_AngularDimension);
        click(12, 0);
        ASSERT_EQ(tool->step(), 1);
        click(-12, 0);
        EXPECT_EQ(tool->step(), 1) << "the same line again changes nothing";
        click(-25, 23);
        EXPECT_EQ(tool->step(), 1) << "a circle is no second line";
        // A point on the 60 degree line, 12 mm from the crossing and so well clear of the first
        // line.
        click(6, 6 * std::tan(kPi / 3));
        ASSERT_EQ(tool->step(), 2);
        moveTo(c.mx, c.my);
        // The preview has to show the sector under the mouse before the click, and the click must
        // then commit that same angle.
        const std::vector<geom::Entity> preview = tool->getPreviewEntities();
        ASSERT_EQ(preview.size(), 1u);
        EXPECT_NEAR(std::get<geom::Dimension>(preview[0]).value, c.degrees, 1e-4);
        click(c.mx, c.my);
        const geom::Dimension& d = lastDimension();
        EXPECT_EQ(d.dimType, geom::Angular);
        EXPECT_NEAR(d.value, c.degrees, 1e-4);
        expectPoint(d.p1, 0, 0, 0, 1e-5);
        expectPoint(d.p2, c.p2x, c.p2y, 0, 1e-5);
        EXPECT_EQ(canvas::dimensionLabelText(d), QString::number(c.degrees, 'f', 2) + QStringLiteral("\u00B0"));
    }
}

// A Delete between the two picks hands the first line's index to another.
TEST_F(SmartDimensionToolTest, AngularDropsAFirstLineThatChanged)
{
    setPixelsPerMm(10.0);
    geom::Line x(geom::Point(-30, -25, 0), geom::Point(-20, -25, 0));
    // Delete removes only this selected line. The picked line then slides from index 1 to 0, and
    // index 1 now holds the 60 degree line.
    x.selected = true;
    entities().push_back(x);
    entities().push_back(geom::Line(geom::Point(-20, 0, 0), geom::Point(20, 0, 0)));
    entities().push_back(geom::Line(geom::Point(-10, -17.320508, 0), geom::Point(10, 17.320508, 0)));
    entities().push_back(geom::Line(geom::Point(15, -10, 0), geom::Point(15, 10, 0)));
    auto* tool = start<SmartDimensionTool>(Tool_AngularDimension);
    click(-12, 0);
    ASSERT_EQ(tool->step(), 1);
    ASSERT_EQ(tool->firstEntity(), 1);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    ASSERT_EQ(entities().size(), 3u);
    const int steps = undoSteps();
    // This press hits the vertical line, which would be a valid second pick. With the stored index
    // now naming a different line the angle would be wrong, so the tool starts over and adds
    // neither an entity nor an undo step.
    click(15, -6);
    EXPECT_EQ(tool->step(), 0);
    EXPECT_EQ(entities().size(), 3u);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(SmartDimensionToolTest, CircularGivesTheRadiusInEitherFormat)
{
    setPixelsPerMm(10.0);
    entities().push_back(geom::Arc(geom::Point(0, 0, 0), 7, 0, kPi / 2, true, dimtest::kZ, dimtest::kX));
    for (const bool diameter : {false, true}) {
        auto* tool = start<SmartDimensionTool>(Tool_CircularDimension);
        ASSERT_TRUE(panel);
        if (diameter) {
            QComboBox* format = nullptr;
            // The format combo box is recognised by its second entry, since the panel may hold
            // other combo boxes.
            for (QComboBox* combo : panel->findChildren<QComboBox*>())
                if (combo->count() == 2 && combo->itemText(1) == QStringLiteral("Diameter (\u00D8)"))
                    format = combo;
            ASSERT_NE(format, nullptr);
            format->setCurrentIndex(1);
        }
        // The dimension from the first pass is still there in the second, so the count is compared
        // with this value and not with a fixed number.
        const std::size_t before = entities().size();
        click(-15, -15);
        EXPECT_EQ(tool->step(), 0) << "empty space";
        // An angle of 0.3 radians lies within the quarter sweep, away from the arc's ends and its
        // middle.
        click(7 * std::cos(0.3), 7 * std::sin(0.3));
        ASSERT_EQ(tool->step(), 2);
        click(20, 12);
        ASSERT_EQ(entities().size(), before + 1);
        const geom::Dimension& d = lastDimension();
        EXPECT_EQ(d.dimType, geom::Circular);
        // The value stays the radius in both formats. Only the label doubles it, from 7 to 14.00,
        // when displayAsDiameter is set.
        EXPECT_DOUBLE_EQ(d.value, 7.0);
        EXPECT_EQ(d.displayAsDiameter, diameter);
        EXPECT_EQ(canvas::dimensionLabelText(d), diameter ? QStringLiteral("\u00D814.00") : QStringLiteral("R7.00"));
    }
}

TEST_F(SmartDimensionToolTest, EntitySearchRules)
{
    setPixelsPerMm(10.0);
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    geom::Line hidden(geom::Point(-30, 5, 0), geom::Point(30, 5, 0));
    hidden.level = 2;
    entities().push_back(hidden);                                                          // 0
    entities().push_back(geom::Line(geom::Point(-30, 1, 0), geom::Point(30, 1, 0)));     // 1
    entities().push_back(geom::Line(geom::Point(-30, -1, 0), geom::Point(30, -1, 0)));   // 2
    entities().push_back(geom::Arc(geom::Point(0, 20, 0), 5, 0, kPi, true, dimtest::kZ, dimtest::kX)); // 3
    entities().push_back(geom::Point(0, -10, 0));                                        // 4
    auto* tool = start<SmartDimensionTool>(Tool_SmartDimension);
    EXPECT_EQ(tool->findEntityNear(geom::Point(0, 0, 0), 1.5), 1) << "a tie goes to the earlier entity";
    EXPECT_EQ(tool->findEntityNear(geom::Point(0, 5, 0), 0.5), -1) << "hidden level";
    EXPECT_EQ(tool->findEntityNear(geom::Point(0, 25, 0), 0.5), 3);
    // (0, 15) is exactly 5 mm from the arc's centre, on its full circle, but at 270 degrees, while
    // the arc covers 0 to 180.
    EXPECT_EQ(tool->findEntityNear(geom::Point(0, 15, 0), 0.5), -1) << "outside the arc's sweep";
    EXPECT_EQ(tool->findEntityNear(geom::Point(0, -10, 0), 0.5), -1) << "points are never picked";
    moveTo(0, 0.9);
    EXPECT_EQ(canvas.getHoveredEntity(), 1);
}

TEST_F(SmartDimensionToolTest, PointCoordinatesAndEscape)
{
    auto* tool = start<SmartDimensionTool>(Tool_PointDimension);
    click(-20, 30);
    EXPECT_EQ(tool->step(), 2) << "straight to the text";
    click(-10, 40);
    const geom::Dimension& d = lastDimension();
    EXPECT_EQ(d.dimType, geom::PointCoordinates);
    EXPECT_DOUBLE_EQ(d.value, 0.0);
    expectPoint(d.p1, -20, 30, 0);
    // One click supplies the whole measurement, so p2 simply repeats p1 and the value stays 0. The
    // coordinates to show are in p1.
    expectPoint(d.p2, -20, 30, 0);

    start<SmartDimensionTool>(Tool_SmartDimension);
    const int steps = undoSteps();
    const std::size_t count = entities().size();
    // Leaves a first point pending, so that Escape has something to drop. It must do so without an
    // entity or an undo step.
    click(-30, -30);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_EQ(entities().size(), count);
    EXPECT_EQ(undoSteps(), steps);
}

} // namespace
