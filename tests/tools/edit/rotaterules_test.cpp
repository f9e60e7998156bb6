/*
 * Tests rotation on two levels. The free functions in edit are checked directly with plain
 * geometry: hit testing, the bounding boxes and the pick tolerance. The tool itself is then run on
 * a canvas, where selecting is step 0, adjusting starts at 1, picking a new centre is 2, dragging
 * the handle is 3 and a set angle is 4. Finish or Enter commits from there, and the status tips
 * sent to the canvas are recorded to tell a refused commit from a silent one.
 */
#include "tests/tools/edit/transformtoolfixture.h"

#include <QLabel>
#include <QStatusTipEvent>

#include "geometry/planemapping.h"
#include "tools/edit/rotaterules.h"
#include "tools/edit/rotatetool.h"
#include "ui/calculatorspinbox.h"

namespace {

using transformtest::TransformToolTest;

constexpr double kPi = 3.14159265358979323846;

// Takes the entity by value and returns the changed copy, so a plane can be set inside a table
// row.
geom::Entity onPlane(geom::Entity entity, const std::string& plane)
{
    std::visit([&plane](auto& e) { e.plane = plane; }, entity);
    return entity;
}

TEST(RotateRules, HitTestsByKind)
{
    // The spline is clicked on its own first control point and the ellipse on its rim. Both must
    // still miss, because clicks do not pick these kinds at all.
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 1, 0), geom::Point(2, 0, 0), geom::Point(3, 1, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    const geom::Point up(0, 0, 1);
    const geom::Point right(1, 0, 0);
    struct Case {
        const char* name;
        geom::Entity entity;
        geom::Point click;
        bool hit;
    };
    // With a tolerance of 1, a point 0.5 away hits and one exactly 1 away misses, so the limit
    // itself is outside. A circle counts by its rim: (0, 5.5) is 0.5 from radius 5, the centre is
    // 5 away. The arc clicks both lie about 4.95 from the centre, but only the one at 45 degrees
    // is within the sweep of 0 to 90. On Front the distance is taken in x and z, so a y of 30 is
    // ignored while a z of 2 misses.
    const std::vector<Case> cases = {
        {"point", geom::Point(1, 1, 0), geom::Point(1.5, 1, 0), true},
        {"point, outside", geom::Point(1, 1, 0), geom::Point(2, 1, 0), false},
        {"line, beside", geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)), geom::Point(5, 0.9, 0), true},
        {"line, past its end", geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)), geom::Point(11.5, 0, 0),
         false},
        {"zero-length line", geom::Line(geom::Point(3, 3, 0), geom::Point(3, 3, 0)), geom::Point(3.5, 3, 0), true},
        {"circle, rim", geom::Circle(geom::Point(0, 0, 0), 5, up, right), geom::Point(0, 5.5, 0), true},
        {"circle, centre", geom::Circle(geom::Point(0, 0, 0), 5, up, right), geom::Point(0, 0, 0), false},
        {"arc, on the sweep", geom::Arc(geom::Point(0, 0, 0), 5, 0, kPi / 2, true, up, right),
         geom::Point(3.5, 3.5, 0), true},
        {"arc, off the sweep", geom::Arc(geom::Point(0, 0, 0), 5, 0, kPi / 2, true, up, right),
         geom::Point(-3.5, -3.5, 0), false},
        {"dimension", geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(4, 0, 0),
                                      geom::Point(2, 0, 0), 4, "4"),
         geom::Point(0, 0, 0), false},
        {"spline", spline, geom::Point(0, 0, 0), false},
        {"ellipse", geom::Ellipse(geom::Point(0, 0, 0), 4, 2, up, right), geom::Point(4, 0, 0), false},
        {"empty plane counts as Top", onPlane(geom::Point(1, 1, 7), ""), geom::Point(1, 1, 0), true},
        {"Front: depth is not distance", onPlane(geom::Line(geom::Point(10, 0, 0), geom::Point(20, 0, 0)), "Front"),
         geom::Point(15, 30, 0.5), true},
        {"Front: off the line in the plane", onPlane(geom::Line(geom::Point(10, 0, 0), geom::Point(20, 0, 0)), "Front"),
         geom::Point(15, 0, 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edit::entityHit(c.entity, c.click, 1.0f), c.hit) << c.name;
}

TEST(RotateRules, BoxesAndTolerance)
{
    const geom::Point up(0, 0, 1);
    const geom::Point right(1, 0, 0);
    // Both boxes get the same entities, so their differences show which kinds each one takes.
    edit::BoxAccumulator gizmo;
    edit::BoxAccumulator base;
    const std::vector<geom::Entity> entities = {
        geom::Point(-20, 0, 0), geom::Arc(geom::Point(10, 0, 0), 2, 0, kPi / 2, true, up, right),
        geom::Ellipse(geom::Point(100, 0, 0), 4, 2, up, right)};
    for (const geom::Entity& e : entities) {
        edit::addGizmoBounds(e, gizmo);
        edit::addBasePointBounds(e, base);
    }
    // The arc has centre x = 10 and radius 2. Its quarter sweep covers only x from 10 to 12, but
    // the box uses the full circle, from 8 to 12, and reaches down to y = -2.
    EXPECT_DOUBLE_EQ(gizmo.minX, 8) << "points stay out of the gizmo box; an arc counts whole";
    EXPECT_DOUBLE_EQ(gizmo.maxX, 12);
    EXPECT_DOUBLE_EQ(gizmo.minY, -2);
    // Only this box takes in the point at x = -20. The ellipse around x = 100 would have pushed
    // the maximum to 104 had it counted.
    EXPECT_DOUBLE_EQ(base.minX, -20);
    EXPECT_DOUBLE_EQ(base.maxX, 12) << "ellipses join neither box";
    EXPECT_TRUE(edit::BoxAccumulator().empty());

    EXPECT_FLOAT_EQ(edit::pickTolerance(1.0, 4.0f), 2.5f);
    EXPECT_FLOAT_EQ(edit::pickTolerance(2.0, 4.0f), 5.0f);
    // The z of 9 is ignored. With it the distance would be about 9.49 instead of 3.
    EXPECT_DOUBLE_EQ(edit::distToSegmentR(geom::Point(5, 3, 9), geom::Point(0, 0, 0), geom::Point(10, 0, 0)), 3);
}

class RotateToolTest : public TransformToolTest {
protected:
    void SetUp() override
    {
        TransformToolTest::SetUp();
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton,
                                              Qt::LeftButton, Qt::NoModifier);
        // The filter sees status tips as they reach the canvas. Qt drops the filter by itself when
        // the recorder is destroyed.
        canvas.installEventFilter(&statusTips);
    }
    // Grabs the handle at its zero angle and lets go at `degrees`.
    void drag(RotateTool* tool, double degrees)
    {
        // The handle sits on a circle around the base point in the drawing plane, so the points
        // are worked out in plane coordinates and mapped back to 3D. With the base at the origin,
        // a radius of 50 and 90 degrees, the drag runs from (50, 0) to (0, 50) in the plane.
        const std::string plane = canvas.currentDrawingPlane().toStdString();
        const geom::Point c = geom::to2D(tool->basePoint(), plane);
        const double r = tool->gizmoRadius();
        tool->mousePressEvent(geom::to3D(geom::Point(c.x + r, c.y, c.z), plane), event.get());
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // drag undone.
        ASSERT_EQ(tool->step(), 3);
        const double a = degrees * kPi / 180;
        const geom::Point to = geom::to3D(geom::Point(c.x + r * std::cos(a), c.y + r * std::sin(a), c.z), plane);
        tool->mouseMoveEvent(to, event.get());
        tool->mouseReleaseEvent(to, event.get());
        ASSERT_EQ(tool->step(), 4);
    }
    // Types over the angle field's text, as the keyboard does.
    ui::CalculatorDoubleSpinBox* typeAngle(const QString& text)
    {
        // Gives null when the panel or the field is missing, so callers can check before typing.
        auto* angle = panel() ? panel()->findChild<ui::CalculatorDoubleSpinBox*>() : nullptr;
        if (!angle)
            return nullptr;
        // Selecting the old text makes the first key replace it, where it would otherwise be added
        // to it.
        angle->selectAll();
        QTest::keyClicks(angle, text);
        return angle;
    }
    // The status bar texts the canvas passed up to its window.
    struct StatusTips : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::StatusTip)
                texts << static_cast<QStatusTipEvent*>(event)->tip();
            // Returning false lets the event continue to the canvas, so recording changes nothing
            // in its handling.
            return false;
        }
        QStringList texts;
    } statusTips;
    std::unique_ptr<QMouseEvent> event;
};

// A typed angle commits like a dragged one: on Finish after the field is
// left, on Enter in the field, on Enter on the canvas.
TEST_F(RotateToolTest, TypedAngleCommitsOnFinishOrEnter)
{
    enum class Road { LeaveThenFinish, EnterInField, LeaveThenEnterOnCanvas };
    struct Case {
        Road road;
        bool copy;
    };
    // The rounds cover every road at least once, and both in-place and copy mode.
    for (const Case& c : {Case{Road::LeaveThenFinish, false}, Case{Road::EnterInField, true},
                          Case{Road::LeaveThenEnterOnCanvas, false}, Case{Road::LeaveThenFinish, true}}) {
        SCOPED_TRACE(testing::Message() << "road " << int(c.road) << (c.copy ? " copy" : " in place"));
        entities() = {line(20, 20, 0, 60, 20, 0, true)};
        auto* tool = install<RotateTool>(Tool_Rotate);
        ASSERT_EQ(tool->step(), 1);
        // The base point is the middle of the selected line: (20 + 60) / 2 = 40 at y = 20.
        expectPoint(tool->basePoint(), 40, 20, 0);
        if (c.copy)
            control("Rotate Copy")->click();
        // The field works out expressions, so this means 90 degrees.
        ui::CalculatorDoubleSpinBox* angle = typeAngle("45*2");
        ASSERT_NE(angle, nullptr);
        if (c.road == Road::EnterInField) {
            // Enter here has to both take the typed text and commit, with no Finish after it.
            QTest::keyClick(angle, Qt::Key_Return);
        } else {
            // What leaving the field does.
            angle->interpretText();
            // The text must be interpreted before this signal goes out, so that the field already
            // holds 90 when the tool reacts.
            emit angle->editingFinished();
            EXPECT_NEAR(tool->rotationAngle(), kPi / 2, 1e-12);
            EXPECT_EQ(tool->step(), 4) << "a typed angle adjusts like a drag";
            const std::vector<geom::Entity> preview = tool->getPreviewEntities();
            const auto* turned = preview.empty() ? nullptr : std::get_if<geom::Line>(&preview[0]);
            EXPECT_NE(turned, nullptr) << "no rotated line in the preview";
            // The start (20, 20) lies at (-20, 0) from the base. A counterclockwise quarter turn
            // makes that (0, -20), which is (40, 0) in the drawing.
            if (turned)
                expectPoint(turned->start, 40, 0, 0);
            if (c.road == Road::LeaveThenFinish)
                control("✔ Finish")->click();
            else
                press(Qt::Key_Return);
        }
        EXPECT_EQ(steps(), 1);
        ASSERT_EQ(entities().size(), c.copy ? 2u : 1u);
        // The last entity is the moved line in place and the new copy in copy mode, so the same
        // check serves both.
        expectPoint(std::get<geom::Line>(entities().back()).start, 40, 0, 0);
        expectPoint(std::get<geom::Line>(entities().back()).end, 40, 40, 0);
        for (const geom::Entity& e : entities())
            EXPECT_FALSE(selected(e));
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
        // Emptied so that the next round again expects exactly one step.
        canvas.getDocument()->getUndoStack()->clear();
    }
    // No round may have raised a status tip, since each of them had a real angle to commit.
    EXPECT_EQ(statusTips.texts.join('|').toStdString(), "");
}

// Zero degrees moves nothing and adds no copy on its source: Finish and
// Enter say so and leave the tool open, also after a drag back to zero.
TEST_F(RotateToolTest, ZeroAngleCommitsNothingAndSaysSo)
{
    entities() = {line(20, 20, 0, 60, 20, 0, true)};
    auto* tool = install<RotateTool>(Tool_Rotate);
    control("Rotate Copy")->click();
    control("✔ Finish")->click();
    // Finish, Enter on the canvas, Enter in the field and Finish after the drag are four separate
    // attempts, and each must give its own message.
    press(Qt::Key_Return);
    QTest::keyClick(typeAngle("0"), Qt::Key_Return);
    drag(tool, 0);
    control("✔ Finish")->click();
    // Checking the total as well as the count of this text rules out any other message.
    EXPECT_EQ(statusTips.texts.size(), 4);
    EXPECT_EQ(statusTips.texts.count("Rotate: the angle is 0°. Type an angle or drag the handle, then Finish."), 4)
        << statusTips.texts.join('|').toStdString();
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(entities().size(), 1u);
    expectPoint(std::get<geom::Line>(entities()[0]).start, 20, 20, 0);
    // A commit would switch to Select through the event queue, so the queue is run before checking
    // that the tool stayed.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Rotate);
}

TEST_F(RotateToolTest, OneClickTogglesOnlyTheFirstHit)
{
    entities() = {line(0, 0, 0, 10, 0, 0), line(0, 0, 0, 10, 0, 0)};
    auto* tool = install<RotateTool>(Tool_Rotate);
    ASSERT_EQ(tool->step(), 0);
    // The lines coincide, and only the first in the list may react. The second click must find
    // that same line again and clear it.
    click(5, 0.05);
    EXPECT_TRUE(selected(entities()[0]));
    EXPECT_FALSE(selected(entities()[1]));
    EXPECT_EQ(tool->step(), 0) << "the step waits for Accept";
    ASSERT_TRUE(control<QLabel>("Selected: <b>1</b> 2D, <b>0</b> Solids"));
    click(5, 0.05);
    EXPECT_FALSE(selected(entities()[0]));
}

TEST_F(RotateToolTest, WindowSelectedKindsThatClicksMissAreRotated)
{
    geom::Spline spline;
    spline.controlPoints = {geom::Point(1, 1, 0), geom::Point(2, 2, 0), geom::Point(3, 1, 0), geom::Point(4, 2, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    spline.plane = "Top";
    geom::Dimension dimension(geom::Horizontal, geom::Point(1, 3, 0), geom::Point(4, 3, 0), geom::Point(2, 4, 0), 3,
                              "3");
    dimension.plane = "Top";
    geom::Ellipse ellipse(geom::Point(2, 6, 0), 1, 0.5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    ellipse.plane = "Top";
    entities() = {spline, dimension, ellipse};
    auto* tool = install<RotateTool>(Tool_Rotate);
    click(1, 1);
    // This is the top of the ellipse's rim, 0.5 above its centre at (2, 6).
    click(2, 6 + 0.5);
    for (const geom::Entity& e : entities())
        EXPECT_FALSE(selected(e)) << "never picked by a click";

    // The window from (-1, 9) to (8, -1) encloses all three entities.
    moveTo(-1, 9);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(-1, 9));
    moveTo(8, -1, Qt::LeftButton);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(8, -1));
    for (const geom::Entity& e : entities())
        EXPECT_TRUE(selected(e));
    expectPoint(tool->basePoint(), 0, 0, 0); // none of them sizes the centre
    control("✔ Accept Selection")->click();
    ASSERT_EQ(tool->step(), 1);
    // With nothing to measure, the handle radius falls back to 50 and the centre to the origin.
    EXPECT_DOUBLE_EQ(tool->gizmoRadius(), 50.0);
    drag(tool, 90);
    control("✔ Finish")->click();
    // A quarter turn about the origin maps (x, y) to (-y, x): (1, 1) gives (-1, 1), (1, 3) gives
    // (-3, 1) and (2, 6) gives (-6, 2).
    expectPoint(std::get<geom::Spline>(entities()[0]).controlPoints[0], -1, 1, 0);
    expectPoint(std::get<geom::Dimension>(entities()[1]).p1, -3, 1, 0);
    expectPoint(std::get<geom::Ellipse>(entities()[2]).center, -6, 2, 0);
}

TEST_F(RotateToolTest, FrontTurnsAboutItsNormalAndCopiesComeOutDeselected)
{
    canvas.setActiveDrawingPlane("Front");
    geom::Line l(geom::Point(10, 0, 0), geom::Point(20, 0, 0));
    l.plane = "Front";
    l.selected = true;
    geom::Arc arc(geom::Point(10, 0, 0), 5, 0, kPi / 2, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    arc.plane = "Front";
    arc.selected = true;
    entities() = {l, arc};
    auto* tool = install<RotateTool>(Tool_Rotate);
    ASSERT_EQ(tool->step(), 1);

    control("🎯 Reselect Rotation Center")->click();
    ASSERT_EQ(tool->step(), 2);
    // The picked point replaces the centre taken from the selection and returns the tool to step
    // 1, which the drag can start from.
    tool->mousePressEvent(geom::Point(0, 0, 0), event.get());
    ASSERT_EQ(tool->step(), 1);
    expectPoint(tool->basePoint(), 0, 0, 0);
    drag(tool, 90);
    control("Rotate Copy")->click();
    // The copy count is an integer field of its own type, so this search cannot return the angle
    // field.
    auto* copies = panel()->findChild<ui::CalculatorSpinBox*>();
    ASSERT_NE(copies, nullptr);
    copies->setValue(2);
    control("✔ Finish")->click();
    EXPECT_EQ(steps(), 1);

    // Two sources plus two copies of each make 6. They are stored turn by turn: line and arc at 90
    // degrees at 2 and 3, then the pair at 180 degrees at 4 and 5.
    ASSERT_EQ(entities().size(), 6u);
    const auto& turned = std::get<geom::Line>(entities()[2]);
    // In Front the turn goes from x towards z, so x = 10 becomes z = 10 and y stays 0.
    expectPoint(turned.start, 0, 0, 10);
    expectPoint(turned.end, 0, 0, 20);
    const auto& turnedArc = std::get<geom::Arc>(entities()[3]);
    expectPoint(turnedArc.center, 0, 0, 10);
    // The turn is added to both arc angles, so 0 to 90 degrees becomes 90 to 180 with the
    // direction kept.
    EXPECT_NEAR(turnedArc.startAngle, kPi / 2, 1e-9);
    EXPECT_NEAR(turnedArc.endAngle, kPi, 1e-9);
    EXPECT_TRUE(turnedArc.ccw);
    EXPECT_EQ(turnedArc.plane, "Front");
    expectPoint(std::get<geom::Line>(entities()[4]).start, -10, 0, 0); // copy 2, turned twice
    for (const geom::Entity& e : entities())
        EXPECT_FALSE(selected(e));
}

} // namespace
