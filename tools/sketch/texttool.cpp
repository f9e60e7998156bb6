/*
 * Places lettering by keeping one settings object and laying the text out again whenever it
 * changes. Two flags steer the flow: `picking` says the tool still waits for a click, `hasAnchor`
 * says the text has somewhere to sit. In the free layouts a move sets the base point and a click
 * fixes it; in the chain layout a click gathers connected curves instead. Layout results land in
 * `preview`, which the canvas draws and place() adds to the drawing.
 */
#include "tools/sketch/texttool.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/lettering/textentities.h"

namespace {

// Curves the text can sit on or be hovered: drawn on this plane (or in
// model space) and on a visible level.
bool visibleCurve(const geom::Entity& e, const QString& plane)
{
    // Points and dimensions give the text no path to follow.
    if (std::holds_alternative<geom::Point>(e) || std::holds_alternative<geom::Dimension>(e))
        return false;
    const auto [name, level] = std::visit([](const auto& v) { return std::make_pair(v.plane, v.level); }, e);
    if (!geom::LevelsManager::instance()->isLevelVisible(level))
        return false;
    // With the plane "Top", the names "top", "3d" and an empty one pass, while "Front" fails.
    const QString p = QString::fromStdString(name);
    return p.isEmpty() || p.compare(plane, Qt::CaseInsensitive) == 0 ||
           p.compare(QLatin1String("3D"), Qt::CaseInsensitive) == 0;
}

} // namespace

TextTool::TextTool(CanvasWidget* canvas) : ToolBase(canvas) {}

TextTool::~TextTool() = default;

void TextTool::setStatus(const QString& text)
{
    if (statusLabel)
        statusLabel->setText(text);
}

void TextTool::rebuild()
{
    relayout(true);
}

// A move is refreshed by the canvas right after the tool returns, so the
// layout it runs does not refresh on its own.
void TextTool::relayout(bool refresh)
{
    preview.clear();
    const lettering::Result result = lettering::generate(settings);
    // Order matters: a layout error outranks the hints, and a missing anchor outranks the wait for
    // a click.
    if (statusLabel) {
        const bool chain = settings.layout == lettering::Layout::Chain;
        if (!result.error.isEmpty())
            setStatus(result.error);
        else if (!hasAnchor)
            setStatus(chain ? QStringLiteral("Click a visible curve. Connected unbranched curves are included.")
                            : QStringLiteral("Move to preview; click to set the base point / centre."));
        else if (picking)
            setStatus(QStringLiteral("Click to set the base point / centre."));
        else
            setStatus(QStringLiteral("Preview ready. Adjust settings, then Create text geometry."));
    }
    // The preview was emptied at the start, so without an anchor or after an error it stays empty.
    if (hasAnchor && result.error.isEmpty())
        preview = lettering::toEntities(result.path);
    if (refresh)
        canvas->triggerUpdate();
}

void TextTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!picking)
        return;
    if (settings.layout == lettering::Layout::Chain) {
        canvas->setHoveredEntity(event ? hitCurve(event->position().toPoint()) : -1);
        canvas->triggerUpdate();
        return;
    }
    // Here the anchor counts as set while picking goes on, which lets the text follow the cursor
    // before the click.
    settings.basePoint = QPointF(point.x, point.y);
    hasAnchor = true;
    relayout(false);
}

void TextTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton || !picking)
        return;
    if (settings.layout == lettering::Layout::Chain) {
        pickChain(hitCurve(event->position().toPoint()));
        return;
    }
    settings.basePoint = QPointF(point.x, point.y);
    hasAnchor = true;
    picking = false;
    rebuild();
}

void TextTool::keyPressEvent(QKeyEvent*) {}

std::vector<geom::Entity> TextTool::getPreviewEntities() const
{
    return preview;
}

void TextTool::onDeactivate()
{
    preview.clear();
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
}

void TextTool::place()
{
    // Laying out afresh makes the entities match the current settings, whatever was previewed
    // last.
    rebuild();
    // Testing hasAnchor alone would not do: while the text follows the cursor it is already true,
    // and the text would land at a spot nobody clicked.
    if (picking || !hasAnchor) {
        setStatus(QStringLiteral("First click to set the base point or select the chain."));
        return;
    }
    // A failed layout leaves nothing to add; the status line says why.
    if (preview.empty())
        return;
    canvas->pushUndoState();
    canvas->addEntities(preview);
    hasAnchor = false;
    picking = true;
    preview.clear();
    canvas->setHoveredEntity(-1);
    // The status is set directly; a rebuild here would replace this message with the picking hint.
    setStatus(QStringLiteral("Text created. Pick another base point / chain, or press Esc to finish."));
    canvas->triggerUpdate();
}

int TextTool::hitCurve(const QPoint& pos) const
{
    int best = -1;
    // The limit doubles as the starting best, so a curve at 12.0 is missed, and of two at 5.0 the
    // first stays.
    double bestDistance = kPickPixels;
    const QString plane = canvas->currentDrawingPlane();
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!visibleCurve(entities[i], plane))
            continue;
        const double d = canvas->entityScreenDistance(entities[i], pos);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void TextTool::pickChain(int index)
{
    const QString plane = canvas->currentDrawingPlane();
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    std::vector<QPolygonF> candidates;
    int picked = -1;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!visibleCurve(entities[i], plane))
            continue;
        const QList<QPolygonF> polygons = canvas->printableEntityPath(entities[i], plane).toSubpathPolygons();
        // Only curves that form one unbroken path of at least two points can join a chain.
        if (polygons.size() != 1 || polygons.front().size() < 2)
            continue;
        // Skipped entities shift the numbering, so the index is translated. If entities 1 and 2 of
        // 0 to 3 are skipped, entity 3 becomes candidate 1. It stays -1 when nothing was hit or
        // the hit curve was skipped.
        if (static_cast<int>(i) == index)
            picked = static_cast<int>(candidates.size());
        candidates.push_back(polygons.front());
    }
    settings.chain = lettering::connectedChain(candidates, picked, 0.0001);
    // An empty chain leaves the tool picking, so the user can simply click again.
    hasAnchor = !settings.chain.isEmpty();
    picking = !hasAnchor;
    rebuild();
}

void TextTool::resetPick()
{
    // The old chain stays in the settings, but without an anchor it is not previewed, and the next
    // pick replaces it.
    picking = true;
    hasAnchor = false;
    preview.clear();
    rebuild();
}
