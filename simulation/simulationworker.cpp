/*
 * Replays toolpaths on a worker thread, removing material from a stock held as stacked contour
 * layers or as a height field, and signals frames, positions, progress and collision holds to the
 * view. The constructor clones the operations and joins their toolpaths into one move list; play()
 * starts the thread, where run() turns exceptions from runSimulation() into a failure signal. That
 * method prepares or restores the stock, then takes each move through collision checks, splitting,
 * cutting and publishing. Control calls and the loop share the running, paused and collision state
 * under one mutex, while the visible mask and target are read without it, so set those before
 * play(). Stocks finished by an operation go into a process-wide cache that later runs can start
 * from.
 */
#include "simulation/simulationworker.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <Standard_Failure.hxx>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "geometry/breptext.h"
#include "services/collision_checker.h"
#include "simulation/solidcutengine.h"

namespace cam {

namespace {

constexpr std::size_t kCheckpointBudget = 67108864; // 64 MiB
constexpr double kCoordinateLimit = 1e9;
// Start and end of an arc closer than this count as one point, making a full circle. arcSweep and
// clampHit must agree on the value.
constexpr double kFullCircleChord = 0.0001;
constexpr double kPi = 3.14159265358979323846;
// Segments collected for one batched cut; a frame due cuts them sooner.
constexpr std::size_t kBatchSegments = 4096;

const char* const kMissingTool = "An operation tool is missing; cannot reconstruct verification stock.";
// Thrown by checkMemoryBudget, and used by run() when the limit was hit during preparation.
const char* const kBudgetText = "Contour stock exceeds the simulation memory budget; select a faster quality, a "
                                "smaller stock or the heightfield.";

// The cell values size the height field; the spacings set the Z distance of the contour layers,
// with curvedSpacing used where a cutter's radius varies with height.
struct QualitySettings {
    double cell;
    int cellLimit;
    double spacing;
    double curvedSpacing;
};

// Any mode not listed gets the default, which shares High's layer spacings and differs from it in
// the height field cells. A stock 10 mm high starts with 40 layers at 0.25 mm and with 84 at
// Ultra's 0.12 mm.
QualitySettings qualitySettings(int mode)
{
    switch (mode) {
    case SimulationWorker::Fast:
        return {0.35, 300, 0.5, 0.05};
    case SimulationWorker::High:
        return {0.12, 800, 0.25, 0.01};
    case SimulationWorker::Ultra:
        return {0.08, 1100, 0.12, 0.005};
    default:
        return {0.2, 450, 0.25, 0.01};
    }
}

QString fixed3(double v)
{
    return QString::number(v, 'f', 3);
}

// One cached input stock. Moved, never copied.
struct StockCheckpoint {
    // The digest from computeKeys for the operation after which this stock was taken.
    QByteArray key;
    ContourStockEngine contourStock;
    // Kept beside the contour layers because checkCollision reads the height field in contour mode
    // too.
    ZMapEngine heightField;
    // The size estimated when the entry was stored, without mesh caches.
    std::size_t bytes = 0;

    StockCheckpoint() = default;
    StockCheckpoint(const StockCheckpoint&) = delete;
    StockCheckpoint& operator=(const StockCheckpoint&) = delete;
    StockCheckpoint(StockCheckpoint&&) = default;
    StockCheckpoint& operator=(StockCheckpoint&&) = default;
};

// Shared by all workers of the process and guarded by checkpointMutex, oldest entry in front, so a
// new worker can continue from a stock that an earlier one left.
std::deque<StockCheckpoint> checkpoints;
QMutex checkpointMutex;

// Feeds everything written to it into the hash, so a shape's BRep text is
// never held whole.
class HashBuffer : public std::streambuf {
public:
    explicit HashBuffer(QCryptographicHash& target) : hash(target) { setp(buffer, buffer + sizeof(buffer)); }

protected:
    // The buffer is emptied first, so the character that did not fit has room. An eof argument is
    // just a request to flush, and not_eof turns it into a success value.
    int_type overflow(int_type ch) override
    {
        drain();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    // Reached through out.flush(), which computeKeys needs before it reads a digest.
    int sync() override
    {
        drain();
        return 0;
    }

private:
    // Resetting the put area moves the write position back to the start; without it the same bytes
    // would be hashed again.
    void drain()
    {
        if (pptr() > pbase())
            hash.addData(QByteArrayView(pbase(), pptr() - pbase()));
        setp(buffer, buffer + sizeof(buffer));
    }

    QCryptographicHash& hash;
    char buffer[65536];
};

// Hashes the exact bit pattern in a fixed byte order, so no text rounding can make two different
// values look equal. Zero and minus zero differ here, which at worst costs a cache miss.
void feedNumber(std::ostream& out, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    bits = qToLittleEndian(bits);
    out.write(reinterpret_cast<const char*>(&bits), sizeof(bits));
}

// The worker's own copy, triangulation included, so the 3D view meshing the
// original never writes into what the worker reads. Null when it fails.
TopoDS_Shape copyShape(const TopoDS_Shape& shape)
{
    // A null shape is passed on as it is; a null stock later makes runSimulation finish without
    // cutting.
    if (shape.IsNull())
        return shape;
    try {
        BRepBuilderAPI_Copy copy(shape, Standard_True, Standard_True);
        return copy.Shape();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
}

bool inRange(double v)
{
    return std::isfinite(v) && std::abs(v) <= kCoordinateLimit;
}

// storeCheckpoint takes this off the stock's memory use, because the stored copy drops its cached
// meshes.
std::size_t meshCacheBytes(const ContourStockEngine& engine)
{
    std::size_t bytes = 0;
    for (const auto& layer : engine.getLayers()) {
        if (layer.meshCache)
            bytes += layer.meshCache->bytes();
    }
    return bytes;
}

// Copies the grid, so the receiver of the signal keeps a snapshot while this thread goes on
// cutting.
QVector<float> gridVector(const ZMapEngine& engine)
{
    const std::vector<float>& grid = engine.getGrid();
    return QVector<float>(grid.begin(), grid.end());
}

// Sweep of an arc about c from a to b, the same rule as playback: a
// vanishing chord is a full circle, clockwise sweeps are negative.
double arcSweep(const gp_Pnt& a, const gp_Pnt& b, double cx, double cy, bool clockwise)
{
    if (a.Distance(b) < kFullCircleChord)
        return clockwise ? -2.0 * kPi : 2.0 * kPi;
    const double start = std::atan2(a.Y() - cy, a.X() - cx);
    const double end = std::atan2(b.Y() - cy, b.X() - cx);
    // The raw difference is wrapped to the asked direction. Counter-clockwise from 170° to -170°
    // gives -340°, which becomes 20°; clockwise from 0° to 90° gives 90°, which becomes -270°.
    // Results lie in [0, 2π) counter-clockwise and in (-2π, 0] clockwise.
    double sweep = end - start;
    if (clockwise) {
        while (sweep > 0.0)
            sweep -= 2.0 * kPi;
        while (sweep <= -2.0 * kPi)
            sweep += 2.0 * kPi;
    } else {
        while (sweep < 0.0)
            sweep += 2.0 * kPi;
        while (sweep >= 2.0 * kPi)
            sweep -= 2.0 * kPi;
    }
    return sweep;
}

// First point of segment a-b inside the closed box, by slabs.
bool segmentEntersBox(const gp_Pnt& a, const gp_Pnt& b, const double lo[3], const double hi[3], gp_Pnt& hit)
{
    const double p[3] = {a.X(), a.Y(), a.Z()};
    const double d[3] = {b.X() - a.X(), b.Y() - a.Y(), b.Z() - a.Z()};
    // The part of the segment still inside every slab seen so far, as fractions of its length.
    // Each axis narrows it, and once it is empty the segment misses the box.
    double tIn = 0.0;
    double tOut = 1.0;
    for (int k = 0; k < 3; ++k) {
        // A segment parallel to this slab gives no usable quotient: it is either outside for its
        // whole length or not limited by this axis.
        if (std::abs(d[k]) < 1e-15) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double t1 = (lo[k] - p[k]) / d[k];
        double t2 = (hi[k] - p[k]) / d[k];
        if (t1 > t2)
            std::swap(t1, t2);
        tIn = std::max(tIn, t1);
        tOut = std::min(tOut, t2);
        if (tIn > tOut)
            return false;
    }
    // From x = 0 to x = 10 against a slab from 4 to 6, tIn is 0.4 and the hit is at x = 4. A
    // segment that starts inside keeps tIn at 0 and reports its own start.
    hit = gp_Pnt(p[0] + d[0] * tIn, p[1] + d[1] * tIn, p[2] + d[2] * tIn);
    return true;
}

// Signals queued between threads can carry these types only once they are registered. Each
// worker's constructor calls this, hence the once flag.
void registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<TopoDS_Shape>();
        qRegisterMetaType<std::shared_ptr<cam::Tool>>();
        qRegisterMetaType<cam::ContourStockFrame>();
        qRegisterMetaType<QVector<float>>();
    });
}

} // namespace

void clearStockCheckpoints()
{
    QMutexLocker lock(&checkpointMutex);
    checkpoints.clear();
}

// Adds up the estimates recorded at storing; nothing is weighed again.
StockCheckpointStats stockCheckpointStats()
{
    QMutexLocker lock(&checkpointMutex);
    StockCheckpointStats stats;
    stats.entries = int(checkpoints.size());
    for (const StockCheckpoint& entry : checkpoints)
        stats.bytes += entry.bytes;
    return stats;
}

SimulationWorker::SimulationWorker(QList<std::shared_ptr<Operation>> operationList, const TopoDS_Shape& stock,
                                   const QList<TopoDS_Shape>& checks, QObject* parent)
    : QThread(parent)
{
    registerMetaTypes();
    // The canvas's operations are rewritten on the GUI thread when a
    // regeneration finishes; the run reads only these clones.
    for (const std::shared_ptr<Operation>& op : operationList) {
        // Null entries are dropped, so an index into the operations may differ from the caller's
        // list. The originals and the clones stay parallel.
        if (!op)
            continue;
        // Kept so that setVisibleOperations can match the caller's pointers to the clones.
        originals.push_back(op);
        operations.push_back(op->clone());
    }
    stockShape = copyShape(stock);
    for (const TopoDS_Shape& shape : checks)
        checkShapes.push_back(copyShape(shape));

    // Stays true until an operation with a non-empty toolpath has been added, so empty ones in
    // front do not count.
    bool first = true;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const std::vector<ToolpathMove>& path = operations[i]->toolpath;
        if (path.empty())
            continue;
        // The first move of each later toolpath is forced to be a rapid, since it joins the end of
        // the previous operation to the start of this one. With toolpaths of 3 and 2 moves the
        // list has 5 entries and entry 3 is the forced rapid.
        for (std::size_t j = 0; j < path.size(); ++j)
            moves.push_back({std::uint32_t(i), std::uint32_t(j), !first && j == 0});
        first = false;
    }
}

// The thread must have ended before the members it uses are destroyed; stopSim() makes its loops
// leave and wait() blocks until they have.
SimulationWorker::~SimulationWorker()
{
    stopSim();
    wait();
}

// An empty list clears the mask, which isVisible reads as everything shown. A list that matches no
// operation hides them all.
void SimulationWorker::setVisibleOperations(const QList<std::shared_ptr<Operation>>& visible)
{
    QMutexLocker lock(&mutex);
    visibleMask.clear();
    if (visible.isEmpty())
        return;
    visibleMask.assign(operations.size(), false);
    for (const std::shared_ptr<Operation>& op : visible) {
        for (std::size_t i = 0; i < originals.size(); ++i) {
            // Neither pointer ordering before the other means both share one owner, so an
            // operation is recognised by ownership and not by its address or contents.
            if (!originals[i].owner_before(op) && !op.owner_before(originals[i]))
                visibleMask[i] = true;
        }
    }
}

void SimulationWorker::setTargetShape(const TopoDS_Shape& target)
{
    // Copied before the lock is taken, so a large shape does not hold up the other users of the
    // mutex.
    TopoDS_Shape copy = copyShape(target);
    QMutexLocker lock(&mutex);
    targetShape = std::move(copy);
}

void SimulationWorker::play()
{
    QMutexLocker lock(&mutex);
    // With a run in progress this only lifts a pause. A run held by a collision stays held until
    // continueAfterCollision clears collisionPending.
    if (running) {
        paused = false;
        return;
    }
    // Set before the thread starts, because the main loop leaves as soon as it finds this false.
    running = true;
    paused = false;
    collisionPending = false;
    lock.unlock();
    start();
}

void SimulationWorker::pause()
{
    QMutexLocker lock(&mutex);
    paused = true;
}

// Only asks for the stop and returns at once; the thread notices at its next check, and wait()
// tells when it has ended.
void SimulationWorker::stopSim()
{
    QMutexLocker lock(&mutex);
    running = false;
    paused = false;
}

void SimulationWorker::continueAfterCollision()
{
    QMutexLocker lock(&mutex);
    // The held move is still the current one, as the loop retries it without advancing. Recording
    // its index lets just that move past the check that stopped it. Rapid and clamp are kept
    // apart, so a move that trips both is held, and accepted, once for each.
    if (collisionPending) {
        if (pendingCollisionIsClamp)
            acceptedClampMove = currentMove.load();
        else
            acceptedRapidMove = currentMove.load();
    }
    collisionPending = false;
    paused = false;
}

// A move stores its end but not its start, so callers also fetch move i - 1, and an arc's radius
// is measured from that point.
SimulationWorker::Move SimulationWorker::moveAt(std::size_t i) const
{
    const MoveRef& ref = moves[i];
    const ToolpathMove& m = operations[ref.operation]->toolpath[ref.index];
    Move move;
    move.end = gp_Pnt(m.position.x, m.position.y, m.position.z);
    move.centerX = m.center.x;
    move.centerY = m.center.y;
    move.rapid = m.rapid || ref.forcedRapid;
    move.isArc = m.isArc;
    move.isCW = m.isCW;
    return move;
}

bool SimulationWorker::isVisible(std::size_t operationIndex) const
{
    return visibleMask.empty() || (operationIndex < visibleMask.size() && visibleMask[operationIndex]);
}

// Two tests must both report a hit: the plain blank first, then the height field as cut so far.
// Feed moves are not examined here.
bool SimulationWorker::checkCollision(const gp_Pnt& from, const gp_Pnt& to, std::shared_ptr<Tool> tool, bool rapid)
{
    if (!rapid)
        return false;
    if (!tool)
        throw std::runtime_error("Missing tool for rapid collision verification.");
    // The rule of the pre-post check against the blank first; the height
    // field then clears a rapid down into material already cut away.
    if (rapidStockBox.IsVoid())
        return false;
    double x0, y0, z0, x1, y1, z1;
    rapidStockBox.Get(x0, y0, z0, x1, y1, z1);
    vortak::model::Stock stock;
    // The origin is the box corner with the lowest X and Y, placed at the top face.
    stock.origin = {x0, y0, z1};
    stock.sizeX = x1 - x0;
    stock.sizeY = y1 - y0;
    stock.sizeZ = z1 - z0;
    // A tool without a positive diameter is checked with a radius of 5 mm.
    const double radius = tool->diameter > 0.0 ? tool->diameter / 2.0 : 5.0;
    if (!vortak::simulation::CollisionChecker::rapidIntoStock({from.X(), from.Y(), from.Z()}, {to.X(), to.Y(), to.Z()},
                                                              radius, stock, stock.maxZ()))
        return false;
    const CutterProfile profile = CutterProfile::fromTool(*tool);
    return heightField.checkRapidCollision(from, to, profile, 0.05);
}

// Tests the path of a single point, so the caller must already have grown the box by the tool
// radius. On success hit is the first point found inside.
bool SimulationWorker::clampHit(const Move& prev, const Move& cur, const Bnd_Box& box, gp_Pnt& hit) const
{
    double lo[3];
    double hi[3];
    box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    const gp_Pnt& a = prev.end;
    const gp_Pnt& b = cur.end;
    if (!cur.isArc)
        return segmentEntersBox(a, b, lo, hi, hit);

    // The arc as chords of at most 0.5 mm, at least 8.
    const double cx = cur.centerX;
    const double cy = cur.centerY;
    const double radius = std::hypot(a.X() - cx, a.Y() - cy);
    const double start = std::atan2(a.Y() - cy, a.X() - cx);
    const double sweep = arcSweep(a, b, cx, cy, cur.isCW);
    const double length = std::abs(sweep) * radius;
    // A quarter circle of radius 10 is 15.7 mm long and gives 32 chords. The upper bound limits
    // the loop and keeps the cast within int.
    const int chords = int(std::clamp(std::ceil(length / 0.5), 8.0, 100000.0));
    gp_Pnt from = a;
    for (int k = 1; k <= chords; ++k) {
        const double t = double(k) / chords;
        // The last chord ends on the programmed end point, so a radius that differs slightly
        // between start and end leaves no gap. On a full circle the computed point closes the
        // loop.
        const gp_Pnt to = k == chords && a.Distance(b) >= kFullCircleChord
            ? b
            : gp_Pnt(cx + radius * std::cos(start + sweep * t), cy + radius * std::sin(start + sweep * t),
                     a.Z() + (b.Z() - a.Z()) * t);
        if (segmentEntersBox(from, to, lo, hi, hit))
            return true;
        from = to;
    }
    return false;
}

void SimulationWorker::run()
{
    // Declared first, so it runs after every other access of this run.
    struct RunEnd {
        QMutex& mutex;
        // Taking and releasing the mutex hands the results over: a thread that locks it afterwards
        // sees everything this run wrote.
        ~RunEnd() { QMutexLocker lock(&mutex); }
    } runEnd{mutex};
    // The preparation callbacks set these two flags to tell the handler below why the work was
    // broken off, so each run has to start with both cleared.
    preparationCancelled = false;
    budgetExceeded = false;
    try {
        runSimulation();
        return;
    } catch (const std::exception& e) {
        const bool cancelled = preparationCancelled;
        {
            QMutexLocker lock(&mutex);
            running = false;
        }
        currentMove = 1;
        // A Stop during the contour stock preparation is a stop, not a failure.
        if (cancelled && !budgetExceeded)
            return;
        // A preparation broken off for memory reports the budget text in place of the exception's
        // own.
        const QString text = budgetExceeded ? QString::fromLatin1(kBudgetText) : QString::fromUtf8(e.what());
        emit simulationFailed(QStringLiteral("Simulation stopped: %1").arg(text));
    } catch (...) {
        {
            QMutexLocker lock(&mutex);
            running = false;
        }
        currentMove = 1;
        emit simulationFailed(QStringLiteral("Simulation stopped: geometry engine error."));
    }
}

void SimulationWorker::checkCoordinates() const
{
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Operation& op = *operations[moves[i].operation];
        const ToolpathMove& m = op.toolpath[moves[i].index];
        bool ok = inRange(m.position.x) && inRange(m.position.y) && inRange(m.position.z);
        // The centre is tested for arcs only, as straight moves do not use it.
        if (m.isArc)
            ok = ok && inRange(m.center.x) && inRange(m.center.y);
        if (!ok) {
            throw std::runtime_error(QStringLiteral("Toolpath coordinate not finite or out of range: %1, move %2.")
                                         .arg(op.name)
                                         .arg(i)
                                         .toStdString());
        }
    }
}

// The exception ends the run through run(). It is called after the preparation, at each change of
// operation and about every 250 ms while cutting.
void SimulationWorker::checkMemoryBudget() const
{
    if (contourStock && contourStock->memoryUsage() > stockMemoryBudget)
        throw std::runtime_error(kBudgetText);
}

// Returns one key per operation, each covering the shapes, the settings and all operations up to
// and including that one. Changing the second of three toolpaths changes keys 1 and 2 but leaves
// key 0, so the stock after the first operation can still be reused.
std::vector<QByteArray> SimulationWorker::computeKeys(const std::vector<double>& levels) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    HashBuffer buffer(hash);
    std::ostream out(&buffer);

    std::vector<const TopoDS_Shape*> shapes{&stockShape, &targetShape};
    for (const TopoDS_Shape& shape : checkShapes)
        shapes.push_back(&shape);
    // The count, and the marker written for a null shape, keep the position of each shape in the
    // data clear when the target is missing.
    feedNumber(out, double(shapes.size()));
    for (const TopoDS_Shape* shape : shapes) {
        if (shape->IsNull()) {
            out.write("null", 4);
        } else {
            // The Checked flags are part of a shape's BRep text, so without clearing them equal
            // shapes could get different keys.
            geom::clearBrepCheckedMarks(*shape);
            geom::writeBrepStream(*shape, out, false);
        }
    }

    // Quality, tolerance and levels decide how the layers are built, so a change to any of them
    // makes every key new.
    feedNumber(out, double(int(qualityMode)));
    feedNumber(out, double(levels.size()));
    feedNumber(out, comparisonTolerance.load());
    for (double z : levels)
        feedNumber(out, z);

    std::vector<QByteArray> result;
    result.reserve(operations.size());
    for (const std::shared_ptr<Operation>& op : operations) {
        // Looked up again: a tool removed since the set-up is missing.
        const std::shared_ptr<Tool> tool = ToolLibrary::instance().getTool(op->toolId);
        if (!tool)
            throw std::runtime_error(kMissingTool);
        // The tool goes in with all it serialises, so editing a tool gives new keys from the first
        // operation that uses it.
        const QByteArray json = QJsonDocument(tool->toJson()).toJson(QJsonDocument::Compact);
        out.write(json.constData(), json.size());
        feedNumber(out, double(op->toolpath.size()));
        for (const ToolpathMove& m : op->toolpath) {
            feedNumber(out, m.position.x);
            feedNumber(out, m.position.y);
            feedNumber(out, m.position.z);
            feedNumber(out, m.rapid ? 1.0 : 0.0);
            feedNumber(out, m.isArc ? 1.0 : 0.0);
            feedNumber(out, m.isCW ? 1.0 : 0.0);
            feedNumber(out, m.center.x);
            feedNumber(out, m.center.y);
            feedNumber(out, m.center.z);
        }
        // Pushes the buffered bytes into the hash; otherwise the digest would lack the end of this
        // operation.
        out.flush();
        // The digest so far; feeding goes on, so key i covers operations 0..i.
        result.push_back(hash.result());
    }
    return result;
}

// contourStock must already be allocated. Both engines are overwritten on a match and left
// untouched on a miss.
bool SimulationWorker::restoreCheckpoint(const QByteArray& key)
{
    QMutexLocker lock(&checkpointMutex);
    for (const StockCheckpoint& entry : checkpoints) {
        if (entry.key == key) {
            *contourStock = entry.contourStock;
            heightField = entry.heightField;
            return true;
        }
    }
    return false;
}

// The caller must flush the batch first, or the stored stock would lack its last cuts. Nothing is
// stored once the run has been stopped, since the stock may then be cut only in part.
void SimulationWorker::storeCheckpoint(std::size_t operationIndex)
{
    if (!runContourMode || operationIndex >= keys.size() || !running)
        return;
    // Weighed before it is copied: a stock too large to keep is never copied.
    const std::size_t estimate = contourStock->memoryUsage() - meshCacheBytes(*contourStock)
        + heightField.getGrid().capacity() * sizeof(float);
    if (estimate > kCheckpointBudget)
        return;
    StockCheckpoint entry;
    entry.key = keys[operationIndex];
    entry.contourStock = *contourStock;
    entry.contourStock.clearMeshCache();
    entry.bytes = estimate;

    QMutexLocker lock(&checkpointMutex);
    // A stock with the same key is replaced, so a key occurs once.
    const auto same = std::find_if(checkpoints.begin(), checkpoints.end(),
                                   [&](const StockCheckpoint& c) { return c.key == entry.key; });
    if (same != checkpoints.end())
        checkpoints.erase(same);
    std::size_t total = 0;
    for (const StockCheckpoint& c : checkpoints)
        total += c.bytes;
    // Drops the oldest until at most one entry is left and it fits beside the new one. With 20 and
    // 30 MiB stored and 25 MiB to add, the 20 goes and 30 + 25 = 55 fits; with 40 to add, the 30
    // goes as well.
    while (!checkpoints.empty() && (checkpoints.size() > 1 || total + estimate > kCheckpointBudget)) {
        total -= checkpoints.front().bytes;
        checkpoints.pop_front();
    }
    // Copied after the eviction, when the dropped entries have given up their memory.
    entry.heightField = heightField;
    checkpoints.push_back(std::move(entry));
}

void SimulationWorker::cutFinalSolid(const Bnd_Box& stockBox, double stockTopZ, const std::vector<bool>& played)
{
    // Every operation the run played, in program order, into one copy of
    // the blank; a failed cut leaves the copy as it was.
    TopoDS_Shape solid = stockShape;
    bool cut = false;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (!played[i])
            continue;
        // One cut can take minutes on a long program; a Stop between cuts
        // ends the run like any other stop.
        if (!running)
            return;
        const std::shared_ptr<Operation>& op = operations[i];
        // The cut starts no lower than the blank's top, even when the operation's own top is below
        // it.
        const double topZ = std::max(op->topOfStock, stockTopZ);
        if (SolidCutEngine::cutOperationStep(solid, op, topZ, op->depth, stockBox))
            cut = true;
    }
    // Without a successful cut resultShape remains the blank that runSimulation put there.
    if (cut)
        resultShape = solid;
}

// The state is set before the signal goes out, so a quick answer through continueAfterCollision
// finds the collision pending. The caller then restarts the loop with the same move.
void SimulationWorker::collisionStop(bool clamp, const QString& message)
{
    {
        QMutexLocker lock(&mutex);
        collisionPending = true;
        pendingCollisionIsClamp = clamp;
        paused = true;
    }
    emit collisionDetected(message);
}

// One profile serves the whole batch, so it must be flushed before segments of another operation
// are added. Returns whether the stock changed; in height field mode the batch stays empty and
// this does nothing.
bool SimulationWorker::flushBatch()
{
    if (batch.empty())
        return false;
    const bool changed = contourStock->cutSegmentsBatch(batch, profiles[batchOperation]);
    batch.clear();
    return changed;
}

// Milliseconds between frames. Contour stock gets longer gaps as the speed rises: 33 below speed
// 10, 100 from there and 250 from speed 500, where playback is no longer slowed.
double SimulationWorker::frameInterval(double speed) const
{
    if (!runContourMode)
        return 33.0;
    if (speed >= 500.0)
        return 250.0;
    if (speed >= 10.0)
        return 100.0;
    return 33.0;
}

// Keeps just the newest position and has at most one delivery waiting, so a fast run cannot fill
// the receiving thread's event queue. The lambda runs in the thread this object lives in and emits
// the signal there.
void SimulationWorker::postPosition(const gp_Pnt& p)
{
    {
        QMutexLocker lock(&latestMutex);
        latestPosition = p;
    }
    if (positionPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the position is read: one stored after the read then posts a new
            // delivery. In the opposite order the last position could be lost.
            positionPosted.store(false);
            gp_Pnt p;
            {
                QMutexLocker lock(&latestMutex);
                p = latestPosition;
            }
            emit toolPositionUpdated(p.X(), p.Y(), p.Z());
        },
        Qt::QueuedConnection);
}

// Works like postPosition; done and total are stored and read under one lock, so they belong
// together.
void SimulationWorker::postProgress(int done, int total)
{
    {
        QMutexLocker lock(&latestMutex);
        latestDone = done;
        latestTotal = total;
    }
    if (progressPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            progressPosted.store(false);
            int done = 0, total = 0;
            {
                QMutexLocker lock(&latestMutex);
                done = latestDone;
                total = latestTotal;
            }
            emit progressUpdated(done, total);
        },
        Qt::QueuedConnection);
}

bool SimulationWorker::contourFrameDue(double sinceLastMs, double intervalMs, double lastMeshMs, bool held)
{
    // A large stock can take longer to mesh than the cutting between two
    // frames: meshing then takes at most a fifth of the run. A held run
    // shows its stock at once.
    if (sinceLastMs < intervalMs)
        return false;
    // After a mesh that took 80 ms the next waits for 320 ms of other work, which makes meshing 80
    // of 400 ms. While held, the plain interval is enough.
    return held || sinceLastMs >= 4.0 * lastMeshMs;
}

// The measured time becomes the lastMeshMs that contourFrameDue weighs for the next frame.
ContourStockFrame SimulationWorker::timedMesh()
{
    QElapsedTimer clock;
    clock.start();
    ContourStockFrame frame = contourStock->mesh();
    frameCostMs = double(clock.nsecsElapsed()) / 1e6;
    return frame;
}

void SimulationWorker::publishFrame(bool visible, double speed)
{
    // A height field frame needs a change to show, while contour mode goes on without one to
    // report position and progress. A frame still in flight blocks the next, so frames do not pile
    // up in front of a slow view.
    if (!visible || !(runContourMode || dirty) || frameInFlight)
        return;
    const double since = double(frameTimer.elapsed());
    if (since < frameInterval(speed))
        return;
    if (runContourMode && !contourFrameDue(since, frameInterval(speed), frameCostMs, paused)) {
        // The progress goes on between the stock's frames.
        if (progressTimer.elapsed() >= frameInterval(speed)) {
            postProgress(std::min(completed, std::max(0, visibleTotal - 1)), visibleTotal);
            progressTimer.restart();
        }
        return;
    }
    // The frame shows the stock up to the tool: what was collected since
    // the last one is cut first.
    if (runContourMode && flushBatch())
        dirty = true;
    if (!runContourMode) {
        // Set before the signal goes out, so a receiver that clears it quickly is not overwritten.
        frameInFlight = true;
        emit zmapUpdated(gridVector(heightField));
    } else {
        // Held one below the total, so the full count appears with the final frame. With no
        // visible moves it is 0.
        const int shown = std::min(completed, std::max(0, visibleTotal - 1));
        // The stock has not changed since the last frame, so position and progress are enough and
        // the meshing is saved.
        if (!dirty) {
            postPosition(lastPosition);
            postProgress(shown, visibleTotal);
        } else {
            const ContourStockFrame frame = timedMesh();
            frameInFlight = true;
            emit contourFrameReady(frame, lastPosition.X(), lastPosition.Y(), lastPosition.Z(), shown, visibleTotal);
        }
    }
    frameTimer.restart();
    dirty = false;
}

void SimulationWorker::runSimulation()
{
    currentMove = 1;
    {
        QMutexLocker lock(&mutex);
        // -1 matches no move index, so nothing accepted in an earlier run carries over.
        acceptedRapidMove = -1;
        acceptedClampMove = -1;
    }

    // Nothing to cut counts as a finished run, not as a failure.
    if (moves.empty() || stockShape.IsNull()) {
        emit finishedSimulation();
        currentMove = 1;
        QMutexLocker lock(&mutex);
        running = false;
        return;
    }
    // Neither engine ever meets a coordinate it cannot cut.
    checkCoordinates();

    const int totalMoves = int(moves.size());
    visibleTotal = 0;
    // Counting starts at 1 because entry 0 only gives the position from which the first move
    // starts.
    for (int i = 1; i < totalMoves; ++i)
        visibleTotal += isVisible(moves[i].operation) ? 1 : 0;
    completed = 0;

    Bnd_Box stockBox;
    BRepBndLib::Add(stockShape, stockBox, Standard_True);
    double sx0 = 0, sy0 = 0, sz0 = 0, sx1 = 0, sy1 = 0, sz1 = 0;
    // A void box cannot be asked for its corners, so the extents then stay 0.
    if (!stockBox.IsVoid())
        stockBox.Get(sx0, sy0, sz0, sx1, sy1, sz1);
    const double stockTopZ = sz1;
    rapidStockBox = stockBox;
    resultShape = stockShape;
    emit stockShapeUpdated(resultShape);

    const QualitySettings quality = qualitySettings(qualityMode);
    heightField = ZMapEngine();
    // Needed in both modes: every feed segment is also cut into the height field, which
    // checkCollision reads.
    heightField.initialize(stockBox, quality.cell, quality.cellLimit);

    // Fixed for the whole run, so a later change of contourMode cannot switch engines halfway.
    runContourMode = contourMode;
    // Parallel to the operations and filled before any cutting, so a missing tool ends the run
    // here.
    profiles.clear();
    for (const std::shared_ptr<Operation>& op : operations) {
        const std::shared_ptr<Tool> tool = ToolLibrary::instance().getTool(op->toolId);
        if (!tool)
            throw std::runtime_error(kMissingTool);
        profiles.push_back(CutterProfile::fromTool(*tool));
    }
    contourStock = std::make_unique<ContourStockEngine>();
    keys.clear();
    batch.clear();

    // The check shapes' boxes, once per run.
    checkBoxes.clear();
    for (const TopoDS_Shape& shape : checkShapes) {
        if (shape.IsNull())
            continue;
        Bnd_Box box;
        BRepBndLib::Add(shape, box, Standard_True);
        if (!box.IsVoid())
            checkBoxes.push_back(box);
    }

    const std::size_t operationCount = operations.size();
    if (runContourMode) {
        emit engineStatus(QStringLiteral("Preparing contour stock / target comparison (%1 mm tolerance)...")
                              .arg(fixed3(comparisonTolerance.load())));
        // Base layers from the stock's bottom up to, but not including, its top: 0 to 1 mm at 0.25
        // gives 0, 0.25, 0.5 and 0.75.
        std::vector<double> levels;
        for (double z = sz0; z < sz1; z += quality.spacing)
            levels.push_back(z);

        // Z ranges swept by the parts of cutters whose radius changes with height; these get the
        // finer curvedSpacing.
        std::vector<std::pair<double, double>> ranges;
        for (std::size_t i = 0; i < operationCount; ++i) {
            const auto& stations = profiles[i].stations;
            // Height of the last station where the radius still differs from the one below. It
            // stays negative for a straight cylinder, which needs no finer layers.
            double curvedTop = -1.0;
            for (std::size_t k = 1; k < stations.size(); ++k) {
                if (std::abs(stations[k].radius - stations[k - 1].radius) > 1e-9)
                    curvedTop = stations[k].z;
            }
            if (curvedTop < 0.0)
                continue;
            const std::vector<ToolpathMove>& path = operations[i]->toolpath;
            double lo = 0.0;
            double hi = 0.0;
            bool any = false;
            // Each feed move counts with both its ends, since it cuts from the Z where the
            // previous move stopped.
            for (std::size_t j = 1; j < path.size(); ++j) {
                if (path[j].rapid)
                    continue;
                const double z0 = std::min(path[j - 1].position.z, path[j].position.z);
                const double z1 = std::max(path[j - 1].position.z, path[j].position.z);
                lo = any ? std::min(lo, z0) : z0;
                hi = any ? std::max(hi, z1) : z1;
                any = true;
            }
            // Cuts between Z -5 and -2 with the lowest station at 0 and the curve ending at 3 give
            // the range -5 to 1.
            if (any)
                ranges.emplace_back(lo + stations.front().z, hi + curvedTop);
        }
        // Read now, because ranges is moved away in the next statement.
        const bool curved = !ranges.empty();
        refineProfileLevels(levels, sz0, sz1, std::move(ranges), quality.curvedSpacing);
        if (curved) {
            emit engineStatus(QStringLiteral("Preparing profile stock: curved-cutter Z spacing %1 mm (not toolpath "
                                             "stepover)...")
                                  .arg(fixed3(quality.curvedSpacing)));
        }
        // A flat-ended cutter moving level leaves a floor, so its exact Z becomes a layer;
        // otherwise the floor could fall between two layers. Pointed and ball ends are left out by
        // the radius test.
        for (int i = 1; i < totalMoves; ++i) {
            const Move cur = moveAt(i);
            const Move prev = moveAt(i - 1);
            const CutterProfile& profile = profiles[moves[i].operation];
            if (profile.stations.front().radius > 1e-6 && !cur.rapid && std::abs(cur.end.Z() - prev.end.Z()) < 1e-7)
                levels.push_back(cur.end.Z());
        }
        // Equal floors from many moves shrink to one layer, and the fixed order lets the same set
        // of levels hash to the same key.
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

        // Must come before the levels are moved into initialize() below.
        keys = computeKeys(levels);

        std::size_t first = operationCount;
        for (std::size_t i = 0; i < operationCount; ++i) {
            if (isVisible(i)) {
                first = i;
                break;
            }
        }
        bool restored = false;
        // The key of the operation just before the first visible one covers everything hidden
        // ahead of it. If nothing is visible, or the first operation is, there is nothing to
        // restore.
        if (first > 0 && first < operationCount)
            restored = restoreCheckpoint(keys[first - 1]);
        if (restored) {
            // The restored stock already holds these cuts. The first move played still finds its
            // start in the entry before it.
            while (currentMove < totalMoves && moves[currentMove].operation < first)
                ++currentMove;
            emit engineStatus(QStringLiteral("Input stock restored from verified operation checkpoint."));
        } else {
            // Stop and the memory budget both reach into the preparation,
            // which may build thousands of layers.
            QElapsedTimer sinceProgress;
            sinceProgress.start();
            contourStock->initialize(
                stockShape, targetShape, std::move(levels), comparisonTolerance.load(),
                [this, &sinceProgress](const ContourStockEngine::PreparationProgress& progress) {
                    // Returning false breaks off the preparation. With only the cancel flag set
                    // run() stays silent; with the budget flag as well it reports the memory
                    // limit.
                    if (!running) {
                        preparationCancelled = true;
                        return false;
                    }
                    if (progress.bytes > stockMemoryBudget) {
                        budgetExceeded = true;
                        preparationCancelled = true;
                        return false;
                    }
                    // The first step, a few a second, and the last.
                    if (progress.done == 1 || sinceProgress.elapsed() >= 100 || progress.done == progress.total) {
                        emit preparationProgressed(int(progress.done), int(progress.total));
                        sinceProgress.restart();
                    }
                    return true;
                },
                [this] {
                    // Stop while the solids are meshed.
                    if (running)
                        return true;
                    preparationCancelled = true;
                    return false;
                });
        }
        checkMemoryBudget();
        if (isVisible(moves[0].operation))
            emit contourStockUpdated(contourStock->mesh());
        emit engineStatus(QStringLiteral("Contour engine | Blue: raw | Teal: excess | Grey: within %1 mm | Red: "
                                         "possible gouge")
                              .arg(fixed3(comparisonTolerance.load())));
    } else {
        emit engineStatus(QStringLiteral("Heightfield selected explicitly: no target colour comparison."));
    }

    frameInFlight = false;
    frameCostMs = 0.0;
    frameTimer.start();
    positionTimer.start();
    progressTimer.start();
    if (!runContourMode) {
        emit zmapInitialized(heightField.getMinX(), heightField.getMinY(), heightField.getMaxX(),
                             heightField.getMaxY(), heightField.getWidth(), heightField.getHeight(),
                             heightField.getBaseZ(), stockTopZ);
        emit zmapUpdated(gridVector(heightField));
    }

    std::optional<std::size_t> lastOperation;
    std::vector<bool> played(operationCount, false);
    dirty = false;
    // Playback time in milliseconds still to be slept, carried from step to step and across moves.
    double sleepDebt = 0.0;
    QElapsedTimer statusTimer;
    statusTimer.start();
    QElapsedTimer budgetTimer;
    budgetTimer.start();
    batch.clear();
    lastPosition = gp_Pnt(0, 0, 0);

    while (currentMove < totalMoves) {
        int acceptedRapid = -1;
        int acceptedClamp = -1;
        {
            QMutexLocker lock(&mutex);
            if (!running)
                break;
            if (paused || collisionPending) {
                // Released before meshing and sleeping, so the calls that resume or stop the run
                // can take the mutex.
                lock.unlock();
                // A held run shows the stock up to the tool.
                if (!batch.empty())
                    publishFrame(isVisible(batchOperation), speedMultiplier.load());
                QThread::msleep(100);
                continue;
            }
            acceptedRapid = acceptedRapidMove;
            acceptedClamp = acceptedClampMove;
        }

        const int index = currentMove;
        const Move prev = moveAt(index - 1);
        const Move cur = moveAt(index);
        const std::size_t opIndex = moves[index].operation;
        const bool visible = isVisible(opIndex);
        const std::shared_ptr<Operation>& op = operations[opIndex];
        const std::shared_ptr<Tool> tool = ToolLibrary::instance().getTool(op->toolId);
        const CutterProfile& profile = profiles[opIndex];

        // Only a real change of operation: a move retried after a hold must
        // not store the unfinished operation's stock as its checkpoint.
        if (!lastOperation || *lastOperation != opIndex) {
            // The batch belongs to the previous operation's profile and must be cut before that
            // operation's stock is stored and the profile changes.
            flushBatch();
            if (lastOperation)
                storeCheckpoint(*lastOperation);
            if (runContourMode) {
                checkMemoryBudget();
                budgetTimer.restart();
            }
            if (visible) {
                emit toolChanged(tool);
                QString status = QStringLiteral("%1 | %2 | Grey: within %3 mm%4")
                                     .arg(runContourMode ? QStringLiteral("Profile contour stock")
                                                         : QStringLiteral("Legacy heightfield"),
                                          profile.description, fixed3(comparisonTolerance.load()),
                                          profile.envelopeOnly
                                              ? QStringLiteral(" | APPROXIMATE ENVELOPE ONLY")
                                              : QStringLiteral(" | Layered cutting-envelope approximation"));
                if (!runContourMode && heightField.isCellLimited()) {
                    status += QStringLiteral(" | heightfield cell %1 mm (coarsened for stock size)")
                                  .arg(fixed3(std::max(heightField.getCellSizeX(), heightField.getCellSizeY())));
                }
                emit engineStatus(status);
                if (runContourMode) {
                    // Shows the input stock with the tool at its start before this operation cuts,
                    // and gives the first mesh time for spacing the frames.
                    const ContourStockFrame frame = timedMesh();
                    frameInFlight = true;
                    emit contourFrameReady(frame, prev.end.X(), prev.end.Y(), prev.end.Z(), completed,
                                           visibleTotal);
                }
            } else {
                emit engineStatus(QStringLiteral("Reconstructing input stock from preceding operations..."));
            }
            lastOperation = opIndex;
            played[opIndex] = true;
        }
        if (runContourMode && budgetTimer.elapsed() >= 250) {
            checkMemoryBudget();
            budgetTimer.restart();
        }

        if (cur.rapid && acceptedRapid != index && checkCollision(prev.end, cur.end, tool, true)) {
            collisionStop(false, QStringLiteral("Possible rapid collision: %1, move %2, Z %3 to %4 mm. Check stock and "
                                                "toolpath. Continue accepts this move only.")
                                     .arg(op->name)
                                     .arg(index)
                                     .arg(fixed3(prev.end.Z()), fixed3(cur.end.Z())));
            continue;
        }
        if (!checkBoxes.empty() && acceptedClamp != index) {
            const double r = tool ? tool->diameter / 2.0 : 2.0;
            bool stopped = false;
            for (const Bnd_Box& box : checkBoxes) {
                double x0, y0, z0, x1, y1, z1;
                box.Get(x0, y0, z0, x1, y1, z1);
                Bnd_Box enlarged;
                // Growing the box by the tool radius lets clampHit treat the tool as a point: a
                // clamp from 0 to 20 with a 10 mm tool is tested from -5 to 25. Z grows too, so
                // passing closely above also counts.
                enlarged.Update(x0 - r, y0 - r, z0 - r, x1 + r, y1 + r, z1 + r);
                gp_Pnt hit;
                if (clampHit(prev, cur, enlarged, hit)) {
                    collisionStop(true, QStringLiteral("CLAMP COLLISION DETECTED! Tool hit fixture/clamp at X=%1, "
                                                       "Y=%2, Z=%3")
                                            .arg(QString::number(hit.X(), 'f', 2), QString::number(hit.Y(), 'f', 2),
                                                 QString::number(hit.Z(), 'f', 2)));
                    stopped = true;
                    break;
                }
            }
            if (stopped)
                continue;
        }

        double speed = speedMultiplier.load();
        if (cur.rapid) {
            // Rapids cut nothing and are shown as a short wait, 15 ms at speed 1 and none above
            // 15.
            if (visible && speed > 0.0 && speed < 500.0) {
                const int ms = int(15.0 / speed);
                if (ms > 0)
                    QThread::msleep(ms);
            }
        } else {
            const double diameter = tool ? tool->diameter : 4.0;
            // Longest step along a height field line or any arc: 40 percent of the diameter but at
            // least 0.4 mm, so 4 mm for a 10 mm tool.
            const double maxStep = std::max(0.4, 0.4 * diameter);
            const gp_Pnt a = prev.end;
            const gp_Pnt b = cur.end;
            const double chord = a.Distance(b);
            long long steps = 1;
            double pathLength = chord;
            gp_Vec direction(0, 0, 0);
            double cx = 0.0, cy = 0.0, radius = 0.0, start = 0.0, sweep = 0.0;
            if (!cur.isArc) {
                if (!runContourMode && chord > maxStep)
                    steps = (long long)std::ceil(chord / maxStep);
                if (chord > 1e-6)
                    direction = gp_Vec(a, b) / chord;
            } else {
                cx = cur.centerX;
                cy = cur.centerY;
                radius = std::hypot(a.X() - cx, a.Y() - cy);
                start = std::atan2(a.Y() - cy, a.X() - cx);
                sweep = arcSweep(a, b, cx, cy, cur.isCW);
                pathLength = std::abs(sweep * radius);
                if (pathLength > maxStep)
                    steps = (long long)std::ceil(pathLength / maxStep);
                if (runContourMode && radius > 0.01) {
                    // Largest angle at which a chord stays within 0.005 mm of the arc. For radius
                    // 10 that is about 0.0632 rad, so a full circle takes 100 steps.
                    const double maxAngle = 2.0 * std::acos(std::clamp(1.0 - 0.005 / radius, -1.0, 1.0));
                    if (maxAngle > 0.0)
                        steps = std::max(steps, (long long)std::ceil(std::abs(sweep) / maxAngle));
                }
            }
            // Playback time in milliseconds at speed 1: 20 per millimetre, with a floor of 0.5 for
            // tiny moves.
            const double duration = std::max(0.5, 20.0 * pathLength);
            // The huge value for hidden or unthrottled moves takes time out of the step count,
            // leaving geometry alone to decide it.
            const double effective = (!visible || speed >= 500.0) ? 1e9 : (speed <= 0.0 ? 1.0 : speed);
            const double interval = !runContourMode ? 16.0 : frameInterval(speed);
            // Splits the move so that no step lasts longer than a frame interval. A 10 mm line in
            // contour mode at speed 1 lasts 200 ms, and 200 / 33 gives 7 steps.
            steps = std::max(steps, (long long)std::ceil(duration / (interval * effective)));

            gp_Pnt segmentStart = a;
            for (long long k = 0; k < steps; ++k) {
                if (!running)
                    break;
                // A pause has to be caught here as well, because the check at the top of the main
                // loop is reached only between moves.
                while (paused && running) {
                    if (!batch.empty())
                        publishFrame(visible, speedMultiplier.load());
                    QThread::msleep(10);
                }
                if (!running)
                    break;
                QElapsedTimer stepTimer;
                stepTimer.start();
                const double t = double(k + 1) / double(steps);
                gp_Pnt p;
                if (!cur.isArc) {
                    // The last step lands exactly on the end point, so no rounding gap opens
                    // before the next move.
                    p = k + 1 == steps ? b
                                       : gp_Pnt(a.X() + direction.X() * chord * t, a.Y() + direction.Y() * chord * t,
                                                a.Z() + direction.Z() * chord * t);
                } else {
                    p = gp_Pnt(cx + radius * std::cos(start + sweep * t), cy + radius * std::sin(start + sweep * t),
                               a.Z() + (b.Z() - a.Z()) * t);
                }
                bool cut = heightField.cutSegment(segmentStart, p, profile);
                if (runContourMode) {
                    // Every cutter is cut in batches; a shown move's frame
                    // cuts the batch first (publishFrame), so the stock
                    // may trail the tool by at most one batch.
                    batch.emplace_back(segmentStart, p);
                    batchOperation = opIndex;
                    // What the view shows changes when the batch is cut, so the height field's
                    // result must not mark a frame as due.
                    if (visible)
                        cut = false;
                    if (batch.size() >= kBatchSegments && flushBatch() && visible)
                        cut = true;
                }
                if (cut)
                    dirty = true;
                segmentStart = p;
                lastPosition = p;

                // Read again at every step, so a new speed acts within the move, although the
                // number of steps stays as it was.
                speed = speedMultiplier.load();
                // Speed 0 holds a visible move here until the speed rises or the run is stopped.
                if (visible && speed <= 0.0) {
                    while (running) {
                        speed = speedMultiplier.load();
                        if (speed > 0.0)
                            break;
                        QThread::msleep(50);
                    }
                }
                if (visible && speed > 0.0 && speed < 500.0) {
                    // Adds the step's share of the playback time less what the work took, and
                    // sleeps in blocks since short sleeps are inexact. A share of 28.6 ms with 5
                    // ms of work leaves 23.6: it sleeps 23 and carries 0.6. Work that overran is
                    // not caught up.
                    sleepDebt += (duration / double(steps)) / speed - double(stepTimer.nsecsElapsed()) / 1e6;
                    sleepDebt = std::max(0.0, sleepDebt);
                    if (sleepDebt >= 16.0) {
                        const int d = std::min(40, int(sleepDebt));
                        QThread::msleep(d);
                        sleepDebt -= d;
                    }
                }
                // In contour mode the position travels with the frames, so tool and stock match in
                // the view.
                if (!runContourMode && visible && positionTimer.elapsed() > 15) {
                    postPosition(p);
                    positionTimer.restart();
                }
                publishFrame(visible, speed);
            }
        }

        // End of the move.
        lastPosition = cur.end;
        // Rapids count too, as they do in visibleTotal.
        if (visible)
            ++completed;
        if (!runContourMode && visible && positionTimer.elapsed() > 15) {
            postPosition(cur.end);
            positionTimer.restart();
        }
        publishFrame(visible, speed);
        if (!runContourMode && visible && (progressTimer.elapsed() >= 50 || index == totalMoves - 1)) {
            postProgress(completed, visibleTotal);
            progressTimer.restart();
        }
        // Advanced only here, so a move held by a collision is taken up again under the same
        // index.
        currentMove = index + 1;
        if (!visible && statusTimer.elapsed() >= 250) {
            emit engineStatus(QStringLiteral("Reconstructing input stock: operation %1/%2, move %3/%4...")
                                  .arg(opIndex + 1)
                                  .arg(operationCount)
                                  .arg(currentMove.load())
                                  .arg(totalMoves));
            statusTimer.restart();
        }
    }

    if (!running)
        return; // stopped: no checkpoint, no final frame, no final signals

    // The last segments must be in the stock before it is stored and drawn.
    flushBatch();
    if (lastOperation)
        storeCheckpoint(*lastOperation);
    if (runContourMode || dirty) {
        if (runContourMode) {
            // Reports the full count that publishFrame held back.
            emit contourFrameReady(contourStock->mesh(), lastPosition.X(), lastPosition.Y(), lastPosition.Z(),
                                   visibleTotal, visibleTotal);
        } else {
            emit zmapUpdated(gridVector(heightField));
        }
        dirty = false;
    }
    // The solid is built for the height field alone; in contour mode resultShape is still the
    // blank.
    if (!runContourMode && lastOperation) {
        cutFinalSolid(stockBox, stockTopZ, played);
        if (!running)
            return;
    }
    emit stockShapeUpdated(resultShape);
    emit finishedSimulation();
    currentMove = 1;
    QMutexLocker lock(&mutex);
    running = false;
}

} // namespace cam
