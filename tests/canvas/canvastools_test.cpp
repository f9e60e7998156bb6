/*
 * Tests how CanvasWidget swaps its active tool: what setTool, setActiveTool and setting a tool
 * aside do to activation, properties panels, signals and the reported tool type. Fake tools
 * registered in the tool registry count their calls in a record that outlives them, while a
 * wrapped selection factory counts the selection tools made. A tool that finishes is replaced only
 * on a later turn of the event loop, so several tests have to run that loop before they look. The
 * registry is global, so the fixture puts its factories in place before a canvas exists. The last
 * test sends real Qt events to a tool that throws.
 */
#include "canvas/canvaswidget.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "tools/toolregistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <Standard_Failure.hxx>

#include <stdexcept>

#include <memory>

namespace {

// What happened to one fake tool; outlives the tool itself.
struct Calls {
    int activated = 0;
    int deactivated = 0;
    // Counts requests for the panel, which the canvas makes again when it reactivates a tool.
    int panels = 0;
};

class FakeTool : public ToolBase {
public:
    // Inside the initializer's parentheses, calls is the parameter and not the member, so the move
    // takes the caller's pointer.
    FakeTool(CanvasWidget* canvas, std::shared_ptr<Calls> calls, bool engraving = false)
        : ToolBase(canvas), calls(std::move(calls)), engraving(engraving)
    {
    }

    void onActivate() override { ++calls->activated; }
    void onDeactivate() override { ++calls->deactivated; }
    QWidget* getPropertiesPanel() override
    {
        // A null panel is a valid answer; the canvas still emits propertiesPanelRequested with it.
        ++calls->panels;
        return nullptr;
    }
    // Finishes from inside its own handler and notes who is active then.
    void mousePressEvent(const geom::Point&, QMouseEvent*) override
    {
        emit toolFinished();
        // This line reads members after the signal, so it relies on the canvas not destroying the
        // tool during the emit.
        stillActiveAfterEmit = canvas->getActiveTool() == this;
    }

    std::shared_ptr<Calls> calls;
    bool engraving;
    bool stillActiveAfterEmit = false;
};

// Gives up silently after two seconds, so callers must check the result themselves afterwards. The
// condition is tested before any event is processed, and one already true returns at once.
void runEventLoopUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class CanvasTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sketch tools have to be registered first, or there would be no real selection
        // factory to wrap below.
        registerSketchTools();
        // Counts every selection tool the canvas makes.
        const ToolFactory select = toolFactory(Tool_Select);
        // The wrapper keeps its own copy of the real factory and still calls it, so tests get a
        // genuine SelectTool. It also holds a pointer to the fixture, so it must not stay
        // registered once the test is over.
        previousSelect = registerToolFactory(Tool_Select, [this, select](CanvasWidget* c) {
            ++selectToolsMade;
            return select(c);
        });
    }

    void TearDown() override
    {
        registerToolFactory(Tool_Select, previousSelect);
        for (auto& [type, factory] : replaced)
            registerToolFactory(type, factory);
        // An empty function clears the action, which would otherwise hold references to locals of
        // a finished test.
        registerToolAction(Tool_AutoDimension, {});
    }

    // A fake for `type`; the factory it replaces comes back in TearDown.
    std::shared_ptr<Calls> fake(ToolType type, bool engraving = false)
    {
        auto calls = std::make_shared<Calls>();
        // The factory captures the record by shared pointer: every tool it makes adds to the same
        // counts, and they stay readable after the canvas has dropped the tool.
        replaced.emplace_back(type, registerToolFactory(type, [calls, engraving](CanvasWidget* c) {
                                  return std::make_unique<FakeTool>(c, calls, engraving);
                              }));
        return calls;
    }

    ToolFactory previousSelect;
    std::vector<std::pair<ToolType, ToolFactory>> replaced;
    // Creating a canvas already makes a selection tool, so tests compare this with a value taken
    // just before the step of interest.
    int selectToolsMade = 0;
};

TEST_F(CanvasTools, StartsWithTheSelectToolAndItsLook)
{
    CanvasWidget canvas;
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    auto* select = dynamic_cast<SelectTool*>(canvas.getActiveTool());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->getPreviewColor(), Quantity_NOC_BLUE1);
    EXPECT_EQ(static_cast<int>(select->getPreviewColor()), 22);
    EXPECT_EQ(select->getPreviewLineType(), Aspect_TOL_DASH);
    EXPECT_EQ(select->getPropertiesPanel(), nullptr);
    EXPECT_TRUE(select->getPreviewEntities().empty());
    EXPECT_FALSE(select->isDrawing());

    QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);
    canvas.setTool(Tool_Select);
    // Selecting the tool that is already active still asks for a panel, and the null one is passed
    // on too.
    ASSERT_EQ(panels.count(), 1);
    EXPECT_EQ(panels.at(0).at(0).value<QWidget*>(), nullptr);
    EXPECT_NE(canvas.getActiveTool(), select) << "a fresh selection tool replaces the old one";
}

TEST_F(CanvasTools, RegisteredToolKeepsItsType)
{
    fake(Tool_Engraving, true);
    CanvasWidget canvas;
    canvas.setTool(Tool_Engraving);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Engraving);
    auto* tool = dynamic_cast<FakeTool*>(canvas.getActiveTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->engraving);
    EXPECT_EQ(tool->calls->activated, 1);
}

TEST_F(CanvasTools, ActionValueRunsWithTheOldToolDeactivatedThenSelects)
{
    // The first pass registers an action and the second clears it, since a registered action stays
    // until it is replaced.
    for (bool withAction : {true, false}) {
        SCOPED_TRACE(withAction ? "with an action" : "without an action");
        auto calls = fake(Tool_Line);
        CanvasWidget canvas;
        canvas.setTool(Tool_Line);
        ToolBase* line = canvas.getActiveTool();
        bool ran = false;
        if (withAction) {
            registerToolAction(Tool_AutoDimension, [&](CanvasWidget* c) {
                ran = true;
                EXPECT_EQ(c, &canvas);
                // While the action runs the old tool is still the active one, though its
                // onDeactivate has been called. The action can therefore look at it before the
                // selection tool takes over.
                EXPECT_EQ(c->getActiveTool(), line);
                EXPECT_EQ(calls->deactivated, 1);
            });
        } else {
            registerToolAction(Tool_AutoDimension, {});
        }
        const int made = selectToolsMade;
        canvas.setTool(Tool_AutoDimension);
        EXPECT_EQ(ran, withAction);
        EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
        EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
        EXPECT_EQ(selectToolsMade, made + 1);
    }
}

TEST_F(CanvasTools, ValueWithoutToolReactivatesTheCurrentOneOnce)
{
    // Neither number has a tool or an action behind it, so setTool has nothing to switch to and
    // must fall back on the tool in use.
    for (int value : {37, 60}) {
        SCOPED_TRACE(value);
        auto calls = fake(Tool_Line);
        CanvasWidget canvas;
        canvas.setTool(Tool_Line);
        ToolBase* line = canvas.getActiveTool();
        QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);

        canvas.setTool(static_cast<ToolType>(value));
        EXPECT_EQ(canvas.getActiveTool(), line);
        EXPECT_EQ(calls->deactivated, 1);
        // The first setTool gives one activation and one panel request, and the fallback adds one
        // of each, making two. The spy was created in between and so sees only the second panel.
        EXPECT_EQ(calls->activated, 2);
        EXPECT_EQ(calls->panels, 2);
        EXPECT_EQ(panels.count(), 1);

        // Its signals are connected once: one finish, one switch.
        const int made = selectToolsMade;
        emit line->toolFinished();
        runEventLoopUntil([&] { return selectToolsMade > made; });
        // If reactivation had connected toolFinished twice, a second switch could still be queued;
        // this extra pass lets it run before the exact count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(selectToolsMade, made + 1);
        EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    }
}

TEST_F(CanvasTools, FinishInsideAHookSwitchesOnTheNextTurn)
{
    auto calls = fake(Tool_Line);
    CanvasWidget canvas;
    canvas.setTool(Tool_Line);
    auto* line = dynamic_cast<FakeTool*>(canvas.getActiveTool());
    ASSERT_NE(line, nullptr);

    // The handler is called directly, so nothing has turned the event loop yet: the finish is only
    // pending, and the tool is still active and not deactivated.
    line->mousePressEvent(geom::Point(0, 0, 0), nullptr);
    EXPECT_TRUE(line->stillActiveAfterEmit);
    EXPECT_EQ(canvas.getActiveTool(), line);
    EXPECT_EQ(calls->deactivated, 0);

    runEventLoopUntil([&] { return canvas.getActiveToolType() == Tool_Select; });
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    EXPECT_EQ(calls->deactivated, 1);
}

TEST_F(CanvasTools, PanelChangesAreForwarded)
{
    fake(Tool_Line);
    CanvasWidget canvas;
    canvas.setTool(Tool_Line);
    QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);
    QWidget panel;
    // The tool emits by itself here, outside any switch, and the canvas must pass on the same
    // widget pointer.
    emit canvas.getActiveTool()->propertiesPanelChanged(&panel);
    ASSERT_EQ(panels.count(), 1);
    EXPECT_EQ(panels.at(0).at(0).value<QWidget*>(), &panel);
}

TEST_F(CanvasTools, ActiveToolIsInstalledWithoutTypeOrConnections)
{
    auto calls = std::make_shared<Calls>();
    CanvasWidget canvas;
    canvas.setConstructionDepth(5.0);
    QSignalSpy panels(&canvas, &CanvasWidget::propertiesPanelRequested);

    // The test hands the tool over and never deletes it. After the tool is replaced, results are
    // read from the shared record and not through this pointer.
    auto* tool = new FakeTool(&canvas, calls);
    canvas.setActiveTool(tool);
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_EQ(calls->activated, 1);
    EXPECT_EQ(panels.count(), 1);

    // Not connected: a finish does not bring the selection tool back.
    emit tool->toolFinished();
    // Two turns of the loop give a queued switch time to happen, so the unchanged tool below means
    // that none was queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool);

    canvas.setActiveTool(nullptr);
    EXPECT_EQ(calls->deactivated, 1);
    EXPECT_EQ(canvas.getActiveTool(), nullptr);
    ASSERT_EQ(panels.count(), 2);
    EXPECT_EQ(panels.at(1).at(0).value<QWidget*>(), nullptr);
    // The type does not follow setActiveTool: it reads Tool_Select with a fake installed and also
    // with no tool at all.
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
}

// A pick set up by the caller sets the tool in use aside, the same object,
// and brings it back with its type; Select is never set aside, and another
// tool chosen meanwhile drops it.
TEST_F(CanvasTools, AToolSetAsideForAPickComesBackWhole)
{
    auto calls = fake(Tool_Line);
    CanvasWidget canvas;
    canvas.setTool(Tool_Line);
    ToolBase* line = canvas.getActiveTool();
    canvas.setToolAside();
    EXPECT_EQ(calls->deactivated, 1);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    auto pickCalls = std::make_shared<Calls>();
    // The pick tool goes in through setActiveTool, which leaves the tool set aside alone; setTool,
    // as used further down, would drop it.
    canvas.setActiveTool(new FakeTool(&canvas, pickCalls));
    ASSERT_TRUE(canvas.resumeToolSetAside());
    EXPECT_EQ(pickCalls->deactivated, 1);
    EXPECT_EQ(canvas.getActiveTool(), line);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Line);
    // One activation came from setTool and one from the resume. The pointer check above shows that
    // the tool was not rebuilt, so whatever state it holds survives the pick.
    EXPECT_EQ(calls->activated, 2);
    EXPECT_FALSE(canvas.resumeToolSetAside()) << "once";

    canvas.setToolAside();
    canvas.setTool(Tool_Circle);
    EXPECT_FALSE(canvas.resumeToolSetAside()) << "another tool drops it";

    canvas.setTool(Tool_Select);
    canvas.setToolAside();
    EXPECT_FALSE(canvas.resumeToolSetAside()) << "Select is not set aside";
}

TEST_F(CanvasTools, SwitchingToolsResetsDrawingDepthAndHover)
{
    fake(Tool_Line);
    CanvasWidget canvas;
    canvas.setConstructionDepth(5.0);
    // The hover is set before the switch so that the -1 read afterwards can only come from setTool
    // clearing it.
    canvas.setHoveredEntity(3);
    canvas.setTool(Tool_Line);
    EXPECT_DOUBLE_EQ(canvas.drawingDepth(), 5.0);
    EXPECT_EQ(canvas.getHoveredEntity(), -1);
}

TEST(ToolValues, DrawingToolsGetPlanePoints)
{
    // Plain numbers pin the values themselves, so renumbering the enum fails here as well. The
    // loop also covers values without a tool, which must answer false; a new drawing tool in this
    // range needs its number added.
    const std::vector<int> drawing = {0, 2, 3, 4, 5, 6, 7, 10, 22, 23, 24, 25, 26, 29, 30, 31, 32, 33, 34};
    for (int v = 0; v <= 60; ++v) {
        const bool expected = std::find(drawing.begin(), drawing.end(), v) != drawing.end();
        EXPECT_EQ(isDrawingTool(static_cast<ToolType>(v)), expected) << v;
    }
}


// A kernel or library failure inside a tool's handler stays in the canvas:
// Qt's event loop would end the program on an exception leaving a handler.
class ThrowingTool : public ToolBase {
public:
    using ToolBase::ToolBase;
    bool kernel = true;
    int calls = 0;
    void fail()
    {
        // Counting comes before the throw, so the count proves that the handler was reached.
        // Without it, an event that never got to the tool would pass as a failure well contained.
        ++calls;
        if (kernel)
            throw Standard_Failure("kernel refused");
        throw std::runtime_error("library refused");
    }
    void mousePressEvent(const geom::Point&, QMouseEvent*) override { fail(); }
    void mouseReleaseEvent(const geom::Point&, QMouseEvent*) override { fail(); }
    void mouseMoveEvent(const geom::Point&, QMouseEvent*) override { fail(); }
    void keyPressEvent(QKeyEvent*) override { fail(); }
};

TEST_F(CanvasTools, FailuresInsideAToolsHandlersStayInTheCanvas)
{
    CanvasWidget canvas;
    // The size puts the event positions (50, 50) and (60, 60) inside the widget.
    canvas.resize(200, 200);
    for (bool kernel : {true, false}) {
        SCOPED_TRACE(kernel ? "Standard_Failure" : "std::exception");
        auto* tool = new ThrowingTool(&canvas);
        tool->kernel = kernel;
        canvas.setActiveTool(tool);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), QPointF(60, 60), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 60), QPointF(60, 60), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // sendEvent delivers synchronously, so an exception escaping the canvas would surface
        // right here in the test.
        EXPECT_NO_THROW(QCoreApplication::sendEvent(&canvas, &press));
        EXPECT_NO_THROW(QCoreApplication::sendEvent(&canvas, &move));
        EXPECT_NO_THROW(QCoreApplication::sendEvent(&canvas, &release));
        EXPECT_NO_THROW(QCoreApplication::sendEvent(&canvas, &key));
        // Press, move, release and key each reach the tool once, so a failure in one handler does
        // not stop later events from being delivered.
        EXPECT_EQ(tool->calls, 4);
        // A failing tool is not thrown out; it stays active until something else replaces it.
        EXPECT_EQ(canvas.getActiveTool(), tool);
    }
}

} // namespace
