#pragma once

#include <optional>
#include <vector>

#include "geometry/geometry.h"

namespace geom {

// One entity of a chain and the direction in which it is followed.
struct ChainElement {
    Entity entity;
    // Followed from its geometric end to its geometric start.
    bool reversed = false;
};

struct GeometryChain {
    std::vector<ChainElement> elements;
    // The last element's traversal end is taken to meet the first's traversal start.
    bool isClosed = false;
};

// Traversal ends in the entity's own frame (plane-frame evaluation, no lift).
Point getStartPoint(const Entity& entity, bool reversed);
Point getEndPoint(const Entity& entity, bool reversed);

// Moves the traversal start (atStart) or end of an element to target: a line
// takes the point, an arc turns that end along its circle; others stay.
void updateEndpoint(Entity& entity, bool reversed, bool atStart, const Point& target);

// Joint of two neighbouring elements: lines as infinite lines, arcs as full
// circles; of two candidates the one nearer to hint wins.
std::optional<Point> getIntersectionPoint(const Entity& first, const Entity& second,
                                          bool reversedFirst, bool reversedSecond,
                                          const Point& hint);

// Greedy chaining of loose model-space entities, ends matched within 0.2 mm.
std::vector<GeometryChain> groupIntoChains(const std::vector<Entity>& entities);

// Same kind and same geometry within 1e-4 mm.
bool areEntitiesEqual(const Entity& a, const Entity& b);

} // namespace geom
