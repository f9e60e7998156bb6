// The main window's file flows: opening by type, failed loads, saving under
// the right name, STEP/IGES import and export.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>

#include <BRepPrimAPI_MakeBox.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>

#include "cam/model/chainoperations.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "tests/app/promptlog.h"
#include "tests/app/testfiles.h"
#include "tools/sketch/sketchtools.h"

namespace {

using apptest::PromptLog;
using apptest::readAll;
using apptest::writeFile;

// Visits the solids inside a compound too, so a file whose roots are gathered into one shape is
// counted by its solids. A null shape gives 0. A solid placed twice counts twice, as the explorer
// doesn't merge repeats.
int solidCount(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next())
        ++n;
    return n;
}

// Gives each test its own temporary folder and its own main window. The folder is declared before
// the window, so it is built first and removed last; the window is gone before the files it was
// bound to are deleted.
class FileFlowsTest : public ::testing::Test {
protected:
    // Runs after the window member is built and once per test, so the registration is repeated
    // within one test process. The folder check is an ASSERT because a fatal failure here keeps
    // the test body from running.
    void SetUp() override
    {
        registerSketchTools();
        ASSERT_TRUE(folder.isValid());
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    CanvasWidget* canvas() { return window.canvas(); }
    // The undo state is pushed before the entity is added, so the step holds the drawing as it was
    // without the line. Each call therefore adds one step, which the tests that count the undo
    // stack rely on. Different lengths keep successive lines from being duplicates.
    void drawLine(double length = 10)
    {
        canvas()->pushUndoState();
        canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(length, 0, 0)));
    }
    // Appends straight to the canvas's list of solids and pushes no undo step of its own, unlike
    // drawLine.
    void addCube()
    {
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
        body.name = "Cube";
        canvas()->getImportedSolids().push_back(body);
    }
    // Saves the current drawing as `name` and binds the window to it.
    void saveAs(const QString& name)
    {
        // The log is local to the helper, so the test's own request counts start after this save.
        PromptLog prompts;
        prompts.choosePath(path(name));
        // A failed ASSERT leaves this helper only; the calling test goes on, now without the
        // binding it expects.
        ASSERT_TRUE(window.onSaveProjectAs());
    }
    // Cuts the title from the first " [" on, so the "*" of a modified project stays in the result:
    // " [Untitled]*". If the title has no " [", indexOf gives -1 and mid returns the whole title,
    // which then fails the comparison.
    QString titleEnd() const
    {
        const QString title = window.windowTitle();
        return title.mid(title.indexOf(" ["));
    }

    QTemporaryDir folder;
    MainWindow window;
};

} // namespace

TEST_F(FileFlowsTest, SaveAsGivesTheProjectEndingOnlyWhenItHasNone)
{
    // Either project ending is recognised in any case and kept as typed. An ending of another kind
    // is not replaced but added to: job.txt becomes job.txt.zorpa.
    const std::vector<std::pair<QString, QString>> cases = {
        {"job", "job.zorpa"}, {"job.KREX", "job.KREX"}, {"job.txt", "job.txt.zorpa"}, {"Old.Zorpa", "Old.Zorpa"}};
    drawLine();
    for (const auto& [chosen, written] : cases) {
        // A fresh log for each name makes the count below cover one save: the chooser alone, with
        // no message after a successful write.
        PromptLog prompts;
        prompts.choosePath(path(chosen));
        EXPECT_TRUE(window.onSaveProjectAs()) << chosen.toStdString();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].filter, "Lumora Project Files (*.zorpa *.krex);;All Files (*)");
        EXPECT_TRUE(QFileInfo::exists(path(written))) << written.toStdString();
        EXPECT_EQ(titleEnd(), " [" + written + "]");
    }
}

TEST_F(FileFlowsTest, ProjectsOpenWhateverTheCaseOfTheirEnding)
{
    drawLine();
    saveAs("job.zorpa");
    // The copy differs in its base name as well as its ending, so the two stay separate files on a
    // file system that ignores case.
    ASSERT_TRUE(QFile::copy(path("job.zorpa"), path("Drawing.ZORPA")));
    for (const QString& name : {QStringLiteral("job.zorpa"), QStringLiteral("Drawing.ZORPA")}) {
        // Emptying the window first makes the one entity counted below come from the file, not
        // from the drawing or the previous pass. The drawing has just been saved or loaded, so
        // there is no change to ask about.
        window.onNewProject();
        ASSERT_TRUE(canvas()->getEntities().empty());
        EXPECT_EQ(titleEnd(), " [Untitled]");
        PromptLog prompts;
        EXPECT_TRUE(window.openFileByPath(path(name))) << name.toStdString();
        EXPECT_TRUE(prompts.requests.empty());
        EXPECT_EQ(canvas()->getEntities().size(), 1u);
        EXPECT_EQ(titleEnd(), " [" + name + "]");
    }
}

TEST_F(FileFlowsTest, OpeningAsksToSaveBeforeTheTypeIsLookedAt)
{
    writeFile(path("x.txt"), "x");
    drawLine();
    PromptLog prompts;
    // Cancel stops the opening at the save question, so the unsupported type is not reported yet.
    prompts.press(QMessageBox::Cancel);
    EXPECT_FALSE(window.openFileByPath(path("x.txt")));
    EXPECT_EQ(prompts.titles(), QStringList{"Save Project - Lumora"});
    // Discard lets the opening go on to the type check. The log keeps the first round, so the list
    // below holds three titles: the question twice, then the warning.
    prompts.press(QMessageBox::Discard);
    EXPECT_FALSE(window.openFileByPath(path("x.txt")));
    EXPECT_EQ(prompts.titles(), (QStringList{"Save Project - Lumora", "Save Project - Lumora", "Unsupported Format"}));
    EXPECT_EQ(prompts.requests.back().text, "Unsupported file format: .txt");
    // Discard only gives leave to replace the drawing; as nothing could be opened, the line is
    // still there.
    EXPECT_EQ(canvas()->getEntities().size(), 1u);

    // The drawing still has its unsaved line here, so a single request proves that the file's
    // existence is checked ahead of the save question.
    PromptLog missing;
    EXPECT_FALSE(window.openFileByPath(path("gone.zorpa")));
    ASSERT_EQ(missing.requests.size(), 1u) << "a missing file asks nothing first";
    EXPECT_EQ(missing.requests[0].kind, ui::Prompter::Kind::Critical);
    EXPECT_EQ(missing.requests[0].title, "File Not Found");
    EXPECT_EQ(missing.requests[0].text, "The selected file does not exist:\n" + path("gone.zorpa"));
}

TEST_F(FileFlowsTest, AFailedLoadLeavesTheWindowUntitledSoSaveCannotOverwriteThePreviousFile)
{
    drawLine();
    saveAs("a.zorpa");
    // Holds a.zorpa with one line. The file is written again below with three lines, and b.zorpa
    // is saved in between with two.
    const QByteArray before = readAll(path("a.zorpa"));
    drawLine(20);
    saveAs("b.zorpa");
    drawLine(30);
    saveAs("a.zorpa");
    ASSERT_EQ(titleEnd(), " [a.zorpa]");
    // The contents that must survive the failed load. Differing from the first save shows that the
    // second Save As really rewrote the file.
    const QByteArray bound = readAll(path("a.zorpa"));
    ASSERT_NE(bound, before);

    // b.zorpa passes validation, then turns to garbage once the canvas has
    // cleared the model for the load.
    QMetaObject::Connection spoil =
        QObject::connect(canvas()->getDocument().get(), &core::CadCamDocument::documentCleared,
                         [&] { writeFile(path("b.zorpa"), "{ not a project"); });
    PromptLog prompts;
    EXPECT_FALSE(window.openFileByPath(path("b.zorpa")));
    // Disconnected at once, so a later clearing of the document doesn't write the file again.
    QObject::disconnect(spoil);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Open Error");
    EXPECT_EQ(prompts.requests[0].text, "Failed to open project file:\n" + path("b.zorpa"));
    // The old model is already cleared at this point, so staying bound to a.zorpa would let a
    // plain Save put an empty drawing over it.
    EXPECT_EQ(titleEnd(), " [Untitled]");
    EXPECT_TRUE(window.currentProjectPath().isEmpty());

    // An empty path stands for a cancelled chooser. With no path bound, Save has to ask for a
    // name, which is the second request; it must not write to a.zorpa on its own.
    prompts.choosePath({});
    EXPECT_FALSE(window.onSaveProject());
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::SaveFile);
    EXPECT_EQ(readAll(path("a.zorpa")), bound);
}

TEST_F(FileFlowsTest, ARefusedDxfOpenKeepsDrawingPathAndTitle)
{
    drawLine();
    saveAs("job.zorpa");
    drawLine(20);
    // Taken after the second line is drawn, so it includes the mark for unsaved changes; the
    // refused import must not clear that mark either.
    const QString title = window.windowTitle();
    // A DXF holding nothing but its end marker, so there is no entity to import.
    writeFile(path("plan.dxf"), "0\nEOF\n");
    PromptLog prompts;
    prompts.press(QMessageBox::Discard);
    EXPECT_FALSE(window.openFileByPath(path("plan.dxf")));
    EXPECT_EQ(prompts.titles(), (QStringList{"Save Project - Lumora", "DXF import failed"}));
    // Both lines remain although Discard was pressed: the drawing is given up only once the import
    // has something to replace it with.
    EXPECT_EQ(canvas()->getEntities().size(), 2u);
    EXPECT_EQ(window.currentProjectPath(), path("job.zorpa"));
    EXPECT_EQ(window.windowTitle(), title);
}

// Opening a DXF over a bound project: a cancelled review keeps drawing,
// path, title and history; an accepted one gives an untitled window that
// holds only the import.
TEST_F(FileFlowsTest, ADxfOpenReplacesTheProjectOnlyOnOk)
{
    drawLine();
    drawLine(20);
    saveAs("job.zorpa");
    const QByteArray saved = readAll(path("job.zorpa"));
    const QString title = window.windowTitle();
    // The history depth after two drawn lines. The cancelled review must leave it unchanged, so no
    // undo step may be pushed before the dialog is accepted.
    const int steps = canvas()->getDocument()->getUndoStack()->count();
    // Pairs of group code and value: one LINE on layer B from (0, 0) to (100, 50).
    writeFile(path("plan.dxf"), "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nB\n10\n0\n20\n0\n11\n100\n21\n50\n"
                                "0\nENDSEC\n0\nEOF\n");
    // The runner captures this by reference, so the same runner rejects the first review and
    // accepts the second.
    bool accept = false;
    // The runner is static and so outlives this window, while the lambda refers to locals of this
    // test. The previous one must be put back before the test ends; only EXPECT checks stand in
    // between, so a failed check doesn't skip that.
    const CanvasWidget::DxfReviewRunner previous = CanvasWidget::setDxfReviewRunner([&](QDialog& dialog) {
        if (!accept)
            return int(QDialog::Rejected);
        auto* units = dialog.findChild<QComboBox*>("sourceUnits");
        units->setCurrentIndex(units->findText("Millimetres"));
        dialog.findChild<QCheckBox*>("acceptLimitations")->setChecked(true);
        // Clicks the real button instead of returning Accepted. A disabled button ignores the
        // click, and result() then still reads as rejected, so the units and the ticked box have
        // to be enough to enable Ok.
        dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    {
        PromptLog prompts;
        // The project was just saved, so the opening reaches the review without a save question,
        // and a cancelled review shows no message.
        EXPECT_FALSE(window.openFileByPath(path("plan.dxf")));
        EXPECT_TRUE(prompts.requests.empty());
        EXPECT_EQ(canvas()->getEntities().size(), 2u);
        EXPECT_EQ(window.currentProjectPath(), path("job.zorpa"));
        EXPECT_EQ(window.windowTitle(), title);
        EXPECT_EQ(canvas()->getDocument()->getUndoStack()->count(), steps);
    }
    accept = true;
    {
        PromptLog prompts;
        EXPECT_TRUE(window.openFileByPath(path("plan.dxf")));
        EXPECT_TRUE(prompts.requests.empty());
    }
    CanvasWidget::setDxfReviewRunner(previous);
    // One entity, not three: the import replaces the two drawn lines. Its end at x = 100 shows
    // that millimetres are taken over unscaled.
    ASSERT_EQ(canvas()->getEntities().size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(canvas()->getEntities()[0]).end.x, 100);
    EXPECT_TRUE(window.currentProjectPath().isEmpty());
    // The star is expected because the imported drawing has not been saved anywhere yet.
    EXPECT_EQ(titleEnd(), " [Untitled]*");
    EXPECT_EQ(readAll(path("job.zorpa")), saved) << "the project file is not touched";
}

TEST_F(FileFlowsTest, AFailedStepOrIgesOpenKeepsTheProject)
{
    drawLine();
    saveAs("job.zorpa");
    // One name per format, with the STEP ending in capitals, so the choice of importer must not
    // depend on case.
    for (const QString& name : {QStringLiteral("part.STP"), QStringLiteral("part.iges")}) {
        writeFile(path(name), "not a model");
        PromptLog prompts;
        EXPECT_FALSE(window.openFileByPath(path(name)));
        ASSERT_EQ(prompts.requests.size(), 1u) << name.toStdString();
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Critical);
        EXPECT_EQ(prompts.requests[0].title, "Import Error");
        EXPECT_EQ(prompts.requests[0].text, "Failed to import STEP/IGES file:\n" + path(name));
        EXPECT_EQ(canvas()->getEntities().size(), 1u);
        EXPECT_EQ(window.currentProjectPath(), path("job.zorpa"));
        EXPECT_EQ(titleEnd(), " [job.zorpa]");
        EXPECT_FALSE(window.isProjectModified());
        // The undo step of the drawn line is still there, so the history wasn't cleared ahead of
        // the failed read.
        EXPECT_TRUE(canvas()->canUndo());
    }
}

TEST_F(FileFlowsTest, AFailedImportIntoTheProjectKeepsIt)
{
    drawLine();
    saveAs("job.zorpa");
    writeFile(path("part.step"), "not a model");
    PromptLog prompts;
    prompts.choosePath(path("part.step"));
    window.onImportStepIges();
    // The chooser and then the error. Importing adds to the current project, so no save question
    // comes between them.
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].title, "Import STEP/IGES");
    EXPECT_EQ(prompts.requests[0].filter, "STEP Files (*.step *.stp);;IGES Files (*.iges *.igs);;All Files (*)");
    EXPECT_EQ(prompts.requests[1].title, "Import Error");
    EXPECT_EQ(prompts.requests[1].text, "Failed to import STEP/IGES file.");
    EXPECT_EQ(canvas()->getEntities().size(), 1u);
    EXPECT_EQ(titleEnd(), " [job.zorpa]");
}

// A file of another kind picked under "All Files" is named as such, not
// read as a damaged IGES file; the project stays as it was.
TEST_F(FileFlowsTest, ImportNamesAnUnsupportedFileType)
{
    drawLine();
    saveAs("job.zorpa");
    // The message gives the ending in lower case, so Bottle.BRep is reported as .brep. A name
    // without an ending leaves just the dot.
    const std::vector<std::pair<QString, QString>> cases = {
        {"CrankArm.brep", "Unsupported file format: .brep"},
        {"Bottle.BRep", "Unsupported file format: .brep"},
        {"part", "Unsupported file format: ."}};
    for (const auto& [name, text] : cases) {
        writeFile(path(name), "DBRep_DrawableShape\n\nCASCADE Topology V1, (c) Matra-Datavision\n");
        PromptLog prompts;
        prompts.choosePath(path(name));
        window.onImportStepIges();
        ASSERT_EQ(prompts.requests.size(), 2u) << name.toStdString();
        EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(prompts.requests[1].title, "Unsupported Format");
        EXPECT_EQ(prompts.requests[1].text, text);
        EXPECT_EQ(canvas()->getEntities().size(), 1u);
        EXPECT_TRUE(canvas()->getImportedSolids().empty());
        EXPECT_EQ(titleEnd(), " [job.zorpa]");
        // The one step belongs to drawLine; a refused import must not leave an empty step behind
        // it.
        EXPECT_EQ(canvas()->getDocument()->getUndoStack()->count(), 1);
    }
}

TEST_F(FileFlowsTest, ExportWithoutSolidsWarnsAndAsksForNoFile)
{
    // Both slots have the same signature, so one loop over member pointers covers STEP and IGES. A
    // single request means the warning comes in place of the chooser.
    for (auto exportSolids : {&MainWindow::onExportStep, &MainWindow::onExportIges}) {
        PromptLog prompts;
        (window.*exportSolids)();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
        EXPECT_EQ(prompts.requests[0].title, "Export Warning");
        EXPECT_EQ(prompts.requests[0].text, "No 3D solids available to export.");
    }
}

TEST_F(FileFlowsTest, ExportWritesTheSolidsUnderTheRightNameAndReadsBack)
{
    // One export: the slot to call, the name typed, the file expected on disk, and the texts of
    // the chooser and of the closing message.
    struct Case {
        void (MainWindow::*slot)();
        QString chosen;
        QString written;
        QString dialog;
        QString filter;
        QString done;
    };
    // A bare name gets the long ending, part.step or part.iges. The short endings count as valid
    // in any case, so other.Stp and other.IGS are kept as typed.
    const std::vector<Case> cases = {
        {&MainWindow::onExportStep, "part", "part.step", "Export STEP File", "STEP Files (*.step *.stp);;All Files (*)",
         "Successfully exported 3D solids to STEP file."},
        {&MainWindow::onExportStep, "other.Stp", "other.Stp", "Export STEP File",
         "STEP Files (*.step *.stp);;All Files (*)", "Successfully exported 3D solids to STEP file."},
        {&MainWindow::onExportIges, "part", "part.iges", "Export IGES File", "IGES Files (*.iges *.igs);;All Files (*)",
         "Successfully exported 3D solids to IGES file."},
        {&MainWindow::onExportIges, "other.IGS", "other.IGS", "Export IGES File",
         "IGES Files (*.iges *.igs);;All Files (*)", "Successfully exported 3D solids to IGES file."},
    };
    addCube();
    for (const Case& c : cases) {
        PromptLog prompts;
        prompts.choosePath(path(c.chosen));
        (window.*c.slot)();
        ASSERT_EQ(prompts.requests.size(), 2u) << c.written.toStdString();
        EXPECT_EQ(prompts.requests[0].title, c.dialog);
        EXPECT_EQ(prompts.requests[0].filter, c.filter);
        EXPECT_EQ(prompts.requests[1].title, "Export Succeeded");
        EXPECT_EQ(prompts.requests[1].text, c.done);
        ASSERT_TRUE(QFileInfo::exists(path(c.written))) << c.written.toStdString();
    }

    // Reading back with the library's own reader checks the contents and not just that a file
    // exists. The roots must be transferred before OneShape has anything to return.
    STEPControl_Reader step;
    ASSERT_EQ(step.ReadFile(path("part.step").toUtf8().constData()), IFSelect_RetDone);
    step.TransferRoots();
    EXPECT_EQ(solidCount(step.OneShape()), 1);
    IGESControl_Reader iges;
    ASSERT_EQ(iges.ReadFile(path("part.iges").toUtf8().constData()), IFSelect_RetDone);
    iges.TransferRoots();
    // Only a non-null shape is asked for here, since IGES data can come back as surfaces instead
    // of a solid.
    EXPECT_FALSE(iges.OneShape().IsNull());
}

TEST_F(FileFlowsTest, ExportIntoAFolderThatIsAFileFailsWithItsBox)
{
    // With a plain file in the place of the folder, no path below it can be created, so the write
    // fails without depending on access rights.
    writeFile(path("plain"), "a file, not a folder");
    addCube();
    const std::vector<std::tuple<void (MainWindow::*)(), QString, QString>> cases = {
        {&MainWindow::onExportStep, "plain/part.step", "Failed to export STEP file."},
        {&MainWindow::onExportIges, "plain/part.iges", "Failed to export IGES file."},
    };
    for (const auto& [slot, target, text] : cases) {
        PromptLog prompts;
        prompts.choosePath(path(target));
        (window.*slot)();
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Critical);
        EXPECT_EQ(prompts.requests[1].title, "Export Error");
        EXPECT_EQ(prompts.requests[1].text, text);
    }
    // The failed exports must not have replaced the blocking file with a folder or with output.
    EXPECT_EQ(readAll(path("plain")), "a file, not a folder");
}

TEST_F(FileFlowsTest, NewGivesAnEmptyUntitledProject)
{
    drawLine();
    addCube();
    // Saving first leaves nothing to ask about, and gives the window a path that New then has to
    // drop.
    saveAs("job.zorpa");
    window.onNewProject();
    EXPECT_TRUE(canvas()->getEntities().empty());
    EXPECT_TRUE(canvas()->getImportedSolids().empty());
    EXPECT_TRUE(window.currentProjectPath().isEmpty());
    EXPECT_EQ(titleEnd(), " [Untitled]");
    EXPECT_FALSE(window.isProjectModified());
}

// Save As, export and import choosers never start in the program's working
// folder: beside the project once it has one, in Documents (home when that
// is missing) before.
TEST_F(FileFlowsTest, ChoosersStartBesideTheProjectOrElseInDocuments)
{
    // Without a solid the two exports would stop at their warning and never reach a chooser.
    addCube();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // isDir is also false for a folder that doesn't exist, which selects the home folder.
    const QString unsaved = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    struct Case {
        const char* title;
        std::function<void()> run;
    };
    const std::vector<Case> choosers = {
        {"Save Project As", [this] { window.onSaveProjectAs(); }},
        {"Export STEP File", [this] { window.onExportStep(); }},
        {"Export IGES File", [this] { window.onExportIges(); }},
        {"Import STEP/IGES", [this] { window.onImportStepIges(); }},
        {"Import DXF drawing", [this] { window.onImportDxf(); }},
    };
    // Runs each chooser, cancels it and compares its starting value with the expected folder.
    // Cancelling leaves the window's binding as it was, so the order of the list doesn't matter.
    // The count of one also shows that a cancel brings up no message.
    const auto starts = [&](const QString& expected) {
        for (const Case& c : choosers) {
            PromptLog prompts;
            prompts.choosePath(QString());
            c.run();
            ASSERT_EQ(prompts.requests.size(), 1u) << c.title;
            EXPECT_EQ(prompts.requests[0].title, c.title);
            EXPECT_EQ(prompts.requests[0].value, expected) << c.title;
        }
    };
    starts(unsaved);
    drawLine();
    saveAs("job.zorpa");
    starts(QFileInfo(path("job.zorpa")).absolutePath());
}

TEST_F(FileFlowsTest, ASaveIntoAFolderThatIsAFileChangesNothing)
{
    drawLine();
    saveAs("job.zorpa");
    // Drawn after the save, so the window holds two lines and the file one. That difference makes
    // a lost modified mark or a stray write to job.zorpa visible below.
    drawLine(20);
    const QByteArray saved = readAll(path("job.zorpa"));
    const QString title = window.windowTitle();
    ASSERT_TRUE(title.endsWith("*"));
    writeFile(path("plain"), "a file, not a folder");
    PromptLog prompts;
    prompts.choosePath(path("plain/job.zorpa"));
    EXPECT_FALSE(window.onSaveProjectAs());
    // The chooser, then the error box. The window must stay bound to the old path, as the new one
    // was never written.
    EXPECT_EQ(prompts.titles(), (QStringList{"Save Project As", "Save Error"}));
    EXPECT_EQ(prompts.requests.back().text, "Failed to save project.");
    EXPECT_EQ(window.currentProjectPath(), path("job.zorpa"));
    EXPECT_EQ(window.windowTitle(), title);
    EXPECT_TRUE(window.isProjectModified());
    EXPECT_EQ(readAll(path("job.zorpa")), saved);
    EXPECT_EQ(readAll(path("plain")), "a file, not a folder");
}

// Damaged drawing records are left out with one warning after the load; the
// project opens unmodified and the contour chained to a skipped circle is
// flagged by the geometry check.
TEST_F(FileFlowsTest, DamagedEntitiesAreSkippedWithOneWarning)
{
    // The centre at x = 20 and the radius of 5 put the ring's edge at x = 25, where the toolpath
    // below starts and cuts.
    const geom::Circle circle(geom::Point(20, 0, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    {
        // Built in a document of its own, apart from the window, so that the operation can be
        // saved with a ready toolpath.
        core::CadCamDocument document;
        document.addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
        document.addEntity(circle);
        auto contour = std::make_shared<cam::ContourOperation>();
        contour->name = "Ring";
        geom::GeometryChain chain;
        chain.elements.push_back({circle, false});
        chain.isClosed = true;
        contour->chains.push_back(chain);
        cam::ToolpathMove start;
        start.position = geom::Point(25, 0, 5);
        start.rapid = true;
        cam::ToolpathMove cut;
        cut.position = geom::Point(25, 0, -1);
        contour->toolpath = {start, cut};
        // Saved as current, so the flag found after loading must come from the geometry check and
        // not from the file.
        contour->isDirty = false;
        document.addOperation(contour);
        ASSERT_TRUE(document.saveToFile(path("damaged.zorpa")));
    }
    QJsonObject root = QJsonDocument::fromJson(readAll(path("damaged.zorpa"))).object();
    QJsonArray entities = root.value("entities").toArray();
    // The records are addressed by position below: the line is 0 and the circle is 1.
    ASSERT_EQ(entities.size(), 2);
    QJsonObject ring = entities[1].toObject();
    ring["r"] = -5;
    ring["cx"] = 1e308;
    // Qt's JSON objects are copies, so the changed ring has to be put back into the array, and the
    // array into the root further down.
    entities[1] = ring;
    QJsonObject words = entities[0].toObject();
    // Text where coordinates belong. The altered copy is appended as a third record and the
    // original line stays sound, so two records are damaged and one loads.
    words["x1"] = "left";
    words["y1"] = "bottom";
    entities.append(words);
    root["entities"] = entities;
    writeFile(path("damaged.zorpa"), QJsonDocument(root).toJson());

    PromptLog prompts;
    EXPECT_TRUE(window.openFileByPath(path("damaged.zorpa")));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(prompts.requests[0].title, "Damaged entities skipped");
    EXPECT_EQ(prompts.requests[0].text, "2 drawing entities in this project were damaged and were not loaded.");
    ASSERT_EQ(canvas()->getEntities().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<geom::Line>(canvas()->getEntities()[0]));
    // Neither leaving records out nor flagging the contour counts as an edit, so closing the
    // project would not ask to save.
    EXPECT_FALSE(window.isProjectModified());
    EXPECT_EQ(titleEnd(), " [damaged.zorpa]");
    ASSERT_EQ(canvas()->getCamOperations().size(), 1u);
    // The contour itself is kept. Its chain refers to the circle that was left out, so its
    // toolpath can no longer be taken as current.
    EXPECT_TRUE(canvas()->getCamOperations()[0]->isDirty);
    // The canvas flags it on its own, without the Toolpaths panel's refresh.
    CanvasWidget bare;
    ASSERT_TRUE(bare.loadProject(path("damaged.zorpa")));
    ASSERT_EQ(bare.getCamOperations().size(), 1u);
    EXPECT_TRUE(bare.getCamOperations()[0]->isDirty);
    EXPECT_FALSE(bare.getDocument()->isModified());
    EXPECT_EQ(bare.getEntities().size(), 1u);

    // A sound project opens without a word.
    saveAs("sound.zorpa");
    // The window now holds just the surviving line and the contour, so the file saved above has no
    // damaged records and reopening it must raise no warning.
    PromptLog again;
    EXPECT_TRUE(window.openFileByPath(path("sound.zorpa")));
    EXPECT_TRUE(again.requests.empty()) << again.titles().join(", ").toStdString();
    EXPECT_EQ(canvas()->getEntities().size(), 1u);
}
