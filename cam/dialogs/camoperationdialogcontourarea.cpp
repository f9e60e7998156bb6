// Contour Area rows of the Cut Parameters page, its linking rows on the Depth
// Parameters page, and its reload and write-back. The controls carry object
// names and are found again by name (the built-in dialog self-test and the
// canvas tool rely on those names), not kept as members.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

// Builds, fills and reads back the dialog controls of a ContourAreaOperation. The two setup
// methods create controls with start values from the operation, loadContourAreaFields pushes the
// stored values in again, and applyContourAreaSettings checks the controls and copies them to a
// target operation. Object names are the link between these steps, so a name changed in one must
// change in the others. The holder fields come from the Tool page code and must exist before
// settings are applied, because a missing number field throws. With another kind of operation each
// method returns without doing anything.
void CamOperationDialog::setupContourAreaSection(QVBoxLayout* pageLayout)
{
    const auto* area = dynamic_cast<const ContourAreaOperation*>(operation.get());
    if (!area)
        return;
    QWidget* page = cutParametersPage;
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    // The content widget gets its layout before it is handed to the scroll area; a layout added
    // afterwards could leave the content invisible. With setWidgetResizable it follows the
    // viewport width, which lets the wrapped note reflow.
    scroll->setWidget(content);
    pageLayout->addWidget(scroll);

    auto* note = new QLabel(tr("Ball End Mill finishing: Shallow / Steep / Combined.\n"
                               "Follow Periphery uses inward or outward XY offsets; steep uses constant Z levels.\n"
                               "Boundary limits tool centres in XY; the cutter may overhang."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    // No single step is set: the fields keep the toolkit's step of 1.
    auto spin = [this, page, form](const char* name, const QString& label, double value, double minimum,
                                   double maximum, int decimals, const QString& suffix) {
        // The field starts as a child of page, but adding it to the form moves it under the scroll
        // content. Lookups by name still work because findChild searches all descendants.
        auto* field = new ui::CalculatorDoubleSpinBox(page);
        field->setObjectName(QString::fromLatin1(name));
        // Decimals come first because the spin box rounds its bounds and value to them. At the
        // default two decimals a minimum of 0.001 would become 0.00. The range must also precede
        // the value, or a stored 500 would be cut to the default maximum of 99.99.
        field->setDecimals(decimals);
        field->setRange(minimum, maximum);
        field->setSuffix(suffix);
        field->setValue(value);
        form->addRow(label, field);
        return field;
    };
    auto combo = [page, form](const char* name, const QString& label, const QStringList& items, int index) {
        auto* box = new QComboBox(page);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        box->setCurrentIndex(index);
        form->addRow(label, box);
        return box;
    };

    const QString mm = QStringLiteral(" mm");
    const QString deg = QStringLiteral(" deg");
    // The stored method number is used directly as the list position: 0 shallow, 1 steep, 2 both.
    // The order of the items is therefore part of the saved meaning, and enableRule tests the same
    // numbers. The shallow pattern works the same way.
    QComboBox* method = combo("areaMethod", tr("Machining method:"),
                              {tr("Shallow only"), tr("Steep only"), tr("Steep + Shallow")}, area->areaMethod);
    QComboBox* pattern = combo("areaPattern", tr("Shallow pattern:"), {tr("Parallel"), tr("Follow Periphery")},
                               area->areaShallowPattern);
    // Yes/no settings put the true choice first, so true maps to position 0 and false to 1.
    // applyContourAreaSettings reverses this with a comparison to 0; swapping the two items would
    // invert the stored setting.
    QComboBox* order = combo("areaOrder", tr("Region order:"), {tr("Steep first"), tr("Shallow first")},
                             area->areaSteepFirst ? 0 : 1);
    QComboBox* inward = combo("areaInward", tr("Periphery direction:"), {tr("Inward"), tr("Outward")},
                              area->areaPeripheryInward ? 0 : 1);
    QComboBox* climb = combo("areaClimb", tr("Contour direction:"), {tr("Climb"), tr("Conventional")},
                             area->climbMilling ? 0 : 1);
    QWidget* steepStep =
        spin("areaSteepStepdown", tr("Steep Z stepdown:"), area->areaSteepStepdown, 0.001, 10.0, 3, mm);
    QWidget* overlap = spin("areaOverlap", tr("Slope overlap (+/-):"), area->areaOverlapAngle, 0.0, 15.0, 2, deg);
    QWidget* stepover = spin("areaStepover", tr("Shallow XY stepover:"), area->stepover, 0.001, 1000.0, 3, mm);
    QWidget* angle = spin("areaAngle", tr("Cutting angle:"), area->cuttingAngle, -360.0, 360.0, 2, deg);
    QWidget* minSlope = spin("areaMinSlope", tr("Minimum slope:"), area->minShallowAngle, 0.0, 89.0, 2, deg);
    spin("areaMaxSlope", tr("Shallow / steep split angle:"), area->maxShallowAngle, 0.0, 89.0, 2, deg);
    spin("areaTolerance", tr("Chord tolerance:"), area->tolerance, 0.001, 0.1, 4, mm);
    spin("areaAllowance", tr("Surface allowance:"), area->stockToLeave, 0.0, 100.0, 3, mm);
    spin("areaCheckClearance", tr("Check geometry clearance:"), area->checkClearance, 0.0, 100.0, 3, mm);
    auto* zigzag = new QCheckBox(tr("Zigzag (alternate pass direction)"), page);
    zigzag->setObjectName(QStringLiteral("areaZigzag"));
    zigzag->setChecked(area->zigzag);
    form->addRow(zigzag);

    // Greys out what the chosen method and pattern do not use; nothing hides.
    auto enableRule = [method, pattern, order, inward, climb, steepStep, overlap, stepover, angle, minSlope,
                       zigzag] {
        // Example: method 1 (steep only) leaves the stepdown and contour direction enabled and
        // greys the pattern, stepover, minimum slope, cutting angle, zigzag, overlap and order.
        // Method 0 with the parallel pattern greys the contour direction too, since only steep
        // passes or periphery passes use it. Greyed fields keep their values, and those are still
        // written back.
        const int m = method->currentIndex();
        const bool periphery = pattern->currentIndex() == 1;
        pattern->setEnabled(m != 1);
        stepover->setEnabled(m != 1);
        minSlope->setEnabled(m != 1);
        steepStep->setEnabled(m != 0);
        overlap->setEnabled(m == 2);
        order->setEnabled(m == 2);
        inward->setEnabled(m != 1 && periphery);
        climb->setEnabled(m != 0 || periphery);
        angle->setEnabled(m != 1 && !periphery);
        zigzag->setEnabled(m != 1 && !periphery);
    };
    connect(method, qOverload<int>(&QComboBox::currentIndexChanged), this, enableRule);
    connect(pattern, qOverload<int>(&QComboBox::currentIndexChanged), this, enableRule);
    // The combos got their positions before the signals were connected, so the first state has to
    // be set by hand.
    enableRule();
    layout->addStretch();
}

// Adds the rows that govern how passes are joined, starting from the stored values. They live on
// the Depth Parameters page, yet loadContourAreaFields and applyContourAreaSettings reach them
// like the rest, since both search the whole dialog.
void CamOperationDialog::addContourAreaLinkRows(QFormLayout* form)
{
    const auto* area = dynamic_cast<const ContourAreaOperation*>(operation.get());
    if (!area)
        return;
    QWidget* page = depthParametersPage;
    auto* keepDown = new QCheckBox(QStringLiteral("Keep tool down between nearby passes"), page);
    keepDown->setObjectName(QStringLiteral("areaKeepToolDown"));
    keepDown->setChecked(area->areaKeepToolDown);
    form->addRow(keepDown);
    auto* alternate = new QCheckBox(QStringLiteral("Alternate open steep passes (bidirectional)"), page);
    alternate->setObjectName(QStringLiteral("areaAlternateSteep"));
    alternate->setChecked(area->areaAlternateSteepPasses);
    alternate->setToolTip(QStringLiteral("Open steep passes may reverse to join the next level. Closed contour "
                                         "direction is preserved."));
    form->addRow(alternate);
    auto* maxLink = doubleField(0.01, 1000.0, 1.0, QStringLiteral(" mm"), page);
    maxLink->setObjectName(QStringLiteral("areaMaxLink"));
    maxLink->setValue(area->areaMaxLinkDistance);
    // Set explicitly because keepDown was checked before the toggled signal was connected. From
    // then on the signal's bool drives the enabled state. A disabled distance keeps its number and
    // is still stored.
    maxLink->setEnabled(area->areaKeepToolDown);
    form->addRow(QStringLiteral("Maximum surface link:"), maxLink);
    connect(keepDown, &QCheckBox::toggled, maxLink, &QWidget::setEnabled);
    auto* entryLead = doubleField(0.0, 100.0, 1.0, QStringLiteral(" mm"), page);
    entryLead->setObjectName(QStringLiteral("areaEntryLead"));
    entryLead->setValue(area->areaEntryLeadLength);
    form->addRow(QStringLiteral("Entry lead (0 = vertical):"), entryLead);
    auto* note = new QLabel(QStringLiteral("Short links follow selected surfaces and are checked against the "
                                           "complete model and assembly. Unsafe or distant links retract. "
                                           "Positive entry lead uses a checked feed ramp."),
                            page);
    note->setWordWrap(true);
    form->addRow(note);
}

// Overwrites the controls with the operation's stored values, so edits not yet applied are lost.
// Changing the method or pattern here fires the same signals as a user edit, so the greying
// follows without a separate call.
void CamOperationDialog::loadContourAreaFields()
{
    const auto* area = dynamic_cast<const ContourAreaOperation*>(operation.get());
    if (!area)
        return;
    // Fields that this dialog did not build are skipped.
    auto setDouble = [this](const char* name, double value) {
        if (auto* field = findChild<QDoubleSpinBox*>(QString::fromLatin1(name)))
            field->setValue(value);
    };
    auto setCheck = [this](const char* name, bool on) {
        if (auto* box = findChild<QCheckBox*>(QString::fromLatin1(name)))
            box->setChecked(on);
    };
    auto setIndex = [this](const char* name, int index) {
        if (auto* box = findChild<QComboBox*>(QString::fromLatin1(name)))
            box->setCurrentIndex(index);
    };
    setDouble("areaStepover", area->stepover);
    setDouble("areaAngle", area->cuttingAngle);
    setDouble("areaMinSlope", area->minShallowAngle);
    setDouble("areaMaxSlope", area->maxShallowAngle);
    setDouble("areaTolerance", area->tolerance);
    setDouble("areaAllowance", area->stockToLeave);
    setDouble("areaCheckClearance", area->checkClearance);
    setCheck("areaCheckHolder", area->areaCheckHolder);
    setDouble("areaHolderOffset", area->areaHolderTipOffset);
    setDouble("areaHolderDiameter", area->areaHolderDiameter);
    setDouble("areaHolderLength", area->areaHolderLength);
    setIndex("areaMethod", area->areaMethod);
    setIndex("areaPattern", area->areaShallowPattern);
    setIndex("areaOrder", area->areaSteepFirst ? 0 : 1);
    setIndex("areaInward", area->areaPeripheryInward ? 0 : 1);
    setIndex("areaClimb", area->climbMilling ? 0 : 1);
    setDouble("areaSteepStepdown", area->areaSteepStepdown);
    setDouble("areaOverlap", area->areaOverlapAngle);
    setCheck("areaKeepToolDown", area->areaKeepToolDown);
    setCheck("areaAlternateSteep", area->areaAlternateSteepPasses);
    setDouble("areaMaxLink", area->areaMaxLinkDistance);
    setDouble("areaEntryLead", area->areaEntryLeadLength);
    setCheck("areaZigzag", area->zigzag);
    refreshMachiningBoundarySelection();
    // The stored choice wins over the presence of a closed boundary.
    if (boundaryCheck)
        boundaryCheck->setChecked(area->useMachiningBoundary);
}

// Copies the controls into the operation passed in and reports bad input by throwing
// std::runtime_error with a message fit for the user, so callers must be ready to catch. The
// dialog's own controls are not changed.
void CamOperationDialog::applyContourAreaSettings(Operation& target) const
{
    auto* area = dynamic_cast<ContourAreaOperation*>(&target);
    if (!area)
        return;
    // A missing number field throws, since no number could stand in for it without silently
    // changing the cut.
    auto number = [this](const char* name) {
        auto* field = findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
        if (!field)
            throw std::runtime_error("Missing Contour Area parameter control.");
        return field->value();
    };
    // A missing combo yields -1. For the yes/no settings, which compare with 0, that reads as
    // false, the second choice in the list.
    auto index = [this](const char* name) {
        auto* box = findChild<QComboBox*>(QString::fromLatin1(name));
        return box ? box->currentIndex() : -1;
    };
    auto checked = [this](const char* name) {
        auto* box = findChild<QCheckBox*>(QString::fromLatin1(name));
        return box && box->isChecked();
    };

    // A stored tool id is not enough: a row must be selected in the table, and the id must still
    // resolve to a tool. This check and the slope and boundary checks below run before the first
    // assignment, so when one of them fails the target is untouched.
    if (!toolTable || toolTable->selectedItems().isEmpty() || area->toolId.isEmpty() ||
        !getActiveOrLibraryTool(area->toolId))
        throw std::runtime_error("Select a Ball End Mill explicitly on the Tool page before generating Contour Area.");
    // The slopes are read into locals so that the pair can be compared before either is stored.
    // Equal values pass: 30 and 30 is accepted, while a minimum of 30 with a maximum of 29.99
    // throws.
    const double minSlope = number("areaMinSlope");
    const double maxSlope = number("areaMaxSlope");
    if (maxSlope < minSlope)
        throw std::runtime_error("Minimum slope must not exceed maximum slope.");
    // The boundary matters only when its box is ticked. It must then be flagged closed and also
    // hold at least one element, as the flag alone does not prove there is a contour.
    if (boundaryCheck && boundaryCheck->isChecked() &&
        (!area->machiningBoundary.isClosed || area->machiningBoundary.elements.empty()))
        throw std::runtime_error("Select a closed machining boundary first.");

    area->areaMethod = index("areaMethod");
    area->areaShallowPattern = index("areaPattern");
    area->areaSteepFirst = index("areaOrder") == 0;
    area->areaPeripheryInward = index("areaInward") == 0;
    area->climbMilling = index("areaClimb") == 0;
    area->areaSteepStepdown = number("areaSteepStepdown");
    area->areaOverlapAngle = number("areaOverlap");
    area->areaKeepToolDown = checked("areaKeepToolDown");
    area->areaAlternateSteepPasses = checked("areaAlternateSteep");
    area->areaMaxLinkDistance = number("areaMaxLink");
    area->areaEntryLeadLength = number("areaEntryLead");
    area->stepover = number("areaStepover");
    area->cuttingAngle = number("areaAngle");
    area->minShallowAngle = minSlope;
    area->maxShallowAngle = maxSlope;
    area->tolerance = number("areaTolerance");
    area->stockToLeave = number("areaAllowance");
    area->checkClearance = number("areaCheckClearance");
    area->areaHolderTipOffset = number("areaHolderOffset");
    area->areaHolderDiameter = number("areaHolderDiameter");
    area->areaHolderLength = number("areaHolderLength");
    area->areaCheckHolder = checked("areaCheckHolder");
    // The fields accept 0, so a zero dimension has to be caught here. An offset of 0.0 throws
    // while the holder check is on, but is stored without complaint when it is off.
    if (area->areaCheckHolder &&
        !(area->areaHolderTipOffset > 0.0 && area->areaHolderDiameter > 0.0 && area->areaHolderLength > 0.0))
        throw std::runtime_error("Enter the measured holder dimensions before generating Contour Area.");
    area->zigzag = checked("areaZigzag");
    // Without a boundary box the operation is stored as not using a boundary.
    area->useMachiningBoundary = boundaryCheck && boundaryCheck->isChecked();
    // Set on each successful pass, even if no value differs from before.
    area->isDirty = true;
}

} // namespace cam
