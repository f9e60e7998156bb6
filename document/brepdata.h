#pragma once

#include <QByteArray>
#include <QString>

#include <string>

#include <TopoDS_Shape.hxx>

namespace core {

// The shape as OpenCASCADE BRep text (format 3, with triangulation, without
// normals), written in the C locale.
QString shapeToBrepText(const TopoDS_Shape& shape);
// The same text as bytes, written straight into the string.
std::string shapeToBrepBytes(const TopoDS_Shape& shape);

// Reads BRep text (UTF-8); a null shape when it does not read. Catches
// OpenCASCADE failures and standard exceptions.
TopoDS_Shape shapeFromBrepText(const QByteArray& text);

} // namespace core
