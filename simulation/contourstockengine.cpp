/*
 * Simulates milling on a stack of horizontal layers, each a polygon set on integer coordinates.
 * ContourStockEngine::initialize slices blank and target into these layers; each cutter move is
 * then reduced per layer to a sweep, a disc of one radius going from A to B, whose outline is
 * subtracted from that layer. The first cut of a layer splits it into tiles, which from then on
 * hold the current material, while the layer's own stock is rebuilt from them only when getLayers
 * or stockAtZ needs it. Larger cuts run on a shared thread pool that deals out layers by stride,
 * so one layer is cut by one runnable.
 */
#include "simulation/contourstockengine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "cam/generation3d/modelslicer.h"
#include "simulation/sweepenvelope.h"

namespace cam {

namespace {

// Integer units per millimetre. Lengths scale by 1e6 and areas by 1e12, so an area tolerance given
// in units has to be read with the square of this.
constexpr double kScale = 1000000.0;
// One integer unit, in millimetres. Levels closer than this merge into one in initialize, and a
// level move may have its tip this far above a layer's bottom and still cut it.
constexpr double kLevelGap = 0.000001;
// Below this Z travel a move counts as level, which keeps cutProfileSegment from dividing by a
// vanishing dz.
constexpr double kLevelMoveEps = 1e-9;
// Tallest Z travel of one piece when a sloping move has to be subdivided: 0.12 mm of travel gives
// 3 pieces.
constexpr double kAxialStep = 0.05;
// Allows 100000 x 0.05 = 5000 mm of Z travel in one move.
constexpr double kMaxAxialSteps = 100000.0;
// Counts levels, not layers: 4096 levels enclose 4095 layers, the number the error message gives.
constexpr std::size_t kMaxLevels = 4096;
constexpr int kMaxWorkers = 8;
// Layers below this count are always cut on the calling thread.
constexpr std::size_t kPoolLayers = 24;
// Beyond the polygon library's range, so a far coordinate fails there
// instead of overflowing the conversion.
constexpr double kUnitLimit = 9.0e18;

// Side of the tiles large layers are cut in, and how far the outer ones
// reach past the blank.
constexpr double kTileSide = 16.0;
constexpr double kTileMargin = 1.0;
// Beyond 256 x 16 = 4096 mm of blank the tiles grow instead of their number: a blank 8192 mm long
// gets tiles of 32 mm.
constexpr int kMaxTilesPerAxis = 256;
// Moves united into one subtraction at most.
constexpr std::size_t kRunMoves = 256;

// Process-wide, with zero for no override. Read at every cut, so a change applies from the next
// move on.
std::atomic<int> workerOverride{0};
// Read in initialize only: an engine that is already set up keeps the grid it was built with.
std::atomic<double> tileOverride{0.0};
// Opened once the runnables of a parallel cut are built; each runnable
// passes it first.
std::atomic<unsigned> poolGate{0};

// The one pool of the layered stock, shared by every engine.
class VerificationPool : public QThreadPool {
public:
    // The same limit caps workerCount, so one cut alone never queues more runnables than the pool
    // has threads.
    VerificationPool() { setMaxThreadCount(kMaxWorkers); }
};

VerificationPool& verificationPool()
{
    // Built on first use; the language guarantees a single construction even when several threads
    // arrive together.
    static VerificationPool pool;
    return pool;
}

// Converts millimetres to the nearest unit, 1.5 giving 1500000. The clamp keeps the value inside
// the 64-bit range, where llround is defined. A NaN passes through clamp unchanged, so coordinates
// must have been checked as finite before they get here, as movePieces and the radius form of
// cutSegment do for moves.
long long toUnits(double mm)
{
    return std::llround(std::clamp(mm * kScale, -kUnitLimit, kUnitLimit));
}

clip::IntPoint point(double x, double y)
{
    return {toUnits(x), toUnits(y)};
}

// Grows the polygons for positive d and shrinks them for negative d, d being in millimetres. In
// Clipper the second constructor argument is the arc tolerance, here 100 units or 0.0001 mm; the
// miter limit before it has no effect on round joins.
clip::Paths comparisonOffset(const clip::Paths& polygons, double d)
{
    if (polygons.empty())
        return {};
    clip::ClipperOffset offset(2.0, 100);
    offset.AddPaths(polygons, clip::jtRound, clip::etClosedPolygon);
    clip::Paths out;
    offset.Execute(out, d * kScale);
    return out;
}

// Turns a failed subtraction into an exception, because an empty result would otherwise read as a
// layer cut away completely.
clip::Paths stockDifference(const clip::Paths& stock, const clip::Paths& cut)
{
    bool ok = false;
    clip::Paths out = clip::Clipper::Difference(stock, cut, &ok);
    if (!ok)
        throw std::runtime_error("Stock polygon subtraction failed.");
    return out;
}

// Positive when b points counter-clockwise of a, zero when the two are parallel; capsuleTouches
// uses the sign to tell on which side of a line a point lies.
double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Projects P on the line AB and clamps the foot to the segment. For A (0,0), B (2,0) and P (3,4),
// t is 1.5, clamped to 1, so the nearest point is B and the result 1 + 16 = 17. With A equal to B,
// t stays 0 and the distance to A comes out.
double segmentDistanceSqr(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0)
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
    const double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return ex * ex + ey * ey;
}

// Whether the capsule of radius r round AB touches or lies inside the set.
bool capsuleTouches(const clip::Paths& polygons, const clip::IntPoint& a, const clip::IntPoint& b, double r)
{
    const double ax = a.X / kScale, ay = a.Y / kScale;
    const double bx = b.X / kScale, by = b.Y / kScale;
    // The extra millionth of a millimetre tips doubtful cases towards touching: a needless hit
    // costs one subtraction, while a miss would leave material standing.
    const double e = r + 0.000001;
    const double e2 = e * e;
    const double minX = std::min(ax, bx) - e, maxX = std::max(ax, bx) + e;
    const double minY = std::min(ay, by) - e, maxY = std::max(ay, by) + e;
    // Parity of the edges crossed by a ray from A towards +X, so a hole turns it back to outside.
    // Testing A alone is enough: if no edge comes within the radius of AB, the whole capsule lies
    // on A's side of the outline.
    bool inside = false;
    for (const clip::Path& poly : polygons) {
        const std::size_t n = poly.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double px = poly[i].X / kScale, py = poly[i].Y / kScale;
            const clip::IntPoint& qi = poly[(i + 1) % n];
            const double qx = qi.X / kScale, qy = qi.Y / kScale;
            // The ray test of A runs on every edge, before the rejection.
            if ((ay < py) != (ay < qy) && ax < px + (qx - px) * (ay - py) / (qy - py))
                inside = !inside;
            // Cheap rejection by the capsule's box, so the cross products and distances below are
            // worked out only for edges nearby.
            if (std::max(px, qx) < minX || std::min(px, qx) > maxX || std::max(py, qy) < minY
                || std::min(py, qy) > maxY)
                continue;
            // d1 and d2 tell on which sides of AB the edge's ends lie, d3 and d4 on which sides of
            // the edge A and B lie. The segments can meet only if neither pair is strictly on one
            // side.
            const double d1 = cross(bx - ax, by - ay, px - ax, py - ay);
            const double d2 = cross(bx - ax, by - ay, qx - ax, qy - ay);
            const double d3 = cross(qx - px, qy - py, ax - px, ay - py);
            const double d4 = cross(qx - px, qy - py, bx - px, by - py);
            // Needed for collinear segments, where all four products are zero: only overlapping
            // boxes tell segments that share points from those lying apart on the same line.
            const bool boxes = std::max(ax, bx) >= std::min(px, qx) && std::max(px, qx) >= std::min(ax, bx)
                && std::max(ay, by) >= std::min(py, qy) && std::max(py, qy) >= std::min(ay, by);
            if (!(d1 * d2 > 0.0) && !(d3 * d4 > 0.0) && boxes)
                return true;
            // Two segments that don't cross are closest at an end of one of them, so the four
            // end-to-segment distances cover every case.
            const double d = std::min({segmentDistanceSqr(px, py, ax, ay, bx, by),
                                       segmentDistanceSqr(qx, qy, ax, ay, bx, by),
                                       segmentDistanceSqr(ax, ay, px, py, qx, qy),
                                       segmentDistanceSqr(bx, by, px, py, qx, qy)});
            if (d <= e2)
                return true;
        }
    }
    return inside;
}

// The swept outline of a disc of radius r from A to B.
clip::Paths sweptOutline(const clip::IntPoint& a, const clip::IntPoint& b, double r)
{
    if (a != b) {
        // Built straight away rather than offset: the ends' half circles at
        // the offset's own spacing for a thousandth of a millimetre,
        // counter-clockwise.
        const double delta = r * kScale;
        // A thousandth of a millimetre, but at most a quarter of the radius, so that the argument
        // of acos below stays at 0.75 or more however small the cutter is.
        const double tolerance = std::min(1000.0, 0.25 * delta);
        // Steps per full turn that keep the chords within the tolerance. For r = 5 the step angle
        // is acos(1 - 0.0002), about 0.02, giving about 157 steps; half becomes 79 and the capsule
        // gets 2 x 80 = 160 points.
        const double perTurn = std::min(M_PI / std::acos(1.0 - tolerance / delta), delta * M_PI);
        const int half = std::max(1, static_cast<int>(std::lround(std::min(perTurn, 8192.0) / 2.0)));
        const double ax = double(a.X), ay = double(a.Y), bx = double(b.X), by = double(b.Y);
        const double length = std::hypot(bx - ax, by - ay);
        // Unit direction of travel. The length isn't zero here, since equal ends take the circle
        // branch below.
        const double ux = (bx - ax) / length, uy = (by - ay) / length;
        const double stepCos = std::cos(M_PI / half), stepSin = std::sin(M_PI / half);
        clip::Path capsule;
        capsule.reserve(2 * static_cast<std::size_t>(half) + 2);
        // Goes round B first and A second. For travel along +X the first arc starts at (0,-1),
        // passes (1,0) and ends at (0,1); the second returns through (-1,0). The straight sides
        // need no points of their own, as they join the end of one arc to the start of the other.
        for (int end = 0; end < 2; ++end) {
            const double cx = end == 0 ? bx : ax, cy = end == 0 ? by : ay;
            // From the right-hand normal round the end, by turns of the
            // step; the last point is set exactly opposite.
            double nx = end == 0 ? uy : -uy, ny = end == 0 ? -ux : ux;
            for (int k = 0; k <= half; ++k) {
                if (k == half)
                    nx = end == 0 ? -uy : uy, ny = end == 0 ? ux : -ux;
                capsule.emplace_back(std::llround(cx + delta * nx), std::llround(cy + delta * ny));
                // Rotates the normal by one step rather than calling sine and cosine per point.
                // The new x waits in a temporary because the new y still needs the old one.
                const double turned = nx * stepCos - ny * stepSin;
                ny = nx * stepSin + ny * stepCos;
                nx = turned;
            }
        }
        return {capsule};
    }
    // A move without XY travel, such as a plunge, leaves a full circle with chords within 0.001 mm
    // of the arc: 158 points for r = 5. The max keeps acos defined for radii under 0.0005 mm,
    // which then end up at the minimum of 24 points.
    const double steps = std::ceil(3.141593 / std::acos(std::max(-1.0, 1.0 - 0.001 / r)));
    const int n = static_cast<int>(std::clamp(steps, 24.0, 2048.0));
    const double cx = a.X / kScale, cy = a.Y / kScale;
    clip::Path circle;
    circle.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * M_PI * k / n;
        circle.push_back(point(cx + r * std::cos(angle), cy + r * std::sin(angle)));
    }
    return {circle};
}

using Sweep = ContourStockEngine::Sweep;

// Whether `next` carries `last` straight on: together they sweep the one
// capsule from last.a to next.b.
bool continues(const Sweep& last, const Sweep& next)
{
    // Radius and joint must match exactly, and neither move may be of zero length, since such a
    // move has no direction to compare.
    if (last.radius != next.radius || last.b != next.a || last.a == last.b || next.a == next.b)
        return false;
    // The products need more than 64 bits: two components of 5000 mm are 5e9 units each and
    // multiply to 2.5e19, past the limit of about 9.2e18.
    const __int128 ux = last.b.X - last.a.X, uy = last.b.Y - last.a.Y;
    const __int128 vx = next.b.X - next.a.X, vy = next.b.Y - next.a.Y;
    // A zero cross product means parallel and a positive dot product means the same way round; a
    // move turning back on itself must not be merged, as it would shorten the joined sweep.
    return ux * vy - uy * vx == 0 && ux * vx + uy * vy > 0;
}

// Whether `next` goes on from `last` along the line of `first`'s start and
// direction, to within a couple of units of rounding.
bool alongStrip(const Sweep& first, const Sweep& last, const Sweep& next)
{
    // Radii are not compared here, unlike in continues, so a strip may hold sweeps of different
    // widths.
    if (last.b != next.a || next.a == next.b || first.a == first.b)
        return false;
    const double ux = double(first.b.X - first.a.X), uy = double(first.b.Y - first.a.Y);
    const double vx = double(next.b.X - first.a.X), vy = double(next.b.Y - first.a.Y);
    const double wx = double(next.b.X - next.a.X), wy = double(next.b.Y - next.a.Y);
    // Equals the distance of next.b from the line times the length of first, so the test below
    // allows 2 units of offset without a square root. With first running 1000 units along X, an
    // end 2 units off gives 2000 squared = 4e6, just at the limit; 3 units off gives 9e6 and
    // fails.
    const double off = ux * vy - uy * vx;
    return off * off <= 4.0 * (ux * ux + uy * uy) && ux * wx + uy * wy > 0.0;
}

// The area a run of sweeps covers, as one outline.
clip::Paths runOutline(const std::vector<Sweep>& run)
{
    // Expects at least one sweep, which sweepRuns ensures by never storing an empty run. A single
    // sweep is its own outline and needs no union.
    if (run.size() == 1)
        return sweptOutline(run.front().a, run.front().b, run.front().radius);
    // Sweeps strung along one line, as the pieces of a straight move or a
    // row of a finish, are joined along it; the strips and the rest are
    // united in pairs up a balanced tree, each union meeting two outlines
    // rather than all at once, whose crossings grow with the square.
    std::vector<clip::Paths> parts;
    for (std::size_t i = 0; i < run.size();) {
        std::size_t end = i + 1;
        // Each candidate is measured against the line of the strip's first sweep, not of its
        // predecessor, so small deviations can't add up to a bend.
        while (end < run.size() && alongStrip(run[i], run[end - 1], run[end]))
            ++end;
        clip::Paths outlines;
        for (std::size_t k = i; k < end; ++k) {
            for (clip::Path& p : sweptOutline(run[k].a, run[k].b, run[k].radius)) {
                // Gives all outlines the same orientation before they are joined.
                if (clip::Clipper::Area(p) < 0.0)
                    std::reverse(p.begin(), p.end());
                outlines.push_back(std::move(p));
            }
        }
        // The strip join is tried only when every sweep gave exactly one outline. If it returns
        // nothing, the separate outlines stay in the part and the unions below merge them.
        if (end - i > 1 && outlines.size() == end - i) {
            clip::Path strip = stripUnion(outlines, run[i].a, run[end - 1].b);
            if (!strip.empty())
                outlines = {std::move(strip)};
        }
        parts.push_back(std::move(outlines));
        i = end;
    }
    // With one part no pairing will take place, so a part still made of several outlines has to be
    // united here.
    if (parts.size() == 1)
        return parts.front().size() > 1 ? clip::Clipper::Union(parts.front()) : std::move(parts.front());
    // Each pass halves the count, 5 parts becoming 3, 2 and then 1, with an odd last part moving
    // up unchanged. Writing in place works because kept never runs ahead of i: the slot written
    // has already been read.
    while (parts.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < parts.size(); i += 2) {
            if (i + 1 < parts.size()) {
                clip::Paths both = std::move(parts[i]);
                both.insert(both.end(), parts[i + 1].begin(), parts[i + 1].end());
                parts[kept++] = clip::Clipper::Union(both);
            } else {
                parts[kept++] = std::move(parts[i]);
            }
        }
        parts.resize(kept);
    }
    // The explicit move matters: front() is a reference into the vector, which a plain return
    // would copy.
    return std::move(parts.front());
}

// Runs of consecutive sweeps: straight continuations joined, each run ended
// after kRunMoves moves or once its box spans a tile.
std::vector<std::vector<Sweep>> sweepRuns(const std::vector<Sweep>& sweeps, long long tileSide)
{
    // Splits one layer's sweeps, in order, into groups that runOutline can merge and subtract can
    // handle in a single difference. The grouping doesn't alter the material removed, only how
    // many subtractions there are and how many tiles each one reaches.
    std::vector<std::vector<Sweep>> runs;
    std::vector<Sweep> run;
    std::size_t moves = 0;
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Sweep& sweep : sweeps) {
        // A joined move lengthens the last sweep but still counts as a move, so a run can hold
        // fewer sweeps than the counter says. Joining doesn't reach back over the end of a run.
        if (!run.empty() && continues(run.back(), sweep))
            run.back().b = sweep.b;
        else
            run.push_back(sweep);
        const long long r = toUnits(sweep.radius);
        const long long sx0 = std::min(sweep.a.X, sweep.b.X) - r, sx1 = std::max(sweep.a.X, sweep.b.X) + r;
        const long long sy0 = std::min(sweep.a.Y, sweep.b.Y) - r, sy1 = std::max(sweep.a.Y, sweep.b.Y) + r;
        if (moves == 0) {
            x0 = sx0, y0 = sy0, x1 = sx1, y1 = sy1;
        } else {
            x0 = std::min(x0, sx0), y0 = std::min(y0, sy0), x1 = std::max(x1, sx1), y1 = std::max(y1, sy1);
        }
        ++moves;
        // With 16 mm tiles and a cutter of radius 5 moving along X, the box is 10 mm wide at the
        // start, so the run ends once about 6 mm have been travelled. That bounds how many tiles a
        // run's box reaches into.
        if (moves >= kRunMoves || x1 - x0 >= tileSide || y1 - y0 >= tileSide) {
            runs.push_back(std::move(run));
            // A moved-from vector has no specified content, so it is emptied before it is filled
            // again.
            run.clear();
            moves = 0;
        }
    }
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

// Uses capacities rather than sizes, since reserved but unused room is held in memory too.
std::size_t pathsBytes(const clip::Paths& paths)
{
    std::size_t bytes = paths.capacity() * sizeof(clip::Path);
    for (const clip::Path& p : paths)
        bytes += p.capacity() * sizeof(clip::IntPoint);
    return bytes;
}

// Counts only what the layer holds outside itself; callers add sizeof(Layer), and counting it here
// would include it twice.
std::size_t layerBytes(const ContourStockEngine::Layer& layer)
{
    std::size_t bytes = pathsBytes(layer.stock) + pathsBytes(layer.initialStock) + pathsBytes(layer.targetSection)
        + pathsBytes(layer.targetOuter) + pathsBytes(layer.targetInner);
    for (const clip::Paths& tile : layer.tiles)
        bytes += pathsBytes(tile);
    bytes += layer.tiles.capacity() * sizeof(clip::Paths);
    if (layer.meshCache)
        bytes += layer.meshCache->bytes();
    return bytes;
}

bool finite(const gp_Pnt& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z());
}

// Checks one move and returns the number of pieces it is cut in.
int movePieces(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile)
{
    // These checks precede any cutting, so a move that fails here has changed no layer.
    if (profile.stations.empty())
        throw std::runtime_error("Missing cutter profile");
    if (!finite(from) || !finite(to))
        throw std::runtime_error("Non-finite cutter motion");
    const double steps = std::ceil(std::fabs(to.Z() - from.Z()) / kAxialStep);
    // Written as a negated comparison so that a NaN step count is rejected as well.
    if (!(steps <= kMaxAxialSteps))
        throw std::runtime_error("Cutter motion exceeds axial subdivision limit");
    const double first = profile.stations.front().radius;
    // Radii are compared exactly; the slightest taper counts as a varying profile.
    const bool cylinder = std::all_of(profile.stations.begin(), profile.stations.end(),
                                      [first](const CutterProfile::Station& s) { return s.radius == first; });
    const bool vertical = std::hypot(to.X() - from.X(), to.Y() - from.Y()) < 1e-9;
    // One piece is enough when the radius is the same at every height, or when a plunge with a
    // profile never narrowing upwards cuts each layer widest at its lowest tip position, which
    // cutProfileSegment then uses.
    if (cylinder || (profile.radiusNonDecreasing && vertical))
        return 1;
    // A level move has zero steps and still needs one piece.
    return std::max(1, static_cast<int>(steps));
}

} // namespace

// The last difference worked out for one cut in each tile: a layer whose
// tile holds what the layer before held takes that result.
struct ContourStockEngine::TileMemo {
    // Maps a tile index to its stock before the cut and the difference after it. Entries hold for
    // one cut outline only, so a memo must be cleared or replaced when the outline changes. Every
    // runnable works with memos of its own, hence no lock.
    std::map<std::size_t, std::pair<clip::Paths, clip::Paths>> byTile;
};

// Slices the shape directly; targetSectionAt falls back on it when the engine has no target
// slicer.
clip::Paths section(const TopoDS_Shape& shape, double z)
{
    // The empty difference resolves overlapping loops and makes every outer
    // counter-clockwise, which the wall normals rely on.
    return clip::Clipper::Difference(ModelSlicer::sliceShapeAtZ(shape, z, 0.002), clip::Paths());
}

// Takes the wanted Z levels and adds the blank's own bottom and top. Old layers are dropped first
// and new ones stored only once all are built, so an exception or a cancelled callback leaves the
// engine without layers rather than with part of a stack.
void ContourStockEngine::initialize(const TopoDS_Shape& blank, const TopoDS_Shape& targetShape,
                                    std::vector<double> levels, double tolerance,
                                    const PreparationCallback& callback, const std::function<bool()>& keepGoing)
{
    layers.clear();
    targetBands.clear();
    target = targetShape;
    targetSlicer.reset();
    comparisonTolerance = tolerance;

    if (!std::isfinite(tolerance) || tolerance <= 0.0)
        throw std::runtime_error("Comparison tolerance must be a positive finite distance.");

    Bnd_Box box;
    if (!blank.IsNull()) {
        try {
            BRepBndLib::Add(blank, box, Standard_True);
        } catch (const Standard_Failure&) {
            box.SetVoid();
        }
    }
    double xmin = 0, ymin = 0, zMin = 0, xmax = 0, ymax = 0, zMax = 0;
    // Get raises an exception on a void box, so it is called only after this test; the zero
    // defaults serve the check below.
    if (!box.IsVoid())
        box.Get(xmin, ymin, zMin, xmax, ymax, zMax);
    // An open or non-finite box would give endless levels.
    if (box.IsVoid() || box.IsOpen() || !std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(zMin)
        || !std::isfinite(xmax) || !std::isfinite(ymax) || !std::isfinite(zMax) || !(zMax > zMin))
        throw std::runtime_error("Missing simulation blank");

    std::vector<double> kept;
    kept.reserve(levels.size() + 2);
    for (double z : levels) {
        // Levels at or outside the blank's faces are dropped, together with non-finite ones, which
        // would upset the sort.
        if (std::isfinite(z) && z > zMin + kLevelGap && z < zMax - kLevelGap)
            kept.push_back(z);
    }
    levels.clear();
    kept.push_back(zMin);
    kept.push_back(zMax);
    std::sort(kept.begin(), kept.end());
    std::vector<double> z;
    z.reserve(kept.size());
    // Keeps a level only if it clears the last one kept. For a blank from 0 to 3, levels 1.0,
    // 1.0000004 and 2.0 leave 0, 1, 2 and 3, which make three layers. No layer thinner than the
    // gap remains.
    for (double v : kept) {
        if (z.empty() || v - z.back() >= kLevelGap)
            z.push_back(v);
    }
    if (z.size() > kMaxLevels)
        throw std::runtime_error(
            "Contour simulation exceeds 4095 Z layers; select a faster quality or reduce stock/depth complexity.");

    const bool hasTarget = !target.IsNull();
    // Thousands of sections of a body of tori take minutes from the kernel
    // and a few seconds from a fine mesh of it.
    const auto stopped = [](const std::shared_ptr<const ShapeSlicer>& slicer) {
        return slicer && slicer->cancelled();
    };
    const std::shared_ptr<const ShapeSlicer> blankSlicer = makeShapeSlicer(blank, tolerance, keepGoing);
    // Skipped when slicing the blank was already cancelled, so that the user doesn't wait for a
    // second slicer.
    if (hasTarget && !stopped(blankSlicer))
        targetSlicer = makeShapeSlicer(target, tolerance, keepGoing);
    if (stopped(blankSlicer) || stopped(targetSlicer)) {
        targetSlicer.reset();
        throw std::runtime_error("Contour stock preparation cancelled.");
    }
    PreparationProgress progress;
    progress.bytes = sizeof(ContourStockEngine);
    // One step per layer, and with a target one more per level for its bands: 4 levels give 3 + 4
    // = 7 steps.
    progress.total = (z.size() - 1) + (hasTarget ? z.size() : 0);
    // Must run exactly once per layer and per band for done to reach total. A callback returning
    // false ends the preparation by exception.
    auto proceed = [&]() {
        ++progress.done;
        if (callback && !callback(progress))
            throw std::runtime_error("Contour stock preparation cancelled.");
    };

    std::vector<Layer> built;
    built.reserve(z.size() - 1);
    for (std::size_t i = 0; i + 1 < z.size(); ++i) {
        Layer layer;
        layer.zBottom = z[i];
        layer.zTop = z[i + 1];
        // One section at mid height stands for the whole layer, so its thickness sets how closely
        // sloping walls are followed.
        const double mid = 0.5 * (z[i] + z[i + 1]);
        layer.stock = blankSlicer->at(mid);
        // The uncut state is kept beside the working one, as cutting overwrites only the latter.
        layer.initialStock = layer.stock;
        if (hasTarget) {
            layer.targetSection = targetSlicer->at(mid);
            // The target grown and shrunk by the tolerance, worked out once here because it
            // doesn't depend on the cutting.
            layer.targetOuter = comparisonOffset(layer.targetSection, tolerance);
            layer.targetInner = comparisonOffset(layer.targetSection, -tolerance);
        }
        progress.bytes += sizeof(Layer) + layerBytes(layer);
        built.push_back(std::move(layer));
        proceed();
    }
    std::map<double, TargetBand> bands;
    if (hasTarget) {
        // For each level the target's sections one tolerance below and one above it. The key is
        // the exact level value that the layers also store as zBottom and zTop.
        for (double level : z) {
            TargetBand band(targetSlicer->at(level - tolerance), targetSlicer->at(level + tolerance));
            progress.bytes += pathsBytes(band.first) + pathsBytes(band.second);
            bands.emplace(level, std::move(band));
            proceed();
        }
    }
    layers = std::move(built);
    targetBands = std::move(bands);

    const double forced = tileOverride.load();
    double side = forced > 0.0 ? forced : kTileSide;
    // The cap on tiles per axis applies to an overridden size too.
    side = std::max({side, (xmax - xmin) / kMaxTilesPerAxis, (ymax - ymin) / kMaxTilesPerAxis});
    tileSide = std::max<long long>(1, toUnits(side));
    tileOriginX = toUnits(xmin);
    tileOriginY = toUnits(ymin);
    // A blank of 100 x 50 mm gets ceil(6.25) = 7 by ceil(3.125) = 4 tiles; the last column and row
    // may reach past the blank.
    tilesX = std::max(1, static_cast<int>(std::ceil((xmax - xmin) / side)));
    tilesY = std::max(1, static_cast<int>(std::ceil((ymax - ymin) / side)));
}

clip::Paths ContourStockEngine::targetSectionAt(double z) const
{
    return targetSlicer ? targetSlicer->at(z) : section(target, z);
}

const std::vector<ContourStockEngine::Layer>& ContourStockEngine::getLayers() const
{
    // Const for the caller, yet it may rewrite stock in layers that were cut. It must therefore
    // not overlap with a cut or with another reader.
    for (Layer& layer : layers)
        syncStock(layer);
    return layers;
}

void ContourStockEngine::tileRange(long long x0, long long y0, long long x1, long long y1, int& i0, int& j0, int& i1,
                                   int& j1) const
{
    // Positions off the grid go to the nearest edge tile. With tiles of 16000000 units and 7
    // columns, an offset of 40000000 gives column 2, while 200000000 gives 12, clamped to 6.
    auto index = [this](long long v, long long origin, int count) {
        const long long k = v < origin ? -1 : (v - origin) / tileSide;
        return static_cast<int>(std::clamp<long long>(k, 0, count - 1));
    };
    i0 = index(x0, tileOriginX, tilesX);
    i1 = index(x1, tileOriginX, tilesX);
    j0 = index(y0, tileOriginY, tilesY);
    j1 = index(y1, tileOriginY, tilesY);
}

clip::Paths ContourStockEngine::tileRect(int i, int j) const
{
    // Neighbouring tiles share their seam exactly, and only the outer sides are pushed out, so
    // stock that slightly overhangs the blank's box still falls in a tile.
    const long long margin = toUnits(kTileMargin);
    const long long x0 = i == 0 ? tileOriginX - margin : tileOriginX + i * tileSide;
    const long long x1 = i == tilesX - 1 ? tileOriginX + tilesX * tileSide + margin : tileOriginX + (i + 1) * tileSide;
    const long long y0 = j == 0 ? tileOriginY - margin : tileOriginY + j * tileSide;
    const long long y1 = j == tilesY - 1 ? tileOriginY + tilesY * tileSide + margin : tileOriginY + (j + 1) * tileSide;
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

void ContourStockEngine::tile(Layer& layer) const
{
    // Tiles are made once, at a layer's first cut. A tile that has been cut empty stays in the
    // list, so the list doesn't become empty again.
    if (!layer.tiles.empty())
        return;
    if (tilesX * tilesY > 1) {
        std::vector<clip::Paths> tiles;
        tiles.reserve(static_cast<std::size_t>(tilesX * tilesY));
        // Signed areas, holes counting negative, compared to see whether the tiles hold
        // everything. The fixed part of the tolerance, 1e6 square units, is a millionth of a
        // square millimetre.
        double whole = 0.0, parts = 0.0;
        for (const clip::Path& p : layer.stock)
            whole += clip::Clipper::Area(p);
        for (int j = 0; j < tilesY; ++j) {
            for (int i = 0; i < tilesX; ++i) {
                tiles.push_back(clip::Clipper::Intersection(layer.stock, tileRect(i, j)));
                for (const clip::Path& p : tiles.back())
                    parts += clip::Clipper::Area(p);
            }
        }
        // Stock outside the grid would be lost: such a layer stays whole.
        if (std::abs(parts - whole) <= 1e-9 * std::abs(whole) + 1e6) {
            layer.tiles = std::move(tiles);
            return;
        }
    }
    // One tile holding the whole layer; subtract recognises it by the count and always uses index
    // 0.
    layer.tiles = {layer.stock};
}

clip::Paths ContourStockEngine::withoutSeamPoints(const clip::Paths& paths) const
{
    // Where an edge crossed a seam, each tile ended it there at a rounded
    // point: drop the points on a seam within a unit or so of the line
    // through their neighbours, which gives back the edge as cut whole.
    auto onSeam = [this](const clip::IntPoint& p) {
        // Only inner grid lines count as seams. The grid's outer border cuts no edge, so points
        // there are left alone.
        const long long dx = p.X - tileOriginX, dy = p.Y - tileOriginY;
        return (dx > 0 && dx < tilesX * tileSide && dx % tileSide == 0)
            || (dy > 0 && dy < tilesY * tileSide && dy % tileSide == 0);
    };
    clip::Paths out;
    out.reserve(paths.size());
    for (const clip::Path& path : paths) {
        const std::size_t n = path.size();
        // A triangle can't lose a point and remain a polygon.
        if (n <= 3) {
            out.push_back(path);
            continue;
        }
        clip::Path kept;
        kept.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const clip::IntPoint& p = path[i];
            if (onSeam(p)) {
                // Measures from the last point kept, so after one point is dropped the next is
                // judged against the edge as it now runs.
                const clip::IntPoint& a = kept.empty() ? path[n - 1] : kept.back();
                const clip::IntPoint& b = path[(i + 1) % n];
                const double ux = double(b.X - a.X), uy = double(b.Y - a.Y);
                const double length = std::hypot(ux, uy);
                // This is the distance from the line times the length, so the limit is 1.5 units.
                // Between (0,0) and (1000,0), a point at (400,1) gives 1000 against 1500 and goes;
                // one at (400,2) gives 2000 and stays.
                const double offset = std::abs(ux * double(p.Y - a.Y) - uy * double(p.X - a.X));
                if (length > 0.0 && offset <= 1.5 * length)
                    continue;
            }
            kept.push_back(p);
        }
        // If too few points remain, the original path is returned so that no material gets lost.
        if (kept.size() >= 3)
            out.push_back(std::move(kept));
        else
            out.push_back(path);
    }
    return out;
}

// Brings the layer's stock up to date with its tiles, which stay in place for the next cut.
// Nothing happens unless subtract has marked the layer as stale.
void ContourStockEngine::syncStock(Layer& layer) const
{
    if (!layer.stockStale)
        return;
    if (layer.tiles.size() == 1) {
        layer.stock = layer.tiles.front();
    } else {
        clip::Paths all;
        for (const clip::Paths& tile : layer.tiles)
            all.insert(all.end(), tile.begin(), tile.end());
        clip::Paths united = all.empty() ? clip::Paths() : clip::Clipper::Union(all);
        // Should the merge fail, the pieces still hold all the material.
        if (united.empty())
            layer.stock = std::move(all);
        else
            layer.stock = withoutSeamPoints(united);
    }
    layer.stockStale = false;
}

// Removes cut, the joint outline of the given sweeps, from the tiles it reaches and tells whether
// any tile changed. The sweeps serve only to find out whether a tile is touched, so they must
// describe the same area as cut.
bool ContourStockEngine::subtract(Layer& layer, const clip::Paths& cut, const std::vector<Sweep>& sweeps,
                                  TileMemo* memo) const
{
    if (cut.empty())
        return false;
    tile(layer);
    // The first path must have a point, as the box starts from it.
    long long x0 = cut.front().front().X, x1 = x0, y0 = cut.front().front().Y, y1 = y0;
    for (const clip::Path& p : cut) {
        for (const clip::IntPoint& q : p) {
            x0 = std::min(x0, q.X), x1 = std::max(x1, q.X);
            y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
        }
    }
    // For a layer kept whole the range stays 0 to 0, and the loops below run once.
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (layer.tiles.size() > 1)
        tileRange(x0, y0, x1, y1, i0, j0, i1, j1);
    bool changed = false;
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            // Row by row, in the order in which tile() fills the list.
            const std::size_t k = static_cast<std::size_t>(j) * static_cast<std::size_t>(tilesX) + i;
            const std::size_t index = layer.tiles.size() > 1 ? k : 0;
            clip::Paths& stock = layer.tiles[index];
            if (stock.empty())
                continue;
            // The box covers corners that a slanting sweep never enters; this test spares those
            // tiles the costlier polygon subtraction.
            const bool touches = std::any_of(sweeps.begin(), sweeps.end(), [&](const Sweep& s) {
                return capsuleTouches(stock, s.a, s.b, s.radius);
            });
            if (!touches)
                continue;
            const clip::Paths* known = nullptr;
            if (memo) {
                // A hit needs the very same stock paths as before. Together with the unchanged cut
                // outline this guarantees the same difference.
                const auto entry = memo->byTile.find(index);
                if (entry != memo->byTile.end() && entry->second.first == stock)
                    known = &entry->second.second;
            }
            clip::Paths difference = known ? *known : stockDifference(stock, cut);
            // Stored before the tile is overwritten below, since the memo needs the stock as it
            // was before the cut.
            if (memo && !known)
                memo->byTile[index] = {stock, difference};
            // A contact without loss of material leaves the tile, the stale flag and in turn the
            // mesh cache untouched.
            if (difference != stock) {
                stock = std::move(difference);
                changed = true;
            }
        }
    }
    if (changed)
        layer.stockStale = true;
    return changed;
}

bool ContourStockEngine::cutSegment(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile)
{
    const int workers = workerCount();
    // A cutter whose lowest and highest radii agree stays on the calling thread, where layers
    // swept alike share one outline and their differences in sequence.
    const bool varies = profile.stations.size() > 1
        && profile.stations.front().radius != profile.stations.back().radius;
    if (workers > 1 && layers.size() >= kPoolLayers && varies)
        return cutOnPool(from, to, profile, workers);
    return cutSegmentImpl(from, to, profile, nullptr, 0, 0, nullptr);
}

// Cuts with one radius and no profile, so the cutter has no upper end: every layer whose bottom
// the tip reaches is cut, however high it lies. The whole move is one piece, whatever its slope.
bool ContourStockEngine::cutSegment(const gp_Pnt& from, const gp_Pnt& to, double radius)
{
    if (!std::isfinite(radius) || radius <= 0.0)
        return false;
    if (!finite(from) || !finite(to))
        throw std::runtime_error("Non-finite cutter motion");
    return cutProfileSegment(from, to, radius, nullptr, nullptr, 0, 0, nullptr);
}

bool ContourStockEngine::cutOnPool(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile,
                                   int workers)
{
    // A bad move fails here once rather than in every runnable.
    movePieces(from, to, profile);
    const std::size_t count = layers.size();
    return runOnPool(workers, [&](std::size_t first, std::size_t step, std::vector<unsigned char>& flags) {
        // One call over all of this runnable's layers, so runs of identical
        // layers among them share one subtraction.
        cutSegmentImpl(from, to, profile, nullptr, first, count, &flags, step);
    });
}

// Calls work once per runnable with its first layer and the stride. With 8 workers, runnable 2
// handles layers 2, 10, 18 and so on, which spreads neighbouring layers over the workers. Work
// must touch only its own layers and flags.
bool ContourStockEngine::runOnPool(
    int workers, const std::function<void(std::size_t, std::size_t, std::vector<unsigned char>&)>& work)
{
    const std::size_t count = layers.size();
    const std::size_t stride = static_cast<std::size_t>(workers);
    // Bytes rather than vector<bool>, whose packed bits would make runnables on different layers
    // write to the same memory.
    std::vector<unsigned char> flags(count, 0);
    // The runnables hold references to these locals, so no path may leave this method before all
    // that were started have released the semaphore.
    QSemaphore done(0);
    QMutex mutex;
    std::exception_ptr error;
    // The semaphore is the join. The gate and the counter carry the same
    // hand-over in plain atomics, which race checkers see, unlike the
    // toolkit's own locks inside the pool.
    std::atomic<int> finished{0};

    std::vector<QRunnable*> runnables;
    runnables.reserve(stride);
    int queued = 0;
    try {
        // All runnables are built before the first is started, so running out of memory here
        // leaves nothing queued.
        for (int w = 0; w < workers; ++w) {
            runnables.push_back(QRunnable::create([&, w]() {
                poolGate.load(std::memory_order_acquire);
                // An exception must not escape into the pool's thread. The first one is kept and
                // rethrown by the caller's thread; the other runnables still finish.
                try {
                    work(static_cast<std::size_t>(w), stride, flags);
                } catch (...) {
                    QMutexLocker lock(&mutex);
                    if (!error)
                        error = std::current_exception();
                }
                finished.fetch_add(1, std::memory_order_acq_rel);
                done.release();
            }));
        }
        poolGate.fetch_add(1, std::memory_order_acq_rel);
        for (QRunnable* runnable : runnables) {
            verificationPool().start(runnable, 0);
            ++queued;
        }
    } catch (...) {
        // Runnables not yet handed over are deleted here, while the pool deletes those it took.
        // The wait covers the queued ones, which still use this frame.
        for (std::size_t i = static_cast<std::size_t>(queued); i < runnables.size(); ++i)
            delete runnables[i];
        done.acquire(queued);
        throw;
    }
    done.acquire(workers);
    finished.load(std::memory_order_acquire);

    // Done on the calling thread after the join, because invalidateMesh also reaches neighbouring
    // layers, which belong to other runnables. It comes before the rethrow so that layers already
    // flagged lose their old meshes even when another one failed.
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (flags[i]) {
            invalidateMesh(i);
            changed = true;
        }
    }
    if (error)
        std::rethrow_exception(error);
    return changed;
}

bool ContourStockEngine::cutSegmentImpl(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& profile,
                                        std::vector<std::vector<Sweep>>* collector, std::size_t firstLayer,
                                        std::size_t endLayer, std::vector<unsigned char>* changedFlags,
                                        std::size_t layerStep)
{
    const int pieces = movePieces(from, to, profile);
    const gp_XYZ d = to.XYZ() - from.XYZ();
    bool changed = false;
    gp_Pnt previous = from;
    for (int k = 1; k <= pieces; ++k) {
        // The last piece ends on the given point itself, not on a rounded multiple.
        const gp_Pnt next = k == pieces ? to : gp_Pnt(from.XYZ() + d * (double(k) / pieces));
        // With a profile the radius of 1.0 only has to pass the positive check; the real one is
        // worked out per layer.
        changed |= cutProfileSegment(previous, next, 1.0, &profile, collector, firstLayer, endLayer, changedFlags,
                                     layerStep);
        previous = next;
    }
    return changed;
}

// Works on every layerStep-th layer from firstLayer up to endLayer, where an endLayer of 0 means
// all layers. For each it finds the part of the move in which the cutter spans the layer, picks
// one radius for it, and then cuts at once or, with a collector, just records the sweep.
bool ContourStockEngine::cutProfileSegment(const gp_Pnt& from, const gp_Pnt& to, double radius,
                                           const CutterProfile* profile,
                                           std::vector<std::vector<Sweep>>* collector,
                                           std::size_t firstLayer, std::size_t endLayer,
                                           std::vector<unsigned char>* changedFlags, std::size_t layerStep)
{
    if (!std::isfinite(radius) || radius <= 0.0)
        return false;
    // A step of zero would never leave the first layer.
    layerStep = std::max<std::size_t>(1, layerStep);

    clip::Paths outline;
    bool haveOutline = false;
    clip::IntPoint lastA, lastB;
    double lastR = -1.0;
    TileMemo memo;

    if (endLayer == 0)
        endLayer = layers.size();
    endLayer = std::min(endLayer, layers.size());
    const double dz = to.Z() - from.Z();
    const bool level = std::fabs(dz) < kLevelMoveEps;
    // Only a plunge with a profile never narrowing upwards may use its lowest tip position for the
    // whole layer.
    const bool vertical = profile && profile->radiusNonDecreasing
        && std::hypot(to.X() - from.X(), to.Y() - from.Y()) < 1e-9;
    bool changed = false;

    for (std::size_t i = firstLayer; i < endLayer; i += layerStep) {
        Layer& layer = layers[i];
        // The part of the move, from 0 at its start to 1 at its end, in which the layer lies
        // within the cutter's height.
        double t0 = 0.0, t1 = 1.0;
        // The tip must reach the layer's bottom ...
        const double low = layer.zBottom - (profile ? profile->stations.front().z : 0.0);
        // Going down from Z 10 to 0 over a layer with low at 4, t is 0.6 and becomes t0: only the
        // last 40 percent of the move cuts. Going up, the same crossing would end the cut instead,
        // as t1.
        if (!level) {
            const double t = (low - from.Z()) / dz;
            if (dz > 0.0)
                t1 = std::min(1.0, t);
            else
                t0 = std::max(0.0, t);
            if (!(t0 <= t1 && t1 >= 0.0 && t0 <= 1.0))
                continue;
        } else if (from.Z() > low + kLevelGap) {
            continue;
        }
        // ... and the profile's top its top.
        if (profile) {
            // Continuing with the descent from 10 to 0, a profile 20 mm high and a layer from 21
            // to 22 give high = 2, so t1 is 0.8: after that the cutter's top has sunk below the
            // layer's top.
            const double high = layer.zTop - profile->stations.back().z;
            if (!level) {
                const double t = (high - from.Z()) / dz;
                if (dz > 0.0)
                    t0 = std::max(0.0, t);
                else
                    t1 = std::min(1.0, t);
                if (!(t0 <= t1 && t1 >= 0.0 && t0 <= 1.0))
                    continue;
            } else if (from.Z() < high - kLevelMoveEps) {
                continue;
            }
        }
        // This stock may lag behind the tiles, but cutting adds no material, so an empty one is
        // really empty. If it is stale and not empty, subtract skips the empty tiles itself.
        if (layer.stock.empty())
            continue;

        double r = radius;
        if (profile) {
            // Tip heights at both ends of the window. With a layer from 1.0 to 1.1 and the tip
            // going from 0.50 to 0.45, a sloping piece is asked for the profile between 0.50 and
            // 0.65, a plunge for 0.55 to 0.65, since it will stand at its lowest point without
            // having moved sideways.
            const double zA = from.Z() + dz * t0;
            const double zB = from.Z() + dz * t1;
            const double reference = vertical ? std::min(zA, zB) : std::max(zA, zB);
            // The window admits the tip up to the level slack above the
            // bottom; keep the query inside the outline so that slack holds.
            const double zLow = std::max(layer.zBottom - reference, profile->stations.front().z);
            const double zHigh = std::min(layer.zTop - std::min(zA, zB), profile->stations.back().z);
            r = profile->minimumRadius(zLow, zHigh);
            // A radius of one unit or less removes nothing measurable, and sweptOutline can't work
            // with zero.
            if (r <= 0.000001)
                continue;
        }

        // XY follows the same window as Z, so a ramp entering the layer half way starts its cut
        // there and not at the move's start.
        const double fx0 = from.X() + (to.X() - from.X()) * t0, fy0 = from.Y() + (to.Y() - from.Y()) * t0;
        const double fx1 = from.X() + (to.X() - from.X()) * t1, fy1 = from.Y() + (to.Y() - from.Y()) * t1;
        const clip::IntPoint a = point(fx0, fy0);
        const clip::IntPoint b = point(fx1, fy1);
        // Only records, so nothing is changed in this mode and the return value stays false.
        if (collector) {
            (*collector)[i].push_back({a, b, r});
            continue;
        }
        // Layers in sequence often see the same sweep, so the outline is rebuilt only when it
        // differs. The memo depends on the outline and has to go with it.
        if (!haveOutline || a != lastA || b != lastB || r != lastR) {
            outline = sweptOutline(a, b, r);
            haveOutline = true;
            lastA = a;
            lastB = b;
            lastR = r;
            memo.byTile.clear();
        }
        if (subtract(layer, outline, {{a, b, r}}, &memo)) {
            // On the pool only the flag may be set, as dropping meshes would touch other
            // runnables' layers; runOnPool does that afterwards.
            if (changedFlags)
                (*changedFlags)[i] = 1;
            else
                invalidateMesh(i);
            changed = true;
        }
    }
    return changed;
}

bool ContourStockEngine::cutSegmentsBatch(const std::vector<std::pair<gp_Pnt, gp_Pnt>>& segments,
                                          const CutterProfile& profile)
{
    if (segments.empty() || layers.empty())
        return false;
    std::vector<std::vector<Sweep>> sweeps(layers.size());
    // Collects all sweeps before any layer is cut, so an invalid move among the segments throws
    // while the stock is still as it was.
    for (const auto& segment : segments)
        cutSegmentImpl(segment.first, segment.second, profile, &sweeps, 0, 0, nullptr);

    const std::size_t reached = static_cast<std::size_t>(
        std::count_if(sweeps.begin(), sweeps.end(), [](const std::vector<Sweep>& v) { return !v.empty(); }));
    // No more runnables than layers reached; with one or none the work stays on the calling
    // thread.
    const int workers = std::min<int>(workerCount(), static_cast<int>(reached));
    if (workers > 1) {
        return runOnPool(workers, [&](std::size_t first, std::size_t step, std::vector<unsigned char>& flags) {
            cutLayersBatched(sweeps, first, step, flags);
        });
    }
    std::vector<unsigned char> flags(layers.size(), 0);
    cutLayersBatched(sweeps, 0, 1, flags);
    bool changed = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (flags[i]) {
            invalidateMesh(i);
            changed = true;
        }
    }
    return changed;
}

bool ContourStockEngine::cutLayersBatched(const std::vector<std::vector<Sweep>>& sweeps, std::size_t firstLayer,
                                          std::size_t layerStep, std::vector<unsigned char>& changedFlags)
{
    // Layers the cutter sweeps alike share their runs, their outlines and,
    // where their tiles agree, their differences.
    const std::vector<Sweep>* previous = nullptr;
    std::vector<std::vector<Sweep>> runs;
    std::vector<clip::Paths> outlines;
    std::vector<TileMemo> memos;
    bool changed = false;
    for (std::size_t i = firstLayer; i < layers.size(); i += layerStep) {
        if (sweeps[i].empty() || layers[i].stock.empty())
            continue;
        // Compares the complete sweep lists. The pointer leads into the caller's list, which
        // outlives the loop.
        if (!previous || *previous != sweeps[i]) {
            runs = sweepRuns(sweeps[i], tileSide);
            outlines.clear();
            for (const std::vector<Sweep>& run : runs)
                outlines.push_back(runOutline(run));
            // One memo per run, because each run has an outline of its own; sharing one would
            // return the difference of another cut.
            memos.assign(runs.size(), TileMemo());
            previous = &sweeps[i];
        }
        bool layerChanged = false;
        // Each run cuts what the runs before it left, and its memo compares that state. The |=
        // always makes the call, so no run is skipped once the layer has changed.
        for (std::size_t k = 0; k < runs.size(); ++k)
            layerChanged |= subtract(layers[i], outlines[k], runs[k], &memos[k]);
        if (layerChanged) {
            changedFlags[i] = 1;
            changed = true;
        }
    }
    return changed;
}

clip::Paths ContourStockEngine::stockAtZ(double z) const
{
    for (Layer& layer : layers) {
        // Half open, so a shared level belongs to the layer above it, and the blank's very top
        // gives an empty result.
        if (layer.zBottom <= z && z < layer.zTop) {
            syncStock(layer);
            return layer.stock;
        }
    }
    return {};
}

// Drops the caches of the layers directly below and above as well: index 5 clears 4, 5 and 6,
// limited to the layers there are.
void ContourStockEngine::invalidateMesh(std::size_t index)
{
    const std::size_t first = index == 0 ? 0 : index - 1;
    for (std::size_t i = first; i <= index + 1 && i < layers.size(); ++i)
        layers[i].meshCache.reset();
}

void ContourStockEngine::clearMeshCache()
{
    for (Layer& layer : layers)
        layer.meshCache.reset();
}

// Adds up layers, tiles, cached meshes and target bands; what the target slicer holds is not
// included.
std::size_t ContourStockEngine::memoryUsage() const
{
    std::size_t bytes = sizeof(ContourStockEngine) + layers.capacity() * sizeof(Layer);
    for (const Layer& layer : layers)
        bytes += layerBytes(layer);
    for (const auto& band : targetBands)
        bytes += pathsBytes(band.second.first) + pathsBytes(band.second.second);
    return bytes;
}

// Zero, a negative or a non-finite size restores the default side.
void ContourStockEngine::setTileSizeOverride(double mm)
{
    tileOverride.store(std::isfinite(mm) && mm > 0.0 ? mm : 0.0);
}

// Zero or less returns to the automatic count.
void ContourStockEngine::setWorkerCountOverride(int workers)
{
    workerOverride.store(std::max(0, workers));
}

int ContourStockEngine::workerCount()
{
    const int forced = workerOverride.load();
    if (forced > 0)
        return std::min(kMaxWorkers, forced);
    // Leaves one hardware thread free for the rest of the program: 6 threads give 5 workers, 16
    // give the cap of 8, and a single one still gives 1.
    return std::min(kMaxWorkers, std::max(1, QThread::idealThreadCount() - 1));
}

// Appends evenly spaced levels over the given Z ranges, clipped to zMin and zMax. The result is
// neither sorted nor freed of duplicates; initialize does both.
void refineProfileLevels(std::vector<double>& levels, double zMin, double zMax,
                         std::vector<std::pair<double, double>> ranges, double spacing)
{
    if (!std::isfinite(spacing) || spacing <= 0.0)
        throw std::runtime_error("Invalid profile stock Z spacing.");
    // Merging looks only at the last range stored, which works because the ranges come in order of
    // their start.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<double, double>> merged;
    for (auto range : ranges) {
        if (!std::isfinite(range.first) || !std::isfinite(range.second))
            continue;
        range.first = std::max(zMin, range.first);
        range.second = std::min(zMax, range.second);
        if (!(range.first < range.second))
            continue;
        // Ranges no further apart than one spacing become one: with a spacing of 0.1, 0 to 1 and
        // 1.05 to 2 give 0 to 2, which avoids a sliver of a layer between them.
        if (!merged.empty() && range.first <= merged.back().second + spacing)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    // Checked for every range before any level is appended.
    for (const auto& range : merged) {
        // Limits each merged range alone; the total is checked by initialize. The count is
        // compared as a double, before the conversion to int below could overflow.
        if (!(std::ceil((range.second - range.first) / spacing) <= 4095.0))
            throw std::runtime_error(
                "Profile stock resolution requires over 4095 layers. Select a faster quality or a smaller stock range.");
    }
    for (const auto& range : merged) {
        // The last step is shortened to end on the range's top: 0 to 1 at 0.3 gives n = 4 and the
        // levels 0, 0.3, 0.6, 0.9 and 1.
        const int n = static_cast<int>(std::ceil((range.second - range.first) / spacing));
        for (int k = 0; k <= n; ++k)
            levels.push_back(std::min(range.first + k * spacing, range.second));
    }
}

} // namespace cam
