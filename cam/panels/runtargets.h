#pragma once

#include <vector>

#include <QString>

#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "cam/model/workpiecemanager.h"
#include "geometry/importedsolidbody.h"

namespace cam {

// Gives a face operation of a Toolpaths panel run the bodies it machines:
// a cavity or rest mill without a target the workpiece part, every one the
// body it names, and one on the whole part (Full Solid) the bodies of the
// part rule (cam::modelPartSolids) as they are now; a contour area's
// surfaces are resolved. Returns why it cannot be generated (a deleted body
// it machines, a Full Solid with no body left), empty otherwise; the
// protection sheets' and the contour area's rebinding throw as they do.
QString prepareRunTarget(Operation& op, const std::vector<ImportedSolidBody>& bodies,
                         const WorkpieceManager& workpiece, const TopoDS_Shape& importedShape);

} // namespace cam
