#pragma once

#include <AIS_Shape.hxx>
#include <Message_ProgressRange.hxx>
#include <TopoDS_Shape.hxx>

// The one triangulation a solid body is shown with. Bodies are meshed once,
// at these values, and their presentations draw that mesh as it is: the
// view's own far finer curve sampling would mesh a body again, on the
// window's thread, for minutes on a large curved model.
namespace canvas {

constexpr double kDisplayAngularDeflection = 0.5;

// The display deflection of a body: 0.01 mm, or 0.0005 of its bounding-box
// diagonal when that is larger.
double displayDeflection(const TopoDS_Shape& shape);

// True when every face carries a triangulation, whatever its deflection.
bool hasDisplayMesh(const TopoDS_Shape& shape);

// Meshes the shape at displayDeflection and kDisplayAngularDeflection, its
// faces in parallel; a cancel through the range stops it part way.
void meshForDisplay(const TopoDS_Shape& shape, const Message_ProgressRange& range = Message_ProgressRange());

// Meshes a shape that carries no mesh yet, on the calling thread. A shape
// the mesher refuses is logged and left as it is. True when it carries one.
bool ensureDisplayMesh(const TopoDS_Shape& shape);

// The presentation draws its shape's mesh as it is: its own meshing is
// turned off when the shape carries one, and left on when it does not.
void useDisplayMesh(const opencascade::handle<AIS_Shape>& presentation);

} // namespace canvas
