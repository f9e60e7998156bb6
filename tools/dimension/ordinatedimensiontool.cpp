/*
 * Turns clicks in the active plane into ordinate dimensions measured from a stored datum. m_step
 * decides what the next click means: a reference pick stores the datum, centerline or face
 * coordinate and returns to feature picking, while a feature pick leads on to placing.
 * computePlacement derives type, values and leader from the feature and the cursor, and
 * buildDimension packs that result for both the preview and the commit, so it must have run before
 * either. refreshReferences carries step, mode and references back into the panel, and is needed
 * after a change to any of them. Datum, centerline and mode outlive a placed dimension, so a
 * series of features shares one zero.
 */
#include "tools/dimension/ordinatedimensiontool.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "canvas/planecoordinates.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "geometry/strokes.h"
#include "tools/dimension/dimensionstylepanel.h"

namespace {

const char* const kTitleSheet = "font-weight: bold; color: #38bdf8; font-size: 12px;";

// In-plane coordinates as geom::to2D gives them, without copying points.
struct Flat {
    double x;
    double y;
};

// The pair of model axes an entity is measured in. Opposite planes share one frame, because flat
// drops the same axis for both.
enum class Frame { Top, Side, Front };

// A name that matches none of the four, an empty one included, falls through to Top.
Frame frameOf(const std::string& plane)
{
    if (plane == "Right" || plane == "Left")
        return Frame::Side;
    if (plane == "Front" || plane == "Back")
        return Frame::Front;
    return Frame::Top;
}

// Side keeps y and z, Front keeps x and z, Top keeps x and y. The dropped axis plays no part in
// hover distances, so a curve at another depth can still be hit.
Flat flat(const geom::Point& p, Frame frame)
{
    switch (frame) {
    case Frame::Side:
        return {p.y, p.z};
    case Frame::Front:
        return {p.x, p.z};
    default:
        return {p.x, p.y};
    }
}

// Takes coordinates in the same 2D frame as the datum and does no mapping to model space.
geom::Line planeLine(double x1, double y1, double x2, double y2)
{
    geom::Line line(geom::Point(x1, y1, 0.0), geom::Point(x2, y2, 0.0));
    line.plane = "";
    return line;
}

} // namespace

// The style is read from the canvas once, here. buildDimension applies this member, not whatever
// the canvas holds at that later moment.
OrdinateDimensionTool::OrdinateDimensionTool(CanvasWidget* canvas)
    : ToolBase(canvas), m_style(DimensionStyle::fromCanvas(*canvas))
{
}

// Reference picks count as drawing too; the tool is idle only while it waits for a feature.
bool OrdinateDimensionTool::isDrawing() const
{
    return m_step != PickFeature;
}

// Samples the curves in entity order, so that findHoverEntity can look them up by entity index.
// Only the step is reset: datum, centerline and mode stay from the last use.
void OrdinateDimensionTool::onActivate()
{
    m_step = PickFeature;
    m_hoverSamples = geom::curveHoverSamples(canvas->getEntities());
    canvas->setHoveredEntity(-1);
    refreshReferences();
    canvas->triggerUpdate();
}

// A placement still in progress is dropped without being committed.
void OrdinateDimensionTool::onDeactivate()
{
    m_step = PickFeature;
    m_hoverSamples.clear();
    canvas->setHoveredEntity(-1);
    refreshReferences();
    canvas->triggerUpdate();
}

// The snap point is in model coordinates and is brought into the plane's frame, where p already
// lies. Without a snap the cursor point itself is used, so a pick need not touch any geometry.
geom::Point OrdinateDimensionTool::findSnapPoint(const geom::Point& p) const
{
    const geom::SnapResult& snap = canvas->getCurrentSnap();
    return snap.snapped ? canvas::to2D(snap.point, canvas->currentDrawingPlane()) : p;
}

// Goes back for the next feature and leaves datum, centerline and mode alone, so that it is
// measured from the same references.
void OrdinateDimensionTool::resetToFeatureSelect()
{
    m_step = PickFeature;
    refreshReferences();
    canvas->triggerUpdate();
}

// Gives the index of the nearest visible curve within 10 pixels, or -1. At 0.05 units per pixel
// the reach is 0.5 units.
int OrdinateDimensionTool::findHoverEntity(const geom::Point& p) const
{
    const double tolerance = 10.0 * canvas->getWorldUnitsPerPixel();
    // Plane point to model point, then into each entity's own plane.
    const geom::Point model = canvas::to3D(p, canvas->currentDrawingPlane(), p.z);
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    // Starting at the tolerance lets the one comparison at the loop's end serve as both reach
    // limit and nearest test.
    double best = tolerance;
    int result = -1;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        if (!levels->isLevelVisible(canvas::entityLevel(entity)))
            continue;
        const Frame frame = frameOf(canvas::entityPlane(entity));
        const Flat q = flat(model, frame);
        double distance = best;
        if (const auto* line = std::get_if<geom::Line>(&entity)) {
            const Flat a = flat(line->start, frame);
            const Flat b = flat(line->end, frame);
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            double t = 0.0;
            // A line of no length keeps t at 0 and is measured as a point, which avoids dividing
            // by zero. The clamp holds the foot on the segment: from (0,0) to (10,0) with the
            // cursor at (13,4), t is cut from 1.3 to 1 and the distance is 5, not 4.
            if (length2 > 1e-12)
                t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / length2, 0.0, 1.0);
            distance = std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
        } else if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
            const Flat c = flat(circle->center, frame);
            // Distance to the rim, not the disc: with radius 5 and the cursor 3 from the center it
            // is 2.
            distance = std::abs(std::hypot(q.x - c.x, q.y - c.y) - circle->radius);
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            const Flat c = flat(arc->center, frame);
            // A cursor direction outside the sweep rules the arc out; its ends are not measured as
            // points.
            if (!arc->containsAngle(std::atan2(q.y - c.y, q.x - c.x)))
                continue;
            distance = std::abs(std::hypot(q.x - c.x, q.y - c.y) - arc->radius);
        } else if (std::holds_alternative<geom::Spline>(entity) || std::holds_alternative<geom::Ellipse>(entity)) {
            // The entity list can have grown since the samples were taken, so the index is checked
            // before use.
            if (i >= m_hoverSamples.size())
                continue;
            const std::string& name = canvas::entityPlane(entity);
            // The empty plane name is passed as Top, in step with the fallback in frameOf.
            distance = geom::distanceToCurveSamples(model, m_hoverSamples[i], name.empty() ? "Top" : name);
        } else {
            continue;
        }
        // The strict comparison lets the earlier entity win when two are equally near.
        if (distance < best) {
            best = distance;
            result = static_cast<int>(i);
        }
    }
    return result;
}

// Reference picks break out to the shared tail, which returns to feature picking. The feature
// click and the placing click set their own next step and so return early.
void OrdinateDimensionTool::mousePressEvent(const geom::Point& p, QMouseEvent*)
{
    const geom::Point s = findSnapPoint(p);
    switch (m_step) {
    case PickDatum:
        m_datum = s;
        break;
    case PickCenterline:
        // The centerline runs along the length direction, so a single coordinate across it is
        // enough: x when the length is along Y, y otherwise.
        m_centerlineCoord = m_lengthAlongY ? s.x : s.y;
        break;
    case PickFaceDatum:
        // Moves just the length coordinate of the datum. With the length along X, a datum of (2,3)
        // and a click at (40,9) give (40,3).
        if (m_lengthAlongY)
            m_datum.y = s.y;
        else
            m_datum.x = s.x;
        break;
    case PickFeature:
        // The three points start together on the feature, and computePlacement runs at once, so
        // the preview has defined values before the first mouse move.
        m_featurePoint = m_mousePoint = m_leaderPoint = s;
        m_step = Place;
        computePlacement(s);
        refreshReferences();
        canvas->triggerUpdate();
        return;
    default:
        // The placing click uses the cursor position as it is, not the snap, so the text does not
        // jump to nearby geometry.
        m_mousePoint = p;
        computePlacement(p);
        commitDimension();
        resetToFeatureSelect();
        return;
    }
    m_step = PickFeature;
    refreshReferences();
    canvas->triggerUpdate();
}

// Derives type, values and leader bend from the feature and the cursor. For a feature at (10,5),
// datum at the origin and cursor at (12,15), Auto sees dx 2 and dy 10 and picks the X ordinate:
// value 10, bend at (12,12).
void OrdinateDimensionTool::computePlacement(const geom::Point& p)
{
    m_mousePoint = p;
    const geom::Point& f = m_featurePoint;
    const double dx = std::abs(p.x - f.x);
    const double dy = std::abs(p.y - f.y);
    int mode = m_mode;
    // Only the local copy is resolved, so m_mode stays Auto and the choice is made anew on each
    // move. Equal distances go to the X ordinate.
    if (mode == Auto)
        mode = dy < dx ? YOnly : XOnly;
    switch (mode) {
    case Combined:
        m_dimType = geom::PointCoordinates;
        // Both values keep their sign, so a feature left of or below the datum reads negative.
        m_measuredValue = f.x - m_datum.x;
        m_secondaryValue = f.y - m_datum.y;
        // The bend lies at the cursor's height, which makes the last leg of the leader horizontal.
        m_leaderPoint = geom::Point((f.x + p.x) * 0.5, p.y, f.z);
        break;
    case Turning: {
        const double across = m_lengthAlongY ? f.x : f.y;
        m_dimType = geom::TurningOrdinate;
        // The distance to the centerline is doubled to a diameter and loses its sign: a centerline
        // at 20 and a feature at 32.5 give 25, as does a feature at 7.5.
        m_measuredValue = 2.0 * std::abs(across - m_centerlineCoord);
        m_secondaryValue = m_lengthAlongY ? f.y - m_datum.y : f.x - m_datum.x;
        m_leaderPoint = geom::Point((f.x + p.x) * 0.5, p.y, f.z);
        break;
    }
    case XOnly:
        m_dimType = geom::OrdinateX;
        m_measuredValue = f.x - m_datum.x;
        // The bend lies at the cursor's x and 70% of the way to its height, so the last leg runs
        // vertically.
        m_leaderPoint = geom::Point(p.x, f.y + 0.7 * (p.y - f.y), f.z);
        break;
    default:
        m_dimType = geom::OrdinateY;
        m_measuredValue = f.y - m_datum.y;
        // The X case turned on its side: a feature at (10,5) and a cursor at (30,8) put the bend
        // at (24,8), and the last leg runs horizontally.
        m_leaderPoint = geom::Point(f.x + 0.7 * (p.x - f.x), p.y, f.z);
        break;
    }
}

void OrdinateDimensionTool::mouseMoveEvent(const geom::Point& p, QMouseEvent*)
{
    // While placing, a click takes a position and not an entity, so the highlight is cleared and
    // the scan is skipped.
    canvas->setHoveredEntity(m_step == Place ? -1 : findHoverEntity(p));
    if (m_step == Place) {
        computePlacement(p);
        refreshReferences();
        canvas->triggerUpdate();
    }
    canvas->triggerUpdate();
}

// A placement in progress is recomputed from the last cursor position, so the preview changes
// without a mouse move. In other steps there is no current feature to compute from.
void OrdinateDimensionTool::setMode(int mode)
{
    m_mode = mode;
    if (m_step == Place)
        computePlacement(m_mousePoint);
    refreshReferences();
    canvas->triggerUpdate();
}

// Mode keys write m_mode directly and leave the step as it is; refreshReferences then moves the
// combo box along.
void OrdinateDimensionTool::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_D:
        // During placing this also abandons the feature already picked, without a commit.
        m_step = PickDatum;
        break;
    case Qt::Key_X:
        m_mode = XOnly;
        break;
    case Qt::Key_Y:
        m_mode = YOnly;
        break;
    case Qt::Key_C:
        m_mode = Combined;
        break;
    case Qt::Key_T:
        m_mode = Turning;
        break;
    case Qt::Key_A:
        m_mode = Auto;
        break;
    default:
        if (m_step == Place)
            computePlacement(m_mousePoint);
        return;
    }
    if (m_step == Place)
        computePlacement(m_mousePoint);
    refreshReferences();
    canvas->triggerUpdate();
}

// Needs a preceding computePlacement. An ordinate has one measured point, so the feature fills
// both point arguments, and the datum travels in its own field.
geom::Dimension OrdinateDimensionTool::buildDimension() const
{
    geom::Dimension dimension(m_dimType, m_featurePoint, m_featurePoint, m_mousePoint, m_measuredValue, "");
    dimension.datumPoint = m_datum;
    dimension.leaderDogleg = m_leaderPoint;
    dimension.secondaryValue = m_secondaryValue;
    dimension.hasRelativeCoordinates = true;
    m_style.applyTo(dimension);
    return dimension;
}

void OrdinateDimensionTool::commitDimension()
{
    // The undo state must be taken before the entity is added, or undo would return to a drawing
    // that already holds it.
    canvas->pushUndoState();
    canvas->addEntity(buildDimension());
}

// Guide sizes are pixel counts times the world size of a pixel, so the datum cross spans 12 pixels
// at any zoom.
std::vector<geom::Entity> OrdinateDimensionTool::getPreviewEntities() const
{
    const double u = canvas->getWorldUnitsPerPixel();
    const geom::Point& d = m_datum;
    std::vector<geom::Entity> preview{planeLine(d.x - 6 * u, d.y, d.x + 6 * u, d.y),
                                      planeLine(d.x, d.y - 6 * u, d.x, d.y + 6 * u)};
    // The two reference picks show the guides even when another mode is active, so the user sees
    // what is about to change.
    if (m_mode == Turning || m_step == PickCenterline || m_step == PickFaceDatum) {
        const double c = m_centerlineCoord;
        if (m_lengthAlongY) {
            // With the length along Y the centerline is vertical at x = c, and the face line runs
            // across it at the datum's y. The other branch swaps the axes.
            preview.push_back(planeLine(c, d.y - 250 * u, c, d.y + 250 * u));
            preview.push_back(planeLine(c - 250 * u, d.y, c + 250 * u, d.y));
        } else {
            preview.push_back(planeLine(d.x - 250 * u, c, d.x + 250 * u, c));
            preview.push_back(planeLine(d.x, c - 250 * u, d.x, c + 250 * u));
        }
    }
    if (m_step == Place)
        preview.push_back(buildDimension());
    return preview;
}

// Both widget pointers are QPointers and turn null when the panel is destroyed, so the tool can
// call this with no panel open.
void OrdinateDimensionTool::refreshReferences()
{
    if (m_statusLabel) {
        const int places = m_style.decimals;
        QString text = tr("Datum: X %1, Y %2").arg(m_datum.x, 0, 'f', places).arg(m_datum.y, 0, 'f', places);
        text += QLatin1Char('\n') + tr("Turning centerline coordinate: %1").arg(m_centerlineCoord, 0, 'f', places);
        QString next;
        switch (m_step) {
        case PickDatum:
            next = tr("Next: click the datum / zero point.");
            break;
        case PickCenterline:
            next = tr("Next: click a snapped point on the centerline.");
            break;
        case PickFaceDatum:
            next = tr("Next: click a snapped point on the end face (Z zero).");
            break;
        case Place:
            next = tr("Next: move the mouse to preview; click to place. Esc cancels.");
            break;
        default:
            next = tr("Next: click a snapped feature to measure.");
            break;
        }
        m_statusLabel->setText(text + QStringLiteral("\n\n") + next);
    }
    if (m_directionCombo && m_directionCombo->currentIndex() != m_mode) {
        // Without the blocker the new index would run setMode, which calls back into this method.
        const QSignalBlocker block(m_directionCombo.data());
        m_directionCombo->setCurrentIndex(m_mode);
    }
}

// Builds a new panel on each call and points m_statusLabel and m_directionCombo at its widgets, so
// later refreshes reach the newest panel.
QWidget* OrdinateDimensionTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    auto* title = new QLabel(tr("Ordinate Dimension Settings"));
    title->setStyleSheet(QString::fromLatin1(kTitleSheet));
    layout->addWidget(title);
    m_statusLabel = new QLabel();
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);
    refreshReferences();
    auto* steps = new QLabel(tr("1. Choose X, Y, Combined or Turning.") + QLatin1Char('\n') +
                             tr("2. Pick a datum point (zero).") + QLatin1Char('\n') +
                             tr("3. Pick a snapped feature, move the mouse and click to place.") + QLatin1Char('\n') +
                             tr("Turning: choose the length direction, then pick the centerline and face datum. "
                                "Cyan guides show the references. Esc cancels the current pick."));
    steps->setWordWrap(true);
    layout->addWidget(steps);

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(tr("Direction:")));
    m_directionCombo = new QComboBox();
    const QStringList directions{tr("Auto (Drag direction)"), tr("X-Ordinate Only"), tr("Y-Ordinate Only"),
                                 tr("Combined (X & Y Coordinates)"), tr("Turning (\u00D8 & Z Coordinates)")};
    // The list order must match the Mode enum, because the combo index is used directly as the
    // mode.
    for (int i = 0; i < directions.size(); ++i)
        m_directionCombo->addItem(directions[i], i);
    // Set before the signal is connected, so building the panel does not run setMode.
    m_directionCombo->setCurrentIndex(m_mode);
    connect(m_directionCombo.data(), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setMode(index);
    });
    row->addWidget(m_directionCombo);
    layout->addLayout(row);

    auto* origin = new QPushButton(tr("Set Datum to Origin (0,0)"));
    // Moves the datum alone; the centerline coordinate keeps its value.
    connect(origin, &QPushButton::clicked, this, [this] {
        m_datum = geom::Point(0.0, 0.0, 0.0);
        refreshReferences();
        canvas->triggerUpdate();
    });
    layout->addWidget(origin);
    auto* pickDatum = new QPushButton(tr("Pick Custom Datum Point..."));
    connect(pickDatum, &QPushButton::clicked, this, [this] {
        m_step = PickDatum;
        refreshReferences();
        canvas->triggerUpdate();
    });
    layout->addWidget(pickDatum);

    auto* turning = new QGroupBox(tr("Turning Dimensions (CNC Lathe)"));
    turning->setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; color: #38bdf8; border: 1px solid #334155; border-radius: 6px; margin-top: "
        "10px; padding-top: 10px; }QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; "
        "left: 8px; padding: 0 4px; }"));
    auto* turningLayout = new QVBoxLayout(turning);
    turningLayout->setSpacing(6);
    auto* lengthDirection = new QComboBox();
    lengthDirection->addItem(tr("Length along X / horizontal centerline"));
    lengthDirection->addItem(tr("Length along Y / vertical centerline"));
    lengthDirection->setCurrentIndex(m_lengthAlongY ? 1 : 0);
    // The stored centerline coordinate is an x or a y depending on this direction, so a change
    // asks for a new centerline pick straight away and switches to Turning.
    connect(lengthDirection, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_lengthAlongY = index == 1;
        m_mode = Turning;
        m_step = PickCenterline;
        refreshReferences();
        canvas->triggerUpdate();
    });
    turningLayout->addWidget(lengthDirection);
    turningLayout->addWidget(new QLabel(tr("Diameter axis: line through the picked point")));
    auto* pickAxis = new QPushButton(tr("Pick Diameter Axis (Centerline)..."));
    connect(pickAxis, &QPushButton::clicked, this, [this] {
        m_step = PickCenterline;
        refreshReferences();
        canvas->triggerUpdate();
    });
    turningLayout->addWidget(pickAxis);
    turningLayout->addWidget(new QLabel(tr("Z datum: perpendicular line through the picked point")));
    auto* pickFace = new QPushButton(tr("Pick Length / Z Axis (Face Datum)..."));
    connect(pickFace, &QPushButton::clicked, this, [this] {
        m_step = PickFaceDatum;
        refreshReferences();
        canvas->triggerUpdate();
    });
    turningLayout->addWidget(pickFace);
    auto* switchTurning = new QPushButton(tr("Switch to Turning Mode (\u00D8 & Z)"));
    switchTurning->setStyleSheet(
        QStringLiteral("background-color: #0284c7; color: white; font-weight: bold; padding: 6px;"));
    // If the combo index changes, its signal runs setMode, which also recomputes a placement in
    // progress.
    connect(switchTurning, &QPushButton::clicked, this, [this] {
        m_mode = Turning;
        if (m_directionCombo)
            m_directionCombo->setCurrentIndex(Turning);
        refreshReferences();
        canvas->triggerUpdate();
    });
    turningLayout->addWidget(switchTurning);
    layout->addWidget(turning);

    addDimensionStylePanel(layout, this, canvas, m_style);
    refreshReferences();
    layout->addStretch();
    return scrollDimensionProperties(panel);
}
