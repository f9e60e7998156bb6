// A generated Contour Area through save and reopen, with the workpiece's
// part named: current when saved, current when opened again; and one whose
// stored fingerprint no longer matches is marked and undrawn at once.
#include "tests/support/glcanvas.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <BRepPrimAPI_MakeCone.hxx>
#include <gp_Ax2.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/contourareagenerator.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "document/document.h"
#include "document/levelsmanager.h"
#include "tests/cam/generation3d/contourareafixtures.h"

namespace {

using gltest::GlCanvasTest;

// A cone lying on a tilted axis, as a STEP file brings one: reading it back
// from a saved project rebuilds its axes a bit or so away from where they
// were. The top of its side is shallow.
TopoDS_Shape tiltedCone()
{
    // gp_Dir scales the three numbers to unit length, and gp_Ax2 picks the other two axes itself
    // when given only the main one.
    const gp_Ax2 frame(gp_Pnt(40, 30, 10), gp_Dir(std::sin(0.37), std::cos(0.91), 0.21));
    return BRepPrimAPI_MakeCone(frame, 8.0, 3.0, 10.0).Shape();
}

// Each test saves from one canvas in an inner scope and opens the file in a second one, so the
// operation has to come back from the file. The tool library and the levels are shared by the
// whole process and outlive both canvases, which is why they are cleared between tests.
class CanvasReopen : public GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        geom::LevelsManager::instance()->reset();
        // A fatal failure here keeps the test body from running without a folder to save in.
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        cam::ToolLibrary::instance().clearActiveTools();
        geom::LevelsManager::instance()->reset();
    }

    // The cone as the workpiece's named part, finished by a shallow Contour
    // Area on every face, saved as `file`.
    std::shared_ptr<cam::ContourAreaOperation> saveGenerated(CanvasWidget& canvas, const QString& file)
    {
        const auto tool = areatest::ballMill();
        // An operation stores only the tool's id, and an area whose tool cannot be found loses its
        // moves when checked, so the tool has to be known before the operation is.
        cam::ToolLibrary::instance().registerActiveTool(tool);
        canvas.getDocument()->addDocumentTool(tool);
        ImportedSolidBody body;
        body.shape = tiltedCone();
        body.name = "Cone";
        canvas.getDocument()->addSolid(body);
        // The workpiece is changed on a local object and then set back. Its part is the shape of
        // the document's solid 0, not the local body, and the index 0 and the name say which solid
        // it is.
        cam::WorkpieceManager workpiece = canvas.getWorkpiece();
        workpiece.setPartShape(canvas.getImportedSolids()[0].shape, 0, QStringLiteral("Cone"));
        canvas.setWorkpiece(workpiece);

        auto op = std::make_shared<cam::ContourAreaOperation>();
        op->toolId = tool->id;
        op->areaMethod = 0;
        op->areaShallowPattern = 0;
        op->stepover = 1.0;
        op->tolerance = 0.01;
        // The heights step down from 40 to 20. Tilted as it is, the cone reaches from about z 2.3
        // to 17.7, so it fits between the depth of 0 and the top of stock at 20.
        op->clearanceHeight = 40.0;
        op->retractHeight = 30.0;
        op->feedHeight = 25.0;
        op->topOfStock = 20.0;
        op->depth = 0.0;
        // A cone cut off at the top has three faces, the side and two flat ends, so these pairs of
        // solid and face cover it whole.
        for (int face = 0; face < 3; ++face)
            op->selectedFaceIndices.push_back({0, face});
        // Has to come before generating: only the indices were set above, and the target shape
        // handed to the generator is filled from them.
        cam::rebindContourAreaGeometry(*op, canvas.getImportedSolids());
        cam::ContourAreaGenerator::generate(op, tool, op->targetShape, canvas.getWorkpiece().getStock(),
                                            canvas.getWorkpiece().getCheckShapes(), {});
        canvas.addCamOperation(op);
        canvas.updateToolpathAIS();
        // The function returns a value, so a fatal assertion is not possible here; a failed save
        // is noted and the caller goes on.
        EXPECT_TRUE(canvas.saveProject(folder.filePath(file)));
        return op;
    }

    // Gives null unless there is exactly one operation and it is a Contour Area, so callers assert
    // the result before using it.
    static std::shared_ptr<cam::ContourAreaOperation> area(CanvasWidget& canvas)
    {
        const auto& ops = canvas.getCamOperations();
        return ops.size() == 1 ? std::dynamic_pointer_cast<cam::ContourAreaOperation>(ops[0]) : nullptr;
    }

    QTemporaryDir folder;
};

TEST_F(CanvasReopen, AGeneratedContourAreaKeepsItsMovesWithThePartNamed)
{
    // The moves are copied out because the first canvas is gone before the second one opens.
    std::vector<cam::ToolpathMove> moves;
    {
        CanvasWidget canvas;
        // A fatal failure inside a helper only leaves the helper; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(showWithView(canvas));
        const auto op = saveGenerated(canvas, "cone.lumora");
        ASSERT_FALSE(op->isDirty);
        ASSERT_GT(op->toolpath.size(), 20u);
        moves = op->toolpath;
    }

    CanvasWidget canvas;
    ASSERT_NO_FATAL_FAILURE(showWithView(canvas));
    ASSERT_TRUE(canvas.loadProject(folder.filePath("cone.lumora")));
    ASSERT_TRUE(canvas.getWorkpiece().hasPart());
    const auto op = area(canvas);
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(op->toolpath.size(), moves.size());
    // Selecting its row, backplotting or posting checks it again.
    canvas.validateCamOperationsGeometry();
    EXPECT_FALSE(op->isDirty);
    ASSERT_EQ(op->toolpath.size(), moves.size());
    EXPECT_FALSE(canvas.toolpathPresentations().empty());
    EXPECT_FALSE(canvas.getDocument()->isModified());
    // Hidden so that the axes can neither cover the sampled spot nor be taken for the toolpath.
    canvas.setAxesVisible(false);
    canvas.updateAxesVisibility();
    const QImage image = dump(canvas, "reopen-current");
    // One move from the middle of the path is projected to its pixel, and the image is searched
    // there for cyan.
    const cam::ToolpathMove& middle = moves[moves.size() / 2];
    EXPECT_TRUE(nearAround(image, project(canvas, middle.position.x, middle.position.y, middle.position.z), 0, 255,
                           255, 3))
        << "its feed moves drawn";

    // Saved and opened once more: a second reload moves the axes again.
    ASSERT_TRUE(canvas.saveProject(folder.filePath("again.lumora")));
    // This loads over a project that is already open; the operation must replace the old one,
    // since two would make the lookup below return null.
    ASSERT_TRUE(canvas.loadProject(folder.filePath("again.lumora")));
    ASSERT_TRUE(area(canvas));
    EXPECT_EQ(area(canvas)->toolpath.size(), moves.size());
}

TEST_F(CanvasReopen, AStaleContourAreaIsMarkedAndUndrawnAsTheProjectOpens)
{
    cam::ToolpathMove shown;
    {
        CanvasWidget canvas;
        ASSERT_NO_FATAL_FAILURE(showWithView(canvas));
        const auto op = saveGenerated(canvas, "cone.lumora");
        ASSERT_GT(op->toolpath.size(), 20u);
        // The position is remembered now, because the reopened operation will have no moves left
        // to look for.
        shown = op->toolpath[op->toolpath.size() / 2];
    }
    // The fingerprint of some other result.
    QFile file(folder.filePath("cone.lumora"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray operations = root.value("cam").toArray();
    ASSERT_EQ(operations.size(), 1);
    QJsonObject record = operations[0].toObject();
    // The replacement has the same length, so the record keeps its form and only the comparison of
    // fingerprints can fail.
    ASSERT_EQ(record.value("areaGeneratedSignature").toString().size(), 64);
    record.insert("areaGeneratedSignature", QString(64, QLatin1Char('0')));
    // Qt's JSON objects and arrays are values, so the changed record has to be put back into the
    // array and the array into the root.
    operations[0] = record;
    root.insert("cam", operations);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();

    CanvasWidget canvas;
    ASSERT_NO_FATAL_FAILURE(showWithView(canvas));
    canvas.setAxesVisible(false);
    canvas.updateAxesVisibility();
    // What the list is told last is the marked operation.
    bool lastToldDirty = false;
    // Connected before loading, because the signals sent during the load are the ones of interest;
    // each overwrites the flag, so the last one decides.
    QObject::connect(&canvas, &CanvasWidget::camOperationsLoaded, &canvas,
                     [&](const std::vector<std::shared_ptr<cam::Operation>>& ops) {
                         lastToldDirty = ops.size() == 1 && ops[0]->isDirty && ops[0]->toolpath.empty();
                     });
    // A stale operation is no reason to refuse the file: the load succeeds and only the operation
    // is marked.
    ASSERT_TRUE(canvas.loadProject(folder.filePath("cone.lumora")));
    const auto op = area(canvas);
    ASSERT_TRUE(op);
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(lastToldDirty);
    EXPECT_TRUE(canvas.toolpathPresentations().empty());
    EXPECT_FALSE(canvas.getDocument()->isModified()) << "finding it is no edit";

    const QImage image = dump(canvas, "reopen-stale");
    // A null image would hold no cyan either and let the check below pass without anything having
    // been drawn.
    ASSERT_FALSE(image.isNull());
    const QPoint at = project(canvas, shown.position.x, shown.position.y, shown.position.z);
    EXPECT_FALSE(nearAround(image, at, 0, 255, 255, 3)) << "no cyan feed move left on the view";
}

} // namespace
