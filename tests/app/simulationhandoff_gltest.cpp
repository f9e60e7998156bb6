// Backplot and verify opened from the ribbon in the real main window under
// Xvfb: the player drives the cutter on screen, quick verify paints its
// trail, and closing or a new project takes both away.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <AIS_InteractiveContext.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <V3d_View.hxx>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "canvas/backplotdialog.h"
#include "canvas/canvaswidget.h"
#include "simulation/dialog/simulatedialog.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/sketchtools.h"

namespace {

cam::ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = rapid;
    return m;
}

// Each test gets its own main window holding one hand-made program, the slot. Pixel checks follow
// an order: frame() fixes the view, at() projects a model point through it, and screen() returns
// the picture to sample. A pixel position from at() holds only until the view changes.
class SimulationHandoffGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        auto mill = std::make_shared<cam::EndMill>();
        mill->id = "end-mill-6";
        mill->diameter = 6.0;
        // The operation finds its cutter by id in this shared library, so the mill is registered
        // under the same id that the slot names.
        cam::ToolLibrary::instance().registerActiveTool(mill);
        window = std::make_unique<MainWindow>();
        apptest::showWithView(*window);
        slot = std::make_shared<cam::ContourOperation>();
        slot->name = "Slot";
        slot->toolId = "end-mill-6";
        // Four points: the start above the material, a plunge to Z -1, a 60 mm feed along X and a
        // rapid back up. The first point is only a position, so this counts as three moves.
        slot->toolpath = {move(-30, 0, 5, true), move(-30, 0, -1), move(30, 0, -1), move(30, 0, 5, true)};
        slot->isDirty = false;
        window->canvas()->addCamOperation(slot);
        canvas = window->canvas();
        // Axes drawn through the origin would colour the pixels that the tests sample near it.
        canvas->setAxesVisible(false);
        canvas->updateAxesVisibility();
        canvas->updateToolpathAIS();
    }
    void TearDown() override
    {
        // The window and its dialogs go before the tools they may still refer to; the library
        // outlives the test and must not hand this mill to the next one.
        window.reset();
        cam::ToolLibrary::instance().clearActiveTools();
    }

    // The drawing the slot was cut along, so the panel's checks pass it to
    // Verify.
    void drawTheSlotLine()
    {
        const geom::Line line(geom::Point(-30, 0, 0), geom::Point(30, 0, 0));
        canvas->addEntity(line);
        geom::GeometryChain chain;
        chain.elements.push_back({line, false});
        // The chain runs between the same two ends as the slot's feed, which also gives a
        // regeneration something to work from.
        slot->chains = {chain};
        slot->isDirty = false;
        window->toolpathManager()->updateList();
    }

    void selectFirstOperation()
    {
        auto* list = window->toolpathManager()->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->count(), 1);
        // Clearing first leaves exactly one row selected, the operation that was added first.
        list->clearSelection();
        list->item(0)->setSelected(true);
    }
    // Top view, 5 pixels per mm, centred on the origin.
    void frame()
    {
        const Handle(V3d_View) view = canvas->getAISView();
        view->SetProj(V3d_Zpos, false);
        view->SetAt(0, 0, 0);
        Standard_Integer w = 0, h = 0;
        view->Window()->Size(w, h);
        // On a view whose shorter side is 800 pixels the factor comes to 6.25, and 160 mm of the
        // model fills those 800 pixels.
        view->SetScale(5.0 * 1000.0 / std::min(w, h));
        view->Redraw();
    }
    // The view's own pixels: the player window stands over the canvas on a
    // screen without a window manager.
    QImage screen(const QString& name)
    {
        // The short wait runs the event loop, so that pending updates reach the view before it is
        // redrawn and dumped.
        QTest::qWait(50);
        canvas->getAISView()->Redraw();
        const QString path = folder.filePath(name + ".png");
        if (!canvas->getAISView()->Dump(path.toUtf8().constData()))
            return {};
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
        // QFile::copy does not overwrite, so a picture from an earlier run has to be removed
        // first.
        QFile::remove(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR "/") + name + ".png");
        QFile::copy(path, QStringLiteral(LUMORA_GL_SCREENSHOT_DIR "/") + name + ".png");
#endif
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    QPoint at(double x, double y, double z)
    {
        // The answer is in the view's device pixels and depends on the camera at this moment, so
        // call it after the view is set.
        Standard_Integer px = 0, py = 0;
        canvas->getAISView()->Convert(x, y, z, px, py);
        return QPoint(px, py);
    }
    // Tests for a warm colour rather than an exact one, since shading varies: (200, 120, 40)
    // passes with a red-blue gap of 160, while any grey fails with a gap of 0.
    static bool orange(QRgb p) { return qRed(p) >= 130 && qRed(p) - qBlue(p) >= 60; }
    static bool background(QRgb p)
    {
        // Each channel may differ by 3 from (80, 89, 97): (82, 90, 95) counts as background, (84,
        // 89, 97) does not.
        return std::abs(qRed(p) - 80) <= 3 && std::abs(qGreen(p) - 89) <= 3 && std::abs(qBlue(p) - 97) <= 3;
    }
    static std::string rgb(QRgb p)
    {
        return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
    }

    // Owns the window; the canvas pointer below is borrowed from it and must not be used after
    // TearDown() resets it.
    std::unique_ptr<MainWindow> window;
    CanvasWidget* canvas = nullptr;
    // Shared with the window's program, so a change made here or by the panel is seen on both
    // sides.
    std::shared_ptr<cam::ContourOperation> slot;
    QTemporaryDir folder;
};

TEST_F(SimulationHandoffGl, BackplotFromTheRibbonDrivesTheCutterAndTheTrail)
{
    selectFirstOperation();
    // Created before the click, so that a prompt raised while the player opens is on record for
    // the check after it.
    apptest::PromptLog prompts;
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    EXPECT_TRUE(prompts.requests.empty()) << prompts.titles().join(", ").toStdString();
    // A QPointer turns null when the dialog is destroyed, which is how these tests see that a
    // window has closed.
    QPointer<cam::BackplotDialog> player = window->findChild<cam::BackplotDialog*>();
    ASSERT_FALSE(player.isNull());
    EXPECT_EQ(player->windowTitle(), "Backplot - Slot");
    ASSERT_FALSE(canvas->backplotCutter().IsNull());
    frame();

    const QImage start = screen("handoff_backplot_start");
    const QRgb tip = start.pixel(at(-30, 0, 5));
    EXPECT_TRUE(qRed(tip) >= 180 && qGreen(tip) >= 180 && qBlue(tip) >= 180) << rgb(tip);

    // Halfway along the feed.
    player->findChild<QSlider*>("positionSlider")->setValue(150);
    QTest::qWait(50);
    // The slider gives each move 100 steps. 150 is therefore halfway through the second move, from
    // X -30 to X 30 at Z -1, which puts the cutter at X 0.
    EXPECT_TRUE(canvas->backplotCutter()->LocalTransformation().TranslationPart().IsEqual(gp_XYZ(0, 0, -1), 1e-9));
    const QImage moved = screen("handoff_backplot_moved");
    EXPECT_TRUE(background(moved.pixel(at(-30, 4, 5)))) << rgb(moved.pixel(at(-30, 4, 5)));
    // 2 mm off the path is inside the cutter's 3 mm radius, yet 10 pixels clear of the toolpath
    // line, which would give its own colour.
    const QRgb centre = moved.pixel(at(0, 2, -1));
    EXPECT_TRUE(qRed(centre) >= 180 && qBlue(centre) >= 180) << rgb(centre);

    // Quick verify paints the feed the current move covers, not beside it.
    player->findChild<QSlider*>("positionSlider")->setValue(300);
    player->findChild<QPushButton*>("quickVerify")->click();
    const QImage trail = screen("handoff_backplot_trail");
    // The cutter now stands at X 30 and covers X 27 to 33, so these three places show the trail
    // alone. Y 2 lies within the 3 mm half width of the cut and Y 8 outside it.
    for (const double x : {-15.0, 0.0, 15.0}) {
        EXPECT_TRUE(orange(trail.pixel(at(x, 2, -1)))) << x << ": " << rgb(trail.pixel(at(x, 2, -1)));
        EXPECT_TRUE(background(trail.pixel(at(x, 8, -1)))) << x << ": " << rgb(trail.pixel(at(x, 8, -1)));
    }

    player->close();
    // The dialog is destroyed through the event loop, so the test has to keep events running
    // rather than look straight after close().
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isNull(); }, 2000));
    EXPECT_TRUE(canvas->backplotCutter().IsNull());
    const QImage closed = screen("handoff_backplot_closed");
    // Two places where the trail was painted, and one where the cutter stood at the end of the
    // path.
    for (const QPoint p : {at(0, 2, -1), at(-15, -2, -1), at(30, 2, 5)})
        EXPECT_TRUE(background(closed.pixel(p))) << rgb(closed.pixel(p));
}

TEST_F(SimulationHandoffGl, EscapeOnThePlayerOrTheVerifyWindowGivesTheCanvasBack)
{
    // A body beside the slot, shown before either window opens.
    ImportedSolidBody block;
    // The block spans X -20 to 20, Y 10 to 30 and Z -10 to 0. The cut reaches only to Y 3, so
    // trail and body never share a pixel.
    block.shape = BRepPrimAPI_MakeBox(gp_Pnt(-20, 10, -10), 40, 20, 10).Shape();
    block.name = "Block";
    canvas->addSolidBody(block);
    const Handle(AIS_InteractiveContext) context = canvas->getAISContext();
    // Keeps the body's own presentation, so the context can be asked later whether that same
    // object is displayed.
    const Handle(AIS_Shape) body = canvas->getImportedSolids().front().aisShape;
    ASSERT_FALSE(body.IsNull());

    selectFirstOperation();
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    QPointer<cam::BackplotDialog> player = window->findChild<cam::BackplotDialog*>();
    ASSERT_FALSE(player.isNull());
    frame();
    player->findChild<QSlider*>("positionSlider")->setValue(300);
    player->findChild<QPushButton*>("quickVerify")->click();
    // The trail must be seen here first, or finding background at this pixel after Escape would
    // prove nothing.
    ASSERT_TRUE(orange(screen("handoff_escape_trail").pixel(at(0, 2, -1))));
    QTest::keyClick(player, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isNull(); }, 2000));
    EXPECT_TRUE(canvas->backplotCutter().IsNull());
    EXPECT_TRUE(canvas->quickVerifyChunks().empty());
    const QImage afterPlayer = screen("handoff_escape_player");
    EXPECT_TRUE(background(afterPlayer.pixel(at(0, 2, -1)))) << "no trail: " << rgb(afterPlayer.pixel(at(0, 2, -1)));
    EXPECT_TRUE(background(afterPlayer.pixel(at(30, 2, 5)))) << "no cutter: " << rgb(afterPlayer.pixel(at(30, 2, 5)));
    // The path is a thin line that may land a pixel away from its projected place, so five pixels
    // across it are searched and one cyan hit is enough.
    int cyan = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        const QRgb p = afterPlayer.pixel(at(0, 0, -1) + QPoint(0, dy));
        cyan += qGreen(p) >= 180 && qBlue(p) >= 180 && qRed(p) < 100;
    }
    EXPECT_GT(cyan, 0) << "the toolpath stays";
    EXPECT_FALSE(background(afterPlayer.pixel(at(0, 20, 0)))) << "the body";

    // Verify hides the body for its own stock until Escape.
    apptest::PromptLog prompts;
    // Straight to the hand-off, as above: no drawing stands behind the path.
    slot->isDirty = false;
    // Calls the window's handler directly and so passes by the panel's checks, which would want a
    // drawing behind the path.
    window->onSimulateOperationsRequested({slot});
    QPointer<cam::SimulateDialog> verify = window->findChild<cam::SimulateDialog*>();
    ASSERT_FALSE(verify.isNull()) << prompts.titles().join(", ").toStdString() << " "
                                  << (prompts.requests.empty() ? "" : prompts.requests[0].text.toStdString());
    // The simulated stock appears some time after the dialog opens, so the checks on what it
    // replaces wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->simulationStock().IsNull(); }, 5000));
    EXPECT_FALSE(context->IsDisplayed(body));
    QTest::keyClick(verify, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return verify.isNull(); }, 5000));
    EXPECT_FALSE(canvas->isSimulationActive());
    EXPECT_TRUE(canvas->simulationStock().IsNull());
    EXPECT_TRUE(canvas->simulationCutter().IsNull());
    EXPECT_TRUE(context->IsDisplayed(body));
    const QImage afterVerify = screen("handoff_escape_verify");
    EXPECT_FALSE(background(afterVerify.pixel(at(0, 20, 0)))) << "the body is back";
    // Y -8 is outside both the slot and the block, so anything but background here would be stock
    // left behind.
    EXPECT_TRUE(background(afterVerify.pixel(at(0, -8, 0)))) << "no simulated stock: " << rgb(afterVerify.pixel(at(0, -8, 0)));
}

TEST_F(SimulationHandoffGl, EscapeOverTheCanvasClosesVerifyAndThePlayerFromTheRibbon)
{
    apptest::PromptLog prompts;
    // The ribbon goes through the panel's checks, so here the slot needs its drawing.
    drawTheSlotLine();
    frame();
    // at() gives device pixels while QTest takes logical widget coordinates. 20 mm below the
    // centre is 100 device pixels, or 50 logical ones at a ratio of 2. The spot is clear of the
    // slot, so the click does not land on the path.
    const QPoint over = at(0, -20, 0) / canvas->devicePixelRatioF();
    // The user looks at the 3D view: the pointer there, a click on it.
    const auto escapeOverTheCanvas = [&] {
        QTest::mouseMove(canvas, over);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, over);
        // The key goes to the canvas and not to the dialog, so the window that is open has to
        // react to an Escape it did not receive itself.
        QTest::keyClick(canvas, Qt::Key_Escape);
    };

    selectFirstOperation();
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Verify (3D Sim)"));
    QPointer<cam::SimulateDialog> verify = window->findChild<cam::SimulateDialog*>();
    ASSERT_FALSE(verify.isNull()) << prompts.titles().join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->simulationStock().IsNull(); }, 5000));
    // Framed again so that the sampled points do not depend on the view as Verify left it.
    frame();
    EXPECT_FALSE(background(screen("handoff_canvas_escape_verify_open").pixel(at(20, 20, 0)))) << "simulated stock";
    escapeOverTheCanvas();
    EXPECT_TRUE(QTest::qWaitFor([&] { return verify.isNull(); }, 5000));
    EXPECT_FALSE(canvas->isSimulationActive());
    const QImage afterVerify = screen("handoff_canvas_escape_verify_closed");
    EXPECT_TRUE(background(afterVerify.pixel(at(20, 20, 0))))
        << "no simulated stock: " << rgb(afterVerify.pixel(at(20, 20, 0)));

    // Selected afresh rather than relying on the selection to outlast the Verify window.
    selectFirstOperation();
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    QPointer<cam::BackplotDialog> player = window->findChild<cam::BackplotDialog*>();
    ASSERT_FALSE(player.isNull());
    frame();
    const QRgb tip = screen("handoff_canvas_escape_player_open").pixel(at(-30, 0, 5));
    EXPECT_TRUE(qRed(tip) >= 180 && qGreen(tip) >= 180 && qBlue(tip) >= 180) << "cutter: " << rgb(tip);
    escapeOverTheCanvas();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isNull(); }, 2000));
    EXPECT_TRUE(canvas->backplotCutter().IsNull());
    const QImage afterPlayer = screen("handoff_canvas_escape_player_closed");
    EXPECT_TRUE(background(afterPlayer.pixel(at(-30, 4, 5)))) << "no cutter: " << rgb(afterPlayer.pixel(at(-30, 4, 5)));
    // The log was opened at the start, so this covers both windows.
    EXPECT_TRUE(prompts.requests.empty()) << prompts.titles().join(", ").toStdString();
}

TEST_F(SimulationHandoffGl, PlayAfterAFinishedVerifyShowsTheNewRunAtOnce)
{
    apptest::PromptLog prompts;
    drawTheSlotLine();
    selectFirstOperation();
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Verify (3D Sim)"));
    QPointer<cam::SimulateDialog> verify = window->findChild<cam::SimulateDialog*>();
    ASSERT_FALSE(verify.isNull()) << prompts.titles().join(", ").toStdString();
    auto* status = verify->findChild<QLabel*>("statusLabel");
    auto* bar = verify->findChild<QProgressBar*>("progressBar");
    ASSERT_TRUE(status && bar);
    // Waits for a whole run to end, because the fault-prone moment is a restart from a full bar
    // and a final status text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith("Simulation complete"); }, 20000));
    // The bar's filled chunk is the dialog's blue; the empty groove is slate.
    const auto nearEnd = [&] {
        QTest::qWait(20);
        const QImage shot = verify->grab().toImage();
        // The geometry is relative to the bar's parent and is used as a position in the dialog's
        // picture. The sample lies 6 pixels in from the right edge at mid height, a place the
        // chunk reaches only when the bar is nearly full.
        const QRect r = bar->geometry();
        return shot.pixel(QPoint(r.right() - 6, r.center().y()));
    };
    const auto chunkBlue = [](QRgb p) { return qBlue(p) >= 200 && qRed(p) <= 60 && qGreen(p) >= 80; };
    // Proves that the sample point does turn blue on a full bar; without this the negative check
    // after the restart could pass on a wrong pixel.
    ASSERT_TRUE(chunkBlue(nearEnd())) << "full bar: " << rgb(nearEnd());

    verify->findChild<QPushButton*>("playPauseButton")->click();
    // Read straight after the click with no events run in between, so the text and the value must
    // be reset by the click itself and not by the new run's first report.
    EXPECT_EQ(status->text(), "Simulating...");
    EXPECT_EQ(bar->value(), 0);
    const QRgb restarted = nearEnd();
    EXPECT_FALSE(chunkBlue(restarted)) << "empty bar while the run prepares: " << rgb(restarted);
    EXPECT_TRUE(verify->started());
    verify->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return verify.isNull(); }, 5000));
}

TEST_F(SimulationHandoffGl, ZoomToFitFromTheViewMenuTakesTheSimulatedStock)
{
    apptest::PromptLog prompts;
    drawTheSlotLine();
    // The origin is the block's lowest corner: it spans X -60 to 60, Y -40 to 40 and Z -20 to 0,
    // the source of the corners checked below. It is set before Verify opens so that the
    // simulation starts from it.
    cam::Stock stock;
    stock.xLength = 120;
    stock.yLength = 80;
    stock.zLength = 20;
    stock.xOrigin = -60;
    stock.yOrigin = -40;
    stock.zOrigin = -20;
    canvas->setStock(stock);
    selectFirstOperation();
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Verify (3D Sim)"));
    QPointer<cam::SimulateDialog> verify = window->findChild<cam::SimulateDialog*>();
    ASSERT_FALSE(verify.isNull()) << prompts.titles().join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->simulationStock().IsNull(); }, 5000));

    // Isometric, close in on the cutter's start, the stock out of sight.
    const Handle(V3d_View) view = canvas->getAISView();
    view->SetProj(V3d_XposYnegZpos, false);
    view->SetAt(-30, 0, 5);
    // On an 800 pixel side this is 32 times the factor that frame() uses, leaving about 5 mm in
    // sight, so the block cannot fit unless the menu action changes the view.
    view->SetScale(200.0);
    view->Redraw();
    // Stays null when no entry matches, and the assertion then stops the test before the trigger.
    // The menu's title is compared without its '&' shortcut mark.
    QAction* fit = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->menu() && menu->text().remove('&') == "View")
            for (QAction* action : menu->menu()->actions())
                if (action->text() == "Zoom to Fit")
                    fit = action;
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    const QImage shot = screen("handoff_fit_simulated_stock");
    // Each corner of the block within the view, and its top face drawn.
    for (const gp_Pnt& corner : {gp_Pnt(-60, -40, 0), gp_Pnt(60, 40, 0), gp_Pnt(-60, 40, -20), gp_Pnt(60, -40, -20)}) {
        // Projected after the fit, since the pixel depends on the new camera. The four corners are
        // one diagonal of the top face and the opposite diagonal of the bottom.
        const QPoint p = at(corner.X(), corner.Y(), corner.Z());
        EXPECT_TRUE(shot.rect().contains(p)) << corner.X() << "," << corner.Y() << "," << corner.Z();
    }
    EXPECT_FALSE(background(shot.pixel(at(40, 25, 0)))) << "simulated stock: " << rgb(shot.pixel(at(40, 25, 0)));
    verify->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return verify.isNull(); }, 5000));
}

// One player per window: a second Backplot brings it to the front with the
// new selection; a regenerated operation reloads it, a deleted one closes it
// with a word on the status bar. The header says when it plays.
TEST_F(SimulationHandoffGl, OnePlayerFollowsTheSelectionAndTheRegeneratedToolpath)
{
    apptest::PromptLog prompts;
    drawTheSlotLine();
    auto cross = std::make_shared<cam::ContourOperation>();
    cross->name = "Cross";
    cross->toolId = "end-mill-6";
    // Runs along Y where the slot runs along X, so the two starts, (0, -20, 5) and (-30, 0, 5),
    // tell on screen which operation the player holds.
    cross->toolpath = {move(0, -20, 5, true), move(0, -20, -1), move(0, 20, -1), move(0, 20, 5, true)};
    cross->isDirty = false;
    canvas->addCamOperation(cross);
    auto* list = window->toolpathManager()->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 2);
    const auto selectRow = [&](int row) {
        list->clearSelection();
        // A real click sets the current row as well as the selection. The item's rectangle is in
        // viewport coordinates, so the click goes to the viewport and not to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    };
    const auto header = [](cam::BackplotDialog* player) {
        return player->findChild<QLabel*>("backplotHeader")->text();
    };
    const auto cutterAt = [&](double x, double y, double z) {
        // Reads the cutter's placement from its transformation, which checks the position without
        // depending on the view or on colours.
        return canvas->backplotCutter()->LocalTransformation().TranslationPart().IsEqual(gp_XYZ(x, y, z), 1e-9);
    };
    const auto cutterOnScreen = [&](const QString& name, double x, double y, double z) {
        const QRgb tip = screen(name).pixel(at(x, y, z));
        return qRed(tip) >= 180 && qGreen(tip) >= 180 && qBlue(tip) >= 180;
    };

    selectRow(0);
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    QPointer<cam::BackplotDialog> player = window->findChild<cam::BackplotDialog*>();
    ASSERT_FALSE(player.isNull());
    // Set playing so that the second request has something to stop; a player that was already
    // paused would pass the later check for nothing.
    player->findChild<QPushButton*>("playPause")->click();
    EXPECT_TRUE(header(player).startsWith("▶ Playing — move ")) << header(player).toStdString();
    frame();

    // The second request: the same player, on the other operation, paused
    // at its start.
    selectRow(1);
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    EXPECT_EQ(window->findChildren<cam::BackplotDialog*>().size(), 1);
    // One dialog alone could still be a replacement; the same address shows that the first player
    // was kept.
    ASSERT_EQ(window->findChild<cam::BackplotDialog*>(), player.data());
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->windowTitle(), "Backplot - Cross");
    EXPECT_FALSE(player->isPlaying());
    // Cross has four points, and the first is only the start, hence three moves.
    EXPECT_EQ(header(player), "⚡ Simulation Ready — 3 moves");
    EXPECT_TRUE(cutterAt(0, -20, 5));
    EXPECT_TRUE(cutterOnScreen("handoff_player_second_request", 0, -20, 5));
    EXPECT_TRUE(background(screen("handoff_player_second_request").pixel(at(-30, 0, 5))));

    // Regenerated from the panel: the player plays the new toolpath.
    selectRow(0);
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    ASSERT_EQ(player->windowTitle(), "Backplot - Slot");
    // A copy, because the regeneration replaces the path inside the same operation object.
    const std::vector<cam::ToolpathMove> before = slot->toolpath;
    window->toolpathManager()->regenerateOperation();
    // The generation runs in a worker; the panel holding none any more marks its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->toolpathManager()->currentWorker(); }, 20000));
    // The hand-made path has four points, so a different size shows that a generated one took its
    // place and that the checks below do not look at the old path.
    ASSERT_NE(slot->toolpath.size(), before.size()) << prompts.titles().join(", ").toStdString();
    ASSERT_FALSE(player.isNull());
    // With N points the last index is N - 1, which is also the number of moves shown in the header
    // and on the status bar.
    EXPECT_EQ(player->lastMoveIndex(), int(slot->toolpath.size()) - 1);
    EXPECT_EQ(header(player), QString("⚡ Simulation Ready — %1 moves").arg(slot->toolpath.size() - 1));
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QString("Backplot reloaded with the new toolpath: %1 moves.").arg(slot->toolpath.size() - 1));
    ASSERT_EQ(canvas->backplotMoves().size(), slot->toolpath.size());
    // The generated start is not known beforehand, so it is read from the new path instead of
    // being written out here.
    const cam::MovePoint start = slot->toolpath.front().position;
    EXPECT_TRUE(cutterAt(start.x, start.y, start.z));
    frame();
    EXPECT_TRUE(cutterOnScreen("handoff_player_regenerated", start.x, start.y, start.z))
        << start.x << "," << start.y << "," << start.z;

    // Deleted: the player closes and says why.
    window->toolpathManager()->deleteOperation();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isNull(); }, 2000));
    // The message carries the name of the deleted operation, although Cross is still in the
    // program.
    EXPECT_EQ(window->statusBar()->currentMessage(), "Backplot closed: 'Slot' is no longer in the program.");
    EXPECT_TRUE(canvas->backplotCutter().IsNull());
}

TEST_F(SimulationHandoffGl, NewProjectClosesTheBackplotFirst)
{
    selectFirstOperation();
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Backplot"));
    QPointer<cam::BackplotDialog> player = window->findChild<cam::BackplotDialog*>();
    ASSERT_FALSE(player.isNull());
    ASSERT_FALSE(canvas->backplotCutter().IsNull());
    apptest::PromptLog prompts;
    // Both answers are lined up before the call, in the order the prompts will ask, because the
    // prompts come up inside onNewProject() and the test cannot reply until it returns.
    prompts.press(QMessageBox::Discard);
    prompts.press(QMessageBox::No);
    window->onNewProject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isNull(); }, 2000));
    EXPECT_TRUE(canvas->backplotCutter().IsNull());
    // The moves must go as well as the cutter, or the canvas would keep a path from the closed
    // project.
    EXPECT_TRUE(canvas->backplotMoves().empty());
}

TEST_F(SimulationHandoffGl, VerifyNamesTheRenderer)
{
    // Straight to the hand-off: the panel's geometry check would find no
    // drawing behind this hand-made toolpath.
    apptest::PromptLog prompts;
    slot->isDirty = false;
    window->onSimulateOperationsRequested({slot});
    EXPECT_TRUE(prompts.requests.empty()) << prompts.titles().join(", ").toStdString();
    QPointer<cam::SimulateDialog> dialog = window->findChild<cam::SimulateDialog*>();
    ASSERT_FALSE(dialog.isNull());
    auto* label = dialog->findChild<QLabel*>("rendererLabel");
    ASSERT_NE(label, nullptr);
    // Expects Mesa's software renderer, so this test passes only where the display uses it. The
    // text inside the parentheses is left unchecked by testing just the beginning and the end of
    // the label.
    EXPECT_TRUE(label->text().startsWith("OpenGL renderer: Mesa/X.org / llvmpipe (")) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(") | Stock calculation: CPU")) << label->text().toStdString();
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
}

} // namespace
