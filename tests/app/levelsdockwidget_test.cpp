/*
 * Drives the levels panel as a user would, through its buttons, table cells and check boxes, and
 * checks the outcome in the level manager, the canvas entities, the undo stack and the recorded
 * prompts. A shared fixture builds a canvas and a panel around the process-wide LevelsManager,
 * which it resets on both sides of a test so that no levels leak between tests. The parameterised
 * suites derive from that fixture and feed it tables of cases. In tests that expect prompts, a
 * PromptLog must exist, with its answers queued, before the click or edit, because the panel
 * reacts inside that call.
 */
#include "app/levelsdockwidget.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUndoStack>

#include <BRepPrimAPI_MakeBox.hxx>

#include "app/mainwindow.h"
#include "app/planesdockwidget.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "promptlog.h"
#include "tools/sketch/sketchtools.h"

namespace {

using Kind = ui::Prompter::Kind;

// geom::Entity is a variant, so the generic lambda is compiled for each alternative. A new entity
// type without a `level` member therefore breaks the build here instead of failing at run time.
int levelOf(const geom::Entity& entity)
{
    return std::visit([](const auto& e) { return e.level; }, entity);
}

bool isSelected(const geom::Entity& entity)
{
    return std::visit([](const auto& e) { return e.selected; }, entity);
}

// Ids come back in the manager's own order, unsorted, so comparing with an expected list checks
// the order as well as the contents.
std::vector<int> levelIds()
{
    std::vector<int> ids;
    for (const geom::Level& level : geom::LevelsManager::instance()->getLevels())
        ids.push_back(level.id);
    return ids;
}

// Returns a pointer to the list element itself, or null when the id is absent. Look the level up
// again after a change to the list instead of keeping the pointer.
const geom::Level* findLevel(int id)
{
    for (const geom::Level& level : geom::LevelsManager::instance()->getLevels())
        if (level.id == id)
            return &level;
    return nullptr;
}

// Base fixture: a canvas, a panel on top of it, and helpers that set up levels and geometry. After
// the reset the manager holds just Level 1, visible and active, so expected id lists start with 1
// even when a test adds no levels.
class LevelsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        // The manager is a singleton that outlives the fixture, so it is cleared before the panel
        // is built and first reads it.
        geom::LevelsManager::instance()->reset();
        canvas = std::make_unique<CanvasWidget>();
        panel = std::make_unique<LevelsDockWidget>(canvas.get());
        table = panel->findChild<QTableWidget*>();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use `table`
        // without checking it. TearDown still runs.
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        // The panel was given a raw pointer to the canvas, so it has to go first. `table` belongs
        // to the panel and dangles from here on.
        panel.reset();
        canvas.reset();
        geom::LevelsManager::instance()->reset();
    }

    // Names follow the "Level N" pattern, for example id 4 becomes "Level 4". Level 1 already
    // exists after the reset, so the callers do not list it.
    void addLevels(const std::vector<int>& ids)
    {
        for (int id : ids)
            geom::LevelsManager::instance()->addLevel(id, "Level " + std::to_string(id));
    }
    // Writes straight into the canvas's entity list, which adds no undo step. Tests that look at
    // the Count column or at the deletion question call updateLevelCounts() afterwards.
    void addLine(int level, bool selected = false, double y = 0.0)
    {
        geom::Line line(geom::Point(0.0, y, 0.0), geom::Point(10.0, y, 0.0));
        line.level = level;
        line.selected = selected;
        canvas->getEntities().push_back(line);
    }
    // Solids live in a list of their own, apart from the entities. They still count towards a
    // level and move with it, which is why tests mix boxes with lines.
    void addBox(int level)
    {
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
        body.level = level;
        body.name = "Block";
        canvas->getImportedSolids().push_back(body);
    }
    // Finds a row by the number in the Level column, so tests do not depend on row order. Returns
    // -1 when no row matches; table->item() gives null for that row.
    int rowOf(int id) const
    {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 1) && table->item(row, 1)->text().toInt() == id)
                return row;
        return -1;
    }
    // Matches the full button text, emoji included. click() runs the connected slots before it
    // returns, so results can be checked on the next line. A missing button is a non-fatal
    // failure: the test carries on to its own checks.
    void click(const QString& text)
    {
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // QUndoStack::count() includes commands that have been undone, so it does not drop after an
    // undo. Tests compare it with a value taken just before the action.
    int undoCount() const { return canvas->getDocument()->getUndoStack()->count(); }

    std::unique_ptr<CanvasWidget> canvas;
    std::unique_ptr<LevelsDockWidget> panel;
    QTableWidget* table = nullptr;
};

} // namespace

TEST_F(LevelsPanelTest, TableShowsEveryLevelAndFollowsTheManager)
{
    // Gives two rows: row 0 is Level 1 and row 1 is Level 4. The checks below use these row
    // indexes directly.
    addLevels({4});
    geom::LevelsManager::instance()->setLevelVisible(4, false);
    addLine(4);
    addLine(4);
    addBox(1);
    canvas->updateLevelCounts();

    const QStringList headers{"Active", "Level", "Name", "Visible", "Count"};
    const int widths[] = {50, 45, 110, 50, 45};
    ASSERT_EQ(table->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
        if (column < 4) {
            EXPECT_EQ(table->columnWidth(column), widths[column]);
        }
    }
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(1, 1)->text(), "4");
    EXPECT_EQ(table->item(1, 2)->text(), "Level 4");
    EXPECT_EQ(table->item(1, 3)->checkState(), Qt::Unchecked);
    // Level 1 holds only the box and Level 4 the two lines, so this also shows that solids are
    // part of the count.
    EXPECT_EQ(table->item(0, 4)->text(), "1");
    EXPECT_EQ(table->item(1, 4)->text(), "2");
    // Only the name is editable; the number and count are read-only.
    EXPECT_TRUE(table->item(1, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(table->item(1, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(table->item(1, 4)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(table->item(1, 3)->flags() & Qt::ItemIsUserCheckable);

    // A change made elsewhere shows without being asked.
    geom::LevelsManager::instance()->renameLevel(4, "Holes");
    EXPECT_EQ(table->item(1, 2)->text(), "Holes");

    // A rename typed into the cell: the commit refills the table under the
    // closing editor.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    // editItem() creates the line edit as a child of the table's viewport, which is why the search
    // below starts there and not at the panel.
    table->editItem(table->item(1, 2));
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Slots");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate handles Return with a queued commit, so the name is stored only once the
    // event loop has run. Without this call the checks below would still see "Holes".
    QCoreApplication::processEvents();
    EXPECT_EQ(findLevel(4)->name, "Slots");
    EXPECT_EQ(table->item(1, 2)->text(), "Slots");
}

namespace {

// One run of the "+ Add" dialogue. `proposed` is the number offered at first, one above the
// highest id: levels 1, 2 and 5 give 6, and Level 1 alone gives 2.
struct AddCase {
    const char* name;
    std::vector<int> levels;
    int proposed;
    // Replies in the order the prompts appear. A warning needs no entry, so this list can be
    // shorter than `kinds`.
    std::vector<ui::Prompter::Answer> answers;
    std::vector<Kind> kinds;
    QString message;            // the warning's text, when one is expected
    std::vector<int> expected;  // level ids afterwards
    int addedId;                // 0: nothing added
    std::string addedName;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.name;
}

// A suite of its own, so that the TEST_F tests of the base fixture stay free of parameters.
class LevelsAddTest : public LevelsPanelTest, public ::testing::WithParamInterface<AddCase> {};

} // namespace

TEST_P(LevelsAddTest, AddsOrRefuses)
{
    const AddCase& c = GetParam();
    addLevels(c.levels);
    PromptLog prompts;
    prompts.answers = c.answers;
    click("+ Add");

    // Fatal on a mismatch, because the checks below index into the requests. An Integer prompt
    // comes first in each case, so requests[0] is the number prompt.
    ASSERT_EQ(prompts.kinds(), c.kinds);
    const ui::Prompter::Request& number = prompts.requests[0];
    EXPECT_EQ(number.title, "Add New Level");
    EXPECT_EQ(number.text, "Enter Level Number:");
    EXPECT_EQ(number.value, QString::number(c.proposed));
    EXPECT_EQ(number.minimum, 1.0);
    EXPECT_EQ(number.maximum, 100000.0);
    // The second prompt is either the name or the warning about an existing number. The suggested
    // name is built from the number typed, not the one proposed: typing 7 when 6 was offered
    // suggests "Level 7".
    if (c.kinds.size() > 1 && c.kinds[1] == Kind::Text) {
        EXPECT_EQ(prompts.requests[1].title, "Add New Level");
        EXPECT_EQ(prompts.requests[1].text, "Enter Level Name:");
        EXPECT_EQ(prompts.requests[1].value, "Level " + c.answers[0].value);
    }
    // The warning ends the dialogue, so it is the last request.
    if (!c.message.isEmpty()) {
        EXPECT_EQ(prompts.requests.back().title, "Error");
        EXPECT_EQ(prompts.requests.back().text, c.message);
    }
    EXPECT_EQ(levelIds(), c.expected);
    EXPECT_EQ(table->rowCount(), static_cast<int>(c.expected.size()));
    if (c.addedId != 0) {
        const geom::Level* added = findLevel(c.addedId);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->name, c.addedName);
        EXPECT_TRUE(added->visible);
        // Adding a level does not activate it: Level 1 stays the active one, while the new level
        // starts out visible.
        EXPECT_FALSE(added->active);
        EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 1);
        EXPECT_EQ(table->item(rowOf(c.addedId), 2)->text(), QString::fromStdString(c.addedName));
    }
}

// An empty name falls back to the pattern, so 7 becomes "Level 7", whereas " Rough " keeps its
// spaces. Cancelling either prompt adds nothing. The lambda turns the case name into the test's
// suffix, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelsAddTest,
    ::testing::Values(
        AddCase{"EmptyNameTakesThePattern", {2, 5}, 6, {PromptLog::value("7"), PromptLog::value("")},
                {Kind::Integer, Kind::Text}, {}, {1, 2, 5, 7}, 7, "Level 7"},
        AddCase{"ExistingNumberAsksNoName", {2, 5}, 6, {PromptLog::value("5")}, {Kind::Integer, Kind::Warning},
                "Level 5 already exists!", {1, 2, 5}, 0, {}},
        AddCase{"NameTakenAsTyped", {}, 2, {PromptLog::value("3"), PromptLog::value(" Rough ")},
                {Kind::Integer, Kind::Text}, {}, {1, 3}, 3, " Rough "},
        AddCase{"CancelledNumber", {}, 2, {PromptLog::cancel()}, {Kind::Integer}, {}, {1}, 0, {}},
        AddCase{"CancelledName", {3}, 4, {PromptLog::value("4"), PromptLog::cancel()}, {Kind::Integer, Kind::Text},
                {}, {1, 3}, 0, {}}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// Level 3 gets two lines and a box while one line sits on Level 2, so the test can tell moved
// objects from those that must stay. The same deletion is first declined and then confirmed.
TEST_F(LevelsPanelTest, DeletingALevelWithObjectsAsksAndMovesThemToLevelOneInOneUndoStep)
{
    addLevels({2, 3});
    geom::LevelsManager::instance()->setLevelActive(3);
    addLine(3);
    addLine(2);
    addLine(3, false, 5.0);
    addBox(3);
    canvas->updateLevelCounts();
    const int before = undoCount();

    // No keeps everything.
    {
        // The block limits this log's lifetime, so the second attempt starts with a new log and
        // its question is again requests[0].
        PromptLog prompts;
        prompts.answers = {PromptLog::button(QMessageBox::No)};
        // Delete works on the table's current row, not on the active level.
        table->setCurrentCell(rowOf(3), 1);
        click("\U0001F5D1 Delete");
        ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Question});
        EXPECT_EQ(prompts.requests[0].title, "Confirm Deletion");
        // The 3 is made up of two lines and one box, so imported solids are included in the number
        // shown to the user.
        EXPECT_EQ(prompts.requests[0].text, "Level 3 contains 3 entities. Deleting this level will relocate all its "
                                            "entities to Level 1. Proceed?");
        EXPECT_EQ(prompts.requests[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(levelIds(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(undoCount(), before);
    }

    PromptLog prompts;
    prompts.answers = {PromptLog::button(QMessageBox::Yes)};
    table->setCurrentCell(rowOf(3), 1);
    click("\U0001F5D1 Delete");
    ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Question});
    EXPECT_EQ(levelIds(), (std::vector<int>{1, 2}));
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    EXPECT_EQ(levelOf(entities[0]), 1);
    // The line on Level 2 is not part of the deletion and keeps its level.
    EXPECT_EQ(levelOf(entities[1]), 2);
    EXPECT_EQ(levelOf(entities[2]), 1);
    EXPECT_EQ(canvas->getImportedSolids()[0].level, 1);
    // The deleted level was active: level 1 takes over.
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 1);
    // Level 1 was empty before, so the count is exactly the three moved objects. No
    // updateLevelCounts() call is made here: the deletion itself has to refresh the counts.
    EXPECT_EQ(geom::LevelsManager::instance()->getEntityCount(1), 3);
    EXPECT_EQ(table->item(rowOf(1), 4)->text(), "3");
    // Both lines and the solid share a single undo step, although they come from two separate
    // lists.
    EXPECT_EQ(undoCount(), before + 1);

    // One undo puts all three back on their number.
    canvas->undo();
    EXPECT_EQ(levelOf(canvas->getEntities()[0]), 3);
    EXPECT_EQ(levelOf(canvas->getEntities()[1]), 2);
    EXPECT_EQ(levelOf(canvas->getEntities()[2]), 3);
    EXPECT_EQ(canvas->getImportedSolids()[0].level, 3);
}

namespace {

// One Delete click that raises no question: the level is empty, is Level 1, or no row is current.
// An empty `kinds` means the deletion happens silently, and `title` and `message` are then not
// compared.
struct DeleteCase {
    const char* name;
    int row;          // level id of the current row, 0: none
    int active;       // active level before
    std::vector<Kind> kinds;
    QString title;
    QString message;
    std::vector<int> expected;
    int activeAfter;
};

void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.name;
}

class LevelsDeleteTest : public LevelsPanelTest, public ::testing::WithParamInterface<DeleteCase> {};

} // namespace

TEST_P(LevelsDeleteTest, DeletesWithoutAskingOrRefuses)
{
    const DeleteCase& c = GetParam();
    addLevels({2, 3});
    // Keeps Level 3 occupied. No case deletes it, so the line must still be there at the end,
    // whatever happened to the other levels.
    addLine(3);
    canvas->updateLevelCounts();
    geom::LevelsManager::instance()->setLevelActive(c.active);
    // Clears the current cell so that the NoRow case really starts without one. The other cases
    // then pick their row.
    table->setCurrentCell(-1, -1);
    if (c.row != 0)
        table->setCurrentCell(rowOf(c.row), 1);
    const int before = undoCount();
    // No answers are queued, because the prompts expected here are plain messages that offer no
    // choice.
    PromptLog prompts;
    click("\U0001F5D1 Delete");

    ASSERT_EQ(prompts.kinds(), c.kinds);
    // Silent deletions leave the request list empty, so requests[0] may only be read when a prompt
    // was expected.
    if (!c.kinds.empty()) {
        EXPECT_EQ(prompts.requests[0].title, c.title);
        EXPECT_EQ(prompts.requests[0].text, c.message);
    }
    EXPECT_EQ(levelIds(), c.expected);
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), c.activeAfter);
    // Nothing to move: no undo step.
    EXPECT_EQ(undoCount(), before);
    EXPECT_EQ(levelOf(canvas->getEntities()[0]), 3);
}

// EmptyActiveLevel deletes Level 2 while it is active, and Level 1 takes over. In NoRow, Level 2
// is active but no row is current: the click is refused and Level 2 stays both present and active.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelsDeleteTest,
    ::testing::Values(DeleteCase{"EmptyLevel", 2, 1, {}, {}, {}, {1, 3}, 1},
                      DeleteCase{"EmptyActiveLevel", 2, 2, {}, {}, {}, {1, 3}, 1},
                      DeleteCase{"LevelOne", 1, 1, {Kind::Warning}, "Error", "Cannot delete default Level 1.",
                                 {1, 2, 3}, 1},
                      DeleteCase{"NoRow", 0, 2, {Kind::Information}, "Delete Level",
                                 "Please select a level row from the table first.", {1, 2, 3}, 2}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(LevelsPanelTest, MoveSelectedSendsTheSelectionToTheActiveLevel)
{
    addLevels({2});
    addLine(1, true);
    addLine(1, false);
    addLine(1, true);
    canvas->updateLevelCounts();
    geom::LevelsManager::instance()->setLevelActive(2);
    const int before = undoCount();
    {
        PromptLog prompts;
        click("\U0001F3AF Move Selected");
        ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Information});
        EXPECT_EQ(prompts.requests[0].title, "Success");
        EXPECT_EQ(prompts.requests[0].text, "Successfully moved 2 entities to Level 2.");
    }
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    EXPECT_EQ(levelOf(entities[0]), 2);
    EXPECT_EQ(levelOf(entities[1]), 1);
    EXPECT_EQ(levelOf(entities[2]), 2);
    // The move also clears the selection, which is what makes the second click below find nothing
    // selected.
    for (const geom::Entity& entity : entities)
        EXPECT_FALSE(isSelected(entity));
    EXPECT_EQ(table->item(rowOf(2), 4)->text(), "2");
    EXPECT_EQ(undoCount(), before + 1);

    // Nothing selected: still one undo step, and the user is told.
    PromptLog prompts;
    click("\U0001F3AF Move Selected");
    ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Information});
    EXPECT_EQ(prompts.requests[0].title, "Move Selected");
    EXPECT_EQ(prompts.requests[0].text, "No entities are selected. Please select geometry on the canvas first.");
    EXPECT_EQ(undoCount(), before + 2);
}

namespace {

// Selected entities on levels `selectedOn` (the rest of the drawing on
// level 1, unselected), the active level 1 "Level 1" or "Outline", and the
// row highlighted in the table.
struct MoveCase {
    const char* name;
    std::vector<int> selectedOn;
    const char* activeName;
    int highlighted;
    QString title;
    QString message;
};

// The cases differ in how many selected lines are on the active level already, as the message
// depends on that split.
class LevelsMoveTest : public LevelsPanelTest, public ::testing::WithParamInterface<MoveCase> {};

} // namespace

TEST_P(LevelsMoveTest, MessageSaysWhatMoved)
{
    const MoveCase& c = GetParam();
    // Level 1 remains active throughout. A name that follows the "Level N" pattern is left out of
    // the message, while another name is added in quotes, as in Level 1 "Outline".
    geom::LevelsManager::instance()->renameLevel(1, c.activeName);
    geom::LevelsManager::instance()->addLevel(2, "Holes");
    for (int level : c.selectedOn)
        addLine(level, true);
    // An unselected line that must not appear in the message's numbers. It is the extra 1 in the
    // count check at the end.
    addLine(1, false);
    canvas->updateLevelCounts();
    table->setCurrentCell(rowOf(c.highlighted), 2);

    PromptLog prompts;
    click("\U0001F3AF Move Selected");
    ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Information});
    EXPECT_EQ(prompts.requests[0].title, c.title);
    EXPECT_EQ(prompts.requests[0].text, c.message);
    // The highlighted row never picks the target.
    for (const geom::Entity& entity : canvas->getEntities()) {
        EXPECT_EQ(levelOf(entity), 1);
        EXPECT_FALSE(isSelected(entity));
    }
    // With {1, 2, 2}, three selected lines plus the unselected one give 4 on Level 1, and Level 2
    // ends up empty.
    EXPECT_EQ(table->item(rowOf(1), 4)->text(), QString::number(c.selectedOn.size() + 1));
    EXPECT_EQ(table->item(rowOf(2), 4)->text(), "0");
}

// The title is "Success" only when the whole selection moved. The hint to tick Active comes when
// nothing had to move and the highlighted row is another level. In SomeThere, {1, 2, 2} has one
// line in place already, hence "2 of the 3".
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelsMoveTest,
    ::testing::Values(
        MoveCase{"AllThereRowOfAnother", {1, 1, 1}, "Level 1", 2, "Move Selected",
                 "The 3 selected entities are already on Level 1, the active level.\n"
                 "Move Selected moves to the active level: tick Active on Level 2 to move them there."},
        MoveCase{"OneThereNamedLevel", {1}, "Outline", 1, "Move Selected",
                 "The selected entity is already on Level 1 \"Outline\", the active level."},
        MoveCase{"SomeThere", {1, 2, 2}, "Level 1", 1, "Move Selected",
                 "Moved 2 of the 3 selected entities to Level 1, the active level; the others were already on it."},
        MoveCase{"AllMoved", {2, 2}, "Level 1", 2, "Success", "Successfully moved 2 entities to Level 1."}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

namespace {

// One edit of one cell. Column 2 takes `text`; columns 0 and 3 take `check`, and `cellAfter` is
// compared only for those two. `visibleAfter` lists just the levels worth checking in that case
// and may be empty.
struct EditCase {
    const char* name;
    int active;
    int hidden;  // a hidden level before, 0: none
    int level;   // the row edited
    int column;
    bool check;  // for columns 0 and 3
    QString text;
    QString warning;
    int activeAfter;
    std::vector<std::pair<int, bool>> visibleAfter;
    Qt::CheckState cellAfter;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class LevelsEditTest : public LevelsPanelTest, public ::testing::WithParamInterface<EditCase> {};

} // namespace

TEST_P(LevelsEditTest, CellEdits)
{
    const EditCase& c = GetParam();
    addLevels({2, 3});
    geom::LevelsManager::instance()->setLevelActive(c.active);
    if (c.hidden != 0)
        geom::LevelsManager::instance()->setLevelVisible(c.hidden, false);
    // Must exist before the edit: changing the item emits itemChanged at once, so a warning comes
    // up inside setText() or setCheckState().
    PromptLog prompts;
    // Used only to make the edit. The panel may refill the table in response, so later checks
    // fetch the cell again.
    QTableWidgetItem* item = table->item(rowOf(c.level), c.column);
    ASSERT_NE(item, nullptr);
    if (c.column == 2)
        item->setText(c.text);
    else
        item->setCheckState(c.check ? Qt::Checked : Qt::Unchecked);

    if (c.warning.isEmpty()) {
        EXPECT_TRUE(prompts.requests.empty());
    } else {
        ASSERT_EQ(prompts.kinds(), std::vector<Kind>{Kind::Warning});
        EXPECT_EQ(prompts.requests[0].title, "Warning");
        EXPECT_EQ(prompts.requests[0].text, c.warning);
    }
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), c.activeAfter);
    for (const auto& [id, visible] : c.visibleAfter)
        EXPECT_EQ(geom::LevelsManager::instance()->isLevelVisible(id), visible) << id;
    if (c.column == 2) {
        EXPECT_EQ(findLevel(c.level)->name, c.text.toStdString());
    } else {
        EXPECT_EQ(table->item(rowOf(c.level), c.column)->checkState(), c.cellAfter);
    }
    // Exactly one row shows as active.
    int checkedRows = 0;
    // The Active boxes act as a radio group: activating one level has to clear the box of the
    // previous one.
    for (int row = 0; row < table->rowCount(); ++row)
        checkedRows += table->item(row, 0)->checkState() == Qt::Checked ? 1 : 0;
    EXPECT_EQ(checkedRows, 1);
}

// Unticking the active level falls back to Level 1, so the cell ends up ticked again for Level 1
// but stays clear for Level 2. Activating a hidden level also makes it visible, and hiding the
// active level is undone with a warning. A rename accepts an empty name as it is, unlike "+ Add",
// which replaces it with the pattern.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelsEditTest,
    ::testing::Values(
        EditCase{"UncheckActiveLevelOne", 1, 0, 1, 0, false, {},
                 "At least one level must be active. Active level has been reverted to Level 1.", 1, {{1, true}},
                 Qt::Checked},
        EditCase{"UncheckActiveLevelTwo", 2, 0, 2, 0, false, {},
                 "At least one level must be active. Active level has been reverted to Level 1.", 1, {{2, true}},
                 Qt::Unchecked},
        EditCase{"UncheckAnotherActiveBox", 1, 0, 3, 0, false, {}, {}, 1, {}, Qt::Unchecked},
        EditCase{"ActivateHiddenLevel", 1, 3, 3, 0, true, {}, {}, 3, {{3, true}}, Qt::Checked},
        EditCase{"HideActiveLevel", 2, 0, 2, 3, false, {}, "The active level must remain visible.", 2, {{2, true}},
                 Qt::Checked},
        EditCase{"HideOtherLevel", 1, 0, 3, 3, false, {}, {}, 1, {{3, false}, {1, true}}, Qt::Unchecked},
        EditCase{"ShowHiddenLevel", 1, 2, 2, 3, true, {}, {}, 1, {{2, true}}, Qt::Checked},
        EditCase{"RenameToEmpty", 1, 0, 2, 2, false, "", {}, 1, {}, Qt::Unchecked},
        EditCase{"Rename", 1, 0, 3, 2, false, "Drill holes", {}, 1, {}, Qt::Unchecked}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Pins the tab positions as well as the labels, since code that selects tabs by index relies on
// Levels being 3 and Planes 4. qobject_cast gives null if another kind of widget sits there.
TEST(LevelsAndPlanesInTheWindow, ManagerTabsHoldThePanels)
{
    registerSketchTools();
    MainWindow window;
    QTabWidget* tabs = window.managerTabs();
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(3), "Levels");
    EXPECT_NE(qobject_cast<LevelsDockWidget*>(tabs->widget(3)), nullptr);
    EXPECT_EQ(tabs->tabText(4), "Planes");
    EXPECT_NE(qobject_cast<PlanesDockWidget*>(tabs->widget(4)), nullptr);
}
