/*
 * Turns clicks and window drags on canvas entities into the chains of a CAM operation. A click
 * finds the nearest stroke through the projector, puts an oriented copy into the pending list,
 * grows it end to end and stores the result as a chain, with its entities in the operation's flat
 * geometry list. A window instead rebuilds the whole chain list from the strokes it adds or
 * removes. Highlights and direction arrows are derived again from the operation, the pending list
 * and the selected chain. The operation and the dialogs must be set first, because picking does
 * nothing without them.
 */
#include "cam/tools/chainpicking.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <exception>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include <QMouseEvent>

#include <Standard_Failure.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/hittesting.h"
#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/operation.h"
#include "document/levelsmanager.h"
#include "geometry/strokes.h"
#include "ui/prompter.h"

namespace cam {

namespace {

// Picking reaches a little further than hovering. Both limits are screen distances as the
// projector returns them, and both are exclusive: a stroke exactly 10 away is not picked.
constexpr double kPickRadius = 10.0;
constexpr double kHoverRadius = 8.0;
constexpr double kEqualTolerance = 0.0001;
// Closing tolerance for a pending chain taken over by the confirm button; chains stored by a click
// use the join tolerance from the options instead.
constexpr double kConfirmClosure = 0.001;
constexpr double kOpenEndArrow = 0.5;
constexpr double kSampleTolerance = 0.01;
// Window selection treats two strokes as the same one only within this distance, far tighter than
// the tolerance used below to join neighbours into chains.
constexpr double kSameStroke = 1e-8;
constexpr double kWindowChainTolerance = 1e-6;

void setSelected(geom::Entity& entity, bool selected)
{
    std::visit([selected](auto& e) { e.selected = selected; }, entity);
}

int entityLevel(const geom::Entity& entity)
{
    return std::visit([](const auto& e) { return e.level; }, entity);
}

bool near3D(const geom::Point& a, const geom::Point& b, double tolerance)
{
    return a.distanceTo3D(b) <= tolerance;
}

// An element keeps its entity in the entity's own direction and carries a flag for the travel
// direction, so a reversed element starts at the entity's end point.
geom::Point traversalStart(const geom::ChainElement& element)
{
    return element.reversed ? getEndPoint(element.entity) : getStartPoint(element.entity);
}

geom::Point traversalEnd(const geom::ChainElement& element)
{
    return element.reversed ? getStartPoint(element.entity) : getEndPoint(element.entity);
}

// Vectors no longer than the minimum come back unscaled, which avoids dividing by almost zero.
// Callers therefore cannot rely on unit length for degenerate input.
geom::Point normalised(const geom::Point& v, double minimum)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= minimum)
        return v;
    return geom::Point(v.x / length, v.y / length, v.z / length);
}

// Samples of one comparison run, so that a spline is sampled once however
// often it is compared. Keys are addresses that outlive the run.
class SampleCache {
public:
    // Null when the entity cannot be sampled.
    const std::vector<geom::Point>* samples(const geom::Entity& entity)
    {
        // The key is the entity's address, so an entity must neither move nor change while the
        // cache lives.
        auto found = cache.find(&entity);
        if (found == cache.end()) {
            Entry entry;
            // A failed sampling is stored as an invalid entry as well, so it is not tried again on
            // every later comparison.
            try {
                entry.points = geom::strokePoints(entity, kSampleTolerance);
                entry.valid = true;
            } catch (const std::exception&) {
            } catch (const Standard_Failure&) {
            }
            found = cache.emplace(&entity, std::move(entry)).first;
        }
        // The pointer stays good when more entities are added, because an unordered_map does not
        // move its elements on a rehash. The spline comparison relies on this: it holds the first
        // list while fetching the second.
        return found->second.valid ? &found->second.points : nullptr;
    }

private:
    struct Entry {
        std::vector<geom::Point> points;
        bool valid = false;
    };
    std::unordered_map<const geom::Entity*, Entry> cache;
};

// All samples within tolerance of their partners, in the same order or all
// in reverse order.
bool samplesMatch(const std::vector<geom::Point>& a, const std::vector<geom::Point>& b, double tolerance)
{
    // Samples are compared pair by pair, so lists of different length never match. Two empty lists
    // do match.
    if (a.size() != b.size())
        return false;
    const std::size_t n = a.size();
    bool forward = true;
    for (std::size_t i = 0; i < n && forward; ++i)
        forward = near3D(a[i], b[i], tolerance);
    if (forward)
        return true;
    // Second pass for the opposite direction: with four samples, a[0] is held against b[3], a[1]
    // against b[2] and so on.
    for (std::size_t i = 0; i < n; ++i)
        if (!near3D(a[i], b[n - 1 - i], tolerance))
            return false;
    return true;
}

// The cheap comparison decides first; samples are taken only for splines, and only when asked for.
// Two splines that agree in the cheap test but cannot be sampled count as different.
bool equalWith(const geom::Entity& a, const geom::Entity& b, bool sampled, SampleCache* cache)
{
    if (!geom::areEntitiesEqual(a, b))
        return false;
    if (!sampled || !std::holds_alternative<geom::Spline>(a))
        return true;
    // There is nothing to sample without control points, so the cheap test stands.
    if (std::get<geom::Spline>(a).controlPoints.empty())
        return true;
    if (cache) {
        const std::vector<geom::Point>* sa = cache->samples(a);
        const std::vector<geom::Point>* sb = sa ? cache->samples(b) : nullptr;
        return sa && sb && samplesMatch(*sa, *sb, 1e-8);
    }
    try {
        return samplesMatch(geom::strokePoints(a, kSampleTolerance), geom::strokePoints(b, kSampleTolerance), 1e-8);
    } catch (const std::exception&) {
        return false;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Points of an entity that an equal entity shares within 1e-4: the anchor
// is looked up, the keys are stored. Dimensions have none: they never match.
std::vector<geom::Point> equalityKeys(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::vector<geom::Point> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>)
                return {e};
            else if constexpr (std::is_same_v<T, geom::Line>)
                return {e.start, e.end};
            else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>
                               || std::is_same_v<T, geom::Ellipse>)
                return {e.center};
            else if constexpr (std::is_same_v<T, geom::Spline>) {
                // The origin stands in as the key, so two splines without control points can still
                // find each other in the grid.
                if (e.controlPoints.empty())
                    return {geom::Point(0, 0, 0)};
                // Both ends are stored so that an equal spline running the other way is found too,
                // since a lookup uses just its first key.
                return {e.controlPoints.front(), e.controlPoints.back()};
            } else
                return {};
        },
        entity);
}

// Points on a square XY grid, kept as one sorted list of (cell, id); a
// query returns the ids stored in the 3 x 3 cells around a point, so every
// id within one cell size is found. Insert everything, then query.
// The grid cell of a coordinate; far-off or non-finite coordinates share
// the outermost cells.
std::int64_t gridCell(double v, double cell)
{
    // Floor rather than truncation keeps the cells equally wide across zero: with a cell of 0.01,
    // 0.025 falls in cell 2 and -0.005 in cell -1, not 0.
    const double c = std::floor(v / cell);
    // Written as a negated comparison so that NaN, which fails every comparison, ends up here too
    // instead of reaching the integer cast, where it would be undefined. The limits also leave
    // room for the neighbour steps of one cell.
    if (!(c > -4e15))
        return -4000000000000000LL;
    if (!(c < 4e15))
        return 4000000000000000LL;
    return static_cast<std::int64_t>(c);
}

// Distinct cells may share a key; callers check the distance anyway.
std::uint64_t key(std::int64_t x, std::int64_t y)
{
    // The arithmetic is unsigned, so negative cells and large products wrap around in a defined
    // way.
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(y);
}

class PointGrid {
public:
    explicit PointGrid(double cellSize) : cell(cellSize) {}

    void insert(const geom::Point& p, int id)
    {
        entries.emplace_back(key(cellOf(p.x), cellOf(p.y)), id);
        // Sorting is put off until the next query, so a run of inserts costs a single sort.
        sorted = false;
    }

    template <typename Visit>
    void near(const geom::Point& p, Visit&& visit)
    {
        if (!sorted) {
            std::sort(entries.begin(), entries.end());
            sorted = true;
        }
        const std::int64_t cx = cellOf(p.x);
        const std::int64_t cy = cellOf(p.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const std::uint64_t k = key(cx + dx, cy + dy);
                // Pairs sort by key and then by id, so pairing the key with the smallest int lands
                // on the first entry of that cell.
                auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(k, INT_MIN));
                // Ids arrive in cell order rather than in ascending order, and one id may come
                // more than once, for instance when both ends of a short line lie near the point.
                // Visitors have to cope with both.
                for (; it != entries.end() && it->first == k; ++it)
                    visit(it->second);
            }
    }

private:
    std::int64_t cellOf(double v) const { return gridCell(v, cell); }

    double cell;
    std::vector<std::pair<std::uint64_t, int>> entries;
    bool sorted = true;
};

// The stored chains' elements, looked up by geometry.
class ElementIndex {
public:
    // The index keeps pointers to the entities inside the chains, so the chains must outlive it
    // and stay unchanged while it is used. The cell of 0.01 is far wider than the 1e-4 within
    // which equal entities share a key point, so the neighbouring cells are sure to hold a match.
    explicit ElementIndex(const std::vector<geom::GeometryChain>& chains, bool sampled)
        : grid(0.01), sampled(sampled)
    {
        for (const geom::GeometryChain& chain : chains)
            for (const geom::ChainElement& element : chain.elements) {
                const int id = static_cast<int>(elements.size());
                elements.push_back(&element.entity);
                for (const geom::Point& p : equalityKeys(element.entity))
                    grid.insert(p, id);
            }
    }

    bool contains(const geom::Entity& entity)
    {
        const std::vector<geom::Point> keys = equalityKeys(entity);
        if (keys.empty())
            return false;
        bool found = false;
        // The grid narrows the candidates down by one key point; the full comparison still
        // decides. The visit cannot be stopped early, so the flag skips the remaining comparisons
        // once a match is found.
        grid.near(keys.front(), [&](int id) {
            if (!found && equalWith(entity, *elements[id], sampled, &cache))
                found = true;
        });
        return found;
    }

private:
    PointGrid grid;
    std::vector<const geom::Entity*> elements;
    bool sampled;
    SampleCache cache;
};

// Sums the straight pieces between the samples. The flag tells a stroke that really has no length
// from an entity that could not be sampled, as both return 0.
double strokeLength(const geom::Entity& entity, bool& sampled)
{
    sampled = false;
    try {
        const std::vector<geom::Point> points = geom::strokePoints(entity, kSampleTolerance);
        double length = 0.0;
        for (std::size_t i = 1; i < points.size(); ++i)
            length += points[i - 1].distanceTo3D(points[i]);
        sampled = true;
        return length;
    } catch (const std::exception&) {
    } catch (const Standard_Failure&) {
    }
    return 0.0;
}

// An entity's own start and end, without the plane name and level.
struct StrokeEnds {
    double sx, sy, sz, ex, ey, ez;

    // The same ends in the same or in the opposite direction.
    bool matches(const StrokeEnds& o, double tolerance) const
    {
        const auto near = [tolerance](double ax, double ay, double az, double bx, double by, double bz) {
            const double dx = ax - bx, dy = ay - by, dz = az - bz;
            return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
        };
        // Both ends must fit in one and the same direction; a start that fits forwards and an end
        // that fits backwards is no match.
        return (near(sx, sy, sz, o.sx, o.sy, o.sz) && near(ex, ey, ez, o.ex, o.ey, o.ez))
            || (near(sx, sy, sz, o.ex, o.ey, o.ez) && near(ex, ey, ez, o.sx, o.sy, o.sz));
    }
};

StrokeEnds strokeEnds(const geom::Entity& entity);

// Strokes by the cell of their start point; a query visits every stroke
// whose start lies by the query's start or end (either direction), growing
// as strokes are added.
class EndIndex {
public:
    // Storing the start alone is enough, because a query probes both of its own ends. With a
    // stored stroke from (0,0) to (10,0), the reversed twin finds nothing at (10,0) but meets it
    // at (0,0).
    void insert(const StrokeEnds& ends, std::size_t id) { cells.emplace(key(cellOf(ends.sx), cellOf(ends.sy)), id); }

    template <typename Visit>
    void candidates(const StrokeEnds& ends, Visit&& visit) const
    {
        around(ends.sx, ends.sy, visit);
        around(ends.ex, ends.ey, visit);
    }

private:
    template <typename Visit>
    void around(double x, double y, Visit& visit) const
    {
        const std::int64_t cx = cellOf(x), cy = cellOf(y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto range = cells.equal_range(key(cx + dx, cy + dy));
                // A closed stroke starts and ends in the same cell and is visited twice, so
                // visitors must tolerate repeats. A multimap is used here because strokes are
                // added between queries, which a sorted list would answer with a new sort each
                // time.
                for (auto it = range.first; it != range.second; ++it)
                    visit(it->second);
            }
    }
    static std::int64_t cellOf(double v) { return gridCell(v, 0.001); }

    std::unordered_multimap<std::uint64_t, std::size_t> cells;
};

} // namespace

// --- Entity rules -----------------------------------------------------------

geom::Point getStartPoint(const geom::Entity& entity)
{
    // Every kind gets some start point: an ellipse uses the end of its major axis, so centre
    // (5,0,0), radius 3 and axis (1,0,0) give (8,0,0). Kinds without a sensible start, and splines
    // without control points, give the origin.
    return std::visit(
        [](const auto& e) -> geom::Point {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>)
                return e;
            else if constexpr (std::is_same_v<T, geom::Line>)
                return e.start;
            else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>)
                return e.startPoint();
            else if constexpr (std::is_same_v<T, geom::Spline>)
                return e.controlPoints.empty() ? geom::Point(0, 0, 0) : e.controlPoints.front();
            else if constexpr (std::is_same_v<T, geom::Ellipse>)
                return geom::Point(e.center.x + e.majorRadius * e.xDir.x, e.center.y + e.majorRadius * e.xDir.y,
                                   e.center.z + e.majorRadius * e.xDir.z);
            else
                return geom::Point(0, 0, 0);
        },
        entity);
}

geom::Point getEndPoint(const geom::Entity& entity)
{
    // Kinds without an end of their own fall back to the start point. For circles and ellipses
    // this makes the gap between start and end zero, which the tests for closed shapes depend on.
    return std::visit(
        [&entity](const auto& e) -> geom::Point {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Line>)
                return e.end;
            else if constexpr (std::is_same_v<T, geom::Arc>)
                return e.endPoint();
            else if constexpr (std::is_same_v<T, geom::Spline>)
                return e.controlPoints.empty() ? geom::Point(0, 0, 0) : e.controlPoints.back();
            else
                return getStartPoint(entity);
        },
        entity);
}

geom::Entity reverseEntity(const geom::Entity& entity)
{
    // Works on a copy, so the canvas entity keeps its direction. Kinds other than line, arc and
    // spline come back unchanged.
    geom::Entity copy = entity;
    std::visit(
        [](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Line> || std::is_same_v<T, geom::Arc>
                          || std::is_same_v<T, geom::Spline>)
                e.reverse();
        },
        copy);
    return copy;
}

bool entitiesEqual(const geom::Entity& a, const geom::Entity& b, bool sampled)
{
    // Without a cache the splines are sampled anew on each call; comparing many entities is better
    // done through the index or a shared cache.
    return equalWith(a, b, sampled, nullptr);
}

// Gives the direction of travel at the traversal's start or end, not at the entity's. For a
// reversed element, the start is therefore the entity's own end, with the direction turned round.
geom::Point getEntityTangent(const geom::Entity& entity, bool reversed, bool atStart, bool tangents3D)
{
    // Tangent at angle 0 of a circle or an ellipse in its own frame.
    const auto frameTangent = [reversed](const geom::Point& n, const geom::Point& x) {
        // Cross product of the normal and the x direction: normal (0,0,1) and x direction (1,0,0)
        // give (0,1,0), the counter-clockwise direction at angle 0. When the two are parallel or
        // zero, the Y axis is used instead.
        geom::Point d(n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x);
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length <= 1e-6)
            return geom::Point(0.0, reversed ? -1.0 : 1.0, 0.0);
        const double s = reversed ? -1.0 / length : 1.0 / length;
        return geom::Point(d.x * s, d.y * s, d.z * s);
    };
    return std::visit(
        [reversed, atStart, tangents3D, &frameTangent](const auto& e) -> geom::Point {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Line>) {
                geom::Point d(e.end.x - e.start.x, e.end.y - e.start.y, e.end.z - e.start.z);
                if (reversed)
                    d = geom::Point(-d.x, -d.y, -d.z);
                return normalised(d, 1e-6);
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                if (tangents3D)
                    return frameTangent(e.normal, e.xDir);
                return geom::Point(0.0, reversed ? -1.0 : 1.0, 0.0);
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                // The two flags cancel out: the start of a reversed arc is its end angle, and so
                // is the end of a forward one.
                const double a = (atStart != reversed) ? e.startAngle : e.endAngle;
                // Travel is counter-clockwise when exactly one of the two flags is set. A
                // counter-clockwise arc from angle 0 sets off along (0,1); reversed, with an end
                // angle of 90 degrees, it sets off from the top along (1,0).
                if (e.ccw != reversed)
                    return geom::Point(-std::sin(a), std::cos(a), 0.0);
                return geom::Point(std::sin(a), -std::cos(a), 0.0);
            } else if constexpr (std::is_same_v<T, geom::Spline>) {
                const std::vector<geom::Point>& cp = e.controlPoints;
                const std::size_t n = cp.size();
                if (n < 2)
                    return geom::Point(1.0, 0.0, 0.0);
                // The first or last leg of the control polygon serves as the tangent, taken in
                // travel order. The default covers the forward start; the branches below cover the
                // other three cases.
                geom::Point from = cp[0], to = cp[1];
                if (atStart && reversed) {
                    from = cp[n - 1];
                    to = cp[n - 2];
                } else if (!atStart && !reversed) {
                    from = cp[n - 2];
                    to = cp[n - 1];
                } else if (!atStart && reversed) {
                    from = cp[1];
                    to = cp[0];
                }
                const geom::Point d(to.x - from.x, to.y - from.y, to.z - from.z);
                if (tangents3D)
                    return normalised(d, 1e-6);
                // Scales by the length in XY and carries Z along, so the result has unit length
                // only in plan: (3,4,5) becomes (0.6,0.8,1). A leg that is nearly vertical is
                // returned as it is.
                const double planar = std::sqrt(d.x * d.x + d.y * d.y);
                if (planar > 1e-6)
                    return geom::Point(d.x / planar, d.y / planar, d.z / planar);
                return d;
            } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                if (tangents3D)
                    return frameTangent(e.normal, e.xDir);
                const geom::Point& n = e.normal;
                const geom::Point& x = e.xDir;
                return normalised(geom::Point(n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x),
                                  1e-6);
            } else {
                return geom::Point(1.0, 0.0, 0.0);
            }
        },
        entity);
}

namespace {

StrokeEnds strokeEnds(const geom::Entity& entity)
{
    const geom::Point s = getStartPoint(entity);
    const geom::Point e = getEndPoint(entity);
    return StrokeEnds{s.x, s.y, s.z, e.x, e.y, e.z};
}

} // namespace

// --- Projectors -------------------------------------------------------------

ChainProjector::~ChainProjector() = default;

CanvasChainProjector::CanvasChainProjector(const CanvasWidget* canvas) : canvas(canvas) {}

double CanvasChainProjector::entityScreenDistance(const geom::Entity& entity, const QPoint& widgetPoint) const
{
    return canvas->entityScreenDistance(entity, widgetPoint);
}

std::optional<QPoint> CanvasChainProjector::projectToWidget(const geom::Point& point) const
{
    // Without a projection there is no pixel to report; window selection checks for this before it
    // touches the operation.
    const ViewProjection* projection = canvas->viewProjection();
    if (!projection)
        return std::nullopt;
    return canvas::projectToWidget(*projection, canvas->devicePixelRatioF(), point);
}

// --- Picker -----------------------------------------------------------------

ChainPicker::ChainPicker(CanvasWidget* canvas, ChainPickingOptions options)
    : canvas(canvas), opts(options), canvasProjector(canvas)
{
}

ChainPicker::~ChainPicker() = default;

void ChainPicker::setProjector(std::unique_ptr<ChainProjector> projector)
{
    customProjector = std::move(projector);
}

// A projector that was set replaces the canvas's own completely. The reference is good until the
// next call of setProjector.
const ChainProjector& ChainPicker::projector() const
{
    if (customProjector)
        return *customProjector;
    return canvasProjector;
}

void ChainPicker::setOperation(std::shared_ptr<cam::Operation> operation)
{
    op = std::move(operation);
}

void ChainPicker::setDialogs(WireframeChainingDialog* chaining, CamOperationDialog* operationDlg)
{
    chainingDialog = chaining;
    operationDialog = operationDlg;
}

bool ChainPicker::chainingDialogVisible() const
{
    return chainingDialog && chainingDialog->isVisible();
}

void ChainPicker::showChainingDialog()
{
    if (!chainingDialog)
        return;
    chainingDialog->show();
    chainingDialog->raise();
    chainingDialog->activateWindow();
}

void ChainPicker::showOperationDialog()
{
    if (!operationDialog)
        return;
    operationDialog->show();
    operationDialog->raise();
    operationDialog->activateWindow();
}

void ChainPicker::refreshCanvas()
{
    canvas->triggerUpdate();
    canvas->emitSelectionChanged();
    updateVisualArrows();
}

// Forgets only that a partial pick is under way. The pending list is left alone on purpose, since
// a single picked entity may still be confirmed as a chain.
void ChainPicker::clearPartial()
{
    partialActive = false;
    partialFirst = -1;
}

int ChainPicker::nearestEntity(const QPoint& widgetPoint) const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const ChainProjector& proj = projector();
    int best = -1;
    // Starting from the limit makes it exclusive, and the strict comparison below lets the entity
    // that comes first in the list win a tie.
    double bestDistance = kPickRadius;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        // Points, dimensions and text labels are no machining geometry.
        if (!geom::isStroke(entities[i]))
            continue;
        const double d = proj.entityScreenDistance(entities[i], widgetPoint);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int ChainPicker::hoverEntity(const QPoint& widgetPoint) const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const ChainProjector& proj = projector();
    // Takes the first stroke in reach rather than the nearest, so where strokes lie close together
    // the hovered one can differ from the one a click picks.
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (geom::isStroke(entities[i]) && proj.entityScreenDistance(entities[i], widgetPoint) < kHoverRadius)
            return static_cast<int>(i);
    return -1;
}

void ChainPicker::markStoredChainEntities()
{
    if (!op)
        return;
    ElementIndex index(op->chains, opts.sampledSplineEquality);
    // Sets the flag both ways: entities that match no stored chain lose their selection, including
    // one that is only pending.
    for (geom::Entity& entity : canvas->getEntities())
        setSelected(entity, !op->chains.empty() && index.contains(entity));
}

bool ChainPicker::within(double distance, double tolerance) const
{
    // With a tolerance of 0 the strict form accepts nothing, while the other form still accepts
    // points that coincide exactly.
    return opts.strictTolerance ? distance < tolerance : distance <= tolerance;
}

// Extends the pending list from its first entity, which the caller has already oriented and whose
// canvas index is in picked. Growth runs from the far end only, so nothing is added in front of
// the first entity. A stopAt of -1 is never met and lets growth run until no neighbour is left.
void ChainPicker::growChain(std::vector<int> picked, int stopAt)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    if (pending.empty())
        return;
    if (!opts.growFromCircles &&
        (std::holds_alternative<geom::Circle>(pending.front()) || std::holds_alternative<geom::Ellipse>(pending.front())))
        return;
    // A tolerance of zero or less turns this check off. Otherwise a first entity that is closed in
    // itself remains a chain of its own, even if other strokes touch it.
    if (opts.closedEntityTolerance > 0.0) {
        const geom::Entity& first = pending.front();
        const auto* spline = std::get_if<geom::Spline>(&first);
        if (std::holds_alternative<geom::Circle>(first) || std::holds_alternative<geom::Ellipse>(first)
            || (spline && spline->periodic)
            || getStartPoint(first).distanceTo3D(getEndPoint(first)) < opts.closedEntityTolerance)
            return;
    }
    const double tolerance = opts.joinTolerance;
    // Marks entities that are already used. Each round of the loop below uses up one more, which
    // guarantees that it ends and that no entity enters the chain twice.
    std::vector<char> inSet(entities.size(), 0);
    for (int i : picked)
        if (i >= 0 && i < static_cast<int>(entities.size()))
            inSet[i] = 1;

    // Looking the ends up in a grid finds the same first match as scanning
    // the list from its start, without the scan.
    PointGrid starts(tolerance > 0.0 ? tolerance : 1e-9);
    PointGrid ends(tolerance > 0.0 ? tolerance : 1e-9);
    struct Xyz {
        double x, y, z;
    };
    // Indexed like the canvas list. Entries of entities that are no strokes stay zero, but their
    // ids never get into the grids.
    std::vector<Xyz> startPoints(entities.size()), endPoints(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!geom::isStroke(entities[i]))
            continue;
        const geom::Point s = getStartPoint(entities[i]);
        const geom::Point e = getEndPoint(entities[i]);
        startPoints[i] = {s.x, s.y, s.z};
        endPoints[i] = {e.x, e.y, e.z};
        starts.insert(s, static_cast<int>(i));
        ends.insert(e, static_cast<int>(i));
    }
    const auto firstWithin = [&](PointGrid& grid, const std::vector<Xyz>& points, const geom::Point& at) {
        int first = -1;
        grid.near(at, [&](int id) {
            const Xyz& p = points[id];
            const double dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
            // The grid returns ids in no useful order and with neighbours from beyond the
            // tolerance, so the lowest unused id is kept and the real distance is checked in 3D;
            // the grid itself ignores Z.
            if (!inSet[id] && (first < 0 || id < first) && within(std::sqrt(dx * dx + dy * dy + dz * dz), tolerance))
                first = id;
        });
        return first;
    };

    const geom::Point chainStart = getStartPoint(pending.front());
    geom::Point current = getEndPoint(pending.front());
    while (true) {
        // Requires more than one element, so a first entity whose own ends meet does not count as
        // a closed chain here.
        if (opts.stopWhenClosed && pending.size() > 1 && within(current.distanceTo3D(chainStart), tolerance))
            break;
        int next = firstWithin(starts, startPoints, current);
        bool reversed = false;
        // A stroke that starts at the current point is preferred to one that ends there, whatever
        // their order in the list. With the chain at (10,0), a line from (20,0) to (10,0) is found
        // in this second search, added reversed, and moves the current point to (20,0).
        if (next < 0) {
            next = firstWithin(ends, endPoints, current);
            reversed = true;
        }
        if (next < 0)
            break;
        geom::Entity copy = reversed ? reverseEntity(entities[next]) : entities[next];
        setSelected(entities[next], true);
        setSelected(copy, true);
        inSet[next] = 1;
        current = getEndPoint(copy);
        pending.push_back(std::move(copy));
        // Checked after adding, so the entity clicked last belongs to the chain.
        if (next == stopAt)
            break;
    }
}

geom::GeometryChain ChainPicker::buildChain(double closeTolerance, bool closeCircles, bool closeEllipses) const
{
    geom::GeometryChain chain;
    if (pending.empty())
        return chain;
    // Travelling the other way needs both changes, the order and the flags. Pending A to B and B
    // to C become C to B and B to A, while the entities themselves stay as they are.
    if (pendingReversed) {
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            chain.elements.push_back(geom::ChainElement{*it, true});
    } else {
        for (const geom::Entity& entity : pending)
            chain.elements.push_back(geom::ChainElement{entity, false});
    }
    const geom::Entity& first = chain.elements.front().entity;
    // Circles and ellipses can be declared closed outright, because their zero gap would fail a
    // strict comparison with a zero tolerance.
    chain.isClosed = within(traversalStart(chain.elements.front()).distanceTo3D(traversalEnd(chain.elements.back())),
                            closeTolerance)
        || (closeCircles && std::holds_alternative<geom::Circle>(first))
        || (closeEllipses && std::holds_alternative<geom::Ellipse>(first));
    return chain;
}

void ChainPicker::storeChain(geom::GeometryChain chain)
{
    if (!op)
        return;
    op->chains.push_back(std::move(chain));
    // Pending entities are copied before the list is cleared, so the chain must have been built by
    // then. Without an operation the pending list is kept.
    op->geometry.insert(op->geometry.end(), pending.begin(), pending.end());
    pending.clear();
    selectedChain = static_cast<int>(op->chains.size()) - 1;
}

// Stores a chain that was put together by the caller. The entities go into the operation's
// geometry as given and should be those of the chain, because a later rebuild derives that list
// from the chains alone.
void ChainPicker::addPickedChain(geom::GeometryChain chain, const std::vector<geom::Entity>& entities)
{
    if (!op || chain.elements.empty())
        return;
    pending.clear();
    op->chains.push_back(std::move(chain));
    op->geometry.insert(op->geometry.end(), entities.begin(), entities.end());
    selectedChain = static_cast<int>(op->chains.size()) - 1;
    refreshCanvas();
}

// The geometry list mirrors the chains' entities in element order, without the direction flags. It
// has to be derived again whenever a chain is removed or reordered.
void ChainPicker::rebuildGeometry()
{
    if (!op)
        return;
    op->geometry.clear();
    for (const geom::GeometryChain& chain : op->chains)
        for (const geom::ChainElement& element : chain.elements)
            op->geometry.push_back(element.entity);
}

void ChainPicker::mousePress(const geom::Point& point, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton || !chainingDialogVisible())
        return;
    switch (chainingMode) {
    case ChainingMode::Chain:
        partialActive = false;
        handleChainSelection(point, event);
        break;
    case ChainingMode::Partial:
        handlePartialSelection(point, event);
        break;
    case ChainingMode::Window:
        // Ends the partial pick but keeps its first entity pending; the window selection then
        // takes it in with the stored strokes.
        partialActive = false;
        dragging = true;
        windowStart = windowEnd = event->position().toPoint();
        canvas->showRubberBand(windowStart.x(), windowStart.y(), windowEnd.x(), windowEnd.y());
        break;
    case ChainingMode::Point:
        partialActive = false;
        handlePointSelection(point, event);
        break;
    }
}

void ChainPicker::mouseMove(const geom::Point&, QMouseEvent* event)
{
    if (!event)
        return;
    // While a window is dragged the hover highlight is left alone and only the rubber band follows
    // the mouse.
    if (dragging) {
        windowEnd = event->position().toPoint();
        canvas->showRubberBand(windowStart.x(), windowStart.y(), windowEnd.x(), windowEnd.y());
    } else if (chainingDialogVisible()) {
        const int hovered = hoverEntity(event->position().toPoint());
        if (hovered != canvas->getHoveredEntity())
            canvas->setHoveredEntity(hovered);
    }
    canvas->triggerUpdate();
}

void ChainPicker::mouseRelease(const geom::Point&, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton || !dragging)
        return;
    // Cleared before the selection runs, since that can bring up a warning and no further move
    // should stretch the band.
    dragging = false;
    canvas->hideRubberBand();
    canvas->triggerUpdate();
    windowEnd = event->position().toPoint();
    handleWindowSelection(windowStart, windowEnd, event->modifiers().testFlag(Qt::ControlModifier));
}

void ChainPicker::handleChainSelection(const geom::Point& point, QMouseEvent* event)
{
    if (!op || !event)
        return;
    const int picked = nearestEntity(event->position().toPoint());
    if (picked < 0)
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();
    const geom::Entity& entity = entities[picked];

    // The first chain containing an equal entity decides between removing and adding. The cache is
    // shared by the whole search, so the clicked spline is sampled once and not once per element.
    int hit = -1;
    SampleCache cache;
    for (std::size_t c = 0; c < op->chains.size() && hit < 0; ++c)
        for (const geom::ChainElement& element : op->chains[c].elements)
            if (equalWith(element.entity, entity, opts.sampledSplineEquality, &cache)) {
                hit = static_cast<int>(c);
                break;
            }

    if (hit >= 0) {
        // A click on a stored chain takes the whole chain away.
        const std::vector<geom::GeometryChain> removed{op->chains[hit]};
        ElementIndex index(removed, opts.sampledSplineEquality);
        for (geom::Entity& e : entities)
            if (index.contains(e))
                setSelected(e, false);
        op->chains.erase(op->chains.begin() + hit);
        rebuildGeometry();
        pending.clear();
        selectedChain = -1;
    } else {
        pending.clear();
        markStoredChainEntities();
        pendingReversed = false;
        geom::Entity copy = entity;
        // The copy is turned so that it starts at the end nearer to the click. A line from x = 0
        // to x = 100 clicked at x = 80 is 20 from its end and 80 from its start, so the chain
        // starts at 100 and grows on from 0. Equal distances keep the entity's own direction.
        if (point.distanceTo3D(getEndPoint(copy)) < point.distanceTo3D(getStartPoint(copy)))
            copy = reverseEntity(copy);
        setSelected(entities[picked], true);
        setSelected(copy, true);
        pending.push_back(std::move(copy));
        growChain({picked}, -1);
        storeChain(buildChain(opts.joinTolerance, true, true));
    }
    refreshCanvas();
}

void ChainPicker::handlePartialSelection(const geom::Point& point, QMouseEvent* event)
{
    if (!op || !event || !opts.partialPicking)
        return;
    // Other actions, such as ending the picking, may have emptied the pending list in between. The
    // click then counts as the first one again.
    if (partialActive && (pending.empty() || partialFirst < 0))
        clearPartial();
    const int picked = nearestEntity(event->position().toPoint());
    if (picked < 0)
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();

    if (!partialActive) {
        // The first click starts afresh: earlier pending entities are dropped, and the canvas
        // marks only the new one.
        pending.clear();
        for (geom::Entity& e : entities)
            setSelected(e, false);
        pendingReversed = false;
        partialFirst = picked;
        geom::Entity copy = entities[picked];
        if (point.distanceTo3D(getEndPoint(copy)) < point.distanceTo3D(getStartPoint(copy)))
            copy = reverseEntity(copy);
        setSelected(entities[picked], true);
        setSelected(copy, true);
        pending.push_back(std::move(copy));
        partialActive = true;
        refreshCanvas();
        return;
    }
    if (picked == partialFirst) {
        // The same entity again: it stays pending on its own.
        clearPartial();
        return;
    }
    // Everything after the first entity is grown again from its end.
    pending.resize(1);
    // Growth ends with the entity clicked second, or earlier when no neighbour is left or the
    // chain closes; what was gathered is stored either way.
    growChain({partialFirst}, picked);
    clearPartial();
    storeChain(buildChain(opts.joinTolerance, true, true));
    refreshCanvas();
}

void ChainPicker::handlePointSelection(const geom::Point&, QMouseEvent*) {}

void ChainPicker::handleWindowSelection(const QPoint& press, const QPoint& release, bool ctrl)
{
    if (!op || !opts.windowSelectsStrokes)
        return;
    const int left = std::min(press.x(), release.x());
    const int right = std::max(press.x(), release.x());
    const int top = std::min(press.y(), release.y());
    const int bottom = std::max(press.y(), release.y());
    // Both corner pixels count, as in a toolkit rectangle.
    if (right - left + 1 <= 2 || bottom - top + 1 <= 2)
        return;
    const ChainProjector& proj = projector();
    // Without a projection no stroke could count as enclosed, yet the rebuild below would still
    // discard the toolpath. Leaving here keeps the operation as it is.
    if (!proj.projectToWidget(geom::Point(0, 0, 0)))
        return;

    try {
        const std::vector<geom::Entity>& entities = canvas->getEntities();
        geom::LevelsManager* levels = geom::LevelsManager::instance();
        // Points into the canvas list, which must not change before the merge below is finished.
        // The samples are kept for the comparison so they need not be taken again.
        struct Enclosed {
            const geom::Entity* entity;
            std::vector<geom::Point> samples;
        };
        std::vector<Enclosed> enclosed;
        for (const geom::Entity& entity : entities) {
            // Strokes on hidden levels are passed over, so nothing invisible gets into the
            // operation.
            if (!geom::isStroke(entity) || !levels->isLevelVisible(entityLevel(entity)))
                continue;
            std::vector<geom::Point> samples = geom::strokePoints(entity, kSampleTolerance);
            bool inside = true;
            for (const geom::Point& p : samples) {
                const std::optional<QPoint> pixel = proj.projectToWidget(p);
                // A stroke counts only when every sample lies inside the window or on its edge.
                // Crossing the window is not enough, and neither is a sample without a pixel.
                if (!pixel || pixel->x() < left || pixel->x() > right || pixel->y() < top || pixel->y() > bottom) {
                    inside = false;
                    break;
                }
            }
            if (inside)
                enclosed.push_back(Enclosed{&entity, std::move(samples)});
        }

        std::vector<geom::Entity> working;
        for (const geom::GeometryChain& chain : op->chains)
            for (const geom::ChainElement& element : chain.elements)
                working.push_back(element.entity);
        // The pending strokes join the stored ones, so adding and removing apply to both alike.
        working.insert(working.end(), pending.begin(), pending.end());

        // Same kind, ends within 1e-8 either way round and every sample
        // within 1e-8 of its partner. Candidates are found by their start
        // cell, so a large window does not compare every pair.
        std::vector<std::vector<geom::Point>> workingSamples;
        std::vector<StrokeEnds> workingEnds;
        for (const geom::Entity& e : working) {
            workingSamples.push_back(geom::isStroke(e) ? geom::strokePoints(e, kSampleTolerance)
                                                       : std::vector<geom::Point>{});
            workingEnds.push_back(strokeEnds(e));
        }
        const auto sameStroke = [](const geom::Entity& a, const StrokeEnds& ea, const std::vector<geom::Point>& sa,
                                   const geom::Entity& b, const StrokeEnds& eb, const std::vector<geom::Point>& sb) {
            return a.index() == b.index() && geom::isStroke(a) && ea.matches(eb, kSameStroke)
                && samplesMatch(sa, sb, kSameStroke);
        };

        if (!ctrl) {
            EndIndex index;
            for (std::size_t i = 0; i < working.size(); ++i)
                index.insert(workingEnds[i], i);
            for (const Enclosed& stroke : enclosed) {
                const StrokeEnds ends = strokeEnds(*stroke.entity);
                bool present = false;
                // The visit covers all candidates; once a match is known, the remaining sample
                // comparisons are skipped.
                index.candidates(ends, [&](std::size_t i) {
                    present = present
                        || sameStroke(working[i], workingEnds[i], workingSamples[i], *stroke.entity, ends,
                                      stroke.samples);
                });
                if (present)
                    continue;
                // Added strokes enter the index at once, so two identical strokes in the same
                // window are taken only once. The id is the position the stroke gets in the
                // working list on the next line.
                index.insert(ends, working.size());
                working.push_back(*stroke.entity);
                workingEnds.push_back(ends);
                workingSamples.push_back(stroke.samples);
            }
        } else {
            // Here the roles are swapped: the window's strokes are indexed and each working stroke
            // looks for its match among them. What is left is chained anew, so taking out a middle
            // stroke can split one chain into two.
            EndIndex index;
            std::vector<StrokeEnds> enclosedEnds;
            for (std::size_t k = 0; k < enclosed.size(); ++k) {
                enclosedEnds.push_back(strokeEnds(*enclosed[k].entity));
                index.insert(enclosedEnds.back(), k);
            }
            std::vector<geom::Entity> kept;
            for (std::size_t i = 0; i < working.size(); ++i) {
                bool removed = false;
                index.candidates(workingEnds[i], [&](std::size_t k) {
                    removed = removed
                        || sameStroke(working[i], workingEnds[i], workingSamples[i], *enclosed[k].entity,
                                      enclosedEnds[k], enclosed[k].samples);
                });
                if (!removed)
                    kept.push_back(working[i]);
            }
            working = std::move(kept);
        }

        // Built into a local list first. Sampling and chaining may throw, and up to this point the
        // operation has not been touched.
        std::vector<geom::GeometryChain> rebuilt = geom::buildStrokeChains(working, kWindowChainTolerance);
        op->chains = std::move(rebuilt);
        op->geometry = std::move(working);
        pending.clear();
        // The toolpath belonged to the previous strokes, so it goes and the operation is marked
        // for a new generation.
        op->toolpath.clear();
        op->isDirty = true;
        selectedChain = -1;

        highlightOperationGeometry();
        updateVisualArrows();
        if (operationDialog)
            operationDialog->refreshChainsTable();
        if (chainingDialog)
            chainingDialog->setWindowTitle(
                tr("%1 chains - Window adds, Ctrl+Window removes").arg(static_cast<int>(op->chains.size())));
        canvas->triggerUpdate();
    } catch (const std::exception& e) {
        ui::Prompter::warning(canvas, tr("Stroke selection"), QString::fromStdString(e.what()));
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(canvas, tr("Stroke selection"), QString::fromUtf8(e.GetMessageString()));
    }
}

void ChainPicker::endPicking()
{
    canvas->hideRubberBand();
    dragging = false;
    // Only the unfinished selection is dropped; the operation keeps its stored chains. A release
    // that follows is ignored because no drag is active any more.
    pending.clear();
    canvas->clearSelectedEntities();
    canvas->clearChainingArrows();
    if (const auto context = canvas->getAISContext(); !context.IsNull())
        context->ClearSelected(true);
}

void ChainPicker::onChainingModeChanged(ChainingMode mode)
{
    chainingMode = mode;
}

void ChainPicker::onReverseDirectionClicked()
{
    // A pending chain is turned by a flag alone and gets its final order when it is built. Only
    // without one is a stored chain turned, the selected one or, failing that, the last.
    if (!pending.empty()) {
        pendingReversed = !pendingReversed;
    } else if (op && !op->chains.empty()) {
        const int count = static_cast<int>(op->chains.size());
        const int target = selectedChain >= 0 && selectedChain < count ? selectedChain : count - 1;
        geom::GeometryChain& chain = op->chains[target];
        // Flags and order have to change together, or neighbouring elements would no longer meet.
        // Elements 0 1 2 3 become 3 2 1 0 in an open chain and 0 3 2 1 in a closed one.
        for (geom::ChainElement& element : chain.elements)
            element.reversed = !element.reversed;
        // A closed loop keeps its start element and runs the other way round.
        if (chain.isClosed && chain.elements.size() > 1)
            std::reverse(chain.elements.begin() + 1, chain.elements.end());
        else
            std::reverse(chain.elements.begin(), chain.elements.end());
        rebuildGeometry();
    }
    updateVisualArrows();
    canvas->triggerUpdate();
}

void ChainPicker::onChainingConfirmed()
{
    if (chainingDialog)
        chainingDialog->hide();
    clearPartial();
    if (!pending.empty()) {
        geom::GeometryChain chain = buildChain(kConfirmClosure, true, false);
        // The option overrides the measured gap and marks even an open chain as closed.
        if (opts.confirmClosesPending)
            chain.isClosed = true;
        storeChain(std::move(chain));
    }
    selectedChain = -1;
    if (operationDialog) {
        operationDialog->refreshChainsTable();
        if (op && !op->chains.empty())
            operationDialog->setSelectedChainIndex(static_cast<int>(op->chains.size()) - 1);
    }
    // Shown before highlighting, because the arrows take the highlighted chain from the operation
    // dialog only while it is visible.
    showOperationDialog();
    highlightOperationGeometry();
}

void ChainPicker::onChainingCanceled()
{
    clearPartial();
    // With chains already stored, cancelling gives up just the pending pick and returns to the
    // parameters. Without them there is nothing to go back to, and the cancel is passed on to the
    // tool, which finishes.
    if (operationDialog && op && !op->chains.empty()) {
        if (chainingDialog)
            chainingDialog->hide();
        pending.clear();
        selectedChain = -1;
        showOperationDialog();
        highlightOperationGeometry();
        return;
    }
    canvas->clearChainingArrows();
    emit pickingCanceled();
}

void ChainPicker::onAddChainRequested()
{
    if (operationDialog)
        operationDialog->hide();
    clearPartial();
    pending.clear();
    pendingReversed = false;
    selectedChain = -1;
    canvas->clearSelectedEntities();
    // Clearing the selection above also removed the marks of the stored chains, so they are set
    // again before the next one is picked.
    highlightOperationGeometry();
    showChainingDialog();
}

void ChainPicker::onReselectGeometry()
{
    if (operationDialog)
        operationDialog->hide();
    // Unlike adding a chain, this empties the operation's chains and geometry before picking
    // starts over.
    if (op) {
        op->chains.clear();
        op->geometry.clear();
    }
    pending.clear();
    pendingReversed = false;
    selectedChain = -1;
    clearPartial();
    canvas->clearSelectedEntities();
    canvas->clearChainingArrows();
    if (const auto context = canvas->getAISContext(); !context.IsNull())
        context->ClearSelected(true);
    showChainingDialog();
}

void ChainPicker::highlightOperationGeometry()
{
    markStoredChainEntities();
    canvas->triggerUpdate();
    updateVisualArrows();
}

void ChainPicker::updateVisualArrows()
{
    std::vector<CanvasWidget::ChainingArrowInfo> arrows;
    if (op) {
        const int count = static_cast<int>(op->chains.size());
        // The last chain is highlighted by default. A visible operation dialog decides by its
        // selected row, with the last chain as fallback; otherwise a visible chaining dialog
        // decides by the picker's own selection, where -1 highlights none.
        int highlighted = count - 1;
        if (operationDialog && operationDialog->isVisible()) {
            const int row = operationDialog->getSelectedChainIndex();
            highlighted = row >= 0 && row < count ? row : count - 1;
        } else if (chainingDialogVisible()) {
            highlighted = selectedChain;
        }
        const bool engraving = op->type == OperationType::Engraving;
        for (int c = 0; c < count; ++c) {
            const geom::GeometryChain& chain = op->chains[c];
            if (chain.elements.empty())
                continue;
            const geom::ChainElement& first = chain.elements.front();
            const geom::ChainElement& last = chain.elements.back();
            CanvasWidget::ChainingArrowInfo info;
            info.startPoint = traversalStart(first);
            info.endPoint = traversalEnd(last);
            info.startDirection = getEntityTangent(first.entity, first.reversed, true, opts.tangents3D);
            info.endDirection = getEntityTangent(last.entity, last.reversed, false, opts.tangents3D);
            // The end arrow is left out for closed chains and also for open ones whose ends lie
            // closer than 0.5, where the two arrows would sit on top of each other.
            info.showEndArrow = !chain.isClosed && info.startPoint.distanceTo3D(info.endPoint) >= kOpenEndArrow;
            // While a pick is pending, the highlight belongs to it alone.
            info.highlighted = c == highlighted && pending.empty();
            if (engraving) {
                // Elements without a length (points, dimensions) are left out.
                double length = 0.0;
                bool any = false;
                for (const geom::ChainElement& element : chain.elements) {
                    bool sampled = false;
                    length += strokeLength(element.entity, sampled);
                    any = any || sampled;
                }
                // Engraving arrows shrink with the chain's length: 100 gives a scale of 0.2, 2 is
                // raised from 0.004 to 0.008, and anything from 500 up gives 1. If no element
                // could be sampled, the scale keeps its default.
                if (any)
                    info.scale = std::clamp(length / 500.0, 0.008, 1.0);
            }
            arrows.push_back(info);
        }
    }
    if (!pending.empty()) {
        // Mirrors what building the chain will do, so the preview matches the stored result: when
        // reversed, travel starts at the end of the last entity and finishes at the start of the
        // first.
        const geom::Entity& first = pendingReversed ? pending.back() : pending.front();
        const geom::Entity& last = pendingReversed ? pending.front() : pending.back();
        CanvasWidget::ChainingArrowInfo info;
        info.startPoint = pendingReversed ? getEndPoint(first) : getStartPoint(first);
        info.endPoint = pendingReversed ? getStartPoint(last) : getEndPoint(last);
        info.startDirection = getEntityTangent(first, pendingReversed, true, opts.tangents3D);
        info.endDirection = getEntityTangent(last, pendingReversed, false, opts.tangents3D);
        info.showEndArrow = info.startPoint.distanceTo3D(info.endPoint) >= kOpenEndArrow;
        info.highlighted = true;
        arrows.push_back(info);
    }
    if (arrows.empty())
        canvas->clearChainingArrows();
    else
        canvas->updateChainingArrowsList(arrows);
}

} // namespace cam
