/*
 * Builds the floating window that steers chain picking and turns its button clicks into signals
 * for the tool that owns it. The constructor lays out the widgets and connects them once; after
 * that the tool pushes state in through the setters and hears back through the signals. Two
 * separate switches live here: the exclusive button group holds the selection method, and
 * islandsMode tells whether picks go to the pocket boundary or to its islands. The status labels
 * show just what the setters were told.
 */
#include "cam/dialogs/wireframechainingdialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cam {

namespace {

// Set on the whole dialog, so it reaches the buttons through the style sheet cascade. The checked
// rule is what shows the active method and the active pocket target.
const char* const kDialogStyle =
    "QPushButton {   background-color: #f0f0f0;   color: #333333;   border: 1px solid #cccccc;   "
    "border-radius: 4px;   padding: 6px 12px;}QPushButton:hover {   background-color: #e0e0e0;}"
    "QPushButton:checked {   background-color: #0284c7;   color: white;   border: 1px solid #0369a1;   "
    "font-weight: bold;}";
const char* const kInstructionStyle =
    "background-color: #1e293b; color: #38bdf8; padding: 8px; border-radius: 4px; font-weight: bold;";
const char* const kBoundarySetStyle = "color: #22c55e; font-weight: bold;";
const char* const kBoundaryNoneStyle = "color: #ef4444; font-weight: bold;";
const char* const kNoIslandsStyle = "color: #94a3b8; font-weight: bold;";
const char* const kIslandsStyle = "color: #38bdf8; font-weight: bold;";
// Set on the OK button itself, where it wins over the dialog's sheet, so the button keeps its blue
// background under the mouse too.
const char* const kOkStyle =
    "background-color: #0284c7; color: white; font-weight: bold; padding: 6px 16px; border-radius: 4px;";

QPushButton* checkableButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    return button;
}

} // namespace

WireframeChainingDialog::WireframeChainingDialog(QWidget* parent) : QDialog(parent)
{
    // setWindowFlags hides a widget that is already shown, so it belongs here, before the first
    // show.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(tr("Wireframe Chaining"));
    setStyleSheet(QString::fromLatin1(kDialogStyle));

    auto* layout = new QVBoxLayout(this);

    pocketBox = new QGroupBox(tr("Pocket Geometry"), this);
    auto* pocketLayout = new QVBoxLayout(pocketBox);
    auto* targetRow = new QHBoxLayout;
    boundaryBtn = checkableButton(tr("Boundary"), pocketBox);
    boundaryBtn->setChecked(true);
    islandsBtn = checkableButton(tr("Islands"), pocketBox);
    targetRow->addWidget(boundaryBtn);
    targetRow->addWidget(islandsBtn);
    pocketLayout->addLayout(targetRow);
    instructionText = new QLabel(tr("Select the Outer Boundary of the pocket."), pocketBox);
    instructionText->setStyleSheet(QString::fromLatin1(kInstructionStyle));
    pocketLayout->addWidget(instructionText);
    auto* statusRow = new QHBoxLayout;
    boundaryLabel = new QLabel(tr("Boundary: None"), pocketBox);
    boundaryLabel->setStyleSheet(QString::fromLatin1(kBoundaryNoneStyle));
    islandLabel = new QLabel(tr("Islands: 0"), pocketBox);
    islandLabel->setStyleSheet(QString::fromLatin1(kNoIslandsStyle));
    statusRow->addWidget(boundaryLabel);
    statusRow->addWidget(islandLabel);
    pocketLayout->addLayout(statusRow);
    // The group starts hidden and matches the member defaults: Boundary checked, islandsMode
    // false. setPocketingMode brings it up.
    pocketBox->hide();
    layout->addWidget(pocketBox);

    auto* methodBox = new QGroupBox(tr("Selection Method"), this);
    auto* grid = new QGridLayout(methodBox);
    chainBtn = checkableButton(tr("Chain"), methodBox);
    partialBtn = checkableButton(tr("Partial"), methodBox);
    windowBtn = checkableButton(tr("Window"), methodBox);
    windowBtn->setToolTip(
        tr("Contour / Engraving: drag to add enclosed curves as separate chains; Ctrl + drag removes curves."));
    pointBtn = checkableButton(tr("Point"), methodBox);
    grid->addWidget(chainBtn, 0, 0);
    grid->addWidget(partialBtn, 0, 1);
    grid->addWidget(windowBtn, 1, 0);
    grid->addWidget(pointBtn, 1, 1);
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    // The enum values serve as button ids, which lets currentMode and the idClicked handler cast
    // an id straight back to a mode.
    modeGroup->addButton(chainBtn, static_cast<int>(ChainingMode::Chain));
    modeGroup->addButton(partialBtn, static_cast<int>(ChainingMode::Partial));
    modeGroup->addButton(windowBtn, static_cast<int>(ChainingMode::Window));
    modeGroup->addButton(pointBtn, static_cast<int>(ChainingMode::Point));
    // Only clicks raise idClicked, so this initial check announces no mode; an owner that needs
    // the starting mode reads currentMode.
    chainBtn->setChecked(true);
    layout->addWidget(methodBox);

    auto* directionBox = new QGroupBox(tr("Direction"), this);
    auto* directionRow = new QHBoxLayout(directionBox);
    reverseBtn = new QPushButton(tr("Reverse Direction"), directionBox);
    directionRow->addWidget(reverseBtn);
    layout->addWidget(directionBox);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    okBtn = new QPushButton(tr("OK"), this);
    okBtn->setStyleSheet(QString::fromLatin1(kOkStyle));
    cancelBtn = new QPushButton(tr("Cancel"), this);
    buttonRow->addWidget(okBtn);
    buttonRow->addWidget(cancelBtn);
    layout->addLayout(buttonRow);

    connect(modeGroup, &QButtonGroup::idClicked, this,
            [this](int id) { emit modeChanged(static_cast<ChainingMode>(id)); });
    connect(reverseBtn, &QPushButton::clicked, this, &WireframeChainingDialog::reverseDirectionClicked);
    // The signal goes out before hide(), so directly connected slots run while the dialog is still
    // visible. Cancel keeps the same order.
    connect(okBtn, &QPushButton::clicked, this, [this] {
        emit selectionConfirmed();
        hide();
    });
    connect(cancelBtn, &QPushButton::clicked, this, [this] {
        emit selectionCanceled();
        hide();
    });
    // A click on the button that is already active has just toggled it off; setIslandsMode checks
    // it again and emits targetModeChanged once more.
    connect(boundaryBtn, &QPushButton::clicked, this, [this] { setIslandsMode(false); });
    connect(islandsBtn, &QPushButton::clicked, this, [this] { setIslandsMode(true); });
}

WireframeChainingDialog::~WireframeChainingDialog() = default;

QPushButton* WireframeChainingDialog::modeButton(ChainingMode mode) const
{
    switch (mode) {
    case ChainingMode::Partial: return partialBtn;
    case ChainingMode::Window: return windowBtn;
    case ChainingMode::Point: return pointBtn;
    case ChainingMode::Chain: break;
    }
    return chainBtn;
}

// click() emits even when the button is checked already, so setting the current mode again still
// raises modeChanged. A disabled button ignores the call.
void WireframeChainingDialog::setMode(ChainingMode mode)
{
    // Any value other than the three named ones falls back to Chain.
    modeButton(mode)->click();
}

ChainingMode WireframeChainingDialog::currentMode() const
{
    const int id = modeGroup->checkedId();
    // checkedId() is -1 when no button of the group is checked.
    return id < 0 ? ChainingMode::Chain : static_cast<ChainingMode>(id);
}

bool WireframeChainingDialog::isReverseDirection() const
{
    return false;
}

bool WireframeChainingDialog::isIslandsMode() const
{
    return islandsMode;
}

// Turning it on starts a fresh pocket: the target goes back to the boundary, with
// targetModeChanged(false) emitted on the way, and both status labels are cleared. Turning it off
// just hides the group and leaves islandsMode as it was.
void WireframeChainingDialog::setPocketingMode(bool on)
{
    pocketingMode = on;
    pocketBox->setVisible(on);
    if (!on)
        return;
    setIslandsMode(false);
    setBoundarySelected(false);
    setIslandCount(0);
}

void WireframeChainingDialog::setBoundarySelected(bool selected)
{
    boundaryLabel->setText(selected ? tr("Boundary: Selected") : tr("Boundary: None"));
    boundaryLabel->setStyleSheet(QString::fromLatin1(selected ? kBoundarySetStyle : kBoundaryNoneStyle));
}

void WireframeChainingDialog::setIslandCount(int count)
{
    islandLabel->setText(tr("Islands: %1").arg(count));
    islandLabel->setStyleSheet(QString::fromLatin1(count < 1 ? kNoIslandsStyle : kIslandsStyle));
}

// Serves user clicks and calls from the tool alike and emits in both cases, even when the target
// stays the same. A slot on targetModeChanged that calls back here would therefore recurse.
void WireframeChainingDialog::setIslandsMode(bool islands)
{
    islandsMode = islands;
    // Both states are set here, so the two buttons act as a radio pair.
    boundaryBtn->setChecked(!islands);
    islandsBtn->setChecked(islands);
    instructionText->setText(islands ? tr("Select Islands (internal profiles) or press OK / ENTER.")
                                     : tr("Select the Outer Boundary of the pocket."));
    // Emitted last, so slots that read isIslandsMode or the buttons see the new state.
    emit targetModeChanged(islands);
}

} // namespace cam
