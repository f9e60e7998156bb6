/*
 * Covers the life of the canvas's 3D view, from its delayed creation through drawing to teardown,
 * and the case where it cannot be created. Showing the canvas only queues the start, so the tests
 * run the event loop before they use the view or context. Scene checks read pixels from a dumped
 * image, and projected model points tell them where to look. For the failing start, a throwing
 * driver factory and a recording message handler replace the real ones until the canvas is gone.
 */
#include "tests/support/glcanvas.h"

#include "services/logger.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

#include <QSignalSpy>

#include <Standard_Failure.hxx>

namespace {

using gltest::GlCanvasTest;

class CanvasView : public GlCanvasTest {
protected:
    // The base set-up runs first; the sketch tools are then registered so that a canvas can switch
    // tools by type.
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
    }
};

TEST_F(CanvasView, ViewComesUpOnTheTurnAfterTheFirstShow)
{
    CanvasWidget canvas;
    QSignalSpy views(&canvas, &CanvasWidget::viewChanged);
    // Without a view, choosing a preset is harmless and emits nothing.
    canvas.setCameraView(1);
    EXPECT_EQ(views.count(), 0);
    EXPECT_TRUE(canvas.getAISView().IsNull());
    EXPECT_TRUE(canvas.getAISContext().IsNull());

    canvas.resize(800, 600);
    canvas.show();
    // A second show before the event loop runs, to test that repeated starts lead to only one
    // view.
    canvas.show();
    EXPECT_TRUE(canvas.getAISView().IsNull()) << "made on the next turn, not in the show";
    QCoreApplication::processEvents();
    waitFor([&] { return !canvas.getAISView().IsNull(); });
    ASSERT_FALSE(canvas.getAISView().IsNull());
    ASSERT_FALSE(canvas.getAISContext().IsNull());
    EXPECT_EQ(views.count(), 1) << "the start fits the top view once";
    // Keeping the handle lets the next check tell the same view from a new one made in its place.
    const opencascade::handle<V3d_View> view = canvas.getAISView();
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getAISView(), view) << "the second queued start made nothing";

    views.clear();
    canvas.setCameraView(1);
    EXPECT_EQ(views.count(), 1);
    Standard_Real dx = 0, dy = 0, dz = 0;
    view->Proj(dx, dy, dz);
    // Proj gives the direction from the scene towards the eye, so -1 in y means looking from the
    // front along +Y.
    EXPECT_NEAR(dy, -1.0, 1e-9);

    canvas.setCameraView(7);
    // The spy was not cleared since the last preset, so two means that the unknown one still
    // announced a change.
    EXPECT_EQ(views.count(), 2);
    view->Proj(dx, dy, dz);
    EXPECT_NEAR(dy, -1.0, 1e-9) << "an unknown preset keeps the projection";
}

TEST_F(CanvasView, EmptySceneShowsAxesTrihedronAndLabels)
{
    CanvasWidget canvas;
    showWithView(canvas);
    canvas.setCameraView(0);
    const QImage image = dump(canvas, "empty-scene");
    ASSERT_FALSE(image.isNull());
    const int w = image.width();
    const int h = image.height();
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);

    // The axes cross in the middle of the image, so they are sampled at the quarter points, x =
    // 200 and 600 here, well away from the crossing.
    for (int x : {w / 4, 3 * w / 4})
        EXPECT_TRUE(nearAround(image, QPoint(x, h / 2), 179, 137, 137)) << "X axis at x = " << x;
    for (int y : {h / 4, 3 * h / 4})
        EXPECT_TRUE(nearAround(image, QPoint(w / 2, y), 137, 179, 137)) << "Y axis at y = " << y;
    // The lower left corner is left out because the trihedron is drawn there.
    for (QPoint corner : {QPoint(10, 10), QPoint(w - 11, 10), QPoint(w - 11, h - 11)})
        EXPECT_TRUE(near(image.pixel(corner), 80, 89, 97)) << corner.x() << "," << corner.y();

    int bright = 0;
    // The block is 120 pixels square in the lower left, rows 480 to 599 of a 600-pixel image.
    // Nearly white pixels are counted, as the background is far darker.
    for (int y = h - 120; y < h; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb p = image.pixel(x, y);
            bright += qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) >= 200;
        }
    EXPECT_GT(bright, 0) << "trihedron in the lower left";

    // The label's place is found by projecting its model point, so the search follows the camera's
    // scale instead of fixed pixels.
    const QPoint label = project(canvas, 50, 0, 0);
    int text = 0;
    for (int y = label.y() - 20; y <= label.y() + 20; ++y)
        for (int x = label.x() - 20; x <= label.x() + 20; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QRgb p = image.pixel(x, y);
            // A pixel counts as text when it matches neither the background nor the X axis, which
            // runs through the same area.
            text += !near(p, 80, 89, 97, 6) && !near(p, 179, 137, 137, 6);
        }
    EXPECT_GT(text, 0) << "the X label near (50, 0, 0)";
}

// A tool that takes its marks off the view as it goes asks the viewer to
// redraw, as the face tools do; a canvas going away draws nothing any more,
// since its window is going too.
TEST_F(CanvasView, ATeardownDrawsNothingWhenTheToolTakesItsMarksOff)
{
    struct RedrawingTool : ToolBase {
        RedrawingTool(CanvasWidget* canvas, bool& drawing) : ToolBase(canvas), drawing(drawing) {}
        ~RedrawingTool() override
        {
            // The destructor records whether the view is still active in its viewer at that
            // moment, then asks for a redraw just as a real tool would. The context must therefore
            // still exist when the canvas destroys its tool.
            const opencascade::handle<V3d_View> view = canvas->getAISView();
            drawing = !view.IsNull() && view->Viewer()->ActiveViews().Contains(view);
            canvas->getAISContext()->UpdateCurrentViewer();
        }
        bool& drawing;
    };
    // Starts as true, so the test also fails if the tool's destructor never runs. It lives outside
    // the inner scope because it is read after the canvas is gone.
    bool drawingAtTeardown = true;
    {
        CanvasWidget canvas;
        showWithView(canvas);
        canvas.setActiveTool(new RedrawingTool(&canvas, drawingAtTeardown));
    }
    EXPECT_FALSE(drawingAtTeardown) << "the view still drew while its canvas went";
}

TEST_F(CanvasView, FailedStartLeavesAWorkingCanvasAndWarnsOnce)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("app.log");
    vortak::core::Logger::instance().setLogFile(log.toStdString());
    std::vector<ui::Prompter::Request> boxes;
    // Recording the request and answering Ok at once keeps a modal box from blocking the test.
    const auto previousHandler = ui::Prompter::setHandler([&boxes](const ui::Prompter::Request& r) {
        boxes.push_back(r);
        return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
    });
    // The return type is spelled out because the body only throws, and a lambda without a return
    // statement would be deduced as void.
    const auto previousFactory = CanvasWidget::setGraphicDriverFactory(
        [](const opencascade::handle<Aspect_DisplayConnection>&) -> opencascade::handle<OpenGl_GraphicDriver> {
            throw Standard_Failure("driver refused");
        });

    {
        CanvasWidget canvas;
        canvas.resize(400, 300);
        canvas.show();
        canvas.show();
        waitFor([&] { return !boxes.empty(); }, 2000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(canvas.getAISView().IsNull());
        EXPECT_TRUE(canvas.getAISContext().IsNull());
        // Two shows queued two starts, yet only one may warn the user.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(boxes[0].title, "3D View Error");
        EXPECT_EQ(boxes[0].text,
                  "The 3D view could not be started; the drawing can still be edited and saved.\ndriver refused");

        canvas.hide();
        canvas.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.size(), 1u) << "later shows neither retry nor warn";

        // From here the canvas works without view or context: an entity is added, an update is
        // requested and a tool is chosen, and none of these may depend on them.
        canvas.getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(5, 0, 0)));
        canvas.triggerUpdate();
        canvas.setTool(Tool_Select);
        EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
        EXPECT_EQ(canvas.getEntities().size(), 1u);
    }

    CanvasWidget::setGraphicDriverFactory(previousFactory);
    ui::Prompter::setHandler(previousHandler);
    vortak::core::Logger::instance().setLogFile("");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count("[ERROR] 3D view could not be started: driver refused"), 1);
    // Together with the count above, this shows that the failed start is the only error logged,
    // including during the later shows and edits.
    EXPECT_EQ(text.count("[ERROR]"), 1);
}

} // namespace
