#pragma once

#include "support/homenet/serverprocess.h"

#include <QString>
#include <QStringList>

namespace zelvo::test {

// A real smbd on 127.0.0.1 with its whole state in `workDir`. Shares:
// "media" (read-write, dot files hidden), "ro" (read only) and "public"
// (guests welcome; an unknown user becomes the guest). The user alice lives
// in the server's own password database; her Unix account comes from a
// private passwd file through nss_wrapper, so the machine's users stay
// untouched. Needs root (smbd changes to the user it serves).
class Samba {
public:
    struct Options {
        QString signing = QStringLiteral("mandatory"); // "server signing": mandatory, auto, disabled
        QString maxProtocol;                           // "server max protocol", e.g. SMB2_02; empty: default
        QString netns; // inside this network namespace, on 445 of every address; empty: 127.0.0.1
    };

    static constexpr const char *user = "alice";
    static constexpr const char *password = "Wonder land 7";

    Samba(QString workDir, Options options);
    explicit Samba(QString workDir)
        : Samba(std::move(workDir), Options())
    {
    }
    ~Samba();
    Samba(const Samba &) = delete;
    Samba &operator=(const Samba &) = delete;

    // Empty when the server runs, else why not.
    QString start();
    // Ends smbd and the helpers it started on demand (samba-dcerpcd).
    void stop();
    quint16 port() const { return _port; }
    // smbd's own process id (0 while stopped).
    qint64 pid() const { return _process.pid(); }
    // The folder behind a share ("media", "ro", "public").
    QString shareDir(const QString &share) const;
    // smbd's output (its log goes there).
    QString log() const;

private:
    QStringList _wrapperEnvironment() const;
    QString _addUser(const QString &conf);
    void _stopHelpers();

    QString _workDir;
    Options _options;
    quint16 _port = 0;
    ServerProcess _process;
};

} // namespace zelvo::test
