/*
 * Gathers a boundary by toggling the selected flags of the canvas's own entities and then asks the
 * canvas to build a surface from them. No separate list is kept, so the flags are the only record
 * of what was picked. The canvas's selectionChanged signal leads to refreshCount, which keeps the
 * label and the Complete button in step with the flags. Since the press handler replaces the base
 * one, no band or dimension drag starts here and inherited moves just update the hover.
 */
#include "tools/sketch/sheetsurfacetool.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "tools/sketch/sketchpanel.h"

namespace {

int levelOf(const geom::Entity& entity)
{
    return std::visit([](const auto& v) { return v.level; }, entity);
}

bool pickable(const geom::Entity& entity)
{
    return !std::holds_alternative<geom::Point>(entity) && !std::holds_alternative<geom::Dimension>(entity) &&
           geom::LevelsManager::instance()->isLevelVisible(levelOf(entity));
}

// Where an entity can join a chain, in model space: lines, arcs and open
// splines have two ends; closed curves, points and dimensions none.
std::vector<geom::Point> chainEnds(const geom::Entity& entity)
{
    if (std::holds_alternative<geom::Line>(entity) || std::holds_alternative<geom::Arc>(entity))
        return {geom::startPoint3D(entity), geom::endPoint3D(entity)};
    if (const auto* spline = std::get_if<geom::Spline>(&entity)) {
        // A periodic spline closes on itself and so has no free end; the second test keeps front()
        // and back() off an empty list.
        if (spline->periodic || spline->controlPoints.empty())
            return {};
        return {spline->controlPoints.front(), spline->controlPoints.back()};
    }
    return {};
}

} // namespace

SheetSurfaceTool::SheetSurfaceTool(CanvasWidget* canvas) : SelectTool(canvas)
{
    QObject::connect(canvas, &CanvasWidget::selectionChanged, this, [this] { refreshCount(); });
}

void SheetSurfaceTool::onActivate()
{
    // Starts from an empty selection, so entities picked under another tool do not slip into the
    // boundary.
    clearSelection();
}

void SheetSurfaceTool::onDeactivate()
{
    canvas->setHoveredEntity(-1);
}

void SheetSurfaceTool::clearSelection()
{
    for (geom::Entity& entity : canvas->getEntities())
        std::visit([](auto& v) { v.selected = false; }, entity);
    canvas->setOrderedChainIndices({});
    canvas->emitSelectionChanged();
    canvas->triggerUpdate();
}

void SheetSurfaceTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();
    const QPoint position = event->position().toPoint();
    int hit = -1;
    double best = kPickTolerance;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!pickable(entities[i]))
            continue;
        const double d = canvas->entityScreenDistance(entities[i], position);
        // Takes the nearest entity, starting from the tolerance as the limit. The strict test
        // keeps the earlier one on a tie: distances 5, 3 and 3 pick the second.
        if (d < best) {
            best = d;
            hit = static_cast<int>(i);
        }
    }
    if (hit < 0)
        return;
    // The clicked entity decides for the whole group. If it was unselected and its neighbour
    // already selected, both end up selected rather than swapped.
    const bool state = !std::visit([](const auto& v) { return v.selected; }, entities[hit]);

    std::vector<int> group{hit};
    std::vector<bool> inGroup(entities.size(), false);
    inGroup[hit] = true;
    if (m_selectConnected) {
        const int level = levelOf(entities[hit]);
        for (std::size_t k = 0; k < group.size(); ++k) {
            const std::vector<geom::Point> memberEnds = chainEnds(entities[group[k]]);
            if (memberEnds.empty())
                continue;
            for (std::size_t j = 0; j < entities.size(); ++j) {
                // inGroup keeps an entity from being added twice, which ends the walk on a closed
                // chain. The clicked level is known to be visible, so matching it also keeps
                // hidden entities out.
                if (inGroup[j] || levelOf(entities[j]) != level)
                    continue;
                bool joined = false;
                // Either end may meet either end, so lines drawn in opposite directions still
                // join.
                for (const geom::Point& end : chainEnds(entities[j]))
                    for (const geom::Point& memberEnd : memberEnds)
                        joined = joined || end.distanceTo3D(memberEnd) < kJoinTolerance;
                if (joined) {
                    inGroup[j] = true;
                    group.push_back(static_cast<int>(j));
                }
            }
        }
    }
    for (const int index : group)
        std::visit([state](auto& v) { v.selected = state; }, entities[index]);
    canvas->emitSelectionChanged();
    canvas->triggerUpdate();
}

void SheetSurfaceTool::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        sketchpanel::guardedSlot("Sheet surface", [this] { complete(); });
}

void SheetSurfaceTool::complete()
{
    if (m_completed)
        return;
    // On false the tool stays active, so the selection can be changed and completion tried again.
    if (canvas->createSheetSurface()) {
        // Set before the signal so that a repeated Enter or click cannot build a second surface.
        m_completed = true;
        emit toolFinished();
    }
}

void SheetSurfaceTool::refreshCount()
{
    // The signal can arrive before the panel exists or after it is gone; the QPointers are null in
    // both cases.
    if (!m_countLabel || !m_completeButton)
        return;
    int count = 0;
    for (const geom::Entity& entity : canvas->getEntities())
        count += std::visit([](const auto& v) { return v.selected ? 1 : 0; }, entity);
    m_countLabel->setText(tr("Selected sketch entities: %1").arg(count));
    m_completeButton->setEnabled(count != 0);
}

QWidget* SheetSurfaceTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(tr("<b>Sheet Surface</b>")));
    auto* hint = new QLabel(tr("Select one closed planar sketch chain in the drawing, then click Complete. Tilted "
                               "planes and spline boundaries are supported. The original model and sketch are "
                               "preserved."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* connected = new QCheckBox(tr("Select connected chain"));
    connected->setChecked(true);
    // Affects later clicks only; what is already selected stays as it is.
    QObject::connect(connected, &QCheckBox::toggled, this, [this](bool on) { m_selectConnected = on; });
    layout->addWidget(connected);
    m_countLabel = new QLabel();
    layout->addWidget(m_countLabel);
    m_completeButton = new QPushButton(tr("Complete"));
    QObject::connect(m_completeButton, &QPushButton::clicked, this,
                     [this] { sketchpanel::guardedSlot("Sheet surface", [this] { complete(); }); });
    layout->addWidget(m_completeButton);
    auto* clear = new QPushButton(tr("Clear selection"));
    QObject::connect(clear, &QPushButton::clicked, this, [this] { clearSelection(); });
    layout->addWidget(clear);
    auto* cancel = new QPushButton(tr("Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { emit toolFinished(); });
    layout->addWidget(cancel);
    layout->addStretch();
    // Fills the new label and sets the button state, as no selection change may follow.
    refreshCount();
    return panel;
}
