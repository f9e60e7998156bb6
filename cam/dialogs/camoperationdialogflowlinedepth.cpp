// The Flowline block of the Depth Parameters page: automatic tip depth and
// fitting the tool-tip Z limits to the selected faces.

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include <Standard_Failure.hxx>

#include <cmath>
#include <stdexcept>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/generation3d/flowlinegenerator.h"
#include "cam/model/operations.h"
#include "ui/prompter.h"

namespace cam {

namespace {

// Faces to fit: the list, or without one the single face; a null face
// anywhere leaves nothing to fit.
bool hasFacesToFit(const FlowlineOperation& op)
{
    // The list wins whenever it holds something: with two listed faces, one of them null, the
    // answer is false even if the single face is usable.
    if (op.selectedFaces.empty())
        return !op.selectedFace.IsNull();
    for (const TopoDS_Face& face : op.selectedFaces) {
        if (face.IsNull())
            return false;
    }
    return true;
}

} // namespace

// Adds rows for a Flowline operation and does nothing for another kind. depthSpin and
// topOfStockSpin must exist before the call, because their tooltips are set here and
// applyFlowlineDepthRule enables or disables them.
void CamOperationDialog::addFlowlineDepthRows(QFormLayout* form, QWidget* content)
{
    const auto* flowline = dynamic_cast<const FlowlineOperation*>(operation.get());
    if (!flowline)
        return;
    flowAutoDepthCheck = new QCheckBox(QStringLiteral("Automatic full-face tip depth"), content);
    flowAutoDepthCheck->setToolTip(QStringLiteral("Enabled by default for planar and curved faces. Includes cutter "
                                                  "compensation to avoid clipping the selected face. Uncheck to "
                                                  "edit absolute tool-tip limits."));
    // Without faces to fit the box is greyed out but may still show a stored tick, which is why
    // applyFlowlineDepthRule tests the faces as well as the tick.
    flowAutoDepthCheck->setEnabled(hasFacesToFit(*flowline));
    form->addRow(flowAutoDepthCheck);
    flowAutoDepthCheck->setChecked(flowline->autoFitPlanarDepth);
    // Connected after setChecked, so loading the stored value does not run the rule. The direct
    // call that follows sets the starting state of the two fields.
    connect(flowAutoDepthCheck, &QCheckBox::toggled, this, [this] { applyFlowlineDepthRule(); });
    applyFlowlineDepthRule();

    const QString noteText = QStringLiteral("Flowline Z limits apply to the TOOL TIP, not the surface contact point. "
                                            "Ball/bull tools may need a lower tip Z to finish an inclined face's "
                                            "bottom edge.");
    auto* note = new QLabel(noteText, content);
    note->setWordWrap(true);
    form->addRow(note);
    depthSpin->setToolTip(noteText);
    topOfStockSpin->setToolTip(noteText);

    auto* fit = new QPushButton(QStringLiteral("Fit tip Z limits to selected faces"), content);
    form->addRow(fit);
    connect(fit, &QPushButton::clicked, this, [this] { fitFlowlineTipLimits(); });
}

void CamOperationDialog::applyFlowlineDepthRule()
{
    const auto* flowline = dynamic_cast<const FlowlineOperation*>(operation.get());
    if (!flowline || !flowAutoDepthCheck)
        return;
    // The Z fields are locked while the tick is on and there are faces to fit. A ticked box with
    // no usable face leaves them open for typed limits.
    const bool automatic = flowAutoDepthCheck->isChecked() && hasFacesToFit(*flowline);
    depthSpin->setEnabled(!automatic);
    topOfStockSpin->setEnabled(!automatic);
}

void CamOperationDialog::fitFlowlineTipLimits()
{
    const QString title = QStringLiteral("Flowline depth fitting");
    try {
        const auto* flowline = dynamic_cast<const FlowlineOperation*>(operation.get());
        if (!flowline)
            return;
        const std::shared_ptr<Tool> tool = chosenTool();
        if (!tool)
            throw std::runtime_error("Select a tool first.");
        // The fit uses the stock typed on the Cut Parameters page, not yet stored.
        FlowlineOperation copy(*flowline);
        // The value goes into the copy, so trying a fit does not change the operation's stored
        // stock. Without the field the copy keeps the stored value.
        if (flowStockSpin)
            copy.stockToLeave = flowStockSpin->value();
        const auto [lowest, highest] = FlowlineGenerator::planarTipLimits(copy, *tool);
        // Rounding to 0.001 goes outwards, so the range does not shrink: a lowest tip of -5.0004
        // becomes -5.001, and a highest of 2.0001 becomes 2.001. Rounding to nearest would give
        // -5.000 and stop short of the face's bottom.
        depthSpin->setValue(std::floor(lowest * 1000.0) / 1000.0);
        topOfStockSpin->setValue(std::ceil(highest * 1000.0) / 1000.0);
    } catch (const std::exception& e) {
        ui::Prompter::warning(this, title, QString::fromUtf8(e.what()));
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(this, title, QString::fromUtf8(e.GetMessageString()));
    }
}

} // namespace cam
