/*
 * Draws the stock block as an isometric box and turns a click near one of its nodes into fractions
 * of the block from 0 to 1. The constructor fixes the node list; painting and clicking both
 * refresh the nodes' pixel positions first, so a resize cannot leave them stale. A click stores
 * the selection, asks for a repaint and then emits nodeSelected, while setSelection by itself
 * emits nothing.
 */
#include "cam/panels/stockoriginselectorwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace cam {

namespace {

// In widget pixels, three times the radius of a drawn node, so a near miss still picks.
constexpr double kPickRadius = 12.0;

// Maps a fraction to the -1 to 1 block that project() takes: 0 gives -1, 0.5 gives 0 and 1 gives
// 1.
double blank(double fraction)
{
    return 2.0 * (fraction - 0.5);
}

} // namespace

StockOriginSelectorWidget::StockOriginSelectorWidget(QWidget* parent) : QWidget(parent)
{
    const double steps[] = {0.0, 0.5, 1.0};
    for (double w : steps)
        for (double v : steps)
            for (double u : steps) {
                // The middle height keeps only the block's centre: 9 + 1 + 9 = 19 nodes. Exact
                // comparison works because 0.5 has an exact binary form.
                if (w == 0.5 && (u != 0.5 || v != 0.5))
                    continue;
                Node node;
                node.u = u;
                node.v = v;
                node.w = w;
                m_nodes.push_back(node);
            }
    setMinimumSize(150, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    updateNodePositions();
}

void StockOriginSelectorWidget::setSelection(double u, double v, double w)
{
    m_selectedU = u;
    m_selectedV = v;
    m_selectedW = w;
    m_hasSelection = true;
    update();
}

void StockOriginSelectorWidget::clearSelection()
{
    m_hasSelection = false;
    update();
}

// The factors are cos 30° and sin 30°, and z is subtracted because pixel Y grows downward. The
// block is 4 units tall on screen, so dividing by 4.5 leaves a margin. In a 150 x 150 widget both
// (0, 0, 0) and (1, 1, 1) land at (75, 75).
QPointF StockOriginSelectorWidget::project(double x, double y, double z) const
{
    const double W = width();
    const double H = height();
    const double s = std::min(W, H) / 4.5;
    return QPointF((x - y) * 0.8660254037844387 * s + W / 2.0, ((x + y) * 0.49999999999999994 - z) * s + H / 2.0);
}

void StockOriginSelectorWidget::updateNodePositions()
{
    for (Node& node : m_nodes)
        node.screen = project(blank(node.u), blank(node.v), blank(node.w));
}

void StockOriginSelectorWidget::paintEvent(QPaintEvent*)
{
    updateNodePositions();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor fill(100, 150, 200, 150);
    const QPen outline(QColor(50, 100, 150), 1.5, Qt::SolidLine);
    const auto face = [&](std::initializer_list<std::array<double, 3>> corners, const QColor& color) {
        QPolygonF polygon;
        for (const auto& c : corners)
            polygon << project(c[0], c[1], c[2]);
        painter.setPen(outline);
        painter.setBrush(color);
        painter.drawPolygon(polygon);
    };
    // The three faces that meet at the front top corner: top, +Y side and +X side, each darker
    // than the one before.
    face({{{1, 1, 1}}, {{-1, 1, 1}}, {{-1, -1, 1}}, {{1, -1, 1}}}, fill);
    face({{{1, 1, 1}}, {{-1, 1, 1}}, {{-1, 1, -1}}, {{1, 1, -1}}}, fill.darker(120));
    face({{{1, 1, 1}}, {{1, -1, 1}}, {{1, -1, -1}}, {{1, 1, -1}}}, fill.darker(150));

    painter.setPen(QPen(QColor(50, 100, 150), 1.0, Qt::DashLine));
    // The three edges that meet at the hidden corner (-1, -1, -1).
    painter.drawLine(project(-1, -1, 1), project(-1, -1, -1));
    painter.drawLine(project(-1, -1, -1), project(-1, 1, -1));
    painter.drawLine(project(-1, -1, -1), project(1, -1, -1));

    // The selected node goes last, so that a node sharing its spot (the
    // block's centre lies under the front top corner) cannot hide it.
    const Node* selectedNode = nullptr;
    for (const Node& node : m_nodes) {
        // The tolerance accepts fractions that carry rounding errors. A selection that fits no
        // node leaves them all white.
        if (m_hasSelection && !selectedNode && std::abs(node.u - m_selectedU) < 0.01
            && std::abs(node.v - m_selectedV) < 0.01 && std::abs(node.w - m_selectedW) < 0.01)
            selectedNode = &node;
    }
    for (const Node& node : m_nodes) {
        if (&node == selectedNode)
            continue;
        painter.setPen(QPen(QColor(50, 100, 150), 1.0));
        painter.setBrush(Qt::white);
        painter.drawEllipse(node.screen, 4.0, 4.0);
    }
    if (selectedNode) {
        painter.setPen(QPen(Qt::white, 2.0));
        painter.setBrush(QColor(40, 40, 40));
        painter.drawEllipse(selectedNode->screen, 5.0, 5.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(selectedNode->screen, 2.0, 2.0);
    }
}

void StockOriginSelectorWidget::mousePressEvent(QMouseEvent* event)
{
    updateNodePositions();
    const QPointF at = event->position();
    const Node* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Node& node : m_nodes) {
        const double distance = std::hypot(node.screen.x() - at.x(), node.screen.y() - at.y());
        if (!(distance < kPickRadius))
            continue;
        // Nodes that share a spot: the one nearest the viewer (the largest
        // u + v + w) is the one the user sees; other ties keep the earlier.
        const bool tie = best && std::abs(distance - bestDistance) < 1e-9;
        // Three nodes share the widget centre: (0, 0, 0) sums to 0, the block's centre to 1.5 and
        // (1, 1, 1) to 3, so a click there takes the last.
        if ((!tie && distance < bestDistance)
            || (tie && node.u + node.v + node.w > best->u + best->v + best->w)) {
            best = &node;
            bestDistance = distance;
        }
    }
    if (!best)
        return;
    const double u = best->u;
    const double v = best->v;
    const double w = best->w;
    // Stored before the signal, so a slot that reads the widget back finds the new selection.
    setSelection(u, v, w);
    emit nodeSelected(u, v, w);
}

} // namespace cam
