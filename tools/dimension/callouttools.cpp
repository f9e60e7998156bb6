/*
 * Implements a two-click callout flow and two tools that use it, one for radii and one for
 * chamfers. In step 0 the base class highlights what is near the cursor, and a click asks the
 * tool's pick() to store the measured feature. In step 1 each move places the elbow, and the next
 * click adds the dimension and returns to step 0. Preview and final result both come from
 * buildDimension(), so what is shown is what gets placed. The chamfer tool also keeps a flattened
 * copy of the drawing, refreshed when it has gone stale.
 */
#include "tools/dimension/callouttools.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "tools/dimension/dimensionstylepanel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

// Takes the initial style from the canvas, which is dereferenced here and so must not be null.
CalloutToolBase::CalloutToolBase(CanvasWidget* canvas)
    : ToolBase(canvas), m_style(DimensionStyle::fromCanvas(*canvas))
{
}

double CalloutToolBase::pickTolerance() const
{
    // Fifteen screen pixels at any zoom: at 0.1 world units per pixel the reach is 1.5 units.
    return 15.0 * canvas->getWorldUnitsPerPixel();
}

bool CalloutToolBase::isDrawing() const
{
    return m_step == 1;
}

// The step goes back to 0 before the status is refreshed, because status() chooses its text by it.
// The repaint removes a preview that was showing.
void CalloutToolBase::resetTool()
{
    m_step = 0;
    canvas->setHoveredEntity(-1);
    refreshStatus();
    canvas->triggerUpdate();
}

void CalloutToolBase::onActivate()
{
    resetTool();
    prepare();
}

void CalloutToolBase::onDeactivate()
{
    resetTool();
}

void CalloutToolBase::refreshStatus()
{
    // There may be no label to fill; getPropertiesPanel() calls this again once it has created
    // one.
    if (m_statusLabel)
        m_statusLabel->setText(status());
}

void CalloutToolBase::mousePressEvent(const geom::Point& p, QMouseEvent*)
{
    if (m_step == 0) {
        // A click that hits nothing leaves the tool in step 0, ready for another try.
        if (!pick(p, pickTolerance()))
            return;
        // Both points get a defined start at the click, so a preview drawn before the first mouse
        // move does not use those of the previous callout.
        m_elbowPoint = m_mousePoint = p;
        m_step = 1;
        refreshStatus();
        canvas->triggerUpdate();
        return;
    }
    m_mousePoint = p;
    // Laid out again for the click position, so the result does not depend on a move event having
    // arrived there first.
    placeElbow(p);
    commitDimension();
    resetTool();
}

// Puts the elbow level with the cursor and a short shoulder back towards the anchor. The shoulder
// is at most half the horizontal distance, so it cannot pass the anchor. With the anchor at x 0,
// one unit per pixel and arrow size 2.5, a cursor at 100 gives a shoulder of 5 and an elbow at 95;
// a cursor at 6 gives 3 and 3. Straight above the anchor the shoulder is 0.
void CalloutToolBase::placeElbow(const geom::Point& p)
{
    m_mousePoint = p;
    const geom::Point& a = anchor();
    const double dx = p.x - a.x;
    const double s = dx < 0.0 ? -1.0 : 1.0;
    const double shoulder =
        std::min(std::abs(dx) * 0.5, canvas->getWorldUnitsPerPixel() * std::max(4.0, 2.0 * m_style.arrowSize));
    m_elbowPoint = geom::Point(p.x - s * shoulder, p.y, a.z);
}

void CalloutToolBase::mouseMoveEvent(const geom::Point& p, QMouseEvent*)
{
    if (m_step == 0) {
        canvas->setHoveredEntity(findNear(p, pickTolerance()));
        return;
    }
    placeElbow(p);
    refreshStatus();
    canvas->triggerUpdate();
}

geom::Dimension CalloutToolBase::styled(geom::Dimension dimension) const
{
    // Works on its own copy of the dimension and adds what both tools share, the elbow and the
    // style.
    dimension.leaderDogleg = m_elbowPoint;
    m_style.applyTo(dimension);
    return dimension;
}

void CalloutToolBase::commitDimension()
{
    // The undo state is taken before the entity is added, so one undo removes this callout alone.
    canvas->pushUndoState();
    canvas->addEntity(buildDimension());
}

std::vector<geom::Entity> CalloutToolBase::getPreviewEntities() const
{
    if (m_step != 1)
        return {};
    return {buildDimension()};
}

QWidget* CalloutToolBase::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* heading = new QLabel(title());
    heading->setStyleSheet(QStringLiteral("font-weight: bold; color: #38bdf8; font-size: 12px;"));
    layout->addWidget(heading);
    m_statusLabel = new QLabel();
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);
    // Fills the new label at once with the text for the current step, which may be 1 if the panel
    // is built in the middle of a callout.
    refreshStatus();
    auto* hintLabel = new QLabel(hint());
    hintLabel->setWordWrap(true);
    hintLabel->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 11px;"));
    layout->addWidget(hintLabel);
    addDimensionStylePanel(layout, this, canvas, m_style);
    layout->addStretch();
    return scrollDimensionProperties(panel);
}

RadiusCalloutTool::RadiusCalloutTool(CanvasWidget* canvas) : CalloutToolBase(canvas) {}

// Returns the index of the visible circle or arc whose rim is nearest, or -1. Distance is measured
// to the rim, so a click at the centre of a circle of radius 20 is 20 away. On a tie the earlier
// entity stays, and a distance equal to the tolerance is a miss.
int RadiusCalloutTool::findArcNear(const geom::Point& p, double tolerance) const
{
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    double best = tolerance;
    int result = -1;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        const bool round = std::holds_alternative<geom::Circle>(entity) || std::holds_alternative<geom::Arc>(entity);
        if (!round || !levels->isLevelVisible(canvas::entityLevel(entity)))
            continue;
        const geom::Entity mapped = geom::entityTo2D(entity, plane);
        // Starting at `best` makes an entity that is neither circle nor arc after mapping fail the
        // comparison below.
        double distance = best;
        if (const auto* circle = std::get_if<geom::Circle>(&mapped)) {
            distance = std::abs(std::hypot(p.x - circle->center.x, p.y - circle->center.y) - circle->radius);
        } else if (const auto* arc = std::get_if<geom::Arc>(&mapped)) {
            // Without this test a click near the undrawn rest of the arc's circle would pick the
            // arc.
            if (!arc->containsAngle(std::atan2(p.y - arc->center.y, p.x - arc->center.x)))
                continue;
            distance = std::abs(std::hypot(p.x - arc->center.x, p.y - arc->center.y) - arc->radius);
        }
        if (distance < best) {
            best = distance;
            result = static_cast<int>(i);
        }
    }
    return result;
}

bool RadiusCalloutTool::pick(const geom::Point& p, double tolerance)
{
    const int index = findArcNear(p, tolerance);
    if (index < 0)
        return false;
    const geom::Entity mapped = geom::entityTo2D(canvas->getEntities()[static_cast<std::size_t>(index)],
                                                 canvas->currentDrawingPlane().toStdString());
    geom::Point centre(0.0, 0.0, 0.0);
    double radius = 0.0;
    if (const auto* circle = std::get_if<geom::Circle>(&mapped)) {
        centre = circle->center;
        radius = circle->radius;
    } else if (const auto* arc = std::get_if<geom::Arc>(&mapped)) {
        centre = arc->center;
        radius = arc->radius;
    }
    m_measuredValue = radius;
    m_centerPoint = centre;
    const double vx = p.x - centre.x, vy = p.y - centre.y;
    const double r = std::hypot(vx, vy);
    // Moves the arrow tip from the click onto the rim along the same direction: centre 0,0, radius
    // 10 and a click at 6.6,8.8, which is 11 out, give 6,8. A click on the centre has no
    // direction, so it is used as it is and the division by zero is avoided.
    m_arrowPoint = r <= 1e-6 ? p : geom::Point(centre.x + radius * vx / r, centre.y + radius * vy / r, centre.z);
    return true;
}

geom::Dimension RadiusCalloutTool::buildDimension() const
{
    return styled(geom::Dimension(geom::RadiusCallout, m_arrowPoint, m_centerPoint, m_mousePoint, m_measuredValue, ""));
}

QString RadiusCalloutTool::title() const
{
    return tr("Radius Callout Tool");
}

QString RadiusCalloutTool::hint() const
{
    return tr("Click any fillet or curve on the contour to place an instant leader callout.");
}

QString RadiusCalloutTool::status() const
{
    if (m_step == 0)
        return tr("Next: click the highlighted arc or circle.");
    // Formatted with the decimals of the style, so a style change shows in the prompt at its next
    // refresh.
    return tr("Next: move to preview R %1 and click to place. Esc cancels.")
        .arg(m_measuredValue, 0, 'f', m_style.decimals);
}

ChamferCalloutTool::ChamferCalloutTool(CanvasWidget* canvas) : CalloutToolBase(canvas)
{
    // The signal only sets a flag; the rebuild waits for the next refreshProfile(), so a burst of
    // edits costs one rebuild. With `this` as context the connection ends with the tool.
    connect(canvas->getDocument().get(), &core::CadCamDocument::entitiesChanged, this,
            [this] { m_profileStale = true; });
}

void ChamferCalloutTool::prepare()
{
    // Fills the cache on activation, so the first mouse move need not wait for it.
    refreshProfile();
}

void ChamferCalloutTool::refreshProfile()
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const QString plane = canvas->currentDrawingPlane();
    // Edits that go past the document's signal still change the count or
    // the plane.
    if (!m_profileStale && m_profileSize == entities.size() && m_profilePlane == plane)
        return;
    const std::string name = plane.toStdString();
    m_profile.clear();
    // Every entity is copied, not just lines, so that index i means the same entity in m_profile
    // and on the canvas. findChamferNear() relies on that for levels and for the index it returns.
    m_profile.reserve(entities.size());
    for (const geom::Entity& entity : entities)
        m_profile.push_back(geom::entityTo2D(entity, name));
    // Must follow the loop, since the index needs all neighbours to recognise a chamfer.
    m_chamfers = drafting::ProfileChamferIndex(m_profile);
    m_profileStale = false;
    m_profileSize = entities.size();
    m_profilePlane = plane;
}

int ChamferCalloutTool::findChamferNear(const geom::Point& p, double tolerance)
{
    refreshProfile();
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    double best = tolerance;
    int result = -1;
    for (std::size_t i = 0; i < m_profile.size() && i < entities.size(); ++i) {
        const auto* line = std::get_if<geom::Line>(&m_profile[i]);
        // Hidden lines still count as neighbours (they are in the index) but
        // are never picked.
        if (!line || !levels->isLevelVisible(canvas::entityLevel(entities[i])))
            continue;
        const double dx = line->end.x - line->start.x, dy = line->end.y - line->start.y;
        const double length2 = dx * dx + dy * dy;
        // Position of the nearest point along the line, clamped below to the segment. For a line
        // from 0,0 to 10,0 and a cursor at 12,1 it is 1.2, clamped to 1, so the distance is
        // measured to the end point and is about 2.24. A line of zero length uses its start point.
        double t = length2 > 0.0 ? ((p.x - line->start.x) * dx + (p.y - line->start.y) * dy) / length2 : 0.0;
        t = std::max(0.0, std::min(t, 1.0));
        const double distance = std::hypot(p.x - (line->start.x + t * dx), p.y - (line->start.y + t * dy));
        // The cheap distance first: the chamfer test only for lines near enough.
        if (distance < best && m_chamfers.isChamfer(*line)) {
            best = distance;
            result = static_cast<int>(i);
        }
    }
    return result;
}

bool ChamferCalloutTool::pick(const geom::Point& p, double tolerance)
{
    const int index = findChamferNear(p, tolerance);
    if (index < 0)
        return false;
    // The index comes from a search that refreshed m_profile and accepted lines only, so std::get
    // finds a line here.
    const auto& line = std::get<geom::Line>(m_profile[static_cast<std::size_t>(index)]);
    const double a = std::abs(line.end.x - line.start.x);
    const double b = std::abs(line.end.y - line.start.y);
    // The distance is the extent along x, not the length of the edge: a 2 by 2 chamfer stores 2
    // and not 2.83.
    m_chamferDistance = a;
    m_chamferAngle = std::atan2(b, a) * 180.0 / kPi;
    // Clears rounding noise, so a chamfer with equal legs stores exactly 45.
    if (std::abs(m_chamferAngle - 45.0) < 1e-6)
        m_chamferAngle = 45.0;
    m_midPoint = geom::Point((line.start.x + line.end.x) * 0.5, (line.start.y + line.end.y) * 0.5, line.start.z);
    return true;
}

geom::Dimension ChamferCalloutTool::buildDimension() const
{
    // A chamfer callout has one point to aim at, so the midpoint of the edge fills both measuring
    // points and the distance and angle go in their own fields.
    geom::Dimension dimension(geom::ChamferCallout, m_midPoint, m_midPoint, m_mousePoint, m_chamferDistance, "");
    dimension.chamferDistance = m_chamferDistance;
    dimension.chamferAngle = m_chamferAngle;
    return styled(dimension);
}

QString ChamferCalloutTool::title() const
{
    return tr("Chamfer Callout Tool");
}

QString ChamferCalloutTool::hint() const
{
    return tr("Automatically detects chamfer distance and angle (e.g. C2.0 or 2.0 x 45\u00B0).");
}

QString ChamferCalloutTool::status() const
{
    if (m_step == 0)
        return tr("Next: click the highlighted chamfer edge.");
    return tr("Next: move to preview and click to place. Esc cancels.");
}
