/*
 * Collects the settings for moving or copying geometry to another level; it changes no geometry or
 * level itself. The constructor builds the form around a start level, the slots keep the fields
 * consistent, and the getters read the widgets directly, so they are meant to be called after the
 * dialog is accepted. Level names come from the shared LevelsManager, both for the start level and
 * for the picker. OK passes through a check that also commits a number still being typed.
 */
#include "app/changelevelsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/levelsmanager.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

const char* const kDialogSheet =
    "QDialog { background-color: #1e293b; color: #cbd5e1; }"
    "QLabel, QCheckBox, QRadioButton { color: #cbd5e1; }"
    "QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; }"
    "QGroupBox { border: 1px solid #334155; border-radius: 6px; margin-top: 12px; font-weight: bold; color: #f1f5f9; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 3px; color: #f1f5f9; }"
    "QLineEdit { background-color: #0f1117; color: #f8fafc; border: 1px solid #334155; border-radius: 4px; "
    "padding: 4px; }"
    "QLineEdit:disabled { background-color: #334155; color: #94a3b8; }"
    "QPushButton { background-color: #334155; color: #f8fafc; border: 1px solid #475569; border-radius: 4px; "
    "padding: 6px 12px; }"
    "QPushButton:hover { background-color: #475569; }";

// Set on the number field itself, so its yellow background holds against the dialog's dark sheet;
// the :disabled rule greys it while the active level is in use.
const char* const kNumberSheet = "QSpinBox { background-color: #fef08a; color: #1e293b; font-weight: bold; }"
                                 "QSpinBox:disabled { background-color: #334155; color: #94a3b8; }";

const char* const kOkSheet = "QPushButton { background-color: #16a34a; color: white; font-weight: bold; "
                             "border: 1px solid #15803d; padding: 6px 18px; }"
                             "QPushButton:hover { background-color: #15803d; }";

const char* const kCancelSheet = "QPushButton { background-color: #991b1b; color: white; font-weight: bold; "
                                 "border: 1px solid #7f1d1d; padding: 6px 18px; }"
                                 "QPushButton:hover { background-color: #7f1d1d; }";

const char* const kSelectSheet =
    "QDialog { background-color: #1e293b; color: #cbd5e1; }"
    "QLabel { color: #cbd5e1; }"
    "QListWidget { background-color: #0f1117; color: #cbd5e1; border: 1px solid #334155; }"
    "QPushButton { background-color: #334155; color: white; border: 1px solid #475569; padding: 5px; }";

// The name of the level with that id, empty when there is none.
QString levelName(int id)
{
    // A linear search through the manager's levels that stops at the first match. An unnamed level
    // gives the same empty result as an unknown id.
    for (const geom::Level& level : geom::LevelsManager::instance()->getLevels())
        if (level.id == id)
            return QString::fromStdString(level.name);
    return QString();
}

} // namespace

// The start level is also kept in m_startLevel, because ticking "Use Active Level" goes back to
// it. The dialog does not ask for the active level again, so the caller should pass the one that
// is active.
ChangeLevelsDialog::ChangeLevelsDialog(int startLevel, QWidget* parent) : QDialog(parent), m_startLevel(startLevel)
{
    setWindowTitle(tr("Change Levels"));
    resize(360, 320);
    setStyleSheet(QString::fromLatin1(kDialogSheet));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(15, 10, 15, 15);

    auto* operation = new QGroupBox(tr("Operation"), this);
    auto* operationLayout = new QHBoxLayout(operation);
    operationLayout->setContentsMargins(15, 15, 15, 15);
    // Radio buttons exclude each other among those with the same parent. Move and Copy belong to
    // this group box, while On and Off below belong to the dialog; giving all four one parent
    // would make them a single choice.
    m_moveRadio = new QRadioButton(tr("Move"), operation);
    m_moveRadio->setChecked(true);
    m_copyRadio = new QRadioButton(tr("Copy"), operation);
    operationLayout->addWidget(m_moveRadio);
    operationLayout->addWidget(m_copyRadio);
    layout->addWidget(operation);

    auto* level = new QGroupBox(tr("Level"), this);
    auto* levelLayout = new QVBoxLayout(level);
    levelLayout->setContentsMargins(15, 15, 15, 15);
    levelLayout->setSpacing(10);
    m_useActiveLevel = new QCheckBox(tr("Use Active Level"), level);
    levelLayout->addWidget(m_useActiveLevel);

    auto* numberRow = new QHBoxLayout;
    auto* numberLabel = new QLabel(tr("Number:"), level);
    numberLabel->setMinimumWidth(60);
    m_levelNumber = new ui::CalculatorSpinBox(level);
    // The range is set before the value, since a Qt spin box clamps a value to its current range.
    // With the usual default of 0 to 99, a start level of 150 would become 99.
    m_levelNumber->setRange(1, 99999);
    m_levelNumber->setValue(startLevel);
    m_levelNumber->setStyleSheet(QString::fromLatin1(kNumberSheet));
    m_selectButton = new QPushButton(tr("Select..."), level);
    m_selectButton->setStyleSheet(QStringLiteral("padding: 4px 10px; font-size: 11px;"));
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(m_levelNumber);
    numberRow->addWidget(m_selectButton);
    levelLayout->addLayout(numberRow);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("Name:"), level);
    nameLabel->setMinimumWidth(60);
    // The name is looked up once for the start level and stays empty if that level does not exist
    // yet.
    m_levelName = new QLineEdit(levelName(startLevel), level);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_levelName);
    levelLayout->addLayout(nameRow);
    layout->addWidget(level);

    m_forceVisibility = new QCheckBox(tr("Force visibility"), this);
    layout->addWidget(m_forceVisibility);
    auto* visibilityRow = new QHBoxLayout;
    visibilityRow->setContentsMargins(20, 0, 0, 0);
    m_visibilityOn = new QRadioButton(tr("On"), this);
    // On is preselected, but both buttons stay disabled until "Force visibility" is ticked, in
    // step with that box starting unticked.
    m_visibilityOn->setChecked(true);
    m_visibilityOn->setEnabled(false);
    m_visibilityOff = new QRadioButton(tr("Off"), this);
    m_visibilityOff->setEnabled(false);
    visibilityRow->addWidget(m_visibilityOn);
    visibilityRow->addWidget(m_visibilityOff);
    visibilityRow->addStretch();
    layout->addLayout(visibilityRow);

    auto* note = new QLabel(tr("(Active level is always visible)"), this);
    note->setStyleSheet(QStringLiteral("color: #64748b; font-style: italic; margin-left: 20px;"));
    layout->addWidget(note);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    auto* ok = new QPushButton(tr("\u2714 OK"), this);
    ok->setStyleSheet(QString::fromLatin1(kOkSheet));
    auto* cancel = new QPushButton(tr("\u2716 Cancel"), this);
    cancel->setStyleSheet(QString::fromLatin1(kCancelSheet));
    auto* help = new QPushButton(tr("\u2753 Help"), this);
    help->setStyleSheet(QStringLiteral("padding: 6px 12px;"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    // Connected after the start values are set, so building the form runs none of these slots.
    connect(m_useActiveLevel, &QCheckBox::toggled, this, &ChangeLevelsDialog::onUseActiveLevelToggled);
    connect(m_selectButton, &QPushButton::clicked, this, &ChangeLevelsDialog::onSelectLevelClicked);
    connect(m_forceVisibility, &QCheckBox::toggled, this, &ChangeLevelsDialog::onForceVisibilityToggled);
    connect(ok, &QPushButton::clicked, this, &ChangeLevelsDialog::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] {
        ui::Prompter::information(
            nullptr, tr("Help"),
            tr("Change Levels:\n\n- Move or Copy selected geometry to another level.\n- Check 'Use Active Level' to "
               "send them to the current active level.\n- Force visibility to make sure the target level is shown "
               "or hidden."));
    });
}

ChangeLevelsDialog::~ChangeLevelsDialog() = default;

// False means Copy: the two buttons are exclusive and Move starts checked, so one of them is
// always set.
bool ChangeLevelsDialog::isMoveOperation() const
{
    return m_moveRadio->isChecked();
}

bool ChangeLevelsDialog::isUseActiveLevel() const
{
    return m_useActiveLevel->isChecked();
}

// Also valid with "Use Active Level" ticked, as the field then holds the start level and is locked
// against editing.
int ChangeLevelsDialog::getLevelNumber() const
{
    return m_levelNumber->value();
}

// Returns the field's text as UTF-8, and it may be empty. The tick box and the picker fill the
// name in, but typing a number does not look one up, so name and number are independent input.
std::string ChangeLevelsDialog::getLevelName() const
{
    return m_levelName->text().toStdString();
}

bool ChangeLevelsDialog::isForceVisibilityChecked() const
{
    return m_forceVisibility->isChecked();
}

// On stays checked even when nothing is forced, so this answer has a meaning just when
// isForceVisibilityChecked is true.
bool ChangeLevelsDialog::isForceVisibilityOn() const
{
    return m_visibilityOn->isChecked();
}

// Ticking locks the number, the name and the picker and writes the start level into the fields.
// Unticking unlocks them but leaves those values; what was typed before is not restored.
void ChangeLevelsDialog::onUseActiveLevelToggled(bool checked)
{
    m_levelNumber->setEnabled(!checked);
    m_levelName->setEnabled(!checked);
    m_selectButton->setEnabled(!checked);
    if (!checked)
        return;
    m_levelNumber->setValue(m_startLevel);
    m_levelName->setText(levelName(m_startLevel));
}

// Runs a modal picker on the stack and copies the chosen level's number and name into the form.
// Cancel, or OK without a selected row, leaves both fields as they were.
void ChangeLevelsDialog::onSelectLevelClicked()
{
    QDialog picker(this);
    picker.setWindowTitle(tr("Select Level"));
    picker.resize(280, 350);
    picker.setStyleSheet(QString::fromLatin1(kSelectSheet));
    auto* layout = new QVBoxLayout(&picker);
    layout->addWidget(new QLabel(tr("Select a level from the list:"), &picker));
    auto* list = new QListWidget(&picker);
    // A local copy that lasts through exec. Rows are added in the same order, so row 0 is
    // levels[0], and that match holds even if the manager's own list changes while the picker is
    // open.
    const std::vector<geom::Level> levels = geom::LevelsManager::instance()->getLevels();
    for (const geom::Level& level : levels)
        list->addItem(tr("Level %1: %2").arg(level.id).arg(QString::fromStdString(level.name)));
    layout->addWidget(list);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(box, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    layout->addWidget(box);

    if (picker.exec() != QDialog::Accepted)
        return;
    // Focus alone makes a row current without choosing it; only a chosen
    // (selected) row counts.
    const QListWidgetItem* current = list->currentItem();
    const int row = list->currentRow();
    // The row is checked against the copy before it is used as an index. An empty list has no
    // current item and ends here too.
    if (!current || !current->isSelected() || row < 0 || row >= static_cast<int>(levels.size()))
        return;
    const geom::Level& chosen = levels[static_cast<std::size_t>(row)];
    // The number field limits the id to its range of 1 to 99999.
    m_levelNumber->setValue(chosen.id);
    m_levelName->setText(QString::fromStdString(chosen.name));
}

// Just enables or disables the pair. The chosen On or Off is kept, so it comes back when the box
// is ticked again.
void ChangeLevelsDialog::onForceVisibilityToggled(bool checked)
{
    m_visibilityOn->setEnabled(checked);
    m_visibilityOff->setEnabled(checked);
}

// Replaces a direct connection to accept, so that a blank number keeps the dialog open with a
// warning.
void ChangeLevelsDialog::onOkClicked()
{
    // The raw text has to be tested before interpretText, which replaces unusable input with a
    // valid value and would hide an empty field. Blanks count as empty.
    if (m_levelNumber->text().trimmed().isEmpty()) {
        ui::Prompter::warning(this, tr("Validation Error"), tr("Please enter a valid Level Number."));
        return;
    }
    // Commits typed text that the field has not taken over yet, so that getLevelNumber returns
    // what the user sees.
    m_levelNumber->interpretText();
    accept();
}
