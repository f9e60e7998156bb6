// Facing rows of the Cut Parameters page and the Adjustments page.

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

// Adds the facing rows and fills them from the operation; applyFacingSettings reads them back.
// cutDirectionCombo is only placed in the form here, so it must have been created before this
// call. For another operation type the rows exist but keep their initial values.
void CamOperationDialog::setupFacingSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    // The numbers are the stored style values. Loading and saving both go through this item data
    // rather than the row index, so entries can be reordered as long as each keeps its number.
    facingMethodCombo =
        dataCombo({{"Zigzag", 0}, {"One way", 1}, {"One pass", 2}, {"Dynamic", 3}, {"Spiral", 4}}, page);
    form->addRow(QStringLiteral("Cutting method:"), facingMethodCombo);
    form->addRow(QStringLiteral("Cut direction:"), cutDirectionCombo);
    roughingAngleSpin = doubleField(-360.0, 360.0, 10.0, QStringLiteral(" deg"), page);
    // Stored as a fraction of the cutter diameter, shown in percent.
    stepoverSpin = doubleField(1.0, 100.0, 5.0, QStringLiteral(" %"), page);
    stockFloorsSpin = doubleField(-10.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Roughing angle:"), roughingAngleSpin);
    form->addRow(QStringLiteral("Stepover distance:"), stepoverSpin);
    form->addRow(QStringLiteral("Stock to leave on floors:"), stockFloorsSpin);

    const auto* facing = dynamic_cast<const FacingOperation*>(operation.get());
    if (!facing)
        return;
    selectDataWhenFound(facingMethodCombo, facing->style);
    // Loading selects by index while applyFacingSettings reads the item's bool data, so item 0 of
    // the combo must carry true and item 1 false, or the direction would flip on each save.
    cutDirectionCombo->setCurrentIndex(facing->climbMilling ? 0 : 1);
    roughingAngleSpin->setValue(facing->passAngle);
    // A stored 0.65 shows as 65 %, and applyFacingSettings divides by 100 to get 0.65 back.
    stepoverSpin->setValue(facing->stepoverPercentage * 100.0);
    stockFloorsSpin->setValue(facing->stockToLeave);
}

void CamOperationDialog::setupAdjustmentsPage()
{
    adjustmentsPage = new QWidget(this);
    auto* layout = new QVBoxLayout(adjustmentsPage);
    layout->addWidget(titleLabel(QStringLiteral("Adjustments"), adjustmentsPage));
    auto* form = new QFormLayout();
    // The lambda reads adjustmentsPage when it is called, so the page must be created before the
    // first field.
    auto percentField = [this] { return doubleField(0.0, 500.0, 1.0, QStringLiteral(" %"), adjustmentsPage); };
    acrossOverlapSpin = percentField();
    alongOverlapSpin = percentField();
    approachDistanceSpin = percentField();
    exitDistanceSpin = percentField();
    form->addRow(QStringLiteral("Across overlap:"), acrossOverlapSpin);
    form->addRow(QStringLiteral("Along overlap:"), alongOverlapSpin);
    form->addRow(QStringLiteral("Approach distance:"), approachDistanceSpin);
    form->addRow(QStringLiteral("Exit distance:"), exitDistanceSpin);
    layout->addLayout(form);
    layout->addStretch();

    if (const auto* facing = dynamic_cast<const FacingOperation*>(operation.get())) {
        // These four values are stored as percentages already and are copied without the factor of
        // 100 that the stepover needs.
        acrossOverlapSpin->setValue(facing->acrossOverlap);
        alongOverlapSpin->setValue(facing->alongOverlap);
        approachDistanceSpin->setValue(facing->approachDistance);
        exitDistanceSpin->setValue(facing->exitDistance);
    }
}

void CamOperationDialog::applyFacingSettings(Operation& target) const
{
    auto* facing = dynamic_cast<FacingOperation*>(&target);
    // facingMethodCombo stands for all facing rows of the Cut Parameters page, which
    // setupFacingSection creates together.
    if (!facing || !facingMethodCombo)
        return;
    facing->style = facingMethodCombo->currentData().toInt();
    facing->climbMilling = cutDirectionCombo->currentData().toBool();
    facing->passAngle = roughingAngleSpin->value();
    facing->stepoverPercentage = stepoverSpin->value() / 100.0;
    facing->stockToLeave = stockFloorsSpin->value();
    // The Adjustments page is built separately, so it has its own test. Without it the overlaps
    // and distances in the target stay as they are, while the values above are still saved.
    if (acrossOverlapSpin) {
        facing->acrossOverlap = acrossOverlapSpin->value();
        facing->alongOverlap = alongOverlapSpin->value();
        facing->approachDistance = approachDistanceSpin->value();
        facing->exitDistance = exitDistanceSpin->value();
    }
}

} // namespace cam
