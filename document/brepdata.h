#pragma once

#include <QByteArray>
#include <QString>

#include <TopoDS_Shape.hxx>

#include <iosfwd>

namespace core {

// The shape as OpenCASCADE BRep text (format 3, with triangulation, without
// normals), written in the C locale.
QString shapeToBrepText(const TopoDS_Shape& shape);

// The same text written to a stream, so a large shape never has to be held
// as one string; triangulation only when asked, so a display mesh cannot
// change what is written.
void writeBrepText(const TopoDS_Shape& shape, std::ostream& stream, bool withTriangulation);

// Reads BRep text (UTF-8); a null shape when it does not read. Catches
// OpenCASCADE failures and standard exceptions.
TopoDS_Shape shapeFromBrepText(const QByteArray& text);

} // namespace core
