/*
 * Gives shapes the triangulation they are shown with and ties presentations to it. The tolerance
 * comes from the bounding box, and the mesh is stored in the shape's own faces, so copies sharing
 * those faces carry it too. useDisplayMesh looks for the mesh at the moment it is called, so
 * meshing has to come first.
 */
#include "canvas/displaymesh.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Precision.hxx>
#include <Prs3d_Drawer.hxx>
#include <Standard_Failure.hxx>

#include "services/logger.h"

namespace canvas {

double displayDeflection(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    // False keeps an existing triangulation out of the box, which is then computed from the
    // geometry.
    BRepBndLib::Add(shape, box, Standard_False);
    if (box.IsVoid())
        return 0.01;
    const double diagonal = std::sqrt(box.SquareExtent());
    // A diagonal of 100 gives 0.05; below 20 the floor of 0.01 applies.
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
    // The deflection is an absolute length, not a fraction of edge size.
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_True;
    BRepMesh_IncrementalMesh(shape, parameters, range);
}

bool ensureDisplayMesh(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return false;
    if (hasDisplayMesh(shape))
        return true;
    try {
        meshForDisplay(shape);
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().warning(std::string("Body display mesh failed: ") +
                                                 (e.GetMessageString() ? e.GetMessageString() : ""));
    }
    // Asks the shape again, as the mesher can leave a face bare without throwing.
    return hasDisplayMesh(shape);
}

void useDisplayMesh(const opencascade::handle<AIS_Shape>& presentation)
{
    if (presentation.IsNull())
        return;
    presentation->Attributes()->SetAutoTriangulation(!hasDisplayMesh(presentation->Shape()));
}

} // namespace canvas
