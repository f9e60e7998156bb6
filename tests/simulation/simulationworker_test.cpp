/*
 * Drives the simulation worker through whole runs, as a dialog would, and checks what comes back:
 * the order of its signals, the stock it leaves, its stops at collisions, its failures and its use
 * of checkpoints. The fixture supplies a mill, two operations and a configured worker; a Recorder
 * connected to that worker turns signals into log lines, keeps the shapes, frames and grids, and
 * answers stock meshes and grids with setZMapReady. The run has its own thread and its signals
 * reach the Recorder while the test's event loop turns, so a test plays, waits for the Recorder's
 * ended signal, then joins the thread. Registered tools and stock checkpoints are shared between
 * workers, so the fixture clears them around each test.
 */
#include "simulation/simulationworker.h"

#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "simulation/contourstockengine.h"

namespace {

using cam::SimulationWorker;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

double volume(const TopoDS_Shape& shape)
{
    // With the default density of one the mass is the volume, in cubic millimetres here. It holds
    // for closed solids; an open shell would give a meaningless figure.
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

cam::ToolpathMove rapid(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = true;
    return m;
}

cam::ToolpathMove feed(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    return m;
}

// The arc starts where the preceding move ended, so it is never the first entry of a path. The
// centre takes the end's Z, which keeps the arc in one horizontal plane when the start has that Z
// too.
cam::ToolpathMove clockwiseArc(double x, double y, double z, double cx, double cy)
{
    cam::ToolpathMove m = feed(x, y, z);
    m.isArc = true;
    m.isCW = true;
    m.center = {cx, cy, z};
    return m;
}

// Stands in for the simulation dialog: logs every signal in arrival order
// and takes each frame at once.
class Recorder : public QObject {
    Q_OBJECT

public:
    // Each connection names this object as its context, so the handlers run on the test's thread
    // and the members need no lock. The worker is held by reference and must outlive the Recorder:
    // declare it first.
    explicit Recorder(SimulationWorker& w) : worker(w)
    {
        // The entry is logged before ended goes out, here and in the other two handlers that emit
        // it, so when waitForEnd returns the log already holds the reason for the end.
        connect(&w, &SimulationWorker::simulationFailed, this, [this](const QString& m) {
            add("failed: " + m);
            emit ended();
        });
        connect(&w, &SimulationWorker::contourFrameReady, this,
                [this](cam::ContourStockFrame f, double, double, double, int done, int total) {
                    add(QStringLiteral("contourFrameReady %1/%2").arg(done).arg(total));
                    lastFrame = f;
                    worker.setZMapReady();
                });
        connect(&w, &SimulationWorker::stockShapeUpdated, this, [this](const TopoDS_Shape& s) {
            add("stockShapeUpdated");
            lastShape = s;
        });
        // This mesh goes to firstFrame, while those of contourFrameReady go to lastFrame, so a
        // test can compare the stock before and after cutting. A null frame is logged with 0
        // triangles.
        connect(&w, &SimulationWorker::contourStockUpdated, this, [this](cam::ContourStockFrame f) {
            add(QStringLiteral("contourStockUpdated %1").arg(f ? f->triangles.size() : 0));
            firstFrame = f;
            worker.setZMapReady();
        });
        connect(&w, &SimulationWorker::engineStatus, this, [this](const QString& s) { add("status: " + s); });
        connect(&w, &SimulationWorker::zmapInitialized, this,
                [this](double, double, double, double, int width, int height, double, double) {
                    add(QStringLiteral("zmapInitialized %1x%2").arg(width).arg(height));
                });
        connect(&w, &SimulationWorker::zmapUpdated, this, [this](const QVector<float>& grid) {
            add(QStringLiteral("zmapUpdated %1").arg(grid.size()));
            lastGrid = grid;
            worker.setZMapReady();
        });
        connect(&w, &SimulationWorker::collisionDetected, this, [this](const QString& m) {
            add("collision: " + m);
            emit ended();
        });
        connect(&w, &SimulationWorker::finishedSimulation, this, [this] {
            add("finishedSimulation");
            emit ended();
        });
        connect(&w, &SimulationWorker::toolChanged, this, [this](std::shared_ptr<cam::Tool> t) {
            add(QStringLiteral("toolChanged %1").arg(t ? t->id : QStringLiteral("none")));
        });
    }

    // Plays (or continues) and waits for the next end, failure or hold.
    bool waitForEnd(bool resume = false)
    {
        // The worker's signals are queued to this thread and are delivered while wait turns the
        // event loop, so an end reached before wait starts is not lost. The result is false if
        // nothing ends within 120 seconds.
        QSignalSpy spy(this, &Recorder::ended);
        if (resume)
            worker.continueAfterCollision();
        else
            worker.play();
        return spy.wait(120000);
    }

    void add(const QString& entry)
    {
        // Appending comes first so that a listener on logged finds the entry in the log already;
        // the stop test waits on that signal and then searches the log.
        log << entry;
        emit logged(entry);
    }

    int count(const QString& entry) const { return int(log.count(entry)); }

    // The entries appear in this order, others may fall between.
    ::testing::AssertionResult inOrder(const QStringList& expected) const
    {
        // Index of the next expected entry. A log line matches at most one of them, so a text
        // listed twice must have arrived twice. When the log runs out early, the index names the
        // first entry not found after its predecessors.
        int at = 0;
        for (const QString& entry : log) {
            if (at < expected.size() && entry == expected[at])
                ++at;
        }
        if (at == expected.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "missing \"" << expected[at].toStdString() << "\" in\n"
                                             << log.join('\n').toStdString();
    }

    SimulationWorker& worker;
    QStringList log;
    cam::ContourStockFrame firstFrame;
    cam::ContourStockFrame lastFrame;
    TopoDS_Shape lastShape;
    QVector<float> lastGrid;

signals:
    void ended();
    void logged(const QString& entry);
};

// Sums triangle areas by surface state, half the cross product of two edges for each triangle. A
// state without triangles has no key, so at() throws for it while operator[] would yield 0. The
// frame must not be null.
std::map<cam::StockSurfaceState, double> classAreas(const cam::ContourStockFrame& frame)
{
    std::map<cam::StockSurfaceState, double> areas;
    for (const cam::StockSurfaceTriangle& t : frame->triangles) {
        const gp_Vec u(t.vertices[0], t.vertices[1]);
        const gp_Vec v(t.vertices[0], t.vertices[2]);
        areas[t.state] += 0.5 * u.Crossed(v).Magnitude();
    }
    return areas;
}

// The volume a closed, outward-facing mesh encloses.
double enclosedVolume(const cam::ContourStockFrame& frame)
{
    // Each triangle spans a tetrahedron with the origin, whose signed volume is a sixth of the
    // triple product. Parts outside the body cancel between triangles facing towards and away from
    // the origin, so its position does not matter; a gap or a flipped triangle would falsify the
    // sum.
    double sum = 0.0;
    for (const cam::StockSurfaceTriangle& t : frame->triangles)
        sum += gp_Vec(t.vertices[0].XYZ()).Dot(gp_Vec(t.vertices[1].XYZ()).Crossed(gp_Vec(t.vertices[2].XYZ())));
    return sum / 6.0;
}

class SimulationWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checkpoints survive the worker that wrote them. Left over from an earlier test, they
        // would upset the entry counts and let a run restore stock it is expected to rebuild.
        cam::clearStockCheckpoints();
        auto mill = std::make_shared<cam::EndMill>();
        mill->id = "end-mill-10";
        mill->diameter = 10.0;
        mill->fluteLength = 25.0;
        mill->overallLength = 60.0;
        // Operations refer to their tool by id alone, so it must be registered before a run
        // starts; an unknown id ends the run with a failure.
        cam::ToolLibrary::instance().registerActiveTool(mill);

        facing = std::make_shared<cam::FacingOperation>();
        facing->name = "Facing 1";
        facing->toolId = mill->id;
        facing->topOfStock = 20.0;
        facing->depth = 18.0;
        // With a radius of 5 the cutter plunges at X -10 over -15 to -5, clear of the blank's edge
        // at 0, and runs out past the other edge at 100. The four points make three moves, which
        // the frame counts of the tests rely on.
        facing->toolpath = {rapid(-10, 50, 25), feed(-10, 50, 18), feed(110, 50, 18), rapid(110, 50, 25)};

        contour = std::make_shared<cam::ContourOperation>();
        contour->name = "Contour 2";
        contour->toolId = mill->id;
        contour->topOfStock = 20.0;
        contour->depth = 15.0;
        // A slot along Y 50, from X 20 to 80, with its floor at Z 15. It plunges inside the blank,
        // and its first rapid at Z 25 keeps the link from the facing pass above the stock.
        contour->toolpath = {rapid(20, 50, 25), feed(20, 50, 15), feed(80, 50, 15), rapid(80, 50, 25)};
    }

    void TearDown() override
    {
        cam::ToolLibrary::instance().clearActiveTools();
        cam::clearStockCheckpoints();
    }

    // Builds a worker that has not started yet, at the coarse quality and high speed that keep
    // runs short. A test needing another quality, speed, target or visible set changes it before
    // play.
    std::unique_ptr<SimulationWorker> worker(QList<std::shared_ptr<cam::Operation>> ops, bool contourMode,
                                             const QList<TopoDS_Shape>& checks = {},
                                             TopoDS_Shape blank = box(0, 0, 0, 100, 100, 20))
    {
        auto w = std::make_unique<SimulationWorker>(ops, blank, checks);
        w->setContourMode(contourMode);
        w->setQualityMode(SimulationWorker::Fast);
        w->setSpeedMultiplier(5000.0);
        return w;
    }

    // Tests may edit these two before building a worker. Both are made anew in SetUp, so edits do
    // not carry over to the next test.
    std::shared_ptr<cam::FacingOperation> facing;
    std::shared_ptr<cam::ContourOperation> contour;
};

TEST_F(SimulationWorkerTest, ContourModeSendsTheRunInOrder)
{
    auto w = worker({facing, contour}, true);
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    // The end signal is sent from the run's thread while that thread is still finishing, so it has
    // to be joined before the worker is destroyed or played again.
    w->wait();

    const QString operationStatus = "status: Profile contour stock | Flat end mill | Grey: within 0.010 mm | "
                                    "Layered cutting-envelope approximation";
    // The two paths hold eight points, hence seven moves. Facing accounts for three, which gives
    // the frame 3/7; the rapid linking it to the slot is counted with the second operation, whose
    // four moves bring the count to 7/7.
    EXPECT_TRUE(r.inOrder({"stockShapeUpdated",
                           "status: Preparing contour stock / target comparison (0.010 mm tolerance)...",
                           "contourStockUpdated 324",
                           "status: Contour engine | Blue: raw | Teal: excess | Grey: within 0.010 mm | Red: "
                           "possible gouge",
                           "toolChanged end-mill-10", operationStatus, "contourFrameReady 0/7",
                           "toolChanged end-mill-10", operationStatus, "contourFrameReady 3/7",
                           "contourFrameReady 7/7", "stockShapeUpdated", "finishedSimulation"}));
    // inOrder tolerates extra entries between and after the expected ones, so a repeated or early
    // end has to be ruled out by the count and the last entry.
    EXPECT_EQ(r.count("finishedSimulation"), 1);
    EXPECT_EQ(r.log.last(), "finishedSimulation");
    ASSERT_TRUE(r.firstFrame);
    for (const auto& t : r.firstFrame->triangles)
        ASSERT_EQ(t.state, cam::StockSurfaceState::RawStock);
    // The slots were cut: cut faces now show.
    EXPECT_GT(classAreas(r.lastFrame)[cam::StockSurfaceState::CutStock], 1000.0);
}

// A ball and a bull nose, shown and played at "Max", are cut in batches;
// their final stock is the one the engine gives cutting one move per call
// on the worker's layers (Fast: 0.5 mm, 0.05 mm where the cutter is
// curved, plus the bull's level moves). Rows of long moves down a ramp,
// and rows of short ones over a dome, whose pieces string along each row.
TEST_F(SimulationWorkerTest, CurvedCuttersCutInBatchesLeaveTheStockOfSingleCuts)
{
    struct Row {
        cam::ToolType type;
        double diameter;
        double corner;
        bool dome;
    } rows[] = {{cam::ToolType::BallMill, 6.0, 0.0, false},
                {cam::ToolType::BullNoseMill, 8.0, 2.0, false},
                {cam::ToolType::BallMill, 6.0, 0.0, true},
                {cam::ToolType::BullNoseMill, 8.0, 2.0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.type) << (row.dome ? " over a dome" : " down a ramp"));
        std::shared_ptr<cam::Tool> tool = cam::createTool(row.type);
        tool->id = "curved";
        tool->diameter = row.diameter;
        tool->fluteLength = 20.0;
        tool->overallLength = 50.0;
        // The downcast is unchecked. It holds because a corner above zero is given just in the
        // rows of type BullNoseMill.
        if (row.corner > 0.0)
            static_cast<cam::BullNoseMill&>(*tool).cornerRadius = row.corner;
        cam::ToolLibrary::instance().registerActiveTool(tool);

        // Zig-zag rows down a ramp, the last one level.
        auto op = std::make_shared<cam::Contour3DOperation>();
        op->name = "Curved";
        op->toolId = tool->id;
        op->toolpath = {rapid(5, 8, 15)};
        // Rows lie at Y 8, 11, 14 and 17, and odd ones run backwards so that the link to the next
        // row is a short step. On the ramp Z falls from 8.9 at X 5 to 7.94 at X 53, while the last
        // row stays at 8.
        for (int r = 0; r < 4; ++r) {
            const double y = 8.0 + 3.0 * r;
            if (!row.dome) {
                for (int i = 0; i <= 12; ++i) {
                    const double x = r % 2 == 0 ? 5.0 + 4.0 * i : 53.0 - 4.0 * i;
                    op->toolpath.push_back(feed(x, y, r == 3 ? 8.0 : 9.0 - 0.02 * x));
                }
                continue;
            }
            // Steps of 0.5 mm over a paraboloid peaking at 9.5 above X 30, Y 12. At X 10, Y 8 it
            // gives 9.5 - 0.004 * (400 + 16) = 7.836.
            for (int i = 0; i <= 80; ++i) {
                const double x = r % 2 == 0 ? 10.0 + 0.5 * i : 50.0 - 0.5 * i;
                op->toolpath.push_back(feed(x, y, 9.5 - 0.004 * ((x - 30) * (x - 30) + (y - 12) * (y - 12))));
            }
        }
        op->toolpath.push_back(rapid(5, 17, 15));

        const TopoDS_Shape blank = box(0, 0, 0, 60, 40, 10);
        auto w = worker({op}, true, {}, blank);
        Recorder r(*w);
        ASSERT_TRUE(r.waitForEnd());
        ASSERT_EQ(r.log.last(), "finishedSimulation");
        w->wait();
        ASSERT_TRUE(r.lastFrame);

        const cam::CutterProfile profile = cam::CutterProfile::fromTool(*tool);
        // Finds the highest station whose radius differs from the one below. Above it the cutter
        // is a plain cylinder, which needs no finer layers, so the refined band ends there.
        double curvedTop = -1.0;
        for (std::size_t k = 1; k < profile.stations.size(); ++k) {
            if (std::abs(profile.stations[k].radius - profile.stations[k - 1].radius) > 1e-9)
                curvedTop = profile.stations[k].z;
        }
        const std::vector<cam::ToolpathMove>& path = op->toolpath;
        // The worker's box, with the kernel's enlargement.
        Bnd_Box bounds;
        // The reference layers must start from the same bounds as the worker's. Using the nominal
        // 0 to 10 would shift the cutting planes slightly, and the comparisons below allow only
        // 1e-3.
        BRepBndLib::Add(blank, bounds, Standard_True);
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        // The Z range of the feeds, started inside out so that the first one sets both ends. Both
        // ends of a move count: the first feed comes down from the rapid at 15, so hi is 15, above
        // the blank.
        double lo = 1e9, hi = -1e9;
        std::vector<double> levels;
        for (double z = z0; z < z1; z += 0.5)
            levels.push_back(z);
        for (std::size_t j = 1; j < path.size(); ++j) {
            if (path[j].rapid)
                continue;
            lo = std::min({lo, path[j - 1].position.z, path[j].position.z});
            hi = std::max({hi, path[j - 1].position.z, path[j].position.z});
            // A cutter with a flat tip leaves a floor at the exact Z of a level move, so that Z
            // must be a layer boundary. A ball has radius 0 at its tip and is skipped. On the ramp
            // the bull nose adds 8.0 from the last row, and 7.94 and 8.9 from links between rows
            // at equal X.
            if (profile.stations.front().radius > 1e-6 && std::abs(path[j].position.z - path[j - 1].position.z) < 1e-7)
                levels.push_back(path[j].position.z);
        }
        cam::refineProfileLevels(levels, z0, z1, {{lo + profile.stations.front().z, hi + curvedTop}}, 0.05);
        // Levels were collected in path order and with repeats. Sorting has to come before unique,
        // which drops only equal neighbours.
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        cam::ContourStockEngine single;
        single.initialize(blank, TopoDS_Shape(), levels, 0.01);
        // Starts at 1 because a cut needs the point before it, and stops one short of the end to
        // leave out the closing rapid.
        for (std::size_t i = 1; i + 1 < path.size(); ++i) {
            const cam::MovePoint& a = path[i - 1].position;
            const cam::MovePoint& b = path[i].position;
            single.cutSegment(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z), profile);
        }
        const cam::ContourStockFrame expected = single.mesh();
        // The blank holds 60 x 40 x 10 = 24,000. Requiring at least 100 to be gone keeps the
        // comparison below from passing on two uncut blocks.
        EXPECT_LT(enclosedVolume(r.lastFrame), 24000.0 - 100.0);
        EXPECT_NEAR(enclosedVolume(r.lastFrame), enclosedVolume(expected), 1e-3);
        const auto areas = classAreas(r.lastFrame);
        const auto expectedAreas = classAreas(expected);
        EXPECT_NEAR(areas.at(cam::StockSurfaceState::CutStock), expectedAreas.at(cam::StockSurfaceState::CutStock),
                    1e-3);
        EXPECT_NEAR(areas.at(cam::StockSurfaceState::RawStock), expectedAreas.at(cam::StockSurfaceState::RawStock),
                    1e-3);
    }
}

// A stock that takes long to mesh sends fewer frames, so that meshing
// takes at most a fifth of a run; a held run shows its stock at once.
TEST(SimulationWorkerFrames, FramesOfTheLayeredStockKeepFourMeshingTimesApart)
{
    // Times in milliseconds. A frame is due once both the interval and four times the last meshing
    // time have passed: 4 * 400 = 1600, so 1599 is too early. With 400 spent meshing after a pause
    // of 1600, meshing takes 400 of 2000, a fifth. A held run skips the meshing condition but
    // keeps the interval.
    struct Row {
        double since, interval, mesh;
        bool held, due;
    } rows[] = {
        {100.0, 250.0, 5.0, false, false},   // within the frame interval
        {250.0, 250.0, 5.0, false, true},    // a cheap mesh: every interval
        {250.0, 250.0, 400.0, false, false}, // a mesh of 400 ms ...
        {1599.0, 250.0, 400.0, false, false},
        {1600.0, 250.0, 400.0, false, true}, // ... four of them apart
        {250.0, 250.0, 400.0, true, true},   // held: at once
        {100.0, 250.0, 400.0, true, false},  // yet not within the interval
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.since << " ms after a frame of " << row.mesh << " ms"
                                        << (row.held ? ", held" : ""));
        EXPECT_EQ(SimulationWorker::contourFrameDue(row.since, row.interval, row.mesh, row.held), row.due);
    }
}

TEST_F(SimulationWorkerTest, HeightFieldModeCutsEveryPlayedOperationIntoTheFinalSolid)
{
    auto w = worker({facing, contour}, false);
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    // The update carries one value per cell: 287 x 287 = 82,369. Near the end the full volume is
    // 200,000; facing takes 20,000, and a slot 60 long, 10 wide and 3 deep with round ends about
    // 2,036, close to the expected figure.
    EXPECT_TRUE(r.inOrder({"stockShapeUpdated", "status: Heightfield selected explicitly: no target colour comparison.",
                           "zmapInitialized 287x287", "zmapUpdated 82369", "status: Legacy heightfield | Flat end "
                           "mill | Grey: within 0.010 mm | Layered cutting-envelope approximation",
                           "stockShapeUpdated", "finishedSimulation"}));
    // Facing to 18 over the whole top, then the slot from 18 down to 15.
    EXPECT_NEAR(volume(r.lastShape), 177967.0, 2.0);
    // The grid shows the slot bottom under its middle.
    EXPECT_NEAR(*std::min_element(r.lastGrid.begin(), r.lastGrid.end()), 15.0, 1e-3);
    // SetUp emptied the store, so zero here means that a height-field run writes no checkpoint.
    EXPECT_EQ(cam::stockCheckpointStats().entries, 0);
}

TEST_F(SimulationWorkerTest, CoarsenedHeightFieldIsNamedInTheOperationStatus)
{
    auto w = worker({facing}, false, {}, box(0, 0, 0, 500, 500, 20));
    w->setQualityMode(SimulationWorker::Ultra);
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    bool found = false;
    // Just the two ends of the status are compared, so the tool and tolerance texts between them
    // may change without breaking this test.
    for (const QString& e : r.log)
        found = found || (e.startsWith("status: Legacy heightfield")
                          && e.endsWith(" | heightfield cell 0.455 mm (coarsened for stock size)"));
    EXPECT_TRUE(found) << r.log.join('\n').toStdString();
}

TEST_F(SimulationWorkerTest, ForcedRapidThroughMaterialHoldsUntilContinue)
{
    // Without its first rapid the slot begins at (20, 50, 15). The link from the end of facing at
    // (110, 50, 25) then slopes down through the stock, whose top lies above 15. Moves are
    // numbered over the whole run: facing has points 0 to 3, so this is move 4.
    contour->toolpath.erase(contour->toolpath.begin());
    auto w = worker({facing, contour}, true);
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    const QString message = "collision: Possible rapid collision: Contour 2, move 4, Z 25.000 to 15.000 mm. Check "
                            "stock and toolpath. Continue accepts this move only.";
    ASSERT_EQ(r.log.last(), message);
    // Continues the held run instead of playing anew. The message must stay at one occurrence, or
    // the accepted move would have been tested and reported again.
    ASSERT_TRUE(r.waitForEnd(true));
    w->wait();
    EXPECT_EQ(r.log.last(), "finishedSimulation");
    EXPECT_EQ(r.count(message), 1);
}

TEST_F(SimulationWorkerTest, ClampTestCoversTheWholeMove)
{
    // Box 40..60 enlarged by the 5 mm radius: 35..65.
    struct Case {
        // The stops are the collision texts expected in order, one for each hold. An empty list
        // means the run must reach its end without holding.
        const char* name;
        std::vector<cam::ToolpathMove> path;
        QStringList stops;
    };
    // The paths run at Z 25, above the stock's top at 20 but below the clamp's at 30, so it is the
    // clamp that stops them. The arc has centre (50, 0) and radius 50: at X 35 its Y is the root
    // of 2500 - 225, about 47.70, where it enters the enlarged box.
    const std::vector<Case> cases = {
        {"crossing", {rapid(0, 50, 25), rapid(100, 50, 25)},
         {"CLAMP COLLISION DETECTED! Tool hit fixture/clamp at X=35.00, Y=50.00, Z=25.00"}},
        {"ending inside then leaving",
         {rapid(0, 50, 25), rapid(50, 50, 25), rapid(100, 50, 25)},
         {"CLAMP COLLISION DETECTED! Tool hit fixture/clamp at X=35.00, Y=50.00, Z=25.00",
          "CLAMP COLLISION DETECTED! Tool hit fixture/clamp at X=50.00, Y=50.00, Z=25.00"}},
        // Its chord stays clear of the box; the arc itself rises through it.
        {"arc through the box",
         {rapid(0, 0, 25), clockwiseArc(100, 0, 25, 50, 0)},
         {"CLAMP COLLISION DETECTED! Tool hit fixture/clamp at X=35.00, Y=47.70, Z=25.00"}},
        {"passing beside", {rapid(0, 10, 25), rapid(100, 10, 25)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = std::make_shared<cam::ContourOperation>(*contour);
        op->toolpath = c.path;
        auto w = worker({op}, true, {box(40, 40, 0, 60, 60, 30)}, box(0, 0, 0, 100, 100, 20));
        Recorder r(*w);
        bool resume = false;
        // The first wait plays and the later ones continue. The wait after the loop uses the same
        // flag, so a case without stops is still played there.
        for (const QString& stop : c.stops) {
            ASSERT_TRUE(r.waitForEnd(resume));
            EXPECT_EQ(r.log.last(), "collision: " + stop);
            resume = true;
        }
        ASSERT_TRUE(r.waitForEnd(resume));
        w->wait();
        EXPECT_EQ(r.log.last(), "finishedSimulation");
        // A retried first move is no new operation.
        EXPECT_EQ(r.count("toolChanged end-mill-10"), 1);
    }
}

TEST_F(SimulationWorkerTest, CheckpointRestoresTheInputStockOfTheFirstVisibleOperation)
{
    auto third = std::make_shared<cam::ContourOperation>(*contour);
    third->name = "Contour 3";
    // This slot covers Y 25 to 35 and the one before it Y 45 to 55, so the two do not overlap and
    // the final stock shows both.
    third->toolpath = {rapid(20, 30, 25), feed(20, 30, 16), feed(80, 30, 16), rapid(80, 30, 25)};
    const QList<std::shared_ptr<cam::Operation>> ops{facing, contour, third};

    auto all = worker(ops, true);
    Recorder first(*all);
    ASSERT_TRUE(first.waitForEnd());
    all->wait();
    EXPECT_EQ(cam::stockCheckpointStats().entries, 2);

    auto onlyThird = worker(ops, true);
    onlyThird->setVisibleOperations({third});
    Recorder second(*onlyThird);
    ASSERT_TRUE(second.waitForEnd());
    onlyThird->wait();
    // Four moves: the rapid linking it to Contour 2 is the third's own.
    EXPECT_TRUE(second.inOrder({"status: Input stock restored from verified operation checkpoint.",
                                "contourFrameReady 0/4", "contourFrameReady 4/4", "finishedSimulation"}));
    for (const QString& e : second.log)
        EXPECT_FALSE(e.startsWith("status: Reconstructing")) << e.toStdString();
    // The mesh of 324 triangles is the uncut blank, as the run in full order shows. A restored
    // stock has cuts in it, so that entry must not turn up.
    EXPECT_EQ(second.count("contourStockUpdated 324"), 0);

    const auto a = classAreas(first.lastFrame);
    const auto b = classAreas(second.lastFrame);
    // Equal sizes, together with at() throwing on a missing key, mean that both runs show the same
    // states. The absolute part of the tolerance covers areas close to zero.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [state, area] : a)
        EXPECT_NEAR(b.at(state), area, 1e-6 * area + 1e-6);

    const cam::StockCheckpointStats stats = cam::stockCheckpointStats();
    EXPECT_LE(stats.entries, 2);
    EXPECT_LE(stats.bytes, std::size_t(64) << 20);

    // Height-field runs neither read nor write it.
    auto field = worker(ops, false);
    // The same operation is visible as in the restored run above, so a matching checkpoint exists;
    // what differs is the mode. Both entry count and bytes must stay as they were.
    field->setVisibleOperations({third});
    Recorder r(*field);
    ASSERT_TRUE(r.waitForEnd());
    field->wait();
    EXPECT_EQ(r.count("status: Input stock restored from verified operation checkpoint."), 0);
    EXPECT_EQ(cam::stockCheckpointStats().entries, stats.entries);
    EXPECT_EQ(cam::stockCheckpointStats().bytes, stats.bytes);
}

TEST_F(SimulationWorkerTest, ChangedInputMissesTheCheckpoint)
{
    const QList<std::shared_ptr<cam::Operation>> ops{facing, contour};
    auto all = worker(ops, true);
    Recorder first(*all);
    ASSERT_TRUE(first.waitForEnd());
    all->wait();

    // Either end lies beyond the blank's edge at 100, so the pass crosses the whole blank as
    // before. The checkpoint must be missed all the same, since it depends on the path given and
    // not on the stock that results.
    facing->toolpath[2].position.x = 105.0; // the facing pass ends earlier
    auto changed = worker(ops, true);
    changed->setVisibleOperations({contour});
    Recorder second(*changed);
    ASSERT_TRUE(second.waitForEnd());
    changed->wait();
    EXPECT_EQ(second.count("status: Input stock restored from verified operation checkpoint."), 0);
    EXPECT_TRUE(second.inOrder({"status: Reconstructing input stock from preceding operations...",
                                "finishedSimulation"}));
}

// The checkpoint key covers the target shape: the same run again finds the
// entries of the first, the run with a target misses them.
TEST_F(SimulationWorkerTest, TheTargetShapeIsPartOfTheCheckpointKey)
{
    const QList<std::shared_ptr<cam::Operation>> ops{facing, contour};
    auto all = worker(ops, true);
    Recorder first(*all);
    ASSERT_TRUE(first.waitForEnd());
    all->wait();
    const QString restored = "status: Input stock restored from verified operation checkpoint.";

    struct Case {
        bool withTarget;
        int restores;
    };
    // The case without a target comes first as the control: its one restore proves that the
    // entries are there, so the zero that follows is due to the target.
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        auto again = worker(ops, true);
        if (c.withTarget)
            again->setTargetShape(box(10, 10, 0, 90, 90, 15));
        again->setVisibleOperations({contour});
        Recorder r(*again);
        ASSERT_TRUE(r.waitForEnd());
        again->wait();
        EXPECT_EQ(r.count(restored), c.restores) << "with target: " << c.withTarget;
    }
}

TEST_F(SimulationWorkerTest, FailuresStopTheRunWithTheirText)
{
    // A missing tool.
    {
        auto stray = std::make_shared<cam::ContourOperation>(*contour);
        stray->toolId = "no-such-tool";
        auto w = worker({facing, stray}, true);
        Recorder r(*w);
        ASSERT_TRUE(r.waitForEnd());
        w->wait();
        EXPECT_EQ(r.log.last(),
                  "failed: Simulation stopped: An operation tool is missing; cannot reconstruct verification stock.");
        EXPECT_EQ(r.count("finishedSimulation"), 0);
    }
    // A coordinate no engine can cut, reported before anything else.
    {
        // Comparing the whole log shows that the path is checked before the run sends any shape or
        // status. The bad point is the third of the slot, after four of facing, hence move 6
        // counted from 0.
        contour->toolpath[2].position.x = std::numeric_limits<double>::quiet_NaN();
        auto w = worker({facing, contour}, true);
        Recorder r(*w);
        ASSERT_TRUE(r.waitForEnd());
        w->wait();
        EXPECT_EQ(r.log, QStringList{"failed: Simulation stopped: Toolpath coordinate not finite or out of range: "
                                     "Contour 2, move 6."});
        // The blocks share this operation, so each edit is undone. Otherwise the next block would
        // fail on this coordinate instead of its own cause.
        contour->toolpath[2].position.x = 80.0;
    }
    // Beyond ±1e9 mm, an arc centre.
    {
        contour->toolpath[2].isArc = true;
        contour->toolpath[2].center = {2e9, 50, 15};
        auto w = worker({facing, contour}, false);
        Recorder r(*w);
        ASSERT_TRUE(r.waitForEnd());
        w->wait();
        EXPECT_EQ(r.log, QStringList{"failed: Simulation stopped: Toolpath coordinate not finite or out of range: "
                                     "Contour 2, move 6."});
        // Clearing the flag is enough: the centre stays out of range, yet the next run gets as far
        // as the memory budget, since a straight move has no use for a centre.
        contour->toolpath[2].isArc = false;
    }
    // The contour stock over its memory budget.
    {
        auto w = worker({facing, contour}, true);
        w->setStockMemoryBudget(1);
        Recorder r(*w);
        ASSERT_TRUE(r.waitForEnd());
        w->wait();
        EXPECT_EQ(r.log.last(), "failed: Simulation stopped: Contour stock exceeds the simulation memory budget; "
                                "select a faster quality, a smaller stock or the heightfield.");
        EXPECT_EQ(cam::stockCheckpointStats().entries, 0);
    }
}

TEST_F(SimulationWorkerTest, StopEndsTheRunSilentlyAndPlayRunsAgain)
{
    auto w = worker({facing, contour}, true);
    // At normal speed the run is still under way when the stop arrives; at 5000 it could be over
    // before that.
    w->setSpeedMultiplier(1.0);
    Recorder r(*w);
    // A spy on the worker would record on the worker's thread.
    QSignalSpy logged(&r, &Recorder::logged);
    w->play();
    // Log entries are added on this thread while wait turns the event loop, so none can slip in
    // between the check and the wait.
    while (!r.log.contains("toolChanged end-mill-10"))
        ASSERT_TRUE(logged.wait(60000));
    w->stopSim();
    w->wait();
    // Signals sent before the stop may still be queued. Delivering them now makes the counts below
    // cover all that the run sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.count("finishedSimulation"), 0);
    // The one update is the blank's at the start; a run that completes sends a second with the
    // final solid.
    EXPECT_EQ(r.count("stockShapeUpdated"), 1);
    for (const QString& e : r.log)
        EXPECT_FALSE(e.startsWith("failed")) << e.toStdString();

    w->setSpeedMultiplier(5000.0);
    // The log still holds the stopped run, whose entries would mix with the counts of the second.
    r.log.clear();
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    EXPECT_EQ(r.log.last(), "finishedSimulation");
    EXPECT_EQ(r.count("contourFrameReady 7/7"), 1);
}

TEST_F(SimulationWorkerTest, PreparationReportsItsProgressAndStopEndsItWithoutSignals)
{
    // A ball mill over the whole height at High: some 2,000 layers, each
    // sectioned from the blank and the target.
    auto ball = std::make_shared<cam::BallMill>();
    ball->id = "ball-6";
    ball->diameter = 6.0;
    cam::ToolLibrary::instance().registerActiveTool(ball);
    auto op = std::make_shared<cam::ContourOperation>(*contour);
    op->toolId = ball->id;
    op->toolpath = {rapid(20, 50, 25), feed(20, 50, 0.5), feed(80, 50, 0.5), rapid(80, 50, 25)};
    auto w = worker({op}, true);
    w->setQualityMode(SimulationWorker::High);
    w->setTargetShape(box(10, 10, 0, 90, 90, 19));
    const QString preparing = "status: Preparing profile stock: curved-cutter Z spacing 0.010 mm (not toolpath "
                              "stepover)...";

    // A whole run reports the preparation from its first step to its last,
    // before the legend that ends it.
    {
        Recorder r(*w);
        std::vector<std::pair<int, int>> steps;
        QStringList logBefore;
        // The Recorder as context brings the reports to this thread, in sequence with the log, and
        // ends the connection with this block, whose local variables the handler captures. Each
        // report overwrites logBefore, which thus ends as the log at the last step.
        QObject::connect(w.get(), &SimulationWorker::preparationProgressed, &r, [&](int done, int total) {
            steps.emplace_back(done, total);
            logBefore = r.log;
        });
        w->setSpeedMultiplier(5000.0);
        ASSERT_TRUE(r.waitForEnd());
        w->wait();
        ASSERT_GE(steps.size(), 2u);
        const int total = steps.front().second;
        // Some 2,000 layers and a band per level.
        EXPECT_GT(total, 3000);
        EXPECT_EQ(steps.front().first, 1);
        EXPECT_EQ(steps.back(), std::make_pair(total, total));
        // Steps may be skipped but must not repeat or go back.
        for (std::size_t i = 1; i < steps.size(); ++i)
            EXPECT_GT(steps[i].first, steps[i - 1].first);
        // At the last report the newest entry is still the preparing status, so the legend had not
        // yet arrived.
        EXPECT_EQ(logBefore.last(), preparing);
        EXPECT_EQ(r.log.last(), "finishedSimulation");
    }

    // Stopped at its first step: it ends there, with no signal after it.
    Recorder r(*w);
    int reports = 0;
    // A direct connection runs the handler on the run's thread in the midst of the report, so the
    // stop is set before the next step. A queued one would arrive after an unknown number of
    // further steps. Since the counter passes 1 just once, the later run on this worker is not
    // stopped.
    QObject::connect(
        w.get(), &SimulationWorker::preparationProgressed, w.get(),
        [&](int, int) {
            if (++reports == 1)
                w->stopSim();
        },
        Qt::DirectConnection);
    w->play();
    // A stopped run sends no end signal, so waitForEnd would sit out its time limit; the thread's
    // own state is polled instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isFinished(); }, 60000));
    w->wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(r.log.last(), preparing);

    w->setQualityMode(SimulationWorker::Fast);
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    EXPECT_EQ(r.log.last(), "finishedSimulation");
}

TEST_F(SimulationWorkerTest, RunWorksOnCopiesOfTheOperations)
{
    // The operations are changed after the worker is built but before it plays, so the expected
    // volume and slot depth hold only if the copies were taken at construction.
    auto w = worker({facing, contour}, false);
    // The toolpath manager replacing the live toolpath mid-run.
    contour->toolpath.clear();
    facing->name = "renamed";
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    EXPECT_NEAR(volume(r.lastShape), 177967.0, 2.0);
    EXPECT_NEAR(*std::min_element(r.lastGrid.begin(), r.lastGrid.end()), 15.0, 1e-3);
}

TEST_F(SimulationWorkerTest, NoVisibleOperationReplaysEverythingWithoutFrames)
{
    auto w = worker({facing, contour}, true);
    // The visible operation is a new one that is not in the run, so nothing is played: both
    // operations are cut as preceding ones, and a single frame with 0 of 0 moves shows the result.
    w->setVisibleOperations({std::make_shared<cam::ContourOperation>()});
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    EXPECT_EQ(r.count("toolChanged end-mill-10"), 0);
    EXPECT_EQ(r.count("contourStockUpdated 324"), 0);
    EXPECT_TRUE(r.inOrder({"status: Reconstructing input stock from preceding operations...", "contourFrameReady 0/0",
                           "stockShapeUpdated", "finishedSimulation"}));
    EXPECT_EQ(r.count("contourFrameReady 0/0"), 1);
}

TEST_F(SimulationWorkerTest, NothingToPlayFinishesAtOnce)
{
    auto empty = std::make_shared<cam::ContourOperation>(*contour);
    empty->toolpath.clear();
    auto w = worker({empty}, true);
    Recorder r(*w);
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    // The whole log is compared: with no moves there is no shape, status or frame, just the end. A
    // second play must send that end again and not leave the caller waiting.
    EXPECT_EQ(r.log, QStringList{"finishedSimulation"});
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    EXPECT_EQ(r.count("finishedSimulation"), 2);
}

// A responsiveness check, not a speed assert: during a height-field run at
// the fastest speed the GUI thread's event loop keeps getting turns (a
// 10 ms timer there never waits long), whatever the worker sends.
TEST_F(SimulationWorkerTest, HeightFieldRunAtMaxLeavesTheGuiThreadTurns)
{
    // Many short moves: a zigzag over the stock's top.
    auto zigzag = std::make_shared<cam::FacingOperation>(*facing);
    // Points come in pairs of equal Y through the integer division i / 2, so one crossing is
    // straight and the next slants by 0.03 mm, up to Y 89.97.
    zigzag->toolpath = {rapid(0, 0, 25), feed(0, 0, 19)};
    for (int i = 0; i < 6000; ++i)
        zigzag->toolpath.push_back(feed((i % 2) ? 100.0 : 0.0, (i / 2) * 0.03, 19));
    auto w = worker({zigzag}, false);
    Recorder r(*w);
    // Receivers that cost what a redraw of the view costs.
    int progress = 0, total = -1;
    QObject::connect(w.get(), &SimulationWorker::progressUpdated, &r, [&](int done, int all) {
        progress = done;
        total = all;
    });
    // These sleeps block the test's thread, since the Recorder is the context. If the worker sent
    // grids without waiting for their receipt they would queue up: ten of them take 300 ms, beyond
    // the limit of 250.
    QObject::connect(w.get(), &SimulationWorker::toolPositionUpdated, &r,
                     [](double, double, double) { QThread::msleep(20); });
    QObject::connect(w.get(), &SimulationWorker::zmapUpdated, &r, [](const QVector<float>&) { QThread::msleep(30); });

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    bool running = false;
    QTimer timer;
    // A gap counts while the run is on and once an earlier tick exists to measure from. The clock
    // restarts at every tick, even before the run, so preparation time does not leak into the
    // first gap.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (running && ticks > 0)
            longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.restart();
        ++ticks;
    });
    QObject::connect(&r, &Recorder::ended, [&] { running = false; });
    // Both changes of running happen on this thread, as do the timer's ticks, so a plain bool will
    // do.
    QObject::connect(w.get(), &SimulationWorker::zmapInitialized, &r, [&] { running = true; });
    timer.start(10);
    sinceTick.start();
    ASSERT_TRUE(r.waitForEnd());
    w->wait();
    EXPECT_EQ(r.log.last(), "finishedSimulation");
    EXPECT_EQ(progress, total) << "the last progress reaches the end of the run";
    // The path has 6,002 points and so 6,001 moves, just over the bound.
    EXPECT_GT(total, 6000);
    // Without enough ticks the longest gap could stay at 0 and the next check would pass having
    // measured nothing.
    EXPECT_GT(ticks, 5);
    EXPECT_LT(longestGap, 250) << "the GUI thread's event loop waited " << longestGap << " ms for a turn";
}

} // namespace

#include "simulationworker_test.moc"
