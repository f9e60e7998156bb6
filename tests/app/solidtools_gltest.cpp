// The solid tools in the real main window: a sketch extruded, seen in the
// iso view, copied back into the drawing and boxed; a sheet and a ring made
// from line-tool rectangles. Every tool starts from its ribbon button.
#include "tests/app/solidtools.h"
#include "tests/tools/sketch/heldrun.h"

#include <QStatusBar>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

namespace {

using solidroad::SolidToolsTest;

TEST_F(SolidToolsTest, ExtrudeSeeBoxCopyThenSheetAndRevolve)
{
    PromptLog prompts;
    ASSERT_NO_FATAL_FAILURE(topView());
    ASSERT_NO_FATAL_FAILURE(drawRectangle(0, 0, 20, 10));

    // Extrude the four sides by the default 10.
    ASSERT_NO_FATAL_FAILURE(start("Solid", "Extrude", Tool_Extrude));
    for (const auto& p : {std::pair{10.0, 0.0}, {20.0, 5.0}, {10.0, 10.0}, {0.0, 5.0}})
        clickAt(p.first, p.second);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("\u2714 Apply Extrude")));
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_EQ(canvas->getImportedSolids()[0].name, "Extrusion");
    EXPECT_NEAR(volume(canvas->getImportedSolids()[0].shape), 2000.0, 1e-6);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);

    // The shaded body shows on its top face in the iso view.
    canvas->setCameraView(2);
    QTest::qWait(100);
    const QImage iso = dump(*canvas, "solid_tools_iso");
    ASSERT_FALSE(iso.isNull());
    const QPoint topFace = project(*canvas, 15, 3, 10);
    EXPECT_GT(offBackground(iso.pixel(topFace)), 40);

    // An edge, then a face's boundary, copied into the drawing; the box
    // comes after, as its lines would lie on the edges already.
    ASSERT_NO_FATAL_FAILURE(start("Modify", "Curve on Edge", Tool_CurveOnEdge));
    std::size_t before = canvas->getEntities().size();
    clickAt(10, 0, 10);
    ASSERT_EQ(canvas->getEntities().size(), before + 1);
    const auto* edge = std::get_if<geom::Line>(&canvas->getEntities().back());
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->plane, "Top");
    const double xs[] = {std::min(edge->start.x, edge->end.x), std::max(edge->start.x, edge->end.x)};
    EXPECT_NEAR(xs[0], 0.0, 1e-9);
    EXPECT_NEAR(xs[1], 20.0, 1e-9);
    EXPECT_NEAR(edge->start.y, 0.0, 1e-9);
    EXPECT_NEAR(edge->start.z, 10.0, 1e-9);
    EXPECT_NEAR(edge->end.z, 10.0, 1e-9);

    // The face's top edge was just copied and its foot is the sketch's
    // bottom side: only the two upright edges are new.
    shown<QRadioButton>("Curve on Surface (All Edges)")->click();
    before = canvas->getEntities().size();
    int stepsBefore = steps();
    clickAt(10, 0, 5);
    EXPECT_EQ(canvas->getEntities().size(), before + 2);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
              "2 edge(s) copied; 2 already in the drawing left out.");
    for (std::size_t i = before; i < canvas->getEntities().size(); ++i) {
        const auto& line = std::get<geom::Line>(canvas->getEntities()[i]);
        EXPECT_NEAR(line.start.y, 0.0, 1e-9) << i;
        EXPECT_NEAR(line.end.y, 0.0, 1e-9) << i;
    }
    QTest::keyClick(canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();

    // Its 3D box: twelve lines, one undo step.
    ASSERT_NO_FATAL_FAILURE(start("Draw", "Bounding Box", Tool_BoundingBox));
    before = canvas->getEntities().size();
    stepsBefore = steps();
    clickAt(15, 3, 10);
    EXPECT_EQ(canvas->getEntities().size(), before + 12);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // A sheet from a second rectangle.
    ASSERT_NO_FATAL_FAILURE(topView());
    ASSERT_NO_FATAL_FAILURE(drawRectangle(40, 0, 60, 10));
    ASSERT_NO_FATAL_FAILURE(start("Solid", "Sheet Surface", Tool_SheetSurface));
    clickAt(50, 0);
    ASSERT_NO_FATAL_FAILURE(press("Complete"));
    ASSERT_EQ(canvas->getImportedSolids().size(), 2u);
    EXPECT_EQ(canvas->getImportedSolids()[1].name, "Sheet Surface");
    EXPECT_NEAR(area(canvas->getImportedSolids()[1].shape), 200.0, 1e-6);

    // A ring: the rectangle about a line beside it.
    ASSERT_NO_FATAL_FAILURE(drawRectangle(10, 20, 20, 25));
    ASSERT_NO_FATAL_FAILURE(drawLines(geom::Point(0, 20, 0), {{10, 90}}));
    ASSERT_NO_FATAL_FAILURE(start("Solid", "Revolve", Tool_Revolve));
    for (const auto& p : {std::pair{15.0, 20.0}, {20.0, 22.5}, {15.0, 25.0}, {10.0, 22.5}})
        clickAt(p.first, p.second);
    QTest::keyClick(canvas, Qt::Key_Return);
    clickAt(0, 25);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("\u2714 Apply Revolve")));
    ASSERT_EQ(canvas->getImportedSolids().size(), 3u);
    const ImportedSolidBody& ring = canvas->getImportedSolids()[2];
    EXPECT_EQ(ring.name, "Revolve");
    EXPECT_NEAR(volume(ring.shape), 4712.389, 1e-3);
    Bnd_Box box;
    BRepBndLib::AddOptimal(ring.shape, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double got[] = {x0, y0, z0, x1, y1, z1};
    const double want[] = {-20, 20, -20, 20, 25, 20};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    QTest::qWait(100);
    const QImage top = dump(*canvas, "solid_tools_ring");
    ASSERT_FALSE(top.isNull());
    EXPECT_GT(offBackground(top.pixel(project(*canvas, -15, 22.5, 0))), 40);
    EXPECT_TRUE(prompts.requests.empty()) << prompts.requests.front().text.toStdString();
}

// A long build behind its progress dialog: the window keeps ticking, Cancel
// leaves the view as it was, letting it end shows the body.
TEST_F(SolidToolsTest, HeldExtrudeShowsProgressAndCancelLeavesTheView)
{
    PromptLog prompts;
    ASSERT_NO_FATAL_FAILURE(topView());
    ASSERT_NO_FATAL_FAILURE(drawRectangle(0, 0, 20, 10));
    ASSERT_NO_FATAL_FAILURE(start("Solid", "Extrude", Tool_Extrude));
    for (const auto& p : {std::pair{10.0, 0.0}, {20.0, 5.0}, {10.0, 10.0}, {0.0, 5.0}})
        clickAt(p.first, p.second);
    const int stepsBefore = steps();
    {
        sketchtest::HeldRun run(/*cancel=*/true);
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("\u2714 Apply Extrude")));
        EXPECT_GT(run.ticks, 0);
        EXPECT_TRUE(run.dialogSeen);
    }
    EXPECT_TRUE(canvas->getImportedSolids().empty());
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Extrude);
    canvas->setCameraView(2);
    QTest::qWait(100);
    const QImage cancelled = dump(*canvas, "solid_tools_held_cancelled");
    ASSERT_FALSE(cancelled.isNull());
    const QPoint topFace = project(*canvas, 15, 3, 10);
    EXPECT_LT(offBackground(cancelled.pixel(topFace)), 40) << "no body where its top face would be";

    {
        sketchtest::HeldRun run(/*cancel=*/false);
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("\u2714 Apply Extrude")));
        EXPECT_TRUE(run.dialogSeen);
    }
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_EQ(steps(), stepsBefore + 1);
    QTest::qWait(100);
    const QImage built = dump(*canvas, "solid_tools_held_built");
    ASSERT_FALSE(built.isNull());
    EXPECT_GT(offBackground(built.pixel(project(*canvas, 15, 3, 10))), 40);
    EXPECT_TRUE(prompts.requests.empty());
}

} // namespace
