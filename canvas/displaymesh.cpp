#include "canvas/displaymesh.h"

#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Precision.hxx>

namespace canvas {

double displayDeflection(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box, Standard_False);
    if (box.IsVoid())
        return 0.01;
    const double diagonal = std::sqrt(box.SquareExtent());
    return std::isfinite(diagonal) ? std::max(0.01, 0.0005 * diagonal) : 0.01;
}

bool hasDisplayMesh(const TopoDS_Shape& shape)
{
    return !shape.IsNull() && BRepTools::Triangulation(shape, Precision::Infinite());
}

void meshForDisplay(const TopoDS_Shape& shape, const Message_ProgressRange& range)
{
    IMeshTools_Parameters parameters;
    parameters.Deflection = displayDeflection(shape);
    parameters.Angle = kDisplayAngularDeflection;
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_True;
    BRepMesh_IncrementalMesh(shape, parameters, range);
}

} // namespace canvas
