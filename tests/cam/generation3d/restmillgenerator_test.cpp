#include <gtest/gtest.h>

#include <Standard_Failure.hxx>

#include <set>
#include <stdexcept>

#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/cavitymilltoolbox.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/restmillgenerator.h"
#include "cam/model/toollibrary.h"
#include "tests/cam/generation3d/cavitytesting.h"
#include "tests/support/feeddescents.h"
#include "tests/support/gougecheck.h"

using namespace cavity_test;
using cam::RestMillGenerator;
using cam::ToolpathMove;

namespace {

// A rest mill of the part from the top of stock at 0 down to -9.8, walls
// 0.6, floors 0.2, in steps of 2.
std::shared_ptr<cam::RestMillOperation> restOp(const TopoDS_Shape& part, const QString& toolId)
{
    auto rest = std::make_shared<cam::RestMillOperation>();
    rest->toolId = toolId;
    rest->targetShape = part;
    rest->topOfStock = 0.0;
    rest->depth = -9.8;
    rest->stockToLeaveWalls = 0.6;
    rest->stockToLeaveFloors = 0.2;
    rest->maxRoughingStepDown = 2.0;
    rest->useDepthCuts = true;
    return rest;
}

// The block with a centred 60 x 40 x 10 pocket, roughed by a 10 mm cavity
// mill and then rest milled with a 4 mm end mill; both cutters are project
// tools of the library.
class RestMillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        part = cut(box(-50, -50, -20, 50, 50, 0), box(-30, -20, -10, 30, 20, 0));
        big = endMill(10.0, "rest-test-10");
        small = endMill(4.0, "rest-test-4");
        cam::ToolLibrary::instance().registerActiveTool(big);
        cam::ToolLibrary::instance().registerActiveTool(small);

        cavity = cavityOp(part);
        cavity->depth = -9.8;
        cavity->toolId = big->id;
        cam::CavityMillGenerator::generate(cavity, big, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
        ASSERT_EQ(cavity->errorMessage, "");
        cavity->isDirty = false; // as the toolpath worker leaves a success

        rest = restOp(part, small->id);
        operations = {cavity, rest};
    }

    void TearDown() override
    {
        cam::ToolLibrary::instance().unregisterActiveTool(big->id);
        cam::ToolLibrary::instance().unregisterActiveTool(small->id);
    }

    bool rebuild(cam::IPWEngine& ipw, std::string& error, const cam::Stock& s)
    {
        return RestMillGenerator::rebuildInputStock(ipw, s, TopoDS_Shape(), operations, rest.get(), error, {});
    }

    std::string rebuildError()
    {
        cam::IPWEngine ipw;
        std::string error;
        EXPECT_FALSE(rebuild(ipw, error, stock));
        return error;
    }

    void generate(const cam::IPWEngine& ipw, const std::vector<TopoDS_Shape>& checks = {}, double clearance = 3.0)
    {
        RestMillGenerator::generate(rest, small, TopoDS_Shape(), stock, ipw, checks, clearance, TopoDS_Shape(), {});
    }

    cam::Stock stock = bossStock();
    TopoDS_Shape part;
    std::shared_ptr<cam::Tool> big, small;
    std::shared_ptr<cam::CavityMillOperation> cavity;
    std::shared_ptr<cam::RestMillOperation> rest;
    std::vector<std::shared_ptr<cam::Operation>> operations;
};

} // namespace

TEST_F(RestMillTest, CutsOnlyTheResidualStock)
{
    cam::IPWEngine ipw;
    std::string error;
    ASSERT_TRUE(rebuild(ipw, error, stock)) << error;
    EXPECT_EQ(error, "");
    generate(ipw);
    ASSERT_EQ(rest->errorMessage, "");
    ASSERT_FALSE(rest->toolpath.empty());
    EXPECT_FALSE(rest->isDirty);
    EXPECT_EQ(rest->generatedToolDiameter, 4.0);
    EXPECT_FALSE(rest->noResidualStock);

    // Every cutting end point lies near stock the cavity mill left.
    std::map<double, clip::Paths> nearResidual;
    for (const ToolpathMove& m : rest->toolpath) {
        if (!plainFeed(m) || m.position.z > -1.0)
            continue;
        const double z = m.position.z;
        if (!nearResidual.count(z)) {
            const clip::Paths partAt = cam::ModelSlicer::computePartSolidAtZ(part, z - 0.2, 0.002);
            const clip::Paths residual =
                clip::Clipper::Difference(ipw.getStockAtZ(z), cam::cavityOffset(partAt, 0.6));
            nearResidual[z] = cam::cavityOffset(residual, 2.0);
        }
        EXPECT_TRUE(cam::inCentreZone(cam::Pt2(m.position.x, m.position.y), nearResidual[z]))
            << m.position.x << " " << m.position.y << " " << z;
    }
    EXPECT_FALSE(nearResidual.empty());

    auto full = cavityOp(part);
    full->depth = -9.8;
    full->stockToLeaveWalls = 0.6;
    cam::CavityMillGenerator::generate(full, small, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    ASSERT_EQ(full->errorMessage, "");
    EXPECT_LT(feedLength(rest->toolpath), feedLength(full->toolpath) / 3.0);

    // A second rest mill after this one, which found nothing left, passes it over.
    rest->toolpath.clear();
    rest->noResidualStock = true;
    rest->isDirty = false;
    auto second = std::make_shared<cam::RestMillOperation>(*rest);
    operations.push_back(second);
    cam::IPWEngine again;
    ASSERT_TRUE(RestMillGenerator::rebuildInputStock(again, stock, TopoDS_Shape(), operations, second.get(), error, {}))
        << error;
}

TEST_F(RestMillTest, RebuildRefusals)
{
    const std::string unsupportedTool =
        "Cannot rebuild upstream IPW: use generated linear flat-end-mill toolpaths with valid tool geometry.";
    const std::string changed = "Upstream cutter geometry changed or toolpath predates IPW provenance. Regenerate "
                                "preceding Cavity Mill / Rest Mill operations.";

    cavity->toolpath[5].isArc = true;
    EXPECT_EQ(rebuildError(), unsupportedTool);
    cavity->toolpath[5].isArc = false;

    big->diameter = 10.01;
    EXPECT_EQ(rebuildError(), changed);
    big->diameter = 10.0000005;
    cam::IPWEngine ipw;
    std::string error;
    EXPECT_TRUE(rebuild(ipw, error, stock)) << error;
    big->diameter = 10.0;

    auto facing = std::make_shared<cam::FacingOperation>();
    operations.insert(operations.begin(), facing);
    EXPECT_EQ(rebuildError(), "Generate all preceding operations before Rest Mill; an upstream toolpath is missing or "
                              "dirty.");
    facing->toolpath.resize(2);
    facing->isDirty = false;
    EXPECT_TRUE(rebuild(ipw, error, stock)) << error;

    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->toolpath.resize(2);
    pocket->isDirty = false;
    operations.insert(operations.begin(), pocket);
    EXPECT_EQ(rebuildError(), "IPW replay supports preceding Cavity Mill / Rest Mill operations only. Unsupported "
                              "upstream operation; no stock was guessed.");

    // Nothing before the rest mill; operations after it never count.
    operations = {rest, std::make_shared<cam::PocketOperation>()};
    EXPECT_EQ(rebuildError(), "Rest Mill requires a generated preceding Cavity Mill / Rest Mill operation. Raw blank "
                              "is not an IPW result.");

    operations = {cavity, rest};
    EXPECT_FALSE(RestMillGenerator::rebuildInputStock(ipw, stock, TopoDS_Shape(), operations, rest.get(), error,
                                                      [] { return false; }));
    EXPECT_EQ(error, "Rest Mill generation cancelled.");
    EXPECT_FALSE(RestMillGenerator::rebuildInputStock(ipw, stock, TopoDS_Shape(), operations, rest.get(), error,
                                                      [] () -> bool { throw std::runtime_error("stop"); }));
    EXPECT_EQ(error, "Rest Mill input stock could not be rebuilt: stop");

    // A cylinder's workpiece reaches its own length.
    cam::Stock cylinder;
    cylinder.method = 2;
    cylinder.zLength = 20.0;
    cylinder.offsetLength = 5.0;
    cylinder.zOrigin = 3.0;
    cam::IPWEngine round;
    rebuild(round, error, cylinder);
    EXPECT_DOUBLE_EQ(round.topZ(), 3.0 + 25.0);
}

TEST_F(RestMillTest, GenerateRefusalsAndHeights)
{
    cam::IPWEngine ipw;
    std::string error;
    ASSERT_TRUE(rebuild(ipw, error, stock)) << error;

    cam::IPWEngine empty;
    generate(empty);
    EXPECT_EQ(rest->errorMessage, "Missing upstream IPW. Generate preceding operations before Rest Mill.");
    EXPECT_TRUE(rest->isDirty);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::function<void(cam::RestMillOperation&)> edit;
        double clearance;
        std::string message;
    };
    const std::vector<Case> cases{
        {[](auto& o) { o.style = 1; }, 3.0, "Rest Mill currently supports Concentric cutting only; select Concentric."},
        {[&](auto& o) { o.helixPitch = nan; }, 3.0, "Rest Mill parameters must be finite numbers."},
        {[](auto&) {}, -0.5, "Fixture clearance cannot be negative."},
        {[](auto& o) { o.depth = 0.0; }, 3.0,
         "Set an absolute depth below Top of Stock and positive stepdown/stepover."},
        {[](auto& o) { o.helixRampAngle = 45.0; }, 3.0,
         "Use positive helix pitch/radius and entry ramp angles below 45 degrees."},
        {[](auto& o) { o.depth = -30.0; }, 3.0,
         "Tool flute length 25.000000 mm is shorter than the blank-top reach 30.000000 mm. Overall length does not "
         "extend the cutting flute."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        RestMillTest::SetUp();
        cases[i].edit(*rest);
        generate(ipw, {}, cases[i].clearance);
        EXPECT_EQ(rest->errorMessage, cases[i].message) << i;
        EXPECT_TRUE(rest->toolpath.empty());
        EXPECT_TRUE(rest->isDirty);
    }
    // Walls of 3 mm leave nothing of what the cavity mill left to cut.
    RestMillTest::SetUp();
    rest->stockToLeaveWalls = 3.0;
    generate(ipw);
    EXPECT_EQ(rest->errorMessage, "");
    EXPECT_TRUE(rest->noResidualStock);
    EXPECT_FALSE(rest->isDirty);
    EXPECT_TRUE(rest->toolpath.empty());

    // A clamp on the block beside the pocket raises the rapids.
    RestMillTest::SetUp();
    rest->retractHeight = 5.0;
    rest->clearanceHeight = 10.0;
    generate(ipw, {box(35, -10, 0, 45, 10, 12)}, 3.0);
    ASSERT_EQ(rest->errorMessage, "");
    ASSERT_FALSE(rest->toolpath.empty());
    EXPECT_TRUE(rest->toolpath.front().rapid);
    EXPECT_EQ(rest->toolpath.front().position.z, 21.0);
    EXPECT_TRUE(rest->toolpath.back().rapid);
    EXPECT_EQ(rest->toolpath.back().position.z, 16.0);

    // Cancelling ends with the cavity mill's message.
    RestMillTest::SetUp();
    RestMillGenerator::generate(rest, small, TopoDS_Shape(), stock, ipw, {}, 3.0, TopoDS_Shape(),
                                [] { return false; });
    EXPECT_EQ(rest->errorMessage, "Generation cancelled; no partial toolpath was retained.");
    EXPECT_TRUE(rest->isDirty);
}

TEST_F(RestMillTest, EntriesStartJustAboveTheMaterialOfTheirLevel)
{
    cam::IPWEngine ipw;
    std::string error;
    ASSERT_TRUE(rebuild(ipw, error, stock)) << error;
    const std::vector<double> levels{-2, -4, -6, -8, -9.8};
    // Without obstacles, and with a clamp beside the pocket, which keeps the
    // entries from trusting the level above. With the default heights, the
    // cutter comes down by rapid to 1 mm above the top of stock, or lower
    // where the cavity mill or the rest mill's own levels cleared its disc,
    // and feeds from there. The cavity mill opened the floors of every
    // level, so the corners are all entered from the side, without a helix.
    const CutBlock block{-50, -50, 50, 50, 0.0};
    for (const std::vector<TopoDS_Shape>& checks :
         {std::vector<TopoDS_Shape>{}, std::vector<TopoDS_Shape>{box(35, -10, 0, 45, 10, 12)}}) {
        SCOPED_TRACE(checks.size());
        RestMillTest::SetUp();
        generate(ipw, checks);
        ASSERT_EQ(rest->errorMessage, "");
        const std::vector<int> entered = expectEntriesJustAboveTheMaterial(rest->toolpath, 0.0, levels, &ipw, 2.0);
        EXPECT_TRUE(entered.empty());
        EXPECT_LE(feeddescents::measure(rest->toolpath, rest->topOfStock).share(), 0.02);
        expectDescentsFromJustAboveTheMaterial(block, {{&cavity->toolpath, 5.0, 0.0}}, rest->toolpath, 2.0, 0.0);
        expectRapidsClearOfMaterial(block, {{&cavity->toolpath, 5.0, 0.0}}, rest->toolpath, 2.0, 0.0);
    }
}

TEST(RestMillGenerator, EntriesTurnOnlyThroughMaterial)
{
    // An L-shaped boss with a closed 10 x 10 pocket in the 100 x 100 x 20
    // block, roughed by a 10 mm cavity mill down to Z -4 (walls 0.5, floors
    // 0.2), then rest milled with a 4 mm end mill down to -9.8. Above -4 the
    // rest lies in the boss's inner corner, over the floors the cavity mill
    // opened, and in the pocket the cavity mill could not enter, which is
    // solid; below it the levels' regions reach past the stock. A helix or
    // ramp only turns through material, judged over the block as the cavity
    // mill and the moves before it cut it.
    const TopoDS_Shape part =
        cut(fuse(box(-20, -20, -20, 20, 20, 0), box(-20, 20, -20, 0, 35, 0)), box(-5, -5, -6, 5, 5, 0));
    const cam::Stock stock = bossStock();
    auto big = endMill(10.0, "rest-entry-10");
    auto small = endMill(4.0, "rest-entry-4");
    cam::ToolLibrary::instance().registerActiveTool(big);
    cam::ToolLibrary::instance().registerActiveTool(small);
    auto cavity = cavityOp(part);
    cavity->depth = -4.0;
    cavity->toolId = big->id;
    cam::CavityMillGenerator::generate(cavity, big, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    ASSERT_EQ(cavity->errorMessage, "");
    cavity->isDirty = false;

    auto rest = restOp(part, small->id);
    cam::IPWEngine ipw;
    std::string error;
    ASSERT_TRUE(RestMillGenerator::rebuildInputStock(ipw, stock, TopoDS_Shape(), {cavity, rest}, rest.get(), error, {}))
        << error;
    RestMillGenerator::generate(rest, small, TopoDS_Shape(), stock, ipw, {}, 3.0, TopoDS_Shape(), {});
    cam::ToolLibrary::instance().unregisterActiveTool(big->id);
    cam::ToolLibrary::instance().unregisterActiveTool(small->id);
    ASSERT_EQ(rest->errorMessage, "");

    const CutBlock block{-50, -50, 50, 50, 0.0};
    const std::vector<CutterPass> earlier{{&cavity->toolpath, 5.0, 0.0}};
    const auto runs = entryRuns(rest->toolpath);
    // The pocket is entered by a helix at each of its levels, and nothing else.
    std::set<double> spiralled;
    for (const EntryRun& run : runs) {
        const ToolpathMove& down = rest->toolpath[run.first - 1];
        EXPECT_LT(std::hypot(down.position.x, down.position.y), 5.0) << "an entry at " << run.first;
        spiralled.insert(run.endZ);
    }
    EXPECT_EQ(spiralled, (std::set<double>{-2.0, -4.0}));
    EXPECT_LE(expectEntriesOnlyThroughMaterial(block, earlier, rest->toolpath, 2.0, false), 0.02);
    // Every level is entered.
    std::set<double> reached;
    for (std::size_t i = 1; i < rest->toolpath.size(); ++i) {
        if (!rest->toolpath[i].rapid && rest->toolpath[i].position.z < rest->toolpath[i - 1].position.z - 1e-9)
            reached.insert(rest->toolpath[i].position.z);
    }
    for (double z : {-2.0, -4.0, -6.0, -8.0, -9.8})
        EXPECT_EQ(reached.count(z), 1u) << "level " << z << " is never entered";
    expectDescentsFromJustAboveTheMaterial(block, earlier, rest->toolpath, 2.0, 0.0);
    expectRapidsClearOfMaterial(block, earlier, rest->toolpath, 2.0, 0.0);
}

// After a cavity that left walls 0.5 and floors 0.2, a rest mill with no
// allowance keeps its side off material between two levels: a bead and a
// nut's thread crest.
TEST(RestMillGenerator, NoGougeWhereMaterialSticksOutBetweenLevels)
{
    std::vector<std::pair<std::string, TopoDS_Shape>> bodies = {{"lip", lipBlock()}};
#ifdef LUMORA_OCCT_BREP_DIR
    const TopoDS_Shape nut = readBrep(LUMORA_OCCT_BREP_DIR "/Pump_Nut.brep");
    EXPECT_FALSE(nut.IsNull()) << "no occt-misc Pump_Nut in " << LUMORA_OCCT_BREP_DIR;
    if (!nut.IsNull())
        bodies.emplace_back("Pump_Nut top", pumpNutTop(nut));
#endif
    auto tool = endMill(6.0, "rest-gouge-6");
    cam::ToolLibrary::instance().registerActiveTool(tool);
    for (const auto& [name, part] : bodies) {
        cam::Stock stock;
        auto cavity = roughBody(part, 0.5, 0.2, stock);
        cavity->toolId = tool->id;
        cam::CavityMillGenerator::generate(cavity, tool, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
        ASSERT_EQ(cavity->errorMessage, "") << name;
        cavity->isDirty = false;

        auto rest = std::make_shared<cam::RestMillOperation>();
        rest->toolId = tool->id;
        rest->targetShape = part;
        rest->topOfStock = cavity->topOfStock;
        rest->depth = cavity->topOfStock + cavity->depth;
        rest->stockToLeaveWalls = 0.0;
        rest->stockToLeaveFloors = 0.0;
        rest->maxRoughingStepDown = 2.0;
        cam::IPWEngine ipw;
        std::string error;
        ASSERT_TRUE(RestMillGenerator::rebuildInputStock(ipw, stock, TopoDS_Shape(), {cavity, rest}, rest.get(), error,
                                                         {}))
            << name << ": " << error;
        RestMillGenerator::generate(rest, tool, TopoDS_Shape(), stock, ipw, {}, 3.0, TopoDS_Shape(), {});
        ASSERT_EQ(rest->errorMessage, "") << name;
        ASSERT_FALSE(rest->toolpath.empty()) << name;
        const gougecheck::Summary cut =
            gougecheck::check(gougecheck::meshOf(part, 0.002), rest->toolpath, gougecheck::cutterOf(*tool));
        EXPECT_FALSE(cut.gouges()) << name << ": nick " << cut.widestNick << " mm at (" << cut.worst.x << ", "
                                   << cut.worst.y << ", " << cut.worst.z << ")";
    }
    cam::ToolLibrary::instance().unregisterActiveTool(tool->id);
}
