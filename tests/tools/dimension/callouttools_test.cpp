/*
 * Drives the chamfer and radius callout tools with mouse events and checks the dimension each one
 * appends to the canvas. Both work in two clicks: the first picks the feature and takes step()
 * from 0 to 1, the second places the text and stores the callout. Hover and label text are checked
 * along the way, and findChamferNear is also called directly to test which lines qualify.
 */
#include "tools/dimension/callouttools.h"

#include "canvas/dimensionlabels.h"
#include "tests/tools/dimension/dimensionfixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

class CalloutToolsTest : public dimtest::DimensionToolTest {
protected:
    void SetUp() override
    {
        // The base goes first because it sets 2 pixels per mm itself; called later, it would undo
        // the finer scale. At 10, one pixel is 0.1 mm.
        DimensionToolTest::SetUp();
        setPixelsPerMm(10.0);
    }
};

TEST_F(CalloutToolsTest, ChamferCallouts)
{
    // The value is the leg along the line before the chamfer, and the angle is measured from that
    // line: legs 3 and 4 give atan(4 / 3) = 53.1301 degrees. Only the 45 degree case gets the
    // short "C" label.
    const struct {
        geom::Line before, chamfer, after;
        double value, angle;
        const char* label;
    } cases[] = {{line(0, 0, 48, 0), line(48, 0, 50, 2), line(50, 2, 50, 30), 2, 45, "C2.00"},
                 {line(0, 0, 47, 0), line(47, 0, 50, 4), line(50, 4, 50, 30), 3, 53.1301, "3.00 x 53.1\u00B0"}};
    for (const auto& c : cases) {
        // Clearing puts the chamfer back at index 1, which the hover check below relies on.
        entities().clear();
        for (const geom::Line& l : {c.before, c.chamfer, c.after})
            entities().push_back(l);
        auto* tool = start<ChamferCalloutTool>(Tool_ChamferCallout);
        ASSERT_NE(tool, nullptr);
        const geom::Point mid = c.chamfer.middlePoint();
        // 0.2 mm is two pixels at this scale: near the line, but not on it.
        moveTo(mid.x, mid.y + 0.2);
        EXPECT_EQ(canvas.getHoveredEntity(), 1);
        click(mid.x, mid.y + 0.2);
        ASSERT_EQ(tool->step(), 1);
        click(70, -12);
        ASSERT_EQ(entities().size(), 4u);
        const geom::Dimension& d = lastDimension();
        EXPECT_EQ(d.dimType, geom::ChamferCallout);
        EXPECT_DOUBLE_EQ(d.value, c.value);
        EXPECT_DOUBLE_EQ(d.chamferDistance, c.value);
        if (c.angle == 45)
            EXPECT_EQ(d.chamferAngle, 45.0) << "exactly";
        else
            EXPECT_NEAR(d.chamferAngle, c.angle, 5e-5);
        // The stored label stays empty; dimensionLabelText makes the text from the value and the
        // angle.
        EXPECT_TRUE(d.label.empty());
        EXPECT_EQ(canvas::dimensionLabelText(d), QString::fromUtf8(c.label));
        expectPoint(d.p1, mid.x, mid.y, 0);
        expectPoint(d.textPosition, 70, -12, 0);
    }
}

TEST_F(CalloutToolsTest, HiddenNeighboursCountButHiddenChamfersAreNotPicked)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    geom::Line before = line(0, 0, 48, 0);
    // The level is set before push_back because the vector stores a copy.
    before.level = 2;
    entities().push_back(before);
    entities().push_back(line(48, 0, 50, 2));
    entities().push_back(line(50, 2, 50, 30));
    entities().push_back(line(10, 10, 12, 12)); // between two horizontals
    entities().push_back(line(0, 10, 10, 10));
    entities().push_back(line(12, 12, 30, 12));
    auto* tool = start<ChamferCalloutTool>(Tool_ChamferCallout);
    // The hidden line still serves as a neighbour, and the result is the index in the whole entity
    // list, hidden entries included.
    EXPECT_EQ(tool->findChamferNear(geom::Point(49, 1, 0), 1.0), 1);
    EXPECT_EQ(tool->findChamferNear(geom::Point(11, 11, 0), 1.0), -1);
    // Now the chamfer itself is on the hidden level, and the same search finds nothing.
    std::get<geom::Line>(entities()[1]).level = 2;
    EXPECT_EQ(tool->findChamferNear(geom::Point(49, 1, 0), 1.0), -1);
}

TEST_F(CalloutToolsTest, RadiusCalloutOnACircleAndTheElbow)
{
    entities().push_back(geom::Circle(geom::Point(25, 15, 0), 5, dimtest::kZ, dimtest::kX));
    entities().push_back(geom::Arc(geom::Point(-20, 0, 0), 4, 0, kPi / 2, true, dimtest::kZ, dimtest::kX));
    auto* tool = start<RadiusCalloutTool>(Tool_RadiusCallout);
    ASSERT_NE(tool, nullptr);
    // Only 0.2 mm off the full circle, but at 270 degrees, while the arc covers 0 to 90.
    click(-20, -4.2);
    EXPECT_EQ(tool->step(), 0) << "outside the arc's sweep";
    const double a = 0.6;
    // The click lands about 0.3 mm outside the circle, so the arrow has to be pulled back onto the
    // radius.
    click(25 + 5.3 * std::cos(a), 15 + 5.3 * std::sin(a));
    ASSERT_EQ(tool->step(), 1);
    // On the circle, in the click's direction (as far as whole pixels give it).
    const geom::Point& arrow = tool->arrowPoint();
    EXPECT_NEAR(std::hypot(arrow.x - 25, arrow.y - 15), 5.0, 1e-9);
    EXPECT_NEAR(std::atan2(arrow.y - 15, arrow.x - 25), a, 3e-3);
    // Kept by value, so the moves and the placing click below cannot change it.
    const geom::Point anchor = tool->arrowPoint();
    // The shoulder: half the way for a near mouse, max(4, 2 x 2.5) = 5 px far away.
    const QPoint near = pixel(anchor.x, anchor.y) + QPoint(2, -30);
    moveToPixel(near);
    const double u = canvas.getWorldUnitsPerPixel();
    // The inverse of pixel(): from the whole pixel back to the model, so rounding does not enter
    // the comparison.
    const double mouseX = (near.x() - kWidth / 2.0) / ppm;
    EXPECT_NEAR((mouseX - tool->elbowPoint().x) / u, 1.0, 0.2);
    const QPoint far = pixel(anchor.x + 40, anchor.y + 20);
    const geom::Point mouse((far.x() - kWidth / 2.0) / ppm, (kHeight / 2.0 - far.y()) / ppm, 0);
    moveToPixel(far);
    EXPECT_NEAR((mouse.x - tool->elbowPoint().x) / u, 5.0, 1e-6);
    EXPECT_NEAR(tool->elbowPoint().y, mouse.y, 1e-6);
    clickPixel(far);
    const geom::Dimension& d = lastDimension();
    EXPECT_EQ(d.dimType, geom::RadiusCallout);
    EXPECT_DOUBLE_EQ(d.value, 5);
    expectPoint(d.p2, 25, 15, 0);
    // At 0.1 mm per pixel the shoulder is 0.5 mm, and the stored knee lies that far to the left of
    // the text.
    expectPoint(d.leaderDogleg, mouse.x - 5 * u, mouse.y, 0, 1e-6);
    EXPECT_EQ(canvas::dimensionLabelText(d), "R5.00");
    EXPECT_EQ(tool->step(), 0);
}

} // namespace
