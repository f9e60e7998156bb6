// Editing and re-chaining stored operations from the Toolpaths panel: the
// window makes the operation's own tool on it and catches up when it ends.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/engravinggenerator.h"
#include "cam/model/operations.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/toolpathtransformdialog.h"
#include "cam/tools/camtools.h"
#include "cam/tools/contourtool.h"
#include "cam/tools/operationtools.h"
#include "cam/tools/pockettool.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/document.h"
#include "document/levelsmanager.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "tests/cam/tools/tooltesting.h"
#include "ui/prompter.h"

namespace {

// Sends edit and re-chain requests to a real main window and checks which canvas tool they install
// and what happens to the stored operation. The fixture puts a rectangle of four lines on the
// canvas and one 6 mm end mill in the library, from which the tests build their operations.
// Message boxes are recorded in the fixture's list instead of being shown, so an empty list means
// that nothing was reported. The levels, the library and the prompter handler outlive a test, so
// set-up and tear-down both reset them.
class OperationEditTest : public ::testing::Test {
protected:
    // The window is a member, so it is already constructed when the tools are registered here;
    // what counts is that they are registered before a test requests one.
    void SetUp() override
    {
        registerSketchTools();
        registerCamTools();
        geom::LevelsManager::instance()->reset();
        tooltest::emptyLibrary();
        cutter = tooltest::addCutter(cam::ToolType::EndMill, "End Mill D6", 6);
        // Answers Ok at once, so no box can block a test waiting for a click.
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
        canvas = window.canvas();
        canvas->resize(600, 400);
        canvas->setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
        // The rectangle (0,0)-(50,30) counter-clockwise.
        for (const auto& [a, b] : std::vector<std::pair<geom::Point, geom::Point>>{
                 {{0, 0, 0}, {50, 0, 0}}, {{50, 0, 0}, {50, 30, 0}}, {{50, 30, 0}, {0, 30, 0}}, {{0, 30, 0}, {0, 0, 0}}})
            canvas->getEntities().push_back(geom::Line(a, b));
    }

    void TearDown() override
    {
        // Puts down whatever tool the test left active while the recording handler is still in
        // place.
        canvas->setTool(Tool_Select);
        // The handler writes to the fixture's list, which is destroyed before the window; left
        // installed, it would write to a dead list.
        ui::Prompter::setHandler({});
        tooltest::emptyLibrary();
        geom::LevelsManager::instance()->reset();
    }

    // Relies on the rectangle being the first four entities on the canvas. The chain is marked
    // closed by hand: its last line ends at (0,0), where the first begins.
    geom::GeometryChain rectangleChain() const
    {
        geom::GeometryChain chain;
        for (int i = 0; i < 4; ++i)
            chain.elements.push_back({canvas->getEntities()[i], false});
        chain.isClosed = true;
        return chain;
    }

    // A generated operation on the rectangle, added as a loaded one would be.
    template <typename Op>
    std::shared_ptr<Op> addGenerated()
    {
        auto op = std::make_shared<Op>();
        op->chains = {rectangleChain()};
        for (int i = 0; i < 4; ++i)
            op->geometry.push_back(canvas->getEntities()[i]);
        op->toolId = cutter->id;
        op->depth = -2;
        // Chosen at compile time from the operation's class: engravings get their own generator,
        // any other type is handed to the contour generator.
        if constexpr (std::is_same_v<Op, cam::EngravingOperation>)
            cam::EngravingGenerator::generate(op, cutter);
        else
            cam::ContourGenerator::generate(op, cutter);
        // Starts the operation as up to date, so a dirty mark seen later comes from the test's own
        // steps.
        op->isDirty = false;
        canvas->addCamOperation(op);
        return op;
    }

    // Matches the whole caption and returns the first hit. A miss is recorded as a failure and
    // gives null.
    static QPushButton* button(QWidget* parent, const QString& text)
    {
        for (QPushButton* candidate : parent->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    // Null when the active tool is of another class, so it also tells whether a contour tool is
    // active.
    ContourTool* contourTool() const { return dynamic_cast<ContourTool*>(canvas->getActiveTool()); }
    bool selectToolActive() const { return dynamic_cast<SelectTool*>(canvas->getActiveTool()) != nullptr; }

    MainWindow window;
    CanvasWidget* canvas = nullptr;
    std::shared_ptr<cam::Tool> cutter;
    std::vector<ui::Prompter::Request> requests;
};

TEST_F(OperationEditTest, EditingAnEngravingRegeneratesTheTransformThatCopiesIt)
{
    const auto engraving = addGenerated<cam::EngravingOperation>();
    auto transform = std::make_shared<cam::TransformOperation>();
    // The transform names its source by id, not by pointer.
    transform->transformSources = {engraving->id};
    transform->translateMethod = 1;
    transform->transformDelta = geom::Point(100, 0, 0);
    canvas->addCamOperation(transform);
    window.toolpathManager()->updateList();
    // Clears the marks left by the set-up, so the star in the title further down can only come
    // from the edit.
    canvas->getDocument()->setModified(false);
    ASSERT_FALSE(window.windowTitle().endsWith("*"));

    window.toolpathManager()->editOperationRequested(engraving);
    ContourTool* tool = contourTool();
    ASSERT_NE(tool, nullptr) << "engravings are edited with the contour tool";
    EXPECT_TRUE(tool->isEditing());
    ASSERT_TRUE(tool->operationDialog()->isVisible());

    // Reversed and generated: the edit ends and the window catches up.
    button(tool->operationDialog(), "Reverse Direction")->click();
    button(tool->operationDialog(), "Generate Toolpath")->click();
    EXPECT_TRUE(requests.empty());
    // The tool is not replaced within the click itself, so the test polls for the select tool.
    QTRY_VERIFY_WITH_TIMEOUT(selectToolActive(), 2000);
    EXPECT_TRUE(window.windowTitle().endsWith("*")) << window.windowTitle().toStdString();
    ASSERT_FALSE(engraving->toolpath.empty());
    // Both conditions are needed: a copy must exist, and the transform must no longer be waiting
    // for regeneration.
    QTRY_VERIFY_WITH_TIMEOUT(!transform->generatedOperations.empty() && !transform->isDirty, 10000);
    // The copy runs the edited path moved by the delta.
    const cam::Operation& copy = *transform->generatedOperations.front();
    ASSERT_EQ(copy.toolpath.size(), engraving->toolpath.size());
    // A move at x 50 in the engraving must be at x 150 in the copy, with the same y.
    for (std::size_t i = 0; i < copy.toolpath.size(); ++i) {
        EXPECT_NEAR(copy.toolpath[i].position.x, engraving->toolpath[i].position.x + 100, 1e-9);
        EXPECT_NEAR(copy.toolpath[i].position.y, engraving->toolpath[i].position.y, 1e-9);
    }
}

TEST_F(OperationEditTest, TransformsOpenThePanelsDialogAndAreNeverRechained)
{
    const auto contour = addGenerated<cam::ContourOperation>();
    auto transform = std::make_shared<cam::TransformOperation>();
    transform->transformSources = {contour->id};
    canvas->addCamOperation(transform);
    window.toolpathManager()->updateList();
    ToolBase* before = canvas->getActiveTool();

    // The panel's dialog runs its own loop (modeless, for canvas picks).
    bool shown = false;
    // Queued before the request because that call returns only once the dialog closes; the timer
    // fires inside the dialog's loop and rejects it, otherwise the test would hang.
    QTimer::singleShot(0, [&shown] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<cam::ToolpathTransformDialog*>(top); dialog && dialog->isVisible()) {
                shown = true;
                dialog->reject();
            }
    });
    window.onEditOperationRequested(transform);
    EXPECT_TRUE(shown);
    EXPECT_EQ(canvas->getActiveTool(), before) << "no canvas tool for a transform";

    window.onRechainOperationRequested(transform);
    // Longer than the 50 ms delay of a re-chain start, so a late one would show.
    QTest::qWait(80);
    EXPECT_EQ(canvas->getActiveTool(), before);
    EXPECT_TRUE(requests.empty());
}

TEST_F(OperationEditTest, RechainStartsPickingAfterTheToolIsInstalledAndDiesWithIt)
{
    const auto contour = addGenerated<cam::ContourOperation>();
    window.toolpathManager()->updateList();

    window.toolpathManager()->rechainOperationRequested(contour);
    ContourTool* tool = contourTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_FALSE(tool->operation()->chains.empty()) << "not yet: the picking starts 50 ms later";
    QTRY_VERIFY_WITH_TIMEOUT(tool->chainingDialog() && tool->chainingDialog()->isVisible(), 1000);
    EXPECT_TRUE(tool->operation()->chains.empty()) << "the working copy's chains are dropped";
    EXPECT_EQ(contour->chains.size(), 1u) << "the stored operation keeps its chain";
    canvas->setTool(Tool_Select);

    // Escape before the re-chain start: the tool goes and its start with it.
    window.toolpathManager()->rechainOperationRequested(contour);
    ASSERT_NE(contourTool(), nullptr);
    // Sent right after the request, inside the 50 ms delay; the 100 ms wait then outlasts it, so a
    // surviving start would have fired.
    QTest::keyClick(canvas, Qt::Key_Escape);
    QTest::qWait(100);
    EXPECT_TRUE(selectToolActive());
    EXPECT_EQ(contour->chains.size(), 1u);
}

TEST_F(OperationEditTest, PocketsGetThePocketToolAndTypesWithoutAToolAreIgnored)
{
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->chains = {rectangleChain()};
    pocket->toolId = cutter->id;
    canvas->addCamOperation(pocket);

    window.onEditOperationRequested(pocket);
    auto* tool = dynamic_cast<PocketTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isEditing());
    canvas->setTool(Tool_Select);

    // Swaps in an empty entry and keeps the old one. The registry is shared with other tests, so
    // the entry goes back before any check, and nothing in between may return early.
    const cam::OperationToolEntry saved = cam::registerOperationTool(cam::OperationType::Pocket, {});
    ToolBase* before = canvas->getActiveTool();
    window.onEditOperationRequested(pocket);
    window.onRechainOperationRequested(pocket);
    QTest::qWait(80);
    cam::registerOperationTool(cam::OperationType::Pocket, saved);
    EXPECT_EQ(canvas->getActiveTool(), before);
    EXPECT_TRUE(requests.empty()) << "ignored without a box";

    // A type whose class does not match is ignored the same way.
    auto mislabelled = std::make_shared<cam::ContourOperation>();
    // The pocket entry is restored by now, so the request is ignored for the mismatched class and
    // not for lack of a tool.
    mislabelled->type = cam::OperationType::Pocket;
    window.onEditOperationRequested(mislabelled);
    EXPECT_EQ(canvas->getActiveTool(), before);
    window.onEditOperationRequested(nullptr);
    window.onRechainOperationRequested(nullptr);
    EXPECT_TRUE(requests.empty());
}

} // namespace
