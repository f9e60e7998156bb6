// File > Import STEP/IGES... of a body with round faces, on a real display:
// the body is shown from the mesh the import made on its reading thread;
// showing it, and showing it again after undo and redo, meshes nothing more.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"
#include "tests/app/contourroad.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"
#include "tests/canvas/stepfixtures.h"

namespace {

using apptest::PromptLog;

// A bored ring: the view's own sampling, a degree a step, would mesh its
// round faces again with hundreds of nodes a circle.
TopoDS_Shape boredRing()
{
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -20), gp::DZ()), 10, 20).Shape(),
                           BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -21), gp::DZ()), 4, 22).Shape())
        .Shape();
}

std::vector<Handle(Poly_Triangulation)> faceMeshes(const TopoDS_Shape& shape)
{
    std::vector<Handle(Poly_Triangulation)> meshes;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        meshes.push_back(BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location));
    }
    return meshes;
}

std::vector<int> nodeCounts(const TopoDS_Shape& shape)
{
    std::vector<int> counts;
    for (const Handle(Poly_Triangulation)& mesh : faceMeshes(shape))
        counts.push_back(mesh.IsNull() ? 0 : mesh->NbNodes());
    return counts;
}

class StepImportMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(apptest::showWithView(window));
    }

    QImage canvasOnScreen(const QString& name)
    {
        CanvasWidget* canvas = window.canvas();
        canvas->zoomToFit();
        QTest::qWait(300);
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = screen.copy(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
        shown.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/step_import_" + name + ".png");
#endif
        return shown;
    }

    QTemporaryDir folder;
    MainWindow window;
};

} // namespace

TEST_F(StepImportMesh, TheBodyIsShownFromTheMeshTheImportMade)
{
    const QString file = folder.filePath("ring.step");
    ASSERT_TRUE(stepfixtures::writeStep(file, boredRing()));
    QAction* import = road::menuAction(window.menuBar(), {"File", "Import STEP/IGES..."});
    ASSERT_NE(import, nullptr);
    {
        PromptLog prompts;
        prompts.choosePath(file);
        import->trigger();
        EXPECT_EQ(prompts.requests.size(), 1u) << prompts.titles().join(", ").toStdString();
    }
    CanvasWidget* canvas = window.canvas();
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    const TopoDS_Shape body = canvas->getImportedSolids()[0].shape;
    ASSERT_TRUE(canvas->getAISContext()->IsDisplayed(canvas->getImportedSolids()[0].aisShape));

    // The same shape meshed once at the display values, as the import does.
    const TopoDS_Shape reference = BRepBuilderAPI_Copy(body, true, false).Shape();
    canvas::meshForDisplay(reference);
    EXPECT_EQ(nodeCounts(body), nodeCounts(reference));

    const std::vector<Handle(Poly_Triangulation)> shownWith = faceMeshes(body);
    canvas->undo();
    ASSERT_TRUE(canvas->getImportedSolids().empty());
    canvas->redo();
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_TRUE(faceMeshes(canvas->getImportedSolids()[0].shape) == shownWith) << "shown again without meshing";

    // Seen from above, the ring's grey lies between bore and rim, the bore
    // shows the background.
    const QImage shown = canvasOnScreen("ring");
    auto pixelAt = [&](double x, double y) {
        Standard_Integer px = 0;
        Standard_Integer py = 0;
        canvas->getAISView()->Convert(x, y, 0.0, px, py);
        return shown.pixel(px, py);
    };
    const QRgb ring = pixelAt(5, 5);
    const QRgb bore = pixelAt(1.5, 1.5);
    EXPECT_TRUE(qRed(ring) > 120 && std::abs(qRed(ring) - qBlue(ring)) < 30) << std::hex << ring;
    EXPECT_LT(qRed(bore), 110) << std::hex << bore;
}
