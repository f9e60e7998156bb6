/*
 * Shows the shared levels manager as a table and turns cell edits and button clicks into calls on
 * it. Data flows one way round: an edit goes to the manager, and its levelsChanged signal refills
 * the table through refreshLevelsTable. The m_updating flag breaks the loop this would otherwise
 * form, because filling cells raises the same cellChanged signal as a user edit. Deleting and
 * moving also rewrite the level numbers stored in the canvas geometry, after an undo snapshot, and
 * then ask the canvas to recount and redraw.
 */
#include "app/levelsdockwidget.h"

#include <variant>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/managerpanel.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "ui/integerprompt.h"
#include "ui/prompter.h"

namespace {

// The values are the table's column indexes, so their order must match the header labels and
// widths set in the constructor and the cases in onTableCellChanged.
enum Column { ActiveColumn, LevelColumn, NameColumn, VisibleColumn, CountColumn };

// The five colours go in with one multi-argument arg call, which replaces the markers in a single
// pass: normal background, text and border first, then the hover background and hover text.
QString buttonSheet(const char* background, const char* text, const char* border, const char* hoverBackground,
                    const char* hoverText)
{
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                          "padding: 6px 10px; font-weight: bold; }"
                          "QPushButton:hover { background-color: %4; color: %5; }")
        .arg(QLatin1String(background), QLatin1String(text), QLatin1String(border), QLatin1String(hoverBackground),
             QLatin1String(hoverText));
}

// A tick cell carries no text and is neither editable nor selectable; a click on it can change the
// check state and nothing else. The caller hands the new item to the table, which then owns it.
QTableWidgetItem* checkItem(bool checked)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTableWidgetItem* textItem(const QString& text, Qt::ItemFlags flags, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(flags);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The canvas may be null, and the methods that use it check for that. The counts are brought up to
// date before the first fill because refreshLevelsTable reads them from the levels manager and
// does not count geometry itself.
LevelsDockWidget::LevelsDockWidget(CanvasWidget* canvas, QWidget* parent) : QWidget(parent), m_canvas(canvas)
{
    QVBoxLayout* layout = managerpanel::makeLayout(this, tr("<b>Levels Manager</b>"));

    m_table = new QTableWidget(0, 5, this);
    m_table->setHorizontalHeaderLabels({tr("Active"), tr("Level"), tr("Name"), tr("Visible"), tr("Count")});
    const int widths[] = {50, 45, 110, 50, 45};
    for (int column = 0; column < 5; ++column)
        m_table->setColumnWidth(column, widths[column]);
    managerpanel::styleTable(m_table);
    layout->addWidget(m_table);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_addButton = new QPushButton(tr("+ Add"), this);
    m_addButton->setStyleSheet(buttonSheet("#1e293b", "#cbd5e1", "#2d333f", "#2d3748", "#f8fafc"));
    m_deleteButton = new QPushButton(tr("\U0001F5D1 Delete"), this);
    m_deleteButton->setStyleSheet(buttonSheet("#7f1d1d", "#fca5a5", "#991b1b", "#991b1b", "white"));
    m_moveButton = new QPushButton(tr("\U0001F3AF Move Selected"), this);
    m_moveButton->setStyleSheet(buttonSheet("#16a34a", "white", "#15803d", "#15803d", "white"));
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_moveButton);
    layout->addLayout(buttons);

    connect(geom::LevelsManager::instance(), &geom::LevelsManager::levelsChanged, this,
            &LevelsDockWidget::refreshLevelsTable);
    connect(m_addButton, &QPushButton::clicked, this, &LevelsDockWidget::onAddLevelClicked);
    connect(m_deleteButton, &QPushButton::clicked, this, &LevelsDockWidget::onDeleteLevelClicked);
    connect(m_moveButton, &QPushButton::clicked, this, &LevelsDockWidget::onMoveSelectedClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &LevelsDockWidget::onTableCellChanged);

    if (m_canvas)
        m_canvas->updateLevelCounts();
    refreshLevelsTable();
}

LevelsDockWidget::~LevelsDockWidget() = default;

// Rebuilds the rows from the manager, so a level's row is its position in getLevels, not its
// number. With m_updating set, the cellChanged signals raised by setItem are dropped by
// onTableCellChanged, and a nested call returns at once. The flag has to be cleared on the way
// out, or later user edits would be ignored.
void LevelsDockWidget::refreshLevelsTable()
{
    if (m_updating)
        return;
    m_updating = true;
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    const std::vector<geom::Level>& list = levels->getLevels();
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(list.size()));
    const Qt::ItemFlags readOnly = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const geom::Level& level = list[static_cast<std::size_t>(row)];
        m_table->setItem(row, ActiveColumn, checkItem(level.active));
        m_table->setItem(row, LevelColumn, textItem(QString::number(level.id), readOnly, true));
        m_table->setItem(row, NameColumn,
                         textItem(QString::fromStdString(level.name), readOnly | Qt::ItemIsEditable, false));
        m_table->setItem(row, VisibleColumn, checkItem(level.visible));
        m_table->setItem(row, CountColumn,
                         textItem(QString::number(levels->getEntityCount(level.id)), readOnly, true));
    }
    m_updating = false;
}

// Reads the number back from the row's text, since no row-to-level map is kept. A missing row,
// such as currentRow's -1 when nothing is current, gives 0.
int LevelsDockWidget::levelNumberAt(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, LevelColumn);
    return item ? item->text().toInt() : 0;
}

void LevelsDockWidget::onAddLevelClicked()
{
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    const std::vector<geom::Level>& list = levels->getLevels();
    // Proposes one more than the last level in the list: after a last level of 7 it offers 8, and
    // an empty list offers 1. The list's last entry need not hold the highest number, so
    // duplicates are still checked below.
    const int proposed = list.empty() ? 1 : list.back().id + 1;

    bool ok = false;
    const int number =
        ui::getCalculatedInt(this, tr("Add New Level"), tr("Enter Level Number:"), proposed, 1, 100000, 1, &ok);
    if (!ok)
        return;
    for (const geom::Level& level : list) {
        if (level.id == number) {
            ui::Prompter::warning(this, tr("Error"), tr("Level %1 already exists!").arg(number));
            return;
        }
    }

    const QString pattern = tr("Level %1").arg(number);
    QString name = ui::Prompter::getText(this, tr("Add New Level"), tr("Enter Level Name:"), pattern, &ok);
    if (!ok)
        return;
    // An accepted but empty name falls back to the numbered pattern, so number 8 becomes "Level
    // 8".
    if (name.isEmpty())
        name = pattern;
    levels->addLevel(number, name.toStdString());
}

// Level 1 is refused because it is where the geometry of a deleted level goes. An empty level is
// removed without a question or an undo snapshot, as no geometry changes.
void LevelsDockWidget::onDeleteLevelClicked()
{
    const int row = m_table->currentRow();
    if (row < 0) {
        ui::Prompter::information(this, tr("Delete Level"), tr("Please select a level row from the table first."));
        return;
    }
    const int number = levelNumberAt(row);
    if (number == 1) {
        ui::Prompter::warning(this, tr("Error"), tr("Cannot delete default Level 1."));
        return;
    }

    geom::LevelsManager* levels = geom::LevelsManager::instance();
    const int count = levels->getEntityCount(number);
    if (count > 0 && m_canvas) {
        const QMessageBox::StandardButton answer = ui::Prompter::question(
            this, tr("Confirm Deletion"),
            (count == 1 ? tr("Level %1 contains %2 entity. Deleting this level will relocate all its entities to "
                             "Level 1. Proceed?")
                        : tr("Level %1 contains %2 entities. Deleting this level will relocate all its entities to "
                             "Level 1. Proceed?"))
                .arg(number)
                .arg(count),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // One snapshot first, so one undo brings the whole level back.
        m_canvas->pushUndoState();
        // The generic lambda compiles once for each type the entity variant can hold, so each of
        // those types needs a level field.
        for (geom::Entity& entity : m_canvas->getEntities())
            std::visit(
                [number](auto& e) {
                    if (e.level == number)
                        e.level = 1;
                },
                entity);
        // Imported solids live in their own list outside the entity variant, so they need a second
        // pass or they would keep the number of a level that no longer exists.
        for (ImportedSolidBody& body : m_canvas->getImportedSolids())
            if (body.level == number)
                body.level = 1;
    }

    levels->removeLevel(number);
    if (m_canvas) {
        m_canvas->updateLevelCounts();
        m_canvas->triggerUpdate();
    }
}

// Moves the selected entities to the active level and clears their selection. Two counts drive the
// closing message: selected is how many entities were picked, moved is how many of them were on
// another level before.
void LevelsDockWidget::onMoveSelectedClicked()
{
    if (!m_canvas)
        return;
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    const int target = levels->activeLevel();
    // Read before the counts refill the table.
    const int highlighted = levelNumberAt(m_table->currentRow());
    m_canvas->pushUndoState();
    int selected = 0;
    int moved = 0;
    for (geom::Entity& entity : m_canvas->getEntities())
        std::visit(
            [&](auto& e) {
                if (!e.selected)
                    return;
                // Compared before the level is overwritten, or moved would stay at zero.
                if (e.level != target)
                    ++moved;
                e.level = target;
                e.selected = false;
                ++selected;
            },
            entity);
    if (selected == 0) {
        ui::Prompter::information(this, tr("Move Selected"),
                                  tr("No entities are selected. Please select geometry on the canvas first."));
        return;
    }
    m_canvas->updateLevelCounts();
    m_canvas->triggerUpdate();
    if (moved == selected) {
        ui::Prompter::information(this, tr("Success"),
                                  (moved == 1 ? tr("Successfully moved %1 entity to Level %2.")
                                              : tr("Successfully moved %1 entities to Level %2."))
                                      .arg(moved)
                                      .arg(target));
        return;
    }
    // The target is the active level, whichever row is highlighted: name it,
    // and the row the user may have meant.
    QString targetName = tr("Level %1").arg(target);
    // Adds the level's name in quotes unless it just repeats the number: level 3 named "Holes"
    // reads Level 3 "Holes", while one named "Level 3" stays as it is.
    for (const geom::Level& level : levels->getLevels())
        if (level.id == target && !level.name.empty() && QString::fromStdString(level.name) != targetName)
            targetName += QStringLiteral(" \"%1\"").arg(QString::fromStdString(level.name));
    // Each arg call fills the lowest marker still open, so the level name lands in %1 for one
    // entity and in %2 for several, where the count has already taken %1. With five picked and two
    // already on the target, the last text reports 3 of the 5.
    QString text = moved == 0 ? (selected == 1 ? tr("The selected entity is already on %1, the active level.")
                                               : tr("The %1 selected entities are already on %2, the active level.")
                                                     .arg(selected))
                                    .arg(targetName)
                              : tr("Moved %1 of the %2 selected entities to %3, the active level; the others were "
                                   "already on it.")
                                    .arg(moved)
                                    .arg(selected)
                                    .arg(targetName);
    // The hint appears only when a row is highlighted (0 means none) and it is not the active
    // level's row.
    if (highlighted > 0 && highlighted != target)
        text += QLatin1Char('\n')
                + tr("Move Selected moves to the active level: tick Active on Level %1 to move them there.")
                      .arg(highlighted);
    ui::Prompter::information(this, tr("Move Selected"), text);
}

// Sends one user edit to the manager. The item pointer should not be used after a manager call,
// because levelsChanged can refill the table and delete the item; the level number is therefore
// read first.
void LevelsDockWidget::onTableCellChanged(int row, int column)
{
    if (m_updating)
        return;
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item)
        return;
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    const int number = levelNumberAt(row);
    const bool checked = item->checkState() == Qt::Checked;

    switch (column) {
    case ActiveColumn:
        if (checked) {
            // Clearing the tick of a level that is not active falls through both branches and
            // changes nothing.
            levels->setLevelActive(number);
        } else if (number == levels->activeLevel()) {
            ui::Prompter::warning(this, tr("Warning"),
                                  tr("At least one level must be active. Active level has been reverted to Level 1."));
            levels->setLevelActive(1);
        }
        break;
    case NameColumn:
        levels->renameLevel(number, item->text().toStdString());
        break;
    case VisibleColumn:
        // The refused edit is put back with m_updating set, so restoring the tick does not come
        // back here as another edit.
        if (!checked && number == levels->activeLevel()) {
            ui::Prompter::warning(this, tr("Warning"), tr("The active level must remain visible."));
            m_updating = true;
            item->setCheckState(Qt::Checked);
            m_updating = false;
            break;
        }
        levels->setLevelVisible(number, checked);
        if (m_canvas)
            m_canvas->updateLevelCounts();
        break;
    default:
        break;
    }
}
