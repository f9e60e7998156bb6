#pragma once

#include <TopoDS_Shape.hxx>

#include "services/mesh.h"

namespace cam {

// How far the part's mesh for the checks before posting may stray from its
// faces, mm.
constexpr double kPartMeshDeflection = 0.01;

// A copy of a shape to mesh on another thread: the mesher writes its
// triangles into the faces it is given, and the model's stay as they are.
TopoDS_Shape meshableCopy(const TopoDS_Shape& shape);

// The faces of `shape` triangulated to `deflection` (mm) on every face, the
// triangulations written into `shape`. Left to itself the mesher meshes a
// face to twice the largest tolerance of its edges, which on imported parts
// hides or invents nicks of a tenth of a millimetre. No index is built.
// Throws what the geometry kernel throws.
vortak::toolpath::Mesh3D triangulatedFaces(const TopoDS_Shape& shape, double deflection);

} // namespace cam
