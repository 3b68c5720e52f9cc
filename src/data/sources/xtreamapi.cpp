/*
 * Signs in to an Xtream account, downloads its six lists, fetches details and short guides, and
 * builds stream addresses. The request methods only build a URL and hand it, with a share of the
 * XtreamHttp, to free coroutines, which therefore never touch the XtreamApi object after
 * suspending. Sign-in, detail and guide answers are parsed in memory, while list bodies go
 * unparsed through ListBodyFile into a staging folder that ListSet commits once all six have
 * succeeded. Closing or destroying the source aborts the requests that still run.
 */
#include "data/sources/xtreamapi.h"

#include "core/errors.h"
#include "data/catalog/listset.h"
#include "data/sources/jsontext.h"
#include "data/sources/listbodyfile.h"
#include "data/sources/utf8chunks.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>
#include <vector>

namespace zelvo {

namespace {

// Form encoding: only letters, digits and - . _ ~ stay; a blank is "+".
QString formEncoded(const QString &text)
{
    // A literal plus is already "%2B" when the replacement runs, so each "+" in the result stands
    // for a blank: "a b+c" becomes "a%20b%2Bc" and then "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

// URI-component encoding for a path segment: letters, digits and
// - _ . ! ~ * ' ( ) stay; a blank is "%20".
QString segmentEncoded(const QString &text)
{
    // The second argument lists the characters to leave alone beyond the default ones. A slash is
    // not among them, so "a/b" becomes "a%2Fb" and cannot add a path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

// Any JSON value, a bare number or string included; none when the text is
// not one JSON value.
std::optional<QJsonValue> decodeJson(const QString &text, QString *error = nullptr)
{
    QJsonParseError parseError;
    // The brackets turn a bare value into a document, since a JSON document is read here as an
    // array. The size test then rejects what only the brackets made valid: an empty body parses as
    // [] with 0 elements, and "1,2" as [1,2] with 2.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray("[") + text.toUtf8() + QByteArray("]"), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not one JSON value");
        return std::nullopt;
    }
    return document.array().at(0);
}

// A number field: the text form parsed as a decimal integer.
std::optional<qint64> numberField(const QJsonValue &value)
{
    // Empty text, a fraction such as "12.5" and a value beyond the qint64 range all leave ok false
    // and give none, so a caller can tell them from a real 0.
    bool ok = false;
    const qint64 number = jsonTextOrEmpty(value).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Refuses in three steps, each with its own message: a body that is no JSON points at the URL,
// JSON without a "user_info" object is an invalid answer, and an "auth" of "0" means wrong
// credentials. Failures of the request itself pass through from getText.
QCoro::Task<AccountInfo> signIn(std::shared_ptr<XtreamHttp> http, QUrl url)
{
    const L10nPtr texts = deviceL10n();
    const QString body = co_await http->getText(std::move(url), http->options().loginTimeoutMs, texts);
    const std::optional<QJsonValue> json = decodeJson(body);
    if (!json)
        throw XtreamException(
            texts->pick(QStringLiteral("The server didn't return a valid Xtream response. Check the URL."),
                        QStringLiteral("Sunucu geçerli bir Xtream yanıtı vermedi. URL'yi kontrol edin.")));
    // toObject() gives an empty object for any other JSON value, so an answer such as [] or 5
    // fails the "user_info" test below instead of needing one of its own.
    const QJsonValue userInfo = json->toObject().value(QLatin1String("user_info"));
    if (!userInfo.isObject())
        throw XtreamException(XtreamHttp::invalidAnswer(*texts));
    const QJsonObject user = userInfo.toObject();
    // A missing "auth" counts as accepted.
    if (jsonText(user.value(QLatin1String("auth"))) == QLatin1String("0"))
        throw XtreamException(texts->pick(QStringLiteral("Wrong username or password."),
                                          QStringLiteral("Kullanıcı adı veya şifre hatalı.")));
    co_return XtreamApi::parseAccount(user);
}

// The answer as an object, or the reason it is no JSON.
struct ParsedObject {
    // Empty both after a parse error and for JSON that is not an object, such as []; only error
    // tells the two apart.
    QJsonObject object;
    std::optional<QString> error;
};

// Runs on a worker thread, so it uses nothing but its argument and returns a parse error as a
// value, which fetchObject turns into an exception after resuming.
ParsedObject parseObject(const QByteArray &body)
{
    QString error;
    const std::optional<QJsonValue> json = decodeJson(Utf8Chunks::decodeAll(body), &error);
    if (!json)
        return {{}, error};
    return {json->toObject(), std::nullopt};
}

// Details can run to tens of megabytes (a series with every episode):
// decoded and parsed on a worker, so the interface thread does not wait.
QCoro::Task<QJsonObject> fetchObject(std::shared_ptr<XtreamHttp> http, QUrl url, int timeoutMs)
{
    // Kept in a named variable instead of being awaited as a temporary, for the compiler reason
    // given in fetchAll.
    QCoro::Task<QByteArray> getting = http->getBytes(std::move(url), timeoutMs, deviceL10n());
    QByteArray body = co_await getting;
    // The exchange leaves this frame's body empty, so that tens of megabytes are not held here as
    // well while the worker parses.
    QFuture<ParsedObject> parsing = QtConcurrent::run(parseObject, std::exchange(body, {}));
    const ParsedObject parsed = co_await parsing;
    if (parsed.error)
        throw FormatError(QStringLiteral("The answer is not JSON: ") + *parsed.error);
    co_return parsed.object;
}

// Never fails towards its caller: a timeout, an error status, a closed client and an answer
// without listings all end as an empty list, which looks the same as a channel with no programmes.
QCoro::Task<QList<QJsonObject>> fetchShortEpg(std::shared_ptr<XtreamHttp> http, QUrl url)
{
    QList<QJsonObject> entries;
    try {
        const QString body = co_await http->getText(std::move(url), http->options().shortEpgTimeoutMs,
                                                    deviceL10n());
        const std::optional<QJsonValue> json = decodeJson(body);
        // Text that is no JSON gives a null value here, whose toArray() is empty, so the loop
        // simply does not run.
        const QJsonValue listings = json ? json->toObject().value(QLatin1String("epg_listings")) : QJsonValue();
        for (const QJsonValue &entry : listings.toArray()) {
            if (entry.isObject())
                entries.append(entry.toObject());
        }
    } catch (...) {
        // The guide line is optional everywhere it shows: no entries.
        entries.clear();
    }
    co_return entries;
}

// Shared by the six fetchList coroutines of one download. arrived counts successes for the
// progress text; ended counts successes and failures alike and so gives each failure its place in
// time.
struct ListCounts {
    int arrived = 0;
    int ended = 0;
};

// A null error means success. The file is handed back in both cases, but fetchAll reads its length
// and path only after it has found no error in the whole set.
struct ListResult {
    std::unique_ptr<ListBodyFile> file;
    std::exception_ptr error;
    int failedAt = 0; // order of the failure among the lists' endings
};

// Streams one list into its file and reports failure in the result instead of throwing. fetchAll
// can therefore wait for all six to end before it acts, and no list is still writing when the
// staging folder is removed.
QCoro::Task<ListResult> fetchList(std::shared_ptr<XtreamHttp> http, QUrl url,
                                  std::unique_ptr<ListBodyFile> file, L10nPtr texts,
                                  std::shared_ptr<ListCounts> counts, std::function<void()> arrived)
{
    ListResult result;
    try {
        if (std::exception_ptr error = file->open())
            std::rethrow_exception(error);
        // A plain pointer is enough for the sink: the file stays in this frame until get() has
        // ended and is moved out only afterwards.
        ListBodyFile *sink = file.get();
        co_await http->get(std::move(url), http->options().listTimeoutMs, std::move(texts),
                           [sink](const QByteArray &piece) { return sink->write(piece); });
        if (std::exception_ptr error = file->finish())
            std::rethrow_exception(error);
        ++counts->ended;
        arrived();
    } catch (...) {
        result.error = std::current_exception();
        // If two lists have ended well and a third fails, it gets 3; one that fails after another
        // success gets 5. The lower number marks the earlier failure.
        result.failedAt = ++counts->ended;
    }
    result.file = std::move(file);
    co_return std::move(result);
}

// All six bodies stream into a staging folder inside dir; the set is
// committed whole, or nothing is written.
QCoro::Task<qint64> fetchAll(std::shared_ptr<XtreamHttp> http, QList<QUrl> urls, QString dir, QString staging,
                             IptvSource::StaleTest stale, IptvSource::ProgressReport progress)
{
    const L10nPtr texts = deviceL10n();
    const QStringList &actions = XtreamApi::listActions();
    const int total = int(actions.size());
    // Without a stale test the download is treated as current to the end.
    const auto isStale = [stale] { return stale && stale(); };
    auto counts = std::make_shared<ListCounts>();

    // All six at once, each body streaming into its own file.
    std::vector<QCoro::Task<ListResult>> running;
    // A QCoro::Task starts running when its coroutine is called, so this loop launches the
    // requests one after another without waiting for any. urls and actions are matched by index
    // and must have the same order and length.
    for (int i = 0; i < total; ++i) {
        auto file = std::make_unique<ListBodyFile>(staging, actions.at(i), http->options().maxListBytes, texts);
        auto arrived = [counts, isStale, progress, texts, total] {
            // Counted even when nothing is reported. The number shows how many lists are done, not
            // which one: if the last action finishes first, the text still says 1/6.
            ++counts->arrived;
            if (isStale() || !progress)
                return;
            const QString n = QString::number(counts->arrived);
            const QString of = QString::number(total);
            progress(texts->pick(QStringLiteral("Downloading list (%1/%2)").arg(n, of),
                                 QStringLiteral("Liste indiriliyor (%1/%2)").arg(n, of)));
        };
        running.push_back(fetchList(http, urls.at(i), std::move(file), texts, counts, std::move(arrived)));
    }
    std::vector<ListResult> results;
    // Awaited in list order whatever order they finish in, so results and the file names taken
    // from them follow listActions().
    for (QCoro::Task<ListResult> &task : running) {
        ListResult result = co_await task;
        results.push_back(std::move(result));
    }

    // Any failure leaves every list file as it was.
    const ListResult *firstFailure = nullptr;
    // Picks the failure that happened first in time, not the first in the list: with failedAt 4
    // for the first list and 2 for the fifth, the fifth list's error is thrown. Later failures are
    // often only consequences of the same trouble.
    for (const ListResult &result : results) {
        if (result.error && (!firstFailure || result.failedAt < firstFailure->failedAt))
            firstFailure = &result;
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure->error);

    qint64 size = 0;
    QStringList files;
    for (const ListResult &result : results) {
        size += result.file->length();
        files.append(QFileInfo(result.file->path()).fileName());
    }
    results.clear(); // the files are closed
    // A newer open or refresh has begun: the old set stays whole. Asked
    // right before the commit is queued, so a newer refresh's commit comes
    // after this one.
    if (isStale()) {
        // The caller gets the size and no exception here, although nothing was committed; a
        // returned size alone does not prove that the lists were replaced.
        QDir(staging).removeRecursively();
        co_return size;
    }
    // In its own statement: this compiler destroys temporaries of a
    // co_await expression twice.
    QCoro::Task<void> committing = ListSet::commitLater(dir, staging, files);
    co_await committing;
    co_return size;
}

// Owns the staging folder until the commit: whatever fetchAll throws, the folder is removed and
// the same exception goes on to the caller.
QCoro::Task<qint64> downloadAll(std::shared_ptr<XtreamHttp> http, QList<QUrl> urls, QString dir,
                                IptvSource::StaleTest stale, IptvSource::ProgressReport progress)
{
    const QString staging = ListSet::makeStaging(dir, QStringLiteral(".xtream_staging_"));
    try {
        // staging is copied, not moved, because the catch block still needs the path.
        QCoro::Task<qint64> fetching = fetchAll(std::move(http), std::move(urls), dir, staging, std::move(stale),
                                                std::move(progress));
        const qint64 size = co_await fetching;
        co_return size;
    } catch (...) {
        // Not committed: the staging folder is still ours.
        QDir(staging).removeRecursively();
        throw;
    }
}

} // namespace

// The order is a contract: downloadLists builds its URLs from it and fetchAll pairs them with
// these names by index. The list is built once and the reference stays valid.
const QStringList &XtreamApi::listActions()
{
    static const QStringList actions{
        QStringLiteral("get_live_categories"), QStringLiteral("get_vod_categories"),
        QStringLiteral("get_series_categories"), QStringLiteral("get_live_streams"),
        QStringLiteral("get_vod_streams"), QStringLiteral("get_series"),
    };
    return actions;
}

XtreamApi::XtreamApi(Profile profile, const XtreamOptions &options)
    : _profile(std::move(profile))
    , _http(std::make_shared<XtreamHttp>(options))
{
}

// Running requests hold their own share of the client, so dropping _http alone would let them run
// on; closing it aborts them.
XtreamApi::~XtreamApi()
{
    _http->close();
}

// With user "ann", password "a b" and the parameter action=get_series the query is
// "username=ann&password=a+b&action=get_series".
QUrl XtreamApi::apiUrl(const QList<QPair<QString, QString>> &parameters) const
{
    QList<QPair<QString, QString>> all{{QStringLiteral("username"), _profile.username()},
                                       {QStringLiteral("password"), _profile.password()}};
    all += parameters;
    QStringList parts;
    for (const auto &[key, value] : std::as_const(all))
        parts.append(value.isEmpty() ? formEncoded(key) : formEncoded(key) + u'=' + formEncoded(value));
    // An invalid address is returned without its query, still invalid, so that XtreamHttp rejects
    // it before any request is made. The parts are already encoded, hence StrictMode, which does
    // not try to repair them.
    QUrl url(_profile.base() + QStringLiteral("/player_api.php"));
    if (url.isValid())
        url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return url;
}

// The URL is built before the coroutine starts and the client is shared, so this object may be
// destroyed while the task waits; the request then fails.
QCoro::Task<AccountInfo> XtreamApi::login()
{
    return signIn(_http, apiUrl());
}

QCoro::Task<bool> XtreamApi::loadIndex(QString)
{
    co_return false; // nothing of its own is kept in the folder
}

QCoro::Task<qint64> XtreamApi::downloadLists(QString dir, StaleTest stale, ProgressReport progress)
{
    QList<QUrl> urls;
    for (const QString &action : listActions())
        urls.append(apiUrl({{QStringLiteral("action"), action}}));
    return downloadAll(_http, std::move(urls), std::move(dir), std::move(stale), std::move(progress));
}

std::optional<IptvSource::Headers> XtreamApi::headersFor(const QString &) const
{
    return std::nullopt;
}

// Only the credentials are encoded here; file is appended as it is. User "ann", password "a b",
// kind "movie" and file "42.mp4" give the base followed by "/movie/ann/a%20b/42.mp4".
QString XtreamApi::streamUrl(const char *kind, const QString &file) const
{
    return _profile.base() + u'/' + QLatin1String(kind) + u'/' + segmentEncoded(_profile.username()) + u'/'
        + segmentEncoded(_profile.password()) + u'/' + file;
}

QString XtreamApi::liveUrl(qint64 streamId) const
{
    return streamUrl("live", QString::number(streamId) + QStringLiteral(".ts"));
}

// The extension comes without its dot, and an empty one falls back to mp4: 42 with "" ends in
// "42.mp4", with "mkv" in "42.mkv".
QString XtreamApi::movieUrl(qint64 streamId, const QString &extension) const
{
    const QString ext = extension.isEmpty() ? QStringLiteral("mp4") : extension;
    return streamUrl("movie", QString::number(streamId) + u'.' + ext);
}

// The id is text and goes into the path unencoded, as does the extension.
QString XtreamApi::episodeUrl(const QString &episodeId, const QString &extension) const
{
    const QString ext = extension.isEmpty() ? QStringLiteral("mp4") : extension;
    return streamUrl("series", episodeId + u'.' + ext);
}

// An error status or an oversized answer throws XtreamException, a failed exchange NetworkError
// and a body that is no JSON FormatError. JSON that is not an object gives an empty object without
// an error.
QCoro::Task<QJsonObject> XtreamApi::seriesInfo(qint64 seriesId)
{
    const QUrl url = apiUrl({{QStringLiteral("action"), QStringLiteral("get_series_info")},
                             {QStringLiteral("series_id"), QString::number(seriesId)}});
    return fetchObject(_http, url, _http->options().seriesInfoTimeoutMs);
}

QCoro::Task<QJsonObject> XtreamApi::vodInfo(qint64 streamId)
{
    const QUrl url = apiUrl({{QStringLiteral("action"), QStringLiteral("get_vod_info")},
                             {QStringLiteral("vod_id"), QString::number(streamId)}});
    return fetchObject(_http, url, _http->options().vodInfoTimeoutMs);
}

// The limit is only a request to the server; the entries it returns are not cut to that number
// here.
QCoro::Task<QList<QJsonObject>> XtreamApi::shortEpg(qint64 streamId, qint64 limit)
{
    const QUrl url = apiUrl({{QStringLiteral("action"), QStringLiteral("get_short_epg")},
                             {QStringLiteral("stream_id"), QString::number(streamId)},
                             {QStringLiteral("limit"), QString::number(limit)}});
    return fetchShortEpg(_http, url);
}

// Final: the client cannot be reopened, so later requests fail, except that shortEpg answers with
// an empty list.
void XtreamApi::close()
{
    _http->close();
}

AccountInfo XtreamApi::parseAccount(const QJsonObject &userInfo)
{
    // Stays empty when "exp_date" is no integer, is 0 or lies outside what QDateTime can hold, so
    // an account without a usable date does not appear to have expired in 1970.
    std::optional<QDateTime> expiry;
    if (const std::optional<qint64> seconds = numberField(userInfo.value(QLatin1String("exp_date")));
        seconds && *seconds != 0) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(*seconds);
        if (at.isValid())
            expiry = at;
    }
    return AccountInfo(jsonTextOrEmpty(userInfo.value(QLatin1String("status"))), std::move(expiry),
                       numberField(userInfo.value(QLatin1String("max_connections"))),
                       numberField(userInfo.value(QLatin1String("active_cons"))),
                       jsonText(userInfo.value(QLatin1String("is_trial"))) == QLatin1String("1"),
                       parseOutputFormats(userInfo.value(QLatin1String("allowed_output_formats"))));
}

// An empty list and none are different results: "" splits into one empty part, which is dropped,
// and gives an empty list, while a number or a missing field gives none.
std::optional<QStringList> XtreamApi::parseOutputFormats(const QJsonValue &value)
{
    QJsonArray elements;
    if (value.isArray()) {
        elements = value.toArray();
    } else if (value.isString()) {
        // "ts, M3U8," splits into "ts", " M3U8" and ""; trimming, lower-casing and dropping the
        // empty part below leave "ts" and "m3u8".
        for (const QString &part : value.toString().split(u','))
            elements.append(part);
    } else {
        return std::nullopt;
    }
    QStringList formats;
    for (const QJsonValue &element : std::as_const(elements)) {
        if (element.isNull())
            continue;
        const QString text = jsonText(element).trimmed();
        if (!text.isEmpty())
            formats.append(text.toLower());
    }
    return formats;
}

} // namespace zelvo
