#pragma once

#include <vector>

#include "cam/generation2d/pocketgeometry.h"
#include "geometry/clipper.h"

namespace cam {

// The pocket's walls (outer boundary and islands, not offset) with their
// edges bucketed in a uniform grid, so that crossing, containment and
// distance queries look at the edges near the query instead of every edge.
// Each answer equals the plain scan over all edges (pocketgeometry.h) for the
// same input. Queries reuse scratch marks: one instance per thread.
class PocketWalls {
public:
    PocketWalls(clip::Path boundary, clip::Paths islands);

    const clip::Path& boundary() const { return m_boundary; }
    const clip::Paths& islands() const { return m_islands; }

    // Some wall edge crosses the segment (intersectsSegment).
    bool crossesWall(const Vec2& a, const Vec2& b) const;
    // PointInPolygon of the boundary: 1 inside, 0 outside, -1 on it.
    int boundaryContains(const clip::IntPoint& p) const;
    // Inside or on some island.
    bool onOrInIsland(const clip::IntPoint& p) const;
    // Some wall edge lies closer than the distance (mm) to the point.
    bool nearerThan(const clip::IntPoint& p, double distanceMm) const;
    // Distance to the nearest wall edge in mm (1e12 without walls).
    double distanceMm(const clip::IntPoint& p) const;
    double distanceMm(const Vec2& p) const { return distanceMm(toIntPoint(p)); }

    // Not outside the boundary and not in or on an island.
    bool inPocket(const clip::IntPoint& p) const;
    // cam::isSegmentBlocked against these walls.
    bool isSegmentBlocked(const Vec2& a, const Vec2& b, double clearance) const;

private:
    struct Edge {
        clip::IntPoint a, b;
        double ax, ay, bx, by; // mm
        int polygon;           // 0 boundary, 1.. islands
    };

    template <class F>
    void forCellsAlong(double x0, double y0, double x1, double y1, double pad, F&& f) const;
    int column(double x) const;
    int row(double y) const;
    void pointInPolygons(const clip::IntPoint& p) const;

    clip::Path m_boundary;
    clip::Paths m_islands;
    std::vector<Edge> m_edges;
    std::vector<bool> m_polygonUsable; // three vertices or more
    long long m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
    double m_cell = 1.0;
    int m_nx = 0, m_ny = 0;
    std::vector<std::vector<int>> m_cells; // edges touching each cell

    mutable std::vector<unsigned> m_stamp;
    mutable unsigned m_query = 0;
    mutable std::vector<int> m_pip;        // per polygon: 0, 1 or -1
};

} // namespace cam
