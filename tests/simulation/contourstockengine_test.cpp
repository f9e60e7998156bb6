/*
 * Tests a stock model that initialize() slices into Z layers of integer polygons, which
 * cutSegment() and cutSegmentsBatch() then reduce and mesh() turns into triangles. Most tests cut
 * a simple block and compare the area removed from a layer with the formula for a circle or a
 * slot. Others check that a cut reports whether it changed anything, that failures leave the stock
 * intact, and that mesh caches are dropped just around changed layers. Worker count and tile size
 * are static settings shared by all engines, so guard objects reset them when a test leaves its
 * scope.
 */
#include "simulation/contourstockengine.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gp_Pln.hxx>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Polygon units per millimetre: 1 mm is 1000000 units, so a square millimetre is 1e12 square
// units, which is why areas are divided by the scale twice.
constexpr double kScale = 1000000.0;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

// 100 x 100 x 20, Z 0..20.
TopoDS_Shape blank()
{
    return box(0, 0, 0, 100, 100, 20);
}

// The default flute of 25 mm is longer than the 20 mm blank is high, so the flute's upper end does
// not limit a cut unless a test asks for a shorter one.
cam::CutterProfile flatMill(double diameter = 10.0, double flute = 25.0)
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 0}, {"diameter", diameter}, {"fluteLength", flute}, {"overallLength", 60.0}});
}

cam::CutterProfile ballMill(double diameter = 6.0)
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", diameter}, {"fluteLength", 20.0}, {"overallLength", 60.0}});
}

double areaMm2(const clip::Paths& paths)
{
    // Clipper gives clockwise contours a negative area, so holes subtract themselves from the sum.
    double a = 0.0;
    for (const clip::Path& p : paths)
        a += clip::Clipper::Area(p);
    return a / (kScale * kScale);
}

bool material(const clip::Paths& stock, double x, double y)
{
    // Even-odd count over the contours: a point in the outer square alone gives 1 and is material,
    // one that is also inside a hole gives 2 and is not. PointInPolygon returns -1 on an edge,
    // which the test against 0 counts as inside.
    const clip::IntPoint p(std::llround(x * kScale), std::llround(y * kScale));
    int n = 0;
    for (const clip::Path& path : stock)
        n += clip::Clipper::PointInPolygon(p, path) != 0;
    return n % 2 == 1;
}

std::vector<double> steps(double from, double to, double step)
{
    std::vector<double> v;
    // The small slack keeps the last level when repeated addition overshoots it slightly.
    // steps(0.5, 19.5, 0.5) gives 39 levels, which split the blank into 40 layers.
    for (double z = from; z <= to + 1e-9; z += step)
        v.push_back(z);
    return v;
}

// Gives the message of the std::runtime_error that f throws, or an empty string if it returns
// normally. Other kinds of exception pass through and fail the test.
std::string thrown(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Restores automatic worker selection whatever a test did.
struct WorkerOverride {
    explicit WorkerOverride(int n) { cam::ContourStockEngine::setWorkerCountOverride(n); }
    // A destructor runs on an early return from a failed ASSERT too, so the forced count cannot
    // leak into the next test.
    ~WorkerOverride() { cam::ContourStockEngine::setWorkerCountOverride(0); }
};

} // namespace

TEST(ContourStockLevels, LevelsBecomeLayers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected count is one more than the levels that survive. In the third row just 10 does:
    // -5, 25 and the non-finite values lie outside, 0.0000005 and 19.9999995 are too close to the
    // blank's ends, and 10.0000005 is too close to 10.
    const struct {
        const char* name;
        std::vector<double> levels;
        std::size_t layers;
    } rows[] = {
        {"none", {}, 1},
        {"every half millimetre", steps(0.5, 19.5, 0.5), 40},
        {"outside, at the ends, too close or not finite",
         {-5, 25, 0.0000005, 19.9999995, 10, 10.0000005, nan, inf, -inf}, 2},
        {"unsorted and repeated", {15, 5, 15, 10, 5}, 4},
    };
    for (const auto& row : rows) {
        cam::ContourStockEngine e;
        e.initialize(blank(), TopoDS_Shape(), row.levels, 0.05);
        ASSERT_EQ(e.getLayers().size(), row.layers) << row.name;
        const auto& layers = e.getLayers();
        EXPECT_NEAR(layers.front().zBottom, 0.0, 1e-6) << row.name;
        EXPECT_NEAR(layers.back().zTop, 20.0, 1e-6) << row.name;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            EXPECT_GE(layers[i].zTop - layers[i].zBottom, 0.000001) << row.name;
            if (i + 1 < layers.size()) {
                // Exact equality on purpose: neighbours share one boundary value, so a height
                // between them can neither fall into a gap nor belong to two layers.
                EXPECT_EQ(layers[i].zTop, layers[i + 1].zBottom) << row.name;
            }
            EXPECT_NEAR(areaMm2(layers[i].stock), 10000.0, 1e-6) << row.name;
            EXPECT_EQ(layers[i].stock, layers[i].initialStock);
            EXPECT_TRUE(layers[i].targetSection.empty());
        }
        EXPECT_TRUE(e.getTargetBands().empty());
    }
}

TEST(ContourStockLevels, AtMost4095Layers)
{
    std::vector<double> levels;
    // 4096 levels from 0 to 20, whose first and last coincide with the blank's ends, leave 4095
    // layers, the most that is accepted. The spacing of about 0.0049 mm is far above the merging
    // distance.
    for (int k = 0; k <= 4095; ++k)
        levels.push_back(20.0 * k / 4095);
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), levels, 0.05);
    EXPECT_EQ(e.getLayers().size(), 4095u);

    levels.clear();
    // One level more makes 4096 layers. The engine still holds the layers of the first call here,
    // so the check for none shows that a refused preparation also discards the old ones.
    for (int k = 0; k <= 4096; ++k)
        levels.push_back(20.0 * k / 4096);
    EXPECT_EQ(thrown([&] { e.initialize(blank(), TopoDS_Shape(), levels, 0.05); }),
              "Contour simulation exceeds 4095 Z layers; select a faster quality or reduce stock/depth complexity.");
    EXPECT_TRUE(e.getLayers().empty());
}

TEST(ContourStockLevels, BadInputBuildsNothing)
{
    // A solid bounded by a single plane, without end below it, so it has no finite extent to
    // slice.
    const TopoDS_Shape halfSpace =
        BRepPrimAPI_MakeHalfSpace(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))).Face(),
                                  gp_Pnt(0, 0, -1))
            .Solid();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        TopoDS_Shape shape;
        double tolerance;
        const char* message;
    } rows[] = {
        {"zero tolerance", blank(), 0.0, "Comparison tolerance must be a positive finite distance."},
        {"negative tolerance", blank(), -0.05, "Comparison tolerance must be a positive finite distance."},
        {"non-finite tolerance", blank(), nan, "Comparison tolerance must be a positive finite distance."},
        {"null blank", TopoDS_Shape(), 0.05, "Missing simulation blank"},
        {"unbounded blank", halfSpace, 0.05, "Missing simulation blank"},
    };
    for (const auto& row : rows) {
        cam::ContourStockEngine e;
        // A good preparation comes first, so that leftovers of it would be noticed. After the
        // failure layers and bands are gone, while a target shape is still held.
        e.initialize(blank(), blank(), {10}, 0.05);
        ASSERT_FALSE(e.getLayers().empty());
        EXPECT_EQ(thrown([&] { e.initialize(row.shape, blank(), {10}, row.tolerance); }), row.message) << row.name;
        EXPECT_TRUE(e.getLayers().empty()) << row.name;
        EXPECT_TRUE(e.getTargetBands().empty()) << row.name;
        EXPECT_FALSE(e.getTarget().IsNull()) << row.name;
    }
}

TEST(ContourStockLevels, CallbackCanCancelThePreparation)
{
    cam::ContourStockEngine e;
    std::vector<std::size_t> seen;
    const std::string message = thrown([&] {
        e.initialize(blank(), TopoDS_Shape(), steps(0.5, 19.5, 0.5), 0.05,
                     [&](const cam::ContourStockEngine::PreparationProgress& p) {
                         seen.push_back(p.bytes);
                         // Returns false on the tenth call, when seen already has ten entries.
                         // Exactly ten reports therefore mean that the engine stopped at once.
                         return seen.size() < 10;
                     });
    });
    EXPECT_EQ(message, "Contour stock preparation cancelled.");
    EXPECT_EQ(seen.size(), 10u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_TRUE(e.getLayers().empty());

    // With a target the bands report too: 40 layers and 41 bands, counted
    // step by step against the whole.
    std::size_t calls = 0;
    std::size_t last = 0;
    // The 39 levels make 40 layers, and bands sit at those levels plus the two ends of the blank,
    // 41 in all, so the total is 81 from the first report on.
    e.initialize(blank(), box(10, 10, 1, 90, 90, 15), steps(0.5, 19.5, 0.5), 0.05,
                 [&](const cam::ContourStockEngine::PreparationProgress& p) {
                     ++calls;
                     last = p.bytes;
                     EXPECT_EQ(p.done, calls);
                     EXPECT_EQ(p.total, 81u);
                     return true;
                 });
    EXPECT_EQ(calls, 81u);
    EXPECT_EQ(e.getLayers().size(), 40u);
    EXPECT_EQ(e.getTargetBands().size(), 41u);
    // The running estimate ends near the engine's own.
    EXPECT_GT(last, e.memoryUsage() / 2);
    EXPECT_LT(last, e.memoryUsage() * 2);
}

// Meshing the solids for their sections takes seconds on a large body: a
// Stop meanwhile cancels there, before the first section.
TEST(ContourStockLevels, StopWhileTheSolidsAreMeshedCancelsThePreparation)
{
    cam::ContourStockEngine e;
    // A curved body that needs many facets at a tolerance of 0.01, so meshing has occasion to ask
    // about a stop repeatedly. It spans Z 2 to 18, inside the blank.
    const TopoDS_Shape ball = BRepPrimAPI_MakeSphere(gp_Pnt(50, 50, 10), 8.0).Shape();
    std::size_t asked = 0;
    std::size_t sections = 0;
    // Two callbacks are passed: the progress report, which always agrees to go on, and the stop
    // query, which refuses on its third call. The cancellation can thus come only from the query,
    // and a section count of 0 shows that it came before any slicing.
    const std::string message = thrown([&] {
        e.initialize(
            blank(), ball, steps(0.5, 19.5, 0.5), 0.01,
            [&](const cam::ContourStockEngine::PreparationProgress&) { return ++sections > 0; },
            [&] { return ++asked < 3; });
    });
    EXPECT_EQ(message, "Contour stock preparation cancelled.");
    // Told once, the meshing asks no more.
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(sections, 0u);
    EXPECT_TRUE(e.getLayers().empty());
    EXPECT_TRUE(e.getTargetBands().empty());
}

TEST(ContourStockLevels, TargetSectionsAndBands)
{
    cam::ContourStockEngine e;
    // The target's top at 14.97 lies 0.03 below the level at 15, which is less than the tolerance
    // of 0.05. The single level gives the layers 0 to 15 and 15 to 20.
    e.initialize(blank(), box(10, 10, 1, 90, 90, 14.97), {15}, 0.05);
    const auto& layers = e.getLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_NEAR(areaMm2(layers[0].targetSection), 6400.0, 1e-6);
    // Growing the 80 mm square by 0.05 on each side gives 80.1 mm with rounded corners. Rounding
    // takes off (4 - pi) * 0.0025, about 0.0021 mm², which is more than the permitted error, so
    // square corners would fail here.
    EXPECT_NEAR(areaMm2(layers[0].targetOuter), 80.1 * 80.1 - (4 - M_PI) * 0.05 * 0.05, 1e-3);
    EXPECT_NEAR(areaMm2(layers[0].targetInner), 79.9 * 79.9, 1e-3);
    EXPECT_TRUE(layers[1].targetSection.empty());
    EXPECT_TRUE(layers[1].targetOuter.empty());
    // Bands at the blank's ends and at 15: below 14.95 the target, above 15.05 none.
    ASSERT_EQ(e.getTargetBands().size(), 3u);
    // Bands are looked up by their exact level. The first set is the target's section just below
    // the level, the second the one just above it.
    const auto& band = e.getTargetBands().at(15.0);
    EXPECT_NEAR(areaMm2(band.first), 6400.0, 1e-6);
    EXPECT_TRUE(band.second.empty());
}

TEST(ContourStockLevels, RefineProfileLevels)
{
    std::vector<double> levels{7.0};
    // The ranges come unsorted and 0.04 apart, which is within one spacing, so they merge into 0
    // to 2. That is 40 steps and 41 levels, appended after the 7.0 that was already there.
    cam::refineProfileLevels(levels, 0, 2, {{1.04, 2}, {0, 1}}, 0.05);
    ASSERT_EQ(levels.size(), 42u);
    EXPECT_EQ(levels[0], 7.0);
    EXPECT_EQ(levels[1], 0.0);
    EXPECT_EQ(levels.back(), 2.0);
    for (std::size_t i = 2; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i] - levels[i - 1], 0.05, 1e-9);

    // 1.06 is beyond one spacing: two ranges, each ending on its high end.
    levels.clear();
    // 0 to 1 takes 20 steps and so 21 levels. 1.06 to 2 is 0.94 long, or 18.8 spacings, which
    // rounds up to 19 steps and 20 levels.
    cam::refineProfileLevels(levels, 0, 2, {{0, 1}, {1.06, 2}}, 0.05);
    ASSERT_EQ(levels.size(), 21u + 20u);
    EXPECT_EQ(levels[20], 1.0);
    EXPECT_EQ(levels[21], 1.06);
    EXPECT_EQ(levels.back(), 2.0);

    // Clamped to the stock, empty and non-finite ranges dropped.
    levels.clear();
    // Only the first range survives, cut to 0 to 0.1. The second lies above the stock, the third
    // has no length and the last has no number to start from.
    cam::refineProfileLevels(levels, 0, 2, {{-5, 0.1}, {3, 4}, {1, 1}, {std::nan(""), 1}}, 0.05);
    EXPECT_EQ(levels, (std::vector<double>{0.0, 0.05, 0.1}));

    levels.clear();
    for (double spacing : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(thrown([&] { cam::refineProfileLevels(levels, 0, 2, {{0, 1}}, spacing); }),
                  "Invalid profile stock Z spacing.");
    // The first range needs just 26 levels, but 200 mm at 0.04 mm needs 5001. The limit holds for
    // the whole call, so not even the first range's levels may be left behind.
    EXPECT_EQ(thrown([&] { cam::refineProfileLevels(levels, 0, 300, {{0, 1}, {100, 300}}, 0.04); }),
              "Profile stock resolution requires over 4095 layers. Select a faster quality or a smaller stock range.");
    EXPECT_TRUE(levels.empty());
}

namespace {

// Layers 0..15 and 15..20.
class ContourStockCut : public ::testing::Test {
protected:
    void SetUp() override { engine.initialize(blank(), TopoDS_Shape(), {15}, 0.05); }

    std::vector<bool> changedLayers() const
    {
        // Compares the polygon lists exactly rather than by area. This works because a layer that
        // no cut changes keeps the very list it was initialised with.
        std::vector<bool> changed;
        for (const auto& layer : engine.getLayers())
            changed.push_back(layer.stock != layer.initialStock);
        return changed;
    }

    cam::ContourStockEngine engine;
};

} // namespace

TEST_F(ContourStockCut, PlungeCutsOnlyTheLayersItReaches)
{
    const cam::CutterProfile mill = flatMill();
    ASSERT_EQ(mill.stations.size(), 2u);
    // The tip stops at 15, exactly on the upper layer's bottom, so that layer is covered in full
    // and the lower one is not entered.
    EXPECT_TRUE(engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), mill));

    const clip::Paths upper = engine.stockAtZ(17);
    ASSERT_EQ(upper.size(), 2u);
    std::size_t holes = 0;
    for (const clip::Path& p : upper) {
        if (clip::Clipper::Area(p) < 0) {
            ++holes;
            EXPECT_EQ(p.size(), 158u);
        }
    }
    EXPECT_EQ(holes, 1u);
    // The hole is a polygon inscribed in the 5 mm circle: 158 corners enclose 78.519 mm², a little
    // less than the circle's 78.540, which leaves 9921.481.
    EXPECT_NEAR(areaMm2(upper), 9921.481, 0.001);
    EXPECT_EQ(engine.stockAtZ(10), engine.getLayers()[0].initialStock);
    EXPECT_EQ(changedLayers(), (std::vector<bool>{false, true}));

    // The same plunge again removes nothing more.
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), mill));
}

TEST_F(ContourStockCut, StockAtZFindsTheLayerBelowItsTop)
{
    engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), flatMill());
    // Read from the engine because the top is known to be 20 only within a rounding error, and the
    // next checks need the exact boundary.
    const double top = engine.getLayers().back().zTop;
    // A layer owns its bottom but not its top: 15 belongs to the upper layer, 14.999 to the lower
    // one, and the blank's very top to none. Heights outside the stock and NaN give an empty
    // result.
    EXPECT_EQ(engine.stockAtZ(15), engine.getLayers()[1].stock);
    EXPECT_EQ(engine.stockAtZ(14.999), engine.getLayers()[0].stock);
    EXPECT_TRUE(engine.stockAtZ(top).empty());
    EXPECT_TRUE(engine.stockAtZ(-1).empty());
    EXPECT_TRUE(engine.stockAtZ(std::nan("")).empty());
}

TEST(ContourStockWindow, LevelMovesCutTheLayersTheToolSpans)
{
    // Layers of 2 mm from 0 to 20; a 3 mm long flat mill.
    const cam::CutterProfile shortMill = flatMill(10.0, 3.0);
    // A layer is cut only if the tool, from its tip to 3 mm above, covers it from bottom to top. A
    // tip at 9 spans 9 to 12 and takes layer 10..12 but not 8..10; a tip at 8.9 ends at 11.9 and
    // takes neither. The tip may stand a tiny distance above a layer's bottom, 0.0000005 but not
    // 0.00001.
    const struct {
        const char* name;
        double z;
        std::vector<bool> cut; // layers 4 .. 7 (8..10, 10..12, 12..14, 14..16)
    } rows[] = {
        {"tip on a layer's bottom", 10.0, {false, true, false, false}},
        {"tip within the slack above it", 10.0000005, {false, true, false, false}},
        {"tip 0.00001 above it", 10.00001, {false, false, false, false}},
        {"top exactly at a layer's top", 9.0, {false, true, false, false}},
        {"top 0.1 below a layer's top", 8.9, {false, false, false, false}},
        {"tip 0.1 below a layer's bottom", 7.9, {true, false, false, false}},
    };
    for (const auto& row : rows) {
        cam::ContourStockEngine e;
        e.initialize(blank(), TopoDS_Shape(), steps(2, 18, 2), 0.05);
        ASSERT_EQ(e.getLayers().size(), 10u);
        const bool any = e.cutSegment(gp_Pnt(20, 50, row.z), gp_Pnt(80, 50, row.z), shortMill);
        std::vector<bool> cut;
        for (std::size_t i = 4; i < 8; ++i)
            cut.push_back(e.getLayers()[i].stock != e.getLayers()[i].initialStock);
        EXPECT_EQ(cut, row.cut) << row.name;
        bool expected = false;
        for (bool c : row.cut)
            expected |= c;
        // The return value must say whether some layer changed, so a move that reaches the stock
        // without covering a whole layer has to give false.
        EXPECT_EQ(any, expected) << row.name;
        for (std::size_t i : {0, 1, 2, 8, 9})
            EXPECT_EQ(e.getLayers()[i].stock, e.getLayers()[i].initialStock) << row.name << " layer " << i;
    }
}

TEST(ContourStockWindow, SlopedMovesCutOnlyWhereTheToolSpansTheLayer)
{
    // Layers of 1 mm; a ramp from Z 18 down to 12 over X 20..80.
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), steps(1, 19, 1), 0.05);
    ASSERT_TRUE(e.cutSegment(gp_Pnt(20, 50, 18), gp_Pnt(80, 50, 12), flatMill()));
    // Layer 15..16: the tip reaches its bottom at X 50, so the capsule runs
    // from 50 to 80 with a 5 mm radius.
    const clip::Paths layer15 = e.stockAtZ(15.5);
    // Samples either side of the capsule's left end at 50 - 5 = 45, and just inside its right end
    // at 80 + 5 = 85.
    EXPECT_TRUE(material(layer15, 44.9, 50));
    EXPECT_FALSE(material(layer15, 45.1, 50));
    EXPECT_FALSE(material(layer15, 84.9, 50));
    // (The polygons fall short of the round ends by about 0.02 mm².)
    EXPECT_NEAR(100 * 100 - areaMm2(layer15), 30 * 10 + M_PI * 25, 0.03);
    // Below the ramp's end nothing; at 12..13 only the circle at its end;
    // from 18 up the whole move.
    EXPECT_EQ(e.stockAtZ(11.5), e.getLayers()[11].initialStock);
    // The tip falls 0.1 mm per mm of X and reaches 12 only at X 80, so the swept shape in this
    // layer shrinks to a single circle.
    EXPECT_NEAR(100 * 100 - areaMm2(e.stockAtZ(12.5)), M_PI * 25, 0.03);
    EXPECT_NEAR(100 * 100 - areaMm2(e.stockAtZ(18.5)), 60 * 10 + M_PI * 25, 0.03);
    // Both layers lie above the ramp's start, so they see the same full sweep from equal stock and
    // must end with identical polygons, not just equal areas.
    EXPECT_EQ(e.stockAtZ(19.5), e.stockAtZ(18.5));
}

TEST(ContourStockWindow, BallRadiusFollowsTheLayer)
{
    // Layers of 0.5 mm; a 6 mm ball with its tip at Z 10.
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), steps(0.5, 19.5, 0.5), 0.05);
    const cam::CutterProfile ball = ballMill();
    ASSERT_TRUE(e.cutSegment(gp_Pnt(20, 50, 10), gp_Pnt(80, 50, 10), ball));
    // The tip's layer has radius 0 and stays; each layer above is cut with
    // the ball's radius at its bottom, the narrowest over the layer.
    EXPECT_EQ(e.stockAtZ(10.25), e.getLayers()[20].initialStock);
    // Example for k = 1: the layer 10.5 to 11 has its bottom 0.5 above the tip, where the ball's
    // radius is sqrt(9 - 2.5 * 2.5) = 1.658. The slot is then 60 * 3.317 plus a circle of 8.64,
    // about 207.6 mm². From 3 mm up the radius stays at 3.
    for (int k = 1; k <= 8; ++k) {
        const double h = 0.5 * k;
        const double r = ball.radiusAt(h);
        // Checks the profile against the sphere formula first, so that the area check below does
        // not rest on radiusAt() alone.
        EXPECT_NEAR(r, h < 3 ? std::sqrt(9 - (3 - h) * (3 - h)) : 3.0, 0.005);
        const double removed = 100 * 100 - areaMm2(e.stockAtZ(10.25 + h));
        EXPECT_NEAR(removed, 60 * 2 * r + M_PI * r * r, 0.03) << "layer " << h;
    }
    EXPECT_EQ(e.stockAtZ(9.75), e.getLayers()[19].initialStock);
}

TEST(ContourStockWindow, BallPlungeTakesTheRadiusAtItsLowestTip)
{
    // Straight down to Z 10: each layer above the tip is holed with the
    // ball's radius at that layer's bottom over the lowest tip position.
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), steps(0.5, 19.5, 0.5), 0.05);
    const cam::CutterProfile ball = ballMill();
    ASSERT_TRUE(e.cutSegment(gp_Pnt(50, 50, 30), gp_Pnt(50, 50, 10), ball));
    EXPECT_EQ(e.stockAtZ(10.25), e.getLayers()[20].initialStock);
    // The heights take in both the ball, below 3 mm, and the straight flute above it; 9.5 reaches
    // the top layer, 19.5 to 20.
    for (double h : {0.5, 1.0, 2.5, 4.0, 9.5}) {
        const double r = ball.radiusAt(h);
        EXPECT_NEAR(100 * 100 - areaMm2(e.stockAtZ(10.25 + h)), M_PI * r * r, 0.02) << h;
    }
    // Sloped by a hair, the same move is cut in 0.05 mm steps with the
    // narrowest radius of each step's window: a smaller hole, not none.
    cam::ContourStockEngine sloped;
    sloped.initialize(blank(), TopoDS_Shape(), steps(0.5, 19.5, 0.5), 0.05);
    ASSERT_TRUE(sloped.cutSegment(gp_Pnt(50, 50, 30), gp_Pnt(50.0001, 50, 10), ball));
    // The lower bound comes from the last 0.05 mm step, whose tip runs from 10.05 to 10. Over the
    // layer's bottom at 10.5 its narrowest height is 0.45, a radius of 1.580 instead of 1.658, so
    // the hole has about 7.85 mm² instead of 8.64.
    const double r = ball.radiusAt(0.5);
    const double removed = 100 * 100 - areaMm2(sloped.stockAtZ(10.75));
    EXPECT_LT(removed, M_PI * r * r);
    EXPECT_GT(removed, M_PI * ball.radiusAt(0.45) * ball.radiusAt(0.45) - 0.05);
}

TEST(ContourStockWindow, PlungeCircles)
{
    // A plunge leaves one circle of 71, 24 or 2048 vertices.
    const struct {
        double radius;
        std::size_t vertices;
    } rows[] = {{1.0, 71}, {0.1, 24}, {1000.0, 2048}};
    // The corner count grows with the square root of the radius: 71 at 1 mm here and 158 at 5 mm
    // in the plunge test, both with chords within 0.001 mm of the circle. At 1000 mm, 2048 corners
    // leave about 0.0012 mm, so there the count gives way no further.
    for (const auto& row : rows) {
        cam::ContourStockEngine e;
        e.initialize(box(0, 0, 0, 3000, 3000, 10), TopoDS_Shape(), {}, 0.05);
        ASSERT_TRUE(e.cutSegment(gp_Pnt(1500, 1500, 20), gp_Pnt(1500, 1500, -1), row.radius));
        const clip::Paths stock = e.stockAtZ(5);
        ASSERT_EQ(stock.size(), 2u);
        // The order of outer contour and hole is not relied on; the hole is the one with negative
        // area.
        const clip::Path& hole = clip::Clipper::Area(stock[0]) < 0 ? stock[0] : stock[1];
        EXPECT_EQ(hole.size(), row.vertices) << row.radius;
    }
}

TEST(ContourStockWindow, MovesThatMissTheStock)
{
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), {15}, 0.05);
    // Meshing fills the layers' caches, so caches still present after the misses show that a miss
    // neither changes the stock nor drops a cache.
    const cam::ContourStockFrame before = e.mesh();
    // Inside the stock and far from its edges: the start point decides.
    ASSERT_TRUE(e.cutSegment(gp_Pnt(40, 50, 15), gp_Pnt(60, 50, 15), 1.0));
    e.mesh();
    // The lambda is called on the spot and copies the polygons, since references to the engine's
    // layers would follow later changes and compare equal to themselves.
    const auto stocks = [&] {
        std::vector<clip::Paths> s;
        for (const auto& l : e.getLayers())
            s.push_back(l.stock);
        return s;
    }();
    // Farther than the radius (plus 0.000001) from every edge.
    EXPECT_FALSE(e.cutSegment(gp_Pnt(-20, -20, 5), gp_Pnt(120, -20, 5), 19.99));
    // The mill's radius is 6 and the edge is at X 100, so the gap of 6.000002 is just beyond the
    // reach of 6.000001. At 105.999 the mill overlaps the edge by 0.001 mm, which must count as a
    // cut.
    EXPECT_FALSE(e.cutSegment(gp_Pnt(106.000002, 50, 5), gp_Pnt(106.000002, 60, 5), flatMill(12.0)));
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        EXPECT_EQ(e.getLayers()[i].stock, stocks[i]);
        EXPECT_TRUE(e.getLayers()[i].meshCache);
    }
    // Just within reach: a sliver goes.
    EXPECT_TRUE(e.cutSegment(gp_Pnt(105.999, 50, 5), gp_Pnt(105.999, 60, 5), flatMill(12.0)));
}

TEST_F(ContourStockCut, BadCutsThrowAndKeepTheStock)
{
    cam::CutterProfile empty;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A null profile stands for the ordinary flat mill. In the last row the move of 5000.01 mm in
    // Z would need 100000.2 steps of 0.05 mm, just over the limit of 100000.
    const struct {
        const char* name;
        gp_Pnt from, to;
        const cam::CutterProfile* profile;
        const char* message;
    } rows[] = {
        {"no stations", gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 10), &empty, "Missing cutter profile"},
        {"not a number", gp_Pnt(nan, 50, 25), gp_Pnt(50, 50, 10), nullptr, "Non-finite cutter motion"},
        {"infinite", gp_Pnt(50, 50, 25), gp_Pnt(50, 50, -inf), nullptr, "Non-finite cutter motion"},
        {"too long in Z", gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 25 - 5000.01), nullptr,
         "Cutter motion exceeds axial subdivision limit"},
    };
    const cam::CutterProfile mill = flatMill();
    engine.cutSegment(gp_Pnt(20, 20, 25), gp_Pnt(20, 20, 17), mill);
    const clip::Paths cut = engine.getLayers()[1].stock;
    for (const auto& row : rows) {
        EXPECT_EQ(thrown([&] { engine.cutSegment(row.from, row.to, row.profile ? *row.profile : mill); }),
                  row.message)
            << row.name;
        // The batch call must refuse the same input with the same message and leave both layers as
        // they were.
        EXPECT_EQ(thrown([&] { engine.cutSegmentsBatch({{row.from, row.to}}, row.profile ? *row.profile : mill); }),
                  row.message)
            << row.name;
        EXPECT_EQ(engine.getLayers()[1].stock, cut) << row.name;
        EXPECT_EQ(engine.getLayers()[0].stock, engine.getLayers()[0].initialStock) << row.name;
    }
    // Exactly 100000 steps of 0.05 mm still cut.
    EXPECT_TRUE(engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 25 - 5000), mill));

    // The plain cylinder: a bad radius cuts nothing, bad motion throws.
    for (double r : {0.0, -1.0, nan, inf})
        EXPECT_FALSE(engine.cutSegment(gp_Pnt(80, 80, 25), gp_Pnt(80, 80, 0), r)) << r;
    EXPECT_EQ(thrown([&] { engine.cutSegment(gp_Pnt(80, 80, nan), gp_Pnt(80, 80, 0), 2.0); }),
              "Non-finite cutter motion");
}

TEST_F(ContourStockCut, FailedSubtractionKeepsTheLayer)
{
    // A circle beyond the polygon library's range: the subtraction fails,
    // which must not read as "nothing left".
    const clip::Paths before = engine.getLayers()[1].stock;
    engine.mesh();
    // 5e12 mm becomes 5e18 units, which still fits a 64-bit integer but exceeds Clipper's
    // coordinate limit of about 4.6e18.
    EXPECT_EQ(thrown([&] { engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), 5e12); }),
              "Stock polygon subtraction failed.");
    EXPECT_EQ(engine.getLayers()[1].stock, before);
    // Checks the area as well, so that the comparison above cannot pass with two empty lists.
    EXPECT_NEAR(areaMm2(engine.getLayers()[1].stock), 10000.0, 1e-6);
}

TEST(ContourStockReuse, LayersWithOtherStockGetTheirOwnDifference)
{
    // Five layers of 2 mm from 10 to 20; a pocket cut only into the middle
    // one, then one long cut through all: the layers around it must not take
    // the middle layer's result, nor it theirs.
    for (bool batch : {false, true}) {
        cam::ContourStockEngine e;
        e.initialize(blank(), TopoDS_Shape(), steps(10, 18, 2), 0.05);
        ASSERT_EQ(e.getLayers().size(), 6u);
        // The mill is 2 mm long with its tip at 14, so it covers exactly the layer 14 to 16, index
        // 3, and leaves its five neighbours with their initial stock.
        ASSERT_TRUE(e.cutSegment(gp_Pnt(30, 30, 14), gp_Pnt(70, 30, 14), flatMill(10.0, 2.0)));
        ASSERT_EQ(e.stockAtZ(15) == e.getLayers()[3].initialStock, false);

        const std::pair<gp_Pnt, gp_Pnt> move(gp_Pnt(30, 70, -1), gp_Pnt(70, 70, -1));
        // Both entry points are tried, since equal layers must not be confused with different ones
        // in a single cut or in a batch.
        if (batch)
            ASSERT_TRUE(e.cutSegmentsBatch({move}, flatMill()));
        else
            ASSERT_TRUE(e.cutSegment(move.first, move.second, flatMill()));
        // A 40 mm slot of 10 mm width with round ends, about 478.5 mm². The pocket at Y 30 has the
        // same size and does not touch the one at Y 70, so the middle layer loses twice that.
        const double slot = 40 * 10 + M_PI * 25;
        EXPECT_NEAR(areaMm2(e.stockAtZ(5)), 10000 - slot, 0.03) << batch;
        EXPECT_NEAR(areaMm2(e.stockAtZ(13)), 10000 - slot, 0.03) << batch;
        EXPECT_NEAR(areaMm2(e.stockAtZ(15)), 10000 - 2 * slot, 0.06) << batch;
        EXPECT_NEAR(areaMm2(e.stockAtZ(17)), 10000 - slot, 0.03) << batch;
        EXPECT_EQ(e.stockAtZ(13), e.stockAtZ(17)) << batch;
        EXPECT_EQ(e.stockAtZ(5), e.stockAtZ(19)) << batch;
    }
}

TEST(ContourStockReuse, BatchMatchesSingleCuts)
{
    std::vector<std::pair<gp_Pnt, gp_Pnt>> moves;
    // Each pass is level at 12 + i and is followed by a 10 mm step in Y that climbs 1 mm, so the
    // batch mixes level and sloped moves.
    for (int i = 0; i < 6; ++i) {
        const double y = 20 + 10 * i;
        moves.push_back({gp_Pnt(10, y, 12 + i), gp_Pnt(90, y, 12 + i)});
        moves.push_back({gp_Pnt(90, y, 12 + i), gp_Pnt(90, y + 10, 13 + i)});
    }
    cam::ContourStockEngine single, batch;
    single.initialize(blank(), TopoDS_Shape(), steps(0.5, 19.5, 0.5), 0.05);
    // Copied after the preparation, so both engines start from the same layers and differ only in
    // how the moves are handed over.
    batch = single;
    for (const auto& m : moves)
        single.cutSegment(m.first, m.second, ballMill());
    EXPECT_TRUE(batch.cutSegmentsBatch(moves, ballMill()));
    for (std::size_t i = 0; i < single.getLayers().size(); ++i) {
        const double a = areaMm2(single.getLayers()[i].stock);
        // Areas are compared rather than polygon lists, so the two ways may differ in their
        // vertices. Whether a layer was touched at all must still agree exactly.
        EXPECT_NEAR(areaMm2(batch.getLayers()[i].stock), a, 0.01) << i;
        EXPECT_EQ(batch.getLayers()[i].stock == batch.getLayers()[i].initialStock,
                  single.getLayers()[i].stock == single.getLayers()[i].initialStock)
            << i;
    }
    EXPECT_FALSE(batch.cutSegmentsBatch({}, ballMill()));
}

TEST(ContourStockCache, CutsDropTheCachesOfTheLayerAndItsNeighbours)
{
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), steps(2, 18, 2), 0.05);
    e.mesh();
    // Taken while the caches are full, so that dropping them in the original can be seen not to
    // reach the copy.
    const cam::ContourStockEngine copy = e;
    // Layer 5 (10..12) only.
    ASSERT_TRUE(e.cutSegment(gp_Pnt(20, 50, 10), gp_Pnt(80, 50, 10), flatMill(10.0, 2.0)));
    std::vector<bool> cached;
    for (const auto& l : e.getLayers())
        cached.push_back(bool(l.meshCache));
    // Layer 5 is cut, and the caches of 4, 5 and 6 go. The neighbours' polygons are unchanged, but
    // their cached triangles must not be reused.
    EXPECT_EQ(cached, (std::vector<bool>{true, true, true, true, false, false, false, true, true, true}));
    // The copy shares the untouched lists and keeps its own.
    EXPECT_EQ(copy.getLayers()[0].meshCache, e.getLayers()[0].meshCache);
    EXPECT_TRUE(copy.getLayers()[5].meshCache);
    e.invalidateMesh(0);
    EXPECT_FALSE(e.getLayers()[0].meshCache);
    EXPECT_FALSE(e.getLayers()[1].meshCache);
    EXPECT_TRUE(e.getLayers()[2].meshCache);
    // At the ends there is just one neighbour: 0 drops 0 and 1, 9 drops 8 and 9. An index past the
    // last layer must be harmless.
    e.invalidateMesh(9);
    e.invalidateMesh(42);
    EXPECT_FALSE(e.getLayers()[8].meshCache);
    e.clearMeshCache();
    for (const auto& l : e.getLayers())
        EXPECT_FALSE(l.meshCache);
}

TEST(ContourStockCache, MemoryUsageCountsLayersCachesAndBands)
{
    cam::ContourStockEngine e;
    EXPECT_GE(e.memoryUsage(), sizeof(cam::ContourStockEngine));
    e.initialize(blank(), box(10, 10, 1, 90, 90, 15), steps(0.5, 19.5, 0.5), 0.05);
    const std::size_t plain = e.memoryUsage();
    // A lower bound: 40 layers with at least the four corners of the square blank in each.
    EXPECT_GE(plain, 40 * (sizeof(cam::ContourStockEngine::Layer) + 4 * sizeof(clip::IntPoint)));
    const cam::ContourStockFrame frame = e.mesh();
    std::size_t cached = 0;
    // The frame keeps its triangles in separately held runs; their summed size is the least by
    // which the engine's usage must grow once it has meshed.
    for (const auto& run : frame->triangles.runs())
        cached += run->bytes();
    EXPECT_GT(cached, frame->triangles.size() * 16);
    EXPECT_GE(e.memoryUsage(), plain + cached);
}

namespace {

// A 6 mm ball raster of 200 moves over the box, stepping down as it goes.
std::vector<std::pair<gp_Pnt, gp_Pnt>> raster()
{
    std::vector<std::pair<gp_Pnt, gp_Pnt>> moves;
    gp_Pnt at(5, 5, 19);
    // Nine moves along X and one step over make ten a line, so 200 moves fill 20 lines. Odd lines
    // run back, each line lies 0.7 mm lower, and the sine term tilts the moves slightly so that
    // they are not level.
    for (int line = 0; moves.size() < 200; ++line) {
        const double z = 19 - 0.7 * line;
        for (int k = 1; k <= 9 && moves.size() < 200; ++k) {
            const double x = line % 2 == 0 ? 5 + 10 * k : 95 - 10 * k;
            const gp_Pnt next(x, 5 + 4.5 * line, z + 0.3 * std::sin(k));
            moves.push_back({at, next});
            at = next;
        }
        const gp_Pnt step(at.X(), at.Y() + 4.5, z - 0.7);
        moves.push_back({at, step});
        at = step;
    }
    moves.resize(200);
    return moves;
}

std::map<int, double> classAreas(const cam::ContourStockFrame& frame)
{
    std::map<int, double> areas;
    // Sums the triangle areas by state, as half the length of the cross product of two edges. This
    // lets two meshes be compared without depending on the order of their triangles.
    for (const auto& t : frame->triangles)
        areas[int(t.state)] += 0.5 * gp_Vec(t.vertices[0], t.vertices[1]).Crossed(gp_Vec(t.vertices[0], t.vertices[2])).Magnitude();
    return areas;
}

} // namespace

TEST(ContourStockPool, PoolCutEqualsSerialCut)
{
    const auto moves = raster();
    const TopoDS_Shape target = box(0, 0, 0, 100, 100, 12);
    cam::ContourStockEngine serial, pooled;
    serial.initialize(blank(), target, steps(20.0 / 30, 19.5, 20.0 / 30), 0.05);
    ASSERT_EQ(serial.getLayers().size(), 30u);
    pooled = serial;
    {
        // Each guard has its own block, so the first is gone before the second sets its count;
        // otherwise a late destructor would switch the pool back to automatic.
        WorkerOverride one(1);
        for (const auto& m : moves)
            serial.cutSegment(m.first, m.second, ballMill());
    }
    {
        WorkerOverride four(4);
        for (const auto& m : moves)
            pooled.cutSegment(m.first, m.second, ballMill());
    }
    int changed = 0;
    for (std::size_t i = 0; i < serial.getLayers().size(); ++i) {
        // The lists must match exactly: the layers are independent, so the thread that cuts one
        // may not influence its polygons.
        EXPECT_EQ(pooled.getLayers()[i].stock, serial.getLayers()[i].stock) << "layer " << i;
        changed += serial.getLayers()[i].stock != serial.getLayers()[i].initialStock;
    }
    // Guards against an empty success, in which both engines agree because hardly anything was
    // cut.
    EXPECT_GT(changed, 10);
    const auto a = classAreas(serial.mesh());
    const auto b = classAreas(pooled.mesh());
    // Must hold before the loop, because at() throws for a state that the other mesh lacks.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [state, area] : a)
        EXPECT_NEAR(b.at(state), area, 1e-9) << state;
}

TEST(ContourStockPool, PoolFailureIsRethrownAfterTheJoin)
{
    // Above 0.6 mm the cutter is far beyond the polygon range, so every
    // layer but the two lowest fails its subtraction on its own thread.
    const cam::CutterProfile wide = cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 0},
                    {"diameter", 1.8e13},
                    {"fluteLength", 25.0},
                    {"overallLength", 60.0},
                    {"cuttingProfile", QJsonArray{QJsonObject{{"z", 0.0}, {"radius", 1.0}},
                                                  QJsonObject{{"z", 0.6}, {"radius", 1.0}},
                                                  QJsonObject{{"z", 0.61}, {"radius", 9e12}},
                                                  QJsonObject{{"z", 25.0}, {"radius", 9e12}}}}});
    WorkerOverride four(4);
    cam::ContourStockEngine e;
    e.initialize(blank(), TopoDS_Shape(), steps(0.5, 19.5, 0.5), 0.05);
    e.mesh();
    // With the lowest tip at -0.01, layer 0.5 to 1 starts 0.51 above it, where the radius is still
    // 1. The next layer starts at 1.01, where the radius is 9e12 mm, or 9e18 units, and the
    // subtraction fails.
    EXPECT_EQ(thrown([&] { e.cutSegment(gp_Pnt(50, 50, 0), gp_Pnt(50, 50, -0.01), wide); }),
              "Stock polygon subtraction failed.");
    // The runnables of the two lowest layers finished them before failing
    // on layers 4 and 5; the caller dropped the caches round them.
    const auto& layers = e.getLayers();
    // The two finished layers keep their cut, a circle of 1 mm radius or pi mm². A failed cut on
    // the pool is therefore not undone in layers that succeeded.
    EXPECT_NEAR(areaMm2(layers[0].stock), 10000.0 - M_PI, 0.01);
    EXPECT_NEAR(areaMm2(layers[1].stock), 10000.0 - M_PI, 0.01);
    // Layer 2 was not cut but borders on layer 1, which was, so its cache has to go. Layer 3
    // borders on no changed layer and keeps its own.
    EXPECT_FALSE(layers[2].meshCache);
    EXPECT_TRUE(layers[3].meshCache);
    for (std::size_t i = 2; i < layers.size(); ++i)
        EXPECT_EQ(layers[i].stock, layers[i].initialStock) << i;
    // The pool is still usable.
    EXPECT_TRUE(e.cutSegment(gp_Pnt(20, 50, 5), gp_Pnt(80, 50, 5), ballMill()));
}

TEST(ContourStockPool, WorkerCount)
{
    {
        WorkerOverride forced(3);
        EXPECT_EQ(cam::ContourStockEngine::workerCount(), 3);
    }
    {
        WorkerOverride many(64);
        // A forced count is capped at 8 as well.
        EXPECT_EQ(cam::ContourStockEngine::workerCount(), 8);
    }
    // Without an override one thread is left free, within 1 to 8: an ideal count of 4 gives 3, and
    // a count of 1 still gives 1.
    EXPECT_EQ(cam::ContourStockEngine::workerCount(), std::min(8, std::max(1, QThread::idealThreadCount() - 1)));
}

namespace {

// Restores the default tile size whatever a test did.
struct TileOverride {
    // As with the worker count, 0 means the default, which the destructor sets again.
    explicit TileOverride(double mm) { cam::ContourStockEngine::setTileSizeOverride(mm); }
    ~TileOverride() { cam::ContourStockEngine::setTileSizeOverride(0); }
};

// A finishing zigzag of a 3 mm ball: 20 passes 0.4 mm apart of 100 moves of
// 0.25 mm at tip height 4 over a 30 x 30 x 5 block, with the stepovers.
std::vector<std::pair<gp_Pnt, gp_Pnt>> finishingZigzag()
{
    std::vector<std::pair<gp_Pnt, gp_Pnt>> moves;
    gp_Pnt at(2, 2, 8);
    const gp_Pnt plunge(2, 2, 4);
    moves.push_back({at, plunge});
    at = plunge;
    // Yields 1 plunge, 20 * 100 moves and 19 stepovers, 2020 in all, with X between 2 and 27 and Y
    // from 2 to 9.6. Each move starts where the one before ended.
    for (int k = 0; k < 20; ++k) {
        if (k > 0) {
            const gp_Pnt step(at.X(), 2 + 0.4 * k, 4);
            moves.push_back({at, step});
            at = step;
        }
        for (int i = 1; i <= 100; ++i) {
            const gp_Pnt next(k % 2 == 0 ? 2 + 0.25 * i : 27 - 0.25 * i, at.Y(), 4);
            moves.push_back({at, next});
            at = next;
        }
    }
    return moves;
}

} // namespace

// Cut whole and one move at a time, as the engine always did, and cut in
// small tiles and batched runs: every layer keeps the same area, and the
// surface of the tiled stock stays closed.
TEST(ContourStockTiles, TiledBatchesGiveTheWholeLayerResult)
{
    // Serves the reference cuts. Each row below sets its own count, and its guard goes back to
    // automatic, not to 1, when the row ends.
    WorkerOverride one(1);
    const auto moves = finishingZigzag();
    std::vector<double> levels = steps(0.5, 3.5, 0.5);
    // Layers of 0.1 mm from the tip height of 4 up, where the ball's radius changes fastest with
    // height. The level at 5 coincides with the block's top and adds no layer.
    for (double z : steps(4.0, 5.0, 0.1))
        levels.push_back(z);
    const TopoDS_Shape block = box(0, 0, 0, 30, 30, 5);
    const cam::CutterProfile ball = ballMill(3.0);

    cam::ContourStockEngine whole;
    {
        // A tile far larger than the 30 mm block leaves each layer in one piece. The block ends
        // before the tiled engines are built, since the override applies to them too.
        TileOverride untiled(1e6);
        whole.initialize(block, TopoDS_Shape(), levels, 0.05);
        for (const auto& m : moves)
            whole.cutSegment(m.first, m.second, ball);
    }
    const struct {
        const char* name;
        std::size_t batch; // 0: one move per call
        int workers;
    } rows[] = {{"single moves", 0, 1}, {"batches of 500", 500, 1}, {"one batch on the pool", moves.size(), 4}};
    for (const auto& row : rows) {
        TileOverride small(4.0);
        WorkerOverride workers(row.workers);
        cam::ContourStockEngine tiled;
        tiled.initialize(block, TopoDS_Shape(), levels, 0.05);
        if (row.batch == 0) {
            for (const auto& m : moves)
                tiled.cutSegment(m.first, m.second, ball);
        } else {
            // Runs of 500 leave a last one of 20 moves, so the end is limited to the list's size.
            // The row for the pool passes the whole list at once.
            for (std::size_t i = 0; i < moves.size(); i += row.batch)
                tiled.cutSegmentsBatch({moves.begin() + i, moves.begin() + std::min(moves.size(), i + row.batch)},
                                       ball);
        }
        ASSERT_EQ(tiled.getLayers().size(), whole.getLayers().size());
        int cut = 0;
        for (std::size_t i = 0; i < whole.getLayers().size(); ++i) {
            const double expected = areaMm2(whole.getLayers()[i].stock);
            // The tolerance is relative, one millionth of the layer's area. Tile borders may add
            // vertices, so the polygon lists themselves are not compared.
            EXPECT_NEAR(areaMm2(tiled.getLayers()[i].stock), expected, 1e-6 * expected) << row.name << " " << i;
            cut += whole.getLayers()[i].stock != whole.getLayers()[i].initialStock;
        }
        // The layer 4.0 to 4.1 starts at the tip, where the radius is 0, and stays whole. That
        // leaves nine thin layers up to 5 to be cut.
        EXPECT_GE(cut, 8) << row.name;

        const cam::ContourStockFrame frame = tiled.mesh();
        gp_Vec sum(0, 0, 0);
        double up = 0, down = 0;
        for (const auto& tri : frame->triangles) {
            const gp_Vec n =
                gp_Vec(tri.vertices[0], tri.vertices[1]).Crossed(gp_Vec(tri.vertices[0], tri.vertices[2])) / 2;
            sum += n;
            // Horizontal faces have a normal along Z and vertical walls have none, so 0.5
            // separates them clearly.
            if (tri.normal.Z() > 0.5)
                up += n.Magnitude();
            else if (tri.normal.Z() < -0.5)
                down += n.Magnitude();
        }
        // The cuts only widen upwards and never go through, so seen from above or from below the
        // faces add up to the 30 * 30 footprint. A lost or doubled face at a tile border would
        // change one of the sums.
        EXPECT_NEAR(up, 900.0, 1e-4) << row.name;
        EXPECT_NEAR(down, 900.0, 1e-4) << row.name;
        // The area vectors of a closed surface cancel out, walls included, so a remainder would
        // point to a hole or a wrongly turned triangle.
        EXPECT_LT(sum.Magnitude(), 1e-4) << row.name;
    }
}
