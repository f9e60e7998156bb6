#pragma once

// Region, link and entry helpers of the cavity mill. Regions are integer
// paths at ModelSlicer::CLIPPER_SCALE units per millimetre, combined with
// the even-odd operations of the polygon adapter. Nothing here keeps state.
// Declared for the generator and its tests.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/regionindex.h"
#include "cam/model/toolpath.h"
#include "geometry/chain.h"
#include "geometry/clipper.h"

namespace cam {

// Round-joined offset of closed regions, positive outwards, cleaned at
// 0.001 mm; an empty region or |d| below 1e-9 comes back unchanged.
clip::Paths cavityOffset(const clip::Paths& region, double d);

// The area in which a cutter centre keeps the cutter inside a closed flat
// boundary chain, the boundary shrunk by `inset`. Throws std::runtime_error
// with a user message for an open, gappy, tilted, empty or too small chain.
clip::Paths selectedMachiningBoundary(const geom::GeometryChain& chain, double inset);

// Union of two regions as one normalised region.
clip::Paths unionRegions(const clip::Paths& a, const clip::Paths& b);

// One wire of a face flattened to XY, 0.002 mm chords on circles.
clip::Path sampleFaceWire(const TopoDS_Wire& wire, const TopoDS_Face& face);

// The part of a face's XY region where the face lies at or below z. Throws
// std::runtime_error when a curved face cannot be trimmed.
clip::Paths selectedFaceBelow(const TopoDS_Face& face, const clip::Paths& faceRegion, double z);

// A zone made ready for the many point and link tests of one level: each
// outline with its box, so that a test skips the outlines it cannot touch,
// and, when indexed, its edges by slab and grid, so that a test looks only at
// the edges near it and a link never tries a vertex in another part of the
// zone (the same answers, for outlines as the polygon operations return
// them). Keeps a reference to the paths, which must outlive it; an indexed
// zone is not for concurrent use.
class CutZone {
public:
    explicit CutZone(const clip::Paths& paths, bool indexed = false);
    ~CutZone();
    CutZone(const CutZone&) = delete;
    CutZone& operator=(const CutZone&) = delete;

    const clip::Paths& paths() const { return m_paths; }
    bool empty() const { return m_paths.empty(); }

    struct Box {
        long long x0, y0, x1, y1;
    };
    const std::vector<Box>& boxes() const { return m_boxes; }
    // Null unless indexed.
    const RegionIndex* index() const { return m_index.get(); }

private:
    const clip::Paths& m_paths;
    std::vector<Box> m_boxes;
    std::unique_ptr<RegionIndex> m_index;
};

// Inside the zone or on its boundary.
bool inCentreZone(const Pt2& p, const clip::Paths& zone);
bool inCentreZone(const Pt2& p, const CutZone& zone);
// The whole straight segment lies in the zone.
bool linkStaysInCutZone(const Pt2& a, const Pt2& b, const clip::Paths& zone);
bool linkStaysInCutZone(const Pt2& a, const Pt2& b, const CutZone& zone);
// A helix of radius r about c stays in the zone (32 chords); false for r <= 0.
bool helixFits(const Pt2& c, double r, const clip::Paths& zone);
bool helixFits(const Pt2& c, double r, const CutZone& zone);
// Rotates the loop to start at the first vertex reachable from `from` by a
// link inside the zone; false (loop unchanged) when none is.
bool rotateLoopToSafeLink(clip::Path& loop, const Pt2& from, const clip::Paths& zone);
bool rotateLoopToSafeLink(clip::Path& loop, const Pt2& from, const CutZone& zone);
// Searches a helix centre for the loop: candidates beside its edges, then a
// 29 x 29 grid over the zone. The accepted centre's helix ends at
// (c.x + r, c.y), linked to the loop's first vertex after rotation.
bool findHelixEntryForLoop(clip::Path& loop, const clip::Paths& zone, double r, Pt2& centre,
                           const clip::Paths* preferredZone, const std::function<bool(const Pt2&)>& preferred);
bool findHelixEntryForLoop(clip::Path& loop, const CutZone& zone, double r, Pt2& centre,
                           const clip::Paths* preferredZone, const std::function<bool(const Pt2&)>& preferred);
// A 64-gon circumscribing everything a cutter touches on the helix.
clip::Path helixCutterFootprint(const Pt2& c, double helixRadius, double cutterRadius);
// Whether the part inside `blank` of the helix footprint `footprint` about
// c lies wholly in `cleared`, told from the outlines near it: 1 yes, 0 no,
// -1 when an outline passes too close to the footprint to tell without
// clipping. Both zones should be indexed.
int footprintInsideQuick(const Pt2& c, const clip::Path& footprint, const CutZone& blank, const CutZone& cleared);
// Counter-clockwise helix from (c.x + r, c.y, startZ) down to endZ, 32
// segments a turn; a single plunge at the centre when there is no depth.
void appendHelicalEntry(std::vector<ToolpathMove>& moves, const Pt2& c, double startZ, double endZ, double r,
                        double pitch);

// Millimetres to integer units, halves away from zero.
inline long long toCavityUnits(double mm) { return std::llround(mm * ModelSlicer::CLIPPER_SCALE); }

} // namespace cam
