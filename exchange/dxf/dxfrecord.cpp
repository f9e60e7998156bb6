/*
 * Answers questions about one record by scanning its pairs and decoding a value only when it is
 * asked for. Lookups by code go through first(), so of repeated codes the earliest pair wins. A
 * fallback stands in for an absent code only; a number that is present but malformed throws in
 * parseNumber.
 */
#include "exchange/dxf/dxfrecord.h"

#include <cmath>
#include <stdexcept>

namespace geom::dxf {

Kind kindOf(const QString& type)
{
    // Names match exactly and by case, so "line" gives Other.
    static const struct {
        const char* name;
        Kind kind;
    } table[] = {
        {"VIEWPORT", Kind::Viewport}, {"LINE", Kind::Line},
        {"POINT", Kind::Point},       {"CIRCLE", Kind::Circle},
        {"ARC", Kind::Arc},           {"LWPOLYLINE", Kind::LwPolyline},
        {"ELLIPSE", Kind::Ellipse},   {"SPLINE", Kind::Spline},
        {"TEXT", Kind::Text},
    };
    for (const auto& row : table) {
        if (type == QLatin1String(row.name))
            return row.kind;
    }
    return Kind::Other;
}

double parseNumber(const QString& value)
{
    // QString::toDouble is always the "C" locale whatever the process
    // locale, takes blanks around the number and refuses "1,5" and "0x10";
    // it does accept "inf" and "nan", which the range test then refuses.
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > 1e12)
        throw std::runtime_error("Invalid / excessive DXF numeric value.");
    return v;
}

const Pair* Record::first(int code) const
{
    for (const Pair& p : pairs) {
        if (p.code == code)
            return &p;
    }
    return nullptr;
}

bool Record::has(int code) const
{
    return first(code) != nullptr;
}

QString Record::valueOf(const Pair& pair) const
{
    return source->decode(spanOf(pair));
}

double Record::numberOf(const Pair& pair) const
{
    return parseNumber(valueOf(pair));
}

QString Record::text(int code, const QString& fallback) const
{
    const Pair* p = first(code);
    return p ? valueOf(*p) : fallback;
}

double Record::number(int code, double fallback) const
{
    const Pair* p = first(code);
    return p ? numberOf(*p) : fallback;
}

Point Record::point(int code, bool required) const
{
    // The axes of a point lie ten codes apart: code 10 takes x from 10, y from 20 and z from 30. Z
    // is never demanded and reads as 0 when absent, as x and y do when the point is optional.
    if (required && (!has(code) || !has(code + 10)))
        throw std::runtime_error("DXF entity is missing coordinates.");
    const double x = number(code, 0.0);
    const double y = number(code + 10, 0.0);
    const double z = number(code + 20, 0.0);
    return Point(x, y, z);
}

} // namespace geom::dxf
