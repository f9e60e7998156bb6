/*
 * Supplies the selection, hit-test, bounds and rotation rules for entities as free functions that
 * keep no state. Most of them visit the entity variant, so one rule covers each kind of geometry.
 * Hit tests and boxes expect coordinates already flattened to the entity's plane; the functions
 * that take model entities do that mapping first and then call the planar ones.
 */
#include "tools/edit/rotaterules.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "document/levelsmanager.h"
#include "geometry/planemapping.h"

namespace edit {

void BoxAccumulator::add(double x, double y)
{
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
}

// Projects the point onto the segment and clamps the parameter to its ends. For a = (0, 0), b =
// (10, 0) and p = (13, 4), t is 130 / 100 = 1.3, clamped to 1, so the distance runs to b and is 5.
// A segment of zero length is treated as a point, which avoids dividing by zero.
double distToSegmentR(const geom::Point& p, const geom::Point& a, const geom::Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared == 0.0)
        return std::hypot(p.x - a.x, p.y - a.y);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool readSelection(const geom::Entity& entity)
{
    return std::visit([](const auto& e) { return e.selected; }, entity);
}

int readLevel(const geom::Entity& entity)
{
    return std::visit([](const auto& e) { return e.level; }, entity);
}

// An empty plane name reads as Top, so callers can pass the result straight to the plane mapping.
std::string readPlane(const geom::Entity& entity)
{
    const std::string plane = std::visit([](const auto& e) { return e.plane; }, entity);
    return plane.empty() ? std::string("Top") : plane;
}

// Expects entity and click in the same planar coordinates, and overwrites `context.hit` for every
// kind, so an earlier result does not linger. Circles are hit on their outline, not inside.
void hitTest(const geom::Entity& planar, HitTestContext& context)
{
    const geom::Point& c = context.click;
    const double tol = context.tolerance;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                context.hit = c.distanceTo(e) < tol;
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                context.hit = distToSegmentR(c, e.start, e.end) < tol;
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                context.hit = std::abs(c.distanceTo(e.center) - e.radius) < tol;
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                context.hit = std::abs(c.distanceTo(e.center) - e.radius) < tol &&
                              e.containsAngle(std::atan2(c.y - e.center.y, c.x - e.center.x));
            } else {
                context.hit = false;
            }
        },
        planar);
}

void toggleSelection(geom::Entity& entity)
{
    std::visit([](auto& e) { e.selected = !e.selected; }, entity);
}

namespace {

// Points join only the base-point box.
void addBounds(const geom::Entity& planar, BoxAccumulator& box, bool points)
{
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                if (points)
                    box.add(e.x, e.y);
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                box.add(e.start.x, e.start.y);
                box.add(e.end.x, e.end.y);
            } else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>) {
                // An arc counts with its full circle: a quarter arc of radius 5 about (0, 0) still
                // gives a box from -5 to 5 both ways, larger than the arc itself.
                box.add(e.center.x - e.radius, e.center.y - e.radius);
                box.add(e.center.x + e.radius, e.center.y + e.radius);
            }
        },
        planar);
}

} // namespace

void addGizmoBounds(const geom::Entity& planar, BoxAccumulator& box)
{
    addBounds(planar, box, false);
}

void addBasePointBounds(const geom::Entity& planar, BoxAccumulator& box)
{
    addBounds(planar, box, true);
}

void rotateEntity(geom::Entity& entity, const gp_Trsf& rotation)
{
    std::visit([&rotation](auto& e) { e.applyTransform(rotation); }, entity);
}

// Changes the entity it is given and makes no copy itself, so the caller passes the duplicate. The
// flag is cleared so that the copy does not join the selection of its source.
void rotatedCopy(geom::Entity& entity, const gp_Trsf& rotation)
{
    rotateEntity(entity, rotation);
    deselect(entity);
}

void deselect(geom::Entity& entity)
{
    std::visit([](auto& e) { e.selected = false; }, entity);
}

// Each entity is flattened in its own plane, so with mixed planes the box joins coordinates from
// different axes. An empty list returns the accumulator in its initial state.
BoxAccumulator basePointBox(const std::vector<geom::Entity>& entities)
{
    BoxAccumulator box;
    for (const geom::Entity& entity : entities)
        addBasePointBounds(geom::entityTo2D(entity, readPlane(entity)), box);
    return box;
}

bool entityHit(const geom::Entity& entity, const geom::Point& click, float tolerance)
{
    const std::string plane = readPlane(entity);
    HitTestContext context{geom::to2D(click, plane), tolerance, false};
    hitTest(geom::entityTo2D(entity, plane), context);
    return context.hit;
}

// Entities on hidden levels are passed over, so they cannot block one behind them. Among
// overlapping hits the lowest index wins, and -1 means no hit.
int firstHit(const std::vector<geom::Entity>& entities, const geom::Point& click, float tolerance)
{
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (levels->isLevelVisible(readLevel(entities[i])) && entityHit(entities[i], click, tolerance))
            return static_cast<int>(i);
    return -1;
}

// Ten pixels, scaled by the device ratio and turned into model units: a ratio of 2 at zoom 4 gives
// 20 / 4 = 5. The zoom must not be zero.
float pickTolerance(double devicePixelRatio, float zoom)
{
    return static_cast<float>(10.0 * devicePixelRatio) / zoom;
}

} // namespace edit
