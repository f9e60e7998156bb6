/*
 * Tests the level-change dialog in two ways: alone, by working its widgets and reading its
 * getters, and through the canvas of a real main window, where accepting it edits entities and the
 * undo stack. Both fixtures share the one LevelsManager instance, which is filled before a test
 * and reset after it. A modal dialog blocks the call that opens it, so a test first queues a step
 * with whenModal and then makes that call. The step runs inside the call and has to close the
 * dialog, or the call would not return.
 */
#include "app/changelevelsdialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include "app/mainwindow.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "promptlog.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

namespace {

using Kind = ui::Prompter::Kind;

// Searches the whole widget tree below the parent and takes the first exact match, so the text
// must include any symbol in front of the words, as in "✔ OK". Returns null when nothing matches.
template <class T>
T* childWithText(QWidget& parent, const QString& text)
{
    for (T* child : parent.findChildren<T*>())
        if (child->text() == text)
            return child;
    return nullptr;
}

// Runs once the next modal dialog is up.
void whenModal(std::function<void(QDialog&)> step)
{
    // A zero timer fires only once an event loop runs, here the one the modal dialog starts. The
    // step is captured by value because it runs after whenModal has returned.
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        step(*dialog);
    });
}

// Levels 1, 2 and 4 exist and 4 is active. Level 1 is there after reset(), and 3 is left as a gap
// so that a test can aim at a level that does not exist.
class ChangeLevelsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        geom::LevelsManager* levels = geom::LevelsManager::instance();
        levels->reset();
        levels->addLevel(2, "Pockets");
        levels->addLevel(4, "Holes");
        levels->setLevelActive(4);
    }
    // The manager outlives the test, so its levels would otherwise carry over into the next one.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }
};

} // namespace

TEST_F(ChangeLevelsDialogTest, OpensOnTheStartLevelWithMoveChosen)
{
    ChangeLevelsDialog dialog(4);
    EXPECT_EQ(dialog.windowTitle(), "Change Levels");
    EXPECT_TRUE(dialog.isMoveOperation());
    EXPECT_FALSE(dialog.isUseActiveLevel());
    EXPECT_EQ(dialog.getLevelNumber(), 4);
    EXPECT_EQ(dialog.getLevelName(), "Holes");
    EXPECT_FALSE(dialog.isForceVisibilityChecked());
    // The On choice holds even while the box is unchecked, so this getter has to be read together
    // with isForceVisibilityChecked().
    EXPECT_TRUE(dialog.isForceVisibilityOn());
    auto* number = dialog.findChild<ui::CalculatorSpinBox*>();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->minimum(), 1);
    EXPECT_EQ(number->maximum(), 99999);
    QRadioButton* on = childWithText<QRadioButton>(dialog, "On");
    QRadioButton* off = childWithText<QRadioButton>(dialog, "Off");
    ASSERT_TRUE(on && off);
    EXPECT_FALSE(on->isEnabled());
    EXPECT_FALSE(off->isEnabled());

    childWithText<QCheckBox>(dialog, "Force visibility")->setChecked(true);
    EXPECT_TRUE(on->isEnabled());
    EXPECT_TRUE(off->isEnabled());
    EXPECT_TRUE(dialog.isForceVisibilityOn());

    // A start level without a level shows an empty name.
    ChangeLevelsDialog unknown(7);
    EXPECT_EQ(unknown.getLevelNumber(), 7);
    EXPECT_EQ(unknown.getLevelName(), "");
}

TEST_F(ChangeLevelsDialogTest, SelectPicksALevelAndUseActiveLevelPutsTheStartBack)
{
    ChangeLevelsDialog dialog(4);
    QPushButton* select = childWithText<QPushButton>(dialog, "Select...");
    ASSERT_NE(select, nullptr);

    QStringList rows;
    whenModal([&rows](QDialog& picker) {
        EXPECT_EQ(picker.windowTitle(), "Select Level");
        auto* list = picker.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        // Rows count from 0 over the existing levels: row 1 is level 2, "Pockets", and row 2 would
        // be level 4.
        list->setCurrentRow(1);
        picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Returns only when the picker has closed, so the queued step is done and rows is filled by
    // the next line.
    select->click();
    EXPECT_EQ(rows, (QStringList{"Level 1: Level 1", "Level 2: Pockets", "Level 4: Holes"}));
    EXPECT_EQ(dialog.getLevelNumber(), 2);
    EXPECT_EQ(dialog.getLevelName(), "Pockets");

    // Cancelled, or accepted with no row chosen: both fields stay.
    whenModal([](QDialog& picker) {
        // Row 0 is level 1, not the level 2 already held, so a Cancel that took the row would show
        // in the fields.
        picker.findChild<QListWidget*>()->setCurrentRow(0);
        picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    select->click();
    whenModal([](QDialog& picker) {
        picker.findChild<QListWidget*>()->setCurrentItem(nullptr);
        picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    select->click();
    EXPECT_EQ(dialog.getLevelNumber(), 2);
    EXPECT_EQ(dialog.getLevelName(), "Pockets");

    auto* number = dialog.findChild<ui::CalculatorSpinBox*>();
    QCheckBox* useActive = childWithText<QCheckBox>(dialog, "Use Active Level");
    ASSERT_TRUE(number && useActive);
    // The number goes from the picked 2 back to 4, which in this fixture is both the start level
    // and the active one.
    useActive->setChecked(true);
    EXPECT_TRUE(dialog.isUseActiveLevel());
    EXPECT_EQ(dialog.getLevelNumber(), 4);
    EXPECT_EQ(dialog.getLevelName(), "Holes");
    EXPECT_FALSE(number->isEnabled());
    EXPECT_FALSE(select->isEnabled());
    // A spin box has a line edit of its own as a child. That one is covered by the check on
    // number, so only the other edits are looked at.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (edit->parentWidget() != number) {
            EXPECT_FALSE(edit->isEnabled());
        }

    // Unchecking frees the fields but does not bring back the level 2 picked earlier.
    useActive->setChecked(false);
    EXPECT_EQ(dialog.getLevelNumber(), 4);
    EXPECT_EQ(dialog.getLevelName(), "Holes");
    EXPECT_TRUE(number->isEnabled());
    EXPECT_TRUE(select->isEnabled());
}

TEST_F(ChangeLevelsDialogTest, OkRefusesAnEmptyNumberAndStaysOpen)
{
    ChangeLevelsDialog dialog(4);
    // Shown with show() instead of exec(), so the test keeps control and can look at the dialog
    // while it is still open.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* number = dialog.findChild<ui::CalculatorSpinBox*>();
    QPushButton* ok = childWithText<QPushButton>(dialog, QString::fromUtf8("\u2714 OK"));
    ASSERT_TRUE(number && ok);

    // Must exist before OK is clicked, as it collects the warning that the click raises.
    PromptLog prompts;
    number->setFocus();
    number->selectAll();
    QTest::keyClick(number, Qt::Key_Backspace);
    ASSERT_EQ(number->text(), "");
    ok->click();
    ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Warning});
    EXPECT_EQ(prompts.requests[0].title, "Validation Error");
    EXPECT_EQ(prompts.requests[0].text, "Please enter a valid Level Number.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // An expression typed in the field is worked out on OK.
    QTest::keyClicks(number, "2*3");
    ok->click();
    // The one request is still the warning from the first OK; the second added none. The level
    // read below is 2*3 = 6.
    EXPECT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.getLevelNumber(), 6);
}

TEST_F(ChangeLevelsDialogTest, CancelRejectsAndHelpExplains)
{
    ChangeLevelsDialog dialog(4);
    PromptLog prompts;
    childWithText<QPushButton>(dialog, QString::fromUtf8("\u2753 Help"))->click();
    ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Information});
    EXPECT_EQ(prompts.requests[0].title, "Help");
    EXPECT_EQ(prompts.requests[0].text,
              "Change Levels:\n\n- Move or Copy selected geometry to another level.\n- Check 'Use Active Level' to "
              "send them to the current active level.\n- Force visibility to make sure the target level is shown or "
              "hidden.");

    whenModal([](QDialog& d) { childWithText<QPushButton>(d, QString::fromUtf8("\u2716 Cancel"))->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

namespace {

// Three horizontal lines at y 0, 10 and 20 lie on levels 1, 2 and 1, the first two selected. The
// selection thus spans two levels, and the third line shows that an unselected neighbour on level
// 1 is left alone.
class ChangeLevelThroughCanvasTest : public ChangeLevelsDialogTest {
protected:
    void SetUp() override
    {
        ChangeLevelsDialogTest::SetUp();
        registerSketchTools();
        window = std::make_unique<MainWindow>();
        canvas = window->canvas();
        const double ys[] = {0.0, 10.0, 20.0};
        const int levels[] = {1, 2, 1};
        const bool selected[] = {true, true, false};
        for (int i = 0; i < 3; ++i) {
            geom::Line line(geom::Point(0.0, ys[i], 0.0), geom::Point(50.0, ys[i], 0.0));
            line.level = levels[i];
            line.selected = selected[i];
            canvas->getEntities().push_back(line);
        }
        // The lines went straight into the entity list, so the counts per level are refreshed by
        // hand.
        canvas->updateLevelCounts();
    }
    int undoCount() const { return canvas->getDocument()->getUndoStack()->count(); }

    // Owns the canvas that the pointer below refers to, so the pointer is good only while the
    // window lives.
    std::unique_ptr<MainWindow> window;
    CanvasWidget* canvas = nullptr;
};

// Both at() and std::get throw, on an index past the end or on another kind of entity, so a wrong
// list fails the test instead of being misread.
const geom::Line& lineAt(CanvasWidget* canvas, std::size_t i)
{
    return std::get<geom::Line>(canvas->getEntities().at(i));
}

} // namespace

TEST_F(ChangeLevelThroughCanvasTest, CopyAppendsUnselectedCopiesOnTheTargetLevel)
{
    const int before = undoCount();
    int startShown = 0;
    whenModal([&startShown](QDialog& d) {
        auto* dialog = qobject_cast<ChangeLevelsDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        startShown = dialog->getLevelNumber();
        childWithText<QRadioButton>(d, "Copy")->setChecked(true);
        d.findChild<ui::CalculatorSpinBox*>()->setValue(3);
        childWithText<QPushButton>(d, QString::fromUtf8("\u2714 OK"))->click();
    });
    canvas->changeSelectionLevel();

    EXPECT_EQ(startShown, 4);  // the active level
    ASSERT_EQ(canvas->getEntities().size(), 5u);
    // The originals come first with their levels unchanged, then the copies in the order of their
    // sources: y 0 and y 10, both on level 3.
    const int levels[] = {1, 2, 1, 3, 3};
    const double ys[] = {0.0, 10.0, 20.0, 0.0, 10.0};
    for (std::size_t i = 0; i < 5; ++i) {
        const geom::Line& line = lineAt(canvas, i);
        EXPECT_EQ(line.level, levels[i]) << i;
        EXPECT_FALSE(line.selected) << i;
        EXPECT_EQ(line.start.y, ys[i]) << i;
    }
    // Level 3 does not exist and is not created; one undo step.
    EXPECT_EQ(geom::LevelsManager::instance()->getLevels().size(), 3u);
    EXPECT_EQ(undoCount(), before + 1);
}

TEST_F(ChangeLevelThroughCanvasTest, MoveSendsTheSelectionAndCancelChangesNothing)
{
    const int before = undoCount();
    whenModal([](QDialog& d) { childWithText<QPushButton>(d, QString::fromUtf8("\u2716 Cancel"))->click(); });
    canvas->changeSelectionLevel();
    EXPECT_EQ(undoCount(), before);
    EXPECT_TRUE(lineAt(canvas, 0).selected);
    EXPECT_EQ(lineAt(canvas, 1).level, 2);

    whenModal([](QDialog& d) {
        d.findChild<ui::CalculatorSpinBox*>()->setValue(2);
        childWithText<QPushButton>(d, QString::fromUtf8("\u2714 OK"))->click();
    });
    canvas->changeSelectionLevel();
    ASSERT_EQ(canvas->getEntities().size(), 3u);
    EXPECT_EQ(lineAt(canvas, 0).level, 2);
    EXPECT_EQ(lineAt(canvas, 1).level, 2);
    EXPECT_EQ(lineAt(canvas, 2).level, 1);
    EXPECT_FALSE(lineAt(canvas, 0).selected);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(2), 2);
}
