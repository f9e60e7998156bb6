/*
 * Builds the settings form, turns its values into an engine configuration and runs the engine over
 * the selected or, failing that, all entities. Preview and Apply both go through
 * dimensionsFromSettings(), so they compute the same result from the same settings: one hands it
 * to the canvas as a preview, the other adds it to the drawing. Closing the dialog, however it
 * happens, clears the preview through the finished signal. The canvas may be null, in which case
 * the form shows fallback values and both buttons do nothing.
 */
#include "tools/dimension/autodimensiondialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include <exception>
#include <string>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "tools/dimension/autodimensionengine.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"
#include "services/logger.h"

namespace {

// The #btnCancel selectors match the object name set in the constructor; a change to either one
// alone loses the grey button.
const char* const kStyle =
    "QDialog { background-color: #1e293b; color: #f8fafc; border: 1px solid #475569; border-radius: 6px; }"
    "QGroupBox { color: #38bdf8; font-weight: bold; font-size: 11px; border: 1px solid #334155; border-radius: 6px; "
    "margin-top: 10px; padding-top: 10px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; }"
    "QLabel { color: #f8fafc; font-family: 'Segoe UI'; font-size: 11px; }"
    "QCheckBox { color: #f8fafc; font-size: 11px; spacing: 6px; }"
    "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid #475569; border-radius: 3px; background: "
    "#0f172a; }"
    "QCheckBox::indicator:checked { background: #2563eb; border-color: #38bdf8; }"
    "QDoubleSpinBox, QComboBox {  background-color: #0f172a; border: 1px solid #475569; color: #38bdf8; "
    "border-radius: 4px; padding: 4px; min-width: 90px;}"
    "QComboBox QAbstractItemView { background-color: #0f172a; color: #f8fafc; selection-background-color: #2563eb; }"
    "QPushButton {  background-color: #2563eb; color: white; border-radius: 4px; padding: 6px 16px; font-weight: "
    "bold; min-width: 90px;}"
    "QPushButton:hover { background-color: #3b82f6; }"
    "QPushButton#btnCancel { background-color: #334155; }"
    "QPushButton#btnCancel:hover { background-color: #475569; }";

// The range is set before the value because a spin box clamps to the range in force. A canvas text
// height of 40 would therefore enter its 4 to 30 field as 30.
ui::CalculatorDoubleSpinBox* numberField(QWidget* parent, double minimum, double maximum, double value)
{
    auto* field = new ui::CalculatorDoubleSpinBox(parent);
    field->setRange(minimum, maximum);
    field->setValue(value);
    return field;
}

int entityLevel(const geom::Entity& entity)
{
    // The generic lambda must compile for every alternative of the entity variant, so each of them
    // needs a `level` member.
    return std::visit([](const auto& v) { return v.level; }, entity);
}

} // namespace

// Canvas style values are read once here to fill the fields. Edits in the form go into the
// generated dimensions and are not written back to the canvas.
AutoDimensionDialog::AutoDimensionDialog(CanvasWidget* canvas, QWidget* parent)
    : QDialog(parent), canvas(canvas)
{
    setWindowTitle("Automatic Profile Dimensioning");
    setMinimumWidth(360);
    setStyleSheet(kStyle);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* intro = new QLabel("Generate stacked dimensions for the selected profile, or visible geometry when nothing "
                             "is selected. Review and drag labels after generation.",
                             this);
    intro->setWordWrap(true);
    intro->setStyleSheet("color: #94a3b8; font-size: 11px; margin-bottom: 4px;");
    layout->addWidget(intro);

    auto* kinds = new QGroupBox("Dimensions to Generate", this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    // Gives all four boxes the same parent, layout and checked start, so an untouched dialog asks
    // for every kind of dimension.
    const auto checkBox = [&](const char* text) {
        auto* box = new QCheckBox(text, kinds);
        box->setChecked(true);
        kindsLayout->addWidget(box);
        return box;
    };
    horizontalBox = checkBox("Horizontal Steps / Lengths (X-Axis)");
    diameterBox = checkBox("Symmetric Diameters / Heights (\u00D8 Y-Axis)");
    radiusBox = checkBox("Fillet & Arc Callouts (R)");
    chamferBox = checkBox("Chamfer Callouts (C / 45\u00B0)");
    layout->addWidget(kinds);

    auto* settings = new QGroupBox("Placement & Stacking Settings", this);
    auto* form = new QFormLayout(settings);
    form->setContentsMargins(10, 14, 10, 10);
    form->setSpacing(8);
    centerlineField = numberField(settings, -10000, 10000, 0);
    initialOffsetField = numberField(settings, 2, 200, 15);
    stackSpacingField = numberField(settings, 2, 100, 12);
    placementCombo = new QComboBox(settings);
    // The second argument is what reaches the configuration, not the row or the text. The engine
    // tests for 0 and 1 and treats any other value as left.
    placementCombo->addItem("Profile / Contour Side (Recommended)", 0);
    placementCombo->addItem("Right Side (+X)", 1);
    placementCombo->addItem("Left Side (-X)", 2);
    leftmostDatumBox = new QCheckBox("Use leftmost profile X as length datum", settings);
    leftmostDatumBox->setChecked(true);
    customDatumField = numberField(settings, -100000, 100000, 0);
    // The leftmost box was checked before its toggled signal is connected below, so the matching
    // disabled state has to be set by hand.
    customDatumField->setEnabled(false);
    // The numbers after the colons serve only a dialog opened without a canvas.
    const double textHeight = canvas ? canvas->m_dimTextHeight : 16.0;
    const double arrowSize = canvas ? canvas->m_dimArrowSize : 2.5;
    const double lineThickness = canvas ? canvas->m_dimLineThickness : 1.5;
    const int decimals = canvas ? canvas->m_dimDecimalPlaces : 2;
    textHeightField = numberField(settings, 4, 30, textHeight);
    arrowSizeField = numberField(settings, 2, 20, arrowSize);
    lineThicknessField = numberField(settings, 0.5, 5, lineThickness);
    decimalsCombo = new QComboBox(settings);
    for (int i = 1; i <= 4; ++i)
        decimalsCombo->addItem(QString::number(i), i);
    // Settings allow more decimals than the combo lists; those leave it empty.
    decimalsCombo->setCurrentIndex(decimals >= 1 && decimals <= 4 ? decimals - 1 : -1);

    form->addRow("Centerline Y:", centerlineField);
    form->addRow("Initial Offset (mm):", initialOffsetField);
    form->addRow("Stack Spacing (mm):", stackSpacingField);
    form->addRow("Diameter Placement:", placementCombo);
    form->addRow(leftmostDatumBox);
    form->addRow("Custom Length Datum X:", customDatumField);
    form->addRow("Text Font Size:", textHeightField);
    form->addRow("Arrowhead Size:", arrowSizeField);
    form->addRow("Line Thickness:", lineThicknessField);
    form->addRow("Decimal Places:", decimalsCombo);
    layout->addWidget(settings);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* preview = new QPushButton("Preview", this);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    auto* apply = new QPushButton("Apply & Generate", this);
    buttons->addWidget(preview);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);

    connect(preview, &QPushButton::clicked, this, &AutoDimensionDialog::onPreview);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &AutoDimensionDialog::onApply);
    // The custom datum can be edited only while the leftmost datum is off. Its value is still read
    // when disabled, but the engine then ignores it.
    connect(leftmostDatumBox, &QCheckBox::toggled, customDatumField, [this](bool on) {
        customDatumField->setEnabled(!on);
    });
    // The finished signal follows accept and reject alike, so a preview does not outlive the
    // dialog whether it was applied, cancelled or closed from the window frame.
    connect(this, &QDialog::finished, this, [this](int) {
        if (this->canvas)
            this->canvas->clearDraftingPreview();
    });
}

// Picks the source entities, reads the form, flattens the visible entities into the drawing plane,
// generates, and then drops sizes already drawn. The result is empty without a canvas, without
// entities, or when nothing new is left, so callers can't tell these cases apart from the return
// value.
std::vector<geom::Dimension> AutoDimensionDialog::dimensionsFromSettings()
{
    if (!canvas)
        return {};
    // A selection limits what gets measured. Only an empty selection falls back to the whole
    // drawing.
    std::vector<geom::Entity> source = canvas->getSelectedEntities();
    if (source.empty())
        source = canvas->getEntities();
    if (source.empty()) {
        ui::Prompter::information(this, "No Entities", "There are no 2D entities available to dimension.");
        return {};
    }

    AutoDimensionConfig config;
    config.horizontalLengths = horizontalBox->isChecked();
    config.symmetricDiameters = diameterBox->isChecked();
    config.radiusCallouts = radiusBox->isChecked();
    config.chamferCallouts = chamferBox->isChecked();
    config.diameterPlacement = placementCombo->currentData().toInt();
    config.centerlineY = centerlineField->value();
    config.initialOffset = initialOffsetField->value();
    config.stackSpacing = stackSpacingField->value();
    config.useLeftmostDatum = leftmostDatumBox->isChecked();
    config.customDatumX = customDatumField->value();
    config.textHeight = textHeightField->value();
    config.arrowSize = arrowSizeField->value();
    config.lineThickness = lineThicknessField->value();
    // Without a current item (more decimals than listed) the canvas style holds.
    config.decimalPlaces =
        decimalsCombo->currentIndex() >= 0 ? decimalsCombo->currentData().toInt() : canvas->m_dimDecimalPlaces;

    // The engine looks at x and y only, so source and existing dimensions alike are mapped into
    // the frame of this plane before they are measured or compared.
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    std::vector<geom::Entity> profile;
    profile.reserve(source.size());
    for (const auto& entity : source) {
        // The level is checked for selected entities too, so a selected entity on a hidden level
        // adds nothing to the profile.
        if (levels->isLevelVisible(entityLevel(entity)))
            profile.push_back(geom::entityTo2D(entity, plane));
    }
    // The profile is already in the 2D frame and the plane name passed is empty, so the generated
    // dimensions carry no plane name. The filter below accepts such dimensions again on a later
    // run.
    const std::vector<geom::Dimension> generated =
        AutoDimensionEngine::generateProfileDimensions(profile, config, "");

    std::vector<geom::Entity> existing;
    // Searches the whole canvas and not just the selection, because a size may have been
    // dimensioned without being selected now. Dimensions on hidden levels are left out, so they do
    // not suppress a visible new one.
    for (const auto& entity : canvas->getEntities()) {
        const auto* d = std::get_if<geom::Dimension>(&entity);
        if (d && levels->isLevelVisible(d->level) && (d->plane == plane || d->plane.empty() || d->plane == "top"))
            existing.push_back(geom::entityTo2D(entity, plane));
    }
    return AutoDimensionEngine::excludeExistingDimensions(generated, existing);
}

// Leaves the drawing and the undo history alone. An empty result goes to the canvas as an empty
// list, without a message of its own.
void AutoDimensionDialog::onPreview()
{
    if (!canvas)
        return;
    try {
        const auto dims = dimensionsFromSettings();
        // The range constructor wraps each dimension in the entity variant that the canvas takes.
        canvas->setDraftingPreview(std::vector<geom::Entity>(dims.begin(), dims.end()));
    } catch (const Standard_Failure& e) {
        // Geometry kernel failures have their own handler because their text comes from
        // GetMessageString(). Either way the error is logged and the dialog stays open for other
        // settings.
        vortak::core::Logger::instance().error(std::string("Auto dimension preview failed: ") + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string("Auto dimension preview failed: ") + e.what());
    }
}

void AutoDimensionDialog::onApply()
{
    if (!canvas)
        return;
    try {
        const auto dims = dimensionsFromSettings();
        // Tested before the undo state is pushed, so a run that adds nothing leaves no empty undo
        // step. The dialog stays open so the settings can be changed.
        if (dims.empty()) {
            ui::Prompter::information(this, "Auto Dimension",
                                      "No new dimensions to add. The selected sizes may already be dimensioned.");
            return;
        }
        canvas->clearDraftingPreview();
        // Pushed once before the loop, which makes the whole batch a single undo step; a push per
        // dimension would need as many undos.
        canvas->pushUndoState();
        for (const auto& d : dims)
            canvas->addEntity(d);
        // One repaint after the loop serves the whole batch. accept() comes last, so an exception
        // further up keeps the dialog open.
        canvas->triggerUpdate();
        accept();
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string("Auto dimension failed: ") + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string("Auto dimension failed: ") + e.what());
    }
}
