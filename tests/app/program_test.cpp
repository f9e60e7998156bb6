#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString errors;
    QString log;
};

// Runs the real program offscreen with its own home.
ProgramRun runProgram(const QStringList& arguments)
{
    ProgramRun run;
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
    process.start(LUMORAPP_PATH, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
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

TEST(Program, SwitchRunsReplaceTheGuiRun)
{
    struct Case {
        QStringList arguments;
        QString line;
        QString notLine;
    };
    const Case cases[] = {
        {{"--benchmark-contour-area"}, "The contour-area benchmark is not built yet.", "self-test"},
        {{"job.zorpa", "--test-contour-area-dialog"}, "The contour-area dialog self-test is not built yet.",
         "benchmark"},
        {{"--test-contour-area-dialog", "--benchmark-contour-area"}, "The contour-area benchmark is not built yet.",
         "self-test"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.line)) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(c.notLine)) << run.errors.toStdString();
        EXPECT_FALSE(run.log.contains("Lumora started"));
    }
}
