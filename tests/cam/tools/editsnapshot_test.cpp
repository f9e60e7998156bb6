// Editing a generated operation with its face tool, on a canvas without a
// 3D view: the parameters written and a cutter chosen, a refused run, then
// the edit left by Cancel or Escape. The stored operation is the one it was.
#include "cam/tools/editsnapshot.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <stdexcept>

#include "cam/tools/cavitymilltool.h"
#include "cam/tools/contourareatool.h"
#include "cam/tools/flowlinetool.h"
#include "cam/tools/operationtools.h"
#include "cam/tools/restmilltool.h"
#include "cam/tools/zleveltool.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tests/support/toolpathmoves.h"
#include "tools/sketch/selecttool.h"

namespace {

using namespace cam3dtest;

// Checks that an edit which is refused and then abandoned leaves a stored operation unchanged, and
// that a released snapshot restores nothing. Unlike the contour tool's edits, these write straight
// into the stored object, so its old values must be put back on leaving. The first test runs five
// kinds of operation through both exits: it opens the kind's tool, changes the operation, makes
// the run throw and then leaves. The second uses EditSnapshot directly, where the order hold,
// edit, then release or destruction decides which values remain.
class EditSnapshotTest : public Cam3DToolTest {
protected:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        ballMill6 = addCutter(cam::ToolType::BallMill, "Ball Mill D6 R3 2F", 6);
        endMill1 = addCutter(cam::ToolType::EndMill, "End Mill D1 2F", 1);
    }

    void TearDown() override
    {
        // The generation hook is global. A failed assertion can leave a test while the throwing
        // hook is still set, so it is cleared here too, before the base fixture is taken down.
        cam::setBackgroundGenerationHook({});
        Cam3DToolTest::TearDown();
    }

    // A generated operation on the body's face: its cutter, moves and name.
    template <typename Op>
    std::shared_ptr<Op> generated(const TopoDS_Face& face, const std::shared_ptr<cam::Tool>& cutter)
    {
        auto op = std::make_shared<Op>();
        op->name = "Stored";
        op->toolId = cutter->id;
        op->topOfStock = 0;
        op->depth = -10;
        // A face is stored as a reference into the canvas's bodies, so its body must have been
        // added before this call.
        op->selectedFaceIndices = cam::faceReferences({face}, canvas.getImportedSolids());
        // Three handwritten moves stand for a finished toolpath. No generator is run, and the
        // count of three is what the test looks for after the edit is dropped.
        op->toolpath = {testsupport::rapid(10, 10, 5), testsupport::feed(10, 10, -5), testsupport::feed(20, 10, -5)};
        op->isDirty = false;
        canvas.addCamOperation(op);
        return op;
    }

    std::shared_ptr<cam::Tool> ballMill6;
    // The cutter that edits switch to. No stored operation starts with it, so a toolId that was
    // not restored is noticed.
    std::shared_ptr<cam::Tool> endMill1;
};

TEST_F(EditSnapshotTest, CancelOrEscapeAfterARefusedEditLeavesTheOperationAsItWas)
{
    const TopoDS_Shape block = cam3dparts::pocketBlock();
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(block);
    addBody(boss);
    const TopoDS_Face floor = cam3dparts::pocketFloor(block);
    const TopoDS_Face bossTop = cam3dparts::faceThrough(boss, 30, 20, 0);
    const TopoDS_Face wall = cam3dparts::faceThrough(boss, 15, 20, -5);

    // The makers capture the shapes by reference and run once in each round, so every case begins
    // with a fresh operation. Solid index 0 is the block and 1 is the boss, following the order of
    // the addBody calls above.
    const struct {
        const char* name;
        std::function<std::shared_ptr<cam::Operation>()> make;
    } kinds[] = {
        {"rest mill",
         [&] {
             auto op = generated<cam::RestMillOperation>(floor, endMill6);
             op->targetShape = block;
             op->targetSolidIndex = 0;
             return op;
         }},
        {"cavity mill",
         [&] {
             auto op = generated<cam::CavityMillOperation>(floor, endMill6);
             op->targetShape = block;
             op->targetSolidIndex = 0;
             return op;
         }},
        {"z-level", [&] { return generated<cam::ZLevelProfileOperation>(wall, endMill6); }},
        {"contour area",
         [&] {
             auto op = generated<cam::ContourAreaOperation>(bossTop, ballMill6);
             op->targetSolidIndex = 1;
             op->areaSteepStepdown = 0.5;
             return op;
         }},
        {"flowline", [&] { return generated<cam::FlowlineOperation>(bossTop, ballMill6); }},
    };
    for (const bool escape : {false, true}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (escape ? ", Escape" : ", Cancel"));
            const std::shared_ptr<cam::Operation> op = kind.make();
            const QString toolId = op->toolId;

            // Edit Operation: the operation's own tool on it, its parameters shown.
            std::unique_ptr<ToolBase> made = cam::operationTool(op->type).make(&canvas, op);
            ASSERT_TRUE(made);
            ToolBase* tool = made.get();
            // The canvas takes the tool over here, so the raw pointer is saved first for the casts
            // below.
            canvas.setActiveTool(made.release());
            // onOpenParameters is reached through three separate classes, so the tool is tried as
            // each of them in turn.
            if (auto* face = dynamic_cast<CAM3DToolBase*>(tool))
                face->onOpenParameters();
            else if (auto* cavity = dynamic_cast<CavityMillTool*>(tool))
                cavity->onOpenParameters();
            else if (auto* flowline = dynamic_cast<FlowlineTool*>(tool))
                flowline->onOpenParameters();
            // The canvas can have more than one of these dialogs as children, so the visible one
            // is taken. The guarded pointer shows whether it survives the refused run.
            QPointer<cam::CamOperationDialog> dialog;
            for (cam::CamOperationDialog* shown : canvas.findChildren<cam::CamOperationDialog*>())
                if (shown->isVisible())
                    dialog = shown;
            ASSERT_TRUE(dialog);

            // What the dialog writes: another cutter and values; the run is refused.
            op->toolId = endMill1->id;
            op->name = "Edited";
            if (auto* area = dynamic_cast<cam::ContourAreaOperation*>(op.get()))
                area->areaSteepStepdown = 0.1;
            // The hook throws in place of a real generation, and its text is expected to come back
            // as the message of the prompt.
            cam::setBackgroundGenerationHook([](int, const QString&) { throw std::runtime_error("Refused."); });
            // Requests pile up over the ten rounds, so the check is for one more than before, not
            // for a fixed total.
            const std::size_t before = requests.size();
            dialog->hide();
            emit dialog->generateToolpathRequested();
            cam::setBackgroundGenerationHook({});
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back().text.toStdString(), "Refused.");
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible()) << "the parameters come back after the refusal";

            if (escape) {
                canvas.setFocus();
                QTest::keyClick(&canvas, Qt::Key_Escape);
            } else {
                dialog->reject();
            }
            // Work queued by leaving is run before the tool is replaced, and once more afterwards,
            // so the checks see the final state.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            canvas.setTool(Tool_Select);
            QCoreApplication::processEvents();

            // Operations from earlier rounds stay on the canvas, so the current one is the last in
            // the list.
            ASSERT_EQ(canvas.getCamOperations().back(), op) << "the same object, in its place";
            EXPECT_EQ(op->name.toStdString(), "Stored");
            EXPECT_EQ(op->toolId.toStdString(), toolId.toStdString());
            EXPECT_EQ(op->toolpath.size(), 3u);
            EXPECT_FALSE(op->isDirty);
            if (auto* area = dynamic_cast<cam::ContourAreaOperation*>(op.get())) {
                EXPECT_DOUBLE_EQ(area->areaSteepStepdown, 0.5);
            }
            if (auto* rest = dynamic_cast<cam::RestMillOperation*>(op.get())) {
                EXPECT_TRUE(rest->errorMessage.empty());
            }
        }
    }
}

// A successful edit keeps what it made: nothing is put back afterwards.
TEST_F(EditSnapshotTest, AReleasedSnapshotPutsNothingBack)
{
    auto op = std::make_shared<cam::ZLevelProfileOperation>();
    op->name = "Stored";
    canvas.addCamOperation(op);
    {
        cam::EditSnapshot snapshot;
        snapshot.hold(&canvas, op);
        op->name = "Edited";
        snapshot.release();
        // After the release nothing is held, so restore() reports false and the edited name stays,
        // also when the snapshot goes out of scope.
        EXPECT_FALSE(snapshot.restore());
    }
    EXPECT_EQ(op->name, "Edited");
    {
        // This snapshot is neither released nor restored by hand, so its destructor does the work.
        // It returns to the name at the time of hold, "Edited", and not to the earlier "Stored".
        cam::EditSnapshot snapshot;
        snapshot.hold(&canvas, op);
        op->name = "Edited again";
    }
    EXPECT_EQ(op->name, "Edited") << "a snapshot dropped while held puts the operation back";
}

} // namespace
