// The contour family's compensation side against its cut direction. The
// side is relative to the travel: Left keeps the material on the cutter's
// right, which with a clockwise spindle (M03) is climb milling; Right is
// conventional. The generator follows the side and the chain, so a
// "Cut direction:" that disagrees is shown, and asked about before
// generating, rather than silently ignored or used to move the cut to the
// other side of the chain.

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>

#include "cam/dialogs/camoperationdialog.h"
#include "ui/prompter.h"

namespace cam {

namespace {

// Empty when the side and the cut direction agree (or there is no side).
QString conflictText(const QComboBox* compensation, const QComboBox* direction)
{
    if (!compensation || !direction || compensation->currentIndex() < 0 || direction->currentIndex() < 0)
        return {};
    const int side = compensation->currentData().toInt();
    const bool climb = direction->currentData().toBool();
    if (side == 2 && climb)
        return QCoreApplication::translate(
            "CamOperationDialog",
            "Compensation Right keeps the material on the cutter's left: with a clockwise spindle (M03) that is "
            "conventional milling, not Climb. Choose Left for climb milling, or the cut direction Conventional.");
    if (side == 1 && !climb)
        return QCoreApplication::translate(
            "CamOperationDialog",
            "Compensation Left keeps the material on the cutter's right: with a clockwise spindle (M03) that is "
            "climb milling, not Conventional. Choose Right for conventional milling, or the cut direction Climb.");
    return {};
}

} // namespace

void CamOperationDialog::setupCutSideConflict(QFormLayout* form)
{
    if (!compensationCombo || !cutDirectionCombo)
        return;
    cutSideConflictLabel = new QLabel(cutParametersPage);
    cutSideConflictLabel->setObjectName(QStringLiteral("cutSideConflict"));
    cutSideConflictLabel->setWordWrap(true);
    cutSideConflictLabel->setStyleSheet(QStringLiteral("color: #f59e0b;"));
    form->addRow(cutSideConflictLabel);
    for (QComboBox* combo : {compensationCombo, cutDirectionCombo})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &CamOperationDialog::refreshCutSideConflict);
    refreshCutSideConflict();
}

void CamOperationDialog::refreshCutSideConflict()
{
    if (!cutSideConflictLabel)
        return;
    const QString text = conflictText(compensationCombo, cutDirectionCombo);
    cutSideConflictLabel->setText(text);
    cutSideConflictLabel->setVisible(!text.isEmpty());
}

bool CamOperationDialog::confirmCutSide()
{
    if (!cutSideConflictLabel)
        return true;
    const QString text = conflictText(compensationCombo, cutDirectionCombo);
    if (text.isEmpty())
        return true;
    return ui::Prompter::question(this, tr("Cut Direction Conflict"),
                                  text + QStringLiteral("\n\n") + tr("Generate the toolpath as the compensation "
                                                                     "side gives it anyway?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace cam
