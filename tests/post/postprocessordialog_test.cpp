/*
 * Drives the post-processor dialog through its widgets, with nobody at the screen. A test builds
 * the dialog, chooses a controller, fills in the output path and clicks Post Process; message
 * boxes and file choosers land in a recorder that replies with whatever the test queued
 * beforehand. Results are then read back from the written file, the stored settings, the
 * document's setup sheet details and the dialog's result code. The settings outlast a dialog, so
 * the fixture clears them before a test runs, and a test that wants stored values has to write
 * them before it builds the dialog.
 */
#include "custompostfixtures.h"
#include "postfixtures.h"
#include "promptrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonObject>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "document/document.h"
#include "post/postprocessordialog.h"

using namespace posttest;

namespace {

// Closes the completion message both after a passed verification and after an override, so the
// exact text comparisons share this one copy.
const QString kNote =
    "<p><i>Note: Always perform an air cut/simulation on the machine before real machining.</i></p>";

// Opens a new handle on the store the dialog reads and writes. QSettings objects with the same
// organisation and application names see each other's changes within a process, so a value set
// through one temporary is visible to the next. QSettings cannot be copied; returning it like this
// relies on the guaranteed elision of C++17.
QSettings postSettings()
{
    return QSettings(QStringLiteral("VORTAK"), QStringLiteral("LumoraStudio"));
}

// Fixture for the dialog tests. GoogleTest builds a new one for each test, so the folder, the
// document and the recorded prompts start empty, while the settings store has to be emptied by
// hand.
class PostDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        nameApplication();
        // A fatal failure in SetUp skips the test body, so no test runs without a folder to write
        // to.
        ASSERT_TRUE(out.isValid());
        // Without this, a folder or check box stored by an earlier test would become the starting
        // state of the next dialog.
        postSettings().clear();
    }

    // Builds a dialog that knows the flat end mill and the drill used by the fixture operations.
    // With withDocument false the dialog never receives the document, which stays with the fixture
    // for comparison.
    std::unique_ptr<cam::PostProcessorDialog> dialogFor(const OperationList& operations, bool withDocument = true)
    {
        auto dialog = std::make_unique<cam::PostProcessorDialog>(operations);
        dialog->setDocumentTools({flatTool(), drillTool()});
        if (withDocument)
            dialog->setDocument(document);
        return dialog;
    }

    // Looks a widget up by its object name, so renaming a widget in the dialog breaks these tests.
    // The check is non-fatal because ASSERT macros need a function returning void; the name is
    // reported and the null pointer is still returned.
    template <class T>
    static T* child(QWidget& dialog, const char* name)
    {
        T* widget = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Selects a controller by its exact, case-sensitive label. Tests call this before setPath,
    // because a controller change may replace the extension of the path already entered.
    static void chooseController(QWidget& dialog, const QString& text)
    {
        auto* combo = child<QComboBox>(dialog, "controllerCombo");
        const int index = combo->findText(text);
        // findText gives -1 for an unknown label. The assertion leaves this helper but not the
        // calling test, which carries on with the previous controller.
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }

    // Enters a path as a user would who types it and leaves the field. The program name is taken
    // over from the path at that moment, so setPath usually changes the name as well.
    static void setPath(QWidget& dialog, const QString& path)
    {
        auto* edit = child<QLineEdit>(dialog, "outputPathEdit");
        edit->setText(path);
        // setText does not emit editingFinished, so the signal is raised by hand; otherwise the
        // program name would keep its old value.
        emit edit->editingFinished();
    }

    // Clicks the button and returns when the dialog has handled the click, prompts included.
    // Replies therefore have to be queued before this call, and results can be checked right after
    // it.
    static void clickPost(QWidget& dialog)
    {
        QPushButton* button = buttonNamed(dialog, QStringLiteral("Post Process"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // The default file name is the one the dialog proposes by itself, so a post to it keeps the
    // program name VORTAK_PART.
    QString outPath(const QString& name = QStringLiteral("VORTAK_PART.nc")) const { return out.filePath(name); }

    QTemporaryDir out;
    // Shared with the dialog, so what a post records can be read here afterwards.
    std::shared_ptr<core::CadCamDocument> document = std::make_shared<core::CadCamDocument>();
    PromptRecorder prompts;
};

} // namespace

// The complete good case: two operations, no question asked, and all traces of a successful post
// checked in turn.
TEST_F(PostDialog, HaasPostOfTheTwoOperationsPassesVerificationAndRecordsTheProgram)
{
    auto dialog = dialogFor({contourOperation(), drillOperation()});
    chooseController(*dialog, "Haas CNC");
    setPath(*dialog, outPath());
    clickPost(*dialog);

    EXPECT_FALSE(prompts.titles().contains("Safety Verification Warning")) << "rapids to retract are not plunges";
    ASSERT_EQ(prompts.titles(), QStringList{"Post Processing Complete"});
    const QStringList lines = linesOf(QString::fromUtf8(readAll(outPath())));
    // Fatal, because the next line indexes the list and a short file would otherwise read past its
    // end.
    ASSERT_GE(lines.size(), 2);
    // The name in the program header comes from the base name of the path, and O1000 from the
    // default program number 1000.
    EXPECT_EQ(lines[1].toStdString(), "N10 O1000 (VORTAK_PART - HAAS CNC)");

    // A passed verification reads exactly as before the override list existed.
    const PromptRecorder::Request done = prompts.last("Post Processing Complete");
    EXPECT_EQ(done.format, Qt::RichText);
    // Compares the whole message, so an extra or missing line fails too. The 97 seconds follow
    // from the moves of the fixture operations and change when those are edited.
    EXPECT_EQ(done.text.toStdString(),
              ("<h3>✓ G-Code Generated Successfully</h3><p><b>Controller:</b> Haas CNC<br><b>File:</b> " + outPath() +
               "</p><hr><p><b>Pre-Post Verification Summary:</b><br>• Collisions: 0<br>• Gouges: not checked (no solid part)<br>• Safe "
               "Heights: Valid (Safe-Z 50.0 mm)<br>• Machine Travel Limits: In Bounds (VF-2 Vertical Machining "
               "Center)<br>• Estimated Cycle Time: 97 seconds</p>" +
               kNote)
                  .toStdString());

    // The post leaves its data in the document for the setup sheet. The ncFile entry holds the
    // bare file name without its folder, and storing the details marks the document as modified.
    const QJsonObject details = document->setupSheetDetails();
    EXPECT_EQ(details.value("program").toString(), "VORTAK_PART");
    EXPECT_EQ(details.value("controller").toString(), "Haas CNC");
    EXPECT_EQ(details.value("wcs").toString(), "G54");
    EXPECT_EQ(details.value("ncFile").toString(), "VORTAK_PART.nc");
    EXPECT_TRUE(document->isModified());

    QSettings settings = postSettings();
    EXPECT_EQ(settings.value("postprocessor/outputDir").toString(), out.path());
    // Both boxes start checked when nothing is stored, and a post writes their state back for the
    // next dialog.
    EXPECT_EQ(settings.value("postprocessor/outputToolList").toBool(), true);
    EXPECT_EQ(settings.value("postprocessor/optionalStop").toBool(), true);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(PostDialog, WithoutDocumentThePostSucceedsAndTouchesNoDetails)
{
    auto dialog = dialogFor({contourOperation()}, false);
    setPath(*dialog, outPath("job.nc"));
    clickPost(*dialog);
    EXPECT_EQ(prompts.titles(), QStringList{"Post Processing Complete"});
    EXPECT_TRUE(QFileInfo::exists(outPath("job.nc")));
    // The fixture's document was never handed to this dialog, so a post must not have reached it
    // by another way.
    EXPECT_TRUE(document->setupSheetDetails().isEmpty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// Posts the same job twice from one dialog, first declining the warning and then overriding it.
// That also shows that a declined attempt leaves the dialog usable.
TEST_F(PostDialog, FailedVerificationAsksAndAnOverrideIsReportedAsSuch)
{
    // 110 mm from the top of the program to the bottom of the hole: more than
    // the router's 100 mm of Z travel wherever its work zero is set.
    auto drill = drillOperation();
    // Move 1 takes the drill to the bottom of the hole, which is why the error names move #1;
    // moves are counted from zero.
    drill->toolpath[1].position.z = -60.0;
    auto dialog = dialogFor({drill});
    chooseController(*dialog, "GRBL / LinuxCNC / Router");
    setPath(*dialog, outPath());
    // Positions are reported in machine coordinates. The program's top at 50 is placed at the
    // upper limit of 20, a shift of -30, so the hole bottom at -60 becomes -90, which is 10 mm
    // below the limit of -80.
    const QString error =
        "Op #1 [Drill 1]: Z position (-90.000000 mm) exceeds machine limit [-80.000000, 20.000000] at move #1";

    // Cancel, the default answer: nothing is written and the dialog stays.
    clickPost(*dialog);
    ASSERT_EQ(prompts.titles(), QStringList{"Safety Verification Warning"});
    const PromptRecorder::Request warning = prompts.last("Safety Verification Warning");
    EXPECT_EQ(warning.kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(warning.format, Qt::RichText);
    EXPECT_EQ(warning.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    // Cancel as the default button means that pressing Enter without reading does not write the
    // file.
    EXPECT_EQ(warning.defaultButton, QMessageBox::Cancel);
    EXPECT_TRUE(warning.text.contains("<ul><li><b>" + error + "</b></li></ul>")) << warning.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(outPath()));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(document->setupSheetDetails().isEmpty());

    // Yes writes, and the summary says what was found and overridden.
    prompts.requests.clear();
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    prompts.answer(QMessageBox::Yes);
    clickPost(*dialog);
    EXPECT_EQ(prompts.titles(), (QStringList{"Safety Verification Warning", "Post Processing Complete"}));
    EXPECT_TRUE(QFileInfo::exists(outPath()));
    const QString summary = prompts.last("Post Processing Complete").text;
    // A travel breach must not be counted as a collision as well.
    EXPECT_TRUE(summary.contains("• Collisions: 0<br>")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("• Machine Travel Limits: Exceeded (Desktop 3-Axis Router (Grbl 1.1))"));
    // Checks the end of the message: the override block comes after the regular summary and
    // directly before the note, and repeats the error word for word.
    EXPECT_TRUE(summary.endsWith("<p><b>Verification FAILED — written on user override:</b></p><ul><li>" + error +
                                 "</li></ul>" + kNote))
        << summary.toStdString();
    EXPECT_FALSE(summary.contains("In Bounds"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The warning and the summary are rich text, so operation names and paths have to be escaped
// before they are inserted. An unescaped name would turn into formatting and the reader would no
// longer see what it really is.
TEST_F(PostDialog, NamesInTheRichTextBoxesAreShownNotInterpreted)
{
    auto drill = drillOperation();
    drill->toolpath[1].position.z = -60.0; // beyond the router's Z travel
    drill->name = "<b>D</b>";
    auto dialog = dialogFor({drill});
    chooseController(*dialog, "GRBL / LinuxCNC / Router");
    // Contains the characters HTML treats specially. They are escaped in the message only; the
    // file on disk carries the literal name, as the last check shows.
    const QString path = out.filePath("a&b <c>.nc");
    setPath(*dialog, path);
    prompts.answer(QMessageBox::Yes);
    clickPost(*dialog);

    const QString warning = prompts.last("Safety Verification Warning").text;
    EXPECT_TRUE(warning.contains("Op #1 [&lt;b&gt;D&lt;/b&gt;]")) << warning.toStdString();
    EXPECT_FALSE(warning.contains("<b>D</b>"));
    const QString summary = prompts.last("Post Processing Complete").text;
    EXPECT_TRUE(summary.contains("<b>File:</b> " + out.path() + "/a&amp;b &lt;c&gt;.nc</p>")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("<li>Op #1 [&lt;b&gt;D&lt;/b&gt;]"));
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Every refusal leaves the dialog open and writes no file.
TEST_F(PostDialog, RefusalsBeforeWriting)
{
    // Wear compensation switched on with G41 has to begin on a straight move, so turning the
    // lead-in into an arc leaves the path without a usable start.
    auto wearArcLead = contourOperation();
    wearArcLead->compMethod = 1;
    for (cam::ToolpathMove& move : wearArcLead->toolpath) {
        if (move.compStart) {
            move.isArc = true;
            move.center = geom::Point(0, 0, -2);
        }
    }
    auto wearDirty = contourOperation();
    wearDirty->compMethod = 1;
    // The moves are intact here; the dirty flag alone has to cause the refusal.
    wearDirty->isDirty = true;
    // Markup in the name is expected back unchanged, because the refusals are plain text and must
    // not be escaped.
    wearDirty->name = "<i>W</i>";
    auto wearThread = std::make_shared<cam::ThreadOperation>();
    wearThread->name = "Thread 1";
    // Borrows the contour's moves, which mark both a compensated start and end; the loop below
    // removes the end again.
    wearThread->toolpath = contourOperation()->toolpath;
    // Not stale, so the refusal has to come from the missing lead-out.
    wearThread->isDirty = false;
    for (cam::ToolpathMove& move : wearThread->toolpath)
        move.compEnd = false;

    // One refused post: the operations and controller that cause it, and the title and opening
    // words of the expected message. The rest of the text is left open.
    struct Case {
        const char* label;
        OperationList operations;
        QString controller;
        QString title;
        QString textStart;
    };
    // In the second case a sound drilling operation comes first, so the message has to name the
    // operation at fault and not simply the first in the list.
    const Case cases[] = {
        {"Wear contour with an arc lead-in", {wearArcLead}, "Fanuc (ISO Standard)",
         "Missing Cutter Compensation Moves", "Contour 1 uses Wear compensation, but the generated path"},
        {"Wear thread without a lead-out", {drillOperation(), wearThread}, "Fanuc (ISO Standard)",
         "Missing Cutter Compensation Moves", "Thread 1 uses Wear compensation"},
        {"stale Wear contour", {wearDirty}, "Haas CNC", "Regenerate Toolpath",
         "<i>W</i> uses Wear cutter compensation, but its saved toolpath is incomplete or outdated."},
        {"GRBL and a compensated lead-in", {contourOperation()}, "GRBL / LinuxCNC / Router",
         "Controller Does Not Support Wear Compensation",
         "Contour 1 requires G41/G42 cutter compensation. The GRBL post cannot output those commands. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompts.requests.clear();
        auto dialog = dialogFor(c.operations);
        chooseController(*dialog, c.controller);
        setPath(*dialog, outPath());
        clickPost(*dialog);
        // Exactly one prompt: the refusal ends the attempt, so neither the verification warning
        // nor the completion message may follow.
        ASSERT_EQ(prompts.requests.size(), 1);
        EXPECT_EQ(prompts.requests[0].title, c.title);
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(prompts.requests[0].format, Qt::PlainText);
        EXPECT_TRUE(prompts.requests[0].text.startsWith(c.textStart)) << prompts.requests[0].text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(outPath()));
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
    // The folder of a refused attempt is still remembered.
    EXPECT_EQ(postSettings().value("postprocessor/outputDir").toString(), out.path());

    // Computer compensation without a compensated move passes to the
    // verification, which the router's Z travel then stops.
    auto computed = contourOperation();
    // Without these marks there is nothing left that needs G41 or G42, so the GRBL refusal no
    // longer applies.
    for (cam::ToolpathMove& move : computed->toolpath)
        move.compStart = move.compEnd = false;
    // Takes the plunge to -90, deeper than 100 mm of travel can cover from the clearance height,
    // so that the verification has something to stop.
    computed->toolpath[2].position.z = -90.0;
    prompts.requests.clear();
    auto dialog = dialogFor({computed});
    chooseController(*dialog, "GRBL / LinuxCNC / Router");
    setPath(*dialog, outPath());
    clickPost(*dialog);
    EXPECT_EQ(prompts.titles(), QStringList{"Safety Verification Warning"});
    EXPECT_FALSE(QFileInfo::exists(outPath()));
}

// A path of spaces counts as empty. The refusal comes before the folder is remembered, unlike the
// refusals above, which do store it.
TEST_F(PostDialog, BlankPathIsRefusedAndStoresNothing)
{
    auto dialog = dialogFor({contourOperation()});
    setPath(*dialog, "   ");
    clickPost(*dialog);
    ASSERT_EQ(prompts.titles(), QStringList{"Invalid Destination"});
    EXPECT_EQ(prompts.requests[0].text, "Please specify a valid output file path.");
    // Also shows that building the dialog and editing the path write no settings; that happens on
    // a post or through the folder buttons.
    EXPECT_TRUE(postSettings().allKeys().isEmpty());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(PostDialog, UnwritableDestinationIsExportFailedAndKeepsTheDialog)
{
    // Root ignores permission bits: a folder where the file should go.
    ASSERT_TRUE(QDir().mkpath(outPath()));
    auto dialog = dialogFor({contourOperation()});
    setPath(*dialog, outPath());
    clickPost(*dialog);
    ASSERT_EQ(prompts.titles(), QStringList{"Export Failed"});
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Critical);
    EXPECT_EQ(prompts.requests[0].format, Qt::PlainText);
    // The path stands on a line of its own at the end, so the user can see which destination
    // failed.
    EXPECT_TRUE(prompts.requests[0].text.endsWith("destination is writable:\n" + outPath()));
    EXPECT_TRUE(QFileInfo(outPath()).isDir());
    // The details are recorded only after the file has been written, so a failed export must leave
    // them empty.
    EXPECT_TRUE(document->setupSheetDetails().isEmpty());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

// The order of preference is the stored folder, then the documents folder, then home; a folder
// that does not exist is passed over.
TEST_F(PostDialog, InitialFolderFallsBackToExistingFolders)
{
    const QString home = QDir::homePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The first two cases expect home, which holds only while there is no documents folder.
    ASSERT_FALSE(QFileInfo::exists(documents));
    // Just a path at this point; the folder itself is made in the last case.
    const QString stored = out.filePath("nc");

    struct Case {
        const char* label;
        bool storeFolder;
        bool makeStored;
        bool makeDocuments;
        QString expected;
    };
    // The order matters, because nothing is undone between cases: a stored setting or a created
    // folder stays for those that follow. In the last case both folders exist, which proves that
    // the stored one wins over documents.
    const Case cases[] = {
        {"nothing stored, no documents folder", false, false, false, home},
        {"stored folder gone, no documents folder", true, false, false, home},
        {"stored folder gone, documents folder there", true, false, true, documents},
        {"stored folder there", true, true, true, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.storeFolder)
            postSettings().setValue("postprocessor/outputDir", stored);
        if (c.makeStored) {
            ASSERT_TRUE(QDir().mkpath(stored));
        }
        if (c.makeDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        // Built anew for each case, after the folders and settings are in place, since the initial
        // path is what is being tested.
        auto dialog = dialogFor({contourOperation()});
        EXPECT_EQ(dialog->getOutputFilePath(), QDir(c.expected).filePath("VORTAK_PART.nc"));
    }
}

// Editing the name rewrites the file name in the path, and finishing an edit of the path rewrites
// the name. The folder and the extension of the path survive a name change.
TEST_F(PostDialog, ProgramNameAndPathFollowEachOther)
{
    auto dialog = dialogFor({contourOperation()});
    auto* name = child<QLineEdit>(*dialog, "programNameEdit");
    auto* path = child<QLineEdit>(*dialog, "outputPathEdit");
    const QString home = QDir::homePath();
    ASSERT_EQ(path->text(), home + "/VORTAK_PART.nc");

    name->clear();
    QTest::keyClicks(name, "MILL 7");
    EXPECT_EQ(path->text(), home + "/MILL 7.nc");

    path->setText(out.filePath("job.tap"));
    // Return makes the line edit emit editingFinished, the real counterpart of what setPath does
    // by hand.
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_EQ(name->text(), "job");
    EXPECT_EQ(path->text(), out.filePath("job.tap")) << "the name change does not rebuild the path";

    // A blank name still needs a file name, so the path falls back to "program" and keeps .tap
    // from the previous path, while the configuration reports the trimmed, empty name.
    name->setText("   ");
    EXPECT_EQ(path->text(), out.filePath("program.tap"));
    EXPECT_EQ(dialog->getConfig().programName, "");

    path->setText(out.filePath("MILL1.tap"));
    // Called directly, because setText alone does not trigger the takeover.
    dialog->syncProgramNameFromOutputPath();
    EXPECT_EQ(name->text(), "MILL1");
    // With a leading dot the whole name counts as the extension, so the base name is empty.
    path->setText(out.filePath(".tap"));
    dialog->syncProgramNameFromOutputPath();
    EXPECT_EQ(name->text(), "MILL1") << "an empty base name leaves the name";
}

// Walks one dialog through several controllers. State carries over from one choice to the next, so
// the order of the steps is part of the test.
TEST_F(PostDialog, ControllerChangesAdjustNumberingAndDwell)
{
    auto dialog = dialogFor({contourOperation()});
    auto* lines = child<QCheckBox>(*dialog, "lineNumbersCheck");
    auto* dwell = child<QCheckBox>(*dialog, "dwellCheck");
    auto* optionalStop = child<QCheckBox>(*dialog, "optionalStopCheck");
    EXPECT_TRUE(lines->isChecked());
    EXPECT_FALSE(dwell->isChecked());
    EXPECT_TRUE(optionalStop->isEnabled());
    EXPECT_TRUE(optionalStop->isHidden());

    chooseController(*dialog, "GRBL / LinuxCNC / Router");
    EXPECT_FALSE(lines->isChecked());
    EXPECT_TRUE(dwell->isChecked());
    EXPECT_FALSE(optionalStop->isEnabled());
    // The start number is of no use while numbering is off, so its field follows the check box.
    // Looking it up as a plain QWidget is enough to read the enabled state.
    EXPECT_FALSE(child<QWidget>(*dialog, "lineStartSpin")->isEnabled());

    chooseController(*dialog, "Fanuc (ISO Standard)");
    EXPECT_TRUE(lines->isChecked());
    // The box was unchecked at the start; GRBL checked it and the change to Fanuc leaves it so.
    EXPECT_TRUE(dwell->isChecked()) << "no dialect unchecks the dwell";
    EXPECT_TRUE(child<QWidget>(*dialog, "lineStartSpin")->isEnabled());

    chooseController(*dialog, "Siemens Sinumerik 840D");
    EXPECT_FALSE(lines->isChecked());
    EXPECT_FALSE(optionalStop->isEnabled());
    chooseController(*dialog, "Haas CNC");
    EXPECT_TRUE(optionalStop->isEnabled());

    auto* arcFormat = child<QComboBox>(*dialog, "arcFormatCombo");
    auto* arcFilter = child<QCheckBox>(*dialog, "arcFilterCheck");
    // The third arc format writes no arcs, so the filter box takes on another meaning and its
    // label changes with it.
    arcFormat->setCurrentIndex(2);
    EXPECT_EQ(arcFilter->text(), "Linearize Arcs to G01 Lines");
    arcFilter->setChecked(false);
    EXPECT_FALSE(child<QWidget>(*dialog, "arcToleranceSpin")->isEnabled());

    // The offset can be typed freely; getConfig trims it and makes it upper case, and a blank
    // entry further down becomes G54.
    child<QComboBox>(*dialog, "workOffsetCombo")->setEditText("  g55 ");
    const cam::PostConfig config = dialog->getConfig();
    EXPECT_EQ(config.dialect, cam::MachineDialect::Haas);
    EXPECT_EQ(config.workCoordinate, "G55");
    EXPECT_EQ(config.arcFormat, 2);
    EXPECT_FALSE(config.enableArcFilter);
    EXPECT_TRUE(config.enableSpindleDwell);
    EXPECT_EQ(config.programNumber, 1000);
    child<QComboBox>(*dialog, "workOffsetCombo")->setEditText(" ");
    EXPECT_EQ(dialog->getConfig().workCoordinate, "G54");
}

// Covers what the dialog takes over from outside: the remembered check boxes and a post defined by
// the user.
TEST_F(PostDialog, StoredCheckBoxesAndUserPostsAreOffered)
{
    postSettings().setValue("postprocessor/outputToolList", false);
    postSettings().setValue("postprocessor/optionalStop", false);
    cam::CustomPost mine;
    mine.name = "Shop <VF>";
    mine.dialect = "Haas";
    mine.extension = ".hnc";
    // Deliberately contradicts the Haas default, to show below that this field of a user post is
    // not applied.
    mine.outputLineNumbers = false;
    ASSERT_TRUE(cam::CustomPostManager::instance().addOrUpdatePost(mine));

    auto dialog = dialogFor({contourOperation(), drillOperation()});
    EXPECT_FALSE(child<QCheckBox>(*dialog, "toolListCheck")->isChecked());
    EXPECT_FALSE(dialog->getConfig().optionalStop);
    auto* combo = child<QComboBox>(*dialog, "controllerCombo");
    // Five built-in controllers come first, so the user post sits at index 5.
    ASSERT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(5), "⭐ Shop <VF> (.hnc)");

    // Only the dialect of a user post is used.
    combo->setCurrentIndex(5);
    EXPECT_TRUE(child<QCheckBox>(*dialog, "lineNumbersCheck")->isChecked());
    setPath(*dialog, outPath());
    clickPost(*dialog);
    const QStringList lines = linesOf(QString::fromUtf8(readAll(outPath())));
    ASSERT_GE(lines.size(), 2);
    // The header and the setup sheet name the built-in Haas controller, not the user post.
    EXPECT_EQ(lines[1].toStdString(), "N10 O1000 (VORTAK_PART - HAAS CNC)");
    EXPECT_EQ(document->setupSheetDetails().value("controller").toString(), "Haas CNC");
    EXPECT_FALSE(postSettings().value("postprocessor/outputToolList").toBool());
}

TEST_F(PostDialog, BrowseAndDefaultFolder)
{
    auto dialog = dialogFor({contourOperation()});
    chooseController(*dialog, "Siemens Sinumerik 840D");
    // The folder does not exist, which the checks below need: the chooser has to start elsewhere,
    // but the typed path must stay.
    setPath(*dialog, "/no/such/folder/part.mpf");

    // Cancelled: nothing changes.
    buttonNamed(*dialog, "Browse...")->click();
    ASSERT_EQ(prompts.requests.size(), 1);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::SaveFile);
    EXPECT_EQ(prompts.requests[0].title, "Choose G-Code Output File");
    EXPECT_EQ(prompts.requests[0].filter, "Siemens NC Files (*.mpf *.nc);;All Files (*)");
    EXPECT_EQ(prompts.requests[0].value, QDir::homePath() + "/part.mpf") << "a missing folder starts at home";
    EXPECT_EQ(dialog->getOutputFilePath(), "/no/such/folder/part.mpf");
    EXPECT_FALSE(postSettings().contains("postprocessor/outputDir"));

    // Queues an accepted chooser together with the file it returns.
    prompts.answer(QMessageBox::Ok, out.filePath("OP20.mpf"));
    buttonNamed(*dialog, "Browse...")->click();
    // An accepted choice acts at once, without a post: it sets the path, takes over the program
    // name and stores the folder.
    EXPECT_EQ(dialog->getOutputFilePath(), out.filePath("OP20.mpf"));
    EXPECT_EQ(child<QLineEdit>(*dialog, "programNameEdit")->text(), "OP20");
    EXPECT_EQ(postSettings().value("postprocessor/outputDir").toString(), out.path());

    // Removes the folder stored by the accepted choice, so the next checks see what the default
    // folder button does by itself.
    postSettings().clear();
    prompts.requests.clear();
    setPath(*dialog, "/no/such/folder/part.mpf");
    buttonNamed(*dialog, "Set Current as Default Folder")->click();
    // A folder that does not exist is neither stored nor commented on.
    EXPECT_TRUE(prompts.requests.isEmpty());
    EXPECT_FALSE(postSettings().contains("postprocessor/outputDir"));
    setPath(*dialog, out.filePath("part.mpf"));
    buttonNamed(*dialog, "Set Current as Default Folder")->click();
    ASSERT_EQ(prompts.titles(), QStringList{"Default Folder Saved"});
    EXPECT_EQ(prompts.requests[0].text, "Default export directory set to:\n" + out.path());
    EXPECT_EQ(prompts.requests[0].format, Qt::PlainText);
    EXPECT_EQ(postSettings().value("postprocessor/outputDir").toString(), out.path());
}

// The output path and the file chooser follow the chosen post's own file
// extension; a user post's extension is used only when it is a plain word.
TEST_F(PostDialog, EachPostProposesItsOwnExtension)
{
    cam::CustomPost mine;
    mine.name = "Shop";
    mine.dialect = "Haas";
    mine.extension = ".hnc";
    ASSERT_TRUE(cam::CustomPostManager::instance().addOrUpdatePost(mine));
    cam::CustomPost odd;
    odd.name = "Odd";
    odd.dialect = "Grbl";
    // Has slashes, dots and a space, so it is not a plain word. It appears in the controller's
    // label but must not reach the path or the filter.
    odd.extension = "./../x y";
    ASSERT_TRUE(cam::CustomPostManager::instance().addOrUpdatePost(odd));

    auto dialog = dialogFor({contourOperation()});
    setPath(*dialog, outPath("part.nc"));
    // The cases run in sequence on one dialog, and each starts from the path the last one left.
    // That is why the Odd post expects part.hnc: its own extension is rejected and the one from
    // Shop stays.
    const struct {
        const char* controller;
        const char* path;
        const char* filter;
    } cases[] = {
        {"GRBL / LinuxCNC / Router", "part.gcode", "G-Code Files (*.gcode *.nc *.tap);;All Files (*)"},
        {"Siemens Sinumerik 840D", "part.mpf", "Siemens NC Files (*.mpf *.nc);;All Files (*)"},
        {"Heidenhain (ISO)", "part.h", "Heidenhain Files (*.h *.nc);;All Files (*)"},
        {"⭐ Shop (.hnc)", "part.hnc", "G-Code Files (*.hnc *.nc *.gcode *.tap);;All Files (*)"},
        {"⭐ Odd (./../x y)", "part.hnc", "G-Code Files (*.nc *.gcode *.tap);;All Files (*)"},
        {"Fanuc (ISO Standard)", "part.nc", "G-Code Files (*.nc *.gcode *.tap);;All Files (*)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller);
        chooseController(*dialog, QString::fromUtf8(c.controller));
        EXPECT_EQ(dialog->getOutputFilePath(), outPath(c.path));
        prompts.requests.clear();
        // No reply is queued, so the chooser is cancelled and the path is unchanged for the next
        // case.
        buttonNamed(*dialog, "Browse...")->click();
        ASSERT_EQ(prompts.requests.size(), 1);
        EXPECT_EQ(prompts.requests[0].filter, c.filter);
        EXPECT_EQ(prompts.requests[0].value, outPath(c.path));
    }
}
