/*
 * Checks the solid cutting engine by volume: a test gives an operation a hand-written toolpath,
 * hands it with a block of stock to a static cut function, and compares the material gone with a
 * figure from plane geometry. The functions replace the stock passed to them, so cuts add up until
 * a test calls SetUp again for a fresh block. A refusal shows as a false return and a stock that
 * is still the same shape object. Operations name their tool by id, which is looked up in a shared
 * library that TearDown clears.
 */
#include "simulation/solidcutengine.h"

#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>

#include <cmath>
#include <memory>

#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"

namespace {

double volume(const TopoDS_Shape& s)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(s, props);
    return props.Mass();
}

cam::ToolpathMove rapid(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = true;
    return m;
}

cam::ToolpathMove feed(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

// The position is where the arc ends; it starts at the position of the move before it. The centre
// is absolute, not an offset from the start.
cam::ToolpathMove arc(double x, double y, double z, double cx, double cy, bool cw)
{
    cam::ToolpathMove m = feed(x, y, z);
    m.isArc = true;
    m.isCW = cw;
    m.center = geom::Point(cx, cy, z);
    return m;
}

geom::GeometryChain square(double x0, double y0, double x1, double y1)
{
    const geom::Point a(x0, y0, 0), b(x1, y0, 0), c(x1, y1, 0), d(x0, y1, 0);
    geom::GeometryChain chain;
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
        chain.elements.push_back({geom::Line(p, q), false});
    chain.isClosed = true;
    return chain;
}

// The explorer walks from edge to connected edge and stops at a gap, so this counts edges joined
// in one run, not edges merely stored in the wire.
int edgeCount(const TopoDS_Wire& w)
{
    int n = 0;
    for (BRepTools_WireExplorer it(w); it.More(); it.Next())
        ++n;
    return n;
}

// A 100 x 100 x 20 block (Z 0..20), cut from top 20 to depth 15.
class SolidCut : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    }

    // Tests also call this midway to get an uncut block. Update only widens a box, so repeating
    // the same bounds leaves box unchanged, and tools registered earlier in the test stay
    // available.
    void SetUp() override
    {
        stock = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 20)).Shape();
        box.Update(0, 0, 0, 100, 100, 20);
    }

    void TearDown() override { cam::ToolLibrary::instance().clearActiveTools(); }

    // A registered end mill of this diameter, by id.
    QString endMill(double diameter)
    {
        auto tool = std::make_shared<cam::EndMill>();
        tool->id = QStringLiteral("mill-%1").arg(diameter);
        tool->diameter = diameter;
        cam::ToolLibrary::instance().registerActiveTool(tool);
        return tool->id;
    }

    double removed() const { return 200000.0 - volume(stock); }

    TopoDS_Shape stock;
    Bnd_Box box;
};

} // namespace

TEST_F(SolidCut, RefusesWithoutRoomOrInput)
{
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->toolpath = {rapid(20, 50, 25), feed(20, 50, 15), feed(80, 50, 15)};
    const TopoDS_Shape before = stock;
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, 15, 15, box));
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, 15, 14.9995, box));
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, nullptr, 20, 15, box));
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, 20, 15, Bnd_Box()));
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, std::nan(""), 15, box));
    TopoDS_Shape none;
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(none, contour, 20, 15, box));
    // IsSame compares the underlying shape object and its location, not the geometry. A rebuilt
    // block would fail here even with its volume still at 200000.
    EXPECT_TRUE(stock.IsSame(before));

    // Types without a model: no cut.
    for (const std::shared_ptr<cam::Operation>& op :
         std::vector<std::shared_ptr<cam::Operation>>{std::make_shared<cam::ThreadOperation>(),
                                                      std::make_shared<cam::EngravingOperation>()}) {
        op->toolpath = contour->toolpath;
        EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, op, 20, 15, box));
    }
    EXPECT_TRUE(stock.IsSame(before));

    // Only rapids, only moves above the solid, only moves far below depth.
    const std::vector<cam::Toolpath> nothing{
        {rapid(20, 50, 15), rapid(80, 50, 15)},
        {feed(20, 50, 21), feed(80, 50, 21)},
        {feed(20, 50, 14.7), feed(80, 50, 14.7)},
    };
    for (const cam::Toolpath& path : nothing) {
        contour->toolpath = path;
        // The solid would span Z 15 to 21, as 21 - 6 = 15, and -1 asks for the whole path.
        EXPECT_TRUE(cam::SolidCutEngine::buildSweptToolpathSolid(contour, 21, 6, 15, -1).IsNull());
        EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, 20, 15, box));
    }
    EXPECT_TRUE(stock.IsSame(before));
}

TEST_F(SolidCut, FacingRemovesTheWholeLayer)
{
    auto facing = std::make_shared<cam::FacingOperation>();
    // One feed point without a tool is enough, because the layer is cut over the whole box and not
    // along the path: 100 * 100 * 5 = 50000 mm³ goes.
    facing->toolpath = {feed(50, 50, 15)};
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, facing, 20, 15, box));
    EXPECT_NEAR(volume(stock), 150000.0, 1e-6);
}

TEST_F(SolidCut, ContourSweepsTheOffsetPath)
{
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->toolId = endMill(10);
    contour->toolpath = {rapid(20, 50, 25), feed(20, 50, 15), feed(80, 50, 15), rapid(80, 50, 25)};
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, contour, 20, 15, box));
    // A slot 60 mm long and 10 mm wide with true round ends has 600 + 25π = 678.54 mm², or 3392.7
    // mm³. The expected figure is lower because the ends are polygons inside the circle, and the
    // tolerance of about 3.4 tells the two apart.
    EXPECT_NEAR(removed(), 3388.4, 3388.4 * 1e-3); // 677.67 mm² over 5 mm
}

TEST_F(SolidCut, ArcEndingAtItsStartCutsTheWholeRing)
{
    // 6 mm cutter on a 10 mm circle about (30, 50): the ring from 7 to 13.
    for (const bool cw : {false, true}) {
        SetUp();
        auto contour = std::make_shared<cam::ContourOperation>();
        contour->toolId = endMill(6);
        // The arc ends where the plunge left the cutter, so its start and end angles agree. Taken
        // as a sweep of zero it would cut only the plunge disc, 9π * 5 = 141 mm³; a full turn cuts
        // π(13² - 7²) * 5 = 1885.
        contour->toolpath = {rapid(20, 50, 25), feed(20, 50, 15), arc(20, 50, 15, 30, 50, cw), rapid(20, 50, 25)};
        EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, contour, 20, 15, box));
        EXPECT_NEAR(removed(), 1884.7, 1884.7 * 2e-3) << (cw ? "clockwise" : "counter-clockwise");
    }

    // A half turn stays a half turn.
    SetUp();
    auto half = std::make_shared<cam::ContourOperation>();
    half->toolId = endMill(6);
    half->toolpath = {feed(20, 50, 15), arc(40, 50, 15, 30, 50, false)};
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, half, 20, 15, box));
    // Half the ring is 188.5 mm² and the two half discs at its ends add 28.3, so about 1084 mm³
    // over 5 mm. A full turn would give 1885.
    EXPECT_NEAR(removed(), (0.5 * M_PI * (169.0 - 49.0) + M_PI * 9.0) * 5.0, 5.0);
}

TEST_F(SolidCut, NonFiniteMovesCutNothing)
{
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->toolId = endMill(10);
    contour->toolpath = {feed(20, 50, 15), feed(80, 50, 15), feed(80, std::nan(""), 15)};
    const TopoDS_Shape before = stock;
    // The first two moves are finite, yet the NaN in the third voids the whole sweep; the moves
    // before it are not cut on their own.
    EXPECT_TRUE(cam::SolidCutEngine::buildSweptToolpathSolid(contour, 21, 6, 15, -1).IsNull());
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, 20, 15, box));
    contour->toolpath = {feed(20, 50, 15), arc(40, 50, 15, INFINITY, 50, false)};
    EXPECT_FALSE(cam::SolidCutEngine::cutOperationStep(stock, contour, 20, 15, box));
    EXPECT_TRUE(stock.IsSame(before));

    // Moves past the last index are not looked at.
    contour->toolpath = {feed(20, 50, 15), feed(80, 50, 15), feed(80, std::nan(""), 15)};
    EXPECT_FALSE(cam::SolidCutEngine::buildSweptToolpathSolid(contour, 21, 6, 15, 1).IsNull());

    auto drill = std::make_shared<cam::DrillOperation>();
    drill->toolpath = {rapid(50, 50, 25), feed(std::nan(""), 50, 15), feed(50, 50, INFINITY)};
    // Unlike the contour above, the drill operation returns true although its bad points are
    // passed over and no hole is made. A true result here is no sign that material went.
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, drill, 20, 15, box));
    EXPECT_NEAR(volume(stock), 200000.0, 1e-6);
    EXPECT_FALSE(cam::SolidCutEngine::cutDrillStep(stock, 50, 50, 20, std::nan(""), 6, 118));
    EXPECT_FALSE(cam::SolidCutEngine::cutDrillStep(stock, 50, 50, 20, 15, INFINITY, 118));
    EXPECT_TRUE(stock.IsSame(before));
}

TEST_F(SolidCut, DrillingCutsOnePointedHolePerHole)
{
    auto drill = std::make_shared<cam::DrillOperation>();
    drill->toolId = QStringLiteral("not in the library");
    drill->toolpath = {rapid(50, 50, 25), feed(50, 50, 15), rapid(50, 50, 25), rapid(50.5, 50, 25),
                       feed(50.5, 50, 15), rapid(50.5, 50, 25)};
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, drill, 20, 15, box));
    // The full diameter goes down to Z 15 and the tip lies below it: 9π * 5 = 141.4 mm³ plus a
    // cone 3 / tan(59°) = 1.80 mm high, 17.0 mm³. The second point, 0.5 mm away, adds nothing;
    // another overlapping hole would exceed the tolerance.
    EXPECT_NEAR(removed(), 158.4, 0.1); // 6 mm, 118° tip

    // A drill of 180° is flat-bottomed.
    SetUp();
    auto tool = std::make_shared<cam::Drill>();
    tool->id = QStringLiteral("flat drill");
    tool->diameter = 8.0;
    tool->tipAngle = 180.0;
    cam::ToolLibrary::instance().registerActiveTool(tool);
    drill->toolId = tool->id;
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, drill, 20, 15, box));
    EXPECT_NEAR(removed(), M_PI * 16.0 * 5.0, 0.01);
}

TEST_F(SolidCut, PocketWithoutToolpathIsCutFromItsChains)
{
    auto pocket = std::make_shared<cam::PocketOperation>();
    // The inner square is kept as an island, so 60² - 20² = 3200 mm² goes. Corners stay sharp on
    // this route: the tolerance of 1e-3 leaves no room for a cutter radius.
    pocket->chains = {square(20, 20, 80, 80), square(40, 40, 60, 60)};
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, pocket, 20, 15, box));
    EXPECT_NEAR(removed(), (3600.0 - 400.0) * 5.0, 1e-3);

    // Loose entities when there is no chain.
    SetUp();
    auto loose = std::make_shared<cam::PocketOperation>();
    for (const geom::ChainElement& e : square(20, 20, 80, 80).elements)
        loose->geometry.push_back(e.entity);
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationStep(stock, loose, 20, 15, box));
    EXPECT_NEAR(removed(), 3600.0 * 5.0, 1e-3);
}

TEST_F(SolidCut, WiresFromChainsAndEntities)
{
    geom::GeometryChain circle;
    circle.elements.push_back(
        {geom::Circle(geom::Point(10, 10, 3), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)), false});
    const TopoDS_Wire round = cam::SolidCutEngine::buildWireFromChain(circle, 7);
    ASSERT_FALSE(round.IsNull());
    // A full circle becomes two edges, which must close into a wire although isClosed was not set
    // on the chain.
    EXPECT_EQ(edgeCount(round), 2);
    EXPECT_TRUE(BRep_Tool::IsClosed(round));

    geom::GeometryChain points;
    points.elements.push_back({geom::Point(1, 1, 0), false});
    points.elements.push_back({geom::Spline(), false});
    EXPECT_TRUE(cam::SolidCutEngine::buildWireFromChain(points, 0).IsNull());
    EXPECT_TRUE(cam::SolidCutEngine::buildWireFromChain(geom::GeometryChain(), 0).IsNull());
    EXPECT_TRUE(cam::SolidCutEngine::buildWireFromEntities({}, 0).IsNull());

    // Lines out of order still chain.
    const geom::GeometryChain sq = square(0, 0, 10, 10);
    // Elements 2 and 0 are opposite sides and share no corner, so joining the lines in the order
    // given would fail at the second one. They have to be matched by their end points.
    const std::vector<geom::Entity> shuffled{sq.elements[2].entity, sq.elements[0].entity, sq.elements[3].entity,
                                             sq.elements[1].entity};
    const TopoDS_Wire w = cam::SolidCutEngine::buildWireFromEntities(shuffled, 2);
    ASSERT_FALSE(w.IsNull());
    EXPECT_EQ(edgeCount(w), 4);
}

TEST_F(SolidCut, CutsWithoutACallerYet)
{
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->toolId = endMill(10);
    contour->toolpath = {rapid(20, 50, 25), feed(20, 50, 15), feed(80, 50, 15), rapid(80, 50, 25)};

    // Up to the plunge only: one disc (a polygon 0.05 mm inside the circle).
    EXPECT_TRUE(cam::SolidCutEngine::cutOperationProgressive(stock, contour, 20, 15, 1, box));
    EXPECT_NEAR(removed(), M_PI * 25.0 * 5.0, 8.0);
    // 0.3 of four moves is the same plunge; 0.98 and more is every move.
    SetUp();
    EXPECT_TRUE(cam::SolidCutEngine::cutPocketProgressive(stock, contour, 20, 15, 0.3, box));
    EXPECT_NEAR(removed(), M_PI * 25.0 * 5.0, 8.0);
    SetUp();
    EXPECT_TRUE(cam::SolidCutEngine::cutPocketProgressive(stock, contour, 20, 15, 0.99, box));
    EXPECT_NEAR(removed(), 3388.4, 3.4);

    // One slot with round ends, and a plunge.
    SetUp();
    EXPECT_TRUE(cam::SolidCutEngine::cutSweptSegment(stock, gp_Pnt(20, 50, 15), gp_Pnt(80, 50, 16), 10, 20));
    // The ends lie at Z 15 and 16, but the slot is flat at the lower one: 678.54 mm² * 5 mm =
    // 3392.7 mm³. The tolerance of 1e-3 calls for true round ends, not the polygons of the
    // operation cut.
    EXPECT_NEAR(removed(), (600.0 + M_PI * 25.0) * 5.0, 1e-3);
    SetUp();
    EXPECT_TRUE(cam::SolidCutEngine::cutSweptSegment(stock, gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), 10, 20));
    EXPECT_NEAR(removed(), M_PI * 25.0 * 5.0, 1e-3);
    // The lower end only touches the top at Z 20, which leaves nothing to cut; the next call fails
    // on its zero diameter.
    EXPECT_FALSE(cam::SolidCutEngine::cutSweptSegment(stock, gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 20), 10, 20));
    EXPECT_FALSE(cam::SolidCutEngine::cutSweptSegment(stock, gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 15), 0, 20));

    // The chain less the corners a 10 mm cutter cannot reach.
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->toolId = endMill(10);
    pocket->chains = {square(20, 20, 80, 80)};
    const TopoDS_Shape solid = cam::SolidCutEngine::buildPocketSolidFromToolpath(pocket, 21, 6, 15);
    ASSERT_FALSE(solid.IsNull());
    // The four corners together keep (4 - π) * 25 = 21.5 mm² outside the cutter's reach. Over 6 mm
    // that makes 21471 mm³ against 21600 with sharp corners, so a tolerance of 10 notices missing
    // rounding.
    EXPECT_NEAR(volume(solid), (3600.0 - (4.0 - M_PI) * 25.0) * 6.0, 10.0);
    // Once there is a path, it decides instead of the chains: this one stays 1 mm above the depth
    // of 15, so the result is null.
    pocket->toolpath = {feed(50, 50, 16)}; // never reaches the depth
    EXPECT_TRUE(cam::SolidCutEngine::buildPocketSolidFromToolpath(pocket, 21, 6, 15).IsNull());
}
