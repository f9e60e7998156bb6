#pragma once

#include <QString>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {

// The contour-area engine whose stored results are trusted: a result made by
// another engine is generated again.
constexpr int kContourAreaEngineVersion = 6;

// Fingerprint of a contour-area result with everything it was made from:
// the tool record, the parameters and heights, the target, faces and other
// bodies, the toolpath and the machining boundary. 64 lowercase hex digits
// (SHA-256). The bodies are hashed as BRep text without their meshes, so
// displaying a body does not end its result. Throws std::runtime_error when
// a boundary element cannot be sampled.
QString contourAreaSignature(const ContourAreaOperation& operation, const Tool& tool);

} // namespace cam
