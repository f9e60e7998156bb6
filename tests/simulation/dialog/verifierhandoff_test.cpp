/*
 * Hands a posted program to an external verifier and checks the files written, the process started
 * and the prompts shown. A shell script stands in as the verifier and records its working folder
 * and arguments, which the tests read back. TMPDIR points to a folder of the fixture's own, so
 * whatever a hand-off writes there can be inspected. The stored executable path and TMPDIR outlive
 * a single test, so SetUp prepares them and TearDown puts them back or removes them.
 */
#include "simulation/dialog/verifierhandoff.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "tests/post/postfixtures.h"
#include "tests/post/promptrecorder.h"

namespace {

using cam::VerifierHandoff;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails instead
// of the read. Text mode turns CRLF into a plain newline.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

// ASSERT_TRUE needs a function returning void. Its failure leaves this helper only, and the
// calling test goes on.
void writeExecutable(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closed before it is run, since Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class VerifierHandoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid() && tools.isValid());
        previousTemp = qgetenv("TMPDIR");
        // Qt takes its temporary path from TMPDIR on Unix, so this has to be set before a hand-off
        // creates its folder.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        settings().remove(VerifierHandoff::kExecutableKey);
        stub = tools.path() + "/verifier.sh";
        // The script writes to a ".part" file and renames it when done, so once ran.txt exists it
        // is complete.
        record = tools.path() + "/ran.txt";
        // Records its working folder, then one line per argument.
        writeExecutable(stub, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                  record.toLocal8Bit() + ".part\"\nmv \"" + record.toLocal8Bit() + ".part\" \"" +
                                  record.toLocal8Bit() + "\"\n");
        tool = posttest::flatTool();
        operations = {posttest::contourOperation()};
    }
    void TearDown() override
    {
        settings().remove(VerifierHandoff::kExecutableKey);
        qputenv("TMPDIR", previousTemp);
    }

    // Returned by value through C++17 copy elision, as QSettings cannot be copied. Objects with
    // the same names see each other's changes within the process.
    static QSettings settings() { return QSettings(QStringLiteral("VORTAK"), QStringLiteral("Lumora")); }

    // Polls for up to 5 seconds, because the script runs on its own after run() returns. If no
    // record appears the list is empty.
    QStringList waitForRecord()
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(record) && clock.elapsed() < 5000)
            QTest::qWait(20);
        return readAll(record).split('\n', Qt::SkipEmptyParts);
    }

    // The default blank is 100 x 100 x 25 with its top at Z 0. The tool is passed by shared
    // pointer, so a test can change it before the call.
    bool run(VerifierHandoff& handoff, const TopoDS_Shape& blank = box(-50, -50, -25, 50, 50, 0))
    {
        return handoff.run(nullptr, operations, {tool}, blank);
    }

    QTemporaryDir temp;
    // Kept apart from temp, so that a test can require temp to stay completely empty.
    QTemporaryDir tools;
    QByteArray previousTemp;
    QString stub;
    QString record;
    std::shared_ptr<cam::Tool> tool;
    std::vector<std::shared_ptr<cam::Operation>> operations;
};

TEST_F(VerifierHandoffTest, StartsTheStoredVerifierWithTheProgramInAPrivateFolder)
{
    settings().setValue(VerifierHandoff::kExecutableKey, stub);
    // A link planted under the old fixed name in the shared folder is never followed.
    const QString planted = temp.path() + "/VORTAK_CIMCO_Verify.setup";
    const QString victim = tools.path() + "/victim.txt";
    writeExecutable(victim, "keep\n");
    ASSERT_TRUE(QFile::link(victim, planted));

    posttest::PromptRecorder prompts;
    VerifierHandoff handoff;
    ASSERT_TRUE(run(handoff));
    EXPECT_TRUE(prompts.requests.isEmpty());

    const QStringList ran = waitForRecord();
    const QString nc = handoff.folder() + "/VORTAK_CIMCO_Verify.NC";
    // The first line is the working folder, which is the verifier's own and not the program's; the
    // second is the single argument, the full path of the program.
    ASSERT_EQ(ran, (QStringList{QFileInfo(stub).absolutePath(), nc}));
    const QFileInfo folder(handoff.folder());
    EXPECT_EQ(folder.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_TRUE(folder.fileName().startsWith("VORTAK_CIMCO_Verify-"));
    // Masks the group and other bits and expects none of them, so the folder is open to its owner
    // alone.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                      QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());

    const QStringList lines = readAll(nc).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "%");
    EXPECT_EQ(lines[1], "N10 O1000 (VORTAK PROGRAM)");
    EXPECT_EQ(lines[2], "(SETUP FILE : VORTAK_CIMCO_Verify.setup)");
    // X and Y give the blank's lower corner but Z its top: the box from -50 to 50 and from Z -25
    // to 0 gives X-50, Z0, W=100 and H=25.
    EXPECT_EQ(readAll(handoff.folder() + "/VORTAK_CIMCO_Verify.setup"),
              "STOCK RECTANGLE X-50.000 Y-50.000 Z0.000 W=100.000 L=100.000 H=25.000 ORIGIN=\"TOP\"\n"
              "TOOL 1 \"END MILL FLAT\" D=10.00 FL=25.0 BL=50.0\n");
    // The link is still a link and its target still has its old text, so nothing was written
    // through it.
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(readAll(victim), "keep\n");

    // A second hand-off reuses the folder.
    const QString first = handoff.folder();
    // Otherwise waitForRecord() would find the first run's record and return at once.
    QFile::remove(record);
    ASSERT_TRUE(run(handoff));
    EXPECT_EQ(waitForRecord().value(1), nc);
    EXPECT_EQ(handoff.folder(), first);
}

TEST_F(VerifierHandoffTest, SetupLinesDescribeTheBlankAndEachCutterOnce)
{
    auto ball = std::make_shared<cam::BallMill>();
    ball->id = "ball-6";
    ball->number = 3;
    ball->diameter = 6.0;
    // A flute length of zero is not printed as such; the expected line has FL=30.0.
    ball->fluteLength = 0.0;
    ball->overallLength = 60.0;
    auto bull = std::make_shared<cam::BullNoseMill>();
    bull->id = "bull-10";
    bull->number = 4;
    bull->diameter = 10.0;
    bull->cornerRadius = 1.0;
    auto tap = std::make_shared<cam::Tap>();
    tap->id = "tap";
    tap->number = 5;
    // Here the zero is the overall length, and the expected line has BL=50.0. A tap is described
    // as a flat end mill.
    tap->overallLength = 0.0;
    const QList<std::shared_ptr<cam::Tool>> library{tool, ball, bull, tap};
    std::vector<std::shared_ptr<cam::Operation>> ops;
    for (const char* id : {"ball-6", "tool-flat-10", "ball-6", "bull-10", "tap", "missing"})
        ops.push_back(posttest::contourOperation(id));

    // Six operations give four tool lines in order of first use: the second "ball-6" adds none,
    // and neither does "missing", which is not in the library. The bottom at -1e-7 disappears in
    // the rounding to H=20.000.
    EXPECT_EQ(VerifierHandoff::setupText(ops, library, box(0, 0, -1e-7, 100, 100, 20)),
              "STOCK RECTANGLE X0.000 Y0.000 Z20.000 W=100.000 L=100.000 H=20.000 ORIGIN=\"TOP\"\n"
              "TOOL 3 \"END MILL SPHERE\" D=6.00 FL=30.0 BL=60.0\n"
              "TOOL 1 \"END MILL FLAT\" D=10.00 FL=25.0 BL=50.0\n"
              "TOOL 4 \"END MILL BULLNOSE\" D=10.00 CR=1.00 FL=25.0 BL=50.0\n"
              "TOOL 5 \"END MILL FLAT\" D=10.00 FL=25.0 BL=50.0\n");
    // A blank at the origin: the tolerance the box adds never prints as "-0.000".
    EXPECT_TRUE(VerifierHandoff::setupText({}, {}, box(0, 0, 0, 10, 10, 5)).startsWith("STOCK RECTANGLE X0.000 Y0.000 Z5.000"));
    // A null blank gives empty text instead of a stock line without sizes.
    EXPECT_EQ(VerifierHandoff::setupText({}, {}, TopoDS_Shape()), QString());
}

TEST(VerifierHandoffText, SetupReferenceFollowsTheProgramNumberLine)
{
    // The program number is found behind a block number too, and the reference goes on a line of
    // its own after it.
    EXPECT_EQ(VerifierHandoff::withSetupReference("%\nN10 O1000 (X)\nG21\n"),
              "%\nN10 O1000 (X)\n(SETUP FILE : VORTAK_CIMCO_Verify.setup)\nG21\n");
    // Without a program number line the reference goes in front of everything, even the percent
    // sign.
    EXPECT_EQ(VerifierHandoff::withSetupReference("%\nG21\n"), "(SETUP FILE : VORTAK_CIMCO_Verify.setup)\n%\nG21\n");
    // The program number line has no newline to insert after, so the text comes back unchanged.
    EXPECT_EQ(VerifierHandoff::withSetupReference("%\nO1000"), "%\nO1000");
}

TEST_F(VerifierHandoffTest, RefusedPostWritesAndStartsNothing)
{
    settings().setValue(VerifierHandoff::kExecutableKey, stub);
    // run() passes this same tool object, and tool number 0 is what makes the post refuse.
    tool->number = 0;
    posttest::PromptRecorder prompts;
    VerifierHandoff handoff;
    EXPECT_FALSE(run(handoff));
    ASSERT_EQ(prompts.requests.size(), 1);
    EXPECT_EQ(prompts.requests[0].title, "Export Error");
    EXPECT_EQ(prompts.requests[0].text, "Failed to generate G-Code for CIMCO verification.");
    // Hidden entries count as well, so not even an empty private folder may have been created.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // A script started by mistake would need a moment to leave its record, so checking at once
    // would prove little.
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(record));
}

TEST_F(VerifierHandoffTest, MissingVerifierAsksForOneAndChecksIt)
{
    const QString text = tools.path() + "/notes.txt";
    {
        // The scope closes the file, and it gets no execute permission, which the "text file" case
        // depends on.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
    }
    // texts has one entry per prompt in order, with an empty string for the file chooser. The stub
    // case has to come last: it stores the executable, and later cases would no longer be asked.
    struct Case {
        const char* name;
        QMessageBox::StandardButton button;
        QString chosen;
        QStringList texts;
        bool started;
    } cases[] = {
        {"declined", QMessageBox::Ok, {}, {"CIMCO Edit 2024 was not found at:\n(no verifier executable set)"}, false},
        {"text file", QMessageBox::Open, text,
         {"CIMCO Edit 2024 was not found at:\n(no verifier executable set)", "", "Not an executable program:\n" + text},
         false},
        {"stub", QMessageBox::Open, stub, {"CIMCO Edit 2024 was not found at:\n(no verifier executable set)", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posttest::PromptRecorder prompts;
        prompts.answer(c.button, c.chosen);
        VerifierHandoff handoff;
        EXPECT_EQ(run(handoff), c.started);
        QStringList texts;
        for (const auto& r : prompts.requests)
            texts << (r.kind == ui::Prompter::Kind::OpenFile ? QString() : r.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(prompts.requests[0].title, "CIMCO Edit Not Found");
        ASSERT_EQ(prompts.requests[0].buttonTexts.size(), 1u);
        EXPECT_EQ(prompts.requests[0].buttonTexts[0].second, "Choose Executable...");
        if (prompts.requests.size() > 1) {
            EXPECT_EQ(prompts.requests[1].text, "Choose NC Verifier Executable");
        }
        EXPECT_EQ(handoff.folder().isEmpty(), !c.started); // nothing written before a verifier is known
        // The choice is stored only in the case that started; declining or picking an unusable
        // file leaves the setting empty.
        EXPECT_EQ(settings().value(VerifierHandoff::kExecutableKey).toString(), c.started ? stub : QString());
    }
    // The one record comes from the stub case: working folder and program path.
    EXPECT_EQ(waitForRecord().size(), 2);
}

TEST_F(VerifierHandoffTest, VerifierThatCannotStartIsReported)
{
    // Passes the checks, but its interpreter does not exist.
    const QString broken = tools.path() + "/broken.sh";
    // The file exists and is executable, so the failure comes when the system tries to start it,
    // and the one prompt is about the launch, not a missing verifier.
    writeExecutable(broken, "#!/nonexistent/interpreter\n");
    settings().setValue(VerifierHandoff::kExecutableKey, broken);
    posttest::PromptRecorder prompts;
    VerifierHandoff handoff;
    EXPECT_FALSE(run(handoff));
    ASSERT_EQ(prompts.requests.size(), 1);
    EXPECT_EQ(prompts.requests[0].title, "Launch Failed");
    EXPECT_EQ(prompts.requests[0].text, "Could not launch CIMCO Edit executable.");
}

} // namespace
