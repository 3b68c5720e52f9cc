#pragma once

#include "support/homenet/serverprocess.h"

#include <QString>

namespace zelvo::test {

// A pyftpdlib server on 127.0.0.1 (tests/support/homenet/pyftpd.py): the
// user "alice" and anonymous, both with write rights on one folder, the
// user "reader" with alice's password and read rights only, MLSD, every
// command and reply in its log.
class Pyftpd {
public:
    struct Options {
        QString password = QStringLiteral("alice-secret");
        // The address its PASV replies announce instead of its own.
        QString masqueradeAddress;
    };

    Pyftpd(QString root, QString workDir, Options options);
    Pyftpd(QString root, QString workDir)
        : Pyftpd(std::move(root), std::move(workDir), Options())
    {
    }

    QString start();
    void stop() { _process.stop(); }
    quint16 port() const { return _port; }
    // The server's process (and group) id; 0 when none runs.
    qint64 pid() const { return _process.pid(); }
    QString user() const { return QStringLiteral("alice"); }
    QString reader() const { return QStringLiteral("reader"); }
    QString password() const { return _options.password; }
    QString log() const;

private:
    QString _root;
    QString _workDir;
    Options _options;
    quint16 _port = 0;
    ServerProcess _process;
};

} // namespace zelvo::test
