// The face tools in the real main window, each started from the ribbon's
// "Mill Contour (3D)" mode or the Machining menu: the part imported as STEP,
// faces clicked where the view shows them, the library cutter chosen, the
// toolpath generated, listed and seen in the view.
#include <QDoubleSpinBox>
#include <QPointer>
#include <QProgressDialog>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <stdexcept>

#include <V3d_View.hxx>
#include <gp_Pnt.hxx>

#include "cam/model/chainoperations.h"
#include "cam/model/testrelease.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/workpiecedialog.h"
#include "cam/panels/workpieceselectiontool.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/cavitymilltool.h"
#include "cam/tools/contourareatool.h"
#include "cam/tools/facepicking.h"
#include "cam/tools/flowcuttool.h"
#include "cam/tools/restmilltool.h"
#include "cam/tools/zleveltool.h"
#include "canvas/backplotdialog.h"
#include "post/toolpathcurrency.h"
#include "simulation/dialog/simulatedialog.h"
#include "tests/app/camtools3d.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tools/edit/solidtransform.h"
#include "tools/sketch/selecttool.h"

namespace {

// Fixture for tests that treat the window as a user would and then read both the operation data
// and pixels of the view. The usual path is import, camera, ribbon, click on a projected model
// point, dialog, generation. Tools and dialogs are held in QPointers because their disappearance
// is part of what is checked, while operations are held in shared pointers so they can be read
// after the tool has ended. Boxes shown on the way pile up in the shared requests list, so a test
// notes its size before a step and compares afterwards. The camera has to be set before a click,
// since model points are mapped through the current view.
class CamTools3dTest : public road3d::FaceToolsRoadTest {
protected:
    // Lowest Z of the feed moves.
    static double lowestFeed(const cam::Operation& op)
    {
        // The start value lies far above the cuts tested here. A toolpath that is empty or holds
        // only rapids returns it unchanged, so a caller's EXPECT_NEAR fails instead of passing by
        // chance. Rapids are left out because they position the cutter and do not cut.
        double low = 1e9;
        for (const cam::ToolpathMove& move : op.toolpath)
            if (!move.rapid)
                low = std::min(low, move.position.z);
        return low;
    }

    // A Cavity Mill of the pocket block's floor with the library's D10,
    // generated in the Toolpaths panel.
    void roughPocketFloor(MainWindow& window, double stepover, std::shared_ptr<cam::CavityMillOperation>& cavity)
    {
        CanvasWidget* canvas = window.canvas();
        // Index 0 is enough because importPart has already asserted that exactly one solid was
        // imported, so the shape and targetSolidIndex below name the same body.
        const TopoDS_Shape block = canvas->getImportedSolids()[0].shape;
        cavity = std::make_shared<cam::CavityMillOperation>();
        cavity->toolId = libraryMill->id;
        cavity->targetShape = block;
        cavity->targetSolidIndex = 0;
        cavity->selectedFaces = {cam3dparts::pocketFloor(block)};
        // The references are worked out from selectedFaces against the imported solids, so the
        // faces must be set first and must come from the shape held by the canvas.
        cavity->selectedFaceIndices = cam::faceReferences(cavity->selectedFaces, canvas->getImportedSolids());
        // The range runs from the block's top at Z 0 down to the pocket floor at Z -10, so the cut
        // is 10 mm deep.
        cavity->topOfStock = 0;
        cavity->depth = -10;
        cavity->stepoverPercentage = stepover;
        // The operation joins the canvas's list before it is generated, which is why later tests
        // find it as row 1 of the panel.
        canvas->addCamOperation(cavity);
        auto* panel = window.findChild<cam::ToolpathManagerWidget*>();
        ASSERT_NE(panel, nullptr);
        panel->startToolpathGeneration({cavity});
        // Generation goes on in a worker after the start call, so the toolpath may be read only
        // once the panel has no current worker. The limit is 60 seconds, and callers still check
        // that the path is not empty.
        waitFor([panel] { return !panel->currentWorker(); }, 60000);
    }

    // The boss imported and seen from above.
    void showFromAbove(MainWindow& window, const TopoDS_Shape& part, const QString& name)
    {
        // A fatal assertion only returns from the function it stands in. Each nested helper call
        // is therefore wrapped, or the steps after a failed one would run on a window that is not
        // ready.
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        ASSERT_NO_FATAL_FAILURE(importPart(window, part, name));
        // The view must have settled before a test projects points. A position worked out under
        // the old camera would send the click to some other face.
        window.canvas()->setCameraView(0);
        QTest::qWait(100);
    }
    void showBossFromAbove(MainWindow& window) { showFromAbove(window, cam3dparts::boss(), "boss"); }
    void showPocketBlockFromAbove(MainWindow& window) { showFromAbove(window, cam3dparts::pocketBlock(), "pocket"); }

    // Parameters from the guidance dialog, the cutter, Generate; the tool
    // ends and the selection tool is back.
    template <typename Tool>
    void finish(MainWindow& window, QPointer<Tool> tool, const QString& cutter)
    {
        // The tool is passed as a QPointer, which turns null when the object is deleted. That
        // allows the check after generation that the tool is gone without touching freed memory.
        ASSERT_TRUE(tool);
        tool->parametersButton()->click();
        cam::CamOperationDialog* dialog = tool->operationDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        // The cutter is chosen before generating, and generate adds a failure for a box shown
        // during the run, so a refusal is reported with its own text.
        ASSERT_NO_FATAL_FAILURE(pickCutter(dialog, cutter));
        ASSERT_NO_FATAL_FAILURE(generate(dialog));
        // The event loop gets 100 ms to finish the tool's end before the pointer and the active
        // tool are looked at.
        QTest::qWait(100);
        EXPECT_TRUE(tool.isNull());
        EXPECT_NE(dynamic_cast<SelectTool*>(window.canvas()->getActiveTool()), nullptr);
    }

    // The boss imported as STEP, Contour Area from the ribbon on its top
    // face, generated with the library's ball mill.
    void bossTopArea(MainWindow& window, std::shared_ptr<cam::ContourAreaOperation>& op)
    {
        ASSERT_NO_FATAL_FAILURE(showBossFromAbove(window));
        CanvasWidget* canvas = window.canvas();

        ASSERT_TRUE(startFromRibbon(window, "Contour Area"));
        QPointer<ContourAreaTool> tool = dynamic_cast<ContourAreaTool*>(canvas->getActiveTool());
        ASSERT_TRUE(tool);
        // The point is the middle of the top face at Z 0, well away from its edges, so rounding to
        // whole pixels cannot move the click onto a neighbour.
        clickModel(canvas, 30, 20, 0);
        ASSERT_EQ(tool->operation()->selectedFaces.size(), 1u);
        // Taken before finish, because the tool that hands it out is deleted there. The shared
        // pointer keeps the operation readable for the caller.
        op = tool->operation();
        ASSERT_NO_FATAL_FAILURE(finish(window, tool, "Ball Mill D6 R3 2F"));
    }

    // The boss imported and seen from -X, so that its wall at X 15 faces
    // the view; Z-Level from the ribbon with that wall picked.
    void zLevelOnTheBossWall(MainWindow& window, QPointer<ZLevelTool>& tool)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        CanvasWidget* canvas = window.canvas();
        ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::boss(), "boss"));
        // From straight above, an upright wall is seen edge on and offers no area to click. This
        // slanted view from negative X and Y shows it as a face.
        canvas->getAISView()->SetProj(V3d_XnegYnegZpos);
        canvas->zoomToFit();
        QTest::qWait(100);
        ASSERT_TRUE(startFromRibbon(window, "Z-Level"));
        tool = dynamic_cast<ZLevelTool*>(canvas->getActiveTool());
        ASSERT_TRUE(tool);
        // The wall reaches from Y 10 to 30 and from Z -10 to 0, so this point is its centre.
        clickModel(canvas, 15, 20, -5);
        ASSERT_EQ(tool->selectedFaces().size(), 1u);
    }

    // Verify from the ribbon opens the simulation without a word; closed again.
    void verifyOpens(MainWindow& window)
    {
        // Boxes from earlier steps stay in the list. Counting from here reports only those that
        // Verify itself brings up.
        const std::size_t before = requests.size();
        ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Verify (3D Sim)"));
        QPointer<cam::SimulateDialog> verify = window.findChild<cam::SimulateDialog*>();
        for (std::size_t i = before; i < requests.size(); ++i)
            ADD_FAILURE() << requests[i].title.toStdString() << ": " << requests[i].text.toStdString();
        // Asserted after the loop, so that if a box took the place of the simulation its text is
        // already in the test output when the test stops.
        ASSERT_FALSE(verify.isNull());
        verify->close();
        // Waiting until the dialog is really deleted matters to a test that calls this twice:
        // findChild could otherwise return the closed dialog from the first call.
        EXPECT_TRUE(QTest::qWaitFor([&] { return verify.isNull(); }, 5000));
    }
};

TEST_F(CamTools3dTest, ZLevelOnTheBossWallFromTheRibbon)
{
    MainWindow window;
    QPointer<ZLevelTool> tool;
    ASSERT_NO_FATAL_FAILURE(zLevelOnTheBossWall(window, tool));
    CanvasWidget* canvas = window.canvas();
    // Read before the parameters are opened, so the value comes from the pick alone: the foot of
    // the clicked wall lies at Z -10.
    EXPECT_NEAR(tool->operation()->depth, -10.0, 1e-6);
    EXPECT_FALSE(tool->faceHighlight().IsNull());
    // Held here because finish ends the tool, and its toolpath is still to be read afterwards.
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    ASSERT_NO_FATAL_FAILURE(finish(window, tool, "End Mill D6 4F"));
    EXPECT_EQ(managerRows(window), QStringList{"[1] 🧊 [3D Z-Level] Z-Level Profile"});
    EXPECT_FALSE(op->toolpath.empty());
    // cyanInStock turns the camera to the top view and zooms to fit, so it comes last, after
    // everything that depends on the slanted view.
    EXPECT_GE(cyanInStock(canvas, "camtools3d_zlevel"), 200);
}

// A Z range above the part, which lies below Z 0, is refused by the
// generator: after the warning the parameters are back on screen with the
// cutter and range entered, and Return on the canvas generates again.
TEST_F(CamTools3dTest, ARefusedZLevelBringsBackTheParametersAsEntered)
{
    MainWindow window;
    QPointer<ZLevelTool> tool;
    ASSERT_NO_FATAL_FAILURE(zLevelOnTheBossWall(window, tool));
    CanvasWidget* canvas = window.canvas();
    tool->parametersButton()->click();
    // A QPointer, since whether the dialog survives the refusal is one of the questions. If it
    // were deleted, the later assertion would see null and stop before its spin boxes are read.
    QPointer<cam::CamOperationDialog> dialog = tool->operationDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    ASSERT_NO_FATAL_FAILURE(pickCutter(dialog, "End Mill D6 4F"));
    auto* pages = dialog->findChild<QListWidget*>();
    pages->setCurrentRow(pages->count() - 1);
    auto* top = road::labelled<QDoubleSpinBox>(dialog, "Top tool-tip Z:");
    auto* bottom = road::labelled<QDoubleSpinBox>(dialog, "Bottom tool-tip Z:");
    ASSERT_TRUE(top && bottom);
    // The part ends at Z 0, so with 8 and 2 the whole range lies above it and no level can touch
    // it.
    top->setValue(8.0);
    bottom->setValue(2.0);

    const std::size_t before = requests.size();
    // Clicked directly and not through the fixture's generate, which would record the expected
    // warning as a failure.
    QPushButton* generate = road::childWithText<QPushButton>(dialog, "Generate Toolpath");
    ASSERT_NE(generate, nullptr);
    generate->click();
    QTest::qWait(100);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().title, "Z-Level Profile") << requests.back().text.toStdString();
    // Said before any run, with both ranges.
    EXPECT_EQ(requests.back().text, "Z-Level: Top 8 / Bottom 2 lies above the part (Z -20 to 0). Set the Top and "
                                    "Bottom tool-tip Z within the part.");
    // A refusal must leave the tool active and the document untouched: the operation is not added
    // to the canvas until it has a result.
    ASSERT_TRUE(tool);
    EXPECT_EQ(canvas->getActiveTool(), tool.data());
    EXPECT_TRUE(canvas->getCamOperations().empty());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->isVisible()) << "the parameters come back after the warning";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* toolName = road::labelled<QLineEdit>(dialog, "Tool Name:");
    ASSERT_NE(toolName, nullptr);
    EXPECT_EQ(toolName->text(), "End Mill D6 4F");
    EXPECT_DOUBLE_EQ(top->value(), 8.0);
    EXPECT_DOUBLE_EQ(bottom->value(), 2.0);
    // The name field shows only text. Going from the operation's tool id back to the library
    // proves that the operation itself still refers to the chosen cutter.
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(tool->operation()->toolId);
    ASSERT_NE(cutter, nullptr);
    EXPECT_EQ(cutter->name, "End Mill D6 4F");

    // On screen: the dialog's own picture where it stands, over the view.
    QTest::qWait(100);
    const QImage own = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    // Grabbing window 0 takes what the screen shows at that place, so a dialog that counts as
    // visible but lies behind the main window gives a different picture from its own rendering.
    const QImage screen = dialog->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    // The loop uses the same coordinates in both images, so they must be equal in size. Both were
    // converted to RGB32 so that pixel values compare directly.
    ASSERT_EQ(screen.size(), own.size());
    int same = 0, total = 0;
    // Every fourth pixel in both directions is sampled. A dialog of 400 by 300 pixels gives 100
    // times 75, or 7500 samples, of which 6750 must agree. The remaining tenth leaves room for
    // small differences in drawing.
    for (int y = 0; y < own.height(); y += 4)
        for (int x = 0; x < own.width(); x += 4, ++total)
            same += own.pixel(x, y) == screen.pixel(x, y) ? 1 : 0;
    EXPECT_GE(same, total * 9 / 10) << same << " of " << total;

    // Return on the canvas runs it again with the values the dialog shows,
    // edited since: still above the part, so the same answer.
    top->setValue(9.0);
    bottom->setValue(3.0);
    // The canvas takes activation and focus from the dialog first, so that Return is handled as a
    // key pressed over the view and not by a field or button of the dialog.
    canvas->activateWindow();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Return);
    QTest::qWait(100);
    // Still counted from the first baseline: one warning from the button and one from Return. A
    // larger number would mean that one key press ran the generator twice.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back().text, "Z-Level: Top 9 / Bottom 3 lies above the part (Z -20 to 0). Set the Top and "
                                    "Bottom tool-tip Z within the part.");
    ASSERT_TRUE(tool && dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The picked wall is still picked, and still lit in the view.
    EXPECT_EQ(tool->selectedFaces().size(), 1u);
    // The four points are the corners of the wall at X 15. Their projections span the area in
    // which the highlight's yellow edge pixels are counted.
    EXPECT_GE(highlightPixels(canvas, "camtools3d_zlevel_refused",
                              {gp_Pnt(15, 10, -10), gp_Pnt(15, 30, -10), gp_Pnt(15, 10, 0), gp_Pnt(15, 30, 0)}),
              200);
    EXPECT_DOUBLE_EQ(tool->operation()->topOfStock, 9.0) << "generated with what the dialog shows";
    EXPECT_DOUBLE_EQ(tool->operation()->depth, 3.0);
    EXPECT_DOUBLE_EQ(top->value(), 9.0);

    // Cancel ends the tool.
    QPushButton* cancel = road::childWithText<QPushButton>(dialog, "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // The end of the tool may take a turn of the event loop, so it is waited for, up to 2 seconds,
    // instead of being checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.isNull(); }, 2000));
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
    EXPECT_TRUE(canvas->getCamOperations().empty());
}

// A Cavity Mill on the pocket floor refused because the blank lies off the
// part: the Workpiece set-up from the ribbon, its part picked on the canvas
// and OK, and the Cavity Mill is back with its parameters as typed and its
// face still picked and lit; it then generates.
TEST_F(CamTools3dTest, ACavityMillRefusedForItsBlankKeepsItsPicksThroughTheWorkpieceSetup)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showPocketBlockFromAbove(window));
    CanvasWidget* canvas = window.canvas();
    // This manager replaces the one set up by importPart. Its stock starts at X 500, while the
    // pocket floor lies between X 15 and 45, so blank and part cannot match.
    cam::WorkpieceManager offPart;
    offPart.getStock().xOrigin = 500;
    canvas->setWorkpiece(offPart);

    ASSERT_TRUE(startFromRibbon(window, "Cavity Mill"));
    QPointer<CavityMillTool> tool = dynamic_cast<CavityMillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    // The floor spans X 15 to 45 and Y 10 to 30 at Z -10, so the click lands in its centre.
    clickModel(canvas, 30, 20, -10);
    ASSERT_EQ(tool->selectedFaces().size(), 1u);
    road::childWithText<QPushButton>(tool->guidanceDialog(), "⚙️ Parameters / Finish")->click();
    QPointer<cam::CamOperationDialog> dialog = tool->operationDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    ASSERT_NO_FATAL_FAILURE(pickCutter(dialog, "End Mill D6 4F"));
    // The field is recognised by the default name it holds, and the first match is kept. This has
    // to be done before the text is changed.
    QLineEdit* name = nullptr;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (!name && edit->text() == "Cavity Mill")
            name = edit;
    ASSERT_NE(name, nullptr);
    // A name unlike the default makes a silent reset visible: it is checked after the set-up and
    // again in the panel row at the end.
    name->setText("Boss roughing");
    const std::size_t before = requests.size();
    road::childWithText<QPushButton>(dialog, "Generate Toolpath")->click();
    QTest::qWait(100);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_TRUE(requests.back().text.startsWith("Workpiece stock and part coordinates do not match."))
        << requests.back().text.toStdString();
    ASSERT_TRUE(dialog && dialog->isVisible());

    // The set-up is opened while the Cavity Mill is still active with its parameters on screen.
    // That overlap is what the test is about.
    ASSERT_TRUE(startFromRibbon(window, "Workpiece"));
    QPointer<cam::WorkpieceDialog> workpiece = window.workpieceDialog();
    ASSERT_TRUE(workpiece && workpiece->isVisible());
    road::childWithText<QPushButton>(workpiece, "🧊 Select Part")->click();
    QTest::qWait(150);
    ASSERT_NE(dynamic_cast<cam::WorkpieceSelectionTool*>(canvas->getActiveTool()), nullptr);
    // The point (5, 5, 0) is on the block's top beside the pocket, which begins at X 15 and Y 10.
    // Here the whole body is wanted, so any of its faces would do.
    clickModel(canvas, 5, 5, 0);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Return);
    // Return completes the pick on the canvas. OK is clicked only when the set-up dialog is on
    // screen again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workpiece->isVisible(); }, 2000));
    road::childWithText<QPushButton>(workpiece, "OK")->click();
    QTest::qWait(150);
    ASSERT_TRUE(canvas->getWorkpiece().hasPart());

    ASSERT_TRUE(tool) << "the Cavity Mill outlives the set-up";
    EXPECT_EQ(canvas->getActiveTool(), tool.data());
    // The name field is a plain pointer to a child of this dialog, so the dialog must be known to
    // be alive before the field is read.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible()) << "its parameters as they were left";
    EXPECT_EQ(name->text(), "Boss roughing");
    ASSERT_EQ(tool->selectedFaces().size(), 1u);
    EXPECT_FALSE(tool->faceHighlight().IsNull());
    // Two opposite corners are enough for a flat rectangle seen from above, since the counted area
    // is the box around both projections.
    EXPECT_GE(highlightPixels(canvas, "camtools3d_cavity_after_workpiece", {gp_Pnt(15, 10, -10), gp_Pnt(45, 30, -10)}),
              200);

    // The blank now fits the part, so this run goes through the helper and a further box counts as
    // a failure.
    ASSERT_NO_FATAL_FAILURE(generate(dialog));
    QTest::qWait(100);
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(managerRows(window), QStringList{"[1] 🧊 [3D Cavity] Boss roughing"});
}

TEST_F(CamTools3dTest, ContourAreaOnTheBossTopFromTheRibbon)
{
    MainWindow window;
    std::shared_ptr<cam::ContourAreaOperation> op;
    ASSERT_NO_FATAL_FAILURE(bossTopArea(window, op));
    CanvasWidget* canvas = window.canvas();
    EXPECT_EQ(managerRows(window), QStringList{"[1] 🧊 [3D Area] Contour Area"});
    // The tip must rest on the top face at Z 0. The tolerance accepts -0.0005 to 0.0015, so a cut
    // going more than half a micrometre into the face fails.
    EXPECT_NEAR(lowestFeed(*op), 0.0005, 0.001);
    EXPECT_GE(cyanInStock(canvas, "camtools3d_contourarea"), 200);
}

// The result made in the window is the result of the document's bodies: the
// canvas's check, a row click, Verify and a save and reopen all keep it;
// moving the body ends it.
TEST_F(CamTools3dTest, ContourAreaFromTheRibbonStaysCurrentUntilTheBodyMoves)
{
    MainWindow window;
    std::shared_ptr<cam::ContourAreaOperation> op;
    ASSERT_NO_FATAL_FAILURE(bossTopArea(window, op));
    CanvasWidget* canvas = window.canvas();
    // The number of moves serves as a fingerprint of the result. It is compared after the check,
    // after the reopen and after the path is generated again.
    const std::size_t moves = op->toolpath.size();
    ASSERT_GT(moves, 0u);

    // Nothing has changed yet, so the geometry check must leave the path and the dirty flag alone.
    canvas->validateCamOperationsGeometry();
    ASSERT_NO_FATAL_FAILURE(clickRow(window));
    EXPECT_EQ(managerRows(window), QStringList{"[1] 🧊 [3D Area] Contour Area"});
    EXPECT_EQ(op->toolpath.size(), moves);
    EXPECT_FALSE(op->isDirty);
    EXPECT_GE(cyanInStock(canvas, "camtools3d_contourarea_checked"), 200);
    ASSERT_NO_FATAL_FAILURE(verifyOpens(window));
    const auto tool = cam::ToolLibrary::instance().getTool(op->toolId);
    ASSERT_TRUE(tool);
    EXPECT_TRUE(cam::contourAreaToolpathCurrent(*op, *tool)) << "posting takes it";

    const QString path = folder.filePath("boss.lum");
    ASSERT_TRUE(canvas->saveProject(path));
    ASSERT_TRUE(canvas->loadProject(path));
    ASSERT_EQ(canvas->getCamOperations().size(), 1u);
    // The operation is fetched from the canvas again after loading, because the pointer from
    // before the save need not be the object the reopened project holds.
    auto reopened = std::dynamic_pointer_cast<cam::ContourAreaOperation>(canvas->getCamOperations()[0]);
    ASSERT_TRUE(reopened);
    canvas->validateCamOperationsGeometry();
    ASSERT_NO_FATAL_FAILURE(clickRow(window));
    EXPECT_EQ(managerRows(window), QStringList{"[1] 🧊 [3D Area] Contour Area"});
    EXPECT_EQ(reopened->toolpath.size(), moves);
    EXPECT_FALSE(reopened->isDirty);
    ASSERT_NO_FATAL_FAILURE(verifyOpens(window));

    // The project's cutter edited ends it at the next check.
    const std::shared_ptr<cam::Tool> projectTool = cam::ToolLibrary::instance().getTool(op->toolId);
    // The edit is made on a copy, so projectTool keeps its own diameter and can be registered
    // again afterwards.
    const std::shared_ptr<cam::Tool> edited = cam::copyTool(*projectTool);
    edited->diameter = 8.0;
    cam::ToolLibrary::instance().registerActiveTool(edited);
    // The check runs while the 8 mm cutter is the registered one. Putting the first cutter back on
    // the next line does not revive the path, because the check has already emptied it.
    canvas->validateCamOperationsGeometry();
    cam::ToolLibrary::instance().registerActiveTool(projectTool);
    ASSERT_NO_FATAL_FAILURE(clickRow(window));
    EXPECT_EQ(managerRows(window).join("|").toStdString(), "[1] 🧊 [3D Area] Contour Area ❌ [Needs Regen]");
    EXPECT_TRUE(reopened->toolpath.empty());

    // Generated again in the Toolpaths panel, it holds through the check.
    auto* panel = window.findChild<cam::ToolpathManagerWidget*>();
    ASSERT_NE(panel, nullptr);
    // The first cutter is registered again by now, so the new run should give the same number of
    // moves as the original.
    panel->startToolpathGeneration({reopened});
    waitFor([panel] { return !panel->currentWorker(); }, 60000);
    canvas->validateCamOperationsGeometry();
    ASSERT_NO_FATAL_FAILURE(clickRow(window));
    EXPECT_EQ(managerRows(window), QStringList{"[1] 🧊 [3D Area] Contour Area"});
    EXPECT_EQ(reopened->toolpath.size(), moves);
    EXPECT_FALSE(reopened->isDirty);

    // The body moved 1 mm as the move tools do it.
    gp_Trsf shift;
    // A pure shift leaves the body's size and form alone, so the result can be ended here only
    // because position counts too.
    shift.SetTranslation(gp_Vec(1, 0, 0));
    canvas->pushUndoState();
    edit::replaceBodies(canvas, {0}, {edit::transformedShape(canvas->getImportedSolids()[0].shape, shift)});
    canvas->validateCamOperationsGeometry();
    EXPECT_TRUE(reopened->toolpath.empty());
    EXPECT_TRUE(reopened->isDirty);
}

// A refused run brings the parameters back as typed, the face still lit;
// Cancel then ends the tool and takes the highlight off the body.
TEST_F(CamTools3dTest, ARefusedContourAreaComesBackAsEnteredAndCancelTakesItsHighlightOff)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showBossFromAbove(window));
    CanvasWidget* canvas = window.canvas();
    // The pixel is worked out once and used for every picture in this test, so the camera must not
    // move until the end. The first picture is taken before the pick and gives the plain body
    // colour to compare with.
    const QPoint top = project(*canvas, 30, 20, 0);
    const QRgb body = dump(*canvas, "camtools3d_area_fail_body").pixel(top);

    ASSERT_TRUE(startFromRibbon(window, "Contour Area"));
    QPointer<ContourAreaTool> tool = dynamic_cast<ContourAreaTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    clickModel(canvas, 30, 20, 0);
    ASSERT_EQ(tool->operation()->selectedFaces.size(), 1u);
    ASSERT_FALSE(tool->faceHighlight().IsNull());
    // Off the body, so only the pick's own highlight is drawn there.
    QTest::mouseMove(canvas, QPoint(5, 5));
    QTest::qWait(50);
    // The highlight lights the face well above the body's grey.
    const auto highlighted = [body](QRgb p) {
        // All three channels must rise by 40 or more. For a body pixel of 120, 120, 120 that means
        // at least 160 in each, so a change of tint in one channel does not count as lit.
        return qRed(p) >= qRed(body) + 40 && qGreen(p) >= qGreen(body) + 40 && qBlue(p) >= qBlue(body) + 40;
    };
    const QRgb picked = dump(*canvas, "camtools3d_area_fail_picked").pixel(top);
    ASSERT_TRUE(highlighted(picked)) << qRed(picked) << "," << qGreen(picked) << "," << qBlue(picked) << " over "
                                     << qRed(body) << "," << qGreen(body) << "," << qBlue(body);

    tool->parametersButton()->click();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(pickCutter(dialog, "Ball Mill D6 R3 2F"));
    auto* steep = road::labelled<QDoubleSpinBox>(dialog, "Steep Z stepdown:");
    auto* stepover = road::labelled<QDoubleSpinBox>(dialog, "Shallow XY stepover:");
    ASSERT_TRUE(steep && stepover);
    steep->setValue(0.1);
    stepover->setValue(0.1);
    const QString refusal = "Contour Area 3D cutter offset failed; no toolpath was generated.";
    // The hook makes the run fail with a known text although the parameters are valid. The
    // exception's message is expected to reach the user word for word as the text of the box.
    cam::setBackgroundGenerationHook([refusal](int, const QString&) { throw std::runtime_error(refusal.toStdString()); });
    QPushButton* generateButton = road::childWithText<QPushButton>(dialog, "Generate Toolpath");
    ASSERT_NE(generateButton, nullptr);
    const std::size_t before = requests.size();
    generateButton->click();
    // The hook is shared by the whole process. It is removed before the first assertion that could
    // leave the test, so a failure here cannot make later runs throw.
    cam::setBackgroundGenerationHook({});
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().title, "Contour Area");
    EXPECT_EQ(requests.back().text, refusal);

    // The tool stays for another try: its parameters on screen as typed, the
    // face still picked and lit.
    ASSERT_EQ(canvas->getActiveTool(), tool.data());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_DOUBLE_EQ(steep->value(), 0.1);
    EXPECT_DOUBLE_EQ(stepover->value(), 0.1);
    // The spin boxes show what was typed. These two lines check that the values also reached the
    // operation during the refused run.
    EXPECT_DOUBLE_EQ(tool->operation()->areaSteepStepdown, 0.1);
    EXPECT_DOUBLE_EQ(tool->operation()->stepover, 0.1);
    EXPECT_EQ(tool->operation()->selectedFaces.size(), 1u);
    // The pointer goes off the body again, so that a hover highlight cannot pass for the pick
    // being lit.
    QTest::mouseMove(canvas, QPoint(5, 5));
    EXPECT_TRUE(highlighted(dump(*canvas, "camtools3d_area_refused").pixel(top)));
    EXPECT_TRUE(managerRows(window).isEmpty());

    // Cancel: the body shows as it did before the pick.
    road::childWithText<QPushButton>(dialog, "Cancel")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.isNull(); }, 2000));
    const QRgb cancelled = dump(*canvas, "camtools3d_area_refused_cancelled").pixel(top);
    EXPECT_FALSE(highlighted(cancelled)) << qRed(cancelled) << "," << qGreen(cancelled) << "," << qBlue(cancelled);
    // Stricter than not being highlighted: the three channel differences may add up to 12 at most.
    // From 120, 120, 120 to 124, 123, 121 the sum is 8 and passes.
    EXPECT_LE(std::abs(qRed(cancelled) - qRed(body)) + std::abs(qGreen(cancelled) - qGreen(body)) +
                  std::abs(qBlue(cancelled) - qBlue(body)),
              12);
    EXPECT_TRUE(managerRows(window).isEmpty());
}

TEST_F(CamTools3dTest, FaceClicksReachTheBodyThroughAShownToolpath)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::boss(), "boss"));
    // A finished path right over the boss top, across the point clicked.
    auto shown = std::make_shared<cam::ContourOperation>();
    shown->name = "Over the top";
    for (const double x : {10.0, 50.0}) {
        cam::ToolpathMove move;
        // In the top view the line from X 10 to 50 at Y 20 runs through the pixel of (30, 20, 0),
        // and at Z 0.5 it is nearer to the viewer than the face. The click therefore meets the
        // path first.
        move.position = {x, 20, 0.5};
        shown->toolpath.push_back(move);
    }
    // The path was written by hand, so the operation is marked as up to date before its
    // presentation is built.
    shown->isDirty = false;
    canvas->addCamOperation(shown);
    canvas->updateToolpathAIS();
    // Without this check the test could pass with nothing drawn over the face.
    ASSERT_FALSE(canvas->toolpathPresentations().empty());
    canvas->setCameraView(0);
    QTest::qWait(100);

    ASSERT_TRUE(startFromRibbon(window, "Contour Area"));
    QPointer<ContourAreaTool> tool = dynamic_cast<ContourAreaTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    clickModel(canvas, 30, 20, 0);
    ASSERT_EQ(tool->operation()->selectedFaces.size(), 1u) << "the top face under the path";
    EXPECT_FALSE(tool->faceHighlight().IsNull());
}

TEST_F(CamTools3dTest, RestMillingAfterACavityMillOnThePocketBlock)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showPocketBlockFromAbove(window));
    CanvasWidget* canvas = window.canvas();

    // The roughing before it, generated in the Toolpaths panel.
    std::shared_ptr<cam::CavityMillOperation> cavity;
    // The 10 mm roughing cutter has a radius of 5 mm and cannot enter tighter corners, while the 4
    // mm cutter used next has a radius of 2 mm.
    ASSERT_NO_FATAL_FAILURE(roughPocketFloor(window, 65.0, cavity));
    ASSERT_FALSE(cavity->toolpath.empty());
    ASSERT_FALSE(cavity->isDirty);

    QString d4;
    for (const auto& tool : cam::ToolLibrary::instance().getTools())
        if (tool->name == "End Mill D4 3F")
            d4 = tool->id;
    ASSERT_TRUE(startFromRibbon(window, "Rest Mill"));
    // No face is clicked in this test. The label below already counts one face and the depth is
    // already -10, so the tool takes both over when it starts.
    QPointer<RestMillTool> tool = dynamic_cast<RestMillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    // The roughing and the cutter by name, not by id.
    EXPECT_EQ(tool->guidanceLabel()->text(), "<b>Rest Milling</b> | Selected: <b style='color:#38bdf8;'>1 Face(s)</b> "
                                             "(Ref: Cavity Mill Ø10.0mm → End Mill D4 3F)");
    EXPECT_NEAR(tool->operation()->depth, -10.0, 1e-6);
    const std::shared_ptr<cam::RestMillOperation> op = tool->operation();

    tool->parametersButton()->click();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_NE(dialog, nullptr);

    // Refused first for a flute too short for the pocket: the warning, then
    // the parameters again with the floor still picked and lit.
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(d4);
    ASSERT_NE(cutter, nullptr);
    // The library hands out the shared cutter itself, so the edit is seen by the generator. A
    // flute of 1 mm is too short for a pocket 10 mm deep.
    const double flute = cutter->fluteLength;
    cutter->fluteLength = 1.0;
    const std::size_t before = requests.size();
    QPushButton* generateButton = road::childWithText<QPushButton>(dialog, "Generate Toolpath");
    ASSERT_NE(generateButton, nullptr);
    generateButton->click();
    QTest::qWait(100);
    // Put back straight after the run and before the assertions, so that a failure cannot leave
    // the shortened cutter in the library for other tests.
    cutter->fluteLength = flute;
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().title, "Rest Milling");
    EXPECT_TRUE(requests.back().text.startsWith("Tool flute length 1.000000 mm is shorter than the blank-top reach"))
        << requests.back().text.toStdString();
    ASSERT_TRUE(tool);
    EXPECT_EQ(canvas->getActiveTool(), tool.data());
    EXPECT_TRUE(dialog->isVisible()) << "the parameters come back after the warning";
    EXPECT_EQ(tool->operation()->toolId, d4);
    EXPECT_EQ(tool->selectedFaces().size(), 1u);
    EXPECT_GE(highlightPixels(canvas, "camtools3d_restmill_refused",
                              {gp_Pnt(15, 10, -10), gp_Pnt(45, 30, -10)}),
              200);

    QString title;
    bool cancelShown = false;
    // The click on Generate returns only when the run is over, so the progress dialog has to be
    // looked at from a timer inside the run. The function starts itself again every 5 ms until a
    // progress dialog is the active modal widget, then notes its title and button and stops.
    std::function<void()> look = [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress) {
            if (title.isEmpty())
                QTimer::singleShot(5, look);
            return;
        }
        title = progress->windowTitle();
        cancelShown = road::childWithText<QPushButton>(progress, "Cancel") != nullptr;
    };
    // Queued before the click, because nothing after the generate call runs while the progress
    // dialog is up.
    QTimer::singleShot(0, look);
    ASSERT_NO_FATAL_FAILURE(generate(dialog));
    EXPECT_EQ(title, "Rest Mill - Generating Toolpath");
    EXPECT_TRUE(cancelShown);
    QTest::qWait(100);
    EXPECT_TRUE(tool.isNull());
    // The list stands in its own parentheses because the preprocessor would otherwise split the
    // macro's arguments at the comma inside the braces.
    EXPECT_EQ(managerRows(window),
              (QStringList{"[1] 🧊 [3D Cavity] Cavity Mill", "[2] 🧊 [3D Rest] Rest Milling"}));
    // The lowest cut stays 0.1 mm above the pocket floor at Z -10.
    EXPECT_NEAR(lowestFeed(*op), -9.9, 1e-3);
    EXPECT_GE(cyanInStock(canvas, "camtools3d_restmill"), 200);
}

TEST_F(CamTools3dTest, FlowcutFromTheMenuShowsTheNoticeAndEscapeReturns)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    QAction* flowcut =
        menuAction(window, "Machining", {"Mill Contour (3D)", "Flowcut / Pencil (Fillet & Valley Cleanup)"});
    ASSERT_NE(flowcut, nullptr);
    flowcut->trigger();
    // The tool becomes the active one even though it only shows its notice, so Escape has
    // something to end.
    ASSERT_NE(dynamic_cast<FlowcutTool*>(canvas->getActiveTool()), nullptr);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Flowcut - Under development");
    // Compared with the function that supplies the message, so the test follows a change of
    // wording.
    EXPECT_EQ(requests[0].text, cam::testReleaseUnavailableMessage());
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
    EXPECT_TRUE(managerRows(window).isEmpty());
}

// The Backplot player open on a Cavity Mill follows its regeneration from
// Edit Operation: paused part way through, the operation's stepover changed
// and generated again, the player plays the new toolpath and says so.
TEST_F(CamTools3dTest, TheBackplotPlayerFollowsACavityMillRegeneratedFromItsDialog)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showPocketBlockFromAbove(window));
    CanvasWidget* canvas = window.canvas();
    std::shared_ptr<cam::CavityMillOperation> cavity;
    ASSERT_NO_FATAL_FAILURE(roughPocketFloor(window, 40.0, cavity));
    auto* panel = window.findChild<cam::ToolpathManagerWidget*>();
    // The first entry is the starting position, so 101 entries make 100 moves. The same number is
    // the index of the last entry, which the player reports later.
    const int before = int(cavity->toolpath.size()) - 1;
    // Playback is paused just after move 3, so the path must be clearly longer for the pause to
    // fall part way through.
    ASSERT_GT(before, 10);

    // Backplot from the ribbon, Play, Pause.
    auto* list = panel->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 1);
    const QPoint row = list->visualItemRect(list->item(0)).center();
    // Backplot works on the row selected in the panel, so the row is clicked first. Its position
    // is kept for the double click further down.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Backplot"));
    QPointer<cam::BackplotDialog> player = window.findChild<cam::BackplotDialog*>();
    ASSERT_TRUE(player);
    auto* play = player->findChild<QPushButton*>("playPause");
    auto* header = player->findChild<QLabel*>("backplotHeader");
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentMove() > 3; }, 10000));
    play->click();
    ASSERT_FALSE(player->isPlaying());
    // How far the player gets depends on timing, so the expected text is built from the move it
    // reports after the pause.
    const QString paused = QString("⏸ Paused — move %1 of %2").arg(player->currentMove()).arg(before);
    EXPECT_EQ(header->text(), paused);
    // Takes the player's window as displayed, saves the picture in the test folder and cuts out
    // the header. The wait gives a changed label time to be painted.
    const auto shownHeader = [&](const QString& name) {
        QTest::qWait(100);
        const QPoint at = header->mapTo(player, QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(player->winId()).toImage();
        shot.save(folder.filePath(name + ".png"));
        return shot.copy(QRect(at, header->size()));
    };
    const QImage stale = shownHeader("camtools3d_backplot_paused");

    // Edit Operation (a double click on its row), stepover 40 % to 20 %,
    // Generate Toolpath.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<CavityMillTool*>(canvas->getActiveTool()); }, 2000));
    QPointer<CavityMillTool> tool = dynamic_cast<CavityMillTool*>(canvas->getActiveTool());
    road::childWithText<QPushButton>(tool->guidanceDialog(), "⚙️ Parameters / Finish")->click();
    QPointer<cam::CamOperationDialog> dialog = tool->operationDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QDoubleSpinBox* stepover = nullptr;
    // The stepover box is recognised by its percent suffix and by the 40 given to
    // roughPocketFloor, so the two numbers must be changed together.
    for (QDoubleSpinBox* spin : dialog->findChildren<QDoubleSpinBox*>())
        if (spin->suffix() == " %" && spin->value() == 40.0)
            stepover = spin;
    ASSERT_NE(stepover, nullptr);
    stepover->setValue(20.0);
    ASSERT_NO_FATAL_FAILURE(generate(dialog));
    QTest::qWait(100);
    const int after = int(cavity->toolpath.size()) - 1;
    // Halving the stepover must change the number of moves. With equal counts the checks below
    // could not tell the new path from the old one.
    ASSERT_NE(after, before);
    ASSERT_FALSE(cavity->isDirty);

    ASSERT_TRUE(player);
    // The player was left open and paused throughout, so it has to take up the new path without
    // being started again.
    EXPECT_EQ(player->lastMoveIndex(), after);
    EXPECT_EQ(header->text(), QString("⚡ Simulation Ready — %1 moves").arg(after));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QString("Backplot reloaded with the new toolpath: %1 moves.").arg(after));
    // The label's text can be right while the old picture is still displayed, so the header is
    // also compared as pixels with the one taken at the pause.
    EXPECT_NE(shownHeader("camtools3d_backplot_regenerated"), stale) << "the header on screen is the old one";
    // Playing and pausing once more shows that the player really runs on the new path, with the
    // new total in its header.
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentMove() > 1; }, 10000));
    play->click();
    EXPECT_EQ(header->text(), QString("⏸ Paused — move %1 of %2").arg(player->currentMove()).arg(after));
    player->close();
}

} // namespace
