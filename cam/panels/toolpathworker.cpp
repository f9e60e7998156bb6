/*
 * Generates toolpaths for a list of operations on private clones and carries each result back into
 * the live operation it came from. The constructor clones the operations, copies their shapes and
 * cutters, and takes a comparison record of each; a program history, when given, reuses those
 * clones, so later operations read what earlier ones have just produced. run() walks the list and
 * hands out each processed clone by signal, turning exceptions into failure texts. commit() then
 * accepts a clone only while the live operation still matches its record. One map from source
 * shape to copy serves both directions: it builds the copies and later leads a result's shapes
 * back to the document's.
 */
#include "cam/panels/toolpathworker.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QMetaType>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_DataMapIteratorOfDataMapOfShapeShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/engravinggenerator.h"
#include "cam/generation2d/facinggenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/generation2d/tapercontourgenerator.h"
#include "cam/generation2d/threadgenerator.h"
#include "cam/generation2d/toolpathtransform.h"
#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/contour3dgenerator.h"
#include "cam/generation3d/contourareagenerator.h"
#include "cam/generation3d/flowlinegenerator.h"
#include "cam/generation3d/ipwengine.h"
#include "cam/generation3d/restmillgenerator.h"
#include "cam/generation3d/zlevelgenerator.h"
#include "cam/model/chaincheck.h"
#include "cam/model/testrelease.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"
#include "cam/model/workpiecemanager.h"
#include "cam/panels/earliermaterial.h"
#include "document/operationrecords.h"
#include "post/postverification.h"

namespace cam {

namespace {

// A clone whose type tag disagrees with its class gives a null cast here. The throw ends in run(),
// which fails that one operation and goes on with the next.
template <class T>
std::shared_ptr<T> castFor(const std::shared_ptr<Operation>& op)
{
    auto cast = std::dynamic_pointer_cast<T>(op);
    if (!cast)
        throw std::runtime_error("Invalid operation data for its type.");
    return cast;
}

// Shared by all workers of the process. The counting sits in run(), so a run started through
// runHere() is included.
std::atomic<int> g_activeRuns{0};

// Counts one run for activeRunCount() for as long as it lives.
struct ActiveRun {
    ActiveRun() { g_activeRuns.fetch_add(1, std::memory_order_seq_cst); }
    ~ActiveRun() { g_activeRuns.fetch_sub(1, std::memory_order_seq_cst); }
    // A copy would subtract in its destructor without ever having added, leaving the count too
    // low.
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;
};

// A queued connection stores its arguments by registered type, so without this operationFinished
// could not reach a receiver on another thread. The two spellings let the type be found with or
// without its namespace. Registering again for each worker is harmless.
void registerOperationMetaType()
{
    qRegisterMetaType<std::shared_ptr<cam::Operation>>("std::shared_ptr<cam::Operation>");
    qRegisterMetaType<std::shared_ptr<cam::Operation>>("std::shared_ptr<Operation>");
}

// Shapes of an operation in the order they are copied: whole shapes first, so
// that faces reached through them map onto the faces of those copies.
using ShapeVisitor = std::function<void(TopoDS_Shape&)>;

// The visiting order is a contract: takeShapes() pairs two operations by position, and
// copyShapesOf() needs the bodies before their faces. A new shape member has to be added here, or
// the run would share it with the document. The face visitor receives a TopoDS_Face through its
// base class, so it may store only a face or a null shape.
void forEachShape(Operation& op, const ShapeVisitor& wholeShape, const ShapeVisitor& face)
{
    if (auto* o = dynamic_cast<FlowlineOperation*>(&op)) {
        wholeShape(o->partShape);
        for (TopoDS_Shape& s : o->checkShapes)
            wholeShape(s);
        for (TopoDS_Face& f : o->selectedFaces)
            face(f);
        // A face that is also in the list above gets the same copy, because copyShape() finds it
        // in the map.
        face(o->selectedFace);
    } else if (auto* o = dynamic_cast<CavityMillOperation*>(&op)) {
        wholeShape(o->targetShape);
        for (TopoDS_Face& f : o->selectedFaces)
            face(f);
    } else if (auto* o = dynamic_cast<RestMillOperation*>(&op)) {
        wholeShape(o->targetShape);
        for (TopoDS_Face& f : o->selectedFaces)
            face(f);
    } else if (auto* o = dynamic_cast<ZLevelProfileOperation*>(&op)) {
        wholeShape(o->targetShape);
        for (TopoDS_Face& f : o->selectedFaces)
            face(f);
    } else if (auto* o = dynamic_cast<ContourAreaOperation*>(&op)) {
        wholeShape(o->targetShape);
        for (TopoDS_Shape& s : o->nonTargetShapes)
            wholeShape(s);
        for (TopoDS_Face& f : o->selectedFaces)
            face(f);
    } else if (auto* o = dynamic_cast<FlowcutOperation*>(&op)) {
        wholeShape(o->targetShape);
        for (TopoDS_Face& f : o->selectedFaces)
            face(f);
    }
    // These belong to the base class, so they are visited for types without a branch above too.
    for (TopoDS_Face& f : op.protectionSheetFaces)
        face(f);
}

// Moves the shape members of `from` into `to` (same dynamic type).
void takeShapes(Operation& to, Operation& from)
{
    // The handles are gathered first because the two operations are walked separately and matched
    // by position. Where `to` has more slots, the surplus keeps its content: with one whole shape
    // gathered and three slots, the second and third stay as they were.
    std::vector<TopoDS_Shape> wholes;
    std::vector<TopoDS_Shape> faces;
    forEachShape(
        from, [&](TopoDS_Shape& s) { wholes.push_back(s); }, [&](TopoDS_Shape& s) { faces.push_back(s); });
    std::size_t w = 0;
    std::size_t f = 0;
    forEachShape(
        to,
        [&](TopoDS_Shape& s) {
            if (w < wholes.size())
                s = wholes[w++];
        },
        [&](TopoDS_Shape& s) {
            if (f < faces.size())
                s = faces[f++];
        });
}

} // namespace

// Outlives a single operation, so the cavity mills of one run work on the same engines. It is
// defined here so that the header needs no engine include; the worker's destructor must stay in
// this file, where the type is complete.
struct ToolpathWorker::Workpieces {
    IPWEngine main;
    IPWEngine cavity;
};

// Not a pure read: the moves leave the operation for a moment and are put back on both the normal
// and the throwing path. Call it only where no other thread is using `op`.
QJsonObject comparableOperationRecord(Operation& op)
{
    // The toolpath is left out of the record; moving it aside avoids writing
    // and comparing every move of a large program.
    std::vector<ToolpathMove> moves = std::move(op.toolpath);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly
    // before the record is written.
    op.toolpath.clear();
    QJsonObject record;
    try {
        record = core::writeOperationRecord(op);
    } catch (...) {
        op.toolpath = std::move(moves);
        throw;
    }
    op.toolpath = std::move(moves);
    record.remove(QStringLiteral("toolpath"));
    // The remaining keys may change without making a result stale. Renaming or hiding an operation
    // during the run therefore does not cost it the new toolpath, and commit() keeps the live
    // values of both.
    record.remove(QStringLiteral("isDirty"));
    record.remove(QStringLiteral("isVisible"));
    record.remove(QStringLiteral("name"));
    return record;
}

ToolpathWorker::ToolpathWorker(const std::vector<std::shared_ptr<Operation>>& operations, const Stock& stock,
                               const std::vector<TopoDS_Shape>& checkShapes, QObject* parent)
    : QThread(parent), m_stock(stock)
{
    registerOperationMetaType();
    // Copied ahead of the operations so that a face selected on one of these bodies maps onto the
    // body's copy instead of getting a separate one.
    for (const TopoDS_Shape& shape : checkShapes)
        m_checkShapes.push_back(copyShape(shape));

    m_entries.reserve(operations.size());
    m_runClones.reserve(operations.size());
    for (const std::shared_ptr<Operation>& op : operations) {
        RunEntry entry;
        if (op) {
            entry.source = op;
            entry.clone = op->clone();
            copyShapesOf(*entry.clone);
            // Taken before generation alters the clone, so it describes the operation as it stood
            // when the worker was built.
            entry.record = comparableOperationRecord(*entry.clone);
            // A transform uses no cutter of its own, and run() handles it before the test for a
            // missing one. For other types an unknown tool id leaves `cutter` null, which run()
            // reports as a failure.
            if (op->type != OperationType::Transform) {
                if (std::shared_ptr<Tool> tool = ToolLibrary::instance().getTool(op->toolId)) {
                    entry.cutter = copyTool(*tool);
                    // Holding the library's object keeps its address from being reused, so
                    // commit() can tell a replaced cutter by comparing pointers.
                    entry.libraryTool = tool;
                    m_cutters.append(entry.cutter);
                }
            }
        }
        // A null operation still takes a slot in both lists, so run indexes and the total in
        // progress() match the list that was passed in.
        m_runClones.push_back(entry.clone);
        m_entries.push_back(std::move(entry));
    }
}

ToolpathWorker::~ToolpathWorker()
{
    // The thread reads this object's members, so none may go before run() has returned. The flag
    // only shortens the wait: a generator that does not poll it finishes its operation first.
    cancel();
    wait();
    (void)m_runEnded.load(std::memory_order_acquire);
}

void ToolpathWorker::refuse(const std::shared_ptr<Operation>& operation, const QString& text)
{
    // Matches by identity and does not stop at the first hit, so an operation listed twice is
    // refused both times. One that is not in the run list is ignored.
    for (RunEntry& entry : m_entries)
        if (entry.source && entry.source == operation)
            entry.refusal = text;
}

void ToolpathWorker::setCavityWorkpiece(const Stock& stock, const TopoDS_Shape& shape)
{
    // A null shape is accepted: the flag below still makes cavity and rest mills use this stock.
    // The shape goes through the same map as the operations' shapes, so a blank that is also a
    // target or check body remains the same body among the copies.
    m_cavityStock = stock;
    m_cavityShape = copyShape(shape);
    m_hasCavityWorkpiece = true;
}

void ToolpathWorker::setOperationHistory(const std::vector<std::shared_ptr<Operation>>& operations)
{
    m_history.clear();
    m_history.reserve(operations.size());
    for (const std::shared_ptr<Operation>& op : operations) {
        if (!op) {
            // Nulls are kept, so positions match the caller's program.
            m_history.push_back(nullptr);
            continue;
        }
        std::shared_ptr<Operation> clone;
        // Sharing the run clone is what lets a later operation see a toolpath generated moments
        // earlier. An operation found only in the history gets a clone of its present state, and
        // its cutter is added because the constructor did not copy it.
        for (const RunEntry& entry : m_entries) {
            if (entry.source == op) {
                clone = entry.clone;
                break;
            }
        }
        if (!clone) {
            clone = op->clone();
            copyShapesOf(*clone);
            if (std::shared_ptr<Tool> tool = ToolLibrary::instance().getTool(op->toolId))
                m_cutters.append(copyTool(*tool));
        }
        m_history.push_back(std::move(clone));
    }
}

void ToolpathWorker::cancel()
{
    // Sets a flag and returns at once. The loop in run() reads it between operations, and
    // generators given a keepGoing callback can read it midway; facing or drilling, which get
    // none, run to their end.
    m_cancelled.store(true, std::memory_order_seq_cst);
}

bool ToolpathWorker::isCancelled() const
{
    return m_cancelled.load(std::memory_order_seq_cst);
}

void ToolpathWorker::setBeforeOperationHook(OperationHook hook)
{
    m_hook = std::move(hook);
}

void ToolpathWorker::setStatusReporter(StatusReporter reporter)
{
    m_status = std::move(reporter);
}

void ToolpathWorker::runHere()
{
    // No QThread is started, so the destructor's wait() does not cover this run: the caller must
    // let it return before destroying the worker.
    run();
}

int ToolpathWorker::activeRunCount()
{
    return g_activeRuns.load(std::memory_order_seq_cst);
}

int cavityProgressValue(int level, int count)
{
    if (count < 1)
        return 50;
    // Integer division: level 3 of 8 gives 300 / 8 = 37. Level 1 of 50 gives 2 and is raised to 5;
    // the last level gives 100 and is lowered to 95.
    return std::clamp(level * 100 / count, 5, 95);
}

QString ToolpathWorker::cancelledMessage()
{
    return QStringLiteral("Generation cancelled.");
}

bool ToolpathWorker::keepsPreviousToolpath(const QString& message)
{
    // The comparison is by exact text, so the message must travel unchanged from operationFinished
    // to commit(). Any other failure text lets the empty toolpath replace the live one.
    return message == cancelledMessage();
}

TopoDS_Shape ToolpathWorker::copyShape(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return shape;
    // The map compares shapes by IsSame, which ignores orientation. A reversed use of a known
    // shape therefore finds the same copy, and its own orientation is put back on the way out.
    if (m_shapeCopies.IsBound(shape))
        return m_shapeCopies.Find(shape).Oriented(shape.Orientation());
    try {
        // The kernel's copier bakes a location into the points it copies; the
        // copy keeps the placement as a placement instead, so it describes
        // the body just as the body does. A compound's members are copied
        // one by one for the same reason.
        const TopLoc_Location placement = shape.Location();
        // Stripped of placement and orientation, the shape is copied in neutral form; both are
        // applied again to the result.
        const TopoDS_Shape bare = shape.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD);
        TopoDS_Shape copy;
        if (bare.ShapeType() == TopAbs_COMPOUND) {
            BRep_Builder builder;
            TopoDS_Compound compound;
            builder.MakeCompound(compound);
            // The two flags hand out each member with its own orientation and location, not
            // combined with the compound's, whose placement is applied once after the loop.
            for (TopoDS_Iterator it(bare, Standard_False, Standard_False); it.More(); it.Next()) {
                const TopoDS_Shape member = copyShape(it.Value());
                // One member that cannot be copied drops the whole compound, rather than giving a
                // body with a piece missing.
                if (member.IsNull())
                    return TopoDS_Shape();
                builder.Add(compound, member);
            }
            copy = compound.Located(placement);
        } else {
            // The flags copy the geometry but not the mesh. The run then shares no surfaces or
            // curves with the body on screen, and does not carry over a triangulation that the
            // display may be rebuilding.
            BRepBuilderAPI_Copy copier(bare, Standard_True, Standard_False);
            copy = copier.Shape().Located(placement);
            // Faces reached later through a face reference map onto the
            // faces of this copy.
            for (TopExp_Explorer it(bare, TopAbs_FACE); it.More(); it.Next()) {
                // The explorer gives faces of the unplaced body, while a face picked on the placed
                // body carries the placement. The key needs it too: for a body shifted by 10 in X,
                // a key without the shift would never match the picked face.
                const TopoDS_Shape face = it.Current().Moved(placement);
                // The first binding stays, since a clone may already hold that copy.
                if (m_shapeCopies.IsBound(face))
                    continue;
                const TopTools_ListOfShape& modified = copier.Modified(it.Current());
                if (!modified.IsEmpty())
                    m_shapeCopies.Bind(face, modified.First().Moved(placement));
            }
        }
        m_shapeCopies.Bind(shape, copy);
        return copy.Oriented(shape.Orientation());
    } catch (const Standard_Failure&) {
        // A shape the kernel cannot copy is left out of the run: the
        // generator then reports the missing geometry itself.
        return TopoDS_Shape();
    }
}

void ToolpathWorker::copyShapesOf(Operation& op)
{
    forEachShape(
        op, [this](TopoDS_Shape& s) { s = copyShape(s); },
        [this](TopoDS_Shape& s) {
            const TopoDS_Shape copy = copyShape(s);
            // The slot is really a face seen through its base class, so a copy of another kind is
            // stored as null.
            s = copy.IsNull() || copy.ShapeType() != TopAbs_FACE ? TopoDS_Shape() : copy;
        });
}

void ToolpathWorker::restoreSourceShapes(Operation& op) const
{
    TopTools_DataMapOfShapeShape sources;
    // The map is turned round, so a copy leads to its source; a shape that is not one of the
    // copies is left alone. Only the constructor and the setters fill the map, so it can be read
    // here without a lock while the run goes on.
    for (TopTools_DataMapIteratorOfDataMapOfShapeShape it(m_shapeCopies); it.More(); it.Next())
        sources.Bind(it.Value(), it.Key());
    const ShapeVisitor restore = [&sources](TopoDS_Shape& s) {
        if (!s.IsNull() && sources.IsBound(s))
            s = sources.Find(s).Oriented(s.Orientation());
    };
    forEachShape(op, restore, restore);
}

const std::vector<std::shared_ptr<Operation>>& ToolpathWorker::sources() const
{
    // An empty history counts as none given, and the run list itself then serves as the program.
    return m_history.empty() ? m_runClones : m_history;
}

void ToolpathWorker::run()
{
    const ActiveRun counted;
    const int n = static_cast<int>(m_entries.size());
    int succeeded = 0;
    int failed = 0;

    for (int i = 0; i < n; ++i) {
        // Operations after this point send no signals at all, so a receiver must not wait for one
        // result per listed operation.
        if (isCancelled())
            break;
        RunEntry& entry = m_entries[static_cast<std::size_t>(i)];
        if (!entry.clone)
            continue;
        const std::shared_ptr<Operation>& op = entry.clone;
        const QString name = op->name;
        if (m_hook)
            m_hook(i, name);
        emit progress(i, n, name);
        emit operationStarted(name);

        // A partly built path is dropped, so neither the receiver nor a later operation reading
        // this clone takes it for a finished one.
        auto fail = [&](const QString& text) {
            op->toolpath.clear();
            op->isDirty = true;
            ++failed;
            emit operationFinished(op, false, text);
        };

        // The checks run from the cheapest reason to fail to the actual generation, and a refusal
        // wins over all others.
        if (!entry.refusal.isEmpty()) {
            fail(entry.refusal);
            continue;
        }
        if (unavailableInTestRelease(op->type)) {
            fail(testReleaseUnavailableMessage());
            continue;
        }

        if (op->type == OperationType::Transform) {
            QString error;
            bool ok = false;
            try {
                auto transform = std::dynamic_pointer_cast<TransformOperation>(op);
                if (!transform)
                    throw std::runtime_error("Invalid toolpath transform operation.");
                // Exceptions are caught for each operation, because one leaving QThread::run()
                // would end the program. A source in the run list must come earlier in it for its
                // fresh moves to be read here.
                transform::generate(*transform, sources());
                ok = true;
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("Unknown error during toolpath calculation");
            }
            if (ok) {
                ++succeeded;
                emit operationFinished(op, true, QString());
            } else {
                fail(error);
            }
            continue;
        }

        if (!entry.cutter) {
            fail(missingToolMessage(op->toolId));
            continue;
        }
        if (const QString unsuited = unsuitedCutterMessage(*op, *entry.cutter); !unsuited.isEmpty()) {
            fail(unsuited);
            continue;
        }

        QString error;
        bool ok = false;
        try {
            generateOne(entry);
            ok = true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error during toolpath calculation");
        }
        // A generator stopped midway may fail in its own words. The fixed text replaces them
        // because keepsPreviousToolpath() recognises nothing else. An operation that finished in
        // spite of the cancel still counts as a success.
        if (!ok && isCancelled())
            error = cancelledMessage();
        if (ok) {
            op->isDirty = false;
            // Generated on what it holds now: nothing it machines is missing.
            op->deletedBodies.clear();
            op->deletedFromWholePart = false;
            ++succeeded;
            emit operationFinished(op, true, QString());
        } else {
            fail(error);
        }
    }

    m_workpieces.reset();
    // Sent after a cancelled run too, so it does not prove that everything was done; the counts
    // do. Cancelled before the third of five, a run reports at most two results.
    emit progress(n, n, tr("Completed"));
    emit allFinished(succeeded, failed);
    // Pairs with the load after wait(): makes the end of the run visible to
    // the destructor also for tools that cannot see inside QThread::wait.
    m_runEnded.store(true, std::memory_order_release);
}

void ToolpathWorker::generateOne(RunEntry& entry)
{
    const std::shared_ptr<Operation>& op = entry.clone;
    const std::shared_ptr<Tool>& cutter = entry.cutter;
    // Returns false once cancel() was called, which asks a generator to stop.
    const auto keepGoing = [this] { return !isCancelled(); };

    // Every chain-machining road comes here first, from its tool and from
    // this panel alike: a chain over one curve twice never becomes a path.
    switch (op->type) {
    case OperationType::Facing:
    case OperationType::Contour:
    case OperationType::Pocket:
    case OperationType::TaperContour:
    case OperationType::Engraving:
    case OperationType::Contour3D:
        if (const std::string repeated = repeatedCurveMessage(*op); !repeated.empty())
            throw std::runtime_error(repeated);
        break;
    default:
        break;
    }

    switch (op->type) {
    case OperationType::Facing:
        FacingGenerator::generate(castFor<FacingOperation>(op), cutter, m_stock);
        break;
    case OperationType::Contour:
        ContourGenerator::generate(castFor<ContourOperation>(op), cutter);
        break;
    case OperationType::Pocket:
        PocketGenerator::generate(castFor<PocketOperation>(op), cutter);
        break;
    case OperationType::Drill:
        DrillGenerator::generate(castFor<DrillOperation>(op), cutter);
        // An empty path would otherwise be reported as a success with nothing to cut.
        if (op->toolpath.empty())
            throw std::runtime_error("Drilling produced no toolpath. Check the selected hole geometry.");
        break;
    case OperationType::TaperContour:
        TaperContourGenerator::generate(castFor<TaperContourOperation>(op), cutter);
        break;
    case OperationType::Thread:
        ThreadGenerator::generate(castFor<ThreadOperation>(op), cutter);
        break;
    case OperationType::Engraving:
        EngravingGenerator::generate(castFor<EngravingOperation>(op), cutter);
        break;
    case OperationType::Contour3D:
        Contour3DGenerator::generate(castFor<Contour3DOperation>(op), cutter);
        break;
    case OperationType::CavityMill:
        generateCavityMill(castFor<CavityMillOperation>(op), cutter);
        break;
    case OperationType::RestMill:
        generateRestMill(castFor<RestMillOperation>(op), cutter);
        break;
    case OperationType::Flowline: {
        const auto flowline = castFor<FlowlineOperation>(op);
        // The check shapes feed the flowline's fixture checks.
        flowline->checkShapes = m_checkShapes;
        FlowlineGenerator::generate(flowline, cutter, keepGoing);
        // This generator can report a failure in the operation instead of throwing; the throw here
        // puts it on the same road as the others.
        if (!flowline->errorMessage.empty())
            throw std::runtime_error(flowline->errorMessage);
        break;
    }
    case OperationType::ZLevelProfile: {
        const auto zLevel = castFor<ZLevelProfileOperation>(op);
        // Rapids stop above the project's stock too, which may stand higher
        // than the operation's top.
        ZLevelGenerator::generate(zLevel, cutter, zLevel->targetShape, m_checkShapes, false, nullptr, keepGoing, 0,
                                  stockZRange(m_stock).top);
        break;
    }
    case OperationType::ContourArea:
        generateContourArea(castFor<ContourAreaOperation>(op), cutter);
        break;
    default:
        // A type without a case ends here as a failure. Transforms do not reach this switch, as
        // run() handles them first.
        throw std::runtime_error("Invalid operation data for its type.");
    }
}

void ToolpathWorker::generateCavityMill(const std::shared_ptr<CavityMillOperation>& op,
                                        const std::shared_ptr<Tool>& cutter)
{
    if (!m_workpieces) {
        // Built only when a run reaches a cavity mill, so a 2.5D run never
        // slices the blank.
        m_workpieces = std::make_unique<Workpieces>();
        StockZRange range = stockZRange(m_stock);
        // An empty or inverted range, such as 0 to 0, is replaced by 0 to 50, so the engine gets a
        // positive height.
        if (range.bottom >= range.top) {
            range.bottom = 0.0;
            range.top = 50.0;
        }
        m_workpieces->main.initialize(m_stock, range.top, range.bottom, 1.0, TopoDS_Shape());
        if (m_hasCavityWorkpiece) {
            const StockZRange cavityRange = stockZRange(m_cavityStock);
            m_workpieces->cavity.initialize(m_cavityStock, cavityRange.top, cavityRange.bottom, 1.0, m_cavityShape);
        }
    }
    // Stock and engine are picked by the same flag and so describe the same blank. The cavity
    // engine is initialised only if the flag was set before the first cavity mill.
    const Stock& stock = m_hasCavityWorkpiece ? m_cavityStock : m_stock;
    IPWEngine* output = m_hasCavityWorkpiece ? &m_workpieces->cavity : &m_workpieces->main;
    auto keepGoing = [this](int level, int count, const std::string& text) {
        if (m_status)
            m_status(cavityProgressValue(level, count), QString::fromStdString(text));
        return !isCancelled();
    };
    // The clone may carry a message from an earlier generation, which would make a good result
    // look like a failure below.
    op->errorMessage.clear();
    CavityMillGenerator::generate(op, cutter, stock, output, keepGoing, m_checkShapes, 3.0, m_cavityShape, nullptr);
    if (!op->errorMessage.empty())
        throw std::runtime_error(op->errorMessage);
}

void ToolpathWorker::generateContourArea(const std::shared_ptr<ContourAreaOperation>& op,
                                         const std::shared_ptr<Tool>& cutter)
{
    // Entries come down over what the operations before it in the program
    // leave of the main stock, never the cavity stock.
    std::vector<std::shared_ptr<Operation>> earlier;
    // Comparing by identity works because the history holds the run clones. For a program A, B,
    // op, C this gathers A and B; if `op` is not in the list, the whole list counts as earlier.
    for (const std::shared_ptr<Operation>& other : sources()) {
        if (other == op)
            break;
        earlier.push_back(other);
    }
    WorkpieceManager workpiece;
    workpiece.setStock(m_stock);
    if (m_stock.method == 3 && !m_cavityShape.IsNull())
        workpiece.setBlankSolid(m_cavityShape, m_stock.solidLevelId);
    const RapidFloor floor = earlierMaterialFloor(earlier, m_cutters, *cutter, verificationStock(workpiece));

    std::function<void(const QString&)> progress;
    // Stays empty without a reporter, since calling an empty std::function throws
    // std::bad_function_call.
    if (m_status)
        progress = [this](const QString& text) { m_status(-1, text); };
    const auto keepGoing = [this] { return !isCancelled(); };
    // The blank is passed so that a body that is the blank is no check body.
    ContourAreaGenerator::generate(op, cutter, op->targetShape, m_stock, m_checkShapes, progress, m_cavityShape,
                                   keepGoing, floor);
}

void ToolpathWorker::generateRestMill(const std::shared_ptr<RestMillOperation>& op,
                                      const std::shared_ptr<Tool>& cutter)
{
    // Everything an earlier generation may have left on the clone is reset first, so a throw
    // during the stock rebuild leaves no old result behind.
    op->toolpath.clear();
    op->isDirty = true;
    op->errorMessage.clear();
    op->noResidualStock = false;

    const Stock& stock = m_hasCavityWorkpiece ? m_cavityStock : m_stock;
    // The list is passed whole together with `op`, unlike in generateContourArea(), which cuts it
    // off at the operation itself.
    const std::vector<std::shared_ptr<Operation>>& upstream = sources();
    auto keepGoing = [this] { return !isCancelled(); };
    // Local to the call: each rest mill rebuilds its input stock from the program and does not
    // touch the engines kept for cavity mills.
    IPWEngine input;
    std::string error;
    if (m_status)
        m_status(0, QString());
    if (!RestMillGenerator::rebuildInputStock(input, stock, m_cavityShape, upstream, op.get(), error, keepGoing))
        throw std::runtime_error(error);
    if (m_status)
        m_status(1, QString());
    RestMillGenerator::generate(op, cutter, op->targetShape, stock, input, m_checkShapes, op->fixtureClearance,
                                m_cavityShape, keepGoing);
    if (!op->errorMessage.empty())
        throw std::runtime_error(op->errorMessage);
}

ToolpathWorker::CommitOutcome ToolpathWorker::commit(const std::vector<std::shared_ptr<Operation>>& live,
                                                     const std::shared_ptr<Operation>& result, bool ok,
                                                     const QString& message) const
{
    if (!result)
        return CommitOutcome::NotInList;
    const RunEntry* entry = nullptr;
    for (const RunEntry& e : m_entries) {
        // Only a clone of this very worker is accepted, so a late result of an earlier run is
        // dropped.
        if (e.clone == result) {
            entry = &e;
            break;
        }
    }
    if (!entry)
        return CommitOutcome::NotInList;

    // The same object when it is still listed; otherwise the first with its id.
    std::shared_ptr<Operation> target;
    for (const std::shared_ptr<Operation>& op : live) {
        if (op && op == entry->source) {
            target = op;
            break;
        }
    }
    if (!target) {
        for (const std::shared_ptr<Operation>& op : live) {
            if (op && op->id == result->id) {
                target = op;
                break;
            }
        }
    }
    if (!target)
        return CommitOutcome::NotInList;
    // Tested before the comparison, so a cancelled operation is left entirely alone and is not
    // even marked dirty.
    if (!ok && keepsPreviousToolpath(message))
        return CommitOutcome::Kept;

    bool unchanged = false;
    try {
        unchanged = comparableOperationRecord(*target) == entry->record;
    } catch (...) {
        // If no record can be written, the operation counts as edited: dropping a result is
        // preferred to overwriting unknown changes.
        unchanged = false;
    }
    // Cutter edits replace the library's object, so another object now means
    // the result was cut with a cutter that no longer exists.
    if (unchanged && entry->libraryTool)
        unchanged = ToolLibrary::instance().getTool(target->toolId) == entry->libraryTool;
    if (!unchanged) {
        target->isDirty = true;
        return CommitOutcome::ChangedMeanwhile;
    }

    // Saved because the assignment below brings in the clone's values, which date from before the
    // run.
    const QString name = target->name;
    const bool visible = target->isVisible;
    // The live operation keeps its own shapes: the run's copies stay private
    // to the run, which may still be reading them.
    // The old moves are replaced anyway: keep them out of the clone.
    std::vector<ToolpathMove> oldMoves = std::move(target->toolpath);
    target->toolpath.clear();
    std::shared_ptr<Operation> shapes = target->clone();
    // Failed results come this way too and bring their empty toolpath, so Committed means carried
    // over, not generated. If the assignment is refused, the old moves go back.
    if (!assignOperation(*target, *result)) {
        target->toolpath = std::move(oldMoves);
        return CommitOutcome::NotInList;
    }
    // The order matters: the live operation's own shapes return by position first, then any copies
    // left over are mapped to their sources. A flowline that had no check shapes and gained two
    // still holds two copies after this line, and the next one swaps them for the document's
    // bodies.
    takeShapes(*target, *shapes);
    restoreSourceShapes(*target);
    target->name = name;
    target->isVisible = visible;
    return CommitOutcome::Committed;
}

} // namespace cam
