/*
 * Builds DXF bytes in memory by nesting small helpers: code/value pairs form records, records form
 * sections, and sections followed by EOF form a file. Everything is plain concatenation with no
 * checks, so tests can also pass wrong values and broken orders through the same helpers. Another
 * helper runs the reader on such bytes and turns its exception into a string that can be compared.
 */
#pragma once

// Small DXF files built in the test, pair by pair.

#include <QByteArray>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "exchange/dxf/drawingexchange.h"

namespace dxftest {

using Groups = std::vector<std::pair<int, QByteArray>>;

// Each pair becomes two lines ending in LF, so {0, "EOF"} gives "0\nEOF\n". A value that contains
// a line break would shift every later code and value.
inline QByteArray pairs(const Groups& groups)
{
    QByteArray out;
    for (const auto& [code, value] : groups)
        out += QByteArray::number(code) + '\n' + value + '\n';
    return out;
}

inline QByteArray record(const QByteArray& type, const Groups& groups = {})
{
    // Code 0 starts a record, so the type has to precede its other groups.
    return pairs({{0, type}}) + pairs(groups);
}

inline QByteArray section(const QByteArray& name, const QByteArray& body)
{
    return pairs({{0, "SECTION"}, {2, name}}) + body + pairs({{0, "ENDSEC"}});
}

// A header variable: 9/name followed by its value pair.
inline QByteArray variable(const QByteArray& name, int code, const QByteArray& value)
{
    return pairs({{9, name}, {code, value}});
}

inline QByteArray dxfFile(const QByteArray& entities, const QByteArray& header = {})
{
    QByteArray out;
    // Without header bytes the whole HEADER section is left out, which gives tests a file that
    // declares neither version nor units.
    if (!header.isEmpty())
        out += section("HEADER", header);
    return out + section("ENTITIES", entities) + pairs({{0, "EOF"}});
}

// Seventeen significant digits let a double survive the trip through text unchanged, so tests can
// compare coordinates closely.
inline QByteArray line(double x1, double y1, double x2, double y2, const QByteArray& layer = "0")
{
    return record("LINE", {{8, layer},
                           {10, QByteArray::number(x1, 'g', 17)},
                           {20, QByteArray::number(y1, 'g', 17)},
                           {30, "0"},
                           {11, QByteArray::number(x2, 'g', 17)},
                           {21, QByteArray::number(y2, 'g', 17)},
                           {31, "0"}});
}

inline QByteArray circle(double cx, double cy, double radius, const QByteArray& layer = "0")
{
    return record("CIRCLE", {{8, layer},
                             {10, QByteArray::number(cx, 'g', 17)},
                             {20, QByteArray::number(cy, 'g', 17)},
                             {30, "0"},
                             {40, QByteArray::number(radius, 'g', 17)}});
}

inline QByteArray text(double x, double y, double height, const QByteArray& value, const QByteArray& layer = "0")
{
    return record("TEXT", {{8, layer},
                           {10, QByteArray::number(x, 'g', 17)},
                           {20, QByteArray::number(y, 'g', 17)},
                           {30, "0"},
                           {40, QByteArray::number(height, 'g', 17)},
                           {1, value}});
}

// $INSUNITS as the header of a file.
inline QByteArray units(int code)
{
    return variable("$INSUNITS", 70, QByteArray::number(code));
}

// A file with one line, for tests of everything around it.
inline QByteArray oneLine()
{
    return dxfFile(line(0, 0, 10, 0));
}

// The message readDxf throws, or "" when it reads the file.
inline std::string readError(const QByteArray& bytes)
{
    // Only std::runtime_error becomes a message; an exception of another type leaves the helper
    // and fails the calling test.
    try {
        geom::readDxf(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

} // namespace dxftest
