#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelvo {

// One member of a listed folder.
struct WebdavEntry {
    QString path; // decoded path of the member's href
    QString name; // last segment of path, "/" for the root
    bool isDir = false;
    std::optional<qint64> size; // never for a folder

    bool operator==(const WebdavEntry &) const = default;
};

// The failure of every operation but the probe, by a short code: "auth",
// "forbidden", "conflict", "exists", "locked", "status <n>", "timeout",
// "network", or "insecure" (a sign-in would have gone in clear to a host
// that is not local, so nothing was sent).
class WebdavException : public std::exception {
public:
    explicit WebdavException(QString code);
    const QString &code() const { return _code; }
    QString toString() const { return QStringLiteral("WebdavException(%1)").arg(_code); }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QByteArray _what;
};

// What a probe found: badLogin is a refused sign-in (401); forbidden a 403,
// which refuses whoever asks and says nothing of the password.
enum class WebdavCheck { ok, badLogin, notWebdav, unreachable, insecure, forbidden };

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const;
};
using WebdavReadReply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

struct WebdavOptions {
    QNetworkAccessManager *client = nullptr; // none: the client makes its own
    std::optional<QString> username;
    std::optional<QString> password;
};

// A small WebDAV client for one operation: lists (PROPFIND), probes, opens
// files for reading, deletes and moves. Paths are given decoded: "#", "?"
// and "%" in a name are part of the name.
class WebdavClient {
public:
    // `baseUri`: scheme, host and port; each request replaces its path.
    explicit WebdavClient(QUrl baseUri, WebdavOptions options = WebdavOptions());
    ~WebdavClient();
    WebdavClient(const WebdavClient &) = delete;
    WebdavClient &operator=(const WebdavClient &) = delete;

    // Drops the open connections of a client this one made.
    void close();

    const QUrl &baseUri() const { return _baseUri; }
    const std::optional<QString> &authorization() const { return _authorization; }

    // The members of a folder in the server's order, without the folder:
    // only what the server names as a direct child of it on this origin.
    // Fails with listing::LimitError past the listing limits or the
    // deadline.
    QCoro::Task<QList<WebdavEntry>> list(QString path);
    // Never fails.
    QCoro::Task<WebdavCheck> check(QString path, int timeoutMs = 12000);
    // A member that is already gone (404) counts as deleted.
    QCoro::Task<void> remove(QString path, bool isDir);
    // Never overwrites: an existing target fails with "exists".
    QCoro::Task<void> move(QString from, QString to, bool isDir);
    QNetworkRequest downloadRequest(const QString &path) const;
    // The GET of `path` as soon as its head has arrived (20 s); the status
    // is the caller's to judge. Throws NetworkError as the HTTP client
    // reported it, or WebdavException "insecure".
    QCoro::Task<WebdavReadReply> openRead(QString path);

    // Sets a path given as this client takes paths: decoded ("%", "#" and
    // "?" are parts of names, encoded by the URL), but for "%2F", a slash
    // inside a name, which goes as it is.
    static void setPathOf(QUrl &url, const QString &path);
    static QString basicAuth(const QString &username, const std::optional<QString> &password);
    static QList<WebdavEntry> parseMultiStatus(const QString &xml);
    // The same, with `collection` only its members (see _memberPath), and
    // with `atMost` >= 0 no more entries than that.
    static QList<WebdavEntry> _parseMembers(const QString &xml, const QUrl *collection, qsizetype atMost);

    // How long a listing's body may go without a byte before it fails
    // with "timeout".
    void setListBodyIdleMs(int ms) { _listBodyIdleMs = ms; }
    // How long one listing may take in all; tests shorten it.
    void setListDeadlineMs(int ms) { _listDeadlineMs = ms; }

    static QString _normalize(const QString &path);
    static QString _collection(const QString &path, bool isDir);
    static QStringList _blocks(const QString &xml);
    static std::optional<QString> _tagText(const QString &block, const QString &name);
    // The decoded path of an href; "%2F" stays encoded, being a slash
    // inside a name.
    static QString _hrefPath(const QString &href);
    // The path of a member that `href` names, when it resolves (dot
    // segments removed) to a direct child of the folder `collection` on the
    // same origin; none for anything else, the folder itself included.
    static std::optional<QString> _memberPath(const QString &href, const QUrl &collection);
    static QString _unescape(const QString &text);
    static QString _lastSegment(const QString &path);
    // The text of a listing's body: by the charset of its Content-Type, else
    // by its XML declaration, else UTF-8.
    static QString _decodeBody(const QByteArray &body, const QByteArray &contentType);

private:
    QUrl _uri(const QString &path) const;
    QNetworkRequest _request(const QString &path, bool followRedirects) const;
    QCoro::Task<bool> _maySend();
    QCoro::Task<void> _send(QByteArray method, QNetworkRequest request, QList<int> good);

    QUrl _baseUri;
    std::unique_ptr<QNetworkAccessManager> _own;
    QNetworkAccessManager *_client;
    std::optional<QString> _authorization;
    std::optional<bool> _local; // the host's locality, once looked up
    int _listBodyIdleMs = 30000;
    int _listDeadlineMs;
};

} // namespace zelvo
