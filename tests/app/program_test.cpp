/*
 * Runs the built program as a child process and judges it from outside, by its exit code, standard
 * output, log and the files it leaves behind. Each case gets a fresh working folder, and each run
 * a fresh home, so no report or log line carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
    // Stays -1 when the run does not finish in time, which matches none of the expected codes.
    int exitCode = -1;
    QString errors;
    QString log;
    QString output;
};

// Runs the real program offscreen with its own home.
ProgramRun runProgram(const QStringList& arguments, const QString& workingFolder = QString())
{
    ProgramRun run;
    // Removed with its logs when this function returns, so the log text has to be copied into the
    // result before that.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    env.insert("XDG_STATE_HOME", home.path() + "/.local/state");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The test main points the log at its own folder; the program must log under this home.
    env.remove("LOCALAPPDATA");
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(LUMORAPP_PATH, arguments);
    // Waits up to 30 s; after that the program is killed and reaped, and the result keeps its
    // empty texts.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    QDir dir(home.path());
    const QStringList logs = QDir(home.path() + "/.local/state/VORTAK/Lumora/Logs").entryList({"*.log"});
    for (const QString& name : logs) {
        QFile file(home.path() + "/.local/state/VORTAK/Lumora/Logs/" + name);
        if (file.open(QIODevice::ReadOnly))
            run.log += QString::fromUtf8(file.readAll());
    }
    return run;
}

} // namespace

TEST(Program, SwitchRunsReplaceTheGuiRunAndWriteIntoTheWorkingFolder)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QString report;
    };
    // The benchmark wins when both switches are given; an empty folder has no
    // benchmark project.
    const Case cases[] = {
        {{"--benchmark-contour-area"}, 1, "area_project_benchmark.json"},
        {{"job.zorpa", "--test-contour-area-dialog"}, 0, "contour_area_dialog_smoke.json"},
        {{"--test-contour-area-dialog", "--benchmark-contour-area"}, 1, "area_project_benchmark.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QTemporaryDir folder;
        const ProgramRun run = runProgram(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        // Comparing the whole listing proves both that the expected report was written and that
        // nothing else was, such as the other switch's report.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{c.report});
        // Standard output must hold the report's absolute path and nothing more, apart from
        // surrounding white space.
        EXPECT_EQ(run.output.trimmed(), QDir::toNativeSeparators(QDir(folder.path()).absoluteFilePath(c.report)));
        EXPECT_FALSE(run.log.contains("Lumora started"));
    }
}
