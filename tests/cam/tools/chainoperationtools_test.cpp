// The facing, pocket and taper contour tools and the operation-tool table on
// a canvas without a 3D view: a fixed top projection (5 px per mm, origin at
// (300, 200)) stands in for the view.
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/generation2d/facinggenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/generation2d/tapercontourgenerator.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/camtools.h"
#include "cam/tools/chainpicking.h"
#include "cam/tools/facingtool.h"
#include "cam/tools/operationtools.h"
#include "cam/tools/pockettool.h"
#include "cam/tools/tapercontourtool.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace {

using Segment = std::pair<geom::Point, geom::Point>;

// Counter-clockwise outline of the box, head to tail.
std::vector<Segment> box(double x0, double y0, double x1, double y1)
{
    // Each segment starts at the point where the previous one ends, and the last returns to (x0,
    // y0), so the four lines form one closed chain without any reversed element.
    return {{{x0, y0, 0}, {x1, y0, 0}}, {{x1, y0, 0}, {x1, y1, 0}}, {{x1, y1, 0}, {x0, y1, 0}}, {{x0, y1, 0}, {x0, y0, 0}}};
}

// Distance in XY from p to the nearest point of the segment; z is ignored. The point is projected
// onto the line as a fraction t of its length. For the segment (0, 0) to (50, 0) and p = (60, 0),
// t is 1.2, is clamped to 1, and the result is 10 rather than 0.
double segmentDistance(const geom::Point& p, const Segment& s)
{
    const double dx = s.second.x - s.first.x, dy = s.second.y - s.first.y;
    const double length2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero; t = 0 turns the result into the distance to
    // its start point.
    double t = length2 > 0 ? ((p.x - s.first.x) * dx + (p.y - s.first.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (s.first.x + t * dx), p.y - (s.first.y + t * dy));
}

// Starts inverted, with minimum +infinity and maximum -infinity, so the first point folded in sets
// both. A toolpath without feed moves leaves the infinities in place, and a near comparison
// against a finite number then fails. The defaults of later fields read xMin, so xMin has to stay
// declared first; brace lists such as {-11, 61, 0, 30, 0, 0} also rely on this field order.
struct Range {
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    double yMin = xMin, yMax = -xMin;
    double zMin = xMin, zMax = -xMin;
};

// The extent of the feed moves.
Range feedRange(const cam::Operation& op)
{
    Range r;
    for (const cam::ToolpathMove& move : op.toolpath) {
        // Rapids would widen the extent with positions where nothing is cut. Only the end position
        // of each feed move counts, so the point from which a feed leaves after a rapid is not
        // included by that feed.
        if (move.rapid)
            continue;
        r.xMin = std::min(r.xMin, move.position.x);
        r.xMax = std::max(r.xMax, move.position.x);
        r.yMin = std::min(r.yMin, move.position.y);
        r.yMax = std::max(r.yMax, move.position.y);
        r.zMin = std::min(r.zMin, move.position.z);
        r.zMax = std::max(r.zMax, move.position.z);
    }
    return r;
}

// Flattens the toolpath to four numbers per move, x, y, z and a rapid flag, so two states of an
// operation can be compared exactly with ==.
std::vector<double> moveCoordinates(const cam::Operation& op)
{
    std::vector<double> values;
    for (const cam::ToolpathMove& move : op.toolpath)
        values.insert(values.end(), {move.position.x, move.position.y, move.position.z, move.rapid ? 1.0 : 0.0});
    return values;
}

// Flattens the chains for the same exact comparison: a closed flag per chain, then a reversed flag
// per element, followed by the XY end points if the element is a line. Other entity kinds add only
// their flag, so a change to the shape of a circle would not show here.
std::vector<double> chainCoordinates(const cam::Operation& op)
{
    std::vector<double> values;
    for (const geom::GeometryChain& chain : op.chains) {
        values.push_back(chain.isClosed ? 1 : 0);
        for (const geom::ChainElement& element : chain.elements) {
            values.push_back(element.reversed ? 1 : 0);
            if (const auto* line = std::get_if<geom::Line>(&element.entity))
                values.insert(values.end(), {line->start.x, line->start.y, line->end.x, line->end.y});
        }
    }
    return values;
}

// Shared setup: a canvas holding one 50 by 30 rectangle of four lines, one D10 end mill in the
// library, and a prompter handler that records messages instead of showing them. The tool library,
// the levels manager and the prompter are process-wide, so both SetUp and TearDown put them back
// to a known state.
class ChainOperationToolsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The tools have to be registered before a test can ask the canvas for one by its Tool_
        // value.
        registerSketchTools();
        registerCamTools();
        geom::LevelsManager::instance()->reset();
        // Emptied before the cutter is added, so the library holds just this cutter plus whatever
        // the test adds itself.
        emptyLibrary();
        cutter = addCutter(cam::ToolType::EndMill, "End Mill D10", 10);
        // Answers Ok at once, so no modal box blocks the run. The request is kept so that tests
        // can check the title and the text.
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
        canvas.resize(600, 400);
        // The width and height match the canvas size, which places the model origin in the middle,
        // at pixel (300, 200). The pixel() helper repeats this mapping, so the scale, the size and
        // that helper have to change together.
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
        addLines(box(0, 0, 50, 30));
        // Done last, so a test that checks the modified flag starts from an unmodified document.
        canvas.getDocument()->setModified(false);
    }

    void TearDown() override
    {
        // Switching to the select tool ends whatever tool the test left active, while the message
        // handler is still in place.
        canvas.setTool(Tool_Select);
        // The handler captures this fixture and writes to its requests, so it must be gone before
        // the fixture is destroyed.
        ui::Prompter::setHandler({});
        emptyLibrary();
        geom::LevelsManager::instance()->reset();
    }

    static void emptyLibrary()
    {
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        // The plain auto takes a copy of the list, so removing tools from the library does not
        // disturb the loop.
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
    }

    static std::shared_ptr<cam::Tool> addCutter(cam::ToolType type, const QString& name, double diameter)
    {
        auto tool = cam::createTool(type);
        // Operations refer to a cutter by this id, so every cutter gets its own, even when type
        // and diameter are equal.
        tool->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tool->name = name;
        tool->diameter = diameter;
        tool->number = 1;
        cam::ToolLibrary::instance().addTool(tool);
        return tool;
    }

    void addLines(const std::vector<Segment>& lines)
    {
        for (const auto& [a, b] : lines)
            canvas.getEntities().push_back(geom::Line(a, b));
    }

    // Model millimetres to canvas pixels, with y flipped because pixel rows grow downwards: (20,
    // 0) becomes (400, 200) and (50, 30) becomes (550, 50). Results are rounded to whole pixels,
    // so a point off the 0.2 mm grid is not hit exactly.
    static QPoint pixel(double x, double y)
    {
        return QPoint(static_cast<int>(std::lround(300 + 5 * x)), static_cast<int>(std::lround(200 - 5 * y)));
    }
    // The move first: the canvas takes the press's model point from it.
    void click(double x, double y)
    {
        QTest::mouseMove(&canvas, pixel(x, y));
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x, y));
    }
    // Press, move and release as three events, which is what a window selection needs; a click
    // would give no distance between press and release.
    void drag(double x1, double y1, double x2, double y2)
    {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x1, y1));
        QTest::mouseMove(&canvas, pixel(x2, y2));
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(x2, y2));
    }

    // Clicks the first button below parent whose text matches exactly. A missing button is
    // recorded as a failure but does not stop the test, so later checks may fail as a consequence.
    static void press(QWidget* parent, const QString& text)
    {
        for (QPushButton* candidate : parent->findChildren<QPushButton*>())
            if (candidate->text() == text) {
                candidate->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    // The active tool as T, or null when another kind of tool, or none, is active. Tests check the
    // result before using it.
    template <typename T>
    T* active() const
    {
        return dynamic_cast<T*>(canvas.getActiveTool());
    }

    // Turns each recorded message into a failure that shows its text, then empties the list so the
    // same message is not reported twice.
    void expectNoMessages()
    {
        for (const ui::Prompter::Request& request : requests)
            ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString();
        requests.clear();
    }

    // The chains of the drawn rectangle as a stored chain.
    geom::GeometryChain rectangleChain()
    {
        // Takes entities 0 to 3, which are the rectangle's lines only as long as the test has not
        // cleared the list or put something in front of them. No element is reversed because box()
        // runs head to tail.
        geom::GeometryChain chain;
        for (int i = 0; i < 4; ++i)
            chain.elements.push_back({canvas.getEntities()[i], false});
        chain.isClosed = true;
        return chain;
    }

    CanvasWidget canvas;
    std::shared_ptr<cam::Tool> cutter;
    // Grows through a test unless it is cleared, so the expected sizes are running totals: a size
    // still at 2 after another generation means no new message came.
    std::vector<ui::Prompter::Request> requests;
};

// Checks that each table entry builds its own tool class, and returns null for an operation of a
// foreign class or for no operation at all.
TEST_F(ChainOperationToolsTest, TheOperationTableEditsOnlyItsOwnClasses)
{
    struct Case {
        cam::OperationType type;
        std::function<std::shared_ptr<cam::Operation>()> make;
        std::function<bool(ToolBase*)> isItsTool;
    };
    const Case cases[] = {
        {cam::OperationType::Facing, [] { return std::make_shared<cam::FacingOperation>(); },
         [](ToolBase* t) { return dynamic_cast<FacingTool*>(t) != nullptr; }},
        {cam::OperationType::Pocket, [] { return std::make_shared<cam::PocketOperation>(); },
         [](ToolBase* t) { return dynamic_cast<PocketTool*>(t) != nullptr; }},
        {cam::OperationType::TaperContour, [] { return std::make_shared<cam::TaperContourOperation>(); },
         [](ToolBase* t) { return dynamic_cast<TaperContourTool*>(t) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        const cam::OperationToolEntry entry = cam::operationTool(c.type);
        ASSERT_TRUE(entry.make);
        ASSERT_TRUE(entry.rechain);
        std::unique_ptr<ToolBase> tool = entry.make(&canvas, c.make());
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(c.isItsTool(tool.get()));
        EXPECT_EQ(entry.make(&canvas, std::make_shared<cam::DrillOperation>()), nullptr) << "the cast fails";
        EXPECT_EQ(entry.make(&canvas, nullptr), nullptr);
    }

    // Registering hands back what was there, so a caller can restore it.
    EXPECT_FALSE(cam::operationTool(cam::OperationType::Transform).make);
    cam::OperationToolEntry own;
    // Only make is set. The empty rechain seen afterwards shows that registering replaces the
    // whole entry rather than merging it with the old one.
    own.make = [](CanvasWidget*, const std::shared_ptr<cam::Operation>&) { return std::unique_ptr<ToolBase>(); };
    const cam::OperationToolEntry previous = cam::registerOperationTool(cam::OperationType::Facing, own);
    EXPECT_TRUE(previous.make);
    EXPECT_FALSE(cam::operationTool(cam::OperationType::Facing).rechain);
    // The table outlives this test, so the real facing entry has to go back or later tests would
    // get the stub.
    cam::registerOperationTool(cam::OperationType::Facing, previous);
    EXPECT_TRUE(cam::operationTool(cam::OperationType::Facing).rechain);
}

// Runs the whole path of a new facing operation: pick, OK in the chaining dialog, choose a cutter,
// generate, and the tool ends itself. In both cases the passes run 11 mm past the face at each end
// in x, 0 - 11 and 50 + 11 for the rectangle, and stop at its limits in y.
TEST_F(ChainOperationToolsTest, FacingFacesThePickedChainOrTheStock)
{
    struct Case {
        const char* name;
        std::function<void(ChainOperationToolsTest&)> pick;
        Range expected;
    };
    // One click on the bottom edge has to yield the whole rectangle: the expected y range reaches
    // 30, while that edge alone lies at y = 0. Without a pick the face is the stock, 100 by 100.
    const Case cases[] = {
        {"chain", [](ChainOperationToolsTest& t) { t.click(20, 0); }, {-11, 61, 0, 30, 0, 0}},
        {"nothing: the default stock", [](ChainOperationToolsTest&) {}, {-11, 111, 0, 100, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.setTool(Tool_Facing);
        // A QPointer turns null when the tool is deleted, which is how the end of the tool is
        // observed below; a raw pointer would dangle.
        QPointer<FacingTool> tool = active<FacingTool>();
        ASSERT_TRUE(tool);
        ASSERT_TRUE(tool->chainingDialog()->isVisible());
        EXPECT_EQ(tool->chainingDialog()->windowTitle(), "Wireframe Chaining");
        EXPECT_TRUE(tool->chainingDialog()->modeButton(cam::ChainingMode::Chain)->isChecked());
        c.pick(*this);
        tool->chainingDialog()->okButton()->click();
        ASSERT_TRUE(tool->operationDialog()->isVisible());
        // This shared pointer keeps the operation alive after the tool is gone, so its toolpath
        // can still be compared.
        const auto op = tool->operation();
        op->toolId = cutter->id;
        tool->onGenerateToolpath();
        expectNoMessages();
        ASSERT_EQ(canvas.getCamOperations().size(), 1u);
        EXPECT_EQ(canvas.getCamOperations()[0], op);
        const Range r = feedRange(*op);
        EXPECT_NEAR(r.xMin, c.expected.xMin, 1e-6);
        EXPECT_NEAR(r.xMax, c.expected.xMax, 1e-6);
        EXPECT_NEAR(r.yMin, c.expected.yMin, 1e-6);
        EXPECT_NEAR(r.yMax, c.expected.yMax, 1e-6);
        EXPECT_NEAR(r.zMin, 0, 1e-9);
        EXPECT_NEAR(r.zMax, 0, 1e-9);
        // Pending events are handled first, so the check does not depend on the tool being deleted
        // within the generate call itself.
        QCoreApplication::processEvents();
        EXPECT_TRUE(tool.isNull());
        // The next case expects exactly one stored operation, so this one's result has to go.
        canvas.setCamOperations({});
    }
}

TEST_F(ChainOperationToolsTest, FacingClosesALonePartialPickAndItsWindowSelectsNothing)
{
    canvas.setTool(Tool_Facing);
    FacingTool* tool = active<FacingTool>();
    ASSERT_NE(tool, nullptr);
    tool->chainingDialog()->setMode(cam::ChainingMode::Window);
    // The window encloses the whole rectangle with 5 mm to spare, so an empty result comes from
    // the mode and not from a missed outline.
    drag(-5, -5, 55, 35);
    EXPECT_TRUE(tool->operation()->chains.empty());
    EXPECT_FALSE(tool->picker().isDragging());

    tool->chainingDialog()->setMode(cam::ChainingMode::Partial);
    click(20, 0);
    EXPECT_TRUE(tool->operation()->chains.empty()) << "a first partial click only starts";
    // OK turns the started partial pick into a chain. It holds just the one clicked line, yet it
    // is marked closed.
    tool->chainingDialog()->okButton()->click();
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    EXPECT_EQ(tool->operation()->chains[0].elements.size(), 1u);
    EXPECT_TRUE(tool->operation()->chains[0].isClosed);
}

TEST_F(ChainOperationToolsTest, PocketLabelsChainsByPickOrderAndClearsTheIslandAndTheWalls)
{
    // Becomes the island, placed 10 mm or more from every wall of the outer rectangle so that the
    // D6 cutter fits between them.
    addLines(box(20, 10, 30, 20));
    const auto d6 = addCutter(cam::ToolType::EndMill, "End Mill D6", 6);
    canvas.setTool(Tool_Pocket);
    PocketTool* tool = active<PocketTool>();
    ASSERT_NE(tool, nullptr);
    cam::WireframeChainingDialog* chaining = tool->chainingDialog();

    // Partial, Window and Point presses change nothing.
    for (const cam::ChainingMode mode : {cam::ChainingMode::Partial, cam::ChainingMode::Window, cam::ChainingMode::Point}) {
        chaining->setMode(mode);
        click(25, 10);
        drag(-5, -5, 55, 35);
        EXPECT_TRUE(tool->operation()->chains.empty()) << static_cast<int>(mode);
    }
    chaining->setMode(cam::ChainingMode::Chain);

    // The inner box is clicked first and is still reported as the boundary: the labels follow the
    // order of the clicks, not which outline encloses the other. The toolpath check below must
    // hold in spite of this order.
    click(25, 10);
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    EXPECT_EQ(chaining->boundaryStatusLabel()->text(), "Boundary: Selected");
    EXPECT_EQ(chaining->instructionLabel()->text(), "Select Islands (internal profiles) or press OK / ENTER.");
    click(10, 0);
    ASSERT_EQ(tool->operation()->chains.size(), 2u);
    EXPECT_EQ(chaining->islandCountLabel()->text(), "Islands: 1");
    for (const geom::GeometryChain& chain : tool->operation()->chains) {
        EXPECT_EQ(chain.elements.size(), 4u);
        EXPECT_TRUE(chain.isClosed);
    }

    chaining->okButton()->click();
    const auto op = tool->operation();
    op->toolId = d6->id;
    op->topOfStock = 0;
    op->depth = -5;
    tool->onGenerateToolpath();
    expectNoMessages();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    // Both outlines count as walls, since the cutter has to stay inside the outer one and outside
    // the inner one.
    std::vector<Segment> walls = box(0, 0, 50, 30);
    const std::vector<Segment> island = box(20, 10, 30, 20);
    walls.insert(walls.end(), island.begin(), island.end());
    int cutting = 0;
    for (const cam::ToolpathMove& move : op->toolpath) {
        // Only feed moves that end at the full depth of -5 are checked; moves ending at other
        // heights are left out.
        if (move.rapid || std::abs(move.position.z + 5) > 1e-9)
            continue;
        ++cutting;
        // The required 3.2 mm is the cutter radius of 3 plus 0.2, less a small rounding allowance.
        // The test measures the end point of each move, not the path between two points.
        for (const Segment& wall : walls)
            EXPECT_GE(segmentDistance(move.position, wall), 3.2 - 1e-5)
                << move.position.x << ", " << move.position.y;
    }
    // Without this count, a toolpath with no move at full depth would pass the loop without a
    // single check.
    EXPECT_GT(cutting, 0);
}

TEST_F(ChainOperationToolsTest, PocketJoinsOnlyBelowItsTolerance)
{
    canvas.getEntities().clear();
    struct Case {
        double gapX;
        std::size_t elements;
    };
    // The second line starts 0.49 or 0.5 mm beyond the end of the first at x = 20. The smaller gap
    // is bridged and gives two elements; a gap of exactly 0.5 is not, so the limit itself is
    // excluded.
    for (const Case c : {Case{20.49, 2}, Case{20.5, 1}}) {
        SCOPED_TRACE(c.gapX);
        canvas.getEntities().clear();
        addLines({{{0, 0, 0}, {20, 0, 0}}, {{c.gapX, 0, 0}, {c.gapX, 10, 0}}});
        canvas.setTool(Tool_Pocket);
        PocketTool* tool = active<PocketTool>();
        click(5, 0);
        ASSERT_EQ(tool->operation()->chains.size(), 1u);
        EXPECT_EQ(tool->operation()->chains[0].elements.size(), c.elements);
        // Leaving the tool between cases makes the next one start with no chains.
        canvas.setTool(Tool_Select);
    }

    // A circle is a chain of its own even where a line touches it.
    canvas.getEntities().clear();
    canvas.getEntities().push_back(geom::Circle(geom::Point(10, 10, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    // The line starts at (15, 10), which lies on the circle of radius 5 around (10, 10). The click
    // at (10, 15) hits the top of the circle, away from that contact point.
    addLines({{{15, 10, 0}, {30, 10, 0}}});
    canvas.setTool(Tool_Pocket);
    PocketTool* tool = active<PocketTool>();
    click(10, 15);
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    EXPECT_EQ(tool->operation()->chains[0].elements.size(), 1u);
    EXPECT_TRUE(tool->operation()->chains[0].isClosed);
}

TEST_F(ChainOperationToolsTest, PocketEntryPointAndItsRefusals)
{
    canvas.setTool(Tool_Pocket);
    PocketTool* tool = active<PocketTool>();
    ASSERT_NE(tool, nullptr);
    // OK is accepted without a pick; the missing chain is only refused when generating.
    tool->chainingDialog()->okButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());

    // Emitted directly in place of a click in the dialog. The dialog hides to free the canvas for
    // the pick and returns once the point is taken.
    emit tool->operationDialog()->pickEntryPointRequested();
    EXPECT_FALSE(tool->operationDialog()->isVisible());
    EXPECT_TRUE(tool->isPickingEntryPoint());
    // The canvas hands the press's model point to the tool.
    const QPointF at = pixel(12.5, 7.5);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
    // The exact model point is passed to the tool directly. Through the canvas it would come from
    // whole pixels: x = 12.5 maps to pixel 363, which is 12.6 in the model, and the 1e-9 checks
    // would fail.
    tool->mousePressEvent(geom::Point(12.5, 7.5, 0), &pressEvent);
    EXPECT_TRUE(tool->operation()->useManualEntryPoint);
    EXPECT_NEAR(tool->operation()->manualEntryPoint.x, 12.5, 1e-9);
    EXPECT_NEAR(tool->operation()->manualEntryPoint.y, 7.5, 1e-9);
    EXPECT_NEAR(tool->operation()->manualEntryPoint.z, 0, 1e-9);
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_TRUE(tool->operation()->chains.empty()) << "the press picked no chain";

    // No cutter chosen: no stand-in from the library, the warning instead.
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title.toStdString(), "Toolpath");
    EXPECT_EQ(requests[0].text.toStdString(), "Select a cutter before generating.");
    // The library does hold the D10 cutter from SetUp, so an empty id shows that none was filled
    // in silently.
    EXPECT_TRUE(tool->operation()->toolId.isEmpty());

    tool->operation()->toolId = cutter->id;
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].title.toStdString(), "Pocket generation stopped");
    EXPECT_EQ(requests[1].text.toStdString(), "Pocket requires selected chains.");
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    // Handling pending events would expose a deletion that was merely postponed; after a refusal
    // the same tool must still be active.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

TEST_F(ChainOperationToolsTest, TaperPicksWholeChainsAndTakesOne)
{
    canvas.getEntities().push_back(geom::Circle(geom::Point(80, 15, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    const auto d6 = addCutter(cam::ToolType::EndMill, "End Mill D6", 6);
    canvas.setTool(Tool_TaperContour);
    QPointer<TaperContourTool> tool = active<TaperContourTool>();
    ASSERT_TRUE(tool);
    const auto op = tool->operation();
    op->toolId = d6->id;
    op->topOfStock = 0;
    op->depth = -5;

    // Without a chain nothing would be cut.
    tool->chainingDialog()->okButton()->click();
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title.toStdString(), "Toolpath");
    EXPECT_EQ(requests[0].text.toStdString(), "Pick at least one chain before generating.");
    EXPECT_TRUE(tool->operationDialog()->isVisible());

    // Goes back from the operation dialog to chaining. Chains already picked stay in the
    // operation, so the picks add up over several rounds.
    press(tool->operationDialog(), "Add Chain...");
    tool->chainingDialog()->setMode(cam::ChainingMode::Partial);
    click(20, 0);
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->chains[0].elements.size(), 4u) << "Partial picks the whole chain";
    click(80, 20);
    ASSERT_EQ(op->chains.size(), 2u);
    tool->chainingDialog()->okButton()->click();
    // The two-chain limit is enforced at generation, not while picking, so the refusal leaves both
    // chains in place to be corrected.
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].title.toStdString(), "Taper contour generation stopped");
    EXPECT_EQ(requests[1].text.toStdString(),
              "Taper Contour currently supports one chain per operation; split multiple chains into separate operations.");
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_TRUE(canvas.getCamOperations().empty());

    press(tool->operationDialog(), "Add Chain...");
    // The circle is clicked a second time, which removes it and leaves the rectangle as the one
    // chain.
    click(80, 20);
    ASSERT_EQ(op->chains.size(), 1u) << "a click on a chain takes it away";
    tool->chainingDialog()->okButton()->click();
    tool->onGenerateToolpath();
    EXPECT_EQ(requests.size(), 2u);
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    const Range r = feedRange(*op);
    EXPECT_NEAR(r.zMin, -5, 1e-6);
    EXPECT_NEAR(r.zMax, -1, 1e-6);
    // The extent is 3.087 from the left wall and 50 - 46.913 = 3.087 from the right one, so the
    // path runs inside the rectangle, slightly more than the cutter radius of 3 away.
    EXPECT_NEAR(r.xMin, 3.087, 1e-3);
    EXPECT_NEAR(r.xMax, 46.913, 1e-3);
}

// For every tool: no cutter keeps the new operation's picks, and an edit
// changes the stored operation only through a good generation.
TEST_F(ChainOperationToolsTest, NoCutterKeepsTheToolAndEditsWorkOnACopy)
{
    struct Case {
        ToolType tool;
        cam::OperationType type;
        std::function<std::shared_ptr<cam::Operation>()> make;
        // Calls the generator without any tool or dialog, to give the stored operation a toolpath
        // before it is edited. Facing also needs the stock, which its lambda captures by
        // reference.
        std::function<void(const std::shared_ptr<cam::Operation>&, const std::shared_ptr<cam::Tool>&)> generate;
    };
    const cam::Stock& stock = canvas.getStock();
    const Case cases[] = {
        {Tool_Facing, cam::OperationType::Facing, [] { return std::make_shared<cam::FacingOperation>(); },
         [&stock](const auto& op, const auto& tool) {
             cam::FacingGenerator::generate(std::dynamic_pointer_cast<cam::FacingOperation>(op), tool, stock);
         }},
        {Tool_Pocket, cam::OperationType::Pocket, [] { return std::make_shared<cam::PocketOperation>(); },
         [](const auto& op, const auto& tool) {
             cam::PocketGenerator::generate(std::dynamic_pointer_cast<cam::PocketOperation>(op), tool);
         }},
        {Tool_TaperContour, cam::OperationType::TaperContour,
         [] { return std::make_shared<cam::TaperContourOperation>(); },
         [](const auto& op, const auto& tool) {
             cam::TaperContourGenerator::generate(std::dynamic_pointer_cast<cam::TaperContourOperation>(op), tool);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        requests.clear();

        // A new operation without a cutter.
        canvas.setTool(c.tool);
        // The common base of the three tools lets one loop drive them all; the operation is then
        // reached through the picker.
        auto* fresh = dynamic_cast<ChainOperationTool*>(canvas.getActiveTool());
        ASSERT_NE(fresh, nullptr);
        click(20, 0);
        fresh->chainingDialog()->okButton()->click();
        // The dialog may offer a project tool; the user chose none.
        fresh->picker().operation()->toolId.clear();
        fresh->onGenerateToolpath();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].text.toStdString(), "Select a cutter before generating.");
        EXPECT_TRUE(fresh->operationDialog()->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), fresh);
        EXPECT_EQ(fresh->picker().operation()->chains.size(), 1u) << "the picks stay";
        EXPECT_TRUE(canvas.getCamOperations().empty());
        // Drops the unfinished new operation, so the edit below starts from a canvas without
        // operations.
        canvas.setTool(Tool_Select);
        requests.clear();

        // A stored, generated operation.
        const std::shared_ptr<cam::Operation> stored = c.make();
        stored->chains = {rectangleChain()};
        for (const geom::ChainElement& element : stored->chains[0].elements)
            stored->geometry.push_back(element.entity);
        // Stored operations name a project copy of their cutter.
        std::shared_ptr<cam::Tool> own = cam::copyTool(*cutter);
        own->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        canvas.getDocument()->addDocumentTool(own);
        cam::ToolLibrary::instance().registerActiveTool(own);
        stored->toolId = own->id;
        stored->topOfStock = 0;
        stored->depth = -2;
        c.generate(stored, cutter);
        // The flags are cleared after generating and adding, so a flag found set later must come
        // from the edit itself.
        stored->isDirty = false;
        canvas.addCamOperation(stored);
        canvas.getDocument()->setModified(false);
        // Snapshots are taken once the operation is complete. The toolpath must not be empty, or
        // comparing it later would prove nothing.
        const std::vector<double> chains = chainCoordinates(*stored);
        const std::vector<double> toolpath = moveCoordinates(*stored);
        ASSERT_FALSE(toolpath.empty());
        const QString id = stored->id;

        const cam::OperationToolEntry entry = cam::operationTool(c.type);
        // release() gives up ownership, because the tool goes to the canvas as a raw pointer;
        // otherwise the unique_ptr would delete it at the end of this statement.
        auto* edit = dynamic_cast<ChainOperationTool*>(entry.make(&canvas, stored).release());
        ASSERT_NE(edit, nullptr);
        canvas.setActiveTool(edit);
        ASSERT_TRUE(edit->isEditing());
        // An edit opens straight in the operation dialog, whereas a new operation starts with
        // chaining; rechain is the way from here to the chaining dialog.
        ASSERT_TRUE(edit->operationDialog()->isVisible());
        entry.rechain(*edit);
        ASSERT_TRUE(edit->chainingDialog()->isVisible());
        click(20, 0);
        edit->chainingDialog()->okButton()->click();
        // Cancel after a repeated pick: the chains, the toolpath and both flags of the stored
        // operation have to be exactly as before.
        press(edit->operationDialog(), "Cancel");
        canvas.setTool(Tool_Select);
        EXPECT_EQ(chainCoordinates(*stored), chains);
        EXPECT_EQ(moveCoordinates(*stored), toolpath);
        EXPECT_FALSE(stored->isDirty);
        EXPECT_FALSE(canvas.getDocument()->isModified());

        // A good edit: same object and id, the new depth's toolpath.
        auto* good = dynamic_cast<ChainOperationTool*>(entry.make(&canvas, stored).release());
        canvas.setActiveTool(good);
        // Sets the depth on the tool's working copy; the stored operation keeps -2 until the
        // generation succeeds.
        good->picker().operation()->depth = -4;
        good->onGenerateToolpath();
        expectNoMessages();
        ASSERT_EQ(canvas.getCamOperations().size(), 1u);
        // The same pointer shows that the result is written into the existing object instead of
        // replacing it, so other holders of the operation see the edit as well.
        EXPECT_EQ(canvas.getCamOperations()[0], stored);
        EXPECT_EQ(stored->id, id);
        EXPECT_EQ(stored->depth, -4);
        EXPECT_NE(moveCoordinates(*stored), toolpath);
        EXPECT_FALSE(stored->isDirty);
        EXPECT_TRUE(canvas.getDocument()->isModified());
        canvas.setTool(Tool_Select);
        // The next tool's case expects no stored operations when its new operation is refused.
        canvas.setCamOperations({});
    }
}

} // namespace
