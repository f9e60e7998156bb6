#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/chain.h"
#include "geometry/geometry.h"

namespace cam {

// Tells whether a chain element still stands in the drawing: an equal entity
// (geom::areEntitiesEqual), or, for a point, a point or a circle or arc
// centre closer than 0.2 mm. Entities are indexed by quantised key points,
// so checking every element of every operation against a large drawing stays
// linear. The drawing must outlive the matcher and stay unchanged.
class DrawingMatcher {
public:
    explicit DrawingMatcher(const std::vector<geom::Entity>& entities);

    bool matches(const geom::Entity& element) const;

private:
    struct Cell {
        std::int64_t x, y, z;
        bool operator<(const Cell& o) const
        {
            return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
        }
    };
    // (cell, entity index), sorted by cell: one allocation for the drawing.
    using Grid = std::vector<std::pair<Cell, std::size_t>>;

    static Cell cellOf(const geom::Point& p, double size);
    static void add(Grid& grid, const geom::Point& p, double size, std::size_t index);
    // Indices stored in the 27 cells around p.
    template <class F>
    static bool anyAround(const Grid& grid, const geom::Point& p, double size, F&& test);

    const std::vector<geom::Entity>& m_entities;
    Grid m_exact;     // key points at 1 µm
    Grid m_positions; // points and circle or arc centres at 0.2 mm
    std::vector<std::size_t> m_unkeyed; // entities without a key point
};

} // namespace cam
