/*
 * Exercises CadCamDocument as the holder of entities, solids, operations, tools, workpiece and
 * stock, and the undo commands that act on it. Operations and the workpiece refer to solids by
 * their index in the body list, so many tests call setSolids or removeSolid and then check that
 * indices, shapes, toolpaths and stock still belong to the right body. Signal spies show which
 * changes are announced. The last tests cover the modified flag, which depends both on the undo
 * stack and on changes made past it, and the commands themselves, pushed on the stack or called
 * directly.
 */
#include "document/document.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUndoStack>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>

#include "cam/model/operations.h"
#include "document/commands.h"
#include "document/levelsmanager.h"

using core::CadCamDocument;

namespace {

ImportedSolidBody body(const TopoDS_Shape& shape, const char* name = "")
{
    ImportedSolidBody b;
    b.shape = shape;
    b.name = name;
    return b;
}

// A cube with its corner at (x, 0, 0). Two calls with equal arguments still give shapes that are
// not IsSame, so a test that wants the same body back must reuse the shape it already holds.
TopoDS_Shape box(double x, double size = 10.0)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), size, size, size).Shape();
}

// A single 5 by 5 face at height z that belongs to no solid, used as a body that cannot count as
// one.
TopoDS_Shape sheet(double z)
{
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), 0, 5, 0, 5).Face();
}

// Three bodies A, B, C with B as the part, C as check solid.
struct Abc {
    // Indices 0, 1 and 2, with 10 units of space between the cubes. Every Abc builds its own
    // shapes, so a test keeps one instance for its whole run to compare with IsSame.
    std::vector<ImportedSolidBody> bodies{body(box(0), "A"), body(box(20), "B"), body(box(40), "C")};

    // The bodies in the document, B its part and C its check solid.
    void setUp(CadCamDocument& doc) const
    {
        // The workpiece takes each body as a shape together with its index, so the indices 1 and 2
        // below have to match the list set here.
        doc.setSolids(bodies);
        cam::WorkpieceManager wp;
        wp.setPartShape(bodies[1].shape, 1, QStringLiteral("B"));
        wp.addCheckShape(bodies[2].shape, 2);
        doc.setWorkpiece(wp);
    }
};

} // namespace

TEST(Document, EntitySettersAndSignals)
{
    CadCamDocument doc;
    QSignalSpy changed(&doc, &CadCamDocument::entitiesChanged);
    QSignalSpy removed(&doc, &CadCamDocument::entityRemoved);
    QSignalSpy modified(&doc, &CadCamDocument::documentModified);
    // Indices out of range and clearing what is already empty must neither announce a change nor
    // mark the document as modified.
    doc.removeEntity(-1);
    doc.removeEntity(0);
    doc.clearEntities();
    doc.clearSolids();
    doc.clearOperations();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(doc.isModified());

    geom::Point p(1, 2, 3);
    p.selected = true;
    doc.addEntity(p);
    doc.addEntity(geom::Point(4, 5, 6));
    EXPECT_TRUE(doc.isModified());
    // Two entities were added but documentModified came once: it reports the flag turning true,
    // not each edit.
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(doc.getSelectedEntities().size(), 1u);
    doc.clearSelectedEntities();
    // Two additions and one cleared selection make three. The second clear below finds nothing
    // selected and stays silent.
    EXPECT_EQ(changed.count(), 3);
    doc.clearSelectedEntities();
    EXPECT_EQ(changed.count(), 3);
    doc.removeEntity(1);
    ASSERT_EQ(removed.count(), 1);
    // The signal carries the index the entity had before it was removed.
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(doc.getEntities().size(), 1u);
}

TEST(Document, OperationsToolsAndDetails)
{
    CadCamDocument doc;
    auto a = std::make_shared<cam::ContourOperation>();
    auto b = std::make_shared<cam::PocketOperation>();
    doc.addOperation(a);
    doc.addOperation(b);
    EXPECT_EQ(doc.getOperationById(b->id), b);
    EXPECT_FALSE(doc.removeOperation(QStringLiteral("none")));
    EXPECT_TRUE(doc.removeOperation(a->id));
    EXPECT_EQ(doc.getOperations().size(), 1u);

    auto t1 = cam::createTool(cam::ToolType::EndMill);
    t1->id = QStringLiteral("t");
    auto t2 = cam::createTool(cam::ToolType::BallMill);
    t2->id = QStringLiteral("t");
    auto other = cam::createTool(cam::ToolType::Drill);
    other->id = QStringLiteral("o");
    // A null entry in the list is kept and takes index 0, while addDocumentTool ignores a null.
    // Adding t2 replaces t1 in place because both have the id "t", so there are still three
    // entries and t2 sits at index 1.
    doc.setDocumentTools({nullptr, t1, other});
    doc.addDocumentTool(nullptr);
    doc.addDocumentTool(t2);
    ASSERT_EQ(doc.getDocumentTools().size(), 3u);
    EXPECT_EQ(doc.getDocumentTools()[1], t2);
    EXPECT_EQ(doc.getDocumentTool(QStringLiteral("t")), t2);
    EXPECT_TRUE(doc.removeDocumentTool(QStringLiteral("o")));
    EXPECT_FALSE(doc.removeDocumentTool(QStringLiteral("o")));

    doc.setModified(false);
    QJsonObject details{{"program", "O100"}};
    doc.setSetupSheetDetails(details);
    EXPECT_TRUE(doc.isModified());
    doc.setModified(false);
    // Setting details equal to those already held is no change, so the flag stays false.
    doc.setSetupSheetDetails(details);
    EXPECT_FALSE(doc.isModified());
}

TEST(Document, StockAndWorkpieceStayTogether)
{
    CadCamDocument doc;
    QSignalSpy stock(&doc, &CadCamDocument::stockChanged);
    cam::Stock s;
    s.xLength = 42.0;
    doc.setStock(s);
    EXPECT_DOUBLE_EQ(doc.getWorkpiece().getStock().xLength, 42.0);
    cam::WorkpieceManager wp;
    cam::Stock s2;
    s2.method = 2;
    wp.setStock(s2);
    doc.setWorkpiece(wp);
    EXPECT_EQ(doc.getStock().method, 2);
    // One signal for each direction: setStock also updates the workpiece, and setWorkpiece also
    // updates the document's stock.
    EXPECT_EQ(stock.count(), 2);
}

TEST(Document, ClearAllResetsEverythingAndTheLevels)
{
    CadCamDocument doc;
    // LevelsManager is a single instance shared by the whole process, so a level added here would
    // outlive this document if clearAll did not reset it.
    geom::LevelsManager::instance()->addLevel(5, "Five");
    doc.addEntity(geom::Point(1, 1, 1));
    doc.addOperation(std::make_shared<cam::DrillOperation>());
    QSignalSpy cleared(&doc, &CadCamDocument::documentCleared);
    doc.clearAll();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(doc.getEntities().empty());
    EXPECT_TRUE(doc.getOperations().empty());
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(geom::LevelsManager::instance()->getLevels().size(), 1u);
}

TEST(DocumentSolids, DeletingABodyKeepsThePartOnItsBody)
{
    CadCamDocument doc;
    Abc abc;
    abc.setUp(doc);
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->selectedFaceIndices = {{2, 1}, {1, 0}};
    cavity->targetSolidIndex = 2;
    auto area = std::make_shared<cam::ContourAreaOperation>();
    area->selectedFaceIndices = {{0, 2}};
    doc.setOperations({cavity, area});

    // With A gone, B moves from index 1 to 0 and C from 2 to 1. The first number of a face
    // reference follows the body and the second, the face, stays: {2, 1} becomes {1, 1} and {1, 0}
    // becomes {0, 0}.
    doc.setSolids({abc.bodies[1], abc.bodies[2]}); // A deleted
    const cam::WorkpieceManager& w = doc.getWorkpiece();
    EXPECT_EQ(w.getPartSolidIndices(), std::vector<int>{0});
    EXPECT_TRUE(w.getPartShape().IsSame(abc.bodies[1].shape));
    EXPECT_EQ(w.getCheckSolidIndices(), std::vector<int>{1});
    ASSERT_EQ(w.getCheckShapes().size(), 1u);
    EXPECT_TRUE(w.getCheckShapes()[0].IsSame(abc.bodies[2].shape));
    EXPECT_EQ(cavity->selectedFaceIndices, (std::vector<cam::FaceReference>{{1, 1}, {0, 0}}));
    EXPECT_EQ(cavity->targetSolidIndex, 1);
    EXPECT_EQ(cavity->selectedFaces.size(), 2u);
    EXPECT_TRUE(cavity->isDirty);
    // The area's only surface was on A: it is not turned into "every body".
    EXPECT_TRUE(area->selectedFaceIndices.empty());
    // An empty face list can also mean that no faces were ever picked. This flag tells the two
    // apart, and the null target keeps the operation from machining other bodies.
    EXPECT_TRUE(area->areaSelectionCleared);
    EXPECT_TRUE(area->targetShape.IsNull());

    // removeSolid follows the bodies too.
    doc.removeSolid(0); // B deleted
    // B was the part, so no part is left, and C moves from index 1 to 0. Of the cavity's two
    // references {0, 0} was on B and is dropped, while {1, 1} on C becomes {0, 1}.
    EXPECT_FALSE(doc.getWorkpiece().hasPart());
    EXPECT_EQ(doc.getWorkpiece().getCheckSolidIndices(), std::vector<int>{0});
    EXPECT_EQ(cavity->selectedFaceIndices, (std::vector<cam::FaceReference>{{0, 1}}));
    EXPECT_EQ(cavity->targetSolidIndex, 0);
}

// A target of every solid (no index, no face) follows the bodies that are
// left, for each type that keeps one; without a part it does not go null.
TEST(DocumentSolids, ATargetOfEverySolidFollowsTheBodiesLeft)
{
    CadCamDocument doc;
    Abc abc;
    doc.setSolids(abc.bodies);
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    auto rest = std::make_shared<cam::RestMillOperation>();
    auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
    doc.setOperations({cavity, rest, zlevel});

    doc.setSolids({abc.bodies[0], abc.bodies[2], body(sheet(12))}); // B deleted, a sheet added
    for (const TopoDS_Shape& target : {cavity->targetShape, rest->targetShape, zlevel->targetShape}) {
        std::vector<TopoDS_Shape> held;
        for (TopoDS_Iterator it(target); it.More(); it.Next())
            held.push_back(it.Value());
        // The list holds three bodies but the target holds two: the sheet has no solid and is left
        // out. The solids keep the order of the list.
        ASSERT_EQ(held.size(), 2u);
        EXPECT_TRUE(held[0].IsSame(abc.bodies[0].shape));
        EXPECT_TRUE(held[1].IsSame(abc.bodies[2].shape));
    }
}

// A deleted body takes the toolpaths of what machines it, which keep its
// name: one on picked faces is refused until picked again, one on the whole
// part (Full Solid) is left to take the part's bodies.
// Bringing the same bodies back gives every reference and the workpiece's
// roles back, except where they were changed meanwhile.
TEST(DocumentSolids, ADeletedBodyTakesWhatMachinesItAndItsReturnGivesItBack)
{
    CadCamDocument doc;
    Abc abc;
    abc.setUp(doc);
    // Gives an operation three moves and a clean state, so that a lost toolpath or a set dirty
    // flag can be seen afterwards. The parameter is auto so that the caller gets back its concrete
    // type.
    const auto generated = [](auto op) {
        op->toolpath.resize(3);
        op->isDirty = false;
        return op;
    };
    auto picked = generated(std::make_shared<cam::CavityMillOperation>());
    picked->selectedFaceIndices = {{1, 0}};
    picked->targetSolidIndex = 1;
    auto fullSolid = generated(std::make_shared<cam::CavityMillOperation>());
    fullSolid->targetSolidIndex = 1;
    auto wholeArea = generated(std::make_shared<cam::ContourAreaOperation>());
    // A cube has six faces, so this picks the whole of B face by face. It is expected to be
    // treated like Full Solid, unlike pickedArea, which holds one of the six.
    for (int face = 0; face < 6; ++face)
        wholeArea->selectedFaceIndices.emplace_back(1, face);
    auto pickedArea = generated(std::make_shared<cam::ContourAreaOperation>());
    pickedArea->selectedFaceIndices = {{1, 2}};
    // The control case: it works on A, so deleting B must leave its toolpath alone.
    auto elsewhere = generated(std::make_shared<cam::ZLevelProfileOperation>());
    elsewhere->selectedFaceIndices = {{0, 1}};
    elsewhere->targetSolidIndex = 0;
    doc.setOperations({picked, fullSolid, wholeArea, pickedArea, elsewhere});
    // Method 0 with a length that fits no body here. An automatic refit to the part would
    // overwrite the 77, so finding it again at the end shows that the stock came through the
    // deletion and the return.
    cam::Stock stock = doc.getWorkpiece().getStock();
    stock.method = 0;
    stock.xLength = 77;
    doc.getWorkpiece().setStock(stock);
    // Copies taken before the deletion, since the operations' own lists are emptied by it.
    const std::vector<std::vector<cam::FaceReference>> faces{
        picked->selectedFaceIndices, wholeArea->selectedFaceIndices, pickedArea->selectedFaceIndices};

    doc.removeSolid(1); // B
    for (const cam::Operation* op : std::initializer_list<const cam::Operation*>{picked.get(), fullSolid.get(),
                                                                                 wholeArea.get(), pickedArea.get()}) {
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
    }
    for (const cam::Operation* op : std::initializer_list<const cam::Operation*>{picked.get(), fullSolid.get(),
                                                                                 wholeArea.get(), pickedArea.get()})
        EXPECT_EQ(op->deletedBodies, std::vector<QString>{"B"});
    // The two operations with one picked face are not marked, while the one without picks and the
    // one with all six faces are.
    EXPECT_FALSE(picked->deletedFromWholePart);
    EXPECT_FALSE(pickedArea->deletedFromWholePart);
    EXPECT_TRUE(fullSolid->deletedFromWholePart);
    EXPECT_TRUE(wholeArea->deletedFromWholePart);
    EXPECT_EQ(fullSolid->targetSolidIndex, -1);
    EXPECT_TRUE(wholeArea->selectedFaceIndices.empty()) << "every face of the part at its next generation";
    // The list is empty and this flag is false, which together stand for every face. Were the flag
    // true, the operation would count as having lost its picks.
    EXPECT_FALSE(wholeArea->areaSelectionCleared);
    EXPECT_EQ(wholeArea->targetSolidIndex, -1);
    EXPECT_TRUE(elsewhere->deletedBodies.empty());
    EXPECT_EQ(elsewhere->toolpath.size(), 3u) << "it machines A";
    EXPECT_FALSE(doc.getWorkpiece().hasPart());

    // These are the very shapes from before, not new cubes of equal size, which is how a returning
    // body can be recognised.
    doc.setSolids(abc.bodies); // B back, as Undo does it
    EXPECT_EQ(picked->selectedFaceIndices, faces[0]);
    EXPECT_EQ(picked->targetSolidIndex, 1);
    EXPECT_TRUE(picked->deletedBodies.empty());
    EXPECT_TRUE(picked->targetShape.IsSame(abc.bodies[1].shape));
    EXPECT_EQ(fullSolid->targetSolidIndex, 1);
    EXPECT_TRUE(fullSolid->deletedBodies.empty());
    EXPECT_FALSE(fullSolid->deletedFromWholePart);
    EXPECT_EQ(wholeArea->selectedFaceIndices, faces[1]);
    EXPECT_EQ(pickedArea->selectedFaceIndices, faces[2]);
    EXPECT_FALSE(pickedArea->areaSelectionCleared);
    EXPECT_TRUE(pickedArea->deletedBodies.empty());
    EXPECT_EQ(doc.getWorkpiece().getPartSolidIndices(), std::vector<int>{1});
    EXPECT_TRUE(doc.getWorkpiece().getPartShape().IsSame(abc.bodies[1].shape));
    EXPECT_EQ(doc.getWorkpiece().getCheckSolidIndices(), std::vector<int>{2});
    EXPECT_EQ(doc.getWorkpiece().getStock().method, 0) << "the stock as it was set";
    EXPECT_DOUBLE_EQ(doc.getWorkpiece().getStock().xLength, 77.0);

    // Deleted again, and one of them picked anew before the undo.
    doc.removeSolid(1);
    // Stands for a user picking a face on A while B is gone. Clearing deletedBodies goes with it,
    // and the return of B must then leave this new choice alone, while pickedArea, untouched
    // meanwhile, still gets its old face back.
    picked->selectedFaceIndices = {{0, 4}};
    picked->targetSolidIndex = 0;
    picked->deletedBodies.clear();
    doc.setSolids(abc.bodies);
    EXPECT_EQ(picked->selectedFaceIndices, (std::vector<cam::FaceReference>{{0, 4}}));
    EXPECT_EQ(picked->targetSolidIndex, 0);
    EXPECT_EQ(pickedArea->selectedFaceIndices, faces[2]);
}

TEST(DocumentSolids, UnchangedOrGrowingListRevisitsNothing)
{
    CadCamDocument doc;
    Abc abc;
    doc.setSolids(abc.bodies);
    cam::WorkpieceManager wp;
    wp.setPartShape(abc.bodies[0].shape, 0, QStringLiteral("A"));
    doc.setWorkpiece(wp);
    auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
    zlevel->isDirty = false;
    doc.setOperations({zlevel});
    // The flag is reset and the spies are created after the setup, so what they show comes from
    // the one setSolids call below.
    doc.setModified(false);

    QSignalSpy ops(&doc, &CadCamDocument::operationsChanged);
    QSignalSpy stock(&doc, &CadCamDocument::stockChanged);
    QSignalSpy solids(&doc, &CadCamDocument::solidsChanged);
    std::vector<ImportedSolidBody> grown = abc.bodies;
    grown.push_back(body(box(60)));
    doc.setSolids(grown);
    // Appending a fourth body leaves the indices 0 to 2 as they were, so neither operations nor
    // stock are announced and the operation stays clean. The solids did change, which is one
    // signal and a modified document.
    EXPECT_EQ(ops.count(), 0);
    EXPECT_EQ(stock.count(), 0);
    EXPECT_EQ(solids.count(), 1);
    EXPECT_FALSE(zlevel->isDirty);
    EXPECT_TRUE(doc.isModified());
}

TEST(DocumentSolids, ReplacedPartRefitsAnAutoStockOnly)
{
    // Method 1 lets the stock follow the part, method 0 keeps it as it is.
    for (int method : {0, 1}) {
        CadCamDocument doc;
        doc.setSolids({body(box(0))});
        cam::WorkpieceManager wp;
        wp.setPartShape(doc.getSolids()[0].shape, 0, QStringLiteral("A"));
        cam::Stock s = wp.getStock();
        s.method = method;
        wp.setStock(s);
        doc.setWorkpiece(wp);
        auto flowline = std::make_shared<cam::FlowlineOperation>();
        flowline->geometry.push_back(geom::Point(0, 0, 0));
        doc.setOperations({flowline});

        // The new cube has its corner at X 5 and a side of 20. With method 1 the stock goes from
        // length 10 at origin 0 to length 20 at origin 5; with method 0 it keeps 10 and 0. The
        // part itself follows the new shape in both cases.
        doc.setSolids({body(box(5, 20))}); // moved and grown in place
        EXPECT_TRUE(doc.getWorkpiece().getPartShape().IsSame(doc.getSolids()[0].shape));
        EXPECT_DOUBLE_EQ(doc.getStock().xLength, method == 1 ? 20.0 : 10.0) << method;
        EXPECT_DOUBLE_EQ(doc.getStock().xOrigin, method == 1 ? 5.0 : 0.0) << method;
        // The flowline's geometry is held as plain entities without a reference to a body or face,
        // so it cannot be moved over to the new shape and is emptied.
        EXPECT_TRUE(flowline->geometry.empty());
        EXPECT_TRUE(flowline->isDirty);
    }
}

// The display mesh pads a curved body's box; the automatic blank is the
// exact box before, during and after a rigid move and its undo.
TEST(DocumentSolids, AnAutomaticBlankKeepsTheExactBoxThroughAMoveAndItsUndo)
{
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10, 10).Shape();
    // The mesh has to be on the shape before the document sees it, because a box taken from a
    // meshed curved body is the case under test.
    BRepMesh_IncrementalMesh(cylinder, 0.5, Standard_False, 0.5, Standard_False);
    gp_Trsf move;
    move.SetTranslation(gp_Vec(20, 0, 0));
    // Shares the cylinder's geometry and mesh but has another location, so IsSame tells the two
    // apart and the document sees a replaced body.
    const TopoDS_Shape moved = cylinder.Moved(TopLoc_Location(move)); // what a rigid Translate makes

    CadCamDocument doc;
    doc.setSolids({body(cylinder)});
    cam::WorkpieceManager wp;
    wp.setPartShape(cylinder, 0, QStringLiteral("Cylinder"));
    doc.setWorkpiece(wp);
    struct Step {
        const char* name;
        TopoDS_Shape shape;
        double xOrigin;
    };
    // The radius is 10, so the box runs from X -10 to 10 and has length 20. Moved by 20 it runs
    // from 10 to 30: the origin changes from -10 to 10 and the lengths stay.
    for (const Step& step : {Step{"part set", cylinder, -10.0}, Step{"translated", moved, 10.0},
                             Step{"undone", cylinder, -10.0}}) {
        SCOPED_TRACE(step.name);
        doc.setSolids({body(step.shape)});
        const cam::Stock& stock = doc.getWorkpiece().getStock();
        EXPECT_EQ(stock.method, 1);
        EXPECT_NEAR(stock.xLength, 20.0, 1e-9);
        EXPECT_NEAR(stock.yLength, 20.0, 1e-9);
        EXPECT_NEAR(stock.zLength, 10.0, 1e-9);
        EXPECT_NEAR(stock.xOrigin, step.xOrigin, 1e-9);
        EXPECT_NEAR(stock.yOrigin, -10.0, 1e-9);
        EXPECT_NEAR(stock.zOrigin, 0.0, 1e-9);
        EXPECT_NEAR(doc.getStock().xLength, 20.0, 1e-9);
    }
}

TEST(DocumentSolids, SolidBlankIsBoundAndProtectedSheetsTargetThePart)
{
    CadCamDocument doc;
    doc.setSolids({body(box(0)), body(sheet(12))});
    cam::WorkpieceManager wp;
    wp.setPartShape(doc.getSolids()[0].shape, 0, QStringLiteral("A"));
    // The blank is given as an index with no shape. The shape is expected to be filled in from
    // body 0 of the document's list.
    wp.setBlankSolid(TopoDS_Shape(), 0);
    doc.setWorkpiece(wp);
    auto rest = std::make_shared<cam::RestMillOperation>();
    // The picked face and the protected one are the same face of the sheet at index 1, so the
    // operation's target is expected to be the part and not the sheet.
    rest->selectedFaceIndices = {{1, 0}};
    rest->protectionSheetIndices = {{1, 0}};
    doc.setOperations({rest});

    // Handing back the same list is enough to bind the blank and the target; no body has to
    // change.
    doc.setSolids(doc.getSolids());
    EXPECT_TRUE(doc.getWorkpiece().getBlankShape().IsSame(doc.getSolids()[0].shape));
    EXPECT_TRUE(rest->targetShape.IsSame(doc.getWorkpiece().getPartShape()));
}

TEST(DocumentModified, UndoToCleanKeepsChangesMadeOutsideTheStack)
{
    CadCamDocument doc;
    const std::vector<geom::Entity> before;
    const std::vector<geom::Entity> after{geom::Point(1, 2, 3)};
    doc.setEntities(after);
    doc.pushCommand(new core::DocumentSnapshotCommand(&doc, before, {}, after, {}, nullptr, QStringLiteral("Edit")));
    // This change goes past the undo stack. Undoing the snapshot makes the stack clean, but the
    // added operation is still there, so the document must stay modified.
    doc.addOperation(std::make_shared<cam::ContourOperation>());
    doc.getUndoStack()->undo();
    EXPECT_TRUE(doc.getUndoStack()->isClean());
    EXPECT_TRUE(doc.isModified());

    // Without an outside change, undoing to clean clears the flag.
    CadCamDocument plain;
    plain.setEntities(after);
    plain.setModified(false);
    plain.pushCommand(new core::DocumentSnapshotCommand(&plain, before, {}, after, {}, nullptr, QStringLiteral("Edit")));
    EXPECT_TRUE(plain.isModified());
    plain.getUndoStack()->undo();
    EXPECT_FALSE(plain.isModified());
}

TEST(DocumentModified, HandOverAndCommandChangesDoNotCount)
{
    CadCamDocument doc;
    auto op = std::make_shared<cam::ContourOperation>();
    doc.addOperation(op);
    doc.setModified(false);

    // A drawing commit hands back what the document holds, then pushes.
    const std::vector<geom::Entity> after{geom::Point(1, 2, 3)};
    // The entities really change here, but the snapshot pushed below carries the same state as its
    // after side. The change therefore belongs to the command, and undoing it leads back to an
    // unmodified document. The other setters pass back what they were just given.
    doc.setEntities(after);
    doc.setSolids(doc.getSolids());
    doc.setStock(doc.getStock());
    doc.setOperations(doc.getOperations());
    doc.pushCommand(new core::DocumentSnapshotCommand(&doc, {}, {}, after, {}, nullptr, QStringLiteral("Scale")));
    doc.getUndoStack()->undo();
    EXPECT_FALSE(doc.isModified());

    // Operation commands change through the setters without counting.
    doc.pushCommand(new core::AddOperationCommand(&doc, std::make_shared<cam::PocketOperation>(), nullptr));
    // Pushing the command runs its redo, which adds the operation through the document; the undo
    // takes it out again, leaving the first one.
    EXPECT_EQ(doc.getOperations().size(), 2u);
    doc.getUndoStack()->undo();
    EXPECT_EQ(doc.getOperations().size(), 1u);
    EXPECT_FALSE(doc.isModified());

    // No command holds this stock, so unlike the hand-over above it counts as an outside change,
    // and undoing the later command cannot clear the flag.
    cam::Stock s;
    s.zLength = 33.0;
    doc.setStock(s);
    doc.pushCommand(new core::AddEntityCommand(&doc, geom::Point(), nullptr));
    doc.getUndoStack()->undo();
    EXPECT_TRUE(doc.isModified());
}

TEST(DocumentCommands, SnapshotSkipsItsFirstRedo)
{
    CadCamDocument doc;
    int calls = 0;
    const std::vector<geom::Entity> before{geom::Point(1, 0, 0)};
    const std::vector<geom::Entity> after{geom::Point(2, 0, 0), geom::Point(3, 0, 0)};
    const std::vector<ImportedSolidBody> solids{body(box(0))};
    doc.setEntities(after);
    // The snapshot is expected to describe a state the document already has. The solid is put in
    // its after side but deliberately not in the document, so the empty solids list after the push
    // proves that the first redo applied nothing. The second redo does apply it, and then the
    // solid appears.
    doc.pushCommand(new core::DocumentSnapshotCommand(
        &doc, before, {}, after, solids, [&calls] { ++calls; }, QStringLiteral("Import DXF drawing")));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(doc.getEntities().size(), 2u);
    EXPECT_TRUE(doc.getSolids().empty());
    doc.getUndoStack()->undo();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doc.getEntities().size(), 1u);
    doc.getUndoStack()->redo();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(doc.getEntities().size(), 2u);
    EXPECT_EQ(doc.getSolids().size(), 1u);
    EXPECT_EQ(doc.getUndoStack()->text(0), "Import DXF drawing");

    // Without a document or a callback, undo and redo have nothing to act on and simply have to
    // return.
    core::DocumentSnapshotCommand orphan(nullptr, before, {}, after, {}, nullptr, QString());
    orphan.undo();
    orphan.redo();
}

TEST(DocumentCommands, EntityAndOperationCommands)
{
    CadCamDocument doc;
    int calls = 0;
    auto count = [&calls] { ++calls; };
    core::AddEntityCommand add(&doc, geom::Point(1, 1, 1), count);
    // An undo before the first redo has no entity to take out, so it must not run the callback
    // either.
    add.undo();
    EXPECT_EQ(calls, 0);
    add.redo();
    EXPECT_EQ(doc.getEntities().size(), 1u);
    add.undo();
    EXPECT_TRUE(doc.getEntities().empty());

    core::RemoveEntityCommand past(&doc, 0, count);
    past.redo(); // nothing to remove, callback still runs
    calls = 0;
    past.undo();
    ASSERT_EQ(doc.getEntities().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<geom::Point>(doc.getEntities()[0]));
    EXPECT_EQ(calls, 1);

    // Added first, with a second operation behind it, so that the undo below can show it returning
    // to index 0 instead of to the end.
    auto op = std::make_shared<cam::FacingOperation>();
    doc.addOperation(op);
    doc.addOperation(std::make_shared<cam::PocketOperation>());
    core::RemoveOperationCommand remove(&doc, op->id, count);
    remove.redo();
    EXPECT_EQ(doc.getOperations().size(), 1u);
    remove.undo();
    ASSERT_EQ(doc.getOperations().size(), 2u);
    EXPECT_EQ(doc.getOperations()[0], op);

    // An unknown id removes nothing, and redo and undo together run the callback once.
    core::RemoveOperationCommand none(&doc, QStringLiteral("nope"), count);
    calls = 0;
    none.redo();
    none.undo();
    EXPECT_EQ(calls, 1);
    // The commands were called directly and never pushed, so the document's own stack is still
    // empty.
    EXPECT_EQ(doc.getUndoStack()->count(), 0);
    EXPECT_EQ(add.text(), "Add Geometry");
    EXPECT_EQ(remove.text(), "Delete Toolpath Operation");
}
