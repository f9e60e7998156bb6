#pragma once

#include <vector>

#include <TopoDS_Face.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {
namespace flowline {

// Fuses picked planar faces that lie in one plane and face the same way, so a
// flat area picked in pieces is cut with continuous passes; other faces pass
// through. Each group sits where its first face was. Throws
// std::runtime_error with the user message on failure.
std::vector<TopoDS_Face> mergedPlanarSelections(const std::vector<TopoDS_Face>& faces);

// The corner radius the cutter compensation uses: the radius for a ball, the
// corner radius for a bull nose, 0 for a flat end mill. Throws
// std::runtime_error for a bull-nose type that is no bull-nose object.
double compensationCornerRadius(const Tool& tool);

// The picked faces: the list, or the single face when the list is empty.
std::vector<TopoDS_Face> pickedFaces(const FlowlineOperation& op);

} // namespace flowline
} // namespace cam
