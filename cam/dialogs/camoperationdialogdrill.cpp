// Drill rows of the Cut Parameters page: the canned cycle and its settings.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

// Lets the user choose a drilling cycle and shows only the settings that cycle uses. The setup
// creates the controls, connects them and then loads the operation; updateDrillCycleRows picks the
// visible rows from the cycle code and the tip compensation box; applyDrillSettings writes the
// controls back. Combo entries carry the stored code or flag as item data, so write-back does not
// depend on their order.
void CamOperationDialog::setupDrillSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    cycleTypeCombo = dataCombo({{"G81 - Standard Drilling", 0},
                                {"G82 - Counter Bore / Dwell", 1},
                                {"G83 - Deep Hole Peck Drilling", 2},
                                {"G73 - High-Speed Chip Break", 3},
                                {"G84 - Right Hand Rigid Tapping", 4},
                                {"G85 - Boring (Feed In / Feed Out)", 5}},
                               page);
    peckDepthSpin = doubleField(0.1, 100.0, 0.5, QStringLiteral(" mm (Q)"), page);
    dwellTimeSpin = doubleField(0.0, 60.0, 0.5, QStringLiteral(" sec (P)"), page);
    tappingPitchSpin = doubleField(0.1, 10.0, 0.25, QStringLiteral(" mm (Pitch)"), page);
    // Here false comes first, while the retract combo below puts true first. The loading code sets
    // both by position, so its two index expressions are mirrored and must change if the entries
    // are reordered.
    tapFeedModeCombo = dataCombo(
        {{"Feed per Minute (G94: F = RPM x Pitch)", false}, {"Feed per Revolution (G95: F = Pitch)", true}}, page);
    retractReferenceCombo = dataCombo(
        {{"G98 - Return to Initial Clearance Height", true}, {"G99 - Return to R Retract Plane", false}}, page);
    holeSortingCombo = dataCombo({{"Shortest Path (Optimized TSP)", 0},
                                  {"X-Axis Zigzag", 1},
                                  {"Y-Axis Zigzag", 2},
                                  {"As Selected (Manual Order)", 3}},
                                 page);
    form->addRow(QStringLiteral("Cycle Type:"), cycleTypeCombo);
    form->addRow(QStringLiteral("Peck Depth:"), peckDepthSpin);
    form->addRow(QStringLiteral("Dwell Time:"), dwellTimeSpin);
    form->addRow(QStringLiteral("Thread Pitch (Tapping):"), tappingPitchSpin);
    form->addRow(QStringLiteral("Tapping Feed Mode:"), tapFeedModeCombo);
    form->addRow(QStringLiteral("Retract Reference:"), retractReferenceCombo);
    form->addRow(QStringLiteral("Hole Sorting:"), holeSortingCombo);

    tipHeadingLabel = new QLabel(QStringLiteral("<b>Drill Tip Length Compensation & Breakthrough</b>"), page);
    tipHeadingLabel->setStyleSheet(QString::fromLatin1(kSubHeadingStyle));
    form->addRow(tipHeadingLabel);
    tipCompCheck = new QCheckBox(QStringLiteral("Calculate Tip Length Compensation"), page);
    form->addRow(QString(), tipCompCheck);
    tipAngleSpin = doubleField(60.0, 180.0, 1.0, QStringLiteral(" deg"), page);
    // These defaults remain when the operation is not a drill operation.
    tipAngleSpin->setValue(118.0);
    breakthroughSpin = doubleField(0.0, 50.0, 0.5, QStringLiteral(" mm"), page);
    breakthroughSpin->setValue(0.0);
    form->addRow(QStringLiteral("Drill Tip Angle:"), tipAngleSpin);
    form->addRow(QStringLiteral("Breakthrough Amount:"), breakthroughSpin);

    // Connected before the values are loaded, so loading a different cycle or ticking the box
    // already updates the rows.
    connect(cycleTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { updateDrillCycleRows(); });
    connect(tipCompCheck, &QCheckBox::toggled, this, [this](bool) { updateDrillCycleRows(); });

    if (const auto* drill = dynamic_cast<const DrillOperation*>(operation.get())) {
        selectDataWhenFound(cycleTypeCombo, drill->cycleType);
        peckDepthSpin->setValue(drill->peckAmount);
        dwellTimeSpin->setValue(drill->dwellSeconds);
        tappingPitchSpin->setValue(drill->threadPitch);
        tapFeedModeCombo->setCurrentIndex(drill->tapFeedPerRev ? 1 : 0);
        retractReferenceCombo->setCurrentIndex(drill->useClearanceReturn ? 0 : 1);
        selectDataWhenFound(holeSortingCombo, drill->sortMethod);
        tipCompCheck->setChecked(drill->useTipComp);
        // A stored angle of 0 or less counts as not set and shows as 118. Without this, the field
        // would raise 0 to its minimum of 60, a very different point. Applying the dialog then
        // stores the 118.
        tipAngleSpin->setValue(drill->tipAngle > 0.0 ? drill->tipAngle : 118.0);
        breakthroughSpin->setValue(drill->breakthrough);
    }
    // Needed when loading changes nothing: a stored cycle 0 matches the combo's first entry, so no
    // signal fires and every row would stay visible.
    updateDrillCycleRows();
}

// Example: cycle 4 shows the peck depth, pitch and feed mode and hides the dwell and the tip
// block. Cycle 0 with compensation ticked shows just the two tip fields and their heading and box.
void CamOperationDialog::updateDrillCycleRows()
{
    if (!cycleTypeCombo)
        return;
    const int cycle = cycleTypeCombo->currentData().toInt();
    setRowShown(peckDepthSpin, cycle == 2 || cycle == 3 || cycle == 4);
    setRowShown(dwellTimeSpin, cycle == 1);
    setRowShown(tappingPitchSpin, cycle == 4);
    setRowShown(tapFeedModeCombo, cycle == 4);
    // Tapping and boring cycles feed to depth; there is no drill point.
    const bool tipBlock = cycle != 4 && cycle != 5;
    // The heading and the check box have no row label of their own, so hiding the widget is
    // enough; the other rows go through setRowShown.
    tipHeadingLabel->setVisible(tipBlock);
    tipCompCheck->setVisible(tipBlock);
    // The box keeps its tick while hidden, so returning from tapping to drilling brings the tip
    // fields back as they were.
    setRowShown(tipAngleSpin, tipBlock && tipCompCheck->isChecked());
    setRowShown(breakthroughSpin, tipBlock && tipCompCheck->isChecked());
}

// Stores hidden settings as well as visible ones, so a peck depth or pitch survives a change of
// cycle. Other operation types are left alone.
void CamOperationDialog::applyDrillSettings(Operation& target) const
{
    auto* drill = dynamic_cast<DrillOperation*>(&target);
    if (!drill || !cycleTypeCombo)
        return;
    // The fields read next are created together with cycleTypeCombo, so the null test above covers
    // them too.
    drill->cycleType = cycleTypeCombo->currentData().toInt();
    drill->peckAmount = peckDepthSpin->value();
    drill->dwellSeconds = dwellTimeSpin->value();
    drill->threadPitch = tappingPitchSpin->value();
    drill->useClearanceReturn = retractReferenceCombo->currentData().toBool();
    if (holeSortingCombo)
        drill->sortMethod = holeSortingCombo->currentData().toInt();
    if (tipCompCheck)
        drill->useTipComp = tipCompCheck->isChecked();
    if (tipAngleSpin)
        drill->tipAngle = tipAngleSpin->value();
    if (breakthroughSpin)
        drill->breakthrough = breakthroughSpin->value();
    if (tapFeedModeCombo)
        drill->tapFeedPerRev = tapFeedModeCombo->currentData().toBool();
}

} // namespace cam
