/*
 * Runs a server program as a child process and reports it ready once its ports accept TCP
 * connections. start() ends a previous child, launches the new one, then calls portOpen() in a
 * loop until the last port has answered, the child exits or the deadline passes. A failed wait
 * returns the program's output as the error text and leaves no child behind. freePort() and
 * freeRange() find port numbers by listening on them briefly.
 */
#include "support/homenet/serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <sys/prctl.h>
#include <unistd.h>

namespace zelvo::test {

// The file closes when `file` goes out of scope, so buffered bytes are handed over before a caller
// starts a server that reads them.
bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

ServerProcess::~ServerProcess() { stop(); }

QString ServerProcess::start(const QString &program, const QStringList &arguments, const QList<quint16> &ports,
                             const QString &outputFile)
{
    stop();
    _process = std::make_unique<QProcess>();
    if (_netns.isEmpty()) {
        _process->setProgram(program);
        _process->setArguments(arguments);
    } else {
        // ip execs the program: its PID is the server's.
        _process->setProgram(QStringLiteral("ip"));
        _process->setArguments(QStringList {QStringLiteral("netns"), QStringLiteral("exec"), _netns, program}
                               + arguments);
    }
    // Append on the second call matters: the default mode would truncate the file again. Both
    // streams land in the file that the error text below is read from.
    _process->setStandardOutputFile(outputFile);
    _process->setStandardErrorFile(outputFile, QIODevice::Append);
    // Runs in the child between fork and exec, so it should make only async-signal-safe calls.
    _process->setChildProcessModifier([] {
        ::setsid();
        // Its own session keeps the test's signals away from it; this ends
        // it when the test process dies without stopping it (a crash).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    _process->start();
    if (!_process->waitForStarted(5000))
        return program + QStringLiteral(" did not start: ") + _process->errorString();
    if (ports.isEmpty())
        return {}; // the caller knows how to tell that it is ready

    // Checked between probes, so the wait can overrun by one probe and one sleep.
    const QDeadlineTimer deadline(10000);
    qsizetype open = 0; // the ports that answered so far, in order
    while (!deadline.hasExpired()) {
        if (_process->state() != QProcess::Running)
            break;
        // A port that has answered is not probed again: with three ports and `open` at 1, the
        // first is done and the second is tried next.
        if (portOpen(_netns, ports.at(open), 200)) {
            if (++open == ports.size())
                return {};
            continue;
        }
        // The port is not open yet: a refusal comes back at once.
        QThread::msleep(50);
    }
    // Reached on timeout and on an early exit alike; `open` still indexes the first port that did
    // not answer.
    QFile output(outputFile);
    output.open(QIODevice::ReadOnly);
    const QString why = QStringLiteral("%1 did not answer on port %2: %3")
                            .arg(program)
                            .arg(open < ports.size() ? ports.at(open) : 0)
                            .arg(QString::fromLocal8Bit(output.readAll()));
    stop();
    return why;
}

bool ServerProcess::portOpen(const QString &netns, quint16 port, int timeoutMs)
{
    // A namespace is entered per thread: a short-lived one makes the probe.
    bool open = false;
    // setns() changes the calling thread alone, so the caller stays in its own namespace. A failed
    // step returns early and leaves `open` false.
    std::thread prober([&] {
        if (!netns.isEmpty()) {
            const int ns = ::open(QByteArray("/run/netns/" + netns.toUtf8()).constData(), O_RDONLY | O_CLOEXEC);
            if (ns < 0)
                return;
            const int entered = ::setns(ns, CLONE_NEWNET);
            ::close(ns);
            if (entered != 0)
                return;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        // On Linux the send timeout also bounds a blocking connect(); 1500 ms becomes 1 s and
        // 500000 µs.
        timeval limit {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        open = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
        ::close(fd);
    });
    // Must precede the return: the thread writes `open` by reference.
    prober.join();
    return open;
}

qint64 ServerProcess::pid() const
{
    return _process && _process->state() != QProcess::NotRunning ? _process->processId() : 0;
}

bool ServerProcess::running() const { return _process && _process->state() == QProcess::Running; }

void ServerProcess::stop()
{
    if (!_process)
        return;
    if (_process->state() != QProcess::NotRunning) {
        // Read while the child is not yet reaped, and kept for the KILL below, which also ends a
        // process suspended by a test, where TERM would stay pending.
        const qint64 pid = _process->processId();
        ::kill(pid_t(pid), SIGTERM);
        if (!_process->waitForFinished(3000)) {
            ::kill(pid_t(pid), SIGKILL);
            _process->waitForFinished(3000);
        }
    }
    _process.reset();
}

// Port 0 lets the system choose. The listener closes on return, so the port is not reserved and
// should be used soon.
quint16 ServerProcess::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Tries blocks of `count` ports side by side: from 40000 with 10, a listener on 40013 rejects the
// second block and 40020 comes next. Gives 0 when no block fits.
quint16 ServerProcess::freeRange(quint16 from, int count)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 first = quint16(from + attempt * count);
        if (first + count > 65000)
            break;
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            QTcpServer server;
            free = server.listen(QHostAddress::LocalHost, quint16(first + i));
        }
        if (free)
            return first;
    }
    return 0;
}

} // namespace zelvo::test
