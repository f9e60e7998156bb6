/*
 * Tests the editing side of the canvas without a rendered view: adding, removing, selecting and
 * reversing entities, level changes, undo steps, signals and hit tests. The CanvasEditing fixture
 * gives a canvas of 400 by 300 pixels a fixed projection, so a model point maps to a known pixel
 * and box or distance results can be worked out by hand. Tests change entities directly or through
 * canvas calls, then read the list, the undo count, the level counts and signal spies. Two cases
 * do without the fixture, one for a canvas with no projection and one for the pixel ratio helpers.
 */
#include "cam/model/chainoperations.h"
#include "canvas/canvaswidget.h"
#include "canvas/hittesting.h"
#include "document/levelsmanager.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QUndoStack>

#include <BRepPrimAPI_MakeBox.hxx>

namespace {

constexpr double kPi = 3.14159265358979323846;

// 10 pixels per millimetre, the origin at pixel (200, 150), looking down Z.
std::unique_ptr<FixedProjection> topProjection()
{
    return std::make_unique<FixedProjection>(10.0, 400, 300);
}

class CanvasEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        canvas.resize(400, 300);
        // The projection stands in for a 3D view, so its size must match the resize above. The
        // point (1, 1, 0) lands on pixel (210, 140).
        canvas.setViewProjection(topProjection());
    }
    void TearDown() override
    {
        geom::LevelsManager::instance()->reset();
        // The handler is shared by the whole process and may capture locals of a test, as the
        // sheet surface test does, so it must be gone before the next test runs.
        ui::Prompter::setHandler({});
    }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    // The number of steps on the undo stack. Tests compare it with 0 to show that an action
    // recorded nothing.
    int steps() { return canvas.getDocument()->getUndoStack()->count(); }
    // Entities are a variant, so the flag is read through a visitor that works for whichever type
    // is stored at that index.
    bool selected(int i) { return std::visit([](const auto& v) { return v.selected; }, entities()[i]); }

    CanvasWidget canvas;
};

TEST_F(CanvasEditing, AddLiftsPlaneLocalGeometryAndTheModelPathKeepsIt)
{
    geom::LevelsManager::instance()->addLevel(4, "Four");
    geom::LevelsManager::instance()->setLevelActive(4);
    canvas.setActiveDrawingPlane("Front");
    // The depth is measured along the normal of the drawing plane, which for Front is the model's
    // y axis.
    canvas.setConstructionDepth(5.0);

    canvas.addEntity(geom::Line(geom::Point(1, 2, 0), geom::Point(3, 4, 0)));
    geom::Line model(geom::Point(1, 2, 3), geom::Point(4, 5, 6));
    model.plane = "3D";
    canvas.addEntity(model);
    geom::Circle circle(geom::Point(10, 0, 20), 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    // The level 9 is there to be overwritten: an added entity takes the active level, 4.
    circle.level = 9;
    canvas.addModelEntity(circle);

    ASSERT_EQ(entities().size(), 3u);
    const auto& lifted = std::get<geom::Line>(entities()[0]);
    EXPECT_DOUBLE_EQ(lifted.start.x, 1);
    // On Front the local x stays x, the local y becomes z and the depth becomes y, so the local
    // point (1, 2, 0) at depth 5 ends at (1, 5, 2).
    EXPECT_DOUBLE_EQ(lifted.start.y, 5);
    EXPECT_DOUBLE_EQ(lifted.start.z, 2);
    EXPECT_EQ(lifted.plane, "Front");
    EXPECT_EQ(lifted.level, 4);
    const auto& kept = std::get<geom::Line>(entities()[1]);
    EXPECT_DOUBLE_EQ(kept.end.z, 6);
    EXPECT_EQ(kept.plane, "3D");
    const auto& c = std::get<geom::Circle>(entities()[2]);
    // The model path ignores both the Front plane and the depth of 5: the centre (10, 0, 20) comes
    // through unchanged.
    EXPECT_DOUBLE_EQ(c.center.x, 10);
    EXPECT_DOUBLE_EQ(c.center.y, 0);
    EXPECT_DOUBLE_EQ(c.center.z, 20);
    EXPECT_EQ(c.plane, "Top");
    EXPECT_EQ(c.level, 4);
    EXPECT_EQ(steps(), 0) << "adding takes no snapshot";
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(4), 3);
}

TEST_F(CanvasEditing, BatchAddKeepsModelCoordinates)
{
    canvas.setActiveDrawingPlane("Right");
    geom::Line line(geom::Point(1, 2, 3), geom::Point(4, 5, 6));
    // An empty plane name is filled in as "Top" by the model path and not with the active plane
    // "Right", since the coordinates are already those of the model.
    line.plane = "";
    geom::Arc arc(geom::Point(0, 0, 9), 2, 0, 1, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    arc.plane = "Front";
    canvas.addModelEntities({line, arc});
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).end.z, 6);
    EXPECT_EQ(std::get<geom::Line>(entities()[0]).plane, "Top");
    EXPECT_EQ(std::get<geom::Arc>(entities()[1]).plane, "Front") << "the name fixes the arc's frame";
    EXPECT_TRUE(canvas.getDocument()->isModified());
    // After the fixture's reset nobody chose a level here, so both entities are counted on level
    // 1.
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(1), 2);
}

TEST_F(CanvasEditing, BatchAddLiftsPlaneLocalGeometryWithOneRecount)
{
    geom::LevelsManager::instance()->addLevel(4, "Four");
    geom::LevelsManager::instance()->setLevelActive(4);
    canvas.setActiveDrawingPlane("Front");
    canvas.setConstructionDepth(3.0);
    // Two splines differ in their plane: this one names none and is lifted, while the copy called
    // front names "Front" and has to stay where its poles already are.
    geom::Spline local;
    local.controlPoints = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 1, 0}};
    local.knots = {0, 1};
    local.multiplicities = {4, 4};
    geom::Spline front = local;
    front.plane = "Front";
    front.controlPoints = {{0, 7, 1}, {1, 7, 2}, {2, 7, 0}, {3, 7, 1}};
    geom::Ellipse ellipse(geom::Point(10, 2, 10), 5, 3, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    geom::Point model(1, 2, 3);
    model.plane = "3D";
    // The spy is created after the levels were set up, so their signals are not in the count and
    // one recount for five entities shows as exactly 1.
    QSignalSpy recounts(geom::LevelsManager::instance(), &geom::LevelsManager::levelsChanged);
    canvas.addEntities({geom::Line(geom::Point(1, 2, 0), geom::Point(3, 4, 0)), local, front, ellipse, model});

    ASSERT_EQ(entities().size(), 5u);
    EXPECT_EQ(recounts.count(), 1);
    EXPECT_EQ(steps(), 0) << "adding takes no snapshot";
    const auto& line = std::get<geom::Line>(entities()[0]);
    EXPECT_DOUBLE_EQ(line.start.y, 3);
    EXPECT_DOUBLE_EQ(line.start.z, 2);
    for (const geom::Point& p : std::get<geom::Spline>(entities()[1]).controlPoints)
        EXPECT_DOUBLE_EQ(p.y, 3) << "every pole of a plane-local spline is lifted";
    // Pole 1 was (1, 2, 0) in the plane; its local y of 2 is now z, and the depth of 3 has become
    // y.
    EXPECT_DOUBLE_EQ(std::get<geom::Spline>(entities()[1]).controlPoints[1].z, 2);
    EXPECT_DOUBLE_EQ(std::get<geom::Spline>(entities()[2]).controlPoints[0].y, 7) << "a named plane stays as drawn";
    EXPECT_DOUBLE_EQ(std::get<geom::Ellipse>(entities()[3]).center.y, 2) << "an ellipse is never mapped";
    EXPECT_DOUBLE_EQ(std::get<geom::Point>(entities()[4]).z, 3);
    // The first four carry "Front" whether they were lifted, already named so or, like the
    // ellipse, left unmapped. The last one keeps "3D".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::visit([](const auto& v) { return v.plane; }, entities()[i]), "Front") << i;
    EXPECT_EQ(std::get<geom::Point>(entities()[4]).plane, "3D");
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(4), 5);
}

TEST_F(CanvasEditing, RemoveRenumbersChainAndHover)
{
    for (int i = 0; i < 6; ++i)
        canvas.addEntity(geom::Point(i, 0, 0));
    // The list has six entries, so -1 and 6 lie just outside either end. Both calls must leave the
    // list alone and record no step.
    canvas.removeEntity(-1);
    canvas.removeEntity(6);
    EXPECT_EQ(entities().size(), 6u);
    EXPECT_EQ(steps(), 0);

    canvas.setOrderedChainIndices({2, 4, 5});
    canvas.setHoveredEntity(5);
    // Indices above the removed one move down: 4 becomes 3, 5 becomes 4, and 2 stays. Without
    // this, chain and hover would point at the wrong entities.
    canvas.removeEntity(3);
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(canvas.getHoveredEntity(), 4);
    EXPECT_EQ(steps(), 1);
    // Now index 3 is itself in the chain {2, 3, 4}: it drops out and 4 moves down, leaving {2, 3}.
    canvas.removeEntity(3);
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{2, 3}));
    EXPECT_EQ(canvas.getHoveredEntity(), 3);
    canvas.removeEntity(3);
    EXPECT_EQ(canvas.getHoveredEntity(), -1) << "the hovered entity went";
    // The original points 3, 4 and 5 are gone, one per call, so the last entry left is the one
    // with x = 2.
    EXPECT_DOUBLE_EQ(std::get<geom::Point>(entities()[2]).x, 2.0);

    // Undo may change the length: both are cleared.
    canvas.setOrderedChainIndices({0, 1});
    canvas.setHoveredEntity(1);
    canvas.undo();
    EXPECT_TRUE(canvas.orderedChainIndices().empty());
    EXPECT_EQ(canvas.getHoveredEntity(), -1);
}

TEST_F(CanvasEditing, WindowSelectionRules)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    // Pixels: x = 200 + 10 x, y = 150 - 10 y.
    entities().push_back(geom::Line(geom::Point(-2, 0, 0), geom::Point(2, 0, 0)));   // 180..220 at y 150
    entities().push_back(geom::Line(geom::Point(-2, 0, 0), geom::Point(8, 0, 0)));   // one end outside
    // The centre projects to (200, 140), inside the first box, while the radius of 500 pixels puts
    // the curve far outside it.
    entities().push_back(geom::Circle(geom::Point(0, 1, 0), 50, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    // The opposite case: the centre at pixel (290, 60) is outside, although the curve, 120 pixels
    // from it, crosses the box.
    entities().push_back(geom::Circle(geom::Point(9, 9, 0), 12, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    geom::Line hidden(geom::Point(0, 0, 0), geom::Point(1, 0, 0));
    hidden.level = 2;
    hidden.selected = true;
    entities().push_back(hidden);

    QSignalSpy changed(&canvas, &CanvasWidget::selectionChanged);
    // The last argument says whether the old selection is cleared first. The result tells whether
    // something was inside the box, not whether the selection changed.
    EXPECT_TRUE(canvas.selectEntitiesInBox(180, 130, 220, 150, false)) << "ends on the edges count";
    EXPECT_TRUE(selected(0));
    EXPECT_FALSE(selected(1));
    EXPECT_TRUE(selected(2)) << "a circle goes by its centre";
    EXPECT_FALSE(selected(3));
    EXPECT_TRUE(selected(4)) << "hidden entities are not touched";
    EXPECT_EQ(changed.count(), 1);

    // Already selected and inside: counted again.
    EXPECT_TRUE(canvas.selectEntitiesInBox(180, 130, 220, 150, false));
    EXPECT_EQ(changed.count(), 2);

    // Clearing with nothing inside deselects all, hidden ones too, and says so.
    changed.clear();
    // An empty corner box returns false, yet the signal is due because selected entities were
    // cleared. The same call repeated finds nothing to clear and stays silent.
    EXPECT_FALSE(canvas.selectEntitiesInBox(0, 0, 5, 5, true));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(selected(i)) << i;
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(canvas.selectEntitiesInBox(0, 0, 5, 5, true));
    EXPECT_EQ(changed.count(), 1) << "nothing changed: no signal";
}

TEST_F(CanvasEditing, SplinesAndEllipsesNeedOneSampleInside)
{
    geom::Ellipse ellipse(geom::Point(0, 0, 0), 10, 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    entities().push_back(ellipse);
    // Only the sample at angle 0, pixel (300, 150), lies in the box.
    EXPECT_TRUE(canvas.selectEntitiesInBox(295, 145, 305, 155, false));
    EXPECT_TRUE(selected(0));
}

TEST_F(CanvasEditing, LevelCountsShareEntitiesAndBodies)
{
    canvas.addEntity(geom::Point(0, 0, 0));
    canvas.addEntity(geom::Point(1, 0, 0));
    ImportedSolidBody body;
    body.level = 2;
    // The body goes straight into the list and bypasses addSolidBody, so its level is not counted
    // until updateLevelCounts runs.
    canvas.getImportedSolids().push_back(body);
    QSignalSpy levels(geom::LevelsManager::instance(), &geom::LevelsManager::levelsChanged);
    canvas.updateLevelCounts();
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(1), 2);
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(2), 1);
    // Entities and bodies are counted in one pass with one signal, which spares listeners an
    // update with half the numbers.
    EXPECT_EQ(levels.count(), 1);
}

TEST_F(CanvasEditing, DrawingEditIsOneTitledStepThatKeepsBodiesAndOperations)
{
    geom::Line a(geom::Point(0, 0, 0), geom::Point(10, 0, 0));
    // Marked as selected so that undo can be shown to restore the flags along with the geometry.
    a.selected = true;
    entities().push_back(a);
    entities().push_back(geom::Point(5, 5, 0));
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    body.name = "Body";
    canvas.getImportedSolids().push_back(body);
    auto op = std::make_shared<cam::ContourOperation>();
    canvas.getCamOperations().push_back(op);
    QSignalSpy selection(&canvas, &CanvasWidget::selectionChanged);

    // The edit hands over the complete new list, not a change to it: the point missing here is
    // thereby deleted.
    std::vector<geom::Entity> edited{geom::Line(geom::Point(0, 0, 0), geom::Point(20, 0, 0))};
    canvas.commitDrawingEdit(edited, "Scale selected drawing entities");
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).end.x, 20);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(canvas.getDocument()->getUndoStack()->undoText(), "Scale selected drawing entities");
    EXPECT_GE(selection.count(), 1);
    // Body and operation were added without an undo step, so an edit that swapped the whole
    // document state could lose them. They must still be there.
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_EQ(canvas.getImportedSolids()[0].name, "Body");
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);

    canvas.undo();
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).end.x, 10);
    EXPECT_TRUE(selected(0)) << "the old list comes back with its flags";
    canvas.redo();
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).end.x, 20);
}

TEST_F(CanvasEditing, AddedBodyIsAnnouncedAndCountedWithoutAStep)
{
    geom::LevelsManager::instance()->addLevel(2, "Two");
    // The spy listens to the document and not to the canvas, since the document is what announces
    // a new body.
    QSignalSpy added(canvas.getDocument().get(), &core::CadCamDocument::solidAdded);
    // Cleared first so that the flag found set below can only come from adding the body.
    canvas.getDocument()->setModified(false);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    body.level = 2;
    canvas.addSolidBody(body);
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_EQ(added.count(), 1);
    EXPECT_TRUE(canvas.getDocument()->isModified());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(2), 1);
    EXPECT_FALSE(canvas.solidSnapEntities().empty());
}

TEST_F(CanvasEditing, SheetSurfaceWithNothingSelectedExplains)
{
    ui::Prompter::Request asked;
    // Answers the message box in place of a user and keeps the request for the checks. It holds
    // asked by reference, which is why TearDown removes the handler.
    ui::Prompter::setHandler([&asked](const ui::Prompter::Request& request) {
        asked = request;
        ui::Prompter::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    // A line exists but is not selected, so the refusal is about the selection and not about an
    // empty drawing.
    canvas.addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(1, 0, 0)));
    EXPECT_FALSE(canvas.createSheetSurface());
    EXPECT_EQ(asked.kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(asked.title, "Sheet Surface");
    EXPECT_EQ(asked.text, "Select a closed sketch chain in the drawing, then click Complete.");
    EXPECT_TRUE(canvas.getImportedSolids().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(CanvasEditing, ReverseTurnsSelectedLinesAndArcs)
{
    // A quarter arc, counter-clockwise from 0 to 90 degrees. Reversed, it runs clockwise from 90
    // to 0, so the angles must swap together with the flag; swapping the angles alone would give
    // the other 270 degrees.
    geom::Arc arc(geom::Point(0, 0, 0), 5, 0, kPi / 2, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    arc.selected = true;
    entities().push_back(arc);
    geom::Line line(geom::Point(0, 0, 0), geom::Point(1, 0, 0));
    entities().push_back(line);
    canvas.setOrderedChainIndices({0, 1});
    canvas.reverseSelectedEntities();
    const auto& a = std::get<geom::Arc>(entities()[0]);
    EXPECT_DOUBLE_EQ(a.startAngle, kPi / 2);
    EXPECT_DOUBLE_EQ(a.endAngle, 0.0);
    EXPECT_FALSE(a.ccw);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[1]).start.x, 0.0) << "not selected: unchanged";
    // The chain order is turned round as a whole, even though the line in it is not selected and
    // keeps its direction.
    EXPECT_EQ(canvas.orderedChainIndices(), (std::vector<int>{1, 0}));
    EXPECT_EQ(steps(), 0);
}

TEST_F(CanvasEditing, EscapeWithTheSelectToolClearsSelectionAndChain)
{
    geom::Line line(geom::Point(0, 0, 0), geom::Point(1, 0, 0));
    line.selected = true;
    entities().push_back(line);
    canvas.setOrderedChainIndices({0});
    QSignalSpy changed(&canvas, &CanvasWidget::selectionChanged);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Delivered directly to the widget, so the test needs neither a shown window nor keyboard
    // focus.
    QCoreApplication::sendEvent(&canvas, &key);
    EXPECT_FALSE(selected(0));
    EXPECT_TRUE(canvas.orderedChainIndices().empty());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CanvasEditing, ClearingTheSelectionAnnouncesItOnlyWhenOneWasSet)
{
    for (int i = 0; i < 2; ++i) {
        geom::Line line(geom::Point(0, i, 0), geom::Point(1, i, 0));
        line.selected = i == 1;
        entities().push_back(line);
    }
    canvas.setOrderedChainIndices({1});
    QSignalSpy changed(&canvas, &CanvasWidget::selectionChanged);
    // Clears flags and chain together, so that no chain index remains for an entity that is no
    // longer selected.
    canvas.clearSelectedEntities();
    EXPECT_FALSE(selected(1));
    EXPECT_TRUE(canvas.orderedChainIndices().empty());
    EXPECT_EQ(changed.count(), 1);
    canvas.clearSelectedEntities();
    EXPECT_EQ(changed.count(), 1) << "nothing was selected";
}

TEST_F(CanvasEditing, ChangeLevelCopiesAndCancelChangesNothing)
{
    bool accept = false;
    // Captures accept by reference: the same prompt cancels on the first call and accepts on the
    // second. It fills in level and move both times, so the first call also shows that these
    // values are ignored on cancel.
    canvas.setChangeLevelPrompt([&accept](int start, int& level, bool& move) {
        EXPECT_EQ(start, 1);
        level = 7;
        move = false;
        return accept;
    });
    for (int i = 0; i < 3; ++i) {
        geom::Line line(geom::Point(0, i, 0), geom::Point(1, i, 0));
        line.selected = i != 1;
        entities().push_back(line);
    }
    canvas.changeSelectionLevel();
    EXPECT_EQ(entities().size(), 3u);
    EXPECT_TRUE(selected(0));
    EXPECT_EQ(steps(), 0) << "cancelled: no step";

    accept = true;
    canvas.changeSelectionLevel();
    // Three originals and two copies: with move false the originals keep level 1, and the copies
    // are appended at indices 3 and 4 in list order, at y = 0 and y = 2.
    ASSERT_EQ(entities().size(), 5u);
    EXPECT_EQ(steps(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(selected(i));
        EXPECT_EQ(std::get<geom::Line>(entities()[i]).level, 1);
    }
    EXPECT_EQ(std::get<geom::Line>(entities()[3]).level, 7);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[3]).start.y, 0.0);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[4]).start.y, 2.0);
    EXPECT_FALSE(selected(4));
}

TEST_F(CanvasEditing, RedrawRefreshAlwaysAnnouncesTheSelection)
{
    entities().push_back(geom::Point(0, 0, 0));
    canvas.setHoveredEntity(0);
    QSignalSpy changed(&canvas, &CanvasWidget::selectionChanged);
    canvas.redrawRefresh();
    // Nothing was selected beforehand, yet the signal comes; clearing the selection, by contrast,
    // stays silent in that case.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(canvas.getHoveredEntity(), -1);
}

// Hit tests on the fixed projection.
TEST_F(CanvasEditing, HitTestSampling)
{
    const geom::Circle circle(geom::Point(0, 0, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    // 37 points are 36 steps of 10 degrees plus the closing point. With a radius of 50 pixels the
    // chords between them run at most about 0.2 pixel inside the true circle, which the tolerance
    // of the distance check below covers.
    EXPECT_EQ(canvas::screenSamplePoints(circle).size(), 37u);
    const geom::Arc longWay(geom::Point(0, 0, 0), 5, 0, kPi / 2, false, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    EXPECT_EQ(canvas::screenSamplePoints(longWay).size(), 28u) << "270 degrees: 27 segments";
    const geom::Arc shortWay(geom::Point(0, 0, 0), 5, 0, kPi / 2, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    // 90 degrees would need 9 segments at 10 degrees each, but there are 12, as for the arc of 30
    // degrees below: short arcs have a minimum of 12 segments, hence 13 points.
    EXPECT_EQ(canvas::screenSamplePoints(shortWay).size(), 13u);
    const geom::Arc small(geom::Point(0, 0, 0), 5, 0, kPi / 6, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    EXPECT_EQ(canvas::screenSamplePoints(small).size(), 13u);

    // The circle of radius 5 mm passes 50 pixels right of the origin pixel.
    EXPECT_NEAR(canvas.entityScreenDistance(circle, QPoint(253, 150)), 3.0, 0.6);
    // End-on line: the distance to its one pixel.
    const geom::Line endOn(geom::Point(1, 1, 0), geom::Point(1, 1, 9));
    // Both ends project to pixel (210, 140), so the segment has no length on screen and no
    // direction to project onto; the result is the plain distance, 213 - 210 = 3.
    EXPECT_DOUBLE_EQ(canvas.entityScreenDistance(endOn, QPoint(213, 140)), 3.0);
}

TEST_F(CanvasEditing, LabelBoxAndDogleg)
{
    geom::Dimension d(geom::RadiusCallout, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(0, 0, 0), 5, "");
    d.textHeight = 16;
    d.leaderDogleg = geom::Point(-5, 0, 0); // pixel (150, 150)
    // The text height is divided by the last argument: 16 / 2 = 8 pixels, and 8 * 1.15 + 6 = 15.2
    // rounds up to 16. With 1.0 it is 24.4, rounded up to 25.
    EXPECT_EQ(canvas::dimensionLabelBox(d, QPoint(0, 0), 2.0).height(), static_cast<int>(std::ceil(8 * 1.15 + 6)));
    EXPECT_EQ(canvas::dimensionLabelBox(d, QPoint(0, 0), 1.0).height(), static_cast<int>(std::ceil(16 * 1.15 + 6)));
    d.textHeight = 4;
    // A height of 4 gives the same box as 8, since text is not taken as smaller than 8 pixels;
    // this keeps a tiny label large enough to pick.
    EXPECT_EQ(canvas::dimensionLabelBox(d, QPoint(0, 0), 1.0).height(), static_cast<int>(std::ceil(8 * 1.15 + 6)));
    d.textHeight = 16;
    // The anchor is pixel (200, 150): the bottom edge is at y 154.
    EXPECT_TRUE(canvas.dimensionLabelHit(d, QPoint(200, 154)));
    EXPECT_FALSE(canvas.dimensionLabelHit(d, QPoint(200, 155)));
    EXPECT_TRUE(canvas.dimensionDoglegHit(d, QPoint(160, 150)));
    // This pixel is only about 7.8 from the dogleg, nearer than the hit before it at 10, but it
    // lies 5 below the leader's line. So the distance to the dogleg point alone does not decide.
    EXPECT_FALSE(canvas.dimensionDoglegHit(d, QPoint(156, 155)));

    // Two lines of text for an unlabelled point-coordinate dimension.
    geom::Dimension coordinates(geom::PointCoordinates, geom::Point(0, 0, 0), geom::Point(0, 0, 0),
                                geom::Point(0, 0, 0), 12.5, "");
    EXPECT_EQ(canvas::dimensionLabelBox(coordinates, QPoint(0, 0), 1.0).height(),
              static_cast<int>(std::ceil(2 * 16 * 1.15 + 6)));
    geom::Dimension text(geom::ImportedText, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(0, 0, 0), 0,
                         "ABC");
    EXPECT_FALSE(canvas.dimensionLabelHit(text, QPoint(200, 150)));
    // Imported text has no label box, and its distance is taken to the anchor pixel (200, 150): 3
    // across and 4 down give 5.
    EXPECT_DOUBLE_EQ(canvas.entityScreenDistance(text, QPoint(203, 154)), 5.0);

    // A linear dimension's number is centred over its horizontal line and
    // ends at the anchor left of a vertical one: its box follows.
    geom::Dimension across(geom::Horizontal, geom::Point(-50, 0, 0), geom::Point(50, 0, 0), geom::Point(0, 20, 0),
                           100, "");
    across.textHeight = 16;
    const QRect over = canvas::dimensionLabelBox(across, QPoint(0, 0), 1.0);
    // The centre of a QRect is a whole pixel, so a box of even width cannot sit exactly on 0; one
    // pixel of slack allows for that.
    EXPECT_LE(std::abs(over.center().x()), 1);
    EXPECT_LE(over.bottom(), 5);
    geom::Dimension upright = across;
    // Changes nothing but the type, so the new place of the box is due to the dimension being
    // vertical.
    upright.dimType = geom::Vertical;
    const QRect beside = canvas::dimensionLabelBox(upright, QPoint(0, 0), 1.0);
    EXPECT_LE(beside.right(), 5);
    EXPECT_LE(std::abs(beside.center().y()), 1);
}

TEST(CanvasHitTests, WithoutAViewNothingIsHit)
{
    CanvasWidget canvas;
    const geom::Line line(geom::Point(0, 0, 0), geom::Point(1, 0, 0));
    // Without a projection no pixel can be computed. The huge distance lies beyond a usual pick
    // tolerance, so callers that compare distances need no special case.
    EXPECT_DOUBLE_EQ(canvas.entityScreenDistance(line, QPoint(0, 0)), 1e9);
    geom::Dimension d(geom::RadiusCallout, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(0, 0, 0), 5, "");
    EXPECT_FALSE(canvas.dimensionLabelHit(d, QPoint(0, 0)));
    EXPECT_FALSE(canvas.dimensionDoglegHit(d, QPoint(0, 0)));
}

TEST(CanvasHitTests, RubberBandAndSnapRadiusFollowThePixelRatio)
{
    // The corners come in any order and are sorted, scaled by 1.5 and flipped in y. The device
    // height is 400 * 1.5 = 600, so y = 50 becomes 600 - 75 = 525 and y = 10 becomes 600 - 15 =
    // 585, while x = 20 and 100 become 30 and 150.
    const canvas::BandRect r = canvas::rubberBandRect(100, 50, 20, 10, 1.5, 400);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.bottom, 525);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.top, 585);
    // The tolerance is given in logical pixels and grows with the ratio, 20 * 2 = 40, so that the
    // snap radius looks equally large on a dense screen.
    EXPECT_DOUBLE_EQ(canvas::snapTolerance(20.0, 2.0), 40.0);
    EXPECT_DOUBLE_EQ(canvas::snapTolerance(20.0, 1.5), 30.0);
}

} // namespace
