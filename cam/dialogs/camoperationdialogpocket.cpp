// Pocket rows of the Cut Parameters page, with the wall finish pass.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

// Works in two passes: the rows are first built with starting values, then overwritten from the
// operation if it is a pocket. cutParametersPage and cutDirectionCombo must already exist, since
// the first is used as parent and the second is merely given a tooltip and a row here.
void CamOperationDialog::setupPocketSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    // The number beside each text is the stored style. applyPocketSettings saves that number and
    // updatePocketStyleRows tests it, so entries may be reordered or reworded but their numbers
    // must stay.
    styleCombo = dataCombo({{"Concentric (Parallel Spiral)", 0},
                            {"Zig-Zag (Parallel Linear)", 1},
                            {"True Spiral (Continuous)", 2},
                            {"Dynamic Motion (High-Speed Trochoidal)", 3}},
                           page);
    passAngleSpin = doubleField(0.0, 360.0, 5.0, QStringLiteral(" deg"), page);
    passAngleSpin->setValue(0.0);
    trochoidalStepSpin = doubleField(1.0, 50.0, 1.0, QStringLiteral(" %"), page);
    trochoidalStepSpin->setValue(15.0);
    trochoidalWidthSpin = doubleField(10.0, 100.0, 5.0, QStringLiteral(" %"), page);
    trochoidalWidthSpin->setValue(50.0);
    form->addRow(QStringLiteral("Cutting Method / Style:"), styleCombo);
    form->addRow(QStringLiteral("Pass Angle:"), passAngleSpin);
    form->addRow(QStringLiteral("Trochoidal Step (%):"), trochoidalStepSpin);
    form->addRow(QStringLiteral("Trochoidal Width (%):"), trochoidalWidthSpin);
    // Connected once the three dependent fields exist and have their rows, because a style change
    // shows or hides them. The call below sets the rows for the entry selected at the start.
    connect(styleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { updatePocketStyleRows(); });
    updatePocketStyleRows();

    // Stored in percent, as shown.
    stepoverSpin = doubleField(1.0, 100.0, 5.0, QStringLiteral(" %"), page);
    stepoverSpin->setToolTip(QStringLiteral("True Spiral limits the effective stepover to 45% of tool diameter to "
                                            "preserve coverage around narrow branches."));
    form->addRow(QStringLiteral("Stepover Percentage:"), stepoverSpin);
    cutDirectionCombo->setToolTip(QStringLiteral("Zig-Zag raster strokes alternate directions. This setting "
                                                 "controls its perimeter pass and the direction of Spiral and "
                                                 "Dynamic loops."));
    form->addRow(QStringLiteral("Cut Direction:"), cutDirectionCombo);
    // Both stock fields accept negative values down to -10 mm, unlike the Rest Mill rows, which
    // start at 0.
    stockWallsSpin = doubleField(-10.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    stockFloorsSpin = doubleField(-10.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Stock to leave on walls:"), stockWallsSpin);
    form->addRow(QStringLiteral("Stock to leave on floors:"), stockFloorsSpin);

    auto* heading = new QLabel(QStringLiteral("<b>Wall Finish Pass</b>"), page);
    heading->setStyleSheet(QString::fromLatin1(kSubHeadingStyle));
    form->addRow(heading);
    wallFinishCheck = new QCheckBox(QStringLiteral("Enable Wall Finish Pass"), page);
    form->addRow(QString(), wallFinishCheck);
    // The starting values in this block stay visible when the operation is not a pocket; otherwise
    // the second pass replaces them.
    wallFinishAllowanceSpin = doubleField(0.01, 10.0, 0.05, QStringLiteral(" mm"), page);
    wallFinishAllowanceSpin->setValue(0.2);
    form->addRow(QStringLiteral("Finish Allowance / Stepover:"), wallFinishAllowanceSpin);
    wallFinishPassesSpin = integerField(1, 10, page);
    wallFinishPassesSpin->setValue(1);
    form->addRow(QStringLiteral("Number of Finish Passes:"), wallFinishPassesSpin);
    wallFinishFinalDepthCheck = new QCheckBox(QStringLiteral("Finish at Final Depth Only"), page);
    wallFinishFinalDepthCheck->setChecked(true);
    form->addRow(QString(), wallFinishFinalDepthCheck);
    wallFinishLeadsCheck = new QCheckBox(QStringLiteral("Use Lead In / Lead Out for Finish"), page);
    wallFinishLeadsCheck->setChecked(true);
    form->addRow(QString(), wallFinishLeadsCheck);
    // Given as a percentage of the tool diameter, so 50 means a 5 mm arc radius for a 10 mm tool.
    wallFinishLeadRadiusSpin = doubleField(5.0, 100.0, 5.0, QStringLiteral(" % (Tool Dia)"), page);
    wallFinishLeadRadiusSpin->setValue(50.0);
    form->addRow(QStringLiteral("Finish Lead Arc Radius:"), wallFinishLeadRadiusSpin);
    // The numbers do not follow the row order: row 0 carries 1 and row 1 carries 0. Loading and
    // saving therefore have to go by the data, because using the row index would swap Wear and
    // Computer.
    wallFinishCompCombo = dataCombo({{"Wear (G41/G42)", 1}, {"Computer (Pre-offset)", 0}, {"Off", 2}}, page);
    form->addRow(QStringLiteral("Finish Compensation Method:"), wallFinishCompCombo);

    const auto* pocket = dynamic_cast<const PocketOperation*>(operation.get());
    // Leaving here keeps the rows built above, so the fields exist for other code even without
    // pocket values to load.
    if (!pocket)
        return;
    selectDataWhenFound(styleCombo, pocket->style);
    passAngleSpin->setValue(pocket->passAngle);
    trochoidalStepSpin->setValue(pocket->trochoidalStepPercent);
    trochoidalWidthSpin->setValue(pocket->trochoidalWidthPercent);
    updatePocketStyleRows();
    stepoverSpin->setValue(pocket->stepoverPercentage);
    // Loading goes by position, with row 0 for climb, while applyPocketSettings reads the entry's
    // data as a bool. The combo must hold true in row 0 and false in row 1 for the setting to
    // survive a load and save.
    cutDirectionCombo->setCurrentIndex(pocket->climbMilling ? 0 : 1);
    stockWallsSpin->setValue(pocket->stockToLeaveWalls);
    stockFloorsSpin->setValue(pocket->stockToLeaveFloors);
    wallFinishCheck->setChecked(pocket->finishWalls);
    wallFinishAllowanceSpin->setValue(pocket->finishWallAllowance);
    wallFinishPassesSpin->setValue(pocket->finishWallPasses);
    wallFinishFinalDepthCheck->setChecked(pocket->finishAtFinalDepthOnly);
    wallFinishLeadsCheck->setChecked(pocket->finishUseLeadInOut);
    // The field shows the lead-in radius, and saving copies it to the lead-out as well. An
    // operation holding 50 in and 30 out comes back from applyPocketSettings with 50 for both.
    wallFinishLeadRadiusSpin->setValue(pocket->finishLeadInRadiusPercent);
    selectDataWhenFound(wallFinishCompCombo, pocket->finishCompensation);
}

// Style 1 shows the pass angle, style 3 the two trochoidal fields, and styles 0 and 2 hide the
// three of them. A hidden field keeps its value, and applyPocketSettings still stores it, so
// switching style back and forth loses nothing.
void CamOperationDialog::updatePocketStyleRows()
{
    if (!styleCombo)
        return;
    const int style = styleCombo->currentData().toInt();
    setRowShown(passAngleSpin, style == 1);
    setRowShown(trochoidalStepSpin, style == 3);
    setRowShown(trochoidalWidthSpin, style == 3);
}

// Writes the fields into the given operation and leaves the dialog's own untouched unless that is
// the one passed in. A target of another type, or a dialog whose style field was not built, is
// left as it is. The remaining fields are used unchecked, so setupPocketSection must have run in
// full.
void CamOperationDialog::applyPocketSettings(Operation& target) const
{
    auto* pocket = dynamic_cast<PocketOperation*>(&target);
    if (!pocket || !styleCombo)
        return;
    pocket->style = styleCombo->currentData().toInt();
    pocket->passAngle = passAngleSpin->value();
    pocket->trochoidalStepPercent = trochoidalStepSpin->value();
    pocket->trochoidalWidthPercent = trochoidalWidthSpin->value();
    pocket->stepoverPercentage = stepoverSpin->value();
    // Taken from the entry's data, not its row, so the stored flag depends on what the combo's
    // entries carry.
    pocket->climbMilling = cutDirectionCombo->currentData().toBool();
    pocket->stockToLeaveWalls = stockWallsSpin->value();
    pocket->stockToLeaveFloors = stockFloorsSpin->value();
    pocket->finishWalls = wallFinishCheck->isChecked();
    pocket->finishWallAllowance = wallFinishAllowanceSpin->value();
    pocket->finishWallPasses = wallFinishPassesSpin->value();
    pocket->finishAtFinalDepthOnly = wallFinishFinalDepthCheck->isChecked();
    pocket->finishUseLeadInOut = wallFinishLeadsCheck->isChecked();
    // One field sets both arcs.
    pocket->finishLeadInRadiusPercent = wallFinishLeadRadiusSpin->value();
    pocket->finishLeadOutRadiusPercent = wallFinishLeadRadiusSpin->value();
    // Saves the entry's number, so "Off" is stored as 2 whatever its row.
    pocket->finishCompensation = wallFinishCompCombo->currentData().toInt();
}

} // namespace cam
