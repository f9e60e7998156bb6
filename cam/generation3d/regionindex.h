#pragma once

// An integer region made ready for many point and segment queries: the
// edges of each outline by horizontal slab, for point-in-polygon tests, and
// all edges in a uniform grid, for the edges near a segment or a point. The
// answers are those of a scan over every edge; only the edges that cannot
// matter are skipped. Keeps a reference to the paths, which must outlive it.
// Not for concurrent use: queries share a scratch mark per edge.

#include <cstdint>
#include <vector>

#include "geometry/clipper.h"

namespace cam {

class RegionIndex {
public:
    explicit RegionIndex(const clip::Paths& paths);

    const clip::Paths& paths() const { return m_paths; }

    // clip::Clipper::PointInPolygon of outline `path`: 1 inside, 0 outside,
    // -1 on it.
    int pointInPath(const clip::IntPoint& q, std::size_t path) const;

    // An edge runs from vertex `vertex` of outline `path` to the next one.
    // The connected part of the region, boundary included, that holds q:
    // outlines that touch join their parts; -1 outside every outer outline.
    // Outer outlines run counter-clockwise, holes clockwise, as the polygon
    // operations return them. No straight link inside the region joins two
    // points of different parts.
    int partOf(const clip::IntPoint& q) const;

    struct EdgeRef {
        std::uint32_t path;
        std::uint32_t vertex;
    };
    // Each edge that may pass through the box [x0, x1] x [y0, y1], once.
    void edgesInBox(double x0, double y0, double x1, double y1, std::vector<EdgeRef>& out) const;
    // Each edge that may come within `margin` of the segment a-b, once: all
    // edges the segment crosses or touches are among them.
    // Coordinates in integer units.
    void edgesNearSegment(double ax, double ay, double bx, double by, double margin,
                          std::vector<EdgeRef>& out) const;

private:
    struct Slabs {
        long long y0 = 0;
        long long height = 1;
        std::vector<std::uint32_t> start; // per slab, into items
        std::vector<std::uint32_t> items; // vertex indices
    };
    void visitCell(long long cx, long long cy, std::vector<EdgeRef>& out) const;
    // Calls f(column, row) for each cell within `margin` of the segment a-b.
    template <class F>
    void forCellsAlong(double ax, double ay, double bx, double by, double margin, F&& f) const;
    int innermostOuter(const clip::IntPoint& q, double areaAbove) const;
    void findParts() const;

    struct PathBox {
        long long x0, y0, x1, y1;
    };

    const clip::Paths& m_paths;
    std::vector<PathBox> m_boxes;
    std::vector<double> m_areas; // signed
    std::vector<Slabs> m_slabs;
    std::vector<std::uint32_t> m_pathBase; // first global edge number per outline
    double m_gx0 = 0.0, m_gy0 = 0.0, m_cell = 1.0;
    long long m_nx = 0, m_ny = 0;
    std::vector<std::uint32_t> m_cellStart;
    std::vector<EdgeRef> m_cellItems;
    std::vector<std::uint32_t> m_outers; // outer outlines, smallest first
    mutable std::vector<int> m_part;     // per outer outline, after findParts
    mutable std::vector<std::uint32_t> m_mark;
    mutable std::uint32_t m_stamp = 0;
};

} // namespace cam
