/*
 * Runs the panel that lists CAM operations, shows their state, and starts toolpath generation,
 * backplot, simulation and posting. The list is read through operations(), which is the canvas's
 * list when a canvas is set and the panel's own otherwise. updateList rebuilds the rows and also
 * marks operations dirty, so it must follow a change to the list. Generation requests meet in
 * startToolpathGeneration, which widens them to related transforms, prepares targets and starts a
 * ToolpathWorker. The worker's signals lead to onOperationFinished, which commits a result, and to
 * onAllFinished, which retires the worker. Output replaces a transform by its generated copies and
 * stops at an outdated one.
 */
#include "cam/panels/toolpathmanagerwidget.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include "cam/generation2d/toolpathtransform.h"
#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/sheetprotection.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"
#include "cam/panels/drawingmatcher.h"
#include "cam/panels/runtargets.h"
#include "cam/panels/toolpathcanvas.h"
#include "cam/panels/toolpathtransformdialog.h"
#include "geometry/chain.h"
#include "post/postprocessordialog.h"
#include "ui/prompter.h"

namespace cam {

namespace {

// Keep this text plain ASCII: it is read with QString::fromLatin1, so an emoji or other multi-byte
// character added here would come out garbled.
const char* kToolBarStyle =
    "QToolBar { background: #1e293b; border-bottom: 1px solid #334155; padding: 2px; spacing: 2px; }"
    "QToolButton { background: #0f172a; color: #e2e8f0; border: 1px solid #334155; border-radius: 4px; padding: 3px "
    "5px; font-size: 11px; font-weight: 500; }"
    "QToolButton:hover { background: #2563eb; color: #ffffff; border-color: #3b82f6; }"
    "QToolButton:pressed { background: #1d4ed8; }"
    "QToolButton:disabled { background: #1e293b; color: #64748b; border-color: #334155; }";

const char* kProgressStyle =
    "QProgressBar { background: #0f172a; border: 1px solid #334155; border-radius: 4px; height: 18px; color: #f8fafc; "
    "font-size: 11px; text-align: center; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2563eb, stop:1 #38bdf8); "
    "border-radius: 3px; }";

// Switches on the number behind the enum, so the cases must follow the order of OperationType;
// inserting a value in the middle would shift the tags after it. The default also serves
// updateList, which passes OperationType(-1) for a null entry and gets the plain 2D tag.
QString typeTag(OperationType type)
{
    switch (static_cast<int>(type)) {
    case 0: return QStringLiteral("📐 [2D Facing]");
    case 1: return QStringLiteral("📐 [2D Contour]");
    case 2: return QStringLiteral("📐 [2D Pocket]");
    case 3: return QStringLiteral("📐 [2D Drill]");
    case 4: return QStringLiteral("📐 [2D Taper]");
    case 5: return QStringLiteral("📐 [2D Thread]");
    case 6: return QStringLiteral("🧊 [3D Contour]");
    case 7: return QStringLiteral("🧊 [3D Flowline]");
    case 8: return QStringLiteral("🧊 [3D Cavity]");
    case 9: return QStringLiteral("🧊 [3D Rest]");
    case 10: return QStringLiteral("🧊 [3D Z-Level]");
    case 11: return QStringLiteral("🧊 [3D Area]");
    case 12: return QStringLiteral("🧊 [3D Flowcut]");
    case 13: return QStringLiteral("🔁 [Transform]");
    case 14: return QStringLiteral("[2D Engraving]");
    default: return QStringLiteral("📐 [2D]");
    }
}

// Relies on the 3D types having the consecutive numbers 6 to 12, the same ones typeTag labels as
// 3D. Transform (13) and engraving (14) fall outside. A new 3D type numbered elsewhere needs this
// range changed, or chainsModified will compare its chains with the drawing.
bool is3DType(OperationType type)
{
    const int t = static_cast<int>(type);
    return t >= 6 && t <= 12;
}

// Decides whether an operation has something to machine; updateList marks it dirty when the answer
// is false. Chains or picked geometry are enough for most types, and the switch then looks for
// what a type can use instead, such as hole points, faces or a target solid.
bool hasGeometry(const Operation& op)
{
    // A transform machines copies of its sources and has no geometry of its own to check.
    if (op.type == OperationType::Transform)
        return true;
    // Handled before the general chain test, because chains do not count for this type: it needs a
    // target shape. With a shape set, an empty face list is still accepted unless the selection
    // was explicitly cleared.
    if (op.type == OperationType::ContourArea) {
        auto* area = dynamic_cast<const ContourAreaOperation*>(&op);
        if (!area)
            return !(op.chains.empty() && op.geometry.empty());
        return !(area->targetShape.IsNull() || (area->areaSelectionCleared && area->selectedFaces.empty()));
    }
    if (!op.chains.empty() || !op.geometry.empty())
        return true;
    // Reached only when both chains and geometry are empty. A failed cast breaks out of the switch
    // and ends in the false below.
    switch (op.type) {
    case OperationType::Facing:
        // Facing over the stock box needs no picked geometry.
        if (auto* f = dynamic_cast<const FacingOperation*>(&op))
            return f->useStockBoundingBox;
        break;
    case OperationType::Drill:
        if (auto* d = dynamic_cast<const DrillOperation*>(&op))
            return !d->holePoints.empty();
        break;
    case OperationType::Thread:
        if (auto* t = dynamic_cast<const ThreadOperation*>(&op))
            return !t->holeCenters.empty();
        break;
    case OperationType::Flowline:
        if (auto* f = dynamic_cast<const FlowlineOperation*>(&op))
            return f->hasBoundaryPoints || f->hasSelectedFaces() || !f->selectedFaceIndices.empty();
        break;
    case OperationType::CavityMill:
        if (auto* c = dynamic_cast<const CavityMillOperation*>(&op))
            return c->hasSelectedFaces() || c->useStockBoundingBox || c->targetSolidIndex >= 0
                   || !c->targetShape.IsNull();
        break;
    case OperationType::RestMill:
        if (auto* r = dynamic_cast<const RestMillOperation*>(&op))
            return r->hasSelectedFaces() || r->targetSolidIndex >= 0 || !r->targetShape.IsNull();
        break;
    case OperationType::ZLevelProfile:
        if (auto* z = dynamic_cast<const ZLevelProfileOperation*>(&op))
            return z->hasSelectedFaces() || !z->selectedFaceIndices.empty() || z->targetSolidIndex >= 0
                   || !z->targetShape.IsNull();
        break;
    default:
        break;
    }
    return false;
}

// Turns a set of ids back into operations in program order. Null entries are skipped, and an id
// that is no longer on the list simply yields nothing.
std::vector<std::shared_ptr<Operation>> inListOrder(const std::vector<std::shared_ptr<Operation>>& list,
                                                    const std::set<QString>& ids)
{
    std::vector<std::shared_ptr<Operation>> run;
    for (const auto& op : list) {
        if (op && ids.count(op->id))
            run.push_back(op);
    }
    return run;
}

// True when the toolpath cannot be reused as it stands. The empty test matters on its own: an
// operation may not be flagged dirty and still have no moves to copy.
bool staleOrEmpty(const Operation& op)
{
    return op.isDirty || op.toolpath.empty();
}

} // namespace

// Adds to the output what an operation really contributes: itself, or the generated copies in the
// case of a transform. False means the user has been warned and the caller must stop; the output
// may by then hold earlier operations, so it should be dropped. A null entry adds nothing and
// counts as success.
bool appendResolvedOperation(std::vector<std::shared_ptr<Operation>>& output,
                             const std::shared_ptr<Operation>& operation,
                             const std::vector<std::shared_ptr<Operation>>& operations, QWidget* parent)
{
    if (!operation)
        return true;
    if (operation->type == OperationType::Transform) {
        auto transform = std::dynamic_pointer_cast<TransformOperation>(operation);
        // The copies were made from an earlier state of the sources, so they are used only while
        // the sources are still present and unchanged.
        if (!transform || !transform::sourcesCurrent(*transform, operations)) {
            ui::Prompter::warning(parent, QObject::tr("Transform needs regeneration"),
                                  QObject::tr("Source operation changed or is missing. Regenerate '%1' before "
                                              "using it.")
                                      .arg(operation->name));
            return false;
        }
        for (const auto& copy : transform->generatedOperations) {
            if (copy)
                output.push_back(copy);
        }
        return true;
    }
    output.push_back(operation);
    return true;
}

ToolpathManagerWidget::ToolpathManagerWidget(QWidget* parent) : QWidget(parent)
{
    // Both spellings are registered because a queued signal may look its argument type up by the
    // name written in the signature, with or without the namespace.
    qRegisterMetaType<std::shared_ptr<cam::Operation>>("std::shared_ptr<cam::Operation>");
    qRegisterMetaType<std::shared_ptr<cam::Operation>>("std::shared_ptr<Operation>");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        m_toolBars[i] = new QToolBar(this);
        m_toolBars[i]->setIconSize(QSize(18, 18));
        m_toolBars[i]->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_toolBars[i]->setStyleSheet(i == 0 ? QString::fromLatin1(kToolBarStyle) : m_toolBars[0]->styleSheet());
        layout->addWidget(m_toolBars[i]);
    }

    // Builds an action owned by the panel. A bar of -1 leaves it off the toolbars, as for Rename,
    // and a null slot leaves the connection to the caller, as for Rapids, which needs the checked
    // state that these slots do not take.
    auto makeAction = [this](const QString& text, const QString& tip, int bar, void (ToolpathManagerWidget::*slot)()) {
        auto* action = new QAction(text, this);
        action->setToolTip(tip);
        if (bar >= 0)
            m_toolBars[bar]->addAction(action);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_up = makeAction(tr("⬆️ Up"), tr("Move Operation Up"), 0, &ToolpathManagerWidget::moveOperationUp);
    m_down = makeAction(tr("⬇️ Down"), tr("Move Operation Down"), 0, &ToolpathManagerWidget::moveOperationDown);
    m_copy = makeAction(tr("📋 Copy"), tr("Copy Selected Operation (Ctrl+C)"), 0, &ToolpathManagerWidget::copyOperation);
    m_paste = makeAction(tr("📄 Paste"), tr("Paste Operation (Ctrl+V)"), 0, &ToolpathManagerWidget::pasteOperation);
    m_rename = makeAction(tr("🏷️ Rename"), tr("Rename Operation (F2)"), -1, &ToolpathManagerWidget::renameOperation);
    m_delete = makeAction(tr("❌ Delete"), tr("Delete Selected Operations (Del)"), 1,
                          &ToolpathManagerWidget::deleteOperation);
    m_undo = makeAction(tr("↩️ Undo"), tr("Undo Delete (Undelete Operation)"), 1,
                        &ToolpathManagerWidget::undeleteOperation);
    m_display = makeAction(tr("👁️ Display"), tr("Toggle Display on selected operations"), 1,
                           &ToolpathManagerWidget::toggleOperationDisplay);
    m_regen = makeAction(tr("🔄 Regen"), tr("Regenerate Toolpath"), 1, &ToolpathManagerWidget::regenerateOperation);
    m_rechain = makeAction(tr("🔗 Re-chain"), tr("Re-chain Geometry for Selected Operation"), 1,
                           &ToolpathManagerWidget::rechainOperation);
    m_backplot = makeAction(tr("〰️ Backplot"), tr("Backplot selected operations (2D Simulation)"), 2,
                            &ToolpathManagerWidget::backplotOperation);
    m_verify = makeAction(tr("🎮 Verify"), tr("3D Solid Simulation / Verify Material Removal"), 2,
                          &ToolpathManagerWidget::simulateOperation);
    m_post = makeAction(tr("⚙️ Post G1"), tr("Post selected operations to G-Code"), 2,
                        &ToolpathManagerWidget::postProcessOperation);
    m_transform = makeAction(tr("🔁 Transform"), tr("Translate, rotate or mirror selected toolpaths"), 2,
                             &ToolpathManagerWidget::createTransformOperation);
    m_stockAction = makeAction(tr("📦 Stock"), tr("Stock Setup"), 2, &ToolpathManagerWidget::stockSetup);
    m_rapids = makeAction(tr("⚡ Rapids"), tr("Toggle Rapid (G0) Motion Display"), 2, nullptr);
    m_rapids->setCheckable(true);
    m_rapids->setChecked(true);
    // Connected after setChecked(true), so setting the initial state does not run the handler.
    // Without a canvas the toggle changes only the button.
    connect(m_rapids, &QAction::toggled, this, [this](bool on) {
        if (m_canvas) {
            m_canvas->setShowRapidMoves(on);
            m_canvas->updateToolpathAIS();
        }
    });

    m_copy->setShortcut(QKeySequence::Copy);
    m_paste->setShortcut(QKeySequence::Paste);
    // Only the Delete key: the platform's standard Delete also binds Ctrl+D.
    m_delete->setShortcut(QKeySequence(Qt::Key_Delete));
    m_rename->setShortcut(QKeySequence(Qt::Key_F2));
    // Limits the shortcuts to the widgets that hold the actions. With a window-wide context,
    // Delete or Ctrl+C pressed in another panel could act on operations here.
    for (QAction* a : {m_copy, m_paste, m_delete, m_rename})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    auto* stockRow = new QHBoxLayout;
    stockRow->setContentsMargins(5, 5, 5, 5);
    m_stockLabel = new QLabel(tr("Stock: Not Configured"), this);
    stockRow->addWidget(m_stockLabel);
    stockRow->addStretch();
    m_stockVisible = new QPushButton(QStringLiteral("👁️"), this);
    m_stockVisible->setCheckable(true);
    m_stockVisible->setChecked(true);
    m_stockVisible->setToolTip(tr("Toggle Stock Visibility"));
    // Lit while the stock is drawn, dark while it is hidden.
    m_stockVisible->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #1e293b; border: 1px solid #475569; border-radius: 4px; padding: 2px 10px; }"
        "QPushButton:checked { background-color: #2563eb; border-color: #60a5fa; }"));
    // Connected after the initial setChecked, so building the panel does not announce a visibility
    // change nobody made.
    connect(m_stockVisible, &QPushButton::toggled, this, &ToolpathManagerWidget::onStockVisibilityToggled);
    stockRow->addWidget(m_stockVisible);
    layout->addLayout(stockRow);

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list must hold the actions itself for the shortcuts to work while it has focus. For
    // Rename, which is on no toolbar, this is the only widget it is attached to.
    for (QAction* a : {m_copy, m_paste, m_delete, m_rename})
        m_list->addAction(a);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ToolpathManagerWidget::updateActionStates);
    connect(m_list, &QListWidget::currentRowChanged, this, &ToolpathManagerWidget::updateActionStates);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ToolpathManagerWidget::onListDoubleClicked);
    connect(m_list, &QListWidget::customContextMenuRequested, this, &ToolpathManagerWidget::onContextMenuRequested);
    layout->addWidget(m_list, 1);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setStyleSheet(QString::fromLatin1(kProgressStyle));
    m_progress->hide();
    layout->addWidget(m_progress);

    m_generateAll = new QPushButton(tr("Generate All Toolpaths"), this);
    connect(m_generateAll, &QPushButton::clicked, this, &ToolpathManagerWidget::onGenerateAllClicked);
    layout->addWidget(m_generateAll);

    // Comes last because it touches the list and nearly all the actions, which must exist by then.
    updateActionStates();
}

ToolpathManagerWidget::~ToolpathManagerWidget()
{
    // The worker is a child of this widget, and destroying a QThread that is still running aborts
    // the program. cancel() asks it to stop and wait() blocks until it has.
    if (m_worker) {
        m_worker->cancel();
        m_worker->wait();
    }
}

void ToolpathManagerWidget::setCanvasWidget(CanvasWidget* canvas)
{
    setCanvas(ToolpathCanvas::forCanvas(canvas));
}

// Takes ownership of the canvas and from then on switches operations() to the canvas's list. The
// rows are not rebuilt here, so call updateList afterwards to show the new list.
void ToolpathManagerWidget::setCanvas(std::unique_ptr<ToolpathCanvas> canvas)
{
    m_canvas = std::move(canvas);
}

// Returns a live reference, not a copy. Adding or removing entries can invalidate references to
// its elements, so code that runs a dialog or hands the list on should copy it first, as
// runTransformDialog does.
std::vector<std::shared_ptr<Operation>>& ToolpathManagerWidget::operations()
{
    return m_canvas ? m_canvas->operations() : m_operations;
}

// The const_cast is needed only because operations() is non-const; nothing is changed here. The
// check is against the operation list, not the rows, which may lag behind it.
bool ToolpathManagerWidget::validIndex(int index) const
{
    auto& list = const_cast<ToolpathManagerWidget*>(this)->operations();
    return index >= 0 && index < static_cast<int>(list.size());
}

std::vector<int> ToolpathManagerWidget::selectedIndices() const
{
    // Row order, whatever order the items were clicked in: output must keep
    // program order (a finish never goes out before its roughing).
    std::vector<std::pair<int, int>> rows;
    for (QListWidgetItem* item : m_list->selectedItems()) {
        bool ok = false;
        const int index = item->data(Qt::UserRole).toInt(&ok);
        if (ok && validIndex(index))
            rows.emplace_back(m_list->row(item), index);
    }
    // Pairs compare by row first. Clicking row 4 and then row 1 collects (4,4) and (1,1), and the
    // result is 1, 4.
    std::sort(rows.begin(), rows.end());
    std::vector<int> indices;
    for (const auto& row : rows)
        indices.push_back(row.second);
    return indices;
}

// Uses the row directly as the list index, which holds because updateList adds exactly one row per
// entry, null ones included. The result is null with no current row, with a row past the end of
// the list, or for a null entry.
std::shared_ptr<Operation> ToolpathManagerWidget::currentOperation() const
{
    const int row = m_list->currentRow();
    if (!validIndex(row))
        return nullptr;
    return const_cast<ToolpathManagerWidget*>(this)->operations()[static_cast<std::size_t>(row)];
}

// The canvas is told before the signal goes out, so listeners run after it has handled the change.
void ToolpathManagerWidget::emitUpdated()
{
    if (m_canvas)
        m_canvas->operationsChanged();
    emit operationsUpdated(operations());
}

// With a canvas the argument is not stored: the caller must already have put the operation into
// the document, and this call only refreshes the rows.
void ToolpathManagerWidget::addOperation(std::shared_ptr<Operation> operation)
{
    // With a canvas the document's list already holds it.
    if (!m_canvas)
        m_operations.push_back(std::move(operation));
    updateList();
}

// With a canvas the passed list is ignored and the rows are rebuilt from the document's own
// operations.
void ToolpathManagerWidget::setOperations(const std::vector<std::shared_ptr<Operation>>& ops)
{
    if (!m_canvas) {
        std::vector<std::shared_ptr<Operation>> copy = ops;
        m_operations = std::move(copy);
    }
    updateList();
}

// A tool id is valid if either the document's tools or the shared library knows it; the document
// is asked first. Transforms are exempt, since the tools belong to their sources.
bool ToolpathManagerWidget::hasInvalidTool(const Operation& op) const
{
    if (op.type == OperationType::Transform)
        return false;
    if (m_canvas) {
        if (auto doc = m_canvas->document()) {
            if (doc->getDocumentTool(op.toolId))
                return false;
        }
    }
    return !ToolLibrary::instance().getTool(op.toolId);
}

// Tells whether a chain element of a 2D operation no longer matches the drawing. Without a canvas
// there is no drawing to compare with, so the answer is false. The caller owns the matcher and
// passes the same empty pointer for a whole loop; it is built on first need and then shared, so
// the drawing's entities are handed over once rather than per operation.
bool ToolpathManagerWidget::chainsModified(const Operation& op, std::unique_ptr<DrawingMatcher>& matcher)
{
    if (op.chains.empty() || !m_canvas || is3DType(op.type))
        return false;
    if (!matcher)
        matcher = std::make_unique<DrawingMatcher>(m_canvas->entities());
    const bool modelHasSolid = !m_canvas->importedSolids().empty() || !m_canvas->nativeImportedShape().IsNull();
    for (const geom::GeometryChain& chain : op.chains) {
        for (const geom::ChainElement& element : chain.elements) {
            // With a solid in the model, a chain point that has no counterpart among the drawing
            // entities does not count as a modification, so points are left out of the comparison.
            if (modelHasSolid && std::holds_alternative<geom::Point>(element.entity))
                continue;
            if (!matcher->matches(element.entity))
                return true;
        }
    }
    return false;
}

// Rebuilds the rows from the list and settles each operation's state on the way. This is more than
// display: bad tools, absent geometry and changed chains set isDirty, and an outdated transform
// loses its copies.
void ToolpathManagerWidget::updateList()
{
    auto& list = operations();
    // The selection is remembered by row number, not by operation. After entries have moved, the
    // same rows are selected again, whatever they now hold.
    std::vector<int> selectedRows;
    for (QListWidgetItem* item : m_list->selectedItems())
        selectedRows.push_back(m_list->row(item));
    const int currentRow = m_list->currentRow();

    // A Rest Mill whose roughings changed since it was cut is stale.
    m_restInputs.markChanged(list);

    // Clearing and reselecting would otherwise fire the selection signals and run
    // updateActionStates on a half-built list. It is called once at the end instead.
    const bool wasBlocked = m_list->blockSignals(true);
    m_list->clear();
    std::unique_ptr<DrawingMatcher> matcher;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::shared_ptr<Operation>& op = list[i];
        auto* item = new QListWidgetItem;
        if (!op) {
            // A null entry of a foreign project: shown, never acted on.
            item->setText(QStringLiteral("[%1] %2").arg(i + 1).arg(typeTag(OperationType(-1))));
            item->setData(Qt::UserRole, static_cast<int>(i));
            m_list->addItem(item);
            continue;
        }
        // Runs before the label is built, so a transform whose sources have changed shows as
        // needing regeneration in this same pass. Dropping the copies as well keeps outdated moves
        // from being used.
        if (op->type == OperationType::Transform) {
            if (auto t = std::dynamic_pointer_cast<TransformOperation>(op)) {
                if (!transform::sourcesCurrent(*t, list)) {
                    t->isDirty = true;
                    t->toolpath.clear();
                    t->generatedOperations.clear();
                }
            }
        }
        // The label counts from 1 while the stored index counts from 0. Type tag and name go in
        // with a single arg() call, so a percent sequence inside an operation's name is not taken
        // for a placeholder.
        QString text = QStringLiteral("[%1] %2 %3").arg(i + 1).arg(typeTag(op->type), op->name);
        const bool invalidTool = hasInvalidTool(*op);
        const bool noGeometry = !hasGeometry(*op);
        const bool modified = chainsModified(*op, matcher);
        // The first matching cause gives the label, most basic first: a missing tool hides missing
        // geometry, which hides modified chains. The plain regeneration note is for operations
        // that are dirty for none of these reasons.
        if (invalidTool) {
            text += QStringLiteral(" ❌ [Invalid Tool]");
            op->isDirty = true;
        } else if (noGeometry) {
            text += QStringLiteral(" ❌ [No Geometry]");
            op->isDirty = true;
        } else if (modified) {
            text += QStringLiteral(" ⚠️ [Geometry Modified - Re-chain Required]");
            op->isDirty = true;
        } else if (op->isDirty) {
            text += QStringLiteral(" ❌ [Needs Regen]");
        }
        if (!op->isVisible)
            text += QStringLiteral(" (Hidden)");
        item->setText(text);
        // Being dirty outranks being hidden: a hidden row turns grey only when its toolpath is up
        // to date. Amber marks modified geometry and red the other dirty rows.
        if (op->isDirty)
            item->setForeground(QBrush(QColor(modified ? "#f59e0b" : "#ef4444")));
        else if (!op->isVisible)
            item->setForeground(QBrush(Qt::gray));
        item->setData(Qt::UserRole, static_cast<int>(i));
        m_list->addItem(item);
    }
    // Remembered rows past the new end are dropped. If row 4 was selected and three rows remain,
    // nothing is selected for it.
    for (int row : selectedRows) {
        if (row < m_list->count())
            m_list->item(row)->setSelected(true);
    }
    // NoUpdate moves only the current row. The default call would replace the multiple selection
    // that was just restored.
    if (currentRow >= 0 && currentRow < m_list->count())
        m_list->setCurrentRow(currentRow, QItemSelectionModel::NoUpdate);
    // Puts back the earlier blocking state instead of plain false, so a caller that had already
    // blocked the signals keeps them blocked.
    m_list->blockSignals(wasBlocked);
    updateActionStates();
}

// Enables the actions from the current row, not from the selection. It must be called by hand
// where signals are blocked, as at the end of updateList, and after the clipboard or the undo
// store changes, since the list does not signal those.
void ToolpathManagerWidget::updateActionStates()
{
    auto& list = operations();
    const int row = m_list->currentRow();
    const int count = static_cast<int>(list.size());
    const bool current = row >= 0;
    m_up->setEnabled(current && row > 0);
    // The last row cannot go down: with three rows, row 2 disables Down and row 0 disables Up.
    m_down->setEnabled(current && row < m_list->count() - 1);
    m_copy->setEnabled(current);
    m_paste->setEnabled(m_clipboard != nullptr);
    m_rename->setEnabled(current);
    m_delete->setEnabled(current);
    m_undo->setEnabled(!m_undelete.empty());
    m_display->setEnabled(current);
    m_regen->setEnabled(current);
    // The row is checked against the operation count as well, because the document's list can be
    // shorter than the rows until the next updateList.
    const bool transformRow = current && row < count && list[static_cast<std::size_t>(row)]
                              && list[static_cast<std::size_t>(row)]->type == OperationType::Transform;
    m_rechain->setEnabled(current && !transformRow);
    m_backplot->setEnabled(current);
    // Needs only a non-empty list, not a current row, because simulateOperation takes the whole
    // program when nothing is selected.
    m_verify->setEnabled(count > 0);
    m_post->setEnabled(current);
    // One suitable operation anywhere is enough; it need not be selected, since the dialog
    // receives the full list.
    bool transformable = false;
    for (const auto& op : list) {
        if (op && (transform::supportedSourceType(op->type) || op->type == OperationType::Transform))
            transformable = true;
    }
    m_transform->setEnabled(transformable);
}

void ToolpathManagerWidget::updateStockStatus(const Stock& stock)
{
    // Kept for generation without a canvas; with one, startToolpathGeneration takes the stock from
    // the workpiece instead.
    m_stock = stock;
    // One decimal place, so 25 is shown as 25.0 in the labels below.
    const auto mm = [](double v) { return QString::number(v, 'f', 1); };
    switch (stock.method) {
    case 0:
    case 1:
        m_stockLabel->setText(tr("Stock: %1 x %2 x %3")
                                  .arg(mm(stock.finalXLength()), mm(stock.finalYLength()), mm(stock.finalZLength())));
        break;
    case 2:
        m_stockLabel->setText(tr("Stock: Dia %1 x %2").arg(mm(stock.finalDiameter()), mm(stock.finalCylinderLength())));
        break;
    case 3:
        m_stockLabel->setText(tr("Stock: Solid Level %1").arg(stock.solidLevelId));
        break;
    default:
        m_stockLabel->setText(tr("Stock: Not Configured"));
        break;
    }
    // The eye mirrors the stock here; echoing it back would store the stock
    // again and mark the project modified.
    const QSignalBlocker quiet(m_stockVisible);
    m_stockVisible->setChecked(stock.isVisible);
}

void ToolpathManagerWidget::onStockVisibilityToggled(bool visible)
{
    emit stockVisibilityToggled(visible);
}

void ToolpathManagerWidget::stockSetup()
{
    emit stockSetupRequested();
}

// ---- Generation ----------------------------------------------------------

void ToolpathManagerWidget::onGenerateAllClicked()
{
    // The same button starts and stops a run. Cancelling only asks the worker to stop, so the
    // button stays disabled until onAllFinished restores its text and state.
    if (m_worker && m_worker->isRunning()) {
        m_worker->cancel();
        m_generateAll->setText(tr("Cancelling..."));
        m_generateAll->setEnabled(false);
        return;
    }
    // Emitted before the list is fetched, so changes made by directly connected receivers are part
    // of the run.
    emit generateAllRequested();
    auto& list = operations();
    if (!list.empty()) {
        // A copy, because the live list may be edited while the request is being prepared.
        const std::vector<std::shared_ptr<Operation>> all = list;
        startToolpathGeneration(all);
    }
}

// Regenerates the selection, or the current row if nothing is selected. It adds stale sources and
// dependent transforms itself, so that the question about modified geometry also covers those, and
// then hands over to startToolpathGeneration.
void ToolpathManagerWidget::regenerateOperation()
{
    auto& list = operations();
    std::vector<std::shared_ptr<Operation>> chosen;
    for (int index : selectedIndices())
        chosen.push_back(list[static_cast<std::size_t>(index)]);
    if (chosen.empty()) {
        if (auto op = currentOperation())
            chosen.push_back(op);
    }
    std::set<QString> ids;
    for (const auto& op : chosen) {
        if (op)
            ids.insert(op->id);
    }
    // Empty when there is nothing to act on or only null entries were chosen.
    if (ids.empty())
        return;
    // A transform can only copy moves that exist, so its stale or empty sources join the run.
    // Sources that are up to date are not calculated again.
    for (const auto& op : chosen) {
        auto t = std::dynamic_pointer_cast<TransformOperation>(op);
        if (!t)
            continue;
        for (const QString& source : t->transformSources) {
            for (const auto& other : list) {
                if (other && other->id == source && staleOrEmpty(*other))
                    ids.insert(source);
            }
        }
    }
    // The reverse direction: a transform goes out of date when its source is regenerated. This is
    // a single pass; longer chains of transforms are completed in startToolpathGeneration.
    for (const auto& op : list) {
        auto t = std::dynamic_pointer_cast<TransformOperation>(op);
        if (!t)
            continue;
        for (const QString& source : t->transformSources) {
            if (ids.count(source)) {
                ids.insert(t->id);
                break;
            }
        }
    }
    chosen = inListOrder(list, ids);

    if (m_canvas) {
        std::unique_ptr<DrawingMatcher> matcher;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& op = list[i];
            if (!op || !ids.count(op->id) || is3DType(op->type) || !chainsModified(*op, matcher))
                continue;
            // The user is asked about the first modified operation only. Yes turns to re-chaining
            // and starts no run here, No generates everything as it is without asking about the
            // rest, and any other answer drops the request.
            const auto answer = ui::Prompter::question(
                this, tr("Geometry Modified - Re-chain Required"),
                tr("The geometry for operation '%1' has been modified (filleted, trimmed, or moved).\n\nWould you "
                   "like to Re-chain on the new geometry now?")
                    .arg(op->name),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            if (answer == QMessageBox::Yes) {
                // rechainOperation takes no argument, so the operation is made current before the
                // call.
                m_list->setCurrentRow(static_cast<int>(i));
                rechainOperation();
                return;
            }
            if (answer != QMessageBox::No)
                return;
            break;
        }
    }
    startToolpathGeneration(chosen);
}

// The common entry for generation. It completes the set of operations, stops a previous run,
// prepares targets, and starts a worker whose signals finish the job. Requested operations run
// even when they are not dirty; an empty request does nothing, and no run starts if a target fails
// to prepare.
void ToolpathManagerWidget::startToolpathGeneration(const std::vector<std::shared_ptr<Operation>>& requested)
{
    if (requested.empty())
        return;
    auto& list = operations();
    std::set<QString> ids;
    for (const auto& op : requested) {
        if (op)
            ids.insert(op->id);
    }
    // Close over transforms: a requested transform pulls in its stale
    // sources, a source pulls in every transform that copies it.
    for (bool grew = true; grew;) {
        // Repeats until a pass adds nothing, since list order need not follow dependency. With T2
        // copying T1, T1 copying A, the order T2, T1, A and only A requested, the first pass adds
        // T1, the second T2, and the third ends the loop. The set only grows and is bounded by the
        // list, so it does end.
        grew = false;
        for (const auto& op : list) {
            auto t = std::dynamic_pointer_cast<TransformOperation>(op);
            if (!t)
                continue;
            for (const QString& source : t->transformSources) {
                if (ids.count(t->id) && !ids.count(source)) {
                    for (const auto& other : list) {
                        if (other && other->id == source) {
                            // An up-to-date source stays out of the run, because its existing
                            // toolpath can be copied. A source that is not on the list adds
                            // nothing.
                            if (staleOrEmpty(*other)) {
                                ids.insert(source);
                                grew = true;
                            }
                            break;
                        }
                    }
                }
                if (ids.count(source) && !ids.count(t->id)) {
                    ids.insert(t->id);
                    grew = true;
                }
            }
        }
    }
    // Whatever order the request had, the run follows the list. Requested operations that are no
    // longer listed drop out here.
    std::vector<std::shared_ptr<Operation>> run = inListOrder(list, ids);
    if (run.empty())
        return;

    if (m_canvas)
        m_canvas->validateCamOperationsGeometry();

    // The previous run must be over before the targets are prepared, because that step receives
    // the live operations and solids by non-const reference. wait() blocks the GUI thread, hence
    // the wait cursor.
    if (m_worker) {
        if (m_worker->isRunning()) {
            m_worker->cancel();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_worker->wait();
            QApplication::restoreOverrideCursor();
        }
        // Deleted later rather than at once, since signals it has queued may still be waiting for
        // delivery. The handlers hold a QPointer, which turns null once the worker is gone.
        m_worker->deleteLater();
        m_worker = nullptr;
    }

    // Operations that cannot be given what they machine fail in the run
    // with the reason, in their turn.
    std::vector<std::pair<std::shared_ptr<Operation>, QString>> refusals;
    if (m_canvas) {
        std::vector<ImportedSolidBody>& bodies = m_canvas->importedSolids();
        const WorkpieceManager workpiece = m_canvas->workpiece();
        const TopoDS_Shape importedShape = m_canvas->nativeImportedShape();
        // There are two ways to fail here. A returned refusal concerns one operation and lets the
        // rest run, while an exception marks its operation dirty, warns the user and ends the
        // whole request before a worker is created.
        for (const auto& op : run) {
            const QString title = op->type == OperationType::ContourArea ? tr("Contour Area geometry")
                                                                         : tr("Sheet Surface Protection");
            QString failure;
            try {
                const QString refusal = prepareRunTarget(*op, bodies, workpiece, importedShape);
                if (!refusal.isEmpty())
                    refusals.emplace_back(op, refusal);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            } catch (const Standard_Failure& e) {
                // Standard_Failure is the exception base of the geometry kernel. It has a handler
                // of its own so that a kernel error ends in a message instead of leaving this
                // method uncaught.
                failure = tr("Geometry kernel failure: ") + QString::fromUtf8(e.GetMessageString());
            }
            if (!failure.isEmpty()) {
                op->toolpath.clear();
                op->isDirty = true;
                updateList();
                ui::Prompter::warning(this, title, QStringLiteral("%1: %2").arg(listedName(*op), failure));
                return;
            }
        }
    }

    m_generateAll->setText(tr("Stop Generation"));
    m_generateAll->setEnabled(true);
    m_progress->setValue(0);
    // The bar counts operations, not moves: a run of three starts at 0/3.
    m_progress->setMaximum(static_cast<int>(run.size()));
    m_progress->setFormat(QStringLiteral("%1 (0/%2)").arg(tr("Calculating Toolpaths")).arg(run.size()));
    m_progress->show();

    // Without a canvas this manager is only a default object, and the worker gets the stock last
    // given to updateStockStatus and no check shapes.
    const WorkpieceManager workpiece = m_canvas ? m_canvas->workpiece() : WorkpieceManager();
    // The document's stock, not the line's copy, which may lag behind it.
    auto* worker = new ToolpathWorker(run, m_canvas ? workpiece.getStock() : m_stock,
                                      m_canvas ? workpiece.getCheckShapes() : std::vector<TopoDS_Shape>(), this);
    // The worker gets the full list, not just the run, so operations that are not being
    // recalculated are known to it as well.
    worker->setOperationHistory(list);
    if (m_canvas)
        worker->setCavityWorkpiece(workpiece.getStock(), workpiece.getBlankShape());
    if (m_workerHook)
        worker->setBeforeOperationHook(m_workerHook);
    // Handed over before start(), so the worker knows them when it reaches those operations and
    // the thread does not race with the additions.
    for (const auto& [op, refusal] : refusals)
        worker->refuse(op, refusal);
    QPointer<ToolpathWorker> guard(worker);
    // Shared by the two lambdas below: one collects the failure texts, the other shows them at the
    // end. The list lives as long as either connection does.
    auto reasons = std::make_shared<QStringList>();
    connect(worker, &ToolpathWorker::progress, this, &ToolpathManagerWidget::onProgress);
    // With this widget as context object, the lambda runs on the GUI thread and is disconnected
    // when the widget is destroyed.
    connect(worker, &ToolpathWorker::operationFinished, this,
            [this, guard, reasons](std::shared_ptr<cam::Operation> op, bool ok, const QString& message) {
                if (!ok)
                    reasons->append(QStringLiteral("%1: %2").arg(op ? listedName(*op) : QString(), message));
                onOperationFinished(guard, op, ok, message);
            });
    connect(worker, &ToolpathWorker::allFinished, this, [this, guard, reasons](int succeeded, int failed) {
        onAllFinished(guard, succeeded, failed, *reasons);
    });
    // Stored before the thread starts, so that the handlers, the stop button and the destructor
    // can find the running worker.
    m_worker = worker;
    worker->start(QThread::InheritPriority);
}

// Names an operation as the user sees it in the list: a third entry called Pocket gives "[3]
// Pocket". The id is compared as well as the address, because a result from the worker is a clone.
// An operation that is not listed gets its bare name.
QString ToolpathManagerWidget::listedName(const Operation& op)
{
    const auto& list = operations();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && (list[i].get() == &op || list[i]->id == op.id))
            return QStringLiteral("[%1] %2").arg(i + 1).arg(list[i]->name);
    return op.name;
}

void ToolpathManagerWidget::onProgress(int current, int total, const QString& name)
{
    // For the second of five operations, named Pocket, the bar reads "Calculating: Pocket (2/5)".
    m_progress->setValue(current);
    m_progress->setFormat(QStringLiteral("%1: %2 (%3/%4)").arg(tr("Calculating"), name).arg(current).arg(total));
}

// Receives successes and failures alike; a failure is logged and still passed to commit with its
// message. If the worker has been deleted in the meantime the result is dropped, but the rows are
// refreshed all the same.
void ToolpathManagerWidget::onOperationFinished(const QPointer<ToolpathWorker>& worker,
                                                const std::shared_ptr<Operation>& result, bool ok,
                                                const QString& message)
{
    if (!ok)
        qWarning() << "Failed generating operation" << (result ? result->name : QString()) << ":" << message;
    // The result is the worker's clone; it reaches the live operation only
    // here, on the GUI thread.
    if (worker)
        worker->commit(operations(), result, ok, message);
    // After the commit, so the rows and the listeners see the new state of the operation.
    updateList();
    emitUpdated();
}

// Restores the button and the progress bar first, then reports failures, and only then releases
// the worker, so the panel already looks idle while the warning is open.
void ToolpathManagerWidget::onAllFinished(const QPointer<ToolpathWorker>& worker, int succeeded, int failed,
                                          const QStringList& reasons)
{
    m_generateAll->setText(tr("Generate All Toolpaths"));
    m_generateAll->setEnabled(true);
    m_progress->hide();
    updateList();
    emitUpdated();
    if (m_canvas)
        m_canvas->updateToolpathAIS();
    if (failed > 0) {
        // The causes on screen, not only in the log; a long list stays short.
        constexpr int kShownReasons = 5;
        QStringList lines{tr("Generation finished: %1 succeeded, %2 failed.").arg(succeeded).arg(failed)};
        // With seven failures, five reasons are listed and followed by "and 2 more". mid() copes
        // with a shorter list by returning what there is.
        lines += reasons.mid(0, kShownReasons);
        if (reasons.size() > kShownReasons)
            lines += tr("and %1 more").arg(reasons.size() - kShownReasons);
        ui::Prompter::warning(this, tr("Toolpath Generation"), lines.join(QLatin1Char('\n')));
    }
    if (worker) {
        // The member is cleared only if it still points to this worker, so a late signal from a
        // replaced run cannot detach the one that followed it.
        if (m_worker == worker)
            m_worker = nullptr;
        worker->deleteLater();
    }
}

// ---- Transforms and output ----------------------------------------------

bool ToolpathManagerWidget::runTransformDialog(TransformOperation& transform)
{
    // The dialog works on a copy of the list, because its event loop may let the live list change.
    // The shared pointers in the copy keep the operations alive until it closes.
    const std::vector<std::shared_ptr<Operation>> snapshot = operations();
    ToolpathTransformDialog dialog(transform, snapshot, m_canvas.get(), this);
    // 1 is the value of QDialog::Accepted; any other result counts as cancelled.
    return dialog.runWithCanvasPicking() == 1;
}

// Collects the sources that must be calculated before the transform can copy them, in list order.
// Up-to-date sources are left out, and the transform itself is for the caller to add.
std::vector<std::shared_ptr<Operation>> ToolpathManagerWidget::transformRun(const TransformOperation& transform)
{
    std::vector<std::shared_ptr<Operation>> run;
    for (const auto& op : operations()) {
        if (!op || op.get() == &transform)
            continue;
        if (std::find(transform.transformSources.begin(), transform.transformSources.end(), op->id)
                != transform.transformSources.end()
            && staleOrEmpty(*op))
            run.push_back(op);
    }
    return run;
}

// Creates a transform from the selection, adds it to the list once the dialog is accepted, and
// generates it. With nothing selected the dialog opens without sources. A cancelled dialog leaves
// the list untouched.
void ToolpathManagerWidget::createTransformOperation()
{
    if (operations().empty())
        return;
    // Held by shared pointer: the dialog's local loop may run list edits.
    auto transform = std::make_shared<TransformOperation>();
    // Sources in the order they were selected.
    for (QListWidgetItem* item : m_list->selectedItems()) {
        // The selected items are walked directly because selectedIndices() would sort them by row
        // and lose the order in which they were picked.
        bool ok = false;
        const int index = item->data(Qt::UserRole).toInt(&ok);
        if (!ok || !validIndex(index))
            continue;
        if (const auto& op = operations()[static_cast<std::size_t>(index)])
            transform->transformSources.push_back(op->id);
    }
    if (!runTransformDialog(*transform))
        return;
    if (m_canvas)
        m_canvas->addCamOperation(transform);
    else
        m_operations.push_back(transform);
    // The row for the new transform has to exist before it can be made current.
    updateList();
    m_list->setCurrentRow(m_list->count() - 1);
    emitUpdated();
    std::vector<std::shared_ptr<Operation>> run = transformRun(*transform);
    // Its place in the vector does not matter: startToolpathGeneration sorts the run into list
    // order again.
    run.push_back(transform);
    startToolpathGeneration(run);
}

// Taken by value, so the transform stays alive even if it is removed from the list while the
// dialog is open. After acceptance it is regenerated whether or not it is flagged dirty.
void ToolpathManagerWidget::editTransformOperation(std::shared_ptr<cam::TransformOperation> transform)
{
    if (!transform)
        return;
    if (!runTransformDialog(*transform))
        return;
    updateList();
    emitUpdated();
    std::vector<std::shared_ptr<Operation>> run = transformRun(*transform);
    run.push_back(transform);
    startToolpathGeneration(run);
}

// Call after an operation has been edited. The rows are refreshed even for a null argument. If
// transforms copy the operation, it is regenerated together with them; if none do, nothing is
// calculated here.
void ToolpathManagerWidget::sourceOperationEdited(std::shared_ptr<cam::Operation> operation)
{
    updateList();
    if (!operation)
        return;
    std::vector<std::shared_ptr<Operation>> run{operation};
    for (const auto& op : operations()) {
        auto t = std::dynamic_pointer_cast<TransformOperation>(op);
        if (t && std::find(t->transformSources.begin(), t->transformSources.end(), operation->id)
                     != t->transformSources.end())
            run.push_back(t);
    }
    // Only the edited operation itself is in the run, so no transform depends on it.
    if (run.size() == 1)
        return;
    startToolpathGeneration(run);
}

// Builds the operation list for backplot and simulation from the selection, in row order. The flag
// decides what an empty selection means: the whole program for simulation, nothing for backplot.
// On false the user has already been warned and the partly filled output must not be used.
bool ToolpathManagerWidget::outputList(bool allWithoutSelection, std::vector<std::shared_ptr<Operation>>& output)
{
    if (m_canvas)
        m_canvas->validateCamOperationsGeometry();
    auto& list = operations();
    std::vector<int> indices = selectedIndices();
    if (indices.empty() && allWithoutSelection) {
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            indices.push_back(i);
    }
    for (int index : indices) {
        if (!appendResolvedOperation(output, list[static_cast<std::size_t>(index)], list, this))
            return false;
    }
    return true;
}

void ToolpathManagerWidget::backplotOperation()
{
    // Checked first so the user gets a hint in the status line; an empty output further down would
    // end without a word.
    if (selectedIndices().empty()) {
        emit statusMessage(tr("Select one or more operations to backplot."));
        return;
    }
    std::vector<std::shared_ptr<Operation>> output;
    if (outputList(false, output) && !output.empty())
        emit backplotOperationsRequested(output);
}

void ToolpathManagerWidget::simulateOperation()
{
    std::vector<std::shared_ptr<Operation>> output;
    if (outputList(true, output) && !output.empty())
        emit simulateOperationsRequested(output);
}

// Stricter than backplot and simulation: a missing tool, a dirty operation or an empty toolpath
// stops posting with a warning. One such operation holds back the whole selection, so a program is
// not posted with a gap in it.
void ToolpathManagerWidget::postProcessOperation()
{
    // Runs ahead of the loop, so the checks below see whatever this step changes in the
    // operations.
    if (m_canvas)
        m_canvas->validateCamOperationsGeometry();
    const std::vector<int> indices = selectedIndices();
    if (indices.empty()) {
        ui::Prompter::warning(this, tr("No Operation Selected"),
                              tr("Please select one or more operations to post-process."));
        return;
    }
    auto& list = operations();
    std::vector<std::shared_ptr<Operation>> output;
    for (int index : indices) {
        const auto& op = list[static_cast<std::size_t>(index)];
        if (!op)
            continue;
        // A missing tool is the cause to name, not the toolpath it left dirty.
        if (hasInvalidTool(*op)) {
            ui::Prompter::warning(this, tr("Missing Tool"),
                                  tr("Operation '%1' cannot be posted. %2").arg(op->name, missingToolMessage(op->toolId)));
            return;
        }
        // The transform itself is tested here, its sources in appendResolvedOperation. Both must
        // be current before the copies are posted.
        if (op->isDirty || op->toolpath.empty()) {
            ui::Prompter::warning(this, tr("Un-generated Toolpath"),
                                  tr("Operation '%1' is dirty or has no toolpath. Please generate toolpaths "
                                     "before posting.")
                                      .arg(op->name));
            return;
        }
        if (!appendResolvedOperation(output, op, list, this))
            return;
    }
    // Possible when the selection held only null entries or transforms without copies.
    if (output.empty())
        return;
    // A set opener takes the place of the dialog completely and receives the resolved operations.
    if (m_postOpener) {
        m_postOpener(output, this);
        return;
    }
    PostProcessorDialog dialog(output, this);
    // The document's own tools are passed on because an operation may use one that the shared
    // library does not have; hasInvalidTool accepts those too. This has to happen before exec(),
    // which blocks until the dialog closes.
    if (m_canvas) {
        if (const std::shared_ptr<core::CadCamDocument> document = m_canvas->document()) {
            dialog.setDocumentTools(document->getDocumentTools());
            dialog.setDocument(document);
        }
    }
    dialog.exec();
}

} // namespace cam
