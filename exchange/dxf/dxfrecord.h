#pragma once

// One record of the ENTITIES section: its group-0 type and the pairs after
// it, held as views into the file's bytes and decoded only when asked.

#include <QString>

#include <cstdint>
#include <vector>

#include "exchange/dxf/dxfsyntax.h"
#include "geometry/geometry.h"

namespace geom::dxf {

// One group-code/value pair; the value is untrimmed, without its trailing
// carriage return.
struct Pair {
    int code = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The record types the conversion knows, looked up once per distinct type.
enum class Kind { Other, Viewport, Line, Point, Circle, Arc, LwPolyline, Ellipse, Spline, Text };

Kind kindOf(const QString& type);

class Record {
public:
    QString type;
    Kind kind = Kind::Other;
    std::vector<Pair> pairs;
    const Text* source = nullptr;

    bool has(int code) const;
    QString text(int code, const QString& fallback) const;
    // The first pair's value as a finite number of magnitude at most 1e12.
    double number(int code, double fallback) const;
    Point point(int code, bool required) const;

    // The same questions about one pair.
    QString valueOf(const Pair& pair) const;
    double numberOf(const Pair& pair) const;
    Span spanOf(const Pair& pair) const { return {qsizetype(pair.offset), qsizetype(pair.offset + pair.length)}; }

private:
    const Pair* first(int code) const;
};

// A number from the file: finite, at most 1e12 in magnitude; otherwise it
// throws the numeric-value message.
double parseNumber(const QString& value);

} // namespace geom::dxf
