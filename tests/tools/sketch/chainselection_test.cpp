/*
 * Drives selection on a real canvas, partly with synthetic mouse events and partly by calling the
 * two chaining functions directly. A fixed projection ties pixels to millimetres, so hit distances
 * can be worked out by hand. Entities are pushed straight into the canvas's list, and their
 * positions there serve as their identities in the expected chains. Chaining may also rewrite the
 * geometry it selects, turning lines and arcs so that one ends where the next begins.
 */
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/chainselection.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both ends lie at z 0, and the start is kept as given, which matters where a test draws a line
// against its neighbours.
geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

// The canvas on "Top" at 10 pixels per millimetre, the origin at (200, 150).
class ChainAndSelect : public ::testing::Test {
protected:
    // The level manager is one object shared by the whole process, so it is reset here and again
    // in TearDown; otherwise the hidden level of one test could reach the next.
    void SetUp() override
    {
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        canvas.resize(400, 300);
        canvas.setViewProjection(std::make_unique<FixedProjection>(10.0, 400, 300));
        // The canvas was made before the tools were registered.
        canvas.setTool(Tool_Select);
    }
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    // Pixel y grows downwards, hence the minus sign: model (5, 0) is pixel (250, 150) and model
    // (0, 5) is pixel (200, 100). Rounding keeps a tiny floating-point error from shifting the
    // result by a whole pixel.
    static QPoint pixel(double x, double y)
    {
        return QPoint(static_cast<int>(std::lround(200 + 10 * x)), static_cast<int>(std::lround(150 - 10 * y)));
    }
    // Sent synchronously, so the canvas has handled the move when this returns. A move event names
    // no button as its cause; buttons tells which are held, and that is what marks a drag.
    void sendMove(const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas.mapToGlobal(at)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
    }
    // The move comes first, so the canvas knows where the pointer is before the press arrives, as
    // with a real mouse.
    void clickPixel(const QPoint& at)
    {
        sendMove(at);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    }
    // The second move carries the left button, since without it the canvas would see a plain hover
    // between press and release.
    void drag(const QPoint& from, const QPoint& to)
    {
        sendMove(from);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
        sendMove(to, Qt::LeftButton);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Every entity type in the variant has its own selected flag, so visit reads it without
    // knowing the type.
    bool selected(int i) { return std::visit([](const auto& v) { return v.selected; }, entities()[i]); }
    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }

    CanvasWidget canvas;
};

TEST_F(ChainAndSelect, ChainModeTurnsARectangleOneWay)
{
    entities().push_back(line(0, 0, 10, 0));
    entities().push_back(line(10, 5, 10, 0)); // drawn against the others
    entities().push_back(line(10, 5, 0, 5));
    entities().push_back(line(0, 0, 0, 5)); // drawn against the others
    canvas.setChainSelectionMode(true);
    // Created after the mode is switched, so it counts only what the click causes.
    QSignalSpy changed(&canvas, &CanvasWidget::selectionChanged);
    clickPixel(pixel(5, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(selected(i)) << i;
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{0, 1, 2, 3}));
    const std::vector<int>& order = canvas.orderedChainIndices();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& a = std::get<geom::Line>(entities()[order[i]]);
        const auto& b = std::get<geom::Line>(entities()[order[(i + 1) % order.size()]]);
        EXPECT_LT(a.end.distanceTo3D(b.start), 1e-12) << i;
    }
    // Four entities were selected, but listeners hear of it once.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ChainAndSelect, GapsArcsAndWhatNeverJoins)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    entities().push_back(line(-10, 0, 0, 0));                                  // 0 ends at the origin
    entities().push_back(geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(5, 0, 0),
                                         geom::Point(2, 3, 0), 5, ""));        // 1 counts as the origin
    geom::Line hidden = line(-10, 0, -10, 10);                                 // 2 touches 0, hidden
    hidden.level = 2;
    entities().push_back(hidden);
    entities().push_back(line(0.3, 0, 5, 0));                                  // 3 after a 0.3 mm gap
    // 4: an arc from (10, 0) to (5, 0) over the top, joined by its end.
    entities().push_back(geom::Arc(geom::Point(7.5, 0, 0), 2.5, 0, kPi, true, geom::Point(0, 0, 1),
                                   geom::Point(1, 0, 0)));

    runChainingSelection(&canvas, 0);
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{0}));
    EXPECT_FALSE(selected(1)) << "no dimension through the origin";
    EXPECT_FALSE(selected(2)) << "nothing hidden";
    EXPECT_FALSE(selected(3)) << "the gap stops full chaining";

    // Flags from the first run are cleared by hand, so a flag found later comes from the run under
    // test.
    for (geom::Entity& e : entities())
        std::visit([](auto& v) { v.selected = false; }, e);
    runChainingSelection(&canvas, 3);
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{3, 4}));
    const auto& arc = std::get<geom::Arc>(entities()[4]);
    EXPECT_DOUBLE_EQ(arc.startAngle, kPi) << "joined by its end: reversed";
    EXPECT_DOUBLE_EQ(arc.endAngle, 0.0);
    EXPECT_FALSE(arc.ccw);

    // Partial chaining bridges the gap, from the first selected entity.
    for (geom::Entity& e : entities())
        std::visit([](auto& v) { v.selected = false; }, e);
    // This flag makes entity 0 the anchor. The path to entity 4 then goes over the 0.3 mm gap to
    // entity 3, which full chaining refused.
    std::get<geom::Line>(entities()[0]).selected = true;
    runPartialChainingSelection(&canvas, 4);
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{0, 3, 4}));
    EXPECT_FALSE(selected(1));
    EXPECT_FALSE(selected(2));

    // Not connected: nothing changes, not even the clicked entity.
    entities().push_back(line(50, 50, 60, 50));
    runPartialChainingSelection(&canvas, 5);
    EXPECT_FALSE(selected(5));
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{0, 3, 4}));
}

TEST_F(ChainAndSelect, PartialWithoutAnchorSelectsTheClickedEntity)
{
    entities().push_back(line(0, 0, 10, 0));
    entities().push_back(line(10, 0, 10, 10));
    runPartialChainingSelection(&canvas, 1);
    EXPECT_FALSE(selected(0));
    EXPECT_TRUE(selected(1));
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{1}));
}

TEST_F(ChainAndSelect, ClicksToggleTheFirstEntityAndLabelsWin)
{
    entities().push_back(line(-5, 0, 5, 0));     // y pixel 150
    entities().push_back(line(-5, -0.5, 5, -0.5)); // y pixel 155, nearer the click
    // Four pixels from the first line and one from the second: both are within reach, so this
    // tells list order from distance.
    clickPixel(QPoint(200, 154));
    EXPECT_TRUE(selected(0)) << "list order, not the nearest";
    EXPECT_FALSE(selected(1));
    clickPixel(QPoint(200, 154));
    EXPECT_FALSE(selected(0)) << "a second click deselects";

    // A label drawn over the line takes the click, and starts a drag.
    geom::Dimension d(geom::Horizontal, geom::Point(-20, 10, 0), geom::Point(-10, 10, 0), geom::Point(0, 0, 0), 10,
                      "");
    entities().push_back(d);
    const int before = canvas.getDocument()->getUndoStack()->count();
    clickPixel(QPoint(202, 150));
    EXPECT_FALSE(selected(0));
    EXPECT_TRUE(selected(2));
    EXPECT_EQ(canvas.getDocument()->getUndoStack()->count(), before + 1) << "a click on a dimension is a step";
}

TEST_F(ChainAndSelect, BandSelectsTheSameEitherWayAndAdds)
{
    entities().push_back(line(-2, 0, 2, 0));
    entities().push_back(line(-2, 5, 2, 5));
    entities().push_back(line(-2, -5, 2, -5));
    // Selected before the drag, and outside the band, so it shows whether a band replaces or
    // extends the selection.
    std::get<geom::Line>(entities()[2]).selected = true;
    drag(pixel(-3, 1), pixel(3, -1));
    EXPECT_TRUE(selected(0));
    EXPECT_FALSE(selected(1));
    EXPECT_TRUE(selected(2)) << "the earlier selection stays";
    // Cleared so that the drag from the opposite corner has to select it again.
    std::get<geom::Line>(entities()[0]).selected = false;
    drag(pixel(3, -1), pixel(-3, 1));
    EXPECT_TRUE(selected(0));
    EXPECT_FALSE(selected(1));
    auto* tool = dynamic_cast<SelectTool*>(canvas.getActiveTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->isBanding());
}

TEST_F(ChainAndSelect, DraggingALabelKeepsTheDoglegHalfway)
{
    geom::Dimension d(geom::PointCoordinates, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(5, 5, 0), 0,
                      "");
    // Halfway in x between the measured point at 0 and the label at 5, and level with the label.
    d.leaderDogleg = geom::Point(2.5, 5, 0);
    entities().push_back(d);
    // The label is at pixel (250, 100), so the grip is 2 pixels off in each direction. Dragging 10
    // pixels is 1 mm and must give x 6.0, not the 6.2 under the pointer: the grip offset is kept.
    // The dogleg follows to half of 6, which is 3.
    const QPoint onLabel(252, 98);
    drag(onLabel, onLabel + QPoint(10, 0));
    const auto& moved = std::get<geom::Dimension>(entities()[0]);
    EXPECT_NEAR(moved.textPosition.x, 6.0, 1e-9);
    EXPECT_NEAR(moved.textPosition.y, 5.0, 1e-9);
    EXPECT_NEAR(moved.leaderDogleg.x, 3.0, 1e-9);
    EXPECT_NEAR(moved.leaderDogleg.y, 5.0, 1e-9);
    EXPECT_TRUE(moved.selected);
    auto* tool = dynamic_cast<SelectTool*>(canvas.getActiveTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->isDraggingDimension());
    canvas.undo();
    EXPECT_NEAR(std::get<geom::Dimension>(entities()[0]).textPosition.x, 5.0, 1e-9) << "one step covers the drag";
}

TEST_F(ChainAndSelect, HoverFollowsTheFirstEntityWithinTheRadius)
{
    entities().push_back(line(-5, 0, 5, 0));
    // The line is at y 150, so 7 pixels away still counts as a hit and 8 does not. An index of -1
    // means that nothing is hovered.
    sendMove(QPoint(200, 157));
    EXPECT_EQ(canvas.getHoveredEntity(), 0);
    sendMove(QPoint(200, 158));
    EXPECT_EQ(canvas.getHoveredEntity(), -1) << "8 pixels is outside";
}

} // namespace
