/*
 * Builds the text shown for a dimension and picks its height. A label stored on the dimension wins
 * over everything; otherwise the dimension type selects a pattern, and the values are printed with
 * the dimension's own decimal count.
 */
#include "canvas/dimensionlabels.h"

#include <cmath>

namespace canvas {

namespace {

// A negative decimal count is treated as 0.
QString number(double value, int decimals)
{
    // QString::number is locale-free: "." and no grouping.
    return QString::number(value, 'f', std::max(0, decimals));
}

} // namespace

QString dimensionLabelText(const geom::Dimension& d, bool preview)
{
    if (!d.label.empty())
        return QString::fromStdString(d.label);
    const int n = d.decimalPlaces;
    const QString diameter = QString(QChar(0x00D8));
    const QString degree = QString(QChar(0x00B0));
    switch (d.dimType) {
    case geom::Circular:
        // The value is a radius, so it is doubled for the diameter form: 12.5 with one decimal
        // gives Ø25.0 or R12.5.
        return d.displayAsDiameter ? QStringLiteral("%1%2").arg(diameter, number(2.0 * d.value, n))
                                   : QStringLiteral("%1%2").arg(QStringLiteral("R"), number(d.value, n));
    case geom::Angular:
        return QStringLiteral("%1") .arg(number(d.value, n)) + degree;
    case geom::PointCoordinates:
        // Absolute coordinates of p1 appear only outside preview, when the dimension is not
        // relative and both stored values are exactly zero.
        if (!preview && !d.hasRelativeCoordinates && d.secondaryValue == 0.0 && d.value == 0.0)
            return QStringLiteral("X:%1\nY:%2\nZ:%3").arg(number(d.p1.x, n), number(d.p1.y, n), number(d.p1.z, n));
        return QStringLiteral("X %1\nY %2").arg(number(d.value, n), number(d.secondaryValue, n));
    case geom::OrdinateX:
        return QStringLiteral("X %1").arg(number(d.value, n));
    case geom::OrdinateY:
        return QStringLiteral("Y %1").arg(number(d.value, n));
    case geom::SymmetricDiameter:
        // Unlike the circular case, the value is already the full diameter and is not doubled.
        return QStringLiteral("%1%2").arg(diameter, number(d.value, n));
    case geom::ChamferCallout: {
        // A chamfer distance of zero or less falls back to the general value.
        const double distance = d.chamferDistance > 0.0 ? d.chamferDistance : d.value;
        if (std::abs(d.chamferAngle - 45.0) <= 1e-6)
            return QStringLiteral("C%1").arg(number(distance, n));
        // The angle always gets one decimal, whatever decimalPlaces says: distance 2 at 30 degrees
        // with two decimals reads 2.00 x 30.0°.
        return QStringLiteral("%1 x %2").arg(number(distance, n), number(d.chamferAngle, 1)) + degree;
    }
    case geom::RadiusCallout:
        return QStringLiteral("R%1").arg(number(d.value, n));
    case geom::TurningOrdinate:
        return QStringLiteral("%1%2\nZ %3").arg(diameter, number(d.value, n), number(d.secondaryValue, n));
    default:
        return number(d.value, n);
    }
}

double dimensionLabelHeight(const geom::Dimension& dimension)
{
    // A zero or negative height counts as unset and gives 10.
    return dimension.textHeight > 0.0 ? dimension.textHeight : 10.0;
}

} // namespace canvas
