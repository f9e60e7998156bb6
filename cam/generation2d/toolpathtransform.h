#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <QString>

#include "cam/model/chainoperations.h"
#include "cam/model/operation.h"
#include "cam/model/surfaceoperations.h"

namespace cam {
namespace transform {

// A Toolpath Transform repeats finished toolpaths of other operations as
// translated, rotated, patterned or mirrored copies. Each copy is a clone of
// its source with moved moves and holes, so that posts and simulation treat it
// like an operation of the source's type.

// Rebuilds the copies from the sources found by id in `ops` (document order).
// Throws std::runtime_error with the text for the user; the transform then
// stays dirty and holds no copies.
void generate(TransformOperation& t, const std::vector<std::shared_ptr<Operation>>& ops);

// True while the transform is generated and every source is unchanged since.
bool sourcesCurrent(const TransformOperation& t, const std::vector<std::shared_ptr<Operation>>& ops);
bool sourcesCurrentRecursive(const TransformOperation& t,
                             const std::vector<std::shared_ptr<Operation>>& ops,
                             std::set<QString>& visiting);

// Facing, contour, pocket, drill, taper contour, thread milling, engraving.
bool supportedSourceType(OperationType type);

// Fingerprint of everything of an operation that reaches the program: name,
// tool, flags, heights, moves, a transform's copies and the type's own
// parameters.
std::uint64_t pathHash(const Operation& op);

// The drill hole order of DrillGenerator::sortHoles, method 0 by straight
// XY distance.
std::vector<geom::Point> orderedDrillHoles(std::vector<geom::Point> holes, HoleSortMethod method);

bool finitePoint(const geom::Point& p);

} // namespace transform
} // namespace cam
