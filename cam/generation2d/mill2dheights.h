#pragma once

#include <array>

#include "cam/model/chainoperations.h"
#include "cam/model/operation.h"
#include "cam/model/tool.h"

namespace cam {

// The five heights of a 2.5D operation may be entered relative to the
// geometry's Z or to the top of stock. Every generator, the operation dialog
// and the G-code output resolve them through these functions, so that all of
// them see the same absolute planes. Failures throw std::runtime_error with
// the text for the user.

// Facing, contour, pocket, drill, taper contour, thread milling, engraving.
bool isMill2D(const Operation& op);
// Drill canned cycles have no feed plane.
bool usesFeedPlane(const Operation& op);

// The common Z of the operation's chains, else its drill holes or thread
// centres, else its picked geometry.
double chainReferenceZ(const Operation& op);

// Clearance, retract, feed plane, top of stock and depth, indexed by
// ZReferenceIndex.
using Mill2DHeights = std::array<double, 5>;

// The five heights as absolute Z (top of stock first, so the others may refer
// to it), without changing the operation; a non-2.5D operation's as stored.
Mill2DHeights resolvedMill2DHeights(const Operation& op);

// Rewrites the five height fields as resolvedMill2DHeights gives them. A
// non-2.5D operation is left alone.
void resolveMill2DZ(Operation& op);

// Throws unless the resolved planes are in a safe order and the cutter has a
// usable diameter. The second form checks the given heights instead of the
// operation's own.
void validateMill2DHeights(const Operation& op, const Tool& tool);
void validateMill2DHeights(const Operation& op, const Tool& tool, const Mill2DHeights& heights);

// Tool tip of a 2D chamfer: the tip's absolute Z, the XY distance from the
// chamfer's lower edge (on the chain) to the cutter axis, and the width.
struct ChamferDepth {
    double tipZ = 0.0;
    double edgeOffset = 0.0;
    double width = 0.0;
};

// Reads the resolved depth: call after resolveMill2DZ.
ChamferDepth calculateChamferDepth(const ContourOperation& op, const Tool& tool);

} // namespace cam
