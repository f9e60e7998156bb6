#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "cam/model/operation.h"
#include "cam/model/toolpath.h"

namespace canvas {

// The moves a backplot plays: every operation's toolpath in list order,
// operations without moves skipped. The first move of each operation after
// the first one that contributed is a copy marked rapid, so the link from
// one operation to the next plays as a rapid. The player and the canvas both
// build their lists here, so their move indices agree.
struct BackplotMoves {
    std::vector<cam::ToolpathMove> moves;
    // One entry per move: the index of its operation in the given list.
    std::vector<std::size_t> operations;
};

BackplotMoves buildBackplotMoves(const std::vector<std::shared_ptr<cam::Operation>>& operations);

// The signed sweep of an arc move from `from` about the arc's centre in XY:
// [0, 2pi) counter-clockwise, (-2pi, 0] clockwise, a full turn when start and
// end meet in XY.
double arcSweep(const cam::MovePoint& from, const cam::ToolpathMove& arc);

// The point t (0 to 1) of the way along `move` from `from`: straight moves
// in a line, arcs along their circle on the start's radius with Z linear.
cam::MovePoint pointAlongMove(const cam::MovePoint& from, const cam::ToolpathMove& move, double t);

} // namespace canvas
