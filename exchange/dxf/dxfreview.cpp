/*
 * Prepares what the user reads before an import is added: the bounding box, the summary text and
 * the preview line. The box grows point by point as each entity is visited, with the points chosen
 * by entity type; the preview line then turns a box and a multiplier into spans. The import itself
 * is only read.
 */
#include "exchange/dxf/drawingexchange.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace geom {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Relies on a fresh box being inverted, with lower above upper, so that the first point sets both
// corners.
void widen(DxfExtents& box, const Point& p)
{
    box.lower = Point(std::min(box.lower.x, p.x), std::min(box.lower.y, p.y), std::min(box.lower.z, p.z));
    box.upper = Point(std::max(box.upper.x, p.x), std::max(box.upper.y, p.y), std::max(box.upper.z, p.z));
}

void widenByArc(DxfExtents& box, const Arc& arc)
{
    // Takes 129 points so that both ends are included. An extreme between two samples is missed by
    // a little.
    for (int i = 0; i <= 128; ++i)
        widen(box, arc.pointAt(i / 128.0));
}

} // namespace

DxfExtents dxfImportExtents(const DxfImport& import)
{
    DxfExtents box;
    for (const Entity& entity : import.entities)
        std::visit(
            [&box](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, Point>) {
                    widen(box, e);
                } else if constexpr (std::is_same_v<T, Line>) {
                    widen(box, e.start);
                    widen(box, e.end);
                } else if constexpr (std::is_same_v<T, Circle>) {
                    // A circle is sampled as an arc of one full turn in its own normal and X
                    // direction, so a tilted circle gets the extents of its tilted plane.
                    widenByArc(box, Arc(e.center, e.radius, 0.0, kTwoPi, true, e.normal, e.xDir));
                } else if constexpr (std::is_same_v<T, Arc>) {
                    widenByArc(box, e);
                } else if constexpr (std::is_same_v<T, Dimension>) {
                    widen(box, e.textPosition);
                } else if constexpr (std::is_same_v<T, Spline>) {
                    // With positive weights a spline stays within the hull of its control points,
                    // so this box may be too large but does not cut the curve.
                    for (const Point& p : e.controlPoints)
                        widen(box, p);
                } else {
                    // Any type not named above lands here and must offer samplePoints to compile.
                    for (const Point& p : e.samplePoints(128))
                        widen(box, p);
                }
            },
            entity);
    return box;
}

QString dxfReviewSummary(const DxfImport& import, const QString& fileName)
{
    // Each record is listed once: under what comes in, or under what does not.
    const QString count = import.entities.size() == 1
                              ? QStringLiteral("%1\n%2 supported drawing entity. Nothing has been added yet.\n")
                              : QStringLiteral("%1\n%2 supported drawing entities. Nothing has been added yet.\n");
    QString text = count.arg(fileName).arg(import.entities.size());
    for (auto it = import.importedByType.cbegin(); it != import.importedByType.cend(); ++it)
        text += QStringLiteral("%1: %2\n").arg(it.key()).arg(it.value());
    if (!import.notImported.isEmpty()) {
        text += QStringLiteral("\nNOT IMPORTED:\n");
        for (auto it = import.notImported.cbegin(); it != import.notImported.cend(); ++it)
            text += QStringLiteral("%1: %2\n").arg(it.key()).arg(it.value());
    }
    // The text already ends in a line break, so this one leaves a blank line before the notes.
    return text + QLatin1Char('\n') + QStringList(import.notes).join(QLatin1Char('\n'));
}

QString dxfPreviewLine(const DxfExtents& extents, double multiplier)
{
    // A drawing without entities has no spans rather than -2e100 ones.
    const bool empty = extents.empty();
    const auto span = [&](double lower, double upper) {
        // A lower of 10 and an upper of 35 with multiplier 25.4 show as 635.
        return QString::number(empty ? 0.0 : (upper - lower) * multiplier, 'g', 9);
    };
    return QStringLiteral("Coordinate multiplier: %1. Approximate XYZ spans: %2 x %3 x %4 mm (curves sampled; "
                          "spline control hull; text glyphs excluded). Existing drawings will not be scaled. Only "
                          "imported entities will be selected. Verify dimensions against the PDF.")
        .arg(QString::number(multiplier, 'g', 12), span(extents.lower.x, extents.upper.x),
             span(extents.lower.y, extents.upper.y), span(extents.lower.z, extents.upper.z));
}

} // namespace geom
