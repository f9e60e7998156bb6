// The edit tools in the real main window, on a top view of 4 pixels per
// millimetre: what the user sees before and after each edit.
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>

#include <BRepPrimAPI_MakeBox.hxx>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tests/support/glcanvas.h"
#include "tests/support/ribbon.h"
#include "tools/edit/deletetool.h"
#include "tools/edit/edittools.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The arcs here are built with kZ as their normal and kX as the direction of angle zero, so on the
// top view an angle of 90 degrees points along y.
const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);

geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

// True only when the entity holds a line whose ends match the two points within 1e-6 in either
// order. Tools may rebuild a line the other way round, so no test depends on its direction. Any
// other entity type makes get_if return null and the result false.
bool lineIs(const geom::Entity& e, double x1, double y1, double x2, double y2)
{
    const auto* l = std::get_if<geom::Line>(&e);
    const geom::Point a(x1, y1, 0), b(x2, y2, 0);
    return l && ((l->start.distanceTo3D(a) < 1e-6 && l->end.distanceTo3D(b) < 1e-6) ||
                 (l->start.distanceTo3D(b) < 1e-6 && l->end.distanceTo3D(a) < 1e-6));
}

// Runs the edit tools through real mouse events and reads the result back both from the entity
// list and from the rendered pixels. Model coordinates go in everywhere; at() turns them into
// widget positions for the events, and colourAround() turns them into device pixels for the
// images. An ASSERT in a helper leaves only that helper, so the test body goes on after it and
// reports its own failures too.
class EditToolsGlTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        // The tools are registered and the levels reset before the window exists, so the window
        // starts from a known state.
        GlCanvasTest::SetUp();
        registerSketchTools();
        registerEditTools();
        geom::LevelsManager::instance()->reset();
        // Every prompt gets the same answer at once, so no test waits for someone to press a
        // button. The handler that was there before is kept for TearDown.
        previous = ui::Prompter::setHandler([](const ui::Prompter::Request&) {
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
        window = std::make_unique<MainWindow>();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->canvas();
        // The view is created some time after the window is exposed, and the helpers dereference
        // it. The assertion after the wait stops the test if it never came.
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(100);
    }
    void TearDown() override
    {
        // The window goes first, while the fixed prompt answer is still in place, so a prompt
        // raised during its destruction cannot block. From here on canvas points to a destroyed
        // widget.
        window.reset();
        ui::Prompter::setHandler(previous);
        geom::LevelsManager::instance()->reset();
    }

    // The drawing, then a top view of 4 pixels per millimetre centred there.
    void show(std::vector<geom::Entity> drawing, double cx, double cy)
    {
        // Where shot() parks the pointer: 75 mm left of and 80 mm above the centre, which is 300
        // and 320 pixels at this scale. A new drawing must keep clear of that spot.
        m_corner = geom::Point(cx - 75, cy + 80, 0);
        // The entities are assigned directly and not through a command, so the undo stack stays
        // empty and the first edit of a test makes steps() equal to 1.
        canvas->getEntities() = std::move(drawing);
        canvas->updateLevelCounts();
        canvas->setCameraView(0);
        const opencascade::handle<V3d_View> view = canvas->getAISView();
        view->SetProj(V3d_Zpos, false);
        // Eye and centre both over the geometry: straight down, y up.
        view->SetEye(cx, cy, 1000);
        view->SetAt(cx, cy, 0);
        view->SetUp(0, 1, 0);
        view->SetScale(4.0);
        // The scale's pixels are the view's own; the window decides the rest.
        view->SetScale(4.0 * canvas->getWorldUnitsPerPixel() / 0.25);
        canvas->triggerUpdate();
        QCoreApplication::processEvents();
        // The pixel checks rely on this scale: 1 mm is 4 pixels, so a click 1 mm beside a line is
        // 4 pixels off it.
        ASSERT_NEAR(canvas->getWorldUnitsPerPixel(), 0.25, 0.01);
    }
    // As the user starts it: the ribbon's Modify button.
    void useTool(const QString& label, ToolType type)
    {
        ASSERT_TRUE(ribbon::clickButton(*window, QStringLiteral("Modify"), label)) << label.toStdString();
        QCoreApplication::processEvents();
        // Clicking the button is not enough proof: the canvas must have switched to the expected
        // tool before any mouse event is sent.
        ASSERT_EQ(canvas->getActiveToolType(), type);
    }
    // Widget position of a model point. project() works in device pixels while Qt mouse events use
    // logical ones, so the ratio is divided out: at a ratio of 2, device pixel 301 becomes 150.
    // The fraction is cut off, which costs less than one logical pixel.
    QPoint at(double x, double y, double z = 0)
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
    }
    // The event is built by hand so that it can carry held buttons, which a drag needs. sendEvent
    // delivers it before returning, so the tool's hover state is up to date when the caller goes
    // on.
    void moveTo(double x, double y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        const QPoint p = at(x, y);
        QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(canvas->mapToGlobal(p)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }
    void clickAt(double x, double y)
    {
        // The pointer arrives before the button goes down, as with a real mouse, so a tool that
        // works on the hovered entity has one when the click comes.
        moveTo(x, y);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(x, y));
    }
    void dragBox(double x1, double y1, double x2, double y2)
    {
        moveTo(x1, y1);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(x1, y1));
        // Two moves with the left button held, first to the middle and then to the far corner,
        // make this a drag and not a click at two places. For (10, 10) to (130, 80) the stop on
        // the way is (70, 45).
        moveTo((x1 + x2) / 2, (y1 + y2) / 2, Qt::LeftButton);
        moveTo(x2, y2, Qt::LeftButton);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(x2, y2));
    }
    // Panels come up on the next event-loop turn.
    void press(const QString& text)
    {
        QCoreApplication::processEvents();
        QAbstractButton* found = nullptr;
        // Hidden panels may hold a button with the same text, so visibility counts as well. If
        // several visible buttons match, the last one found is clicked.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->text() == text && button->isVisible())
                found = button;
        ASSERT_NE(found, nullptr) << text.toStdString();
        found->click();
        QCoreApplication::processEvents();
    }
    // The text is compared with its markup, exactly as it was set on the label. Pending events run
    // first because a panel may update its labels on the next turn of the event loop.
    bool showsLabel(const QString& text)
    {
        QCoreApplication::processEvents();
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text() == text && label->isVisible())
                return true;
        return false;
    }
    // QUndoStack also counts commands that have been undone, so this number does not fall after an
    // undo. The tests compare it before they call undo().
    int steps() { return canvas->getDocument()->getUndoStack()->count(); }
    // This is the canvas's own list, so a test can change flags in it directly. References into it
    // must not be used after an edit, which may move or remove the elements.
    std::vector<geom::Entity>& entities() { return canvas->getEntities(); }

    // The snap marker and the hover would cover what is checked: the
    // pointer leaves for an empty corner first.
    QImage shot(const char* name, bool keepPointer = false)
    {
        // A hover picture needs the pointer where it is: moving it to the corner would end the
        // hover that the test wants to see.
        if (!keepPointer)
            moveTo(m_corner.x, m_corner.y);
        canvas->triggerUpdate();
        QCoreApplication::processEvents();
        return dump(*canvas, QString::fromLatin1(name));
    }
    // Pixels of the colour within `radius` device pixels of a model point.
    int colourAround(const QImage& image, double x, double y, int r, int g, int b, int radius = 3)
    {
        // The image is in device pixels, so the projected point is used as it is, without the
        // division that at() makes for mouse positions.
        const QPoint centre = project(*canvas, x, y, 0);
        int count = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p = centre + QPoint(dx, dy);
                // Positions outside the image add nothing, so a point that is out of view counts
                // as zero and cannot pass for a match.
                count += image.rect().contains(p) && near(image.pixel(p), r, g, b, 8);
            }
        return count;
    }
    // Along y from x1 to x2, in steps of 1 mm.
    int colourAlong(const QImage& image, double x1, double x2, double y, int r, int g, int b)
    {
        int count = 0;
        // Samples lie about 4 pixels apart and each covers 3 by 3 pixels, so neighbours do not
        // overlap. From 55 to 85 there are 31 samples, at most 279 pixels; a dashed line fills
        // only some of them, which is why the tests ask for low minimum counts.
        for (double x = x1; x <= x2; x += 1.0)
            count += colourAround(image, x, y, r, g, b, 1);
        return count;
    }
    bool background(const QImage& image, double x, double y)
    {
        // A radius of 2 gives 5 by 5 pixels, and all 25 must have the background colour. A single
        // pixel of a leftover line is enough to fail.
        return colourAround(image, x, y, 80, 89, 97, 2) == 25;
    }

    std::unique_ptr<MainWindow> window;
    geom::Point m_corner{0, 0, 0};
    CanvasWidget* canvas = nullptr;
    // Handler that was installed before SetUp; TearDown puts it back so the fixed answer does not
    // reach other tests.
    ui::Prompter::Handler previous;
};

TEST_F(EditToolsGlTest, TrimShowsTheSpanInRedAndRemovesIt)
{
    // The long line is crossed at x = 50 and x = 90, so pointing at x = 70 means the span between
    // the two cutters.
    show({line(20, 20, 120, 20), line(50, 5, 50, 40), line(90, 5, 90, 40)}, 70, 22);
    useTool(QStringLiteral("Trim"), Tool_Trim);
    moveTo(70, 21);
    QImage image = shot("trim-hover", true);
    // The sampled range stops 5 mm short of each cutter. The next check samples the part left of x
    // = 50, which trimming keeps and which must not turn red.
    EXPECT_GT(colourAlong(image, 55, 85, 20, 255, 0, 0), 8) << "the red dashed span";
    EXPECT_EQ(colourAlong(image, 22, 48, 20, 255, 0, 0), 0);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(70, 21));
    // Three entities become four: the trimmed line is removed and its two remaining pieces are
    // added at the end. The cutters therefore move from places 1 and 2 to 0 and 1.
    ASSERT_EQ(entities().size(), 4u);
    EXPECT_TRUE(lineIs(entities()[0], 50, 5, 50, 40));
    EXPECT_TRUE(lineIs(entities()[1], 90, 5, 90, 40));
    EXPECT_TRUE(lineIs(entities()[2], 20, 20, 50, 20));
    EXPECT_TRUE(lineIs(entities()[3], 90, 20, 120, 20));
    EXPECT_EQ(steps(), 1);
    image = shot("trim-done");
    EXPECT_TRUE(background(image, 70, 20));
    EXPECT_GT(colourAround(image, 35, 20, 0, 255, 0), 0);
    EXPECT_GT(colourAround(image, 105, 20, 0, 255, 0), 0);
    canvas->undo();
    ASSERT_EQ(entities().size(), 3u);
    // Undo must also restore the order, with the whole line back in first place.
    EXPECT_TRUE(lineIs(entities()[0], 20, 20, 120, 20));
}

TEST_F(EditToolsGlTest, ExtendShowsTheAddedPieceInOrangeAndMovesTheEnd)
{
    show({line(30, 20, 70, 20), line(10, 5, 10, 40)}, 40, 22);
    useTool(QStringLiteral("Extend"), Tool_Extend);
    // x = 32 is 2 mm from the left end and 38 mm from the right one, so the left end is the one
    // that will move to the boundary at x = 10.
    clickAt(32, 20);
    ASSERT_TRUE(std::get<geom::Line>(entities()[0]).selected);
    QImage image = shot("extend-source");
    EXPECT_GT(colourAlong(image, 35, 65, 20, 0, 0, 255), 4) << "drawn selected";
    moveTo(10, 30);
    image = shot("extend-hover", true);
    // The added piece runs from x = 10 to x = 30, and (20, 20) is its middle. Nothing is drawn
    // there before the tool offers the extension.
    EXPECT_GT(colourAround(image, 20, 20, 255, 165, 0), 0);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(10, 30));
    EXPECT_TRUE(lineIs(entities()[0], 10, 20, 70, 20));
    EXPECT_FALSE(std::get<geom::Line>(entities()[0]).selected);
    EXPECT_EQ(steps(), 1);
    moveTo(40, 60);
    image = shot("extend-done");
    EXPECT_GT(colourAround(image, 20, 20, 0, 255, 0), 0);
}

TEST_F(EditToolsGlTest, OffsetByWindowSideAndApply)
{
    show({line(20, 20, 120, 20), line(120, 20, 120, 70), line(120, 70, 20, 70), line(20, 70, 20, 20)}, 70, 45);
    useTool(QStringLiteral("Offset"), Tool_Offset);
    // The window leaves 10 mm around the rectangle on each side, so all four lines lie completely
    // inside it.
    dragBox(10, 10, 130, 80);
    EXPECT_TRUE(showsLabel("Selected: <b>4</b> entities"));
    press(QStringLiteral("\u2714 Accept Selection"));
    // This click only chooses the side. It is 15 mm below the lower line, yet the copies end up 10
    // mm away, so the distance comes from the panel.
    clickAt(70, 5);
    press(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 8u);
    EXPECT_TRUE(lineIs(entities()[0], 20, 20, 120, 20));
    // The copies meet at the corners: the lower line, 20 to 120, becomes 10 to 130, longer by the
    // offset at both ends. The originals keep places 0 to 3 and the copies follow in the same
    // order.
    EXPECT_TRUE(lineIs(entities()[4], 10, 10, 130, 10));
    EXPECT_TRUE(lineIs(entities()[5], 130, 10, 130, 80));
    EXPECT_TRUE(lineIs(entities()[6], 130, 80, 10, 80));
    EXPECT_TRUE(lineIs(entities()[7], 10, 80, 10, 10));
    // The lambda is generic because the entity is a variant: it reads the selected flag of
    // whichever type is held, so originals and copies are both covered.
    for (const geom::Entity& e : entities())
        EXPECT_FALSE(std::visit([](const auto& v) { return v.selected; }, e));
    EXPECT_EQ(steps(), 1);
    EXPECT_TRUE(showsLabel("<font color='#8a909d'>Select entities on canvas to offset.</font>"));
    const QImage image = shot("offset-done");
    EXPECT_GT(colourAround(image, 70, 10, 0, 255, 0), 0);
}

TEST_F(EditToolsGlTest, DeleteByClickByWindowAndABody)
{
    show({line(20, 20, 60, 20), line(20, 40, 60, 40), line(20, 60, 60, 60)}, 60, 40);
    ImportedSolidBody body;
    // The block covers x from 80 to 100 and y from 20 to 40, to the right of the lines, so neither
    // the line click nor the selection window touches it.
    body.shape = BRepPrimAPI_MakeBox(gp_Pnt(80, 20, 0), gp_Pnt(100, 40, 10)).Shape();
    body.aisShape = new AIS_Shape(body.shape);
    body.name = "Block";
    canvas->getImportedSolids().push_back(body);
    canvas->updateLevelCounts();
    // The body was put into the list directly, so its selection modes have to be applied before
    // the later click at (90, 30) can pick it.
    canvas->applySolidSelectionModes();
    useTool(QStringLiteral("Delete"), Tool_Delete);

    moveTo(40, 20);
    QImage image = shot("delete-hover", true);
    EXPECT_GT(colourAlong(image, 22, 58, 20, 255, 0, 0), 8) << "the hovered line shows red";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(40, 20));
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_EQ(steps(), 1);
    image = shot("delete-click");
    EXPECT_TRUE(background(image, 30, 20));

    // This window encloses the lines at y = 40 and y = 60 but ends at x = 70, short of the block.
    // Both lines then go in a single undo step.
    dragBox(10, 30, 70, 70);
    EXPECT_TRUE(showsLabel("<b>Selected: 2 entities</b>"));
    press(QStringLiteral("\U0001F5D1 Delete Selected"));
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 2);
    image = shot("delete-window");
    EXPECT_TRUE(background(image, 30, 40));
    EXPECT_TRUE(background(image, 30, 60));

    // The point is in the middle of the block's top view. A body is deleted by one click like a
    // line, and also counts as one step.
    clickAt(90, 30);
    EXPECT_TRUE(canvas->getImportedSolids().empty());
    EXPECT_EQ(steps(), 3);
    moveTo(150, 80);
    image = shot("delete-body");
    EXPECT_TRUE(background(image, 90, 30));
}

// The selection with a body goes as one step; the others keep their order.
TEST_F(EditToolsGlTest, DeleteSelectedTakesEntitiesAndTheSelectedBodyInOneStep)
{
    std::vector<geom::Entity> drawing;
    for (int i = 0; i < 6; ++i)
        drawing.push_back(line(20, 10.0 * i, 60, 10.0 * i));
    show(drawing, 60, 30);
    // The marked lines have gaps between them. Erasing by index from front to back would shift the
    // later ones, so this set shows up a wrong order of removal.
    for (int i : {1, 2, 4})
        std::get<geom::Line>(entities()[i]).selected = true;
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(gp_Pnt(80, 20, 0), gp_Pnt(100, 40, 10)).Shape();
    body.aisShape = new AIS_Shape(body.shape);
    canvas->getImportedSolids().push_back(body);
    canvas->updateLevelCounts();
    useTool(QStringLiteral("Delete"), Tool_Delete);
    // The flags are set again now that the tool is active, so the deletion does not depend on
    // whether starting a tool keeps an earlier selection.
    for (int i : {1, 2, 4})
        std::get<geom::Line>(entities()[i]).selected = true;
    // The list holds a copy of body, but both refer to the same presentation object, so selecting
    // through the local one selects the listed body.
    canvas->getAISContext()->AddOrRemoveSelected(body.aisShape, false);
    auto* tool = dynamic_cast<DeleteTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    tool->deleteSelected();
    ASSERT_EQ(entities().size(), 3u);
    // Of the lines at y = 0, 10, 20, 30, 40 and 50, those at 10, 20 and 40 are gone and the rest
    // keep their order.
    EXPECT_TRUE(lineIs(entities()[0], 20, 0, 60, 0));
    EXPECT_TRUE(lineIs(entities()[1], 20, 30, 60, 30));
    EXPECT_TRUE(lineIs(entities()[2], 20, 50, 60, 50));
    EXPECT_TRUE(canvas->getImportedSolids().empty());
    EXPECT_EQ(steps(), 1);
}

TEST_F(EditToolsGlTest, ChamferTwoLinesAndFinish)
{
    show({line(20, 20, 80, 20), line(20, 20, 20, 80)}, 40, 40);
    useTool(QStringLiteral("Chamfer"), Tool_Chamfer);
    // Each click is 1 mm beside its line and 30 mm from the shared corner, so it is clear which
    // line is meant.
    clickAt(50, 21);
    clickAt(21, 50);
    press(QStringLiteral("\u2714 Apply & Finish"));
    ASSERT_EQ(entities().size(), 3u);
    // Both lines lose 10 mm at the corner (20, 20), and the new line joins their shortened ends.
    // Its middle is (25, 25), the point checked in the picture below.
    EXPECT_TRUE(lineIs(entities()[0], 30, 20, 80, 20));
    EXPECT_TRUE(lineIs(entities()[1], 20, 30, 20, 80));
    EXPECT_TRUE(lineIs(entities()[2], 30, 20, 20, 30));
    EXPECT_EQ(steps(), 1);
    // The tool may close a little after the button click, so the test gives it up to a second
    // before it checks that the select tool is back.
    waitFor([this] { return canvas->getActiveToolType() == Tool_Select; }, 1000);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
    const QImage image = shot("chamfer-done");
    EXPECT_GT(colourAround(image, 25, 25, 0, 255, 0), 0);
    EXPECT_TRUE(background(image, 20, 20));
}

TEST_F(EditToolsGlTest, FilletAndRefilletOneStepEach)
{
    show({line(20, 20, 80, 20), line(20, 20, 20, 80)}, 40, 40);
    useTool(QStringLiteral("Fillet"), Tool_Fillet);
    clickAt(50, 21);
    clickAt(21, 50);
    press(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 3u);
    // This refers into the entity list, so it is read completely before the second fillet changes
    // that list.
    const auto& first = std::get<geom::Arc>(entities()[2]);
    EXPECT_NEAR(first.center.distanceTo3D(geom::Point(30, 30, 0)), 0, 1e-9);
    EXPECT_NEAR(first.radius, 10, 1e-9);
    EXPECT_NEAR(geom::arcPoint3D(first, 0).distanceTo3D(geom::Point(30, 20, 0)) *
                    geom::arcPoint3D(first, 1).distanceTo3D(geom::Point(20, 30, 0)),
                0, 1e-9);
    EXPECT_TRUE(lineIs(entities()[0], 30, 20, 80, 20));
    EXPECT_TRUE(lineIs(entities()[1], 20, 30, 20, 80));
    EXPECT_EQ(steps(), 1);

    // The lines are picked again without restarting the tool, which is ready for a new first pick
    // after Apply.
    clickAt(50, 21);
    clickAt(21, 50);
    QCoreApplication::processEvents();
    ui::CalculatorDoubleSpinBox* radius = nullptr;
    // The window may hold number fields that belong to other panels. Only a visible one can be the
    // radius field in use.
    for (auto* field : window->findChildren<ui::CalculatorDoubleSpinBox*>())
        if (field->isVisible())
            radius = field;
    ASSERT_NE(radius, nullptr);
    radius->setValue(5);
    press(QStringLiteral("\u2714 Apply"));
    ASSERT_EQ(entities().size(), 3u);
    const auto& second = std::get<geom::Arc>(entities()[2]);
    EXPECT_NEAR(second.center.distanceTo3D(geom::Point(25, 25, 0)), 0, 1e-9);
    EXPECT_NEAR(second.radius, 5, 1e-9);
    EXPECT_TRUE(lineIs(entities()[0], 25, 20, 80, 20));
    EXPECT_TRUE(lineIs(entities()[1], 20, 25, 20, 80));
    EXPECT_EQ(steps(), 2);
    moveTo(70, 70);
    const QImage image = shot("fillet-done");
    // The new arc's middle is 25 - 5 * cos(45°) = 21.464 on both axes, the old one's 30 - 10 *
    // cos(45°) = 22.929. They are about 2 mm or 8 pixels apart, so the two checks cannot see each
    // other's arc and together prove the replacement.
    EXPECT_GT(colourAround(image, 21.464, 21.464, 0, 255, 0), 0);
    EXPECT_TRUE(background(image, 22.929, 22.929));
    canvas->undo();
    EXPECT_NEAR(std::get<geom::Arc>(entities()[2]).radius, 10, 1e-9);
}

TEST_F(EditToolsGlTest, CloseArcPreviewsTheCircleAndReplacesTheArc)
{
    // The level is added before the arc uses it, and TearDown's reset removes it again.
    geom::LevelsManager::instance()->addLevel(3, "Three");
    geom::Arc arc(geom::Point(50, 50, 0), 20, 0, kPi / 2.0, true, kZ, kX);
    arc.level = 3;
    arc.plane = "Top";
    // The short line takes first place so that the arc is second. The circle must then appear at
    // that same index, not just anywhere in the list.
    show({line(-20, 90, -10, 90), arc}, 50, 50);
    useTool(QStringLiteral("Close Arc"), Tool_CloseArc);
    // The middle of the quarter arc, at 45 degrees: 50 + 20 * 0.7071 = 64.142 on both axes.
    const double m = 50 + 20 * std::cos(kPi / 4);
    moveTo(m, m);
    const QImage image = shot("closearc-hover", true);
    // The arc runs only from 0 to 90 degrees, while (50, 30) lies at 270. Green there can only
    // come from the preview.
    EXPECT_GT(colourAround(image, 50, 30, 0, 255, 0), 0) << "the preview's full circle";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(m, m));
    ASSERT_EQ(entities().size(), 2u);
    const auto* circle = std::get_if<geom::Circle>(&entities()[1]);
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->center.distanceTo3D(geom::Point(50, 50, 0)), 0, 1e-9);
    EXPECT_DOUBLE_EQ(circle->radius, 20);
    // The circle takes over the arc's level and plane; otherwise closing an arc would move it to
    // other settings without a word.
    EXPECT_EQ(circle->level, 3);
    EXPECT_EQ(circle->plane, "Top");
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_CloseArc);
}

} // namespace
