#pragma once

#include <cstddef>
#include <vector>

#include <Poly_Triangulation.hxx>
#include <gp_Pnt.hxx>

#include "cam/model/toolpath.h"

namespace canvas {

// The quick-verify trail as a flat triangle list (every three points one
// triangle): a band as wide as the cutter along each feed move and the
// cutter's disc at every sample, flat at the samples' heights.
struct QuickVerifyTrail {
    std::vector<gp_Pnt> points;
    // One entry per move: the points generated up to and including it;
    // entry 0 is 0 (the start disc counts with move 1).
    std::vector<int> counts;
    // True when the cap stopped the trail; moves after `lastCoveredMove`
    // then add nothing.
    bool capped = false;
    int lastCoveredMove = 0;
    // The first move of every display chunk, ascending, from 1.
    std::vector<int> chunkStarts;
};

// Long programs would need gigabytes of trail: beyond this many points the
// rest of the program gets none (about 51,000 straight feed samples).
constexpr std::size_t kQuickVerifyPointCap = 4000000;
// A chunk closes after this many moves or once it holds this many points,
// so one rebuild stays small.
constexpr int kQuickVerifyChunkMoves = 256;
constexpr int kQuickVerifyChunkPoints = 60000;

// `moveOperations` names each move's operation (0 when the list is short);
// `operationRadii` gives each operation's cutter radius (5 when missing).
QuickVerifyTrail buildQuickVerifyTrail(const std::vector<cam::ToolpathMove>& moves,
                                       const std::vector<std::size_t>& moveOperations,
                                       const std::vector<double>& operationRadii,
                                       std::size_t pointCap = kQuickVerifyPointCap);

// The chunk that holds move k (k >= 1), -1 when none does.
int quickVerifyChunkOf(const QuickVerifyTrail& trail, int move);

// Points [first, last) as triangles, nodes numbered from 1; null when fewer
// than three or out of range.
opencascade::handle<Poly_Triangulation> trailTriangulation(const std::vector<gp_Pnt>& points, int first, int last);

} // namespace canvas
