/*
 * Searches OpenSubtitles, downloads a chosen subtitle and checks the account over its JSON
 * interface. Requests to the service carry the API key, plus a token once _signIn has obtained
 * one. _signIn also moves _host to the server named in the login reply, so download and check run
 * it before they build their own request; search does not sign in and uses whatever token and host
 * are there. Transport errors, bad statuses and unreadable replies are reduced to a
 * SubtitleServiceFailure, which search and download throw and check returns.
 */
#include "features/subtitles/opensubtitlesprovider.h"

#include "features/subtitles/subtitlequery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// download() uses these in turn: kOsLoginMs if a login is needed, then kOsDownloadMs for the link
// and again for the file.
constexpr int kOsLoginMs = 15000;
constexpr int kOsSearchMs = 20000;
constexpr int kOsDownloadMs = 20000;
constexpr int kOsCheckMs = 15000;

// Being noreturn, it lets replyObject end in a catch block without a return value.
[[noreturn]] void fail(SubtitleServiceFailure failure)
{
    throw SubtitleServiceException(failure, kOpenSubtitlesId);
}

// The failure a status stands for; the download request also reads 406
// and 429 as the day's quota.
std::optional<SubtitleServiceFailure> osStatusFailure(int status, bool quotaCodes = false)
{
    // Must come before the tests below, which would report both codes as unreachable.
    if (quotaCodes && (status == 406 || status == 429))
        return SubtitleServiceFailure::quota;
    if (status == 401 || status == 403)
        return SubtitleServiceFailure::auth;
    // A redirect status counts as a failure too: 302 gives unreachable, while 204 gives none.
    if (status >= 300)
        return SubtitleServiceFailure::unreachable;
    return std::nullopt;
}

void failOnStatus(int status, bool quotaCodes = false)
{
    if (const std::optional<SubtitleServiceFailure> failure = osStatusFailure(status, quotaCodes))
        fail(*failure);
}

// Throws a plain runtime_error, which replyObject and search turn into unreachable. A valid
// document whose top level is an array is refused as well.
QJsonObject objectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        throw std::runtime_error("not a JSON object");
    return json.object();
}

// The reply as a JSON object; anything else is a bad reply.
QJsonObject replyObject(const QByteArray &body)
{
    try {
        return objectOf(body);
    } catch (const std::exception &) {
        fail(SubtitleServiceFailure::unreachable);
    }
}

} // namespace

// Both hosts start out equal; a login may replace _host, while _defaultHost stays the address for
// logins. Members are initialised in the order they are declared, so _defaultHost has to be
// declared before _host, or it would copy a string already moved from.
OpenSubtitlesProvider::OpenSubtitlesProvider(SubtitleAccounts *accounts, QString defaultHost)
    : _accounts(accounts), _defaultHost(defaultHost), _host(std::move(defaultHost))
{
}

// Key and token are read anew for each request, so a changed key takes effect with the next one.
// Callers that follow a login must call this after _signIn has finished.
HttpHeaders OpenSubtitlesProvider::_headers(bool json) const
{
    HttpHeaders headers{{"Api-Key", _accounts->effectiveOpenSubtitlesKey().toUtf8()},
                        {"User-Agent", kServiceUserAgent},
                        {"Accept", "application/json"}};
    if (json)
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (_token)
        headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + _token->toUtf8()));
    return headers;
}

// Leaves _token set, or empty when no full credentials exist, in which case requests go on with
// the API key alone. A refused login throws auth, and other bad statuses or replies throw
// unreachable. The caller's client must live until the task is done, as only its address is
// passed.
QCoro::Task<void> OpenSubtitlesProvider::_signIn(ServiceClient *client)
{
    const QString user = _accounts->osUser.value_or(QString());
    const QString pass = _accounts->osPass.value_or(QString());
    if (user.isEmpty() || pass.isEmpty()) {
        _token.reset();
        co_return;
    }
    // Only the user name is compared. check() clears the token first to force a new login.
    if (_token && _signedInUser == user)
        co_return;
    // Another user's token stays out of this login.
    HttpHeaders headers = _headers(true);
    headers.removeIf([](const auto &field) { return field.first == "Authorization"; });
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("username"), user}, {QStringLiteral("password"), pass}})
                                .toJson(QJsonDocument::Compact);
    // Logins go to the default host, even after an earlier reply has moved _host elsewhere.
    auto sending = client->send("POST", serviceUrl(_defaultHost, QStringLiteral("/api/v1/login")), headers, body,
                                kOsLoginMs);
    const ServiceAnswer answer = co_await sending;
    failOnStatus(answer.status);
    const QJsonObject reply = replyObject(answer.body);
    const QJsonValue token = reply.value(QLatin1String("token"));
    // A reply without a text token is not an error here; later requests then carry no
    // Authorization header.
    _token = token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
    _signedInUser = user;
    const QJsonValue baseUrl = reply.value(QLatin1String("base_url"));
    if (baseUrl.isString() && !baseUrl.toString().isEmpty()) {
        static const QRegularExpression scheme(QStringLiteral("^https?://"));
        QString host = baseUrl.toString();
        host.remove(scheme);
        // Requests stay https whatever scheme the reply named.
        _host = host.section(QLatin1Char('/'), 0, 0);
    }
}

// Takes the first file of each entry and throws runtime_error when a checked field has the wrong
// type, so one malformed entry discards the whole reply. A missing data, attributes or files field
// reads as empty, but an explicit null there is refused.
QList<OnlineSubtitle> OpenSubtitlesProvider::parseOpenSubtitles(const QByteArray &text)
{
    const QJsonObject reply = objectOf(text);
    const auto shape = [](bool ok) {
        if (!ok)
            throw std::runtime_error("unexpected reply shape");
    };
    const QJsonValue data = reply.value(QLatin1String("data"));
    shape(data.isUndefined() || data.isArray());
    const QJsonArray items = data.toArray();
    QList<OnlineSubtitle> results;
    results.reserve(items.size());
    for (const QJsonValue &item : items) {
        const QJsonObject element = item.toObject();
        const QJsonValue attributesValue = element.value(QLatin1String("attributes"));
        shape(attributesValue.isUndefined() || attributesValue.isObject());
        const QJsonObject attributes = attributesValue.toObject();
        const QJsonValue filesValue = attributes.value(QLatin1String("files"));
        shape(filesValue.isUndefined() || filesValue.isArray());
        const QJsonArray files = filesValue.toArray();
        // With no file there is no id to download by, so the entry is left out.
        if (files.isEmpty())
            continue;
        shape(files.first().isObject());
        const QJsonObject file = files.first().toObject();
        OnlineSubtitle result;
        result.provider = kOpenSubtitlesId;
        result.id = serviceJsonText(element.value(QLatin1String("id")));
        const QJsonValue language = attributes.value(QLatin1String("language"));
        result.language = language.isUndefined() ? QString() : serviceJsonText(language).toLower();
        const QJsonValue release = attributes.value(QLatin1String("release"));
        const QJsonValue fileName = file.value(QLatin1String("file_name"));
        // The file name stands in only when release is missing or null; an empty release text is
        // kept as it is.
        if (!release.isUndefined() && !release.isNull())
            result.release = serviceJsonText(release);
        else if (!fileName.isUndefined() && !fileName.isNull())
            result.release = serviceJsonText(fileName);
        result.fileId = serviceJsonText(file.value(QLatin1String("file_id")));
        const QJsonValue count = attributes.value(QLatin1String("download_count"));
        // Unlike the fields above, the count may be null and then reads as 0; a number sent as
        // text is refused.
        shape(count.isUndefined() || count.isNull() || count.isDouble());
        result.downloads = count.isDouble() ? qint64(count.toDouble()) : 0;
        result.hashMatch = attributes.value(QLatin1String("moviehash_match")).toBool(false);
        result.hearingImpaired = attributes.value(QLatin1String("hearing_impaired")).toBool(false);
        // Two separate flags of the service end up in one, so a translation of either kind is
        // marked.
        result.machineTranslated = attributes.value(QLatin1String("machine_translated")).toBool(false)
            || attributes.value(QLatin1String("ai_translated")).toBool(false);
        results.append(result);
    }
    return results;
}

// Without an API key the result is an empty list rather than a failure, so nothing is sent.
// Otherwise the parameters depend on whether a season is given: season 2, episode 5 of id 42 asks
// for parent_tmdb_id=42, season_number=2, episode_number=5 and type=episode, while a film with
// that id asks for tmdb_id=42 and type=movie.
QCoro::Task<QList<OnlineSubtitle>> OpenSubtitlesProvider::search(SubtitleQuery query)
{
    if (_accounts->effectiveOpenSubtitlesKey().isEmpty())
        co_return {};
    QStringList languages = query.languages;
    // Sorting makes the same set of languages give the same parameter, whatever order the caller
    // used.
    std::sort(languages.begin(), languages.end());
    QList<QPair<QString, QString>> params{{QStringLiteral("languages"), languages.join(QLatin1Char(','))}};
    if (query.movieHash)
        params.append({QStringLiteral("moviehash"), *query.movieHash});
    if (query.tmdbId) {
        params.append({query.season ? QStringLiteral("parent_tmdb_id") : QStringLiteral("tmdb_id"),
                       QString::number(*query.tmdbId)});
    } else {
        // The title is searched only when no id is known, and the original title is preferred.
        params.append({QStringLiteral("query"), cleanQueryTitle(query.originalTitle.value_or(query.title)).toLower()});
    }
    if (query.season)
        params.append({QStringLiteral("season_number"), QString::number(*query.season)});
    if (query.episode)
        params.append({QStringLiteral("episode_number"), QString::number(*query.episode)});
    // The year is sent for films only; with a season set it is left out.
    if (query.year && !query.season)
        params.append({QStringLiteral("year"), QString::number(*query.year)});
    params.append({QStringLiteral("type"), query.season ? QStringLiteral("episode") : QStringLiteral("movie")});

    ServiceClient client;
    ServiceAnswer answer;
    try {
        auto getting = client.get(serviceUrl(_host, QStringLiteral("/api/v1/subtitles"), params), _headers(),
                                  kOsSearchMs);
        answer = co_await getting;
    } catch (const std::exception &) {
        fail(SubtitleServiceFailure::unreachable);
    }
    failOnStatus(answer.status);
    QList<OnlineSubtitle> results;
    try {
        results = parseOpenSubtitles(answer.body);
    } catch (const std::exception &) {
        fail(SubtitleServiceFailure::unreachable);
    }
    co_return results;
}

// Takes up to three requests: a login if needed, a POST that trades the file id for a link, and a
// GET of that link. Each failure ends in a SubtitleServiceException, so no partial result is
// returned.
QCoro::Task<FetchedSubtitle> OpenSubtitlesProvider::download(OnlineSubtitle result)
{
    ServiceClient client;
    try {
        auto signingIn = _signIn(&client);
        co_await signingIn;
    } catch (const SubtitleServiceException &) {
        // Rethrown first so that a refused login keeps its auth failure and is not reported as
        // unreachable.
        throw;
    } catch (const std::exception &) {
        fail(SubtitleServiceFailure::unreachable);
    }
    bool digits = false;
    const qint64 number = result.fileId.toLongLong(&digits);
    // A numeric id goes out as a JSON number, "1234" as {"file_id":1234}, and other text as a
    // string. The number passes through a double, which is exact up to 2^53.
    const QJsonValue fileId = digits ? QJsonValue(double(number)) : QJsonValue(result.fileId);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("file_id"), fileId}}).toJson(QJsonDocument::Compact);
    ServiceAnswer answer;
    try {
        auto sending = client.send("POST", serviceUrl(_host, QStringLiteral("/api/v1/download")), _headers(true), body,
                                   kOsDownloadMs);
        answer = co_await sending;
    } catch (const std::exception &) {
        fail(SubtitleServiceFailure::unreachable);
    }
    failOnStatus(answer.status, true);
    const QJsonObject reply = replyObject(answer.body);
    const QJsonValue link = reply.value(QLatin1String("link"));
    // An accepted request that brings no link is reported as a used-up quota, like 406 and 429
    // above.
    if (link.isUndefined() || link.isNull())
        fail(SubtitleServiceFailure::quota);
    // The file itself is fetched only over https.
    const QUrl fileUrl(serviceJsonText(link));
    if (fileUrl.scheme().toLower() != QLatin1String("https"))
        fail(SubtitleServiceFailure::unreachable);
    ServiceAnswer file;
    try {
        // The link can point to another host, so neither the API key nor the token is sent with
        // it.
        auto getting = client.get(fileUrl, {{"User-Agent", kServiceUserAgent}}, kOsDownloadMs);
        file = co_await getting;
    } catch (const std::exception &) {
        fail(SubtitleServiceFailure::unreachable);
    }
    // Statuses for the file itself have no finer meaning here: even 401 or 429 gives unreachable.
    if (file.status >= 300)
        fail(SubtitleServiceFailure::unreachable);
    const QJsonValue fileName = reply.value(QLatin1String("file_name"));
    const QString name = !fileName.isUndefined() && !fileName.isNull() ? serviceJsonText(fileName)
                                                                        : result.release + QStringLiteral(".srt");
    co_return FetchedSubtitle{subtitleFileName(name), file.body, result.language, kOpenSubtitlesId};
}

// Returns none when the account works. It reports failures as its result instead of throwing, even
// those raised by _signIn.
QCoro::Task<std::optional<SubtitleServiceFailure>> OpenSubtitlesProvider::check()
{
    if (_accounts->effectiveOpenSubtitlesKey().isEmpty())
        co_return SubtitleServiceFailure::notConfigured;
    // Without this, _signIn would return early for a user already signed in and the stored
    // password would go untested.
    _token.reset();
    ServiceClient client;
    ServiceAnswer answer;
    try {
        auto signingIn = _signIn(&client);
        co_await signingIn;
        // Host and headers are read only after the login, which may have changed both. With no
        // user or password set, this request tests the key alone.
        auto getting = client.get(serviceUrl(_host, QStringLiteral("/api/v1/infos/formats")), _headers(), kOsCheckMs);
        answer = co_await getting;
    } catch (const SubtitleServiceException &error) {
        co_return error.failure();
    } catch (const std::exception &) {
        co_return SubtitleServiceFailure::unreachable;
    }
    co_return osStatusFailure(answer.status);
}

} // namespace zelvo
