#pragma once

#include <QByteArray>

#include <TopoDS_Shape.hxx>

namespace geom {

// The shape as OpenCASCADE BRep text (format 3, without normals), written in
// the C locale, as 8-bit bytes. The "checked" marks of shapes with
// sub-shapes are cleared first, so a shape writes the text it reads back as
// and a saved and reloaded body gives the same bytes. Triangles are included
// when `withTriangles` is set; fingerprints leave them out because the
// display re-meshes bodies at will.
QByteArray shapeToBrepBytes(const TopoDS_Shape& shape, bool withTriangles = true);

} // namespace geom
