#pragma once

// The XY outline of a shape's surface between two heights, from a fine
// triangulation: what sections at a few heights miss (the widest point of a
// bead, a thread crest, a handle's end) lies on some facet. Integer regions
// at ModelSlicer::CLIPPER_SCALE units per millimetre.

#include <cstddef>
#include <limits>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "geometry/clipper.h"

namespace cam {

class CavitySilhouette {
public:
    // Triangulates a copy of the shape, so the caller's shape (often the
    // document's) keeps its own mesh, within `tolerance` of the surface. A
    // body that would need more than `maxFacets` facets for that is
    // triangulated more coarsely and its outlines grown by the difference.
    CavitySilhouette(const TopoDS_Shape& shape, double tolerance, std::size_t maxFacets = 400000);

    // False when some face got no triangulation; its outline is then only
    // what sections find.
    bool complete() const { return m_complete; }
    std::size_t facetCount() const { return m_facets.size(); }
    // The triangulation's deflection and how far outlines are grown.
    double deflection() const { return m_deflection; }
    double growth() const { return m_growth; }

    // The outline of the surface from `lo` up to `hi`: loops whose non-zero
    // union is its shadow over that band. A band descending from the one
    // before adds only the facets that reach into it.
    clip::Paths between(double lo, double hi = std::numeric_limits<double>::infinity()) const;

private:
    struct Facet {
        double x[3], y[3], z[3];
        double zmin, zmax;
    };
    // Meshes `shape` at `deflection` and keeps its facets; false when there
    // are more than `maxFacets`.
    bool collect(const TopoDS_Shape& shape, double deflection, std::size_t maxFacets);

    std::vector<Facet> m_facets; // highest top first
    bool m_complete = true;
    double m_deflection = 0.0;
    double m_growth = 0.0;
};

} // namespace cam
