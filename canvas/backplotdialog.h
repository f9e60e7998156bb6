#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>
#include <vector>

#include "cam/model/operation.h"
#include "cam/model/toolpath.h"

class QLabel;
class QPushButton;
class QSlider;

namespace cam {

// The small player window of a backplot: walks a position along the moves
// of its operations at an adjustable speed, with pause, stop, step and drag,
// and reports each position as (move index, fraction) for the canvas to
// draw. Position (k, t) is t of the way from the end of move k - 1 to the
// end of move k.
class BackplotDialog : public QDialog {
    Q_OBJECT
public:
    BackplotDialog(std::vector<std::shared_ptr<Operation>> operations, QWidget* parent = nullptr);
    ~BackplotDialog() override;

    const std::vector<std::shared_ptr<Operation>>& operations() const { return m_operations; }
    const std::vector<ToolpathMove>& moves() const { return m_moves; }
    int lastMoveIndex() const { return m_lastMoveIndex; }
    int currentMove() const { return m_currentMove; }
    double moveFraction() const { return m_moveFraction; }
    bool isPlaying() const { return m_playing; }
    double speedFactor() const { return m_speedFactor; }
    bool quickVerifyOn() const;

    // Plays these operations from the start, paused; the opener restarts the
    // canvas side.
    void reload(std::vector<std::shared_ptr<Operation>> operations);
    // Whether the moves played are still those of the operations' toolpaths.
    bool playsCurrentToolpaths() const;

signals:
    void toolPositionChanged(int moveIndex, double fraction);
    void quickVerifyToggled(bool enabled);
    void backplotStopped();
    // Never emitted here: the opener starts the canvas side itself.
    void backplotStarted(std::vector<std::shared_ptr<cam::Operation>> operations);

public slots:
    // Every way out (Escape, the close button, accept) gives the canvas back.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onPlayPause();
    void onStop();
    void onStepForward();
    void onStepBackward();
    void onSliderValueChanged(int value);
    void onSpeedChanged(int value);
    void onTimerTick();

private:
    void updateUI();
    void updateLabels();
    void updateHeader();
    void loadOperations(std::vector<std::shared_ptr<Operation>> operations);
    void pause();
    void endDisplay();

    std::vector<std::shared_ptr<Operation>> m_operations;
    std::vector<ToolpathMove> m_moves;
    int m_lastMoveIndex = 0;
    bool m_playing = false;
    int m_currentMove = 1;
    double m_moveFraction = 0.0;
    double m_speedFactor = 1.0;
    QTimer m_timer;

    QLabel* m_header = nullptr;
    QLabel* m_xLabel = nullptr;
    QLabel* m_yLabel = nullptr;
    QLabel* m_zLabel = nullptr;
    QLabel* m_modeLabel = nullptr;
    QSlider* m_positionSlider = nullptr;
    QSlider* m_speedSlider = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_quickVerifyButton = nullptr;
};

} // namespace cam
