#pragma once

// The XY outline of a shape's surface between two heights, from a fine
// triangulation: what sections at a few heights miss (the widest point of a
// bead, a thread crest, a handle's end) lies on some facet. Integer regions
// at ModelSlicer::CLIPPER_SCALE units per millimetre.

#include <limits>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "geometry/clipper.h"

namespace cam {

class CavitySilhouette {
public:
    // Triangulates a copy of the shape, so the caller's shape (often the
    // document's) keeps its own mesh. Each facet lies within `deflection`
    // of its face.
    CavitySilhouette(const TopoDS_Shape& shape, double deflection);

    // False when some face got no triangulation; its outline is then only
    // what sections find.
    bool complete() const { return m_complete; }
    std::size_t facetCount() const { return m_facets.size(); }

    // The projections of the facets' parts from `lo` up to `hi`, each a
    // counter-clockwise loop: their non-zero union is the surface's shadow
    // over that band. A band descending from the one before adds only the
    // facets that reach into it.
    clip::Paths between(double lo, double hi = std::numeric_limits<double>::infinity()) const;

private:
    struct Facet {
        double x[3], y[3], z[3];
        double zmin, zmax;
    };
    std::vector<Facet> m_facets; // highest top first
    bool m_complete = true;
};

} // namespace cam
