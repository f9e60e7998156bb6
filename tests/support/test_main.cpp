// Shared main of every test executable: widget tests run headless unless the
// caller chose a platform (the 3D-view tests run under Xvfb with xcb).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Listing the tests (ctest's discovery at build time) must never need a
    // display, whatever platform the shell exported.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (listing || std::getenv("QT_QPA_PLATFORM") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // ctest runs every test case as its own process, many at once: each gets
    // its own home and local data folder so settings, the tool library, posts
    // and the log never collide between processes or touch the real ones.
    QTemporaryDir home(QDir::tempPath() + "/lumora-test-XXXXXX");
    if (home.isValid()) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
        qputenv("LOCALAPPDATA", (home.path() + "/localappdata").toLocal8Bit());
        const QString runtime = home.path() + "/runtime";
        if (QDir().mkpath(runtime)) {
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        }
    }
    QStandardPaths::setTestModeEnabled(true);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
