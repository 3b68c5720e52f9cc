#pragma once

#include "core/http/httprequest.h"
#include "homenet/relay/relaysource.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

class HttpServer;
class HttpResponder;

// Plain loopback URLs for files the player cannot open by itself: a WebDAV
// file that needs a sign-in (forwarded with the sign-in added) and SMB or
// FTP files (read through a RelaySource). One relay serves the process; it
// binds on the first registration and keeps the port it had when it binds
// again, so URLs handed out earlier keep working.
class AuthProxy {
public:
    static constexpr int maxEntries = 64;

    static AuthProxy &shared();
    // Drops the shared relay with its entries and port (tests only).
    static void resetForTest();

    ~AuthProxy();

    // The relay URL of a WebDAV file. A sign-in goes over plain http only to
    // a host that resolves to local addresses only; otherwise this throws
    // ArgumentError("upstream") before anything is registered. Throws
    // std::runtime_error when the relay cannot bind.
    QCoro::Task<QString> urlFor(QUrl upstream, std::optional<QByteArray> authorization,
                                QString name);
    QCoro::Task<QString> urlForSource(std::shared_ptr<RelaySource> source, QString name);

    // Drops the entry of a URL this relay handed out, once its player is
    // done with it: its token no longer opens anything, while a connection
    // already serving it runs to its end. Other URLs are left alone.
    void release(const QString &url);

    // A registered URL of this relay; the port is not compared, so a URL
    // from before a rebind on another port still counts.
    bool isRelayUrl(const QString &url) const;
    // Checks that the bound port still answers and binds again (on the same
    // port when it is free) when it does not; true when it bound anew, so
    // every connection a player had through the relay is gone. Never fails.
    QCoro::Task<bool> ensureRunning();

    // Whether a host may receive a sign-in over plain http: every address it
    // resolves to is loopback, private or link-local.
    static QCoro::Task<bool> isLocalHost(QString host);

    // One "bytes=a-b" range against a file of `size` bytes: none for the
    // whole file, the pair (start, end exclusive), or (-1, -1) when it cannot
    // be satisfied. Throws std::out_of_range for a number past 64 bits.
    static std::optional<std::pair<qint64, qint64>> parseRange(const std::optional<QByteArray> &header,
                                                                  qint64 size);
    static QByteArray _mimeOf(const QString &name);

    // The bound server, for tests that need to break it.
    HttpServer *serverForTest() const { return _server.get(); }
    std::optional<quint16> lastPort() const { return _lastPort; }

private:
    struct Entry {
        QUrl url;
        std::optional<QByteArray> authorization;
        std::shared_ptr<RelaySource> source;
        std::optional<qint64> size;
    };

    AuthProxy();
    QString _add(std::shared_ptr<Entry> entry, const QString &name);
    static QString _token();
    HttpServer *_ensureServer();
    std::shared_ptr<Entry> _find(const QString &token) const;
    static QString _tokenOf(const QString &url);
    void _onRequest(const HttpRequest &request, HttpResponder *responder);
    static QCoro::Task<void> _forward(HttpRequest request, QPointer<HttpResponder> responder,
                                      std::shared_ptr<Entry> entry);
    static QCoro::Task<void> _serve(HttpRequest request, QPointer<HttpResponder> responder,
                                    std::shared_ptr<Entry> entry);

    std::unique_ptr<HttpServer> _server;
    QList<std::pair<QString, std::shared_ptr<Entry>>> _entries;
    std::optional<quint16> _lastPort;
};

} // namespace zelvo
