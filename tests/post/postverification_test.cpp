/*
 * Checks the way from the program's operations and tools to the verification engine. Operations
 * become toolpaths with a resolved cutter, those toolpaths give the setup with its stock and work
 * zero, and the engine judges both against a machine. Some tests look at the converted values
 * alone, others run the engine and read its verdict, error texts and counts. When a machine is
 * given to the setup it has to be the one used for verifying, because the work zero is placed to
 * suit its travel.
 */
#include "postfixtures.h"

#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/model/toollibrary.h"
#include "post/postfactory.h"
#include "post/postverification.h"
#include "services/machined_stock.h"
#include "services/verification_summary.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace posttest;

namespace {

// A bull nose cutter with its own speed, feed and plunge values, so that a value taken from the
// wrong field or from a default shows up.
std::shared_ptr<cam::BullNoseMill> bullNose()
{
    auto tool = std::make_shared<cam::BullNoseMill>();
    tool->id = "tool-bull-12";
    tool->name = "Bull 12 R2";
    tool->diameter = 12.0;
    tool->cornerRadius = 2.0;
    tool->fluteLength = 32.0;
    tool->shankDiameter = 12.0;
    tool->flutes = 3;
    tool->spindleSpeed = 9000.0;
    tool->feedRate = 1800.0;
    tool->plungeRate = 400.0;
    return tool;
}

} // namespace

// Follows single fields through the conversion. The contour is altered first where the fixture's
// values would not reveal a lost field.
TEST(PostVerification, MovesCutterAndHeightsReachTheChecks)
{
    auto contour = contourOperation("tool-bull-12");
    contour->topOfStock = 1.5;
    // Counter-clockwise, which has to arrive as move type 3 below.
    contour->toolpath[5].isCW = false; // the arc
    // A straight feed marked as a helix shows that the flag is carried over by itself and not
    // derived from the shape of the move.
    contour->toolpath[6].isHelix = true;
    auto stale = drillOperation();
    stale->isDirty = true;
    auto empty = drillOperation();
    empty->toolpath.clear();

    const auto paths =
        cam::verificationToolpaths({contour, stale, nullptr, empty}, {flatTool(), bullNose(), drillTool()});
    ASSERT_EQ(paths.size(), 1u) << "dirty, null and empty operations are not checked";
    const vortak::toolpath::Toolpath& path = paths[0];
    EXPECT_EQ(path.name, "Contour 1");
    EXPECT_EQ(path.toolId, "tool-bull-12");
    EXPECT_EQ(path.operationType, 1);
    // Feed and plunge rates of the path come from the cutter.
    EXPECT_DOUBLE_EQ(path.feedRate, 1800.0);
    EXPECT_DOUBLE_EQ(path.plungeRate, 400.0);
    EXPECT_EQ(path.topOfStock, 1.5);
    EXPECT_EQ(path.depth, -2.0);

    const vortak::model::Tool& cutter = path.tool;
    EXPECT_EQ(cutter.id, "tool-bull-12");
    EXPECT_EQ(cutter.name, "Bull 12 R2");
    EXPECT_EQ(cutter.type, 2);
    EXPECT_DOUBLE_EQ(cutter.diameter, 12.0);
    EXPECT_DOUBLE_EQ(cutter.cornerRadius, 2.0);
    EXPECT_DOUBLE_EQ(cutter.fluteLength, 32.0);
    EXPECT_DOUBLE_EQ(cutter.shankDiameter, 12.0);
    EXPECT_EQ(cutter.fluteCount, 3);
    EXPECT_DOUBLE_EQ(cutter.spindleRpm, 9000.0);

    // rapid, rapid, plunge, lead-in, feed, arc, feed, lead-out, rapid
    const int types[] = {0, 0, 1, 1, 1, 3, 1, 1, 0};
    // The types follow the G-code numbers: 0 rapid, 1 line, 3 counter-clockwise arc. The kinds
    // tell a plunge (1) from cutting moves (3), which the type alone cannot do, as both are lines.
    const int kinds[] = {0, 0, 1, 3, 3, 3, 3, 3, 0};
    ASSERT_EQ(path.moves.size(), 9u);
    for (std::size_t i = 0; i < path.moves.size(); ++i) {
        SCOPED_TRACE(i);
        const vortak::toolpath::Move& m = path.moves[i];
        EXPECT_EQ(m.type, types[i]);
        EXPECT_EQ(m.motionKind, kinds[i]);
        EXPECT_EQ(m.position.x, contour->toolpath[i].position.x);
        EXPECT_EQ(m.position.z, contour->toolpath[i].position.z);
        // The fixture moves have no feed of their own; the rate stands on the path.
        EXPECT_EQ(m.feedRate, 0.0);
        // Index 3 is the lead-in and index 7 the lead-out.
        EXPECT_EQ(m.compStart, i == 3);
        EXPECT_EQ(m.compEnd, i == 7);
        EXPECT_EQ(m.helix, i == 6);
    }
    EXPECT_EQ(path.moves[5].center.x, 10.0);
    EXPECT_EQ(path.moves[5].center.y, 40.0);
    EXPECT_GT(path.stats.estimatedTime, 0.0) << "statistics are computed";
    EXPECT_GT(path.stats.cuttingLength, 0.0);
}

// The tool library is a fallback for projects without any tools. If a project has tools but not
// the one an operation names, the default cutter is used, so a missing tool is not silently
// replaced by a library tool with the same id.
TEST(PostVerification, CuttersAreResolvedAsThePostResolvesThem)
{
    auto ball = std::make_shared<cam::BallMill>();
    ball->id = "library-ball";
    ball->diameter = 6.0;
    cam::ToolLibrary::instance().addTool(ball);
    auto op = contourOperation("library-ball");

    // A project with tools never borrows from the library.
    auto paths = cam::verificationToolpaths({op}, {flatTool()});
    ASSERT_EQ(paths.size(), 1u);
    // Default-constructed, so the comparison holds whatever the defaults are.
    const vortak::model::Tool fallback;
    EXPECT_EQ(paths[0].tool.id, fallback.id);
    EXPECT_DOUBLE_EQ(paths[0].tool.diameter, fallback.diameter);
    EXPECT_DOUBLE_EQ(paths[0].feedRate, fallback.feedRate);

    paths = cam::verificationToolpaths({op}, {});
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].tool.id, "library-ball");
    EXPECT_EQ(paths[0].tool.type, 1);
    EXPECT_DOUBLE_EQ(paths[0].tool.diameter, 6.0);
    // The library is a single shared instance; the tool is taken out again so that other tests do
    // not find it.
    cam::ToolLibrary::instance().removeTool("library-ball");
}

// Drills, chamfer mills and engraving tools are checked by their cone;
// only cutters whose end the checks can follow credit what they cut: a
// second pass that rapids down into the first pass's slot passes with an end
// mill, not with a drill or a cutter the project does not hold.
TEST(PostVerification, OnlyEndMillShapesCreditTheirCuts)
{
    const std::int32_t other = vortak::simulation::kOtherCutterType;
    const std::int32_t cone = vortak::model::kConeCutterType;
    // A chamfer mill with a profile of its own, from radius 1 at the tip to 5 at 10 mm, is no
    // longer described by a cone angle and falls into the other group.
    auto profiled = std::make_shared<cam::ChamferMill>();
    profiled->cuttingProfile = QJsonArray{QJsonObject{{"z", 0.0}, {"radius", 1.0}},
                                          QJsonObject{{"z", 10.0}, {"radius", 5.0}}};
    auto flatPoint = std::make_shared<cam::Drill>();
    // A point angle of 180 degrees is flat, so this drill has no cone to check by, though the
    // angle is still reported.
    flatPoint->tipAngle = 180.0;
    auto engraver = std::make_shared<cam::EngravingTool>();
    engraver->diameter = 3.0;
    // Expected type, cone angle and tip diameter for each cutter. Types 0, 1 and 2 are the flat,
    // ball and bull nose end mills; where a tool is created without further settings, the angles
    // are its defaults.
    const struct {
        std::shared_ptr<cam::Tool> tool;
        std::int32_t type;
        double angle;
        double tip;
    } cutters[] = {{flatTool(), 0, 0.0, 0.0},
                   {std::make_shared<cam::BallMill>(), 1, 0.0, 0.0},
                   {bullNose(), 2, 0.0, 0.0},
                   {drillTool(), cone, 118.0, 0.0},
                   {std::make_shared<cam::SpotDrill>(), cone, 90.0, 0.0},
                   {engraver, cone, 60.0, 0.2},
                   {std::make_shared<cam::ChamferMill>(), cone, 90.0, 0.0},
                   {profiled, other, 0.0, 0.0},
                   {flatPoint, other, 180.0, 0.0},
                   {std::make_shared<cam::FaceMill>(), other, 0.0, 0.0},
                   {std::make_shared<cam::Tap>(), other, 0.0, 0.0},
                   {std::make_shared<cam::SlotMill>(), other, 0.0, 0.0}};
    for (const auto& c : cutters) {
        const vortak::model::Tool checked = cam::verificationCutter(c.tool.get());
        EXPECT_EQ(checked.type, c.type) << c.tool->name.toStdString();
        EXPECT_EQ(checked.coneAngle, c.angle) << c.tool->name.toStdString();
        EXPECT_EQ(checked.tipDiameter, c.tip) << c.tool->name.toStdString();
    }
    // No cutter at all is treated like a shape that cannot be followed.
    EXPECT_EQ(cam::verificationCutter(nullptr).type, other);

    // The first pass cuts the slot to -2. Move 6 then rapids to -1 at the same start point, which
    // is air if that cut was credited and 1 mm deep in stock if it was not.
    auto slot = contourOperation();
    slot->toolpath = {rapid(10, 10, 50), rapid(10, 10, 5),  plunge(10, 10, -2), feed(60, 10, -2),
                      rapid(60, 10, 5),  rapid(10, 10, 5),  rapid(10, 10, -1),  plunge(10, 10, -4),
                      feed(60, 10, -4),  rapid(60, 10, 50)};
    // The heights of the operation have to agree with the replaced moves, whose deepest Z is -4.
    setHeights(*slot, -4.0);
    const auto machine = cam::verificationMachine(cam::MachineDialect::Fanuc);
    for (const std::shared_ptr<cam::Tool>& tool : {flatTool(), drillTool(), std::shared_ptr<cam::Tool>()}) {
        SCOPED_TRACE(tool ? tool->name.toStdString() : "no tool");
        // The third round names a tool that does not exist. The list below still holds the flat
        // mill, so the library is not consulted and the cutter remains unknown.
        slot->toolId = tool ? tool->id : QStringLiteral("missing");
        const QList<std::shared_ptr<cam::Tool>> tools = {tool ? tool : flatTool()};
        const auto paths = cam::verificationToolpaths({slot}, tools);
        const auto result = vortak::simulation::VerificationSummaryEngine::verify(
            paths, cam::verificationSetup(paths, 50.0, std::nullopt, &machine), machine, nullptr);
        // Of the three rounds only the flat mill gets credit for its first pass; the other two
        // must report the rapid at move 6 and nothing else.
        if (tool && tool->type == cam::ToolType::EndMill) {
            EXPECT_TRUE(result.passed) << result.reportText;
        } else {
            ASSERT_EQ(result.blockingErrors.size(), 1u);
            EXPECT_EQ(result.blockingErrors[0], "Op #1 [Contour 1]: Rapid traverse G0 plunged directly into uncut "
                                                "stock material at Z=-1.000000 mm at move #6");
        }
    }
}

// Each dialect maps to a machine id, and the machine is then looked up by that id.
TEST(PostVerification, MachinesByControllerFamily)
{
    using cam::MachineDialect;
    EXPECT_EQ(cam::verificationMachineId(MachineDialect::Fanuc), "vortak-kalder");
    EXPECT_EQ(cam::verificationMachineId(MachineDialect::Haas), "haas-vf2");
    EXPECT_EQ(cam::verificationMachineId(MachineDialect::Siemens), "siemens-840d-vmc");
    EXPECT_EQ(cam::verificationMachineId(MachineDialect::Heidenhain), "heidenhain-tnc640");
    EXPECT_EQ(cam::verificationMachineId(MachineDialect::Grbl), "grbl-desktop-router");
    // A value outside the enumeration gets the same machine as Fanuc.
    EXPECT_EQ(cam::verificationMachineId(static_cast<MachineDialect>(9)), "vortak-kalder");

    EXPECT_EQ(cam::verificationMachine(MachineDialect::Haas).model, "VF-2 Vertical Machining Center");
    // No built-in Heidenhain machine: the default one.
    EXPECT_EQ(cam::verificationMachine(MachineDialect::Heidenhain).id, vortak::model::MachineDefinition().id);
}

// Rapids down to the retract plane over the part are not plunges into
// material: the stock's top is the operations' top of stock, not the
// highest clearance move.
TEST(PostVerification, StockTopIsTheTopOfStock)
{
    const auto paths =
        cam::verificationToolpaths({contourOperation(), drillOperation()}, {flatTool(), drillTool()});
    // No stock and no machine are given, so the block is worked out from the toolpaths alone.
    const vortak::model::Setup setup = cam::verificationSetup(paths, 42.0);
    EXPECT_DOUBLE_EQ(setup.fixtureSafeZ, 42.0);
    EXPECT_DOUBLE_EQ(setup.stock.origin.z, 0.0);
    EXPECT_DOUBLE_EQ(setup.stock.origin.x, -15.0);
    EXPECT_DOUBLE_EQ(setup.stock.origin.y, -15.0);
    // Together with the origin at -15 this makes the block reach from -15 to 65 in X.
    EXPECT_DOUBLE_EQ(setup.stock.sizeX, 80.0);
    EXPECT_DOUBLE_EQ(setup.stock.sizeZ, 17.0);

    const auto result = vortak::simulation::VerificationSummaryEngine::verify(
        paths, setup, cam::verificationMachine(cam::MachineDialect::Fanuc), nullptr);
    EXPECT_TRUE(result.passed) << result.reportText;

    // A rapid that really goes into the stock is still caught.
    auto low = contourOperation();
    // Move 1 is the rapid down to the retract plane. At -1 it ends below the top of stock at 0,
    // before anything has been cut.
    low->toolpath[1].position.z = -1.0;
    const auto lowPaths = cam::verificationToolpaths({low}, {flatTool()});
    const auto caught = vortak::simulation::VerificationSummaryEngine::verify(
        lowPaths, cam::verificationSetup(lowPaths, 50.0), cam::verificationMachine(cam::MachineDialect::Fanuc),
        nullptr);
    ASSERT_FALSE(caught.passed);
    EXPECT_NE(caught.blockingErrors[0].find("plunged directly into uncut stock"), std::string::npos);

    // Without toolpaths there are no extents to measure, so the default stock remains.
    const vortak::model::Setup none = cam::verificationSetup({}, 50.0);
    EXPECT_DOUBLE_EQ(none.stock.sizeX, vortak::model::Setup().stock.sizeX);
}

namespace {

// New operations as the user makes them: only the chain (or holes), the
// cutter and the depth set, generated by their generators.
std::vector<std::shared_ptr<cam::Operation>> defaultOperations(const std::shared_ptr<cam::Tool>& mill,
                                                               const std::shared_ptr<cam::Tool>& drill)
{
    const geom::GeometryChain rectangle = [] {
        const geom::Point corners[] = {{10, 10, 0}, {70, 10, 0}, {70, 50, 0}, {10, 50, 0}};
        geom::GeometryChain chain;
        // The remainder closes the outline: for i = 3 the line runs from corner 3 back to corner
        // 0.
        for (int i = 0; i < 4; ++i)
            chain.elements.emplace_back().entity = geom::Line(corners[i], corners[(i + 1) % 4]);
        chain.isClosed = true;
        return chain;
    }();
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->chains = {rectangle};
    pocket->toolId = mill->id;
    pocket->depth = -3.0;
    cam::PocketGenerator::generate(pocket, mill);

    auto contour = std::make_shared<cam::ContourOperation>();
    contour->chains = {rectangle};
    contour->toolId = mill->id;
    contour->depth = -3.0;
    cam::ContourGenerator::generate(contour, mill);

    auto holes = std::make_shared<cam::DrillOperation>();
    // The centre of the rectangle, drilled to -10 and so through the floor of the pocket at -3.
    holes->holePoints = {geom::Point(40, 30, 0)};
    holes->toolId = drill->id;
    holes->depth = -10.0;
    cam::DrillGenerator::generate(holes, drill);

    std::vector<std::shared_ptr<cam::Operation>> ops{pocket, contour, holes};
    for (const auto& op : ops) {
        // Dirty operations are left out of the verification, and the test would then pass without
        // checking anything.
        op->isDirty = false;
        EXPECT_FALSE(op->toolpath.empty()) << op->name.toStdString();
    }
    return ops;
}

} // namespace

// Heights are measured from the work zero, as the controller's work offset
// does: a new operation posts with every built-in post without a breach or
// a collision, on a new project's stock and on none.
TEST(PostVerification, NewOperationsPassEveryPostsMachine)
{
    const auto mill = flatTool();
    const auto drill = drillTool();
    const auto ops = defaultOperations(mill, drill);
    const auto paths = cam::verificationToolpaths(ops, {mill, drill});
    // Makes sure that none of the three was skipped before the loops below judge the results.
    ASSERT_EQ(paths.size(), 3u);
    cam::WorkpieceManager project; // a new project's stock
    // Runs once with the stock of a new project and once without one, where the block is derived
    // from the toolpaths.
    for (const std::optional<vortak::model::Stock>& stock : {cam::verificationStock(project),
                                                              std::optional<vortak::model::Stock>()}) {
        for (cam::MachineDialect dialect : cam::PostProcessorFactory::getAvailableDialects()) {
            SCOPED_TRACE(cam::PostProcessorFactory::dialectToString(dialect).toStdString()
                         + (stock ? " on the project's stock" : " without a stock"));
            const auto machine = cam::verificationMachine(dialect);
            // The setup receives the machine too, so the work zero can be moved to where the
            // program fits the travel.
            const auto result = vortak::simulation::VerificationSummaryEngine::verify(
                paths, cam::verificationSetup(paths, 50.0, stock, &machine), machine, nullptr);
            EXPECT_TRUE(result.passed) << result.reportText;
            EXPECT_EQ(result.collisionCount, 0);
            EXPECT_TRUE(result.machineTravelOk);
        }
    }

    // Program zero is touched off below the router's Z limit: the top of
    // the program, the 50 mm clearance, sits at its 20 mm limit.
    const auto router = cam::verificationMachine(cam::MachineDialect::Grbl);
    const auto setup = cam::verificationSetup(paths, 50.0, std::nullopt, &router);
    // The clearance of 50 has to lie at the limit of 20, and 20 - 50 = -30. X and Y already fit
    // and are not shifted.
    EXPECT_DOUBLE_EQ(setup.origin.z, -30.0);
    EXPECT_DOUBLE_EQ(setup.origin.x, 0.0);
    EXPECT_DOUBLE_EQ(setup.origin.y, 0.0);

    // A hole deeper than the travel allows wherever the zero is set is a
    // travel-limit problem, not a collision.
    auto deep = std::dynamic_pointer_cast<cam::DrillOperation>(ops[2]);
    // From 50 down to -60 is 110 mm, 10 more than the router's travel, so no work zero can make it
    // fit.
    deep->depth = -60.0;
    // The moves still belong to the old depth until they are generated again.
    cam::DrillGenerator::generate(deep, drill);
    deep->isDirty = false;
    const auto deepPaths = cam::verificationToolpaths({deep}, {drill});
    const auto breach = vortak::simulation::VerificationSummaryEngine::verify(
        deepPaths, cam::verificationSetup(deepPaths, 50.0, cam::verificationStock(project), &router), router,
        nullptr);
    EXPECT_FALSE(breach.passed);
    EXPECT_FALSE(breach.machineTravelOk);
    // Below the travel limit but within the stock's meaning of a drilled hole: the breach must not
    // appear a second time as a collision.
    EXPECT_EQ(breach.collisionCount, 0);
    ASSERT_EQ(breach.blockingErrors.size(), 1u);
    // The minus sign shows that the error is about the lower end; the top of the program stays
    // within its limit.
    EXPECT_NE(breach.blockingErrors[0].find("Z position (-"), std::string::npos) << breach.blockingErrors[0];
    EXPECT_NE(breach.reportText.find("Collisions Detected:    0\n"), std::string::npos);
    EXPECT_NE(breach.reportText.find("Machine Travel Limits:  EXCEEDED\n"), std::string::npos);
}

// Each toolpath carries its operation's number in the list, also when it is
// posted alone (a transform's copy that of the transform), and whether its
// operation cuts into the modelled part by design.
TEST(PostVerification, ToolpathsKnowTheirNumberInTheListAndWhichCutThePartByDesign)
{
    auto tap = std::make_shared<cam::Tap>();
    tap->id = QStringLiteral("tool-tap");
    const QList<std::shared_ptr<cam::Tool>> tools = {flatTool(), tap};
    // Gives an operation a tool and a short path and marks it as up to date, because empty or
    // dirty operations would be dropped and the numbering below would no longer match.
    auto made = [](std::shared_ptr<cam::Operation> op, const QString& toolId = "tool-flat-10") {
        op->toolId = toolId;
        op->toolpath = {rapid(10, 10, 50), feed(10, 10, -1), feed(20, 10, -1)};
        op->isDirty = false;
        return op;
    };
    auto tapped = std::make_shared<cam::DrillOperation>();
    // Tapping by its cycle, although the tool is a flat mill. The fifth entry is the opposite
    // case, with a default cycle and a tap as its tool; both have to be recognised.
    tapped->cycleType = 4;
    auto copy = made(std::make_shared<cam::PocketOperation>());
    auto transform = std::make_shared<cam::TransformOperation>();
    // The copy belongs to the transform and is not itself an entry of the list.
    transform->generatedOperations = {copy};
    const std::vector<std::shared_ptr<cam::Operation>> list = {
        made(std::make_shared<cam::PocketOperation>()),    made(std::make_shared<cam::EngravingOperation>()),
        made(std::make_shared<cam::ThreadOperation>()),    made(tapped),
        made(std::make_shared<cam::DrillOperation>(), "tool-tap"), made(std::make_shared<cam::DrillOperation>()),
        transform};
    // One text per toolpath, in list order; an empty text means that cutting into the part is not
    // intended.
    const char* const reasons[] = {"",
                                   "an engraving cuts the part's surface by design.",
                                   "thread milling cuts threads the model does not hold.",
                                   "tapping cuts threads the model does not hold.",
                                   "tapping cuts threads the model does not hold.",
                                   ""};
    // Leaves the transform out of the posted operations but passes the complete list, from which
    // the numbers are taken.
    const auto paths = cam::verificationToolpaths({list.begin(), list.end() - 1}, tools, {}, nullptr, &list);
    ASSERT_EQ(paths.size(), 6u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i].listNumber, static_cast<int>(i + 1));
        EXPECT_EQ(paths[i].cutsPartByDesign, reasons[i]) << i;
    }

    // Numbers follow the place in the list and not the place among the posted operations: index 4
    // gives 5, and the copy takes 7 from its transform at index 6.
    const auto alone = cam::verificationToolpaths({list[4], copy}, tools, {}, nullptr, &list);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0].listNumber, 5);
    EXPECT_EQ(alone[1].listNumber, 7) << "the transform's number";
    EXPECT_EQ(cam::verificationToolpaths({list[4]}, tools)[0].listNumber, 0) << "no list, no number";
}
