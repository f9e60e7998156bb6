/*
 * Checks the helpers an application start relies on: finding the program folder, setting up
 * fontconfig, choosing the Qt platform, reading command-line switches, logging Qt messages, and
 * building the fonts, style sheet and splash. The environment tests change variables the whole
 * process shares, so each one puts an EnvGuard on a variable before touching it and the old value
 * returns when the test ends. The logging test likewise swaps the process-wide Qt message handler
 * and puts the previous one back.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include "services/logger.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // The value is captured here, so the guard must be built before the test changes the variable.
    // The set flag is kept apart because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing.
    explicit EnvGuard(const char* name) : m_name(name), m_set(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; a string literal does.
    const char* m_name;
    bool m_set;
    QByteArray m_value;
};

} // namespace

TEST(Startup, ProgramFolderFallsBackToTheWorkingFolder)
{
    EXPECT_EQ(startup::programFolder("Lumorapp"), QDir::currentPath());
    EXPECT_EQ(startup::programFolder(""), QDir::currentPath());
    EXPECT_EQ(startup::programFolder("/opt/lumora/bin/Lumorapp"), QStringLiteral("/opt/lumora/bin"));
}

TEST(Startup, FontconfigIsSetOnlyForAnExistingFileAndWhenNeitherIsSet)
{
    EnvGuard path("FONTCONFIG_PATH");
    EnvGuard file("FONTCONFIG_FILE");
    qunsetenv("FONTCONFIG_PATH");
    qunsetenv("FONTCONFIG_FILE");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // The folder is still empty, so the call must refuse and leave both variables alone.
    EXPECT_FALSE(startup::configureFontconfig(folder.path()));
    EXPECT_FALSE(qEnvironmentVariableIsSet("FONTCONFIG_PATH"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("FONTCONFIG_FILE"));

    ASSERT_TRUE(QDir(folder.path()).mkpath("etc/fonts"));
    QFile conf(folder.path() + "/etc/fonts/fonts.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.close();
    // The file exists now, but one variable already set is enough to refuse.
    qputenv("FONTCONFIG_FILE", "/elsewhere/fonts.conf");
    EXPECT_FALSE(startup::configureFontconfig(folder.path()));
    EXPECT_FALSE(qEnvironmentVariableIsSet("FONTCONFIG_PATH"));

    qunsetenv("FONTCONFIG_FILE");
    EXPECT_TRUE(startup::configureFontconfig(folder.path()));
    EXPECT_EQ(qEnvironmentVariable("FONTCONFIG_PATH"), folder.path() + "/etc/fonts");
    EXPECT_EQ(qEnvironmentVariable("FONTCONFIG_FILE"), folder.path() + "/etc/fonts/fonts.conf");
}

TEST(Startup, PlatformIsXcbOnlyWithADisplayAndNoChoice)
{
    EnvGuard platform("QT_QPA_PLATFORM");
    EnvGuard display("DISPLAY");
    struct Case {
        const char* platform; // null: unset
        const char* display;
        QString expected; // empty: stays unset
    };
    const Case cases[] = {
        {nullptr, ":99", "xcb"},
        {"offscreen", ":99", "offscreen"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Both variables are set afresh for each row, since choosePlatform writes to the
        // environment: the "xcb" left by the first row would otherwise count as a choice in the
        // third.
        c.platform ? qputenv("QT_QPA_PLATFORM", c.platform) : qunsetenv("QT_QPA_PLATFORM");
        c.display ? qputenv("DISPLAY", c.display) : qunsetenv("DISPLAY");
        startup::choosePlatform();
        // An unset variable reads back as a null QString, which compares equal to the empty
        // expected text.
        EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), c.expected) << (c.display ? c.display : "(none)");
    }
}

TEST(Startup, BenchmarkSwitchWinsAnywhereInTheArguments)
{
    EXPECT_EQ(startup::switchRun({"Lumorapp"}), 0);
    EXPECT_EQ(startup::switchRun({"Lumorapp", "job.zorpa", "--test-contour-area-dialog"}), 2);
    // The benchmark switch comes second here and still decides the result.
    EXPECT_EQ(startup::switchRun({"Lumorapp", "--test-contour-area-dialog", "--benchmark-contour-area"}), 1);
    EXPECT_EQ(startup::switchRun({"Lumorapp", "--benchmark"}), 0);
}

TEST(Startup, MessageHandlerLogsWarningsAndErrorsOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString logPath = folder.path() + "/app.log";
    auto& logger = vortak::core::Logger::instance();
    logger.setLogFile(logPath.toStdString());
    QtMessageHandler previous = qInstallMessageHandler(startup::diagnosticMessageHandler);
    qDebug("debug probe");
    qInfo("info probe");
    qWarning("probe");
    qCritical("critical probe");
    // Put back before the assertions, so a failing one cannot leave the handler installed for
    // later tests.
    qInstallMessageHandler(previous);

    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Four messages went in; the debug and info ones must leave no line.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("[WARN] probe")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("[ERROR]")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("critical probe"));
}

TEST(Startup, UiFontsAreDejaVuAndTheSheetCarriesTheFamily)
{
    const QString family = startup::registerUiFonts();
    EXPECT_EQ(family, QStringLiteral("DejaVu Sans"));
    const QString sheet = startup::globalStyleSheet(family);
    EXPECT_TRUE(sheet.startsWith("QWidget {  background-color: #1e293b;  color: #f8fafc;  font-family: 'DejaVu Sans';  "
                                 "font-size: 11px;}"));
    EXPECT_EQ(sheet.count('}'), 31);
    EXPECT_FALSE(sheet.contains('\n'));
    EXPECT_FALSE(sheet.contains("QScrollBar::handle:horizontal:hover"));
}

TEST(Startup, SplashHasTheBarAndTheBody)
{
    const QImage splash = startup::paintSplash("DejaVu Sans").toImage();
    ASSERT_EQ(splash.size(), QSize(640, 350));
    EXPECT_EQ(QColor(splash.pixel(3, 200)), QColor(37, 99, 235));
    EXPECT_EQ(QColor(splash.pixel(620, 340)), QColor(15, 23, 42));
    // The antialiased rule straddles rows 213 and 214.
    const QColor rule(splash.pixel(300, 214));
    // Blending rules out an exact colour, so the rule only has to be more than 40 brighter than
    // the body's green 23 and blue 42, that is above 63 and 82.
    EXPECT_GT(rule.green(), 23 + 40);
    EXPECT_GT(rule.blue(), 42 + 40);
}
