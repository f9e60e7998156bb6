/*
 * Plays toolpaths on a CanvasWidget by calling its backplot slots directly, then checks the
 * cutter, the quick verify trail and the pixels of dumped images. A start call hands over the
 * operations and puts the cutter at the first point; position calls then move it by move number
 * and fraction, and a stop call ends the run. Positions take effect through a later redraw, so the
 * tests let events run before they read the result. Cutters are looked up by tool id in the shared
 * tool library, which must hold the tool before a run starts.
 */
#include "tests/support/glcanvas.h"

#include <QTest>

#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "tests/canvas/backplotmoves.h"
#include "ui/prompter.h"

#include <AIS_Triangulation.hxx>

namespace {

using gltest::GlCanvasTest;
using namespace backplottest;

class CanvasBackplot : public GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        auto mill = std::make_shared<cam::EndMill>();
        mill->id = "BP6";
        mill->diameter = 6.0;
        cam::ToolLibrary::instance().addTool(mill);
    }
    // The library is a singleton that outlives the fixture, so the tool is taken out again to keep
    // it from reaching other tests.
    void TearDown() override { cam::ToolLibrary::instance().removeTool("BP6"); }

    // Top view, 5 pixels per mm, centred on the origin, no axes.
    static void frame(CanvasWidget& canvas)
    {
        canvas.setAxesVisible(false);
        canvas.updateAxesVisibility();
        const Handle(V3d_View) view = canvas.getAISView();
        view->SetProj(V3d_Zpos, false);
        view->SetAt(0, 0, 0);
        // A scale of 1 shows 1000 mm, so this factor of about 8.33 shows 120 mm, which is 5 pixels
        // per mm over 600 pixels.
        view->SetScale(5.0 * 1000.0 / 600.0);
    }
    // A plunge and a 60 mm straight feed along X, then a retract.
    static std::shared_ptr<cam::Operation> slot(const QString& toolId = "BP6")
    {
        auto op = operation("Slot", {rapid(-30, 0, 5), feed(-30, 0, -1), feed(30, 0, -1), rapid(30, 0, 5)});
        op->toolId = toolId;
        return op;
    }
    // The red lead over blue separates the trail from the grey background of (80, 89, 97), where
    // red is 17 below blue, and from the pale cutter, whose channels lie close together.
    static bool orange(QRgb p) { return qRed(p) >= 130 && qRed(p) - qBlue(p) >= 60; }
    // Reads the position from the cutter's transformation, so the cutter must exist; tests that
    // expect none check the handle for null instead.
    static gp_XYZ cutterAt(const CanvasWidget& canvas)
    {
        return canvas.backplotCutter()->LocalTransformation().TranslationPart();
    }
    // Call this straight after the change it waits for. The count is read on entry, so a redraw
    // that has already happened is not seen and the wait would be for another one.
    void settle(CanvasWidget& canvas)
    {
        const int before = canvas.backplotRedrawCount();
        waitFor([&] { return canvas.backplotRedrawCount() > before; }, 2000);
    }
};

TEST_F(CanvasBackplot, CutterFollowsThePlayerAndTheTrailShowsWhereItFed)
{
    CanvasWidget canvas;
    showWithView(canvas);
    frame(canvas);
    canvas.onBackplotStarted({slot()});
    ASSERT_FALSE(canvas.backplotCutter().IsNull());
    EXPECT_TRUE(cutterAt(canvas).IsEqual(gp_XYZ(-30, 0, 5), 1e-9));
    const QImage start = dump(canvas, "backplot_start");
    const QRgb tip = start.pixel(project(canvas, -30, 0, 5));
    EXPECT_GE(qRed(tip), 180);
    EXPECT_GE(qGreen(tip), 180);
    EXPECT_GE(qBlue(tip), 180);
    EXPECT_LE(std::abs(qRed(tip) - qBlue(tip)), 40) << qRed(tip) << "," << qGreen(tip) << "," << qBlue(tip);

    // Move 2 runs from (-30, 0, -1) to (30, 0, -1), so its half is the origin at cutting depth.
    canvas.onBackplotPositionChanged(2, 0.5);
    settle(canvas);
    EXPECT_TRUE(cutterAt(canvas).IsEqual(gp_XYZ(0, 0, -1), 1e-9));
    // Out of range: the cutter stays.
    canvas.onBackplotPositionChanged(0, 0.5);
    canvas.onBackplotPositionChanged(4, 0.0);
    // Runs whatever the two calls may have queued; without it the check would pass simply because
    // nothing had been applied yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cutterAt(canvas).IsEqual(gp_XYZ(0, 0, -1), 1e-9));

    // The end of the retract parks the 6 mm cutter over X 27 to 33, away from the points sampled
    // on the trail.
    canvas.onBackplotPositionChanged(3, 1.0);
    settle(canvas);
    canvas.onQuickVerifyToggled(true);
    settle(canvas);
    // One entry for each point of the path, including the start point.
    EXPECT_EQ(canvas.quickVerifyTrail().counts.size(), 4u);
    const QImage trail = dump(canvas, "backplot_quickverify");
    // The cutter's radius is 3 mm, so Y from -2 to 2 lies inside the cut band.
    for (const double x : {-15.0, 0.0, 15.0})
        for (const double y : {-2.0, 0.0, 2.0}) {
            const QRgb p = trail.pixel(project(canvas, x, y, -1));
            EXPECT_TRUE(orange(p)) << x << "," << y << ": " << qRed(p) << "," << qGreen(p) << "," << qBlue(p);
        }
    // These points lie outside the swept area, which ends at Y 3 either side and at X 33 beyond
    // each end of the slot.
    for (const QPoint off : {project(canvas, 0, 8, -1), project(canvas, 0, -8, -1), project(canvas, -45, 0, -1),
                             project(canvas, 45, 0, -1)})
        EXPECT_TRUE(near(trail.pixel(off), 80, 89, 97)) << off.x() << "," << off.y();

    // Off removes the trail, on brings it back from the stored data.
    canvas.onQuickVerifyToggled(false);
    // Checked without waiting: switching off has to drop the displayed chunks at once while the
    // computed points stay for the next switch on.
    EXPECT_TRUE(canvas.quickVerifyChunks().empty());
    EXPECT_FALSE(canvas.quickVerifyTrail().points.empty());
    canvas.onQuickVerifyToggled(true);
    settle(canvas);
    EXPECT_FALSE(canvas.quickVerifyChunks().empty());

    canvas.onBackplotStopped();
    EXPECT_TRUE(canvas.backplotCutter().IsNull());
    EXPECT_TRUE(canvas.quickVerifyChunks().empty());
    EXPECT_TRUE(canvas.quickVerifyTrail().points.empty());
    const QImage stopped = dump(canvas, "backplot_stopped");
    for (const QPoint p : {project(canvas, 0, 0, -1), project(canvas, -15, 2, -1), project(canvas, 30, 0, 5)})
        EXPECT_TRUE(near(stopped.pixel(p), 80, 89, 97)) << p.x() << "," << p.y();
}

TEST_F(CanvasBackplot, QueuedPositionsCoalesceAndTheCutterSwitchesWithTheOperation)
{
    CanvasWidget canvas;
    showWithView(canvas);
    auto unbuildable = std::make_shared<cam::EndMill>();
    unbuildable->id = "BP0";
    unbuildable->diameter = 0.0;
    ASSERT_TRUE(CanvasWidget::buildToolShape(unbuildable).IsNull());
    cam::ToolLibrary::instance().addTool(unbuildable);

    // 1,000 moves along X with the 6 mm mill, then one operation whose cutter cannot be built.
    canvas.onBackplotStarted({operation("Empty", {}), [] {
                                  auto op = operation("Long", feeds(1001, 0.1));
                                  op->toolId = "BP6";
                                  return op;
                              }(),
                              slot("BP0")});
    // The long operation fills indexes 0 to 1000 and the slot 1001 to 1004. The empty operation in
    // front adds nothing, and the first cutter comes from the long one.
    ASSERT_EQ(canvas.backplotMoves().size(), 1005u);
    ASSERT_FALSE(canvas.backplotCutter().IsNull());
    const int before = canvas.backplotRedrawCount();
    // No events run inside this loop, so the thousand positions pile up and only the last one, at
    // X 1000 * 0.1 = 100, needs drawing.
    for (int k = 1; k <= 1000; ++k)
        canvas.onBackplotPositionChanged(k, 1.0);
    settle(canvas);
    // Lets leftover redraws run before counting, so that a late one cannot escape the limit.
    QCoreApplication::processEvents();
    EXPECT_LE(canvas.backplotRedrawCount() - before, 3);
    EXPECT_TRUE(cutterAt(canvas).IsEqual(gp_XYZ(100, 0, 0), 1e-9));

    // Erased by someone else: a toolpath rebuild shows it again.
    canvas.getAISContext()->Erase(canvas.backplotCutter(), false);
    canvas.updateToolpathAIS();
    EXPECT_TRUE(canvas.getAISContext()->IsDisplayed(canvas.backplotCutter()));

    // Into the operation with no cutter: none for the rest of the run.
    canvas.onBackplotPositionChanged(1001, 0.5);
    // Move 1001 is the first that belongs to the slot, whose tool has no shape. The short wait
    // gives the queued position time to be applied.
    QTest::qWait(20);
    EXPECT_TRUE(canvas.backplotCutter().IsNull());
    // Move 3 is back in the operation whose mill can be built, yet the cutter must stay away until
    // a new start.
    canvas.onBackplotPositionChanged(3, 0.5);
    QTest::qWait(20);
    EXPECT_TRUE(canvas.backplotCutter().IsNull());
    cam::ToolLibrary::instance().removeTool("BP0");

    // Stop without a cutter keeps the copies; the next start replaces them.
    canvas.onBackplotStopped();
    EXPECT_EQ(canvas.backplotMoves().size(), 1005u);
    canvas.onBackplotStarted({slot()});
    EXPECT_EQ(canvas.backplotMoves().size(), 4u);
    canvas.clearAll();
    EXPECT_TRUE(canvas.backplotCutter().IsNull());
    EXPECT_TRUE(canvas.backplotMoves().empty());
}

TEST_F(CanvasBackplot, TrailPastTheCapIsCutAndSaidOnceAndGoingBackDropsChunks)
{
    CanvasWidget canvas;
    showWithView(canvas);
    std::vector<ui::Prompter::Request> requests;
    // The handler records each message and answers it at once, so no message box blocks the test.
    const ui::Prompter::Handler previous = ui::Prompter::setHandler([&](const ui::Prompter::Request& request) {
        requests.push_back(request);
        return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
    });
    auto op = operation("Long", feeds(1201, 0.1));
    op->toolId = "BP6";
    // The start disc and 1,000 straight samples.
    canvas.setQuickVerifyPointCap(72 + 1000 * 78);
    // The full trail would need 72 + 1200 * 78 = 93,672 points against a cap of 78,072, so it ends
    // after move 1000. The cap is set before the trail is first built.
    canvas.onBackplotStarted({op});
    canvas.onBackplotPositionChanged(1200, 1.0);
    settle(canvas);
    canvas.onQuickVerifyToggled(true);
    settle(canvas);
    canvas.onQuickVerifyToggled(false);
    canvas.onQuickVerifyToggled(true);
    settle(canvas);
    // Restored before the first assertion that can leave the test, because the handler refers to
    // the local list of requests.
    ui::Prompter::setHandler(previous);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Quick Verify");
    EXPECT_EQ(requests[0].text, "The quick verify trail covers moves 1 to 1000 of 1200. Use Verify (3D Solid "
                                "Simulation) for the whole program.");
    EXPECT_EQ(canvas.quickVerifyTrail().counts.back(), 72 + 1000 * 78);
    const std::size_t chunks = canvas.quickVerifyChunks().size();
    EXPECT_EQ(chunks, canvas.quickVerifyTrail().chunkStarts.size());
    // With three or more chunks, going back to the start has several to drop.
    ASSERT_GE(chunks, 3u);
    const auto firstChunk = canvas.quickVerifyChunks().front();

    // Forward within the last chunk rebuilds only that one.
    canvas.onBackplotPositionChanged(1100, 0.0);
    settle(canvas);
    // This compares handles, so a first chunk rebuilt with identical triangles would still fail.
    EXPECT_EQ(canvas.quickVerifyChunks().front(), firstChunk);
    // Back to the start keeps only the first chunk.
    canvas.onBackplotPositionChanged(1, 0.0);
    settle(canvas);
    ASSERT_EQ(canvas.quickVerifyChunks().size(), 1u);
    // Asks the viewer context as well as the canvas's own list, since a chunk dropped from the
    // list could otherwise remain on screen.
    AIS_ListOfInteractive shown;
    canvas.getAISContext()->DisplayedObjects(shown);
    int trailShown = 0;
    for (const auto& object : shown)
        trailShown += !Handle(AIS_Triangulation)::DownCast(object).IsNull();
    EXPECT_EQ(trailShown, 1);

    // A new run may say it again.
    canvas.onBackplotStopped();
    EXPECT_FALSE(canvas.quickVerifyChunks().size());
}

} // namespace
