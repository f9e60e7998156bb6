/*
 * Runs ToolpathWorker over lists of operations and compares its signals, results and commits with
 * fixed expectations. A typical test builds live operations, attaches a SignalLog to a worker,
 * runs the thread to its end and reads the logged lines, messages and results. Results are clones,
 * so a run leaves the live operations alone until commit() gets the live list, the clone, the
 * success flag and the message. Loggers, hooks and reporters are attached before the run begins,
 * or they would miss its first signals. The last two tests use runHere() instead, which works on
 * the calling thread.
 */
#include <atomic>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include "cam/model/chainoperations.h"
#include "cam/model/testrelease.h"
#include "cam/model/toolusage.h"
#include "cam/panels/toolpathworker.h"
#include "geometry/shapecontent.h"
#include "tests/cam/generation3d/cavitytesting.h"
#include "tests/cam/panels/panelstesting.h"

using cam::ToolpathWorker;
using namespace panels_test;

namespace {

using Ops = std::vector<std::shared_ptr<cam::Operation>>;

class ToolpathWorkerTest : public LibraryFixture {};

// Runs the worker to its end on its own thread.
void runToEnd(ToolpathWorker& worker)
{
    // No event loop turns while wait() blocks, so whatever records the signals has to be called
    // directly on the worker thread; a queued call would arrive after the caller's checks. On a
    // timeout ASSERT_TRUE leaves only this helper, not the calling test.
    worker.start();
    ASSERT_TRUE(worker.wait(60000));
}

// One success, three different failures and a null entry share a run. The totals are 1 ok and 3
// failed: a failure does not stop the run, and the null entry enters neither count.
TEST_F(ToolpathWorkerTest, RunReportsEveryOperationInOrderAndWorksOnClones)
{
    auto c = contour("C");
    auto x = std::make_shared<cam::FlowcutOperation>();
    x->name = "X";
    x->toolId = kEndMillId;
    x->chains.push_back(lineChain(0, 0, 10, 0));
    x->toolpath.push_back({});
    auto n = contour("N");
    n->toolId = "";
    auto d = std::make_shared<cam::DrillOperation>();
    d->name = "D";
    d->toolId = kDrillId;
    const Ops ops{c, x, n, d, nullptr};

    ToolpathWorker worker(ops, cam::Stock(), {});
    QSignalSpy finished(&worker, &ToolpathWorker::operationFinished);
    QSignalSpy all(&worker, &ToolpathWorker::allFinished);
    SignalLog log(worker);
    runToEnd(worker);

    // The first number is the index of the operation about to start, out of 5 slots. After D at
    // index 3 the next report is 5 of 5, because the null entry in slot 4 passes without a line.
    const QStringList expected{"progress 0 5 C", "started C", "finished C ok",
                               "progress 1 5 X", "started X", "finished X failed",
                               "progress 2 5 N", "started N", "finished N failed",
                               "progress 3 5 D", "started D", "finished D failed",
                               "progress 5 5 Completed", "all 1 3"};
    EXPECT_EQ(log.lines, expected);
    ASSERT_EQ(finished.count(), 4);
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(all.at(0).at(0).toInt(), 1);
    EXPECT_EQ(all.at(0).at(1).toInt(), 3);
    EXPECT_EQ(log.messages,
              (QStringList{"", cam::testReleaseUnavailableMessage(), cam::missingToolMessage(""),
                           "Drilling: no hole points or circle centres were selected; no toolpath generated."}));

    // Leaves out the null entry, which yields no result, so that index i means the same operation
    // here and in log.results.
    const Ops inputs{c, x, n, d};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto& result = log.results[i];
        EXPECT_EQ(result->id, inputs[i]->id);
        EXPECT_NE(result, inputs[i]) << "results are the worker's clones";
        EXPECT_EQ(result->isDirty, i != 0);
        if (i != 0) {
            EXPECT_TRUE(result->toolpath.empty());
        }
    }
    // Nine moves is the path generated for the contour helper's chain; the commit and stress tests
    // use this count to recognise a fresh path.
    EXPECT_EQ(log.results[0]->toolpath.size(), 9u);
    // The operations passed in are untouched.
    EXPECT_TRUE(c->toolpath.empty());
    EXPECT_TRUE(c->isDirty);
    EXPECT_EQ(x->toolpath.size(), 1u);
}

// A drill cuts only along its axis: milling with it is refused before any
// move is made, while its point may still cut a 2D chamfer.
TEST_F(ToolpathWorkerTest, MillingWithADrillIsRefusedAndChamferingIsNot)
{
    auto milled = contour("Milled");
    milled->toolId = kDrillId;
    auto chamfered = contour("Chamfered");
    chamfered->toolId = kDrillId;
    // Apart from its name, this contour differs from the milled one only in the method, so the
    // method alone lets it past the refusal.
    chamfered->method = 2;
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->name = "Pocket";
    pocket->toolId = kDrillId;
    // The contours start without moves; this old move is what shows that a refusal empties the
    // clone's path.
    pocket->toolpath.push_back({});

    ToolpathWorker worker({milled, chamfered, pocket}, cam::Stock(), {});
    SignalLog log(worker);
    runToEnd(worker);

    const QString refusal = QStringLiteral("Drill is a drill, spot drill or tap and cannot mill; choose an end mill "
                                           "or another milling cutter on the Tool page.");
    ASSERT_EQ(log.messages.size(), 3);
    EXPECT_EQ(log.messages[0], refusal);
    EXPECT_NE(log.messages[1], refusal) << "a chamfer is the drill's work";
    EXPECT_EQ(log.messages[2], refusal);
    EXPECT_TRUE(log.results[0]->toolpath.empty());
    EXPECT_TRUE(log.results[2]->toolpath.empty());
    EXPECT_TRUE(log.results[2]->isDirty);
}

TEST_F(ToolpathWorkerTest, EmptyRunAndCancelBeforeStart)
{
    {
        ToolpathWorker worker({}, cam::Stock(), {});
        SignalLog log(worker);
        runToEnd(worker);
        EXPECT_EQ(log.lines, (QStringList{"progress 0 0 Completed", "all 0 0"}));
    }
    {
        auto c = contour("C");
        ToolpathWorker worker({c, contour("D")}, cam::Stock(), {});
        SignalLog log(worker);
        // The cancel has to outlast start(): a run that reset the flag on entry would generate C
        // and D. Skipped operations count neither as ok nor as failed, hence "all 0 0".
        worker.cancel();
        runToEnd(worker);
        EXPECT_EQ(log.lines, (QStringList{"progress 2 2 Completed", "all 0 0"}));
    }
}

TEST_F(ToolpathWorkerTest, CancelDuringAnOperationLetsItFinish)
{
    const Ops ops{contour("C1"), contour("C2"), contour("C3"), contour("C4")};
    ToolpathWorker worker(ops, cam::Stock(), {});
    // The direct connection calls the lambda on the worker thread inside the signal, so the cancel
    // falls after C2 has started. The worker object belongs to the test's thread, so a default
    // connection would queue the call there, where wait() blocks it until the run is over.
    QObject::connect(
        &worker, &ToolpathWorker::operationStarted, &worker,
        [&worker](const QString& name) {
            if (name == "C2")
                worker.cancel();
        },
        Qt::DirectConnection);
    SignalLog log(worker);
    runToEnd(worker);
    EXPECT_EQ(log.lines, (QStringList{"progress 0 4 C1", "started C1", "finished C1 ok", "progress 1 4 C2",
                                      "started C2", "finished C2 ok", "progress 4 4 Completed", "all 2 0"}));
}

// The live contour has no moves, so the transform can only take them from the clone that this run
// generated just before it.
TEST_F(ToolpathWorkerTest, TransformReadsWhatTheRunProducedForItsSource)
{
    auto c = contour("C");
    c->isDirty = true;
    auto t = translation("T", c, 100, 0);
    ToolpathWorker worker({c, t}, cam::Stock(), {});
    worker.setOperationHistory({c, t});
    SignalLog log(worker);
    runToEnd(worker);

    // An operation logs three lines, so index 5 is the finish of the second one. value() gives an
    // empty string for a shorter log, which fails the comparison instead of reading out of range.
    ASSERT_EQ(log.lines.value(5), "finished T ok") << log.lines.join(" | ").toStdString();
    auto result = std::dynamic_pointer_cast<cam::TransformOperation>(log.results[1]);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->generatedOperations.size(), 1u);
    const auto& moves = result->generatedOperations[0]->toolpath;
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(moves.front().rapid);
    // The source contour runs from x = 0 to x = 50, so a shift of 100 puts the first rapid at 100
    // and the last at 150, both still at height 50.
    EXPECT_DOUBLE_EQ(moves.front().position.x, 100.0);
    EXPECT_DOUBLE_EQ(moves.front().position.y, 0.0);
    EXPECT_DOUBLE_EQ(moves.front().position.z, 50.0);
    EXPECT_TRUE(moves.back().rapid);
    EXPECT_DOUBLE_EQ(moves.back().position.x, 150.0);
    EXPECT_DOUBLE_EQ(moves.back().position.z, 50.0);
    EXPECT_TRUE(c->toolpath.empty()) << "the live source still has nothing";
    EXPECT_TRUE(t->generatedOperations.empty());

    // A transform that is no transform object, and one naming a missing source.
    auto fake = contour("F");
    // The object stays a ContourOperation, so the type field alone would pass it off as a
    // transform; the worker has to check the class as well.
    fake->type = cam::OperationType::Transform;
    auto orphan = std::make_shared<cam::TransformOperation>();
    orphan->name = "O";
    orphan->transformSources = {"missing"};
    ToolpathWorker bad({fake, orphan}, cam::Stock(), {});
    SignalLog badLog(bad);
    runToEnd(bad);
    EXPECT_EQ(badLog.messages.value(0), "Invalid toolpath transform operation.");
    EXPECT_FALSE(badLog.messages.value(1).isEmpty());
    EXPECT_EQ(badLog.lines.last(), "all 0 2");
}

TEST_F(ToolpathWorkerTest, SurfaceFinishesReachTheirGeneratorsAndFailWithTheirOwnText)
{
    struct Case {
        std::shared_ptr<cam::Operation> op;
        QString message;
    };
    const std::vector<Case> cases{
        {std::make_shared<cam::FlowlineOperation>(),
         "Flowline has no selected faces and no cone description; nothing was generated."},
        {std::make_shared<cam::ZLevelProfileOperation>(), "Z-Level needs a tool and a finished CAD solid."},
        {std::make_shared<cam::ContourAreaOperation>(), "Contour Area currently requires a standard ball end mill."},
    };
    for (const Case& c : cases) {
        c.op->toolId = kEndMillId;
        c.op->toolpath.push_back({});
        c.op->isDirty = false;
        ToolpathWorker worker({c.op}, cam::Stock(), {});
        SignalLog log(worker);
        runToEnd(worker);
        ASSERT_EQ(log.messages.size(), 1);
        EXPECT_EQ(log.messages[0].toStdString(), c.message.toStdString());
        // Whether an old path survives is read from the message text. These failures do not keep
        // it, while the cancel text in the cavity test leads to a commit that answers Kept.
        EXPECT_FALSE(ToolpathWorker::keepsPreviousToolpath(log.messages[0]));
    }
    EXPECT_FALSE(ToolpathWorker::keepsPreviousToolpath(cam::testReleaseUnavailableMessage()));

    // A wrong class behind a type is an operation failure, never a crash.
    auto wrong = contour("W");
    wrong->type = cam::OperationType::Pocket;
    ToolpathWorker worker({wrong}, cam::Stock(), {});
    SignalLog log(worker);
    runToEnd(worker);
    EXPECT_EQ(log.messages.value(0), "Invalid operation data for its type.");
}

// An edge copied twice and chained there and back: every chain-machining
// type refuses it by name before a path is made; once over is generated.
TEST_F(ToolpathWorkerTest, AChainOverOneCurveTwiceIsRefusedBeforeAnyPath)
{
    const geom::Line out(geom::Point(0, 0, 0), geom::Point(50, 0, 0));
    const geom::Line back(geom::Point(50, 0, 0), geom::Point(0, 0, 0));
    const geom::Line up(geom::Point(0, 0, 0), geom::Point(0, 30, 0));
    // Elements are counted from 1, and the ends are given in the direction of the first of the two
    // lines, although the second runs the other way.
    const std::string refusal = "Chain 1 runs over the same curve twice, the line from (0.000, 0.000, 0.000) to "
                                "(50.000, 0.000, 0.000) (elements 1 and 2). Delete the copy from the drawing and "
                                "pick the chain again.";
    const std::vector<std::shared_ptr<cam::Operation>> ops{
        std::make_shared<cam::FacingOperation>(),      std::make_shared<cam::ContourOperation>(),
        std::make_shared<cam::PocketOperation>(),      std::make_shared<cam::TaperContourOperation>(),
        std::make_shared<cam::EngravingOperation>(),   std::make_shared<cam::Contour3DOperation>(),
    };
    for (const std::shared_ptr<cam::Operation>& op : ops) {
        SCOPED_TRACE(op->name.toStdString());
        op->toolId = kEndMillId;
        geom::GeometryChain doubled;
        // The chain goes from the origin to x = 50, back to the origin and then to y = 30. It is
        // connected throughout, so the repeated line is what gets it refused.
        for (const geom::Line& line : {out, back, up})
            doubled.elements.push_back({line, false});
        op->chains = {doubled};
        op->toolpath.push_back({});
        ToolpathWorker worker({op}, cam::Stock(), {});
        SignalLog log(worker);
        runToEnd(worker);
        ASSERT_EQ(log.messages.size(), 1);
        EXPECT_EQ(log.messages[0].toStdString(), refusal);
        EXPECT_TRUE(log.results[0]->toolpath.empty());
    }

    // The same chain without the copy is no refusal.
    auto once = contour("Once");
    // Continues from (50, 0, 0), where the helper's line ends, so the chain has two joined
    // elements on different curves.
    once->chains[0].elements.push_back({geom::Line(geom::Point(50, 0, 0), geom::Point(50, 30, 0)), false});
    ToolpathWorker worker({once}, cam::Stock(), {});
    SignalLog log(worker);
    runToEnd(worker);
    EXPECT_EQ(log.lines.value(2).toStdString(), "finished Once ok") << log.messages.value(0).toStdString();
}

TEST_F(ToolpathWorkerTest, CavityMillRunsOnCopiesOfItsShapesAndReportsACancel)
{
    const TopoDS_Shape part = cavity_test::box(-20, -20, -20, 20, 20, 0);
    auto op = cavity_test::cavityOp(part);
    op->name = "Cavity";
    op->toolId = kEndMillId;
    const cam::Stock stock = cavity_test::bossStock();
    {
        ToolpathWorker worker({op}, stock, {});
        SignalLog log(worker);
        runToEnd(worker);
        ASSERT_EQ(log.messages.value(0), "") << log.messages.value(0).toStdString();
        auto result = std::dynamic_pointer_cast<cam::CavityMillOperation>(log.results[0]);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->toolpath.empty());
        EXPECT_FALSE(result->isDirty);
        // The run read a private copy of the part.
        EXPECT_FALSE(result->targetShape.IsSame(part));
        // A null shape would pass the IsSame check above too, so this one shows that a copy really
        // exists.
        EXPECT_FALSE(result->targetShape.IsNull());

        // The commit keeps the live shapes.
        EXPECT_EQ(worker.commit({op}, result, true, ""), ToolpathWorker::CommitOutcome::Committed);
        // IsSame needs the same underlying shape and placement, so this fails if the commit writes
        // the clone's private copy into the live operation.
        EXPECT_TRUE(op->targetShape.IsSame(part));
        EXPECT_EQ(op->toolpath.size(), result->toolpath.size());
        EXPECT_FALSE(op->isDirty);
    }
    {
        // A cancel during the cavity mill stops its levels; it is reported as
        // cancelled and not committed.
        const auto before = op->toolpath;
        ToolpathWorker worker({op}, stock, {});
        // The hook runs before the operation, so the flag is already set when the cavity mill
        // begins. A contour finishes once started, but this operation stops and reports a failure.
        worker.setBeforeOperationHook([&worker](int, const QString&) { worker.cancel(); });
        SignalLog log(worker);
        runToEnd(worker);
        EXPECT_EQ(log.messages.value(0), "Generation cancelled.");
        EXPECT_EQ(worker.commit({op}, log.results[0], false, log.messages[0]),
                  ToolpathWorker::CommitOutcome::Kept);
        EXPECT_EQ(op->toolpath.size(), before.size());
    }
}

// Selected faces are held apart from the solid, so copying the solid alone would leave them
// pointing at the original. The flowline need not succeed here, because failed operations deliver
// a result too.
TEST_F(ToolpathWorkerTest, FaceReferencesMapOntoTheFacesOfTheCopiedSolid)
{
    const TopoDS_Shape part = cavity_test::box(0, 0, 0, 10, 10, 10);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(part, TopAbs_FACE, faces);
    auto op = std::make_shared<cam::FlowlineOperation>();
    op->toolId = kEndMillId;
    op->partShape = part;
    // The map counts from 1. One face is picked as it is and once more reversed: both entries must
    // lead to the same copied face and keep their opposite orientations.
    op->selectedFaces = {TopoDS::Face(faces(2)), TopoDS::Face(faces(2).Reversed())};
    op->protectionSheetFaces = {TopoDS::Face(faces(3))};
    ToolpathWorker worker({op}, cam::Stock(), {part});
    SignalLog log(worker);
    runToEnd(worker);
    auto result = std::dynamic_pointer_cast<cam::FlowlineOperation>(log.results.at(0));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->partShape.IsSame(part));
    TopTools_IndexedMapOfShape copied;
    TopExp::MapShapes(result->partShape, TopAbs_FACE, copied);
    ASSERT_EQ(result->selectedFaces.size(), 2u);
    EXPECT_TRUE(copied.Contains(result->selectedFaces[0]));
    EXPECT_TRUE(result->selectedFaces[0].IsSame(result->selectedFaces[1]));
    EXPECT_NE(result->selectedFaces[0].Orientation(), result->selectedFaces[1].Orientation());
    EXPECT_TRUE(copied.Contains(result->protectionSheetFaces.at(0)));
    EXPECT_FALSE(op->selectedFaces[0].IsSame(result->selectedFaces[0]));
}

// The run's copies describe their bodies as the bodies do (placements stay
// placements, also of a compound's members), and what the run added to an
// operation goes back to the document's own shapes on commit.
TEST_F(ToolpathWorkerTest, CopiesKeepPlacementsAndTheCommitHandsBackTheDocumentsShapes)
{
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.3);
    // A rotation about the origin has no translation of its own, so setting that part afterwards
    // loses nothing: the body turns by 0.3 radians and then moves by 5 in x.
    turn.SetTranslationPart(gp_Vec(5, 0, 0));
    const TopoDS_Shape part = cavity_test::box(0, 0, 0, 10, 10, 10).Moved(TopLoc_Location(turn));
    const TopoDS_Shape fixture = cavity_test::box(20, 0, 0, 30, 10, 10).Moved(TopLoc_Location(turn));
    BRep_Builder builder;
    TopoDS_Compound both;
    builder.MakeCompound(both);
    builder.Add(both, part);
    builder.Add(both, fixture);

    auto op = std::make_shared<cam::FlowlineOperation>();
    op->toolId = kEndMillId;
    op->partShape = both;
    ToolpathWorker worker({op}, cam::Stock(), {fixture});
    SignalLog log(worker);
    runToEnd(worker);
    auto result = std::dynamic_pointer_cast<cam::FlowlineOperation>(log.results.at(0));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->partShape.IsSame(both));
    // The copy is another object with equal content text. A placement lost on the way, on the
    // compound or on a member, would show as a difference between the texts.
    EXPECT_EQ(geom::shapeContentText(result->partShape), geom::shapeContentText(both));
    ASSERT_EQ(result->checkShapes.size(), 1u);
    EXPECT_FALSE(result->checkShapes[0].IsSame(fixture));
    EXPECT_EQ(geom::shapeContentText(result->checkShapes[0]), geom::shapeContentText(fixture));

    // The success flag is false and the result is still committed. The check shape was added by
    // the run from the worker's third argument, so the commit has to swap the copy for the
    // document's own fixture.
    EXPECT_EQ(worker.commit({op}, result, false, log.messages.value(0)), ToolpathWorker::CommitOutcome::Committed);
    EXPECT_TRUE(op->partShape.IsSame(both));
    ASSERT_EQ(op->checkShapes.size(), 1u);
    EXPECT_TRUE(op->checkShapes[0].IsSame(fixture));
}

// Operations of the GUI change while the run holds: only unchanged ones take
// the result; a deleted one gets nothing.
TEST_F(ToolpathWorkerTest, CommitTakesOnlyResultsOfUnchangedListedOperations)
{
    auto a = contour("A");
    auto b = contour("B", 100);
    auto c = contour("C", 200);
    c->toolpath.push_back({});
    c->isDirty = false;
    Ops live{a, b, c};

    std::mutex gate;
    // Locked before the start, so the hook blocks at index 0 until this thread unlocks; a
    // std::mutex must be released by the thread that locked it. It is declared ahead of the worker
    // and therefore outlives it.
    gate.lock();
    ToolpathWorker worker(live, cam::Stock(), {});
    worker.setBeforeOperationHook([&gate](int index, const QString&) {
        if (index == 0) {
            gate.lock();
            gate.unlock();
        }
    });
    SignalLog log(worker);
    worker.start();

    // While the run holds before A: edit B, delete C, read every toolpath.
    b->depth = -2.0;
    live.erase(live.begin() + 2);
    std::size_t moves = 0;
    for (const auto& op : live)
        moves += op->toolpath.size();
    // A and B have no path yet and C's single move is no longer reached through the list. A larger
    // sum would mean that the run writes into live operations.
    EXPECT_EQ(moves, 0u);
    gate.unlock();
    ASSERT_TRUE(worker.wait(60000));

    // Deleting C from the live list does not take it out of the run, so three results arrive and
    // commit() has to sort them out.
    ASSERT_EQ(log.results.size(), 3u);
    EXPECT_EQ(worker.commit(live, log.results[0], true, ""), ToolpathWorker::CommitOutcome::Committed);
    EXPECT_EQ(worker.commit(live, log.results[1], true, ""), ToolpathWorker::CommitOutcome::ChangedMeanwhile);
    EXPECT_EQ(worker.commit(live, log.results[2], true, ""), ToolpathWorker::CommitOutcome::NotInList);

    EXPECT_EQ(a->toolpath.size(), 9u);
    EXPECT_FALSE(a->isDirty);
    EXPECT_DOUBLE_EQ(b->depth, -2.0);
    EXPECT_TRUE(b->toolpath.empty());
    EXPECT_TRUE(b->isDirty);
    EXPECT_EQ(c->toolpath.size(), 1u) << "a deleted operation keeps what it had";
    EXPECT_FALSE(c->isDirty);

    // A rename or a hidden toolpath does not block the commit, and the live
    // name and visibility stay.
    ToolpathWorker again({a}, cam::Stock(), {});
    SignalLog againLog(again);
    runToEnd(again);
    a->name = "Renamed";
    a->isVisible = false;
    // The flag was clear when the second run was set up. Raising it does not count as a change
    // either, and lets the last check see the commit clear it.
    a->isDirty = true;
    EXPECT_EQ(again.commit({a}, againLog.results[0], true, ""), ToolpathWorker::CommitOutcome::Committed);
    EXPECT_EQ(a->name, "Renamed");
    EXPECT_FALSE(a->isVisible);
    EXPECT_FALSE(a->isDirty);

    // Two operations under one id (a foreign project): each result goes to
    // the object it was made from.
    auto twin = contour("Twin", 100);
    twin->id = a->id;
    a->isDirty = true;
    // With A emptied, a result sent to the wrong holder of the shared id would show up as moves in
    // A. The start at x = 100 proves that the twin received its own path.
    a->toolpath.clear();
    ToolpathWorker twins({a, twin}, cam::Stock(), {});
    SignalLog twinLog(twins);
    runToEnd(twins);
    const Ops both{a, twin};
    EXPECT_EQ(twins.commit(both, twinLog.results.at(1), true, ""), ToolpathWorker::CommitOutcome::Committed);
    EXPECT_TRUE(a->toolpath.empty());
    ASSERT_FALSE(twin->toolpath.empty());
    EXPECT_DOUBLE_EQ(twin->toolpath.front().position.x, 100.0);
    EXPECT_EQ(twins.commit(both, nullptr, true, ""), ToolpathWorker::CommitOutcome::NotInList);
}

// Many runs while the GUI thread keeps editing, reading and committing.
TEST_F(ToolpathWorkerTest, StressRunsWhileTheGuiEditsTheList)
{
    Ops live;
    for (int i = 0; i < 6; ++i)
        live.push_back(contour(QString("S%1").arg(i), 60.0 * i));
    // Sits at index 6, outside the editor's % 6, so the transform's source is edited during the
    // runs but the transform is not.
    live.push_back(translation("T", live[0], 0, 50));

    int ticks = 0;
    QTimer editor;
    // The zero interval fires whenever the event loop turns, on the same thread as the commits.
    // Edits and commits therefore alternate without overlapping, and only the generation runs
    // beside them.
    QObject::connect(&editor, &QTimer::timeout, [&] {
        ++ticks;
        std::size_t total = 0;
        for (const auto& op : live) {
            if (op)
                total += op->toolpath.size();
        }
        (void)total;
        auto& op = live[static_cast<std::size_t>(ticks) % 6];
        // Alternating between two depths lets some results meet a changed operation and others a
        // matching one, since two edits can restore the old value.
        op->depth = op->depth == -1.0 ? -1.5 : -1.0;
        // Reordering the list exposes a commit that would find its operation by position.
        if (ticks % 7 == 0)
            std::swap(live[1], live[2]);
    });
    editor.start(0);

    int committed = 0;
    for (int run = 0; run < 100; ++run) {
        auto* worker = new ToolpathWorker(live, cam::Stock(), {});
        worker->setOperationHistory(live);
        QEventLoop loop;
        QObject::connect(worker, &ToolpathWorker::operationFinished, &loop,
                         [&, worker](std::shared_ptr<cam::Operation> op, bool ok, const QString& message) {
                             if (worker->commit(live, op, ok, message)
                                 == ToolpathWorker::CommitOutcome::Committed)
                                 ++committed;
                         });
        // Both connections have the loop as receiver, so quit is queued behind the
        // operationFinished calls and the last commit is done before exec() returns.
        QObject::connect(worker, &ToolpathWorker::allFinished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        delete worker;
    }
    editor.stop();
    EXPECT_GT(committed, 0);
    for (const auto& op : live) {
        // Nine moves fit both depths the editor sets. The transform is left out because it keeps
        // its moves in generatedOperations.
        if (!op->isDirty && op->type == cam::OperationType::Contour) {
            EXPECT_EQ(op->toolpath.size(), 9u);
        }
    }
}

} // namespace

// A cutter saved in the library during a run is a new object: the result was
// cut with the old cutter, so it is dropped and the operation marked dirty.
TEST_F(ToolpathWorkerTest, CommitDropsResultsCutWithACutterEditedMeanwhile)
{
    auto a = contour("A");
    const Ops live{a};
    ToolpathWorker worker(live, cam::Stock(), {});
    SignalLog log(worker);
    runToEnd(worker);
    ASSERT_EQ(log.results.size(), 1u);

    // The edit goes into a copy that then replaces the library's object, so the cutter used by the
    // finished run stays as it was.
    std::shared_ptr<cam::Tool> edited = cam::copyTool(*cam::ToolLibrary::instance().getTool(kEndMillId));
    edited->diameter = 12.0;
    ASSERT_TRUE(cam::ToolLibrary::instance().replaceTool(edited));
    EXPECT_EQ(worker.commit(live, log.results[0], true, ""), ToolpathWorker::CommitOutcome::ChangedMeanwhile);
    EXPECT_TRUE(a->toolpath.empty());
    EXPECT_TRUE(a->isDirty);

    // A run started after the save commits as usual.
    ToolpathWorker again(live, cam::Stock(), {});
    SignalLog againLog(again);
    runToEnd(again);
    EXPECT_EQ(again.commit(live, againLog.results[0], true, ""), ToolpathWorker::CommitOutcome::Committed);
}

namespace {

TEST(CavityProgressValueTest, LevelsMapIntoFiveToNinetyFive)
{
    // Rows hold level, count and expected value. 20 of 40 gives the plain percentage, 50; 1 of 40
    // would be 2.5 and is raised to 5; 39 of 40 would be 97.5 and is lowered to 95. A count of
    // zero or less gives 50.
    const int cases[][3] = {{1, 40, 5}, {39, 40, 95}, {40, 40, 95}, {20, 40, 50}, {2, 0, 50}, {0, -3, 50}, {3, 4, 75}};
    for (const auto& c : cases)
        EXPECT_EQ(cam::cavityProgressValue(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST_F(ToolpathWorkerTest, RunHereCountsTheRunAndReportsStatusOnTheCallingThread)
{
    const TopoDS_Shape part = cavity_test::box(-20, -20, -20, 20, 20, 0);
    auto op = cavity_test::cavityOp(part);
    op->toolId = kEndMillId;
    ToolpathWorker worker({op}, cavity_test::bossStock(), {});
    // Starts at a value no count can have, so a hook that is never called fails the check.
    int countInRun = -1;
    worker.setBeforeOperationHook([&countInRun](int, const QString&) {
        countInRun = ToolpathWorker::activeRunCount();
    });
    std::vector<int> values;
    QStringList texts;
    bool otherThread = false;
    worker.setStatusReporter([&](int value, const QString& text) {
        otherThread = otherThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        values.push_back(value);
        texts.append(text);
    });
    SignalLog log(worker);
    EXPECT_EQ(ToolpathWorker::activeRunCount(), 0);
    // Returns when the work is done, so no wait is needed. The thread itself is never started,
    // which is why isRunning() is false afterwards.
    worker.runHere();
    EXPECT_EQ(countInRun, 1);
    EXPECT_EQ(ToolpathWorker::activeRunCount(), 0);
    EXPECT_FALSE(otherThread);
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages[0], "");
    ASSERT_FALSE(values.empty());
    for (const int value : values) {
        EXPECT_GE(value, 5);
        EXPECT_LE(value, 95);
    }
    EXPECT_FALSE(texts.first().isEmpty());
    EXPECT_FALSE(worker.isRunning());
}

TEST_F(ToolpathWorkerTest, RestMillReportsTheStockRebuildAndNoCutWhenTheRebuildRefuses)
{
    // Without an upstream roughing the rebuild refuses, so the cut (1) is
    // never reported.
    auto rest = std::make_shared<cam::RestMillOperation>();
    rest->toolId = kEndMillId;
    ToolpathWorker worker({rest}, cavity_test::bossStock(), {});
    std::vector<int> values;
    worker.setStatusReporter([&](int value, const QString&) { values.push_back(value); });
    SignalLog log(worker);
    worker.runHere();
    // The rebuild reports 0 and the cut would add 1, so the lone 0 shows that the run ended
    // between the two.
    EXPECT_EQ(values, (std::vector<int>{0}));
    EXPECT_TRUE(log.messages.value(0).startsWith("Rest Mill requires a generated preceding")) << log.messages.value(0).toStdString();
}

} // namespace
