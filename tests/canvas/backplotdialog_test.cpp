/*
 * Drives cam::BackplotDialog through its widgets, found by object name, and checks its readouts,
 * signals and accessors. The programs come from small helpers whose moves are about a millimetre
 * long, so the expected move numbers and fractions can be worked out by hand. A position is a pair
 * of a move number counted from 1 and a fraction from 0 to 1, and the point at index 0 is only
 * where move 1 starts. Playback advances by calling the tick slot directly, so no result depends
 * on the clock. The last helpers measure text contrast in a grabbed picture of the dialog.
 */
#include "canvas/backplotdialog.h"

#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/canvas/backplotmoves.h"

namespace {

using namespace backplottest;

// A missing label yields a visible placeholder, so a renamed or removed label fails the comparison
// with a readable message instead of dereferencing null.
QString text(const cam::BackplotDialog& dialog, const char* name)
{
    const QLabel* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Needs at least one recorded signal, because last() on an empty list is invalid. Callers that are
// not certain of an emission check the spy first.
std::pair<int, double> lastPosition(const QSignalSpy& spy)
{
    const QList<QVariant>& args = spy.last();
    return {args.at(0).toInt(), args.at(1).toDouble()};
}

// Invoking by name works only while onTimerTick stays a slot or invokable method without required
// arguments; otherwise invokeMethod returns false. The dialog lives in the calling thread, so the
// call runs at once and its effects can be checked on the next line. A failed assertion here
// leaves only this helper, not the calling test.
void tick(cam::BackplotDialog& dialog)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "onTimerTick"));
}

TEST(BackplotDialog, TwoOperationsPlayAsOneProgramLinkedByARapid)
{
    // Indexes 0 to 10 come from A and 11 to 16 from B; the empty operation adds no moves but still
    // counts in the title. Index 0 is only the start point, so 17 entries play as 16 moves.
    // feeds() begins with a feed, so the rapid at index 11 can only be the dialog's own link
    // between the operations.
    cam::BackplotDialog dialog({operation("A", line(11)), operation("Empty", {}), operation("B", feeds(6))});
    EXPECT_EQ(dialog.windowTitle(), "Backplot - Multiple Operations (3)");
    EXPECT_EQ(text(dialog, "backplotHeader"), "⚡ Simulation Ready — 16 moves");
    ASSERT_EQ(dialog.moves().size(), 17u);
    EXPECT_TRUE(dialog.moves()[11].rapid);
    EXPECT_FALSE(dialog.moves()[12].rapid);
    auto* slider = dialog.findChild<QSlider*>("positionSlider");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 1600);
    EXPECT_EQ(text(dialog, "backplotX"), "0.000");
    EXPECT_EQ(text(dialog, "backplotZ"), "5.000"); // at the start of move 1, from the rapid's height
    EXPECT_EQ(text(dialog, "backplotMode"), "FEED (G1)");

    QSignalSpy positions(&dialog, &cam::BackplotDialog::toolPositionChanged);
    struct Case {
        int value;
        int move;
        double fraction;
    };
    // Each move spans 100 slider steps: value / 100 + 1 is the move and the remainder the
    // fraction, so 1099 is move 11 at 0.99. By that rule 1600 would be move 17, but it has to read
    // as the end of move 16. QSlider signals only a changed value and starts at 0 here, so 0 is
    // tried after other values.
    for (const Case& c : {Case{1550, 16, 0.5}, Case{1600, 16, 1.0}, Case{0, 1, 0.0}, Case{1099, 11, 0.99}}) {
        slider->setValue(c.value);
        ASSERT_FALSE(positions.isEmpty()) << c.value;
        EXPECT_EQ(lastPosition(positions).first, c.move) << c.value;
        EXPECT_DOUBLE_EQ(lastPosition(positions).second, c.fraction) << c.value;
    }
    slider->setValue(1050);
    EXPECT_EQ(text(dialog, "backplotMode"), "RAPID (G0)");
    EXPECT_EQ(text(dialog, "backplotX"), "5.000"); // halfway back from (10, 0, 0) to (0, 0, 0)

    EXPECT_EQ(cam::BackplotDialog({operation("One", line(3))}).windowTitle(), "Backplot - One");
}

TEST(BackplotDialog, TicksTravelTheirDistanceBudget)
{
    // A 1 mm and a 5 mm feed after the start point.
    cam::BackplotDialog dialog({operation("A", {feed(0, 0, 0), feed(1, 0, 0), feed(6, 0, 0)})});
    QSignalSpy positions(&dialog, &cam::BackplotDialog::toolPositionChanged);
    EXPECT_DOUBLE_EQ(dialog.speedFactor(), 1.0);
    // At speed 1 a tick on a feed covers 2 mm: 1 mm finishes move 1, and the remaining 1 mm is 0.2
    // of the 5 mm move 2.
    tick(dialog);
    ASSERT_EQ(positions.size(), 1);
    EXPECT_EQ(lastPosition(positions).first, 2);
    EXPECT_NEAR(lastPosition(positions).second, 0.2, 1e-12);

    // A tick that starts on a rapid travels three times as far, into the feeds.
    cam::BackplotDialog linked({operation("R", {feed(0, 0, 0), rapid(1, 0, 0), feed(11, 0, 0)})});
    QSignalSpy linkedPositions(&linked, &cam::BackplotDialog::toolPositionChanged);
    // The budget is fixed where the tick starts, here 6 mm on a rapid. The 1 mm rapid uses one of
    // them and the other 5 mm are half of the 10 mm feed, although that is a slower kind of move.
    tick(linked);
    EXPECT_EQ(lastPosition(linkedPositions).first, 2);
    EXPECT_NEAR(lastPosition(linkedPositions).second, 0.5, 1e-12);

    // Speed 0 keeps ticking on the spot; 100 is a hundred times as fast.
    auto* speed = dialog.findChild<QSlider*>("speedSlider");
    speed->setValue(0);
    tick(dialog);
    // The second signal shows that a tick with no distance to travel still reports its position.
    EXPECT_EQ(positions.size(), 2);
    EXPECT_NEAR(lastPosition(positions).second, 0.2, 1e-12);
    speed->setValue(100);
    EXPECT_NEAR(dialog.speedFactor(), 100.0, 1e-9);
}

TEST(BackplotDialog, PlayStopStepAndCloseFollowThePlayer)
{
    cam::BackplotDialog dialog({operation("A", line(4))});
    QSignalSpy positions(&dialog, &cam::BackplotDialog::toolPositionChanged);
    QSignalSpy stopped(&dialog, &cam::BackplotDialog::backplotStopped);
    auto* play = dialog.findChild<QPushButton*>("playPause");
    auto* slider = dialog.findChild<QSlider*>("positionSlider");

    // Play from the end starts again at the first move.
    slider->setValue(slider->maximum());
    play->click();
    EXPECT_TRUE(dialog.isPlaying());
    EXPECT_EQ(dialog.currentMove(), 1);
    EXPECT_DOUBLE_EQ(dialog.moveFraction(), 0.0);
    // Playing to the end pauses there.
    dialog.findChild<QSlider*>("speedSlider")->setValue(100);
    // At speed 100 the budget is 200 mm, while the whole program is about 7.1 mm, so a single tick
    // has to stop at the end rather than run past the last move.
    tick(dialog);
    EXPECT_FALSE(dialog.isPlaying());
    EXPECT_EQ(lastPosition(positions), std::make_pair(3, 1.0));
    EXPECT_EQ(slider->value(), 300);

    // Steps stop at the ends but still pause.
    dialog.findChild<QPushButton*>("stepForward")->click();
    EXPECT_EQ(dialog.currentMove(), 3);
    // Taken before the restart, so the equal count further down shows that neither restarting from
    // the end nor stepping back from move 1 emits a position.
    const int emitted = positions.size();
    play->click(); // from the end: back to (1, 0)
    dialog.findChild<QPushButton*>("stepBackward")->click();
    EXPECT_FALSE(dialog.isPlaying());
    EXPECT_EQ(positions.size(), emitted);
    dialog.findChild<QPushButton*>("stepForward")->click();
    EXPECT_EQ(lastPosition(positions), std::make_pair(2, 0.0));
    dialog.findChild<QPushButton*>("stop")->click();
    EXPECT_EQ(lastPosition(positions), std::make_pair(1, 0.0));

    QSignalSpy quick(&dialog, &cam::BackplotDialog::quickVerifyToggled);
    dialog.findChild<QPushButton*>("quickVerify")->click();
    ASSERT_EQ(quick.size(), 1);
    EXPECT_TRUE(quick.last().at(0).toBool());

    dialog.show();
    play->click();
    ASSERT_TRUE(dialog.isPlaying());
    dialog.close();
    EXPECT_FALSE(dialog.isPlaying());
    // This spy has been counting since before the first click, so a total of one covers the Stop
    // button, the pauses and the close together.
    EXPECT_EQ(stopped.size(), 1);
}

TEST(BackplotDialog, FewerThanTwoMovesPlayNothing)
{
    // The only move is a start point with nothing to travel to, which leaves the slider a range of
    // 0 to 0.
    cam::BackplotDialog dialog({operation("A", {feed(1, 2, 3)}), operation("B", {})});
    QSignalSpy positions(&dialog, &cam::BackplotDialog::toolPositionChanged);
    EXPECT_EQ(dialog.findChild<QSlider*>("positionSlider")->maximum(), 0);
    EXPECT_EQ(text(dialog, "backplotMode"), "RAPID");
    dialog.findChild<QPushButton*>("playPause")->click();
    EXPECT_FALSE(dialog.isPlaying());
    // QSlider clamps 50 to the maximum of 0, so the value does not change and no position may
    // follow.
    dialog.findChild<QSlider*>("positionSlider")->setValue(50);
    dialog.findChild<QPushButton*>("stepForward")->click();
    EXPECT_TRUE(positions.isEmpty());
}

// The readout follows the arc the canvas draws the cutter on, not its chord.
TEST(BackplotDialog, ReadoutFollowsArcs)
{
    cam::BackplotDialog dialog({operation("Arc", {feed(10, 0, -1), arc(20, 10, -3, 10, 10)})});
    // Halfway along move 1, a counterclockwise quarter circle of radius 10 about (10, 10) from -90
    // to 0 degrees. At -45 degrees X is 10 + 7.071 and Y is 10 - 7.071, while Z falls evenly from
    // -1 to -3. The chord's midpoint would read 15 and 5.
    dialog.findChild<QSlider*>("positionSlider")->setValue(50);
    EXPECT_EQ(text(dialog, "backplotX"), "17.071");
    EXPECT_EQ(text(dialog, "backplotY"), "2.929");
    EXPECT_EQ(text(dialog, "backplotZ"), "-2.000");
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

// The order of the two colours does not matter, since the lighter one always goes on top. The
// result runs from 1 for equal colours to 21 for black against white, and the added 0.05 keeps
// black from dividing by zero.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In a grab of the whole dialog, the label's text against the panel behind
// it: the background is the commonest colour of the label's rectangle, the
// text its pixel of strongest contrast (the core of a glyph stroke).
double paintedContrast(const QImage& image, const QLabel& label)
{
    const double ratio = image.devicePixelRatio();
    // The label is placed in logical coordinates of its window, but the grab holds device pixels,
    // hence the scaling: at a ratio of 2 a label at (10, 20) starts at pixel (20, 40). The image
    // must therefore be a grab of that same window.
    const QRect logical(label.mapTo(label.window(), QPoint(0, 0)), label.size());
    const QRect area = QRect((QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize()) &
                       image.rect();
    // Alpha is forced to opaque in the keys, so pixels that differ only in alpha count as one
    // colour. QMap iterates in key order, which makes a tie for the commonest colour resolve the
    // same way on each run.
    QMap<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // 1.0 is the ratio of a colour with itself, so a label that painted no text, or lies outside
    // the image, returns 1.0 and fails the threshold.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(it.key(), background));
    return best;
}

// Every readout of the player reads on its dark panel, by WCAG's 4.5:1 for
// normal text, in each mode the Mode value shows.
TEST(BackplotDialog, EveryReadoutReadsOnThePanel)
{
    cam::BackplotDialog dialog({operation("A", line(11)), operation("B", feeds(6))});
    dialog.resize(520, dialog.sizeHint().height());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* slider = dialog.findChild<QSlider*>("positionSlider");
    // 1050 is halfway through move 11, the link between the operations, and 150 halfway through
    // move 2, a feed. The grab is repeated for each because the mode label changes with them.
    for (const auto& [value, mode] : {std::pair{1050, "RAPID (G0)"}, std::pair{150, "FEED (G1)"}}) {
        slider->setValue(value);
        ASSERT_EQ(text(dialog, "backplotMode"), mode);
        const QImage image = dialog.grab().toImage();
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // The exact count keeps the loop from passing with no labels found, and makes a label
        // added to the dialog show up here.
        ASSERT_EQ(labels.size(), 12);
        for (const QLabel* label : labels) {
            ASSERT_TRUE(label->isVisible());
            ASSERT_FALSE(label->text().isEmpty());
            EXPECT_GE(paintedContrast(image, *label), 4.5) << label->text().toStdString() << " in " << mode;
        }
    }
}

TEST(BackplotDialog, HeaderSaysWhetherItPlaysAndWhere)
{
    cam::BackplotDialog dialog({operation("A", line(40))});
    const auto header = [&dialog] { return text(dialog, "backplotHeader"); };
    EXPECT_EQ(header(), "⚡ Simulation Ready — 39 moves");
    dialog.findChild<QPushButton*>("playPause")->click();
    ASSERT_TRUE(dialog.isPlaying());
    EXPECT_EQ(header(), "▶ Playing — move 1 of 39");
    // Four ticks of 2 mm cover 8 mm, more than the roughly 5.1 mm of move 1 from (0, 0, 5) to (1,
    // 0, 0), so the move number must have advanced.
    for (int i = 0; i < 4; ++i)
        tick(dialog);
    EXPECT_EQ(header(), QString("▶ Playing — move %1 of 39").arg(dialog.currentMove()));
    EXPECT_GT(dialog.currentMove(), 1);
    dialog.findChild<QPushButton*>("playPause")->click();
    EXPECT_EQ(header(), QString("⏸ Paused — move %1 of 39").arg(dialog.currentMove()));
    dialog.findChild<QPushButton*>("stepForward")->click();
    EXPECT_EQ(header(), QString("⏸ Paused — move %1 of 39").arg(dialog.currentMove()));
    dialog.findChild<QSlider*>("positionSlider")->setValue(3900);
    EXPECT_EQ(header(), "⏸ Paused — move 39 of 39");
    dialog.findChild<QPushButton*>("stop")->click();
    EXPECT_EQ(header(), "⚡ Simulation Ready — 39 moves");
}

TEST(BackplotDialog, ReloadPlaysTheNewMovesFromTheStart)
{
    // The test keeps its own pointer so that it can change the toolpath of the very operation the
    // dialog was given.
    const std::shared_ptr<cam::Operation> a = operation("A", line(11));
    cam::BackplotDialog dialog({a});
    EXPECT_TRUE(dialog.playsCurrentToolpaths());
    dialog.findChild<QPushButton*>("playPause")->click();
    for (int i = 0; i < 4; ++i)
        tick(dialog);
    ASSERT_GT(dialog.currentMove(), 1);

    // The operation regenerated in place: shorter, then one move moved.
    a->toolpath = line(6, 2.0);
    EXPECT_FALSE(dialog.playsCurrentToolpaths());
    dialog.reload({a});
    EXPECT_TRUE(dialog.playsCurrentToolpaths());
    EXPECT_FALSE(dialog.isPlaying());
    EXPECT_EQ(dialog.currentMove(), 1);
    EXPECT_EQ(dialog.lastMoveIndex(), 5);
    EXPECT_EQ(dialog.findChild<QSlider*>("positionSlider")->maximum(), 500);
    EXPECT_EQ(text(dialog, "backplotHeader"), "⚡ Simulation Ready — 5 moves");
    EXPECT_EQ(text(dialog, "backplotX"), "0.000");
    // The number of moves stays the same here, so the dialog has to compare the moves themselves
    // to notice the change.
    a->toolpath[3].position.y = 0.5;
    EXPECT_FALSE(dialog.playsCurrentToolpaths());

    // Another selection: its title and its moves.
    dialog.reload({operation("B", feeds(3)), operation("C", feeds(4))});
    EXPECT_EQ(dialog.windowTitle(), "Backplot - Multiple Operations (2)");
    EXPECT_EQ(dialog.moves().size(), 7u);
    EXPECT_EQ(text(dialog, "backplotHeader"), "⚡ Simulation Ready — 6 moves");
    // Down to nothing to play.
    dialog.reload({operation("Empty", {})});
    // With no moves at all the index is 0 rather than -1.
    EXPECT_EQ(dialog.lastMoveIndex(), 0);
    EXPECT_EQ(text(dialog, "backplotMode"), "RAPID");
}

} // namespace
