#pragma once

#include <vector>

#include <TopoDS_Compound.hxx>

#include "cam/model/toolpath.h"

namespace canvas {

// A toolpath as display edges: feed and rapid moves apart.
struct ToolpathEdges {
    TopoDS_Compound feed;
    TopoDS_Compound rapid;
    int feedEdges = 0;
    int rapidEdges = 0;
};

// Straight moves become segments; arcs become a circular arc when planar, ten
// chords when helical, 40 when they sweep (nearly) a full turn, a circle when
// they end where they start. Moves with non-finite coordinates and edges OCCT
// cannot make are left out. Needs no display.
ToolpathEdges buildToolpathEdges(const std::vector<cam::ToolpathMove>& moves);

} // namespace canvas
