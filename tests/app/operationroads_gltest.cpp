// Generated operations in the real main window across a deleted body and its
// undo, a re-tooled roughing, and a refused edit left by Cancel: the rows,
// the moves and the paths in the view.
#include <QAction>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPointer>

#include <gtest/gtest.h>

#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/toolpathworker.h"
#include "cam/tools/cavitymilltool.h"
#include "cam/tools/restmilltool.h"
#include "tests/app/camtools3d.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tools/edit/deletetool.h"
#include "tools/edit/edittools.h"

namespace {

class OperationRoadsTest : public road3d::FaceToolsRoadTest {
protected:
    void SetUp() override
    {
        FaceToolsRoadTest::SetUp();
        registerEditTools();
    }

    static cam::ToolpathManagerWidget* panel(MainWindow& window)
    {
        return window.findChild<cam::ToolpathManagerWidget*>();
    }

    // The Toolpaths panel's Regen on the row, run to its end.
    void regenerate(MainWindow& window, int row)
    {
        ASSERT_NO_FATAL_FAILURE(clickRow(window, row));
        cam::ToolpathManagerWidget* manager = panel(window);
        QAction* regen = nullptr;
        for (QAction* action : manager->findChildren<QAction*>())
            if (action->text() == QString::fromUtf8("🔄 Regen"))
                regen = action;
        ASSERT_NE(regen, nullptr);
        regen->trigger();
        waitFor([manager] { return !manager->currentWorker(); }, 60000);
        QTest::qWait(100);
    }

    // A double click on the row: its tool on it, with the parameters.
    template <typename Tool>
    QPointer<Tool> edit(MainWindow& window, int row)
    {
        auto* list = panel(window)->findChild<QListWidget*>();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QPointer<Tool> tool;
        const bool shown = QTest::qWaitFor(
            [&] {
                tool = dynamic_cast<Tool*>(window.canvas()->getActiveTool());
                return !tool.isNull();
            },
            2000);
        EXPECT_TRUE(shown) << "the operation's tool takes it";
        return tool;
    }

    // The pocket block imported as the part, seen from above, and a Cavity
    // Mill from the ribbon on its floor with the library's D10.
    void roughThePocket(MainWindow& window, std::shared_ptr<cam::CavityMillOperation>& cavity)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::pocketBlock(), "pocket"));
        CanvasWidget* canvas = window.canvas();
        canvas->setCameraView(0);
        QTest::qWait(100);
        ASSERT_TRUE(startFromRibbon(window, "Cavity Mill"));
        QPointer<CavityMillTool> tool = dynamic_cast<CavityMillTool*>(canvas->getActiveTool());
        ASSERT_TRUE(tool);
        clickModel(canvas, 30, 20, -10);
        ASSERT_EQ(tool->selectedFaces().size(), 1u);
        cavity = tool->operation();
        road::childWithText<QPushButton>(tool->guidanceDialog(), "⚙️ Parameters / Finish")->click();
        ASSERT_TRUE(tool->operationDialog());
        ASSERT_NO_FATAL_FAILURE(pickCutter(tool->operationDialog(), "End Mill D10 4F"));
        ASSERT_NO_FATAL_FAILURE(generate(tool->operationDialog()));
        QTest::qWait(100);
        ASSERT_TRUE(tool.isNull());
        ASSERT_FALSE(cavity->toolpath.empty());
    }
};

// Modify > Delete on the part: its Cavity Mill is marked at once and its path
// leaves the view; Regen refuses it, naming the body. Edit > Undo gives it
// its floor back and Regen cuts it again.
TEST_F(OperationRoadsTest, ADeletedBodyMarksItsCavityMillAndUndoGivesItsTargetBack)
{
    MainWindow window;
    std::shared_ptr<cam::CavityMillOperation> cavity;
    ASSERT_NO_FATAL_FAILURE(roughThePocket(window, cavity));
    CanvasWidget* canvas = window.canvas();
    const QString row = QString::fromUtf8("[1] 🧊 [3D Cavity] Cavity Mill");
    EXPECT_EQ(managerRows(window), QStringList{row});
    EXPECT_GE(cyanInStock(canvas, "roads_cavity"), 200);
    const std::vector<cam::FaceReference> floor = cavity->selectedFaceIndices;
    const std::string name = canvas->getImportedSolids()[0].name;
    const QString body = name.empty() ? QStringLiteral("Body 1") : QString::fromStdString(name);

    ASSERT_TRUE(ribbon::clickTab(window, "Modify"));
    ASSERT_TRUE(ribbon::clickButton(window, "Modify", "Delete"));
    QTest::qWait(50);
    ASSERT_NE(dynamic_cast<DeleteTool*>(canvas->getActiveTool()), nullptr);
    clickModel(canvas, 5, 5, 0);
    ASSERT_TRUE(canvas->getImportedSolids().empty());
    EXPECT_EQ(managerRows(window), QStringList{row + QString::fromUtf8(" ❌ [Needs Regen]")});
    EXPECT_TRUE(cavity->toolpath.empty());
    EXPECT_LT(cyanInStock(canvas, "roads_cavity_body_deleted"), 10) << "the path left with the body";

    std::size_t before = requests.size();
    ASSERT_NO_FATAL_FAILURE(regenerate(window, 0));
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().title, "Toolpath Generation");
    EXPECT_EQ(requests.back().text.toStdString(),
              QString("Generation finished: 0 succeeded, 1 failed.\n[1] Cavity Mill: It machines the body \"%1\", "
                      "which was deleted. Pick its geometry again (Edit Operation) or undo the delete.")
                  .arg(body)
                  .toStdString());
    EXPECT_TRUE(cavity->toolpath.empty());

    QAction* undo = menuAction(window, "Edit", {"Undo"});
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    QTest::qWait(100);
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_EQ(cavity->selectedFaceIndices, floor);
    EXPECT_TRUE(cavity->deletedBodies.empty());
    EXPECT_TRUE(canvas->getWorkpiece().hasPart()) << "the part is the part again";

    before = requests.size();
    ASSERT_NO_FATAL_FAILURE(regenerate(window, 0));
    for (std::size_t i = before; i < requests.size(); ++i)
        ADD_FAILURE() << requests[i].title.toStdString() << ": " << requests[i].text.toStdString();
    EXPECT_FALSE(cavity->toolpath.empty());
    EXPECT_EQ(managerRows(window), QStringList{row});
    EXPECT_GE(cyanInStock(canvas, "roads_cavity_undone"), 200);
}

// The roughing re-tooled and regenerated marks its Rest Mill, whose Regen
// replays it; editing the Rest Mill shows the roughing as it is now. A
// cutter refused for its flute, then Cancel, leaves the Rest Mill generated
// as it was.
TEST_F(OperationRoadsTest, ARestMillFollowsItsRetooledRoughingAndCancelAfterARefusedEditKeepsIt)
{
    MainWindow window;
    std::shared_ptr<cam::CavityMillOperation> cavity;
    ASSERT_NO_FATAL_FAILURE(roughThePocket(window, cavity));
    CanvasWidget* canvas = window.canvas();

    ASSERT_TRUE(startFromRibbon(window, "Rest Mill"));
    QPointer<RestMillTool> made = dynamic_cast<RestMillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(made);
    const std::shared_ptr<cam::RestMillOperation> rest = made->operation();
    made->parametersButton()->click();
    ASSERT_NO_FATAL_FAILURE(pickCutter(made->operationDialog(), "End Mill D4 3F"));
    ASSERT_NO_FATAL_FAILURE(generate(made->operationDialog()));
    QTest::qWait(100);
    ASSERT_TRUE(made.isNull());
    ASSERT_FALSE(rest->toolpath.empty());
    const QString d4 = rest->toolId;
    const std::size_t overD10 = rest->toolpath.size();

    // The roughing with the D6.
    QPointer<CavityMillTool> roughing = edit<CavityMillTool>(window, 0);
    ASSERT_TRUE(roughing);
    road::childWithText<QPushButton>(roughing->guidanceDialog(), "⚙️ Parameters / Finish")->click();
    ASSERT_NO_FATAL_FAILURE(pickCutter(roughing->operationDialog(), "End Mill D6 4F"));
    ASSERT_NO_FATAL_FAILURE(generate(roughing->operationDialog()));
    QTest::qWait(150);
    const QString restRow = QString::fromUtf8("[2] 🧊 [3D Rest] Rest Milling");
    EXPECT_EQ(managerRows(window), (QStringList{QString::fromUtf8("[1] 🧊 [3D Cavity] Cavity Mill"),
                                                restRow + QString::fromUtf8(" ❌ [Needs Regen]")}));
    std::size_t before = requests.size();
    ASSERT_NO_FATAL_FAILURE(regenerate(window, 1));
    for (std::size_t i = before; i < requests.size(); ++i)
        ADD_FAILURE() << requests[i].title.toStdString() << ": " << requests[i].text.toStdString();
    const std::vector<cam::ToolpathMove> moves = rest->toolpath;
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(managerRows(window).last(), restRow);
    // Its Regen rests on the roughing as it is now: the moves of a run that
    // cuts the roughing with the D6 afresh and then the rest, unlike those
    // over the D10.
    EXPECT_NE(moves.size(), overD10);
    {
        const std::vector<std::shared_ptr<cam::Operation>> fresh{cavity->clone(), rest->clone()};
        const cam::WorkpieceManager workpiece = canvas->getWorkpiece();
        cam::ToolpathWorker run(fresh, workpiece.getStock(), workpiece.getCheckShapes());
        run.setOperationHistory(fresh);
        run.setCavityWorkpiece(workpiece.getStock(), workpiece.getBlankShape());
        QObject::connect(
            &run, &cam::ToolpathWorker::operationFinished, &run,
            [&](std::shared_ptr<cam::Operation> result, bool ok, const QString& message) {
                EXPECT_TRUE(ok) << message.toStdString();
                run.commit(fresh, result, ok, message);
            },
            Qt::DirectConnection);
        run.runHere();
        ASSERT_EQ(fresh[1]->toolpath.size(), moves.size());
        for (std::size_t i = 0; i < moves.size(); ++i)
            ASSERT_EQ(fresh[1]->toolpath[i].position.distanceTo3D(moves[i].position), 0.0) << "move " << i;
    }

    // Its bar and Cut Parameters name the roughing's D6.
    QPointer<RestMillTool> tool = edit<RestMillTool>(window, 1);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->guidanceLabel()->text().toStdString(),
              "<b>Rest Milling</b> | Selected: <b style='color:#38bdf8;'>1 Face(s)</b> (Ref: Cavity Mill Ø6.0mm → "
              "End Mill D4 3F)");
    tool->parametersButton()->click();
    QPointer<cam::CamOperationDialog> dialog = tool->operationDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    auto* previous = road::labelled<QDoubleSpinBox>(dialog, "Previous Tool Diameter:");
    ASSERT_NE(previous, nullptr);
    EXPECT_DOUBLE_EQ(previous->value(), 6.0);

    // The D1's 3 mm flute cannot reach the pocket floor: refused, then Cancel.
    ASSERT_NO_FATAL_FAILURE(pickCutter(dialog, "End Mill D1 2F"));
    before = requests.size();
    road::childWithText<QPushButton>(dialog, "Generate Toolpath")->click();
    QTest::qWait(100);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().title, "Rest Milling");
    EXPECT_TRUE(requests.back().text.startsWith("Tool flute length 3.000000 mm is shorter than the blank-top reach"))
        << requests.back().text.toStdString();
    ASSERT_TRUE(dialog && dialog->isVisible()) << "the parameters come back";
    road::childWithText<QPushButton>(dialog, "Cancel")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.isNull(); }, 2000));
    QTest::qWait(100);

    EXPECT_EQ(managerRows(window).last(), restRow);
    EXPECT_EQ(rest->toolId, d4);
    EXPECT_FALSE(rest->isDirty);
    ASSERT_EQ(rest->toolpath.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i)
        ASSERT_TRUE(rest->toolpath[i].position.distanceTo3D(moves[i].position) == 0.0 &&
                    rest->toolpath[i].rapid == moves[i].rapid)
            << "move " << i;
    EXPECT_GE(cyanInStock(canvas, "roads_rest_cancelled"), 200);
}

} // namespace
