/*
 * Checks what BoundingBoxTool draws around a solid by handing shapes straight to addBoxOf and then
 * reading the canvas's entity list and undo step count. The fixture installs a fresh tool before
 * each test, so a test begins in wireframe mode. The order of the lines is part of what is tested,
 * because the checks find lines by index. A run that draws nothing must return false and leave the
 * step count as it was.
 */
#include "tools/sketch/boundingboxtool.h"
#include "tests/app/promptlog.h"
#include "tests/tools/sketch/heldrun.h"
#include "tests/tools/sketch/solidtoolfixture.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>
#include <gp_Pln.hxx>

#include "geometry/solidbuilder.h"

namespace {

class BoundingBoxToolTest : public sketchtest::SolidToolTest {
protected:
    void SetUp() override
    {
        SolidToolTest::SetUp();
        tool = install<BoundingBoxTool>(Tool_BoundingBox);
        ASSERT_NE(tool, nullptr);
    }
    // Start and end are compared separately, so a line running the other way fails. A wrong entity
    // type ends only this helper, because a failed ASSERT returns from the function it stands in,
    // and the calling test goes on.
    static void expectLine(const geom::Entity& entity, geom::Point a, geom::Point b, const char* plane)
    {
        const auto* line = std::get_if<geom::Line>(&entity);
        ASSERT_NE(line, nullptr);
        EXPECT_NEAR(line->start.distanceTo3D(a), 0.0, 1e-9) << line->start.x << " " << line->start.y << " " << line->start.z;
        EXPECT_NEAR(line->end.distanceTo3D(b), 0.0, 1e-9) << line->end.x << " " << line->end.y << " " << line->end.z;
        EXPECT_EQ(line->plane, plane);
        EXPECT_EQ(line->level, 3);
    }
    // Spans (5, 5, 5) to (25, 15, 35). The three sizes differ, so swapped axes would show in the
    // corners.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 20, 10, 30).Shape();
    BoundingBoxTool* tool = nullptr;
};

TEST_F(BoundingBoxToolTest, WireframeBoxIsTwelveLinesInOneStep)
{
    EXPECT_EQ(tool->mode(), BoundingBoxTool::Wireframe3D);
    ASSERT_TRUE(tool->addBoxOf(box));
    ASSERT_EQ(entities().size(), 12u);
    EXPECT_EQ(steps(), 1);
    // Corners 0 to 3 go round the bottom at z 5, and corner i + 4 lies straight above corner i at
    // z 35.
    const geom::Point p[] = {{5, 5, 5},   {25, 5, 5},   {25, 15, 5},  {5, 15, 5},
                             {5, 5, 35},  {25, 5, 35},  {25, 15, 35}, {5, 15, 35}};
    const int order[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int i = 0; i < 12; ++i)
        expectLine(entities()[i], p[order[i][0]], p[order[i][1]], i < 8 ? "Top" : "3D");
}

TEST_F(BoundingBoxToolTest, RectangleLiesAtTheConstructionDepth)
{
    // On any plane: the rectangle is the X-Y outline at the construction depth.
    canvas.setActiveDrawingPlane("Front");
    canvas.setConstructionDepth(5);
    withText<QRadioButton>("2D Rectangle")->setChecked(true);
    ASSERT_EQ(tool->mode(), BoundingBoxTool::Rectangle2D);
    ASSERT_TRUE(tool->addBoxOf(box));
    ASSERT_EQ(entities().size(), 4u);
    // The lines form a closed loop: each starts where the one before ended, and the fourth returns
    // to (5, 5). They are labelled Top although Front is the active plane.
    expectLine(entities()[0], {5, 5, 5}, {25, 5, 5}, "Top");
    expectLine(entities()[1], {25, 5, 5}, {25, 15, 5}, "Top");
    expectLine(entities()[2], {25, 15, 5}, {5, 15, 5}, "Top");
    expectLine(entities()[3], {5, 15, 5}, {5, 5, 5}, "Top");

    // A new tool object starts with the 3D box again.
    tool = install<BoundingBoxTool>(Tool_BoundingBox);
    EXPECT_EQ(tool->mode(), BoundingBoxTool::Wireframe3D);
    EXPECT_TRUE(withText<QRadioButton>("3D Wireframe Box")->isChecked());
}

TEST_F(BoundingBoxToolTest, FlatAndEmptyShapesGiveNoDegenerateLines)
{
    const TopoDS_Shape sheet = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), 0, 20, 0, 10).Face();
    // The sheet is 20 by 10 with no height, so its top loop would repeat its bottom loop and its
    // four verticals would have no length. Of twelve lines, four remain.
    ASSERT_TRUE(tool->addBoxOf(sheet));
    EXPECT_EQ(entities().size(), 4u) << "no zero-length verticals, no top on the bottom";
    EXPECT_EQ(steps(), 1);

    // A compound without members is not a null shape, yet it has no extent to box. The step count
    // stays at the 1 left by the sheet.
    TopoDS_Compound empty;
    BRep_Builder().MakeCompound(empty);
    EXPECT_FALSE(tool->addBoxOf(empty));
    EXPECT_EQ(steps(), 1);
}

TEST_F(BoundingBoxToolTest, MeshedBodyBoxesToItsExactGeometry)
{
    geom::SolidFeature f;
    f.kind = 1;
    f.profile = {geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)),
                 geom::Line(geom::Point(10, 0, 0), geom::Point(10, 25, 0)),
                 geom::Line(geom::Point(10, 25, 0), geom::Point(0, 25, 0)),
                 geom::Line(geom::Point(0, 25, 0), geom::Point(0, 0, 0))};
    // Turning the 10 by 25 profile fully about the Y axis gives a cylinder of radius 10, so it
    // reaches from (-10, 0, -10) to (10, 25, 10).
    f.axis = geom::Line(geom::Point(0, 0, 0), geom::Point(0, 1, 0));
    f.angle = 2.0 * M_PI;
    const TopoDS_Shape cylinder = geom::SolidBuilder::buildFeature(f);
    ASSERT_FALSE(cylinder.IsNull());
    // Meshing stores triangles in the shape itself. Flat facets only approximate a round face,
    // within 0.1 here, so bounds taken from them could not be relied on to meet the 1e-6 checks
    // below.
    BRepMesh_IncrementalMesh(cylinder, 0.1);
    ASSERT_TRUE(tool->addBoxOf(cylinder));
    const auto& bottom = std::get<geom::Line>(entities()[0]);
    const auto& top = std::get<geom::Line>(entities()[6]);
    EXPECT_NEAR(bottom.start.x, -10.0, 1e-6);
    EXPECT_NEAR(bottom.start.y, 0.0, 1e-6);
    EXPECT_NEAR(bottom.start.z, -10.0, 1e-6);
    EXPECT_NEAR(top.start.x, 10.0, 1e-6);
    EXPECT_NEAR(top.start.y, 25.0, 1e-6);
    EXPECT_NEAR(top.start.z, 10.0, 1e-6);
}

TEST_F(BoundingBoxToolTest, LongMeasureKeepsTheWindowLiveAndCancelKeepsTheDrawing)
{
    PromptLog prompts;
    {
        // The inner block ends the held run before the drawing is examined. Cancelling must leave
        // no lines, no undo step and no prompt.
        sketchtest::HeldRun run(/*cancel=*/true);
        EXPECT_FALSE(tool->addBoxOf(box));
        EXPECT_GT(run.ticks, 0) << "the GUI thread's timer ticked while the box was measured";
        EXPECT_TRUE(run.dialogSeen);
    }
    EXPECT_TRUE(entities().empty()) << "Cancel drops the box";
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(prompts.requests.empty());

    {
        // The same tool object is used again after the cancel, so a dropped run must not stop the
        // next one from drawing its full box.
        sketchtest::HeldRun run(/*cancel=*/false);
        EXPECT_TRUE(tool->addBoxOf(box));
        EXPECT_TRUE(run.dialogSeen);
    }
    EXPECT_EQ(entities().size(), 12u);
    EXPECT_EQ(steps(), 1);
}

} // namespace
