// The contour and engraving tool on a canvas without a 3D view: a fixed top
// projection (5 px per mm, origin at (300, 200)) stands in for the view.
#include "cam/tools/contourtool.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/engravinggenerator.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/camtools.h"
#include "cam/tools/chainpicking.h"
#include "cam/panels/toolpathworker.h"
#include "tests/cam/tools/heldruns.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace {

// Drives the contour and engraving tool through its dialogs and through mouse and key events sent
// to the canvas, then checks the operation, the canvas and the document. SetUp draws a four-line
// rectangle and a separate circle, adds one library cutter and records prompts in requests, so a
// refusal can be read there. New operations start with setTool; edits start with storedOperation
// and a ContourTool built on its result. The tool library and levels manager are singletons, so
// they are cleared before and after a test. After a good run the tool change waits until events
// are processed.
class ContourToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerCamTools();
        geom::LevelsManager::instance()->reset();
        emptyLibrary();
        cutter = cam::createTool(cam::ToolType::EndMill);
        cutter->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        cutter->name = "End Mill D10";
        cutter->diameter = 10;
        cutter->number = 1;
        cam::ToolLibrary::instance().addTool(cutter);
        // The handler stores the request and answers OK at once, so a refusal does not wait for a
        // user and its title and text can be compared afterwards.
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
        canvas.resize(600, 400);
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
        // The rectangle (0,0)-(50,30) counter-clockwise, head to tail.
        for (const auto& [a, b] : std::vector<std::pair<geom::Point, geom::Point>>{
                 {{0, 0, 0}, {50, 0, 0}}, {{50, 0, 0}, {50, 30, 0}}, {{50, 30, 0}, {0, 30, 0}}, {{0, 30, 0}, {0, 0, 0}}})
            canvas.getEntities().push_back(geom::Line(a, b));
        canvas.getEntities().push_back(geom::Circle(geom::Point(80, 15, 0), 5, geom::Point(0, 0, 1),
                                                    geom::Point(1, 0, 0)));
        // Filling the canvas is not an edit under test. Clearing the flag here lets a later
        // isModified() speak for the tool alone.
        canvas.getDocument()->setModified(false);
    }

    void TearDown() override
    {
        // The tool goes first, while the canvas, the cutter and the recording handler still exist.
        // The handler captures this fixture, so it must be removed before the fixture is
        // destroyed.
        canvas.setTool(Tool_Select);
        ui::Prompter::setHandler({});
        emptyLibrary();
        geom::LevelsManager::instance()->reset();
    }

    static void emptyLibrary()
    {
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        // This is a copy of the list, because removeTool changes the library while the loop is
        // still running over the tools.
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
    }

    // Model Y points up and pixel Y points down, hence the minus sign. The point (10, 0) gives
    // pixel (350, 200), and (0, 30) gives (300, 50). The numbers must match the projection set in
    // SetUp.
    static QPoint pixel(double x, double y)
    {
        return QPoint(static_cast<int>(std::lround(300 + 5 * x)), static_cast<int>(std::lround(200 - 5 * y)));
    }
    void click(double x, double y) { QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x, y)); }
    // A window drag between two model points.
    void drag(double x1, double y1, double x2, double y2, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(&canvas, Qt::LeftButton, modifiers, pixel(x1, y1));
        QTest::mouseMove(&canvas, pixel(x2, y2));
        QTest::mouseRelease(&canvas, Qt::LeftButton, modifiers, pixel(x2, y2));
    }

    // Finds a button by its exact text, at any depth below the parent, so the dots in "Add
    // Chain..." count. A missing button is reported as a failure and gives null, which press()
    // skips, so the test goes on to its next check instead of crashing.
    static QPushButton* button(QWidget* parent, const QString& text)
    {
        for (QPushButton* candidate : parent->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    static void press(QWidget* parent, const QString& text)
    {
        if (QPushButton* b = button(parent, text))
            b->click();
    }

    // Null when the active tool is of another type, for instance after the canvas has gone back to
    // the select tool.
    ContourTool* contourTool() const { return dynamic_cast<ContourTool*>(canvas.getActiveTool()); }

    // A contour or engraving operation on the rectangle as drawn, generated.
    template <typename Op>
    std::shared_ptr<Op> storedOperation()
    {
        auto op = std::make_shared<Op>();
        geom::GeometryChain chain;
        // The first four entities are the rectangle's lines in drawing order. The circle at index
        // 4 stays out, which lets a test add it later as a second chain.
        for (int i = 0; i < 4; ++i) {
            chain.elements.push_back({canvas.getEntities()[i], false});
            op->geometry.push_back(canvas.getEntities()[i]);
        }
        chain.isClosed = true;
        op->chains = {chain};
        // Stored operations name a project copy of their cutter.
        std::shared_ptr<cam::Tool> own = cam::copyTool(*cutter);
        // The copy needs an id of its own, since the library cutter keeps the old one and both are
        // registered. The operation refers to the copy, while the generators below are handed the
        // library cutter with the same dimensions.
        own->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        canvas.getDocument()->addDocumentTool(own);
        cam::ToolLibrary::instance().registerActiveTool(own);
        op->toolId = own->id;
        op->depth = -2;
        if constexpr (std::is_same_v<Op, cam::EngravingOperation>)
            cam::EngravingGenerator::generate(op, cutter);
        else
            cam::ContourGenerator::generate(op, cutter);
        // The operation has to look finished and the document saved before an edit starts.
        // Otherwise a later dirty or modified flag could come from this setup.
        op->isDirty = false;
        canvas.addCamOperation(op);
        canvas.getDocument()->setModified(false);
        return op;
    }

    // Flattens a toolpath to four numbers a move: x, y, z and 1 for a rapid or 0 for a feed. Two
    // paths can then be compared with one equality check, and the result is a copy that later
    // edits cannot change.
    static std::vector<double> moveCoordinates(const cam::Operation& op)
    {
        std::vector<double> values;
        for (const cam::ToolpathMove& move : op.toolpath) {
            values.insert(values.end(), {move.position.x, move.position.y, move.position.z});
            values.push_back(move.rapid ? 1 : 0);
        }
        return values;
    }
    // Each element's line ends and flag, chain by chain.
    static std::vector<double> chainCoordinates(const cam::Operation& op)
    {
        // The rectangle gives 21 numbers: one closed flag, then a reversed flag and four
        // coordinates for each of its four lines. Comparing the lists therefore notices a changed
        // order or direction as well as a moved point.
        std::vector<double> values;
        for (const geom::GeometryChain& chain : op.chains) {
            values.push_back(chain.isClosed ? 1 : 0);
            for (const geom::ChainElement& element : chain.elements) {
                values.push_back(element.reversed ? 1 : 0);
                if (const auto* line = std::get_if<geom::Line>(&element.entity))
                    values.insert(values.end(), {line->start.x, line->start.y, line->end.x, line->end.y});
                else
                    values.push_back(static_cast<double>(element.entity.index()) + 100);
            }
        }
        return values;
    }

    // Declared first and so destroyed last, after the cutter and the recorded requests.
    CanvasWidget canvas;
    std::shared_ptr<cam::Tool> cutter;
    // Prompts in the order they came. Tests compare the size before and after a step to show that
    // it did or did not raise a message.
    std::vector<ui::Prompter::Request> requests;
};

TEST_F(ContourToolTest, NewToolsOpenTheirChainingDialog)
{
    struct Case {
        ToolType type;
        cam::OperationType operation;
        const char* title;
        cam::ChainingMode mode;
    };
    const Case cases[] = {
        {Tool_Contour, cam::OperationType::Contour, "Wireframe Chaining", cam::ChainingMode::Chain},
        {Tool_Engraving, cam::OperationType::Engraving, "Engraving strokes - Window to add, Ctrl+Window to remove",
         cam::ChainingMode::Window},
    };
    // The second round calls setTool while the first tool is still active, so it also covers
    // replacing a contour tool by an engraving tool.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        canvas.setTool(c.type);
        ContourTool* tool = contourTool();
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(tool->isEditing());
        EXPECT_EQ(tool->operation()->type, c.operation);
        EXPECT_EQ(tool->getPropertiesPanel(), nullptr);
        ASSERT_NE(tool->chainingDialog(), nullptr);
        EXPECT_TRUE(tool->chainingDialog()->isVisible());
        EXPECT_EQ(tool->chainingDialog()->windowTitle(), QString(c.title));
        EXPECT_TRUE(tool->chainingDialog()->modeButton(c.mode)->isChecked());
        EXPECT_EQ(tool->picker().mode(), c.mode);
        // The parameter dialog exists from the start but stays hidden until the chaining dialog is
        // confirmed.
        ASSERT_NE(tool->operationDialog(), nullptr);
        EXPECT_FALSE(tool->operationDialog()->isVisible());
    }
}

TEST_F(ContourToolTest, RefusedGenerationsKeepTheToolAndTheNextGoodOneAddsTheOperationOnce)
{
    canvas.setTool(Tool_Contour);
    // A guarded pointer, because the tool is destroyed during this test. It turns null then, which
    // the end of the test checks.
    QPointer<ContourTool> tool = contourTool();
    ASSERT_TRUE(tool);
    // Shares ownership of the operation, so it can still be examined and compared after the tool
    // is gone.
    const std::shared_ptr<cam::ContourOperation> op = tool->operation();
    int finished = 0;
    QObject::connect(tool.data(), &ToolBase::toolFinished, [&finished] { ++finished; });

    // OK with nothing picked goes on to the parameters.
    tool->chainingDialog()->okButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());

    // No cutter: the dialog refuses that itself, so its go-ahead is given
    // here as the dialog gives it, after closing.
    tool->operationDialog()->accept();
    emit tool->operationDialog()->generateToolpathRequested();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title.toStdString(), "Toolpath");
    EXPECT_EQ(requests[0].text.toStdString(), "Select a cutter before generating.");
    EXPECT_TRUE(tool->operationDialog()->isVisible()) << "shown again";

    // The generator refuses an operation without chains.
    op->toolId = cutter->id;
    press(tool->operationDialog(), "Generate Toolpath");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].title.toStdString(), "Toolpath generation stopped");
    EXPECT_EQ(requests[1].text.toStdString(), "Contour requires selected chains.");
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);

    // A successful run changes the tool on a later event-loop turn. Running the loop here would
    // bring out such a change if a refusal had wrongly queued one.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool.data()) << "both refusals keep the tool";
    EXPECT_TRUE(canvas.getCamOperations().empty());
    EXPECT_FALSE(canvas.getDocument()->isModified());
    EXPECT_EQ(finished, 0);

    // Add a chain: a click on the bottom line, then OK.
    press(tool->operationDialog(), "Add Chain...");
    ASSERT_TRUE(tool->chainingDialog()->isVisible());
    // The click hits the bottom line between (0, 0) and (50, 0). Chain mode follows the touching
    // ends round the rectangle, so one click yields four elements.
    click(10, 0);
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->chains[0].elements.size(), 4u) << "the circle stays out";
    tool->chainingDialog()->okButton()->click();
    press(tool->operationDialog(), "Generate Toolpath");
    EXPECT_EQ(requests.size(), 2u) << "no further message";
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    // The canvas holds the very object the tool was working on, not a copy of it.
    EXPECT_EQ(canvas.getCamOperations()[0], op);
    EXPECT_FALSE(op->toolpath.empty());
    EXPECT_FALSE(op->isDirty) << "a fresh toolpath is current";
    EXPECT_TRUE(canvas.getDocument()->isModified());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(canvas.getActiveTool(), tool.data()) << "the switch waits for the next turn";

    QCoreApplication::processEvents();
    EXPECT_TRUE(tool.isNull());
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    EXPECT_EQ(canvas.getCamOperations().size(), 1u);
}

TEST_F(ContourToolTest, NewEngravingGeneratesTheWindowedStrokes)
{
    canvas.setTool(Tool_Engraving);
    ContourTool* tool = contourTool();
    ASSERT_NE(tool, nullptr);
    // The window spans X 70 to 90 and Y 5 to 25. The circle, centred at (80, 15) with radius 5,
    // lies fully inside it and the rectangle, which ends at X 50, lies outside.
    drag(70, 5, 90, 25);
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    EXPECT_EQ(tool->chainingDialog()->windowTitle(), "1 chains - Window adds, Ctrl+Window removes");
    tool->chainingDialog()->okButton()->click();
    tool->operation()->toolId = cutter->id;
    press(tool->operationDialog(), "Generate Toolpath");
    // Lists unexpected messages before the size check below ends the test, so a refused run shows
    // its reason in the output.
    for (const ui::Prompter::Request& request : requests)
        ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    const auto& op = canvas.getCamOperations()[0];
    EXPECT_EQ(op->type, cam::OperationType::Engraving);
    // The type field and the class of the object are set separately, so both are checked.
    EXPECT_NE(dynamic_cast<cam::EngravingOperation*>(op.get()), nullptr);
    EXPECT_FALSE(op->toolpath.empty());
    EXPECT_FALSE(op->isDirty);
}

TEST_F(ContourToolTest, EscapeReachesOnlyAToolInstalledByTheCaller)
{
    int finished = 0;

    // Made by setTool: the canvas replaces it at once, the tool never sees the key.
    canvas.setTool(Tool_Contour);
    QPointer<ContourTool> made = contourTool();
    ASSERT_TRUE(made);
    QObject::connect(made.data(), &ToolBase::toolFinished, [&finished] { ++finished; });
    click(10, 0);
    ASSERT_EQ(made->operation()->chains.size(), 1u);
    // The canvas handles this key by destroying its own tool, so toolFinished is not emitted and
    // the count stays 0.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_TRUE(made.isNull());
    EXPECT_EQ(finished, 0);
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);

    // Installed with setActiveTool: it sees Escape and says it is done.
    auto* installed = new ContourTool(&canvas);
    canvas.setActiveTool(installed);
    QObject::connect(installed, &ToolBase::toolFinished, [&finished] { ++finished; });
    click(10, 0);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(finished, 1);
    // toolFinished is just an announcement here. The tool stays active until whoever installed it
    // puts another in its place.
    EXPECT_EQ(canvas.getActiveTool(), installed);

    EXPECT_TRUE(canvas.getCamOperations().empty());
    // Reads the selected flag of whatever type the entity holds. It runs after both ways of
    // leaving, so a highlight left by either click would show.
    for (const geom::Entity& entity : canvas.getEntities())
        EXPECT_FALSE(std::visit([](const auto& e) { return e.selected; }, entity)) << "picks are undone";
}

// Editing works on a copy: the stored contour changes only by a good generation.
TEST_F(ContourToolTest, EditingAContourChangesItOnlyThroughAGoodGeneration)
{
    const auto stored = storedOperation<cam::ContourOperation>();
    const QString id = stored->id;
    // These values are taken before the first edit and serve as the reference for the three tools
    // that follow. They are plain numbers, so a change to the stored operation cannot reach them.
    const std::vector<double> chains = chainCoordinates(*stored);
    const std::vector<double> toolpath = moveCoordinates(*stored);
    const std::size_t geometry = stored->geometry.size();
    ASSERT_FALSE(toolpath.empty());

    auto* first = new ContourTool(&canvas, stored);
    int finished = 0;
    QObject::connect(first, &ToolBase::toolFinished, [&finished] { ++finished; });
    canvas.setActiveTool(first);
    ASSERT_TRUE(first->isEditing());
    ASSERT_TRUE(first->operationDialog()->isVisible()) << "an edit starts with the parameters";
    EXPECT_FALSE(first->chainingDialog()->isVisible());

    press(first->operationDialog(), "Re-select All");
    ASSERT_TRUE(first->chainingDialog()->isVisible());
    // Re-select All empties the chains of the tool's working copy. Cancelling the chaining dialog
    // with nothing picked then leaves no edit to return to.
    EXPECT_TRUE(first->operation()->chains.empty());
    first->chainingDialog()->cancelButton()->click();
    EXPECT_EQ(finished, 1) << "Cancel with no chains ends the tool";
    canvas.setTool(Tool_Select);
    EXPECT_EQ(chainCoordinates(*stored), chains);
    EXPECT_EQ(stored->geometry.size(), geometry);
    EXPECT_EQ(moveCoordinates(*stored), toolpath);
    EXPECT_FALSE(stored->isDirty);
    EXPECT_FALSE(canvas.getDocument()->isModified());

    // A failed generation and then Cancel leave it too.
    auto* second = new ContourTool(&canvas, stored);
    canvas.setActiveTool(second);
    press(second->operationDialog(), "Re-select All");
    // OK with no chains is accepted and leads back to the parameters. The refusal comes later,
    // from the generator, and the tool stays open so that Cancel can be tried after it.
    second->chainingDialog()->okButton()->click();
    press(second->operationDialog(), "Generate Toolpath");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.toStdString(), "Contour requires selected chains.");
    press(second->operationDialog(), "Cancel");
    canvas.setTool(Tool_Select);
    EXPECT_EQ(chainCoordinates(*stored), chains);
    EXPECT_EQ(moveCoordinates(*stored), toolpath);
    EXPECT_FALSE(stored->isDirty);
    EXPECT_FALSE(canvas.getDocument()->isModified());

    // Reversed and generated: the same object takes the new chain and path.
    auto* third = new ContourTool(&canvas, stored);
    canvas.setActiveTool(third);
    press(third->operationDialog(), "Reverse Direction");
    EXPECT_EQ(chainCoordinates(*stored), chains) << "the copy is reversed, not the stored one";
    press(third->operationDialog(), "Generate Toolpath");
    EXPECT_EQ(requests.size(), 1u);
    // An edit must not add a second operation. The list keeps its one entry, with the same object
    // and id, so references to it remain valid.
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations()[0], stored);
    EXPECT_EQ(stored->id, id);
    ASSERT_EQ(stored->chains.size(), 1u);
    ASSERT_EQ(stored->chains[0].elements.size(), 4u);
    for (const geom::ChainElement& element : stored->chains[0].elements)
        EXPECT_TRUE(element.reversed);
    // The first line, (0, 0) to (50, 0), is now walked from X 50 to X 0. The next one must touch
    // (0, 0), which is the line (0, 30) to (0, 0) starting at X 0. In the old order element 1
    // started at X 50.
    EXPECT_EQ(std::get<geom::Line>(stored->chains[0].elements[1].entity).start.x, 0.0)
        << "the loop keeps its first element and runs the other way";
    EXPECT_FALSE(stored->toolpath.empty());
    EXPECT_NE(moveCoordinates(*stored), toolpath);
    EXPECT_FALSE(stored->isDirty);
    EXPECT_TRUE(canvas.getDocument()->isModified());
}

TEST_F(ContourToolTest, EditingAnEngravingAndLeavingLeavesItAsItWas)
{
    const auto stored = storedOperation<cam::EngravingOperation>();
    const std::vector<double> chains = chainCoordinates(*stored);
    const std::vector<double> toolpath = moveCoordinates(*stored);
    ASSERT_FALSE(toolpath.empty());

    // Both exits edit the same stored operation in turn, so the second round also shows that the
    // first left it fit for another edit.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        auto* tool = new ContourTool(&canvas, stored);
        int finished = 0;
        QObject::connect(tool, &ToolBase::toolFinished, [&finished] { ++finished; });
        canvas.setActiveTool(tool);
        ASSERT_TRUE(tool->operationDialog()->isVisible());
        press(tool->operationDialog(), "Add Chain...");
        ASSERT_TRUE(tool->chainingDialog()->isVisible());
        EXPECT_EQ(tool->picker().mode(), cam::ChainingMode::Window);
        drag(70, 5, 90, 25);
        // One chain is the rectangle copied from the stored operation and the other is the circle
        // just windowed. The stored one still has a single chain, as the comparison below
        // confirms.
        EXPECT_EQ(tool->operation()->chains.size(), 2u) << "the circle joins the copy";
        tool->chainingDialog()->okButton()->click();
        if (escape)
            QTest::keyClick(&canvas, Qt::Key_Escape);
        else
            press(tool->operationDialog(), "Cancel");
        EXPECT_EQ(finished, 1);
        // The tool was installed with setActiveTool, so it has only reported that it is done. This
        // call removes it before the stored operation is compared.
        canvas.setTool(Tool_Select);

        EXPECT_EQ(chainCoordinates(*stored), chains);
        EXPECT_EQ(moveCoordinates(*stored), toolpath);
        EXPECT_FALSE(stored->isDirty);
        EXPECT_FALSE(canvas.getDocument()->isModified());
    }
}

} // namespace

namespace {

TEST_F(ContourToolTest, ALongContourKeepsTheWindowTurningAndCancelAddsNothing)
{
    canvas.setTool(Tool_Contour);
    QPointer<ContourTool> tool = contourTool();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ContourOperation> op = tool->operation();
    click(10, 0);
    tool->chainingDialog()->okButton()->click();
    op->toolId = cutter->id;
    // 5,000 depth passes round the rectangle.
    op->topOfStock = 0.0;
    // The cut is 50 deep with steps of at most 0.01, and 50 / 0.01 gives the 5,000 passes.
    op->depth = -50.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 0.01;

    // A zero timer counts event-loop turns while the worker runs.
    int turnsDuringRun = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (cam::ToolpathWorker::activeRunCount() > 0)
            ++turnsDuringRun;
    });
    turns.start(0);
    // The run is held before it cuts until Cancel was pressed, so the
    // count does not depend on how fast the machine cuts.
    cam3dtest::HeldRuns held;
    // The hold must be in place before Generate is pressed, or the worker could start cutting
    // before Cancel is tried.
    held.hold();
    QString title;
    // The function captures itself by reference so that it can schedule itself again every 5 ms.
    // It waits until the progress dialog is up and 20 turns were counted. Its captured locals stay
    // alive because Generate does not return before the run has ended.
    std::function<void()> cancelLater = [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!dialog || turnsDuringRun < 20) {
            QTimer::singleShot(5, cancelLater);
            return;
        }
        title = dialog->windowTitle();
        // Cancel comes before the release, so the worker finds the request waiting when it goes
        // on.
        press(dialog, "Cancel");
        held.release();
    };
    QTimer::singleShot(0, cancelLater);
    // This call blocks until the run is over, so the turn timer and the delayed Cancel have to be
    // started before it.
    press(tool->operationDialog(), "Generate Toolpath");
    turns.stop();

    EXPECT_EQ(title, "Generating Toolpath");
    EXPECT_GE(turnsDuringRun, 20) << "the GUI thread kept turning while the contour was cut";
    EXPECT_TRUE(requests.empty()) << "a cancel shows no box";
    EXPECT_TRUE(canvas.getCamOperations().empty());
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(tool->operationDialog()->isVisible()) << "back in the parameters";
    // Gives a wrongly queued tool change the chance to happen before the active tool is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool.data());
}

} // namespace
