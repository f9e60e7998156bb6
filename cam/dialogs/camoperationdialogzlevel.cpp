// Z-Level Profile rows of the Cut Parameters page.

#include <algorithm>
#include <cmath>

#include <QFormLayout>
#include <QLabel>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

// Adds the rows with default values for whatever operation is open, then replaces those values
// only when the operation is a Z-level profile. The page owns the widgets, and the member pointers
// are kept so that applyZLevelSettings can read them.
void CamOperationDialog::setupZLevelSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    auto* heading = new QLabel(QStringLiteral("<b>Z-Level Profile (Steep Wall Finishing)</b>"), page);
    heading->setStyleSheet(QStringLiteral("margin-top: 5px; color: #38bdf8;"));
    form->addRow(heading);

    // The field's own range applies after the check on the stored step further down: a stored
    // 0.005 passes the 0.001 test, but the box raises it to its 0.01 minimum.
    zStepdownSpin = doubleField(0.01, 50.0, 0.1, QStringLiteral(" mm (Constant Z)"), page);
    zStepdownSpin->setValue(0.5);
    form->addRow(QStringLiteral("Z Stepdown per Pass:"), zStepdownSpin);
    steepAngleSpin = doubleField(0.0, 90.0, 5.0, QStringLiteral(" deg (Slope Limit)"), page);
    steepAngleSpin->setValue(30.0);
    form->addRow(QStringLiteral("Steep Wall Angle Limit:"), steepAngleSpin);
    stockWallsSpin = doubleField(0.0, 50.0, 0.05, QStringLiteral(" mm"), page);
    stockWallsSpin->setValue(0.0);
    form->addRow(QStringLiteral("Stock to Leave on Walls:"), stockWallsSpin);
    zLeadInSpin = doubleField(0.1, 50.0, 1.0, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Lead-in arc radius:"), zLeadInSpin);
    zLeadOutSpin = doubleField(0.1, 50.0, 1.0, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Lead-out arc radius:"), zLeadOutSpin);
    auto* note = new QLabel(
        QStringLiteral("Choose a flat, ball or bull-nose mill. Entry and exit stay off the finish wall."), page);
    note->setWordWrap(true);
    form->addRow(note);

    const auto* zLevel = dynamic_cast<const ZLevelProfileOperation*>(operation.get());
    if (!zLevel)
        return;
    // A missing or zero step would give no passes at all.
    zStepdownSpin->setValue(std::isfinite(zLevel->stepDown) && zLevel->stepDown > 0.001 ? zLevel->stepDown : 0.5);
    steepAngleSpin->setValue(zLevel->steepAngleThreshold);
    stockWallsSpin->setValue(zLevel->stockToLeaveWalls);
    // The arc radii have a floor of 0.1, so a stored 0 shows as 0.1 and is written back as 0.1 on
    // apply. Passing 0.1 as the first argument also turns a NaN into 0.1, because the comparison
    // with NaN is false.
    zLeadInSpin->setValue(std::max(0.1, zLevel->leadInArcRadius));
    zLeadOutSpin->setValue(std::max(0.1, zLevel->leadOutArcRadius));
}

// Writes the fields into the target and leaves other operation types untouched. A null field keeps
// its stored value. Values come back at the box's three decimals, so 0.12345 is stored as 0.123.
void CamOperationDialog::applyZLevelSettings(Operation& target) const
{
    auto* zLevel = dynamic_cast<ZLevelProfileOperation*>(&target);
    if (!zLevel)
        return;
    if (zStepdownSpin)
        zLevel->stepDown = zStepdownSpin->value();
    if (steepAngleSpin)
        zLevel->steepAngleThreshold = steepAngleSpin->value();
    if (stockWallsSpin)
        zLevel->stockToLeaveWalls = stockWallsSpin->value();
    if (zLeadInSpin)
        zLevel->leadInArcRadius = zLeadInSpin->value();
    if (zLeadOutSpin)
        zLevel->leadOutArcRadius = zLeadOutSpin->value();
    // The section shows no cut direction, so the stored one stays.
}

} // namespace cam
