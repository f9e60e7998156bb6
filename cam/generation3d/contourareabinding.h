#pragma once

#include <vector>

#include "cam/model/surfaceoperations.h"
#include "geometry/importedsolidbody.h"

namespace cam {

// The face at 0-based position `index` of a depth-first face exploration of
// the shape, each occurrence counted; a null face when there is none.
TopoDS_Face faceAtPosition(const TopoDS_Shape& shape, int index);

// Rebuilds the selected faces, the target compound and the other bodies of a
// contour-area operation from its saved references. Throws
// std::runtime_error with a user message; the caller clears or invalidates.
void rebindContourAreaGeometry(ContourAreaOperation& operation, const std::vector<ImportedSolidBody>& bodies);

// Appends each check shape that is not already among the other bodies (the
// same shape in the same place), as the generator does before it
// fingerprints its result.
void appendCheckBodies(ContourAreaOperation& operation, const std::vector<TopoDS_Shape>& checkShapes);

// Ends the generated result: it must be generated again.
void invalidateContourArea(ContourAreaOperation& operation);

// Removes one machining surface (and its reference); throws
// std::runtime_error with a user message.
void removeContourAreaSurface(ContourAreaOperation& operation, int surfaceIndex);

// Turns the cutting direction round: angle + 180 and the other milling side.
void reverseContourAreaDirection(ContourAreaOperation& operation);

} // namespace cam
