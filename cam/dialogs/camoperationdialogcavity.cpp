// Cavity Mill rows of the Cut Parameters page and the machining-boundary
// widgets they share with the other 3D roughing and area types.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/dialogs/operationdialogcanvas.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

namespace {

// The machining boundary of the types that have one; null otherwise.
template <typename F>
void withBoundaryOperation(Operation* op, F&& f)
{
    // The casts are tried in turn and f runs at most once. For a null pointer or another operation
    // type it does not run at all, so the caller's starting values stand. The boundary members are
    // reached through each concrete type, so f must be generic, and a further operation type with
    // a boundary needs its own branch here.
    if (auto* cavity = dynamic_cast<CavityMillOperation*>(op))
        f(*cavity);
    else if (auto* rest = dynamic_cast<RestMillOperation*>(op))
        f(*rest);
    else if (auto* area = dynamic_cast<ContourAreaOperation*>(op))
        f(*area);
}

} // namespace

// Builds the rows and their connections but loads nothing from the operation; the caller sets the
// values afterwards. The Cut Parameters page must already exist, as it becomes the parent of the
// widgets.
void CamOperationDialog::addMachiningBoundaryRows(QFormLayout* form, const QString& legacyLabel)
{
    QWidget* page = cutParametersPage;
    boundaryCheck = new QCheckBox(QStringLiteral("Limit cutting to a selected closed 2D chain"), page);
    form->addRow(boundaryCheck);
    selectBoundaryButton = new QPushButton(QStringLiteral("Select boundary chain..."), page);
    form->addRow(selectBoundaryButton);
    boundaryStatusLabel = new QLabel(QStringLiteral("No boundary chain selected"), page);
    form->addRow(boundaryStatusLabel);
    clearBoundaryButton = new QPushButton(QStringLiteral("Clear selected boundary"), page);
    clearBoundaryButton->setEnabled(false);
    form->addRow(clearBoundaryButton);

    legacyRectangleCheck = new QCheckBox(QStringLiteral("Use legacy XY rectangle"), page);
    legacyRectangleCheck->setToolTip(QStringLiteral("Optional absolute work coordinates. The entire cutter stays "
                                                    "inside this XY rectangle during cutting and entry. Retracted "
                                                    "rapid travel can go outside."));
    if (legacyLabel.isEmpty())
        form->addRow(legacyRectangleCheck);
    else
        form->addRow(legacyLabel, legacyRectangleCheck);
    // The order X minimum, X maximum, Y minimum, Y maximum is also the index order of windowSpins.
    // Loading and applying the rectangle go by those indices, so a change of order has to be made
    // in all of these places.
    const char* const labels[] = {"Boundary X minimum:", "Boundary X maximum:", "Boundary Y minimum:",
                                  "Boundary Y maximum:"};
    for (std::size_t i = 0; i < windowSpins.size(); ++i) {
        windowSpins[i] = doubleField(-100000.0, 100000.0, 1.0, QStringLiteral(" mm"), page);
        form->addRow(QString::fromLatin1(labels[i]), windowSpins[i]);
    }
    // The check box starts unticked, and toggled is emitted only on a change. Loading an operation
    // without the rectangle therefore sends no signal, and without this direct call the four rows
    // would stay visible.
    showLegacyRectangle(false);

    // Not a slot: the clear is connected by member pointer.
    connect(clearBoundaryButton, &QPushButton::clicked, this, &CamOperationDialog::clearMachiningBoundarySelection);
    connect(selectBoundaryButton, &QPushButton::clicked, this, [this] {
        // Hidden before the signal goes out, so that a directly connected receiver already finds
        // the dialog off the screen. Nothing in this handler shows it again.
        hide();
        emit pickMachiningBoundaryRequested();
    });
    connect(legacyRectangleCheck, &QCheckBox::toggled, this, [this](bool on) { showLegacyRectangle(on); });
}

void CamOperationDialog::showLegacyRectangle(bool on)
{
    for (ui::CalculatorDoubleSpinBox* field : windowSpins) {
        // The array starts out filled with null pointers and gets its fields only when the
        // boundary rows are built.
        if (!field)
            continue;
        field->setEnabled(on);
        field->setVisible(on);
        if (cutForm) {
            // The label of a form row is a widget of its own and would stay behind if only the
            // field were hidden. It is looked up in cutForm, so the rows must have been added to
            // that form.
            if (QWidget* label = cutForm->labelForField(field))
                label->setVisible(on);
        }
    }
}

// Gives the fields starting values first and then overwrites them from the operation if it is a
// Cavity Mill. cutDirectionCombo is only placed here, so it must have been created before.
void CamOperationDialog::setupCavityMillSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    styleCombo = dataCombo({{"Concentric (Follow Periphery)", 0}}, page);
    form->addRow(QStringLiteral("Cutting Method / Style:"), styleCombo);
    stepoverSpin = doubleField(1.0, 100.0, 5.0, QStringLiteral(" %"), page);
    stepoverSpin->setValue(65.0);
    form->addRow(QStringLiteral("Stepover Percentage:"), stepoverSpin);
    form->addRow(QStringLiteral("Cut Direction:"), cutDirectionCombo);
    stockWallsSpin = doubleField(0.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    stockWallsSpin->setValue(0.5);
    form->addRow(QStringLiteral("Stock to leave on walls:"), stockWallsSpin);
    stockFloorsSpin = doubleField(-10.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    stockFloorsSpin->setValue(0.2);
    form->addRow(QStringLiteral("Stock to leave on floors:"), stockFloorsSpin);
    auto* heading = new QLabel(QStringLiteral("<b>Blank / Stock Boundary</b>"), page);
    heading->setStyleSheet(QString::fromLatin1(kSubHeadingStyle));
    form->addRow(heading);
    stockMarginSpin = doubleField(0.0, 500.0, 1.0, QStringLiteral(" mm"), page);
    stockMarginSpin->setValue(2.0);
    // Disabling stops typing but not setValue(), so the operation's margin is still shown and is
    // written back by applyCavityMillSettings.
    stockMarginSpin->setEnabled(false);
    stockMarginSpin->setToolTip(QStringLiteral("The Workpiece stock/blank is authoritative. Change stock dimensions "
                                               "in Workpiece Setup; select a closed 2D boundary below to limit "
                                               "cutting."));
    form->addRow(QStringLiteral("Stock XY Margin:"), stockMarginSpin);
    // Loading selects by position, 1 for strict and 0 otherwise, while applying reads the item's
    // data. The false item must therefore stay first.
    strictAreaCombo = dataCombo({{"Selected surfaces - allow cutter overhang at open edges", false},
                                 {"Strict selected area - entire cutter stays inside stock boundary", true}},
                                page);
    strictAreaCombo->setToolTip(QStringLiteral(
        "Open surfaces: cutter centres may extend one tool radius beyond selected faces; all part surfaces remain "
        "protected. Raw stock outside the face outline can be removed by the overhanging cutter. Strict mode "
        "preserves that stock but may leave narrow slopes unmachined. Closed pockets always remain contained."));
    form->addRow(QStringLiteral("Selected surface boundary:"), strictAreaCombo);
    addMachiningBoundaryRows(form, QStringLiteral("Legacy rectangle (optional):"));

    const auto* cavity = dynamic_cast<const CavityMillOperation*>(operation.get());
    if (!cavity)
        return;
    selectDataWhenFound(styleCombo, cavity->style);
    stepoverSpin->setValue(cavity->stepoverPercentage);
    // Climb milling is expected at index 0, yet applying reads the item's data, so the first item
    // of this combo has to carry true.
    cutDirectionCombo->setCurrentIndex(cavity->climbMilling ? 0 : 1);
    stockWallsSpin->setValue(cavity->stockToLeaveWalls);
    stockFloorsSpin->setValue(cavity->stockToLeaveFloors);
    stockMarginSpin->setValue(cavity->stockMarginXY);
    strictAreaCombo->setCurrentIndex(cavity->strictSelectedArea ? 1 : 0);
    const double window[] = {cavity->windowXMin, cavity->windowXMax, cavity->windowYMin, cavity->windowYMax};
    for (std::size_t i = 0; i < windowSpins.size(); ++i)
        windowSpins[i]->setValue(window[i]);
    // Ticking the box emits toggled, which shows the four rectangle rows.
    legacyRectangleCheck->setChecked(cavity->useMachiningWindow);
}

// Overwrites whatever is in these rows with the operation's values, including edits not yet
// applied. Unlike the setup, it also loads the roughing step and the boundary state.
void CamOperationDialog::reloadCavityMillRows()
{
    const auto* cavity = dynamic_cast<const CavityMillOperation*>(operation.get());
    if (!cavity || !stepoverSpin)
        return;
    selectDataWhenFound(styleCombo, cavity->style);
    stepoverSpin->setValue(cavity->stepoverPercentage);
    cutDirectionCombo->setCurrentIndex(cavity->climbMilling ? 0 : 1);
    stockWallsSpin->setValue(cavity->stockToLeaveWalls);
    stockFloorsSpin->setValue(cavity->stockToLeaveFloors);
    if (maxRoughStepSpin)
        maxRoughStepSpin->setValue(cavity->maxRoughingStepDown);
    stockMarginSpin->setValue(cavity->stockMarginXY);
    strictAreaCombo->setCurrentIndex(cavity->strictSelectedArea ? 1 : 0);
    legacyRectangleCheck->setChecked(cavity->useMachiningWindow);
    boundaryCheck->setChecked(cavity->useMachiningBoundary);
    // Has to follow the two check boxes, because the chain itself decides. With useMachiningWindow
    // true and a closed chain of 4 elements, the rectangle box is ticked above and unticked here,
    // which hides its rows again.
    refreshMachiningBoundarySelection();
    const double window[] = {cavity->windowXMin, cavity->windowXMax, cavity->windowYMin, cavity->windowYMax};
    for (std::size_t i = 0; i < windowSpins.size(); ++i)
        windowSpins[i]->setValue(window[i]);
}

// Writes to the operation passed in, not to the member, and leaves a target of another type
// untouched. It does not set isDirty.
void CamOperationDialog::applyCavityMillSettings(Operation& target) const
{
    auto* cavity = dynamic_cast<CavityMillOperation*>(&target);
    if (!cavity || !stepoverSpin)
        return;
    cavity->style = styleCombo->currentData().toInt();
    cavity->stepoverPercentage = stepoverSpin->value();
    cavity->climbMilling = cutDirectionCombo->currentData().toBool();
    cavity->stockToLeaveWalls = stockWallsSpin->value();
    cavity->stockToLeaveFloors = stockFloorsSpin->value();
    cavity->stockMarginXY = stockMarginSpin->value();
    cavity->strictSelectedArea = strictAreaCombo->currentData().toBool();
    cavity->useMachiningWindow = legacyRectangleCheck->isChecked();
    cavity->useMachiningBoundary = boundaryCheck->isChecked();
    // The limits are stored even while the rectangle is off and its fields are hidden, so they are
    // still there when it is turned on again.
    cavity->windowXMin = windowSpins[0]->value();
    cavity->windowXMax = windowSpins[1]->value();
    cavity->windowYMin = windowSpins[2]->value();
    cavity->windowYMax = windowSpins[3]->value();
}

// Derives the widgets from the stored chain, not from the check box, so a tick set by hand lasts
// only until the next call.
void CamOperationDialog::refreshMachiningBoundarySelection()
{
    bool present = false;
    std::size_t count = 0;
    withBoundaryOperation(operation.get(), [&](const auto& op) {
        // An open chain counts as no boundary. With 3 elements and isClosed false, present is
        // false and the label reports no selection, although count is 3.
        present = op.machiningBoundary.isClosed && !op.machiningBoundary.elements.empty();
        count = op.machiningBoundary.elements.size();
    });
    if (boundaryCheck)
        boundaryCheck->setChecked(present);
    // A closed boundary takes precedence over the legacy rectangle.
    if (present && legacyRectangleCheck)
        legacyRectangleCheck->setChecked(false);
    // There is something to clear only while a closed chain is stored.
    if (clearBoundaryButton)
        clearBoundaryButton->setEnabled(present);
    if (boundaryStatusLabel) {
        boundaryStatusLabel->setText(
            present ? QStringLiteral("1 closed boundary chain selected (%1 drawing entities)").arg(count)
                    : QStringLiteral("No boundary chain selected"));
    }
}

// The operation is emptied before the refresh, which reads the chain back from it. A legacy
// rectangle that was unticked in favour of the chain is not ticked again.
void CamOperationDialog::clearMachiningBoundarySelection()
{
    withBoundaryOperation(operation.get(), [](auto& op) {
        op.machiningBoundary = geom::GeometryChain();
        op.useMachiningBoundary = false;
        // Set even if the boundary was already empty.
        op.isDirty = true;
    });
    if (canvas)
        canvas->clearDraftingPreview();
    refreshMachiningBoundarySelection();
}

} // namespace cam
