/*
 * Makes the linear, circular, angular and point dimensions, from drawing entities or from solids.
 * m_baseType is the kind asked for and m_dimType the kind the current picks led to; m_step is 0
 * before the first pick, 1 while a second is needed and 2 while placing. A press first offers the
 * click to pickOnSolid where that is allowed, and otherwise to pickIn2D. A completed solid pick is
 * committed on that same click, while a 2D pick waits for a further click to place it.
 * buildDimension serves both preview and commit, and resetTool then makes the tool ready for the
 * next dimension.
 */
#include "tools/dimension/smartdimensiontool.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <StdSelect_BRepOwner.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "canvas/planecoordinates.h"
#include "document/levelsmanager.h"
#include "geometry/chain.h"
#include "geometry/planemapping.h"
#include "geometry/strokes.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Ends closer than this along the plane normal make a planar dimension.
constexpr double kFlatDepth = 0.0001;

// Brings an angle into one positive turn: -90° becomes 270°. fmod keeps the sign of its argument,
// hence the correction after it. A non-finite angle gives 0.
double normalizeAngle(double a)
{
    if (!std::isfinite(a))
        return 0.0;
    a = std::fmod(a, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

// A reference is handed back, so the fallback is static, and the argument must outlive the result.
const std::string& planeOrTop(const std::string& plane)
{
    static const std::string top = "Top";
    return plane.empty() ? top : plane;
}

geom::DimensionType flatOr3D(const geom::Point& a, const geom::Point& b)
{
    return std::abs(a.z - b.z) <= kFlatDepth ? geom::Parallel : geom::True3DDistance;
}

geom::Point fromGp(const gp_Pnt& p)
{
    return geom::Point(p.X(), p.Y(), p.Z());
}

} // namespace

SmartDimensionTool::SmartDimensionTool(CanvasWidget* canvas, geom::DimensionType baseType)
    : ToolBase(canvas), m_baseType(baseType), m_dimType(baseType), m_style(DimensionStyle::fromCanvas(*canvas))
{
}

QString SmartDimensionTool::panelTitle(geom::DimensionType baseType)
{
    switch (baseType) {
    case geom::Horizontal:
        return tr("Horizontal Dimension");
    case geom::Vertical:
        return tr("Vertical Dimension");
    case geom::Parallel:
        return tr("Parallel Dimension");
    case geom::Circular:
        return tr("Circular Dimension");
    case geom::Angular:
        return tr("Angular Dimension");
    case geom::PointCoordinates:
        return tr("Point Coordinates");
    default:
        return tr("Smart Dimension");
    }
}

// Clicks arrive in the active plane's frame, but entity and solid points are model points. They
// must pass through here before they are stored beside a click.
geom::Point SmartDimensionTool::toPlane(const geom::Point& model) const
{
    return canvas::to2D(model, canvas->currentDrawingPlane());
}

// A reach of 15 pixels in drawing units: at zoom 3 it is 5 units.
double SmartDimensionTool::pickTolerance() const
{
    return 15.0 / canvas->getZoom();
}

// Clears the pick state but keeps the style and the radius or diameter choice for the next
// dimension. The old points stay in their fields; step 0 keeps the preview from using them.
void SmartDimensionTool::resetTool()
{
    m_step = 0;
    m_firstEntity = -1;
    m_firstEntityCopy.reset();
    m_dimType = m_baseType;
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
}

// Resets before the signal, so whoever answers it finds the tool idle.
void SmartDimensionTool::finishTool()
{
    resetTool();
    emit toolFinished();
}

bool SmartDimensionTool::isDrawing() const
{
    return m_step == 1 || m_step == 2;
}

std::vector<int> SmartDimensionTool::solidSelectionModes() const
{
    switch (m_baseType) {
    case geom::Circular:
        return {2};
    case geom::Angular:
        return {2, 4};
    case geom::PointCoordinates:
        return {1};
    default:
        return {1, 2};
    }
}

// The samples are stored in entity order, and findEntityNear reads them by entity index.
void SmartDimensionTool::onActivate()
{
    resetTool();
    m_hoverSamples = geom::curveHoverSamples(canvas->getEntities());
}

void SmartDimensionTool::onDeactivate()
{
    m_hoverSamples.clear();
    canvas->setHoveredEntity(-1);
}

void SmartDimensionTool::keyPressEvent(QKeyEvent*) {}

// Gives the index of the nearest visible entity within the tolerance, or -1. Lines are measured on
// the screen and scaled back to drawing units, while circles, arcs and sampled curves are measured
// in their own plane.
int SmartDimensionTool::findEntityNear(const geom::Point& p, double tolerance) const
{
    const ViewProjection* projection = canvas->viewProjection();
    if (!projection)
        return -1;
    // The point arrives in the active plane's frame; the view and the
    // entities' own planes work on the model point.
    const geom::Point model = canvas::to3D(p, canvas->currentDrawingPlane(), p.z);
    int px = 0, py = 0;
    projection->convert(gp_Pnt(model.x, model.y, model.z), px, py);
    const double zoom = canvas->getZoom();
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        if (!levels->isLevelVisible(canvas::entityLevel(entity)))
            continue;
        const std::string& plane = planeOrTop(canvas::entityPlane(entity));
        double distance = std::numeric_limits<double>::infinity();
        if (const auto* line = std::get_if<geom::Line>(&entity)) {
            int ax = 0, ay = 0, bx = 0, by = 0;
            projection->convert(gp_Pnt(line->start.x, line->start.y, line->start.z), ax, ay);
            projection->convert(gp_Pnt(line->end.x, line->end.y, line->end.z), bx, by);
            const double dx = bx - ax, dy = by - ay;
            const double length2 = dx * dx + dy * dy;
            // A line seen end-on projects to a single pixel; it has no direction to measure
            // against and is skipped.
            if (length2 <= 1e-12)
                continue;
            double t = ((px - ax) * dx + (py - ay) * dy) / length2;
            t = std::clamp(t, 0.0, 1.0);
            // Dividing by the zoom makes the pixel distance comparable with the others: 30 pixels
            // at zoom 4 count as 7.5 units.
            distance = std::hypot(px - (ax + t * dx), py - (ay + t * dy)) / zoom;
        } else if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
            const geom::Point q = geom::to2D(model, plane);
            const geom::Point c = geom::to2D(circle->center, plane);
            distance = std::abs(std::hypot(q.x - c.x, q.y - c.y) - circle->radius);
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            const geom::Point q = geom::to2D(model, plane);
            const geom::Point c = geom::to2D(arc->center, plane);
            // Beyond the arc's sweep the rim distance would refer to a part of the circle that is
            // not drawn.
            if (!arc->containsAngle(std::atan2(q.y - c.y, q.x - c.x)))
                continue;
            distance = std::abs(std::hypot(q.x - c.x, q.y - c.y) - arc->radius);
        } else if (std::holds_alternative<geom::Spline>(entity) || std::holds_alternative<geom::Ellipse>(entity)) {
            // Entities added after the samples were taken have no entry and are passed over.
            if (i >= m_hoverSamples.size())
                continue;
            distance = geom::distanceToCurveSamples(model, m_hoverSamples[i], plane);
        } else {
            continue;
        }
        // At equal distance the earlier entity stays the hit.
        if (distance < tolerance && distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Intersects two endless lines, each given by a point and a direction, so the result may lie
// beyond both segments. From (0,0) along (1,0) and from (3,-2) along (0,1), c is 1, t is 3 and the
// result is (3,0).
geom::Point SmartDimensionTool::lineIntersection(const geom::Point& p1, const geom::Point& d1, const geom::Point& p2,
                                                 const geom::Point& d2, bool& ok)
{
    const double c = d1.x * d2.y - d1.y * d2.x;
    // A cross product near zero means parallel directions. The returned point is then only a
    // filler, and ok must be checked.
    if (std::abs(c) < 1e-10) {
        ok = false;
        return geom::Point(0.0, 0.0, 0.0);
    }
    const double t = (d2.y * (p2.x - p1.x) - d2.x * (p2.y - p1.y)) / c;
    ok = true;
    return geom::Point(p1.x + t * d1.x, p1.y + t * d1.y, 0.0);
}

// Two crossing lines send four rays from the vertex. Once sorted, they bound four sectors, and the
// one under the mouse is measured. Needs m_angleVertex, m_angle1 and m_angle2 to be set.
void SmartDimensionTool::updateAngularSector(const geom::Point& mouse)
{
    double rays[4] = {normalizeAngle(m_angle1), normalizeAngle(m_angle1 + kPi), normalizeAngle(m_angle2),
                      normalizeAngle(m_angle2 + kPi)};
    std::sort(std::begin(rays), std::end(rays));
    const double a = normalizeAngle(std::atan2(mouse.y - m_angleVertex.y, mouse.x - m_angleVertex.x));
    int sector = 3;
    for (int i = 0; i < 4; ++i) {
        // The last sector runs past the full turn. With rays at 30°, 90°, 210° and 270° and the
        // mouse at 10°, the test uses 370° against 270° to 390°, giving a start of 270° and a
        // sweep of 120°.
        const double upper = i == 3 ? rays[0] + kTwoPi : rays[i + 1];
        const double tested = (i == 3 && a < rays[3]) ? a + kTwoPi : a;
        // The half-open range gives a mouse exactly on a ray to one sector only. It also passes
        // over the empty sectors of parallel lines: rays at 0°, 0°, 180° and 180° with the mouse
        // at 90° give a sweep of 180°.
        if (rays[i] <= tested && tested < upper) {
            sector = i;
            break;
        }
    }
    const double upper = sector == 3 ? rays[0] + kTwoPi : rays[sector + 1];
    m_sectorStart = rays[sector];
    m_sectorSweep = upper - rays[sector];
    if (m_sectorSweep <= 0.0)
        m_sectorSweep += kTwoPi;
    m_measuredValue = m_sectorSweep * 180.0 / kPi;
}

// Takes two points on each line, all in the plane's frame. The vertex and both angles must be
// stored before updateAngularSector runs, and the second point is taken from the sector start it
// leaves behind.
void SmartDimensionTool::constructAngle(const geom::Point& a1, const geom::Point& b1, const geom::Point& a2,
                                        const geom::Point& b2, const geom::Point& mouse)
{
    const geom::Point d1(b1.x - a1.x, b1.y - a1.y, 0.0);
    const geom::Point d2(b2.x - a2.x, b2.y - a2.y, 0.0);
    bool ok = false;
    m_angleVertex = lineIntersection(a1, d1, a2, d2, ok);
    // Parallel lines have no crossing, so the middle of the first line serves as the vertex.
    if (!ok)
        m_angleVertex = geom::Point((a1.x + b1.x) * 0.5, (a1.y + b1.y) * 0.5, 0.0);
    m_angle1 = std::atan2(d1.y, d1.x);
    m_angle2 = std::atan2(d2.y, d2.x);
    m_firstPoint = m_angleVertex;
    updateAngularSector(mouse);
    // The second point marks the sector's starting ray, one unit from the vertex.
    m_secondPoint = geom::Point(m_angleVertex.x + std::cos(m_sectorStart), m_angleVertex.y + std::sin(m_sectorStart),
                                0.0);
}

// Goes straight to placing, since one pick is enough for a circle. Callers check for a circle or
// arc first; another entity would leave the center and radius of an earlier pick in place.
void SmartDimensionTool::takeCircle(const geom::Entity& entity, int index)
{
    if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
        m_firstPoint = toPlane(circle->center);
        m_measuredValue = circle->radius;
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        m_firstPoint = toPlane(arc->center);
        m_measuredValue = arc->radius;
    }
    m_firstEntity = index;
    m_dimType = geom::Circular;
    m_step = 2;
}

void SmartDimensionTool::mousePressEvent(const geom::Point& p, QMouseEvent* event)
{
    // A null event is let through and counts as a left click.
    if (event && event->button() != Qt::LeftButton)
        return;
    // While placing, the click fixes the position and is not tested against geometry.
    if (m_step == 2) {
        m_mousePoint = p;
        commitDimension();
        resetTool();
        canvas->triggerUpdate();
        return;
    }
    const int hit = findEntityNear(p, pickTolerance());
    // A drawing entity or a snap takes precedence over a solid at the first pick. At the second,
    // the solid is tried only if the first pick was not tied to a drawing entity, since the two
    // cannot be paired for an angle.
    const bool solidAllowed = ((m_step == 0 && hit == -1) || (m_step == 1 && m_firstEntity == -1)) &&
                              !canvas->getCurrentSnap().snapped && !canvas->getAISContext().IsNull() &&
                              !canvas->getAISView().IsNull();
    // A false result means the solid took nothing, so the same click goes on to the 2D rules.
    if (!(solidAllowed && event && pickOnSolid(p, event)))
        pickIn2D(p);
    canvas->triggerUpdate();
}

// Returns true when the click is used up, even if no dimension comes of it, and false to pass it
// on to pickIn2D.
bool SmartDimensionTool::pickOnSolid(const geom::Point& p, QMouseEvent* event)
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const double ratio = canvas->devicePixelRatioF();
    const QPointF at = event->position();
    // Qt reports logical pixels and the viewer works in device pixels: at a ratio of 2, (100,50)
    // becomes (200,100).
    context->MoveTo(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio), canvas->getAISView(), false);
    if (!context->HasDetected())
        return false;
    const auto owner = opencascade::handle<StdSelect_BRepOwner>::DownCast(context->DetectedOwner());
    // The detected object need not stem from a solid, in which case the cast gives a null handle.
    if (owner.IsNull() || !owner->HasShape())
        return false;
    const TopoDS_Shape shape = owner->Shape();
    const bool vertex = shape.ShapeType() == TopAbs_VERTEX;
    const bool edge = shape.ShapeType() == TopAbs_EDGE;
    if (!vertex && !edge)
        return false;

    opencascade::handle<Geom_Curve> curve;
    double f = 0.0, l = 0.0;
    opencascade::handle<Geom_Circle> circle;
    if (edge) {
        // f and l receive the parameters of the edge's two ends on the curve. The handle is null
        // for an edge without a 3D curve.
        curve = BRep_Tool::Curve(TopoDS::Edge(shape), f, l);
        opencascade::handle<Geom_Curve> basis = curve;
        // A trimmed curve hides its circle behind a wrapper, so the basis curve is the one to
        // test.
        if (const auto trimmed = opencascade::handle<Geom_TrimmedCurve>::DownCast(basis); !trimmed.IsNull())
            basis = trimmed->BasisCurve();
        circle = opencascade::handle<Geom_Circle>::DownCast(basis);
    }

    // Only shapes that fit the kind: a vertex never opens or closes an
    // angle, and the Circular kind takes circular edges only; anything else
    // goes on to the 2D rules instead of reusing an earlier dimension's values.
    if (m_step == 0) {
        if (vertex && m_baseType == geom::Angular)
            return false;
        // An edge without a curve is let past here, so that the test below uses up the click.
        if (m_baseType == geom::Circular && (!edge || (!curve.IsNull() && circle.IsNull())))
            return false;
    } else {
        if (vertex && m_dimType == geom::Angular)
            return false;
        if (edge && m_dimType != geom::Angular)
            return false;
    }
    // No curve means no end points to measure; the click is consumed and the state stays as it
    // was.
    if (edge && curve.IsNull())
        return true;

    const geom::Point vertexPoint = vertex ? toPlane(fromGp(BRep_Tool::Pnt(TopoDS::Vertex(shape))))
                                           : geom::Point(0.0, 0.0, 0.0);
    // The curve is null for a vertex, so it is evaluated for edges only.
    const geom::Point curveStart = edge ? toPlane(fromGp(curve->Value(f))) : geom::Point(0.0, 0.0, 0.0);
    const geom::Point curveEnd = edge ? toPlane(fromGp(curve->Value(l))) : geom::Point(0.0, 0.0, 0.0);

    if (m_step == 0) {
        // Marks the first pick as not tied to a drawing entity, which lets the next click try the
        // solid again.
        m_firstEntity = -1;
        if (vertex) {
            m_firstPoint = vertexPoint;
            m_dimType = m_baseType == geom::PointCoordinates ? geom::PointCoordinates : m_baseType;
            m_step = m_baseType == geom::PointCoordinates ? 2 : 1;
        } else if (!circle.IsNull()) {
            m_firstPoint = toPlane(fromGp(circle->Location()));
            m_measuredValue = circle->Radius();
            m_dimType = geom::Circular;
            m_step = 2;
        } else if (m_baseType == geom::Angular) {
            m_edgeStart = curveStart;
            m_edgeEnd = curveEnd;
            // The click itself anchors the rubber band until the second edge is picked;
            // constructAngle later replaces it with the vertex.
            m_firstPoint = p;
            m_dimType = geom::Angular;
            m_step = 1;
        } else {
            m_firstPoint = curveStart;
            m_secondPoint = curveEnd;
            // Only the Smart kind chooses by depth; the others keep the kind that was asked for.
            m_dimType = m_baseType == geom::Smart ? flatOr3D(m_firstPoint, m_secondPoint) : m_baseType;
            m_step = 2;
        }
    } else if (edge) {
        // The click also serves as the mouse position, so it selects which of the four sectors is
        // measured.
        constructAngle(m_edgeStart, m_edgeEnd, curveStart, curveEnd, p);
        m_step = 2;
    } else {
        m_secondPoint = vertexPoint;
        if (m_baseType == geom::Smart)
            m_dimType = geom::Parallel;
        m_step = 2;
    }
    // A completed solid pick needs no placing click: the dimension is put where the shape was
    // clicked.
    if (m_step == 2) {
        m_mousePoint = p;
        commitDimension();
        resetTool();
    }
    return true;
}

// Step 0 takes the first pick by kind, and a later call completes the pair. A click that does not
// fit leaves the step unchanged, so the user can simply try again.
void SmartDimensionTool::pickIn2D(const geom::Point& p)
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const double tol = pickTolerance();
    if (m_step == 0) {
        const int hit = findEntityNear(p, tol);
        const geom::Entity* entity = hit >= 0 ? &entities[static_cast<std::size_t>(hit)] : nullptr;
        const bool round =
            entity && (std::holds_alternative<geom::Circle>(*entity) || std::holds_alternative<geom::Arc>(*entity));
        switch (m_baseType) {
        case geom::PointCoordinates:
            m_firstPoint = p;
            m_dimType = geom::PointCoordinates;
            m_step = 2;
            break;
        case geom::Horizontal:
        case geom::Vertical:
        case geom::Parallel:
            m_firstPoint = p;
            m_dimType = m_baseType;
            m_step = 1;
            break;
        case geom::Circular:
            if (round)
                takeCircle(*entity, hit);
            break;
        case geom::Angular:
            if (entity && std::holds_alternative<geom::Line>(*entity)) {
                m_firstEntity = hit;
                // The index alone could name another entity by the second pick, so a copy is kept
                // to compare against.
                m_firstEntityCopy = *entity;
                m_firstPoint = p;
                m_dimType = geom::Angular;
                m_step = 1;
            }
            break;
        default:
            // A snap comes before the line under the cursor, so snapping to a line's end starts a
            // two-point dimension instead of measuring the whole line.
            if (canvas->getCurrentSnap().snapped || !entity) {
                m_firstPoint = p;
                m_step = 1;
            } else if (const auto* line = std::get_if<geom::Line>(entity)) {
                // One click on a line takes both its ends, and the tool goes straight to placing.
                m_firstPoint = toPlane(line->start);
                m_secondPoint = toPlane(line->end);
                m_firstEntity = hit;
                m_dimType = flatOr3D(m_firstPoint, m_secondPoint);
                m_step = 2;
            } else if (round) {
                takeCircle(*entity, hit);
            } else {
                m_firstPoint = p;
                m_step = 1;
            }
            break;
        }
        return;
    }

    if (m_dimType != geom::Angular) {
        m_secondPoint = p;
        m_step = 2;
        // Decided anew once both points are known, as the depth difference needs the pair.
        if (m_baseType == geom::Smart)
            m_dimType = flatOr3D(m_firstPoint, m_secondPoint);
        return;
    }
    // The first side came from a solid edge, which cannot be paired with a drawing line here.
    if (m_firstEntity < 0)
        return;
    const int count = static_cast<int>(entities.size());
    // The index must be checked before it is used to read the list, so the order of these tests
    // matters.
    if (m_firstEntity >= count || !m_firstEntityCopy ||
        !geom::areEntitiesEqual(*m_firstEntityCopy, entities[static_cast<std::size_t>(m_firstEntity)])) {
        // The drawing changed under the first pick.
        resetTool();
        return;
    }
    // The same line again, or a click on nothing, is ignored and the first side stays picked.
    const int second = findEntityNear(p, tol);
    if (second < 0 || second == m_firstEntity || second >= count)
        return;
    const auto* first = std::get_if<geom::Line>(&entities[static_cast<std::size_t>(m_firstEntity)]);
    const auto* other = std::get_if<geom::Line>(&entities[static_cast<std::size_t>(second)]);
    if (!first || !other)
        return;
    constructAngle(toPlane(first->start), toPlane(first->end), toPlane(other->start), toPlane(other->end), p);
    m_step = 2;
}

// The stored position is the free end of the rubber band in step 1 and the dimension's place in
// step 2.
void SmartDimensionTool::mouseMoveEvent(const geom::Point& p, QMouseEvent*)
{
    m_mousePoint = p;
    canvas->setHoveredEntity(m_step == 2 ? -1 : findEntityNear(p, pickTolerance()));
    // While an angle is being placed, moving across one of the rays switches to the neighbouring
    // sector.
    if (m_step == 2 && m_dimType == geom::Angular)
        updateAngularSector(p);
    canvas->triggerUpdate();
}

// Works out the value from the stored points each time. Between (2,3) and (10,9) the Horizontal
// kind gives 8 and the Vertical kind 6.
geom::Dimension SmartDimensionTool::buildDimension() const
{
    double value = 0.0;
    geom::Point first = m_firstPoint;
    geom::Point second = m_secondPoint;
    switch (m_dimType) {
    case geom::Horizontal:
        value = std::abs(second.x - first.x);
        break;
    case geom::Vertical:
        value = std::abs(second.y - first.y);
        break;
    case geom::Parallel:
        value = first.distanceTo(second);
        break;
    case geom::True3DDistance:
        value = first.distanceTo3D(second);
        break;
    case geom::Circular:
        value = m_measuredValue;
        // A circle has one reference point, its center, so both ends are set to it and a second
        // point left from an earlier pick is not carried along.
        second = first;
        break;
    case geom::Angular:
        // The sweep is in radians and the dimension's value in degrees, so a third of pi gives 60.
        value = m_sectorSweep * 180.0 / kPi;
        first = m_angleVertex;
        second = geom::Point(m_angleVertex.x + std::cos(m_sectorStart), m_angleVertex.y + std::sin(m_sectorStart),
                             0.0);
        break;
    case geom::PointCoordinates:
        // The position itself is the content here, so the value stays 0.
        second = first;
        break;
    default:
        break;
    }
    geom::Dimension dimension(m_dimType, first, second, m_mousePoint, value, "");
    m_style.applyTo(dimension);
    // The value stays a radius either way; the choice travels along as a flag.
    dimension.displayAsDiameter = m_displayAsDiameter;
    return dimension;
}

void SmartDimensionTool::commitDimension()
{
    // The state is saved before the addition, so that one undo removes the dimension.
    canvas->pushUndoState();
    canvas->addEntity(buildDimension());
}

// Step 1 shows a line from the first point to the cursor, and step 2 the dimension just as a click
// would commit it.
std::vector<geom::Entity> SmartDimensionTool::getPreviewEntities() const
{
    if (m_step == 1) {
        geom::Line band(m_firstPoint, m_mousePoint);
        band.plane = "";
        return {band};
    }
    if (m_step == 2)
        return {buildDimension()};
    return {};
}

QWidget* SmartDimensionTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(tr("<b>%1 Settings</b>").arg(panelTitle(m_baseType))));

    // Each row points into m_style, so the three fields share one loop. The pointers stay valid
    // for the callbacks because the style is a member of the tool, which is also the connection's
    // context object.
    const struct {
        const char* label;
        double* value;
        double minimum;
        double maximum;
        double step;
    } rows[] = {{QT_TR_NOOP("Text Font Size:"), &m_style.textHeight, 4.0, 30.0, 1.0},
                {QT_TR_NOOP("Arrowhead Size:"), &m_style.arrowSize, 2.0, 20.0, 1.0},
                {QT_TR_NOOP("Line Thickness:"), &m_style.lineThickness, 0.5, 5.0, 0.1}};
    for (const auto& row : rows) {
        // QT_TR_NOOP only marks the text for translation; the lookup happens here.
        layout->addWidget(new QLabel(tr(row.label)));
        auto* field = new ui::CalculatorDoubleSpinBox();
        field->setRange(row.minimum, row.maximum);
        field->setSingleStep(row.step);
        // Set before the signal is connected, so filling the field does not write back to the
        // style.
        field->setValue(*row.value);
        double* bound = row.value;
        connect(field, &QDoubleSpinBox::valueChanged, this, [this, bound](double value) {
            *bound = value;
            canvas->triggerUpdate();
        });
        layout->addWidget(field);
    }

    layout->addWidget(new QLabel(tr("Decimal Places:")));
    auto* places = new QComboBox();
    places->addItem(tr("1 Place  (x.x)"), 1);
    places->addItem(tr("2 Places (x.xx)"), 2);
    places->addItem(tr("3 Places (x.xxx)"), 3);
    places->addItem(tr("4 Places (x.xxxx)"), 4);
    // Relies on the items being 1 to 4 places in order: three decimals select index 2.
    places->setCurrentIndex(m_style.decimals - 1);
    connect(places, &QComboBox::currentIndexChanged, this, [this, places](int index) {
        if (index < 0)
            return;
        m_style.decimals = places->itemData(index).toInt();
        canvas->triggerUpdate();
    });
    layout->addWidget(places);

    // Only the Circular kind offers this choice, though buildDimension copies the flag for the
    // other kinds as well.
    if (m_baseType == geom::Circular) {
        layout->addWidget(new QLabel(tr("Dimension Format:")));
        auto* format = new QComboBox();
        format->addItem(tr("Radius (R)"), false);
        format->addItem(tr("Diameter (\u00D8)"), true);
        format->setCurrentIndex(m_displayAsDiameter ? 1 : 0);
        connect(format, &QComboBox::currentIndexChanged, this, [this, format](int index) {
            if (index < 0)
                return;
            m_displayAsDiameter = format->itemData(index).toBool();
            canvas->triggerUpdate();
        });
        layout->addWidget(format);
    }
    layout->addSpacing(12);
    auto* finish = new QPushButton(QStringLiteral("\u2714 ") + tr("Finish"));
    finish->setStyleSheet(QStringLiteral(
        "background-color: #2563eb; color: white; font-weight: bold; padding: 7px; border-radius: 4px;"));
    // Finishing drops a pick that has not been placed yet, because finishTool resets without a
    // commit.
    connect(finish, &QPushButton::clicked, this, &SmartDimensionTool::finishTool);
    layout->addWidget(finish);
    return panel;
}
