/*
 * Compares the sketch entities CurveOnEdgeTool makes with the solid edges they come from. Some
 * tests go through addPicked, which also handles the selection mode, duplicates and the undo step;
 * others call the static edgeEntity to check the conversion alone. Circles become circles or arcs,
 * straight edges become lines and an ellipse becomes a spline, with a plane label that tells how
 * the stored geometry is to be read. Shapes are built in memory and searched with an explorer,
 * which can meet a shared edge more than once.
 */
#include "tools/sketch/curveonedgetool.h"
#include "tests/tools/sketch/solidtoolfixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>

#include "geometry/planemapping.h"

namespace {

class CurveOnEdgeToolTest : public sketchtest::SolidToolTest {
protected:
    void SetUp() override
    {
        SolidToolTest::SetUp();
        tool = install<CurveOnEdgeTool>(Tool_CurveOnEdge);
        ASSERT_NE(tool, nullptr);
    }
    // The cylinder's circular edge at height z.
    TopoDS_Edge circleAt(double z) const
    {
        // The seam of the cylinder is an edge too, so the curve must be a circle as well as begin
        // at the right height. The cast gives a null handle for any other curve.
        for (TopExp_Explorer it(cylinder, TopAbs_EDGE); it.More(); it.Next()) {
            const TopoDS_Edge& e = TopoDS::Edge(it.Current());
            Standard_Real f, l;
            const Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
            if (!Handle(Geom_Circle)::DownCast(c).IsNull() && std::abs(c->Value(f).Z() - z) < 1e-9)
                return e;
        }
        // A null edge, returned when no circle lies at that height.
        return {};
    }
    TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(10, 25).Shape();
    CurveOnEdgeTool* tool = nullptr;
};

TEST_F(CurveOnEdgeToolTest, TopCircleIsCopiedUnchangedOnAnyPlane)
{
    // Front and depth 7 would change a circle drawn by hand. A copied edge must ignore both and
    // keep its own centre at z 25.
    canvas.setActiveDrawingPlane("Front");
    canvas.setConstructionDepth(7);
    ASSERT_TRUE(tool->addPicked(circleAt(25), cylinder));
    EXPECT_EQ(steps(), 1);
    ASSERT_EQ(entities().size(), 1u);
    const auto* circle = std::get_if<geom::Circle>(&entities()[0]);
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->center.distanceTo3D(geom::Point(0, 0, 25)), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(circle->radius, 10.0);
    EXPECT_NEAR(circle->normal.distanceTo3D(geom::Point(0, 0, 1)), 0.0, 1e-12);
    EXPECT_EQ(circle->plane, "Top");
    EXPECT_EQ(circle->level, 3);

    // The seam line is never copied; nothing is, so no undo step either.
    for (TopExp_Explorer it(cylinder, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(it.Current());
        Standard_Real f, l;
        // Picks out the straight edges. On a cylinder that is the seam, which closes the lateral
        // face on itself and is no visible corner.
        if (!Handle(Geom_Line)::DownCast(BRep_Tool::Curve(e, f, l)).IsNull()) {
            EXPECT_FALSE(tool->addPicked(e, cylinder));
        }
    }
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(entities().size(), 1u);
}

TEST_F(CurveOnEdgeToolTest, FaceModeCopiesTheBoundaryInOneStepAndStays)
{
    tool->setSelectionMode(CurveOnEdgeTool::FaceMode);
    TopoDS_Face lateral;
    // The null check in the condition ends the search at the first cylindrical face; the two flat
    // end faces are passed over.
    for (TopExp_Explorer it(cylinder, TopAbs_FACE); it.More() && lateral.IsNull(); it.Next())
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Cylinder)
            lateral = TopoDS::Face(it.Current());
    ASSERT_FALSE(lateral.IsNull());
    ASSERT_TRUE(tool->addPicked(lateral, cylinder));
    EXPECT_EQ(steps(), 1);
    // The face's boundary holds the foot circle, the top circle and the seam. The seam is left
    // out, so two entities remain under one step.
    ASSERT_EQ(entities().size(), 2u);
    std::vector<double> heights;
    for (const geom::Entity& e : entities())
        heights.push_back(std::get<geom::Circle>(e).center.z);
    // Sorted so that the check does not depend on the order in which the boundary is walked.
    std::sort(heights.begin(), heights.end());
    EXPECT_NEAR(heights[0], 0.0, 1e-9);
    EXPECT_NEAR(heights[1], 25.0, 1e-9);
    EXPECT_FALSE(tool->addPicked(circleAt(25), cylinder)) << "an edge is no face";

    // The mode chosen by the user has to survive a rebuild of the visuals from the document.
    canvas.syncVisualsFromDocument();
    EXPECT_EQ(tool->selectionMode(), CurveOnEdgeTool::FaceMode);
    EXPECT_EQ(tool->solidSelectionModes(), std::vector<int>{4});
}

// Each circular edge against what the tool makes of it: the entity must run
// through the edge's start, middle and end points in model space.
TEST_F(CurveOnEdgeToolTest, CirclesAndArcsLandInTheirPlanesFrame)
{
    // The angles first and last are in radians, measured on the circle from the X direction of its
    // frame. That direction is left to gp_Ax2, which picks one when only the main axis is given.
    struct Case {
        const char* what;
        gp_Ax2 frame;
        double first, last;
        const char* plane;
    };
    const double s = 1.0 / std::sqrt(3.0);
    // Axes along Z, Y and X map to Top, Front and Right, whichever way they point. The axis -Y
    // case matters because looking from behind reverses the sense of rotation. An axis along none
    // of these gives 3D.
    const Case cases[] = {
        {"quarter on Top", gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 0.3, 0.3 + M_PI / 2, "Top"},
        {"quarter on Front, axis +Y", gp_Ax2(gp_Pnt(1, 4, 3), gp_Dir(0, 1, 0)), 0.0, M_PI / 2, "Front"},
        {"quarter on Front, axis -Y", gp_Ax2(gp_Pnt(1, 4, 3), gp_Dir(0, -1, 0)), 0.0, M_PI / 2, "Front"},
        {"quarter on Right", gp_Ax2(gp_Pnt(6, 1, 2), gp_Dir(-1, 0, 0)), 1.0, 2.5, "Right"},
        {"tilted by 30 degrees", gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0.5, std::sqrt(0.75))), 0.0, 2.0, "3D"},
        {"axis (1,1,1)", gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(s, s, s)), 0.5, 1.5, "3D"},
    };
    for (const Case& c : cases) {
        Handle(Geom_Circle) circle = new Geom_Circle(c.frame, 4.0);
        const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle, c.first, c.last).Edge();
        const std::optional<geom::Entity> entity = CurveOnEdgeTool::edgeEntity(edge);
        ASSERT_TRUE(entity) << c.what;
        const auto* arc = std::get_if<geom::Arc>(&*entity);
        ASSERT_NE(arc, nullptr) << c.what;
        EXPECT_EQ(arc->plane, c.plane) << c.what;
        // Both ends alone would not do, since the rest of the circle joins the same two points.
        // The middle tells the arcs apart: for the first case t 0.5 is the angle 0.3 + pi / 4.
        for (double t : {0.0, 0.5, 1.0}) {
            // Taken from the source circle itself, so the check holds whatever X direction its
            // frame was given.
            const gp_Pnt expected = circle->Value(c.first + t * (c.last - c.first));
            const geom::Point got = geom::arcPoint3D(*arc, t);
            EXPECT_NEAR(got.distanceTo3D(geom::Point(expected.X(), expected.Y(), expected.Z())), 0.0, 1e-9)
                << c.what << " at " << t;
        }
    }
}

TEST_F(CurveOnEdgeToolTest, LinesTiltedCirclesAndEllipses)
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    int flat = 0, upright = 0;
    for (TopExp_Explorer it(box, TopAbs_EDGE); it.More(); it.Next()) {
        const auto entity = CurveOnEdgeTool::edgeEntity(TopoDS::Edge(it.Current()));
        ASSERT_TRUE(entity);
        const auto& line = std::get<geom::Line>(*entity);
        // Equal heights at both ends make a line flat and so Top, whatever that height is; the
        // edge raised to z 5 further down confirms it.
        if (std::abs(line.end.z - line.start.z) < 1e-9) {
            EXPECT_EQ(line.plane, "Top");
            ++flat;
        } else {
            EXPECT_EQ(line.plane, "3D");
            ++upright;
        }
    }
    // Not exact counts: the explorer reaches a box edge once from each of its two faces, so the 12
    // edges are met 24 times. These checks only make sure that both branches ran.
    EXPECT_GT(flat, 0);
    EXPECT_GT(upright, 0);
    const auto raised = CurveOnEdgeTool::edgeEntity(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 5), gp_Pnt(10, 0, 5)).Edge());
    EXPECT_EQ(std::get<geom::Line>(*raised).plane, "Top");

    // A cylinder whose axis leans 30 degrees: its end circle stays a 3D circle.
    const gp_Dir axis(0, 0.5, 0.866);
    // The X direction is given here, so the copied circle's xDir can be predicted. gp_Dir scales
    // its input to unit length and (0, 0.5, 0.866) is slightly short of it, so the normal is
    // compared with the axis itself, while xDir is compared with the typed numbers at a looser
    // 1e-3.
    const gp_Ax2 frame(gp_Pnt(0, 0, 0), axis, gp_Dir(0, 0.866, -0.5));
    const TopoDS_Shape tilted = BRepPrimAPI_MakeCylinder(frame, 5, 10).Shape();
    bool found = false;
    for (TopExp_Explorer it(tilted, TopAbs_EDGE); it.More(); it.Next()) {
        const auto entity = CurveOnEdgeTool::edgeEntity(TopoDS::Edge(it.Current()));
        const auto* circle = entity ? std::get_if<geom::Circle>(&*entity) : nullptr;
        // Skips edges that gave no circle and the circle at the far end, leaving the one centred
        // on the origin.
        if (!circle || circle->center.distanceTo3D(geom::Point(0, 0, 0)) > 1e-9)
            continue;
        found = true;
        EXPECT_EQ(circle->plane, "3D");
        EXPECT_NEAR(circle->normal.distanceTo3D(geom::Point(axis.X(), axis.Y(), axis.Z())), 0.0, 1e-9);
        EXPECT_NEAR(circle->xDir.distanceTo3D(geom::Point(0, 0.866, -0.5)), 0.0, 1e-3);
    }
    EXPECT_TRUE(found);

    // This ellipse is flat at z 3, yet its spline is labelled 3D: the label depends on the kind of
    // entity as well as on its position.
    const gp_Elips ellipse(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 6, 3);
    const auto spline = CurveOnEdgeTool::edgeEntity(BRepBuilderAPI_MakeEdge(ellipse).Edge());
    ASSERT_TRUE(spline);
    const auto& s = std::get<geom::Spline>(*spline);
    EXPECT_EQ(s.plane, "3D");
    ASSERT_GT(s.controlPoints.size(), 3u);
    EXPECT_EQ(s.weights.size(), s.controlPoints.size());
    // Equal weights would reduce the spline to a plain polynomial one, which cannot follow an
    // ellipse exactly, so at least one must differ from 1.
    EXPECT_TRUE(std::any_of(s.weights.begin(), s.weights.end(), [](double w) { return std::abs(w - 1.0) > 1e-6; }))
        << "an ellipse is rational";
    // Distinct knots are stored with a repeat count beside each, so the two lists must have the
    // same length.
    EXPECT_EQ(s.knots.size(), s.multiplicities.size());
}

// An edge already in the drawing, copied before or drawn over it the other
// way round, is left out, and the status bar says so.
TEST_F(CurveOnEdgeToolTest, AnEdgeAlreadyInTheDrawingIsNotCopiedAgain)
{
    QSignalSpy said(&canvas, &CanvasWidget::statusMessage);
    // Gives the newest message, or an empty string if there was none, since last() must not be
    // called on an empty list.
    const auto lastWord = [&said] { return said.isEmpty() ? QString() : said.last().at(0).toString(); };
    ASSERT_TRUE(tool->addPicked(circleAt(25), cylinder));
    // A copy with nothing left out is made without a message.
    EXPECT_TRUE(said.isEmpty());
    EXPECT_FALSE(tool->addPicked(circleAt(25), cylinder));
    EXPECT_EQ(entities().size(), 1u);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastWord().toStdString(), "This edge is already in the drawing: nothing copied.");

    // The lateral face's boundary: only the circle at the foot is new.
    tool->setSelectionMode(CurveOnEdgeTool::FaceMode);
    TopoDS_Face lateral;
    for (TopExp_Explorer it(cylinder, TopAbs_FACE); it.More() && lateral.IsNull(); it.Next())
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Cylinder)
            lateral = TopoDS::Face(it.Current());
    // The top circle is already there, so the foot circle is added and the message counts one of
    // each. The seam appears in neither number.
    ASSERT_TRUE(tool->addPicked(lateral, cylinder));
    EXPECT_EQ(entities().size(), 2u);
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(lastWord().toStdString(), "1 edge(s) copied; 1 already in the drawing left out.");
    EXPECT_FALSE(tool->addPicked(lateral, cylinder));
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(lastWord().toStdString(), "These 2 edges are already in the drawing: nothing copied.");

    tool->setSelectionMode(CurveOnEdgeTool::EdgeMode);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    TopoDS_Edge edge;
    for (TopExp_Explorer it(box, TopAbs_EDGE); it.More() && edge.IsNull(); it.Next())
        edge = TopoDS::Edge(it.Current());
    const geom::Line copy = std::get<geom::Line>(*CurveOnEdgeTool::edgeEntity(edge));
    // The same two points with the ends swapped, and the plane set to 3D whatever the copy's label
    // is.
    geom::Line drawn(copy.end, copy.start);
    drawn.plane = "3D";
    canvas.addModelEntity(drawn);
    EXPECT_FALSE(tool->addPicked(edge, box));
    // The two circles and the hand-drawn line; the box edge has added nothing.
    EXPECT_EQ(entities().size(), 3u);
}

TEST_F(CurveOnEdgeToolTest, ClickOnNothingAddsNoStep)
{
    // This goes through the canvas rather than addPicked, with no solid to hit. A miss must
    // neither add a step nor leave the tool.
    click(0, 0);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(canvas.getActiveToolType(), Tool_CurveOnEdge);
}

} // namespace
