#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <future>
#include <string>

#include <TopoDS_Shape.hxx>

#include "geometry/breptext.h"

namespace core {

// The shape as OpenCASCADE BRep text (format 3, with triangulation, without
// normals), written in the C locale, with every number exact: the shape read
// back is the shape written, so a reopened project regenerates the same
// toolpaths.
QString shapeToBrepText(const TopoDS_Shape& shape);
// The same text as bytes, written straight into the string.
std::string shapeToBrepBytes(const TopoDS_Shape& shape);
// The same, written on a thread of its own: for a large solid the longest
// part of saving a project, which can go on meanwhile. The shape is made
// ready here, on the calling thread; it must not change until the text has
// been taken. Failures come with the text.
// `append` puts each piece of the text into the string (as it is, unless a
// caller wants it escaped on the way).
using BrepTextAppend = geom::BrepTextAppend;
std::future<std::string> shapeToBrepBytesAsync(const TopoDS_Shape& shape, BrepTextAppend append = nullptr);

// Reads BRep text (UTF-8); a null shape when it does not read. Catches
// OpenCASCADE failures and standard exceptions.
TopoDS_Shape shapeFromBrepText(const QByteArray& text);

} // namespace core
