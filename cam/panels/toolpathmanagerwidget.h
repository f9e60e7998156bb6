#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "cam/model/operations.h"
#include "cam/model/stock.h"
#include "cam/panels/restmillinputs.h"
#include "cam/panels/toolpathworker.h"

class CanvasWidget;
class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QToolBar;

namespace cam {

class DrawingMatcher;
class ToolpathCanvas;

// Appends the operation, or a transform's generated copies, to `output`;
// false (after a warning) when a transform's copies are stale. Null entries
// add nothing.
bool appendResolvedOperation(std::vector<std::shared_ptr<Operation>>& output,
                             const std::shared_ptr<Operation>& operation,
                             const std::vector<std::shared_ptr<Operation>>& operations, QWidget* parent);

// False when a Toolpath Transform stands before (or is) one of its sources.
bool validTransformOrder(const std::vector<std::shared_ptr<Operation>>& operations);

// The "Toolpaths" panel: lists the operations in program order with their
// state, edits the list, regenerates on a worker thread and hands operations
// on to backplot, verification and posting. With a canvas the list is the
// document's own; without one (tests) the panel keeps its own list.
class ToolpathManagerWidget : public QWidget {
    Q_OBJECT

public:
    explicit ToolpathManagerWidget(QWidget* parent = nullptr);
    ~ToolpathManagerWidget() override;

    void setCanvasWidget(CanvasWidget* canvas);
    // Replaces the canvas seam (tests, or a canvas offering more).
    void setCanvas(std::unique_ptr<ToolpathCanvas> canvas);
    ToolpathCanvas* canvas() const { return m_canvas.get(); }

    void addOperation(std::shared_ptr<Operation> operation);
    void setOperations(const std::vector<std::shared_ptr<Operation>>& operations);
    void updateList();
    void updateStockStatus(const Stock& stock);
    void startToolpathGeneration(const std::vector<std::shared_ptr<Operation>>& operations);

    // The list the panel shows and edits.
    std::vector<std::shared_ptr<Operation>>& operations();
    ToolpathWorker* currentWorker() const { return m_worker.data(); }

    // Replaces what Post opens on the resolved operations (the post dialog,
    // run modally, unless one is set).
    using PostDialogOpener =
        std::function<void(const std::vector<std::shared_ptr<Operation>>& operations, ToolpathManagerWidget* panel)>;
    void setPostDialogOpener(PostDialogOpener opener) { m_postOpener = std::move(opener); }

    // Called on the worker thread before each operation of every run
    // started from here (tests hold runs with it).
    void setWorkerHook(ToolpathWorker::OperationHook hook) { m_workerHook = std::move(hook); }

signals:
    void generateAllRequested();
    void editOperationRequested(std::shared_ptr<cam::Operation> operation);
    void rechainOperationRequested(std::shared_ptr<cam::Operation> operation);
    void operationsUpdated(const std::vector<std::shared_ptr<cam::Operation>>& operations);
    void stockSetupRequested();
    void stockVisibilityToggled(bool visible);
    void backplotOperationsRequested(std::vector<std::shared_ptr<cam::Operation>> operations);
    void simulateOperationsRequested(std::vector<std::shared_ptr<cam::Operation>> operations);
    void requestNewOperation(int toolType);
    // A short note for the window's status bar.
    void statusMessage(const QString& text);

public slots:
    void postProcessOperation();
    void stockSetup();
    void backplotOperation();
    void simulateOperation();
    void createTransformOperation();
    void editTransformOperation(std::shared_ptr<cam::TransformOperation> transform);
    void sourceOperationEdited(std::shared_ptr<cam::Operation> operation);
    void moveOperationUp();
    void moveOperationDown();
    void deleteOperation();
    void undeleteOperation();
    void copyOperation();
    void pasteOperation();
    void toggleOperationDisplay();
    void regenerateOperation();
    void rechainOperation();
    void renameOperation();
    void onStockVisibilityToggled(bool visible);
    void onGenerateAllClicked();
    void onListDoubleClicked(QListWidgetItem* item);
    void onContextMenuRequested(const QPoint& position);
    void updateActionStates();

private:
    bool validIndex(int index) const;
    // Operation indices of the selected rows, in row order.
    std::vector<int> selectedIndices() const;
    std::shared_ptr<Operation> currentOperation() const;
    void emitUpdated();
    void moveOperation(int from, int to);
    bool chainsModified(const Operation& op, std::unique_ptr<DrawingMatcher>& matcher);
    bool hasInvalidTool(const Operation& op) const;
    bool runTransformDialog(TransformOperation& transform);
    std::vector<std::shared_ptr<Operation>> transformRun(const TransformOperation& transform);
    void requestEdit(int index);
    // The operation as its row names it: "[<row>] <name>".
    QString listedName(const Operation& op);
    bool outputList(bool allWithoutSelection, std::vector<std::shared_ptr<Operation>>& output);

    void onProgress(int current, int total, const QString& name);
    void onOperationFinished(const QPointer<ToolpathWorker>& worker, const std::shared_ptr<Operation>& result,
                             bool ok, const QString& message);
    // `reasons` holds "[<row>] <name>: <message>" for each failed operation of the run.
    void onAllFinished(const QPointer<ToolpathWorker>& worker, int succeeded, int failed,
                       const QStringList& reasons);

    std::unique_ptr<ToolpathCanvas> m_canvas;
    std::vector<std::shared_ptr<Operation>> m_operations; // only without a canvas
    std::vector<std::pair<int, std::shared_ptr<Operation>>> m_undelete;
    std::shared_ptr<Operation> m_clipboard;
    RestMillInputs m_restInputs;
    Stock m_stock;
    QPointer<ToolpathWorker> m_worker;
    PostDialogOpener m_postOpener;
    ToolpathWorker::OperationHook m_workerHook;

    QToolBar* m_toolBars[3] = {nullptr, nullptr, nullptr};
    QLabel* m_stockLabel = nullptr;
    QPushButton* m_stockVisible = nullptr;
    QListWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_generateAll = nullptr;

    QAction* m_up = nullptr;
    QAction* m_down = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_rename = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_display = nullptr;
    QAction* m_regen = nullptr;
    QAction* m_rechain = nullptr;
    QAction* m_backplot = nullptr;
    QAction* m_verify = nullptr;
    QAction* m_post = nullptr;
    QAction* m_transform = nullptr;
    QAction* m_stockAction = nullptr;
    QAction* m_rapids = nullptr;
};

} // namespace cam
