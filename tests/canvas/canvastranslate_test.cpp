/*
 * Checks that translateAll shifts the drawing, the cutting operations and the stock origin
 * together, as a single undo step. The fixture fills a canvas with one line, a contour with a
 * ready toolpath, a toolpath transform and a drill operation. Tests keep shared pointers to the
 * operations and look through them after the move, the undo and the redo, so the canvas has to
 * change those same objects. Offsets that are not finite must leave everything untouched.
 */
#include "canvas/canvaswidget.h"
#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "document/levelsmanager.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

class CanvasTranslate : public ::testing::Test {
protected:
    void SetUp() override
    {
        geom::LevelsManager::instance()->reset();
        const geom::Line line(geom::Point(0, 0, 0), geom::Point(5, 0, 0));
        canvas.addModelEntity(line);
        contour = std::make_shared<cam::ContourOperation>();
        geom::GeometryChain chain;
        geom::ChainElement element;
        // The chain holds its own copy of the line, apart from the entity in the document.
        element.entity = line;
        chain.elements.push_back(element);
        contour->chains.push_back(chain);
        cam::ToolpathMove start;
        start.position = cam::MovePoint(0, 0, 0);
        cam::ToolpathMove arc;
        arc.position = cam::MovePoint(4, 2, 0);
        arc.isArc = true;
        // The centre is an absolute point, not an offset from the start, so it has to move along
        // with the end point.
        arc.center = cam::MovePoint(2, 2, 0);
        contour->toolpath = {start, arc};
        // Cleared so that a later true can only come from the translation.
        contour->isDirty = false;
        canvas.addCamOperation(contour);
        transform = std::make_shared<cam::TransformOperation>();
        transform->isDirty = false;
        transform->transformDelta = geom::Point(1, 1, 0);
        canvas.addCamOperation(transform);
        drill = std::make_shared<cam::DrillOperation>();
        drill->holePoints = {geom::Point(0, 0, 0)};
        canvas.addCamOperation(drill);
    }
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    // Fetched again at each call, because undo and redo may replace the stored entity. It throws
    // if the first entity is not a line.
    const geom::Line& line() { return std::get<geom::Line>(canvas.getEntities()[0]); }

    CanvasWidget canvas;
    std::shared_ptr<cam::ContourOperation> contour;
    std::shared_ptr<cam::TransformOperation> transform;
    std::shared_ptr<cam::DrillOperation> drill;
};

TEST_F(CanvasTranslate, MovesEverythingAndOneUndoBringsItAllBack)
{
    QTemporaryDir folder;
    // Saving marks the clean state, which lets the undo below be checked against isModified.
    ASSERT_TRUE(canvas.saveProject(folder.filePath("p.lumora")));
    QSignalSpy loaded(&canvas, &CanvasWidget::camOperationsLoaded);
    canvas.translateAll(10, 0, 0);
    EXPECT_DOUBLE_EQ(line().start.x, 10.0);
    EXPECT_DOUBLE_EQ(line().end.x, 15.0);
    EXPECT_DOUBLE_EQ(contour->toolpath[1].center.x, 12.0);
    EXPECT_DOUBLE_EQ(contour->toolpath[1].center.y, 2.0);
    EXPECT_DOUBLE_EQ(drill->holePoints[0].x, 10.0);
    EXPECT_DOUBLE_EQ(canvas.getStock().xOrigin, 10.0);
    EXPECT_TRUE(contour->isDirty);
    EXPECT_FALSE(transform->isDirty) << "a toolpath transform is left alone";
    // The delta is a distance and not a position, so adding 10 to it would change the result.
    EXPECT_DOUBLE_EQ(transform->transformDelta.x, 1.0);
    EXPECT_GE(loaded.count(), 1);
    // The count is one in total, so filling the fixture left no undo steps of its own.
    EXPECT_EQ(canvas.getDocument()->getUndoStack()->count(), 1);

    canvas.undo();
    EXPECT_DOUBLE_EQ(line().start.x, 0.0);
    EXPECT_DOUBLE_EQ(contour->toolpath[1].center.x, 2.0);
    EXPECT_DOUBLE_EQ(contour->toolpath[1].position.x, 4.0);
    EXPECT_DOUBLE_EQ(drill->holePoints[0].x, 0.0);
    EXPECT_DOUBLE_EQ(canvas.getStock().xOrigin, 0.0);
    // Undo also restores the flag: the old toolpath is back and matches its geometry again.
    EXPECT_FALSE(contour->isDirty);
    EXPECT_FALSE(canvas.getDocument()->isModified()) << "back at the saved state";

    canvas.redo();
    EXPECT_DOUBLE_EQ(line().end.x, 15.0);
    EXPECT_DOUBLE_EQ(contour->toolpath[1].center.x, 12.0);
    EXPECT_DOUBLE_EQ(canvas.getStock().xOrigin, 10.0);
    EXPECT_TRUE(contour->isDirty);
}

TEST_F(CanvasTranslate, NonFiniteOffsetsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    canvas.translateAll(nan, 0, 0);
    // One bad axis is enough to refuse the whole move, even with the other two at zero.
    canvas.translateAll(0, std::numeric_limits<double>::infinity(), 0);
    EXPECT_DOUBLE_EQ(line().start.x, 0.0);
    EXPECT_FALSE(contour->isDirty);
    // A refused move must not leave an empty step on the undo stack either.
    EXPECT_FALSE(canvas.canUndo());
}

} // namespace
