/*
 * Tests the spline tool from fit points clicked on the canvas to the committed B-spline, with a
 * registry check for the spline, ellipse, bolt circle and text tools. Clicks collect fit points,
 * and Return or the Finish button interpolates them into one entity with one undo step. Clear and
 * Escape drop the points without committing. The fixture installs the tool on "Top" before each
 * test, so tests on "Front" set the plane first and then install it again.
 */
#include "tools/sketch/splinetool.h"

#include <QPushButton>

#include <Geom_BSplineCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>

#include "geometry/entitycurves.h"
#include "tests/tools/sketch/sketchcanvas.h"
#include "tools/sketch/boltcircletool.h"
#include "tools/sketch/ellipsetool.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/texttool.h"

namespace {

class SplineToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        // The base fixture must run first, since it registers the tools and sets up the canvas
        // that install() uses.
        SketchCanvasTest::SetUp();
        tool = install<SplineTool>(Tool_Spline);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
    }
    // Distance from p to the committed curve.
    static double distanceToCurve(const geom::Spline& spline, const geom::Point& p)
    {
        const Handle(Geom_BSplineCurve) curve = geom::makeBSplineCurve(spline, true);
        GeomAPI_ProjectPointOnCurve projector(gp_Pnt(p.x, p.y, p.z), curve);
        // With no projection found, LowerDistance() would throw, so a huge distance is returned
        // and makes the caller's tolerance check fail.
        return projector.NbPoints() ? projector.LowerDistance() : 1e9;
    }

    SplineTool* tool = nullptr;
};

class SketchRegistry : public sketchtest::SketchCanvasTest {};

TEST_F(SketchRegistry, RegistryInstallsTheToolsWithTheirPanels)
{
    EXPECT_NE(install<SplineTool>(Tool_Spline), nullptr);
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(install<EllipseTool>(Tool_Ellipse), nullptr);
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(install<BoltCircleTool>(Tool_BoltCircle), nullptr);
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(install<TextTool>(Tool_Text), nullptr);
    EXPECT_NE(panel, nullptr);
}

TEST_F(SplineToolTest, ThreeFitPointsThenReturn)
{
    QPushButton* finish = withText<QPushButton>("Finish Spline");
    QPushButton* clear = withText<QPushButton>("Clear");
    ASSERT_TRUE(finish && clear);
    EXPECT_FALSE(finish->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    click(0, 0);
    EXPECT_FALSE(finish->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    click(10, 10);
    // Two fit points are enough to finish, while one only allows clearing.
    EXPECT_TRUE(finish->isEnabled());
    click(20, 0);
    ASSERT_EQ(tool->fitPoints().size(), 3u);
    pressReturn();

    ASSERT_EQ(entities().size(), 1u);
    const auto& spline = std::get<geom::Spline>(entities()[0]);
    EXPECT_EQ(spline.plane, "Top");
    EXPECT_EQ(spline.level, 3);
    EXPECT_FALSE(spline.periodic);
    // One weight of 1 for each control point means the curve is not rational.
    ASSERT_EQ(spline.weights.size(), spline.controlPoints.size());
    for (double w : spline.weights)
        EXPECT_EQ(w, 1.0);
    for (const geom::Point& p : {geom::Point(0, 0, 0), geom::Point(10, 10, 0), geom::Point(20, 0, 0)})
        EXPECT_LT(distanceToCurve(spline, p), 1e-6) << p.x;
    EXPECT_EQ(steps(), 1);
    // The tool stays active after a commit and is back in its starting state, ready for the next
    // spline.
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_EQ(tool->state(), 0);
    EXPECT_FALSE(finish->isEnabled());

    // One undo removes the spline only.
    canvas.getDocument()->getUndoStack()->undo();
    EXPECT_TRUE(entities().empty());
}

TEST_F(SplineToolTest, NearDuplicatesAndDegenerateInput)
{
    // The second point is only 0.000005 mm from the first and is dropped. The two points left give
    // a curve with just two control points, at its ends.
    const geom::Spline kept = tool->interpolateSpline({{0, 0, 0}, {0, 0.000005, 0}, {20, 0, 0}});
    ASSERT_EQ(kept.controlPoints.size(), 2u);
    EXPECT_NEAR(kept.controlPoints[0].distanceTo3D(geom::Point(0, 0, 0)), 0, 1e-12);
    EXPECT_NEAR(kept.controlPoints[1].distanceTo3D(geom::Point(20, 0, 0)), 0, 1e-12);
    // Points that differ only across the plane are distinct.
    EXPECT_EQ(tool->interpolateSpline({{0, 0, 0}, {0, 0, 5}}).controlPoints.size(), 2u);

    // Both clicks land on the same pixel, so there are no two distinct points to interpolate.
    // Return then commits nothing but still empties the list.
    click(3, 3);
    click(3, 3);
    pressReturn();
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(tool->state(), 0);
    EXPECT_TRUE(tool->fitPoints().empty());
}

TEST_F(SplineToolTest, FitPointsOnTheFrontPlane)
{
    onPlane("Front", 3);
    canvas.setTool(Tool_Spline);
    // The pointer stored by SetUp is fetched again, because setTool() has been called since.
    tool = dynamic_cast<SplineTool*>(canvas.getActiveTool());
    click(10, 0);
    click(20, 10);
    click(30, 0);
    ASSERT_EQ(tool->fitPoints().size(), 3u);
    // In-plane (20, 10) at depth 3 becomes model (20, 3, 10): x stays, the depth is y and the
    // height is z.
    const geom::Point expected[] = {{10, 3, 0}, {20, 3, 10}, {30, 3, 0}};
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(tool->fitPoints()[i].distanceTo3D(expected[i]), 1e-9) << i;
    pressReturn();
    ASSERT_EQ(entities().size(), 1u);
    const auto& spline = std::get<geom::Spline>(entities()[0]);
    EXPECT_EQ(spline.plane, "Front");
    for (const geom::Point& p : spline.controlPoints)
        EXPECT_NEAR(p.y, 3.0, 1e-9);
    EXPECT_LT(distanceToCurve(spline, geom::Point(20, 3, 10)), 1e-6);
}

TEST_F(SplineToolTest, SnapReferenceIsTheLastFitPointInModelSpace)
{
    onPlane("Front", 0);
    canvas.setTool(Tool_Spline);
    tool = dynamic_cast<SplineTool*>(canvas.getActiveTool());
    // A circle of radius 5 about in-plane (30, 5) on "Front".
    geom::Circle circle(geom::Point(30, 0, 5), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    // An entity pushed straight into the vector gets nothing from the canvas, so the plane is set
    // here and the centre is already in model space.
    circle.plane = "Front";
    entities().push_back(circle);
    // This fit point is 10 from the circle's centre. With radius 5 the cosine is 5 / 10, hence the
    // 60 degrees below, and the touch points lie at x = 30 - 2.5 = 27.5.
    click(20, 5);
    const geom::Point* reference = tool->getSnapReferencePoint();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->plane, "3D");
    EXPECT_LT(reference->distanceTo3D(geom::Point(20, 0, 5)), 1e-9);

    // Tangents from (20, 5) touch the circle 60 degrees either side of the
    // direction back to it: at (27.5, 5 +/- 4.330).
    const double h = 5 * std::sin(60 * 3.14159265358979323846 / 180);
    for (double side : {1.0, -1.0}) {
        // The cursor is put about 0.1 mm off in both x and y, so the 0.05 tolerance below is met
        // only if the snap moved the point.
        moveTo(27.4, 5 + side * (h + 0.1));
        const geom::SnapResult& snap = canvas.getCurrentSnap();
        ASSERT_TRUE(snap.snapped);
        EXPECT_EQ(snap.type, "tangent");
        EXPECT_LT(snap.point.distanceTo3D(geom::Point(27.5, 0, 5 + side * h)), 0.05)
            << snap.point.x << " " << snap.point.y << " " << snap.point.z;
    }
}

TEST_F(SplineToolTest, EscapeAndClearDropTheFitPoints)
{
    click(0, 0);
    click(10, 10);
    withText<QPushButton>("Clear")->click();
    EXPECT_TRUE(tool->fitPoints().empty());
    EXPECT_EQ(tool->state(), 0);

    click(0, 0);
    click(10, 10);
    click(20, 0);
    // The three pending points would be enough for a spline, yet Escape must not commit them.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(SplineToolTest, ThePanelIsBuiltAgainOnceItsOwnerDestroyedIt)
{
    // While the panel exists, each call returns the same widget and builds no second one.
    QWidget* first = tool->getPropertiesPanel();
    EXPECT_EQ(first, panel.get());
    EXPECT_EQ(tool->getPropertiesPanel(), first);
    // This deletes the panel while the tool is active; the clicks that follow must work without
    // its buttons.
    panel.reset();
    click(0, 0);
    click(5, 5);
    // With the old panel gone the tool builds a new one, which the test owns again from here.
    panel.reset(tool->getPropertiesPanel());
    ASSERT_TRUE(panel);
    QPushButton* finish = withText<QPushButton>("Finish Spline");
    ASSERT_NE(finish, nullptr);
    EXPECT_TRUE(finish->isEnabled()) << "the new buttons show the state";
    finish->click();
    EXPECT_EQ(entities().size(), 1u);
}

} // namespace
