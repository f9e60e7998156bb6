/*
 * Checks saving, clearing and reloading a project through the canvas, and how stored CAM
 * operations are judged against the current model. The fixture gives each test an empty folder and
 * a new canvas, and resets the shared levels around it. The validation tests add an operation
 * marked clean, change the model or the operation in place, call validateCamOperationsGeometry and
 * read the dirty flag and the toolpath. Geometry that no longer matches marks an operation but
 * leaves its moves, while a result that cannot be checked loses them.
 */
#include "canvas/canvaswidget.h"
#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "document/levelsmanager.h"
#include "tests/support/dimensioncompare.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace {

using testsupport::expectSameDimension;

// Builds an operation with one chain holding just this line, and a made-up toolpath of the given
// number of moves along x at z -1. Nothing is generated, so a test can recognise the toolpath by
// its length. The flag is cleared last, so a dirty operation later on was marked by the canvas.
std::shared_ptr<cam::ContourOperation> cleanContourOn(const geom::Line& line, int moves)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->name = QStringLiteral("Contour 1");
    geom::GeometryChain chain;
    geom::ChainElement element;
    element.entity = line;
    chain.elements.push_back(element);
    op->chains.push_back(chain);
    for (int i = 0; i < moves; ++i) {
        cam::ToolpathMove move;
        move.position = cam::MovePoint(i, 0, -1);
        op->toolpath.push_back(move);
    }
    op->isDirty = false;
    return op;
}

// BRepGProp reports the volume as a mass of unit density, so a box of 10 by 10 by 10 gives 1000.
double volume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

class CanvasProject : public ::testing::Test {
protected:
    // The levels manager is a single object for the whole process, so levels left by one test
    // would otherwise be counted in the next.
    void SetUp() override { geom::LevelsManager::instance()->reset(); }
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    // Declared after the folder, so the canvas is destroyed first and the files go last.
    CanvasWidget canvas;
};

TEST_F(CanvasProject, SaveClearAndLoadGiveTheSameProjectBack)
{
    const geom::Line line(geom::Point(0, 0, 0), geom::Point(10, 0, 0));
    const geom::Arc arc(geom::Point(20, 0, 0), 5.0, 0.0, 1.5, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    // Every field away from its default.
    geom::Dimension dimension(geom::Horizontal, geom::Point(0, -5, 1), geom::Point(10, -5, 1.5),
                              geom::Point(5, -12, 2), 10.0, "L = 10");
    dimension.plane = "3D";
    dimension.datumPoint = geom::Point(1, 2, 3);
    dimension.leaderDogleg = geom::Point(6, -13, 2);
    dimension.hasRelativeCoordinates = true;
    dimension.secondaryValue = 2.5;
    dimension.chamferDistance = 1.25;
    dimension.chamferAngle = 30.0;
    dimension.isDiameterSymmetric = true;
    dimension.symmetryAxisVertical = true;
    dimension.textHeight = 12.0;
    dimension.arrowSize = 3.5;
    dimension.lineThickness = 0.8;
    dimension.displayAsDiameter = true;
    dimension.decimalPlaces = 3;
    canvas.addModelEntity(line);
    canvas.addModelEntity(arc);
    canvas.addModelEntity(dimension);
    // Added entities go to the active level; this one is moved to another.
    geom::LevelsManager::instance()->addLevel(4, "Dimensions");
    std::get<geom::Dimension>(canvas.getEntities()[2]).level = 4;
    // Adding the dimension and moving it changed its level, so the expected value is read back
    // from the canvas before saving.
    dimension = std::get<geom::Dimension>(canvas.getEntities()[2]);
    ImportedSolidBody box;
    box.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    box.name = "Box";
    canvas.getDocument()->addSolid(box);
    canvas.addCamOperation(cleanContourOn(line, 12));
    ASSERT_TRUE(canvas.saveProject(path("p.lumora")));

    QSignalSpy loaded(&canvas, &CanvasWidget::camOperationsLoaded);
    // Gives the history something to lose; without a step here the two checks on undo and redo
    // could pass on an empty stack.
    canvas.pushUndoState();
    canvas.clearAll();
    EXPECT_TRUE(canvas.getEntities().empty());
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_TRUE(canvas.getCamOperations().empty());
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_FALSE(canvas.canRedo());
    // Level 4 has to go with the drawing, leaving only the one level a reset starts with.
    EXPECT_EQ(geom::LevelsManager::instance()->getLevels().size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.getStock().xLength, cam::Stock().xLength);
    // The spy was attached after the operation was added, so this one signal comes from the
    // clearing.
    ASSERT_EQ(loaded.count(), 1);

    ASSERT_TRUE(canvas.loadProject(path("p.lumora")));
    ASSERT_EQ(canvas.getEntities().size(), 3u);
    EXPECT_TRUE(geom::areEntitiesEqual(canvas.getEntities()[0], line));
    EXPECT_TRUE(geom::areEntitiesEqual(canvas.getEntities()[1], arc));
    ASSERT_TRUE(std::holds_alternative<geom::Dimension>(canvas.getEntities()[2]));
    expectSameDimension(std::get<geom::Dimension>(canvas.getEntities()[2]), dimension);
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_EQ(canvas.getImportedSolids()[0].name, "Box");
    // The name alone would not show that the shape itself survived the file, so its volume is
    // measured too.
    EXPECT_NEAR(volume(canvas.getImportedSolids()[0].shape), 1000.0, 1e-6);
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    // The contour's chain holds the same line as the first entity, so the reload has no reason to
    // mark it or drop its 12 moves.
    EXPECT_FALSE(canvas.getCamOperations()[0]->isDirty);
    EXPECT_EQ(canvas.getCamOperations()[0]->toolpath.size(), 12u);
    EXPECT_FALSE(canvas.getDocument()->isModified());
}

TEST_F(CanvasProject, AFileThatIsNotAProjectChangesNothing)
{
    canvas.addModelEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    // The drawing, history, operations, stock and levels each get something away from the empty
    // state, so that a load which clears before it has read the file would show in at least one of
    // them.
    canvas.pushUndoState();
    canvas.addCamOperation(cleanContourOn(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)), 3));
    cam::Stock stock;
    stock.xLength = 42.0;
    canvas.setStock(stock);
    geom::LevelsManager::instance()->addLevel(5, "Holes");
    QFile file(path("junk.lumora"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not JSON {");
    file.close();

    // One file exists but does not parse, the other does not exist, and both must be refused
    // before anything is replaced.
    EXPECT_FALSE(canvas.loadProject(path("junk.lumora")));
    EXPECT_FALSE(canvas.loadProject(path("missing.lumora")));
    EXPECT_EQ(canvas.getEntities().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_TRUE(canvas.canUndo());
    EXPECT_DOUBLE_EQ(canvas.getStock().xLength, 42.0);
    EXPECT_EQ(geom::LevelsManager::instance()->getLevels().size(), 2u);
}

TEST_F(CanvasProject, CavityMillWithFacesAndNoChainsGetsChainsOnSync)
{
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    // The explorer's first face of the box is enough; the chains are left empty because the sync
    // has to derive them from it.
    cavity->selectedFaces.push_back(TopoDS::Face(TopExp_Explorer(box, TopAbs_FACE).Current()));
    canvas.getDocument()->addOperation(cavity);
    canvas.syncVisualsFromDocument();
    ASSERT_EQ(cavity->chains.size(), 1u);
    EXPECT_TRUE(cavity->chains[0].isClosed);
    EXPECT_EQ(cavity->chains[0].elements.size(), 16u) << "four straight edges, four lines each";
    // The flat geometry list must be filled together with the chain, to the same 16 lines.
    EXPECT_EQ(cavity->geometry.size(), 16u);
}

TEST_F(CanvasProject, MovedChainLineMarksTheOperationDirtyOnce)
{
    const geom::Line line(geom::Point(0, 0, 0), geom::Point(10, 0, 0));
    canvas.addModelEntity(line);
    auto op = cleanContourOn(line, 5);
    canvas.addCamOperation(op);
    // This first pass sets the baseline: the operation matches before the move, so the later mark
    // is due to the move alone.
    canvas.validateCamOperationsGeometry();
    EXPECT_FALSE(op->isDirty) << "the chain still matches";

    // The entity is changed through the reference, and a shift of 0.1 at one end is already too
    // much for the line to match.
    std::get<geom::Line>(canvas.getEntities()[0]).end.x = 10.1;
    QSignalSpy loaded(&canvas, &CanvasWidget::camOperationsLoaded);
    canvas.validateCamOperationsGeometry();
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->toolpath.size(), 5u) << "the toolpath stays";
    EXPECT_EQ(loaded.count(), 1);
    // The operation is already marked, so a repeated check finds nothing new and must not tell the
    // listeners again.
    canvas.validateCamOperationsGeometry();
    EXPECT_EQ(loaded.count(), 1);
}

// The scan for each element resumes after the previous match: elements
// stored against the drawing's order, or matching an entity before the last
// match, still count as matched, and one missing element still counts.
TEST_F(CanvasProject, ChainElementsMatchInAnyOrderOfTheDrawing)
{
    std::vector<geom::Line> lines;
    for (int i = 0; i < 6; ++i) {
        lines.emplace_back(geom::Point(i, 0, 0), geom::Point(i + 1, 0, 0));
        canvas.addModelEntity(lines.back());
    }
    auto op = cleanContourOn(lines[4], 3);
    // The chain now reads 4, 5, 0, 3, 1, 2, 0: it runs forward once, then has to start over from
    // the beginning, and the last 0 shows that an entity may be matched more than once.
    for (int i : {5, 0, 3, 1, 2, 0})
        op->chains[0].elements.push_back(geom::ChainElement{lines[i]});
    canvas.addCamOperation(op);
    canvas.validateCamOperationsGeometry();
    EXPECT_FALSE(op->isDirty);

    // Seven of the eight elements still match; the one at y 5 has no partner and is enough to mark
    // the operation.
    op->chains[0].elements.push_back(geom::ChainElement{geom::Line(geom::Point(0, 5, 0), geom::Point(1, 5, 0))});
    canvas.validateCamOperationsGeometry();
    EXPECT_TRUE(op->isDirty);
}

TEST_F(CanvasProject, PointItemsMatchNearCentresOrAnySolid)
{
    canvas.addModelEntity(geom::Circle(geom::Point(0, 0, 0), 3.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    auto drill = std::make_shared<cam::DrillOperation>();
    // The point is 0.15 from the circle's centre and still matches, while the 0.25 used below does
    // not, so the limit lies between the two.
    drill->geometry.push_back(geom::Point(0.15, 0, 0));
    drill->isDirty = false;
    canvas.addCamOperation(drill);
    canvas.validateCamOperationsGeometry();
    EXPECT_FALSE(drill->isDirty);

    // The case with a solid runs while the operation is still clean; the failing case marks it and
    // therefore comes last.
    drill->geometry[0] = geom::Point(0.25, 0, 0);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    canvas.getDocument()->addSolid(body);
    canvas.validateCamOperationsGeometry();
    EXPECT_FALSE(drill->isDirty) << "with a solid any point matches";
    canvas.getImportedSolids().clear();
    canvas.validateCamOperationsGeometry();
    EXPECT_TRUE(drill->isDirty);
}

TEST_F(CanvasProject, ResultsThatCannotBeTrustedAreDropped)
{
    auto area = std::make_shared<cam::ContourAreaOperation>();
    // With no such tool to be found, the stored signature has nothing to be checked against, so it
    // is cleared along with the engine version and the moves.
    area->toolId = QStringLiteral("no-such-tool");
    area->areaGeneratedSignature = QStringLiteral("abc");
    area->contourAreaEngineVersion = 6;
    area->toolpath.resize(3);
    area->isDirty = false;
    canvas.getDocument()->addOperation(area);

    auto cavity = std::make_shared<cam::CavityMillOperation>();
    // The index pair points into a document that has no solids, so the sheet cannot be found again
    // and the cavity's moves are dropped with an error message.
    cavity->protectionSheetIndices.push_back({4, 0});
    cavity->toolpath.resize(3);
    cavity->generatedToolDiameter = 6.0;
    cavity->isDirty = false;
    canvas.getDocument()->addOperation(cavity);

    canvas.validateCamOperationsGeometry();
    EXPECT_TRUE(area->toolpath.empty());
    EXPECT_TRUE(area->isDirty);
    EXPECT_TRUE(area->areaGeneratedSignature.isEmpty());
    EXPECT_EQ(area->contourAreaEngineVersion, 0);
    EXPECT_TRUE(cavity->toolpath.empty());
    EXPECT_TRUE(cavity->isDirty);
    EXPECT_DOUBLE_EQ(cavity->generatedToolDiameter, 0.0);
    EXPECT_FALSE(cavity->errorMessage.empty());
}

TEST_F(CanvasProject, AnOperationEditedInPlaceKeepsTheProjectModified)
{
    canvas.pushUndoState();
    canvas.addModelEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    canvas.addCamOperation(cleanContourOn(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)), 2));
    ASSERT_TRUE(canvas.saveProject(path("p.lumora")));
    ASSERT_FALSE(canvas.getDocument()->isModified());

    // The same shared pointers go back in, so comparing the lists would find no difference. It
    // must count as an edit all the same, because an operation may have been changed behind its
    // pointer.
    canvas.setCamOperations(canvas.getCamOperations());
    EXPECT_TRUE(canvas.getDocument()->isModified());
    // Undo and redo bring the history back to where it was at the save, which must not make the
    // document look saved again.
    canvas.undo();
    canvas.redo();
    EXPECT_TRUE(canvas.getDocument()->isModified());
}

} // namespace
