/*
 * Checks that one click moves the drawing so that the picked point lands on the origin, then hands
 * over to the Select tool. The tool holds an override cursor while active, and both ways out,
 * Escape and a finished move, must release it.
 */
#include "tests/tools/edit/transformtoolfixture.h"

#include <QGuiApplication>

#include "cam/model/chainoperations.h"
#include "tools/edit/movetoorigintool.h"

namespace {

using MoveToOriginTest = transformtest::TransformToolTest;

TEST_F(MoveToOriginTest, OnAnEmptyModelWaitsAndEscapeLeavesNoCursor)
{
    auto* tool = install<MoveToOriginTool>(Tool_MoveToOrigin);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    click(3, 4);
    // Runs queued events first, so a delayed tool change would show up in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool) << "nothing to move: the tool stays";
    EXPECT_EQ(steps(), 0);

    entities() = {line(20, 30, 0, 60, 50, 0)};
    press(Qt::Key_Escape);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(steps(), 0);
    expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 30, 0);
}

TEST_F(MoveToOriginTest, TakesTheSnappedPointUnderThePointer)
{
    entities() = {line(20, 30, 0, 60, 50, 0)};
    auto op = std::make_shared<cam::ContourOperation>();
    op->chains.push_back({{{entities()[0], false}}, false});
    op->isDirty = false;
    canvas.getCamOperations().push_back(op);
    install<MoveToOriginTool>(Tool_MoveToOrigin);
    // The click snaps to the line's start at (20, 30), not to the raw position, so everything
    // shifts by (-20, -30) and the end (60, 50) becomes (40, 20).
    click(20.3, 30.2);
    QCoreApplication::processEvents();
    expectPoint(std::get<geom::Line>(entities()[0]).start, 0, 0, 0);
    expectPoint(std::get<geom::Line>(entities()[0]).end, 40, 20, 0);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(op->isDirty);
    // One undo restores the operation's clean flag together with the geometry.
    canvas.undo();
    expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 30, 0);
    EXPECT_FALSE(op->isDirty);
}

} // namespace
