/*
 * Measures diameters about a centerline in a cycle driven by m_step, which starts at the feature
 * pick because a centerline coordinate is already stored. A press fixes the snapped feature point,
 * mouse moves update the value and preview, and the next press commits and returns to the feature
 * pick. The C key, an axis change or a panel button leads into the centerline pick instead.
 * Preview and commit share buildDimension(), so what is shown is what gets added. The axis and its
 * coordinate outlast commits and reactivation.
 */
#include "tools/dimension/symmetricdimensiontool.h"

#include <cmath>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "canvas/planecoordinates.h"
#include "tools/dimension/dimensionstylepanel.h"

SymmetricDimensionTool::SymmetricDimensionTool(CanvasWidget* canvas)
    : ToolBase(canvas), m_style(DimensionStyle::fromCanvas(*canvas))
{
}

bool SymmetricDimensionTool::isDrawing() const
{
    // Waiting for a feature is the idle state, so a pending centerline pick counts as drawing too.
    return m_step != PickFeature;
}

void SymmetricDimensionTool::onActivate()
{
    m_step = PickFeature;
    canvas->setHoveredEntity(-1);
    refreshStatus();
    canvas->triggerUpdate();
}

void SymmetricDimensionTool::onDeactivate()
{
    m_step = PickFeature;
    refreshStatus();
    canvas->triggerUpdate();
}

// The snap result is a model point and has to be brought into the active plane's frame, while p is
// already there and passes through unchanged when nothing snapped.
geom::Point SymmetricDimensionTool::findSnapPoint(const geom::Point& p) const
{
    const geom::SnapResult& snap = canvas->getCurrentSnap();
    return snap.snapped ? canvas::to2D(snap.point, canvas->currentDrawingPlane()) : p;
}

void SymmetricDimensionTool::resetToFeatureSelect()
{
    m_step = PickFeature;
    refreshStatus();
    canvas->triggerUpdate();
}

// The absolute value makes the side of the centerline irrelevant. With a horizontal centerline at
// Y = 10, a feature at Y = 35 or at Y = -15 gives 2 * 25 = 50; a feature on the centerline gives
// 0.
void SymmetricDimensionTool::computeDiameter()
{
    const double a = m_axisVertical ? m_featurePoint.x : m_featurePoint.y;
    m_measuredValue = 2.0 * std::abs(a - m_centerlineCoord);
}

void SymmetricDimensionTool::mousePressEvent(const geom::Point& p, QMouseEvent*)
{
    const geom::Point s = findSnapPoint(p);
    if (m_step == PickCenterline) {
        m_centerlineCoord = m_axisVertical ? s.x : s.y;
        m_step = PickFeature;
    } else if (m_step == PickFeature) {
        m_featurePoint = m_mousePoint = s;
        computeDiameter();
        m_step = Place;
    } else {
        // The text position takes the raw cursor point, since snapping would pull the text onto
        // nearby geometry. The value is computed again because the panel's reset button can change
        // the centerline during this step.
        m_mousePoint = p;
        computeDiameter();
        commitDimension();
        resetToFeatureSelect();
        return;
    }
    refreshStatus();
    canvas->triggerUpdate();
}

void SymmetricDimensionTool::mouseMoveEvent(const geom::Point& p, QMouseEvent*)
{
    if (m_step != Place)
        return;
    m_mousePoint = p;
    computeDiameter();
    refreshStatus();
    canvas->triggerUpdate();
}

void SymmetricDimensionTool::keyPressEvent(QKeyEvent* event)
{
    // Works at every step; during placement it drops the pending dimension without committing it.
    if (event->key() != Qt::Key_C)
        return;
    m_step = PickCenterline;
    refreshStatus();
    canvas->triggerUpdate();
}

geom::Dimension SymmetricDimensionTool::buildDimension() const
{
    const geom::Point& f = m_featurePoint;
    // The foot is the feature projected onto the centerline: feature (12, 35) with a horizontal
    // centerline at 10 gives (12, 10). The two points therefore span only the radius, 25, while
    // the value passed along is the full 50.
    const geom::Point foot = m_axisVertical ? geom::Point(m_centerlineCoord, f.y, f.z)
                                            : geom::Point(f.x, m_centerlineCoord, f.z);
    geom::Dimension dimension(geom::SymmetricDiameter, f, foot, m_mousePoint, m_measuredValue, "");
    m_style.applyTo(dimension);
    dimension.isDiameterSymmetric = true;
    dimension.symmetryAxisVertical = m_axisVertical;
    return dimension;
}

void SymmetricDimensionTool::commitDimension()
{
    // The undo state must be taken before the entity is added, or undo would not remove the
    // dimension.
    canvas->pushUndoState();
    canvas->addEntity(buildDimension());
}

std::vector<geom::Entity> SymmetricDimensionTool::getPreviewEntities() const
{
    // Scaling by world units per pixel keeps the guide 500 pixels long at any zoom, centered on
    // the last feature point: at 0.1 units per pixel it reaches 25 units each way.
    const double u = canvas->getWorldUnitsPerPixel();
    const double c = m_centerlineCoord;
    const geom::Point& f = m_featurePoint;
    geom::Line guide = m_axisVertical
                           ? geom::Line(geom::Point(c, f.y - 250 * u, 0.0), geom::Point(c, f.y + 250 * u, 0.0))
                           : geom::Line(geom::Point(f.x - 250 * u, c, 0.0), geom::Point(f.x + 250 * u, c, 0.0));
    guide.plane = "";
    std::vector<geom::Entity> preview{guide};
    if (m_step == Place)
        preview.push_back(buildDimension());
    return preview;
}

void SymmetricDimensionTool::refreshStatus()
{
    // The QPointer is null before a panel exists and again once its label is destroyed, so the
    // steps can call this at any time.
    if (!m_statusLabel)
        return;
    QString next;
    if (m_step == PickCenterline)
        next = tr("Next: click a snapped point on the centerline.");
    else if (m_step == Place)
        next = tr("Next: move to preview and click to place the diameter. Esc cancels.");
    else
        next = tr("Next: click a snapped profile feature.");
    m_statusLabel->setText(tr("Centerline %1 = %2")
                               .arg(m_axisVertical ? QStringLiteral("X") : QStringLiteral("Y"))
                               .arg(m_centerlineCoord, 0, 'f', m_style.decimals) +
                           QLatin1Char('\n') + next);
}

QWidget* SymmetricDimensionTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* title = new QLabel(tr("Symmetric / Diameter Dimension"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #38bdf8; font-size: 12px;"));
    layout->addWidget(title);
    m_statusLabel = new QLabel();
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);
    refreshStatus();
    auto* hint = new QLabel(
        tr("Choose horizontal or vertical axis and pick a point on that centerline first, then a snapped profile "
           "point. The diameter is twice its distance from the centerline. Move the mouse to preview and click to "
           "place. This tool assumes a symmetric turning profile."));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* axis = new QComboBox();
    axis->addItem(tr("Horizontal centerline (Y coordinate)"));
    axis->addItem(tr("Vertical centerline (X coordinate)"));
    // Set before the signal is connected; otherwise building a panel for a vertical axis would
    // start a centerline pick.
    axis->setCurrentIndex(m_axisVertical ? 1 : 0);
    connect(axis, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_axisVertical = index == 1;
        // The stored coordinate belongs to the previous axis, so a new pick is requested; until
        // then the old number is applied to the new axis.
        m_step = PickCenterline;
        refreshStatus();
        canvas->triggerUpdate();
    });
    layout->addWidget(axis);
    auto* reset = new QPushButton(tr("Reset Centerline Coordinate to 0"));
    connect(reset, &QPushButton::clicked, this, [this] {
        m_centerlineCoord = 0.0;
        refreshStatus();
        canvas->triggerUpdate();
    });
    layout->addWidget(reset);
    auto* pick = new QPushButton(tr("Pick Centerline Position..."));
    connect(pick, &QPushButton::clicked, this, [this] {
        m_step = PickCenterline;
        refreshStatus();
        canvas->triggerUpdate();
    });
    layout->addWidget(pick);

    addDimensionStylePanel(layout, this, canvas, m_style);
    layout->addStretch();
    return scrollDimensionProperties(panel);
}
