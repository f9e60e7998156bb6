/*
 * Tells whether an element is already present in a set of drawing entities without comparing it
 * with each one. The constructor files entities by a key point into sorted grids of cells; matches
 * searches the cell of the element's own key and its neighbours, and leaves the verdict to
 * areEntitiesEqual or a distance test. Entities without a finite key go into a separate list that
 * is searched in full.
 */
#include "cam/panels/drawingmatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace cam {

namespace {

// Must not be smaller than the tolerance of areEntitiesEqual, or an equal entity could lie beyond
// the neighbouring cells.
constexpr double kExactCell = 1e-3;
// Serves as both cell size and distance limit, so points closer than this are at most one cell
// apart on each axis.
constexpr double kPointTolerance = 0.2;

// The point an equal entity shares within the equality tolerance; none for
// kinds compared in full.
std::optional<geom::Point> keyPoint(const geom::Entity& e)
{
    if (auto* p = std::get_if<geom::Point>(&e))
        return *p;
    if (auto* l = std::get_if<geom::Line>(&e))
        return l->start;
    if (auto* c = std::get_if<geom::Circle>(&e))
        return c->center;
    if (auto* a = std::get_if<geom::Arc>(&e))
        return a->center;
    if (auto* s = std::get_if<geom::Spline>(&e)) {
        if (!s->controlPoints.empty())
            return s->controlPoints.front();
    }
    return std::nullopt;
}

bool finite(const geom::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

DrawingMatcher::Cell DrawingMatcher::cellOf(const geom::Point& p, double size)
{
    auto q = [size](double v) {
        // Rounds down, not towards zero, which would merge the cells on both sides of 0: with size
        // 0.001, -0.0005 belongs to cell -1 and 0.0005 to cell 0.
        const double cell = std::floor(v / size);
        // Far-away or broken coordinates share the outermost cells.
        const double limit = 4.0e18;
        // The limit lies well inside the 64-bit range, so the cast is defined and stepping to a
        // neighbour cannot overflow.
        return static_cast<std::int64_t>(std::max(-limit, std::min(limit, cell)));
    };
    return {q(p.x), q(p.y), q(p.z)};
}

void DrawingMatcher::add(Grid& grid, const geom::Point& p, double size, std::size_t index)
{
    grid.emplace_back(cellOf(p, size), index);
}

template <class F>
bool DrawingMatcher::anyAround(const Grid& grid, const geom::Point& p, double size, F&& test)
{
    const Cell c = cellOf(p, size);
    auto inCell = [&](const Cell& cell) {
        // Needs the grid sorted by cell: the search finds the cell's first entry, and the loop
        // runs on while the cell stays the same.
        auto it = std::lower_bound(grid.begin(), grid.end(), cell,
                                   [](const std::pair<Cell, std::size_t>& e, const Cell& k) { return e.first < k; });
        for (; it != grid.end() && !(cell < it->first); ++it) {
            if (test(it->second))
                return true;
        }
        return false;
    };
    // The point's own cell first: an equal entity nearly always lies there.
    if (inCell(c))
        return true;
    // Close points can fall on two sides of a cell border: at size 0.001, 0.0009 and 0.0011 lie in
    // cells 0 and 1.
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                if ((dx != 0 || dy != 0 || dz != 0) && inCell(Cell{c.x + dx, c.y + dy, c.z + dz}))
                    return true;
            }
        }
    }
    return false;
}

DrawingMatcher::DrawingMatcher(const std::vector<geom::Entity>& entities) : m_entities(entities)
{
    // Twice the count, because a line is filed under both of its ends.
    m_exact.reserve(entities.size() * 2);
    m_positions.reserve(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& e = entities[i];
        const std::optional<geom::Point> key = keyPoint(e);
        if (!key || !finite(*key)) {
            m_unkeyed.push_back(i);
        } else {
            add(m_exact, *key, kExactCell, i);
            // A line equal to the reversed line starts where this one ends.
            if (auto* l = std::get_if<geom::Line>(&e)) {
                if (finite(l->end))
                    add(m_exact, l->end, kExactCell, i);
            }
        }
        geom::Point at;
        bool positioned = false;
        if (auto* p = std::get_if<geom::Point>(&e)) {
            at = *p;
            positioned = true;
        } else if (auto* c = std::get_if<geom::Circle>(&e)) {
            at = c->center;
            positioned = true;
        } else if (auto* a = std::get_if<geom::Arc>(&e)) {
            at = a->center;
            positioned = true;
        }
        if (positioned && finite(at))
            add(m_positions, at, kPointTolerance, i);
    }
    auto byCell = [](const std::pair<Cell, std::size_t>& a, const std::pair<Cell, std::size_t>& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    };
    // Sorting must follow the last add, since anyAround searches by halving.
    std::sort(m_exact.begin(), m_exact.end(), byCell);
    std::sort(m_positions.begin(), m_positions.end(), byCell);
}

bool DrawingMatcher::matches(const geom::Entity& element) const
{
    auto equal = [&](std::size_t index) { return geom::areEntitiesEqual(element, m_entities[index]); };
    const std::optional<geom::Point> key = keyPoint(element);
    if (key && finite(*key)) {
        if (anyAround(m_exact, *key, kExactCell, equal))
            return true;
    } else {
        // An element without a key can equal only entities that have none either, such as splines
        // without control points.
        for (std::size_t index : m_unkeyed) {
            if (equal(index))
                return true;
        }
        // A non-finite key: compare in full, as nothing else can match it.
        if (key) {
            for (std::size_t index = 0; index < m_entities.size(); ++index) {
                if (equal(index))
                    return true;
            }
        }
    }
    // A point also counts as present near a point or a circle or arc centre: (10.1, 0, 0) matches
    // a circle centred at (10, 0, 0), being 0.1 away.
    if (auto* p = std::get_if<geom::Point>(&element)) {
        if (!finite(*p))
            return false;
        return anyAround(m_positions, *p, kPointTolerance, [&](std::size_t index) {
            geom::Point at;
            const geom::Entity& e = m_entities[index];
            if (auto* q = std::get_if<geom::Point>(&e))
                at = *q;
            else if (auto* c = std::get_if<geom::Circle>(&e))
                at = c->center;
            else if (auto* a = std::get_if<geom::Arc>(&e))
                at = a->center;
            // Still needed after the cell search, as points in neighbouring cells can be nearly
            // 0.4 apart on one axis.
            return p->distanceTo3D(at) < kPointTolerance;
        });
    }
    return false;
}

} // namespace cam
