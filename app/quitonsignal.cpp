#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include "services/logger.h"

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace startup {

#if defined(Q_OS_UNIX)

namespace {

int g_signalPipe[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the interrupted code.
void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

bool quitOnTerminationSignals(QObject* parent)
{
    if (g_signalPipe[0] < 0 && !makePipe())
        return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        int last = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1)
            last = byte;
        if (last == 0)
            return;
        vortak::core::Logger::instance().info(
            QStringLiteral("Signal %1 received: quitting").arg(last).toStdString());
        // Queued, so a signal that came before the main loop started still
        // ends it once it runs. exit(), not quit(): quit() first closes the
        // windows, and a modified project would wait for a save answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    return true;
}

#else

bool quitOnTerminationSignals(QObject*)
{
    return false;
}

#endif

} // namespace startup
