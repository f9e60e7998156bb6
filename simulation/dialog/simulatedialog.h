#pragma once

#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QVector>

#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "simulation/contourstockmesh.h"
#include "simulation/dialog/verifierhandoff.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace ui {
class CalculatorDoubleSpinBox;
}

namespace cam {

class Operation;
class SimulationWorker;
class Tool;

// Watches and steers one material-removal simulation: owns the worker, sets
// it up from its controls, plays, pauses, continues and stops it, and relays
// its frames, positions and tool changes to the 3D view as its own signals.
// Stock frames are hand-shaken: the worker is told it may send the next one
// only after the relay (a direct call) has returned.
class SimulateDialog : public QDialog {
    Q_OBJECT
public:
    using OperationList = std::vector<std::shared_ptr<Operation>>;

    SimulateDialog(OperationList operations, const TopoDS_Shape& stockShape,
                   const std::vector<TopoDS_Shape>& checkShapes, QWidget* parent = nullptr);
    ~SimulateDialog() override;

    // Set-up, before the first run starts.
    void setTargetShape(const TopoDS_Shape& target);
    void setDocumentTools(const std::vector<std::shared_ptr<Tool>>& tools);
    void setVisibleOperations(const OperationList& ops);
    void setRendererInfo(const QString& info);

    const OperationList& simulationList() const { return operations; }
    bool playing() const { return isPlaying; }
    bool started() const { return hasStarted; }

signals:
    void simulateStarted(cam::SimulateDialog::OperationList operations);
    void simulateStopped();
    void stockShapeUpdated(const TopoDS_Shape& shape);
    void contourStockUpdated(cam::ContourStockFrame frame);
    void zmapInitialized(double minX, double minY, double maxX, double maxY, int width, int height, double baseZ,
                         double stockMaxZ);
    void zmapUpdated(const QVector<float>& grid);
    void toolPositionUpdated(double x, double y, double z);
    void toolChanged(std::shared_ptr<cam::Tool> newTool);
    void finishedPartVisibilityChanged(bool visible);

public slots:
    void onPlayPause();
    void onStop();
    void onContinue();
    void onQualityChanged(int index);
    void onSpeedChanged(int value);
    void onWorkerProgress(int moveIndex, int totalMoves);
    void onWorkerZmapInitialized(double minX, double minY, double maxX, double maxY, int width, int height,
                                 double baseZ, double stockMaxZ);
    void onWorkerZmapUpdated(const QVector<float>& grid);
    void onWorkerCollision(const QString& message);
    void onWorkerFinished();
    void onVerifyInCimco();

public slots:
    // Every way out (Escape, the close button, accept) stops the run and
    // gives the canvas back.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void endDisplay();
    void buildWindow();
    void wireWorker(const TopoDS_Shape& stockShape, const std::vector<TopoDS_Shape>& checkShapes);
    void updateLegend();
    void updateWallComparison(const ContourStockFrame& frame);
    void setPlayIcon(bool pause);
    void restartSoon();
    // Progress arrives every few moves; the bar takes the last value of each
    // event-loop turn so a busy run cannot flood the window with repaints.
    void flushProgress();

    OperationList operations;
    QList<std::shared_ptr<Tool>> documentTools;
    TopoDS_Shape stockShape;
    QProgressBar* progressBar = nullptr;
    QPushButton* playPauseButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* continueButton = nullptr;
    QPushButton* verifyButton = nullptr;
    QCheckBox* finishedPartCheck = nullptr;
    QComboBox* qualityCombo = nullptr;
    QComboBox* engineCombo = nullptr;
    QComboBox* speedCombo = nullptr;
    QSlider* speedSlider = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* collisionLabel = nullptr;
    QLabel* wallComparisonLabel = nullptr;
    QLabel* legendLabel = nullptr;
    ui::CalculatorDoubleSpinBox* toleranceSpin = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    bool hasTarget = false;
    SimulationWorker* worker = nullptr;
    bool isPlaying = false;
    bool hasStarted = false;
    int pendingProgress = -1;
    int pendingTotal = 0;
    bool progressScheduled = false;
    VerifierHandoff verifier;
};

} // namespace cam

Q_DECLARE_METATYPE(cam::SimulateDialog::OperationList)
