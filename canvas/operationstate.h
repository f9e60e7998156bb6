#pragma once

#include <memory>
#include <vector>

#include "cam/model/operation.h"
#include "geometry/chain.h"
#include "geometry/geometry.h"

namespace canvas {

// What a move of the drawing changes in one operation: kept on both sides of
// one undo command so that undo and redo carry the machining along.
struct OperationState {
    std::weak_ptr<cam::Operation> operation;
    std::vector<geom::Entity> geometry;
    std::vector<geom::GeometryChain> chains;
    std::vector<cam::ToolpathMove> toolpath;
    std::vector<geom::Point> holes;
    geom::Point center{0.0, 0.0, 0.0};
    bool isDirty = true;
};

OperationState captureOperation(const std::shared_ptr<cam::Operation>& op);
// Writes the state back into its operation; gone operations are skipped.
void writeOperation(const OperationState& state);
// Moves geometry, chains, toolpath ends and arc centres, holes and the thread
// centre by the vector and marks the state dirty.
void translateOperation(OperationState& state, double dx, double dy, double dz);

} // namespace canvas
