// The "Entry (Helix)" page of Pocket, Cavity Mill and Rest Mill operations.

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"
#include "cam/model/tool.h"

namespace cam {

using namespace dialogwidgets;

namespace {

// Calls `f` with the operation as its concrete class when it has an entry page.
template <typename Op, typename F>
bool withEntryOperation(Op* op, F&& f)
{
    using Pocket = std::conditional_t<std::is_const_v<Op>, const PocketOperation, PocketOperation>;
    using Cavity = std::conditional_t<std::is_const_v<Op>, const CavityMillOperation, CavityMillOperation>;
    using Rest = std::conditional_t<std::is_const_v<Op>, const RestMillOperation, RestMillOperation>;
    // The cast picks the first matching class, and a null operation matches none and gives false.
    // Because `f` is a generic callable compiled for each of the three classes, every field it
    // uses must exist under the same name in all of them. The const variants of the aliases let
    // loadEntryFields and applyEntrySettings share this function.
    if (auto* pocket = dynamic_cast<Pocket*>(op))
        f(*pocket);
    else if (auto* cavity = dynamic_cast<Cavity*>(op))
        f(*cavity);
    else if (auto* rest = dynamic_cast<Rest*>(op))
        f(*rest);
    else
        return false;
    return true;
}

// Shows X and Y only, with two decimals: a point at (12.5, -3) reads "X: 12.50, Y: -3.00".
QString pointText(const geom::Point& point)
{
    return QStringLiteral("Entry Point: X: %1, Y: %2").arg(point.x, 0, 'f', 2).arg(point.y, 0, 'f', 2);
}

} // namespace

// Builds the widgets with default values first, then lets loadEntryFields replace them with those
// of the operation. An operation without entry settings keeps the defaults on screen. The labels
// are filled last because they depend on the loaded values.
void CamOperationDialog::setupPocketEntryPage()
{
    pocketEntryPage = new QWidget(this);
    auto* layout = new QVBoxLayout(pocketEntryPage);
    QWidget* page = pocketEntryPage;
    layout->addWidget(titleLabel(QStringLiteral("Pocket Entry (Helical Ramp)"), page));
    helixEntryCheck = new QCheckBox(QStringLiteral("Enable Helical Entry Ramp"), page);
    helixEntryCheck->setChecked(true);
    layout->addWidget(helixEntryCheck);

    auto* form = new QFormLayout();
    // The percentage gives the radius of the helix, not its diameter: 50 % of a 10 mm cutter is a
    // 5 mm radius.
    helixRadiusSpin = doubleField(5.0, 100.0, 5.0, QStringLiteral(" % (of Tool Dia)"), page);
    helixRadiusSpin->setValue(50.0);
    form->addRow(QStringLiteral("Helix Radius (%):"), helixRadiusSpin);
    helixPitchSpin = doubleField(0.05, 50.0, 0.5, QStringLiteral(" mm (Z drop/turn)"), page);
    helixPitchSpin->setValue(1.0);
    form->addRow(QStringLiteral("Helix Pitch:"), helixPitchSpin);
    const QString degrees = QStringLiteral(" ") + QChar(0x00B0);
    helixRampAngleSpin = doubleField(0.5, 45.0, 0.5, degrees, page);
    helixRampAngleSpin->setValue(2.0);
    form->addRow(QStringLiteral("Ramp Angle:"), helixRampAngleSpin);
    rampFallbackCheck = new QCheckBox(QStringLiteral("Fallback to Linear Zig-Zag Ramp if Helix cannot fit"), page);
    rampFallbackCheck->setChecked(true);
    form->addRow(QString(), rampFallbackCheck);
    linearRampAngleSpin = doubleField(0.5, 45.0, 0.5, degrees, page);
    linearRampAngleSpin->setValue(2.0);
    form->addRow(QStringLiteral("Linear Ramp Angle:"), linearRampAngleSpin);
    helixRadiusLabel = new QLabel(QStringLiteral("Calculated Helix Radius: -- mm"), page);
    helixRadiusLabel->setStyleSheet(QStringLiteral("color: #38bdf8; font-weight: bold; margin-top: 4px;"));
    form->addRow(QString(), helixRadiusLabel);
    layout->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral("Custom Entry Point"), page);
    auto* groupLayout = new QVBoxLayout(group);
    entryPointLabel = new QLabel(QStringLiteral("Entry Point: Auto (Center of pocket)"), group);
    groupLayout->addWidget(entryPointLabel);
    pickEntryButton = new QPushButton(QStringLiteral("Select Entry Point on Canvas"), group);
    pickEntryButton->setStyleSheet(QStringLiteral(
        "background-color: #0284c7; color: white; font-weight: bold; padding: 6px 12px; border-radius: 4px;"));
    groupLayout->addWidget(pickEntryButton);
    layout->addWidget(group);
    layout->addStretch();

    // Connected before the fields are loaded, so a loaded radius that differs from the default
    // updates the label by itself. qOverload names the double version of the signal, which is
    // needed where QDoubleSpinBox also has a text overload.
    connect(helixRadiusSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this] { updateHelixRadiusLabel(); });
    // The Tool page names the chosen cutter in the operation at once, so the
    // label follows the table as well.
    if (toolTable)
        connect(toolTable, &QTableWidget::itemSelectionChanged, this, [this] { updateHelixRadiusLabel(); });

    loadEntryFields();
    // Rest Mill sets its text here because refreshEntryPointLabel has no branch for it. It also
    // offers no manual point, so the pick button is disabled.
    if (auto* rest = dynamic_cast<const RestMillOperation*>(operation.get())) {
        (void)rest;
        entryPointLabel->setText(QStringLiteral("Entry Point: Auto (collision-checked helix / ramp)"));
        pickEntryButton->setEnabled(false);
        helixEntryCheck->setToolTip(QStringLiteral(
            "Safe helix/ramp entry is required. Disabling it stops generation instead of plunging into stock."));
    } else {
        refreshEntryPointLabel();
    }
    // Still needed after the connections above: setValue emits valueChanged only on a real change,
    // so loading a stored radius of 50 % over the default 50 % would leave the "--" placeholder
    // standing.
    updateHelixRadiusLabel();
    // The dialog is hidden before the signal goes out, so slots connected directly already run
    // with the canvas uncovered. Hiding does not destroy the dialog, and values not yet applied
    // stay in its fields.
    connect(pickEntryButton, &QPushButton::clicked, this, [this] {
        hide();
        emit pickEntryPointRequested();
    });
}

// Copies the stored entry settings into the widgets; applyEntrySettings is the reverse, and a new
// setting has to be added to both. The test of helixEntryCheck stands for the whole page, because
// setupPocketEntryPage creates these widgets together.
void CamOperationDialog::loadEntryFields()
{
    if (!helixEntryCheck)
        return;
    withEntryOperation(operation.get(), [this](const auto& op) {
        helixEntryCheck->setChecked(op.useHelixEntry);
        helixRadiusSpin->setValue(op.helixRadiusPercent);
        helixPitchSpin->setValue(op.helixPitch);
        helixRampAngleSpin->setValue(op.helixRampAngle);
        rampFallbackCheck->setChecked(op.useRampFallback);
        // The linear ramp is stored in rampAngle, while the helix has its own helixRampAngle. The
        // two must not be swapped here or in applyEntrySettings.
        linearRampAngleSpin->setValue(op.rampAngle);
    });
}

// Reads the point from the stored operation, so a newly picked point must be stored there before
// this is called. Types other than Pocket and Cavity Mill keep the text they have.
void CamOperationDialog::refreshEntryPointLabel()
{
    if (!entryPointLabel)
        return;
    if (const auto* pocket = dynamic_cast<const PocketOperation*>(operation.get())) {
        entryPointLabel->setText(pocket->useManualEntryPoint ? pointText(pocket->manualEntryPoint)
                                                             : QStringLiteral("Entry Point: Auto (Center of pocket)"));
    } else if (const auto* cavity = dynamic_cast<const CavityMillOperation*>(operation.get())) {
        entryPointLabel->setText(cavity->useManualEntryPoint
                                     ? pointText(cavity->manualEntryPoint)
                                     : QStringLiteral("Entry Point: Auto (validated accessible region)"));
    }
}

void CamOperationDialog::updateHelixRadiusLabel()
{
    if (!helixRadiusLabel || !helixRadiusSpin)
        return;
    // Stands in when there is no operation or its tool cannot be found, so the label still shows a
    // figure, based on a 10 mm cutter.
    double diameter = 10.0;
    if (operation) {
        if (const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(operation->toolId))
            diameter = tool->diameter;
    }
    // For example, 30 % of a 12 mm cutter gives 30 / 100 * 12 = 3.60 mm.
    const double radius = helixRadiusSpin->value() / 100.0 * diameter;
    helixRadiusLabel->setText(QStringLiteral("Calculated Helix Radius: %1 mm (for Tool %2%3 mm)")
                                  .arg(radius, 0, 'f', 2)
                                  .arg(QChar(0x00D8))
                                  .arg(diameter, 0, 'f', 2));
}

// Does nothing when the entry page was not built, so the target keeps its stored settings. The
// manual entry point is not written here, as no field on the page holds it.
void CamOperationDialog::applyEntrySettings(Operation& target) const
{
    if (!helixEntryCheck)
        return;
    withEntryOperation(&target, [this](auto& op) {
        op.useHelixEntry = helixEntryCheck->isChecked();
        op.helixRadiusPercent = helixRadiusSpin->value();
        op.helixPitch = helixPitchSpin->value();
        op.helixRampAngle = helixRampAngleSpin->value();
        op.useRampFallback = rampFallbackCheck->isChecked();
        op.rampAngle = linearRampAngleSpin->value();
    });
}

} // namespace cam
