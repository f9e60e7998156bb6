// The verify hand-off: which operations are simulated, on which blank, and
// the shell opening, wiring and closing the simulation window.
#include "app/simulationhandoff.h"

#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include "app/mainwindow.h"
#include "cam/generation2d/toolpathtransform.h"
#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "canvas/backplotdialog.h"
#include "canvas/canvaswidget.h"
#include "simulation/dialog/simulatedialog.h"
#include "tests/app/promptlog.h"
#include "tools/sketch/sketchtools.h"

namespace {

using simulationhandoff::OperationList;

// The rapid flag defaults to false, so a call with three arguments gives a cutting move.
cam::ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = rapid;
    return m;
}

// Five small generated contours across a 100 x 100 block, 10 mm end mill.
OperationList fiveOperations()
{
    // Each call builds new operation objects, so two calls give lists that match in content but
    // share no operation. One test relies on this to get an operation that is outside its program.
    OperationList ops;
    for (int i = 0; i < 5; ++i) {
        auto op = std::make_shared<cam::ContourOperation>();
        op->name = QStringLiteral("Contour %1").arg(i + 1);
        op->toolId = "end-mill-10";
        // Top of stock less depth is the Z that the cutting moves run at: for i = 2 that is 20 - 4
        // = 16, the same as 18 - i. Keep the two in step when changing either.
        op->topOfStock = 20.0;
        op->depth = 2.0 + i;
        const double y = 10.0 + 20.0 * i;
        // Rapid in above the start, plunge, cut along X, then rapid out. The loop below puts i
        // further cutting moves ahead of the final retract, so the paths have 4, 5, 6, 7 and 8
        // moves.
        op->toolpath = {move(10, y, 25, true), move(10, y, 18 - i), move(90, y, 18 - i), move(90, y, 25, true)};
        // Each one a different length so the played one can be told apart.
        for (int k = 0; k < i; ++k)
            op->toolpath.insert(op->toolpath.end() - 1, move(90 - k, y, 18 - i));
        // A dirty operation makes the list builder refuse, so the fixture starts with all five
        // marked as generated.
        op->isDirty = false;
        ops.push_back(op);
    }
    return ops;
}

Bnd_Box boxOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    // The false leaves any triangulation out, so the box comes from the exact geometry. Shape
    // tolerances still widen it slightly, which is why results are compared within 1e-6.
    BRepBndLib::Add(shape, box, false);
    return box;
}

TEST(SimulationHandoff, SimulationListRunsUpToTheLastRequestedOperation)
{
    const OperationList program = fiveOperations();
    auto stranger = fiveOperations().front();
    // The dirty field is an index into the program, with -1 for none. An expected list and an
    // expected refusal exclude each other: a refused request gives no operations at all.
    struct Case {
        const char* name;
        OperationList requested;
        int dirty;
        OperationList expected;
        QString refusal;
    } cases[] = {
        {"third", {program[2]}, -1, {program[0], program[1], program[2]}, {}},
        {"third past a dirty second", {program[2]}, 1, {},
         "Generate all preceding and selected toolpaths before verification."},
        {"first before a dirty second", {program[0]}, 1, {program[0]}, {}},
        {"outside the program", {stranger}, 1, {stranger}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same operation objects, so the flag set by the previous case has to
        // be cleared first.
        for (const auto& op : program)
            op->isDirty = false;
        if (c.dirty >= 0)
            program[c.dirty]->isDirty = true;
        const auto list = simulationhandoff::buildSimulationList(c.requested, program);
        EXPECT_EQ(list.operations, c.expected);
        EXPECT_EQ(list.refusal, c.refusal);
    }
    // The last case left this operation dirty. Clearing the flag leaves the empty toolpath as the
    // one reason to refuse, although the request names only a later operation.
    program[1]->isDirty = false;
    program[1]->toolpath.clear();
    EXPECT_FALSE(simulationhandoff::buildSimulationList({program[3]}, program).refusal.isEmpty());
}

TEST(SimulationHandoff, ToolpathTransformContributesItsCopiesWhileCurrent)
{
    OperationList program = fiveOperations();
    auto transform = std::make_shared<cam::TransformOperation>();
    // The source is named by its id, not by pointer, so generate needs the program as well to find
    // it.
    transform->transformSources = {program[1]->id};
    transform->translateMethod = 1;
    transform->transformDelta = geom::Point(0, 5, 0);
    transform->transformInstances = 2;
    cam::transform::generate(*transform, program);
    transform->isDirty = false;
    ASSERT_EQ(transform->generatedOperations.size(), 2u);
    // The transform goes in right after its source, which moves the later contours up by one: from
    // here on program[3] is Contour 3.
    program.insert(program.begin() + 2, transform);
    // The transform itself appears in no expected list. These generated operations stand in its
    // place, in their own order.
    const OperationList copies = transform->generatedOperations;

    struct Case {
        const char* name;
        OperationList requested;
        OperationList expected;
    } cases[] = {
        {"after the transform", {program[3]},
         {program[0], program[1], copies[0], copies[1], program[3]}},
        // The panel sends a transform as its copies.
        {"the transform's copies", copies, {program[0], program[1], copies[0], copies[1]}},
        {"before the transform", {program[1]}, {program[0], program[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = simulationhandoff::buildSimulationList(c.requested, program);
        EXPECT_EQ(list.operations, c.expected);
        EXPECT_TRUE(list.refusal.isEmpty());
    }

    // Its source changed since: the transform is stale.
    program[1]->toolpath.back().position.z += 1.0;
    // Only the source's toolpath was changed and no dirty flag was set, so staleness must be found
    // by comparing with the source. It blocks both a request past the transform and a request for
    // the copies themselves.
    for (const OperationList& requested : {OperationList{program[3]}, copies}) {
        const auto list = simulationhandoff::buildSimulationList(requested, program);
        EXPECT_TRUE(list.operations.empty());
        EXPECT_EQ(list.refusal, "Regenerate the Toolpath Transform and its sources before verification.");
    }
    // A request that ends before the transform never reaches it, so the stale copies don't matter
    // here.
    EXPECT_TRUE(simulationhandoff::buildSimulationList({program[1]}, program).refusal.isEmpty());
}

TEST(SimulationHandoff, BlankFallsBackToTheToolpathsBox)
{
    const OperationList ops = fiveOperations();
    // A cylinder with no diameter and no length can't form a solid, so a stock being present is
    // not enough to use it.
    cam::Stock cylinder;
    cylinder.method = 2;
    cylinder.diameter = 0.0;
    cylinder.zLength = 0.0;
    // In the first case X and Y are 10 - 5 = 5 and 90 + 5 = 95. The low Z is the smallest depth
    // value less the margin, 2 - 5 = -3, and the high Z is the top of stock, not the 25 of the
    // rapid moves. With nothing to measure, a fixed 100 x 100 x 25 block centred on the origin is
    // expected, its top at zero.
    struct Case {
        const char* name;
        const cam::Stock* stock;
        OperationList ops;
        double low[3];
        double high[3];
    } cases[] = {
        // Moves span X 10..90, Y 10..90, Z 14..25; top of stock 20, depths
        // down to 2: the pre-post check's box, 5 mm round and below.
        {"empty cylinder stock", &cylinder, ops, {5, 5, -3}, {95, 95, 20}},
        {"no stock, no moves", nullptr, {}, {-50, -50, -25}, {50, 50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bnd_Box box = boxOf(simulationhandoff::chooseBlank({}, {}, c.stock, c.ops));
        // Get throws on a void box, so stop here with a plain failure instead.
        ASSERT_FALSE(box.IsVoid());
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        EXPECT_NEAR(x0, c.low[0], 1e-6);
        EXPECT_NEAR(y0, c.low[1], 1e-6);
        EXPECT_NEAR(z0, c.low[2], 1e-6);
        EXPECT_NEAR(x1, c.high[0], 1e-6);
        EXPECT_NEAR(y1, c.high[1], 1e-6);
        EXPECT_NEAR(z1, c.high[2], 1e-6);
    }
    // The default document stock wins over the toolpaths, set up or not.
    const cam::Stock plain;
    // The numbers tell the two sources apart: the default stock is 100 wide and 20 high, while the
    // toolpaths' box would be 90 wide and 23 high.
    double x0, y0, z0, x1, y1, z1;
    boxOf(simulationhandoff::chooseBlank({}, {}, &plain, ops)).Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x1 - x0, 100.0, 1e-6);
    EXPECT_NEAR(z1 - z0, 20.0, 1e-6);
    EXPECT_NEAR(z1, 0.0, 1e-6) << "its top at program zero";
}

TEST(SimulationHandoff, RendererTextJoinsDeviceEntries)
{
    // Vendor and device are joined with a slash and the version is left out. That is why a version
    // alone, below, counts as no information.
    EXPECT_EQ(simulationhandoff::rendererText({{"GLvendor", "Mesa/X.org"},
                                               {"GLdevice", "llvmpipe (LLVM 15.0.6, 256 bits)"},
                                               {"GLversion", "4.5 (Core Profile) Mesa 22.3.6"}}),
              "Mesa/X.org / llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(simulationhandoff::rendererText({{"GLversion", "4.5"}}), "device information unavailable");
}

// Runs the hand-off through a real main window. The canvas and the program member hold the same
// operation objects, so a flag changed in a test is what the window sees.
class SimulationHandoffWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        auto mill = std::make_shared<cam::EndMill>();
        // This id must match the toolId given to the contours, or they would refer to a tool that
        // isn't registered.
        mill->id = "end-mill-10";
        mill->diameter = 10.0;
        cam::ToolLibrary::instance().registerActiveTool(mill);
        window = std::make_unique<MainWindow>();
        program = fiveOperations();
        for (const auto& op : program)
            window->canvas()->getCamOperations().push_back(op);
    }
    void TearDown() override
    {
        // The window goes first, while the tools its operations refer to are still registered. The
        // library is a singleton, so tools left in it would carry over into the next test.
        window.reset();
        cam::ToolLibrary::instance().clearActiveTools();
    }
    // Gives null when no simulation is open. It searches the window's children, so it finds the
    // dialog only while the window is its ancestor.
    cam::SimulateDialog* openDialog() { return window->findChild<cam::SimulateDialog*>(); }

    std::unique_ptr<MainWindow> window;
    OperationList program;
};

TEST_F(SimulationHandoffWindowTest, VerifyOpensTheSimulationOfEverythingUpToTheRequest)
{
    program[1]->isDirty = true;
    {
        // The inner scope ends this log before the second one is made, so the refusal isn't
        // counted against the request that should succeed.
        apptest::PromptLog prompts;
        window->onSimulateOperationsRequested({program[2]});
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].title, "Verification");
        EXPECT_EQ(prompts.requests[0].text, "Generate all preceding and selected toolpaths before verification.");
        EXPECT_EQ(openDialog(), nullptr);
    }
    program[1]->isDirty = false;
    apptest::PromptLog prompts;
    window->onSimulateOperationsRequested({program[2]});
    EXPECT_TRUE(prompts.requests.empty());
    cam::SimulateDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Only the third was requested, but the two before it are simulated as well, since they shape
    // the stock it starts from. The progress bar checked at the end counts the third alone: 6
    // moves, not the 15 of all three.
    EXPECT_EQ(dialog->simulationList(), (OperationList{program[0], program[1], program[2]}));
    EXPECT_TRUE(window->canvas()->isSimulationActive());
    dialog->findChild<QComboBox*>("speedCombo")->setCurrentIndex(9);
    auto* status = dialog->findChild<QLabel*>("statusLabel");
    // qWaitFor keeps the event loop running and returns as soon as the text matches, so 15 seconds
    // is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return status->text() == "Simulation complete. Actual remaining stock displayed."; }, 15000));
    // Only the third is played back.
    EXPECT_EQ(dialog->findChild<QProgressBar*>("progressBar")->maximum(), int(program[2]->toolpath.size()));
}

TEST_F(SimulationHandoffWindowTest, BackplotKeepsOnePlayerThatTakesTheNewRequest)
{
    apptest::PromptLog prompts;
    // An empty request opens no player and, as the check on the prompts further down shows, raises
    // no message either.
    window->onBackplotOperationsRequested({});
    EXPECT_EQ(window->findChild<cam::BackplotDialog*>(), nullptr);
    window->onBackplotOperationsRequested({program[0], program[1]});
    const QList<cam::BackplotDialog*> before = window->findChildren<cam::BackplotDialog*>();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0]->windowTitle(), "Backplot - Multiple Operations (2)");
    window->onBackplotOperationsRequested({program[2]});
    EXPECT_TRUE(prompts.requests.empty());
    const QList<cam::BackplotDialog*> players = window->findChildren<cam::BackplotDialog*>();
    ASSERT_EQ(players.size(), 1);
    // The same object must come back, not a new player in place of the old one. The title switches
    // from a count for several operations to the name for a single one.
    EXPECT_EQ(players[0], before[0]);
    EXPECT_EQ(players[0]->windowTitle(), "Backplot - Contour 3");
    EXPECT_TRUE(players[0]->isVisible());
    EXPECT_TRUE(players[0]->testAttribute(Qt::WA_DeleteOnClose));
    // Closing deletes the dialog later, from the event loop. The QPointer turns null at that
    // moment, where a plain pointer would be left dangling.
    QPointer<cam::BackplotDialog> first = players[0];
    first->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));
}

TEST_F(SimulationHandoffWindowTest, NewProjectClosesTheSimulationFirst)
{
    window->onSimulateOperationsRequested({program[0]});
    QPointer<cam::SimulateDialog> dialog = openDialog();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(window->canvas()->isSimulationActive());
    apptest::PromptLog prompts;
    // Both answers are set up before the call, because onNewProject asks its questions while it
    // runs.
    prompts.press(QMessageBox::Discard);
    prompts.press(QMessageBox::No);
    window->onNewProject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    // Closing the dialog isn't enough: the canvas must also leave simulation mode and drop the
    // simulated stock, or the new project would start with the old one's remains.
    EXPECT_FALSE(window->canvas()->isSimulationActive());
    EXPECT_TRUE(window->canvas()->simulationStock().IsNull());
}

} // namespace
