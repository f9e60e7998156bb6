/*
 * Drives the sheet surface tool as a user would: sketch entities go onto the canvas, clicks select
 * them, and the Complete button or Return turns the selection into a solid. Results are read from
 * the panel's count label, the canvas's imported solids, the undo count and the logged prompts. A
 * finished tool gives way to the select tool only when the event loop next runs, so the tests
 * check the active tool through toolAfterNextTurn().
 */
#include "tools/sketch/sheetsurfacetool.h"
#include "tests/app/promptlog.h"
#include "tests/tools/sketch/solidtoolfixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <cmath>

namespace {

class SheetSurfaceToolTest : public sketchtest::SolidToolTest {
protected:
    SheetSurfaceTool* start()
    {
        // A fatal ASSERT needs a function returning void, so a failed install is only recorded
        // here and null is returned.
        auto* tool = install<SheetSurfaceTool>(Tool_SheetSurface);
        EXPECT_NE(tool, nullptr);
        return tool;
    }
    QString countText() const
    {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text().startsWith("Selected sketch entities:"))
                return label->text();
        return {};
    }
};

TEST_F(SheetSurfaceToolTest, ClickTogglesTheConnectedRunOrOneEntity)
{
    drawRectangle(0, 0, 20, 10);
    start();
    EXPECT_EQ(countText(), "Selected sketch entities: 0");
    EXPECT_FALSE(withText<QPushButton>("Complete")->isEnabled());
    // The click hits the bottom side; with chain selection on, the three sides joined to it are
    // selected too.
    click(10, 0);
    EXPECT_EQ(countText(), "Selected sketch entities: 4");
    EXPECT_TRUE(withText<QPushButton>("Complete")->isEnabled());
    // The left side belongs to the selected run, so clicking it removes all four sides, not just
    // one.
    click(0, 5);
    EXPECT_EQ(countText(), "Selected sketch entities: 0");

    withText<QCheckBox>("Select connected chain")->setChecked(false);
    click(10, 0);
    EXPECT_EQ(countText(), "Selected sketch entities: 1");
    clickButton("Clear selection");
    EXPECT_EQ(countText(), "Selected sketch entities: 0");
}

TEST_F(SheetSurfaceToolTest, CompleteMakesOneSheetOnTheActiveLevelOnce)
{
    canvas.addEntities({geom::Circle(geom::Point(5, 5, 0), 3.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0))});
    SheetSurfaceTool* tool = start();
    // The circle has centre (5, 5) and radius 3, so (8, 5) lies on its circumference.
    click(8, 5);
    EXPECT_EQ(countText(), "Selected sketch entities: 1");
    const int before = steps();
    clickButton("Complete");
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_EQ(canvas.getImportedSolids()[0].name, "Sheet Surface");
    EXPECT_EQ(canvas.getImportedSolids()[0].level, 3);
    EXPECT_NEAR(area(canvas.getImportedSolids()[0].shape), M_PI * 9.0, 1e-6);
    EXPECT_EQ(steps(), before + 1);
    // The switch is still pending, so the tool pointer remains usable. Both a second Return and a
    // direct complete() must leave the single solid as it is.
    pressReturn();
    tool->complete();
    EXPECT_EQ(canvas.getImportedSolids().size(), 1u) << "a second Enter before the switch makes nothing";
    EXPECT_EQ(toolAfterNextTurn(), Tool_Select);
}

TEST_F(SheetSurfaceToolTest, BoundaryWithAHoleIsRefusedThroughThePrompter)
{
    drawRectangle(0, 0, 20, 10);
    canvas.addEntities({geom::Circle(geom::Point(10, 5, 0), 2.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0))});
    start();
    click(10, 0);
    // The point (12, 5) is on the circle of radius 2 about (10, 5), which adds one entity to the
    // rectangle's four.
    click(12, 5);
    EXPECT_EQ(countText(), "Selected sketch entities: 5");
    // The log has to exist before Return is pressed so that it records the refusal.
    PromptLog prompts;
    pressReturn();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Sheet Surface");
    EXPECT_EQ(prompts.requests[0].text, "Select one complete closed boundary, without extra branches or disconnected "
                                        "edges. Create each sheet separately.");
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_EQ(toolAfterNextTurn(), Tool_SheetSurface);
}

// The rectangle tool's rounded rectangle on "Front" at depth 5: the arcs'
// ends must be taken in model space to join the sides.
TEST_F(SheetSurfaceToolTest, RoundedRectangleOnFrontIsPickedWhole)
{
    onPlane("Front", 5);
    const geom::Point n(0, 0, 1), x(1, 0, 0);
    std::vector<geom::Entity> outline = {
        geom::Line(geom::Point(2, 0, 0), geom::Point(18, 0, 0)), geom::Line(geom::Point(20, 2, 0), geom::Point(20, 8, 0)),
        geom::Line(geom::Point(18, 10, 0), geom::Point(2, 10, 0)), geom::Line(geom::Point(0, 8, 0), geom::Point(0, 2, 0))};
    const geom::Point centres[] = {geom::Point(18, 2, 0), geom::Point(18, 8, 0), geom::Point(2, 8, 0),
                                   geom::Point(2, 2, 0)};
    for (int i = 0; i < 4; ++i) {
        // Each arc spans a quarter turn. The first runs from -90 to 0 degrees about (18, 2), from
        // (18, 0) to (20, 2), joining the bottom side to the right one.
        const double a = -M_PI / 2.0 + i * M_PI / 2.0;
        outline.push_back(geom::Arc(centres[i], 2.0, a, a + M_PI / 2.0, true, n, x));
    }
    canvas.addEntities(outline);
    // On "Front" model y is the depth, so in-plane (2, 0) has become model (2, 5, 0).
    ASSERT_EQ(std::get<geom::Line>(entities()[0]).start.y, 5.0);
    start();
    PromptLog prompts;
    click(10, 0);
    EXPECT_EQ(countText(), "Selected sketch entities: 8");
    clickButton("Complete");
    EXPECT_TRUE(prompts.requests.empty());
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    const TopoDS_Shape& face = canvas.getImportedSolids()[0].shape;
    // The 20 by 10 rectangle loses four 2 by 2 corner squares and gains four quarter discs of
    // radius 2: 200 - 16 + 12.566 = 196.566.
    EXPECT_NEAR(area(face), 200.0 - 16.0 + 4.0 * M_PI, 1e-3);
    Bnd_Box box;
    // The two false flags ignore triangulation and shape tolerance, so the box is not enlarged and
    // can be compared to 1e-6.
    BRepBndLib::AddOptimal(face, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(y0, 5.0, 1e-6);
    EXPECT_NEAR(y1, 5.0, 1e-6);
    EXPECT_NEAR(z1 - z0, 10.0, 1e-6);
}

} // namespace
