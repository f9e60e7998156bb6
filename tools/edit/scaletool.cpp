/*
 * Scales a snapshot of the selected drawing entities about a base point and shows the result as a
 * preview until it is applied. The panel's fields are the only store of factor and base point;
 * preview and commit read them through factor() and base(). Activation has to come first, as it
 * records the entities, their indices and the size of the drawing. apply() checks that record
 * against the canvas, commits the whole drawing as one edit, and then marks the CAM operations
 * that use the old geometry.
 */
#include "tools/edit/scaletool.h"

#include <cmath>
#include <type_traits>

#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include "cam/model/chainoperations.h"
#include "canvas/canvaswidget.h"
#include "exchange/dxf/drawingexchange.h"
#include "geometry/chain.h"
#include "services/logger.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

constexpr double kMinimumFactor = 1e-9;
constexpr double kMaximumFactor = 1e9;

// The generic visitor compiles only while each kind of entity has a selected member, so a new kind
// has to bring one.
bool isSelected(const geom::Entity& entity)
{
    return std::visit([](const auto& e) { return e.selected; }, entity);
}

// Dimensions compare by their points, kind, value, label and text height;
// the rest as the chain matching does.
bool sameEntity(const geom::Entity& a, const geom::Entity& b)
{
    const auto* da = std::get_if<geom::Dimension>(&a);
    const auto* db = std::get_if<geom::Dimension>(&b);
    // Points may differ by less than 1e-9, while value, label and text height must match exactly.
    // If only one of the two is a dimension, the general comparison decides.
    if (da && db)
        return da->textPosition.distanceTo3D(db->textPosition) < 1e-9 && da->p1.distanceTo3D(db->p1) < 1e-9 &&
               da->p2.distanceTo3D(db->p2) < 1e-9 && da->dimType == db->dimType && da->value == db->value &&
               da->label == db->label && da->textHeight == db->textHeight;
    return geom::areEntitiesEqual(a, b);
}

// The hole a scaled entity may stand for: a point's position, a circle's or
// an arc's centre.
const geom::Point* holeOf(const geom::Entity& entity)
{
    // The result points into the entity passed in and is valid only as long as that entity is.
    // Other kinds have no hole and give null.
    if (const auto* point = std::get_if<geom::Point>(&entity))
        return point;
    if (const auto* circle = std::get_if<geom::Circle>(&entity))
        return &circle->center;
    if (const auto* arc = std::get_if<geom::Arc>(&entity))
        return &arc->center;
    return nullptr;
}

// Operations hold copies of geometry, not references, so use is found by comparing shapes: first
// the plain geometry, then the chain elements, then hole positions.
bool usesEntity(const cam::Operation& op, const geom::Entity& entity)
{
    for (const geom::Entity& g : op.geometry)
        if (geom::areEntitiesEqual(entity, g))
            return true;
    for (const geom::GeometryChain& chain : op.chains)
        for (const geom::ChainElement& element : chain.elements)
            if (geom::areEntitiesEqual(entity, element.entity))
                return true;
    const geom::Point* hole = holeOf(entity);
    if (!hole)
        return false;
    // Only drilling and thread operations keep bare hole points. The radius plays no part there: a
    // circle counts as used when its centre lies within 1e-8 of a hole.
    const std::vector<geom::Point>* holes = nullptr;
    if (const auto* drill = dynamic_cast<const cam::DrillOperation*>(&op))
        holes = &drill->holePoints;
    else if (const auto* thread = dynamic_cast<const cam::ThreadOperation*>(&op))
        holes = &thread->holeCenters;
    if (holes)
        for (const geom::Point& p : *holes)
            if (p.distanceTo3D(*hole) < 1e-8)
                return true;
    return false;
}

ui::CalculatorDoubleSpinBox* scaleField(QWidget* parent, double minimum, double maximum, double value)
{
    auto* field = new ui::CalculatorDoubleSpinBox(parent);
    // Decimals come before the range, because the spin box rounds its limits to them; at the
    // default two decimals a minimum of 1e-9 would become 0.
    field->setDecimals(9);
    // valueChanged then waits until an entry is finished, so the preview does not follow
    // half-typed numbers.
    field->setKeyboardTracking(false);
    field->setRange(minimum, maximum);
    field->setValue(value);
    return field;
}

} // namespace

ScaleTool::ScaleTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void ScaleTool::onActivate()
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    // Together with the indices this lets apply() notice that entities were added or removed in
    // the meantime.
    m_entityCountAtActivation = entities.size();
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (isSelected(entities[i])) {
            // The two lists run in parallel: entry i of one belongs to entry i of the other, and
            // both the checks and the write-back in apply() depend on it.
            m_selectedIndices.push_back(i);
            m_selectedEntities.push_back(entities[i]);
        }
}

geom::Point ScaleTool::base() const
{
    // Without a panel the base is the origin and the factor 1, which leaves geometry at its size.
    return geom::Point(m_baseXField ? m_baseXField->value() : 0.0, m_baseYField ? m_baseYField->value() : 0.0,
                       m_baseZField ? m_baseZField->value() : 0.0);
}

double ScaleTool::factor() const
{
    return m_factorField ? m_factorField->value() : 1.0;
}

QWidget* ScaleTool::getPropertiesPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* intro = new QLabel(tr("Scale %1 selected drawing entities only. Other drawings, layers and solids are "
                                "unchanged. Green is the proposed geometry. Select entities before opening Scale.")
                                 .arg(m_selectedIndices.size()));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    m_factorField = scaleField(panel, kMinimumFactor, kMaximumFactor, 1.0);
    // The two lengths only feed the ratio button; neither the preview nor apply() reads them.
    auto* measured = scaleField(panel, kMinimumFactor, kMaximumFactor, 40.0);
    auto* required = scaleField(panel, kMinimumFactor, kMaximumFactor, 10.0);
    m_baseXField = scaleField(panel, -1e9, 1e9, 0.0);
    m_baseYField = scaleField(panel, -1e9, 1e9, 0.0);
    m_baseZField = scaleField(panel, -1e9, 1e9, 0.0);
    form->addRow(tr("Scale factor"), m_factorField);
    form->addRow(tr("Measured length"), measured);
    form->addRow(tr("Required length"), required);
    form->addRow(tr("Base X (mm)"), m_baseXField);
    form->addRow(tr("Base Y (mm)"), m_baseYField);
    form->addRow(tr("Base Z (mm)"), m_baseZField);
    // Each change of these four redraws the canvas, which brings the preview up to date.
    for (QDoubleSpinBox* field : {m_factorField.data(), m_baseXField.data(), m_baseYField.data(), m_baseZField.data()})
        connect(field, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { canvas->triggerUpdate(); });
    layout->addLayout(form);

    auto* ratio = new QPushButton(tr("Use required / measured"));
    // The captured fields are children of the same panel as the button, so they exist for as long
    // as it can be clicked.
    connect(ratio, &QPushButton::clicked, this,
            [this, measured, required] { useRatio(measured->value(), required->value()); });
    layout->addWidget(ratio);
    auto* pick = new QPushButton(tr("Pick base point in drawing"));
    // Only arms the pick; the next left click on the canvas fills the base fields.
    connect(pick, &QPushButton::clicked, this, [this] { m_pickingBasePoint = true; });
    layout->addWidget(pick);
    auto* help = new QLabel(tr("40 to 10 uses 0.25. Text labels resize but their written numbers do not change. "
                               "CAM using changed geometry must be re-chained and regenerated."));
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* applyButton = new QPushButton(tr("Apply selected scale"));
    applyButton->setEnabled(!m_selectedIndices.empty());
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
    layout->addWidget(applyButton);
    auto* cancel = new QPushButton(tr("Cancel"));
    // Nothing has to be undone, since the preview never altered the drawing.
    connect(cancel, &QPushButton::clicked, this, [this] { emit toolFinished(); });
    layout->addWidget(cancel);
    layout->addStretch();
    return panel;
}

void ScaleTool::useRatio(double measured, double required)
{
    const double ratio = required / measured;
    // Two lengths within their own limits can still give too large a ratio: 1e9 over 1e-9 is 1e18.
    // The finite test is needed because NaN would pass both comparisons.
    if (!std::isfinite(ratio) || ratio < kMinimumFactor || ratio > kMaximumFactor) {
        ui::Prompter::warning(canvas, tr("Scale"),
                              tr("The requested ratio is outside the supported scale range. No geometry was changed."));
        return;
    }
    if (m_factorField)
        m_factorField->setValue(ratio);
}

void ScaleTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    // Any other button leaves the pick armed, so the left click may still follow.
    if (!m_pickingBasePoint || (event && event->button() != Qt::LeftButton) || !m_baseXField || !m_baseYField ||
        !m_baseZField)
        return;
    m_baseXField->setValue(point.x);
    m_baseYField->setValue(point.y);
    m_baseZField->setValue(point.z);
    m_pickingBasePoint = false;
    canvas->triggerUpdate();
}

void ScaleTool::keyPressEvent(QKeyEvent*) {}

std::vector<geom::Entity> ScaleTool::getPreviewEntities() const
{
    std::vector<geom::Entity> preview;
    // An empty preview also stops apply(), which takes its result from here.
    if (!m_factorField)
        return preview;
    const geom::Point centre = base();
    const double f = factor();
    preview.reserve(m_selectedEntities.size());
    // Each call starts from the snapshot, so changing the factor from 2 to 3 gives three times the
    // original size, not six. The order of the snapshot is kept for apply().
    for (const geom::Entity& entity : m_selectedEntities)
        preview.push_back(geom::scaledEntity(entity, centre, f));
    return preview;
}

void ScaleTool::apply()
{
    // A button slot: nothing of the kernel may leave it.
    try {
        std::vector<geom::Entity>& entities = canvas->getEntities();
        // The stored indices are positions in the canvas's list, so they mean nothing once
        // entities have been added or removed.
        if (entities.size() != m_entityCountAtActivation) {
            ui::Prompter::warning(canvas, tr("Scale"), tr("Drawing changed. Cancel and select again."));
            return;
        }
        for (std::size_t i = 0; i < m_selectedIndices.size(); ++i) {
            if (m_selectedIndices[i] >= entities.size())
                return;
            // The count can be unchanged although an entity was edited or replaced. Each one is
            // compared with its snapshot, or the commit would overwrite that change with stale
            // geometry.
            if (!sameEntity(entities[m_selectedIndices[i]], m_selectedEntities[i])) {
                ui::Prompter::warning(canvas, tr("Scale"), tr("Selection geometry changed. Cancel and select again."));
                return;
            }
        }
        // The committed geometry is the preview itself, so what was shown is what is stored.
        const std::vector<geom::Entity> preview = getPreviewEntities();
        if (preview.empty() || preview.size() != m_selectedIndices.size())
            return;
        // The edit is made on a full copy, so the canvas receives the finished drawing in one
        // commit, and unselected entities pass through unchanged.
        std::vector<geom::Entity> edited = entities;
        for (std::size_t i = 0; i < m_selectedIndices.size(); ++i)
            edited[m_selectedIndices[i]] = preview[i];
        canvas->commitDrawingEdit(edited, tr("Scale selected drawing entities"));

        for (const std::shared_ptr<cam::Operation>& op : canvas->getCamOperations()) {
            if (!op)
                continue;
            // The search uses the geometry from before scaling, as that is what the operations
            // still hold.
            for (const geom::Entity& entity : m_selectedEntities)
                if (usesEntity(*op, entity)) {
                    // The toolpath was computed for the old size, so it is dropped and the
                    // operation marked for recalculation. One match is enough, hence the break.
                    op->isDirty = true;
                    op->toolpath.clear();
                    break;
                }
        }
        // Sent after the loop, so listeners find the flags and cleared toolpaths already in place.
        emit canvas->camOperationsLoaded(canvas->getCamOperations());
        canvas->triggerUpdate();
        canvas->emitSelectionChanged();
        emit toolFinished();
    } catch (const Standard_Failure& failure) {
        // An exception skips toolFinished, so the tool stays open after the failure is logged.
        vortak::core::Logger::instance().error(std::string("Scale failed: ") +
                                               (failure.GetMessageString() ? failure.GetMessageString() : ""));
    } catch (const std::exception& failure) {
        vortak::core::Logger::instance().error(std::string("Scale failed: ") + failure.what());
    }
}
