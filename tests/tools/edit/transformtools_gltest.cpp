// The transform tools in the real main window, started from their ribbon
// buttons, on a fixed top view of
// 4 pixels per millimetre; the canvas hands the tools snapped points, so the
// targets are entity ends or point entities.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>

#include <gtest/gtest.h>

#include "cam/model/chainoperations.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "document/levelsmanager.h"
#include "tests/app/promptlog.h"
#include "tests/support/glcanvas.h"
#include "tests/support/ribbon.h"
#include "tools/edit/edittools.h"
#include "tools/edit/mirrortool.h"
#include "tools/edit/rotatetool.h"
#include "tools/edit/scaletool.h"
#include "tools/edit/solidtransform.h"
#include "tools/edit/translatetool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

namespace {

// Gives each test a new main window and drives it with events. Model coordinates go through at()
// to become widget pixels for the mouse, and through project() to become image pixels for colour
// checks. A test calls topView() before it clicks or looks at pixels, since both depend on the
// view in force at that moment.
class TransformToolsGl : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        registerEditTools();
        geom::LevelsManager::instance()->reset();
        window = std::make_unique<MainWindow>();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->canvas();
        // An exposed window need not have its 3D view yet, so the view is polled for; the
        // assertion after it stops the test before a null handle is used.
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        // Connected before a test starts a tool, so no panel is missed. The panel is not owned
        // here: each announcement, a null one included, replaces the pointer, and the QPointer
        // turns null when the panel is deleted.
        QObject::connect(canvas, &CanvasWidget::propertiesPanelRequested, canvas,
                         [this](QWidget* panel) { lastPanel = panel; });
        QTest::qWait(100);
    }
    void TearDown() override
    {
        // The hook is global, so a failure forced by one test would reach the next if it stayed
        // set. The window is destroyed before the levels are reset, so it never has to react to
        // the reset.
        edit::setSolidTransformHook({});
        window.reset();
        geom::LevelsManager::instance()->reset();
    }

    // A fixed top view of about 4 pixels per millimetre centred on (x, y).
    void topView(double x, double y)
    {
        const opencascade::handle<V3d_View> view = canvas->getAISView();
        view->SetProj(V3d_Zpos, false);
        // Eye straight above the target: moving only the target would tilt
        // the view.
        view->SetAt(x, y, 0);
        view->SetEye(x, y, 1000);
        view->SetUp(0, 1, 0);
        view->SetScale(4.0);
        // The first scale is only a trial. The second corrects it by what the canvas then
        // measures: at 0.5 units per pixel it becomes 4 * 0.5 / 0.25 = 8, which halves the size of
        // a pixel to the wanted 0.25.
        view->SetScale(4.0 * canvas->getWorldUnitsPerPixel() / 0.25);
        canvas->triggerUpdate();
        QCoreApplication::processEvents();
        ASSERT_NEAR(canvas->getWorldUnitsPerPixel(), 0.25, 0.01);
    }
    // Logical widget pixel of a model point.
    QPoint at(double x, double y, double z = 0)
    {
        // project() answers in device pixels, but Qt mouse events take logical ones. At a ratio of
        // 2, device x 301 becomes 150, the fraction being cut off, so a click can land a fraction
        // of a pixel beside the point; targets that need an exact position rely on snapping.
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
    }
    void move(const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(canvas->mapToGlobal(p)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }
    void click(const QPoint& p)
    {
        move(p);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, p);
    }
    void clickAt(double x, double y, double z = 0) { click(at(x, y, z)); }
    void drag(const QPoint& from, const QPoint& to)
    {
        move(from);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        // A stop halfway with the button held gives the tool a real drag, with movement between
        // the press and the end point.
        move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), Qt::LeftButton);
        move(to, Qt::LeftButton);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    }

    // A real click on the tool's "Modify" button.
    void startFromRibbon(const QString& label, ToolType type)
    {
        // At 1280 pixels the last buttons sit behind the bar's extension.
        ASSERT_TRUE(ribbon::clickButton(*window, QStringLiteral("Modify"), label)) << label.toStdString();
        // Lets work queued by the click run before the active tool is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(canvas->getActiveToolType(), type) << label.toStdString();
    }

    // The shown panel's control with that text.
    template <typename T = QAbstractButton>
    T* control(const QString& text)
    {
        // Null covers both a panel that was announced as null and one deleted since. Below, the
        // whole text must match, so a label with markup is looked up with its tags.
        if (!lastPanel)
            return nullptr;
        for (T* candidate : lastPanel->findChildren<T*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    void pressButton(const QString& text)
    {
        // click() triggers the button directly, without needing focus or a visible panel;
        // clickButton() is for tests where those matter. A fatal assertion in a helper like this
        // ends only the helper, and the test itself runs on.
        QAbstractButton* button = control(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        button->click();
        QCoreApplication::processEvents();
    }
    // A mouse click on the shown panel's button, which takes the focus as
    // the user's would.
    void clickButton(const QString& text)
    {
        // A panel handed to the window shows on the next turn of the loop.
        QCoreApplication::processEvents();
        QAbstractButton* button = control(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        ASSERT_TRUE(button->isVisible()) << text.toStdString();
        // Near the left end: a radio button takes clicks on its mark and text only.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
        QCoreApplication::processEvents();
    }
    // Clicks into the panel's first number field, types over its text and
    // ends with `key`, all sent to the widget that has the focus.
    void typeIntoField(const QString& text, Qt::Key key)
    {
        QCoreApplication::processEvents();
        auto* field = lastPanel ? lastPanel->findChild<ui::CalculatorDoubleSpinBox*>() : nullptr;
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible());
        // Left in the field: its right end holds the step arrows.
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(8, field->height() / 2));
        QWidget* focus = QApplication::focusWidget();
        // The focus may sit on the spin box or on the line edit inside it, and either will do.
        // Keys sent to a widget without the focus would prove nothing about what a user's typing
        // does.
        ASSERT_TRUE(focus == field || (focus && field->isAncestorOf(focus))) << "the click gave the field no focus";
        // Selecting the whole text first makes the typed characters replace the old value instead
        // of being inserted into it.
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, text);
        QTest::keyClick(focus, key);
        QCoreApplication::processEvents();
    }

    int steps() { return canvas->getDocument()->getUndoStack()->count(); }
    std::vector<geom::Entity>& entities() { return canvas->getEntities(); }
    static geom::Line line(double x0, double y0, double x1, double y1)
    {
        geom::Line l(geom::Point(x0, y0, 0), geom::Point(x1, y1, 0));
        l.plane = "Top";
        return l;
    }
    void addBox(double x0, double y0, double x1, double y1, double z1, const std::string& name = {}, int level = 1)
    {
        ImportedSolidBody body;
        // The two corners make a box that stands on z = 0 and is z1 high, so its top face is
        // picked with z1 as the third coordinate of clickAt().
        body.shape = BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, 0), gp_Pnt(x1, y1, z1)).Shape();
        body.name = name;
        body.level = level;
        canvas->addSolidBody(body);
        canvas->triggerUpdate();
    }
    static void expectBounds(const TopoDS_Shape& shape, double x0, double y0, double z0, double x1, double y1,
                             double z1)
    {
        Bnd_Box box;
        // The two false arguments leave out the triangulation and the shape tolerances. Either
        // could widen the box beyond the 1e-6 allowed below.
        BRepBndLib::AddOptimal(shape, box, false, false);
        double a, b, c, d, e, f;
        box.Get(a, b, c, d, e, f);
        EXPECT_NEAR(a, x0, 1e-6);
        EXPECT_NEAR(b, y0, 1e-6);
        EXPECT_NEAR(c, z0, 1e-6);
        EXPECT_NEAR(d, x1, 1e-6);
        EXPECT_NEAR(e, y1, 1e-6);
        EXPECT_NEAR(f, z1, 1e-6);
    }
    static void expectPoint(const geom::Point& p, double x, double y, double z, double tolerance = 1e-9)
    {
        EXPECT_NEAR(p.x, x, tolerance);
        EXPECT_NEAR(p.y, y, tolerance);
        EXPECT_NEAR(p.z, z, tolerance);
    }
    // No pixel within 4 of `at` has another colour than `background`: a dashed
    // line's gaps are shorter.
    static bool onlyBackgroundAround(const QImage& image, QPoint at, QRgb background)
    {
        // The square is 9 by 9 pixels. Pixels outside the image are passed over, so a point far
        // off the picture would count as background; callers must choose points inside the view.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (image.rect().contains(at + QPoint(dx, dy)) && image.pixel(at + QPoint(dx, dy)) != background)
                    return false;
        return true;
    }
    // Uses project() and not at(), because the dumped image is addressed in device pixels.
    bool greenAround(const QImage& image, double x, double y) { return nearAround(image, project(*canvas, x, y, 0), 0, 255, 0, 2); }

    std::unique_ptr<MainWindow> window;
    CanvasWidget* canvas = nullptr;
    QPointer<QWidget> lastPanel;
};

// The line is picked at its middle, (40, 20), which becomes the base point. The X arrow is then
// grabbed and the end (140, 40) clicked as target. The target lies 100 along X and 20 along Y from
// the base, but with the X axis active only the 100 counts, so the line goes from x 20..60 to
// 120..160 and keeps y 20.
TEST_F(TransformToolsGl, TranslateDragSnapsOntoATarget)
{
    entities() = {line(20, 20, 60, 20), line(140, 40, 160, 40)};
    topView(90, 20);
    startFromRibbon("Translate", Tool_Translate);
    auto* tool = dynamic_cast<TranslateTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    clickAt(40, 20);
    ASSERT_EQ(tool->step(), 1);
    expectPoint(tool->basePoint(), 40, 20, 0);
    ASSERT_FALSE(tool->manipulator().IsNull());

    // Right of the base pixel lies the X arrow.
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const QPoint base = at(40, 20);
    QPoint arrow;
    // How many pixels the arrow covers is not known here, so the cursor hovers to the right of the
    // base in steps of 4 pixels until the view reports the manipulator with axis 0. A pixel found
    // this way is one where the press will really grab the arrow.
    for (int dx = 8; dx <= 150 && arrow.isNull(); dx += 4) {
        move(base + QPoint(dx, 0));
        if (context->HasDetected() && context->DetectedInteractive() == tool->manipulator() &&
            tool->manipulator()->ActiveAxisIndex() == 0)
            arrow = base + QPoint(dx, 0);
    }
    ASSERT_FALSE(arrow.isNull()) << "the X arrow was never detected";
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, arrow);
    ASSERT_EQ(tool->step(), 3);
    EXPECT_EQ(tool->activeAxis(), 0);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, arrow);
    EXPECT_EQ(tool->step(), 3) << "the release of the grab keeps the drag";
    click(at(140, 40));
    ASSERT_EQ(tool->step(), 4);
    const QList<ui::CalculatorDoubleSpinBox*> fields = lastPanel->findChildren<ui::CalculatorDoubleSpinBox*>();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0]->text(), "100.000");
    EXPECT_EQ(fields[1]->text(), "0.000");
    EXPECT_EQ(fields[2]->text(), "0.000");

    const int before = steps();
    QTest::keyClick(canvas, Qt::Key_Return);
    expectPoint(std::get<geom::Line>(entities()[0]).start, 120, 20, 0, 1e-9);
    expectPoint(std::get<geom::Line>(entities()[0]).end, 160, 20, 0, 1e-9);
    expectPoint(std::get<geom::Line>(entities()[1]).start, 140, 40, 0);
    // The whole move is one undo step, counted against the number taken just before Return.
    EXPECT_EQ(steps(), before + 1);
    for (const geom::Entity& e : entities())
        EXPECT_FALSE(std::visit([](const auto& v) { return v.selected; }, e));
    // Queued events run first, as the change back to the select tool need not be complete when the
    // key press returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
    const QImage image = dump(*canvas, "translate_drag");
    // (140, 20) is the middle of the moved line and (40, 20) the middle of the old one, so the two
    // checks tell a move from a copy and from a missed redraw.
    EXPECT_TRUE(greenAround(image, 140, 20));
    EXPECT_FALSE(greenAround(image, 40, 20));
}

TEST_F(TransformToolsGl, TranslateCopiesOfABodyKeepItsLevelAndNumberTheirNames)
{
    geom::LevelsManager::instance()->addLevel(2, "Two");
    addBox(40, -80, 60, -60, 20, "Block", 2);
    topView(90, -70);
    // The far copy's top must lie inside the widget, or the pixel comparison at the end would read
    // outside the image.
    ASSERT_TRUE(canvas->rect().contains(at(130, -70, 20))) << at(130, -70, 20).x() << "," << at(130, -70, 20).y();
    // Taken before the copies exist, as the reference for the pixels where they should appear.
    const QImage before = dump(*canvas, "translate_copy_before");
    startFromRibbon("Translate", Tool_Translate);
    auto* tool = dynamic_cast<TranslateTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    clickAt(50, -70, 20);
    ASSERT_EQ(tool->step(), 1);
    ASSERT_EQ(tool->selectedSolidIndices(), std::vector<int>{0});
    // The click is on the top face at z 20, yet the base point is the middle of the body: x (40 +
    // 60) / 2 = 50, y -70 and z (0 + 20) / 2 = 10.
    expectPoint(tool->basePoint(), 50, -70, 10, 1e-6);

    auto* deltaX = lastPanel->findChildren<ui::CalculatorDoubleSpinBox*>().value(0);
    ASSERT_NE(deltaX, nullptr);
    deltaX->setFocus();
    deltaX->selectAll();
    QTest::keyClicks(deltaX, "40");
    // Return in the field takes the typed value and moves the tool to step 4 without finishing, so
    // the copy mode and count can still be set.
    QTest::keyClick(deltaX, Qt::Key_Return);
    ASSERT_EQ(tool->step(), 4);
    pressButton("Copy");
    auto* copies = lastPanel->findChild<ui::CalculatorSpinBox*>();
    ASSERT_NE(copies, nullptr);
    copies->setValue(2);
    // Each requested copy has its own preview, before anything is added to the document.
    EXPECT_EQ(tool->solidCopyPreviews().size(), 2u);
    const int stepsBefore = steps();
    pressButton("✔ Finish");

    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    ASSERT_EQ(bodies.size(), 3u);
    const char* names[] = {"Block", "Block_Copy1", "Block_Copy2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(bodies[i].name, names[i]);
        EXPECT_EQ(bodies[i].level, 2);
        // Copy i is shifted by i times the typed 40: the source stays at x 40..60, and the copies
        // stand at 80..100 and 120..140.
        expectBounds(bodies[i].shape, 40 + 40 * i, -80, 0, 60 + 40 * i, -60, 20);
    }
    EXPECT_EQ(steps(), stepsBefore + 1);
    const QImage after = dump(*canvas, "translate_copy_after");
    // The source's top centre is x 50, so those of the copies are 50 + 40 = 90 and 50 + 80 = 130.
    for (double x : {90.0, 130.0}) {
        const QPoint p = project(*canvas, x, -70, 20);
        EXPECT_NE(before.pixel(p), after.pixel(p)) << "no copy shown at x " << x;
    }
    // Both copies came in one undo step, so a single undo must leave just the source.
    canvas->undo();
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_EQ(canvas->getImportedSolids()[0].name, "Block");
}

TEST_F(TransformToolsGl, RotateDragWithSnapAndABodyCopy)
{
    entities() = {line(20, 20, 60, 20)};
    topView(40, 20);
    startFromRibbon("Rotate", Tool_Rotate);
    auto* tool = dynamic_cast<RotateTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    clickAt(40, 20);
    ASSERT_NE(control<QLabel>("Selected: <b>1</b> 2D, <b>0</b> Solids"), nullptr);
    pressButton("✔ Accept Selection");
    ASSERT_EQ(tool->step(), 1);
    expectPoint(tool->basePoint(), 40, 20, 0);
    // The radius says where the handle can be grabbed: 30 to the right of the base at x 40 is x
    // 70, where the drag starts.
    EXPECT_DOUBLE_EQ(tool->gizmoRadius(), 30);
    pressButton("Snap 15°");
    // From right of the base to straight above it is a quarter turn counterclockwise. Whole pixels
    // would give an angle only near 90; the 15° snap turns, say, 89.6 into exactly 90, which the
    // text check and the exact end points need.
    drag(at(70, 20), at(40, 50));
    ASSERT_EQ(tool->step(), 4);
    auto* angle = lastPanel->findChild<ui::CalculatorDoubleSpinBox*>();
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->text(), "90.000 °");
    pressButton("✔ Finish");
    // The start lies 20 to the left of the base (40, 20), and the quarter turn puts it 20 below,
    // at (40, 0). The end goes from 20 right to 20 above, at (40, 40).
    expectPoint(std::get<geom::Line>(entities()[0]).start, 40, 0, 0);
    expectPoint(std::get<geom::Line>(entities()[0]).end, 40, 40, 0);
    QCoreApplication::processEvents();
    const QImage image = dump(*canvas, "rotate_drag");
    // (40, 35) lies on the turned line, and (30, 20) lay on the line before the turn.
    EXPECT_TRUE(greenAround(image, 40, 35));
    EXPECT_FALSE(greenAround(image, 30, 20));

    addBox(80, -40, 100, -20, 20);
    topView(40, 10);
    startFromRibbon("Rotate", Tool_Rotate);
    // Fetched again for the new run; the earlier pointer belongs to the run that has finished.
    tool = dynamic_cast<RotateTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    clickAt(90, -30, 20);
    ASSERT_NE(control<QLabel>("Selected: <b>0</b> 2D, <b>1</b> Solids"), nullptr);
    pressButton("✔ Accept Selection");
    // For the body the base point is the model origin, not the clicked spot, so with radius 50 the
    // drag runs from (50, 0) to (0, 50).
    expectPoint(tool->basePoint(), 0, 0, 0);
    EXPECT_DOUBLE_EQ(tool->gizmoRadius(), 50);
    pressButton("Snap 15°");
    drag(at(50, 0), at(0, 50));
    ASSERT_EQ(tool->step(), 4);
    pressButton("Rotate Copy");
    pressButton("✔ Finish");
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].name, "");
    EXPECT_EQ(bodies[1].level, 1);
    // A quarter turn about the origin takes (x, y) to (-y, x). Y -40..-20 becomes x 20..40, and x
    // 80..100 becomes y 80..100. The height is unchanged, and so is the source checked next.
    expectBounds(bodies[1].shape, 20, 80, 0, 40, 100, 20);
    expectBounds(bodies[0].shape, 80, -40, 0, 100, -20, 20);
}

// The angle typed into the panel, from Accept to Finish or Enter, with the
// drag test's result; a zero angle only says so on the status bar.
TEST_F(TransformToolsGl, RotateALineByATypedAngle)
{
    // Without an active window QApplication has no focus widget, and typeIntoField() could not
    // find where the keys go.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    topView(40, 20);
    struct Case {
        const char* name;
        bool copy;
        bool enterInField;
    };
    for (const Case& c : {Case{"in place, Tab, Finish", false, false}, Case{"copy, Enter in the field", true, true}}) {
        SCOPED_TRACE(c.name);
        // Each pass starts from one unturned line, so the result of the pass before does not count
        // in the size and position checks.
        entities() = {line(20, 20, 60, 20)};
        startFromRibbon("Rotate", Tool_Rotate);
        auto* tool = dynamic_cast<RotateTool*>(canvas->getActiveTool());
        ASSERT_NE(tool, nullptr);
        clickAt(40, 20);
        clickButton("✔ Accept Selection");
        ASSERT_EQ(tool->step(), 1);
        const int before = steps();
        // The in-place case first tries Finish with the angle still at zero. The tool must stay
        // open with no undo step taken and the line untouched, and the same run then goes on with
        // the typed angle.
        if (!c.copy) {
            clickButton("✔ Finish");
            EXPECT_EQ(window->statusBar()->currentMessage(),
                      "Rotate: the angle is 0°. Type an angle or drag the handle, then Finish.");
            EXPECT_EQ(canvas->getActiveToolType(), Tool_Rotate);
            EXPECT_EQ(steps(), before);
            expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 20, 0);
        } else {
            // Copy mode has to be chosen before typing, because Enter in the field finishes the
            // tool at once.
            clickButton("Rotate Copy");
        }
        // Return takes the value and commits the rotation; Tab only takes the value and leaves the
        // tool in step 4, waiting for Finish.
        typeIntoField("90", c.enterInField ? Qt::Key_Return : Qt::Key_Tab);
        if (!c.enterInField) {
            EXPECT_EQ(tool->step(), 4) << "a typed angle adjusts like a drag";
            clickButton("✔ Finish");
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
        EXPECT_EQ(steps(), before + 1);
        ASSERT_EQ(entities().size(), c.copy ? 2u : 1u);
        // The last entity is the turned line in both cases: the sole one when turned in place, the
        // added one in copy mode.
        const auto& turned = std::get<geom::Line>(entities().back());
        expectPoint(turned.start, 40, 0, 0);
        expectPoint(turned.end, 40, 40, 0);
        if (c.copy)
            expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 20, 0);
        // (40, 5) lies on the turned line and off the gizmo of an open tool.
        const QImage image = dump(*canvas, c.copy ? "rotate_typed_copy" : "rotate_typed");
        EXPECT_TRUE(greenAround(image, 40, 5));
        EXPECT_TRUE(greenAround(image, 40, 35));
        // In place, the old spot (30, 20) must be bare. Its surroundings are compared with the
        // colour at (70, 45), which neither line passes; the turned line at x 40 is 10 mm or about
        // 40 pixels away, well outside the square that is searched.
        if (c.copy)
            EXPECT_TRUE(greenAround(image, 30, 20)) << "the source stays";
        else
            EXPECT_TRUE(onlyBackgroundAround(image, project(*canvas, 30, 20, 0), image.pixel(project(*canvas, 70, 45, 0))))
                << "the source is gone";
    }
}

TEST_F(TransformToolsGl, RotateABodyByATypedAngle)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    struct Case {
        const char* name;
        bool copy;
    };
    for (const Case& c : {Case{"in place, Tab, Enter", false}, Case{"copy, Tab, Finish", true}}) {
        SCOPED_TRACE(c.name);
        // Added again in each pass, since the loop ends by clearing the bodies. That keeps the
        // source at index 0 and the counts at one or two.
        addBox(80, -40, 100, -20, 20);
        topView(40, 30);
        // The source's top centre (90, -30) turns about the origin to (30, 90). Both must be on
        // screen, as their pixels are compared below.
        for (const QPoint& p : {at(90, -30, 20), at(30, 90, 20)})
            ASSERT_TRUE(canvas->rect().contains(p)) << p.x() << "," << p.y();
        // Shows the body at its source place only, so it is the reference for both pixel checks.
        const QImage shown = dump(*canvas, "rotate_typed_body_before");
        startFromRibbon("Rotate", Tool_Rotate);
        auto* tool = dynamic_cast<RotateTool*>(canvas->getActiveTool());
        ASSERT_NE(tool, nullptr);
        clickAt(90, -30, 20);
        ASSERT_NE(control<QLabel>("Selected: <b>0</b> 2D, <b>1</b> Solids"), nullptr);
        clickButton("✔ Accept Selection");
        ASSERT_EQ(tool->step(), 1);
        expectPoint(tool->basePoint(), 0, 0, 0);
        if (c.copy)
            clickButton("Rotate Copy");
        typeIntoField("90", Qt::Key_Tab);
        if (c.copy) {
            clickButton("✔ Finish");
        } else {
            // Tab left the field for the next control; Enter there commits.
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
        const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
        ASSERT_EQ(bodies.size(), c.copy ? 2u : 1u);
        expectBounds(bodies.back().shape, 20, 80, 0, 40, 100, 20);
        if (c.copy)
            expectBounds(bodies[0].shape, 80, -40, 0, 100, -20, 20);
        const QImage image = dump(*canvas, c.copy ? "rotate_typed_body_copy" : "rotate_typed_body");
        const QPoint turned = project(*canvas, 30, 90, 20);
        const QPoint source = project(*canvas, 90, -30, 20);
        EXPECT_NE(image.pixel(turned), shown.pixel(turned)) << "no body shown where it was turned to";
        // Compares two truths: in copy mode the source pixel must be the same as before, and in
        // place it must differ because the body has left it.
        EXPECT_EQ(image.pixel(source) == shown.pixel(source), c.copy) << "the source stays only in copy mode";
        canvas->clearImportedSolids();
        canvas->triggerUpdate();
    }
}

TEST_F(TransformToolsGl, MirrorAcrossAVerticalAxisThroughAPoint)
{
    entities() = {line(20, 20, 40, 50), geom::Point(5, 10, 0)};
    // The line() helper sets the plane for lines; a point built directly has to be given it here.
    std::get<geom::Point>(entities()[1]).plane = "Top";
    addBox(20, -60, 40, -40, 20, "Box");
    topView(5, 0);
    startFromRibbon("Mirror", Tool_Mirror);
    auto* tool = dynamic_cast<MirrorTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    // (30, 35) is the middle of the line from (20, 20) to (40, 50).
    clickAt(30, 35);
    pressButton("✔ Accept Selection");
    ASSERT_EQ(tool->step(), 1);
    clickAt(5, 10);
    expectPoint(tool->axisStart(), 5, 10, 0);
    pressButton("Vertical Axis (Lock X)");
    // The second axis click is 8 to the right of the first on purpose. The lock holds the axis at
    // x 5; without it the axis would slant from (5, 10) to (13, 60) and the results below would
    // not hold.
    clickAt(13, 60);
    ASSERT_EQ(tool->step(), 4);
    const int before = steps();
    pressButton("✔ Finish");
    // Across x = 5 a point goes from x to 10 - x, so 20 becomes -10 and 40 becomes -30, with y
    // kept. The point at (5, 10) only helped to place the axis and was not selected.
    expectPoint(std::get<geom::Line>(entities()[0]).start, -10, 20, 0);
    expectPoint(std::get<geom::Line>(entities()[0]).end, -30, 50, 0);
    expectPoint(std::get<geom::Point>(entities()[1]), 5, 10, 0);
    EXPECT_EQ(steps(), before + 1);

    startFromRibbon("Mirror", Tool_Mirror);
    tool = dynamic_cast<MirrorTool*>(canvas->getActiveTool());
    // The second run uses the same axis on the body in copy mode. Its x 20..40 becomes -30..-10,
    // while the source keeps its name and place.
    clickAt(30, -50, 20);
    pressButton("✔ Accept Selection");
    clickAt(5, 10);
    pressButton("Vertical Axis (Lock X)");
    clickAt(13, 60);
    pressButton("Mirror Copy");
    pressButton("✔ Finish");
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].name, "Box");
    expectBounds(bodies[0].shape, 20, -60, 0, 40, -40, 20);
    EXPECT_EQ(bodies[1].name, "");
    EXPECT_EQ(bodies[1].level, 1);
    expectBounds(bodies[1].shape, -30, -60, 0, -10, -40, 20);
}

TEST_F(TransformToolsGl, ScaleAboutAPickedBasePoint)
{
    entities() = {line(20, 20, 40, 20)};
    topView(40, 20);
    // Picked with the select tool before Scale is opened, because Scale works on the selection it
    // finds and has no picking step of its own here.
    clickAt(30, 20);
    ASSERT_TRUE(std::get<geom::Line>(entities()[0]).selected);
    startFromRibbon("Scale", Tool_Scale);
    auto* tool = dynamic_cast<ScaleTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_NE(control<QLabel>("Scale 1 selected drawing entities only. Other drawings, layers and solids are "
                              "unchanged. Green is the proposed geometry. Select entities before opening Scale."),
              nullptr);
    pressButton("Pick base point in drawing");
    // About one pixel beside the line's start. The base must come out as exactly (20, 20), which
    // shows that the tool gets the snapped point and not the raw cursor position.
    clickAt(20.2, 20.1);
    expectPoint(tool->base(), 20, 20, 0);
    // A spin box has no caption to search for, so it is reached through the label whose buddy it
    // is. The lookup gives null when no label matches or the buddy is not a QDoubleSpinBox.
    auto field = [this](const QString& label) -> QDoubleSpinBox* {
        for (QLabel* candidate : lastPanel->findChildren<QLabel*>())
            if (candidate->text() == label)
                return qobject_cast<QDoubleSpinBox*>(candidate->buddy());
        return nullptr;
    };
    field("Measured length")->setValue(20);
    field("Required length")->setValue(50);
    pressButton("Use required / measured");
    // Required over measured is 50 / 20 = 2.5, shown with the nine decimals of the field.
    EXPECT_EQ(field("Scale factor")->text(), "2.500000000");
    const QImage image = dump(*canvas, "scale_preview");
    // The line itself still ends at x 40, so green at x 60 can come only from the preview.
    EXPECT_TRUE(greenAround(image, 60, 20));

    pressButton("Apply selected scale");
    expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 20, 0);
    // The end lies 20 from the base, and 20 * 2.5 = 50 puts it at x 70. The start is the base
    // itself and stays.
    expectPoint(std::get<geom::Line>(entities()[0]).end, 70, 20, 0);
    EXPECT_EQ(canvas->getDocument()->getUndoStack()->undoText(), "Scale selected drawing entities");
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
    canvas->undo();
    expectPoint(std::get<geom::Line>(entities()[0]).end, 40, 20, 0);
}

TEST_F(TransformToolsGl, MoveToOriginMovesModelOperationsAndStock)
{
    entities() = {line(20, 30, 60, 50)};
    addBox(70, 30, 80, 40, 10);
    auto op = std::make_shared<cam::ContourOperation>();
    // The chain element holds its own copy of the line, so moving the drawing entity does not move
    // it; it is checked separately below.
    op->chains.push_back({{{entities()[0], false}}, false});
    cam::ToolpathMove first;
    first.position = cam::MovePoint(20, 30, -1);
    cam::ToolpathMove arc;
    arc.position = cam::MovePoint(30, 30, -1);
    arc.isArc = true;
    // An arc move carries a centre besides its end position. Both have to shift by the same
    // amount, or the arc would change its shape.
    arc.center = cam::MovePoint(25, 30, -1);
    op->toolpath = {first, arc};
    ASSERT_FALSE(cam::ToolLibrary::instance().getTools().isEmpty());
    op->toolId = cam::ToolLibrary::instance().getTools().front()->id;
    // Cleared so that a dirty flag seen after the move must come from the move. The check after
    // adding makes sure that adding the operation did not set it.
    op->isDirty = false;
    canvas->addCamOperation(op);
    ASSERT_FALSE(op->isDirty) << "a clean operation to start with";
    canvas->setStock(cam::Stock());
    topView(40, 30);

    startFromRibbon("Move to Origin", Tool_MoveToOrigin);
    // The override cursor belongs to the whole application, so it has to be gone again once the
    // tool is done, which is checked after the click.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Half a millimetre beside the line's start, which it snaps to. The shift is therefore exactly
    // (-20, -30); the raw click would give -20.5 and -30.5.
    clickAt(20.5, 30.5);
    QCoreApplication::processEvents();
    expectPoint(std::get<geom::Line>(entities()[0]).start, 0, 0, 0);
    expectPoint(std::get<geom::Line>(entities()[0]).end, 40, 20, 0);
    expectBounds(canvas->getImportedSolids()[0].shape, 50, 0, 0, 60, 10, 10);
    expectPoint(std::get<geom::Line>(op->chains[0].elements[0].entity).start, 0, 0, 0);
    // Only x and y shift: the path keeps its depth of -1, and the arc centre goes from (25, 30) to
    // (5, 0).
    expectPoint(op->toolpath[0].position, 0, 0, -1);
    expectPoint(op->toolpath[1].position, 10, 0, -1);
    expectPoint(op->toolpath[1].center, 5, 0, -1);
    EXPECT_TRUE(op->isDirty);
    // The stock origin started at 0, so it now equals the shift itself.
    EXPECT_DOUBLE_EQ(canvas->getStock().xOrigin, -20);
    EXPECT_DOUBLE_EQ(canvas->getStock().yOrigin, -30);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
    const QImage image = dump(*canvas, "move_to_origin");
    // (20, 10) is the middle of the moved line, and (40, 40) was its middle before.
    EXPECT_TRUE(greenAround(image, 20, 10));
    EXPECT_FALSE(greenAround(image, 40, 40));

    canvas->undo();
    expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 30, 0);
    expectBounds(canvas->getImportedSolids()[0].shape, 70, 30, 0, 80, 40, 10);
    expectPoint(op->toolpath[1].center, 25, 30, -1);
    // Undo restores the flag along with the geometry, because the old path fits the old position
    // again and needs no regeneration.
    EXPECT_FALSE(op->isDirty);
    EXPECT_DOUBLE_EQ(canvas->getStock().xOrigin, 0);
}

// A 3D chamfer picked on a body's top edges goes with the body a Translate
// moves: its chain, the lines the pick drew and its path move along, and it
// is marked for regeneration; one Undo brings all of it back, current.
TEST_F(TransformToolsGl, TranslateOfABodyTakesTheChamferOnItsEdgesAlong)
{
    addBox(40, -80, 60, -60, 20, "Block");
    const geom::Point corners[4] = {{40, -80, 20}, {60, -80, 20}, {60, -60, 20}, {40, -60, 20}};
    auto chamfer = std::make_shared<cam::Contour3DOperation>();
    geom::GeometryChain chain;
    // Each top edge is recorded in three places: as a drawn line, as a chain element and as a feed
    // move. The modulo joins the last corner to the first, so i = 3 ends at corner 0.
    for (int i = 0; i < 4; ++i) {
        geom::Line edge(corners[i], corners[(i + 1) % 4]);
        edge.plane = "3D";
        entities().push_back(edge);
        chain.elements.push_back({edge, false});
        cam::ToolpathMove feed;
        // Above the top face, so the top view shows it.
        feed.position = cam::MovePoint(corners[i].x, corners[i].y, 21);
        chamfer->toolpath.push_back(feed);
    }
    chain.isClosed = true;
    chamfer->chains.push_back(chain);
    // Repeats the first move at the end, so the path runs along the fourth edge as well.
    chamfer->toolpath.push_back(chamfer->toolpath.front());
    ASSERT_FALSE(cam::ToolLibrary::instance().getTools().isEmpty());
    chamfer->toolId = cam::ToolLibrary::instance().getTools().front()->id;
    chamfer->isDirty = false;
    canvas->addCamOperation(chamfer);
    auto* rows = window->toolpathManager()->findChild<QListWidget*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 1);
    // The row must start without the mark, or finding it after the move would prove nothing.
    ASSERT_FALSE(rows->item(0)->text().contains("[Needs Regen]")) << rows->item(0)->text().toStdString();
    topView(60, -70);
    canvas->updateToolpathAIS();
    // The path is drawn in cyan at z 21, so the point is projected at that height and not at the
    // top face.
    auto cyanAt = [this](const QImage& image, double x, double y) {
        return nearAround(image, project(*canvas, x, y, 21), 0, 255, 255, 2);
    };
    // (50, -80) is the middle of the first edge. Seeing the path here first gives meaning to the
    // later check that it has left its old place.
    ASSERT_TRUE(cyanAt(dump(*canvas, "chamfer_before"), 50, -80));

    startFromRibbon("Translate", Tool_Translate);
    auto* tool = dynamic_cast<TranslateTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    // The centre of the top face, away from the edge lines, so the pick takes the body alone. The
    // operation and the drawn edges must follow without being selected.
    clickAt(50, -70, 20);
    ASSERT_EQ(tool->selectedSolidIndices(), std::vector<int>{0});
    auto* deltaX = lastPanel->findChildren<ui::CalculatorDoubleSpinBox*>().value(0);
    ASSERT_NE(deltaX, nullptr);
    deltaX->setFocus();
    deltaX->selectAll();
    QTest::keyClicks(deltaX, "20");
    QTest::keyClick(deltaX, Qt::Key_Return);
    pressButton("✔ Finish");

    // Checks the body, the chain, the drawn edges and the path for one common shift in x. It is
    // called with 20 after the move and with 0 after the undo.
    auto expectAt = [&](double dx) {
        expectBounds(canvas->getImportedSolids()[0].shape, 40 + dx, -80, 0, 60 + dx, -60, 20);
        const geom::GeometryChain& moved = chamfer->chains.at(0);
        ASSERT_EQ(moved.elements.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            expectPoint(std::get<geom::Line>(moved.elements[i].entity).start, corners[i].x + dx, corners[i].y, 20);
            expectPoint(std::get<geom::Line>(entities().at(i)).start, corners[i].x + dx, corners[i].y, 20);
            expectPoint(chamfer->toolpath.at(i).position, corners[i].x + dx, corners[i].y, 21);
        }
    };
    {
        SCOPED_TRACE("translated");
        expectAt(20);
        EXPECT_TRUE(chamfer->isDirty);
        EXPECT_TRUE(rows->item(0)->text().endsWith("[Needs Regen]")) << rows->item(0)->text().toStdString();
        const QImage image = dump(*canvas, "chamfer_translated");
        // The moved first edge spans x 60..80, so x 70 is its middle. The old one spanned 40..60,
        // so cyan at x 45 could only be a leftover of the old path.
        EXPECT_TRUE(cyanAt(image, 70, -80)) << "no path along the moved edge";
        EXPECT_FALSE(cyanAt(image, 45, -80)) << "a path left where the body was";
    }
    canvas->undo();
    {
        SCOPED_TRACE("undone");
        expectAt(0);
        EXPECT_FALSE(chamfer->isDirty);
        EXPECT_FALSE(rows->item(0)->text().contains("[Needs Regen]")) << rows->item(0)->text().toStdString();
    }
}

// A kernel failure while the bodies are transformed aside changes nothing,
// takes no undo step, says so and keeps the tool where it was.
TEST_F(TransformToolsGl, BodyTransformFailureChangesNothing)
{
    // Collects what the tools report, so that titles, texts and their order can be compared at the
    // end.
    PromptLog prompts;
    entities() = {line(-40, 20, -20, 20)};
    addBox(20, -60, 40, -40, 20, "Box");
    topView(0, 0);
    // Stays set for both tools in this test and is cleared in TearDown. The exception is of the
    // modelling kernel's own kind, so it takes the path of a real kernel failure.
    edit::setSolidTransformHook([] { throw Standard_Failure("forced"); });
    // Kept for IsSame(), which compares the underlying shape and its location. A body rebuilt with
    // equal measurements would still be noticed.
    const TopoDS_Shape shape = canvas->getImportedSolids()[0].shape;

    startFromRibbon("Translate", Tool_Translate);
    auto* translate = dynamic_cast<TranslateTool*>(canvas->getActiveTool());
    ASSERT_NE(translate, nullptr);
    clickAt(30, -50, 20);
    // Adds the line to the selected body, so the failure has to hold back a drawing entity that
    // could have been moved without trouble.
    clickAt(-30, 20);
    ASSERT_EQ(translate->step(), 1);
    auto* deltaX = lastPanel->findChildren<ui::CalculatorDoubleSpinBox*>().value(0);
    deltaX->setValue(10);
    // setValue() does not emit editingFinished(), so the signal is sent by hand to make the tool
    // take the value.
    emit deltaX->editingFinished();
    pressButton("✔ Finish");
    EXPECT_EQ(translate->step(), 4);

    startFromRibbon("Mirror", Tool_Mirror);
    auto* mirror = dynamic_cast<MirrorTool*>(canvas->getActiveTool());
    ASSERT_NE(mirror, nullptr);
    // Mirror opens at step 1, past the selection, because the failed Translate left the body and
    // the line selected.
    ASSERT_EQ(mirror->step(), 1);
    // The two clicks set a vertical axis through x 0, after which Finish runs into the same hook.
    clickAt(0, 0);
    clickAt(0, 30);
    pressButton("✔ Finish");
    EXPECT_EQ(mirror->step(), 4);

    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.titles(), QStringList({"Translate", "Mirror"}));
    for (const ui::Prompter::Request& request : prompts.requests)
        EXPECT_EQ(request.text, "The selected solids could not be transformed. Nothing was changed.");
    // The entities and the body were put in directly, without undo steps, so the count must still
    // be zero after both failures.
    EXPECT_EQ(steps(), 0);
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_TRUE(canvas->getImportedSolids()[0].shape.IsSame(shape));
    expectPoint(std::get<geom::Line>(entities()[0]).start, -40, 20, 0);
}

} // namespace
