/*
 * Asks the OpenSubtitles catalogue for a title's poster and picks the best entry of the reply.
 * openSubtitlesPoster gets the key, lists the query wordings and sends them one after another
 * through _openSubtitlesSearch, until one yields a poster. Each reply goes to _bestPoster, which
 * judges it by the name and year first asked for, not by the wording sent. A missing key or name
 * and a lack of good matches give none, while a bad status or a broken reply throws. MediaPoster
 * also converts to and from the array form it is saved in.
 */
#include "features/posters/postersearch.h"

#include "features/posters/posternames.h"
#include "features/subtitles/servicehttp.h"
#include "features/subtitles/subtitleservices.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace zelvo {

namespace {

constexpr int kSearchTimeoutMs = 15'000;
constexpr int kRetryAfter429Ms = 1'200;
constexpr int kAttemptGapMs = 250;
// One differing unit passes from a length of seven on: 1 - 1/7 is 0.857, but 1 - 1/6 is 0.833. The
// fixed scores 0.95 and 0.9 in scoreOf lie above it on purpose of passing.
constexpr double kAccepted = 0.85;

// Accepts a number or a text holding one, so 1999 and "1999" give the same year; 1999.5 gives
// none. The 1e9 bound keeps the cast within int.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::abs(number) < 1e9)
            return int(number);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// A plain hyphen separates only with blanks on both sides, so "X-Ray" stays whole, while a colon
// or a long dash needs none.
QString mainPart(const QString &title)
{
    static const QRegularExpression separator(QStringLiteral("\\s*[:\u2013\u2014]\\s*|\\s+-\\s+"));
    const qsizetype at = title.indexOf(separator);
    return at < 0 ? title : title.left(at);
}

// Counts blanks, so it holds only for texts from _norm, which have single blanks and none at the
// ends.
int wordCount(const QString &form)
{
    return form.isEmpty() ? 0 : int(form.count(QLatin1Char(' '))) + 1;
}

// The looser rules for subtitles apply only when both years are known, since the caller has then
// already dropped entries more than a year apart. Without that check a short title could match an
// unrelated longer one.
double scoreOf(const QJsonObject &attributes, const QStringList &wanted, bool bothYears)
{
    double score = 0;
    for (const QLatin1String field : {QLatin1String("title"), QLatin1String("original_title")}) {
        const QJsonValue value = attributes.value(field);
        if (!value.isString())
            continue;
        // Cut before any work on it: a server may send a title of any size.
        const QString title = value.toString().left(kSimilarityCap);
        const QStringList forms = _forms(title);
        const QStringList mainForms = bothYears ? _forms(mainPart(title)) : QStringList();
        for (const QString &c : forms) {
            for (const QString &w : wanted) {
                score = std::max(score, _similarity(w, c));
                if (!bothYears)
                    continue;
                // Wanted "the long road" against "The Long Road: Home" has a similarity of only 1
                // - 5/18, about 0.72; the part before the colon matches exactly and lifts it to
                // 0.95.
                if (mainForms.contains(w))
                    score = std::max(score, 0.95);
                // Covers longer titles with no separator. The added blank makes the match end at a
                // whole word, and four words are asked for because short beginnings are shared by
                // many titles.
                if (wordCount(w) >= 4 && c.startsWith(w + QLatin1Char(' ')))
                    score = std::max(score, 0.9);
            }
        }
    }
    return score;
}

} // namespace

QString posterKindName(PosterKind kind)
{
    // These names differ from the type sent to the service, which is "tvshow" for a series.
    return kind == PosterKind::series ? QStringLiteral("series") : QStringLiteral("movie");
}

std::optional<PosterKind> posterKindFrom(const QString &name)
{
    if (name == QLatin1String("movie"))
        return PosterKind::movie;
    if (name == QLatin1String("series"))
        return PosterKind::series;
    return std::nullopt;
}

QCborArray MediaPoster::toJson() const
{
    // A missing year is written as null, so the array has three items either way.
    return QCborArray{imageUrl, title, year ? QCborValue(qint64(*year)) : QCborValue(QCborValue::Null)};
}

std::optional<MediaPoster> MediaPoster::fromJson(const QCborValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QCborArray items = value.toArray();
    if (items.size() < 2 || !items.at(0).isString())
        return std::nullopt;
    MediaPoster poster;
    poster.imageUrl = items.at(0).toString();
    const QCborValue title = items.at(1);
    poster.title = title.isString() ? title.toString() : serviceJsonText(title.toJsonValue());
    if (items.size() > 2) {
        const QCborValue year = items.at(2);
        if (year.isInteger()) {
            poster.year = int(year.toInteger());
        } else if (year.isDouble() && std::floor(year.toDouble()) == year.toDouble()
                   && std::abs(year.toDouble()) < 1e9) {
            poster.year = int(year.toDouble());
        } else if (!year.isNull()) {
            // A year that is neither a whole number nor null rejects the entire entry; an array
            // that ends after the title is accepted without a year.
            return std::nullopt;
        }
    }
    return poster;
}

// The timer lives in the coroutine's frame and fires through the event loop, so other work goes on
// during the wait. The precise type avoids the few percent by which Qt's default timers may be
// off.
QCoro::Task<void> _pauseMs(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

std::optional<MediaPoster> _bestPoster(const QJsonObject &reply, const QString &name, std::optional<int> year)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isArray())
        return std::nullopt;
    QStringList wanted;
    const QString plain = plainPosterTitle(name);
    for (const QString &form : _forms(name) + (plain.isEmpty() ? QStringList() : _forms(plain))) {
        // Empty forms must stay out: _similarity gives 1 for two empty texts, so a title that
        // folds to nothing would be a perfect match.
        if (!form.isEmpty() && !wanted.contains(form))
            wanted.append(form);
    }
    double best = 0;
    std::optional<MediaPoster> chosen;
    const QJsonArray items = data.toArray();
    for (const QJsonValue &item : items) {
        const QJsonValue attributesValue = item.toObject().value(QLatin1String("attributes"));
        if (!attributesValue.isObject())
            continue;
        const QJsonObject attributes = attributesValue.toObject();
        const QJsonValue image = attributes.value(QLatin1String("img_url"));
        const QString imageUrl = image.isUndefined() ? QString() : serviceJsonText(image);
        // Entries without a usable picture are dropped before scoring, so they cannot beat a
        // slightly weaker match that has one.
        if (!imageUrl.startsWith(QLatin1String("http")) || imageUrl.contains(QLatin1String("no-poster"))
            || imageUrl.contains(QLatin1String("empty")))
            continue;
        const std::optional<int> itemYear = wholeNumber(attributes.value(QLatin1String("year")));
        // A wanted 2010 lets 2009 to 2011 through. An unknown year on either side does not exclude
        // the entry, but it turns off the looser rules in scoreOf.
        if (year && itemYear && std::abs(*year - *itemYear) > 1)
            continue;
        const double score = scoreOf(attributes, wanted, year && itemYear);
        // On equal scores the earlier entry stays, so the order of the reply decides ties.
        if (score <= best)
            continue;
        best = score;
        const QJsonValue original = attributes.value(QLatin1String("original_title"));
        const QJsonValue title = original.isUndefined() || original.isNull() ? attributes.value(QLatin1String("title"))
                                                                            : original;
        chosen = MediaPoster{imageUrl, title.isUndefined() ? QString() : serviceJsonText(title), itemYear};
    }
    if (best < kAccepted)
        return std::nullopt;
    return chosen;
}

// query and queryYear are what is sent; name and year are what the reply is judged by. A client
// passed in is not owned and has to live until the task ends.
QCoro::Task<std::optional<MediaPoster>> _openSubtitlesSearch(QString query, std::optional<int> queryYear, QString name,
                                                             std::optional<int> year, PosterKind kind,
                                                             ServiceClient *client, QString key, QString host)
{
    QList<QPair<QString, QString>> params{
        {QStringLiteral("query"), query},
        {QStringLiteral("type"), kind == PosterKind::series ? QStringLiteral("tvshow") : QStringLiteral("movie")}};
    if (queryYear)
        params.append({QStringLiteral("year"), QString::number(*queryYear)});
    const QUrl url = serviceUrl(host, QStringLiteral("/api/v1/features"), params);
    const HttpHeaders headers{{"Api-Key", key.toUtf8()}, {"User-Agent", kServiceUserAgent}};
    // Held in the coroutine's frame so that a client made here outlives the waits below.
    std::unique_ptr<ServiceClient> ownClient;
    if (!client) {
        ownClient = std::make_unique<ServiceClient>();
        client = ownClient.get();
    }
    auto asking = client->get(url, headers, kSearchTimeoutMs);
    ServiceAnswer answer = co_await std::move(asking);
    // Asked again just once; a second 429 falls through to the status check and throws.
    if (answer.status == 429) {
        co_await _pauseMs(kRetryAfter429Ms);
        auto again = client->get(url, headers, kSearchTimeoutMs);
        answer = co_await std::move(again);
    }
    if (answer.status != 200)
        throw std::runtime_error("features " + std::to_string(answer.status));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("features reply is no JSON object");
    co_return _bestPoster(document.object(), name, year);
}

QCoro::Task<QString> posterSearchKey(PosterSearchOptions options)
{
    // A key given in the options wins even when it is empty, and the accounts are then not loaded.
    // The empty key makes openSubtitlesPoster answer none without a request.
    if (options.apiKey)
        co_return QString(*options.apiKey);
    SubtitleAccounts &accounts = SubtitleServices::instance().accounts();
    auto loading = accounts.load();
    co_await std::move(loading);
    co_return SubtitleServices::instance().accounts().effectiveOpenSubtitlesKey();
}

QCoro::Task<std::optional<MediaPoster>> openSubtitlesPoster(QString name, std::optional<int> year, PosterKind kind,
                                                            PosterSearchOptions options)
{
    auto keying = posterSearchKey(options);
    const QString key = co_await std::move(keying);
    if (key.isEmpty() || name.isEmpty())
        co_return std::nullopt;
    const QString host =
        options.host.isEmpty() ? SubtitleServices::instance().openSubtitles().defaultHost() : options.host;
    const QString plain = plainPosterTitle(name);
    QList<std::pair<QString, std::optional<int>>> attempts;
    const auto attempt = [&attempts](const QString &text, std::optional<int> withYear) {
        const std::pair<QString, std::optional<int>> one{text, withYear};
        if (!attempts.contains(one))
            attempts.append(one);
    };
    // For "Long Road (Uncut)" and 2010 the order is: full name with 2010, full name alone, "Long
    // Road" with 2010, "Long Road" alone. Leaving the year out of the query widens only what the
    // service returns; _bestPoster still checks it.
    attempt(name, year);
    if (year)
        attempt(name, std::nullopt);
    if (!plain.isEmpty()) {
        attempt(plain, year);
        if (year)
            attempt(plain, std::nullopt);
    }
    // Strictly one request at a time, with a pause between attempts. An exception leaves the loop
    // at once, so the remaining wordings are not tried and the caller can tell a failure from a
    // miss.
    for (qsizetype i = 0; i < attempts.size(); ++i) {
        if (i > 0)
            co_await _pauseMs(kAttemptGapMs);
        auto searching = _openSubtitlesSearch(attempts.at(i).first, attempts.at(i).second, name, year, kind,
                                              options.client, key, host);
        const std::optional<MediaPoster> found = co_await std::move(searching);
        if (found)
            co_return MediaPoster(*found);
    }
    co_return std::nullopt;
}

} // namespace zelvo
