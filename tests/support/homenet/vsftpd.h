#pragma once

#include "support/homenet/serverprocess.h"

#include <QString>

namespace zelvo::test {

// A real vsftpd on 127.0.0.1 serving one folder to anonymous users, read
// only, with every command and reply in its log. vsftpd has no MLSD, so
// clients list it with LIST.
class Vsftpd {
public:
    struct Options {
        // 230 straight to USER: no password asked.
        bool noAnonPassword = false;
        QString netns; // inside this network namespace, on 21 of every address; empty: 127.0.0.1
    };

    // Configuration, log and vsftpd's empty chroot folder go to `workDir`.
    Vsftpd(QString root, QString workDir, Options options);
    Vsftpd(QString root, QString workDir)
        : Vsftpd(std::move(root), std::move(workDir), Options())
    {
    }

    // Empty when the server runs, else why not.
    QString start();
    void stop() { _process.stop(); }
    quint16 port() const { return _port; }
    QString log() const;

private:
    QString _root;
    QString _workDir;
    Options _options;
    quint16 _port = 0;
    ServerProcess _process;
};

} // namespace zelvo::test
