/*
 * Starts the program: prepares the environment, creates the application object, shows a splash
 * picture while the tools are registered and the main window is built, then enters the event loop.
 * A command-line switch can divert the run to a self-test before any of the window setup.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QSplashScreen>
#include <QTimer>

#include <algorithm>

#include "app/contourareaselftest.h"
#include "app/mainwindow.h"
#include "app/quitonsignal.h"
#include "app/release.h"
#include "app/startup.h"
#include "cam/tools/camtools.h"
#include "services/logger.h"
#include "tools/dimension/dimensiontools.h"
#include "tools/edit/edittools.h"
#include "tools/sketch/sketchtools.h"
#include "ui/wheelinputguard.h"

int main(int argc, char** argv)
{
    // These steps precede the QApplication, whose constructor loads the platform plugin; a
    // platform choice made later would have no effect. An empty argument list is allowed for.
    const QString programFolder = startup::programFolder(argc > 0 ? argv[0] : nullptr);
    startup::configureFontconfig(programFolder);
    startup::choosePlatform();

    QApplication app(argc, argv);
    ui::installWheelInputGuard(app);

    // A switched run ends here, and its result becomes the exit code.
    switch (startup::switchRun(QApplication::arguments())) {
    case 1:
        return runContourAreaProjectBenchmark();
    case 2:
        return runContourAreaDialogSmoke();
    default:
        break;
    }

    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setOrganizationName(QStringLiteral("VORTAK"));
    QApplication::setApplicationVersion(release::version());
    QApplication::setApplicationDisplayName(QStringLiteral("Lumora - ") + release::displayVersion());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/lumora_app_tile.png")));

    qInstallMessageHandler(startup::diagnosticMessageHandler);
    vortak::core::Logger::instance().info(("Lumora started: " + release::version()).toStdString());
    startup::quitOnTerminationSignals(&app);

    const QString family = startup::registerUiFonts();
    QFont font(family, 9);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    app.setStyleSheet(startup::globalStyleSheet(family));

    const QPixmap splashPicture = startup::paintSplash(family);
    QSplashScreen splash(splashPicture);
    splash.show();
    QElapsedTimer clock;
    clock.start();
    // Lets the splash paint itself before the window construction below blocks the event loop.
    QApplication::processEvents();

    registerSketchTools();
    registerEditTools();
    registerDimensionTools();
    registerCamTools();
    QElapsedTimer buildClock;
    buildClock.start();
    MainWindow window;
    vortak::core::Logger::instance().info(
        ("Main window built in " + QString::number(buildClock.elapsed()) + " ms").toStdString());

    const QStringList arguments = QApplication::arguments();
    // Keeps the splash up for about 2500 ms in total: if building took 900 ms the wait is 1600 ms,
    // and after 4000 ms it is zero.
    const int delay = std::max<qint64>(0, 2500 - clock.elapsed());
    QTimer::singleShot(delay, &window, [&window, &splash, arguments] {
        window.showMaximized();
        splash.finish(&window);
        if (arguments.size() > 1) {
            const QString path = arguments.at(1);
            // Posted once more so that showMaximized has returned to the event loop before opening
            // a file can raise a message box.
            QTimer::singleShot(0, &window, [&window, path] { window.openFileByPath(path); });
        }
    });
    const int code = app.exec();
    vortak::core::Logger::instance().info(("Lumora stopped: exit code " + QString::number(code)).toStdString());
    return code;
}
