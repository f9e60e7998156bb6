// The flowcut tool of this release: a notice on each activation and no
// change to any operation.
#include "cam/tools/flowcuttool.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "cam/model/testrelease.h"
#include "cam/tools/operationtools.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tools/sketch/selecttool.h"

namespace {

using namespace cam3dtest;

// Takes the flowcut tool through both of its entrances, activation on the canvas and the factory
// entry that reopens a stored operation, and then pushes keys, clicks and direct calls at it.
// Either way one notice is recorded for each activation, and neither the canvas's operation list
// nor the operation handed in may change. The fixture adds nothing of its own; both tests read the
// canvas and the recorded prompter requests of Cam3DToolTest.
class FlowcutToolTest : public Cam3DToolTest {};

TEST_F(FlowcutToolTest, EachActivationShowsTheNoticeAndNothingElseHappens)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    const TopoDS_Face sheet = cam3dparts::bossTop(boss);
    // The bare face goes in as a second body beside the solid, so the null target below cannot be
    // put down to an empty model.
    addBody(sheet);
    for (int round = 1; round <= 2; ++round) {
        canvas.setTool(Tool_Flowcut);
        FlowcutTool* tool = active<FlowcutTool>();
        ASSERT_TRUE(tool);
        // The requests are not cleared between rounds, so the expected total equals the round: 1,
        // then 2. A notice shown only once would fail in round 2.
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(round));
        EXPECT_EQ(requests.back().kind, ui::Prompter::Kind::Information);
        EXPECT_EQ(requests.back().title, "Flowcut - Under development");
        EXPECT_EQ(requests.back().text, cam::testReleaseUnavailableMessage());
        EXPECT_EQ(tool->guidanceDialog(), nullptr);
        EXPECT_TRUE(tool->targetSolid().IsNull()) << "no target detection";
        EXPECT_EQ(tool->solidSelectionModes(), std::vector<int>{0});

        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        tool->keyPressEvent(&enter);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        tool->onOpenParameters();
        EXPECT_EQ(tool->operationDialog(), nullptr);
        EXPECT_EQ(requests.size(), static_cast<std::size_t>(round)) << "Enter and clicks say nothing";
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), tool) << "the tool stays until Escape";

        QTest::keyClick(&canvas, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_NE(active<SelectTool>(), nullptr);
    }
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

TEST_F(FlowcutToolTest, EditingALoadedOperationLeavesItAndItsToolpathAlone)
{
    const TopoDS_Shape sheet = cam3dparts::bossTop(cam3dparts::boss());
    addBody(sheet);
    auto op = std::make_shared<cam::FlowcutOperation>();
    // Each field gets a recognisable value, so that clearing, a dirty mark or a fresh face lookup
    // would show in the checks at the end.
    op->toolpath.resize(5);
    op->isDirty = false;
    op->depth = -3;
    op->selectedFaceIndices = {{4, 2}};
    const cam::OperationToolEntry entry = cam::operationTool(cam::OperationType::Flowcut);
    ASSERT_TRUE(entry.make);
    std::unique_ptr<ToolBase> made = entry.make(&canvas, op);
    auto* tool = dynamic_cast<FlowcutTool*>(made.get());
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->isEditing());
    // release() gives up the unique_ptr's hold as the canvas receives the tool; the raw pointer
    // taken earlier serves for the calls below.
    canvas.setActiveTool(made.release());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Flowcut - Under development");

    // Even a press over the sheet body, which whole-body picking would
    // report as a face, changes nothing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 300), QPointF(400, 300), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    tool->mousePressEvent(geom::Point(0, 0, 0), &press);
    entry.rechain(*tool);
    tool->onGenerateToolpath();
    EXPECT_EQ(op->toolpath.size(), 5u);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(op->depth, -3);
    EXPECT_EQ(op->selectedFaceIndices, (std::vector<cam::FaceReference>{{4, 2}}));
    EXPECT_TRUE(op->selectedFaces.empty());
}

} // namespace
