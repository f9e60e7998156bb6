/*
 * Plays the toolpaths of one or more operations move by move, with a timer, step buttons and a
 * slider. The position is a pair: m_currentMove, the move under way, and m_moveFraction, how much
 * of it is done from 0 to 1. Move k runs from point k - 1 to point k, so moves count from 1 and at
 * least two points are needed. Ticks, steps and stop change the pair and then call updateUI(); the
 * slider sets the pair itself. Both ways emit toolPositionChanged for whoever draws the cutter,
 * and backplotStopped tells them to end.
 */
#include "canvas/backplotdialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "canvas/backplotmoves.h"

namespace cam {
namespace {

const char* const kPlayerStyle =
    "QDialog { background-color: #0f172a; color: #f8fafc; border: 1px solid #334155; border-radius: 8px; }"
    "QLabel { color: #cbd5e1; font-size: 11px; }"
    "QPushButton { background-color: #1e293b; color: #f8fafc; border: 1px solid #475569; border-radius: 4px;"
    " padding: 4px 10px; min-height: 24px; font-weight: bold; }"
    "QPushButton:hover { background-color: #334155; border-color: #38bdf8; }"
    "QPushButton:checked { background-color: #0284c7; border-color: #38bdf8; }"
    "QSlider::groove:horizontal { height: 6px; background: #334155; border-radius: 3px; }"
    "QSlider::sub-page:horizontal { background: #38bdf8; border-radius: 3px; }"
    "QSlider::handle:horizontal { background: #f8fafc; border: 1px solid #0284c7; width: 14px; margin-top: -4px;"
    " margin-bottom: -4px; border-radius: 7px; }";

QLabel* valueLabel(const char* name)
{
    auto* label = new QLabel(QStringLiteral("0.000"));
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

BackplotDialog::BackplotDialog(std::vector<std::shared_ptr<Operation>> operations, QWidget* parent)
    : QDialog(parent, Qt::Window)
{
    setMinimumWidth(320);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kPlayerStyle));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("backplotHeader"));
    m_header->setStyleSheet(
        QStringLiteral("color: #38bdf8; font-weight: bold; font-size: 11px; padding-bottom: 2px;"));
    layout->addWidget(m_header);

    auto* grid = new QGridLayout;
    m_xLabel = valueLabel("backplotX");
    m_yLabel = valueLabel("backplotY");
    m_zLabel = valueLabel("backplotZ");
    m_modeLabel = new QLabel(QStringLiteral("RAPID"));
    m_modeLabel->setObjectName(QStringLiteral("backplotMode"));
    grid->addWidget(new QLabel(tr("X:")), 0, 0);
    grid->addWidget(m_xLabel, 0, 1);
    grid->addWidget(new QLabel(tr("Y:")), 0, 2);
    grid->addWidget(m_yLabel, 0, 3);
    grid->addWidget(new QLabel(tr("Z:")), 1, 0);
    grid->addWidget(m_zLabel, 1, 1);
    grid->addWidget(new QLabel(tr("Mode:")), 1, 2);
    grid->addWidget(m_modeLabel, 1, 3);
    layout->addLayout(grid);

    m_positionSlider = new QSlider(Qt::Horizontal);
    m_positionSlider->setObjectName(QStringLiteral("positionSlider"));
    layout->addWidget(m_positionSlider);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](QStyle::StandardPixmap icon, const char* name) {
        auto* b = new QPushButton(style()->standardIcon(icon), QString());
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* back = button(QStyle::SP_MediaSkipBackward, "stepBackward");
    m_playButton = button(QStyle::SP_MediaPlay, "playPause");
    QPushButton* stop = button(QStyle::SP_MediaStop, "stop");
    QPushButton* forward = button(QStyle::SP_MediaSkipForward, "stepForward");
    m_quickVerifyButton = new QPushButton(QStringLiteral("🔆"));
    m_quickVerifyButton->setObjectName(QStringLiteral("quickVerify"));
    m_quickVerifyButton->setCheckable(true);
    m_quickVerifyButton->setToolTip(tr("Toggle Quick Verify (Orange Trail)"));
    buttons->addWidget(m_quickVerifyButton);
    buttons->addStretch();
    buttons->addSpacing(20);
    buttons->addWidget(new QLabel(tr("Simulation Speed:")));
    buttons->addWidget(new QLabel(tr("Slow")));
    m_speedSlider = new QSlider(Qt::Horizontal);
    m_speedSlider->setObjectName(QStringLiteral("speedSlider"));
    m_speedSlider->setRange(0, 100);
    // Set before the signal is connected below, so onSpeedChanged() does not run for it and
    // m_speedFactor keeps its initial value. In that method's formula 50 gives a factor of 1.
    m_speedSlider->setValue(50);
    buttons->addWidget(m_speedSlider);
    buttons->addWidget(new QLabel(tr("Fast")));
    layout->addLayout(buttons);

    // 33 ms gives about 30 ticks a second. Each tick covers a set distance, so changing the
    // interval also changes the playing speed.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, &BackplotDialog::onTimerTick);
    connect(m_playButton, &QPushButton::clicked, this, &BackplotDialog::onPlayPause);
    connect(stop, &QPushButton::clicked, this, &BackplotDialog::onStop);
    connect(forward, &QPushButton::clicked, this, &BackplotDialog::onStepForward);
    connect(back, &QPushButton::clicked, this, &BackplotDialog::onStepBackward);
    connect(m_positionSlider, &QSlider::valueChanged, this, &BackplotDialog::onSliderValueChanged);
    connect(m_speedSlider, &QSlider::valueChanged, this, &BackplotDialog::onSpeedChanged);
    connect(m_quickVerifyButton, &QPushButton::toggled, this, &BackplotDialog::quickVerifyToggled);

    // Comes last because it writes to the labels, the slider and the play state's header, which
    // must all exist by now.
    loadOperations(std::move(operations));
}

BackplotDialog::~BackplotDialog() = default;

void BackplotDialog::loadOperations(std::vector<std::shared_ptr<Operation>> operations)
{
    m_operations = std::move(operations);
    m_moves = canvas::buildBackplotMoves(m_operations).moves;
    // Five points give moves 1 to 4 and a slider range of 0 to 400, a hundred steps for each move.
    // With no point or one point this is 0 and the slider cannot move.
    m_lastMoveIndex = m_moves.empty() ? 0 : int(m_moves.size()) - 1;
    m_currentMove = 1;
    m_moveFraction = 0.0;
    setWindowTitle(tr("Backplot - %1")
                       .arg(m_operations.size() == 1 && m_operations.front()
                                ? m_operations.front()->name
                                : tr("Multiple Operations (%1)").arg(m_operations.size())));
    {
        // Without the blocker, changing the range or value could call onSliderValueChanged() and
        // emit a position in the middle of loading.
        const QSignalBlocker block(m_positionSlider);
        m_positionSlider->setRange(0, std::max(0, m_lastMoveIndex * 100));
        m_positionSlider->setValue(0);
    }
    // updateLabels() returns before the coordinates when there are fewer than two points, so they
    // are reset here; otherwise a reload would leave the last readout standing.
    if (m_moves.size() < 2) {
        for (QLabel* label : {m_xLabel, m_yLabel, m_zLabel})
            label->setText(QStringLiteral("0.000"));
        m_modeLabel->setText(QStringLiteral("RAPID"));
        m_modeLabel->setStyleSheet(QString());
    }
    updateLabels();
}

// Playback stops before the moves are replaced, and the position goes back to the start of move 1.
// Loading emits no toolPositionChanged, so a caller that shows the cutter has to place it itself.
void BackplotDialog::reload(std::vector<std::shared_ptr<Operation>> operations)
{
    if (m_playing)
        pause();
    loadOperations(std::move(operations));
}

// Builds the moves again from the operations held and compares them with those being played. The
// operations are shared, so a toolpath generated anew since loading shows up as a difference.
// Coordinates are compared exactly, and a different number of moves also gives false.
bool BackplotDialog::playsCurrentToolpaths() const
{
    const std::vector<ToolpathMove> now = canvas::buildBackplotMoves(m_operations).moves;
    const auto same = [](const MovePoint& a, const MovePoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return std::equal(now.begin(), now.end(), m_moves.begin(), m_moves.end(),
                      [&same](const ToolpathMove& a, const ToolpathMove& b) {
                          return same(a.position, b.position) && a.rapid == b.rapid && a.isArc == b.isArc
                                 && a.isCW == b.isCW && same(a.center, b.center) && a.compStart == b.compStart
                                 && a.compEnd == b.compEnd && a.isPlunge == b.isPlunge && a.isHelix == b.isHelix;
                      });
}

bool BackplotDialog::quickVerifyOn() const
{
    return m_quickVerifyButton->isChecked();
}

void BackplotDialog::updateHeader()
{
    // Where the cutter is while it plays or stands part way, so a header
    // never reads "ready" over a running path.
    const bool atStart = m_currentMove <= 1 && m_moveFraction <= 0.0;
    if (m_playing)
        m_header->setText(tr("▶ Playing — move %1 of %2").arg(m_currentMove).arg(m_lastMoveIndex));
    else if (atStart || m_lastMoveIndex <= 0)
        m_header->setText(tr("⚡ Simulation Ready — %1 moves").arg(m_lastMoveIndex));
    else
        m_header->setText(tr("⏸ Paused — move %1 of %2").arg(m_currentMove).arg(m_lastMoveIndex));
}

// Leaves the position alone, so the next Play goes on from the same spot.
void BackplotDialog::pause()
{
    m_timer.stop();
    m_playing = false;
    m_playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    updateHeader();
}

void BackplotDialog::onSpeedChanged(int value)
{
    // The scale is logarithmic: 25 gives 0.1, 50 gives 1, 75 gives 10 and 100 gives 100. The
    // formula would give 0.01 at 0, but that end is set to zero, so the cutter stands still while
    // playback stays on.
    m_speedFactor = value == 0 ? 0.0 : std::pow(10.0, (value - 50) / 25.0);
}

void BackplotDialog::onTimerTick()
{
    const int count = int(m_moves.size());
    // Also catches a list of one point, where m_currentMove is 1 and there is no move to play.
    if (count == 0 || m_currentMove >= count) {
        onStop();
        return;
    }
    double budget = 2.0 * m_speedFactor;
    // Decided once a tick, by the move the tick starts on; what is left of the budget carries over
    // into the moves that follow.
    if (m_moves[std::size_t(m_currentMove)].rapid)
        budget *= 3.0;
    // Spends the tick's distance over as many moves as it covers. With a budget of 2 at the start
    // of a feed move 1.5 long, followed by one 4 long, the first takes 1.5 and the second ends the
    // tick at 0.5 / 4 = 0.125.
    while (budget > 0.0 && m_currentMove < count) {
        const MovePoint& from = m_moves[std::size_t(m_currentMove - 1)].position;
        const double length = from.distanceTo3D(m_moves[std::size_t(m_currentMove)].position);
        // A move without length counts as done, so it costs nothing and the loop steps past it in
        // the same tick.
        if (length <= 1e-6)
            m_moveFraction = 1.0;
        const double rest = (1.0 - m_moveFraction) * length;
        if (rest <= budget) {
            budget -= rest;
            m_moveFraction = 0.0;
            ++m_currentMove;
        } else {
            m_moveFraction = length <= 1e-6 ? 1.0 : m_moveFraction + budget / length;
            budget = 0.0;
        }
    }
    // The loop has stepped past the last move. The position is set back to that move's end, so the
    // index stays valid and onPlayPause() can tell that the path has been played through.
    if (m_currentMove >= count) {
        m_currentMove = count - 1;
        m_moveFraction = 1.0;
        updateUI();
        pause();
        return;
    }
    updateUI();
}

void BackplotDialog::updateUI()
{
    {
        // The slider holds whole hundredths only. If its signal came back through
        // onSliderValueChanged(), the fraction would be cut to them, and at slow speed a step
        // below 0.01 would be lost on every tick.
        const QSignalBlocker block(m_positionSlider);
        // Move 3 at a quarter of its length gives 2 * 100 + 25 = 225.
        m_positionSlider->setValue((m_currentMove - 1) * 100 + int(m_moveFraction * 100.0));
    }
    updateLabels();
    emit toolPositionChanged(m_currentMove, m_moveFraction);
}

void BackplotDialog::updateLabels()
{
    // The header comes before the range check, so it is also updated when there are no moves.
    updateHeader();
    if (m_moves.empty() || m_currentMove < 1 || m_currentMove >= int(m_moves.size()))
        return;
    const ToolpathMove& move = m_moves[std::size_t(m_currentMove)];
    // Along the arc as the canvas draws the cutter, so the readout matches it.
    const MovePoint at =
        canvas::pointAlongMove(m_moves[std::size_t(m_currentMove - 1)].position, move, m_moveFraction);
    m_xLabel->setText(QString::number(at.x, 'f', 3));
    m_yLabel->setText(QString::number(at.y, 'f', 3));
    m_zLabel->setText(QString::number(at.z, 'f', 3));
    // Light tints of red and blue: the pure colours do not read on the dark
    // panel.
    if (move.rapid) {
        m_modeLabel->setText(QStringLiteral("RAPID (G0)"));
        m_modeLabel->setStyleSheet(QStringLiteral("color: #f87171;"));
    } else {
        m_modeLabel->setText(QStringLiteral("FEED (G1)"));
        m_modeLabel->setStyleSheet(QStringLiteral("color: #60a5fa;"));
    }
}

void BackplotDialog::onPlayPause()
{
    if (m_playing) {
        pause();
        return;
    }
    const int count = int(m_moves.size());
    if (count < 2)
        return;
    // Play at the very end starts over from move 1; anywhere else it resumes. Slider and cutter
    // follow at the first tick, as only the header is updated here.
    if (m_currentMove >= count - 1 && m_moveFraction >= 1.0) {
        m_currentMove = 1;
        m_moveFraction = 0.0;
    }
    m_timer.start();
    m_playing = true;
    m_playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    updateHeader();
}

// Goes back to the start of move 1 and emits that position even when there are no moves, so a
// listener must check the index before using it.
void BackplotDialog::onStop()
{
    pause();
    m_currentMove = 1;
    m_moveFraction = 0.0;
    updateUI();
}

void BackplotDialog::onStepForward()
{
    if (m_playing)
        pause();
    // Goes to the start of the next move, which is the end point of the current one. On the last
    // move nothing changes.
    if (m_currentMove < int(m_moves.size()) - 1) {
        ++m_currentMove;
        m_moveFraction = 0.0;
        updateUI();
    }
}

void BackplotDialog::onStepBackward()
{
    if (m_playing)
        pause();
    // Goes to the start of the move before, also from part way: move 3 at 0.5 becomes move 2 at
    // 0.0.
    if (m_currentMove > 1) {
        --m_currentMove;
        m_moveFraction = 0.0;
        updateUI();
    }
}

void BackplotDialog::onSliderValueChanged(int value)
{
    if (m_moves.empty() || m_lastMoveIndex <= 0)
        return;
    // The reverse of the sum in updateUI(): 225 gives move 3 at 0.25. With four moves the top
    // value 400 would give move 5, so it is taken as the end of move 4. Playback is not paused, so
    // a running timer goes on from the chosen spot.
    const int k = value / 100 + 1;
    if (k > m_lastMoveIndex) {
        m_currentMove = m_lastMoveIndex;
        m_moveFraction = 1.0;
    } else {
        m_currentMove = k;
        m_moveFraction = (value % 100) / 100.0;
    }
    updateLabels();
    emit toolPositionChanged(m_currentMove, m_moveFraction);
}

void BackplotDialog::endDisplay()
{
    // The timer stops before the signal goes out, so no tick can emit another position after
    // backplotStopped.
    if (m_playing)
        pause();
    emit backplotStopped();
}

// Accepting and rejecting the dialog both pass through here, so the display ends whichever way it
// is closed.
void BackplotDialog::done(int result)
{
    endDisplay();
    QDialog::done(result);
}

void BackplotDialog::closeEvent(QCloseEvent* event)
{
    // A shown dialog closes through done(); a hidden one ends here.
    if (!isVisible())
        endDisplay();
    // For a shown dialog this rejects it and so reaches done(); ending the display above in that
    // case too would emit backplotStopped twice.
    QDialog::closeEvent(event);
}

} // namespace cam
