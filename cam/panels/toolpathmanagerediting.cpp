/*
 * Edits the operation list in place and brings the list widget into line after each change. Most
 * handlers take the same path: change the vector, call updateList, set the current row again, then
 * call emitUpdated and updateActionStates. A row number is used directly as an index into the
 * vector, so the two must not drift apart. Deleted operations wait on the m_undelete stack and the
 * copied one in m_clipboard. Order matters because a transform names its sources by id and they
 * must stand before it.
 */
#include "cam/panels/toolpathmanagerwidget.h"

#include <algorithm>

#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QUuid>

#include "cam/panels/toolpathcanvas.h"
#include "ui/prompter.h"

// The Toolpaths panel's list editing: copy and paste, delete and undelete,
// order, rename, display, edit requests and the context menu.
namespace cam {

// True when no transform has one of its sources at or after its own place. The search starts at
// the transform itself, so one that names its own id fails too. With a transform at 1 and its
// source at 2, j = 2 matches and the result is false. A source id that is nowhere in the list is
// accepted, and null entries are skipped.
bool validTransformOrder(const std::vector<std::shared_ptr<Operation>>& operations)
{
    for (std::size_t i = 0; i < operations.size(); ++i) {
        auto transform = std::dynamic_pointer_cast<TransformOperation>(operations[i]);
        if (!transform || transform->type != OperationType::Transform)
            continue;
        for (const QString& source : transform->transformSources) {
            for (std::size_t j = i; j < operations.size(); ++j) {
                if (operations[j] && operations[j]->id == source)
                    return false;
            }
        }
    }
    return true;
}

void ToolpathManagerWidget::copyOperation()
{
    if (auto op = currentOperation())
        m_clipboard = op->clone();
    updateActionStates();
}

void ToolpathManagerWidget::pasteOperation()
{
    if (!m_clipboard)
        return;
    auto& list = operations();
    // Cloned once more so that each paste adds an object of its own, with its own id, and the
    // clipboard can be pasted again.
    std::shared_ptr<Operation> copy = m_clipboard->clone();
    copy->id = QUuid::createUuid().toString(QUuid::WithBraces);
    copy->name += QStringLiteral(" (Copy)");
    copy->isDirty = true;
    copy->toolpath.clear();
    // A transform goes to the end, which keeps it behind its sources wherever they are. Anything
    // else goes just below the current row: with 5 operations and row 1 current, the copy lands at
    // 2. With no current row it also goes to the end.
    int row = static_cast<int>(list.size());
    const int current = m_list->currentRow();
    if (copy->type != OperationType::Transform && current >= 0)
        row = std::min(current + 1, static_cast<int>(list.size()));
    list.insert(list.begin() + row, copy);
    updateList();
    m_list->setCurrentRow(row);
    emitUpdated();
    updateActionStates();
}

void ToolpathManagerWidget::deleteOperation()
{
    auto& list = operations();
    const int current = m_list->currentRow();
    if (m_list->selectedItems().isEmpty()) {
        if (validIndex(current)) {
            m_undelete.emplace_back(current, list[static_cast<std::size_t>(current)]);
            list.erase(list.begin() + current);
        }
    } else {
        // Highest index first, so that an erase does not shift the indices still to come. It also
        // leaves the lowest on top of m_undelete: deleting B and D from A B C D stores D at 3,
        // then B at 1, and two undeletes put B back at 1 and D at 3. A duplicate index would erase
        // a neighbour as well.
        std::vector<int> indices = selectedIndices();
        std::sort(indices.begin(), indices.end(), std::greater<int>());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (int index : indices) {
            m_undelete.emplace_back(index, list[static_cast<std::size_t>(index)]);
            list.erase(list.begin() + index);
        }
    }
    // Keeps the list's signals from firing while rows and current row are being reset;
    // updateActionStates is called by hand below instead.
    const bool wasBlocked = m_list->blockSignals(true);
    updateList();
    // Stays near the gap: with current 3 and three operations left the row becomes 2, and a
    // current of -1 becomes 0.
    if (!list.empty())
        m_list->setCurrentRow(std::max(0, std::min(current, static_cast<int>(list.size()) - 1)));
    else
        m_list->setCurrentRow(-1);
    m_list->blockSignals(wasBlocked);
    emitUpdated();
    updateActionStates();
}

void ToolpathManagerWidget::undeleteOperation()
{
    if (m_undelete.empty())
        return;
    auto entry = m_undelete.back();
    m_undelete.pop_back();
    auto& list = operations();
    // The list may have become shorter since the delete, so the stored index is clamped: index 6
    // with four operations left inserts at 4, the end.
    const int row = std::min(std::max(entry.first, 0), static_cast<int>(list.size()));
    list.insert(list.begin() + row, entry.second);
    updateList();
    m_list->setCurrentRow(row);
    emitUpdated();
    updateActionStates();
}

// Swaps in the live list first, then tests the order and swaps back if it is refused, so the list
// is unchanged after the message. Both indices must be valid; the two callers check that.
void ToolpathManagerWidget::moveOperation(int from, int to)
{
    auto& list = operations();
    std::swap(list[static_cast<std::size_t>(from)], list[static_cast<std::size_t>(to)]);
    if (!validTransformOrder(list)) {
        std::swap(list[static_cast<std::size_t>(from)], list[static_cast<std::size_t>(to)]);
        ui::Prompter::information(this, tr("Operation order"),
                                  tr("Source operations must stay before their Toolpath Transform."));
        return;
    }
    updateList();
    m_list->setCurrentRow(to);
    emitUpdated();
}

void ToolpathManagerWidget::moveOperationUp()
{
    const int row = m_list->currentRow();
    if (row > 0 && validIndex(row))
        moveOperation(row, row - 1);
}

void ToolpathManagerWidget::moveOperationDown()
{
    const int row = m_list->currentRow();
    if (row >= 0 && validIndex(row + 1))
        moveOperation(row, row + 1);
}

void ToolpathManagerWidget::renameOperation()
{
    auto op = currentOperation();
    if (!op)
        return;
    bool ok = false;
    const QString text =
        ui::Prompter::getText(this, tr("Rename Operation"), tr("New Operation Name:"), op->name, &ok).trimmed();
    // A name of spaces only is empty after trimming and leaves the old name, just like a cancel.
    if (!ok || text.isEmpty())
        return;
    op->name = text;
    updateList();
    emitUpdated();
    // A transform is generated again at once; a change to any other operation goes through
    // sourceOperationEdited.
    if (op->type == OperationType::Transform)
        startToolpathGeneration({op});
    else
        sourceOperationEdited(op);
}

void ToolpathManagerWidget::toggleOperationDisplay()
{
    auto& list = operations();
    const std::vector<int> indices = selectedIndices();
    if (indices.empty())
        return;
    // Each operation flips by itself, so a selection with shown and hidden ones stays mixed.
    for (int index : indices) {
        if (auto& op = list[static_cast<std::size_t>(index)])
            op->isVisible = !op->isVisible;
    }
    const bool wasBlocked = m_list->blockSignals(true);
    updateList();
    for (int index : indices) {
        if (index < m_list->count()) {
            m_list->item(index)->setSelected(true);
            // The Select flag makes this row current without clearing the rows already selected
            // again in this loop.
            m_list->setCurrentRow(index, QItemSelectionModel::Select);
        }
    }
    m_list->blockSignals(wasBlocked);
    updateActionStates();
    emitUpdated();
    if (m_canvas)
        m_canvas->updateToolpathAIS();
}

void ToolpathManagerWidget::rechainOperation()
{
    if (auto op = currentOperation())
        emit rechainOperationRequested(op);
}

void ToolpathManagerWidget::onListDoubleClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    bool ok = false;
    // The row carries its operation's index as item data; it is checked against the present list
    // before use.
    const uint index = item->data(Qt::UserRole).toUInt(&ok);
    if (!ok || index >= operations().size())
        return;
    requestEdit(static_cast<int>(index));
}

void ToolpathManagerWidget::requestEdit(int index)
{
    if (!validIndex(index))
        return;
    std::shared_ptr<Operation> op = operations()[static_cast<std::size_t>(index)];
    if (!op)
        return;
    if (op->type == OperationType::Transform) {
        editTransformOperation(std::dynamic_pointer_cast<TransformOperation>(op));
        return;
    }
    // The signal goes out from the event loop, after the click or menu handler has returned. The
    // captured op keeps the operation alive until then, and with this as context the call is
    // dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this, op] { emit editOperationRequested(op); });
}

void ToolpathManagerWidget::onContextMenuRequested(const QPoint& position)
{
    QMenu menu(this);
    menu.setStyleSheet(
        "QMenu { background: #1e293b; color: #f8fafc; border: 1px solid #475569; } QMenu::item:selected { "
        "background: #2563eb; }");
    QMenu* insert = menu.addMenu(tr("➕ Insert Operation"));
    QMenu* planar = insert->addMenu(tr("📐 Mill Planar (2D)"));
    const std::pair<QString, int> planarItems[] = {{tr("Facing"), 41}, {tr("Contour"), 42},
                                                   {tr("Pocket"), 44}, {tr("Drill"), 45},
                                                   {tr("Taper Contour"), 46}, {tr("Thread Milling"), 47}};
    for (const auto& item : planarItems) {
        const int tool = item.second;
        planar->addAction(item.first, this, [this, tool] { emit requestNewOperation(tool); });
    }
    QMenu* contour = insert->addMenu(tr("🧊 Mill Contour (3D)"));
    const std::pair<QString, int> contourItems[] = {{tr("Cavity Mill (3D Volume Roughing)"), 50},
                                                    {tr("Flowline (3D Surface Finish)"), 49},
                                                    {tr("3D Chamfer"), 48}};
    for (const auto& item : contourItems) {
        const int tool = item.second;
        contour->addAction(item.first, this, [this, tool] { emit requestNewOperation(tool); });
    }
    insert->addAction(m_transform);
    menu.addSeparator();
    const int row = m_list->currentRow();
    const bool current = validIndex(row);
    if (current) {
        // The row was read when the menu was built, so it is checked again when the action runs.
        menu.addAction(tr("✏️ Edit Operation"), this, [this, row] {
            if (validIndex(row))
                requestEdit(row);
        });
        // This is the panel's own action, not a new one, so it shows its present enabled state and
        // outlives the menu.
        menu.addAction(m_rename);
        menu.addSeparator();
        menu.addAction(m_copy);
    }
    if (m_clipboard)
        menu.addAction(m_paste);
    if (current) {
        menu.addAction(m_delete);
        if (m_undo->isEnabled())
            menu.addAction(m_undo);
        menu.addSeparator();
        menu.addAction(m_up);
        menu.addAction(m_down);
        menu.addSeparator();
        for (QAction* a : {m_display, m_regen, m_rechain, m_backplot, m_verify, m_post})
            menu.addAction(a);
    }
    menu.addSeparator();
    menu.addAction(m_stockAction);
    // Blocks until the menu closes, which is why the menu can live on the stack. The position is
    // relative to the list's viewport and has to be mapped to the screen.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

} // namespace cam
