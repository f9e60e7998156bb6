/*
 * Drives the wireframe chaining dialog through its buttons and setters and checks what it reports
 * by signal, by getter and by label. A QSignalSpy is attached after the setup steps whose signals
 * must not count, then clicks or setter calls follow and the recorded emissions are compared.
 * Chaining method and pocket target are two separate choices, each with its own change signal.
 * Visibility checks need the dialog shown first, because a child widget of a hidden window counts
 * as invisible whatever its own state.
 */
#include "cam/dialogs/wireframechainingdialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using cam::ChainingMode;
using cam::WireframeChainingDialog;

// Takes the first argument of the given emission out of its QVariant. The plain integer can be
// compared with the case tables and prints readably when a check fails.
int modeArgument(const QSignalSpy& spy, int call)
{
    return static_cast<int>(spy.at(call).at(0).value<ChainingMode>());
}

TEST(WireframeChainingDialog, StartsAsAFloatingChainPicker)
{
    QWidget parent;
    WireframeChainingDialog dialog(&parent);
    EXPECT_EQ(dialog.windowTitle(), "Wireframe Chaining");
    // The mask strips the hint bits and leaves the window type, so the comparison holds although
    // the stay-on-top hint is set too.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_TRUE(dialog.modeButton(ChainingMode::Chain)->isChecked());
    EXPECT_EQ(dialog.currentMode(), ChainingMode::Chain);
    EXPECT_FALSE(dialog.isReverseDirection());
    EXPECT_FALSE(dialog.isIslandsMode());
    dialog.show();
    // Asked after show(), because before it the answer would be false even for a group that is
    // meant to appear.
    EXPECT_FALSE(dialog.pocketGroup()->isVisible());
    EXPECT_EQ(dialog.modeButton(ChainingMode::Window)->toolTip(),
              "Contour / Engraving: drag to add enclosed curves as separate chains; Ctrl + drag removes curves.");
}

// setMode has to act like one click: a single modeChanged, the matching button checked and
// currentMode in step with both.
TEST(WireframeChainingDialog, SetModeClicksTheButtonOnce)
{
    struct Case {
        int requested;
        int expected;
        const char* button;
    };
    // The value 7 matches no method and must fall back to Chain, so it is expected to report 0.
    const Case cases[] = {
        {2, 2, "Window"}, {1, 1, "Partial"}, {3, 3, "Point"}, {0, 0, "Chain"}, {7, 0, "Chain"},
    };
    for (const Case& c : cases) {
        WireframeChainingDialog dialog(nullptr);
        if (c.expected == 0) // leave Chain first so that the click shows
            dialog.setMode(ChainingMode::Point);
        // Attached after the move to Point, which would otherwise be counted as a first emission.
        QSignalSpy changed(&dialog, &WireframeChainingDialog::modeChanged);
        dialog.setMode(static_cast<ChainingMode>(c.requested));
        ASSERT_EQ(changed.count(), 1) << c.requested;
        EXPECT_EQ(modeArgument(changed, 0), c.expected) << c.requested;
        EXPECT_EQ(static_cast<int>(dialog.currentMode()), c.expected) << c.requested;
        const QPushButton* checked = dialog.modeButton(static_cast<ChainingMode>(c.expected));
        EXPECT_TRUE(checked->isChecked()) << c.requested;
        EXPECT_EQ(checked->text(), c.button);
    }
}

// One dialog lives through the whole test, so the spy counts add up. A later count that is still 1
// shows that the step in between sent nothing.
TEST(WireframeChainingDialog, UserClicksReportTheMethodAndTheButtons)
{
    WireframeChainingDialog dialog(nullptr);
    dialog.show();
    QSignalSpy changed(&dialog, &WireframeChainingDialog::modeChanged);
    QSignalSpy reverse(&dialog, &WireframeChainingDialog::reverseDirectionClicked);
    QSignalSpy confirmed(&dialog, &WireframeChainingDialog::selectionConfirmed);
    QSignalSpy canceled(&dialog, &WireframeChainingDialog::selectionCanceled);

    QTest::mouseClick(dialog.modeButton(ChainingMode::Partial), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(modeArgument(changed, 0), 1);
    EXPECT_FALSE(dialog.modeButton(ChainingMode::Chain)->isChecked());
    QTest::mouseClick(dialog.reverseButton(), Qt::LeftButton);
    EXPECT_EQ(reverse.count(), 1);
    // Reversing is a step within the picking, so the dialog stays open; OK and Cancel further down
    // each hide it.
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_FALSE(dialog.isVisible());

    // Escape only hides: the tool keeps its picking state.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(canceled.count(), 1);
    // The method survives hiding.
    dialog.show();
    EXPECT_EQ(dialog.currentMode(), ChainingMode::Partial);
}

// Entering pocket mode resets the target to the boundary and announces it once. The colours carry
// the state: red for a missing boundary, green for a selected one, grey for no islands and blue
// from one island on.
TEST(WireframeChainingDialog, PocketBlockStartsOnTheBoundary)
{
    WireframeChainingDialog dialog(nullptr);
    dialog.show();
    QSignalSpy target(&dialog, &WireframeChainingDialog::targetModeChanged);
    dialog.setPocketingMode(true);
    EXPECT_TRUE(dialog.pocketGroup()->isVisible());
    EXPECT_EQ(dialog.pocketGroup()->title(), "Pocket Geometry");
    EXPECT_TRUE(dialog.boundaryButton()->isChecked());
    EXPECT_FALSE(dialog.islandsButton()->isChecked());
    EXPECT_EQ(dialog.boundaryStatusLabel()->text(), "Boundary: None");
    EXPECT_EQ(dialog.boundaryStatusLabel()->styleSheet(), "color: #ef4444; font-weight: bold;");
    EXPECT_EQ(dialog.islandCountLabel()->text(), "Islands: 0");
    EXPECT_EQ(dialog.islandCountLabel()->styleSheet(), "color: #94a3b8; font-weight: bold;");
    EXPECT_EQ(dialog.instructionLabel()->text(), "Select the Outer Boundary of the pocket.");
    ASSERT_EQ(target.count(), 1);
    // The argument is true for islands and false for the boundary.
    EXPECT_FALSE(target.at(0).at(0).toBool());

    dialog.setBoundarySelected(true);
    EXPECT_EQ(dialog.boundaryStatusLabel()->text(), "Boundary: Selected");
    EXPECT_EQ(dialog.boundaryStatusLabel()->styleSheet(), "color: #22c55e; font-weight: bold;");
    // An explicit zero must look like the initial state, so grey depends on the count and not on
    // whether the setter was called.
    dialog.setIslandCount(0);
    EXPECT_EQ(dialog.islandCountLabel()->styleSheet(), "color: #94a3b8; font-weight: bold;");
    dialog.setIslandCount(1);
    EXPECT_EQ(dialog.islandCountLabel()->text(), "Islands: 1");
    EXPECT_EQ(dialog.islandCountLabel()->styleSheet(), "color: #38bdf8; font-weight: bold;");

    dialog.setPocketingMode(false);
    EXPECT_FALSE(dialog.pocketGroup()->isVisible());
}

TEST(WireframeChainingDialog, TargetButtonsActAsARadioPair)
{
    WireframeChainingDialog dialog(nullptr);
    // Done before the spy exists, so the announcement of the boundary made on entering pocket mode
    // is not in the counts below.
    dialog.setPocketingMode(true);
    dialog.show();
    QSignalSpy target(&dialog, &WireframeChainingDialog::targetModeChanged);
    QTest::mouseClick(dialog.islandsButton(), Qt::LeftButton);
    // A second click on the checked button must not uncheck it, as a plain toggle would. It still
    // emits, which is why two calls are expected.
    QTest::mouseClick(dialog.islandsButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.islandsButton()->isChecked());
    EXPECT_FALSE(dialog.boundaryButton()->isChecked());
    EXPECT_TRUE(dialog.isIslandsMode());
    ASSERT_EQ(target.count(), 2);
    EXPECT_TRUE(target.at(0).at(0).toBool());
    EXPECT_TRUE(target.at(1).at(0).toBool());
    EXPECT_EQ(dialog.instructionLabel()->text(), "Select Islands (internal profiles) or press OK / ENTER.");

    QTest::mouseClick(dialog.boundaryButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.boundaryButton()->isChecked());
    EXPECT_FALSE(dialog.islandsButton()->isChecked());
    ASSERT_EQ(target.count(), 3);
    EXPECT_FALSE(target.at(2).at(0).toBool());
}

} // namespace
