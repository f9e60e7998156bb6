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
// (SHA-256). The bodies are hashed by their geometry as a reload keeps it
// (geom::shapeContentText, settled), so the worker's private copies and a
// saved and reopened body hash as the document's bodies do, and without their
// meshes, so displaying a body does not end its result. Throws
// std::runtime_error when a boundary element cannot be sampled.
QString contourAreaSignature(const ContourAreaOperation& operation, const Tool& tool);

// Whether the operation's stored areaGeneratedSignature is the fingerprint
// of the operation as it now stands with this tool: the one above, or the
// exact-geometry or BRep-text one of results saved by earlier builds. False
// for an empty signature; throws as contourAreaSignature does.
bool contourAreaSignatureMatches(const ContourAreaOperation& operation, const Tool& tool);

} // namespace cam
