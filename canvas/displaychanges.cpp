/*
 * Compares the entity list with what was last displayed, to tell a full rebuild from a
 * recolouring. getEntityPoints flattens the geometry into a list of points, detectDisplayChange
 * checks that list, the levels and the selection flags against the cache, and rememberDisplayed
 * stores them once the presentations are up to date. Detection itself updates only the cached
 * scale, so a geometry or selection change is reported again until rememberDisplayed is called.
 */
#include "canvas/displaychanges.h"

#include <cmath>
#include <type_traits>

#include "canvas/entitypresentation.h"

namespace canvas {

std::vector<geom::Point> getEntityPoints(const std::vector<geom::Entity>& entities)
{
    std::vector<geom::Point> points;
    points.reserve(entities.size() * 2);
    for (const geom::Entity& entity : entities) {
        std::visit(
            [&points](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, geom::Point>) {
                    points.push_back(v);
                } else if constexpr (std::is_same_v<T, geom::Line>) {
                    points.push_back(v.start);
                    points.push_back(v.end);
                } else if constexpr (std::is_same_v<T, geom::Circle>) {
                    points.push_back(v.center);
                    // Scalars travel packed into extra points, so one comparison loop covers radii
                    // and angles as well as positions. These entries are not places in the model.
                    points.emplace_back(v.radius, 0.0, 0.0);
                } else if constexpr (std::is_same_v<T, geom::Arc>) {
                    points.push_back(v.center);
                    points.emplace_back(v.radius, v.startAngle, v.endAngle);
                } else if constexpr (std::is_same_v<T, geom::Dimension>) {
                    points.push_back(v.p1);
                    points.push_back(v.textPosition);
                    if (v.dimType == geom::ImportedText)
                        points.emplace_back(v.textHeight, v.value, 0.0);
                } else if constexpr (std::is_same_v<T, geom::Spline>) {
                    points.insert(points.end(), v.controlPoints.begin(), v.controlPoints.end());
                } else {
                    // Takes whatever type the branches above do not name, so a new entity type
                    // without these members fails to compile here.
                    points.push_back(v.center);
                    points.emplace_back(v.majorRadius, v.minorRadius, 0.0);
                    points.push_back(v.normal);
                    points.push_back(v.xDir);
                }
            },
            entity);
    }
    return points;
}

namespace {

// NaN never compares equal, so a NaN coordinate that stays NaN is no change.
bool differs(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) != std::isnan(b);
    // A step of 0.00000005 is no change, while a number turning into NaN, or back, is caught
    // above.
    return std::abs(a - b) > 1e-7;
}

} // namespace

DisplayChange detectDisplayChange(DisplayCache& cache, const std::vector<geom::Entity>& entities,
                                  const std::vector<geom::Point>& points, double scale)
{
    DisplayChange change;
    // Sizes are compared first because the loops below index the cache by the list's positions.
    change.geometry = entities.size() != cache.entityCount || points.size() != cache.points.size() ||
                      cache.selection.size() != entities.size() || cache.levels.size() != entities.size();
    // The cached scale moves only when the limit is passed, so small steps add up: three of
    // 0.000004 from the cached value trigger it. It is stored before the early return and without
    // a dimension too, so one change is not reported twice.
    if (std::abs(scale - cache.scale) > 1e-5) {
        for (const geom::Entity& e : entities) {
            if (std::holds_alternative<geom::Dimension>(e)) {
                change.scale = true;
                break;
            }
        }
        cache.scale = scale;
    }
    // The selection flag stays false here, as a full rebuild covers it.
    if (change.geometry)
        return change;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (cache.levels[i] != entityLevel(entities[i]))
            change.geometry = true;
        if (cache.selection[i] != entitySelected(entities[i]))
            change.selection = true;
    }
    for (std::size_t i = 0; !change.geometry && i < points.size(); ++i) {
        const geom::Point& a = points[i];
        const geom::Point& b = cache.points[i];
        if (differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z))
            change.geometry = true;
    }
    return change;
}

// Leaves the scale alone, which detectDisplayChange maintains. The points should be those taken
// from this same list, or the next comparison reports a change.
void rememberDisplayed(DisplayCache& cache, const std::vector<geom::Entity>& entities,
                       std::vector<geom::Point> points)
{
    cache.entityCount = entities.size();
    cache.points = std::move(points);
    cache.selection.resize(entities.size());
    cache.levels.resize(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        cache.selection[i] = entitySelected(entities[i]);
        cache.levels[i] = entityLevel(entities[i]);
    }
}

} // namespace canvas
