#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QThread>

#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/operations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"

namespace cam {

// Regenerates a list of operations on its own thread, strictly in list
// order. The GUI keeps editing, drawing and meshing its operations meanwhile,
// so the worker never touches them: everything the run reads (operations,
// cutters, shapes) is cloned or copied on the GUI thread when the worker is
// built, and each result travels back as the clone, which the GUI thread
// commits into its live operation with commit(). One worker serves one run.
class ToolpathWorker : public QThread {
    Q_OBJECT

public:
    ToolpathWorker(const std::vector<std::shared_ptr<Operation>>& operations, const Stock& stock,
                   const std::vector<TopoDS_Shape>& checkShapes, QObject* parent = nullptr);
    // Cancels and waits for the thread without a time limit.
    ~ToolpathWorker() override;

    // Setters are called before start(); the run reads them without a lock.
    void setCavityWorkpiece(const Stock& stock, const TopoDS_Shape& shape);
    // The program context of the run (rest mill replay, transform sources,
    // the stock a contour area enters over). An operation that is also in
    // the run list is represented by its run clone, so later operations read
    // what the run produced; their cutters are copied here.
    void setOperationHistory(const std::vector<std::shared_ptr<Operation>>& operations);

    // Before start(): the operation of the run list fails with `text` when
    // its turn comes, without being generated.
    void refuse(const std::shared_ptr<Operation>& operation, const QString& text);

    // Any thread, any time: the run stops before its next operation.
    void cancel();
    bool isCancelled() const;

    // Called on the worker thread before each non-null operation, with its
    // run index and name; lets tests hold a run at a known point.
    using OperationHook = std::function<void(int index, const QString& name)>;
    void setBeforeOperationHook(OperationHook hook);

    // Called on the worker thread while an operation generates: a value and
    // a text for a progress display. Rest mills report 0 before the stock
    // rebuild and 1 before cutting, cavity mills cavityProgressValue() and
    // the level's text, contour areas their generator's texts (value -1).
    using StatusReporter = std::function<void(int value, const QString& text)>;
    void setStatusReporter(StatusReporter reporter);

    // The run on the calling thread instead of this QThread: for a caller
    // that already owns a worker thread. Results arrive through the signals
    // emitted on that thread; take operationFinished by direct connection.
    void runHere();

    // Runs started and not yet ended, of every worker of the process.
    static int activeRunCount();

    // What commit() did with one result.
    enum class CommitOutcome {
        Committed,     // copied into the live operation
        NotInList,     // no live operation with its id: dropped
        ChangedMeanwhile, // the live operation was edited during the run: dropped, marked dirty
        Kept,          // a failure that must not cost the live operation its toolpath
    };

    // GUI thread: moves one operationFinished result into the live operation
    // of the same id in `live`, keeping that operation's name, visibility and
    // shapes.
    CommitOutcome commit(const std::vector<std::shared_ptr<Operation>>& live,
                         const std::shared_ptr<Operation>& result, bool ok, const QString& message) const;

    // Failure texts after which the live operation keeps what it had: a
    // cancelled generation and types without a generator yet.
    static bool keepsPreviousToolpath(const QString& message);
    // The text of an operation whose generator stopped because of cancel().
    static QString cancelledMessage();

signals:
    void progress(int current, int total, const QString& operationName);
    void operationStarted(const QString& operationName);
    void operationFinished(std::shared_ptr<cam::Operation> operation, bool ok, const QString& message);
    void allFinished(int succeeded, int failed);

protected:
    void run() override;

private:
    struct RunEntry {
        std::shared_ptr<Operation> source; // the live object; compared, never read by run()
        std::shared_ptr<Operation> clone;
        std::shared_ptr<Tool> cutter;      // a copy; null when the library has none
        std::shared_ptr<Tool> libraryTool; // what the library gave; a save swaps in a new object
        QJsonObject record;                // the source's record when the worker was built
        QString refusal;                   // fails without generating when set
    };

    // Throws std::runtime_error with the text for the user.
    void generateOne(RunEntry& entry);
    void generateRestMill(const std::shared_ptr<RestMillOperation>& op, const std::shared_ptr<Tool>& cutter);
    void generateCavityMill(const std::shared_ptr<CavityMillOperation>& op, const std::shared_ptr<Tool>& cutter);
    void generateContourArea(const std::shared_ptr<ContourAreaOperation>& op, const std::shared_ptr<Tool>& cutter);
    const std::vector<std::shared_ptr<Operation>>& sources() const;

    // Points every shape of the clone at this worker's private copies.
    void copyShapesOf(Operation& op);
    TopoDS_Shape copyShape(const TopoDS_Shape& shape);
    // Puts the source shape back wherever the operation still holds one of
    // this worker's copies: the shapes a run adds (the check bodies a contour
    // area or a flowline takes on) belong to the document too.
    void restoreSourceShapes(Operation& op) const;

    std::vector<RunEntry> m_entries;
    std::vector<std::shared_ptr<Operation>> m_runClones;
    std::vector<std::shared_ptr<Operation>> m_history;
    QList<std::shared_ptr<Tool>> m_cutters; // copies, of the history and the run
    Stock m_stock;
    Stock m_cavityStock;
    TopoDS_Shape m_cavityShape;
    bool m_hasCavityWorkpiece = false;
    std::vector<TopoDS_Shape> m_checkShapes;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_runEnded{false};
    OperationHook m_hook;
    StatusReporter m_status;
    // Source shape to private copy; one copy per shape so IsSame relations
    // between the shapes of a run still hold among the copies.
    TopTools_DataMapOfShapeShape m_shapeCopies;

    // Built on the first cavity mill of a run and dropped when it ends.
    struct Workpieces;
    std::unique_ptr<Workpieces> m_workpieces;
};

// The progress (0 to 100) shown for cavity level `level` (from 1) of
// `count`: level x 100 / count kept within 5 to 95, 50 for no count.
int cavityProgressValue(int level, int count);

// The record by which commit() tells whether an operation was edited: its
// project record without the keys a run or the list view may change.
QJsonObject comparableOperationRecord(Operation& op);

} // namespace cam
