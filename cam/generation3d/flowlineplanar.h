#pragma once

#include <vector>

#include <TopoDS_Face.hxx>

#include "cam/model/surfaceoperations.h"

namespace cam {
namespace flowline {

// Fuses picked planar faces that lie in one plane and face the same way, so a
// flat area picked in pieces is cut with continuous passes; other faces pass
// through. Each group sits where its first face was. Throws
// std::runtime_error with the user message on failure.
std::vector<TopoDS_Face> mergedPlanarSelections(const std::vector<TopoDS_Face>& faces);

// The picked faces: the list, or the single face when the list is empty.
std::vector<TopoDS_Face> pickedFaces(const FlowlineOperation& op);

} // namespace flowline
} // namespace cam
