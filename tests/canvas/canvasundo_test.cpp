/*
 * Exercises the canvas history through the ways an edit can reach it: the Delete key, snapshots
 * taken by pushUndoState, a ready-made import command and a drawing tool. They all end on the
 * document's one QUndoStack, so undo and redo run through them in the order they were made. A
 * caller of pushUndoState must call it before changing the model, since undo returns to the state
 * it found. The tests also follow the signals, the modified flag and the solids as the history
 * moves.
 */
#include "canvas/canvaswidget.h"
#include "document/commands.h"
#include "document/levelsmanager.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchtools.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

geom::Line selectedLine(double x1, double y1, double x2, double y2, bool selected)
{
    geom::Line line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
    line.selected = selected;
    return line;
}

// sendEvent delivers the key directly and returns once it is handled, so the result can be checked
// on the next line without running an event loop.
void pressDelete(CanvasWidget& canvas)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &key);
}

// The event carries a dummy screen position; the model point goes to the tool as its own argument,
// so no view is needed to convert pixels.
void click(LineTool& tool, double x, double y)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    tool.mousePressEvent(geom::Point(x, y, 0), &press);
}

class CanvasUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The levels are a process-wide singleton, so they are reset both before and after each
        // test to keep one test's levels out of the next.
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
    }
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    // A reference to the canvas's live list, fetched again by the tests after each undo or redo.
    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    QUndoStack* stack() { return canvas.getDocument()->getUndoStack(); }

    CanvasWidget canvas;
};

TEST_F(CanvasUndo, DeleteTakesOneStepAndUndoBringsTheSelectionBack)
{
    canvas.addEntity(selectedLine(0, 0, 10, 0, true));
    canvas.addEntity(selectedLine(0, 5, 10, 5, false));
    QSignalSpy selection(&canvas, &CanvasWidget::selectionChanged);
    QSignalSpy undoState(&canvas, &CanvasWidget::undoRedoStateChanged);

    pressDelete(canvas);
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).start.y, 5.0);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_GE(undoState.count(), 1);
    EXPECT_TRUE(canvas.canUndo());

    // The spy is emptied so that the next count covers the undo alone; the restored selection must
    // be announced just once.
    selection.clear();
    canvas.undo();
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_TRUE(std::get<geom::Line>(entities()[0]).selected) << "the flags come back from the snapshot";
    EXPECT_FALSE(std::get<geom::Line>(entities()[1]).selected);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_TRUE(canvas.canRedo());

    canvas.redo();
    EXPECT_EQ(entities().size(), 1u);

    // Nothing selected: a step all the same, but no selection change.
    selection.clear();
    pressDelete(canvas);
    EXPECT_EQ(entities().size(), 1u);
    // The redo left the first delete in place, so this one is added after it and makes two steps.
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(selection.count(), 0);
}

TEST_F(CanvasUndo, FiftyStepsAreKept)
{
    // One edit more than the history holds. Each snapshot comes before its point, so the oldest
    // step, the one leading back to an empty drawing, is dropped. Fifty undos then stop at the
    // state with the first point in it.
    for (int i = 0; i < 51; ++i) {
        canvas.pushUndoState();
        canvas.addEntity(geom::Point(i, 0, 0));
    }
    EXPECT_EQ(stack()->count(), 50);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(canvas.canUndo()) << i;
        canvas.undo();
    }
    EXPECT_EQ(entities().size(), 1u) << "the first edit fell off the history";
    EXPECT_FALSE(canvas.canUndo());
    QSignalSpy selection(&canvas, &CanvasWidget::selectionChanged);
    canvas.undo();
    EXPECT_EQ(entities().size(), 1u);
    EXPECT_EQ(selection.count(), 0) << "an undo with nothing to undo emits nothing";

    // An edit after an undo drops what could be redone.
    canvas.redo();
    // The redo leaves 49 steps still ahead; a new snapshot discards them even before any entity is
    // added.
    canvas.pushUndoState();
    EXPECT_FALSE(canvas.canRedo());
}

TEST_F(CanvasUndo, ImportAndToolEditsShareOneHistoryInOrder)
{
    core::CadCamDocument* document = canvas.getDocument().get();
    const std::vector<geom::Entity> before = entities();
    std::vector<geom::Entity> after = before;
    for (int i = 0; i < 3; ++i)
        after.push_back(geom::Line(geom::Point(0, i, 0), geom::Point(10, i, 0)));
    // The document already holds the imported lines when the command is pushed, and the command
    // carries both lists so that it can go either way.
    document->setEntities(after);
    canvas.pushCommand(new core::DocumentSnapshotCommand(document, before, {}, after, {}, nullptr, "Import DXF"));
    EXPECT_TRUE(canvas.canUndo());

    LineTool tool(&canvas);
    click(tool, 0, 20);
    click(tool, 10, 20);
    // Repeating the second point adds no further line: the three clicks leave one line, which
    // makes four entities with the three imported ones.
    click(tool, 10, 20);
    ASSERT_EQ(entities().size(), 4u);

    canvas.undo();
    ASSERT_EQ(entities().size(), 3u) << "the tool's line goes first";
    // The last imported line has y = 2, so this shows that the line at y = 20 was removed and not
    // one of the imported ones.
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[2]).start.y, 2.0);
    canvas.undo();
    EXPECT_EQ(entities().size(), 0u);
    canvas.redo();
    EXPECT_EQ(entities().size(), 3u);
    canvas.redo();
    ASSERT_EQ(entities().size(), 4u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[3]).start.y, 20.0);
    EXPECT_FALSE(canvas.canRedo());
}

TEST_F(CanvasUndo, ModifiedFollowsTheHistoryAfterASave)
{
    core::CadCamDocument* document = canvas.getDocument().get();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(document->saveToFile(folder.filePath("part.zorpa")));
    // Saving marks the current point in the history as unmodified; the flag then depends on the
    // distance from that point, so undo clears it and redo sets it again.
    ASSERT_FALSE(document->isModified());

    canvas.pushUndoState();
    canvas.addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(5, 0, 0)));
    EXPECT_TRUE(document->isModified());
    canvas.undo();
    EXPECT_TRUE(entities().empty());
    EXPECT_FALSE(document->isModified()) << "undoing every edit since the save";
    canvas.redo();
    EXPECT_TRUE(document->isModified());
}

TEST_F(CanvasUndo, SolidsComeBackWithoutAView)
{
    ImportedSolidBody body;
    // A null shape is enough, since only the body's name and level are compared after the undo.
    body.shape = TopoDS_Shape();
    body.level = 3;
    body.name = "Block";
    canvas.getDocument()->addSolid(body);
    // The snapshot has to hold the body, so it is taken after the body is added and before it is
    // removed.
    canvas.pushUndoState();
    canvas.getDocument()->removeSolid(0);
    ASSERT_TRUE(canvas.getImportedSolids().empty());
    canvas.undo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_EQ(canvas.getImportedSolids()[0].name, "Block");
    EXPECT_EQ(canvas.getImportedSolids()[0].level, 3);
    EXPECT_TRUE(canvas.getImportedSolids()[0].aisShape.IsNull()) << "the presentation waits for a view";
}

} // namespace
