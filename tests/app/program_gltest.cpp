// Starts the real program on the test's X display and reads the screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include "document/document.h"
#include "geometry/geometry.h"

#include <cstdlib>
#include <vector>
#include <cstring>

namespace {

bool near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
        && std::abs(qBlue(pixel) - b) <= tolerance;
}

QImage grab()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The top-level windows whose name starts with "Lumora - " and names the
// main window's "Powered by". Without a window manager the top-level windows
// are the root's own children.
std::vector<xcb_window_t> lumoraWindows(xcb_connection_t* connection)
{
    std::vector<xcb_window_t> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return found;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], netName, utf8, 0, 256), nullptr);
        if (!name)
            continue;
        const QByteArray title(static_cast<const char*>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name));
        std::free(name);
        if (title.startsWith("Lumora - ") && title.contains("Powered by"))
            found.push_back(children[i]);
    }
    std::free(tree);
    return found;
}

// Sends WM_DELETE_WINDOW, as a window manager's close button does (ICCCM:
// WM_PROTOCOLS, format 32, the atom and a time stamp, an empty event mask so
// it goes to the window's owner), to every main window of the program.
int closeLumoraWindows()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 0;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    int sent = 0;
    for (const xcb_window_t window : lumoraWindows(connection)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Checked, so the server has handled the request before this
        // connection closes: a request still unread at the disconnect is
        // dropped.
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&event)));
        if (error)
            std::free(error);
        else
            ++sent;
    }
    xcb_flush(connection);
    xcb_disconnect(connection);
    return sent;
}

// Waits up to `ms` for the program's main window to appear.
bool waitForLumoraWindow(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool shown = !xcb_connection_has_error(connection) && !lumoraWindows(connection).empty();
        xcb_disconnect(connection);
        if (shown)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The lines of every log file the program wrote under `home`.
QList<QByteArray> logLines(const QTemporaryDir& home)
{
    QList<QByteArray> lines;
    const QString logs = home.path() + "/.local/state/VORTAK/Lumora/Logs";
    for (const QString& name : QDir(logs).entryList({"*.log"})) {
        QFile file(logs + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            lines += file.readAll().split('\n');
    }
    return lines;
}

// How many log lines under `home` end with `text`.
int logLinesEndingWith(const QTemporaryDir& home, const QByteArray& text)
{
    int count = 0;
    for (const QByteArray& line : logLines(home))
        count += line.endsWith(text) ? 1 : 0;
    return count;
}

// Waits for the program to end; true for a normal end with exit code 0. A
// program still running after 10 s is killed.
::testing::AssertionResult endedCleanly(QProcess& process, const char* what)
{
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
        return ::testing::AssertionFailure() << what << " did not end the program";
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure() << what << ": exit status " << int(process.exitStatus()) << ", code "
                                             << process.exitCode();
    return ::testing::AssertionSuccess();
}

// The program under its own home, so its settings and log are the test's.
void startProgram(QProcess& process, const QTemporaryDir& home, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    env.insert("XDG_STATE_HOME", home.path() + "/.local/state");
    env.remove("QT_QPA_PLATFORM");
    // The test main points the log at its own folder; the program must log under this home.
    env.remove("LOCALAPPDATA");
    process.setProcessEnvironment(env);
    process.start(LUMORAPP_PATH, arguments);
}

// Pure green (drawing lines on level 1) inside the canvas area.
int greenInCanvas(const QImage& screen)
{
    int green = 0;
    for (int y = 100; y < 650; ++y)
        for (int x = 400; x < 900; ++x)
            green += near(screen.pixel(x, y), 0, 255, 0, 2) ? 1 : 0;
    return green;
}

void stopProgram(QProcess& process)
{
    closeLumoraWindows();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

TEST(ProgramOnScreen, SplashThenMainWindow)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess process;
    startProgram(process, home, {});
    ASSERT_TRUE(process.waitForStarted());

    // The splash: 640 x 350 centred at (320, 337), the blue bar on its left.
    QElapsedTimer clock;
    clock.start();
    int splashSamples = 0;
    while (clock.elapsed() < 3500) {
        const QImage screen = grab();
        if (near(screen.pixel(640, 330 + 337), 15, 23, 42, 0) && near(screen.pixel(323, 500), 37, 99, 235, 0)
            && near(screen.pixel(960 - 2, 512), 15, 23, 42, 0))
            ++splashSamples;
        QThread::msleep(100);
    }
    EXPECT_GE(splashSamples, 20);

    while (clock.elapsed() < 6000)
        QThread::msleep(100);
    const QImage screen = grab();
    screen.save(QDir::tempPath() + "/lumora-program-gltest.png");
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
    screen.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/program_main_window.png");
#endif
    EXPECT_TRUE(near(screen.pixel(900, 4), 21, 25, 30, 0)) << std::hex << screen.pixel(900, 4);
    int canvas = 0;
    int total = 0;
    for (int y = 100; y < 650; y += 5)
        for (int x = 400; x < 900; x += 5) {
            ++total;
            canvas += near(screen.pixel(x, y), 80, 89, 97, 2) ? 1 : 0;
        }
    EXPECT_GE(canvas * 2, total);
    int accent = 0;
    for (int y = 735; y < 768; ++y)
        for (int x = 512; x < 1024; ++x)
            accent += near(screen.pixel(x, y), 56, 189, 248, 4) ? 1 : 0;
    EXPECT_GT(accent, 20);
    EXPECT_EQ(greenInCanvas(screen), 0) << "an empty project draws no line";

    // Closed through its window, as a window manager's close button does: an
    // unmodified project asks nothing, the run ends with 0 and logged its
    // start once.
    EXPECT_EQ(closeLumoraWindows(), 1);
    ASSERT_TRUE(endedCleanly(process, "the close message"));
    EXPECT_EQ(logLinesEndingWith(home, "[INFO] Lumora started: 0.11.8"), 1);
}

// A logout, `timeout` or kill sends SIGTERM: the program leaves through its
// normal end, without a prompt, and its log holds the start and the stop.
TEST(ProgramOnScreen, SigtermEndsTheRunNormallyAndTheLogKeepsStartAndStop)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess process;
    startProgram(process, home, {});
    ASSERT_TRUE(process.waitForStarted());
    const bool shown = waitForLumoraWindow(15000);
    EXPECT_TRUE(shown);
    process.terminate();
    ASSERT_TRUE(endedCleanly(process, "SIGTERM"));
    EXPECT_EQ(logLinesEndingWith(home, "[INFO] Lumora started: 0.11.8"), 1);
    EXPECT_EQ(logLinesEndingWith(home, "[INFO] Lumora stopped: exit code 0"), 1);
}

// The first argument is opened once the window is up.
TEST(ProgramOnScreen, OpensTheProjectGivenOnTheCommandLine)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString project = home.filePath("line.zorpa");
    {
        core::CadCamDocument document;
        document.addEntity(geom::Line(geom::Point(-200, -150, 0), geom::Point(200, 150, 0)));
        ASSERT_TRUE(document.saveToFile(project));
    }
    QProcess process;
    startProgram(process, home, {project});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(7000);
    const QImage screen = grab();
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
    screen.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/program_with_project.png");
#endif
    EXPECT_GE(greenInCanvas(screen), 20);
    stopProgram(process);
}
