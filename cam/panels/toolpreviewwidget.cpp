/*
 * Draws a stylised cutter 240 px high, from scratch at each paint. setTool keeps a shared pointer
 * and asks for a repaint; paintEvent reads the tool through it, builds shank, body and cutting
 * outlines by tool type, fills them in that order and draws flute or thread lines on top. Heights
 * are measured from the cutter's bottom and widths from the centre line. Angles and the flute
 * count are clamped before they shape anything.
 */
#include "cam/panels/toolpreviewwidget.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTotalHeight = 240.0;
constexpr double kCuttingLength = 100.0;
// More lines than this are closer than a pixel; a damaged file's flute
// count must not stall the paint.
constexpr int kMaxLines = 200;

// Four stops shade a shape from left to right. In object bounding mode 0 and 1 are the edges of
// the shape being filled, so one gradient fits a 30 px shank and a 50 px one alike.
QLinearGradient across(const char* c0, const char* c1, const char* c2, const char* c3)
{
    QLinearGradient gradient(0.0, 0.0, 1.0, 0.0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, QColor(c0));
    gradient.setColorAt(0.3, QColor(c1));
    gradient.setColorAt(0.7, QColor(c2));
    gradient.setColorAt(1.0, QColor(c3));
    return gradient;
}

// Half-angle tangent of an angle held away from 0 and 180 degrees, where the
// shapes would run off to infinity.
double halfTan(double degrees)
{
    // Clamping alone would let a NaN through, so a non-finite angle becomes 90 first. 118 gives
    // tan(59°), about 1.664; 0 counts as 1 degree, so callers can divide by the result.
    const double held = std::clamp(std::isfinite(degrees) ? degrees : 90.0, 1.0, 179.0);
    return std::tan(held / 2.0 * kPi / 180.0);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

} // namespace

ToolPreviewWidget::ToolPreviewWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(150, 300);
}

void ToolPreviewWidget::setTool(std::shared_ptr<Tool> tool)
{
    shown = std::move(tool);
    update();
}

void ToolPreviewWidget::paintEvent(QPaintEvent*)
{
    if (!shown)
        return;
    const Tool& tool = *shown;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0.0, 0.0, 0.0, height());
    background.setColorAt(0.0, QColor("#d2d6df"));
    background.setColorAt(1.0, QColor("#aeb4c0"));
    painter.fillRect(rect(), background);

    const QLinearGradient shankFill = across("#2a2a2a", "#7a7a7a", "#4a4a4a", "#1a1a1a");
    const QLinearGradient bodyFill = across("#4b5563", "#9ca3af", "#6b7280", "#374151");
    const QLinearGradient cuttingFill = across("#99720b", "#fde047", "#eab308", "#713f12");

    const double cx = width() / 2.0;
    // Centres the cutter with at least 20 px above it. At the minimum height of 300, top is 30,
    // bottom 270 and fluteTop 170.
    const double top = std::max(20.0, (height() - kTotalHeight) / 2.0);
    const double bottom = top + kTotalHeight;
    const double fluteTop = bottom - kCuttingLength;

    QPainterPath shank;
    QPainterPath body;
    QPainterPath cutting;
    // The ball and bull nose outlines are made of two overlapping subpaths; the default odd-even
    // rule would leave the overlap unfilled.
    body.setFillRule(Qt::WindingFill);
    cutting.setFillRule(Qt::WindingFill);

    const ToolType type = tool.type;
    switch (type) {
    case ToolType::EndMill:
        shank.addRect(cx - 25, top, 50, 140);
        cutting.addRect(cx - 25, fluteTop, 50, 100);
        break;
    case ToolType::BallMill:
        shank.addRect(cx - 25, top, 50, 140);
        cutting.addRect(cx - 25, fluteTop, 50, 75);
        cutting.addEllipse(QRectF(cx - 25, bottom - 50, 50, 50));
        break;
    case ToolType::BullNoseMill: {
        const auto* bull = dynamic_cast<const BullNoseMill*>(&tool);
        const double corner = bull ? bull->cornerRadius : 1.0;
        // The corner as a share of the diameter, up to 0.5, where the end is a half circle. A
        // corner of 1 on a diameter of 10 gives 0.1, so r is 5 px. A diameter near zero and a NaN
        // ratio both fall back to 0.1.
        const double ratio = tool.diameter <= 0.001 ? 0.1 : std::clamp(corner / tool.diameter, 0.01, 0.5);
        const double r = 50.0 * (std::isfinite(ratio) ? ratio : 0.1);
        shank.addRect(cx - 25, top, 50, 140);
        cutting.addRect(cx - 25, fluteTop, 50, 100 - r);
        cutting.addRoundedRect(QRectF(cx - 25, bottom - 2 * r, 50, 2 * r), r, r);
        break;
    }
    case ToolType::FaceMill:
        shank.addRect(cx - 20, top, 40, 200);
        body.addRect(cx - 70, bottom - 40, 140, 25);
        cutting = polygon({{cx - 70, bottom - 15}, {cx + 70, bottom - 15}, {cx + 55, bottom}, {cx - 55, bottom}});
        break;
    case ToolType::Drill:
    case ToolType::SpotDrill: {
        const auto* drill = dynamic_cast<const Drill*>(&tool);
        // p is the height of the point: half the 50 px width over the half-angle tangent. At 118
        // degrees it is about 15, so g, with 15 px of straight edge added, is about 30 and the
        // body takes the other 70. The cap at 100 keeps the body's height from going negative.
        const double p = 25.0 / halfTan(drill ? drill->tipAngle : 118.0);
        const double g = std::min(100.0, p + 15.0);
        shank.addRect(cx - 25, top, 50, 140);
        body.addRect(cx - 25, fluteTop, 50, 100 - g);
        cutting = polygon({{cx - 25, bottom - g},
                           {cx + 25, bottom - g},
                           {cx + 25, bottom - p},
                           {cx, bottom},
                           {cx - 25, bottom - p}});
        break;
    }
    case ToolType::EngravingTool:
    case ToolType::ChamferMill: {
        const auto* engraver = dynamic_cast<const EngravingTool*>(&tool);
        const auto* chamfer = dynamic_cast<const ChamferMill*>(&tool);
        double angle = type == ToolType::EngravingTool ? 45.0 : 90.0;
        if (engraver)
            angle = engraver->includedAngle;
        else if (chamfer)
            angle = chamfer->includedAngle;
        double t = 4.0;
        if (chamfer && chamfer->tipDiameter > 0.0 && chamfer->diameter > 0.0)
            t = std::max(2.0, 40.0 * chamfer->tipDiameter / chamfer->diameter);
        const double tangent = halfTan(angle);
        // c is the height of the cone from the 40 px shank down to the tip width t, and e its gold
        // lower part. At 45 degrees with t = 4, c is about 43.5, e is 30 and w about 28.9. At 90
        // degrees c and e are both 18, w is 40 and the body has no height left.
        const double c = std::min(100.0, ((40.0 - t) / 2.0) / tangent);
        const double e = std::min(30.0, c);
        const double w = 2.0 * e * tangent + t;
        shank.addRect(cx - 20, top, 40, 240 - c);
        body = polygon({{cx - 20, bottom - c}, {cx + 20, bottom - c}, {cx + w / 2, bottom - e}, {cx - w / 2, bottom - e}});
        cutting = polygon({{cx - w / 2, bottom - e}, {cx + w / 2, bottom - e}, {cx + t / 2, bottom}, {cx - t / 2, bottom}});
        break;
    }
    case ToolType::Tap:
    case ToolType::ThreadMill:
        shank.addRect(cx - 25, top, 50, 140);
        cutting = polygon({{cx - 21.25, fluteTop},
                           {cx + 21.25, fluteTop},
                           {cx + 21.25, bottom - 8.5},
                           {cx + 8.5, bottom},
                           {cx - 8.5, bottom},
                           {cx - 21.25, bottom - 8.5}});
        break;
    case ToolType::SlotMill: {
        const auto* slot = dynamic_cast<const SlotMill*>(&tool);
        // Two pixels per unit of cutter width, at least 5 so that a thin disc stays visible: a
        // width of 4 gives 8 px under a 232 px shank.
        const double d = slot ? std::max(5.0, 2.0 * slot->cutterWidth) : 20.0;
        shank.addRect(cx - 15, top, 30, 240 - d);
        cutting.addRect(cx - 60, bottom - d, 120, d);
        break;
    }
    default:
        shank.addRect(cx - 25, top, 50, 140);
        break;
    }

    painter.setPen(Qt::NoPen);
    const std::pair<QPainterPath*, const QLinearGradient*> fills[] = {
        {&shank, &shankFill}, {&body, &bodyFill}, {&cutting, &cuttingFill}};
    for (const auto& [path, fill] : fills) {
        if (path->isEmpty())
            continue;
        painter.setBrush(*fill);
        painter.drawPath(path->simplified());
    }

    painter.setPen(QPen(QColor(0, 0, 0, 100), 1.0));
    painter.setBrush(Qt::NoBrush);
    // n flutes give n - 1 lines that split the width evenly, and the lower limit of 2 leaves one
    // line for a count of 0 or 1. Four flutes on a 50 px cutter put lines at cx - 12.5, cx and cx
    // + 12.5.
    const int n = std::clamp(tool.flutes, 2, kMaxLines);
    switch (type) {
    case ToolType::Tap:
    case ToolType::ThreadMill:
        for (int i = 0; i < 20; ++i) {
            const double y = fluteTop + 5.0 * i;
            painter.drawLine(QPointF(cx - 21.25, y), QPointF(cx + 21.25, y + 2));
        }
        break;
    case ToolType::FaceMill:
        for (int k = 1; k < n; ++k) {
            const double x = cx - 70 + 140.0 * k / n;
            painter.drawLine(QPointF(x, bottom - 15), QPointF(x, bottom - 3));
        }
        break;
    case ToolType::EndMill:
    case ToolType::BallMill:
    case ToolType::BullNoseMill:
    case ToolType::Drill:
        for (int k = 1; k < n; ++k) {
            const double x = cx - 25 + 50.0 * k / n;
            double end = bottom;
            // On a ball mill each line stops on the circle of radius 25 round bottom - 25: at cx
            // it reaches bottom, at cx + 12.5 it ends about 3.35 px higher.
            if (type == ToolType::BallMill)
                end = bottom - 25 + std::sqrt(std::max(0.0, 625.0 - (x - cx) * (x - cx)));
            else if (type == ToolType::BullNoseMill)
                end = bottom - 3;
            else if (type == ToolType::Drill)
                end = bottom - 5;
            painter.drawLine(QPointF(x, fluteTop), QPointF(x, end));
        }
        break;
    default:
        break;
    }
}

} // namespace cam
