/*
 * Looks up a title's IMDb rating with at most two GET requests, one by normalised id and one by
 * title, the second only when the first was impossible or brought no rating. Both go through one
 * helper that turns a failed transfer or an unusable body into an empty optional, and one
 * predicate decides whether an answer counts. The service address and the network manager are
 * statics shared by all lookups, so a changed address applies from the next request on.
 */
#include "features/ratings/imdbrating.h"

#include "features/ratings/titlehelpers.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <memory>
#include <utility>

namespace zelvo {

namespace {

// Holds for each request by itself, so a lookup that falls back to the title can take longer than
// this in all.
constexpr int kTimeoutMs = 8'000;

QUrl &baseUrl()
{
    static QUrl url(QStringLiteral("https://www.omdbapi.com/"));
    return url;
}

using Params = QList<std::pair<QString, QString>>;

// One request; the answer when the body is a JSON object, whatever the status.
QCoro::Task<std::optional<QJsonObject>> ask(QString key, Params params)
{
    // Made on first use and never deleted, so it outlives each reply it creates.
    static QNetworkAccessManager *nam = new QNetworkAccessManager();
    QUrl url = baseUrl();
    // Path and query of the configured address are replaced here, so setting them in
    // setOmdbBaseUrl has no effect.
    url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), key);
    // A plus sign would reach the service as a space.
    for (const auto &[name, value] : params)
        query.addQueryItem(name, QString(value).replace(QLatin1Char('+'), QLatin1String("%2B")));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(nam->get(request));
    co_await reply.get();
    // A reply aborted by the time-out is closed and has nothing to read.
    if (!reply->isOpen())
        co_return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(reply->readAll());
    if (!json.isObject())
        co_return std::nullopt;
    co_return json.object();
}

// An answer without a rating is an ordinary case: absent, null and "N/A" all count as none. Going
// through QVariant treats the number 8.1 and the text "8.1" alike.
bool rated(const std::optional<QJsonObject> &answer)
{
    if (!answer)
        return false;
    const QJsonValue rating = answer->value(QLatin1String("imdbRating"));
    return !rating.isUndefined() && !rating.isNull() && rating.toVariant().toString() != QLatin1String("N/A");
}

} // namespace

QUrl omdbBaseUrl()
{
    return baseUrl();
}

// An address that fails the test is ignored without notice and the earlier one stays in use.
void setOmdbBaseUrl(const QUrl &url)
{
    // The key travels in the query: never in the clear.
    if (url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty())
        baseUrl() = url;
}

QCoro::Task<std::optional<ImdbRating>> fetchImdbRating(QString key, std::optional<QString> imdbId,
                                                        QString title, std::optional<int> year)
{
    if (key.isEmpty())
        co_return std::nullopt;
    std::optional<QJsonObject> answer;
    const std::optional<QString> id = imdbId ? normalizeImdbId(*imdbId) : std::nullopt;
    if (id) {
        Params byId;
        byId.append({QStringLiteral("i"), *id});
        answer = co_await ask(key, byId);
    }
    // The title answer replaces the id answer as a whole, so rating and votes come from the same
    // reply.
    if (!id || !rated(answer)) {
        Params byTitle;
        byTitle.append({QStringLiteral("t"), title});
        if (year)
            byTitle.append({QStringLiteral("y"), QString::number(*year)});
        answer = co_await ask(key, byTitle);
    }
    if (!rated(answer))
        co_return std::nullopt;
    ImdbRating result;
    result.rating = answer->value(QLatin1String("imdbRating")).toVariant().toString();
    const QJsonValue votes = answer->value(QLatin1String("imdbVotes"));
    const QString votesText = votes.toVariant().toString();
    // Missing votes do not void the rating; they only leave the optional empty.
    if (!votes.isUndefined() && !votes.isNull() && votesText != QLatin1String("N/A"))
        result.votes = votesText;
    co_return result;
}

} // namespace zelvo
