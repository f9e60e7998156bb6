#pragma once

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <vector>

#include "tools/sketch/lettering/strokefont.h"

namespace lettering {

// Lays a line of text out as one painter path in the 2D coordinates of the
// drawing plane (millimetres, y up). No state, no GUI; failures come back as
// a text for the user, never as an exception. GUI thread only.

enum class Layout : int {
    Horizontal = 0,
    Vertical = 1,
    Chain = 2,
    Arc = 3,
};

struct Settings {
    QString text = QStringLiteral("PART-001");
    // True: the built-in stroke font or a CXF font; false: the outline font.
    bool singleLine = true;
    StrokeStyle strokeStyle = StrokeStyle::Classic;
    // Empty selects the built-in stroke font.
    QString cxfFont;
    QFont outlineFont;
    Layout layout = Layout::Horizontal;
    double height = 5.0;     // cap height, mm
    double spacing = 1.0;    // extra gap between glyphs, mm
    double rotation = 0.0;   // degrees; along a chain, relative to its tangent
    double arcRadius = 25.0; // mm
    double chainStart = 0.0; // mm along the chain
    // Bottom of the arc, or the right-hand side of the chain.
    bool otherSide = false;
    bool reverseChain = false;
    // Left end of the baseline, top of the column, or the arc's centre.
    QPointF basePoint = QPointF(0.0, 0.0);
    QPolygonF chain;
};

struct Result {
    QPainterPath path;
    // Empty on success.
    QString error;
};

Result generate(const Settings& s);

// Sum of the distances between neighbouring points.
double chainLength(const QPolygonF& chain);

// The polyline at index, grown at both ends by the polylines that continue it
// without a branch (ends within tolerance); it runs in the picked polyline's
// direction. Empty for a bad index or a polyline of fewer than 2 points.
QPolygonF connectedChain(const std::vector<QPolygonF>& polylines, int index, double tolerance);

} // namespace lettering
