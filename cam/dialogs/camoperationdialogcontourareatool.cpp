// The Contour Area group of the Tool page: a summary of the chosen cutter
// and the measured holder dimensions, which belong to the operation and are
// stored only by Generate.

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialoghelpers.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialoghelpers;
using namespace dialogwidgets;

// Shows which cutter is selected and lets the user enter holder dimensions for a Contour Area
// operation. The group is built once with values from the operation, and one check box enables all
// three dimension fields. showContourAreaCutter later replaces the prompt text, finding the label
// by name. Edits stay in the controls until applyContourAreaSettings reads them.
void CamOperationDialog::addContourAreaHolderGroup(QVBoxLayout* layout)
{
    const auto* area = dynamic_cast<const ContourAreaOperation*>(operation.get());
    if (!area)
        return;
    auto* group = new QGroupBox(QStringLiteral("Selected Tool / Assembly"), toolPage);
    auto* form = new QFormLayout(group);
    auto* details = new QLabel(QStringLiteral("Select a Ball End Mill from the active tool list."), group);
    details->setObjectName(QStringLiteral("areaCutterDetails"));
    details->setWordWrap(true);
    form->addRow(details);
    auto* check = new QCheckBox(QStringLiteral("Check holder using measured assembly dimensions"), group);
    check->setObjectName(QStringLiteral("areaCheckHolder"));
    check->setChecked(area->areaCheckHolder);
    form->addRow(check);
    auto* note = new QLabel(QStringLiteral("Holder not checked when this option is off. Cutter and shaft checks "
                                           "remain active."),
                            group);
    note->setWordWrap(true);
    form->addRow(note);
    struct Holder {
        const char* name;
        const char* label;
        double value;
    };
    const Holder holders[] = {{"areaHolderOffset", "Measured tip to holder:", area->areaHolderTipOffset},
                              {"areaHolderDiameter", "Holder diameter:", area->areaHolderDiameter},
                              {"areaHolderLength", "Holder length:", area->areaHolderLength}};
    // Builds the three fields alike. The names in the table must match those used by
    // loadContourAreaFields and applyContourAreaSettings.
    for (const Holder& holder : holders) {
        // Zero is a legal entry, so an operation without measurements can be shown;
        // applyContourAreaSettings refuses it only while the holder check is ticked.
        auto* field = doubleField(0.0, 1000.0, 1.0, QStringLiteral(" mm"), group);
        field->setObjectName(QString::fromLatin1(holder.name));
        field->setValue(holder.value);
        // The box was ticked before this connection existed, so the starting state is set
        // directly.
        field->setEnabled(area->areaCheckHolder);
        form->addRow(QString::fromLatin1(holder.label), field);
        connect(check, &QCheckBox::toggled, field, &QWidget::setEnabled);
    }
    layout->addWidget(group);
}

// Changes only the label, never the operation. Where the Tool page or the label does not exist, as
// with other operation types, it does nothing.
void CamOperationDialog::showContourAreaCutter(const Tool& tool)
{
    auto* details = toolPage ? toolPage->findChild<QLabel*>(QStringLiteral("areaCutterDetails")) : nullptr;
    if (!details)
        return;
    // All values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a tool name containing "%2" would be taken for a marker and filled with the diameter.
    details->setText(QStringLiteral("%1 | Diameter: %2 mm | Flute length: %3 mm\n"
                                    "Overall length: %4 mm | Shank diameter: %5 mm\n"
                                    "Cutter geometry comes from the selected tool. Edit it in Tool Manager.")
                         .arg(tool.name, numberText(tool.diameter), numberText(tool.fluteLength),
                              numberText(tool.overallLength), numberText(tool.shankDiameter)));
}

} // namespace cam
