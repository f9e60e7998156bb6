// Engraving rows of the Cut Parameters page.

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

namespace {
// Both strings serve as object names. setupEngravingSection gives them to the widgets it builds,
// and applyEngravingSettings finds the widgets again through findChild, since no member pointer
// holds them. Setup and apply must therefore keep using the same constant for the same widget.
const char* const kOptimizeTravelName = "engravingOptimizeTravel";
const char* const kCurveToleranceName = "engravingCurveTolerance";
} // namespace

void CamOperationDialog::setupEngravingSection(QVBoxLayout* layout)
{
    QWidget* page = cutParametersPage;
    // The cast yields null for another operation type or when there is no operation. The rows are
    // still built then, with the box unticked and a tolerance of 0.01 mm.
    const auto* engraving = dynamic_cast<const EngravingOperation*>(operation.get());
    auto* note = new QLabel(QStringLiteral("Fixed depth / On geometry\n"
                                           "Tool centre follows each selected stroke.\n"
                                           "Compensation is OFF. Every stroke retracts to clearance.\n"
                                           "Outline fonts trace both outlines; this mode does not fill letters "
                                           "or V-carve."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* optimize = new QCheckBox(QStringLiteral("Reduce travel between strokes (keep each chain direction)"), page);
    optimize->setObjectName(QString::fromLatin1(kOptimizeTravelName));
    optimize->setChecked(engraving && engraving->optimizeTravel);
    layout->addWidget(optimize);

    auto* form = new QFormLayout();
    auto* tolerance = new ui::CalculatorDoubleSpinBox(page);
    tolerance->setObjectName(QString::fromLatin1(kCurveToleranceName));
    // Precision is set before range and value because a double spin box rounds its limits to the
    // current decimals; with two decimals the lower limit of 0.0001 would become 0.00.
    tolerance->setDecimals(4);
    tolerance->setRange(0.0001, 0.1);
    tolerance->setSingleStep(0.001);
    tolerance->setSuffix(QStringLiteral(" mm"));
    tolerance->setValue(engraving ? engraving->curveTolerance : 0.01);
    form->addRow(QStringLiteral("Curve tolerance:"), tolerance);
    layout->addLayout(form);
    layout->addStretch();
}

void CamOperationDialog::applyEngravingSettings(Operation& target) const
{
    // Writes to the operation passed in, which need not be the one the dialog was loaded from.
    // Other types are left untouched.
    auto* engraving = dynamic_cast<EngravingOperation*>(&target);
    if (!engraving)
        return;
    // A widget that is not found leaves its setting as it was, so calling this before the section
    // is built changes nothing.
    if (auto* optimize = findChild<QCheckBox*>(QString::fromLatin1(kOptimizeTravelName)))
        engraving->optimizeTravel = optimize->isChecked();
    if (auto* tolerance = findChild<ui::CalculatorDoubleSpinBox*>(QString::fromLatin1(kCurveToleranceName)))
        engraving->curveTolerance = tolerance->value();
}

} // namespace cam
