#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "simulation/contourstockengine.h"
#include "simulation/cutterprofile.h"
#include "simulation/zmapengine.h"

namespace cam {

class Operation;
class Tool;

// Plays a list of operations onto the stock on its own thread: cuts both
// stock engines, holds on rapid and clamp collisions, paces playback and
// sends frames, positions, progress and status texts as queued signals.
// It works only on its own copies of the operations and shapes, taken on the
// GUI thread, so the canvas may regenerate or mesh the originals meanwhile.
class SimulationWorker : public QThread {
    Q_OBJECT

public:
    enum QualityMode : int { Fast = 0, High = 1, Ultra = 2 };

    // The contour stock may not grow beyond this memoryUsage().
    static constexpr std::size_t kDefaultStockMemoryBudget = std::size_t(2) << 30;

    SimulationWorker(QList<std::shared_ptr<Operation>> operations, const TopoDS_Shape& stockShape,
                     const QList<TopoDS_Shape>& checkShapes, QObject* parent = nullptr);
    ~SimulationWorker() override;

    // Set-up, between runs only. The setters and the end of every run take
    // the mutex, so a run's last writes are handed to the next set-up and
    // run explicitly rather than through QThread's own join.
    void setVisibleOperations(const QList<std::shared_ptr<Operation>>& visible);
    void setTargetShape(const TopoDS_Shape& target);
    void setContourMode(bool contour)
    {
        QMutexLocker lock(&mutex);
        contourMode = contour;
    }
    void setQualityMode(QualityMode mode)
    {
        QMutexLocker lock(&mutex);
        qualityMode = mode;
    }
    void setComparisonTolerance(double tolerance) { comparisonTolerance.store(tolerance); }
    void setStockMemoryBudget(std::size_t bytes)
    {
        QMutexLocker lock(&mutex);
        stockMemoryBudget = bytes;
    }

    // Controls, from the GUI thread at any time.
    void play();
    void pause();
    void stopSim();
    void continueAfterCollision();
    void setSpeedMultiplier(double multiplier) { speedMultiplier.store(multiplier); }
    // The receiver has taken the last frame.
    void setZMapReady() { frameInFlight.store(false); }

    // Whether the next frame of the layered stock is due, `sinceLastMs`
    // after the last one was sent: once the frame interval has passed and,
    // unless the run is held, four times the last frame's meshing.
    static bool contourFrameDue(double sinceLastMs, double intervalMs, double lastMeshMs, bool held);

signals:
    void simulationFailed(const QString& message);
    void contourFrameReady(cam::ContourStockFrame frame, double x, double y, double z, int completed, int total);
    void progressUpdated(int moveIndex, int totalMoves);
    void stockShapeUpdated(const TopoDS_Shape& shape);
    void contourStockUpdated(cam::ContourStockFrame frame);
    void engineStatus(const QString& status);
    void zmapInitialized(double minX, double minY, double maxX, double maxY, int width, int height, double baseZ,
                         double stockMaxZ);
    void zmapUpdated(const QVector<float>& grid);
    void collisionDetected(const QString& message);
    void finishedSimulation();
    void toolPositionUpdated(double x, double y, double z);
    void toolChanged(std::shared_ptr<cam::Tool> newTool);
    // The layered stock's preparation: `done` of `total` sections built.
    void preparationProgressed(int done, int total);

protected:
    void run() override;

private:
    // One entry of the move list: which move of which operation copy, and
    // whether it is the forced rapid that links two operations. The moves
    // themselves stay in the copies.
    struct MoveRef {
        std::uint32_t operation = 0;
        std::uint32_t index = 0;
        bool forcedRapid = false;
    };
    struct Move {
        gp_Pnt end;
        double centerX = 0.0;
        double centerY = 0.0;
        bool rapid = false;
        bool isArc = false;
        bool isCW = false;
    };

    Move moveAt(std::size_t i) const;
    bool isVisible(std::size_t operationIndex) const;
    bool checkCollision(const gp_Pnt& from, const gp_Pnt& to, std::shared_ptr<Tool> tool, bool rapid);
    // The first point of the move inside the box, if any.
    bool clampHit(const Move& prev, const Move& cur, const Bnd_Box& box, gp_Pnt& hit) const;

    void runSimulation();
    void checkCoordinates() const;
    std::vector<QByteArray> computeKeys(const std::vector<double>& levels) const;
    bool restoreCheckpoint(const QByteArray& key);
    void storeCheckpoint(std::size_t operationIndex);
    void checkMemoryBudget() const;
    void cutFinalSolid(const Bnd_Box& stockBox, double stockTopZ, const std::vector<bool>& played);
    void collisionStop(bool clamp, const QString& message);
    // True when the batch changed the stock.
    bool flushBatch();
    void publishFrame(bool visible, double speed);
    // The stock's frame; notes how long it took.
    ContourStockFrame timedMesh();
    double frameInterval(double speed) const;

    std::vector<std::shared_ptr<Operation>> operations;
    // The caller's operations, by identity only, to map visible ones to the
    // copies by their index.
    std::vector<std::weak_ptr<Operation>> originals;
    std::vector<bool> visibleMask; // empty: all visible
    std::vector<MoveRef> moves;
    ZMapEngine heightField;
    // The blank's box, against which rapids are judged by the same rule as
    // the pre-post check.
    Bnd_Box rapidStockBox;
    bool contourMode = true;
    std::atomic<double> comparisonTolerance{0.01};
    TopoDS_Shape targetShape;
    TopoDS_Shape stockShape;
    std::vector<TopoDS_Shape> checkShapes;
    TopoDS_Shape resultShape;
    QualityMode qualityMode = Fast;
    std::atomic<double> speedMultiplier{1.0};
    std::size_t stockMemoryBudget = kDefaultStockMemoryBudget;

    QMutex mutex;
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    bool collisionPending = false;
    int acceptedRapidMove = -1;
    int acceptedClampMove = -1;
    bool pendingCollisionIsClamp = false;
    // Written by the worker thread only; read by continueAfterCollision.
    std::atomic<int> currentMove{1};
    std::atomic<bool> frameInFlight{false};
    QElapsedTimer frameTimer;
    // How long the last frame of the layered stock took to mesh.
    double frameCostMs = 0.0;
    QElapsedTimer positionTimer;
    QElapsedTimer progressTimer;
    // The cutter position and the progress reach the GUI thread coalesced:
    // at most one of each waits there and carries the latest values when it
    // is delivered, so a slow view never falls behind a fast run.
    void postPosition(const gp_Pnt& p);
    void postProgress(int done, int total);
    QMutex latestMutex;
    gp_Pnt latestPosition;
    int latestDone = 0;
    int latestTotal = 0;
    std::atomic<bool> positionPosted{false};
    std::atomic<bool> progressPosted{false};

    // State of the run in progress, worker thread only.
    bool runContourMode = true;
    std::unique_ptr<ContourStockEngine> contourStock;
    std::vector<CutterProfile> profiles;
    std::vector<QByteArray> keys;
    std::vector<Bnd_Box> checkBoxes;
    std::vector<std::pair<gp_Pnt, gp_Pnt>> batch;
    std::size_t batchOperation = 0;
    bool dirty = false;
    gp_Pnt lastPosition;
    int completed = 0;
    int visibleTotal = 0;
    bool preparationCancelled = false;
    bool budgetExceeded = false;
};

// The process-wide cache of input stocks, for tests.
struct StockCheckpointStats {
    int entries = 0;
    std::size_t bytes = 0;
};
void clearStockCheckpoints();
StockCheckpointStats stockCheckpointStats();

} // namespace cam

Q_DECLARE_METATYPE(TopoDS_Shape)
Q_DECLARE_METATYPE(std::shared_ptr<cam::Tool>)
