#pragma once

#include "cam/generation2d/chainpreparation.h"
#include "cam/model/toolpath.h"

namespace cam {

// One radial pass of one contour chain: the tool-centre path in cutting
// order and its leads (either may be empty).
struct ContourPass {
    double allowance = 0.0;
    EntityList path;
    EntityList leadIn;
    EntityList leadOut;
};

// Collects the moves of one contour generation and the last recorded tool
// position between passes. Moves take X and Y from the geometry and Z from the
// pass; arc centres are kept as stored. Refuses to grow past the move cap.
class ContourMoveWriter {
public:
    void rapid(const geom::Point& at, double z);
    void plunge(const geom::Point& at, double z);
    void feed(const geom::Point& at, double z);

    // One entity at a fixed Z, forward or reversed. Lines and arcs make one
    // move, splines and ellipses one per sample; points, circles and
    // dimensions none.
    void cut(const geom::Entity& entity, double z, bool reversed);
    // A list at a fixed Z (reversed: from last to first, each reversed). The
    // flags go on the first and on the last emitted move.
    void cutList(const EntityList& list, double z, bool reversed, bool compStartFirst = false,
                 bool compEndLast = false);
    // The list descending from zs to ze in proportion to the length covered;
    // length is the list's contourPathLength.
    void rampList(const EntityList& list, double zs, double ze, double length, bool reversed);

    bool empty() const { return m_moves.empty(); }
    const ToolpathMove& back() const { return m_moves.back(); }
    const geom::Point& lastPosition() const { return m_last; }
    void record(const geom::Point& at, double z);
    Toolpath take() { return std::move(m_moves); }

private:
    void push(const ToolpathMove& move);
    void rampEntity(const geom::Entity& entity, double zs, double ze, double length,
                    double& covered, bool reversed);

    Toolpath m_moves;
    geom::Point m_last = geom::Point(0.0, 0.0, 0.0);
};

// Length along the path: lines in XY, arcs along the sweep, sampled curves
// by their 3D chords; other entities add nothing.
double contourPathLength(const EntityList& path);

// Travel start of the first entity and end of the last one.
geom::Point listStart(const EntityList& list);
geom::Point listEnd(const EntityList& list);

// Where a pass is entered (its lead-in, else its path) and left (its
// lead-out, else its path).
const EntityList& entryList(const ContourPass& pass);
const EntityList& exitList(const ContourPass& pass);

} // namespace cam
