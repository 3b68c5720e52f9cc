/*
 * Carries quit signals from the signal handler to the event loop through a socket pair. onSignal()
 * writes the signal number to one end; the notifier on the other end wakes _drain(), which empties
 * it and emits quitRequested(). install() has to run once the application object exists, since
 * that becomes the parent and its event loop drives the notifier.
 */
#include "ui/shell/quitsignals.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvo {

namespace {

int writeEnd = -1;
QuitSignals *installed = nullptr;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Async-signal-safe: one write, errno kept for the code it interrupted.
// A full pair (signals far faster than the loop reads) loses nothing that
// matters: one byte waiting is enough to quit.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals *QuitSignals::instance()
{
    return installed;
}

bool QuitSignals::install()
{
    if (installed)
        return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        zlog("app", QStringLiteral("the quit signals are not handled: no socket pair (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))),
             LogLevel::warning);
        return false;
    }
    // The write end and the reader are in place before the first sigaction(), so a signal that
    // arrives at once already finds a valid descriptor.
    writeEnd = pair[0];
    installed = new QuitSignals(pair[1], QCoreApplication::instance());
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (const int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0)
            all = false;
    }
    if (!all)
        zlog("app", QStringLiteral("not every quit signal is handled"), LogLevel::warning);
    return all;
}

QuitSignals::QuitSignals(int readEnd, QObject *parent)
    : QObject(parent)
    , _readEnd(readEnd)
    , _notifier(new QSocketNotifier(readEnd, QSocketNotifier::Read, this))
{
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::_drain);
}

void QuitSignals::_drain()
{
    char bytes[16];
    int last = 0;
    // Both ends are non-blocking, so an empty socket ends the loop with -1. One pass takes at most
    // 64 * 16 = 1024 bytes; whatever is left wakes the notifier again.
    for (int round = 0; round < 64; ++round) {
        const ssize_t got = ::read(_readEnd, bytes, sizeof bytes);
        if (got <= 0)
            break;
        last = bytes[got - 1];
    }
    // Signals that pile up give one emit with the newest number; 0 can mean "nothing read" because
    // signal numbers start at 1.
    if (last != 0)
        emit quitRequested(last);
}

} // namespace zelvo
