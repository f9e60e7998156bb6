/*
 * Drives the post processor manager dialog by finding its widgets by object name, clicking its
 * buttons and comparing form, table and library afterwards. The library is one shared instance
 * that outlives a test, so the fixture first empties it of user posts, which leaves five built-ins
 * in rows 0 to 4 and puts user posts from row 5 on. Message boxes and file pickers go to a
 * recorder, which keeps what was asked and gives back the prepared answer. Write failures are made
 * by putting a folder where a file should go.
 */
#include "custompostfixtures.h"
#include "promptrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include "post/postmanagerdialog.h"
#include "ui/calculatorspinbox.h"

using namespace posttest;

namespace {

const QString kBuiltInBanner = "🔒 Built-in standard post processor (Read-only). Click 'Export Template' to create "
                               "your customized version.";
const QString kUserBanner = "✏️ Custom User Post Processor (Editable). Click 'Save Changes' to update.";
// Object names as set in the dialog; expectEditable looks each one up, so a renamed or added form
// field has to be changed here too.
const char* const kEditors[] = {"nameEdit",        "dialectCombo",   "extensionEdit", "descriptionEdit",
                                "lineNumbersCheck", "lineStartSpin",  "lineStepSpin",  "arcFormatCombo",
                                "coolantCheck",    "toolChangeCheck", "dwellCheck",    "dwellSpin",
                                "workCoordinateEdit", "safeZSpin",    "headerEdit",    "footerEdit"};

class PostManager : public ::testing::Test {
protected:
    // A folder left at the library path has to go before the loop, because deletePost fails while
    // the library cannot be written.
    void SetUp() override
    {
        nameApplication();
        restoreLibraryFile();
        for (const cam::CustomPost& post : library().getAllPosts()) {
            if (!post.isBuiltIn) {
                ASSERT_TRUE(library().deletePost(post.id));
            }
        }
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override { restoreLibraryFile(); }

    // Removes the path only when it is a folder, as FailedSaveKeepsTheFormAndTheLibrary leaves it
    // half way; an ordinary library file is left alone. It runs in TearDown as well, so a test
    // that stops early does not block the next one.
    static void restoreLibraryFile()
    {
        if (QFileInfo(libraryPath()).isDir())
            QDir(libraryPath()).removeRecursively();
    }

    static cam::CustomPostManager& library() { return cam::CustomPostManager::instance(); }

    // Stores a post straight in the library and returns its id. The id ends in the current post
    // count: with five built-ins the first is custom_00000005 and the next custom_00000006. Call
    // it before the dialog is made, so that the table lists the post.
    static QString userPost(const QString& name)
    {
        cam::CustomPost post;
        post.id = "custom_0000000" + QString::number(library().getAllPosts().size());
        post.name = name;
        post.dialect = "Haas";
        EXPECT_TRUE(library().addOrUpdatePost(post));
        return post.id;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The name is
    // streamed into the failure to tell which lookup went wrong.
    template <class T>
    static T* child(QWidget& dialog, const char* name)
    {
        T* widget = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static QTableWidget* table(QWidget& dialog) { return child<QTableWidget>(dialog, "postTable"); }

    // Built-in and user posts differ in the form fields, Save and Delete. Export, Add and Close
    // are expected to work in both states, so they are not compared with the flag.
    static void expectEditable(QWidget& dialog, bool editable)
    {
        for (const char* name : kEditors)
            EXPECT_EQ(child<QWidget>(dialog, name)->isEnabled(), editable) << name;
        EXPECT_EQ(buttonNamed(dialog, "💾 Save Changes")->isEnabled(), editable);
        EXPECT_EQ(buttonNamed(dialog, "🗑️ Delete Custom Post")->isEnabled(), editable);
        EXPECT_TRUE(buttonNamed(dialog, "📥 Export Template (JSON)")->isEnabled());
        EXPECT_TRUE(buttonNamed(dialog, "➕ Add / Import Post")->isEnabled());
        EXPECT_TRUE(buttonNamed(dialog, "Close")->isEnabled());
    }

    // Both members are made anew for each test, so no file, recorded prompt or prepared answer
    // carries over.
    QTemporaryDir files;
    PromptRecorder prompts;
};

} // namespace

TEST_F(PostManager, OpensOnTheFanucBuiltInReadOnly)
{
    cam::PostManagerDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Post Processor Manager - CNC Machine Posts");
    QTableWidget* posts = table(dialog);
    ASSERT_EQ(posts->rowCount(), 5);
    ASSERT_EQ(posts->columnCount(), 4);
    EXPECT_EQ(posts->horizontalHeaderItem(1)->text(), "Post Name");
    EXPECT_EQ(posts->currentRow(), 0);
    // selectedRows counts a row only when all its columns are selected, so this also shows that
    // whole rows are selected and not single cells.
    EXPECT_EQ(posts->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(posts->item(0, 0)->text(), "🔒 Built-in");
    // The first column carries the post's id beside its visible text.
    EXPECT_EQ(posts->item(0, 0)->data(Qt::UserRole).toString(), "builtin_fanuc");
    EXPECT_EQ(posts->item(1, 2)->text(), "Siemens840D");
    EXPECT_EQ(posts->item(4, 3)->text(), ".gcode");
    EXPECT_FALSE(posts->item(0, 1)->flags().testFlag(Qt::ItemIsEditable));

    EXPECT_EQ(child<QLabel>(dialog, "banner")->text(), kBuiltInBanner);
    EXPECT_EQ(child<QLineEdit>(dialog, "nameEdit")->text(), "Fanuc 0i / 31i (ISO Standard)");
    expectEditable(dialog, false);

    // Built-ins are never saved or deleted, whatever the buttons show.
    posts->selectRow(4);
    EXPECT_EQ(child<QLineEdit>(dialog, "nameEdit")->text(), "GRBL / LinuxCNC / OpenBuilds");
    EXPECT_EQ(child<QComboBox>(dialog, "dialectCombo")->currentData().toString(), "Grbl");
    EXPECT_FALSE(child<QCheckBox>(dialog, "lineNumbersCheck")->isChecked());
    // Calling the slots by name gets past the disabled buttons, which would swallow a click. Both
    // run directly in this thread, so the checks below see their effect: no question asked and
    // still five posts.
    QMetaObject::invokeMethod(&dialog, "onSaveChanges");
    QMetaObject::invokeMethod(&dialog, "onDeletePost");
    EXPECT_TRUE(prompts.requests.isEmpty());
    EXPECT_EQ(library().getAllPosts().size(), 5);
}

TEST_F(PostManager, ExportedTemplateImportsAsTheLastRow)
{
    cam::PostManagerDialog dialog(nullptr);

    // No answer is prepared yet, so the recorder behaves like a cancelled file picker.
    buttonNamed(dialog, "📥 Export Template (JSON)")->click();
    ASSERT_EQ(prompts.requests.size(), 1) << "cancelled: nothing else is shown";
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::SaveFile);
    EXPECT_EQ(prompts.requests[0].title, "Export Post Processor Template JSON");
    EXPECT_EQ(prompts.requests[0].value, QDir(ui::Prompter::startFolder()).filePath("custom_post_template.json"));
    EXPECT_EQ(prompts.requests[0].filter, "JSON Post Configuration (*.json)");

    const QString path = files.filePath("template.json");
    // Clearing the record makes titles() list only the prompts of the next click.
    prompts.requests.clear();
    // The answer stays in force until it is replaced, so the import further down picks this same
    // file without another call.
    prompts.answer(QMessageBox::Ok, path);
    buttonNamed(dialog, "📥 Export Template (JSON)")->click();
    EXPECT_EQ(readAll(path), cam::CustomPostManager::exportTemplateJson().toUtf8());
    ASSERT_EQ(prompts.titles(), (QStringList{"Export Post Processor Template JSON", "Export Successful"}));
    EXPECT_EQ(prompts.requests[1].text, "Template exported successfully to:\n" + path +
                                            "\n\nYou can edit this JSON file and import it using 'Add / Import "
                                            "Post'.");
    // The message contains a path, which could hold characters that rich text would take for
    // markup.
    EXPECT_EQ(prompts.requests[1].format, Qt::PlainText);

    prompts.requests.clear();
    buttonNamed(dialog, "➕ Add / Import Post")->click();
    ASSERT_EQ(prompts.titles(), (QStringList{"Import Post Processor JSON", "Post Imported"}));
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::OpenFile);
    EXPECT_EQ(prompts.requests[0].value, ui::Prompter::startFolder());
    QTableWidget* posts = table(dialog);
    // Five built-ins and the import make six rows, so the new post is row 5 and becomes the
    // current one.
    ASSERT_EQ(posts->rowCount(), 6);
    EXPECT_EQ(posts->currentRow(), 5);
    EXPECT_EQ(posts->item(5, 0)->text(), "✏️ Custom");
    EXPECT_EQ(posts->item(5, 1)->text(), "Custom Machine Post");
    EXPECT_EQ(child<QLabel>(dialog, "banner")->text(), kUserBanner);
    EXPECT_EQ(child<QLineEdit>(dialog, "nameEdit")->text(), "Custom Machine Post");
    expectEditable(dialog, true);
    EXPECT_EQ(prompts.requests[1].text, "Custom post processor imported and saved successfully!");

    // Going back from a user post to a built-in has to lock the form again, not just leave it
    // locked at the start.
    posts->selectRow(2);
    expectEditable(dialog, false);
}

TEST_F(PostManager, RefusedFilesAreReportedAsPlainText)
{
    cam::PostManagerDialog dialog(nullptr);
    // Root ignores permission bits: a folder where the file should go.
    const QString folder = files.filePath("taken.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    prompts.answer(QMessageBox::Ok, folder);
    buttonNamed(dialog, "📥 Export Template (JSON)")->click();
    EXPECT_EQ(prompts.last("Export Failed").text, "Could not write file: " + folder);
    EXPECT_EQ(prompts.last("Export Failed").format, Qt::PlainText);
    // The failed export must leave what stood at the path untouched.
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString bad = files.filePath("bad.json");
    // The JSON is well formed, so the refusal comes from the dialect. The message quotes the
    // dialect with its tags unescaped, which is why the format has to be plain text.
    ASSERT_TRUE(writeAll(bad, R"({"name": "<b>X</b>", "dialect": "<i>Fanuk</i>"})"));
    prompts.answer(QMessageBox::Ok, bad);
    buttonNamed(dialog, "➕ Add / Import Post")->click();
    const PromptRecorder::Request error = prompts.last("Import Error");
    EXPECT_EQ(error.text, "Failed to import post configuration:\nUnsupported controller dialect: <i>Fanuk</i>");
    EXPECT_EQ(error.format, Qt::PlainText);
    EXPECT_EQ(table(dialog)->rowCount(), 5);
    EXPECT_EQ(table(dialog)->currentRow(), 0);
}

TEST_F(PostManager, FailedSaveKeepsTheFormAndTheLibrary)
{
    const QString id = userPost("Shop Haas");
    cam::PostManagerDialog dialog(nullptr);
    table(dialog)->selectRow(5);
    auto* name = child<QLineEdit>(dialog, "nameEdit");
    ASSERT_EQ(name->text(), "Shop Haas");
    name->setText("Shop Haas 2");

    // mkpath cannot make a folder where a file stands, so the library file goes first. From here
    // on each write of the library fails, whatever rights the user running the test has.
    ASSERT_TRUE(QFile::remove(libraryPath()));
    ASSERT_TRUE(QDir().mkpath(libraryPath()));
    buttonNamed(dialog, "💾 Save Changes")->click();
    ASSERT_EQ(prompts.titles(), QStringList{"Save Failed"});
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(prompts.requests[0].text, "Could not write the custom post library. The changes were not saved.");
    EXPECT_EQ(name->text(), "Shop Haas 2") << "the typed edits stay";
    EXPECT_EQ(table(dialog)->currentRow(), 5);
    // The library in memory must fall back to the stored name as well, or it would differ from
    // what was last written.
    EXPECT_EQ(library().getPost(id).name, "Shop Haas");

    prompts.requests.clear();
    // Yes gets past the question, so the second prompt comes from the failed write and not from a
    // refusal.
    prompts.answer(QMessageBox::Yes);
    buttonNamed(dialog, "🗑️ Delete Custom Post")->click();
    ASSERT_EQ(prompts.titles(), (QStringList{"Confirm Delete", "Delete Failed"}));
    EXPECT_EQ(prompts.requests[1].text, "Could not write the custom post library. The post was not deleted.");
    EXPECT_EQ(library().getAllPosts().size(), 6);
    EXPECT_EQ(table(dialog)->rowCount(), 6);

    // An import that cannot be stored is refused the same way.
    const QString importFile = files.filePath("import.json");
    // The template is known to import, which leaves storing it as the only step that can fail.
    ASSERT_TRUE(writeAll(importFile, cam::CustomPostManager::exportTemplateJson().toUtf8()));
    prompts.requests.clear();
    prompts.answer(QMessageBox::Ok, importFile);
    buttonNamed(dialog, "➕ Add / Import Post")->click();
    ASSERT_EQ(prompts.titles(), (QStringList{"Import Post Processor JSON", "Import Error"}));
    EXPECT_TRUE(prompts.requests[1].text.startsWith("Failed to import post configuration:\nCannot write"));
    EXPECT_EQ(library().getAllPosts().size(), 6);
    EXPECT_EQ(table(dialog)->rowCount(), 6);

    // Once the library can be written again the same form saves.
    prompts.answer(QMessageBox::Ok);
    // With the folder gone the save can create the file again. The name typed before the three
    // failures is still in the form and is not typed again.
    restoreLibraryFile();
    prompts.requests.clear();
    buttonNamed(dialog, "💾 Save Changes")->click();
    ASSERT_EQ(prompts.titles(), QStringList{"Saved"});
    EXPECT_EQ(prompts.requests[0].text, "Custom post processor settings updated successfully!");
    EXPECT_EQ(library().getPost(id).name, "Shop Haas 2");
    EXPECT_EQ(table(dialog)->rowCount(), 6);
    EXPECT_EQ(table(dialog)->item(5, 1)->text(), "Shop Haas 2") << "the post keeps its place";
    // A successful save moves the selection to the first row, while the failed one above kept row
    // 5.
    EXPECT_EQ(table(dialog)->currentRow(), 0);
}

TEST_F(PostManager, DeleteAsksWithTheTypedNameAsPlainText)
{
    // Keep lands in row 5 and Old in row 6, so the delete has a neighbour it must not touch.
    userPost("Keep");
    const QString id = userPost("Old");
    cam::PostManagerDialog dialog(nullptr);
    table(dialog)->selectRow(6);
    // The new name is typed but not saved: the question has to quote the form's text, not the
    // stored name Old.
    child<QLineEdit>(dialog, "nameEdit")->setText("<i>A</i>");

    // Without a prepared answer the question counts as declined.
    buttonNamed(dialog, "🗑️ Delete Custom Post")->click();
    ASSERT_EQ(prompts.titles(), QStringList{"Confirm Delete"});
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Question);
    EXPECT_EQ(prompts.requests[0].text, "Are you sure you want to delete custom post '<i>A</i>'?");
    EXPECT_EQ(prompts.requests[0].format, Qt::PlainText);
    EXPECT_EQ(library().getAllPosts().size(), 7) << "No keeps the post";

    prompts.answer(QMessageBox::Yes);
    buttonNamed(dialog, "🗑️ Delete Custom Post")->click();
    EXPECT_EQ(library().getAllPosts().size(), 6);
    // getPost falls back to the Fanuc built-in for an id it does not know, so getting that id back
    // proves the post is gone.
    EXPECT_EQ(library().getPost(id).id, "builtin_fanuc");
    EXPECT_EQ(table(dialog)->rowCount(), 6);
    EXPECT_EQ(table(dialog)->currentRow(), 0);
}

TEST_F(PostManager, StoredValuesOutsideTheFormAreClampedOrKept)
{
    // Goes straight into the library, since the form could not produce these values: its limits
    // are 100 for the step and 1000 for the safe height.
    cam::CustomPost odd;
    odd.id = "custom_0dd00000";
    odd.name = "Odd";
    odd.dialect = "fanuc";
    odd.lineNumberIncrement = 500;
    odd.fixtureSafeZ = 2000.0;
    odd.maxFeedRate = 7500.0;
    odd.arcFormat = "RadiusR";
    // Holds a backslash followed by n as two characters, a real line break and spaces at both
    // ends, so trimming or converting on save would show.
    odd.headerGCode = "  %\\nO1 \n";
    odd.description = "<img src=x> & <b>bold</b>";
    ASSERT_TRUE(library().addOrUpdatePost(odd));

    cam::PostManagerDialog dialog(nullptr);
    EXPECT_EQ(table(dialog)->item(5, 1)->toolTip(),
              "<p style='white-space:pre-wrap'>&lt;img src=x&gt; &amp; &lt;b&gt;bold&lt;/b&gt;</p>")
        << "a description is shown, not interpreted";
    // A built-in's description is used as the tooltip unchanged, without the escaping and
    // paragraph given to user posts.
    EXPECT_EQ(table(dialog)->item(0, 1)->toolTip(), library().getAllPosts()[0].description);
    // The order matters: the list stands on Haas when the odd post is loaded, and "fanuc" in lower
    // case matches none of its entries. Without this step it would still show the Fanuc entry from
    // opening.
    table(dialog)->selectRow(2); // Haas built-in
    table(dialog)->selectRow(5);
    EXPECT_EQ(child<QComboBox>(dialog, "dialectCombo")->currentData().toString(), "Haas")
        << "an unknown dialect leaves the list where it was";
    EXPECT_EQ(child<ui::CalculatorSpinBox>(dialog, "lineStepSpin")->value(), 100);
    EXPECT_DOUBLE_EQ(child<ui::CalculatorDoubleSpinBox>(dialog, "safeZSpin")->value(), 1000.0);
    EXPECT_EQ(child<QComboBox>(dialog, "arcFormatCombo")->currentData().toString(), "RadiusR");
    child<QLineEdit>(dialog, "extensionEdit")->setText("  .tap ");

    buttonNamed(dialog, "💾 Save Changes")->click();
    // Saving writes what the form shows, so the clamped 100 and 1000 and the leftover Haas replace
    // the stored 500, 2000 and fanuc.
    const cam::CustomPost saved = library().getPost(odd.id);
    EXPECT_EQ(saved.dialect, "Haas");
    EXPECT_EQ(saved.lineNumberIncrement, 100);
    EXPECT_DOUBLE_EQ(saved.fixtureSafeZ, 1000.0);
    EXPECT_DOUBLE_EQ(saved.maxFeedRate, 7500.0) << "the form has no field for it";
    EXPECT_EQ(saved.extension, ".tap");
    EXPECT_EQ(saved.headerGCode, odd.headerGCode) << "macros are stored untrimmed";
}
