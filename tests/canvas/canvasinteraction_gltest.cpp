/*
 * Drives a canvas with a live 3D view through mouse, wheel and key events and checks the camera,
 * the picks, the selection, the presentations and the drawn pixels. The fixture gives each test a
 * shown canvas with the Select tool and freshly reset levels. Tests place their geometry, turn
 * model points into pixels with at(), send events there and then read the canvas state or a dumped
 * image. Pixel checks mostly start with topView(), since their distances rely on its fixed scale.
 */
#include "tests/support/glcanvas.h"

#include "document/levelsmanager.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Prs3d_ShadingAspect.hxx>

#include <cmath>

namespace {

using gltest::GlCanvasTest;

// Counts what reaches it, and where.
class RecordingTool : public ToolBase {
public:
    explicit RecordingTool(CanvasWidget* canvas, bool takesRightClicks = false)
        : ToolBase(canvas), takesRightClicks(takesRightClicks)
    {
    }
    void mousePressEvent(const geom::Point& p, QMouseEvent* event) override
    {
        ++presses;
        pressedAt = p;
        pressedButton = event->button();
    }
    void mouseReleaseEvent(const geom::Point& p, QMouseEvent*) override
    {
        ++releases;
        releasedAt = p;
    }
    // Fixed at construction, this answer lets one class play both a tool that takes right clicks
    // and one that leaves them to the canvas.
    bool handlesRightClick() const override { return takesRightClicks; }
    bool takesRightClicks = false;
    int presses = 0;
    int releases = 0;
    geom::Point pressedAt{0, 0, 0};
    geom::Point releasedAt{0, 0, 0};
    Qt::MouseButton pressedButton = Qt::NoButton;
};

// Values copied out of the view, so a snapshot stays as it was while the view moves on and can be
// compared later.
struct Camera {
    gp_Pnt eye;
    gp_Pnt at;
    gp_Dir proj;
    double scale = 0;
};

// Dereferences the view without a check, so the canvas must already have been shown with one.
Camera camera(CanvasWidget& canvas)
{
    const Handle(V3d_View) view = canvas.getAISView();
    Camera c;
    double x, y, z;
    view->Eye(x, y, z);
    c.eye.SetCoord(x, y, z);
    view->At(x, y, z);
    c.at.SetCoord(x, y, z);
    view->Proj(x, y, z);
    c.proj = gp_Dir(x, y, z);
    c.scale = view->Scale();
    return c;
}

// The scale tolerance is relative to the first camera: at a scale of 2 the two may differ by 2e-9.
// The distances are absolute, in model units.
bool sameCamera(const Camera& a, const Camera& b)
{
    return a.eye.Distance(b.eye) < 1e-9 && a.at.Distance(b.at) < 1e-9 && a.proj.IsEqual(b.proj, 1e-12) &&
           std::abs(a.scale - b.scale) <= 1e-9 * a.scale;
}

// Closes the next popup menu or modal dialog once it is up, after reading it.
void whenPopupOpens(std::function<void(QWidget*)> read)
{
    // Lives on the heap because it must go on ticking after this function returns. It deletes
    // itself once it has seen a popup or given up.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Shared, so the count carries over from tick to tick although the lambda captures by value
    // and can't change its own copies.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, read]() {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            popup = QApplication::activeModalWidget();
        // Gives up on the 301st tick, after about 3 seconds, without calling read. A test that
        // needs the popup must therefore check what read was to collect.
        if (popup || ++*tries > 300) {
            // Stopped before read runs: read may trigger actions that process events, and a
            // further tick would then handle the same popup twice.
            timer->stop();
            timer->deleteLater();
            if (popup) {
                read(popup);
                popup->close();
            }
        }
    });
    timer->start();
}

class CanvasInteraction : public GlCanvasTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the levels and the tool are in place before the canvas
        // is shown.
        GlCanvasTest::SetUp();
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        canvas.setTool(Tool_Select);
        showWithView(canvas);
    }
    // The levels manager is one shared instance, so a level added or hidden by one test would
    // otherwise still be there in the next.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    // Logical pixel of a model point (the device pixel ratio is 1 here).
    QPoint at(double x, double y, double z = 0) { return project(canvas, x, y, z); }
    void move(const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers modifiers = {})
    {
        // A move has no button of its own, hence NoButton; the buttons held during a drag go in
        // the next argument. sendEvent returns after the canvas has handled the event, so tests
        // can check the result at once.
        QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(canvas.mapToGlobal(p)), Qt::NoButton, buttons,
                          modifiers);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void click(const QPoint& p)
    {
        // Brings the hover and snap state to the pixel before the press, as a real pointer would.
        move(p);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, p);
    }
    // A fixed top view, 2 pixels per millimetre around the origin.
    void topView()
    {
        const Handle(V3d_View) view = canvas.getAISView();
        view->SetProj(V3d_Zpos, false);
        view->SetAt(0, 0, 0);
        view->SetScale(2.0);
        canvas.triggerUpdate();
    }
    // The returned reference points into the canvas's own list, so use it before bodies are added
    // or removed. Copy the aisShape handle to keep hold of the presentation for longer.
    ImportedSolidBody& addBox(int level = 1)
    {
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
        body.aisShape = new AIS_Shape(body.shape);
        body.level = level;
        body.name = "Block";
        canvas.getImportedSolids().push_back(body);
        canvas.updateLevelCounts();
        canvas.triggerUpdate();
        return canvas.getImportedSolids().back();
    }
    // Looks at a square of 2 * radius + 1 pixels a side, so radius 6 covers 13 by 13, or 169
    // pixels. The bounds test must come first, because a centre near the border puts part of the
    // square outside the image.
    int countColour(const QImage& image, const QPoint& centre, int radius, int r, int g, int b)
    {
        int n = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p = centre + QPoint(dx, dy);
                n += image.rect().contains(p) && near(image.pixel(p), r, g, b, 8);
            }
        return n;
    }

    CanvasWidget canvas;
};

TEST_F(CanvasInteraction, ProjectionMatchesTheViewAlsoAfterAResize)
{
    const auto matches = [this]() {
        const Handle(V3d_View) view = canvas.getAISView();
        // An oblique direction makes x, y and z all count in the pixel result; in a top view a
        // wrong z would go unnoticed.
        view->SetProj(1.0, -2.0, 1.5);
        for (const gp_Pnt& p : {gp_Pnt(0, 0, 0), gp_Pnt(31.7, -12.2, 5.5), gp_Pnt(-400, 250, -90)}) {
            int x = 0, y = 0;
            canvas.viewProjection()->convert(p, x, y);
            Standard_Integer vx = 0, vy = 0;
            view->Convert(p.X(), p.Y(), p.Z(), vx, vy);
            if (x != vx || y != vy)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(matches());
    canvas.resize(640, 420);
    // The new size may arrive only after some events. The result of the wait is not used, as the
    // next check reports the height actually reached.
    waitFor([this] { return canvas.viewProjection()->heightPixels() == 420; }, 2000);
    EXPECT_EQ(canvas.viewProjection()->heightPixels(), 420);
    EXPECT_TRUE(matches());
}

TEST_F(CanvasInteraction, SnapMarkerShowsAtTheProjectedEnd)
{
    topView();
    canvas.getEntities().push_back(geom::Line(geom::Point(30, 30, 0), geom::Point(80, 30, 0)));
    canvas.triggerUpdate();
    const QPoint end = at(30, 30);
    // About 6.7 pixels from the end, or 3.4 mm at this scale. The snapped point must still be
    // exactly 30, so the cursor position can't pass for it.
    move(end + QPoint(6, 3));
    ASSERT_EQ(canvas.getCurrentSnap().type, "endpoint");
    EXPECT_NEAR(canvas.getCurrentSnap().point.x, 30, 1e-9);
    QImage image = dump(canvas, "snap-marker");
    EXPECT_GT(countColour(image, end, 6, 255, 165, 0), 8) << "the orange square around the end";
    // Far from the line nothing snaps, and the second image proves that the marker is also erased,
    // not just forgotten in the state.
    move(at(-60, -60));
    EXPECT_FALSE(canvas.getCurrentSnap().snapped);
    image = dump(canvas, "snap-marker-gone");
    EXPECT_EQ(countColour(image, end, 6, 255, 165, 0), 0);
}

TEST_F(CanvasInteraction, SnapMarkerKeepsItsPixelSizeThroughAZoom)
{
    topView();
    canvas.getEntities().push_back(geom::Line(geom::Point(30, 30, 0), geom::Point(80, 30, 0)));
    canvas.triggerUpdate();
    const QPoint pointer = at(30, 30) + QPoint(3, 2);
    move(pointer);
    ASSERT_EQ(canvas.getCurrentSnap().type, "endpoint");
    // The orange pixels around the end: the square is 8 pixels across.
    const auto markerBox = [this](const QImage& image, const QPoint& centre) {
        // Starts out null, and uniting a null rectangle with a pixel gives that pixel. Orange at x
        // 96 and 104 alone gives a width of 9; no orange leaves it empty, which the callers assert
        // against before they compare sizes.
        QRect box;
        for (int dy = -40; dy <= 40; ++dy)
            for (int dx = -40; dx <= 40; ++dx) {
                const QPoint p = centre + QPoint(dx, dy);
                if (image.rect().contains(p) && near(image.pixel(p), 255, 165, 0, 8))
                    box |= QRect(p, QSize(1, 1));
            }
        return box;
    };
    const QRect before = markerBox(dump(canvas, "snap-marker-before-zoom"), at(30, 30));
    ASSERT_FALSE(before.isEmpty());
    // Leaves some room over the nominal 8 pixels for the thickness of the marker's lines.
    EXPECT_LE(before.width(), 12);

    // Three wheel steps in at the pointer, without a move after them.
    const double scale = canvas.getAISView()->Scale();
    for (int step = 0; step < 3; ++step) {
        QWheelEvent wheel(QPointF(pointer), QPointF(canvas.mapToGlobal(pointer)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &wheel);
    }
    // Guards the comparison below: a marker drawn in model units would now be more than twice as
    // wide, far beyond the 2 pixels allowed.
    ASSERT_GT(canvas.getAISView()->Scale(), 2.0 * scale);
    // The end is projected again because the zoom can shift it in the window when the pointer is
    // not exactly on it.
    const QRect after = markerBox(dump(canvas, "snap-marker-after-zoom"), at(30, 30));
    ASSERT_FALSE(after.isEmpty());
    EXPECT_LE(std::abs(after.width() - before.width()), 2) << after.width() << " pixels across, was " << before.width();
    EXPECT_LE(std::abs(after.height() - before.height()), 2);
}

TEST_F(CanvasInteraction, PressAndReleaseLandWhereTheyAreNotAtTheLastMove)
{
    topView();
    canvas.getEntities().push_back(geom::Line(geom::Point(40, 0, 0), geom::Point(60, 0, 0)));
    canvas.triggerUpdate();
    auto* tool = new RecordingTool(&canvas);
    canvas.setActiveTool(tool);
    // A click lands on a whole pixel: within about one.
    const double pixel = 1.5 * canvas.getWorldUnitsPerPixel();
    // Leaves the last move at (3, 4), far from the press that follows. With a tolerance of 0.75 mm
    // (1.5 pixels of 0.5 mm), a press reported at the old position would fail.
    move(at(3, 4));
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(20, 10));
    EXPECT_NEAR(tool->pressedAt.x, 20, pixel);
    EXPECT_NEAR(tool->pressedAt.y, 10, pixel);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(30, -10));
    EXPECT_NEAR(tool->releasedAt.x, 30, pixel);
    EXPECT_NEAR(tool->releasedAt.y, -10, pixel);
    // Snapped as a move there would be: near the end, the end itself.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(60, 0) + QPoint(4, -3));
    EXPECT_EQ(canvas.getCurrentSnap().type, "endpoint");
    EXPECT_DOUBLE_EQ(tool->pressedAt.x, 60);
    EXPECT_DOUBLE_EQ(tool->pressedAt.y, 0);
    // The release keeps the bare cursor point.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(60, 0) + QPoint(4, -3));
    // Pixel y runs downwards and model y upwards, so the offset (4, -3) at 0.5 mm per pixel puts
    // the release near (62, 1.5), clearly apart from the snapped (60, 0).
    EXPECT_NEAR(tool->releasedAt.x, 60 + 4 * canvas.getWorldUnitsPerPixel(), pixel);
    EXPECT_NEAR(tool->releasedAt.y, 3 * canvas.getWorldUnitsPerPixel(), pixel);
    EXPECT_EQ(tool->presses, 2);
    EXPECT_EQ(tool->releases, 2);
}

TEST_F(CanvasInteraction, RightClicksReachOnlyToolsThatTakeThemAndThenOpenNoMenu)
{
    topView();
    const double pixel = canvas.getWorldUnitsPerPixel();
    // At 0.5 mm per pixel the step is 20 pixels, enough to pan if the canvas took the drag for
    // itself. Without that, the unchanged camera below would prove nothing.
    ASSERT_GT(10.0 / pixel, 3.0) << "the 10 mm step is a drag that pans";
    // Counts and closes every menu that opens meanwhile.
    int menus = 0;
    // A timer does the closing because a menu that runs its own event loop would hold up the
    // release call, and the test could not go on to close it.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&menus] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++menus;
            menu->close();
        }
    });
    closer.start();
    // Both cases get the same drag. A tool that takes right clicks sees one press and one release
    // and no menu opens; the other sees neither, and the release opens one menu even after the
    // drag.
    const struct {
        bool takes;
        int toolSees;
        int menus;
    } cases[] = {{true, 1, 0}, {false, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takes ? "takes right clicks" : "left clicks only");
        auto* tool = new RecordingTool(&canvas, c.takes);
        canvas.setActiveTool(tool);
        move(at(0, 0));
        const Camera start = camera(canvas);
        menus = 0;
        QTest::mousePress(&canvas, Qt::RightButton, Qt::NoModifier, at(40, 30));
        move(at(50, 30), Qt::RightButton);
        QTest::mouseRelease(&canvas, Qt::RightButton, Qt::NoModifier, at(50, 30));
        // Gives a menu that opens without blocking time to appear and the 10 ms timer several
        // ticks to count it.
        QTest::qWait(50);
        EXPECT_EQ(tool->presses, c.toolSees);
        EXPECT_EQ(tool->releases, c.toolSees);
        EXPECT_EQ(menus, c.menus);
        if (c.takes) {
            EXPECT_EQ(tool->pressedButton, Qt::RightButton);
            EXPECT_NEAR(tool->pressedAt.x, 40, 1.5 * pixel);
            EXPECT_NEAR(tool->releasedAt.x, 50, 1.5 * pixel);
            EXPECT_TRUE(sameCamera(start, camera(canvas))) << "a right click taken by the tool does not pan";
        }
    }
    // A tool that ends on the right press: its release opens no menu either.
    canvas.setActiveTool(new RecordingTool(&canvas, true));
    menus = 0;
    QTest::mousePress(&canvas, Qt::RightButton, Qt::NoModifier, at(10, 10));
    // Changes the tool between press and release. With the Select tool active a right release
    // normally opens the context menu, so the release must still be tied to a press that another
    // tool took.
    canvas.setTool(Tool_Select);
    QTest::mouseRelease(&canvas, Qt::RightButton, Qt::NoModifier, at(10, 10));
    QTest::qWait(50);
    EXPECT_EQ(menus, 0);
}

TEST_F(CanvasInteraction, RightAndMiddleDragsNavigateAndNeverReachTheTool)
{
    auto* tool = new RecordingTool(&canvas);
    canvas.setActiveTool(tool);
    QPoint p(300, 300);
    move(p);
    const Camera start = camera(canvas);
    // The right release further down can bring up the context menu; this closes it so that the
    // test can't hang there.
    whenPopupOpens([](QWidget*) {});
    QTest::mousePress(&canvas, Qt::RightButton, Qt::NoModifier, p);
    // Adds up to 20 pixels, yet no pan starts: the threshold applies to the single step, not to
    // the distance from the press.
    for (int i = 0; i < 20; ++i) {
        p += QPoint(1, 0);
        move(p, Qt::RightButton);
    }
    EXPECT_FALSE(canvas.isPanning());
    EXPECT_TRUE(sameCamera(start, camera(canvas))) << "one-pixel steps never pan";
    const double perPixel = canvas.getWorldUnitsPerPixel();
    // One step of 4 pixels is enough. The view target must then have moved by those 4 pixels,
    // within 5 percent, so the step that starts the pan is not lost.
    move(p + QPoint(4, 0), Qt::RightButton);
    EXPECT_TRUE(canvas.isPanning());
    const Camera panned = camera(canvas);
    EXPECT_NEAR(panned.at.Distance(start.at), 4 * perPixel, 0.05 * 4 * perPixel) << "the first step pans at once";
    QTest::mouseRelease(&canvas, Qt::RightButton, Qt::NoModifier, p + QPoint(4, 0));
    EXPECT_FALSE(canvas.isPanning());

    // Middle: orbit; with Shift: pan.
    const Camera beforeOrbit = camera(canvas);
    QTest::mousePress(&canvas, Qt::MiddleButton, Qt::NoModifier, p);
    move(p + QPoint(10, 6), Qt::MiddleButton);
    move(p + QPoint(30, 12), Qt::MiddleButton);
    EXPECT_TRUE(canvas.isRotating());
    QTest::mouseRelease(&canvas, Qt::MiddleButton, Qt::NoModifier, p + QPoint(30, 12));
    EXPECT_FALSE(camera(canvas).proj.IsEqual(beforeOrbit.proj, 1e-6)) << "the orbit turns the view";
    const Camera beforePan = camera(canvas);
    QTest::mousePress(&canvas, Qt::MiddleButton, Qt::ShiftModifier, p);
    move(p + QPoint(10, 0), Qt::MiddleButton, Qt::ShiftModifier);
    EXPECT_TRUE(canvas.isPanning());
    QTest::mouseRelease(&canvas, Qt::MiddleButton, Qt::ShiftModifier, p + QPoint(10, 0));
    // A pan shifts the target and keeps the viewing direction, which tells it apart from the orbit
    // above.
    EXPECT_TRUE(camera(canvas).proj.IsEqual(beforePan.proj, 1e-12));
    EXPECT_GT(camera(canvas).at.Distance(beforePan.at), 1e-6);
    EXPECT_EQ(tool->presses, 0);
    EXPECT_EQ(tool->releases, 0);
}

TEST_F(CanvasInteraction, WheelStepsCancel)
{
    const double scale = canvas.getAISView()->Scale();
    const QPoint p(250, 200);
    // In and out must be exact inverses at the same pointer position. Steps of 1.1 and 0.9, for
    // example, would leave 0.99 of the scale and fail.
    for (int delta : {120, -120}) {
        QWheelEvent wheel(QPointF(p), QPointF(canvas.mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &wheel);
        if (delta > 0) {
            EXPECT_GT(canvas.getAISView()->Scale(), scale) << "away from the user zooms in";
        }
    }
    EXPECT_NEAR(canvas.getAISView()->Scale(), scale, 1e-9 * scale);
}

TEST_F(CanvasInteraction, ContextMenuOpensOnTheRightRelease)
{
    // Events sent to the window take Qt's own route to the widget, unlike those in the other
    // tests, which go straight to the canvas.
    QWindow* window = canvas.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint p(200, 200);
    QTest::mouseMove(window, p);
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, p);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the press opens no menu";
    QStringList entries;
    QStringList orient;
    QStringList disabled;
    // The plane entry opens the plane dialog.
    canvas.addModelEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(1, 0, 0)));
    QStringList dialogs;
    // The runner is static and so shared by all canvases. The old one is put back below, as this
    // one refers to a local list.
    const CanvasWidget::PlaneDialogRunner previous =
        CanvasWidget::setPlaneDialogRunner([&dialogs](QDialog& dialog) {
            dialogs << dialog.windowTitle();
            // Answering for the dialog keeps it from running modally, which would block inside the
            // menu's action.
            return int(QDialog::Rejected);
        });
    // Must be armed before the release, since the menu may run its own loop until it is closed.
    // All the lists checked below are filled in here.
    whenPopupOpens([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text();
            if (!action->isEnabled())
                disabled << action->text();
            if (action->text() == "Translate to Plane...")
                action->trigger();
            // The submenu is read through its action and need not be open. Its texts go in a
            // separate list, so the order of each menu is checked on its own.
            if (action->menu())
                for (QAction* sub : action->menu()->actions())
                    orient << sub->text();
        }
    });
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, p);
    QCoreApplication::processEvents();
    EXPECT_EQ(entries, (QStringList{"Orient View", "Translate to Plane...", "Change Level...", "Fit View",
                                    "Redraw / Refresh"}));
    CanvasWidget::setPlaneDialogRunner(previous);
    EXPECT_EQ(disabled, (QStringList{"Change Level..."})) << "no level prompt installed";
    EXPECT_EQ(dialogs, (QStringList{"Translate to Plane"}));
    EXPECT_EQ(orient, (QStringList{"Trimetric", "Isometric", "Top (Ctrl+Alt+T)", "Front (Ctrl+Alt+F)",
                                   "Right (Ctrl+Alt+R)", "Left (Ctrl+Alt+L)", "Back", "Bottom"}));
}

TEST_F(CanvasInteraction, F9HidesAndShowsTheAxes)
{
    topView();
    const QPoint onAxis = at(60, 0);
    const QImage before = dump(canvas, "axes-shown");
    // Taken from a corner and compared exactly, so it stands for the background only if that has
    // the same colour next to the axis.
    const QRgb background = before.pixel(5, 5);
    // Pixels across the X axis line that are not background.
    const auto axisPixels = [&](const QImage& image) {
        int n = 0;
        // A column of 5 pixels across the line allows for its thickness and for rounding in the
        // projection.
        for (int dy = -2; dy <= 2; ++dy)
            n += image.pixel(onAxis + QPoint(0, dy)) != background;
        return n;
    };
    ASSERT_GT(axisPixels(before), 0);
    QTest::keyClick(&canvas, Qt::Key_F9);
    EXPECT_FALSE(canvas.axesVisible());
    EXPECT_EQ(axisPixels(dump(canvas, "axes-hidden")), 0);
    QTest::keyClick(&canvas, Qt::Key_F9);
    EXPECT_EQ(axisPixels(dump(canvas, "axes-again")), axisPixels(before));
}

TEST_F(CanvasInteraction, CoordinatePicks)
{
    topView();
    QStringList calls;
    double picked = -1;
    canvas.startZCoordinatePicking(
        "Pick Top Z", [&](double z) { calls << "pick"; picked = z; }, [&]() { calls << "cancel"; });
    move(at(-40, 40));
    EXPECT_EQ(canvas.zPickHoverInfo(), "Workplane<br><b>Z = 0.000 mm</b>");
    EXPECT_TRUE(QToolTip::text().contains("Workplane<br><b>Z = 0.000 mm</b>"));
    EXPECT_TRUE(QToolTip::text().contains("Pick Top Z"));
    click(at(-40, 40));
    // A Z pick calls cancel first and then delivers the value, so a caller can't take cancel to
    // mean that no value follows. The XY pick below calls no cancel.
    EXPECT_EQ(calls, (QStringList{"cancel", "pick"}));
    EXPECT_DOUBLE_EQ(picked, 0.0);
    EXPECT_FALSE(canvas.isPickingZCoordinate());

    // An XY pick on a snap 12 above the plane delivers z 0.
    geom::Point high(5, 5, 12);
    high.plane = "3D";
    canvas.getEntities().push_back(high);
    canvas.triggerUpdate();
    // Starts with values the pick can't deliver here, so the z of 0 must have been written by the
    // callback.
    geom::Point delivered(-1, -1, -1);
    canvas.startXYCoordinatePicking([&](geom::Point p) { delivered = p; }, [&]() { calls << "xy cancel"; });
    // Slightly off the point, so the exact 5 and 5 come from the snap. Its height of 12 is dropped
    // on delivery.
    click(at(5, 5, 12) + QPoint(2, 1));
    EXPECT_DOUBLE_EQ(delivered.x, 5);
    EXPECT_DOUBLE_EQ(delivered.y, 5);
    EXPECT_DOUBLE_EQ(delivered.z, 0);
    EXPECT_EQ(calls.size(), 2) << "a pick calls no cancel";

    // Escape with both running ends only the XY pick.
    canvas.startZCoordinatePicking("Z", [](double) {}, [&]() { calls << "z cancel"; });
    canvas.startXYCoordinatePicking([](geom::Point) {}, [&]() { calls << "xy cancel"; });
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(calls.last(), "xy cancel");
    EXPECT_TRUE(canvas.isPickingZCoordinate());
    EXPECT_FALSE(canvas.isPickingXYCoordinate());
    // The canvas belongs to the fixture and outlives the locals its callbacks refer to, so the
    // pick still running is ended while they exist.
    canvas.cancelZCoordinatePicking();
}

TEST_F(CanvasInteraction, DeletedBodyComesBackOnUndo)
{
    addBox();
    const Handle(AIS_InteractiveContext) context = canvas.getAISContext();
    // Keeps the presentation alive after the delete, so the context can still be asked about it.
    const Handle(AIS_Shape) old = canvas.getImportedSolids()[0].aisShape;
    canvas.setNativeImportedShape(old->Shape());
    context->SetSelected(old, false);

    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_FALSE(context->IsDisplayed(old));
    EXPECT_TRUE(canvas.getNativeImportedShape().IsNull()) << "no body left";

    canvas.undo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    const ImportedSolidBody& back = canvas.getImportedSolids()[0];
    EXPECT_EQ(back.name, "Block");
    // The restored body may carry a new presentation, so its look is checked in full: shaded, with
    // the body colour and face edges 1.5 wide. Undo has to bring back more than the shape.
    ASSERT_FALSE(back.aisShape.IsNull());
    EXPECT_TRUE(context->IsDisplayed(back.aisShape));
    EXPECT_EQ(back.aisShape->DisplayMode(), 1);
    Quantity_Color colour;
    back.aisShape->Color(colour);
    EXPECT_NEAR(colour.Red(), 0.35, 1e-6);
    EXPECT_NEAR(colour.Green(), 0.38, 1e-6);
    EXPECT_NEAR(colour.Blue(), 0.42, 1e-6);
    EXPECT_EQ(static_cast<int>(back.aisShape->Attributes()->ShadingAspect()->Material().RequestedName()), 11);
    EXPECT_TRUE(back.aisShape->Attributes()->FaceBoundaryDraw());
    EXPECT_DOUBLE_EQ(back.aisShape->Attributes()->FaceBoundaryAspect()->Aspect()->Width(), 1.5);

    // A body on a hidden level comes back hidden.
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    // Has no presentation of its own and is put in the list without a refresh. After the undo it
    // must have one, though not displayed.
    ImportedSolidBody hidden;
    hidden.shape = BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 5, 5, 5).Shape();
    hidden.level = 2;
    canvas.getImportedSolids().push_back(hidden);
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    // Selects the first body alone. The undo must put it back at index 0, ahead of the hidden one,
    // as the checks by index rely on that order.
    context->SetSelected(canvas.getImportedSolids()[0].aisShape, false);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u) << "only the selected body goes";
    canvas.undo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 2u);
    const ImportedSolidBody& stillHidden = canvas.getImportedSolids()[1];
    ASSERT_FALSE(stillHidden.aisShape.IsNull());
    EXPECT_FALSE(context->IsDisplayed(stillHidden.aisShape)) << "a hidden level stays hidden";
    EXPECT_TRUE(context->IsDisplayed(canvas.getImportedSolids()[0].aisShape));
}

TEST_F(CanvasInteraction, RemovedEntityRenumbersPresentations)
{
    for (int i = 0; i < 6; ++i)
        canvas.getEntities().push_back(geom::Line(geom::Point(0, i * 5, 0), geom::Point(20, i * 5, 0)));
    canvas.triggerUpdate();
    std::vector<Handle(AIS_InteractiveObject)> before;
    // Handles compare by identity, so equal ones below mean that the presentation was kept and not
    // rebuilt.
    for (std::size_t i = 0; i < 6; ++i)
        before.push_back(canvas.entityPresentation(i));
    canvas.removeEntity(3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(canvas.entityPresentation(i), before[i]) << i;
    // Later entries move down by one: with index 3 gone, the old 4 and 5 answer to 3 and 4, and 5
    // is empty.
    EXPECT_EQ(canvas.entityPresentation(3), before[4]);
    EXPECT_EQ(canvas.entityPresentation(4), before[5]);
    EXPECT_TRUE(canvas.entityPresentation(5).IsNull());
    EXPECT_FALSE(canvas.getAISContext()->IsDisplayed(before[3]));
    const int built = canvas.presentationBuildCount();
    canvas.triggerUpdate();
    EXPECT_EQ(canvas.presentationBuildCount(), built) << "the refresh knows the list is shown";

    // Taking an undo state first must not cost a rebuild: the count below rises by one for the
    // added line and by nothing for the five kept ones.
    canvas.pushUndoState();
    canvas.addEntity(geom::Line(geom::Point(0, 40, 0), geom::Point(20, 40, 0)));
    EXPECT_FALSE(canvas.entityPresentation(5).IsNull()) << "only the new one is built";
    EXPECT_EQ(canvas.presentationBuildCount(), built + 1);
}

TEST_F(CanvasInteraction, ClicksSelectBodiesAndSelectedBodiesBlockTheBand)
{
    topView();
    ImportedSolidBody& body = addBox();
    // A copy of the handle, which stays valid whatever happens to the list that body refers to.
    const Handle(AIS_Shape) shape = body.aisShape;
    const Handle(AIS_InteractiveContext) context = canvas.getAISContext();
    const QPoint onBox = at(5, 5, 10);
    click(onBox);
    EXPECT_TRUE(context->IsSelected(shape));
    click(onBox);
    EXPECT_FALSE(context->IsSelected(shape)) << "a second click deselects";
    click(onBox);
    ASSERT_TRUE(context->IsSelected(shape));
    // The band state belongs to the Select tool, not to the canvas, hence the cast to reach it.
    auto* tool = dynamic_cast<SelectTool*>(canvas.getActiveTool());
    ASSERT_NE(tool, nullptr);
    move(at(-60, -60));
    // This is empty space, where a press would be expected to start a band. The selection must
    // also survive the press.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(-60, -60));
    EXPECT_FALSE(tool->isBanding()) << "a selected body keeps the click from starting a band";
    EXPECT_TRUE(context->IsSelected(shape));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(-60, -60));
}

TEST_F(CanvasInteraction, SelectedAndHoveredLinesAreDashed)
{
    topView();
    canvas.getEntities().push_back(geom::Line(geom::Point(-80, 20, 0), geom::Point(80, 20, 0)));
    canvas.getEntities().push_back(geom::Line(geom::Point(-80, -20, 0), geom::Point(80, -20, 0)));
    canvas.triggerUpdate();
    click(at(40, 20));
    // Moving on to the second line leaves the first one selected but no longer hovered, so one
    // image shows both styles.
    move(at(40, -20));
    ASSERT_EQ(canvas.getHoveredEntity(), 1);
    const QImage image = dump(canvas, "selected-and-hovered");
    int blue = 0, yellow = 0;
    // Takes 40 samples 3.5 mm, or 7 pixels, apart, from x = -70 to 66.5. A solid line would hit
    // nearly all of them and a missing one none; 10 to 37 hits mean there are gaps.
    for (int i = 0; i < 40; ++i) {
        const double x = -70 + i * 3.5;
        blue += nearAround(image, at(x, 20), 0, 0, 255);
        yellow += nearAround(image, at(x, -20), 255, 255, 0);
    }
    EXPECT_GE(blue, 10);
    EXPECT_LT(blue, 38) << "dashed, not solid";
    EXPECT_GE(yellow, 10);
    EXPECT_LT(yellow, 38);
}

TEST_F(CanvasInteraction, ChangeLevelCopiesLinesAndBodies)
{
    // Stands in for the user's answer: level 7, copy instead of move, and true to accept.
    canvas.setChangeLevelPrompt([](int, int& level, bool& move) {
        level = 7;
        move = false;
        return true;
    });
    for (int i = 0; i < 2; ++i) {
        geom::Line line(geom::Point(0, i, 0), geom::Point(5, i, 0));
        line.selected = true;
        canvas.getEntities().push_back(line);
    }
    addBox();
    const Handle(AIS_InteractiveContext) context = canvas.getAISContext();
    context->SetSelected(canvas.getImportedSolids()[0].aisShape, false);
    canvas.changeSelectionLevel();
    ASSERT_EQ(canvas.getEntities().size(), 4u);
    // Copies are appended after the originals, so the two lines at 0 and 1 have theirs at 2 and 3.
    EXPECT_EQ(std::get<geom::Line>(canvas.getEntities()[3]).level, 7);
    EXPECT_FALSE(std::get<geom::Line>(canvas.getEntities()[0]).selected);
    ASSERT_EQ(canvas.getImportedSolids().size(), 2u);
    const ImportedSolidBody& copy = canvas.getImportedSolids()[1];
    EXPECT_EQ(copy.name, "Block - Copy");
    EXPECT_EQ(copy.level, 7);
    EXPECT_EQ(canvas.getImportedSolids()[0].level, 1);
    EXPECT_TRUE(context->IsDisplayed(copy.aisShape));
    EXPECT_FALSE(copy.aisShape->Attributes()->IsAutoTriangulation()) << "drawn from the mesh its body carries";
    // Neither the originals nor the copies stay selected, so a second call would not copy them
    // again by accident.
    EXPECT_EQ(context->NbSelected(), 0);
}

TEST_F(CanvasInteraction, ArrowsAreDrawnAsThreeEdges)
{
    CanvasWidget::ChainingArrowInfo info;
    info.startPoint = geom::Point(0, 0, 0);
    info.startDirection = geom::Point(1, 0, 0);
    info.highlighted = false;
    info.scale = 0.5;
    info.showEndArrow = true;
    info.endPoint = geom::Point(10, 0, 0);
    // Asks for an end arrow but gives a direction too short to use, so the length decides and not
    // showEndArrow alone.
    info.endDirection = geom::Point(0, 0.0001, 0);
    canvas.updateChainingArrowsList({info});
    ASSERT_EQ(canvas.chainingArrowObjects().size(), 3u) << "an end direction of 0.0001 draws no end arrow";
    const Handle(AIS_InteractiveObject)& shaft = canvas.chainingArrowObjects()[0];
    const Handle(Prs3d_LineAspect) aspect = shaft->Attributes()->WireAspect();
    EXPECT_DOUBLE_EQ(aspect->Aspect()->Width(), 4.0);
    EXPECT_NEAR(aspect->Aspect()->Color().Green(), 0.75, 1e-6);
    // With no selection mode active the arrows can't be picked, so they don't get in the way of
    // clicks on the geometry.
    TColStd_ListOfInteger modes;
    canvas.getAISContext()->ActivatedModes(shaft, modes);
    EXPECT_TRUE(modes.IsEmpty());
    // A usable direction adds the second arrow: 2 arrows of 3 edges make 6 objects. Each call
    // replaces the previous list, or there would be 9.
    info.endDirection = geom::Point(0, 1, 0);
    canvas.updateChainingArrowsList({info});
    EXPECT_EQ(canvas.chainingArrowObjects().size(), 6u);
    canvas.updateChainingArrowsList({});
    EXPECT_TRUE(canvas.chainingArrowObjects().empty());
}

} // namespace
