/*
 * Drives the tool manager dialog, without showing it, against the shared tool library and its JSON
 * file. The fixture empties both and puts a handler in place of message boxes and file pickers,
 * which records requests and answers them from fields a test sets beforehand. Tests find form
 * fields by object name and buttons by text, then compare the library in memory, the saved file,
 * the tree and the recorded prompts. Cutters are added before the dialog is built, because
 * building it lists them and fills an empty library with the catalogue.
 */
#include "cam/panels/toolmanagerdialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include "cam/model/chainoperations.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"
#include "cam/panels/toolpreviewwidget.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

using cam::ToolType;
using Request = ui::Prompter::Request;
using Answer = ui::Prompter::Answer;

// Gives each test an empty library, no library file and a recording prompt handler. The library is
// one object for the whole process, so anything left in it would reach the next test.
class ToolManagerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        empty();
        QFile::remove(cam::writableToolLibraryPath());
        // Removes the folder that blockLibraryFile puts at this path, which QFile::remove cannot
        // do. On an ordinary run there is no such folder and the call simply fails.
        QDir().rmdir(cam::writableToolLibraryPath());
        // Stands in for the user: the request is stored first and then answered by kind. Questions
        // get questionAnswer, file pickers get chosenPath, and other prompts get Ok. Both fields
        // are read at the moment of the prompt, so a test must set them before the click that
        // leads to it.
        ui::Prompter::setHandler([this](const Request& request) {
            prompts.append(request);
            Answer answer;
            answer.accepted = true;
            if (request.kind == ui::Prompter::Kind::Question)
                answer.button = questionAnswer;
            else if (request.kind == ui::Prompter::Kind::OpenFile || request.kind == ui::Prompter::Kind::SaveFile)
                answer.value = chosenPath;
            else
                answer.button = QMessageBox::Ok;
            return answer;
        });
    }

    void TearDown() override
    {
        // The handler holds this fixture's pointer, so it has to go before the fixture is
        // destroyed.
        ui::Prompter::setHandler({});
        QDir().rmdir(cam::writableToolLibraryPath());
        empty();
    }

    // Clears the active cutters as well as the library ones, since project copies are registered
    // separately. The list is copied first because removeTool changes it during the loop.
    static void empty()
    {
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
    }

    // Returns the very object that was handed to the library, so a test can still change its
    // values before the dialog is built. Names and numbers need not be unique; rows are told apart
    // by id.
    static std::shared_ptr<cam::Tool> add(ToolType type, const QString& name, int number = 1)
    {
        auto tool = cam::createTool(type);
        tool->name = name;
        tool->number = number;
        cam::ToolLibrary::instance().addTool(tool);
        return tool;
    }

    // Adds end mills M0, M1 and so on with numbers one higher than their index, so the entry at
    // index 4 is M4 with number 5.
    static void seed(int count)
    {
        for (int i = 0; i < count; ++i)
            add(ToolType::EndMill, QStringLiteral("M%1").arg(i), i + 1);
    }

    // Reads the file afresh on each call. A missing or unreadable file gives an empty array, so
    // its size is 0 and the checks on its content fail without a crash.
    static QJsonArray savedFile()
    {
        QFile file(cam::writableToolLibraryPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    // Returns the first button with exactly this text, or null. Callers use the result at once, so
    // a renamed button stops the test at that point.
    static QPushButton* button(QWidget& dialog, const QString& text)
    {
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // Finds a child by type and object name; findChild also accepts classes derived from T, so a
    // plain Qt type is enough for a custom spin box. The failed expectation prints the name but
    // does not stop the caller.
    template <typename T>
    static T* field(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Looks a row up by the id kept in its user data. Saves and imports can rebuild the tree, so
    // tests call this again instead of holding on to an item.
    static QTreeWidgetItem* row(QTreeWidget* tree, const QString& id)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == id)
                return *it;
        }
        return nullptr;
    }

    static double value(QWidget& dialog, const char* name)
    {
        return field<QDoubleSpinBox>(dialog, name)->value();
    }

    static int intValue(QWidget& dialog, const char* name)
    {
        return field<QSpinBox>(dialog, name)->value();
    }

    // Picks the type by the number stored with the entry and not by position. A type the combo
    // does not hold gives index -1, which clears the choice.
    static void setType(QWidget& dialog, ToolType type)
    {
        auto* combo = field<QComboBox>(dialog, "typeCombo");
        combo->setCurrentIndex(combo->findData(static_cast<int>(type)));
    }

    // Tells whether a prompt with this title was recorded since the list was last cleared. An
    // empty text matches whatever the prompt said.
    bool prompted(const QString& title, const QString& text = {}) const
    {
        for (const Request& request : prompts) {
            if (request.title == title && (text.isEmpty() || request.text == text))
                return true;
        }
        return false;
    }

    // The expected message, with the path in the platform's own separators as the dialog shows it.
    QString saveFailure() const
    {
        return QStringLiteral("Could not save the tool library to %1. The change stays in the open library but is "
                              "not on disk.")
            .arg(QDir::toNativeSeparators(cam::writableToolLibraryPath()));
    }

    // Puts a folder where the file should be, so that opening it for writing fails. Unlike taking
    // away write permission, this also works when the tests run as root.
    static void blockLibraryFile()
    {
        QFile::remove(cam::writableToolLibraryPath());
        ASSERT_TRUE(QDir().mkpath(cam::writableToolLibraryPath()));
    }

    QList<Request> prompts;
    QMessageBox::StandardButton questionAnswer = QMessageBox::Yes;
    QString chosenPath;
};

// An empty library is filled and saved just by building the dialog, without a prompt. Nothing is
// chosen yet, so the stack is on page 0, the hint.
TEST_F(ToolManagerLibraryTest, EmptyLibraryGetsTheCatalogueAndSmallOnesStay)
{
    cam::ToolManagerDialog dialog(false, nullptr);
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 151);
    EXPECT_EQ(savedFile().size(), 151);
    EXPECT_EQ(dialog.windowTitle(), "Tool Manager");
    EXPECT_EQ(dialog.minimumSize(), QSize(950, 600));
    EXPECT_EQ(dialog.size(), QSize(1150, 720));
    auto* stack = dialog.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(field<QLabel>(dialog, "hintLabel")->text(),
              "Select a tool from the list or click 'Add Tool' to create a new one.");
    // The dialog is never shown, so isVisible would be false for each child; isVisibleTo tells
    // whether the button would appear together with the dialog.
    EXPECT_FALSE(button(dialog, "Save Library")->isVisibleTo(&dialog));
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_EQ(tree->topLevelItemCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_TRUE(tree->topLevelItem(i)->font(0).bold());
        // Group rows carry no id, which is how the tests tell them from cutter rows.
        EXPECT_TRUE(tree->topLevelItem(i)->data(0, Qt::UserRole).toString().isEmpty());
    }
    QTreeWidgetItem* first = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(first->text(0), QStringLiteral("End Mill D1 2F (") + QChar(0x00D8) + QStringLiteral("1 mm)"));
    EXPECT_EQ(first->data(0, Qt::UserRole).toString(), cam::ToolLibrary::instance().getTools().first()->id);
    EXPECT_TRUE(prompts.isEmpty());
}

// Nineteen cutters are far fewer than the catalogue's 151, yet nothing is added and no file is
// written until a removal is confirmed.
TEST_F(ToolManagerLibraryTest, SmallLibraryIsListedAsItIsAndRemovalAsks)
{
    seed(19);
    // This shared pointer keeps the removed cutter alive, so its id can still be compared at the
    // end.
    const auto victim = cam::ToolLibrary::instance().getTools().at(4);
    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 19);
    EXPECT_FALSE(QFileInfo::exists(cam::writableToolLibraryPath()));

    tree->setCurrentItem(row(tree, victim->id));
    questionAnswer = QMessageBox::No;
    button(dialog, "Remove")->click();
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 19);
    questionAnswer = QMessageBox::Yes;
    button(dialog, "Remove")->click();
    // Both clicks asked, but only the one answered Yes removed the cutter and wrote the file.
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[1].title, "Remove Tool");
    EXPECT_EQ(prompts[1].text, "Are you sure you want to delete 'M4' from the library?");
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 18);
    EXPECT_EQ(savedFile().size(), 18);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 18);
    EXPECT_EQ(dialog.findChild<QStackedWidget*>()->currentIndex(), 0);
    EXPECT_EQ(dialog.findChild<cam::ToolPreviewWidget*>()->tool(), nullptr);
    // A removed cutter counts as changed, since operations may still refer to its id.
    EXPECT_EQ(dialog.changedLibraryToolIds(), QStringList{victim->id});
}

TEST_F(ToolManagerLibraryTest, NewToolStartsFromTypeValuesAndIsAppended)
{
    add(ToolType::EndMill, "a", 3);
    add(ToolType::Drill, "b", 7);
    cam::ToolManagerDialog dialog(false, nullptr);
    button(dialog, "Create New Tool")->click();
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "End Mill");
    EXPECT_EQ(field<QComboBox>(dialog, "typeCombo")->currentText(), "End Mill");
    // One more than the highest number in the library: 3 and 7 are taken, so 8, and both offsets
    // start from the same number.
    EXPECT_EQ(intValue(dialog, "numberSpin"), 8);
    EXPECT_EQ(intValue(dialog, "lengthOffsetSpin"), 8);
    EXPECT_EQ(intValue(dialog, "diameterOffsetSpin"), 8);
    EXPECT_EQ(value(dialog, "diameterSpin"), 10);
    EXPECT_EQ(value(dialog, "shankSpin"), 10);
    EXPECT_EQ(value(dialog, "fluteLengthSpin"), 25);
    EXPECT_EQ(value(dialog, "overallLengthSpin"), 60);
    EXPECT_EQ(intValue(dialog, "flutesSpin"), 4);
    EXPECT_EQ(value(dialog, "spindleSpin"), 4500);
    EXPECT_EQ(value(dialog, "feedSpin"), 1200);
    EXPECT_EQ(value(dialog, "plungeSpin"), 400);
    EXPECT_TRUE(button(dialog, "Save Library")->isVisibleTo(&dialog));

    // The name is still the one the form gave for the old type, so changing the type loads the new
    // type's name and values. Once the user has typed a name, as at the end of this test, the
    // values stay.
    setType(dialog, ToolType::Drill);
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "Drill");
    EXPECT_EQ(value(dialog, "diameterSpin"), 6);
    EXPECT_EQ(value(dialog, "shankSpin"), 6);
    EXPECT_EQ(value(dialog, "fluteLengthSpin"), 35);
    EXPECT_EQ(value(dialog, "overallLengthSpin"), 70);
    EXPECT_EQ(intValue(dialog, "flutesSpin"), 2);
    EXPECT_EQ(value(dialog, "spindleSpin"), 2200);
    EXPECT_EQ(value(dialog, "feedSpin"), 250);
    EXPECT_EQ(value(dialog, "plungeSpin"), 250);
    EXPECT_EQ(value(dialog, "tipAngleSpin"), 118);
    EXPECT_TRUE(field<QWidget>(dialog, "tipAngleSpin")->isVisibleTo(&dialog));
    // The flute count is set to 2 for a drill but its field is hidden, as the tip angle takes its
    // place.
    EXPECT_FALSE(field<QWidget>(dialog, "flutesSpin")->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.findChild<cam::ToolPreviewWidget*>()->tool()->type, ToolType::Drill);

    // Offsets follow the pocket number only for a new cutter.
    field<QSpinBox>(dialog, "numberSpin")->setValue(8);
    button(dialog, "Save Library")->click();
    const auto& tools = cam::ToolLibrary::instance().getTools();
    ASSERT_EQ(tools.size(), 3);
    const auto drill = std::dynamic_pointer_cast<cam::Drill>(tools.last());
    ASSERT_TRUE(drill);
    EXPECT_EQ(drill->number, 8);
    EXPECT_EQ(drill->diameterOffset, 8);
    // The id is a UUID written without braces; QUuid reads both forms, so the braces need a check
    // of their own.
    EXPECT_FALSE(drill->id.contains('{'));
    EXPECT_FALSE(QUuid::fromString(drill->id).isNull());
    const QJsonArray saved = savedFile();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.last().toObject().value("id").toString(), drill->id);
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_NE(tree->currentItem(), nullptr);
    // The tree was rebuilt by the save, and the new cutter's row has to be the current one
    // afterwards.
    EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString(), drill->id);
    EXPECT_EQ(tree->currentItem()->parent()->text(0), "Drill");
    // Adding a cutter changes no stored one, so there is nothing for existing operations to catch
    // up with.
    EXPECT_TRUE(dialog.changedLibraryToolIds().isEmpty());

    // A name of the user's own keeps every value through a change of type.
    button(dialog, "Create New Tool")->click();
    field<QLineEdit>(dialog, "nameEdit")->setText("Mine");
    field<QDoubleSpinBox>(dialog, "diameterSpin")->setValue(7);
    setType(dialog, ToolType::BallMill);
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "Mine");
    EXPECT_EQ(value(dialog, "diameterSpin"), 7);
}

// With true the dialog is there to choose a cutter. A stored one can be selected but not saved,
// while a new one can be saved but not selected, because it is not in the library yet.
TEST_F(ToolManagerLibraryTest, SelectModeShowsSaveOnlyForANewTool)
{
    const auto tool = add(ToolType::EndMill, "a");
    cam::ToolManagerDialog dialog(true, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    QPushButton* select = button(dialog, "Select Tool");
    QPushButton* save = button(dialog, "Save Library");
    tree->setCurrentItem(row(tree, tool->id));
    EXPECT_TRUE(select->isEnabled());
    EXPECT_FALSE(save->isVisibleTo(&dialog));
    button(dialog, "Create New Tool")->click();
    EXPECT_TRUE(save->isVisibleTo(&dialog));
    EXPECT_FALSE(select->isEnabled());
    // A group row leaves the unsaved cutter in the form.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Page 1 is the form. The group row has no id, so it neither replaces the new cutter nor asks
    // about it.
    EXPECT_EQ(dialog.findChild<QStackedWidget*>()->currentIndex(), 1);
}

// Saving must put a new object in the library and leave the old one alone, since others may still
// hold a pointer to it. The test keeps such a pointer and follows one cutter through a change of
// size and then of type.
TEST_F(ToolManagerLibraryTest, SavingReplacesTheStoredCutterByAnEditedCopy)
{
    const auto e = add(ToolType::EndMill, "E", 3);
    e->diameter = 8;
    e->shankDiameter = 10;
    seed(2);
    const std::shared_ptr<cam::Tool> held = cam::ToolLibrary::instance().getTool(e->id);
    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    tree->setCurrentItem(row(tree, e->id));
    EXPECT_EQ(value(dialog, "diameterSpin"), 8);
    field<QDoubleSpinBox>(dialog, "diameterSpin")->setValue(12);
    // The shank grows with the diameter but does not shrink with it: 12 lifts the shank from 10 to
    // 12, and going down to 6 leaves it there.
    EXPECT_EQ(value(dialog, "shankSpin"), 12);
    field<QDoubleSpinBox>(dialog, "diameterSpin")->setValue(6);
    EXPECT_EQ(value(dialog, "shankSpin"), 12);
    field<QDoubleSpinBox>(dialog, "diameterSpin")->setValue(12);
    button(dialog, "Save Library")->click();

    cam::ToolLibrary& library = cam::ToolLibrary::instance();
    const auto stored = library.getLibraryTool(e->id);
    ASSERT_NE(stored, held);
    // The replacement takes the old place in the list, ahead of the two seeded cutters.
    EXPECT_EQ(library.getTools().indexOf(stored), 0);
    EXPECT_EQ(stored->diameter, 12);
    EXPECT_EQ(stored->shankDiameter, 12);
    EXPECT_EQ(held->diameter, 8);
    EXPECT_EQ(held->shankDiameter, 10);
    EXPECT_EQ(tree->currentItem()->text(0), "T3: E (D12)");
    EXPECT_EQ(savedFile().at(0).toObject().value("diameter").toDouble(), 12);

    setType(dialog, ToolType::BullNoseMill);
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "E");
    field<QDoubleSpinBox>(dialog, "cornerRadiusSpin")->setValue(2);
    button(dialog, "Save Library")->click();
    // After a change of type the cutter stands last in the library and not at its old place, but
    // its id and the total of 3 stay the same.
    const auto bull = std::dynamic_pointer_cast<cam::BullNoseMill>(library.getTools().last());
    ASSERT_TRUE(bull);
    EXPECT_EQ(bull->id, e->id);
    EXPECT_EQ(bull->cornerRadius, 2);
    EXPECT_EQ(library.getTools().size(), 3);
    EXPECT_EQ(savedFile().last().toObject().value("id").toString(), e->id);
    // Bull nose cutters are listed under the end mill heading, so the cutter stays in its group.
    EXPECT_EQ(tree->currentItem()->parent()->text(0), "End Mill");
    // Saved twice, listed once.
    EXPECT_EQ(dialog.changedLibraryToolIds(), QStringList{e->id});
}

// A material the combo does not know must not be swapped for a known one when the form is written
// back.
TEST_F(ToolManagerLibraryTest, AForeignMaterialSurvivesASave)
{
    const auto cobalt = add(ToolType::EndMill, "C");
    cobalt->material = "Cobalt HSS";
    const auto plain = add(ToolType::EndMill, "P");
    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    auto* material = field<QComboBox>(dialog, "materialCombo");
    tree->setCurrentItem(row(tree, cobalt->id));
    // The four usual materials plus the foreign one, which is there only while this cutter is
    // shown; the count is back to 4 for the next one.
    EXPECT_EQ(material->count(), 5);
    EXPECT_EQ(material->currentText(), "Cobalt HSS");
    field<QDoubleSpinBox>(dialog, "feedSpin")->setValue(321);
    button(dialog, "Save Library")->click();
    EXPECT_EQ(cam::ToolLibrary::instance().getLibraryTool(cobalt->id)->material, "Cobalt HSS");
    EXPECT_EQ(cam::ToolLibrary::instance().getLibraryTool(cobalt->id)->feedRate, 321);
    // Speeds and names leave the cutting geometry as it was.
    EXPECT_TRUE(dialog.changedLibraryToolIds().isEmpty());
    tree->setCurrentItem(row(tree, plain->id));
    EXPECT_EQ(material->count(), 4);
    EXPECT_EQ(material->currentText(), "Solid Carbide");
}

// One id can stand for two objects: the library cutter and a project copy registered as active.
// getTool returns the project copy when there is one, while the manager has to show, change and
// save the library cutter.
TEST_F(ToolManagerLibraryTest, TheManagerEditsTheLibraryCutterNotTheProjectOne)
{
    const auto l = add(ToolType::EndMill, "L");
    l->diameter = 10;
    const auto k = add(ToolType::EndMill, "K");
    // The copy keeps the id, which lets it stand in for the library cutter; its diameter of 20
    // tells the two apart.
    auto project = cam::copyTool(*l);
    project->diameter = 20;
    cam::ToolLibrary::instance().registerActiveTool(project);

    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    tree->setCurrentItem(row(tree, l->id));
    EXPECT_EQ(value(dialog, "diameterSpin"), 10);
    field<QDoubleSpinBox>(dialog, "diameterSpin")->setValue(11);
    button(dialog, "Save Library")->click();
    EXPECT_EQ(savedFile().at(0).toObject().value("diameter").toDouble(), 11);
    EXPECT_EQ(project->diameter, 20);
    // Saving L replaced the library object only, so a lookup by id still gives the project's
    // cutter of 20.
    EXPECT_EQ(cam::ToolLibrary::instance().getTool(l->id), project);

    tree->setCurrentItem(row(tree, k->id));
    field<QDoubleSpinBox>(dialog, "diameterSpin")->setValue(4);
    button(dialog, "Save Library")->click();
    EXPECT_EQ(dialog.changedLibraryToolIds(), (QStringList{l->id, k->id}));

    // Only the operation cutting with the library cutter itself is marked.
    auto onK = std::make_shared<cam::ContourOperation>();
    onK->toolId = k->id;
    // Cleared by hand, so that a set flag afterwards can only come from the marking.
    onK->isDirty = false;
    auto onL = std::make_shared<cam::ContourOperation>();
    onL->toolId = l->id;
    onL->isDirty = false;
    // Both ids are in the changed list, but L resolves to the project copy, whose geometry did not
    // change, so only one operation is marked.
    EXPECT_EQ(cam::markOperationsUsingLibraryTools({onK, onL}, dialog.changedLibraryToolIds()), 1);
    EXPECT_TRUE(onK->isDirty);
    EXPECT_FALSE(onL->isDirty);
}

// A failed write is reported but does not undo the change in memory. Three cutters are seeded
// first, so that building the dialog has nothing to write and the first failure comes from the
// button.
TEST_F(ToolManagerLibraryTest, FailedSavesAreReported)
{
    seed(3);
    blockLibraryFile();
    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    button(dialog, "Save Library")->click();
    EXPECT_TRUE(prompted("Tool Library", saveFailure()));

    prompts.clear();
    button(dialog, "Restore Default")->click();
    // The first prompt is the question before the restore, answered with the default Yes; the
    // failure message comes after it.
    EXPECT_EQ(prompts.first().title, "Restore Default Catalog");
    EXPECT_TRUE(prompted("Tool Library", saveFailure()));
    EXPECT_FALSE(prompted("Default Library Restored"));
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 151);
    // The three seeded cutters were replaced by the catalogue, so their ids are reported as
    // changed.
    EXPECT_EQ(dialog.changedLibraryToolIds().size(), 3);
}

// Here the write fails while the dialog is being built, and the catalogue is still there to work
// with.
TEST_F(ToolManagerLibraryTest, SeedingThatCannotBeSavedIsReported)
{
    blockLibraryFile();
    cam::ToolManagerDialog dialog(false, nullptr);
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 151);
    EXPECT_TRUE(prompted("Tool Library", saveFailure()));
}

// Writes the template, imports it twice, then imports a file of unknown types, and last imports
// with the library file blocked. The cutter count runs 2, 5, 8, 8, 11, so each step relies on the
// ones before it.
TEST_F(ToolManagerLibraryTest, TemplateAndImport)
{
    seed(2);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    cam::ToolManagerDialog dialog(false, nullptr);

    chosenPath = folder.filePath("Tool_Library_Template.csv");
    QFile::remove(chosenPath);
    button(dialog, "Template")->click();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0].kind, ui::Prompter::Kind::SaveFile);
    EXPECT_EQ(prompts[0].text, "Save Tool Library Template");
    EXPECT_EQ(prompts[0].value, QDir(ui::Prompter::startFolder()).filePath("Tool_Library_Template.csv"));
    EXPECT_EQ(prompts[0].filter, "CSV Files (*.csv)");
    EXPECT_EQ(prompts[1].title, "Template Downloaded");
    EXPECT_EQ(prompts[1].text, "Template CSV file has been saved successfully!");
    // The byte count stands for the whole text of the template, so a change to its wording or line
    // ends fails here.
    EXPECT_EQ(QFileInfo(chosenPath).size(), 601);

    prompts.clear();
    const QString templatePath = chosenPath;
    // A folder given as the target file cannot be opened for writing.
    chosenPath = folder.path();
    button(dialog, "Template")->click();
    EXPECT_TRUE(prompted("Error", "Cannot create file."));

    prompts.clear();
    chosenPath = templatePath;
    button(dialog, "Add Library")->click();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0].kind, ui::Prompter::Kind::OpenFile);
    EXPECT_EQ(prompts[0].text, "Import Tool Library");
    EXPECT_EQ(prompts[1].title, "Library Imported");
    EXPECT_EQ(prompts[1].text, "Successfully processed 3 tools from the CSV library!");
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 5);
    EXPECT_EQ(savedFile().size(), 5);
    auto* tree = dialog.findChild<QTreeWidget*>();
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    button(dialog, "Add Library")->click();
    // Importing the same file again adds its three cutters once more instead of matching them with
    // the first three.
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 8);
    // Two seeded end mills and one from each import.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 4);

    // Unknown types are listed, twenty at most.
    QByteArray unknown = "Tool Name,Type\n";
    for (int i = 0; i < 25; ++i)
        unknown += "T" + QByteArray::number(i) + ",Mystery\n";
    QFile odd(folder.filePath("odd.csv"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write(unknown);
    odd.close();
    prompts.clear();
    chosenPath = odd.fileName();
    button(dialog, "Add Library")->click();
    // The file picker, the result and then the list of what was skipped.
    ASSERT_EQ(prompts.size(), 3);
    EXPECT_EQ(prompts[1].text, "Successfully processed 0 tools from the CSV library!");
    EXPECT_EQ(prompts[2].title, "Unsupported catalog cutters");
    // Names come straight from the file, so they are shown as written and not read as markup.
    EXPECT_EQ(prompts[2].format, Qt::PlainText);
    const QStringList lines = prompts[2].text.split('\n');
    // One heading and twenty entries, T0 to T19; T20 to T24 are counted in the heading but not
    // listed. The type is shown in lower case.
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], "Skipped 25 unknown cutter types. No end-mill substitutions were made. Use supported types "
                        "or explicit JSON cutting profiles.");
    EXPECT_EQ(lines[20], "T19: mystery");

    // A library file that cannot be written: the cutters stay in memory.
    blockLibraryFile();
    prompts.clear();
    chosenPath = templatePath;
    button(dialog, "Add Library")->click();
    EXPECT_TRUE(prompted("Tool Library", saveFailure()));
    EXPECT_FALSE(prompted("Library Imported"));
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 11);
}

// A file that is refused must leave both the library and the disk as they were. Each case gives
// two prompts, the file picker and the error.
TEST_F(ToolManagerLibraryTest, UnreadableOrHugeFilesAddNothing)
{
    seed(2);
    QTemporaryDir folder;
    cam::ToolManagerDialog dialog(false, nullptr);
    QFile huge(folder.filePath("huge.csv"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    QByteArray line = "Big,End Mill,6\n";
    QByteArray block;
    // Each line is 15 bytes, so the block ends at 1,048,590 bytes, and nine of them make about 9.4
    // million bytes, past the 8 MB limit. The rows themselves are valid, so only the size can be
    // the reason for refusal.
    while (block.size() < 1024 * 1024)
        block += line;
    for (int i = 0; i < 9; ++i)
        huge.write(block);
    huge.close();

    struct Case {
        QString path;
        const char* text;
    };
    const Case cases[] = {
        {huge.fileName(), "The file is too large for a tool library (more than 8 MB)."},
        {folder.path(), "Cannot open file."},
        {folder.filePath("missing.csv"), "Cannot open file."},
    };
    for (const Case& c : cases) {
        prompts.clear();
        chosenPath = c.path;
        button(dialog, "Add Library")->click();
        ASSERT_EQ(prompts.size(), 2) << c.text;
        EXPECT_EQ(prompts[1].title, "Error");
        EXPECT_EQ(prompts[1].text, c.text);
    }
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(cam::writableToolLibraryPath()));
}

// Stored values can lie outside what the form can show. They are brought into range on display,
// and a later save writes the displayed values back.
TEST_F(ToolManagerLibraryTest, StoredValuesShowByTheFormRules)
{
    const auto zero = add(ToolType::EndMill, "zero", 0);
    zero->lengthOffset = 0;
    zero->diameterOffset = 0;
    zero->diameter = 5000;
    const auto whit = std::static_pointer_cast<cam::ThreadMill>(add(ToolType::ThreadMill, "whit"));
    whit->profileAngle = 55.5;
    whit->taperAngle = 0;
    const auto metric = std::static_pointer_cast<cam::ThreadMill>(add(ToolType::ThreadMill, "metric"));
    metric->profileAngle = 56;
    // A number that is no known type, as an unfamiliar library file might hold.
    const auto odd = add(static_cast<ToolType>(42), "odd");
    add(ToolType::EndMill, "later");
    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();

    // Unknown types are listed with the end mills, under "End Mill" here
    // since an end mill came first.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "End Mill");
    // The three are zero, odd and later; the two thread mills form the other group.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);

    tree->setCurrentItem(row(tree, zero->id));
    // A stored 0 for the number or an offset is shown as 1, and the diameter of 5000 is cut to
    // 1000.
    EXPECT_EQ(intValue(dialog, "numberSpin"), 1);
    EXPECT_EQ(intValue(dialog, "lengthOffsetSpin"), 1);
    EXPECT_EQ(intValue(dialog, "diameterOffsetSpin"), 1);
    EXPECT_EQ(value(dialog, "diameterSpin"), 1000);
    // A library cutter's offsets stay when its number changes.
    field<QSpinBox>(dialog, "numberSpin")->setValue(12);
    EXPECT_EQ(intValue(dialog, "lengthOffsetSpin"), 1);
    button(dialog, "Save Library")->click();
    const auto saved = cam::ToolLibrary::instance().getLibraryTool(zero->id);
    EXPECT_EQ(saved->number, 12);
    EXPECT_EQ(saved->lengthOffset, 1);
    EXPECT_EQ(saved->diameter, 1000);

    tree->setCurrentItem(row(tree, whit->id));
    // Only some angles are offered: 55.5 is shown as 55, but 56 is already shown as 60, so the
    // choice is not simply the nearest one.
    EXPECT_EQ(field<QComboBox>(dialog, "profileAngleCombo")->currentData().toDouble(), 55.0);
    // A stored taper of 0 is shown with this value instead.
    EXPECT_EQ(value(dialog, "taperAngleSpin"), 1.7899);
    EXPECT_TRUE(field<QWidget>(dialog, "teethSpin")->isVisibleTo(&dialog));
    EXPECT_FALSE(field<QWidget>(dialog, "threadSizeEdit")->isVisibleTo(&dialog));
    tree->setCurrentItem(row(tree, metric->id));
    EXPECT_EQ(field<QComboBox>(dialog, "profileAngleCombo")->currentData().toDouble(), 60.0);

    // New cutters' offsets follow the pocket number.
    button(dialog, "Create New Tool")->click();
    field<QSpinBox>(dialog, "numberSpin")->setValue(12);
    EXPECT_EQ(intValue(dialog, "lengthOffsetSpin"), 12);
    EXPECT_EQ(intValue(dialog, "diameterOffsetSpin"), 12);
    // Choosing a cutter row asks about the unsaved cutter; Discard drops it.
    questionAnswer = QMessageBox::Discard;
    tree->setCurrentItem(row(tree, odd->id));
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "odd");
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 5);
    // The only prompt of the whole test: showing a value brought into range does not count as an
    // edit, so leaving the thread mill rows asked nothing.
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].text, "The changes to 'End Mill' are not saved yet. Save them to the library?");
}

// Follows one cutter, M4, through each way of leaving an edited form: Cancel, Save, Discard, and
// closing the dialog. The steps build on each other, as the edit kept by Cancel is the one that
// survives the import and is saved after it.
TEST_F(ToolManagerLibraryTest, AnUnsavedEditIsKeptOrSavedOrDiscardedOnlyWhenAsked)
{
    seed(20);
    cam::ToolLibrary& library = cam::ToolLibrary::instance();
    const auto edited = library.getTools().at(4);
    const auto other = library.getTools().at(7);
    edited->diameter = 5;
    edited->shankDiameter = 6;
    cam::ToolManagerDialog dialog(false, nullptr);
    auto* tree = dialog.findChild<QTreeWidget*>();
    auto* diameter = field<QDoubleSpinBox>(dialog, "diameterSpin");
    // Selects M4, changes its diameter and moves to M7. The answer is set just before the last
    // step, because that selection raises the question; the prompts are cleared first so they can
    // be counted.
    const auto editAndLeave = [&](double value, QMessageBox::StandardButton answer) {
        prompts.clear();
        tree->setCurrentItem(row(tree, edited->id));
        diameter->setValue(value);
        questionAnswer = answer;
        tree->setCurrentItem(row(tree, other->id));
    };
    const QString asked = "The changes to 'M4' are not saved yet. Save them to the library?";

    // Going back to the edit: the row, the form and the library stay.
    editAndLeave(5.5, QMessageBox::Cancel);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].kind, ui::Prompter::Kind::Question);
    EXPECT_EQ(prompts[0].title, "Unsaved Tool Changes");
    EXPECT_EQ(prompts[0].text, asked);
    EXPECT_EQ(prompts[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // The tree had already moved to M7, so Cancel has to bring the selection back to the edited
    // row.
    EXPECT_EQ(tree->currentItem(), row(tree, edited->id));
    EXPECT_EQ(diameter->value(), 5.5);
    EXPECT_EQ(library.getLibraryTool(edited->id)->diameter, 5);

    // A rebuild of the list (an import) keeps the edit in the form.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    chosenPath = folder.filePath("more.csv");
    QFile more(chosenPath);
    ASSERT_TRUE(more.open(QIODevice::WriteOnly));
    more.write("Tool Name,Type\nExtra,End Mill,8\n");
    more.close();
    button(dialog, "Add Library")->click();
    // Twenty seeded and one imported. The import asks nothing about the edit, and does not save it
    // either.
    EXPECT_EQ(library.getTools().size(), 21);
    EXPECT_EQ(diameter->value(), 5.5);

    questionAnswer = QMessageBox::Save;
    tree->setCurrentItem(row(tree, other->id));
    EXPECT_EQ(library.getLibraryTool(edited->id)->diameter, 5.5);
    double savedDiameter = 0;
    // Looked up by id, so the check does not depend on where the import or the save left the
    // cutter.
    for (const QJsonValue& stored : savedFile())
        if (stored.toObject().value("id").toString() == edited->id)
            savedDiameter = stored.toObject().value("diameter").toDouble();
    EXPECT_EQ(savedDiameter, 5.5);
    EXPECT_EQ(row(tree, edited->id)->text(0), "T5: M4 (D5.5)");
    EXPECT_EQ(tree->currentItem(), row(tree, other->id));
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "M7");

    // Untouched, a cutter is left without a question.
    prompts.clear();
    tree->setCurrentItem(row(tree, edited->id));
    tree->setCurrentItem(row(tree, other->id));
    EXPECT_TRUE(prompts.isEmpty());

    editAndLeave(6, QMessageBox::Discard);
    EXPECT_EQ(prompts.size(), 1);
    // Still the 5.5 saved earlier; the discarded 6 never reached the library.
    EXPECT_EQ(library.getLibraryTool(edited->id)->diameter, 5.5);
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "M7");

    // A new cutter saved on the way to another row joins the library, and
    // the row chosen is shown.
    button(dialog, "Create New Tool")->click();
    field<QLineEdit>(dialog, "nameEdit")->setText("Mine");
    questionAnswer = QMessageBox::Save;
    tree->setCurrentItem(row(tree, edited->id));
    // Saving on the way out adds the new cutter to the 21, but the selection goes to the row that
    // was clicked and not to the new one.
    EXPECT_EQ(library.getTools().size(), 22);
    EXPECT_EQ(library.getTools().last()->name, "Mine");
    EXPECT_EQ(field<QLineEdit>(dialog, "nameEdit")->text(), "M4");
    EXPECT_EQ(tree->currentItem(), row(tree, edited->id));

    // Closing asks too; Cancel keeps the dialog open.
    prompts.clear();
    diameter->setValue(7);
    questionAnswer = QMessageBox::Cancel;
    int closed = 0;
    // Counts real closings, as rejected is sent only when the dialog is actually dismissed.
    QObject::connect(&dialog, &QDialog::rejected, [&closed] { ++closed; });
    button(dialog, "Close")->click();
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(closed, 0);
    questionAnswer = QMessageBox::Discard;
    button(dialog, "Close")->click();
    EXPECT_EQ(closed, 1);
    // Discard on closing drops the 7 as well, so the library keeps the last saved value.
    EXPECT_EQ(library.getLibraryTool(edited->id)->diameter, 5.5);
}

} // namespace
