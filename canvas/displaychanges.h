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

// What changed since the presentations were built.
struct DisplayChange {
    // The count, a level or a key point (by more than 1e-7): everything is
    // built again.
    bool geometry = false;
    // Only selection flags: recolouring is enough.
    bool selection = false;
    // The view scale moved by more than 1e-5 while the list holds a
    // dimension: the dimensions are built again for their arrowheads.
    bool scale = false;

    bool any() const { return geometry || selection || scale; }
};

// Keeps the cache's scale current either way.
DisplayChange detectDisplayChange(DisplayCache& cache, const std::vector<geom::Entity>& entities,
                                  const std::vector<geom::Point>& points, double scale);

// After the presentations were brought up to date.
void rememberDisplayed(DisplayCache& cache, const std::vector<geom::Entity>& entities,
                       std::vector<geom::Point> points);

} // namespace canvas
