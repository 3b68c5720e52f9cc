#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace zelvo::test {

// Writes a configuration or data file whole; false when it could not.
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// A test server run as a child in a session of its own (so that nothing it
// signals reaches the test runner), ready when its port answers, ended by
// its PID: TERM, then KILL after 3 s (and by the kernel when the test
// process dies first).
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts the program and waits at most 10 s for 127.0.0.1 to accept on
    // every one of `ports` (none: only until it runs); empty when it runs,
    // else why not (with the program's output).
    QString start(const QString &program, const QStringList &arguments, const QList<quint16> &ports,
                  const QString &outputFile);
    void stop();
    bool running() const;
    // The started process's id (0 when none runs): tests stop and continue it.
    qint64 pid() const;
    // Runs the next start() inside that network namespace (ip netns exec),
    // its ports checked on 127.0.0.1 there.
    void setNetns(const QString &netns) { _netns = netns; }
    // Whether 127.0.0.1:port accepts inside the namespace (empty: this one).
    static bool portOpen(const QString &netns, quint16 port, int timeoutMs);

    // A port on 127.0.0.1 that nothing listens on just now.
    static quint16 freePort();
    // A run of `count` ports after `from` that nothing listens on just now.
    static quint16 freeRange(quint16 from, int count);

private:
    std::unique_ptr<QProcess> _process;
    QString _netns;
};

} // namespace zelvo::test
