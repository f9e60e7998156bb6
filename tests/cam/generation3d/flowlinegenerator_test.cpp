/*
 * Runs the flowline generator on selected faces and on cones described by numbers, and checks the
 * moves one by one or by their counts. generate reports failure through errorMessage with an empty
 * toolpath, whereas planarTipLimits throws; limitsError turns the latter into a string.
 * planarOperation and coneOperation supply the starting inputs, which a test then adjusts before
 * generating. Helpers of the flowline namespace, the merging of coplanar faces and the thinning of
 * points, are tested directly.
 */
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cam/generation3d/flowlinegenerator.h"
#include "cam/generation3d/flowlineplanar.h"

using cam::FlowlineGenerator;
using cam::FlowlineOperation;
using cam::ToolpathMove;

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kCancelled = "Generation cancelled; no partial toolpath was retained.";

// The plane's normal is +Z, so the face looks up; the tests reverse it where they need one facing
// down.
TopoDS_Face rectangle(double x0, double x1, double y0, double y1, double z)
{
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), x0, x1, y0, y1).Face();
}

std::shared_ptr<cam::Tool> endMill(double diameter)
{
    auto t = std::make_shared<cam::EndMill>();
    t->diameter = diameter;
    return t;
}

std::shared_ptr<cam::Tool> ballMill(double diameter)
{
    auto t = std::make_shared<cam::BallMill>();
    t->diameter = diameter;
    return t;
}

std::shared_ptr<FlowlineOperation> planarOperation()
{
    // Rows 2 mm apart on a 50 x 30 face at z 5. With 0.2 of stock the tip belongs at z 5.2, and
    // the automatic fit has to find that height.
    auto op = std::make_shared<FlowlineOperation>();
    op->selectedFaces = {rectangle(0, 50, 0, 30, 5)};
    op->stepDown = 2.0;
    op->stockToLeave = 0.2;
    op->autoFitPlanarDepth = true;
    op->cuttingStyle = 0;
    return op;
}

std::string limitsError(const FlowlineOperation& op, const cam::Tool& tool)
{
    try {
        FlowlineGenerator::planarTipLimits(op, tool);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Returned when nothing was thrown, so a missing refusal shows up as a readable mismatch.
    return "no error";
}

class FlowlineTest : public ::testing::Test {
protected:
    void SetUp() override { Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream)); }
};

void expectStrokeProgram(const std::vector<ToolpathMove>& tp, double xEnd)
{
    // Rows at y 0, 2, ... 30 make 16 strokes of five moves. A failed size check leaves this helper
    // before the loop can index past the end.
    ASSERT_EQ(tp.size(), 80u);
    for (int k = 0; k < 16; ++k) {
        const double y = 2.0 * k;
        const ToolpathMove* m = &tp[5 * k];
        SCOPED_TRACE("stroke " + std::to_string(k));
        // One stroke: rapid at clearance 50, rapid down to 25, plunge to the tip height, cut to
        // xEnd, rapid back up to 50.
        const struct {
            double x, z;
            bool rapid, plunge;
        } expected[] = {{0, 50, true, false}, {0, 25, true, false}, {0, 5.2, false, true},
                        {xEnd, 5.2, false, false}, {xEnd, 50, true, false}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(m[i].position.x, expected[i].x, 1e-9);
            EXPECT_NEAR(m[i].position.y, y, 1e-9);
            EXPECT_NEAR(m[i].position.z, expected[i].z, 1e-9);
            EXPECT_EQ(m[i].rapid, expected[i].rapid);
            EXPECT_EQ(m[i].isPlunge, expected[i].plunge);
        }
    }
}

} // namespace

TEST_F(FlowlineTest, HorizontalFaceGivesOneStrokePerRowAtTheFittedDepth)
{
    auto op = planarOperation();
    FlowlineGenerator::generate(op, endMill(10.0));
    EXPECT_EQ(op->errorMessage, "");
    EXPECT_FALSE(op->isDirty);
    // The fit writes both heights, face 5 plus stock 0.2; a flat face needs no range between them.
    EXPECT_DOUBLE_EQ(op->depth, 5.2);
    EXPECT_DOUBLE_EQ(op->topOfStock, 5.2);
    expectStrokeProgram(op->toolpath, 50.0);

    // A second coplanar face is merged: passes run on through both.
    op = planarOperation();
    // Shares the edge x = 50 with the first face. The move count stays at 80 while the strokes end
    // at 80 mm, so no stroke breaks off at the seam.
    op->selectedFaces.push_back(rectangle(50, 80, 0, 30, 5));
    FlowlineGenerator::generate(op, endMill(10.0));
    EXPECT_EQ(op->errorMessage, "");
    expectStrokeProgram(op->toolpath, 80.0);
}

TEST_F(FlowlineTest, CoplanarMergeKeepsOppositeFacingAndOtherPlanesApart)
{
    const TopoDS_Face a = rectangle(0, 10, 0, 10, 0);
    const TopoDS_Face b = rectangle(10, 20, 0, 10, 0);
    EXPECT_EQ(cam::flowline::mergedPlanarSelections({a, b}).size(), 1u);
    EXPECT_EQ(cam::flowline::mergedPlanarSelections({a, TopoDS::Face(b.Reversed())}).size(), 2u);
    // Planes 1e-6 apart stay separate, while 1e-8 in the next check still counts as the same
    // plane.
    EXPECT_EQ(cam::flowline::mergedPlanarSelections({a, rectangle(10, 20, 0, 10, 1e-6)}).size(), 2u);
    EXPECT_EQ(cam::flowline::mergedPlanarSelections({a, rectangle(10, 20, 0, 10, 1e-8)}).size(), 1u);
}

TEST_F(FlowlineTest, BallTipsSitOneRadiusAlongTheNormalOfAnInclinedPlane)
{
    auto op = std::make_shared<FlowlineOperation>();
    // gp_Dir scales this to unit length, about (-0.707, 0, 0.707), so the products below are true
    // distances.
    const gp_Dir normal(-1, 0, 1);
    op->selectedFaces = {
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp_Pnt(0, 0, 0), normal, gp_Dir(1, 0, 1))), 0, 20, 0, 20).Face()};
    op->stepDown = 2.0;
    op->stockToLeave = 0.0;
    FlowlineGenerator::generate(op, ballMill(6.0));
    ASSERT_EQ(op->errorMessage, "");
    ASSERT_FALSE(op->toolpath.empty());
    // Counts the moves tested, so that a path made of rapids alone could not pass the loop
    // unnoticed.
    int checked = 0;
    for (const auto& m : op->toolpath) {
        if (m.rapid)
            continue;
        // The contact point tip + (0, 0, 3) - 3n lies on the plane.
        const double d = (m.position.x) * normal.X() + (m.position.z + 3.0) * normal.Z();
        // The ball's centre is 3 above the tip and must lie 3 from the plane. For contact at the
        // origin the centre is (-2.121, 0, 2.121), the tip is at z -0.879, and d = 1.5 + 1.5.
        EXPECT_NEAR(d, 3.0, 1e-6);
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST_F(FlowlineTest, BallLargerThanAConcaveFilletGouges)
{
    TopoDS_Shape block = BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 20, 10)).Shape(),
                                          BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 10), gp_Pnt(10, 20, 30)).Shape())
                             .Shape();
    // The fused block may keep seams between coplanar pieces. Merging them first keeps the inner
    // corner one edge, which the contour count below relies on.
    ShapeUpgrade_UnifySameDomain unify(block, Standard_True, Standard_True, Standard_False);
    unify.Build();
    block = unify.Shape();
    BRepFilletAPI_MakeFillet fillet(block);
    for (TopExp_Explorer it(block, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(it.Current());
        double f, l;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
        const gp_Pnt a = curve->Value(f), b = curve->Value(l);
        // Picks the edge whose two ends both lie on the line x = 10, z = 10, the inner corner
        // where the riser meets the base.
        if (std::abs(a.X() - 10) < 1e-6 && std::abs(b.X() - 10) < 1e-6 && std::abs(a.Z() - 10) < 1e-6
            && std::abs(b.Z() - 10) < 1e-6)
            fillet.Add(2.0, edge);
    }
    ASSERT_EQ(fillet.NbContours(), 1);
    const TopoDS_Shape part = fillet.Shape();
    TopoDS_Face filletFace;
    for (TopExp_Explorer it(part, TopAbs_FACE); it.More(); it.Next()) {
        // The block had flat sides before the fillet, so a cylindrical face has to be the fillet.
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Cylinder)
            filletFace = TopoDS::Face(it.Current());
    }
    ASSERT_FALSE(filletFace.IsNull());

    auto op = std::make_shared<FlowlineOperation>();
    op->selectedFaces = {filletFace};
    // The part is what the cutter is checked against. A ball of radius 3 cannot settle into a
    // hollow of radius 2 without cutting into the sides.
    op->partShape = part;
    op->stepDown = 0.5;
    FlowlineGenerator::generate(op, ballMill(6.0));
    EXPECT_EQ(op->errorMessage, "Ball cutter would gouge the target beyond chord tolerance; use a smaller tool or "
                                "revise the selected surface.");
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
}

// The z = 10 face of a 50 x 30 x 10 block; with the wall from y 20 to 30 up
// to z 30 the cutter following the face's edge at y = 20 would run half
// inside the wall, whatever the shape of its end.
TEST_F(FlowlineTest, EveryCutterShapeIsCheckedAgainstThePart)
{
    const auto bull = [] {
        auto t = std::make_shared<cam::BullNoseMill>();
        t->diameter = 6.0;
        t->cornerRadius = 1.0;
        return std::shared_ptr<cam::Tool>(t);
    };
    const struct {
        const char* name;
        std::function<std::shared_ptr<cam::Tool>()> tool;
        // The message expected when the wall is present; the ball has a wording of its own, and
        // the flat and bull-nose cutters share one.
        std::string gouge;
    } cutters[] = {
        {"flat", [] { return endMill(6.0); },
         "Cutter would gouge the target beyond chord tolerance; use a smaller tool or revise the selected surface."},
        {"bull r1", bull,
         "Cutter would gouge the target beyond chord tolerance; use a smaller tool or revise the selected surface."},
        {"ball", [] { return ballMill(6.0); },
         "Ball cutter would gouge the target beyond chord tolerance; use a smaller tool or revise the selected "
         "surface."},
    };
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(50, 30, 10)).Shape();
    const TopoDS_Shape wall = BRepPrimAPI_MakeBox(gp_Pnt(0, 20, 10), gp_Pnt(50, 30, 30)).Shape();
    // The run without the wall is the control: the same cutters must succeed there, so the wall is
    // what causes the refusals.
    for (const bool withWall : {true, false}) {
        const TopoDS_Shape part = withWall ? BRepAlgoAPI_Fuse(block, wall).Shape() : block;
        TopoDS_Face floor;
        for (TopExp_Explorer it(part, TopAbs_FACE); it.More(); it.Next()) {
            BRepAdaptor_Surface surface(TopoDS::Face(it.Current()));
            // The height alone is not enough, since the origin of a side plane may also lie at z
            // 10; the axis must be vertical as well. The absolute value accepts an axis pointing
            // either way.
            if (surface.GetType() == GeomAbs_Plane && std::abs(surface.Plane().Location().Z() - 10) < 1e-9
                && std::abs(std::abs(surface.Plane().Axis().Direction().Z()) - 1) < 1e-9)
                floor = TopoDS::Face(it.Current());
        }
        ASSERT_FALSE(floor.IsNull());
        for (const auto& c : cutters) {
            SCOPED_TRACE(std::string(c.name) + (withWall ? " with the wall" : " without the wall"));
            auto op = std::make_shared<FlowlineOperation>();
            op->selectedFaces = {floor};
            op->partShape = part;
            op->stepDown = 2.0;
            // The heights clear the wall's top at z 30, so the runs are not turned down for a low
            // clearance.
            op->clearanceHeight = 50.0;
            op->retractHeight = 40.0;
            op->feedHeight = 35.0;
            FlowlineGenerator::generate(op, c.tool());
            if (withWall) {
                EXPECT_EQ(op->errorMessage, c.gouge);
                EXPECT_TRUE(op->toolpath.empty());
            } else {
                EXPECT_EQ(op->errorMessage, "");
                EXPECT_FALSE(op->toolpath.empty());
            }
        }
    }
}

TEST_F(FlowlineTest, FailuresLeaveTheirMessageAndNoToolpath)
{
    struct Case {
        const char* name;
        std::function<void(FlowlineOperation&)> setUp;
        std::function<std::shared_ptr<cam::Tool>()> tool;
        std::string message;
    };
    const TopoDS_Face down = TopoDS::Face(rectangle(0, 50, 0, 30, 5).Reversed());
    // For the first case, the face at 5.000 and the tip at 5.200 with their 2 mm margin ask for no
    // more than 7.2, so the retract height of 25 sets the limit, and 24.999 falls just short.
    const std::vector<Case> cases = {
        {"clearance", [](FlowlineOperation& op) { op.clearanceHeight = 24.999; }, [] { return endMill(10.0); },
         "Clearance 24.999 mm is below the required 25.000 mm. Protected geometry top Z: 5.000 mm; effective "
         "tool-tip top: 5.200 mm; retract: 25.000 mm. Heights are absolute; the geometry/tip limit includes a 2 mm "
         "margin."},
        {"down, no fit",
         [&](FlowlineOperation& op) {
             // The range 10 to 0 includes the face at z 5, so its direction is the reason for the
             // refusal. With the fit on, as in the next case, the message is a different one.
             op.selectedFaces = {down};
             op.autoFitPlanarDepth = false;
             op.topOfStock = 10;
             op.depth = 0;
         },
         [] { return endMill(10.0); }, "Undercut/downward-facing surface is not accessible to 3-axis Flowline."},
        {"down, fit", [&](FlowlineOperation& op) { op.selectedFaces = {down}; }, [] { return endMill(10.0); },
         "Downward-facing surface is not accessible to 3-axis finishing."},
        {"plain type 2", [](FlowlineOperation&) {}, [] { return std::make_shared<cam::Tool>(cam::ToolType::BullNoseMill); },
         "Invalid bull-nose tool definition."},
        {"drill", [](FlowlineOperation&) {}, [] { return std::make_shared<cam::Drill>(); },
         "Flowline supports flat, ball and bull-nose end mills only."},
        {"depth range", [](FlowlineOperation& op) {
             // The face at z 5 lies below the range 20 to 10, and without the fit the range is
             // taken as given.
             op.autoFitPlanarDepth = false;
             op.topOfStock = 20;
             op.depth = 10;
         },
         [] { return endMill(10.0); }, "No accessible surface lies inside the requested absolute depth range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = planarOperation();
        c.setUp(*op);
        FlowlineGenerator::generate(op, c.tool());
        EXPECT_EQ(op->errorMessage, c.message);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
    }

    auto op = planarOperation();
    // Has the bull-nose type but is not a BullNoseMill object, so it brings no corner radius of
    // that class; such a tool is refused.
    const cam::Tool plainBull(cam::ToolType::BullNoseMill);
    EXPECT_EQ(limitsError(*op, plainBull), "Invalid bull-nose tool definition.");
    // A null face after a valid one is enough to fail the whole selection.
    op->selectedFaces.push_back(TopoDS_Face());
    EXPECT_EQ(limitsError(*op, *endMill(10.0)), "Selected face is missing; reselect geometry.");
    op->selectedFaces.clear();
    EXPECT_EQ(limitsError(*op, *endMill(10.0)), "Select CAD faces before fitting depth.");
}

namespace {

std::shared_ptr<FlowlineOperation> coneOperation(double top, double depth, double rTop, double rBottom)
{
    auto op = std::make_shared<FlowlineOperation>();
    op->isConicalSurface = true;
    op->topOfStock = top;
    op->depth = depth;
    op->coneRadiusTop = rTop;
    op->coneRadiusBottom = rBottom;
    return op;
}

// Takes a plain function pointer, so a lambda passed to it must not capture anything.
int count(const std::vector<ToolpathMove>& tp, bool (*pred)(const ToolpathMove&))
{
    int n = 0;
    for (const auto& m : tp)
        n += pred(m) ? 1 : 0;
    return n;
}

bool isPlunge(const ToolpathMove& m) { return m.isPlunge; }
// Any feed that is not a plunge counts, including an exit feed, which is why the spiral's total
// below ends in + 1.
bool isCut(const ToolpathMove& m) { return !m.rapid && !m.isPlunge; }

} // namespace

TEST_F(FlowlineTest, ConeLayoutsCountRingsStrokesAndTheClosingRing)
{
    // Rings: span 10, step 3 gives five rings of 180 segments at tip radius 10.
    auto op = coneOperation(10, 0, 9, 9);
    // 10 / 3 rounds up to four intervals, hence five rings. The tip radius is the cone's 9 plus
    // the cutter's radius of 1.
    op->stepDown = 3.0;
    op->cuttingStyle = 1;
    FlowlineGenerator::generate(op, endMill(2.0));
    EXPECT_EQ(op->errorMessage, "");
    // A cone run without an error still leaves the operation dirty, unlike the run on selected
    // faces at the top of these tests.
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(count(op->toolpath, isPlunge), 5);
    EXPECT_EQ(count(op->toolpath, isCut), 5 * 180);

    // Strokes around a mean radius of 15 at step 0.5: 190, the last on the first.
    op = coneOperation(10, 0, 15, 15);
    op->flowCutDir = 1;
    // The circle of 2 pi x 15 = 94.25 mm at 0.5 needs 188.5 steps, rounded up to 189; the repeated
    // first stroke makes 190.
    op->stepDown = 0.5;
    FlowlineGenerator::generate(op, endMill(2.0));
    EXPECT_EQ(count(op->toolpath, isPlunge), 190);

    // Spiral: 4 turns of 360 segments, a closing ring of 360 + 15, one exit feed.
    op = coneOperation(10, 0, 30, 30);
    op->cuttingStyle = 2;
    op->stepDown = 3.0;
    // 15 degrees of overlap add 15 segments to the closing ring, as a turn has one segment per
    // degree. The total is 1440 + 375 + 1 = 1816.
    op->seamOverlapAngle = 15.0;
    FlowlineGenerator::generate(op, endMill(2.0));
    EXPECT_EQ(count(op->toolpath, isCut), 4 * 360 + 375 + 1);
}

TEST_F(FlowlineTest, ConeTipOffsetsAndSwappedHeights)
{
    // Ball on a 45-degree cone: 5 cos 45 off radially, 5 sin 45 - 5 in Z.
    auto op = coneOperation(10, 0, 10, 20);
    op->stepDown = 5.0;
    FlowlineGenerator::generate(op, ballMill(10.0));
    // Two rapids come first, so index 2 is the first plunge, and its end is the first tip position
    // on the surface.
    const ToolpathMove& start = op->toolpath[2];
    ASSERT_TRUE(start.isPlunge);
    const double c = std::cos(kPi / 4);
    // 10 + 3.536 = 13.536 in X. The centre rises by the same 3.536, and the tip hangs 5 below it,
    // at z 8.536.
    EXPECT_NEAR(start.position.x, 10.0 + 5.0 * c, 1e-9);
    EXPECT_NEAR(start.position.z, 10.0 + 5.0 * c - 5.0, 1e-9);

    // Top and depth trade places while the radii stay, so the top radius must go with the higher
    // of the two heights, whichever field holds it.
    auto swapped = coneOperation(0, 10, 10, 20);
    swapped->stepDown = 5.0;
    FlowlineGenerator::generate(swapped, ballMill(10.0));
    ASSERT_EQ(swapped->toolpath.size(), op->toolpath.size());
    for (std::size_t i = 0; i < op->toolpath.size(); ++i)
        EXPECT_DOUBLE_EQ(swapped->toolpath[i].position.z, op->toolpath[i].position.z);

    // Zero radii: top 10, bottom 10 + 10 tan 45 = 20; the flat cutter's tip
    // rides 5 mm outside the surface.
    auto defaults = coneOperation(10, 0, 0, 0);
    defaults->stepDown = 5.0;
    FlowlineGenerator::generate(defaults, endMill(10.0));
    // Left pointing at the last plunge, the one on the bottom ring. It points into the toolpath,
    // so it holds good until that is next generated.
    const ToolpathMove* lastPlunge = nullptr;
    for (const auto& m : defaults->toolpath)
        if (m.isPlunge)
            lastPlunge = &m;
    ASSERT_NE(lastPlunge, nullptr);
    EXPECT_NEAR(defaults->toolpath[2].position.x, 15.0, 1e-9);
    EXPECT_NEAR(lastPlunge->position.x, 25.0, 1e-9);
    EXPECT_NEAR(lastPlunge->position.z, 0.0, 1e-9);
}

TEST_F(FlowlineTest, OneWayRingLinksGoRoundTheOverlapNotAcrossIt)
{
    // The tip runs at radius 20 + 5 = 25. A straight link across the 90 degrees of overlap would
    // dip to 25 cos 45 = 17.7 and pass through the cone.
    auto op = coneOperation(10, 0, 20, 20);
    op->stepDown = 2.5;
    op->seamOverlapAngle = 90.0;
    FlowlineGenerator::generate(op, endMill(10.0));
    ASSERT_EQ(op->errorMessage, "");
    const auto& tp = op->toolpath;
    std::size_t i = 0;
    // Skips the approach to the first ring, so the radius check covers the links and the final
    // retreat.
    while (i < tp.size() && !tp[i].isPlunge)
        ++i;
    int rapids = 0;
    for (; i < tp.size(); ++i) {
        if (!tp[i].rapid)
            continue;
        ++rapids;
        EXPECT_GE(std::hypot(tp[i].position.x, tp[i].position.y), 26.45 - 1e-9) << "move " << i;
    }
    // 10 / 2.5 gives five rings and four links between them; more than three rapids for a link
    // means that the way round is made of several moves.
    EXPECT_GT(rapids, 4 * 3);

    auto none = std::make_shared<FlowlineOperation>();
    FlowlineGenerator::generate(none, endMill(10.0));
    EXPECT_EQ(none->errorMessage, "Flowline has no selected faces and no cone description; nothing was generated.");
    auto flat = coneOperation(5, 5, 20, 20);
    FlowlineGenerator::generate(flat, endMill(10.0));
    EXPECT_EQ(flat->errorMessage, "Flowline cone needs Top of Stock and Depth at least 0.0001 mm apart.");
    auto bad = coneOperation(10, 0, NAN, 20);
    FlowlineGenerator::generate(bad, endMill(10.0));
    EXPECT_EQ(bad->errorMessage,
              "Flowline cone parameters must be finite numbers and the cutter diameter positive.");
    // A million millimetres of height would need too many moves, and the refusal must leave no
    // partial path behind.
    auto huge = coneOperation(1e6, 0, 20, 20);
    FlowlineGenerator::generate(huge, endMill(10.0));
    EXPECT_EQ(huge->errorMessage, "Flowline exceeds two million moves; increase stepover/tolerance.");
    EXPECT_TRUE(huge->toolpath.empty());
}

TEST_F(FlowlineTest, CancelStoresItsMessageWithNoPartialToolpath)
{
    // Says stop at the first call, so neither the face run nor the cone run may keep anything.
    auto stop = [] { return false; };
    auto face = planarOperation();
    FlowlineGenerator::generate(face, endMill(10.0), stop);
    EXPECT_EQ(face->errorMessage, kCancelled);
    EXPECT_TRUE(face->toolpath.empty());
    EXPECT_TRUE(face->isDirty);

    auto cone = coneOperation(10, 0, 20, 20);
    cone->seamOverlapAngle = 90.0;
    FlowlineGenerator::generate(cone, endMill(10.0), stop);
    EXPECT_EQ(cone->errorMessage, kCancelled);
    EXPECT_TRUE(cone->toolpath.empty());
    EXPECT_TRUE(cone->isDirty);
}

TEST(FlowlineSimplify, DropsPointsWithinToleranceAndKeepsCorners)
{
    using geom::Point;
    // The second point is 0.001 off the line from (0, 0) to (2, 0), inside the 0.01 tolerance, and
    // is dropped. The corner at (2, 0) is far off the line between its neighbours and stays.
    const std::vector<Point> line{Point(0, 0, 0), Point(1, 0.001, 0), Point(2, 0, 0), Point(2, 5, 0)};
    const auto out = cam::flowline::simplify(line, 0.01);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[1].x, 2.0);
    // The two ends are kept whatever the tolerance, so a pair of points comes back as a pair.
    EXPECT_EQ(cam::flowline::simplify({Point(0, 0, 0), Point(1, 1, 1)}, 1.0).size(), 2u);
}

TEST_F(FlowlineTest, ZigZagRowsLinkDownOverAClearPartAndFixturesAreChecked)
{
    // On top of its own block every row links to the next by a feed.
    auto op = planarOperation();
    op->cuttingStyle = 1;
    op->stockToLeave = 0.0;
    // The block's top is the selected face itself, and without stock the tip rides right on it;
    // touching the part there must not count as a gouge.
    op->partShape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(50, 30, 5)).Shape();
    FlowlineGenerator::generate(op, endMill(10.0));
    ASSERT_EQ(op->errorMessage, "");
    EXPECT_EQ(count(op->toolpath, isPlunge), 1);
    // Two rapids lead in and one leads out, so none is left for a link between rows.
    EXPECT_EQ(count(op->toolpath, [](const ToolpathMove& m) { return m.rapid; }), 3);
    EXPECT_TRUE(op->toolpath.back().rapid);
    EXPECT_DOUBLE_EQ(op->toolpath.back().position.z, 50.0);

    // Without a part nothing may stay down: every row is entered from above.
    op->partShape = TopoDS_Shape();
    FlowlineGenerator::generate(op, endMill(10.0));
    // The same 16 rows as the one-way program, now with a plunge each.
    EXPECT_EQ(count(op->toolpath, isPlunge), 16);

    // A clamp 2 mm beside the face is inside the tool's envelope.
    op->checkShapes = {BRepPrimAPI_MakeBox(gp_Pnt(52, 0, 0), gp_Pnt(60, 30, 10)).Shape()};
    // At the end of a row the cutter reaches 5 mm past the edge, to x 55, while the clamp starts
    // at 52. The second clamp starts at 62 and is out of reach.
    FlowlineGenerator::generate(op, endMill(10.0));
    EXPECT_EQ(op->errorMessage, "Possible fixture collision (conservative tool envelope); move the fixture or "
                                "revise the selected area/heights.");
    EXPECT_TRUE(op->toolpath.empty());
    op->checkShapes = {BRepPrimAPI_MakeBox(gp_Pnt(62, 0, 0), gp_Pnt(70, 30, 10)).Shape()};
    FlowlineGenerator::generate(op, endMill(10.0));
    EXPECT_EQ(op->errorMessage, "");
}
