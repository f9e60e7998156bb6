/*
 * Builds the simulation window in code, creates the worker that computes the run, and turns button
 * and combo changes into calls on it. Worker results come back as signals, which are shown in the
 * labels and bar and passed on as the dialog's own signals. Two flags carry the state: hasStarted
 * spans a run from its first Play to its end, isPlaying is false while that run is paused. A
 * setting that affects the result stops the run, waits for the worker, changes the value and
 * starts again shortly after. The widgets must exist before the worker is wired, since wiring
 * reads its first settings from them.
 */
#include "simulation/dialog/simulatedialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include <Standard_Failure.hxx>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "simulation/simulationworker.h"
#include "ui/calculatorspinbox.h"

namespace cam {
namespace {

// Set on the dialog and inherited by its children; a widget with a style sheet of its own, such as
// collisionLabel, overrides it where both set the same property.
const char* const kDialogStyle =
    "QDialog { background-color: #0f172a; color: #f8fafc; font-family: 'Segoe UI'; }"
    "QLabel { color: #cbd5e1; font-size: 11px; }"
    "QPushButton { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155; border-radius: 4px;"
    " padding: 5px 10px; font-weight: 500; font-size: 11px; }"
    "QPushButton:hover { background-color: #2563eb; border-color: #3b82f6; }"
    "QPushButton:pressed { background-color: #1d4ed8; }"
    "QProgressBar { background-color: #1e293b; border: 1px solid #334155; border-radius: 4px;"
    " text-align: center; color: white; height: 16px; font-size: 11px; }"
    "QProgressBar::chunk { background-color: #2563eb; border-radius: 3px; }"
    "QComboBox { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155; border-radius: 4px;"
    " padding: 3px 6px; font-size: 11px; }"
    "QSlider::groove:horizontal { height: 6px; background: #334155; border-radius: 3px; }"
    "QSlider::sub-page:horizontal { background: #2563eb; border-radius: 3px; }"
    "QSlider::handle:horizontal { background: #60a5fa; width: 14px; margin-top: -4px; margin-bottom: -4px;"
    " border-radius: 7px; }";

const char* const kFinishedPartStyle =
    "QCheckBox { color: #4ade80; font-weight: bold; font-size: 11px; margin-left: 6px; }"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1.5px solid #4ade80; border-radius: 3px;"
    " background-color: #0f172a; }"
    "QCheckBox::indicator:checked { background-color: #22c55e; border: 1.5px solid #86efac; }";

// Copies the shared pointers and not the operations, so the worker and the dialog refer to the
// same Operation objects.
QList<std::shared_ptr<Operation>> toList(const SimulateDialog::OperationList& ops)
{
    return QList<std::shared_ptr<Operation>>(ops.begin(), ops.end());
}

} // namespace

// ops is moved into the member, so the body must use operations and not the emptied parameter.
// buildWindow comes before wireWorker because the latter reads the tolerance, quality and speed
// widgets.
SimulateDialog::SimulateDialog(OperationList ops, const TopoDS_Shape& blank,
                               const std::vector<TopoDS_Shape>& checkShapes, QWidget* parent)
    : QDialog(parent, Qt::Window), operations(std::move(ops)), stockShape(blank)
{
    // Registers the list with Qt's type system, so a queued connection can carry the argument of
    // simulateStarted.
    qRegisterMetaType<OperationList>();
    buildWindow();
    wireWorker(blank, checkShapes);
    // The delay returns control to the creator, who can call the set-up methods before the first
    // run begins. With this as the context object, the timer is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(150, this, &SimulateDialog::onPlayPause);
}

SimulateDialog::~SimulateDialog()
{
    // The worker is a child object, deleted by the base class after this body and after the
    // members are gone. Waiting here makes sure its run has ended by then.
    if (worker) {
        worker->stopSim();
        worker->wait();
    }
}

void SimulateDialog::buildWindow()
{
    setMinimumWidth(380);
    // One non-null operation gives its name, otherwise the count is shown: three operations read
    // "Multiple Operations (3)", and an empty list reads 0.
    setWindowTitle(tr("3D Solid Simulation - %1")
                       .arg(operations.size() == 1 && operations.front()
                                ? operations.front()->name
                                : QStringLiteral("Multiple Operations (%1)").arg(operations.size())));
    setStyleSheet(QLatin1String(kDialogStyle));

    mainLayout = new QVBoxLayout(this);
    statusLabel = new QLabel(tr("Ready to simulate."), this);
    statusLabel->setObjectName("statusLabel");
    // Messages from the worker are shown here unchanged; plain text keeps characters such as <
    // from being read as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(statusLabel);

    collisionLabel = new QLabel(this);
    collisionLabel->setObjectName("collisionLabel");
    collisionLabel->setTextFormat(Qt::PlainText);
    collisionLabel->setStyleSheet("color: white; background-color: red; font-weight: bold; padding: 5px;");
    collisionLabel->hide();
    mainLayout->addWidget(collisionLabel);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName("progressBar");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    mainLayout->addWidget(progressBar);

    wallComparisonLabel = new QLabel(tr("Wall comparison: preparing target measurement..."), this);
    wallComparisonLabel->setObjectName("wallComparisonLabel");
    wallComparisonLabel->setWordWrap(true);
    wallComparisonLabel->setToolTip(
        tr("Area of all displayed vertical stock surfaces, including original outside faces. Uses the selected "
           "comparison tolerance, not toolpath completion. Not a machining certification."));
    mainLayout->addWidget(wallComparisonLabel);

    engineCombo = new QComboBox(this);
    engineCombo->setObjectName("engineCombo");
    // The order of these two items matters: the change handler in wireWorker takes index 0 as
    // contour mode and any other index as the heightfield.
    engineCombo->addItem(tr("Profile contour stock (library cutters)"));
    engineCombo->addItem(tr("Legacy heightfield"));
    engineCombo->setCurrentIndex(0);
    engineCombo->setToolTip(tr("Library cutting profiles with polygon XY boundaries and conservative Z layers. "
                               "Tap/thread/face mills use labelled envelopes, not teeth/inserts. No holder, 5-axis "
                               "or machine verification."));
    mainLayout->addWidget(engineCombo);

    auto* envelope = new QLabel(
        tr("Cutting-envelope approximation | Tap / Thread / Face: envelope only | No holder or 5-axis verification"),
        this);
    envelope->setToolTip(tr("Catalog cutting profiles drive cutter display and layered stock removal. Threads, "
                            "inserts and flutes are not modelled. The legacy heightfield cannot represent undercuts."));
    mainLayout->addWidget(envelope);

    auto* toleranceRow = new QHBoxLayout();
    toleranceRow->addWidget(new QLabel(tr("Finish comparison tolerance:"), this));
    toleranceSpin = new ui::CalculatorDoubleSpinBox(this);
    toleranceSpin->setObjectName("toleranceSpin");
    // Decimals must be set before the range. A double spin box rounds its limits to the current
    // decimals, and with the default of two the lower limit 0.001 would become 0.
    toleranceSpin->setDecimals(3);
    toleranceSpin->setRange(0.001, 1.0);
    toleranceSpin->setSingleStep(0.001);
    toleranceSpin->setSuffix(" mm");
    toleranceSpin->setValue(0.01);
    // Without this, valueChanged would fire while a number is being typed, and each firing stops
    // and restarts the run.
    toleranceSpin->setKeyboardTracking(false);
    toleranceSpin->setToolTip(tr("Display comparison band around the CAD target (0.010 mm = 10 microns). Does not "
                                 "change depth, cutter clearance or remaining stock. Changing this restarts "
                                 "verification."));
    toleranceRow->addWidget(toleranceSpin);
    toleranceRow->addStretch();
    mainLayout->addLayout(toleranceRow);

    legendLabel = new QLabel(this);
    legendLabel->setObjectName("legendLabel");
    legendLabel->setWordWrap(true);
    mainLayout->addWidget(legendLabel);
    // Reads toleranceSpin, so it has to stay below the spin box's creation.
    updateLegend();

    auto* controls = new QHBoxLayout();
    playPauseButton = new QPushButton(this);
    playPauseButton->setObjectName("playPauseButton");
    stopButton = new QPushButton(this);
    stopButton->setObjectName("stopButton");
    stopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    setPlayIcon(false);
    continueButton = new QPushButton(QStringLiteral("Continue"), this);
    continueButton->setObjectName("continueButton");
    // Its hidden state also serves as a flag: while this button is shown, onPlayPause refuses to
    // play or pause.
    continueButton->hide();
    verifyButton = new QPushButton(tr("CIMCO Verify"), this);
    verifyButton->setObjectName("verifyButton");
    verifyButton->setToolTip(tr("Launch CIMCO Edit 2024 with Stock and G-Code for external 3D verification"));
    verifyButton->setStyleSheet("background-color: #0284c7; color: white; font-weight: bold; border: 1px solid "
                                "#38bdf8; border-radius: 4px; padding: 4px 8px; font-size: 11px;");
    finishedPartCheck = new QCheckBox(tr("Finished Part"), this);
    finishedPartCheck->setObjectName("finishedPartCheck");
    finishedPartCheck->setToolTip(
        tr("Overlay the target finished CAD part in a distinct emerald green inside the cut stock."));
    finishedPartCheck->setStyleSheet(QLatin1String(kFinishedPartStyle));
    qualityCombo = new QComboBox(this);
    qualityCombo->setObjectName("qualityCombo");
    // The number stored with each item is cast to SimulationWorker::QualityMode, so it must match
    // that enum; the visible text can change freely.
    qualityCombo->addItem(QStringLiteral("Fast (0.35mm)"), 0);
    qualityCombo->addItem(QStringLiteral("High Quality (target 0.12mm)"), 1);
    qualityCombo->addItem(QStringLiteral("Ultra (target 0.08mm)"), 2);
    qualityCombo->setCurrentIndex(1);
    qualityCombo->setToolTip(
        tr("Heightfield target XY: 0.35 / 0.12 / 0.08 mm (large blanks are capped). Profile contour stock "
           "curved-cutter Z spacing: Fast 0.050 / High 0.010 / Ultra 0.005 mm. Straight-cutter stock uses coarser "
           "layers plus exact flat cut levels. Higher quality uses more memory and calculation time. Toolpath "
           "stepover and comparison tolerance are separate settings."));
    speedCombo = new QComboBox(this);
    speedCombo->setObjectName("speedCombo");
    // Each item stores ten times its multiplier as an integer, which lets 0.1 pass through an
    // integer slider: 0.1 is stored as 1, 1.0 as 10 and 100.0 as 1000. lround avoids losing a step
    // to truncation.
    for (double m : {0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0})
        speedCombo->addItem(QString::number(m, 'g', 6) + QChar(0x00D7), static_cast<int>(std::lround(10.0 * m)));
    speedCombo->addItem(tr("Max (no delay)"), 5000);
    // Index 2 is the 1.0 entry, stored as 10, and matches the slider's initial value below. No
    // handler is connected yet, so the two have to be kept equal by hand.
    speedCombo->setCurrentIndex(2);
    speedCombo->setToolTip(tr("Requested playback multiplier. Max removes artificial waits; geometry processing and "
                              "rendering still limit throughput."));
    // Kept hidden and out of the layout, it only carries the speed from the combo box to
    // onSpeedChanged. The range has to reach 5000, the value of the last combo entry, because a
    // slider clamps what lies beyond it.
    speedSlider = new QSlider(Qt::Horizontal, this);
    speedSlider->setRange(0, 5000);
    speedSlider->setValue(10);
    speedSlider->hide();

    controls->addWidget(playPauseButton);
    controls->addWidget(stopButton);
    controls->addWidget(continueButton);
    controls->addWidget(verifyButton);
    controls->addWidget(finishedPartCheck);
    controls->addStretch();
    controls->addWidget(new QLabel(QStringLiteral("Quality:"), this));
    controls->addWidget(qualityCombo);
    controls->addWidget(new QLabel(QStringLiteral("Simulation Speed:"), this));
    controls->addWidget(speedCombo);
    mainLayout->addLayout(controls);
}

void SimulateDialog::wireWorker(const TopoDS_Shape& blank, const std::vector<TopoDS_Shape>& checkShapes)
{
    // First half of the speed path: the combo sets the slider, and the slider's valueChanged,
    // connected further down, calls onSpeedChanged.
    connect(speedCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { speedSlider->setValue(speedCombo->itemData(index).toInt()); });

    worker = new SimulationWorker(toList(operations), blank,
                                  QList<TopoDS_Shape>(checkShapes.begin(), checkShapes.end()), this);
    // Passed by hand because the spin box got its value before any connection existed.
    worker->setComparisonTolerance(toleranceSpin->value());

    // onStop returns only after the worker has ended, so the tolerance does not change in the
    // middle of a run. The new run starts even if none was active before.
    connect(toleranceSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double tolerance) {
        onStop();
        worker->setComparisonTolerance(tolerance);
        updateLegend();
        QTimer::singleShot(100, this, [this] {
            // Quick changes leave several timers pending. With changes at 0 and 50 ms, the first
            // timer starts the run at 100 ms; without this test the second would reach onPlayPause
            // at 150 ms and pause it.
            if (!hasStarted)
                onPlayPause();
        });
    });

    qRegisterMetaType<ContourStockFrame>();
    // One signal brings the stock, the tool position and the progress together, so the view shows
    // all three for the same moment.
    connect(worker, &SimulationWorker::contourFrameReady, this,
            [this](ContourStockFrame frame, double x, double y, double z, int completed, int total) {
                if (hasStarted) {
                    updateWallComparison(frame);
                    emit contourStockUpdated(frame);
                    emit toolPositionUpdated(x, y, z);
                    onWorkerProgress(completed, total);
                }
                // Stands outside the test on purpose: a late frame from a stopped run is not shown
                // but must still be acknowledged, as the worker waits for this before it sends
                // another.
                worker->setZMapReady();
            });
    // Clearing hasStarted makes the next Play begin a new run instead of resuming the failed one.
    // The worker's message replaces the status text.
    connect(worker, &SimulationWorker::simulationFailed, this, [this](const QString& message) {
        isPlaying = false;
        hasStarted = false;
        setPlayIcon(false);
        statusLabel->setText(message);
    });
    connect(worker, &SimulationWorker::contourStockUpdated, this, [this](ContourStockFrame frame) {
        updateWallComparison(frame);
        emit contourStockUpdated(frame);
        worker->setZMapReady();
    });
    connect(worker, &SimulationWorker::engineStatus, this, [this](const QString& status) {
        if (!hasStarted)
            return;
        statusLabel->setText(status);
        // Depends on the wording of the worker's status: the text must begin with exactly
        // "Heightfield", untranslated, for the wall comparison to be marked unavailable.
        if (status.startsWith(QLatin1String("Heightfield")))
            wallComparisonLabel->setText(tr("Wall comparison unavailable in heightfield mode."));
    });

    // The engine may change only while the worker is idle, hence the stop and wait before
    // setContourMode.
    connect(engineCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        onStop();
        worker->wait();
        worker->setContourMode(index == 0);
        restartSoon();
    });

    // The initial quality and speed are pushed explicitly, since both controls were set before
    // their handlers were connected. The slider's 10 gives the worker a multiplier of 1.0.
    worker->setQualityMode(static_cast<SimulationWorker::QualityMode>(qualityCombo->currentData().toInt()));
    onSpeedChanged(speedSlider->value());

    // What a stopped run sent before it stopped still arrives after the Stop:
    // its progress and status no longer show.
    connect(worker, &SimulationWorker::progressUpdated, this, [this](int moveIndex, int totalMoves) {
        if (hasStarted)
            onWorkerProgress(moveIndex, totalMoves);
    });
    // The stock's preparation may take seconds before the first move: the
    // bar shows how far it is.
    connect(worker, &SimulationWorker::preparationProgressed, this, [this](int done, int total) {
        // A total of zero must not reach setMaximum: a bar whose minimum and maximum are both 0
        // turns into a busy indicator.
        if (!hasStarted || total <= 0)
            return;
        if (done >= total) {
            // Prepared: the moves' progress takes the bar from nought, so a
            // full bar is only ever a finished run.
            progressBar->setFormat(QStringLiteral("%p%"));
            progressBar->setValue(0);
            return;
        }
        progressBar->setFormat(tr("Preparing stock %p%"));
        // The maximum goes first because a progress bar ignores a value outside its range: with
        // the maximum still at 100, a value of 300 out of 500 would be dropped.
        progressBar->setMaximum(total);
        progressBar->setValue(done);
    });
    // Signals connected straight to signals are relayed as they come, with no look at hasStarted;
    // those that need an answer or a change of state go through a slot.
    connect(worker, &SimulationWorker::stockShapeUpdated, this, &SimulateDialog::stockShapeUpdated);
    connect(worker, &SimulationWorker::zmapInitialized, this, &SimulateDialog::onWorkerZmapInitialized);
    connect(worker, &SimulationWorker::zmapUpdated, this, &SimulateDialog::onWorkerZmapUpdated);
    connect(worker, &SimulationWorker::collisionDetected, this, &SimulateDialog::onWorkerCollision);
    connect(worker, &SimulationWorker::finishedSimulation, this, &SimulateDialog::onWorkerFinished);
    connect(worker, &SimulationWorker::toolPositionUpdated, this, &SimulateDialog::toolPositionUpdated);
    connect(worker, &SimulationWorker::toolChanged, this, &SimulateDialog::toolChanged);

    connect(playPauseButton, &QPushButton::clicked, this, &SimulateDialog::onPlayPause);
    connect(stopButton, &QPushButton::clicked, this, &SimulateDialog::onStop);
    connect(continueButton, &QPushButton::clicked, this, &SimulateDialog::onContinue);
    connect(qualityCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &SimulateDialog::onQualityChanged);
    connect(speedSlider, &QSlider::valueChanged, this, &SimulateDialog::onSpeedChanged);
    connect(verifyButton, &QPushButton::clicked, this, &SimulateDialog::onVerifyInCimco);
    connect(finishedPartCheck, &QCheckBox::toggled, this, &SimulateDialog::finishedPartVisibilityChanged);
}

void SimulateDialog::setTargetShape(const TopoDS_Shape& target)
{
    // A null shape is accepted and means there is no target: updateWallComparison then explains
    // the colours without finish or overcut.
    hasTarget = !target.IsNull();
    worker->setTargetShape(target);
}

void SimulateDialog::setDocumentTools(const std::vector<std::shared_ptr<Tool>>& tools)
{
    documentTools = QList<std::shared_ptr<Tool>>(tools.begin(), tools.end());
}

void SimulateDialog::setVisibleOperations(const OperationList& ops)
{
    worker->setVisibleOperations(toList(ops));
}

// Appends a new row below the controls on each call; an earlier row is not replaced.
void SimulateDialog::setRendererInfo(const QString& info)
{
    auto* label = new QLabel(tr("OpenGL renderer: %1 | Stock calculation: CPU").arg(info), this);
    label->setObjectName("rendererLabel");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    mainLayout->addWidget(label);
}

void SimulateDialog::updateLegend()
{
    // Three decimals match the spin box, so a tolerance of 0.01 reads "0.010 mm" in both places.
    legendLabel->setText(tr("Grey = raw stock | Blue = cut surfaces with stock remaining | White = within %1 mm of "
                            "target | Red = possible gouge beyond tolerance | Slate = no target")
                             .arg(QString::number(toleranceSpin->value(), 'f', 3)));
}

void SimulateDialog::updateWallComparison(const ContourStockFrame& frame)
{
    // Tested before the frame, so the legend and the text are right even when the frame is empty.
    // The legend is rewritten here because updateLegend always describes a target.
    if (!hasTarget) {
        legendLabel->setText(
            tr("Grey = raw stock | Blue = cut surfaces | No target model: finish / overcut comparison unavailable"));
        wallComparisonLabel->setStyleSheet(QString());
        wallComparisonLabel->setText(tr("Stock removal only (no target model): grey = raw stock; blue = cut "
                                        "surfaces. Holes and pockets show removed material. Overcut comparison is "
                                        "unavailable."));
        return;
    }
    // An empty frame leaves the last verdict on show.
    if (!frame)
        return;
    // Any area above zero raises the warning; there is no further threshold here.
    if (possibleGougeArea(frame) > 0.0) {
        wallComparisonLabel->setStyleSheet(
            "QLabel { color: #ffffff; background-color: #9e1919; padding: 5px; font-weight: bold; }");
        wallComparisonLabel->setText(tr("WARNING: Possible overcut. Red areas may be cut deeper or wider than the "
                                        "target model. Check the toolpath and depth before machining."));
    } else {
        // Removes the red background that an earlier frame's warning may have left.
        wallComparisonLabel->setStyleSheet(QString());
        wallComparisonLabel->setText(tr("Comparison ready. Red marks possible overcut; teal marks material still to "
                                        "remove. This is an approximate simulation, not a machining safety "
                                        "certificate."));
    }
}

// The icon shows what the next click does, not the current state: pause is true while the
// simulation plays.
void SimulateDialog::setPlayIcon(bool pause)
{
    playPauseButton->setIcon(style()->standardIcon(pause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void SimulateDialog::restartSoon()
{
    QTimer::singleShot(100, this, &SimulateDialog::onPlayPause);
}

// One button covers three cases, tested in this order: a collision waiting for an answer, a
// playing run to pause, and otherwise a run to resume or start. Resuming skips the block that
// needs hasStarted to be false, so listeners do not get simulateStarted again.
void SimulateDialog::onPlayPause()
{
    // isHidden reports whether the button itself was hidden, while isVisible would also be false
    // whenever the whole dialog is not on screen.
    if (!continueButton->isHidden()) {
        statusLabel->setText(
            tr("Collision paused. Check the warning, then press Continue to accept this move, or Stop."));
        return;
    }
    if (isPlaying) {
        worker->pause();
        isPlaying = false;
        setPlayIcon(false);
        statusLabel->setText(tr("Paused."));
        return;
    }
    if (!hasStarted) {
        // A new run starts at its first move: the last run's 100 % must not
        // stay on show while this one prepares.
        pendingProgress = -1;
        progressBar->setValue(0);
        hasStarted = true;
        // Sent before play, so that directly connected listeners have prepared themselves before
        // the worker is told to move.
        emit simulateStarted(operations);
    }
    worker->play();
    isPlaying = true;
    setPlayIcon(true);
    statusLabel->setText(tr("Simulating..."));
}

// Blocks the window until the worker has ended, then resets the state to that of a dialog that has
// not run. It may be called with no run active, and simulateStopped is sent then too.
void SimulateDialog::onStop()
{
    worker->stopSim();
    worker->wait();
    isPlaying = false;
    // Handlers that test this flag now ignore signals still queued from the stopped run.
    hasStarted = false;
    setPlayIcon(false);
    pendingProgress = -1;
    // A stop during preparation would otherwise leave the "Preparing stock" text on the bar.
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setValue(0);
    statusLabel->setText(tr("Stopped."));
    wallComparisonLabel->setText(tr("Wall comparison: stopped."));
    collisionLabel->hide();
    // Also clears the collision state; if the button stayed up, the next onPlayPause would only
    // show its reminder.
    continueButton->hide();
    emit simulateStopped();
}

// Accepts the reported collision and resumes the same run. hasStarted stayed true throughout, so
// neither the bar nor the listeners are reset.
void SimulateDialog::onContinue()
{
    collisionLabel->hide();
    continueButton->hide();
    worker->continueAfterCollision();
    isPlaying = true;
    setPlayIcon(true);
    statusLabel->setText(tr("Simulating..."));
}

// The mode is read from the item's stored number and applied once the worker is idle; the run then
// starts over, because a new quality cannot be applied to stock already cut.
void SimulateDialog::onQualityChanged(int index)
{
    const int quality = qualityCombo->itemData(index).toInt();
    onStop();
    worker->wait();
    worker->setQualityMode(static_cast<SimulationWorker::QualityMode>(quality));
    restartSoon();
}

// Turns tenths back into a multiplier: 1 becomes 0.1, 10 becomes 1.0 and 5000 becomes 500.0.
void SimulateDialog::onSpeedChanged(int value)
{
    worker->setSpeedMultiplier(value == 0 ? 0.0 : value / 10.0);
}

// Stores the latest values and schedules at most one repaint. If 10, 20 and 30 arrive before the
// event loop gets to the timer, the bar goes straight to 30.
void SimulateDialog::onWorkerProgress(int moveIndex, int totalMoves)
{
    pendingProgress = moveIndex;
    pendingTotal = totalMoves;
    if (progressScheduled)
        return;
    progressScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared even when nothing is left to show, as after onStop; otherwise no later progress
        // would be scheduled.
        progressScheduled = false;
        flushProgress();
    });
}

void SimulateDialog::flushProgress()
{
    // -1 means that nothing is waiting. Move 0 is a real value and is shown.
    if (pendingProgress < 0)
        return;
    progressBar->setFormat(QStringLiteral("%p%"));
    // Set before the value, which the bar would ignore if it lay above the old maximum.
    progressBar->setMaximum(pendingTotal);
    progressBar->setValue(pendingProgress);
    pendingProgress = -1;
}

void SimulateDialog::onWorkerZmapInitialized(double minX, double minY, double maxX, double maxY, int width,
                                             int height, double baseZ, double stockMaxZ)
{
    emit zmapInitialized(minX, minY, maxX, maxY, width, height, baseZ, stockMaxZ);
}

// The heightfield's counterpart to the contour frames: the grid is relayed first, and only then is
// the worker released for the next one.
void SimulateDialog::onWorkerZmapUpdated(const QVector<float>& grid)
{
    emit zmapUpdated(grid);
    worker->setZMapReady();
}

// Changes only the dialog's side and does not call pause. hasStarted stays true because the run is
// not over: it goes on through onContinue or ends through onStop.
void SimulateDialog::onWorkerCollision(const QString& message)
{
    isPlaying = false;
    setPlayIcon(false);
    collisionLabel->setText(tr("WARNING: %1").arg(message));
    collisionLabel->show();
    continueButton->show();
    statusLabel->setText(tr("Simulation paused due to collision."));
}

void SimulateDialog::onWorkerFinished()
{
    // Applies the last waiting progress now. If it were left to its timer, it would pull the bar
    // back from full after the lines below.
    flushProgress();
    isPlaying = false;
    hasStarted = false;
    setPlayIcon(false);
    // Fills the bar even if the last reported move fell short of the total.
    progressBar->setValue(progressBar->maximum());
    statusLabel->setText(tr("Simulation complete. Actual remaining stock displayed."));
}

// Hands over the full operation list, not the subset given to setVisibleOperations. When run
// returns false, the status text stays as it was.
void SimulateDialog::onVerifyInCimco()
{
    try {
        if (verifier.run(this, operations, documentTools, stockShape))
            statusLabel->setText(tr("Opened in CIMCO Edit 2024."));
    } catch (const Standard_Failure&) {
        // The hand-off reports its own refusals; a geometry fault only skips it.
    } catch (const std::exception&) {
    }
}

// Asks the worker to stop but does not wait for it; the wait is in the destructor.
void SimulateDialog::endDisplay()
{
    if (worker) {
        worker->stopSim();
        emit simulateStopped();
    }
}

void SimulateDialog::done(int result)
{
    // Comes first, so listeners hear simulateStopped before QDialog sends its finished signal.
    endDisplay();
    QDialog::done(result);
}

void SimulateDialog::closeEvent(QCloseEvent* event)
{
    // A shown dialog closes through done(); a hidden one ends here.
    if (!isVisible())
        endDisplay();
    // For a visible dialog the base class calls reject, which leads to done; calling endDisplay
    // above in that case as well would send simulateStopped twice.
    QDialog::closeEvent(event);
}

} // namespace cam
