// The simulation and the pre-post check judge a rapid by one rule against
// the project's stock, so they give the same answer.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <GProp_GProps.hxx>

#include <cmath>
#include <memory>

#include "app/simulationhandoff.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/ipwengine.h"
#include "cam/generation3d/restmillgenerator.h"
#include "cam/model/chainoperations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "cam/model/workpiecemanager.h"
#include "cam/panels/toolpathworker.h"
#include "document/document.h"
#include "post/postverification.h"
#include "services/verification_summary.h"
#include "simulation/simulationworker.h"
#include "tests/cam/generation3d/contourareafixtures.h"
#include "tests/support/cutfield.h"

namespace {

cam::ToolpathMove move(double x, double y, double z, bool rapid)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = rapid;
    return m;
}

// What each check says of one operation on one project stock.
struct Answers {
    bool simulationStopped = false;
    QString simulationMessage;
    int postCollisions = 0;
    std::vector<std::string> postErrors;
};

Answers check(const std::vector<std::shared_ptr<cam::Operation>>& ops, const cam::Stock& stock)
{
    Answers answers;
    const TopoDS_Shape blank = simulationhandoff::chooseBlank({}, {}, &stock, ops);
    cam::SimulationWorker worker(QList<std::shared_ptr<cam::Operation>>(ops.begin(), ops.end()), blank, {});
    worker.setContourMode(false);
    worker.setSpeedMultiplier(5000.0);
    QSignalSpy collided(&worker, &cam::SimulationWorker::collisionDetected);
    QSignalSpy finished(&worker, &cam::SimulationWorker::finishedSimulation);
    QSignalSpy failed(&worker, &cam::SimulationWorker::simulationFailed);
    QObject::connect(&worker, &cam::SimulationWorker::zmapUpdated, &worker, [&worker] { worker.setZMapReady(); });
    worker.play();
    for (int i = 0; i < 600 && collided.isEmpty() && finished.isEmpty() && failed.isEmpty(); ++i)
        collided.wait(100);
    EXPECT_TRUE(failed.isEmpty()) << (failed.isEmpty() ? "" : failed.at(0).at(0).toString().toStdString());
    answers.simulationStopped = !collided.isEmpty();
    if (answers.simulationStopped)
        answers.simulationMessage = collided.at(0).at(0).toString();
    worker.stopSim();
    worker.wait();

    cam::WorkpieceManager workpiece;
    workpiece.setStock(stock);
    const auto toolpaths = cam::verificationToolpaths(ops, {});
    const auto machine = cam::verificationMachine(cam::MachineDialect::Fanuc);
    const auto setup = cam::verificationSetup(toolpaths, 50.0, cam::verificationStock(workpiece), &machine);
    const auto result = vortak::simulation::VerificationSummaryEngine::verify(toolpaths, setup, machine, nullptr);
    answers.postCollisions = result.collisionCount;
    answers.postErrors = result.blockingErrors;
    return answers;
}

// A 6 mm end mill by that id, registered for the checks to find.
std::shared_ptr<cam::EndMill> registeredMill(const QString& id)
{
    auto mill = std::make_shared<cam::EndMill>();
    mill->id = id;
    mill->diameter = 6.0;
    mill->fluteLength = 20.0;
    cam::ToolLibrary::instance().registerActiveTool(mill);
    return mill;
}

// A Cavity Mill from Z 0 down to `depth` in 2 mm levels, leaving walls 0.5
// and floors 0.2, generated.
std::shared_ptr<cam::CavityMillOperation> roughing(const QString& name, const std::shared_ptr<cam::Tool>& tool,
                                                   const TopoDS_Shape& part, const cam::Stock& stock, double depth)
{
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->name = name;
    cavity->toolId = tool->id;
    cavity->targetShape = part;
    cavity->topOfStock = 0.0;
    cavity->depth = depth;
    cavity->maxRoughingStepDown = 2.0;
    cavity->stockToLeaveWalls = 0.5;
    cavity->stockToLeaveFloors = 0.2;
    cam::CavityMillGenerator::generate(cavity, tool, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    cavity->isDirty = false;
    return cavity;
}

// The closed rectangle (20,20)-(80,60), inside a new project's stock.
geom::GeometryChain rectangleInTheStock()
{
    geom::GeometryChain chain;
    const geom::Point corners[] = {{20, 20, 0}, {80, 20, 0}, {80, 60, 0}, {20, 60, 0}};
    for (int i = 0; i < 4; ++i)
        chain.elements.emplace_back().entity = geom::Line(corners[i], corners[(i + 1) % 4]);
    chain.isClosed = true;
    return chain;
}

} // namespace

TEST(RapidChecks, TheSimulationAndThePostAgreeOnTheProjectsStock)
{
    const auto mill = registeredMill("rapid-check-mill");

    // A contour that comes down in rapid to its feed plane at Z 10 and cuts
    // from 0.5 down to -3, as a new operation does.
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->name = "Contour 1";
    contour->toolId = mill->id;
    contour->isDirty = false;
    contour->topOfStock = 0.5;
    contour->depth = -3.0;
    contour->toolpath = {move(20, 20, 50, true),   move(20, 20, 10, true),  move(20, 20, -3, false),
                         move(80, 20, -3, false),  move(80, 20, 50, true)};

    cam::Stock below; // a new stock: its top at program zero
    cam::Stock around = below; // the old default: Z 0 to 20, around the rapid's end
    around.zOrigin = 0.0;
    cam::Stock aside = below; // beside the rapid
    aside.xOrigin = 200.0;

    const struct {
        const char* label;
        cam::Stock stock;
        bool collides;
    } cases[] = {{"the feed plane inside the stock", around, true},
                 {"the feed plane above the stock", below, false},
                 {"the stock off to one side", aside, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Answers a = check({contour}, c.stock);
        EXPECT_EQ(a.simulationStopped, c.collides) << a.simulationMessage.toStdString();
        EXPECT_EQ(a.postCollisions, c.collides ? 1 : 0);
        if (c.collides) {
            EXPECT_TRUE(a.simulationMessage.startsWith("Possible rapid collision: Contour 1, move 1, Z 50.000 to 10.000"))
                << a.simulationMessage.toStdString();
            ASSERT_EQ(a.postErrors.size(), 1u);
            EXPECT_EQ(a.postErrors[0], "Op #1 [Contour 1]: Rapid traverse G0 plunged directly into uncut stock "
                                       "material at Z=10.000000 mm at move #1");
        } else {
            EXPECT_TRUE(a.postErrors.empty());
        }
    }
    cam::ToolLibrary::instance().clearActiveTools();
}

namespace {

double volume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

} // namespace

// A new project's stock sits where a new operation cuts: a default Pocket on
// a drawing inside it plays without a rapid collision and removes material.
TEST(RapidChecks, ANewProjectsPocketCutsIntoItsStock)
{
    const auto mill = registeredMill("new-project-mill");

    core::CadCamDocument project;
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->chains = {rectangleInTheStock()};
    pocket->toolId = mill->id;
    pocket->depth = -3.0;
    cam::PocketGenerator::generate(pocket, mill);
    pocket->isDirty = false;
    ASSERT_FALSE(pocket->toolpath.empty());

    const cam::Stock& stock = project.getStock();
    const TopoDS_Shape blank = simulationhandoff::chooseBlank({}, {}, &stock, {pocket});
    cam::SimulationWorker worker(QList<std::shared_ptr<cam::Operation>>{pocket}, blank, {});
    worker.setContourMode(false);
    worker.setSpeedMultiplier(5000.0);
    QSignalSpy collided(&worker, &cam::SimulationWorker::collisionDetected);
    QSignalSpy finished(&worker, &cam::SimulationWorker::finishedSimulation);
    QSignalSpy shapes(&worker, &cam::SimulationWorker::stockShapeUpdated);
    QObject::connect(&worker, &cam::SimulationWorker::zmapUpdated, &worker, [&worker] { worker.setZMapReady(); });
    worker.play();
    for (int i = 0; i < 600 && collided.isEmpty() && finished.isEmpty(); ++i)
        finished.wait(100);
    worker.stopSim();
    worker.wait();
    EXPECT_TRUE(collided.isEmpty()) << collided.at(0).at(0).toString().toStdString();
    ASSERT_EQ(finished.count(), 1);
    ASSERT_GE(shapes.count(), 2);
    const double removed = volume(blank) - volume(shapes.last().at(0).value<TopoDS_Shape>());
    // The pocket's 54 x 34 floor 3 mm down, less the wall allowance.
    EXPECT_GT(removed, 0.8 * 54.0 * 34.0 * 3.0);
    cam::ToolLibrary::instance().clearActiveTools();
}

// A pocket of three levels round an island links its pieces without a rapid
// into the material, as both checks judge it on a new project's stock.
TEST(RapidChecks, AMultiLevelIslandPocketPassesBothChecks)
{
    const auto mill = registeredMill("island-pocket-mill");

    geom::GeometryChain island;
    island.elements.emplace_back().entity =
        geom::Circle(geom::Point(50, 40, 0), 8.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    island.isClosed = true;

    const core::CadCamDocument project;
    for (const double stepover : {60.0, 70.0}) {
        SCOPED_TRACE(stepover);
        auto pocket = std::make_shared<cam::PocketOperation>();
        pocket->name = "Pocket";
        pocket->chains = {rectangleInTheStock(), island};
        pocket->toolId = mill->id;
        pocket->stepoverPercentage = stepover;
        pocket->depth = -5.0;
        pocket->useDepthCuts = true;
        pocket->maxRoughingStepDown = 2.0;
        cam::PocketGenerator::generate(pocket, mill);
        pocket->isDirty = false;
        ASSERT_FALSE(pocket->toolpath.empty());

        const Answers a = check({pocket}, project.getStock());
        EXPECT_FALSE(a.simulationStopped) << a.simulationMessage.toStdString();
        EXPECT_EQ(a.postCollisions, 0) << (a.postErrors.empty() ? "" : a.postErrors[0]);
    }
    cam::ToolLibrary::instance().clearActiveTools();
}

// A slot cut in two levels, the second entered by a rapid down into the
// first level's cut, then a second operation that rapids down into the slot:
// both checks pass the program. Moved 1 mm off the slot's centre line, the
// second operation's cutter meets the slot's wall and stops both.
TEST(RapidChecks, RapidsDownIntoTheProgramsOwnCutPassBothChecks)
{
    const auto mill = registeredMill("cut-slot-mill");
    auto slot = std::make_shared<cam::ContourOperation>();
    slot->name = "Slot";
    slot->toolId = mill->id;
    slot->isDirty = false;
    slot->topOfStock = 0.0;
    slot->depth = -4.0;
    slot->toolpath = {move(20, 40, 10, true),  move(20, 40, 1, true),   move(20, 40, -2, false),
                      move(80, 40, -2, false), move(80, 40, 10, true),  move(20, 40, 10, true),
                      move(20, 40, -1, true),  move(20, 40, -4, false), move(80, 40, -4, false),
                      move(80, 40, 10, true)};
    auto finish = std::make_shared<cam::ContourOperation>(*slot);
    finish->name = "Finish";
    finish->toolpath = {move(50, 40, 10, true), move(50, 40, -3, true), move(50, 40, -4, false),
                        move(60, 40, -4, false), move(60, 40, 10, true)};

    const cam::Stock stock; // a new project's stock, round the slot
    Answers a = check({slot, finish}, stock);
    EXPECT_FALSE(a.simulationStopped) << a.simulationMessage.toStdString();
    EXPECT_EQ(a.postCollisions, 0) << (a.postErrors.empty() ? "" : a.postErrors[0]);

    for (const int i : {0, 1})
        finish->toolpath[i].position.y = 41.0;
    a = check({slot, finish}, stock);
    EXPECT_TRUE(a.simulationMessage.startsWith("Possible rapid collision: Finish")) << a.simulationMessage.toStdString();
    ASSERT_EQ(a.postErrors.size(), 1u);
    EXPECT_EQ(a.postErrors[0], "Op #2 [Finish]: Rapid traverse G0 plunged directly into uncut stock material at "
                               "Z=-3.000000 mm at move #1");
    cam::ToolLibrary::instance().clearActiveTools();
}

// A Cavity Mill that enters its later levels by rapids down into the levels
// it has cut, and a Rest Mill after it that rapids down into what the cavity
// cut: both checks pass the program, with a flat and a ball cutter.
TEST(RapidChecks, CavityAndRestMillEntriesPassBothChecks)
{
    // A block in the new project's stock with a pocket in its top.
    const TopoDS_Shape part = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(gp_Pnt(10, 10, -14), gp_Pnt(90, 70, 0)).Shape(),
                                              BRepPrimAPI_MakeBox(gp_Pnt(30, 25, -9), gp_Pnt(70, 55, 1)).Shape())
                                  .Shape();
    const cam::Stock stock;
    auto flat = registeredMill("cavity-check-flat");
    auto ball = std::make_shared<cam::BallMill>();
    ball->id = "cavity-check-ball";
    ball->diameter = 6.0;
    ball->fluteLength = 20.0;
    cam::ToolLibrary::instance().registerActiveTool(ball);

    for (const std::shared_ptr<cam::Tool>& tool : std::vector<std::shared_ptr<cam::Tool>>{flat, ball}) {
        SCOPED_TRACE(tool->id.toStdString());
        const auto cavity = roughing("Cavity", tool, part, stock, -14.0);
        ASSERT_EQ(cavity->errorMessage, "");
        std::vector<std::shared_ptr<cam::Operation>> program{cavity};

        if (tool == flat) {
            auto rest = std::make_shared<cam::RestMillOperation>();
            rest->name = "Rest";
            rest->toolId = tool->id;
            rest->targetShape = part;
            rest->topOfStock = 0.0;
            rest->depth = -14.0;
            rest->maxRoughingStepDown = 2.0;
            rest->stockToLeaveWalls = 0.0;
            rest->stockToLeaveFloors = 0.0;
            program.push_back(rest);
            cam::IPWEngine replay;
            std::string error;
            ASSERT_TRUE(cam::RestMillGenerator::rebuildInputStock(replay, stock, TopoDS_Shape(), program, rest.get(),
                                                                  error, {}))
                << error;
            cam::RestMillGenerator::generate(rest, tool, TopoDS_Shape(), stock, replay, {}, 3.0, TopoDS_Shape(), {});
            ASSERT_EQ(rest->errorMessage, "");
            rest->isDirty = false;
        }

        // The entries come down by rapid below the top of stock, into cut levels.
        int lowRapids = 0;
        for (const auto& op : program)
            for (const cam::ToolpathMove& m : op->toolpath)
                lowRapids += m.rapid && m.position.z < -1.0 ? 1 : 0;
        EXPECT_GT(lowRapids, 0);

        const Answers a = check(program, stock);
        EXPECT_FALSE(a.simulationStopped) << a.simulationMessage.toStdString();
        EXPECT_EQ(a.postCollisions, 0) << (a.postErrors.empty() ? "" : a.postErrors[0]);
    }
    cam::ToolLibrary::instance().clearActiveTools();
}

namespace {

// The lowest a ball of `radius` coming down to `end` stands over the
// material of `field` under it, sampled every 0.1 mm.
double clearanceOver(const cutfield::Field& field, const cam::MovePoint& end, double radius)
{
    double lowest = 1e9;
    for (double dx = -radius; dx <= radius; dx += 0.1)
        for (double dy = -radius; dy <= radius; dy += 0.1) {
            const double d = std::hypot(dx, dy);
            if (d > radius)
                continue;
            const double underside = end.z + radius - std::sqrt(radius * radius - d * d);
            lowest = std::min(lowest, underside - field.heightAt(end.x + dx, end.y + dy));
        }
    return lowest;
}

} // namespace

// A dome roughed in 2 mm levels leaves steps above its surface; the Contour
// Area that finishes it after the roughing enters each pass by rapid only to
// 1 mm over those steps, then feeds: both checks pass the program.
TEST(RapidChecks, AContourAreaAfterARoughingEntersOverWhatTheRoughingLeft)
{
    const TopoDS_Shape part =
        BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(10, 10, -24), gp_Pnt(70, 70, -16)).Shape(),
                         BRepPrimAPI_MakeSphere(gp_Pnt(40, 40, -24), 20.0).Shape())
            .Shape();
    std::vector<ImportedSolidBody> bodies(1);
    bodies[0].shape = part;
    cam::Stock stock;
    stock.xOrigin = 0.0;
    stock.yOrigin = 0.0;
    stock.zOrigin = -25.0;
    stock.xLength = 80.0;
    stock.yLength = 80.0;
    stock.zLength = 25.0;
    const auto flat = registeredMill("dome-rough-flat");
    const auto ball = areatest::ballMill();
    cam::ToolLibrary::instance().registerActiveTool(ball);

    const auto cavity = roughing("Rough", flat, part, stock, -24.0);
    ASSERT_EQ(cavity->errorMessage, "");

    auto area = std::make_shared<cam::ContourAreaOperation>();
    area->name = "Finish";
    area->toolId = ball->id;
    area->areaMethod = 0;
    area->areaShallowPattern = 0;
    area->stepover = 1.5;
    area->clearanceHeight = 20.0;
    area->retractHeight = 10.0;
    area->feedHeight = -24.0; // every entry straight down to its pass
    area->topOfStock = 0.0;
    area->depth = -16.0;
    int face = 0;
    for (TopExp_Explorer it(part, TopAbs_FACE); it.More(); it.Next(), ++face)
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Sphere)
            area->selectedFaceIndices.push_back({0, face});
    ASSERT_FALSE(area->selectedFaceIndices.empty());
    cam::rebindContourAreaGeometry(*area, bodies);

    // Generated as the Toolpaths panel does, after the roughing.
    cam::ToolpathWorker worker({area}, stock, {});
    worker.setOperationHistory({cavity, area});
    worker.setCavityWorkpiece(stock, TopoDS_Shape());
    std::shared_ptr<cam::Operation> result;
    QString message;
    QObject::connect(
        &worker, &cam::ToolpathWorker::operationFinished, &worker,
        [&](std::shared_ptr<cam::Operation> op, bool, const QString& text) {
            result = std::move(op);
            message = text;
        },
        Qt::DirectConnection);
    worker.runHere();
    ASSERT_EQ(message.toStdString(), "");
    ASSERT_EQ(worker.commit({area}, result, true, message), cam::ToolpathWorker::CommitOutcome::Committed);
    ASSERT_FALSE(area->isDirty);

    // What the roughing left, measured apart from the program's checks.
    cutfield::Field field({0, 0, 80, 80, 0}, {3.0, false}, {});
    field.walk(cavity->toolpath);
    int entries = 0;
    for (std::size_t i = 1; i < area->toolpath.size(); ++i) {
        const cam::ToolpathMove& m = area->toolpath[i];
        if (!m.rapid || m.position.z >= area->toolpath[i - 1].position.z)
            continue;
        ++entries;
        EXPECT_GE(clearanceOver(field, m.position, 3.0), 1.0 - 0.1) << "rapid " << i << " down to Z "
                                                                     << m.position.z;
    }
    EXPECT_GT(entries, 3);

    const Answers a = check({cavity, area}, stock);
    EXPECT_FALSE(a.simulationStopped) << a.simulationMessage.toStdString();
    EXPECT_EQ(a.postCollisions, 0) << (a.postErrors.empty() ? "" : a.postErrors[0]);
    cam::ToolLibrary::instance().clearActiveTools();
}
