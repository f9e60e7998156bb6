#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <Bnd_Box.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <stdexcept>

#include "cam/generation3d/cavitymillareas.h"
#include "cam/generation3d/cavitymilltoolbox.h"
#include "tests/cam/generation3d/cavitytesting.h"

using namespace cavity_test;

namespace {

double areaMm2(const clip::Paths& paths)
{
    double a = 0.0;
    for (const auto& p : paths)
        a += clip::Clipper::Area(p);
    return a / 1e12;
}

std::string limitError(const cam::CavityMillOperation& op, double r)
{
    try {
        cam::cavityXYLimitRegion(op, r);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

geom::GeometryChain rectangleChain(double x0, double y0, double x1, double y1)
{
    auto line = [](double ax, double ay, double bx, double by) {
        geom::ChainElement e;
        e.entity = geom::Line(geom::Point(ax, ay, 0), geom::Point(bx, by, 0));
        return e;
    };
    geom::GeometryChain chain;
    chain.isClosed = true;
    chain.elements = {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1), line(x0, y1, x0, y0)};
    return chain;
}

// The faces of a shape whose plane is horizontal at z, facing up.
std::vector<TopoDS_Face> floorsAt(const TopoDS_Shape& shape, double z)
{
    std::vector<TopoDS_Face> out;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        Bnd_Box b;
        BRepBndLib::AddOptimal(ex.Current(), b, false, false);
        double x0, y0, z0, x1, y1, z1;
        b.Get(x0, y0, z0, x1, y1, z1);
        if (std::abs(z0 - z) < 1e-6 && std::abs(z1 - z) < 1e-6)
            out.push_back(TopoDS::Face(ex.Current()));
    }
    return out;
}

} // namespace

TEST(CavityMillAreas, WindowAndBoundaryLimits)
{
    cam::CavityMillOperation op;
    EXPECT_TRUE(cam::cavityXYLimitRegion(op, 5).empty());

    op.useMachiningWindow = true;
    op.windowXMin = -10;
    op.windowXMax = 10;
    op.windowYMin = -10;
    op.windowYMax = 10;
    EXPECT_EQ(limitError(op, 12.5), "Machining boundary is too small for the selected cutter diameter.");
    EXPECT_NEAR(areaMm2(cam::cavityXYLimitRegion(op, 5)), 100.0, 1e-6);
    op.windowXMax = -10;
    EXPECT_EQ(limitError(op, 5), "Machining boundary maximum must exceed minimum in both X and Y.");
    op.windowXMax = 10;

    op.useMachiningBoundary = true;
    op.windowXMax = 20;
    op.machiningBoundary = rectangleChain(0, -20, 40, 20);
    EXPECT_NEAR(areaMm2(cam::cavityXYLimitRegion(op, 5)), 10.0 * 10.0, 1e-6); // x 5..15, y -5..5
    op.machiningBoundary = rectangleChain(30, -20, 60, 20);
    EXPECT_EQ(limitError(op, 5), "Selected boundary and XY window have no common cutter-safe area.");
    op.machiningBoundary.isClosed = false;
    EXPECT_EQ(limitError(op, 5), "Select one complete closed 2D boundary chain.");
}

TEST(CavityMillAreas, SelectedFloorsClosedAndOpen)
{
    const TopoDS_Shape block = box(-50, -50, -20, 50, 50, 0);
    // A closed 40 x 20 pocket: its floor is a selected floor region.
    const TopoDS_Shape pocket = cut(block, box(-20, -10, -5, 20, 10, 0));
    cam::CavityMillOperation op;
    op.selectedFaces = floorsAt(pocket, -5.0);
    ASSERT_EQ(op.selectedFaces.size(), 1u);
    cam::CavityFaceSelection sel = cam::prepareCavityFaces(op, pocket, 0.0);
    EXPECT_TRUE(sel.hasLowestZ);
    EXPECT_NEAR(sel.lowestZ, -5.0, 1e-6);
    EXPECT_NEAR(areaMm2(sel.floorRegion), 800.0, 1e-3);

    // A slot running out of the block at +X: no floor region.
    const TopoDS_Shape slot = cut(block, box(-20, -10, -5, 60, 10, 1));
    op.selectedFaces = floorsAt(slot, -5.0);
    ASSERT_EQ(op.selectedFaces.size(), 1u);
    sel = cam::prepareCavityFaces(op, slot, 0.0);
    EXPECT_TRUE(sel.floorRegion.empty());
    EXPECT_NEAR(areaMm2(sel.selectionUnion), 70.0 * 20.0, 1e-3);

    // Only vertical faces: no XY area.
    op.selectedFaces.clear();
    for (TopExp_Explorer ex(block, TopAbs_FACE); ex.More(); ex.Next()) {
        if (floorsAt(ex.Current(), 0.0).empty() && floorsAt(ex.Current(), -20.0).empty())
            op.selectedFaces.push_back(TopoDS::Face(ex.Current()));
    }
    ASSERT_EQ(op.selectedFaces.size(), 4u);
    EXPECT_THROW(
        {
            try {
                cam::prepareCavityFaces(op, block, 0.0);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Selected faces have no usable XY machining area. Select the floor or "
                                       "upward-facing machining surfaces.");
                throw;
            }
        },
        std::runtime_error);
}

TEST(CavityMillAreas, ShadowsReachUnderOverhangs)
{
    double failed = 0.0;
    // A plain box: the union of the sections asked for.
    cam::CavityShadow plain(box(0, 0, 0, 10, 10, 10), 0.002);
    ASSERT_TRUE(plain.extendDownTo(5.0, failed));
    EXPECT_NEAR(areaMm2(plain.region()), 100.0, 1e-6);

    // A clamp standing on a height below the level still shadows it; a
    // mushroom's head shadows its stem.
    cam::CavityShadow clamp(box(0, 0, 5, 10, 10, 20), 0.05);
    ASSERT_TRUE(clamp.extendDownTo(-3.0, failed));
    EXPECT_NEAR(areaMm2(clamp.region()), 100.0, 1e-6);

    BRepAlgoAPI_Fuse mushroom(box(-2, -2, 0, 2, 2, 10), box(-10, -10, 10, 10, 10, 12));
    cam::CavityShadow head(mushroom.Shape(), 0.002);
    ASSERT_TRUE(head.extendDownTo(4.0, failed));
    EXPECT_NEAR(areaMm2(head.region()), 400.0, 1e-6);

    // A cone point down: its sloped face reaches out to its top radius.
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.0, 8.0, 8.0).Shape();
    cam::CavityShadow countersink(cone, 0.002);
    ASSERT_TRUE(countersink.extendDownTo(1.0, failed));
    EXPECT_NEAR(areaMm2(countersink.region()), M_PI * 64.0, 0.5);

    // A bead between two heights asked for shadows with its widest outline,
    // 1 mm out, not the 0.1 mm its face heights' sections find.
    cam::CavityShadow bead(lipBlock(), 0.002);
    ASSERT_TRUE(bead.extendDownTo(4.0, failed));
    EXPECT_NEAR(areaMm2(bead.region()), 100.0, 1e-6);
    ASSERT_TRUE(bead.extendDownTo(2.0, failed));
    EXPECT_NEAR(areaMm2(bead.region()), 106.0, 0.01);

    // A box with one side missing cannot be sectioned inside its Z range.
    BRepBuilderAPI_Sewing sewing;
    int skipped = 0;
    for (TopExp_Explorer ex(box(0, 0, 0, 10, 10, 10), TopAbs_FACE); ex.More(); ex.Next()) {
        if (skipped++ != 0)
            sewing.Add(ex.Current());
    }
    sewing.Perform();
    cam::CavityShadow open(sewing.SewedShape(), 0.002);
    EXPECT_FALSE(open.extendDownTo(5.0, failed));
    EXPECT_EQ(failed, 5.0);
    double untouched = -1.0;
    EXPECT_TRUE(open.extendDownTo(10.5, untouched)); // above it: nothing to section
}

TEST(CavityMillAreas, LevelRegions)
{
    const cam::Stock stock = bossStock();
    cam::CavityLevelInput in;
    in.z = -4.0;
    in.cutterRadius = 5.0;
    in.wall = 0.5;
    in.floor = 0.2;
    in.blankSlice = cam::ModelSlicer::sliceBlankAtZ(stock, -4.0);
    in.partShadow = {{{-20000000, -20000000}, {20000000, -20000000}, {20000000, 20000000}, {-20000000, 20000000}}};
    cam::CavityLevelAreas areas = cam::buildCavityLevelAreas(in);
    ASSERT_FALSE(areas.skip);
    // Centres keep 5.56 off the boss and reach 5.54 past the stock edge.
    EXPECT_FALSE(cam::inCentreZone(cam::Pt2(25.5, 0), areas.centreRegion));
    EXPECT_TRUE(cam::inCentreZone(cam::Pt2(25.6, 0), areas.centreRegion));
    EXPECT_TRUE(cam::inCentreZone(cam::Pt2(55.5, 0), areas.centreRegion));
    EXPECT_FALSE(cam::inCentreZone(cam::Pt2(55.6, 0), areas.centreRegion));
    // Links may pass 5.53 off the boss.
    EXPECT_TRUE(cam::inCentreZone(cam::Pt2(25.54, 0), areas.cutZone));
    EXPECT_NEAR(areaMm2(areas.material), 10000.0 - 41.0 * 41.0 + (4.0 - M_PI) * 0.25, 0.01);

    // A workpiece with nothing left here skips the level.
    cam::IPWEngine ipw;
    ipw.initialize(stock, 0.0, -20.0, 1.0, TopoDS_Shape());
    ipw.removeMaterialAtZ(-4.0, in.blankSlice);
    in.inputWorkpiece = &ipw;
    areas = cam::buildCavityLevelAreas(in);
    EXPECT_TRUE(areas.skip);
    EXPECT_FALSE(areas.residualFound);

    // A fixture's region grown by the clearance is kept off by the cutter.
    in.inputWorkpiece = nullptr;
    in.checkRegion = {{{35000000, -5000000}, {45000000, -5000000}, {45000000, 5000000}, {35000000, 5000000}}};
    areas = cam::buildCavityLevelAreas(in);
    EXPECT_FALSE(cam::inCentreZone(cam::Pt2(29.95, 0), areas.centreRegion));
    EXPECT_TRUE(cam::inCentreZone(cam::Pt2(29.9, 0), areas.centreRegion));
    EXPECT_FALSE(cam::inCentreZone(cam::Pt2(29.98, 0), areas.cutZone));
    EXPECT_TRUE(cam::inCentreZone(cam::Pt2(29.95, 0), areas.cutZone));
}
