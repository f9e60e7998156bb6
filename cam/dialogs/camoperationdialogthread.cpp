// Thread milling rows of the Cut Parameters page.

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

namespace {

// Half the angle of a 1:16 pipe taper: atan(1/32).
constexpr double kPipeTaperAngle = 1.7899;

QString degreeText(const char* before)
{
    return QString::fromUtf8(before) + QChar(0x00B0);
}

// Moves a combo box without its change signal and then puts back the earlier blocking state, so a
// box that was already blocked stays blocked. applyThreadDirectionRule needs this: setting the
// partner box with signals on would run the rule again from the other side.
void setIndexQuietly(QComboBox* combo, int index)
{
    const bool blocked = combo->blockSignals(true);
    combo->setCurrentIndex(index);
    combo->blockSignals(blocked);
}

} // namespace

// Builds and connects the rows first and loads the operation last, so the rules run while stored
// values come in. Operations of another type get the same rows with their default values.
void CamOperationDialog::setupThreadSection(QFormLayout* form)
{
    QWidget* page = cutParametersPage;
    threadTypeCombo = dataCombo({{"Internal Thread (ID)", 0}, {"External Thread (OD)", 1}}, page);
    form->addRow(QStringLiteral("Thread Type:"), threadTypeCombo);
    threadStyleCombo = new QComboBox(page);
    threadStyleCombo->addItem(QStringLiteral("Straight / Parallel (M / UN)"), 0);
    threadStyleCombo->addItem(degreeText("NPT Pipe Taper (1:16, 60") + QStringLiteral(")"), 1);
    threadStyleCombo->addItem(degreeText("BSPT Pipe Taper (1:16, 55") + QStringLiteral(")"), 2);
    threadStyleCombo->addItem(QStringLiteral("Custom Taper"), 3);
    form->addRow(QStringLiteral("Thread Style:"), threadStyleCombo);
    // Connected only after the items are in, because adding the first item to an empty combo box
    // already changes its index.
    connect(threadStyleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CamOperationDialog::applyThreadTaperRule);

    threadTaperSpin = doubleField(0.0, 45.0, 0.1, degreeText(" "), page);
    // Four decimals must be set before the value, since a spin box rounds what it is given: at two
    // decimals 1.7899 would become 1.79.
    threadTaperSpin->setDecimals(4);
    threadTaperSpin->setValue(kPipeTaperAngle);
    threadTaperSpin->setEnabled(false);
    form->addRow(QStringLiteral("Taper Angle:"), threadTaperSpin);

    // In these three boxes true comes first. The loading code below and applyThreadDirectionRule
    // select by position, 0 for true and 1 for false, so the order of the items has to stay.
    threadHandCombo = dataCombo({{"Right Hand (RH)", true}, {"Left Hand (LH)", false}}, page);
    threadMethodCombo = dataCombo({{"Climb Milling (Recommended)", true}, {"Conventional Milling", false}}, page);
    axialDirectionCombo = dataCombo({{"Bottom to Top (Recommended)", true}, {"Top to Bottom", false}}, page);
    // Here the stored values are not the positions (Wear is value 1 at position 0), so loading
    // searches by data instead of setting an index.
    threadCompTypeCombo = dataCombo({{"Wear (Recommended for CNC)", 1}, {"Computer", 0}, {"Off", 2}}, page);
    threadCompDirectionCombo =
        dataCombo({{"Left (G41) - Climb", 1}, {"Right (G42) - Conventional", 2}, {"Off (G40)", 0}}, page);
    form->addRow(QStringLiteral("Hand of Thread:"), threadHandCombo);
    form->addRow(QStringLiteral("Cutting Method:"), threadMethodCombo);
    form->addRow(QStringLiteral("Axial Direction:"), axialDirectionCombo);
    form->addRow(QStringLiteral("Compensation Type:"), threadCompTypeCombo);
    form->addRow(QStringLiteral("Compensation Direction:"), threadCompDirectionCombo);
    for (QComboBox* combo : {threadTypeCombo, threadHandCombo, threadMethodCombo})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this](int) { applyThreadDirectionRule(false); });
    connect(axialDirectionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { applyThreadDirectionRule(true); });

    threadDiameterSpin = doubleField(0.1, 1000.0, 1.0, QStringLiteral(" mm"), page);
    threadDiameterSpin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* diameterRow = new QHBoxLayout();
    diameterRow->setContentsMargins(0, 0, 0, 0);
    diameterRow->setSpacing(6);
    diameterRow->addWidget(threadDiameterSpin);
    auto* pick = new QPushButton(QString::fromUcs4(U"\U0001F3AF") + QStringLiteral(" Pick"), page);
    pick->setCursor(Qt::PointingHandCursor);
    pick->setToolTip(QStringLiteral("Pick diameter interactively from circle, arc, or hole on canvas"));
    pick->setStyleSheet(QString::fromLatin1(kPickStyle));
    diameterRow->addWidget(pick);
    // The thread tool answers with its hole manager; the dialog stays open.
    connect(pick, &QPushButton::clicked, this, &CamOperationDialog::manageHolesRequested);
    auto* diameterLabel = new QLabel(QStringLiteral("Major / Nominal Diameter:"), page);
    diameterLabel->setBuddy(threadDiameterSpin);
    form->addRow(diameterLabel, diameterRow);

    threadPitchSpin = doubleField(0.1, 20.0, 0.25, QStringLiteral(" mm"), page);
    radialPassesSpin = integerField(1, 10, page);
    radialPassesSpin->setValue(1);
    radialStockSpin = doubleField(0.0, 10.0, 0.1, QStringLiteral(" mm"), page);
    radialStockSpin->setValue(0.0);
    springPassesSpin = integerField(0, 10, page);
    form->addRow(QStringLiteral("Thread Pitch:"), threadPitchSpin);
    form->addRow(QStringLiteral("Radial Roughing Passes:"), radialPassesSpin);
    form->addRow(QStringLiteral("Radial Stock Allowance:"), radialStockSpin);
    form->addRow(QStringLiteral("Spring Passes (Clean-up):"), springPassesSpin);

    const auto* thread = dynamic_cast<const ThreadOperation*>(operation.get());
    if (!thread)
        return;
    // Loaded with both rules connected: the stored taper and compensation
    // replace what the rules set, and a stored direction that does not pair
    // with the stored method shows the method paired with it.
    threadTypeCombo->setCurrentIndex(thread->threadType != 0 ? 1 : 0);
    selectDataWhenFound(threadStyleCombo, thread->threadStyle);
    threadHandCombo->setCurrentIndex(thread->rightHand ? 0 : 1);
    threadMethodCombo->setCurrentIndex(thread->climbMilling ? 0 : 1);
    // For example, a stored internal right-hand climb thread that runs top to bottom moves this
    // box to position 1, and the rule then switches the method to conventional.
    axialDirectionCombo->setCurrentIndex(thread->bottomToTop ? 0 : 1);
    selectDataWhenFound(threadCompTypeCombo, thread->compMethod);
    selectDataWhenFound(threadCompDirectionCombo, thread->compensation);
    threadDiameterSpin->setValue(thread->threadDiameter);
    // Kept as stored, while the field above clamps its value to 0.1 to 1000 mm.
    loadedThreadDiameter = thread->threadDiameter;
    threadPitchSpin->setValue(thread->pitch);
    threadTaperSpin->setValue(thread->taperAngle);
    radialPassesSpin->setValue(thread->numberOfPasses < 1 ? 1 : thread->numberOfPasses);
    radialStockSpin->setValue(thread->radialStockToLeave);
    springPassesSpin->setValue(thread->springPasses);
    if (thread->threadStyle == 3)
        threadTaperSpin->setEnabled(true);
}

// Ties the taper field to the style. Straight threads force 0, both pipe styles force the 1:16
// angle, and the field is locked for them. A custom taper unlocks the field and keeps the number
// in it, so switching from NPT to custom starts at 1.7899. An index below 0 means no item is
// selected.
void CamOperationDialog::applyThreadTaperRule(int index)
{
    if (!threadStyleCombo || !threadTaperSpin || index < 0)
        return;
    const int style = threadStyleCombo->itemData(index).toInt();
    if (style == 0) {
        threadTaperSpin->setValue(0.0);
        threadTaperSpin->setEnabled(false);
    } else if (style == 1 || style == 2) {
        threadTaperSpin->setValue(kPipeTaperAngle);
        threadTaperSpin->setEnabled(false);
    } else {
        threadTaperSpin->setEnabled(true);
    }
}

// Keeps cutting method and axial direction consistent for the chosen type and hand. The flag tells
// which of the two was changed, and the other one is derived from it, so the last choice wins.
void CamOperationDialog::applyThreadDirectionRule(bool fromAxialDirection)
{
    if (!threadTypeCombo || !threadHandCombo || !threadMethodCombo || !axialDirectionCombo ||
        !threadCompDirectionCombo)
        return;
    const bool external = threadTypeCombo->currentData().toInt() == 1;
    const bool right = threadHandCombo->currentData().toBool();
    // Climb milling goes bottom to top on an internal right-hand or an
    // external left-hand thread, top to bottom on the other two.
    const bool climbGoesUp = external != right;
    // Worked case: internal (false) and right-hand (true) differ, so climbing goes up. Choosing
    // top to bottom gives up = false, which does not match, and the method becomes conventional.
    // For an external right-hand thread both flags are true, climbing goes down, and the same
    // choice gives climb milling.
    if (fromAxialDirection) {
        const bool up = axialDirectionCombo->currentData().toBool();
        setIndexQuietly(threadMethodCombo, up == climbGoesUp ? 0 : 1);
    } else {
        const bool climb = threadMethodCombo->currentData().toBool();
        setIndexQuietly(axialDirectionCombo, climb == climbGoesUp ? 0 : 1);
    }
    // Read from the box after the update above, so both branches end here with the final method:
    // G41 for climb, G42 for conventional. This also replaces an Off chosen earlier.
    threadCompDirectionCombo->setCurrentIndex(threadMethodCombo->currentData().toBool() ? 0 : 1);
}

// Copies the rows into the given operation, which need not be the one the dialog was opened with.
// One null check on the type box stands for all rows, since setupThreadSection creates them
// together. It does not touch isDirty.
void CamOperationDialog::applyThreadSettings(Operation& target) const
{
    auto* thread = dynamic_cast<ThreadOperation*>(&target);
    if (!thread || !threadTypeCombo)
        return;
    thread->threadType = threadTypeCombo->currentData().toInt();
    thread->threadStyle = threadStyleCombo->currentData().toInt();
    thread->rightHand = threadHandCombo->currentData().toBool();
    thread->climbMilling = threadMethodCombo->currentData().toBool();
    thread->bottomToTop = axialDirectionCombo->currentData().toBool();
    thread->compMethod = threadCompTypeCombo->currentData().toInt();
    thread->compensation = threadCompDirectionCombo->currentData().toInt();
    thread->threadDiameter = threadDiameterSpin->value();
    thread->pitch = threadPitchSpin->value();
    thread->taperAngle = threadTaperSpin->value();
    thread->numberOfPasses = radialPassesSpin->value();
    thread->radialStockToLeave = radialStockSpin->value();
    thread->springPasses = springPassesSpin->value();
}

} // namespace cam
