/*
 * Checks which point the canvas snaps to under the cursor, and which coordinates it then reports
 * or hands to a tool. No window is shown: a FixedProjection with known axes and scale replaces the
 * 3D view, so pixel positions can be worked out by hand. Most tests place geometry, send a
 * synthetic mouse move and then read the current snap or the emitted coordinates, in that order,
 * because the move is what brings them up to date. Others call the lifting and solid point helpers
 * directly. The levels manager is shared by all tests and is reset around each of them.
 */
#include "canvas/canvaswidget.h"
#include "canvas/screensnap.h"
#include "document/levelsmanager.h"
#include "tools/sketch/sketchtools.h"
#include "tools/toolregistry.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>

namespace {

// Offers one "3D" point as its own snap geometry.
class SnapPointTool : public ToolBase {
public:
    SnapPointTool(CanvasWidget* canvas, const geom::Point& point) : ToolBase(canvas), point(point) {}
    // The point reaches snapping only through this call and is not among the canvas's entities.
    std::vector<geom::Entity> getSnapEntities() const override { return {point}; }
    geom::Point point;
};

// Keeps the points it is handed.
class PointRecorder : public ToolBase {
public:
    using ToolBase::ToolBase;
    void mousePressEvent(const geom::Point& p, QMouseEvent*) override { pressed = p; }
    void mouseReleaseEvent(const geom::Point& p, QMouseEvent*) override { released = p; }
    // The start value differs from every coordinate the test expects, so an event that never
    // arrives cannot pass for a correct one.
    geom::Point pressed{-1, -1, -1};
    geom::Point released{-1, -1, -1};
};

void moveTo(CanvasWidget& canvas, int x, int y)
{
    // sendEvent delivers the move before it returns, so callers can read the snap straight away.
    // No button is held, which makes it a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(canvas.mapToGlobal(QPoint(x, y))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &move);
}

class CanvasSnapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool factories have to be registered before a test can choose a tool by its id.
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        // The size must match the 400 by 300 given to the projection, or pixels and model points
        // would no longer correspond.
        canvas.resize(400, 300);
        // 10 pixels per millimetre, the origin at pixel (200, 150).
        canvas.setViewProjection(std::make_unique<FixedProjection>(10.0, 400, 300));
    }
    // A level hidden by one test would otherwise stay hidden for the next.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    CanvasWidget canvas;
};

TEST_F(CanvasSnapping, EndPointBeatsTheNearbyOrigin)
{
    // End at pixel (215, 170); the cursor (209, 162) is 10 from it and 15
    // from the origin's pixel.
    canvas.getEntities().push_back(geom::Line(geom::Point(1.5, -2, 0), geom::Point(10, -10, 0)));
    moveTo(canvas, 209, 162);
    geom::SnapResult snap = canvas.getCurrentSnap();
    EXPECT_TRUE(snap.snapped);
    EXPECT_EQ(snap.type, "endpoint");
    EXPECT_EQ(snap.index, 0);
    EXPECT_NEAR(snap.point.x, 1.5, 1e-12);
    EXPECT_NEAR(snap.point.y, -2.0, 1e-12);

    // At equal distances (15 and 15) the end point stays.
    canvas.getEntities()[0] = geom::Line(geom::Point(1.8, 0, 0), geom::Point(10, 8, 0));
    // The end point now shows at pixel (218, 150), 9 across and 12 up from the cursor, which is 15
    // just like the origin.
    moveTo(canvas, 209, 162);
    snap = canvas.getCurrentSnap();
    EXPECT_EQ(snap.type, "endpoint");
    EXPECT_NEAR(snap.point.x, 1.8, 1e-12);

    // Without the line the origin takes it, as a model point.
    canvas.getEntities().clear();
    moveTo(canvas, 209, 162);
    snap = canvas.getCurrentSnap();
    EXPECT_EQ(snap.type, "origin");
    // The origin belongs to no entity, so there is no index to report.
    EXPECT_EQ(snap.index, -1);
    EXPECT_DOUBLE_EQ(snap.point.x, 0.0);
    EXPECT_DOUBLE_EQ(snap.point.y, 0.0);
}

TEST_F(CanvasSnapping, HiddenLevelsNeverSnapButToolGeometryDoes)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    geom::Line hidden(geom::Point(5, 5, 0), geom::Point(9, 9, 0));
    hidden.level = 2;
    canvas.getEntities().push_back(hidden);
    // The line's end shows at pixel (250, 100), about 1.4 from the cursor, and the origin is some
    // 72 away. Only the hidden level can keep the snap from happening.
    moveTo(canvas, 251, 99);
    EXPECT_FALSE(canvas.getCurrentSnap().snapped);

    geom::Point point(5, 5, 0);
    point.plane = "3D";
    // The tool's point sits on the hidden level too, which shows that level visibility is not
    // applied to what a tool offers.
    point.level = 2;
    canvas.setActiveTool(new SnapPointTool(&canvas, point));
    moveTo(canvas, 251, 99);
    const geom::SnapResult snap = canvas.getCurrentSnap();
    EXPECT_TRUE(snap.snapped);
    EXPECT_EQ(snap.type, "point");
    EXPECT_EQ(snap.index, 0) << "counted in the candidate list: the hidden line is not in it";
}

TEST_F(CanvasSnapping, TheTopLeftPixelIsNotTheOrigin)
{
    canvas.getEntities().push_back(geom::Line(geom::Point(5, 5, 0), geom::Point(9, 9, 0)));
    // The origin shows at (200, 150) and the line's ends at (250, 100) and (290, 60), all far
    // away. A snap here could only come from taking pixel (0, 0) for the origin.
    moveTo(canvas, 2, 3);
    EXPECT_FALSE(canvas.getCurrentSnap().snapped);
}

TEST_F(CanvasSnapping, FrontPlaneCoordinatesAtTheDrawingDepth)
{
    auto front = std::make_unique<FixedProjection>(10.0, 400, 300);
    // The axes are given as look, right and up: along +Y, with +X to the right and +Z upwards.
    front->setAxes(gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
    canvas.setViewProjection(std::move(front));
    canvas.setActiveDrawingPlane("Front");
    canvas.setConstructionDepth(5.0);
    // The spy is connected after the setup, so the single move accounts for the one signal
    // expected.
    QSignalSpy coordinates(&canvas, &CanvasWidget::mouseCoordinateChanged);
    // (12, 5, 7) shows at pixel (320, 80).
    moveTo(canvas, 320, 80);
    ASSERT_EQ(coordinates.count(), 1);
    // Pixel 320 is 120 right of centre, so X is 12; pixel 80 is 70 above it, so Z is 7. The depth
    // of 5 is not among the two values.
    EXPECT_NEAR(coordinates.at(0).at(0).toDouble(), 12.0, 1e-9);
    EXPECT_NEAR(coordinates.at(0).at(1).toDouble(), 7.0, 1e-9);
}

TEST_F(CanvasSnapping, AnEdgeOnPlaneGivesTheCoordinatesOfThePlaneInView)
{
    // In each case the look direction lies within the active plane, so the line of sight runs
    // parallel to it and gives no usable intersection. The last field names the plane that faces
    // the viewer instead.
    struct Case {
        const char* active;
        gp_Dir look, right, up;
        const char* shown;
    };
    const Case cases[] = {
        {"Top", gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1), "Front"},
        {"Top", gp_Dir(-1, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1), "Right"},
        {"Front", gp_Dir(0, 0, -1), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0), "Top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto view = std::make_unique<FixedProjection>(10.0, 400, 300);
        view->setAxes(c.look, c.right, c.up);
        canvas.setViewProjection(std::move(view));
        canvas.setActiveDrawingPlane(c.active);
        // A new spy for each case starts again at zero signals.
        QSignalSpy coordinates(&canvas, &CanvasWidget::mouseCoordinateChanged);
        // 12 mm right of and 7 mm above the origin, not the far eye point.
        moveTo(canvas, 320, 80);
        ASSERT_EQ(coordinates.count(), 1);
        EXPECT_EQ(canvas.coordinatePlane(), c.shown);
        // The same two numbers hold for all cases because they are measured along the view's right
        // and up axes: X and Z for "Front", Y and Z for "Right", X and Y for "Top".
        EXPECT_NEAR(coordinates.at(0).at(0).toDouble(), 12.0, 1e-9);
        EXPECT_NEAR(coordinates.at(0).at(1).toDouble(), 7.0, 1e-9);
    }
    // Until the next move a newly chosen plane labels the coordinates.
    canvas.setActiveDrawingPlane("Right");
    EXPECT_EQ(canvas.coordinatePlane(), "Right");
}

TEST_F(CanvasSnapping, SnapsWithoutCandidatesLiftOntoTheEntity)
{
    // An oblique view, so that the lift depends on the line's depth.
    FixedProjection oblique(10.0, 400, 300);
    // Look and up are unit vectors at right angles: -0.6 * 0.8 + 0.8 * 0.6 = 0. Raising a point by
    // 1 in Z moves it 0.6 * 10 = 6 pixels down the screen, so (4, 0, 3) shows at (240, 168).
    oblique.setAxes(gp_Dir(0, -0.6, -0.8), gp_Dir(1, 0, 0), gp_Dir(0, 0.8, -0.6));
    geom::Line line(geom::Point(0, 0, 3), geom::Point(10, 0, 3));
    line.plane = "Top";
    int x = 0, y = 0;
    oblique.convert(gp_Pnt(4, 0, 3), x, y);
    for (const char* type : {"tangent", "intersection"}) {
        SCOPED_TRACE(type);
        // For these snap types the point handed in is a pixel position, which the function has to
        // carry back onto the entity.
        const geom::Point p = canvas::get3DSnapPoint(line, type, geom::Point(x, y, 0), &oblique);
        // A pixel covers 0.1 mm, so a position recovered from whole pixels is only that fine,
        // while Z is the line's own and exact.
        EXPECT_NEAR(p.x, 4.0, 0.15);
        EXPECT_NEAR(p.y, 0.0, 0.15);
        EXPECT_DOUBLE_EQ(p.z, 3.0);
    }
    // Arc mid point of a ccw arc from 350 to 10 degrees lies at 0 degrees.
    const double d = 3.14159265358979323846 / 180.0;
    const geom::Arc arc(geom::Point(0, 0, 0), 5, 350 * d, 10 * d, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    FixedProjection top(10.0, 400, 300);
    // The plain average of 350 and 10 is 180, which would give (-5, 0). Half the 20 degree sweep
    // added to 350 gives 360, and so (5, 0).
    const geom::Point middle = canvas::get3DSnapPoint(arc, "midpoint", geom::Point(250, 150, 0), &top);
    EXPECT_NEAR(middle.x, 5.0, 1e-9);
    EXPECT_NEAR(middle.y, 0.0, 1e-9);
    // A circle's tangent snap on "Front" lies in the XZ plane.
    geom::Circle circle(geom::Point(0, 2, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    circle.plane = "Front";
    const geom::Point around = canvas::get3DSnapPoint(circle, "tangent", geom::Point(250, 150, 0), &top);
    // The centre's Y of 2 is the circle's depth here and must be kept exactly, with the radius of
    // 5 measured in X and Z.
    EXPECT_DOUBLE_EQ(around.y, 2.0);
    EXPECT_NEAR(std::hypot(around.x, around.z), 5.0, 1e-9);
}

TEST_F(CanvasSnapping, DrawingToolsGetPlanePointsSnappedOnPressRawOnRelease)
{
    // Looking down -X onto the "Right" plane: screen right is +Y, up is +Z.
    auto side = std::make_unique<FixedProjection>(10.0, 400, 300);
    side->setAxes(gp_Dir(-1, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1));
    canvas.setViewProjection(std::move(side));
    canvas.setActiveDrawingPlane("Right");
    geom::Point corner(5, 2, 3);
    corner.plane = "3D";
    canvas.getEntities().push_back(corner);
    // The factory for the line tool is swapped for one that makes a recorder, and the earlier one
    // is kept for putting back.
    const ToolFactory previous = registerToolFactory(
        Tool_Line, [](CanvasWidget* c) { return std::make_unique<PointRecorder>(c); });
    canvas.setTool(Tool_Line);
    // The tool already exists by now, so the factory is restored at once; no failing check below
    // can leave the recorder registered for other tests.
    registerToolFactory(Tool_Line, previous);
    // The cast also proves that the canvas built its tool through the replaced factory.
    auto* tool = dynamic_cast<PointRecorder*>(canvas.getActiveTool());
    ASSERT_NE(tool, nullptr);

    // (y 2, z 3) shows at pixel (220, 120); the cursor is 2 pixels off.
    moveTo(canvas, 222, 120);
    // The snap comes from the move, so it must be in place before the press that uses it.
    ASSERT_EQ(canvas.getCurrentSnap().type, "point");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(222, 120), QPointF(222, 120), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &press);
    // On "Right" the model point (5, 2, 3) is handed over as Y, Z and then X: in-plane 2 and 3,
    // depth 5.
    EXPECT_DOUBLE_EQ(tool->pressed.x, 2.0) << "in-plane u";
    EXPECT_DOUBLE_EQ(tool->pressed.y, 3.0) << "in-plane v";
    EXPECT_DOUBLE_EQ(tool->pressed.z, 5.0) << "depth";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(222, 120), QPointF(222, 120), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &release);
    // The cursor's own position is (222 - 200) / 10 = 2.2, and the snapped point's depth of 5 does
    // not carry over either.
    EXPECT_NEAR(tool->released.x, 2.2, 1e-9) << "the release is never snapped";
    EXPECT_NEAR(tool->released.y, 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(tool->released.z, 0.0);
}

// A plate, top Z 0, bottom Z -20: where two of its snap points show on one
// pixel the one nearest the eye wins, in every view.
TEST_F(CanvasSnapping, WherePointsMeetOnScreenTheOneNearestTheEyeWins)
{
    ImportedSolidBody plate;
    plate.shape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -20), 80, 60, 20).Shape();
    canvas.getImportedSolids().push_back(plate);
    // The body was put straight into the list, so its snap points are built by this explicit call.
    canvas.rebuildSolidSnapEntities();

    // Along the diagonal from (80, 0, 0) to (0, 60, -20) the two corners meet.
    const gp_Dir diagonal(-80, 60, -20);
    // The cross product is at right angles to the diagonal and to Z, which makes it a valid, level
    // screen-right axis for both directions.
    const gp_Dir across = diagonal.Crossed(gp_Dir(0, 0, 1));
    struct Case {
        const char* view;
        gp_Dir look, right;
        gp_Pnt expected;
    };
    const Case cases[] = {
        {"top", gp_Dir(0, 0, -1), gp_Dir(1, 0, 0), gp_Pnt(80, 0, 0)},
        {"bottom", gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), gp_Pnt(80, 0, -20)},
        {"front", gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), gp_Pnt(80, 0, 0)},
        {"back", gp_Dir(0, -1, 0), gp_Dir(-1, 0, 0), gp_Pnt(80, 60, 0)},
        {"along the diagonal", diagonal, across, gp_Pnt(80, 0, 0)},
        {"along it the other way", diagonal.Reversed(), across, gp_Pnt(0, 60, -20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // At 1.5 pixels per millimetre the 80 mm side takes 120 pixels, so the plate stays inside
        // the widget in these views.
        auto view = std::make_unique<FixedProjection>(1.5, 400, 300);
        // Up is the reversed cross product of look and right: for the top view, (0, 0, -1) and (1,
        // 0, 0) give (0, 1, 0).
        view->setAxes(c.look, c.right, c.look.Crossed(c.right).Reversed());
        int x = 0, y = 0;
        view->convert(c.expected, x, y);
        ASSERT_TRUE(QRect(0, 0, 400, 300).contains(x, y));
        canvas.setViewProjection(std::move(view));
        // One pixel beside the target, so the cursor has to be pulled onto the point.
        moveTo(canvas, x + 1, y);
        const geom::SnapResult snap = canvas.getCurrentSnap();
        ASSERT_TRUE(snap.snapped);
        EXPECT_EQ(snap.type, "point");
        // The distance is taken in 3D because the competing corner shares the pixel: in the top
        // view the wrong one would be 20 mm off.
        EXPECT_NEAR(snap.point.distanceTo3D(geom::Point(c.expected.X(), c.expected.Y(), c.expected.Z())), 0.0,
                    1e-9);
    }
}

// A line seen end on lifts to its end nearest the eye, whichever way it
// runs; one point twice keeps the first.
TEST_F(CanvasSnapping, AnEndOnLineLiftsToItsNearEndAndTiesKeepTheFirst)
{
    for (const double startZ : {-20.0, 0.0}) {
        SCOPED_TRACE(startZ);
        canvas.getEntities().clear();
        // A start of -20 gives an end of 0 and a start of 0 an end of -20, so the same post is
        // drawn in both directions.
        geom::Line post(geom::Point(5, 5, startZ), geom::Point(5, 5, -20.0 - startZ));
        post.plane = "3D";
        canvas.getEntities().push_back(post);
        moveTo(canvas, 252, 100);
        const geom::SnapResult snap = canvas.getCurrentSnap();
        ASSERT_TRUE(snap.snapped);
        EXPECT_EQ(snap.type, "endpoint");
        EXPECT_DOUBLE_EQ(snap.point.z, 0.0);
    }
    canvas.getEntities().clear();
    geom::Point twice(5, 5, 0);
    twice.plane = "3D";
    canvas.getEntities().push_back(twice);
    canvas.getEntities().push_back(twice);
    moveTo(canvas, 252, 100);
    EXPECT_EQ(canvas.getCurrentSnap().index, 0);
}

TEST_F(CanvasSnapping, SolidsOfferCornersAndEdgePoints)
{
    std::vector<geom::Entity> points;
    // A null shape adds no points and must not fail.
    canvas::appendSolidSnapPoints(TopoDS_Shape(), points);
    EXPECT_TRUE(points.empty());
    // A box: each corner once per edge that meets it on each face, then
    // both ends and the middle of every edge once per face.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
    canvas::appendSolidSnapPoints(box, points);
    // Six faces with four edges each give 24 edge visits. Two corners per visit make 48, and two
    // ends and a middle make 72, so 120 in all, duplicates included.
    EXPECT_EQ(points.size(), 48u + 24u * 3u);
    for (const geom::Entity& e : points)
        EXPECT_EQ(std::get<geom::Point>(e).plane, "3D");

    ImportedSolidBody body;
    body.shape = box;
    body.level = 2;
    canvas.getImportedSolids().push_back(body);
    canvas.rebuildSolidSnapEntities();
    // Nothing has hidden level 2 yet, so the canvas offers the same number of points as the
    // helper.
    EXPECT_EQ(canvas.solidSnapEntities().size(), points.size());
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    EXPECT_TRUE(canvas.solidSnapEntities().empty()) << "rebuilt on the level change";
}

} // namespace
