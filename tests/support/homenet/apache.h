#pragma once

#include "support/homenet/serverprocess.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zelvo::test {

// A real Apache httpd on 127.0.0.1 for the home-network tests, configured
// from nothing in a folder of its own (no system configuration):
//   /dav        WebDAV, Basic sign-in (user(), password())
//   /dav/small  the same, with request bodies capped at 1 MiB
//   any folder named "locked" under /dav: only for another user (401 for user())
//   any folder named "readonly" under /dav: user() reads, writes get 401
//   /pub        WebDAV, open
//   /plain      plain files, no WebDAV
// over http and over https, the latter with a certificate for localhost and
// 127.0.0.1 from a CA made at start (caFile()). The access log records the
// signed-in user of each request. Stopped by its PID when destroyed.
class ApacheServer {
public:
    ApacheServer();
    ~ApacheServer();
    ApacheServer(const ApacheServer &) = delete;
    ApacheServer &operator=(const ApacheServer &) = delete;

    // Writes the configuration into `dir` (which must exist and stay until
    // stop()) and starts the server; empty when it answers on both ports
    // within 10 s, else why not.
    QString start(const QString &dir);

    // A server inside a network namespace: on every address there, plain
    // http on `http` and https on `https` (either may be empty), the
    // certificate also naming `address` and the host names `names`.
    struct InNamespace {
        QString netns;
        QString address;
        QList<quint16> http;
        QList<quint16> https;
        QStringList names;
    };
    QString start(const QString &dir, const InNamespace &place);
    void stop();
    // Before start: everything outside /dav answers 403 to everyone, as on
    // most NAS that serve WebDAV.
    void denyRoot() { _rootDenied = true; }

    static QString user() { return QStringLiteral("alice"); }
    static QString password() { return QStringLiteral("wonderland-7"); }

    // The server's process (and group) id; 0 when none runs.
    qint64 pid() const { return _process.pid(); }
    quint16 httpPort() const { return _httpPort; }
    quint16 httpsPort() const { return _httpsPort; }
    QUrl httpBase() const;
    QUrl httpsBase() const;
    // The served folder: <docRoot>/dav, /pub, /plain.
    QString docRoot() const { return _dir + QStringLiteral("/www"); }
    QString caFile() const { return _dir + QStringLiteral("/ca.pem"); }
    // One line a request: client, user ("-" for none), method, path, status,
    // then range="<Range>" encoding="<Accept-Encoding>" as the client sent them.
    // Apache writes a request's line only after its answer has gone, so the
    // log is read after a request of its own has been logged: every request
    // answered before the call is in it (the marks themselves are left out).
    // Inside a namespace, where no mark request reaches it from here: the
    // log once it has stayed the same for 200 ms (call it after the client's
    // last answer).
    QStringList accessLog() const;

    // Makes `caFile` trusted by every TLS connection of this process that
    // uses Qt's default configuration.
    static void trustCa(const QString &caFile);
    // Gives the server's workers the files written into the served folder
    // since (needed when the tests run as root).
    void handOver() const;

private:
    QString _start(const QString &dir, const InNamespace &place);

    QString _dir;
    QString _netns;
    ServerProcess _process;
    quint16 _httpPort = 0;
    quint16 _httpsPort = 0;
    bool _rootDenied = false;
};

} // namespace zelvo::test
