// Hole scanning and picking through a fixed top projection: model (x, y)
// shows at widget pixel (300 + 5x, 200 - 5y).
#include "cam/tools/holepicking.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "tests/cam/tools/drilledplate.h"

namespace {

// Checks how holes are found in sketch entities and solid bodies, and how a screen position or
// window selects among them. scanAllHoles turns the canvas's arcs, circles and bodies into
// candidates, and findCandidateNearScreenPos then measures from a pixel to each candidate's
// projected rim. The fixed projection makes the pixel values computable by hand, so the expected
// distances are exact.
constexpr double kPi = 3.14159265358979323846;

using holetest::drilledPlate;

// The plate (0,0,-15)-(60,40,0) with an Ø6.8 hole at (30, 20) whose wall is
// two half cylinders, as many STEP files bring a hole.
TopoDS_Shape halfWalledPlate()
{
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -15), gp_Pnt(60, 40, 0)).Shape();
    // Each pass cuts a half cylinder, 180 degrees round from the given X direction, and the two
    // directions together make the full hole. The cutter runs from Z -20 to 10, past both faces of
    // the plate, so no skin is left at either end.
    for (const double x : {1.0, -1.0})
        plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 20, -20), gp_Dir(0, 0, 1),
                                                                        gp_Dir(x, 0, 0)),
                                                                 3.4, 30, kPi)
                                           .Shape())
                    .Shape();
    return plate;
}

// The plate (0,0,-15)-(60,40,0) with an Ø12 boss 5 mm high at (30, 20).
TopoDS_Shape bossPlate()
{
    return BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -15), gp_Pnt(60, 40, 0)).Shape(),
                            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 20, 0), gp_Dir(0, 0, 1)), 6, 5).Shape())
        .Shape();
}

int cylinderWalls(const TopoDS_Shape& shape)
{
    int walls = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        walls += BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Cylinder ? 1 : 0;
    return walls;
}

class HolePickingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.resize(600, 400);
        // The canvas takes ownership of the projection. Without one there is no screen position to
        // compare, as the last test shows.
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
    }

    void addBody(const TopoDS_Shape& shape)
    {
        ImportedSolidBody body;
        body.shape = shape;
        canvas.getImportedSolids().push_back(body);
    }

    CanvasWidget canvas;
};

TEST_F(HolePickingTest, ArcsCountByTheSweepTheyRun)
{
    struct Case {
        double start, end;
        bool ccw;
        bool hole;
    };
    const double deg = kPi / 180.0;
    // What counts is the sweep in the arc's own direction, not the difference of its angles:
    // clockwise from 0.1 to 6.0 runs only 0.383 rad, but from 6.0 to 0.1 it runs 5.9. The last two
    // cases bracket the tolerance at half a turn: 0.0005 rad short still counts, 0.002 rad short
    // does not.
    const Case cases[] = {
        {350 * deg, 10 * deg, true, false}, // 20 degrees across zero
        {10 * deg, 200 * deg, true, true},
        {0.1, 6.0, false, false}, // clockwise: 0.383 rad
        {6.0, 0.1, false, true},
        {0, kPi - 0.0005, true, true},
        {0, kPi - 0.002, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        canvas.getEntities().clear();
        canvas.getEntities().push_back(
            geom::Arc(geom::Point(5, 5, 0), 4, c.start, c.end, c.ccw, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
        const std::vector<cam::HoleCandidate> holes = cam::scanAllHoles(canvas, nullptr);
        ASSERT_EQ(holes.size(), c.hole ? 1u : 0u);
        if (c.hole) {
            EXPECT_DOUBLE_EQ(holes[0].diameter, 8.0);
        }
    }
}

TEST_F(HolePickingTest, ABodysThroughHoleIsOneCandidateWithItsExactDepth)
{
    const TopoDS_Shape plate = drilledPlate(0);
    // The unmeshed round has to come first, because the mesh stays attached to the shape once
    // built. Both rounds expect the same values to 1e-6, far finer than the 0.01 mesh, so the
    // sizes must come from the exact geometry and not from triangles.
    for (const bool meshed : {false, true}) {
        SCOPED_TRACE(meshed ? "meshed at 0.01 mm" : "not meshed");
        if (meshed)
            BRepMesh_IncrementalMesh(plate, 0.01);
        canvas.getImportedSolids().clear();
        addBody(plate);
        const std::vector<cam::HoleCandidate> holes = cam::scanAllHoles(canvas, nullptr);
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_NEAR(holes[0].center.x, 30, 1e-6);
        EXPECT_NEAR(holes[0].center.y, 20, 1e-6);
        EXPECT_NEAR(holes[0].center.z, 0, 1e-6);
        EXPECT_NEAR(holes[0].diameter, 6.8, 1e-6);
        EXPECT_NEAR(holes[0].topZ, 0, 1e-6);
        EXPECT_NEAR(holes[0].bottomZ, -15, 1e-6);
    }

    canvas.getImportedSolids().clear();
    addBody(drilledPlate(5));
    EXPECT_TRUE(cam::scanAllHoles(canvas, nullptr).empty()) << "a tilted hole is not drilled vertically";
}

// A body's circular edge or cylinder wall that runs less than half round is
// no hole (a rounded pocket corner); half walls and a boss still are.
TEST_F(HolePickingTest, OnlyEdgesAndWallsHalfRoundOrMoreAreHoles)
{
    struct Case {
        const char* body;
        TopoDS_Shape shape;
        int walls;
        double x, y, diameter, top, bottom;
    };
    // Five cylinder walls in the first body give one hole: the four quarter-round pocket corners
    // fall away. In the second, two half walls on one axis merge into a single candidate. The boss
    // counts as well, from its top at 5 down to the plate at 0.
    const Case cases[] = {
        {"plate with a pocket of rounded corners", holetest::pocketedPlate(), 5, 15, 45, 10, 0, -20},
        {"hole of two half walls", halfWalledPlate(), 2, 30, 20, 6.8, 0, -15},
        {"boss", bossPlate(), 1, 30, 20, 12, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Makes sure the body really has the walls the case is about; a half-walled hole merged
        // into one face would otherwise pass without testing anything.
        ASSERT_EQ(cylinderWalls(c.shape), c.walls) << "the fixture is the body meant";
        canvas.getImportedSolids().clear();
        addBody(c.shape);
        const std::vector<cam::HoleCandidate> holes = cam::scanAllHoles(canvas, nullptr);
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_NEAR(holes[0].center.x, c.x, 1e-6);
        EXPECT_NEAR(holes[0].center.y, c.y, 1e-6);
        EXPECT_NEAR(holes[0].diameter, c.diameter, 1e-6);
        EXPECT_NEAR(holes[0].topZ, c.top, 1e-6);
        EXPECT_NEAR(holes[0].bottomZ, c.bottom, 1e-6);
    }
}

TEST_F(HolePickingTest, WindowsAndPicksGoByTheProjectedCentreAndRim)
{
    for (const double x : {10.0, 30.0})
        canvas.getEntities().push_back(
            geom::Circle(geom::Point(x, 10, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    // (10, 10) shows at (350, 150), (30, 10) at (450, 150).
    const QRect window(340, 140, 20, 20);
    const std::vector<cam::HoleCandidate> inside = cam::scanAllHoles(canvas, &window);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].center.x, 10);

    const std::vector<cam::HoleCandidate> holes = cam::scanAllHoles(canvas, nullptr);
    ASSERT_EQ(holes.size(), 2u);
    double distance = -1;
    // The rim of the second shows 25 px round its centre: 3 px outside it.
    EXPECT_EQ(cam::findCandidateNearScreenPos(canvas, holes, QPoint(478, 150), &distance), 1);
    EXPECT_DOUBLE_EQ(distance, 3.0);
    EXPECT_EQ(cam::findCandidateNearScreenPos(canvas, holes, QPoint(300, 350), &distance), -1);
    // A miss still writes the distance. The nearest rim is about 181 px away (206 to the centre
    // less 25), so the 25 is the limit of the search and not a measured value.
    EXPECT_DOUBLE_EQ(distance, 25.0);

    CanvasWidget noView;
    distance = -1;
    EXPECT_EQ(cam::findCandidateNearScreenPos(noView, holes, QPoint(350, 150), &distance), -1);
    EXPECT_EQ(distance, -1) << "untouched without a view";
}

} // namespace
