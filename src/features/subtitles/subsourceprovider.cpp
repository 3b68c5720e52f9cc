#include "features/subtitles/subsourceprovider.h"

#include "features/subtitles/subtitlequery.h"
#include "features/subtitles/ziparchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <memory>

namespace zelvo {

namespace {

constexpr int kSsGetMs = 20000;
constexpr int kSsDownloadMs = 25000;
constexpr int kSsCheckMs = 15000;

[[noreturn]] void failWith(SubtitleServiceFailure failure)
{
    throw SubtitleServiceException(failure, kSubSourceId);
}

struct LanguageRow {
    const char *code;
    const char *name;
};
constexpr LanguageRow kLanguages[] = {
    {"tr", "turkish"}, {"en", "english"},  {"de", "german"},        {"fr", "french"},     {"es", "spanish"},
    {"it", "italian"}, {"ar", "arabic"},   {"fa", "farsi_persian"}, {"ru", "russian"},    {"nl", "dutch"},
    {"pt", "portuguese"}, {"pl", "polish"}, {"el", "greek"},        {"ro", "romanian"},   {"bg", "bulgarian"},
    {"az", "azerbaijani"}, {"ku", "kurdish"},
};

std::optional<SubtitleServiceFailure> ssStatusFailure(int status)
{
    if (status == 401 || status == 403)
        return SubtitleServiceFailure::auth;
    if (status == 429)
        return SubtitleServiceFailure::quota;
    if (status >= 300)
        return SubtitleServiceFailure::unreachable;
    return std::nullopt;
}

qint64 numberOr0(const QJsonValue &value)
{
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

} // namespace

SubSourceProvider::SubSourceProvider(SubtitleAccounts *accounts, QString host)
    : _accounts(accounts), _host(std::move(host))
{
}

HttpHeaders SubSourceProvider::_headers() const
{
    return {{"X-API-Key", _accounts->subsourceKey.value_or(QString()).toUtf8()},
            {"User-Agent", kServiceUserAgent},
            {"Accept", "application/json"}};
}

QString SubSourceProvider::languageName(const QString &code)
{
    for (const LanguageRow &row : kLanguages) {
        if (code == QLatin1String(row.code))
            return QString::fromLatin1(row.name);
    }
    return {};
}

QString SubSourceProvider::_iso(const QString &name)
{
    const QString lower = name.toLower();
    for (const LanguageRow &row : kLanguages) {
        if (lower == QLatin1String(row.name))
            return QString::fromLatin1(row.code);
    }
    if (lower.contains(QLatin1String("portuguese")))
        return QStringLiteral("pt");
    return lower.left(2);
}

QCoro::Task<std::optional<QJsonValue>> SubSourceProvider::_get(ServiceClient *client, QString path,
                                                               QList<QPair<QString, QString>> params)
{
    ServiceAnswer answer;
    try {
        auto getting = client->get(serviceUrl(_host, path, params), _headers(), kSsGetMs);
        answer = co_await getting;
    } catch (const std::exception &) {
        failWith(SubtitleServiceFailure::unreachable);
    }
    if (answer.status == 404)
        co_return std::nullopt;
    if (const std::optional<SubtitleServiceFailure> failure = ssStatusFailure(answer.status))
        failWith(*failure);
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(answer.body);
    if (strict.hasError())
        failWith(SubtitleServiceFailure::unreachable);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        failWith(SubtitleServiceFailure::unreachable);
    co_return json.isObject() ? QJsonValue(json.object()) : QJsonValue(json.array());
}

std::optional<qint64> SubSourceProvider::pickTitle(const QJsonValue &reply, const SubtitleQuery &query)
{
    const QJsonArray data = reply.toObject().value(QLatin1String("data")).toArray();
    std::optional<qint64> best;
    int bestScore = -1;
    for (const QJsonValue &item : data) {
        const QJsonObject element = item.toObject();
        const QJsonValue id = element.value(QLatin1String("movieId"));
        if (!item.isObject() || !id.isDouble())
            continue;
        int score = 0;
        if (query.year && element.value(QLatin1String("releaseYear")).isDouble()
            && element.value(QLatin1String("releaseYear")).toDouble() == *query.year)
            score += 4;
        if (query.season && element.value(QLatin1String("season")).isDouble()
            && element.value(QLatin1String("season")).toDouble() == *query.season)
            score += 4;
        const QString type = serviceJsonText(element.value(QLatin1String("type")));
        const bool seriesLike = type.contains(QLatin1String("series")) || type.contains(QLatin1String("tv"));
        if (seriesLike == query.season.has_value())
            score += 2;
        if (element.value(QLatin1String("subtitleCount")).toDouble(0) > 0)
            score += 1;
        if (score > bestScore) {
            bestScore = score;
            best = qint64(id.toDouble());
        }
    }
    return best;
}

QList<OnlineSubtitle> SubSourceProvider::parseSubtitles(const QJsonValue &reply, const SubtitleQuery &query)
{
    const QJsonValue dataValue = reply.toObject().value(QLatin1String("data"));
    if (!dataValue.isArray())
        return {};
    std::optional<QRegularExpression> wanted;
    static const QRegularExpression marker(QStringLiteral(R"((?:s\d{1,2}e|\dx|\bep)\d{1,3})"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (query.episode) {
        wanted.emplace(QStringLiteral(R"((?:e|x|ep)0*%1(?!\d))").arg(*query.episode),
                       QRegularExpression::CaseInsensitiveOption);
    }
    QList<OnlineSubtitle> results;
    for (const QJsonValue &item : dataValue.toArray()) {
        const QJsonObject element = item.toObject();
        const QJsonValue id = element.value(QLatin1String("subtitleId"));
        if (!item.isObject() || id.isUndefined() || id.isNull())
            continue;
        OnlineSubtitle result;
        const QJsonValue release = element.value(QLatin1String("releaseInfo"));
        if (release.isArray()) {
            QStringList parts;
            for (const QJsonValue &part : release.toArray())
                parts.append(serviceJsonText(part));
            result.release = parts.join(QLatin1Char(' '));
        } else if (!release.isUndefined()) {
            result.release = serviceJsonText(release);
        }
        if (wanted && marker.match(result.release).hasMatch() && !wanted->match(result.release).hasMatch())
            continue;
        result.id = serviceJsonText(id);
        result.fileId = result.id;
        const QJsonValue language = element.value(QLatin1String("language"));
        result.language = _iso(language.isUndefined() ? QString() : serviceJsonText(language));
        result.downloads = numberOr0(element.value(QLatin1String("downloads")));
        result.hearingImpaired = element.value(QLatin1String("hearingImpaired")).toBool(false);
        result.provider = kSubSourceId;
        results.append(result);
    }
    return results;
}

QCoro::Task<QList<OnlineSubtitle>> SubSourceProvider::search(SubtitleQuery query)
{
    if (_accounts->subsourceKey.value_or(QString()).isEmpty())
        co_return {};
    ServiceClient client;
    QList<QPair<QString, QString>> params{{QStringLiteral("searchType"), QStringLiteral("text")},
                                          {QStringLiteral("q"), cleanQueryTitle(query.originalTitle.value_or(query.title))}};
    if (query.year && !query.season)
        params.append({QStringLiteral("year"), QString::number(*query.year)});
    params.append({QStringLiteral("type"), query.season ? QStringLiteral("series") : QStringLiteral("movie")});
    if (query.season)
        params.append({QStringLiteral("season"), QString::number(*query.season)});
    auto searching = _get(&client, QStringLiteral("/api/v1/movies/search"), params);
    const std::optional<QJsonValue> titles = co_await searching;
    const std::optional<qint64> movieId = titles ? pickTitle(*titles, query) : std::nullopt;
    if (!movieId)
        co_return {};
    QStringList names;
    for (const QString &code : query.languages) {
        const QString name = languageName(code);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    // All lists at once over the one client; every one is awaited before a
    // failure is passed on, so none outlives the client.
    std::vector<QCoro::Task<std::optional<QJsonValue>>> lists;
    for (const QString &name : names) {
        lists.push_back(_get(&client, QStringLiteral("/api/v1/subtitles"),
                             {{QStringLiteral("movieId"), QString::number(*movieId)},
                              {QStringLiteral("language"), name},
                              {QStringLiteral("sort"), QStringLiteral("popular")}}));
    }
    QList<OnlineSubtitle> results;
    std::optional<SubtitleServiceException> failure;
    for (auto &list : lists) {
        try {
            const std::optional<QJsonValue> reply = co_await list;
            if (reply)
                results += parseSubtitles(*reply, query);
        } catch (const SubtitleServiceException &error) {
            if (!failure)
                failure = error;
        } catch (const std::exception &) {
            if (!failure)
                failure = SubtitleServiceException(SubtitleServiceFailure::unreachable, kSubSourceId);
        }
    }
    if (failure)
        throw *failure;
    co_return results;
}

QCoro::Task<FetchedSubtitle> SubSourceProvider::download(OnlineSubtitle result, std::optional<SubtitleQuery> query)
{
    ServiceClient client;
    const QString path = QStringLiteral("/api/v1/subtitles/")
        + QString::fromLatin1(QUrl::toPercentEncoding(result.fileId)) + QStringLiteral("/download");
    ServiceAnswer answer;
    try {
        QUrl url = serviceUrl(_host, QString());
        url.setPath(path, QUrl::StrictMode);
        auto getting = client.get(url, _headers(), kSsDownloadMs);
        answer = co_await getting;
    } catch (const std::exception &) {
        failWith(SubtitleServiceFailure::unreachable);
    }
    if (const std::optional<SubtitleServiceFailure> failure = ssStatusFailure(answer.status))
        failWith(*failure);
    QList<ZipEntry> entries;
    try {
        auto reading = unzipSubtitlesAside(std::move(answer.body));
        entries = co_await reading;
    } catch (const std::exception &) {
        failWith(SubtitleServiceFailure::unreachable);
    }
    if (entries.isEmpty())
        failWith(SubtitleServiceFailure::unreachable);
    QList<const ZipEntry *> pool;
    for (const ZipEntry &entry : entries) {
        if (!entry.name.contains(QLatin1String("forced"), Qt::CaseInsensitive))
            pool.append(&entry);
    }
    if (pool.isEmpty()) {
        for (const ZipEntry &entry : entries)
            pool.append(&entry);
    }
    const ZipEntry *pick = pool.first();
    for (const ZipEntry *entry : pool) {
        if (entry->bytes.size() > pick->bytes.size())
            pick = entry;
    }
    if (query && query->episode && entries.size() > 1) {
        const QRegularExpression episode(QStringLiteral(R"((?:e|x|ep|bölüm|bolum|episode)\s*0*%1(?!\d))").arg(*query->episode),
                                         QRegularExpression::CaseInsensitiveOption);
        for (const ZipEntry *entry : pool) {
            if (episode.match(entry->name).hasMatch()) {
                pick = entry;
                break;
            }
        }
    }
    co_return FetchedSubtitle{subtitleFileName(pick->name), pick->bytes, result.language, kSubSourceId};
}

QCoro::Task<std::optional<SubtitleServiceFailure>> SubSourceProvider::check()
{
    if (_accounts->subsourceKey.value_or(QString()).isEmpty())
        co_return SubtitleServiceFailure::notConfigured;
    ServiceClient client;
    ServiceAnswer answer;
    try {
        auto getting = client.get(serviceUrl(_host, QStringLiteral("/api/v1/movies/search"),
                                             {{QStringLiteral("searchType"), QStringLiteral("text")},
                                              {QStringLiteral("q"), QStringLiteral("inception")}}),
                                  _headers(), kSsCheckMs);
        answer = co_await getting;
    } catch (const std::exception &) {
        co_return SubtitleServiceFailure::unreachable;
    }
    co_return ssStatusFailure(answer.status);
}

} // namespace zelvo
