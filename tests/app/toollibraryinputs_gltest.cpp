// Machining > "Tool Manager..." in the shown main window: a tool CSV with a
// negative diameter, and a diameter edit left for another row.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

#include "cam/model/toolcsvlibrary.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolmanagerdialog.h"
#include "tests/app/contourroad.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"

namespace {

// Matches the tool's name in the library, not the text of the row, which also holds number and
// diameter as in "T5: M4 (D5.5)". The id comes from the user data of column 0; a row whose id
// finds no tool is skipped. Returns the first match, or null.
QTreeWidgetItem* rowNamed(QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const auto tool = cam::ToolLibrary::instance().getLibraryTool((*it)->data(0, Qt::UserRole).toString());
        if (tool && tool->name == name)
            return *it;
    }
    return nullptr;
}

// The text must match exactly. Returns null when no button has it.
QPushButton* buttonNamed(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Pixels of a tree row on screen: those of the selection's blue, and those
// light enough to be its text.
struct RowPixels {
    int selected = 0;
    int text = 0;
};

// Judges a row by what is really on the screen, so the dialog must be shown and uncovered, and the
// row scrolled into view, before the call.
RowPixels rowPixels(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The tree repaints on a later turn of the event loop.
    tree->viewport()->update();
    QTest::qWait(300);
    // Window 0 stands for the whole screen, so the image is addressed in screen coordinates and
    // the row's rectangle has to be mapped to them below.
    const QImage screen = tree->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QRect rect = tree->visualItemRect(item);
    // Long rows are cut to their first 300 pixels, which bounds the scan and keeps the counts
    // about the start of the row.
    rect.setWidth(std::min(rect.width(), 300));
    rect.moveTopLeft(tree->viewport()->mapToGlobal(rect.topLeft()));
    RowPixels pixels;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // A row partly off the screen is counted by its visible part; reading a pixel outside
            // the image would be invalid.
            if (!screen.rect().contains(x, y))
                continue;
            const QRgb p = screen.pixel(x, y);
            // Blue must lead red by more than 100, which keeps white and grey out: 255 is not
            // above 255 + 100, while red 0 with blue 215 passes both conditions.
            pixels.selected += qBlue(p) > qRed(p) + 100 && qBlue(p) > 180;
            pixels.text += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
        }
    return pixels;
}

// Scrolls first, because the rectangle of a row outside the view lies outside the viewport and the
// click would miss it. The click goes to the viewport, the widget that receives a tree's mouse
// events.
void clickRow(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

class ToolLibraryInputsRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The library file outlives a test, so it is removed here and again in TearDown to keep
        // tools saved by one test out of the next.
        QFile::remove(cam::writableToolLibraryPath());
        cam::ToolLibrary& library = cam::ToolLibrary::instance();
        library.clearActiveTools();
        // Taken as a copy, since removeTool changes the library while the loop is running. The
        // library is a single instance shared by the tests in this process, hence the emptying.
        const auto tools = library.getTools();
        for (const auto& tool : tools)
            library.removeTool(tool->id);
        // Twenty cutters: the manager lists them as they are.
        for (int i = 0; i < 20; ++i) {
            // Numbers run one ahead of names: i = 4 gives tool M4 with number 5, which the edit
            // test later reads as "T5: M4".
            auto tool = cam::createTool(cam::ToolType::EndMill);
            tool->name = QStringLiteral("M%1").arg(i);
            tool->number = i + 1;
            tool->diameter = 5;
            tool->shankDiameter = 6;
            library.addTool(tool);
        }
        ASSERT_NO_FATAL_FAILURE(apptest::showWithView(window));
    }
    void TearDown() override { QFile::remove(cam::writableToolLibraryPath()); }

    // Runs the manager from the menu with `drive` working in it, then
    // closes it.
    void inManager(const std::function<void(cam::ToolManagerDialog*)>& drive)
    {
        QAction* open = road::menuAction(window.menuBar(), {"Machining", "Tool Manager..."});
        ASSERT_NE(open, nullptr);
        // Stays false when no manager opens, so a test cannot pass with its steps never run.
        bool driven = false;
        // Queued before the action is triggered, because trigger() does not return while the modal
        // dialog is open. The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<cam::ToolManagerDialog*>(QApplication::activeModalWidget());
            if (dialog) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
                // A failed ASSERT inside `drive` leaves that function and not this one, so the
                // dialog is still closed below and the test cannot hang in it.
                drive(dialog);
                driven = true;
                dialog->done(QDialog::Rejected);
            }
        });
        open->trigger();
        EXPECT_TRUE(driven) << "no Tool Manager came up";
    }

    // Both members are built before SetUp runs, so the window exists before the library is
    // refilled; the manager is opened later and meets the twenty cutters.
    QTemporaryDir folder;
    MainWindow window;
};

TEST_F(ToolLibraryInputsRoad, ARowWithANegativeDiameterIsRefusedByRowAndColumn)
{
    const QString path = folder.filePath("trial.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The header line comes from the application's own template, so the column names match what
    // the importer expects; the rows below must keep that column order.
    file.write(cam::toolCsvTemplate().split('\n').first() + "\n" +
               "Trial Good A,End Mill,6.0,6.0,Solid Carbide,20.0,60.0,3,3000,800,400,0,0,0,0,0,,0,0,0,0,0,0,0\n"
               "Trial Good B,Ball Mill,8.0,8.0,Solid Carbide,20.0,60.0,2,3000,800,400,0,0,0,0,0,,0,0,0,0,0,0,0\n"
               "Trial Bad Negative,End Mill,-3.0,6.0,Solid Carbide,20.0,60.0,3,3000,800,400,0,0,0,0,0,,0,0,0,0,0,"
               "0,0\n"
               "Trial Good C,Drill,5.0,5.0,HSS,30.0,70.0,2,2000,200,200,0,118,0,0,0,,0,0,0,0,0,0,0\n");
    // Closing flushes the rows to disk before the import opens the file by path.
    file.close();

    PromptLog prompts;
    // The answer must be ready before the click on "Add Library", which asks for the path at once.
    prompts.choosePath(path);
    inManager([&](cam::ToolManagerDialog* dialog) {
        QTest::mouseClick(buttonNamed(dialog, "Add Library"), Qt::LeftButton);
        auto* tree = dialog->findChild<QTreeWidget*>();
        EXPECT_EQ(rowNamed(tree, "Trial Bad Negative"), nullptr);
        for (const char* name : {"Trial Good A", "Trial Good B", "Trial Good C"}) {
            QTreeWidgetItem* item = rowNamed(tree, name);
            ASSERT_NE(item, nullptr) << name;
            tree->scrollToItem(item);
            EXPECT_GE(rowPixels(tree, item).text, 20) << name << " is drawn";
        }
    });
    // Two requests are expected: the choice of the file, then the report on the import.
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(prompts.requests[1].title, "Library Imported");
    // Rows are counted with the header as row 1, so Good A is 2, Good B is 3 and the negative one
    // is 4. Diameter comes third, after name and type.
    EXPECT_EQ(prompts.requests[1].text,
              "Successfully processed 3 tools from the CSV library!\n"
              "Rows refused for a size that is not positive or not finite: 1\n"
              "Row 4, column 3 \"Diameter\": -3.0 is not a size; it must be a finite number above 0.");
    // The 20 cutters from SetUp plus the 3 accepted rows.
    EXPECT_EQ(cam::ToolLibrary::instance().getTools().size(), 23);
}

TEST_F(ToolLibraryInputsRoad, ADiameterEditIsKeptOrSavedWhenAnotherToolIsClicked)
{
    PromptLog prompts;
    // Answers are used in order: the first click on another row meets Cancel, the second meets
    // Save.
    prompts.press(QMessageBox::Cancel);
    prompts.press(QMessageBox::Save);
    // The id is kept because the final check runs after the dialog and its rows are gone. Index 4
    // is M4, as the tools were added in order.
    const QString editedId = cam::ToolLibrary::instance().getTools().at(4)->id;
    inManager([&](cam::ToolManagerDialog* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>();
        auto* diameter = dialog->findChild<QDoubleSpinBox*>("diameterSpin");
        QTreeWidgetItem* edited = rowNamed(tree, "M4");
        QTreeWidgetItem* other = rowNamed(tree, "M7");
        clickRow(tree, edited);
        ASSERT_EQ(diameter->value(), 5);
        // Typed, not committed: leaving the field commits it.
        dialog->activateWindow();
        // The field needs the focus for the typed value to be committed by losing it, and the old
        // text must be selected so that typing replaces it.
        diameter->setFocus();
        diameter->selectAll();
        QTest::keyClicks(diameter, "5.5");

        // Cancel: the edited row stays chosen on screen, with its edit.
        clickRow(tree, other);
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].text, "The changes to 'M4' are not saved yet. Save them to the library?");
        // The selection is checked by its pixels, so a highlight left on the wrong row fails the
        // test even if the dialog's fields are right.
        EXPECT_GE(rowPixels(tree, edited).selected, 100);
        EXPECT_EQ(rowPixels(tree, other).selected, 0);
        EXPECT_EQ(diameter->value(), 5.5);

        // Save: the other row is chosen, the edited one shows its new size.
        clickRow(tree, other);
        ASSERT_EQ(prompts.requests.size(), 2u);
        // The highlight must have moved completely: blue on M7 and none left on M4.
        EXPECT_GE(rowPixels(tree, other).selected, 100);
        EXPECT_EQ(rowPixels(tree, edited).selected, 0);
        EXPECT_EQ(edited->text(0), "T5: M4 (D5.5)");
        EXPECT_GE(rowPixels(tree, edited).text, 20);
        EXPECT_EQ(dialog->findChild<QLineEdit*>("nameEdit")->text(), "M7");
    });
    // The manager was closed as rejected, yet the size stays: Save had already written it to the
    // library.
    EXPECT_EQ(cam::ToolLibrary::instance().getLibraryTool(editedId)->diameter, 5.5);
}

} // namespace
