/*
 * Plays a streaming provider on the loopback address, with answers built from a data folder and
 * from test media. Each request enters through handle(), which records it, applies the fault rules
 * that tests have set, wraps the responder in a FakeProviderReply and passes it to route(), at
 * once or after a delay. route() tries the answers set by tests before the built-in API, playlist,
 * guide and stream paths. The URL builders and the credential checks share one user name and
 * password, and _active holds the running requests that the limit on concurrent ones counts.
 */
#include "support/fakeprovider.h"

#include "core/http/httpbyterange.h"
#include "support/fakeprovidergzip.h"
#include "support/fakeproviderlive.h"
#include "support/fakeproviderreply.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace zelvo::test {

namespace {

// Live files are read into memory whole, so larger ones are turned down before reading.
constexpr qint64 kMaxLiveTs = 64 * 1024 * 1024;

const HttpHeaders kText = {{"Content-Type", "text/plain; charset=utf-8"}};

// Encodes one path segment or query value. A slash in a user name becomes %2F and so cannot split
// the path; route() splits before it decodes.
QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

// Ids go into file names: only plain positive decimal numbers pass.
qint64 positiveId(const QString &text)
{
    // 15 digits always fit a qint64, so the conversion cannot overflow. Texts such as "-3" or
    // "../5" give 0, which callers treat as no id.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(text).hasMatch())
        return 0;
    return text.toLongLong();
}

// Goes by the extension in the requested address, not by the file that is sent: the same movie
// file is video/mp4 under .mp4 and video/x-matroska under .mkv.
QByteArray contentTypeOf(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == u"mp4" || ext == u"m4v")
        return "video/mp4";
    if (ext == u"mkv")
        return "video/x-matroska";
    if (ext == u"ts")
        return "video/mp2t";
    if (ext == u"avi")
        return "video/x-msvideo";
    return "application/octet-stream";
}

} // namespace

FakeProvider::FakeProvider(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , _data(dataDir)
{
    // The login comes from the same fixture that answers account requests. If the file or a field
    // is missing, the name and password are empty strings.
    const QJsonObject user = QJsonDocument::fromJson(_data.read(QStringLiteral("player_api.json")))
                                 .object()
                                 .value(u"user_info")
                                 .toObject();
    _username = user.value(u"username").toString();
    _password = user.value(u"password").toString();
    _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
        handle(request, responder);
    });
}

FakeProvider::~FakeProvider()
{
    // Drop the clients while the routes' state is still there.
    _server.close();
}

bool FakeProvider::listen(quint16 port)
{
    // A missing folder gives just a warning; the server still listens, and the answers that need
    // fixtures come out empty or as errors.
    if (_data.dir().isEmpty())
        qWarning() << "FakeProvider: data folder not found";
    return _server.listen(port);
}

void FakeProvider::close()
{
    _server.close();
}

QString FakeProvider::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Replaces the login read from the fixture. Addresses built earlier carry the old one and are
// refused from then on if it differs.
void FakeProvider::setCredentials(const QString &username, const QString &password)
{
    _username = username;
    _password = password;
}

void FakeProvider::setMedia(const FakeMedia &media)
{
    _media = media;
    QFile ts(media.liveTs);
    // Reset first, so that a file that cannot be opened or is too large does not leave the
    // previous stream in use.
    _live = FakeMediaTs();
    if (!media.liveTs.isEmpty() && ts.open(QIODevice::ReadOnly) && ts.size() <= kMaxLiveTs)
        _live = FakeMediaTs(ts.readAll());
    if (!media.liveTs.isEmpty() && !_live.isValid())
        qWarning() << "FakeProvider: cannot tell how long" << media.liveTs << "plays; live streams are off";
}

// The query is appended as it is, for example "action=get_series"; the caller encodes its values.
QString FakeProvider::apiUrl(const QString &query) const
{
    QString url = baseUrl() + QStringLiteral("/player_api.php?username=") + segment(_username)
        + QStringLiteral("&password=") + segment(_password);
    if (!query.isEmpty())
        url += u'&' + query;
    return url;
}

QString FakeProvider::liveUrl(qint64 streamId) const
{
    return QStringLiteral("%1/live/%2/%3/%4.ts")
        .arg(baseUrl(), segment(_username), segment(_password))
        .arg(streamId);
}

QString FakeProvider::movieUrl(qint64 streamId, const QString &extension) const
{
    // The values go in with a single arg() call, which fills the places in one pass, so that a
    // percent sign from an encoded name is not taken for another place.
    return QStringLiteral("%1/movie/%2/%3/%4.%5")
        .arg(baseUrl(), segment(_username), segment(_password), QString::number(streamId), extension);
}

QString FakeProvider::episodeUrl(const QString &episodeId, const QString &extension) const
{
    return QStringLiteral("%1/series/%2/%3/%4.%5")
        .arg(baseUrl(), segment(_username), segment(_password), episodeId, extension);
}

// --- faults and records ---------------------------------------------------

FakeProvider::Rule FakeProvider::makeRule(Fault fault, const QString &pattern, qint64 value,
                                          int refuseStatus)
{
    const QStringList parts = pattern.split(u'*');
    QString re;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            re += QStringLiteral(".*");
        re += QRegularExpression::escape(parts.at(i));
    }
    // A '?' in the pattern makes matches() compare the query as well; without it the query is
    // ignored.
    return Rule{fault, QRegularExpression(QRegularExpression::anchoredPattern(re)),
                pattern.contains(u'?'), value, refuseStatus, {}, {}};
}

// A positive times is the number of requests the rule serves, 0 switches it off, and a negative
// one is never used up. The count goes down only for faults looked up with useRule().
void FakeProvider::addRule(Fault fault, const QString &pattern, qint64 value, int refuseStatus, int times)
{
    Rule made = makeRule(fault, pattern, value, refuseStatus);
    made.times = times;
    _rules.append(made);
}

void FakeProvider::setDelay(const QString &pattern, int ms) { addRule(Fault::Delay, pattern, ms); }
void FakeProvider::setStallAfter(const QString &pattern, qint64 bytes, int times)
{
    addRule(Fault::StallAfter, pattern, bytes, 0, times);
}
void FakeProvider::setCloseAfter(const QString &pattern, qint64 bytes, int times)
{
    addRule(Fault::CloseAfter, pattern, bytes, 0, times);
}
void FakeProvider::setStatus(const QString &pattern, int status, int times)
{
    addRule(Fault::Status, pattern, status, 0, times);
}
void FakeProvider::setRateLimit(const QString &pattern, qint64 bytesPerSecond)
{
    addRule(Fault::Rate, pattern, bytesPerSecond);
}
void FakeProvider::setIgnoreRange(const QString &pattern) { addRule(Fault::IgnoreRange, pattern, 1); }

// The nth matching request at once is refused: 1 refuses every one, 2 lets a single one run.
// Smaller values are raised to 1. A refuseStatus of 0 closes the connection instead of answering.
void FakeProvider::setRefuseConcurrent(const QString &pattern, int nth, int refuseStatus)
{
    addRule(Fault::Refuse, pattern, qMax(1, nth), refuseStatus);
}

// The rule's value holds the status and its text the target, which goes into the Location header
// as given.
void FakeProvider::setRedirect(const QString &pattern, int status, const QString &location)
{
    Rule rule = makeRule(Fault::Redirect, pattern, status, 0);
    rule.text = location.toUtf8();
    _rules.append(rule);
}

// Name and value use the rule's two text fields; the number is not needed and stays 0.
void FakeProvider::setExtraHeader(const QString &pattern, const QByteArray &name, const QByteArray &value)
{
    Rule rule = makeRule(Fault::ExtraHeader, pattern, 0, 0);
    rule.text = name;
    rule.extra = value;
    _rules.append(rule);
}

// Removes fault rules only. Pages, file answers and head answers set by a test stay in place.
void FakeProvider::clearFaults()
{
    _rules.clear();
}

bool FakeProvider::matches(const Rule &rule, const HttpRequest &request)
{
    // The '?' is added even when the request has no query, so a pattern ending in "?*" also
    // matches a bare path.
    const QString subject = rule.withQuery
        ? request.path + u'?' + QString::fromUtf8(request.rawQuery)
        : request.path;
    return rule.pattern.match(subject).hasMatch();
}

// Searches from the newest rule back, so a later rule overrides an earlier one for the same
// requests. Looking does not use up a count.
const FakeProvider::Rule *FakeProvider::rule(Fault fault, const HttpRequest &request) const
{
    for (auto it = _rules.crbegin(); it != _rules.crend(); ++it) {
        if (it->fault == fault && it->times != 0 && matches(*it, request))
            return &*it;
    }
    return nullptr;
}

// Same search as rule(), but spends one use of a counted rule; when its count reaches 0, the next
// older match takes over. The pointer leads into _rules, so read what is needed before the rules
// change.
const FakeProvider::Rule *FakeProvider::useRule(Fault fault, const HttpRequest &request)
{
    for (auto it = _rules.rbegin(); it != _rules.rend(); ++it) {
        if (it->fault == fault && it->times != 0 && matches(*it, request)) {
            if (it->times > 0)
                --it->times;
            return &*it;
        }
    }
    return nullptr;
}

QList<HttpRequest> FakeProvider::requests() const
{
    // Callers get a copy made under the lock, so they can walk it while further requests are
    // recorded.
    QMutexLocker lock(&_recordLock);
    return _requests;
}

void FakeProvider::clearRequests()
{
    QMutexLocker lock(&_recordLock);
    _requests.clear();
}

int FakeProvider::activeCount(const QString &pattern) const
{
    // The probe serves for its pattern alone; its fault kind plays no part in matching.
    const Rule probe = makeRule(Fault::Refuse, pattern, 0, 0);
    int count = 0;
    for (const HttpRequest &request : _active) {
        if (matches(probe, request))
            ++count;
    }
    return count;
}

void FakeProvider::handle(const HttpRequest &request, HttpResponder *responder)
{
    {
        QMutexLocker lock(&_recordLock);
        _requests.append(request);
    }
    // Emitted after the lock is released, so that a slot may call requests() without waiting for
    // itself.
    emit requestSeen(request);

    // Checked before the counted rules, so a refused request is recorded but uses up none of them.
    if (const Rule *refuse = rule(Fault::Refuse, request)) {
        int running = 0;
        for (const HttpRequest &active : std::as_const(_active)) {
            if (matches(*refuse, active))
                ++running;
        }
        // This request is not in _active yet, hence the + 1: with a limit of 2 and one running, 1
        // + 1 >= 2 refuses it.
        if (running + 1 >= refuse->value) {
            if (refuse->refuseStatus == 0)
                responder->closeConnection();
            else
                responder->respond(refuse->refuseStatus, kText, "refused\n");
            return;
        }
    }

    const Rule *stall = useRule(Fault::StallAfter, request);
    // -1 marks that no rule matched, as a rule may well ask for 0 bytes.
    const qint64 stallAfter = stall ? stall->value : -1;
    const Rule *cut = useRule(Fault::CloseAfter, request);
    const qint64 closeAfter = cut ? cut->value : -1;
    auto *reply = new FakeProviderReply(responder, stallAfter, closeAfter);
    if (const Rule *rate = rule(Fault::Rate, request))
        reply->setRate(rate->value);
    // Entered before any answer is given, so that the request counts as running while it waits out
    // a delay.
    _active.insert(reply, request);
    connect(reply, &FakeProviderReply::ended, this, [this, reply] { _active.remove(reply); });
    // Covers a reply that goes away without ending first. When both signals come, the second
    // removal finds nothing and does no harm.
    connect(reply, &QObject::destroyed, this, [this, reply] { _active.remove(reply); });

    if (const Rule *extra = rule(Fault::ExtraHeader, request))
        reply->setExtraHeaders({{extra->text, extra->extra}});
    // A counted status is spent here even if a redirect then takes its place in the answer.
    const Rule *status = useRule(Fault::Status, request);
    const int forced = status ? int(status->value) : 0;
    const Rule *redirect = rule(Fault::Redirect, request);
    const QByteArray location = redirect ? redirect->text : QByteArray();
    const int redirectStatus = redirect ? int(redirect->value) : 0;
    // Captures values and not rule pointers, because a test may change the rules while a delayed
    // answer is waiting. A redirect goes before a forced status, and either one replaces the
    // normal route.
    auto go = [this, reply, forced, location, redirectStatus] {
        if (redirectStatus != 0)
            reply->respond(redirectStatus, {{"Location", location}, kText.first()}, "moved\n");
        else if (forced != 0)
            reply->respond(forced, kText, "status " + QByteArray::number(forced) + '\n');
        else
            route(reply);
    };
    const Rule *delay = rule(Fault::Delay, request);
    if (delay && delay->value > 0)
        QTimer::singleShot(int(delay->value), reply, go);
    else
        go();
}

// --- routes ----------------------------------------------------------------

void FakeProvider::setPathPrefix(const QString &prefix)
{
    _pathPrefix = prefix.toUtf8();
    // The prefix is kept without a closing slash, "/panel/" as "/panel", because unprefixed() adds
    // its own.
    while (_pathPrefix.endsWith('/'))
        _pathPrefix.chop(1);
}

// Found by the exact decoded path, without prefix or query. Setting the same path again replaces
// the page.
void FakeProvider::setPage(const QString &path, const QByteArray &contentType, const QByteArray &body)
{
    _pages.insert(path, {contentType, body});
}

void FakeProvider::setFileAnswer(const QString &pattern, const QByteArray &contentType, const QString &file)
{
    // The rule is used for its pattern alone. The file is looked up when a request comes, so it
    // may be written or changed after this call.
    _fileAnswers.append({makeRule(Fault::Status, pattern, 0, 0), contentType, file});
}

void FakeProvider::setHeadAnswer(const QString &pattern, const QByteArray &method, int status, HttpHeaders headers,
                                 qint64 length)
{
    _headAnswers.append({makeRule(Fault::Status, pattern, 0, 0), method, status, std::move(headers), length});
}

// With the prefix "/panel", "/panel/get.php" becomes "/get.php". The slash in the test keeps
// "/panelist" whole, and paths without the prefix pass unchanged, so both forms are served.
QByteArray FakeProvider::unprefixed(const QByteArray &path) const
{
    if (!_pathPrefix.isEmpty() && path.startsWith(_pathPrefix + '/'))
        return path.mid(_pathPrefix.size());
    return path;
}

// True means that the reply has been answered and the caller must not answer again.
bool FakeProvider::servePage(FakeProviderReply *reply, const QString &path)
{
    const auto page = _pages.constFind(path);
    if (page == _pages.constEnd())
        return false;
    reply->respond(200, {{"Content-Type", page->first}}, page->second);
    return true;
}

bool FakeProvider::credentialsOk(const QString &username, const QString &password) const
{
    return username == _username && password == _password;
}

// Built anew for each use, so that the text expanded with it follows the current address, login
// and time.
FakeProviderData::Context FakeProvider::context() const
{
    return {baseUrl(), _username, _password, QDateTime::currentDateTimeUtc()};
}

// The first match wins: head answers, file answers, pages, then the built-in paths. The first
// three are served without a credential check.
void FakeProvider::route(FakeProviderReply *reply)
{
    const HttpRequest &request = reply->request();
    // Comes before everything else, so answers set by a test are reached with GET and HEAD only.
    if (request.method != "GET" && request.method != "HEAD") {
        reply->respond(405, {{"Allow", "GET, HEAD"}, kText.first()}, "method not allowed\n");
        return;
    }
    // Newest first, like the fault rules, and the method must match too, so that one path can
    // answer HEAD and GET differently.
    for (auto it = _headAnswers.crbegin(); it != _headAnswers.crend(); ++it) {
        if (it->method == request.method && matches(it->rule, request)) {
            // No filler for HEAD or for a length of 0 or less. Otherwise it is capped at 1 MiB, so
            // that a huge announced length does not need a buffer of that size.
            const bool body = !request.isHead() && it->length > 0;
            if (reply->begin(it->status, it->headers, it->length) && body)
                reply->write(QByteArray(int(std::min<qint64>(it->length, 1 << 20)), 'x'));
            reply->finish();
            return;
        }
    }
    for (auto it = _fileAnswers.crbegin(); it != _fileAnswers.crend(); ++it) {
        if (matches(it->rule, request)) {
            const qint64 size = QFileInfo(it->file).size();
            if (reply->begin(200, {{"Content-Type", it->contentType}}, size))
                reply->sendFile(it->file, 0, size);
            return;
        }
    }
    // The prefix is removed before decoding. Pages are tried ahead of the built-in paths, so a
    // test can replace even /player_api.php.
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(unprefixed(request.rawPath)));
    if (servePage(reply, path))
        return;
    // Needed for get.php and xmltv.php. serveApi() checks for itself, because its account answer
    // differs from a plain refusal, and the playlist.m3u and guide paths ask for no login.
    const bool authorised =
        credentialsOk(request.queryValue(QStringLiteral("username")), request.queryValue(QStringLiteral("password")));
    if (path == u"/player_api.php") {
        serveApi(reply);
    } else if (path == u"/get.php" || path == u"/xmltv.php") {
        if (!authorised)
            reply->respond(401, kText, "wrong username or password\n");
        else if (path == u"/get.php")
            servePlaylist(reply);
        else
            serveGuide(reply, false);
    } else if (path == u"/playlist.m3u") {
        servePlaylist(reply);
    } else if (path == u"/guide.xml" || path == u"/guide.xml.gz") {
        serveGuide(reply, path.endsWith(u".gz"));
    } else {
        // Splits the raw path first and decodes each part after, so that an encoded slash stays
        // inside its segment. The leading slash gives an empty first entry: "/live/u/p/7.ts" has 5
        // segments, and the HLS form "/live/u/p/7/12.ts" has 6.
        QStringList segments;
        for (const QByteArray &raw : unprefixed(request.rawPath).split('/'))
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(raw)));
        static const QStringList kinds = {QStringLiteral("live"), QStringLiteral("movie"),
                                          QStringLiteral("series")};
        static const QStringList pictures = {QStringLiteral("covers"), QStringLiteral("logos"),
                                             QStringLiteral("posters"), QStringLiteral("stills")};
        if (segments.size() == 5 && kinds.contains(segments.at(1)))
            serveStream(reply, segments);
        else if (segments.size() == 6 && segments.at(1) == u"live")
            serveHlsSegment(reply, segments);
        else if (segments.size() == 3 && pictures.contains(segments.at(1)))
            servePicture(reply);
        else
            reply->respond(404, kText, "not found\n");
    }
}

// The pictures the fixtures name (logos, posters, covers, stills) are one
// small grey picture, as a provider's picture host would answer them.
void FakeProvider::servePicture(FakeProviderReply *reply)
{
    // Wraps the literal without copying it, which is fine for data that lives as long as the
    // program. The length is given because the bytes contain zeros.
    static const QByteArray png = QByteArray::fromRawData(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
        "\x00\x03\x08\x02\x00\x00\x00\x36\x88\x49\xd6\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
        "\x08\x48\x28\x00\x22\x06\x14\x0a\x00\x46\x35\x06\xc1\x37\x5f\x5b\x04\x00\x00\x00\x00\x49"
        "\x45\x4e\x44\xae\x42\x60\x82",
        73);
    reply->respond(200, {{"Content-Type", "image/png"}}, png);
}

void FakeProvider::serveJson(FakeProviderReply *reply, const QByteArray &body, int status)
{
    reply->respond(status, {{"Content-Type", "application/json; charset=utf-8"}}, body);
}

// Without an action the request asks for the account, which is answered even for a wrong login.
// Any other action needs the right one.
void FakeProvider::serveApi(FakeProviderReply *reply)
{
    const HttpRequest &request = reply->request();
    const bool authorised =
        credentialsOk(request.queryValue(QStringLiteral("username")), request.queryValue(QStringLiteral("password")));
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action.isEmpty()) {
        serveAccount(reply, authorised);
        return;
    }
    if (!authorised) {
        serveJson(reply, R"({"user_info":{"auth":0}})", 401);
        return;
    }
    // The action becomes a file name, so only these names get through: get_series reads
    // get_series.json. A list without a fixture is answered as "[]".
    static const QStringList lists = {
        QStringLiteral("get_live_categories"), QStringLiteral("get_vod_categories"),
        QStringLiteral("get_series_categories"), QStringLiteral("get_live_streams"),
        QStringLiteral("get_vod_streams"), QStringLiteral("get_series")};
    bool found = false;
    if (lists.contains(action)) {
        const QByteArray body = _data.read(action + QStringLiteral(".json"), &found);
        serveJson(reply, found ? FakeProviderData::expand(body, context()) : QByteArray("[]"));
        return;
    }

    struct Detail { const char *action; const char *idKey; const char *folder; };
    // Ties an action to the query item with its id and the folder of its fixtures: get_vod_info
    // with vod_id=12 reads vod_info/12.json.
    static const Detail details[] = {{"get_series_info", "series_id", "series_info"},
                                     {"get_vod_info", "vod_id", "vod_info"},
                                     {"get_short_epg", "stream_id", "short_epg"}};
    for (const Detail &detail : details) {
        if (action != QLatin1String(detail.action))
            continue;
        // An id that is not a plain positive number gives 0. Then no file is read, and found stays
        // false.
        const qint64 id = positiveId(request.queryValue(QLatin1String(detail.idKey)));
        const QByteArray body =
            id > 0 ? _data.read(QStringLiteral("%1/%2.json").arg(QLatin1String(detail.folder)).arg(id), &found)
                   : QByteArray();
        if (action != u"get_short_epg") {
            // Unknown titles get an empty list, as such servers answer.
            serveJson(reply, found ? FakeProviderData::expand(body, context()) : QByteArray("[]"));
            return;
        }
        // A missing guide gives an empty object here, so the answer still has an "epg_listings"
        // array, just without entries.
        QJsonObject epg = QJsonDocument::fromJson(FakeProviderData::expand(body, context())).object();
        QJsonArray listings = epg.value(u"epg_listings").toArray();
        bool limited = false;
        const qint64 limit = request.queryValue(QStringLiteral("limit")).toLongLong(&limited);
        // Cuts from the end, so the first entries of the fixture remain. A limit that is missing,
        // negative or not a number changes nothing, and 0 removes all entries.
        while (limited && limit >= 0 && listings.size() > limit)
            listings.removeLast();
        epg.insert(u"epg_listings", listings);
        serveJson(reply, QJsonDocument(epg).toJson(QJsonDocument::Compact));
        return;
    }
    serveJson(reply, R"({"error":"unknown action"})", 400);
}

void FakeProvider::serveAccount(FakeProviderReply *reply, bool authorised)
{
    // A wrong login is told through "auth":0 in the body; the other actions get status 401 with
    // the same body.
    if (!authorised) {
        serveJson(reply, R"({"user_info":{"auth":0}})");
        return;
    }
    // Taken once, so that the expanded fixture and the server times below show the same moment.
    const FakeProviderData::Context ctx = context();
    QJsonObject account =
        QJsonDocument::fromJson(FakeProviderData::expand(_data.read(QStringLiteral("player_api.json")), ctx))
            .object();
    QJsonObject user = account.value(u"user_info").toObject();
    // Fields of the fixture stay unless overwritten. The login, address, port and times are
    // replaced, so that a client that builds its URLs from this answer comes back to this server.
    user.insert(u"username", _username);
    user.insert(u"password", _password);
    user.insert(u"auth", 1);
    QJsonObject server = account.value(u"server_info").toObject();
    server.insert(u"url", QStringLiteral("127.0.0.1"));
    // Sent as a string, while timestamp_now below is a number.
    server.insert(u"port", QString::number(port()));
    server.insert(u"server_protocol", QStringLiteral("http"));
    server.insert(u"timestamp_now", ctx.now.toSecsSinceEpoch());
    server.insert(u"time_now", ctx.now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    account.insert(u"user_info", user);
    account.insert(u"server_info", server);
    serveJson(reply, QJsonDocument(account).toJson(QJsonDocument::Compact));
}

void FakeProvider::servePlaylist(FakeProviderReply *reply)
{
    const QString name = QStringLiteral("playlist.m3u");
    bool found = false;
    // Expanded before the tag is computed, so the ETag stands for the bytes that are really sent
    // and changes when the address or login in them does.
    const QByteArray body = FakeProviderData::expand(_data.read(name, &found), context());
    if (!found) {
        reply->respond(404, kText, "no playlist\n");
        return;
    }
    const QByteArray etag =
        '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(20) + '"';
    const QDateTime modified = _data.modified(name);
    const HttpHeaders headers = {{"Content-Type", "audio/x-mpegurl; charset=utf-8"},
                                 {"ETag", etag},
                                 {"Last-Modified", FakeProviderData::httpDate(modified)}};

    const HttpRequest &request = reply->request();
    bool unchanged = false;
    // When If-None-Match is present, the date is not looked at, even if no tag matches; that is
    // the order HTTP sets.
    if (request.hasHeader("if-none-match")) {
        for (const QByteArray &tag : request.header("if-none-match").split(',')) {
            QByteArray t = tag.trimmed();
            // The weak mark is dropped before comparing, so W/"x" matches "x". A "*" matches
            // whatever is there.
            if (t.startsWith("W/"))
                t.remove(0, 2);
            unchanged = unchanged || t == etag || t == "*";
        }
    } else if (request.hasHeader("if-modified-since")) {
        const QDateTime since = FakeProviderData::parseHttpDate(request.header("if-modified-since"));
        // Compared in whole seconds, since HTTP dates have no fraction: a file changed at 10.5 s
        // is sent as 10 and must still count as unchanged when 10 comes back.
        unchanged = since.isValid() && modified.toSecsSinceEpoch() <= since.toSecsSinceEpoch();
    }
    // A 304 carries the same headers but no body.
    reply->respond(unchanged ? 304 : 200, headers, unchanged ? QByteArray() : body);
}

// gzipName is set for the path ending in .gz, which is sent as a gzip file. The plain path follows
// _guideGzip instead.
void FakeProvider::serveGuide(FakeProviderReply *reply, bool gzipName)
{
    bool found = false;
    const QByteArray xml = FakeProviderData::expand(_data.read(QStringLiteral("guide.xml"), &found), context());
    if (gzipName) {
        bool foundGz = false;
        QByteArray gz = _data.read(QStringLiteral("guide.xml.gz"), &foundGz);
        if (!foundGz && !found) {
            reply->respond(404, kText, "no guide\n");
            return;
        }
        // A stored guide.xml.gz goes out byte for byte, without expansion. Only when there is none
        // is the expanded guide.xml compressed in its place.
        if (!foundGz)
            gz = gzipCompress(xml);
        reply->respond(200, {{"Content-Type", "application/gzip"}}, gz);
        return;
    }
    if (!found) {
        reply->respond(404, kText, "no guide\n");
        return;
    }
    HttpHeaders headers = {{"Content-Type", "application/xml; charset=utf-8"}};
    if (_guideGzip == GuideGzip::Off) {
        reply->respond(200, headers, xml);
        return;
    }
    // In the remaining mode the same compressed bytes go out without this header, so a client has
    // to recognise gzip from the content.
    if (_guideGzip == GuideGzip::ContentEncoding)
        headers.emplaceBack("Content-Encoding", "gzip");
    reply->respond(200, headers, gzipCompress(xml));
}

// Gives one channel its own stream in place of the shared one. The file is read now, so later
// changes to it have no effect, and a false result leaves the channel's earlier stream as it was.
bool FakeProvider::setLiveMedia(qint64 streamId, const QString &ts)
{
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLiveTs)
        return false;
    const FakeMediaTs stream(file.readAll());
    if (!stream.isValid())
        return false;
    _liveOf.insert(streamId, stream);
    return true;
}

// Answers a five-part path of kind, user, password and file. The login is checked first, so a
// wrong one gets 401 whether the stream exists or not.
void FakeProvider::serveStream(FakeProviderReply *reply, const QStringList &segments)
{
    static const QRegularExpression extensionRe(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    static const QRegularExpression episodeRe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!credentialsOk(segments.at(2), segments.at(3))) {
        reply->respond(401, kText, "wrong username or password\n");
        return;
    }
    const QString &kind = segments.at(1);
    const QString &file = segments.at(4);
    // Splits at the last dot: "12.ts" gives id 12 and extension ts. Without a dot the extension is
    // empty, fails the pattern and leads to 404.
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString id = dot < 0 ? file : file.left(dot);
    const QString extension = dot < 0 ? QString() : file.mid(dot + 1);
    bool known = extensionRe.match(extension).hasMatch();
    // A live channel has to be requested as .ts and appear in the list fixture; movies take any
    // short alphanumeric extension.
    if (kind == u"live") {
        known = known && extension == u"ts"
            && _data.listHasId(QStringLiteral("get_live_streams.json"), QStringLiteral("stream_id"), positiveId(id));
    } else if (kind == u"movie") {
        known = known
            && _data.listHasId(QStringLiteral("get_vod_streams.json"), QStringLiteral("stream_id"), positiveId(id));
    } else {
        // Episode ids may hold letters, '_' and '-', so they are matched as text and not turned
        // into a number.
        known = known && episodeRe.match(id).hasMatch() && _data.hasEpisode(id);
    }
    if (!known) {
        reply->respond(404, kText, "no such stream\n");
        return;
    }
    if (kind != u"live") {
        // Episodes pass 0, so they share one entry for file and validators, while each movie has
        // its own.
        serveVod(reply, extension, kind == u"movie" ? positiveId(id) : 0);
        return;
    }
    // contains() is asked first, because operator[] would add an empty stream for a channel
    // without its own.
    const FakeMediaTs &stream = _liveOf.contains(positiveId(id)) ? _liveOf[positiveId(id)] : _live;
    if (!stream.isValid()) {
        reply->respond(503, kText, "no media\n");
        return;
    }
    // For these channels the .ts address answers with a playlist in place of the stream itself.
    if (_hlsLive.contains(positiveId(id))) {
        serveHlsPlaylist(reply, positiveId(id), stream);
        return;
    }
    // Live channels of such servers send an endless body without a length.
    reply->begin(200, {{"Content-Type", "video/mp2t"}, {"Cache-Control", "no-cache"}}, -1,
                 HttpResponder::Framing::CloseDelimited);
    // The headers are out by now, so HEAD ends here; a GET is handed on to be fed without end.
    if (reply->request().isHead())
        reply->finish();
    else
        new FakeProviderLive(reply, stream);
}

void FakeProvider::serveHlsPlaylist(FakeProviderReply *reply, qint64 streamId, const FakeMediaTs &stream)
{
    // Starts with the first playlist asked for and is shared by the channels, so the sequence
    // numbers count from that moment.
    if (!_hlsClock.isValid())
        _hlsClock.start();
    // The window moves on by one segment per round: with rounds of 2 s, 5.1 s after the start
    // gives 2, and the playlist lists 2, 3 and 4.
    const qint64 first = qint64(double(_hlsClock.elapsed()) / 1000.0 / stream.duration());
    // Rounded up, because no segment may be longer than the announced target: 2.04 s gives 3.
    // There is no end tag, so players treat the list as live and fetch it again.
    QByteArray body = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:"
        + QByteArray::number(qint64(std::ceil(stream.duration()))) + "\n#EXT-X-MEDIA-SEQUENCE:"
        + QByteArray::number(first) + "\n";
    for (qint64 n = first; n < first + 3; ++n) {
        body += "#EXTINF:" + QByteArray::number(stream.duration(), 'f', 3) + ",\n";
        body += QStringLiteral("%1/live/%2/%3/%4/%5.ts\n")
                    .arg(baseUrl(), segment(_username), segment(_password))
                    .arg(streamId)
                    .arg(n)
                    .toUtf8();
    }
    reply->respond(200, {{"Content-Type", "application/vnd.apple.mpegurl"}, {"Cache-Control", "no-cache"}}, body);
}

void FakeProvider::serveHlsSegment(FakeProviderReply *reply, const QStringList &segments)
{
    if (!credentialsOk(segments.at(2), segments.at(3))) {
        reply->respond(401, kText, "wrong username or password\n");
        return;
    }
    // At most six digits. round() replays the rounds before the one asked for, so this also bounds
    // the work per request.
    static const QRegularExpression segmentRe(QStringLiteral("^([0-9]{1,6})\\.ts$"));
    const qint64 streamId = positiveId(segments.at(4));
    const QRegularExpressionMatch match = segmentRe.match(segments.at(5));
    if (!streamId || !match.hasMatch()
        || !_data.listHasId(QStringLiteral("get_live_streams.json"), QStringLiteral("stream_id"), streamId)) {
        reply->respond(404, kText, "no such segment\n");
        return;
    }
    const FakeMediaTs &stream = _liveOf.contains(streamId) ? _liveOf[streamId] : _live;
    if (!stream.isValid()) {
        reply->respond(503, kText, "no media\n");
        return;
    }
    // The number is not held against the playlist's window, so older and later segments can be
    // fetched as well. Each follows on from the one before it in counters and time stamps.
    reply->respond(200, {{"Content-Type", "video/mp2t"}}, stream.round(match.captured(1).toLongLong()));
}

// Sends a movie or episode file with support for byte ranges. A movie without its own file, and
// the shared key 0 likewise, falls back to the common one.
void FakeProvider::serveVod(FakeProviderReply *reply, const QString &extension, qint64 streamId)
{
    const QString vod = _vodOf.value(streamId, _media.vod);
    const QFileInfo info(vod);
    if (vod.isEmpty() || !info.isFile()) {
        reply->respond(503, kText, "no media\n");
        return;
    }
    const qint64 size = info.size();
    // Raising the generation makes an unchanged file look new: 5000 bytes at generation 1 have the
    // tag "v5000-1" and a date one second later. Without an entry it is 0.
    const int generation = _validatorOf.value(streamId);
    const QByteArray etag = "\"v" + QByteArray::number(size) + '-' + QByteArray::number(generation) + '"';
    // The C locale keeps day and month names English, as HTTP dates need, whatever the machine's
    // language.
    const QByteArray lastModified =
        QLocale::c()
            .toString(info.lastModified().toUTC().addSecs(generation), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'")
            .toLatin1();
    const HttpRequest &request = reply->request();
    const QByteArray ifRange = request.header("if-range");
    // If-Range asks for the part only if the file is still the same. When neither the tag nor the
    // date matches exactly, the range is dropped and the whole file is sent with 200.
    const bool rangeHonoured = !rule(Fault::IgnoreRange, request)
        && (ifRange.isEmpty() || ifRange == etag || ifRange == lastModified);
    const HttpByteRange range = HttpByteRange::parse(rangeHonoured ? request.header("range") : QByteArray(), size);
    HttpHeaders headers = {{"Accept-Ranges", "bytes"}, {"ETag", etag}, {"Last-Modified", lastModified}};
    if (range.kind() == HttpByteRange::Kind::Unsatisfiable) {
        headers.emplaceBack("Content-Range", range.contentRange(size));
        reply->respond(416, headers);
        return;
    }
    headers.emplaceBack("Content-Type", contentTypeOf(extension));
    qint64 first = 0;
    qint64 length = size;
    int status = 200;
    // For a file of 1000 bytes, "bytes=200-299" gives status 206, first 200 and length 100.
    if (range.kind() == HttpByteRange::Kind::Partial) {
        status = 206;
        first = range.first();
        length = range.length();
        headers.emplaceBack("Content-Range", range.contentRange(size));
    }
    reply->begin(status, headers, length);
    // An empty file has nothing to send, so it ends after the headers just as HEAD does.
    if (reply->request().isHead() || length == 0)
        reply->finish();
    else
        reply->sendFile(vod, first, length);
}

} // namespace zelvo::test
