#pragma once

#include <cstddef>
#include <vector>

#include "geometry/geometry.h"

// Deciding, cheaply, whether the entity presentations must be rebuilt.
namespace canvas {

// Key points of the list: enough to notice any change of geometry.
std::vector<geom::Point> getEntityPoints(const std::vector<geom::Entity>& entities);

// What the presentations were last built from.
struct DisplayCache {
    std::size_t entityCount = 0;
    std::vector<bool> selection;
    std::vector<int> levels;
    std::vector<geom::Point> points;
    double scale = 0.0;
};

// True when the count, a selection flag, a level or a key point (by more than
// 1e-7) changed, or the view scale moved by more than 1e-5 while the list
// holds a dimension. Keeps the cache's scale current either way.
bool displayNeedsRebuild(DisplayCache& cache, const std::vector<geom::Entity>& entities,
                         const std::vector<geom::Point>& points, double scale);

// After a rebuild.
void rememberDisplayed(DisplayCache& cache, const std::vector<geom::Entity>& entities,
                       std::vector<geom::Point> points);

} // namespace canvas
