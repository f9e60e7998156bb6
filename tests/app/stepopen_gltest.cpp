// Opening a STEP or IGES file over a saved project, and importing one into
// it, on a real display with the 3D view up, so the file is really read.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "cam/model/chainoperations.h"
#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"
#include "canvas/stepigesreader.h"
#include "document/document.h"
#include "tests/app/contourroad.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"
#include "tests/app/testfiles.h"
#include "tests/canvas/stepfixtures.h"
#include "tests/support/facemeshes.h"
#include "tools/sketch/sketchtools.h"

namespace {

using apptest::PromptLog;
using apptest::readAll;
using apptest::writeFile;

// What an open that fails must leave exactly as it was.
struct ProjectState {
    QString title;
    QString path;
    bool modified = false;
    std::size_t entities = 0;
    std::vector<std::shared_ptr<cam::Operation>> operations;
    std::size_t bodies = 0;
    int undoCount = 0;
    int undoIndex = 0;

    bool operator==(const ProjectState& o) const
    {
        return title == o.title && path == o.path && modified == o.modified && entities == o.entities
            && operations == o.operations && bodies == o.bodies && undoCount == o.undoCount
            && undoIndex == o.undoIndex;
    }
};

class StepOpenOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        // The kernel's coloured console messages would fill the test log.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(apptest::showWithView(window));
    }
    CanvasWidget* canvas() { return window.canvas(); }
    QString path(const QString& name) const { return folder.filePath(name); }

    ProjectState state()
    {
        const QUndoStack* stack = canvas()->getDocument()->getUndoStack();
        return {window.windowTitle(),
                window.currentProjectPath(),
                window.isProjectModified(),
                canvas()->getEntities().size(),
                canvas()->getCamOperations(),
                canvas()->getImportedSolids().size(),
                stack->count(),
                stack->index()};
    }

    // The canvas as the screen shows it, fitted to the model.
    QImage canvasOnScreen(const QString& name)
    {
        canvas()->zoomToFit();
        QTest::qWait(300);
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = screen.copy(QRect(canvas()->mapToGlobal(QPoint(0, 0)), canvas()->size()));
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
        shown.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/step_open_" + name + ".png");
#endif
        return shown;
    }

    // Pure green (drawing lines on level 1), the axis symbol in the lower
    // left corner left out.
    static int green(const QImage& shown)
    {
        int count = 0;
        for (int y = 0; y < shown.height() - 120; ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                count += qRed(p) <= 2 && qGreen(p) >= 253 && qBlue(p) <= 2;
            }
        return count;
    }

    QTemporaryDir folder;
    MainWindow window;
};

} // namespace

// A truncated, an empty or a garbage file shows its box and leaves project,
// path, title, modified flag, drawing, bodies and undo history as they
// were; a good file then replaces the project with a fresh model.
TEST_F(StepOpenOnScreen, AFailedOpenKeepsTheProjectAGoodOneReplacesIt)
{
    const geom::Line line(geom::Point(-200, -150, 0), geom::Point(200, 150, 0));
    canvas()->pushUndoState();
    canvas()->addEntity(line);
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->name = "Contour 1";
    geom::GeometryChain chain;
    chain.elements.push_back({canvas()->getEntities().front(), false});
    contour->chains.push_back(chain);
    canvas()->addCamOperation(contour);
    {
        PromptLog prompts;
        prompts.choosePath(path("job.zorpa"));
        ASSERT_TRUE(window.onSaveProjectAs());
    }
    const QByteArray saved = readAll(path("job.zorpa"));

    ASSERT_TRUE(stepfixtures::writeStep(path("good.step"), stepfixtures::cube(0, 0, 0, 40)));
    ASSERT_TRUE(stepfixtures::writeTruncated(path("good.step"), path("truncated.step")));
    writeFile(path("empty.stp"), QByteArray());
    writeFile(path("garbage.step"), "ISO-10303-21;\nHEADER;\n\x01\x02 not a model at all \xff\n");
    writeFile(path("garbage.igs"), QByteArray(4096, 'x'));

    const ProjectState before = state();
    ASSERT_EQ(before.entities, 1u);
    ASSERT_EQ(before.undoCount, 1);
    ASSERT_FALSE(before.modified);
    const int greenBefore = green(canvasOnScreen("project"));
    ASSERT_GT(greenBefore, 100) << "the line is on screen";

    for (const QString& name : {QStringLiteral("truncated.step"), QStringLiteral("empty.stp"),
                                QStringLiteral("garbage.step"), QStringLiteral("garbage.igs")}) {
        PromptLog prompts;
        EXPECT_FALSE(window.openFileByPath(path(name))) << name.toStdString();
        ASSERT_EQ(prompts.requests.size(), 1u) << name.toStdString();
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Critical);
        EXPECT_EQ(prompts.requests[0].title, "Import Error");
        EXPECT_EQ(prompts.requests[0].text, "Failed to import STEP/IGES file:\n" + path(name));
        EXPECT_TRUE(state() == before) << name.toStdString() << ": " << window.windowTitle().toStdString();
        EXPECT_TRUE(geom::areEntitiesEqual(canvas()->getEntities().front(), line)) << name.toStdString();
    }
    EXPECT_EQ(green(canvasOnScreen("after_failures")), greenBefore) << "the drawing is still shown as it was";

    PromptLog prompts;
    EXPECT_TRUE(window.openFileByPath(path("good.step")));
    EXPECT_TRUE(prompts.requests.empty()) << prompts.titles().join(", ").toStdString();
    EXPECT_TRUE(canvas()->getEntities().empty());
    EXPECT_EQ(canvas()->getImportedSolids().size(), 1u);
    EXPECT_TRUE(canvas()->getCamOperations().empty());
    EXPECT_TRUE(window.currentProjectPath().isEmpty());
    EXPECT_TRUE(window.windowTitle().endsWith(" [Untitled]*")) << window.windowTitle().toStdString();
    EXPECT_FALSE(canvas()->canUndo()) << "the new model starts its own history";
    const QImage opened = canvasOnScreen("opened");
    EXPECT_EQ(green(opened), 0) << "the old drawing is gone from the screen";
    // The fitted cube covers the middle of the view in its grey.
    const QRgb middle = opened.pixel(opened.width() / 2, opened.height() / 2);
    EXPECT_TRUE(std::abs(qRed(middle) - qBlue(middle)) < 20 && qRed(middle) > 120)
        << std::hex << middle;
    EXPECT_EQ(readAll(path("job.zorpa")), saved);
}

// A model refused as too large shows its one refusal, a Cancel shows
// nothing more: the window adds no failure box to what the user already
// has, and the project stays as it was.
TEST_F(StepOpenOnScreen, ARefusedOrCancelledOpenShowsNoSecondBox)
{
    canvas()->pushUndoState();
    canvas()->addEntity(geom::Line(geom::Point(-200, -150, 0), geom::Point(200, 150, 0)));
    {
        PromptLog prompts;
        prompts.choosePath(path("job.zorpa"));
        ASSERT_TRUE(window.onSaveProjectAs());
    }
    ASSERT_TRUE(stepfixtures::writeStep(path("cube.step"), stepfixtures::cube(0, 0, 0, 40)));
    const ProjectState before = state();

    {
        PromptLog prompts;
        canvas::setTriangleEstimateOverride(21e6);
        EXPECT_FALSE(window.openFileByPath(path("cube.step")));
        canvas::setTriangleEstimateOverride(0.0);
        ASSERT_EQ(prompts.requests.size(), 1u) << prompts.titles().join(", ").toStdString();
        EXPECT_TRUE(prompts.requests[0].text.startsWith("This model is too large to display"));
        EXPECT_TRUE(state() == before);
    }

    // The read waits on its thread until the progress dialog's Cancel.
    std::atomic<bool> cancelled{false};
    canvas::setReadStartHook([&cancelled] {
        while (!cancelled.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QTimer::singleShot(50, [&] {
        if (auto* dialog = window.findChild<QProgressDialog*>())
            if (auto* cancel = dialog->findChild<QPushButton*>())
                cancel->click();
        cancelled.store(true);
    });
    PromptLog prompts;
    EXPECT_FALSE(window.openFileByPath(path("cube.step")));
    canvas::setReadStartHook({});
    EXPECT_TRUE(prompts.requests.empty()) << prompts.titles().join(", ").toStdString();
    EXPECT_TRUE(state() == before);
}

// File > Import STEP/IGES... of a body with round faces: it is shown from
// the mesh the import made on its reading thread; showing it, and showing
// it again after undo and redo, meshes nothing more.
TEST_F(StepOpenOnScreen, AnImportedBodyIsShownFromTheMeshTheImportMade)
{
    const QString file = path("ring.step");
    // A bored ring: the view's own sampling, a degree a step, would mesh its
    // round faces again with hundreds of nodes a circle.
    const TopoDS_Shape boredRing =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -20), gp::DZ()), 10, 20).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -21), gp::DZ()), 4, 22).Shape())
            .Shape();
    ASSERT_TRUE(stepfixtures::writeStep(file, boredRing));
    QAction* import = road::menuAction(window.menuBar(), {"File", "Import STEP/IGES..."});
    ASSERT_NE(import, nullptr);
    {
        PromptLog prompts;
        prompts.choosePath(file);
        import->trigger();
        EXPECT_EQ(prompts.requests.size(), 1u) << prompts.titles().join(", ").toStdString();
    }
    CanvasWidget* canvas = this->canvas();
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    const TopoDS_Shape body = canvas->getImportedSolids()[0].shape;
    ASSERT_TRUE(canvas->getAISContext()->IsDisplayed(canvas->getImportedSolids()[0].aisShape));

    // The same shape meshed once at the display values, as the import does.
    const TopoDS_Shape reference = BRepBuilderAPI_Copy(body, true, false).Shape();
    canvas::meshForDisplay(reference);
    EXPECT_EQ(facemeshes::nodeCounts(body), facemeshes::nodeCounts(reference));

    const auto shownWith = facemeshes::meshes(body);
    canvas->undo();
    ASSERT_TRUE(canvas->getImportedSolids().empty());
    canvas->redo();
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_TRUE(facemeshes::meshes(canvas->getImportedSolids()[0].shape) == shownWith)
        << "shown again without meshing";

    // Seen from above, the ring's grey lies between bore and rim, the bore
    // shows the background.
    const QImage shown = canvasOnScreen("ring");
    auto pixelAt = [&](double x, double y) {
        Standard_Integer px = 0;
        Standard_Integer py = 0;
        canvas->getAISView()->Convert(x, y, 0.0, px, py);
        return shown.pixel(px, py);
    };
    const QRgb onRing = pixelAt(5, 5);
    const QRgb bore = pixelAt(1.5, 1.5);
    EXPECT_TRUE(qRed(onRing) > 120 && std::abs(qRed(onRing) - qBlue(onRing)) < 30) << std::hex << onRing;
    EXPECT_LT(qRed(bore), 110) << std::hex << bore;
}
