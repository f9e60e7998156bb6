/*
 * Drives the line tool with clicks, moves and keys on a canvas and checks the entities, undo steps
 * and tool state that result. In the default method one click sets the start, the next fixes the
 * end, and the third commits the line and becomes the start of the following one. Until then the
 * pending line shows up in the preview alone. The tests also cover angle rounding, the other
 * drawing methods, lines of no length, and the two ways of leaving the tool.
 */
#include "tools/sketch/linetool.h"
#include "tools/sketch/selecttool.h"
#include "tests/tools/sketch/sketchcanvas.h"
#include "ui/calculatorspinbox.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <cmath>

namespace {

using sketchtest::kPi;

class LineToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        tool = install<LineTool>(Tool_Line);
        ASSERT_NE(tool, nullptr);
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. An empty preview
    // therefore yields a default line, and the test fails without indexing an empty vector.
    geom::Line preview() const
    {
        const std::vector<geom::Entity> lines = tool->getPreviewEntities();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? geom::Line() : std::get<geom::Line>(lines[0]);
    }
    // Not owned here: the object is deleted when another tool replaces it, so the pointer must not
    // be used after that.
    LineTool* tool = nullptr;
};

TEST_F(LineToolTest, ThirdClickCommitsAndStartsTheNextLine)
{
    click(0, 0);
    click(10, 0);
    EXPECT_TRUE(entities().empty()) << "the second click only fixes the end";
    click(20, 0);
    ASSERT_EQ(entities().size(), 1u);
    const auto& line = std::get<geom::Line>(entities()[0]);
    EXPECT_DOUBLE_EQ(line.start.x, 0);
    EXPECT_DOUBLE_EQ(line.end.x, 10);
    EXPECT_DOUBLE_EQ(line.end.y, 0);
    EXPECT_EQ(line.level, 3);
    EXPECT_EQ(line.plane, "Top");
    EXPECT_EQ(steps(), 1);
    ASSERT_EQ(tool->state(), LineTool::StartPlaced);
    ASSERT_NE(tool->getSnapReferencePoint(), nullptr);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 20);
}

TEST_F(LineToolTest, AnglesRoundOnlyWithoutASnap)
{
    click(0, 0);
    moveTo(10, 0.1);
    // The cursor is 0.57 degrees off the horizontal, so the angle rounds to 0 while the length is
    // kept: sqrt(100 + 0.01) = 10.0005.
    EXPECT_NEAR(preview().end.x, 10.0005, 1e-4);
    EXPECT_DOUBLE_EQ(preview().end.y, 0.0);

    // A point to snap to at the cursor: the end is that point itself.
    entities().push_back(geom::Point(10, 0.1, 0));
    // The cursor has to move again for the canvas to find the new point.
    moveTo(10, 0.1);
    ASSERT_TRUE(canvas.getCurrentSnap().snapped);
    EXPECT_NEAR(preview().end.x, 10.0, 1e-12);
    EXPECT_NEAR(preview().end.y, 0.1, 1e-12);
    entities().clear();

    // Straight to the tool: 2.9 degrees off vertical rounds, 3.0 does not.
    QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The direct calls below bypass the canvas's own snapping, so its current snap must be cleared
    // first; a leftover snap would switch the rounding off.
    moveTo(30, 30);
    ASSERT_FALSE(canvas.getCurrentSnap().snapped);
    const double a = (90 + 2.9) * kPi / 180;
    tool->mouseMoveEvent(geom::Point(10 * std::cos(a), 10 * std::sin(a), 0), &move);
    EXPECT_NEAR(preview().end.x, 0.0, 1e-12);
    EXPECT_NEAR(preview().end.y, 10.0, 1e-12);
    const double b = (90 + 3.0) * kPi / 180;
    tool->mouseMoveEvent(geom::Point(10 * std::cos(b), 10 * std::sin(b), 0), &move);
    // Unrounded, x is 10 * cos(93 degrees) = -0.523; rounding would have made it 0.
    EXPECT_LT(preview().end.x, -0.5);
}

TEST_F(LineToolTest, MidpointAndMultiLine)
{
    tool->setMethod(LineTool::Midpoint);
    click(0, 0);
    click(5, 0);
    // The first click is the middle, so the end at 5 is mirrored to -5 and the length field reads
    // 10.
    EXPECT_DOUBLE_EQ(preview().start.x, -5);
    EXPECT_DOUBLE_EQ(preview().end.x, 5);
    ASSERT_TRUE(panel);
    const QList<ui::CalculatorDoubleSpinBox*> fields = panel->findChildren<ui::CalculatorDoubleSpinBox*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_DOUBLE_EQ(fields[0]->value(), 10.0);

    tool->setMethod(LineTool::MultiLine);
    ASSERT_EQ(entities().size(), 1u) << "switching the method commits the pending line";
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).start.x, -5);
    entities().clear();
    // The line committed above has already counted as a step, so the next check works with the
    // difference.
    const int before = steps();
    click(0, 0);
    click(10, 0);
    click(10, 10);
    click(10, 10);
    click(0, 10);
    EXPECT_EQ(entities().size(), 3u) << "the repeated click adds nothing";
    EXPECT_EQ(steps() - before, 3);
}

TEST_F(LineToolTest, ZeroLengthLinesAreNotAdded)
{
    click(3, 3);
    click(3, 3);
    click(3, 3);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(tool->state(), LineTool::StartPlaced) << "the state moves on as after a commit";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Puts the cursor on the start point, so that Return too meets a line of no length.
    tool->mouseMoveEvent(geom::Point(3, 3, 0), nullptr);
    tool->keyPressEvent(&enter);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(LineToolTest, EscapeDropsTheLineAtOnce)
{
    // A point above the plane: the drawing starts at its depth.
    geom::Point high(1, 1, 12);
    high.plane = "3D";
    entities().push_back(high);
    // QPointer turns null when the tool is destroyed, which the raw pointer could not show.
    QPointer<LineTool> watched(tool);
    click(1, 1);
    ASSERT_EQ(tool->state(), LineTool::StartPlaced);
    EXPECT_DOUBLE_EQ(canvas.drawingDepth(), 12.0);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_TRUE(watched.isNull()) << "replaced and deleted at once";
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    EXPECT_EQ(entities().size(), 1u);
    // The depth taken from the snapped point does not outlive the tool.
    EXPECT_DOUBLE_EQ(canvas.drawingDepth(), 0.0);
}

TEST_F(LineToolTest, FinishReturnsToTheSelectToolOnTheNextTurn)
{
    click(0, 0);
    moveTo(4, 3);
    tool->finish();
    ASSERT_EQ(entities().size(), 1u) << "Finish commits the line to the cursor";
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).end.y, 3.0);
    // Unlike Escape, finish leaves the tool in place until the event loop runs, so it is still
    // valid here. After processEvents it must not be touched.
    EXPECT_EQ(canvas.getActiveTool(), tool);
    QCoreApplication::processEvents();
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
}

} // namespace
