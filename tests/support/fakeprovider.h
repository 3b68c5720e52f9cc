#pragma once

#include "core/http/httpserver.h"
#include "support/fakemedia.h"
#include "support/fakemediats.h"
#include "support/fakeproviderdata.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QRegularExpression>
#include <QSet>

namespace zelvo::test {

class FakeProviderReply;

// A loopback IPTV provider for tests and for trying the app by hand: an
// Xtream-style "player_api.php", an M3U playlist, an XMLTV guide and live
// and on-demand streams, all from a folder of fixture files (layout in
// tests/fixtures/provider/README.md). Tests switch faults on per path
// pattern and read back every request it saw.
//
// Patterns: "*" matches any run of characters (slashes included); a pattern
// is matched against the request path, or, when it holds a "?", against the
// path, "?" and the query as sent ("/player_api.php?*action=get_series*").
// When several rules of one kind match, the one set last wins.
class FakeProvider : public QObject {
    Q_OBJECT
public:
    // How the plain guide addresses (/guide.xml, /xmltv.php) send the guide.
    enum class GuideGzip {
        Off,             // XML as it is
        Body,            // gzip bytes under the XML name, no Content-Encoding
        ContentEncoding, // gzip bytes with "Content-Encoding: gzip"
    };

    // Credentials default to "username" and "password" of "user_info" in
    // the folder's "player_api.json".
    explicit FakeProvider(const QString &dataDir, QObject *parent = nullptr);
    ~FakeProvider() override;

    // 127.0.0.1 only; port 0 lets the system choose.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const { return _server.port(); }
    QString baseUrl() const; // http://127.0.0.1:<port>
    QString dataDir() const { return _data.dir(); }
    HttpServer &server() { return _server; }

    void setCredentials(const QString &username, const QString &password);
    QString username() const { return _username; }
    QString password() const { return _password; }
    // Files the streams play; without them streams answer 503.
    void setMedia(const FakeMedia &media);
    // A transport stream of its own for one live stream id (a channel that
    // looks different from the others); false when it cannot be read.
    bool setLiveMedia(qint64 streamId, const QString &ts);
    // The live stream of this id answers as an HLS channel: its ".ts"
    // address gives a live playlist of three segments of the stream's
    // length, moving on as time passes, each segment addressed with the
    // account's credentials in its path ("/live/<user>/<password>/<id>/<n>.ts")
    // as such servers do.
    void setLiveHls(qint64 streamId, bool hls = true)
    {
        if (hls)
            _hlsLive.insert(streamId);
        else
            _hlsLive.remove(streamId);
    }
    void setGuideGzip(GuideGzip mode) { _guideGzip = mode; }
    // Every address is served below this folder as well, as by a provider
    // installed under a path ("/x" serves "/x/player_api.php").
    void setPathPrefix(const QString &prefix);
    // A fixed answer with status 200 at this path (before any prefix), for
    // addresses that serve something else than the provider's files.
    void setPage(const QString &path, const QByteArray &contentType, const QByteArray &body);
    // A fixed answer with status 200 from a file for requests matching the
    // pattern (before the routes), sent as the client takes it: a large
    // body then costs this thread little.
    void setFileAnswer(const QString &pattern, const QByteArray &contentType, const QString &file);

    // Requests of this method ("HEAD", "GET") on matching paths get this
    // status and head before any route, as a size probe sees them: a length
    // of 0 or more is announced as Content-Length (a GET then gets that many
    // bytes of body), -1 announces none.
    void setHeadAnswer(const QString &pattern, const QByteArray &method, int status, HttpHeaders headers = {},
                       qint64 length = -1);

    // Addresses as the Xtream-style client builds them.
    QString apiUrl(const QString &query = {}) const; // query without credentials, e.g. "action=get_series"
    QString liveUrl(qint64 streamId) const;
    QString movieUrl(qint64 streamId, const QString &extension) const;
    QString episodeUrl(const QString &episodeId, const QString &extension) const;

    // The file one movie plays instead of the shared one.
    void setVodFile(qint64 streamId, const QString &path) { _vodOf.insert(streamId, path); }
    // Movies carry an ETag and a Last-Modified, and a range request whose
    // If-Range names neither gets the whole file. This changes both for
    // the movie, as if its file had been replaced.
    void changeValidator(qint64 streamId) { ++_validatorOf[streamId]; }

    // Faults. Those with times apply to that many matching requests, then
    // no more (-1: to all).
    void setDelay(const QString &pattern, int ms);              // first byte after ms
    void setStallAfter(const QString &pattern, qint64 bytes, int times = -1); // body stops, socket stays open
    void setCloseAfter(const QString &pattern, qint64 bytes, int times = -1); // body stops, connection closed
    void setStatus(const QString &pattern, int status, int times = -1);       // answer this status instead
    // File bodies go out at no more than this many bytes a second.
    void setRateLimit(const QString &pattern, qint64 bytesPerSecond);
    // Range is ignored: the whole file with status 200.
    void setIgnoreRange(const QString &pattern);
    // The nth and every further request running at the same time on
    // matching paths is refused: with refuseStatus, or, for 0, by closing
    // the connection without an answer.
    void setRefuseConcurrent(const QString &pattern, int nth, int refuseStatus = 403);
    // Answers status with this Location (relative or absolute) instead.
    void setRedirect(const QString &pattern, int status, const QString &location);
    // Sends this field in the answer's head besides the route's own (the
    // same name twice when the route sends it too).
    void setExtraHeader(const QString &pattern, const QByteArray &name, const QByteArray &value);
    void clearFaults();

    // Every request seen, refused ones included, in arrival order.
    QList<HttpRequest> requests() const;
    void clearRequests();
    // Requests running now (answer not ended) on paths matching the pattern.
    int activeCount(const QString &pattern = QStringLiteral("*")) const;

signals:
    void requestSeen(const zelvo::HttpRequest &request);

private:
    enum class Fault { Delay, StallAfter, CloseAfter, Status, Refuse, Rate, IgnoreRange, Redirect, ExtraHeader };
    struct Rule {
        Fault fault;
        QRegularExpression pattern;
        bool withQuery;
        qint64 value;
        int refuseStatus;
        QByteArray text;  // Redirect: the location; ExtraHeader: the field's name
        QByteArray extra; // ExtraHeader: its value
        int times = -1;   // uses left (-1: no limit)
    };

    void handle(const HttpRequest &request, HttpResponder *responder);
    void route(FakeProviderReply *reply);
    void addRule(Fault fault, const QString &pattern, qint64 value, int refuseStatus = 0, int times = -1);
    const Rule *rule(Fault fault, const HttpRequest &request) const;
    // The rule for this request, one of its uses spent.
    const Rule *useRule(Fault fault, const HttpRequest &request);
    static bool matches(const Rule &rule, const HttpRequest &request);
    static Rule makeRule(Fault fault, const QString &pattern, qint64 value, int refuseStatus);

    // The path without the folder of setPathPrefix, when it lies below it.
    QByteArray unprefixed(const QByteArray &path) const;
    bool servePage(FakeProviderReply *reply, const QString &path);
    bool credentialsOk(const QString &username, const QString &password) const;
    FakeProviderData::Context context() const;
    void serveApi(FakeProviderReply *reply);
    void serveAccount(FakeProviderReply *reply, bool authorised);
    void servePlaylist(FakeProviderReply *reply);
    void serveGuide(FakeProviderReply *reply, bool gzipName);
    void serveStream(FakeProviderReply *reply, const QStringList &segments);
    void serveVod(FakeProviderReply *reply, const QString &extension, qint64 streamId);
    void serveHlsPlaylist(FakeProviderReply *reply, qint64 streamId, const FakeMediaTs &stream);
    void serveHlsSegment(FakeProviderReply *reply, const QStringList &segments);
    void servePicture(FakeProviderReply *reply);
    void serveJson(FakeProviderReply *reply, const QByteArray &body, int status = 200);

    FakeProviderData _data;
    QString _username;
    QString _password;
    FakeMedia _media;
    QHash<qint64, QString> _vodOf;
    QHash<qint64, int> _validatorOf;
    FakeMediaTs _live;
    QHash<qint64, FakeMediaTs> _liveOf;
    QSet<qint64> _hlsLive;
    QElapsedTimer _hlsClock;
    GuideGzip _guideGzip = GuideGzip::Off;
    QByteArray _pathPrefix;
    QHash<QString, QPair<QByteArray, QByteArray>> _pages; // path → type, body
    struct FileAnswer {
        Rule rule;
        QByteArray contentType;
        QString file;
    };
    QList<FileAnswer> _fileAnswers;
    struct HeadAnswer {
        Rule rule;
        QByteArray method;
        int status;
        HttpHeaders headers;
        qint64 length;
    };
    QList<HeadAnswer> _headAnswers;
    QList<Rule> _rules;
    QHash<FakeProviderReply *, HttpRequest> _active;
    mutable QMutex _recordLock;
    QList<HttpRequest> _requests;
    // Last, so that it goes first: its clients' answers still reach the
    // state above while they are torn down.
    HttpServer _server;
};

} // namespace zelvo::test
