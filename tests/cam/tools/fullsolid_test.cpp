// Full Solid on a model of two bodies, through the face tools and the cavity
// mill on a canvas without a 3D view: what each tool takes as its target,
// what a saved project gives back, and what a regeneration after reopening
// makes of it.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <BRepBuilderAPI_Transform.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Trsf.hxx>

#include "cam/panels/toolpathworker.h"
#include "cam/tools/cavitymilltool.h"
#include "cam/tools/contourareatool.h"
#include "cam/tools/restmilltool.h"
#include "cam/tools/zleveltool.h"
#include "document/document.h"
#include "tests/cam/tools/cam3dtoolfixture.h"

namespace {

using namespace cam3dtest;

// Places two bodies side by side at different heights and checks that Full Solid in the cavity
// mill, rest mill, Z level and contour area tools takes in both. The shapes in an operation's
// target are counted, and feed moves are sorted by X to show that each body was really machined.
// One test also saves the project, loads it into a second document, regenerates there and compares
// the moves one by one with the originals, so the saved target must be complete.
TopoDS_Shape moved(const TopoDS_Shape& shape, double dx, double dz)
{
    gp_Trsf move;
    move.SetTranslation(gp_Vec(dx, 0, dz));
    return BRepBuilderAPI_Transform(shape, move, Standard_True).Shape();
}

// The explorer descends into compounds, so one target shape holding both bodies counts 2, while a
// target narrowed to a single body counts 1.
int solidCount(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next())
        ++count;
    return count;
}

// Feed moves over each body's footprint: the pocket block spans X 0..60,
// the boss X 80..140.
struct Sides {
    int first = 0;
    int second = 0;
};

Sides feedsBySide(const cam::Operation& op)
{
    Sides sides;
    for (const cam::ToolpathMove& move : op.toolpath) {
        if (move.rapid)
            continue;
        // X 70 is the middle of the gap between 60 and 80, which leaves 10 mm on either side for
        // cutter centres that run outside a body's footprint. Rapids are left out because they may
        // cross from one body to the other without cutting.
        if (move.position.x < 70.0)
            ++sides.first;
        else
            ++sides.second;
    }
    return sides;
}

class FullSolidTest : public Cam3DToolTest {
protected:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        endMill10 = addCutter(cam::ToolType::EndMill, "End Mill D10 4F", 10);
        // The boss stands 5 mm higher, so a top taken from the first body alone shows.
        addBody(cam3dparts::pocketBlock());
        addBody(moved(cam3dparts::boss(), 80, 5));
        // This is a copy of the canvas's workpiece, as is the stock taken from it. Both have to be
        // written back, stock first and then workpiece, or the settings below have no effect.
        cam::WorkpieceManager workpiece = canvas.getWorkpiece();
        cam::Stock stock = workpiece.getStock();
        stock.method = 0;
        // The stock runs in X from -2 to 142, 2 mm beyond the bodies at 0 and 140, and in Z from
        // -20 to 5, the top of the raised boss.
        stock.xOrigin = -2;
        stock.yOrigin = -2;
        stock.xLength = 144;
        stock.yLength = 44;
        stock.zOrigin = -20;
        stock.zLength = 25;
        workpiece.setStock(stock);
        canvas.setWorkpiece(workpiece);
    }

    // Reports a wrong tool only as a non-fatal failure, because a gtest ASSERT cannot be used in a
    // function that returns a value. Callers therefore assert the pointer again before using it.
    template <typename Tool>
    Tool* start(ToolType type)
    {
        canvas.setTool(type);
        Tool* tool = active<Tool>();
        EXPECT_NE(tool, nullptr);
        return tool;
    }

    // The operations regenerated as the toolpath manager's Regen runs them.
    static std::vector<std::shared_ptr<cam::Operation>> regenerated(core::CadCamDocument& document)
    {
        const cam::WorkpieceManager& workpiece = document.getWorkpiece();
        cam::ToolpathWorker worker(document.getOperations(), workpiece.getStock(), workpiece.getCheckShapes());
        worker.setOperationHistory(document.getOperations());
        worker.setCavityWorkpiece(workpiece.getStock(), workpiece.getBlankShape());
        // The log is attached before the run so that it catches every message and result; runHere
        // has finished when it returns, so the results can be read at once.
        panels_test::SignalLog log(worker);
        worker.runHere();
        for (const QString& message : log.messages)
            EXPECT_EQ(message, "");
        return log.results;
    }

    // Compares positions with == and no tolerance: a regeneration from the saved file has to
    // repeat each coordinate exactly. The size check comes first because the loop indexes both
    // lists by the length of a. A failed assertion leaves only this helper, not the calling test.
    static void expectSameMoves(const cam::Operation& a, const cam::Operation& b)
    {
        ASSERT_EQ(a.toolpath.size(), b.toolpath.size());
        for (std::size_t i = 0; i < a.toolpath.size(); ++i) {
            const geom::Point& p = a.toolpath[i].position;
            const geom::Point& q = b.toolpath[i].position;
            ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && a.toolpath[i].rapid == b.toolpath[i].rapid)
                << "move " << i;
        }
    }

    std::shared_ptr<cam::Tool> endMill10;
    QTemporaryDir dir;
};

TEST_F(FullSolidTest, CavityAndRestMillKeepBothBodiesThroughSaveReopenAndRegenerateTheSameMoves)
{
    CavityMillTool* cavityTool = start<CavityMillTool>(Tool_CavityMill);
    ASSERT_TRUE(cavityTool);
    cavityTool->onRoughFullSolid();
    const auto cavity = cavityTool->operation();
    EXPECT_EQ(solidCount(cavity->targetShape), 2);
    EXPECT_NEAR(cavity->topOfStock, 5.0, 1e-6) << "the top of the whole target";
    // From a top of 5, a depth of -25 reaches Z -20, where the stock begins. A top taken from the
    // pocket block alone would have been 0.
    EXPECT_NEAR(cavity->depth, -25.0, 1e-6);
    cavity->toolId = endMill10->id;
    cavityTool->onGenerateToolpath();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    const Sides roughed = feedsBySide(*cavity);
    EXPECT_GT(roughed.first, 0);
    EXPECT_GT(roughed.second, 0);
    // The finished tool hands back to the selection tool.
    QCoreApplication::processEvents();

    RestMillTool* restTool = start<RestMillTool>(Tool_RestMill);
    ASSERT_TRUE(restTool);
    restTool->fullSolidButton()->click();
    const auto rest = restTool->operation();
    EXPECT_EQ(solidCount(rest->targetShape), 2);
    // The test sets no cutter here: the rest mill tool has already chosen endMill6 and not the D10
    // cutter that did the roughing.
    EXPECT_EQ(rest->toolId, endMill6->id);
    restTool->onGenerateToolpath();
    for (const auto& request : requests)
        ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString();
    ASSERT_EQ(canvas.getCamOperations().size(), 2u);
    ASSERT_FALSE(rest->toolpath.empty());

    const QString file = dir.filePath("two.zorpa");
    ASSERT_TRUE(canvas.getDocument()->saveToFile(file));
    core::CadCamDocument reopened;
    ASSERT_TRUE(reopened.loadFromFile(file));
    ASSERT_EQ(reopened.getOperations().size(), 2u);
    // Operations come back in the order in which they were added, roughing first. The casts also
    // prove that each one was restored as its own type.
    const auto* cavityBack = dynamic_cast<const cam::CavityMillOperation*>(reopened.getOperations()[0].get());
    const auto* restBack = dynamic_cast<const cam::RestMillOperation*>(reopened.getOperations()[1].get());
    ASSERT_TRUE(cavityBack && restBack);
    EXPECT_EQ(solidCount(cavityBack->targetShape), 2);
    EXPECT_EQ(solidCount(restBack->targetShape), 2);

    const auto results = regenerated(reopened);
    ASSERT_EQ(results.size(), 2u);
    expectSameMoves(*results[0], *cavity);
    expectSameMoves(*results[1], *rest);

    // Editing the reopened roughing shows it as the Full Solid it is.
    auto edited = std::dynamic_pointer_cast<cam::CavityMillOperation>(reopened.getOperations()[0]);
    canvas.setActiveTool(new CavityMillTool(&canvas, edited));
    CavityMillTool* editTool = active<CavityMillTool>();
    ASSERT_TRUE(editTool && editTool->guidanceLabel());
    EXPECT_EQ(editTool->guidanceLabel()->text(),
              "🌐 Rough Full Solid mode active (Machines whole stock from Z Top to Bottom).");
}

TEST_F(FullSolidTest, ZLevelMachinesBothBodiesAndAPickedFaceNoLongerNarrowsIt)
{
    // Two plain blocks, the second 5 mm higher.
    canvas.clearImportedSolids();
    // The new blocks lie at X 0 to 30 and 80 to 110, still on either side of X 70, so feedsBySide
    // sorts their moves correctly.
    addBody(cam3dparts::box(0, 0, -20, 30, 40, 0));
    const TopoDS_Shape second = cam3dparts::box(80, 0, -15, 110, 40, 5);
    addBody(second);
    ZLevelTool* tool = start<ZLevelTool>(Tool_ZLevel);
    ASSERT_TRUE(tool);
    // A wall of the second block picked, then Full Solid: the whole model again.
    tool->addOrToggleFace(cam3dparts::faceThrough(second, 80, 20, 0));
    // Confirms that the pick did narrow the target to the second body; without that, the -1
    // expected after Full Solid would prove nothing.
    ASSERT_EQ(tool->operation()->targetSolidIndex, 1);
    tool->fullSolidButton()->click();
    const auto op = tool->operation();
    EXPECT_EQ(solidCount(op->targetShape), 2);
    EXPECT_EQ(op->targetSolidIndex, -1);
    op->toolId = endMill6->id;
    // The range starts at the second block's top, 5, and ends below 0, the first block's top, so
    // both blocks have walls within it.
    op->topOfStock = 5;
    op->depth = -8;
    op->stepDown = 2;
    tool->onGenerateToolpath();
    for (const auto& request : requests)
        ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    const Sides sides = feedsBySide(*op);
    EXPECT_GT(sides.first, 0) << "the pocket block's walls";
    EXPECT_GT(sides.second, 0) << "the boss's walls";
}

// Contour Area's Full Solid lists every face of both bodies as its surfaces,
// and the references it keeps name both.
TEST_F(FullSolidTest, ContourAreaListsTheFacesOfBothBodies)
{
    ContourAreaTool* tool = start<ContourAreaTool>(Tool_ContourArea);
    ASSERT_TRUE(tool);
    tool->fullSolidButton()->click();
    const cam::ContourAreaOperation& op = *tool->operation();
    const int first = cam3dparts::faceCount(canvas.getImportedSolids()[0].shape);
    const int second = cam3dparts::faceCount(canvas.getImportedSolids()[1].shape);
    ASSERT_EQ(op.selectedFaces.size(), static_cast<std::size_t>(first + second));
    ASSERT_EQ(op.selectedFaceIndices.size(), op.selectedFaces.size());
    EXPECT_EQ(op.selectedFaceIndices.front(), cam::FaceReference(0, 0));
    // Body 0's faces come first and body 1's follow, so the last reference carries body 1 and its
    // highest face index. Together with the total count, this shows that neither body was cut
    // short.
    EXPECT_EQ(op.selectedFaceIndices.back(), cam::FaceReference(1, second - 1));
}

} // namespace
