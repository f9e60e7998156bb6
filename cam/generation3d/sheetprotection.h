#pragma once

#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "geometry/importedsolidbody.h"

namespace cam {

// Cavity and rest milling treat picked sheet bodies (a body that is one face)
// as protected: the volume below each sheet joins the part they must not cut.
// Only the face references are saved; the faces are resolved from the bodies.

// True for cavity mill and rest mill.
bool usesSheetProtection(const Operation& operation);

// Takes the protected sheets from the selected face references: every
// reference (solid, 0) whose body is a single face. Unusable references are
// skipped. Changing the sheet references ends the toolpath. Other types are
// left alone.
void captureRoughingSheets(Operation& operation, const std::vector<ImportedSolidBody>& bodies);

// Re-checks the stored sheet references against the bodies and refills the
// sheet faces; throws std::runtime_error with a user message, leaving the
// operation unchanged, when a sheet is missing or changed.
void rebindRoughingSheets(Operation& operation, const std::vector<ImportedSolidBody>& bodies);

// The part fused with a prism below every sheet, reaching at least 1 mm
// below bottomZ; the part itself when there are no sheets. Throws
// std::runtime_error with a user message.
TopoDS_Shape buildSheetProtectedPart(const TopoDS_Shape& part, const std::vector<TopoDS_Face>& sheets,
                                     double bottomZ);

} // namespace cam
