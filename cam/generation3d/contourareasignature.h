#pragma once

#include <QString>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {

// The contour-area engine whose stored results are trusted: a result made by
// another engine is generated again.
constexpr int kContourAreaEngineVersion = 6;

// How this build makes the fingerprint below, stored beside it. Earlier
// builds stored none (0) and hashed the bodies otherwise, so a fingerprint of
// theirs cannot be checked against a body read back from their file; the
// project reader takes such a result as the file says and fingerprints it
// afresh (see refreshEarlierContourAreaSignatures in the document).
constexpr int kContourAreaSignatureFormat = 1;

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
// of the operation as it now stands with this tool: for a fingerprint of this
// build's format the one above only; for an earlier one also the
// exact-geometry or BRep-text one that earlier builds made. False for an
// empty signature; throws as contourAreaSignature does.
bool contourAreaSignatureMatches(const ContourAreaOperation& operation, const Tool& tool);

} // namespace cam
