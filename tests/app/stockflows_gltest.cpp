// The stock and workpiece flows in the real main window under Xvfb: menus
// and the ribbon open the dialogs, the pick tools take real clicks on the
// view, and the screen shows the result.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <array>
#include <cmath>
#include <vector>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Point.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <Geom_CartesianPoint.hxx>

#include "cam/panels/stockoriginselectorwidget.h"
#include "cam/panels/stockselectiontool.h"
#include "cam/panels/stocksetupdialog.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/workpiecedialog.h"
#include "cam/panels/workpieceselectiontool.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "tests/app/promptlog.h"
#include "tests/app/stockbodies.h"
#include "tests/support/glcanvas.h"
#include "tests/support/pixels.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

namespace {

// Depth-first search through the actions and their submenus. An action's own text is tested before
// its submenu is entered, and the first match ends the search. The mnemonic marks are taken out
// before comparing, so "&Stock Setup..." is found as "Stock Setup...". The result is null when
// nothing matches.
QAction* findAction(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions) {
        if (QString(action->text()).remove('&') == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu()->actions(), text))
                return inner;
    }
    return nullptr;
}

// Takes the first descendant whose text matches exactly, emoji included. isVisibleTo(parent) asks
// whether the widget would show if the parent did, so buttons on hidden pages are passed over
// while the dialog itself may still be hidden.
template <typename T>
T* withText(QWidget* parent, const QString& text)
{
    for (T* candidate : parent->findChildren<T*>())
        if (candidate->text() == text && candidate->isVisibleTo(parent))
            return candidate;
    return nullptr;
}

// A name that matches no spin box gives NaN rather than zero. NaN fails EXPECT_NEAR and
// EXPECT_DOUBLE_EQ alike, so a renamed field shows up as a failed check and cannot pass as a zero
// value.
double field(QWidget* dialog, const char* name)
{
    auto* box = dialog->findChild<ui::CalculatorDoubleSpinBox*>(QString::fromLatin1(name));
    return box ? box->value() : std::nan("");
}

// Writes through the spin box as typing would, so the dialog reacts to the change. The name must
// belong to an existing box, because the pointer is used without a test.
void setField(QWidget* dialog, const char* name, double value)
{
    dialog->findChild<ui::CalculatorDoubleSpinBox*>(QString::fromLatin1(name))->setValue(value);
}

// The two false arguments leave out the display mesh and the shape tolerances, so the box comes
// from the exact geometry and can be compared to 1e-6. A null shape gives a void box, and calling
// Get on a void box throws.
Bnd_Box boxOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::AddOptimal(shape, box, false, false);
    return box;
}

// The box the origin markers of a pick span.
Bnd_Box markerSpan(const cam::StockSelectionTool& tool)
{
    // The box starts void and has no gap, so its limits are exactly the outermost marker
    // positions. It needs at least one marker before its limits can be read; showOriginMarkers
    // checks the count first.
    Bnd_Box span;
    for (const auto& marker : tool.markers())
        span.Add(marker->Component()->Pnt());
    return span;
}

// Gives each test a fresh main window and the helpers to drive it. Model points become widget
// points, events go to the canvas, and short waits let queued work finish before anything is
// checked. Helpers that use ASSERT return void and leave only themselves on failure, so a test
// that must stop with them wraps the call in ASSERT_NO_FATAL_FAILURE.
class StockFlowsOnScreen : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        window = std::make_unique<MainWindow>();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->canvas();
        // The view is not there as soon as the window is exposed, so it is polled for. The ASSERT
        // that follows turns a wait without result into a failure, and a fatal failure in SetUp
        // keeps the test body from running on a null view.
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(200);
    }
    void TearDown() override { window.reset(); }

    // Puts the rectangle's four lines in the model and looks at them from the top, so that clicks
    // at Z 0 map directly to model X and Y.
    void drawRectangle()
    {
        canvas->addModelEntities(stocktest::rectangle80x50());
        canvas->setCameraView(0);
        QTest::qWait(100);
    }
    // Replaces all solids of the document with the two fixture boxes. The list is written
    // directly, so syncVisualsFromDocument must follow to bring the view up to date; several tests
    // then read the colour of each body's aisShape. The levels 1 and 3 differ from the list
    // indices 0 and 1, which lets the tests tell the two apart.
    void addBoxes()
    {
        canvas->getImportedSolids() = stocktest::twoBoxes();
        canvas->syncVisualsFromDocument();
        canvas->setCameraView(2);
        QTest::qWait(100);
    }
    // Replaces the solids with this single body at index 0 and leaves its level at the default.
    // The camera is not moved; the callers follow up with lookFromTop.
    void addBody(const TopoDS_Shape& shape, const char* name)
    {
        ImportedSolidBody body;
        body.shape = shape;
        body.name = name;
        canvas->getImportedSolids() = {body};
        canvas->syncVisualsFromDocument();
    }
    // The top view, with room round the model (zoom below 1).
    void lookFromTop(double zoom)
    {
        canvas->setCameraView(0);
        // The zoom factor applies to the view as just fitted. Without the fit, the same factor
        // would give a different margin depending on the earlier camera.
        canvas->zoomToFit();
        canvas->getAISView()->SetZoom(zoom);
        QTest::qWait(100);
    }
    // The widget point where the view shows a model point.
    QPoint widgetPoint(double x, double y, double z) const
    {
        // The projection is in device pixels while Qt events use widget units, hence the division:
        // at a ratio of 2, device point (401, 300) becomes (200, 150). The cut to whole units is
        // one reason why clicked coordinates are compared with pixelTolerance.
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(int(device.x() / ratio), int(device.y() / ratio));
    }
    // A pointer move delivered to the canvas at once, whatever the window
    // system did with the pointer while a dialog was up.
    void moveTo(const QPoint& at)
    {
        // sendEvent returns only after the canvas has handled the move, so the next call can rely
        // on the new pointer position.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    // A press and release at one point, after a move to the same point. The short wait lets queued
    // reactions run before the test looks at the result.
    void clickAt(const QPoint& at)
    {
        // The canvas takes the point from the last move.
        moveTo(at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(30);
    }
    // Moves in two steps with the button down, through the midpoint and then to the end, so that
    // the tool sees motion during the drag and not just a jump before the release.
    void drag(const QPoint& from, const QPoint& to)
    {
        QTest::mouseMove(canvas, from);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
        QTest::qWait(30);
    }
    void key(Qt::Key k)
    {
        // A dialog or a panel button may hold the focus from the step before, so the canvas takes
        // it back before the key is sent.
        canvas->setFocus();
        QTest::keyClick(canvas, k);
        QTest::qWait(30);
    }
    // Until the queued end of a pick has brought the dialog back.
    void waitShown(QWidget* dialog)
    {
        // Waits up to two seconds, since the dialog returns through the event loop and not within
        // the click or key that ended the pick. A failed ASSERT leaves this helper, not the
        // calling test.
        waitFor([dialog] { return dialog->isVisible(); }, 2000);
        ASSERT_TRUE(dialog->isVisible());
    }
    // Uses EXPECT because a function that returns a value cannot hold an ASSERT. The caller gets
    // whatever dialog the window has, and repeated calls are expected to give the same one, so a
    // pointer kept by a test stays usable when the dialog is opened again.
    cam::StockSetupDialog* openStockFromMenu()
    {
        QAction* action = findAction(window->menuBar()->actions(), "Stock Setup...");
        EXPECT_NE(action, nullptr);
        if (action)
            action->trigger();
        return window->stockDialog();
    }
    // The stock dialog's origin pick: its 27 markers and the box they span.
    void showOriginMarkers(QWidget* dialog, Bnd_Box& span)
    {
        pressDialogButton(dialog, "Select Origin on Stock");
        auto* tool = dynamic_cast<cam::StockSelectionTool*>(canvas->getActiveTool());
        ASSERT_NE(tool, nullptr);
        // The 27 markers are three positions along each of the three axes, 3 x 3 x 3. Checking the
        // count here also guarantees that the span is not void when the caller reads its limits.
        ASSERT_EQ(tool->markers().size(), 27u);
        span = markerSpan(*tool);
    }
    // Finds the button by its exact text among those the dialog would show, then clicks it in
    // code. Since the ASSERT ends only this helper, a missing button is reported with its text and
    // the test goes on.
    void pressDialogButton(QWidget* dialog, const QString& text)
    {
        QPushButton* b = withText<QPushButton>(dialog, text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        b->click();
        // A hidden dialog gives the window back its pointer events.
        QTest::qWait(150);
    }
    // Machining, the 3D mode, then its Workpiece button.
    void openWorkpieceFromRibbon()
    {
        ASSERT_TRUE(ribbon::clickTab(*window, "Machining"));
        // The loop reports nothing if no such mode button exists; the ASSERT on the Workpiece
        // button below catches a ribbon that did not reach the right state.
        for (QPushButton* mode : ribbon::buttons(*window)->findChildren<QPushButton*>())
            if (mode->text() == "🧊 Mill Contour (3D)")
                QTest::mouseClick(mode, Qt::LeftButton);
        QTest::qWait(50);
        ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Workpiece"));
    }
    // Reads the stock summary from the first label of the panel that starts with "Stock:". Without
    // such a label the result is an empty string, which fails the comparisons made with it.
    QString stockLine() const
    {
        for (QLabel* label : window->toolpathManager()->findChildren<QLabel*>())
            if (label->text().startsWith("Stock:"))
                return label->text();
        return {};
    }
    // A click lands on a pixel: model values within about one pixel.
    double pixelTolerance() const { return 1.5 * canvas->getWorldUnitsPerPixel(); }
    QUndoStack* undoStack() const { return canvas->getDocument()->getUndoStack(); }

    PromptLog prompts;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window and set in SetUp. It must not be used once TearDown has reset the
    // window.
    CanvasWidget* canvas = nullptr;
};

} // namespace

// Follows one stock from the pick through OK, undo, redo, hiding and showing, a second OK and a
// Cancel. The corners (10, 40) and (60, 15) are given from upper left to lower right, so the
// origin has to be the smaller value of each axis, (10, 15), and the lengths the differences, 50
// and 25.
TEST_F(StockFlowsOnScreen, TwoPointRectangleOkUndoAndTheShownBlock)
{
    drawRectangle();
    cam::StockSetupDialog* dialog = openStockFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(openStockFromMenu(), dialog);

    pressDialogButton(dialog, "Select 2 Points for Base (X/Y)");
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_NE(dynamic_cast<cam::StockSelectionTool*>(canvas->getActiveTool()), nullptr);
    clickAt(widgetPoint(10, 40, 0));
    // The rubber rectangle shows as preview lines while the second corner moves.
    QTest::mouseMove(canvas, widgetPoint(60, 15, 0));
    QTest::qWait(30);
    EXPECT_FALSE(canvas->getActiveTool()->getPreviewEntities().empty());
    clickAt(widgetPoint(60, 15, 0));
    waitShown(dialog);
    EXPECT_NEAR(field(dialog, "xLength"), 50, pixelTolerance());
    EXPECT_NEAR(field(dialog, "yLength"), 25, pixelTolerance());
    EXPECT_NEAR(field(dialog, "xOrigin"), 10, pixelTolerance());
    EXPECT_NEAR(field(dialog, "yOrigin"), 15, pixelTolerance());
    // The base pick sets X and Y only. The default height and Z origin stay, so they are compared
    // exactly and not within a pixel.
    EXPECT_DOUBLE_EQ(field(dialog, "zLength"), 20);
    EXPECT_DOUBLE_EQ(field(dialog, "zOrigin"), -20);

    pressDialogButton(dialog, "OK");
    EXPECT_FALSE(dialog->isVisible());
    // A copy, so it keeps the values of this OK through the undo and redo below and serves as the
    // reference after the Cancel at the end.
    cam::Stock stock = canvas->getStock();
    EXPECT_NEAR(stock.xLength, 50, pixelTolerance());
    EXPECT_NEAR(stock.yLength, 25, pixelTolerance());
    EXPECT_NEAR(stock.xOrigin, 10, pixelTolerance());
    EXPECT_NEAR(stock.yOrigin, 15, pixelTolerance());
    // The first stock set up is drawn at once.
    EXPECT_TRUE(stock.isVisible);
    // The expected text is built from the stored lengths because the clicked corners are accurate
    // only to about a pixel; a fixed "50.0 x 25.0" could miss in the first decimal.
    EXPECT_EQ(stockLine(), QString("Stock: %1 x %2 x 20.0")
                               .arg(QString::number(stock.xLength, 'f', 1), QString::number(stock.yLength, 'f', 1)));
    undoStack()->undo();
    // Undo returns to the default block of 100 x 100 x 20 and takes the panel's text back with it.
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 100);
    EXPECT_DOUBLE_EQ(canvas->getStock().xOrigin, 0);
    EXPECT_EQ(stockLine(), "Stock: 100.0 x 100.0 x 20.0");
    undoStack()->redo();

    // The panel's eye shows the block: its top face tints the view.
    QPushButton* eye = nullptr;
    for (QPushButton* b : window->toolpathManager()->findChildren<QPushButton*>())
        if (b->toolTip() == "Toggle Stock Visibility")
            eye = b;
    ASSERT_NE(eye, nullptr);
    EXPECT_TRUE(eye->isChecked());
    // The middle of the block's top face: 10 + 50 / 2 = 35, 15 + 25 / 2 = 27.5, and Z -20 + 20 =
    // 0. The point stays in device pixels because it indexes the grabbed images, not widget
    // events.
    const QPoint centre = project(*canvas, 35, 27.5, 0);
    eye->click();
    QTest::qWait(100);
    ASSERT_FALSE(canvas->getStock().isVisible);
    const QImage before = dump(*canvas, "stock_hidden");
    eye->click();
    QTest::qWait(100);
    ASSERT_TRUE(canvas->getStock().isVisible);
    const QImage shown = dump(*canvas, "stock_shown");
    // Red minus blue measures the warm tint of the block. A change that lightens or darkens all
    // channels equally cancels out, so the comparison sees the colour and not the brightness.
    const auto redMinusBlue = [](QRgb p) { return qRed(p) - qBlue(p); };
    EXPECT_GE(redMinusBlue(shown.pixel(centre)) - redMinusBlue(before.pixel(centre)), 40);

    // Another OK keeps it shown; Cancel stores nothing.
    openStockFromMenu();
    pressDialogButton(dialog, "OK");
    EXPECT_TRUE(canvas->getStock().isVisible);
    // Counted after the second OK, so the check below concerns the Cancel alone: neither the
    // stored length nor the number of undo steps may change, although the field was set to 5.
    const int steps = undoStack()->count();
    openStockFromMenu();
    setField(dialog, "xLength", 5);
    pressDialogButton(dialog, "Cancel");
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, stock.xLength);
    EXPECT_EQ(undoStack()->count(), steps);
}

// Escape works in two stages. The first one drops the corner already clicked and leaves the tool
// active; the second one ends the pick and brings the dialog back.
TEST_F(StockFlowsOnScreen, EscapeForgetsTheCornerThenGivesUp)
{
    drawRectangle();
    cam::StockSetupDialog* dialog = openStockFromMenu();
    pressDialogButton(dialog, "Select 2 Points for Base (X/Y)");
    clickAt(widgetPoint(10, 40, 0));
    key(Qt::Key_Escape);
    // The end of a pick is queued, so time is given for it to arrive. Without the wait, the two
    // checks that the tool is still active and the dialog still hidden could pass too early.
    QTest::qWait(50);
    EXPECT_NE(dynamic_cast<cam::StockSelectionTool*>(canvas->getActiveTool()), nullptr) << "the corner is forgotten";
    EXPECT_FALSE(dialog->isVisible());
    key(Qt::Key_Escape);
    waitShown(dialog);
    // The abandoned pick wrote nothing: the length is still the default 100, not the distance from
    // the forgotten corner.
    EXPECT_DOUBLE_EQ(field(dialog, "xLength"), 100);
}

// Clicks on the front plane vary in X and Z, but the base fields are model X and Y. From (10, 0,
// 40) and (60, 0, 15) the X length is 50 and the Y length 0; a pick that took the plane's own
// second axis for Y would give 25.
TEST_F(StockFlowsOnScreen, FrontPlaneGivesModelXY)
{
    drawRectangle();
    cam::StockSetupDialog* dialog = openStockFromMenu();
    canvas->setActiveDrawingPlane("Front");
    // Depth 0 puts the front plane at Y 0. Y then comes from the plane and not from a pixel, which
    // is why it is compared to 1e-9 while X gets the pixel tolerance.
    canvas->setConstructionDepth(0);
    canvas->setCameraView(1);
    QTest::qWait(100);
    pressDialogButton(dialog, "Select 2 Points for Base (X/Y)");
    clickAt(widgetPoint(10, 0, 40));
    clickAt(widgetPoint(60, 0, 15));
    waitShown(dialog);
    EXPECT_NEAR(field(dialog, "xLength"), 50, pixelTolerance());
    EXPECT_NEAR(field(dialog, "yLength"), 0, 1e-9);
    EXPECT_NEAR(field(dialog, "xOrigin"), 10, pixelTolerance());
    EXPECT_NEAR(field(dialog, "yOrigin"), 0, 1e-9);
}

// Fits the stock to entities wholly inside a dragged window. The result comes from the lines' own
// coordinates, so it is exact to 1e-6 even though the window corners are only pixel accurate.
TEST_F(StockFlowsOnScreen, DrawingFitTakesTheEnclosedDrawing)
{
    drawRectangle();
    cam::StockSetupDialog* dialog = openStockFromMenu();
    pressDialogButton(dialog, "Fit to 2D Drawing (Drag Window)");
    EXPECT_EQ(dialog->findChild<QComboBox*>("stockMethod")->currentText(), "Auto Rectangle (Bounding Box)");
    // A 2 px window does nothing; the bottom line alone has no Y extent.
    const QPoint origin = widgetPoint(0, 0, 0);
    drag(origin + QPoint(-1, -1), origin + QPoint(1, 1));
    // This window reaches from Y -3 to 3 and holds the bottom line only; the side lines run on to
    // Y 50 and are not enclosed. An extent of 80 x 0 makes no stock, so the tool must stay active
    // and the dialog hidden.
    drag(widgetPoint(-5, -3, 0), widgetPoint(85, 3, 0));
    EXPECT_NE(dynamic_cast<cam::StockSelectionTool*>(canvas->getActiveTool()), nullptr);
    EXPECT_FALSE(dialog->isVisible());
    drag(widgetPoint(-5, -5, 0), widgetPoint(85, 55, 0));
    waitShown(dialog);
    EXPECT_NEAR(field(dialog, "xLength"), 80, 1e-6);
    EXPECT_NEAR(field(dialog, "yLength"), 50, 1e-6);
    EXPECT_NEAR(field(dialog, "xOrigin"), 0, 1e-6);
    EXPECT_NEAR(field(dialog, "yOrigin"), 0, 1e-6);
}

// The markers must follow the values being edited in the dialog, offsets included, although OK has
// not been pressed. A click on one then makes its position the new origin.
TEST_F(StockFlowsOnScreen, OriginMarkersOnTheEditedBlock)
{
    cam::StockSetupDialog* dialog = openStockFromMenu();
    const struct {
        const char* name;
        double value;
    } values[] = {{"xLength", 100}, {"yLength", 50},      {"zLength", 20},      {"xOrigin", 10},
                  {"yOrigin", 20},  {"zOrigin", -20},     {"offsetXMinus", 2},  {"offsetXPlus", 3},
                  {"offsetYMinus", 1}, {"offsetYPlus", 1}, {"offsetZPlus", 0.5}};
    for (const auto& v : values)
        setField(dialog, v.name, v.value);
    canvas->setCameraView(2);
    Bnd_Box span;
    ASSERT_NO_FATAL_FAILURE(showOriginMarkers(dialog, span));
    double x0, y0, z0, x1, y1, z1;
    span.Get(x0, y0, z0, x1, y1, z1);
    // The span is the block plus its offsets. X runs from 10 - 2 = 8 to 10 + 100 + 3 = 113, Y from
    // 20 - 1 = 19 to 20 + 50 + 1 = 71, and Z from -20 to -20 + 20 + 0.5 = 0.5.
    EXPECT_NEAR(x0, 8, 1e-9);
    EXPECT_NEAR(x1, 113, 1e-9);
    EXPECT_NEAR(y0, 19, 1e-9);
    EXPECT_NEAR(y1, 71, 1e-9);
    EXPECT_NEAR(z0, -20, 1e-9);
    EXPECT_NEAR(z1, 0.5, 1e-9);
    canvas->zoomToFit();
    QTest::qWait(100);
    const QImage markers = dump(*canvas, "origin_markers");
    // Looks for pure red close to where the upper far corner of the span projects, which shows
    // that the markers are drawn and not merely listed by the tool.
    EXPECT_TRUE(nearAround(markers, project(*canvas, 113, 71, 0.5), 255, 0, 0, 2));

    // A missed click keeps the tool and draws no rectangle.
    auto* tool = dynamic_cast<cam::StockSelectionTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    // A point near the lower left corner of the canvas, away from the markers. The move after it
    // would stretch a rectangle if the miss had been taken as a first corner.
    clickAt(QPoint(5, canvas->height() - 5));
    QTest::mouseMove(canvas, QPoint(60, canvas->height() - 60));
    EXPECT_EQ(canvas->getActiveTool(), tool);
    EXPECT_FALSE(tool->isDragging());
    clickAt(widgetPoint(113, 71, 0.5));
    waitShown(dialog);
    // The fields take the marker's own coordinates and not those under the pointer, hence 1e-6 in
    // place of a pixel tolerance.
    EXPECT_NEAR(field(dialog, "xOrigin"), 113, 1e-6);
    EXPECT_NEAR(field(dialog, "yOrigin"), 71, 1e-6);
    EXPECT_NEAR(field(dialog, "zOrigin"), 0.5, 1e-6);
    // The markers leave with the tool.
    AIS_ListOfInteractive shown;
    canvas->getAISContext()->DisplayedObjects(shown);
    for (const auto& object : shown)
        EXPECT_TRUE(opencascade::handle<AIS_Point>::DownCast(object).IsNull());
}

// B has index 1 but level 3, so every check here separates the two. The status text and the
// panel's line both show 1, which is the index, although they call it a level.
TEST_F(StockFlowsOnScreen, SolidModelPicksTheBodyByIndex)
{
    addBoxes();
    cam::StockSetupDialog* dialog = openStockFromMenu();
    dialog->findChild<QComboBox*>("stockMethod")->setCurrentIndex(3);
    pressDialogButton(dialog, "Select 3D Solid Model from Screen");
    clickAt(widgetPoint(60, 5, 25));
    waitShown(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("solidStatus")->text(), "Solid Selected (Level ID: 1)");
    pressDialogButton(dialog, "OK");
    cam::Stock stock = canvas->getStock();
    // Made visible explicitly, so that the shape check below does not depend on what OK did with
    // the flag.
    stock.isVisible = true;
    canvas->setStock(stock);
    double x0, y0, z0, x1, y1, z1;
    boxOf(canvas->getBuiltStockShape()).Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x0, 50, 1e-6);
    EXPECT_NEAR(y0, -10, 1e-6);
    EXPECT_NEAR(x1, 70, 1e-6);
    EXPECT_NEAR(z1, 25, 1e-6);
    // IsSame holds only for the same underlying shape in the same place. The blank is therefore
    // the body's own shape and not a rebuilt or copied one.
    EXPECT_TRUE(canvas->getWorkpiece().getBlankShape().IsSame(canvas->getImportedSolids()[1].shape));
    EXPECT_EQ(stockLine(), "Stock: Solid Level 1");
}

TEST_F(StockFlowsOnScreen, WorkpiecePartAndCheckPicks)
{
    addBoxes();
    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    cam::WorkpieceDialog* dialog = window->workpieceDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>("partStatus")->text(), "❌ No solid assigned (Click 'Select Part')");
    EXPECT_EQ(dialog->findChild<QLabel*>("blankStatus")->text(), "Block: 100.0 x 100.0 x 20.0 mm");
    // A copy of the state before any pick, used to check that Cancel brings the stock back.
    const cam::WorkpieceManager start = canvas->getWorkpiece();

    pressDialogButton(dialog, "🧊 Select Part");
    auto* tool = dynamic_cast<cam::WorkpieceSelectionTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->guidancePanel(), nullptr);
    EXPECT_TRUE(tool->guidancePanel()->isVisible());
    EXPECT_EQ(tool->guidancePanel()->findChild<QLabel*>("guidanceTitle")->text(), "🎯 Specify Part Solid");
    // A reference into the document's own list, so the colours read below are those of the bodies
    // on screen. It stays good as long as the list is not replaced during the test.
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    const QPoint onA = widgetPoint(20, 15, 10);
    const QPoint onB = widgetPoint(60, 5, 25);
    clickAt(onA);
    clickAt(onB);
    EXPECT_TRUE(tool->messageLabel()->text().contains("2 parts selected"));
    for (const ImportedSolidBody& body : bodies) {
        Quantity_Color colour;
        body.aisShape->Color(colour);
        EXPECT_EQ(colour, Quantity_Color(Quantity_NOC_ROYALBLUE)) << body.name;
    }
    // The stock already follows the parts' box.
    EXPECT_NEAR(canvas->getStock().xLength, 70, 1e-6);
    // A second click on a picked body takes it out again. A loses its blue and B alone remains,
    // which the status text shows after Enter.
    clickAt(onA);
    EXPECT_TRUE(tool->messageLabel()->text().contains("1 part selected"));
    Quantity_Color colourA;
    bodies[0].aisShape->Color(colourA);
    EXPECT_NE(colourA, Quantity_Color(Quantity_NOC_ROYALBLUE));
    key(Qt::Key_Enter);
    waitShown(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("partStatus")->text(), "✅ Selected: B");

    // Cancel: part and stock as before the dialog.
    pressDialogButton(dialog, "Cancel");
    // The picks had already changed the canvas's stock while the dialog was open, so Cancel has to
    // undo a live change and not just drop the dialog's copy.
    EXPECT_FALSE(canvas->getWorkpiece().hasPart());
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, start.getStock().xLength);

    // Again with both parts and OK: one undo step.
    QAction* setup = findAction(window->menuBar()->actions(), "Workpiece Setup (Specify Part / Blank / Check)...");
    ASSERT_NE(setup, nullptr);
    setup->trigger();
    pressDialogButton(dialog, "🧊 Select Part");
    clickAt(onA);
    clickAt(onB);
    key(Qt::Key_Return);
    waitShown(dialog);
    // Counted after the pick and before OK, so the single added step belongs to OK. Undoing that
    // one step must take back the part and the stock fitted to it together.
    const int steps = undoStack()->count();
    pressDialogButton(dialog, "OK");
    EXPECT_EQ(undoStack()->count(), steps + 1);
    EXPECT_EQ(canvas->getWorkpiece().getPartSolidIndices(), (std::vector<int>{0, 1}));
    undoStack()->undo();
    EXPECT_FALSE(canvas->getWorkpiece().hasPart());
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 100);

    // Check solids toggle; empty space changes nothing.
    setup->trigger();
    pressDialogButton(dialog, "🛡️ Select Check");
    clickAt(onA);
    // A is clicked twice and so drops out, B once and stays, and the click in the corner hits
    // nothing. That leaves index 1 alone. Escape ends this pick and keeps the choice, as Enter
    // does for the parts.
    clickAt(onA);
    clickAt(onB);
    clickAt(QPoint(5, 5));
    key(Qt::Key_Escape);
    waitShown(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("checkStatus")->text(), "✅ 1 Fixtures / Clamps selected");
    EXPECT_EQ(dialog->getWorkpiece().getCheckSolidIndices(), std::vector<int>{1});

    // With two part solids the box fill needs no pick.
    dialog->onPartSelectionChanged({bodies[0].shape, bodies[1].shape}, {0, 1}, {"A", "B"});
    pressDialogButton(dialog, "📦 Define Blank");
    EXPECT_TRUE(dialog->isVisible());
    cam::StockSetupDialog* stockDialog = window->stockDialog();
    ASSERT_NE(stockDialog, nullptr);
    EXPECT_TRUE(stockDialog->isVisible());
    EXPECT_TRUE(canvas->getWorkpiece().hasPart()) << "Define Blank stores the part picked so far";
    stockDialog->findChild<QComboBox*>("stockMethod")->setCurrentIndex(1);
    pressDialogButton(stockDialog, "Select Geometries for Bounding Box");
    EXPECT_TRUE(stockDialog->isVisible());
    EXPECT_NEAR(field(stockDialog, "xLength"), 70, 1e-6);
    EXPECT_NEAR(field(stockDialog, "yLength"), 40, 1e-6);
    EXPECT_NEAR(field(stockDialog, "zLength"), 25, 1e-6);
    EXPECT_NEAR(field(stockDialog, "xOrigin"), 0, 1e-6);
    EXPECT_NEAR(field(stockDialog, "yOrigin"), -10, 1e-6);
    EXPECT_NEAR(field(stockDialog, "zOrigin"), 0, 1e-6);
}

// The X axis runs across the top of a body whose top lies at Z 0: a click
// on that line takes the body, never the axis, and the block shown after OK
// covers the body and no more.
TEST_F(StockFlowsOnScreen, BoxPickOnTheAxisOverABodyTakesTheBody)
{
    addBody(BRepPrimAPI_MakeBox(gp_Pnt(-40, -30, -20), gp_Pnt(40, 30, 0)).Shape(), "Part");
    // Room round the body to see where the block ends.
    lookFromTop(0.5);
    // The test proves something only while the axis is drawn, since otherwise nothing competes
    // with the body for the click at (20, 0, 0).
    ASSERT_TRUE(canvas->axesVisible());

    // Workpiece, Define Blank: the stock dialog.
    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    cam::WorkpieceDialog* workpiece = window->workpieceDialog();
    ASSERT_NE(workpiece, nullptr);
    pressDialogButton(workpiece, "📦 Define Blank");
    cam::StockSetupDialog* dialog = window->stockDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    auto* method = dialog->findChild<QComboBox*>("stockMethod");
    method->setCurrentIndex(method->findText("Auto Rectangle (Bounding Box)"));

    // The expected values are the box from (-40, -30, -20) to (40, 30, 0) itself. Had the axis
    // been picked, its extent would have entered the lengths.
    pressDialogButton(dialog, "Select Geometries for Bounding Box");
    ASSERT_NE(dynamic_cast<cam::StockSelectionTool*>(canvas->getActiveTool()), nullptr);
    dump(*canvas, "stock_box_on_axis_pick");
    clickAt(widgetPoint(20, 0, 0));
    waitShown(dialog);
    const struct {
        const char* name;
        double value;
    } expected[] = {{"xLength", 80}, {"yLength", 60}, {"zLength", 20},
                    {"xOrigin", -40}, {"yOrigin", -30}, {"zOrigin", -20}};
    for (const auto& e : expected)
        EXPECT_NEAR(field(dialog, e.name), e.value, 1e-6) << e.name;

    // 1 mm over the body's top, so that the block's top shows above it.
    setField(dialog, "offsetZPlus", 1);
    pressDialogButton(dialog, "OK");
    // Two dialogs are open, one started from the other. The stock is confirmed first, then the
    // workpiece that it belongs to.
    pressDialogButton(workpiece, "OK");
    EXPECT_NEAR(canvas->getStock().xLength, 80, 1e-6);
    QPushButton* eye = nullptr;
    for (QPushButton* b : window->toolpathManager()->findChildren<QPushButton*>())
        if (b->toolTip() == "Toggle Stock Visibility")
            eye = b;
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(canvas->getStock().isVisible) << "drawn on OK";
    eye->click();
    QTest::qWait(100);
    const QImage hidden = dump(*canvas, "stock_box_on_axis_hidden");
    eye->click();
    QTest::qWait(100);
    ASSERT_TRUE(canvas->getStock().isVisible);
    const QImage shown = dump(*canvas, "stock_box_on_axis_shown");
    // The block tints the body and leaves the view beside it as it was.
    const auto redMinusBlue = [](QRgb p) { return qRed(p) - qBlue(p); };
    // One point lies over the body and clear of both axis lines. The other is 20 mm left of the
    // body's edge at X -40, where a block grown too long would show its tint.
    const QPoint inside = project(*canvas, -20, 15, 0);
    const QPoint beside = project(*canvas, -60, 15, 0);
    ASSERT_TRUE(shown.rect().contains(beside));
    EXPECT_GE(redMinusBlue(shown.pixel(inside)) - redMinusBlue(hidden.pixel(inside)), 15);
    EXPECT_LT(std::abs(redMinusBlue(shown.pixel(beside)) - redMinusBlue(hidden.pixel(beside))), 10);

    // Again with the block shown over the body: the click still takes the body.
    ASSERT_TRUE(ribbon::clickButton(*window, "Machining", "Workpiece"));
    pressDialogButton(workpiece, "📦 Define Blank");
    ASSERT_TRUE(dialog->isVisible());
    // All fields are overwritten with 5 first, so the values of the earlier pick cannot satisfy
    // the checks below if the second click changes nothing.
    for (const auto& e : expected)
        setField(dialog, e.name, 5);
    pressDialogButton(dialog, "Select Geometries for Bounding Box");
    clickAt(widgetPoint(20, 0, 0));
    waitShown(dialog);
    for (const auto& e : expected)
        EXPECT_NEAR(field(dialog, e.name), e.value, 1e-6) << e.name << " with the block shown";
    pressDialogButton(dialog, "Cancel");
    pressDialogButton(workpiece, "Cancel");
}

TEST_F(StockFlowsOnScreen, RightClickEndsThePartPickAndOpensNoMenu)
{
    addBoxes();
    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    cam::WorkpieceDialog* dialog = window->workpieceDialog();
    ASSERT_NE(dialog, nullptr);
    pressDialogButton(dialog, "🧊 Select Part");
    ASSERT_NE(dynamic_cast<cam::WorkpieceSelectionTool*>(canvas->getActiveTool()), nullptr);
    clickAt(widgetPoint(20, 15, 10));

    // Counts and closes any menu that opens.
    int menus = 0;
    QTimer closer;
    closer.setInterval(10);
    // An open menu may run its own event loop and hold up the test. The timer still fires inside
    // that loop, so it can count the menu and close it again.
    QObject::connect(&closer, &QTimer::timeout, [&menus] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++menus;
            menu->close();
        }
    });
    closer.start();
    const QPoint empty(40, 40);
    moveTo(empty);
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, empty);
    waitShown(dialog);
    // Leaves time for a menu that would open late, so that a count of zero means something.
    QTest::qWait(100);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(dialog->findChild<QLabel*>("partStatus")->text(), "✅ Selected: A");
    EXPECT_EQ(dynamic_cast<cam::WorkpieceSelectionTool*>(canvas->getActiveTool()), nullptr);
    pressDialogButton(dialog, "Cancel");

    // With the selection tool back, a right click opens the menu as before.
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, empty);
    QTest::qWait(100);
    EXPECT_EQ(menus, 1);
}

// The blank target has no caller in the flows: driven directly on the view.
TEST_F(StockFlowsOnScreen, BlankPickTakesOneBodyAndEnds)
{
    addBoxes();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    const QPoint onB = widgetPoint(60, 5, 25);
    const QImage before = dump(*canvas, "blank_pick_before");

    // The receivers are connected before the tool becomes active, so no signal can be missed. The
    // picks are copied into a local list, and the tool itself is not touched again after it has
    // finished.
    auto* tool = new cam::WorkpieceSelectionTool(canvas, cam::WorkpieceSelectionTool::BlankSolid);
    struct Pick {
        TopoDS_Shape shape;
        int index;
        QString name;
    };
    std::vector<Pick> picked;
    QObject::connect(tool, &cam::WorkpieceSelectionTool::blankSolidSelected,
                     [&picked](const TopoDS_Shape& shape, int index, const QString& name) {
                         picked.push_back({shape, index, name});
                     });
    QSignalSpy finished(tool, &ToolBase::toolFinished);
    canvas->setActiveTool(tool);
    ASSERT_NE(tool->guidancePanel(), nullptr);
    EXPECT_TRUE(tool->guidancePanel()->isVisible());
    EXPECT_EQ(tool->guidancePanel()->findChild<QLabel*>("guidanceTitle")->text(), "📦 Specify Blank Solid");

    clickAt(QPoint(5, 5));
    EXPECT_TRUE(picked.empty()) << "empty space picks nothing";
    EXPECT_EQ(finished.count(), 0);

    clickAt(onB);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_TRUE(picked[0].shape.IsSame(bodies[1].shape));
    EXPECT_EQ(picked[0].index, 1) << "the body's index, not its level";
    EXPECT_EQ(picked[0].name, "B");
    EXPECT_EQ(finished.count(), 1) << "one pick ends the tool";
    Quantity_Color colour;
    bodies[1].aisShape->Color(colour);
    EXPECT_EQ(colour, Quantity_Color(Quantity_NOC_GOLD));
    // On screen B turns gold: more red and green than blue, unlike before.
    const QImage after = dump(*canvas, "blank_pick_after");
    // Used for both images, which works because the camera does not move between them; only the
    // colour of B can make the pixel differ.
    const QPoint device = project(*canvas, 60, 5, 25);
    const QRgb was = before.pixel(device);
    const QRgb now = after.pixel(device);
    EXPECT_NE(was, now);
    EXPECT_GT(qRed(now), qBlue(now) + 60) << qRed(now) << "," << qGreen(now) << "," << qBlue(now);
    EXPECT_GT(qGreen(now), qBlue(now) + 30) << qRed(now) << "," << qGreen(now) << "," << qBlue(now);

    // Escape gives up without a pick.
    auto* again = new cam::WorkpieceSelectionTool(canvas, cam::WorkpieceSelectionTool::BlankSolid);
    int pickedAgain = 0;
    QObject::connect(again, &cam::WorkpieceSelectionTool::blankSolidSelected, [&pickedAgain] { ++pickedAgain; });
    QSignalSpy finishedAgain(again, &ToolBase::toolFinished);
    canvas->setActiveTool(again);
    // The pointer rests on B when Escape arrives, so a body merely under the pointer must not be
    // reported as picked.
    moveTo(onB);
    key(Qt::Key_Escape);
    EXPECT_EQ(pickedAgain, 0);
    EXPECT_EQ(finishedAgain.count(), 1);
    // No dialog started this tool, so the test takes it off the canvas itself.
    canvas->setActiveTool(nullptr);
}

namespace {

// The nodes whose dark selection ring shows on screen, 2 px right of each
// node's centre, read from a grab of the screen.
std::vector<std::array<double, 3>> markedOnScreen(cam::StockOriginSelectorWidget& selector)
{
    // repaint draws at once, but the window system still needs a moment to bring the result to the
    // screen that is grabbed next.
    selector.repaint();
    QTest::qWait(50);
    const QPoint origin = selector.mapToGlobal(QPoint(0, 0));
    const QImage screen = selector.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<std::array<double, 3>> marked;
    for (const cam::StockOriginSelectorWidget::Node& node : selector.nodes()) {
        const QPoint at = origin + QPoint(int(std::lround(node.screen.x() + 2.0)), int(std::lround(node.screen.y())));
        // Three neighbouring pixels are tried because rounding and smoothing can shift the ring by
        // one. Each channel must lie from 28 to 52. The break lists a node once even if several of
        // the pixels match.
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb pixel = screen.pixel(at + QPoint(dx, 0));
            if (std::abs(qRed(pixel) - 40) <= 12 && std::abs(qGreen(pixel) - 40) <= 12
                && std::abs(qBlue(pixel) - 40) <= 12) {
                marked.push_back({node.u, node.v, node.w});
                break;
            }
        }
    }
    return marked;
}

} // namespace

// A new project's stock has its top at program zero, and the origin picture
// of the dialog, opened by the panel's stock button, shows that node; the
// picture and the fields follow each other.
TEST_F(StockFlowsOnScreen, TheOriginPictureShowsTheNodeAtProgramZero)
{
    // The panel's "📦 Stock" button; when the dock is too narrow to show it,
    // the Machining menu's entry, which runs the same request.
    QAction* stockAction = nullptr;
    QToolBar* bar = nullptr;
    // The tool bar is kept along with the action, because only the bar can tell which button
    // widget stands for the action.
    for (QToolBar* candidate : window->toolpathManager()->findChildren<QToolBar*>())
        for (QAction* action : candidate->actions())
            if (action->text() == "📦 Stock") {
                stockAction = action;
                bar = candidate;
            }
    ASSERT_NE(stockAction, nullptr);
    const auto clickStock = [&] {
        QWidget* button = bar->widgetForAction(stockAction);
        if (button && button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
        else
            openStockFromMenu();
    };
    clickStock();
    cam::StockSetupDialog* dialog = window->stockDialog();
    ASSERT_NE(dialog, nullptr);
    waitShown(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_DOUBLE_EQ(field(dialog, "zOrigin"), -20);
    EXPECT_DOUBLE_EQ(canvas->getStock().zOrigin, -20);

    cam::StockOriginSelectorWidget* selector = dialog->originSelector();
    using Nodes = std::vector<std::array<double, 3>>;
    // The node is where program zero lies within the block. With X and Y origins of 0 it is at the
    // low end of both axes, and with Z running from -20 to 0 it is at the top, which gives (0, 0,
    // 1).
    EXPECT_EQ(markedOnScreen(*selector), (Nodes{{0, 0, 1}})) << "top front left";

    // A real click on the bottom corner nearest the viewer moves the stock
    // at once; the fields and the picture agree.
    const cam::StockOriginSelectorWidget::Node corner = selector->nodes()[8]; // (1, 1, 0)
    QTest::mouseClick(selector, Qt::LeftButton, {}, corner.screen.toPoint());
    // Program zero moves to the far X and Y ends at the bottom, so the block has to start 100
    // before it on both axes and at 0 in Z.
    EXPECT_DOUBLE_EQ(field(dialog, "xOrigin"), -100);
    EXPECT_DOUBLE_EQ(field(dialog, "yOrigin"), -100);
    EXPECT_DOUBLE_EQ(field(dialog, "zOrigin"), 0);
    EXPECT_EQ(markedOnScreen(*selector), (Nodes{{1, 1, 0}}));

    // Typed fields move the mark; off every node it goes.
    setField(dialog, "zOrigin", -20);
    // Z from -20 puts zero at the top again, and X -50 of 100 puts it halfway, while Y stays at
    // -100: (0.5, 1, 1). With X -30 zero lies at 0.3 of the length, which is no node, so no mark
    // may remain.
    setField(dialog, "xOrigin", -50);
    EXPECT_EQ(markedOnScreen(*selector), (Nodes{{0.5, 1, 1}}));
    setField(dialog, "xOrigin", -30);
    EXPECT_EQ(markedOnScreen(*selector), Nodes{});

    pressDialogButton(dialog, "Cancel");
    // The edits were cancelled, so on reopening the dialog must load the stored stock and not keep
    // the last typed values.
    clickStock();
    waitShown(dialog);
    EXPECT_EQ(markedOnScreen(*selector), (Nodes{{0, 0, 1}})) << "reopened on the stored stock";
    pressDialogButton(dialog, "Cancel");
}

// OK of Stock Setup draws the block it set up round a body, and the panel's
// eye shows the state: lit while the stock is drawn, dark once hidden. A
// stock hidden with the eye stays hidden through the next OK.
TEST_F(StockFlowsOnScreen, AutoRectangleOkDrawsTheStockAndTheEyeShowsIt)
{
    addBoxes();
    QPushButton* eye = nullptr;
    for (QPushButton* b : window->toolpathManager()->findChildren<QPushButton*>())
        if (b->toolTip() == "Toggle Stock Visibility")
            eye = b;
    ASSERT_NE(eye, nullptr);
    // The eye is read from a grab of the screen, so its panel has to be the tab in front.
    window->managerTabs()->setCurrentWidget(window->toolpathManager());
    QTest::qWait(100);
    // Pixels of the eye's lit and dark faces on the screen.
    const auto eyeColours = [&] {
        QTest::qWait(50);
        const QImage screen = window->screen()->grabWindow(0).toImage();
        const QRect area(eye->mapToGlobal(QPoint(0, 0)), eye->size());
        return std::pair<int, int>{pixels::count(screen, area, 0x25, 0x63, 0xeb, 6),
                                   pixels::count(screen, area, 0x1e, 0x29, 0x3b, 6)};
    };
    const int eyeArea = eye->width() * eye->height();
    const auto [litHidden, darkHidden] = eyeColours();
    EXPECT_LT(litHidden, eyeArea / 10);
    EXPECT_GT(darkHidden, eyeArea / 3);

    cam::StockSetupDialog* dialog = openStockFromMenu();
    auto* method = dialog->findChild<QComboBox*>("stockMethod");
    method->setCurrentIndex(method->findText("Auto Rectangle (Bounding Box)"));
    pressDialogButton(dialog, "Select Geometries for Bounding Box");
    clickAt(widgetPoint(20, 15, 10));
    waitShown(dialog);
    EXPECT_NEAR(field(dialog, "xLength"), 40, 1e-6);
    setField(dialog, "offsetZPlus", 1);
    // Taken while the dialog is still open and the stock undrawn. It is the reference both for the
    // tint after OK and for its disappearance after the eye is clicked.
    const QImage before = dump(*canvas, "stock_ok_before");
    pressDialogButton(dialog, "OK");
    ASSERT_TRUE(canvas->getStock().isVisible);
    EXPECT_TRUE(eye->isChecked());
    const QImage drawn = dump(*canvas, "stock_ok_drawn");
    const auto redMinusBlue = [](QRgb p) { return qRed(p) - qBlue(p); };
    // A's top is at Z 10 and the offset adds 1, so the block's top face lies at Z 11 over the
    // middle of A.
    const QPoint top = project(*canvas, 20, 15, 11);
    EXPECT_GE(redMinusBlue(drawn.pixel(top)) - redMinusBlue(before.pixel(top)), 15);
    const auto [litShown, darkShown] = eyeColours();
    EXPECT_GT(litShown, eyeArea / 3);
    EXPECT_LT(darkShown, eyeArea / 10);

    QTest::mouseClick(eye, Qt::LeftButton);
    QTest::qWait(100);
    ASSERT_FALSE(canvas->getStock().isVisible);
    const QImage hidden = dump(*canvas, "stock_ok_hidden");
    EXPECT_LE(std::abs(redMinusBlue(hidden.pixel(top)) - redMinusBlue(before.pixel(top))), 4);
    EXPECT_GT(eyeColours().second, eyeArea / 3);

    openStockFromMenu();
    // The new offset shows that this OK did store something, so the hidden state afterwards is
    // kept on purpose and not because nothing happened.
    setField(dialog, "offsetZPlus", 2);
    pressDialogButton(dialog, "OK");
    EXPECT_DOUBLE_EQ(canvas->getStock().offsetZPlus, 2);
    EXPECT_FALSE(canvas->getStock().isVisible) << "hidden with the eye, it stays hidden";
    EXPECT_FALSE(eye->isChecked());
}

// A check solid stored with the workpiece: the picker starts from it, one
// click takes it away (the view shows it in no orange any more), and the
// dialog and the stored workpiece agree after Done and OK.
TEST_F(StockFlowsOnScreen, AStoredCheckSolidGoesWithOneClick)
{
    addBoxes();
    const QPoint onB = widgetPoint(60, 5, 25);
    const QPoint deviceB = project(*canvas, 60, 5, 25);
    // Tests one pixel on B's top in a fresh image at each call: red well above blue and green
    // somewhat above it. The name labels the image of that step.
    const auto orangeB = [&](const char* name) {
        const QRgb p = dump(*canvas, name).pixel(deviceB);
        return qRed(p) - qBlue(p) > 80 && qGreen(p) > qBlue(p) + 30;
    };
    const auto checkStatus = [](cam::WorkpieceDialog* dialog) {
        return dialog->findChild<QLabel*>("checkStatus")->text();
    };
    // Returns null when the button did not start a workpiece tool, which the callers check before
    // they use the result.
    const auto pickChecks = [&](cam::WorkpieceDialog* dialog) {
        pressDialogButton(dialog, "🛡️ Select Check");
        return dynamic_cast<cam::WorkpieceSelectionTool*>(canvas->getActiveTool());
    };
    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    cam::WorkpieceDialog* dialog = window->workpieceDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(pickChecks(dialog), nullptr);
    clickAt(onB);
    key(Qt::Key_Return);
    waitShown(dialog);
    pressDialogButton(dialog, "OK");
    ASSERT_EQ(canvas->getWorkpiece().getCheckSolidIndices(), std::vector<int>{1});
    EXPECT_TRUE(orangeB("check_stored"));

    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    EXPECT_EQ(checkStatus(dialog), "✅ 1 Fixtures / Clamps selected");
    cam::WorkpieceSelectionTool* tool = pickChecks(dialog);
    ASSERT_NE(tool, nullptr);
    // The line break in front ties the number to the start of its line. Without it, "0 fixtures"
    // would also be found inside "10 fixtures".
    EXPECT_TRUE(tool->messageLabel()->text().contains("\n1 fixtures currently selected."))
        << tool->messageLabel()->text().toStdString();
    EXPECT_TRUE(orangeB("check_picker_opened"));
    // The picker already holds B from the stored workpiece, so the first click removes it, the
    // second adds it and the third removes it again. The pick ends with an empty list.
    clickAt(onB);
    EXPECT_TRUE(tool->messageLabel()->text().contains("\n0 fixtures currently selected."));
    EXPECT_FALSE(orangeB("check_removed"));
    clickAt(onB);
    EXPECT_TRUE(tool->messageLabel()->text().contains("\n1 fixtures currently selected."));
    EXPECT_TRUE(orangeB("check_added_again"));
    clickAt(onB);
    EXPECT_TRUE(tool->messageLabel()->text().contains("\n0 fixtures currently selected."));
    key(Qt::Key_Return);
    waitShown(dialog);
    EXPECT_EQ(checkStatus(dialog), "0 Fixtures / Clamps selected");
    // The dialog's own workpiece is empty as soon as the pick ends; the canvas's stored one is
    // checked only after OK. Both its indices and its shapes must be gone.
    EXPECT_TRUE(dialog->getWorkpiece().getCheckSolidIndices().empty());
    EXPECT_FALSE(orangeB("check_removed_done"));
    pressDialogButton(dialog, "OK");
    EXPECT_TRUE(canvas->getWorkpiece().getCheckSolidIndices().empty());
    EXPECT_TRUE(canvas->getWorkpiece().getCheckShapes().empty());
    EXPECT_FALSE(orangeB("check_removed_ok"));

    // Reopened: nothing held; one click holds it again.
    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    EXPECT_EQ(checkStatus(dialog), "0 Fixtures / Clamps selected");
    tool = pickChecks(dialog);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->messageLabel()->text().contains("\n0 fixtures currently selected."));
    clickAt(onB);
    key(Qt::Key_Return);
    waitShown(dialog);
    EXPECT_EQ(checkStatus(dialog), "✅ 1 Fixtures / Clamps selected");
    pressDialogButton(dialog, "OK");
    EXPECT_EQ(canvas->getWorkpiece().getCheckSolidIndices(), std::vector<int>{1});
    EXPECT_TRUE(orangeB("check_held_again"));
}

// A block typed in Stock Setup round a body stays drawn when that body is
// picked as the part in the Workpiece dialog: the part's box does not
// replace it.
TEST_F(StockFlowsOnScreen, APartPickKeepsTheBlockOfStockSetup)
{
    addBoxes();
    lookFromTop(0.6);
    // On the block's top, beside both bodies as the top view shows them.
    const QPoint beside = project(*canvas, 45, 35, 12);
    const auto redMinusBlue = [](QRgb p) { return qRed(p) - qBlue(p); };
    const QImage bare = dump(*canvas, "kept_block_bare");
    ASSERT_TRUE(bare.rect().contains(beside));

    cam::StockSetupDialog* stockDialog = openStockFromMenu();
    ASSERT_NE(stockDialog, nullptr);
    const struct {
        const char* name;
        double value;
    } block[] = {{"xLength", 90},  {"yLength", 60},  {"zLength", 17},
                 {"xOrigin", -10}, {"yOrigin", -20}, {"zOrigin", -5}};
    for (const auto& f : block)
        setField(stockDialog, f.name, f.value);
    pressDialogButton(stockDialog, "OK");
    ASSERT_TRUE(canvas->getStock().isVisible);
    ASSERT_EQ(stockLine(), "Stock: 90.0 x 60.0 x 17.0");
    const QImage drawn = dump(*canvas, "kept_block_drawn");
    // Makes sure that the block is visible at this point to begin with, since the last check only
    // asks that the pixel has not changed.
    ASSERT_GE(redMinusBlue(drawn.pixel(beside)) - redMinusBlue(bare.pixel(beside)), 15);

    ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
    cam::WorkpieceDialog* dialog = window->workpieceDialog();
    ASSERT_NE(dialog, nullptr);
    pressDialogButton(dialog, "🧊 Select Part");
    clickAt(widgetPoint(20, 15, 10));
    // A's own box would read 40 x 30 x 10 here. The line is checked right after the click and
    // again after OK, as either step could replace the block.
    EXPECT_EQ(stockLine(), "Stock: 90.0 x 60.0 x 17.0");
    key(Qt::Key_Return);
    waitShown(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("partStatus")->text(), "✅ Selected: A");
    EXPECT_EQ(dialog->findChild<QLabel*>("blankStatus")->text(), "Block: 90.0 x 60.0 x 17.0 mm");
    pressDialogButton(dialog, "OK");
    EXPECT_EQ(canvas->getWorkpiece().getPartSolidIndices(), std::vector<int>{0});
    EXPECT_EQ(stockLine(), "Stock: 90.0 x 60.0 x 17.0");
    const QImage picked = dump(*canvas, "kept_block_after_ok");
    EXPECT_LE(std::abs(redMinusBlue(picked.pixel(beside)) - redMinusBlue(drawn.pixel(beside))), 4);
}

// A block of Stock Setup that is exactly the box of both bodies stays Stock
// Setup's once both are the part: making A alone the part keeps it drawn
// where A's own box would leave the view bare.
TEST_F(StockFlowsOnScreen, ABlockAsBothBodiesBoxStaysWhenOneBecomesThePart)
{
    addBoxes();
    lookFromTop(0.6);
    // On the block's top, outside both bodies' boxes.
    const QPoint beside = project(*canvas, 20, -5, 25);
    const auto redMinusBlue = [](QRgb p) { return qRed(p) - qBlue(p); };
    const QImage bare = dump(*canvas, "both_box_bare");
    ASSERT_TRUE(bare.rect().contains(beside));
    // Runs one complete part pick, from the ribbon to OK. The button's text depends on whether a
    // part is stored already, so it is chosen from the workpiece.
    const auto pickParts = [&](std::initializer_list<QPoint> clicks) {
        ASSERT_NO_FATAL_FAILURE(openWorkpieceFromRibbon());
        cam::WorkpieceDialog* dialog = window->workpieceDialog();
        ASSERT_NE(dialog, nullptr);
        pressDialogButton(dialog, canvas->getWorkpiece().hasPart() ? "Change Part..." : "🧊 Select Part");
        for (const QPoint& at : clicks)
            clickAt(at);
        key(Qt::Key_Return);
        waitShown(dialog);
        pressDialogButton(dialog, "OK");
    };
    const QPoint onA = widgetPoint(20, 15, 10);
    const QPoint onB = widgetPoint(60, 5, 25);

    // B's automatic blank, then Stock Setup's block round both.
    ASSERT_NO_FATAL_FAILURE(pickParts({onB}));
    ASSERT_EQ(stockLine(), "Stock: 20.0 x 30.0 x 25.0");
    cam::StockSetupDialog* stockDialog = openStockFromMenu();
    ASSERT_NE(stockDialog, nullptr);
    const struct {
        const char* name;
        // Exactly the box round A and B: X 0 to 70, Y -10 to 30, Z 0 to 25. It equals what an
        // automatic blank for both parts would be, so the sizes alone cannot tell whose block it
        // is.
        double value;
    } both[] = {{"xLength", 70}, {"yLength", 40}, {"zLength", 25}, {"xOrigin", 0}, {"yOrigin", -10}, {"zOrigin", 0}};
    for (const auto& f : both)
        setField(stockDialog, f.name, f.value);
    pressDialogButton(stockDialog, "OK");
    ASSERT_EQ(stockLine(), "Stock: 70.0 x 40.0 x 25.0");
    // The automatic blank was not drawn, so neither is the block: the eye
    // shows it.
    window->managerTabs()->setCurrentWidget(window->toolpathManager());
    for (QPushButton* b : window->toolpathManager()->findChildren<QPushButton*>())
        if (b->toolTip() == "Toggle Stock Visibility" && !canvas->getStock().isVisible)
            QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(100);
    ASSERT_TRUE(canvas->getStock().isVisible);
    const QImage drawn = dump(*canvas, "both_box_drawn");
    ASSERT_GE(redMinusBlue(drawn.pixel(beside)) - redMinusBlue(bare.pixel(beside)), 15);

    // A part pick starts with nothing held, unlike the check pick. With B stored, clicks on A and
    // B give both, and with both stored a click on A gives A alone.
    ASSERT_NO_FATAL_FAILURE(pickParts({onA, onB}));
    ASSERT_EQ(canvas->getWorkpiece().getPartSolidIndices().size(), 2u);
    ASSERT_NO_FATAL_FAILURE(pickParts({onA}));
    EXPECT_EQ(canvas->getWorkpiece().getPartSolidIndices(), std::vector<int>{0});
    EXPECT_EQ(stockLine(), "Stock: 70.0 x 40.0 x 25.0");
    const QImage after = dump(*canvas, "both_box_after");
    EXPECT_LE(std::abs(redMinusBlue(after.pixel(beside)) - redMinusBlue(drawn.pixel(beside))), 4);
}

// A plate exactly 20 thick with a round hole: its display mesh's box is
// padded round the hole's wall, the stock fitted to it is not. The solid
// method's origin markers stand on the same exact box.
TEST_F(StockFlowsOnScreen, ABoxPickTakesTheExactBoxOfACurvedBody)
{
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(-40, -30, -20), gp_Pnt(40, 30, 0)).Shape();
    // The cylinder runs from Z -25 to 5 and so passes the plate's faces by 5 on both sides. The
    // cut is a clean through hole, with no faces of the two solids coinciding.
    const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 5, -25), gp::DZ()), 5, 30).Shape();
    addBody(BRepAlgoAPI_Cut(plate, hole).Shape(), "Plate");
    lookFromTop(0.7);

    cam::StockSetupDialog* dialog = openStockFromMenu();
    ASSERT_NE(dialog, nullptr);
    auto* method = dialog->findChild<QComboBox*>("stockMethod");
    method->setCurrentIndex(method->findText("Auto Rectangle (Bounding Box)"));
    const struct {
        const char* name;
        double value;
    } exact[] = {{"xLength", 80}, {"yLength", 60}, {"zLength", 20},
                 {"xOrigin", -40}, {"yOrigin", -30}, {"zOrigin", -20}};
    // By a click on the body, then by a window round it.
    pressDialogButton(dialog, "Select Geometries for Bounding Box");
    // The point is on the flat top, clear of the hole round (10, 5) and of the axes.
    clickAt(widgetPoint(-20, 15, 0));
    waitShown(dialog);
    for (const auto& e : exact)
        EXPECT_NEAR(field(dialog, e.name), e.value, 1e-6) << e.name << " by a click";
    // Resets every field to a wrong value, so that the window pick below has to write them all
    // itself.
    for (const auto& e : exact)
        setField(dialog, e.name, 1);
    pressDialogButton(dialog, "Select Geometries for Bounding Box");
    drag(widgetPoint(-50, 40, 0), widgetPoint(50, -40, 0));
    waitShown(dialog);
    for (const auto& e : exact)
        EXPECT_NEAR(field(dialog, e.name), e.value, 1e-6) << e.name << " by a window";

    method->setCurrentIndex(method->findText("Solid Model (From Level)"));
    // Chooses the only body by its index 0, without a pick on the view.
    dialog->setSolidModelData(0);
    Bnd_Box span;
    ASSERT_NO_FATAL_FAILURE(showOriginMarkers(dialog, span));
    double x0, y0, z0, x1, y1, z1;
    span.Get(x0, y0, z0, x1, y1, z1);
    // The tolerance of 1e-9 is far tighter than any padding from a mesh box, so the markers can
    // pass only if they stand on the exact plate, 80 wide and from Z -20 to 0.
    EXPECT_NEAR(z0, -20, 1e-9);
    EXPECT_NEAR(z1, 0, 1e-9);
    EXPECT_NEAR(x1 - x0, 80, 1e-9);
    key(Qt::Key_Escape);
    waitShown(dialog);
    pressDialogButton(dialog, "Cancel");
}
