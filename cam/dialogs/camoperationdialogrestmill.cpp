// Rest Mill rows of the Cut Parameters page: the older reference-tool values
// for information, and the rest cut itself.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

// Builds the rows, then loads the stored values when the operation is a Rest Mill. The rectangle
// limits are loaded here alone, while the values that a later reload also needs come from
// loadRestMillRows. cutParametersPage and cutDirectionCombo must exist beforehand.
void CamOperationDialog::setupRestMillSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    auto* source = new QLabel(QStringLiteral("<b>Stock source: preceding operations (IPW)</b>"), page);
    source->setStyleSheet(QStringLiteral("margin-top: 5px; color: #38bdf8;"));
    form->addRow(source);
    struct Reference {
        const char* label;
        double maximum, step, build;
    };
    // The order is fixed: diameter, corner radius, walls, floors. loadRestMillRows and
    // applyRestMillSettings address the fields by the same positions, so a change of order here
    // has to be made in both.
    const Reference references[] = {{"Previous Tool Diameter:", 200.0, 1.0, 16.0},
                                    {"Previous Corner Radius:", 50.0, 0.5, 0.0},
                                    {"Previous Stock on Walls:", 50.0, 0.1, 0.0},
                                    {"Previous Stock on Floors:", 50.0, 0.1, 0.0}};
    // The loop runs over the fields, not the table, so the table needs at least as many entries as
    // referenceSpins.
    for (std::size_t i = 0; i < referenceSpins.size(); ++i) {
        const Reference& r = references[i];
        // The tool diameter starts at 0.5 mm because a tool of no width makes no sense; the other
        // three may be 0.
        referenceSpins[i] = doubleField(i == 0 ? 0.5 : 0.0, r.maximum, r.step, QStringLiteral(" mm"), page);
        referenceSpins[i]->setValue(r.build);
        // Greyed out for the user, yet still filled from the operation and read back on saving, so
        // the stored reference values pass through the dialog.
        referenceSpins[i]->setEnabled(false);
        referenceSpins[i]->setToolTip(QStringLiteral("Legacy information only. Residual material is calculated "
                                                     "from preceding generated toolpaths, not reference-tool "
                                                     "estimates."));
        form->addRow(QString::fromLatin1(r.label), referenceSpins[i]);
    }
    auto* info = new QLabel(
        QStringLiteral("IPW is rebuilt in operation order from Cavity Mill / Rest Mill flat-end-mill paths.<br>"
                       "Generate upstream operations after any setup/tool change.<br>"
                       "Selected faces restrict the machining area; open edges allow cutter overhang.<br>"
                       "Rest geometric wall guard: 0.005 mm in addition to wall allowance. Simulation comparison "
                       "tolerance is set separately in Verify (default 0.010 mm)."),
        page);
    info->setWordWrap(true);
    form->addRow(info);
    auto* heading = new QLabel(QStringLiteral("<b>Rest Cut Parameters</b>"), page);
    heading->setStyleSheet(QString::fromLatin1(kSubHeadingStyle));
    form->addRow(heading);

    // With a single entry carrying 0, the style saved from this page is 0.
    styleCombo = dataCombo({{"Concentric (IPW residual stock)", 0}}, page);
    form->addRow(QStringLiteral("Cutting Method / Style:"), styleCombo);
    // The upper limit of 40 holds for what can be typed and so for what is saved: with a 10 mm
    // tool the widest step is 4 mm. The pocket rows allow up to 100 for the same field.
    stepoverSpin = doubleField(10.0, 40.0, 5.0, QStringLiteral(" %"), page);
    stepoverSpin->setToolTip(QStringLiteral("Maximum 40% overlapping stepover for residual-stock coverage."));
    form->addRow(QStringLiteral("Stepover Percentage:"), stepoverSpin);
    form->addRow(QStringLiteral("Cut Direction:"), cutDirectionCombo);
    stockWallsSpin = doubleField(0.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Stock to leave on walls:"), stockWallsSpin);
    stockFloorsSpin = doubleField(0.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Stock to leave on floors:"), stockFloorsSpin);
    // Has to come before the tooltip below, which uses legacyRectangleCheck, and before the
    // loading code further down, which uses windowSpins.
    addMachiningBoundaryRows(form, QString());
    legacyRectangleCheck->setToolTip(QStringLiteral("Optional absolute work-coordinate boundary. The entire cutter "
                                                    "stays inside during cutting and entry; retracted rapid travel "
                                                    "may leave it."));
    // The other Rest Mill methods test this pointer to learn whether the rows exist. It is created
    // after the fields they use without a check, so keep it behind any field added to them.
    fixtureClearanceSpin = doubleField(0.0, 100.0, 1.0, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Fixture / check clearance:"), fixtureClearanceSpin);

    const auto* rest = dynamic_cast<const RestMillOperation*>(operation.get());
    if (!rest)
        return;
    // The order X min, X max, Y min, Y max must match the positions 0 to 3 read in
    // applyRestMillSettings.
    const double window[] = {rest->windowXMin, rest->windowXMax, rest->windowYMin, rest->windowYMax};
    for (std::size_t i = 0; i < windowSpins.size(); ++i)
        windowSpins[i]->setValue(window[i]);
    legacyRectangleCheck->setChecked(rest->useMachiningWindow);
    fixtureClearanceSpin->setValue(rest->fixtureClearance);
    // Called after fixtureClearanceSpin is set, since loadRestMillRows returns at once while that
    // pointer is null.
    loadRestMillRows();
}

// Loads the rows that setup and reload have in common. Boundary, rectangle and fixture clearance
// are left to the callers, because reloading must treat the rectangle differently from the first
// load.
void CamOperationDialog::loadRestMillRows()
{
    const auto* rest = dynamic_cast<const RestMillOperation*>(operation.get());
    if (!rest || !fixtureClearanceSpin)
        return;
    selectDataWhenFound(styleCombo, rest->style);
    // Same order as the table in setupRestMillSection; a swapped pair would put, say, the wall
    // stock under the floor label without an error.
    const double references[] = {rest->referenceToolDiameter, rest->referenceCornerRadius,
                                 rest->referenceStockToLeaveWalls, rest->referenceStockToLeaveFloors};
    for (std::size_t i = 0; i < referenceSpins.size(); ++i)
        referenceSpins[i]->setValue(references[i]);
    stepoverSpin->setValue(rest->stepoverPercentage);
    // Row 0 stands for climb, while saving reads the entry's data, so the two have to agree in the
    // combo as they do for the pocket rows.
    cutDirectionCombo->setCurrentIndex(rest->climbMilling ? 0 : 1);
    stockWallsSpin->setValue(rest->stockToLeaveWalls);
    stockFloorsSpin->setValue(rest->stockToLeaveFloors);
}

// Brings the rows back in line with the operation after setup. Apart from the rectangle, typed
// values that were not yet stored are replaced: a stepover typed as 30 goes back to 25 if the
// operation holds 25.
void CamOperationDialog::reloadRestMillRows()
{
    const auto* rest = dynamic_cast<const RestMillOperation*>(operation.get());
    if (!rest || !fixtureClearanceSpin)
        return;
    // The legacy rectangle keeps what was typed; only a closed boundary
    // unchecks it.
    boundaryCheck->setChecked(rest->useMachiningBoundary);
    // Follows the check box update, so the selection is refreshed with the stored boundary setting
    // already showing.
    refreshMachiningBoundarySelection();
    fixtureClearanceSpin->setValue(rest->fixtureClearance);
    loadRestMillRows();
    // This field is not made by the Rest Mill rows and may be missing, hence its own test.
    if (maxRoughStepSpin)
        maxRoughStepSpin->setValue(rest->maxRoughingStepDown);
}

// Copies the fields into the target and returns early for another operation type or when the rows
// were not built. The dialog's own operation changes only if it is the target passed in.
void CamOperationDialog::applyRestMillSettings(Operation& target) const
{
    auto* rest = dynamic_cast<RestMillOperation*>(&target);
    if (!rest || !fixtureClearanceSpin)
        return;
    rest->useMachiningBoundary = boundaryCheck->isChecked();
    rest->useMachiningWindow = legacyRectangleCheck->isChecked();
    // The limits are saved even with the rectangle unchecked, so its numbers are still there when
    // it is switched on again. They are stored as typed, without ordering minimum and maximum.
    rest->windowXMin = windowSpins[0]->value();
    rest->windowXMax = windowSpins[1]->value();
    rest->windowYMin = windowSpins[2]->value();
    rest->windowYMax = windowSpins[3]->value();
    rest->fixtureClearance = fixtureClearanceSpin->value();
    rest->style = styleCombo->currentData().toInt();
    // These fields are disabled, so what is written back is what was loaded, within each field's
    // range and precision.
    rest->referenceToolDiameter = referenceSpins[0]->value();
    rest->referenceCornerRadius = referenceSpins[1]->value();
    rest->referenceStockToLeaveWalls = referenceSpins[2]->value();
    rest->referenceStockToLeaveFloors = referenceSpins[3]->value();
    rest->stepoverPercentage = stepoverSpin->value();
    rest->climbMilling = cutDirectionCombo->currentData().toBool();
    rest->stockToLeaveWalls = stockWallsSpin->value();
    rest->stockToLeaveFloors = stockFloorsSpin->value();
}

} // namespace cam
