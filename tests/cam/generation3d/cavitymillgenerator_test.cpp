#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <QFileInfo>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/ipwengine.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/sheetprotection.h"
#include "tests/cam/generation3d/cavitytesting.h"
#include "tests/support/feeddescents.h"
#include "tests/support/gougecheck.h"
#include "tests/support/standingscrew.h"

using namespace cavity_test;
using cam::CavityMillGenerator;
using cam::ToolpathMove;

namespace {

using Progress = std::function<bool(int, int, const std::string&)>;

const TopoDS_Shape& bossPart()
{
    static const TopoDS_Shape part = box(-20, -20, -20, 20, 20, 0);
    return part;
}

void run(const std::shared_ptr<cam::CavityMillOperation>& op, double diameter, const cam::Stock& stock,
         cam::IPWEngine* output = nullptr, Progress progress = {}, const std::vector<TopoDS_Shape>& checks = {},
         double fixtureClearance = 3.0)
{
    CavityMillGenerator::generate(op, endMill(diameter), stock, output, std::move(progress), checks, fixtureClearance,
                                  TopoDS_Shape(), nullptr);
}

// Plain feed moves split by Z, in toolpath order.
std::map<double, std::vector<ToolpathMove>> feedsByLevel(const std::vector<ToolpathMove>& moves)
{
    std::map<double, std::vector<ToolpathMove>> out;
    for (const ToolpathMove& m : moves) {
        if (plainFeed(m))
            out[m.position.z].push_back(m);
    }
    return out;
}

// Turning sense of consecutive plain feeds whose ends both pass `keep`,
// about the Z axis: +1 all counter-clockwise, -1 all clockwise, 0 mixed or
// none.
template <typename Keep>
int turningSense(const std::vector<ToolpathMove>& moves, Keep keep)
{
    int ccw = 0, cw = 0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const auto& a = moves[i - 1].position;
        const auto& b = moves[i].position;
        if (!plainFeed(moves[i]) || !plainFeed(moves[i - 1]) || a.z != b.z || !keep(a.x, a.y) || !keep(b.x, b.y))
            continue;
        const double cross = a.x * b.y - a.y * b.x;
        if (cross > 1e-9)
            ++ccw;
        else if (cross < -1e-9)
            ++cw;
    }
    if (ccw > 0 && cw == 0)
        return 1;
    if (cw > 0 && ccw == 0)
        return -1;
    return 0;
}

double bossDistance(double x, double y) { return rectDistance(x, y, -20, -20, 20, 20); }

} // namespace

TEST(CavityMillGenerator, BossLevelsLoopsAndEntries)
{
    auto op = cavityOp(bossPart());
    std::vector<std::tuple<int, int, std::string>> calls;
    run(op, 10.0, bossStock(), nullptr, [&](int level, int count, const std::string& text) {
        calls.emplace_back(level, count, text);
        return true;
    });
    ASSERT_EQ(op->errorMessage, "");
    ASSERT_FALSE(op->toolpath.empty());
    EXPECT_EQ(op->generatedToolDiameter, 10.0);
    EXPECT_TRUE(op->isDirty);

    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls.front(), std::make_tuple(1, 10, std::string("Cavity Mill Z=-2.000000 mm")));
    EXPECT_EQ(calls.back(), std::make_tuple(10, 10, std::string("Cavity Mill Z=-19.800000 mm")));

    const auto levels = feedsByLevel(op->toolpath);
    std::vector<double> zs;
    for (const auto& [z, feeds] : levels)
        zs.push_back(z);
    const std::vector<double> expected{-19.8, -18, -16, -14, -12, -10, -8, -6, -4, -2};
    ASSERT_EQ(zs.size(), expected.size());
    for (std::size_t i = 0; i < zs.size(); ++i)
        EXPECT_NEAR(zs[i], expected[i], 1e-9);

    double nearestVertex = 1e9, nearestFeed = 1e9, nearestSide = 1e9;
    for (const ToolpathMove& m : op->toolpath) {
        const double d = bossDistance(m.position.x, m.position.y);
        if (plainFeed(m))
            nearestVertex = std::min(nearestVertex, d);
        if (!m.rapid && m.position.z < 0.0)
            nearestFeed = std::min(nearestFeed, d);
        if (plainFeed(m) && std::abs(m.position.x) <= 20.001 && m.position.y > 0.0)
            nearestSide = std::min(nearestSide, m.position.y);
    }
    EXPECT_GE(nearestVertex, 5.55);
    EXPECT_GE(nearestFeed, 5.52);
    EXPECT_NEAR(nearestSide, 25.56, 0.005);

    auto nearBoss = [](double x, double y) { return std::abs(bossDistance(x, y) - 5.56) < 0.01; };
    auto nearEdge = [](double x, double y) { return std::max(std::abs(x), std::abs(y)) > 45.0; };
    EXPECT_EQ(turningSense(op->toolpath, nearBoss), 1);
    EXPECT_EQ(turningSense(op->toolpath, nearEdge), -1);

    // Entries: the first of every level is a rapid down, a plunge and a
    // two-turn helix of radius 5 that ends exactly at the level.
    ASSERT_TRUE(op->toolpath[0].rapid);
    EXPECT_EQ(op->toolpath[0].position.z, 50.0);
    std::set<double> entered;
    double levelAbove = 0.0;
    for (std::size_t i = 0; i < op->toolpath.size(); ++i) {
        const ToolpathMove& plunge = op->toolpath[i];
        if (!plunge.isPlunge)
            continue;
        ASSERT_LT(i + 64, op->toolpath.size());
        const double level = op->toolpath[i + 64].position.z;
        if (!entered.insert(level).second)
            continue;
        EXPECT_EQ(plunge.position.z, levelAbove) << level;
        // A rapid comes down to 1 mm above the material under the cutter:
        // the top of stock at first.
        ASSERT_TRUE(op->toolpath[i - 1].rapid);
        EXPECT_EQ(op->toolpath[i - 1].position.z, levelAbove + 1.0);
        if (entered.size() == 1) {
            EXPECT_TRUE(op->toolpath[i - 2].rapid && op->toolpath[i - 2].position.z == 50.0);
        }
        const double cx = plunge.position.x - 5.0, cy = plunge.position.y;
        double previousAngle = 0.0, turned = 0.0;
        for (std::size_t j = i + 1; j <= i + 64; ++j) {
            const ToolpathMove& h = op->toolpath[j];
            ASSERT_TRUE(h.isHelix && !h.rapid);
            EXPECT_NEAR(std::hypot(h.position.x - cx, h.position.y - cy), 5.0, 1e-6);
            const double angle = std::atan2(h.position.y - cy, h.position.x - cx);
            double step = angle - previousAngle;
            while (step < 0.0)
                step += 2.0 * M_PI;
            turned += step;
            previousAngle = angle;
        }
        EXPECT_NEAR(turned, 4.0 * M_PI, 1e-6);
        EXPECT_EQ(op->toolpath[i + 64].position.z, level);
        EXPECT_FALSE(op->toolpath[i + 65].isHelix);
        levelAbove = level;
    }
    EXPECT_EQ(entered.size(), 10u);

    // Climb off turns every loop the other way.
    op->climbMilling = false;
    run(op, 10.0, bossStock());
    ASSERT_EQ(op->errorMessage, "");
    EXPECT_EQ(turningSense(op->toolpath, nearBoss), -1);
    EXPECT_EQ(turningSense(op->toolpath, nearEdge), 1);
}

TEST(CavityMillGenerator, OutputWorkpieceChangesOnlyAfterSuccess)
{
    const cam::Stock stock = bossStock();
    auto fresh = [&] {
        auto ipw = std::make_unique<cam::IPWEngine>();
        ipw->initialize(stock, 0.0, -20.0, 1.0, TopoDS_Shape());
        return ipw;
    };
    auto area = [](const clip::Paths& paths) {
        double a = 0.0;
        for (const auto& p : paths)
            a += clip::Clipper::Area(p);
        return a / 1e12;
    };

    auto op = cavityOp(bossPart());
    auto output = fresh();
    auto layersOf = [](const cam::IPWEngine& ipw) {
        std::vector<clip::Paths> regions;
        for (const cam::IPWLayer& layer : ipw.layers())
            regions.push_back(layer.region);
        return regions;
    };
    const std::vector<clip::Paths> uncut = layersOf(*output);
    int calls = 0;
    run(op, 10.0, stock, output.get(), [&](int, int, const std::string&) { return ++calls < 3; });
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_EQ(op->errorMessage, "Generation cancelled; no partial toolpath was retained.");
    EXPECT_EQ(op->generatedToolDiameter, 0.0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(layersOf(*output), uncut);

    const std::vector<std::pair<std::function<void()>, std::string>> throwers{
        {[] { throw std::runtime_error("boom"); }, "Cavity Mill failed: boom. No partial toolpath was retained."},
        {[] { throw Standard_Failure("kernel trouble"); },
         "Cavity Mill failed in the geometry kernel: kernel trouble. No partial toolpath was retained."},
        {[] { throw 7; }, "Cavity Mill failed with an unknown error. No partial toolpath was retained."},
    };
    for (const auto& [thrower, text] : throwers) {
        int n = 0;
        EXPECT_NO_THROW(run(op, 10.0, stock, output.get(), [&, f = thrower](int, int, const std::string&) {
            if (++n == 2)
                f();
            return true;
        }));
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_EQ(op->errorMessage, text);
        EXPECT_EQ(op->generatedToolDiameter, 0.0);
    }
    EXPECT_EQ(layersOf(*output), uncut);

    run(op, 10.0, stock, output.get());
    ASSERT_EQ(op->errorMessage, "");
    // One swept region per level, each in the layer nearest to its level.
    const std::vector<clip::Paths> cut = layersOf(*output);
    std::vector<double> changed;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] != uncut[i])
            changed.push_back(output->layers()[i].z);
    }
    EXPECT_EQ(changed, (std::vector<double>{-2, -4, -6, -8, -10, -12, -14, -16, -18, -20}));
    // What is left at a level is the boss and its allowance, within the
    // corners' rounding.
    const double left = area(output->getStockAtZ(-4.0));
    EXPECT_GT(left, 41.0 * 41.0);
    EXPECT_LT(left, 41.5 * 41.5);
}

TEST(CavityMillGenerator, WindowSlotAndRampFallback)
{
    auto windowed = cavityOp(bossPart());
    windowed->useMachiningWindow = true;
    windowed->windowXMin = -10;
    windowed->windowXMax = 10;
    windowed->windowYMin = -10;
    windowed->windowYMax = 10;
    run(windowed, 25.0, bossStock());
    EXPECT_EQ(windowed->errorMessage, "Machining boundary is too small for the selected cutter diameter.");
    EXPECT_TRUE(windowed->toolpath.empty());

    // A closed 60 x 14 slot, 5 deep, in the top of the block.
    const TopoDS_Shape block = cut(box(-50, -50, -20, 50, 50, 0), box(-30, -7, -5, 30, 7, 0));
    auto slot = cavityOp(block);
    slot->useRampFallback = false;
    run(slot, 10.0, bossStock());
    EXPECT_EQ(slot->errorMessage, "A contour at Z=-2.000000 has no verified helical entry (linear fallback is "
                                  "disabled). Review cutter size, entry point and boundary. No partial path was "
                                  "retained.");
    EXPECT_TRUE(slot->toolpath.empty());

    slot->useRampFallback = true;
    run(slot, 10.0, bossStock());
    ASSERT_EQ(slot->errorMessage, "");
    ASSERT_FALSE(slot->toolpath.empty());
    int ramps = 0;
    for (std::size_t i = 1; i < slot->toolpath.size(); ++i) {
        const ToolpathMove& m = slot->toolpath[i];
        EXPECT_FALSE(m.isPlunge);
        if (!m.isHelix)
            continue;
        ++ramps;
        // Ramp segments run back and forth on one straight line inside the slot.
        EXPECT_LE(std::abs(m.position.x), 30.0 - 5.5);
        EXPECT_LE(std::abs(m.position.y), 7.0 - 5.5);
        EXPECT_LT(m.position.z, slot->toolpath[i - 1].position.z);
        if (slot->toolpath[i - 1].isHelix && i >= 2 && slot->toolpath[i - 2].isHelix) {
            const auto& a = slot->toolpath[i - 2].position;
            const auto& b = slot->toolpath[i - 1].position;
            EXPECT_NEAR(m.position.x, a.x, 1e-9);
            EXPECT_NEAR(m.position.y, a.y, 1e-9);
            EXPECT_GT(std::hypot(b.x - a.x, b.y - a.y), 0.4);
        }
    }
    EXPECT_GT(ramps, 0);
}

TEST(CavityMillGenerator, FixturesAndOverhangsShadowTheLevelsBelow)
{
    // A clamp on the stock top over the +X edge, kept 3 mm clear.
    auto op = cavityOp(bossPart());
    run(op, 10.0, bossStock(), nullptr, {}, {box(30, -10, 0, 45, 10, 30)}, 3.0);
    ASSERT_EQ(op->errorMessage, "");
    ASSERT_FALSE(op->toolpath.empty());
    double nearestClamp = 1e9;
    std::set<double> rapidHeights;
    for (const ToolpathMove& m : op->toolpath) {
        if (!m.rapid && m.position.z < 0.0)
            nearestClamp = std::min(nearestClamp, rectDistance(m.position.x, m.position.y, 30, -10, 45, 10));
        // Below the stock top, rapids only come down to entries.
        if (m.rapid && m.position.z > 1.0)
            rapidHeights.insert(m.position.z);
    }
    EXPECT_GE(nearestClamp, 8.0);
    EXPECT_EQ(rapidHeights, (std::set<double>{34.0, 50.0}));
    EXPECT_EQ(op->toolpath.front().position.z, 50.0);

#ifdef LUMORA_SCREW_STEP
    if (!QFileInfo::exists(LUMORA_SCREW_STEP))
        GTEST_SKIP() << "no sample screw at " << LUMORA_SCREW_STEP;
    const TopoDS_Shape screw = testsupport::standingScrew(LUMORA_SCREW_STEP);
    ASSERT_FALSE(screw.IsNull());

    auto screwOp = cavityOp(screw);
    screwOp->topOfStock = 42.3;
    run(screwOp, 10.0, blockStock(-30, -30, 0, 60, 60, 42.3));
    ASSERT_EQ(screwOp->errorMessage, "");
    ASSERT_FALSE(screwOp->toolpath.empty());
    // The head (radius 9.92 over a radius-5 shank) keeps the cutter off at
    // every level below it. Along its screwdriver slot (the X axis) the head
    // is open down to Z 37.5, so the cutter may come a little closer there.
    double nearestAxis = 1e9, nearestOffSlot = 1e9;
    for (const ToolpathMove& m : screwOp->toolpath) {
        if (m.rapid || m.position.z >= 38.0)
            continue;
        const double d = std::hypot(m.position.x, m.position.y);
        nearestAxis = std::min(nearestAxis, d);
        if (std::abs(m.position.y) >= 3.0)
            nearestOffSlot = std::min(nearestOffSlot, d);
    }
    EXPECT_GE(nearestOffSlot, 15.4);
    EXPECT_GE(nearestAxis, 15.3);

    // Fusing a sheet's protection volume into the screw leaves the screw,
    // which the document and the display share, as it was.
    std::ostringstream before, after;
    BRepTools::Write(screw, before);
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(-3, -15, 40), gp_Pnt(3, -15, 40), gp_Pnt(3, 15, 40),
                                       gp_Pnt(-3, 15, 40), true);
    const TopoDS_Face sheet = BRepBuilderAPI_MakeFace(outline.Wire(), true).Face();
    EXPECT_FALSE(cam::buildSheetProtectedPart(screw, {sheet}, 0.0).IsNull());
    BRepTools::Write(screw, after);
    EXPECT_TRUE(before.str() == after.str());
#endif
}

// A 4 x 4 x 3 part beside a check solid, roughed with a 1 mm cutter that
// keeps 0.5 mm from the check solid, in levels 2.5, 2, ..., 0.5 and 0.1.
// Where the cutter fits between the two it cuts there, keeping the
// clearance above a check solid lower than the levels too; where it does
// not, the run tells where, and refuses when nothing is left to cut.
TEST(CavityMillGenerator, CheckSolidsKeepTheirClearanceAndTellWhereTheyLeaveNoRoom)
{
    const TopoDS_Shape part = box(0, 0, 0, 4, 4, 3);
    const char* const blocked = "A check solid leaves no room for the cutter beside the part at X ";
    struct Case {
        const char* name;
        double x0, y0, x1, y1, top; // the check solid's box, standing on Z 0
        TopoDS_Shape check;
        cam::Stock stock;
        bool cuts;          // there is a toolpath
        bool between;       // some feeds lie between the part and the check solid
        double blockedX[2]; // the X range told, none when empty
    };
    const std::vector<Case> cases{
        {"room beside a lower check solid", 7, 0, 10, 4, 1.3, box(7, 0, 0, 10, 4, 1.3),
         blockStock(-1, -1, 0, 12, 6, 3), true, true, {}},
        {"no room beside a check solid", 4.8, 0, 8, 4, 3, box(4.8, 0, 0, 8, 4, 3), blockStock(-1, -1, 0, 10, 6, 3),
         true, false, {4.0, 4.8}},
        {"no room round the part", -3, -3, 7, 7, 3, cut(box(-3, -3, 0, 7, 7, 3), box(-0.4, -0.4, 0, 4.4, 4.4, 3)),
         blockStock(-0.5, -0.5, 0, 5, 5, 3), false, false, {-0.4, 4.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = cavityOp(part);
        op->topOfStock = 3.0;
        op->stockToLeaveWalls = 0.1;
        op->stockToLeaveFloors = 0.1;
        op->maxRoughingStepDown = 0.5;
        run(op, 1.0, c.stock, nullptr, {}, {c.check}, 0.5);
        const std::string& told = c.cuts ? op->generationNote : op->errorMessage;
        if (c.blockedX[0] == c.blockedX[1]) {
            EXPECT_EQ(op->errorMessage, "");
            EXPECT_EQ(op->generationNote, "");
        } else {
            ASSERT_EQ(told.rfind(blocked, 0), 0u) << told;
            double x = 0.0, y = 0.0, z = 0.0;
            ASSERT_EQ(std::sscanf(told.c_str() + std::string(blocked).size(), "%lf Y %lf Z %lf", &x, &y, &z), 3);
            EXPECT_GT(x, c.blockedX[0]);
            EXPECT_LT(x, c.blockedX[1]);
            EXPECT_GT(y, -0.4);
            EXPECT_LT(y, 4.4);
            EXPECT_EQ(z, 2.5);
            EXPECT_NE(told.find("(the cutter keeps 0.500 mm from check solids)"), std::string::npos) << told;
            EXPECT_EQ(op->errorMessage.empty(), c.cuts);
        }
        EXPECT_EQ(op->toolpath.empty(), !c.cuts);
        int between = 0;
        for (std::size_t i = 1; i < op->toolpath.size(); ++i) {
            const ToolpathMove& m = op->toolpath[i];
            if (m.rapid)
                continue;
            const geom::Point& a = op->toolpath[i - 1].position;
            for (int k = 0; k <= 8; ++k) {
                const double x = a.x + (m.position.x - a.x) * k / 8.0;
                const double y = a.y + (m.position.y - a.y) * k / 8.0;
                const double z = a.z + (m.position.z - a.z) * k / 8.0;
                if (z < c.top && x > 4.5 && x < c.x0 && y > 0 && y < 4)
                    ++between;
                // The flat end and the side of the cutter against the box.
                const double side = std::max(0.0, rectDistance(x, y, c.x0, c.y0, c.x1, c.y1) - 0.5);
                ASSERT_GE(std::hypot(side, std::max(0.0, z - c.top)), 0.5 - 0.002) << x << " " << y << " " << z;
            }
        }
        EXPECT_EQ(between > 0, c.between);
    }
}

TEST(CavityMillGenerator, RefusesWhatItCannotSection)
{
    BRepBuilderAPI_Sewing sewing;
    int face = 0;
    for (TopExp_Explorer ex(bossPart(), TopAbs_FACE); ex.More(); ex.Next()) {
        if (face++ != 0)
            sewing.Add(ex.Current());
    }
    sewing.Perform();
    // An open box and a plain sheet as the part have no inside.
    const TopoDS_Shape sheet = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, -5), gp_Dir(0, 0, 1)), -20, 20, -20, 20);
    for (const TopoDS_Shape& open : {sewing.SewedShape(), sheet}) {
        auto op = cavityOp(open);
        run(op, 10.0, bossStock());
        EXPECT_EQ(op->errorMessage, "Cavity mill needs a closed solid part; this body is an open shell.");
        EXPECT_TRUE(op->toolpath.empty());
    }

    // The same open box as a fixture, sectioned the clearance below the
    // first level.
    auto fixtured = cavityOp(bossPart());
    run(fixtured, 10.0, bossStock(), nullptr, {}, {sewing.SewedShape()}, 3.0);
    EXPECT_EQ(fixtured->errorMessage, "The part or a check shape cannot be sectioned at Z=-5.000000 mm; repair the "
                                      "solid. No partial toolpath was retained.");
}

// A level of a valid solid whose own section finds no outline is cut from
// one a hair higher or lower, and the cut keeps off the part.
TEST(CavityMillGenerator, CutsALevelWhoseOwnSectionFails)
{
#ifdef LUMORA_OCCT_BREP_DIR
    const TopoDS_Shape bottom = readBrep(LUMORA_OCCT_BREP_DIR "/Bottom.brep");
    if (bottom.IsNull())
        GTEST_SKIP() << "no occt-misc Bottom in " << LUMORA_OCCT_BREP_DIR;
    const TopoDS_Shape corner = bottomCorner(bottom);
    cam::Stock stock;
    auto op = roughBody(corner, 0.0, 0.0, stock);
    op->topOfStock = 13.10049; // one level, sectioned at 11.1005
    op->depth = -2.0;
    run(op, 6.0, stock);
    ASSERT_EQ(op->errorMessage, "");
    ASSERT_FALSE(op->toolpath.empty());
    const gougecheck::Summary cut =
        gougecheck::check(gougecheck::meshOf(corner, 0.002), op->toolpath, gougecheck::cutterOf(*endMill(6.0)));
    EXPECT_FALSE(cut.gouges()) << "nick " << cut.widestNick << " mm at (" << cut.worst.x << ", " << cut.worst.y
                               << ", " << cut.worst.z << ")";
#else
    GTEST_SKIP() << "no occt-misc data";
#endif
}

// A shaft lying along Y with rounded ends: just under the top of an end
// fillet the material is a sliver with no outline, which is no reason to
// refuse the solid. No cutter body reaches into the material above its tip.
TEST(CavityMillGenerator, FilletedShaftIsRoughed)
{
    const TopoDS_Shape cylinder =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)), 8.5, 130).Shape();
    BRepFilletAPI_MakeFillet fillet(cylinder);
    for (TopExp_Explorer ex(cylinder, TopAbs_EDGE); ex.More(); ex.Next()) {
        if (BRepAdaptor_Curve(TopoDS::Edge(ex.Current())).GetType() == GeomAbs_Circle)
            fillet.Add(1.0, TopoDS::Edge(ex.Current()));
    }
    const TopoDS_Shape shaft = fillet.Shape();
    ASSERT_TRUE(BRepCheck_Analyzer(shaft).IsValid());
    auto op = cavityOp(shaft);
    op->topOfStock = 10.5;
    run(op, 6.0, blockStock(-10.5, -2, -10.5, 21, 134, 21));
    ASSERT_EQ(op->errorMessage, "");

    // Above a level the material lies within |x| <= half, y in [0, 130]:
    // the cutter keeps its radius and the wall allowance off it, but for the
    // end fillets, which round up to 1 mm off the box's corners and ends.
    int checked = 0;
    for (const ToolpathMove& m : op->toolpath) {
        if (m.rapid || m.position.z >= 8.5)
            continue;
        const double z = std::max(0.0, m.position.z);
        const double half = std::sqrt(8.5 * 8.5 - z * z);
        const bool nearEnd = m.position.y < 4.5 || m.position.y > 125.5;
        ASSERT_GE(rectDistance(m.position.x, m.position.y, -half, 0, half, 130), nearEnd ? 2.49 : 3.49)
            << m.position.x << " " << m.position.y << " " << m.position.z;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// Material that sticks out between two section heights (a bead, a ball's
// equator, a fuse's rim, a nut's thread) keeps the cutter's side off at the
// levels below it, with flat and ball cutters, without allowances and with
// the dialog's.
TEST(CavityMillGenerator, NoGougeWhereMaterialSticksOutBetweenLevels)
{
    std::vector<std::pair<std::string, TopoDS_Shape>> bodies = {{"lip", lipBlock()}, {"sphere", sphereOnPlate()}};
#ifdef LUMORA_OCCT_BREP_DIR
    const TopoDS_Shape fuseBody = readBrep(LUMORA_OCCT_BREP_DIR "/fuse.brep");
    const TopoDS_Shape nut = readBrep(LUMORA_OCCT_BREP_DIR "/Pump_Nut.brep");
    EXPECT_FALSE(fuseBody.IsNull() || nut.IsNull()) << "no occt-misc samples in " << LUMORA_OCCT_BREP_DIR;
    if (!fuseBody.IsNull())
        bodies.emplace_back("fuse", fuseBody);
    if (!nut.IsNull())
        bodies.emplace_back("Pump_Nut top", pumpNutTop(nut));
#endif
    for (const auto& [name, part] : bodies) {
        const vortak::toolpath::Mesh3D mesh = gougecheck::meshOf(part, 0.002);
        for (const std::shared_ptr<cam::Tool>& tool : {endMill(6.0), ballMill(6.0)}) {
            for (const auto& [wall, floor] : {std::pair{0.0, 0.0}, std::pair{0.5, 0.2}}) {
                const std::string label = name + (tool->type == cam::ToolType::BallMill ? " ball" : " flat")
                                          + " allowances " + std::to_string(wall) + "/" + std::to_string(floor);
                cam::Stock stock;
                auto op = roughBody(part, wall, floor, stock);
                CavityMillGenerator::generate(op, tool, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
                ASSERT_EQ(op->errorMessage, "") << label;
                ASSERT_FALSE(op->toolpath.empty()) << label;
                const gougecheck::Summary cut = gougecheck::check(mesh, op->toolpath, gougecheck::cutterOf(*tool));
                EXPECT_FALSE(cut.gouges()) << label << ": nick " << cut.widestNick << " mm at (" << cut.worst.x
                                           << ", " << cut.worst.y << ", " << cut.worst.z << ")";
            }
        }
    }
}

TEST(CavityMillGenerator, RefusesBadParameters)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string finite = "Cavity Mill parameters must be finite numbers.";
    struct Case {
        std::function<void(cam::CavityMillOperation&)> edit;
        double fixtureClearance;
        std::string message;
    };
    const std::vector<Case> cases{
        {[&](auto& o) { o.stepoverPercentage = nan; }, 3.0, finite},
        {[&](auto& o) { o.stockToLeaveWalls = inf; }, 3.0, finite},
        {[&](auto& o) { o.retractHeight = nan; }, 3.0, finite},
        {[&](auto& o) { o.maxRoughingStepDown = inf; }, 3.0, finite},
        {[&](auto& o) { o.helixPitch = nan; }, 3.0, finite},
        {[&](auto& o) { o.rampAngle = nan; }, 3.0, finite},
        {[&](auto& o) {
             o.useMachiningWindow = true;
             o.windowYMax = inf;
         },
         3.0, finite},
        {[](auto&) {}, nan, finite},
        {[](auto&) {}, -1.0, "Fixture clearance cannot be negative."},
        {[](auto& o) { o.stockToLeaveFloors = -0.1; }, 3.0,
         "Cavity Mill supports concentric roughing with non-negative wall/floor allowances."},
        {[](auto& o) { o.useContainmentBoundary = true; }, 3.0,
         "Boundary-chain containment is not available for this 3D operation. Use the XY machining rectangle or "
         "selected-surface boundary instead."},
        {[](auto& o) { o.topOfStock = 5.0; }, 3.0,
         "Top of Stock is outside the Workpiece blank Z range. Correct the setup coordinates."},
        {[](auto& o) { o.targetShape = box(-20, -20, -20, 80, 20, 0); }, 3.0,
         "Workpiece stock and part coordinates do not match. Set the correct Workpiece blank; no default-stock "
         "toolpath was generated."},
        {[](auto& o) { o.maxRoughingStepDown = 0.0; }, 3.0, "Max Rough Step must be a finite positive distance."},
        {[](auto& o) { o.maxRoughingStepDown = 0.0001; }, 3.0,
         "Too many depth cuts. Increase Max Rough Step or reduce the depth range."},
        {[](auto& o) { o.depth = 1.0; o.targetShape = box(-20, -20, -20, 20, 20, 0.0); o.topOfStock = -19.9; }, 3.0,
         "Floor depth must be below the top of stock."},
        {[](auto& o) { o.stepoverPercentage = 0.001; o.maxRoughingStepDown = 1000.0; }, 3.0, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto op = cavityOp(bossPart());
        cases[i].edit(*op);
        run(op, 10.0, bossStock(), nullptr, {}, {}, cases[i].fixtureClearance);
        EXPECT_EQ(op->errorMessage, cases[i].message) << i;
        EXPECT_EQ(op->toolpath.empty(), !cases[i].message.empty()) << i;
        EXPECT_TRUE(op->isDirty);
    }

    // A 200 m drop on a 0.01 mm helix pitch would need billions of moves;
    // the window keeps the entry in the stock.
    auto tall = cavityOp(TopoDS_Shape());
    tall->topOfStock = 200000.0;
    tall->useDepthCuts = false;
    tall->helixPitch = 0.0;
    tall->useMachiningWindow = true;
    tall->windowXMin = tall->windowYMin = 10.0;
    tall->windowXMax = tall->windowYMax = 40.0;
    run(tall, 10.0, blockStock(0, 0, 0, 50, 50, 200000.0));
    EXPECT_EQ(tall->errorMessage, "Cavity Mill exceeds the move limit; increase the stepover or step-down, or reduce "
                                  "the area. No partial toolpath was retained.");
    EXPECT_TRUE(tall->toolpath.empty());

    // A cutter far below the integer resolution.
    auto tiny = cavityOp(bossPart());
    run(tiny, 1e-9, bossStock());
    EXPECT_EQ(tiny->errorMessage, tall->errorMessage);

    // A null operation or cutter, or a cutter of no size, changes nothing.
    auto op = cavityOp(bossPart());
    op->isDirty = false;
    op->errorMessage = "kept";
    CavityMillGenerator::generate(op, nullptr, bossStock(), nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    CavityMillGenerator::generate(op, endMill(0.0), bossStock(), nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    CavityMillGenerator::generate(nullptr, endMill(10.0), bossStock(), nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(op->errorMessage, "kept");
}

TEST(CavityMillGenerator, LeavesSharedShapesAsTheyWere)
{
    auto brep = [](const TopoDS_Shape& shape) {
        std::ostringstream out;
        BRepTools::Write(shape, out);
        return out.str();
    };
    const TopoDS_Shape part = cut(box(-50, -50, -20, 50, 50, 0), box(-30, -20, -10, 30, 20, 0));
    const TopoDS_Shape clamp = box(40, -10, 0, 55, 10, 10);
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(-10, -10, -4), gp_Pnt(10, -10, -4), gp_Pnt(10, 10, -4),
                                       gp_Pnt(-10, 10, -4), true);
    const TopoDS_Face sheet = BRepBuilderAPI_MakeFace(outline.Wire(), true).Face();
    const std::string partText = brep(part), clampText = brep(clamp), sheetText = brep(sheet);

    auto op = cavityOp(part);
    op->selectedFaces = {sheet};
    op->selectedFaceIndices = {{1, 0}};
    op->protectionSheetFaces = {sheet};
    op->protectionSheetIndices = {{1, 0}};
    run(op, 10.0, bossStock(), nullptr, {}, {clamp}, 3.0);
    // The stock over the sheet is roughed down to it, floor allowance kept.
    EXPECT_EQ(op->errorMessage, "");
    ASSERT_FALSE(op->toolpath.empty());
    for (const ToolpathMove& m : op->toolpath)
        EXPECT_GE(m.position.z, -3.8 - 1e-9);
    op = cavityOp(part);
    run(op, 10.0, bossStock(), nullptr, {}, {clamp}, 3.0);
    EXPECT_EQ(op->errorMessage, "");
    EXPECT_EQ(brep(part), partText);
    EXPECT_EQ(brep(clamp), clampText);
    EXPECT_EQ(brep(sheet), sheetText);
}

TEST(CavityMillGenerator, ManualEntryPoint)
{
    auto op = cavityOp(bossPart());
    op->useManualEntryPoint = true;
    op->manualEntryPoint = geom::Point(-45, -45, 0);
    run(op, 10.0, bossStock());
    ASSERT_EQ(op->errorMessage, "");
    int plunges = 0;
    for (const ToolpathMove& m : op->toolpath) {
        if (!m.isPlunge)
            continue;
        ++plunges;
        EXPECT_NEAR(m.position.x, -40.0, 1e-9);
        EXPECT_NEAR(m.position.y, -45.0, 1e-9);
    }
    EXPECT_GE(plunges, 10);

    // A centre the cutter cannot use is not replaced by a ramp.
    op->manualEntryPoint = geom::Point(0, 0, 0);
    run(op, 10.0, bossStock());
    EXPECT_EQ(op->errorMessage, "A contour at Z=-2.000000 has no verified helical or linear-ramp entry. Review "
                                "cutter size, entry point and boundary. No partial path was retained.");
}

TEST(CavityMillGenerator, EntriesStartJustAboveTheMaterialOfTheirLevel)
{
    // Small bodies in a 60 x 60 x 6 stock from Z -6, roughed with a 6 mm
    // cutter in levels -2, -4 and -5.8 and the default heights (retract 25,
    // clearance 50). The cutter comes down by rapid to 1 mm above the top of
    // stock, or lower where the levels before cleared its disc, and feeds
    // from there.
    const cam::Stock stock = blockStock(-30, -30, -6, 60, 60, 6);
    const std::vector<double> levels{-2.0, -4.0, -5.8};
    const TopoDS_Shape boss = box(-10, -10, -6, 10, 10, 0);
    const TopoDS_Shape pocket = cut(box(-30, -30, -6, 30, 30, 0), box(-15, -12, -6, 15, 12, 0));
    struct Case {
        const char* name;
        TopoDS_Shape part;
        std::vector<TopoDS_Shape> checks;
        bool ball;
        bool helix;
        double share; // of the feed time in straight descents, at most
        std::vector<int> entered; // the levels entered by a helix or ramp
    };
    const std::vector<Case> cases{
        // The clamp leaves the first loop past the stock, entered from the side.
        {"boss beside a clamp", boss, {box(20, -5, 0, 35, 5, 10)}, false, true, 0.01, {}},
        {"boss, ball", boss, {}, true, true, 0.01, {0, 1, 2}},
        {"closed pocket", pocket, {}, false, true, 0.01, {0, 1, 2}},
        {"closed pocket, ball", pocket, {}, true, true, 0.03, {0, 1, 2}},
        {"ramped slot", cut(box(-30, -30, -6, 30, 30, 0), box(-20, -4, -6, 20, 4, 0)), {}, false, false, 0.02,
         {0, 1, 2}},
        // Just wide enough for the helix, which then sweeps the wall
        // allowance the levels above left: those entries feed from the top.
        {"narrow slot", cut(box(-30, -30, -6, 30, 30, 0), box(-6.6, -20, -6, 6.6, 20, 0)), {}, false, true, 0.03,
         {0, 1, 2}},
    };
    const CutBlock block{-30, -30, 30, 30, 0.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = cavityOp(c.part);
        CavityMillGenerator::generate(op, c.ball ? ballMill(6.0) : endMill(6.0), stock, nullptr, {}, c.checks, 3.0,
                                      TopoDS_Shape(), nullptr);
        ASSERT_EQ(op->errorMessage, "");
        EXPECT_EQ(expectEntriesJustAboveTheMaterial(op->toolpath, 0.0, levels), c.entered);
        const auto runs = entryRuns(op->toolpath);
        ASSERT_EQ(runs.empty(), c.entered.empty());
        if (!runs.empty()) {
            // Helices turn round their centre; ramps run straight back and forth.
            const bool turns = std::abs(op->toolpath[runs[0].first].position.y
                                        - op->toolpath[runs[0].first + 1].position.y) > 1e-9;
            EXPECT_EQ(turns, c.helix);
        }
        EXPECT_LE(feeddescents::measure(op->toolpath, op->topOfStock).share(), c.share);
        const double corner = c.ball ? 3.0 : 0.0;
        expectDescentsFromJustAboveTheMaterial(block, {}, op->toolpath, 3.0, corner);
        expectRapidsClearOfMaterial(block, {}, op->toolpath, 3.0, corner);
    }
}

TEST(CavityMillGenerator, EntriesTurnOnlyThroughMaterial)
{
    // A 60 x 60 x 6 stock from Z -6 roughed with a 6 mm cutter in levels -2,
    // -4 and -5.8. Beside a shoulder every level's region reaches past the
    // stock; round a boss the corners left after the loops round it lie
    // over a floor the level has opened; a closed pocket is solid. A helix
    // or ramp only turns through material, judged here over the block as
    // the moves before it cut it; elsewhere the cutter comes down beside the
    // loop and enters from the side. Every level is still entered.
    const cam::Stock stock = blockStock(-30, -30, -6, 60, 60, 6);
    const std::vector<double> levels{-2.0, -4.0, -5.8};
    const TopoDS_Shape shoulder = box(-30, -30, -6, 18, 30, 0);
    const TopoDS_Shape boss = box(-10, -10, -6, 10, 10, 0);
    const TopoDS_Shape pocket = cut(box(-30, -30, -6, 30, 30, 0), box(-15, -12, -6, 15, 12, 0));
    struct Case {
        const char* name;
        TopoDS_Shape part;
        bool ball;
        std::size_t entries; // helices and ramps
        double share;        // of the feed time in descents through air, at most
    };
    const std::vector<Case> cases{
        {"shoulder", shoulder, false, 0, 0.01},        {"shoulder, ball", shoulder, true, 0, 0.02},
        {"boss", boss, false, 3, 0.01},                {"closed pocket", pocket, false, 3, 0.01},
        {"closed pocket, ball", pocket, true, 3, 0.03},
    };
    const CutBlock block{-30, -30, 30, 30, 0.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = cavityOp(c.part);
        CavityMillGenerator::generate(op, c.ball ? ballMill(6.0) : endMill(6.0), stock, nullptr, {}, {}, 3.0,
                                      TopoDS_Shape(), nullptr);
        ASSERT_EQ(op->errorMessage, "");
        EXPECT_EQ(entryRuns(op->toolpath).size(), c.entries);
        EXPECT_LE(expectEntriesOnlyThroughMaterial(block, {}, op->toolpath, 3.0, c.ball), c.share);
        std::set<double> reached;
        for (std::size_t i = 1; i < op->toolpath.size(); ++i) {
            if (!op->toolpath[i].rapid && op->toolpath[i].position.z < op->toolpath[i - 1].position.z - 1e-9)
                reached.insert(op->toolpath[i].position.z);
        }
        for (double z : levels)
            EXPECT_EQ(reached.count(z), 1u) << "level " << z << " is never entered";
        const double corner = c.ball ? 3.0 : 0.0;
        expectDescentsFromJustAboveTheMaterial(block, {}, op->toolpath, 3.0, corner);
        expectRapidsClearOfMaterial(block, {}, op->toolpath, 3.0, corner);
    }
}

TEST(CavityMillGenerator, IndexedEntrySearchKeepsTheMovesOfTheFullScan)
{
    // A crank: a 50 x 16 bar with round ends, a boss on one end and a hole
    // through the other, in a stock 2 mm larger all round; a 6 mm cutter from
    // Z 12 in steps of 2. The figures are those of the entry search that
    // scanned every outline edge and clipped every footprint, on the same
    // part shadow, with the rapids down to the entries, the side entries of
    // the loops that need no helix, and the ramps across the room in the
    // hole, which no helix fits.
    TopoDS_Shape crank = box(-25, -8, 0, 25, 8, 6);
    for (double x : {-25.0, 25.0})
        crank = BRepAlgoAPI_Fuse(crank, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 0, 0), gp_Dir(0, 0, 1)), 8, 6).Shape())
                    .Shape();
    crank = BRepAlgoAPI_Fuse(crank, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-25, 0, 6), gp_Dir(0, 0, 1)), 6, 4).Shape())
                .Shape();
    crank = cut(crank, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(25, 0, -1), gp_Dir(0, 0, 1)), 4, 8).Shape());
    auto op = cavityOp(crank);
    op->topOfStock = 12.0;
    run(op, 6.0, blockStock(-35, -10, -2, 70, 20, 14));
    ASSERT_EQ(op->errorMessage, "");

    EXPECT_EQ(op->toolpath.size(), 4725u);
    EXPECT_NEAR(feedLength(op->toolpath), 2966.581304078, 1e-6);
    double sum = 0.0;
    for (const ToolpathMove& m : op->toolpath)
        sum += m.position.x + 2.0 * m.position.y + 3.0 * m.position.z;
    EXPECT_NEAR(sum, 61092.176276444, 1e-6);
    // Where each helix comes down, and its start height: the hole's, in
    // solid material, and two round the boss; the other loops are entered
    // from the side.
    const double expected[][3] = {
        {-21.831390, -12.707953, 12.0}, {-21.820681, -12.707907, 10.0}, {24.975046, -0.437458, 8.0},
        {24.975046, -0.437458, 7.0},    {24.975051, -0.437458, 5.0},    {24.975050, -0.437458, 3.0},
    };
    const auto runs = entryRuns(op->toolpath);
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ToolpathMove& down = op->toolpath[runs[i].first - 1];
        EXPECT_NEAR(down.position.x, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(down.position.y, expected[i][1], 1e-6) << i;
        EXPECT_NEAR(runs[i].startZ, expected[i][2], 1e-9) << i;
    }
}

TEST(CavityMillGenerator, ABoreIsEnteredOverWhatTheLevelsAboveCleared)
{
    // A tube of bore 6 and outside 10 about the origin, Z -8 to 0, in a
    // stock 2 mm larger all round, roughed by a 6 mm cutter in levels of 2
    // with walls 0.5: the bore leaves the cutter's centre a disc of radius
    // 2.5, too small for the 3 mm helix. Each level of the bore comes down
    // by rapid to 1 mm over the level above, which cleared it (a rounded
    // end to 1 mm over what stands under its disc), and ramps across the
    // room the bore has. With a flat end its innermost ring, a point in the
    // middle of the ring round it, is no loop and has no entry of its own;
    // a ball takes off the cusp left there.
    const TopoDS_Shape tube =
        cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -8), gp_Dir(0, 0, 1)), 10, 8).Shape(),
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -9), gp_Dir(0, 0, 1)), 6, 10).Shape());
    for (const bool ball : {false, true}) {
        SCOPED_TRACE(ball ? "ball" : "flat");
        cam::Stock stock;
        auto op = roughBody(tube, 0.5, 0.2, stock);
        CavityMillGenerator::generate(op, ball ? ballMill(6.0) : endMill(6.0), stock, nullptr, {}, {}, 3.0,
                                      TopoDS_Shape(), nullptr);
        ASSERT_EQ(op->errorMessage, "");
        const std::vector<ToolpathMove>& moves = op->toolpath;
        cutfield::Options options;
        options.cell = 0.05;
        cutfield::Field field({-12, -12, 12, 12, op->topOfStock}, {3.0, ball}, options);
        cutfield::AirDescents air;
        EXPECT_EQ(field.walk(moves, &air).intoMaterial, 0u);
        EXPECT_LE(air.longestFall, ball ? 4.0 + 1e-6 : 1.0 + 1e-6);

        std::set<double> entered;
        for (const EntryRun& run : entryRuns(moves)) {
            const geom::Point& down = moves[run.first - 1].position;
            if (std::hypot(down.x, down.y) > 6.0)
                continue;
            entered.insert(run.endZ);
            double reach = 0.0;
            for (std::size_t i = run.first; i < moves.size() && moves[i].isHelix; ++i)
                reach = std::max(reach, std::hypot(moves[i].position.x - down.x, moves[i].position.y - down.y));
            EXPECT_GE(reach, 2.0) << "the entry to " << run.endZ;
        }
        EXPECT_EQ(entered.size(), 5u);
        for (const ToolpathMove& m : moves) {
            if (!ball && plainFeed(m)) {
                EXPECT_GT(std::hypot(m.position.x, m.position.y), 0.1)
                    << "a loop at the bore's axis, Z " << m.position.z;
            }
        }
    }
}
