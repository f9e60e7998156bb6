#pragma once

#include <QByteArray>

#include <cstddef>
#include <iosfwd>
#include <locale>
#include <string>

#include <TopoDS_Shape.hxx>

namespace geom {

// Puts one piece of written text into the string (as it is, unless a caller
// wants it escaped on the way).
using BrepTextAppend = void (*)(std::string& text, const char* piece, std::size_t size);

// Reading a shape back clears the "checked" mark of every shape that has
// sub-shapes, so clearing them before writing makes a shape write the text it
// reads back as: a saved and reloaded body gives the same bytes.
void clearBrepCheckedMarks(const TopoDS_Shape& shape);

// A locale that writes numbers as the C locale does, through a faster
// formatter: for streams that write shape text.
const std::locale& brepNumberLocale();

// How the numbers the modeller writes at 15 digits (the shapes' records:
// points, tolerances and parameter ranges; and the meshes) are written: as it
// does, which does not give every double back, or each with the fewest digits
// that do. Either text reads the same way; its geometry (curves and surfaces)
// is written exactly by the modeller itself. Placements stay at 15 digits.
enum class BrepDigits { Modeller, Exact };

// The shape as OpenCASCADE BRep text (format 3, without normals), written in
// the C locale into the stream, the marks left as they are: for readers of
// the text that need no copy of it, such as a fingerprint. With the
// modeller's digits the text is its own writer's byte for byte, its numbers
// formatted faster; the stream is left on a locale that writes numbers as the
// C locale does (exactly, with exact digits).
void writeBrepStream(const TopoDS_Shape& shape, std::ostream& stream, bool withTriangles,
                     BrepDigits digits = BrepDigits::Modeller);

// The same text straight into a string, the marks left as they are. Only
// reads the shape, so it may run on another thread while the shape is kept
// unchanged.
std::string writeBrepText(const TopoDS_Shape& shape, bool withTriangles, BrepTextAppend append = nullptr,
                          BrepDigits digits = BrepDigits::Modeller);

// The same text as 8-bit bytes, the marks cleared first. Triangles are
// included when `withTriangles` is set; fingerprints leave them out because
// the display re-meshes bodies at will.
QByteArray shapeToBrepBytes(const TopoDS_Shape& shape, bool withTriangles = true);

} // namespace geom
