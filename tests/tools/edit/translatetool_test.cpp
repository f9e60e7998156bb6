/*
 * Drives the translate tool as a user would, with three deltas typed into its panel and the finish
 * button, then compares the canvas entities, the undo step count and the CAM operations with
 * hand-worked results. The entities are put on the canvas before the tool is installed, because
 * the tool already has its base point when it starts. A plain move changes the entities in place,
 * while copy mode leaves them alone and appends moved copies behind them. The last test also runs
 * the rotate and mirror tools, which must keep their copies in model coordinates in the same way.
 */
#include "tests/tools/edit/transformtoolfixture.h"

#include <QPushButton>

#include "cam/model/chainoperations.h"
#include "tools/edit/mirrortool.h"
#include "tools/edit/rotatetool.h"
#include "tools/edit/translatetool.h"
#include "ui/calculatorspinbox.h"

namespace {

using transformtest::TransformToolTest;

constexpr double kPi = 3.14159265358979323846;

class TranslateToolTest : public TransformToolTest {
protected:
    // Call this once the selected entities are on the canvas: the first test expects step 1 and a
    // base point straight after it. The null check is an EXPECT because ASSERT macros only work in
    // functions that return void.
    TranslateTool* start()
    {
        TranslateTool* tool = install<TranslateTool>(Tool_Translate);
        EXPECT_NE(tool, nullptr);
        return tool;
    }
    // Types the deltas into the panel's fields, each finished with Enter.
    void typeDeltas(double dx, double dy, double dz)
    {
        // The fields are told apart by their order alone, so the panel must hold exactly three
        // double spin boxes, in the order x, y, z.
        const QList<ui::CalculatorDoubleSpinBox*> fields = panel()->findChildren<ui::CalculatorDoubleSpinBox*>();
        ASSERT_EQ(fields.size(), 3);
        const double values[3] = {dx, dy, dz};
        for (int i = 0; i < 3; ++i) {
            fields[i]->setValue(values[i]);
            // In Qt setValue does not emit editingFinished, so the signal that Enter would cause
            // is sent by hand.
            emit fields[i]->editingFinished();
        }
    }
    // The number counts the copies without the original: copyMode(3) on one entity ends with four.
    // Call it after start(), as it works on the controls of the tool's panel.
    void copyMode(int copies)
    {
        control("Copy")->click();
        auto* field = panel()->findChild<ui::CalculatorSpinBox*>();
        ASSERT_NE(field, nullptr);
        field->setValue(copies);
    }
};

TEST_F(TranslateToolTest, FieldsSetTheVectorAndOnlyThenFinishCommits)
{
    // The only selected entity runs from x 0 to 10, so the base point expected below is its
    // middle, (5, 0, 0).
    entities().push_back(line(0, 0, 0, 10, 0, 0, true));
    TranslateTool* tool = start();
    ASSERT_EQ(tool->step(), 1);
    expectPoint(tool->basePoint(), 5, 0, 0);
    EXPECT_TRUE(tool->manipulator().IsNull()) << "no manipulator without a view";

    // No vector is set yet, so neither the button nor Return may commit: the tool stays active, no
    // undo step appears and the line stays put.
    control("✔ Finish")->click();
    press(Qt::Key_Return);
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_EQ(steps(), 0);
    expectPoint(std::get<geom::Line>(entities()[0]).start, 0, 0, 0);

    // Typed deltas are enough to define the vector without any click on the canvas, and they take
    // the tool from step 1 straight to step 4.
    typeDeltas(10, 0, 0);
    EXPECT_EQ(tool->step(), 4);
    control("✔ Finish")->click();
    // The entity is fetched again after the commit, so the check does not depend on a reference
    // taken before the list was changed.
    const auto& moved = std::get<geom::Line>(entities()[0]);
    expectPoint(moved.start, 10, 0, 0);
    expectPoint(moved.end, 20, 0, 0);
    EXPECT_FALSE(moved.selected);
    EXPECT_EQ(steps(), 1);
    // Pending events have to run before the select tool is expected to be active. The tool pointer
    // is not used after this point.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
}

// The defining points of an entity, and everything else that a move must
// leave alone, as numbers and texts.
std::vector<geom::Point> definingPoints(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::vector<geom::Point> {
            using T = std::decay_t<decltype(e)>;
            // The branches must be if constexpr, since each kind has different members and only
            // the chosen branch is compiled for it. The last branch reads controlPoints, so a kind
            // added without that member fails to compile here until it gets a branch of its own.
            if constexpr (std::is_same_v<T, geom::Point>)
                return {e};
            else if constexpr (std::is_same_v<T, geom::Line>)
                return {e.start, e.end};
            else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc> ||
                               std::is_same_v<T, geom::Ellipse>)
                return {e.center};
            else if constexpr (std::is_same_v<T, geom::Dimension>)
                return {e.p1, e.p2, e.textPosition};
            else
                return e.controlPoints;
        },
        entity);
}

// Gives the numbers that a translation must not change, in a fixed order for each kind, so that
// two entities of one kind can be compared value by value.
std::vector<double> shapeValues(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::vector<double> {
            using T = std::decay_t<decltype(e)>;
            // The casts to double are needed because a braced list does not allow narrowing from
            // bool, int or enum variables. Points and lines end in the last branch with an empty
            // list, as their defining points already say everything about their shape. The label
            // of a dimension is text and is compared in the test itself.
            if constexpr (std::is_same_v<T, geom::Circle>)
                return {e.radius, e.normal.x, e.normal.y, e.normal.z, e.xDir.x, e.xDir.y, e.xDir.z};
            else if constexpr (std::is_same_v<T, geom::Arc>)
                return {e.radius, e.startAngle, e.endAngle, double(e.ccw), e.normal.z, e.xDir.x, e.xDir.y};
            else if constexpr (std::is_same_v<T, geom::Ellipse>)
                return {e.majorRadius, e.minorRadius, e.normal.z, e.xDir.x, e.xDir.y};
            else if constexpr (std::is_same_v<T, geom::Dimension>)
                return {double(e.dimType), e.value, e.textHeight, e.arrowSize};
            else if constexpr (std::is_same_v<T, geom::Spline>)
                return {double(e.degree), e.normal.z, e.xDir.x};
            else
                return {};
        },
        entity);
}

// Builds nine entities, translates them by (10, 5, 0) with three copies and expects 36 entities
// from a single undo step. The sources vector stays outside the canvas and serves as the unchanged
// reference for both the copies and the originals.
TEST_F(TranslateToolTest, CopiesOfEveryKindAreTheSourceMovedKTimes)
{
    geom::LevelsManager::instance()->addLevel(3, "Three");
    // The copies are checked against this active level further down, whatever their kind.
    geom::LevelsManager::instance()->setLevelActive(3);
    std::vector<geom::Entity> sources;
    sources.push_back(geom::Point(1, 2, 0));
    sources.push_back(line(0, 0, 0, 10, 0, 0));
    sources.push_back(geom::Circle(geom::Point(5, 5, 0), 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    sources.push_back(geom::Arc(geom::Point(0, 0, 0), 3, 0, kPi / 2, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    sources.push_back(geom::Ellipse(geom::Point(3, 4, 0), 4, 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 2, 0), geom::Point(3, 2, 0), geom::Point(4, 0, 0)};
    // Two knots of multiplicity 4 with four control points make one cubic span: 4 + 4 = 4 points +
    // degree 3 + 1.
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    sources.push_back(spline);
    sources.push_back(
        geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(10, 0, 0), geom::Point(5, 3, 0), 10, "10"));
    // All three points of this text coincide, and each of them has to move with it.
    sources.push_back(geom::Dimension(geom::ImportedText, geom::Point(2, 2, 0), geom::Point(2, 2, 0),
                                      geom::Point(2, 2, 0), 0.3, "LABEL"));
    // This arc lies at z 2 and carries the plane name "3D", so it shows that a copy keeps both its
    // height and its plane name.
    geom::Arc polylineArc(geom::Point(1, 1, 2), 1, 0, kPi, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    polylineArc.plane = "3D";
    sources.push_back(polylineArc);
    // The loop stops one short of the end so that the last entity, the arc marked "3D", keeps its
    // plane name.
    for (std::size_t i = 0; i + 1 < sources.size(); ++i)
        std::visit([](auto& e) { e.plane = "Top"; }, sources[i]);
    for (geom::Entity& entity : sources) {
        std::visit([](auto& e) { e.selected = true; }, entity);
        entities().push_back(entity);
    }
    // This operation uses the second source, the line from (0, 0, 0) to (10, 0, 0). Copying leaves
    // that line where it is, so the operation must stay clean and keep its geometry, as checked at
    // the end.
    auto op = std::make_shared<cam::ContourOperation>();
    op->chains.push_back({{{sources[1], false}}, false});
    op->isDirty = false;
    canvas.getCamOperations().push_back(op);

    start();
    typeDeltas(10, 5, 0);
    copyMode(3);
    control("✔ Finish")->click();

    const std::size_t n = sources.size();
    ASSERT_EQ(entities().size(), n * 4);
    EXPECT_EQ(steps(), 1);
    // Copies lie in blocks of n behind the originals, so copy k of entity i is at k * n + i. With
    // n = 9, copy 2 of the line (i = 1) is at index 19, and its start has gone from (0, 0, 0) to
    // (20, 10, 0).
    for (std::size_t k = 1; k <= 3; ++k)
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "copy " << k << " of entity " << i);
            const geom::Entity& copy = entities()[k * n + i];
            // The kind has to match first, because the point and value lists below only compare
            // sensibly between entities of the same kind.
            ASSERT_EQ(copy.index(), sources[i].index());
            const std::vector<geom::Point> from = definingPoints(sources[i]);
            const std::vector<geom::Point> to = definingPoints(copy);
            ASSERT_EQ(from.size(), to.size());
            for (std::size_t p = 0; p < from.size(); ++p)
                expectPoint(to[p], from[p].x + 10.0 * k, from[p].y + 5.0 * k, from[p].z);
            const std::vector<double> a = shapeValues(sources[i]);
            const std::vector<double> b = shapeValues(copy);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t v = 0; v < a.size(); ++v)
                EXPECT_NEAR(a[v], b[v], 1e-9);
            if (const auto* dimension = std::get_if<geom::Dimension>(&copy)) {
                EXPECT_EQ(dimension->label, std::get<geom::Dimension>(sources[i]).label);
            }
            EXPECT_FALSE(selected(copy));
            EXPECT_EQ(std::visit([](const auto& e) { return e.level; }, copy), 3);
            // The plane name comes from the source, unlike the level, which is expected to be the
            // active one.
            EXPECT_EQ(std::visit([](const auto& e) { return e.plane; }, copy),
                      std::visit([](const auto& e) { return e.plane; }, sources[i]));
        }
    // The first n entries must still be the originals, in their old order and place.
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<geom::Point> from = definingPoints(sources[i]);
        const std::vector<geom::Point> original = definingPoints(entities()[i]);
        for (std::size_t p = 0; p < from.size(); ++p)
            expectPoint(original[p], from[p].x, from[p].y, from[p].z);
    }
    EXPECT_FALSE(op->isDirty);
    expectPoint(std::get<geom::Line>(op->chains[0].elements[0].entity).start, 0, 0, 0);
}

TEST_F(TranslateToolTest, MoveCarriesItsOperationsAndOneUndoBringsThemBack)
{
    // Only this line is selected. The contour and the thread operation both use it, while the
    // third operation uses the other line and must not change.
    const geom::Line l = line(0, 0, 0, 4, 0, 0, true);
    const geom::Line other = line(0, 20, 0, 4, 20, 0);
    entities().push_back(l);
    entities().push_back(other);

    auto contour = std::make_shared<cam::ContourOperation>();
    // The operation holds the line by value, so moving the entity on the canvas does not move this
    // one. The test therefore looks at both.
    contour->chains.push_back({{{l, false}}, false});
    cam::ToolpathMove feed;
    feed.position = cam::MovePoint(0, 0, -1);
    cam::ToolpathMove arc;
    arc.position = cam::MovePoint(4, 0, -1);
    arc.isArc = true;
    // The arc centre has its own z of 0 while the positions are at -1, so a shift must be added to
    // each stored point without levelling them.
    arc.center = cam::MovePoint(2, 2, 0);
    contour->toolpath = {feed, arc};
    // The flags start out clean, so a dirty flag after the move can only come from the move.
    contour->isDirty = false;
    auto thread = std::make_shared<cam::ThreadOperation>();
    thread->geometry.push_back(l);
    thread->center = geom::Point(1, 1, 0);
    thread->holeCenters = {geom::Point(2, 0, 0)};
    thread->isDirty = false;
    auto untouched = std::make_shared<cam::ContourOperation>();
    untouched->chains.push_back({{{other, false}}, false});
    untouched->isDirty = false;
    canvas.getCamOperations() = {contour, thread, untouched};

    start();
    typeDeltas(10, 0, 0);
    control("✔ Finish")->click();
    ASSERT_EQ(steps(), 1);

    // One set of checks serves the moved and the restored state. The offset is added to each x:
    // with dx = 10 the toolpath arc ends at 14 around a centre at 12, and the thread's hole is at
    // 12. The dirty flags are tied to it too: set for dx = 10, clear for dx = 0, so undo has to
    // restore them along with the geometry.
    auto expectMoved = [&](double dx) {
        expectPoint(std::get<geom::Line>(entities()[0]).start, dx, 0, 0);
        expectPoint(std::get<geom::Line>(contour->chains[0].elements[0].entity).start, dx, 0, 0);
        ASSERT_EQ(contour->toolpath.size(), 2u);
        expectPoint(contour->toolpath[0].position, dx, 0, -1);
        expectPoint(contour->toolpath[1].position, 4 + dx, 0, -1);
        expectPoint(contour->toolpath[1].center, 2 + dx, 2, 0);
        expectPoint(std::get<geom::Line>(thread->geometry[0]).end, 4 + dx, 0, 0);
        expectPoint(thread->center, 1 + dx, 1, 0);
        expectPoint(thread->holeCenters[0], 2 + dx, 0, 0);
        EXPECT_EQ(contour->isDirty, dx != 0);
        EXPECT_EQ(thread->isDirty, dx != 0);
        expectPoint(std::get<geom::Line>(untouched->chains[0].elements[0].entity).start, 0, 20, 0);
        EXPECT_FALSE(untouched->isDirty);
    };
    {
        SCOPED_TRACE("moved");
        expectMoved(10);
    }
    // A single undo has to bring back the entities, the operations and their toolpaths together,
    // since the move counted as one step.
    canvas.undo();
    {
        SCOPED_TRACE("undone");
        expectMoved(0);
        EXPECT_TRUE(selected(entities()[0])) << "the selection comes back with the drawing";
    }
    canvas.redo();
    {
        SCOPED_TRACE("redone");
        expectMoved(10);
    }
}

// Copies are model geometry: neither the active plane nor its depth moves
// them, and the tools' previews are drawn as given.
TEST_F(TranslateToolTest, CopiesStayWhereTheTransformPutsThem)
{
    // The second pass repeats the move with Front active, where a vector or depth taken in plane
    // coordinates would end up on other axes than on Top.
    for (const char* plane : {"Top", "Front"}) {
        SCOPED_TRACE(plane);
        // The pass before left a line and its copy behind, which would upset the count of two.
        entities().clear();
        canvas.setActiveDrawingPlane("Top");
        entities().push_back(line(0, 0, 0, 10, 0, 0, true));
        // The plane changes only after the line has been added under Top, so the copy has to keep
        // "Top" even while Front is active. A depth of 5 that leaked into the copy on Top would
        // show as z = 5.
        canvas.setActiveDrawingPlane(plane);
        canvas.setConstructionDepth(5.0);

        start();
        typeDeltas(10, 5, 0);
        copyMode(1);
        control("✔ Finish")->click();
        ASSERT_EQ(entities().size(), 2u);
        const auto& copy = std::get<geom::Line>(entities()[1]);
        expectPoint(copy.start, 10, 5, 0);
        expectPoint(copy.end, 20, 5, 0);
        EXPECT_EQ(copy.plane, "Top");
    }

    // Rotate and mirror copies on Top at depth 5 keep z 0.
    canvas.setActiveDrawingPlane("Top");
    canvas.setConstructionDepth(5.0);
    entities() = {line(0, 0, 0, 10, 0, 0, true)};
    auto* rotate = install<RotateTool>(Tool_Rotate);
    ASSERT_EQ(rotate->step(), 1);
    // The event only supplies the button. Positions reach the tools through the model point passed
    // beside it, so one event can serve all the calls below.
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const geom::Point c = rotate->basePoint();
    // A press at one gizmo radius to the right of the base point starts a drag. Releasing straight
    // above the base point makes it a quarter turn.
    rotate->mousePressEvent(geom::Point(c.x + rotate->gizmoRadius(), c.y, 0), &event);
    ASSERT_EQ(rotate->step(), 3);
    rotate->mouseMoveEvent(geom::Point(c.x, c.y + 10, 0), &event);
    rotate->mouseReleaseEvent(geom::Point(c.x, c.y + 10, 0), &event);
    control("Rotate Copy")->click();
    control("✔ Finish")->click();
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_NEAR(std::get<geom::Line>(entities()[1]).start.z, 0.0, 1e-9);
    EXPECT_NEAR(std::get<geom::Line>(entities()[1]).end.z, 0.0, 1e-9);

    // The mirror tool needs a selection when it is installed. The final count of three shows that
    // only this entity was mirrored and not the rotated copy.
    std::visit([](auto& e) { e.selected = true; }, entities()[0]);
    auto* mirror = install<MirrorTool>(Tool_Mirror);
    ASSERT_EQ(mirror->step(), 1);
    // The two presses set the axis y = -5, so the start at y = 0 lands at 2 * (-5) - 0 = -10.
    mirror->mousePressEvent(geom::Point(0, -5, 0), &event);
    mirror->mousePressEvent(geom::Point(10, -5, 0), &event);
    ASSERT_EQ(mirror->step(), 4);
    control("Mirror Copy")->click();
    control("✔ Finish")->click();
    ASSERT_EQ(entities().size(), 3u);
    expectPoint(std::get<geom::Line>(entities()[2]).start, 0, -10, 0);

    for (ToolType type : {Tool_Translate, Tool_Rotate, Tool_Mirror, Tool_Scale, Tool_MoveToOrigin}) {
        canvas.setTool(type);
        ASSERT_NE(canvas.getActiveTool(), nullptr);
        EXPECT_TRUE(canvas.getActiveTool()->previewInModelCoordinates()) << type;
        EXPECT_FALSE(isDrawingTool(type)) << type;
    }
}

} // namespace
