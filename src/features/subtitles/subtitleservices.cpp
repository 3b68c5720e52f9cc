/*
 * Finds, ranks, downloads and caches subtitles by combining two online providers that share one
 * set of credentials. autoFind is the full path: it tries the disk cache, then runs search, which
 * loads the accounts, asks the providers and ranks their joined results, and then downloads the
 * best fitting candidates in turn until one succeeds. The cache is keyed by the query and written
 * on a worker thread, so the caller gets the subtitle without waiting for the disk. One
 * replaceable process-wide instance holds the state, and the cache stays idle until a folder is
 * set.
 */
#include "features/subtitles/subtitleservices.h"

#include "core/jsonwriter.h"
#include "data/langinfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// A function-local static, so the pointer exists from the first call on and instance and
// setInstance work on the same one.
std::unique_ptr<SubtitleServices> &servicesSlot()
{
    static std::unique_ptr<SubtitleServices> services;
    return services;
}

// Expects lower-case input, as _words gives it: a capital such as "A" would count as a separator.
bool wordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == u'ğ' || u == u'ü' || u == u'ş' || u == u'ı'
        || u == u'ö' || u == u'ç';
}

// QSaveFile writes to a temporary file and replaces the target in commit, so a reader meets the
// old content or the whole new one. A failed write makes commit return false, so write needs no
// check of its own.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// One ".sub" then its ".json" record; a failure after the first leaves a
// file without record, which reading ignores.
void writeCacheFiles(QString dir, QString sub, QString json, FetchedSubtitle subtitle)
{
    if (!QDir().mkpath(dir) || !writeWhole(sub, subtitle.bytes))
        return;
    JsonWriter record;
    record.beginObject();
    record.key(QLatin1StringView("name"));
    record.value(QStringView(subtitle.name));
    record.key(QLatin1StringView("lang"));
    record.value(QStringView(subtitle.lang));
    record.key(QLatin1StringView("provider"));
    record.value(QStringView(subtitle.provider));
    record.key(QLatin1StringView("sure"));
    record.rawValue("true");
    record.endObject();
    writeWhole(json, record.buffer());
}

} // namespace

// Both providers get a plain pointer to the accounts, so _accounts must stay declared before them:
// members are built in declaration order and destroyed in reverse.
SubtitleServices::SubtitleServices(Hosts hosts)
    : _accounts(std::make_unique<SubtitleAccounts>()),
      _openSubtitles(_accounts.get(), hosts.openSubtitles),
      _subsource(_accounts.get(), hosts.subsource)
{
}

SubtitleServices &SubtitleServices::instance()
{
    if (!servicesSlot())
        servicesSlot() = std::make_unique<SubtitleServices>();
    return *servicesSlot();
}

// Destroys the previous instance, so references taken from instance() must not be used after this
// call.
void SubtitleServices::setInstance(std::unique_ptr<SubtitleServices> services)
{
    servicesSlot() = std::move(services);
}

bool SubtitleServices::canSearch(SubtitleSource source) const
{
    switch (source) {
    case SubtitleSource::openSubtitles: return _accounts->hasOpenSubtitles();
    case SubtitleSource::subsource: return _accounts->hasSubSource();
    // One configured account is enough to search all sources.
    case SubtitleSource::all: break;
    }
    return _accounts->any();
}

QCoro::Task<SubtitleServices::SearchResult> SubtitleServices::search(SubtitleQuery query, SubtitleSource source)
{
    // Loaded before anything else, because the checks below decide from the accounts which
    // provider runs.
    auto loading = _accounts->load();
    co_await loading;
    SearchResult result;
    // Each provider that takes part runs at once; both are awaited.
    std::optional<QCoro::Task<QList<OnlineSubtitle>>> fromOpen, fromSource;
    if (source != SubtitleSource::subsource) {
        // With all sources a provider is called even without credentials, and the service failure
        // it may throw is collected below. A single chosen source without them is reported as
        // notConfigured and not called.
        if (source == SubtitleSource::all || _accounts->hasOpenSubtitles())
            fromOpen.emplace(_openSubtitles.search(query));
        else
            result.failures.append(SubtitleServiceException(SubtitleServiceFailure::notConfigured, kOpenSubtitlesId));
    }
    if (source != SubtitleSource::openSubtitles) {
        if (source == SubtitleSource::all || _accounts->hasSubSource())
            fromSource.emplace(_subsource.search(query));
        else
            result.failures.append(SubtitleServiceException(SubtitleServiceFailure::notConfigured, kSubSourceId));
    }
    QList<OnlineSubtitle> joined;
    // The fixed order puts OpenSubtitles results first in the joined list, which settles equal
    // scores in rank.
    for (auto *running : {&fromOpen, &fromSource}) {
        if (!*running)
            continue;
        // Caught per provider, so a failure of one keeps the results of the other. Exceptions of
        // other types leave search.
        try {
            const QList<OnlineSubtitle> found = co_await **running;
            joined += found;
        } catch (const SubtitleServiceException &error) {
            result.failures.append(error);
        }
    }
    result.results = rank(query, joined);
    co_return result;
}

QCoro::Task<FetchedSubtitle> SubtitleServices::download(OnlineSubtitle result, std::optional<SubtitleQuery> query)
{
    // The query goes to SubSource only; any other provider id falls through to OpenSubtitles.
    // Failures reach the caller as exceptions.
    if (result.provider == kSubSourceId) {
        auto fetching = _subsource.download(result, query);
        FetchedSubtitle fetched = co_await fetching;
        co_return fetched;
    }
    auto fetching = _openSubtitles.download(result);
    FetchedSubtitle fetched = co_await fetching;
    co_return fetched;
}

// Splits text into a set of lower-case words of two or more characters, without file extensions
// and filler: "The.Matrix.1999.mkv" gives "matrix" and "1999".
QSet<QString> SubtitleServices::_words(const QString &text)
{
    static const QSet<QString> dropped{QStringLiteral("srt"), QStringLiteral("mkv"), QStringLiteral("mp4"),
                                       QStringLiteral("avi"), QStringLiteral("the"), QStringLiteral("and")};
    const QString lower = text.toLower();
    QSet<QString> words;
    qsizetype start = -1;
    // Runs one step past the last character, so that a word ending the text is closed too; the
    // size test must come before the index.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool inWord = i < lower.size() && wordChar(lower[i]);
        if (inWord && start < 0)
            start = i;
        if (!inWord && start >= 0) {
            if (i - start >= 2) {
                QString word = lower.mid(start, i - start);
                if (!dropped.contains(word))
                    words.insert(std::move(word));
            }
            start = -1;
        }
    }
    return words;
}

// Tells whether the query pins down one work by more than its title. A season without an episode
// does not count.
bool SubtitleServices::_namedWell(const SubtitleQuery &query)
{
    return query.year || (query.season && query.episode) || query.tmdbId;
}

// Scores each result and sorts from best to worst; nothing is removed. The weights let language
// outweigh popularity, and a hash match outweigh one or two places in the language list.
QList<OnlineSubtitle> SubtitleServices::rank(const SubtitleQuery &query, const QList<OnlineSubtitle> &results)
{
    const QSet<QString> fileWords = _words(query.fileName.value_or(QString()));
    const qsizetype wanted = query.languages.size();
    std::vector<std::pair<double, qsizetype>> scored;
    scored.reserve(results.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        const OnlineSubtitle &result = results[i];
        const qsizetype at = query.languages.indexOf(result.language);
        // With languages "tr" and "en", "tr" earns 800, "en" 400 and any other language -500. An
        // unwanted language with a hash match thus reaches 500 and passes a plain "en" result,
        // which is why autoFind filters by language again.
        double score = at < 0 ? -500.0 : double(wanted - at) * 400.0;
        if (result.hashMatch)
            score += 1000;
        if (!fileWords.isEmpty()) {
            const QSet<QString> releaseWords = _words(result.release);
            qsizetype shared = 0;
            for (const QString &word : releaseWords)
                shared += fileWords.contains(word);
            // The share of the file's words found in the release name: 3 of 6 adds 75, all of them
            // 150. The check for an empty set also prevents a division by zero.
            score += 150.0 * double(shared) / double(fileWords.size());
        }
        // Adding one keeps the logarithm defined at zero downloads, which then add nothing; 999
        // downloads add 24.
        score += 8.0 * std::log10(double(result.downloads) + 1.0);
        if (result.machineTranslated)
            score -= 120;
        if (result.hearingImpaired)
            score -= 20;
        if (result.provider == kOpenSubtitlesId)
            score += 5;
        scored.emplace_back(score, i);
    }
    // Stable, so equal scores keep the order in which the results came in.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<OnlineSubtitle> ranked;
    ranked.reserve(results.size());
    for (const auto &[score, index] : scored)
        ranked.append(results[index]);
    return ranked;
}

QCoro::Task<std::optional<FetchedSubtitle>> SubtitleServices::autoFind(SubtitleQuery query)
{
    if (std::optional<FetchedSubtitle> cached = _readCache(query))
        co_return cached;
    auto searching = search(query, SubtitleSource::all);
    const SearchResult found = co_await searching;
    const bool namedWell = _namedWell(query);
    QList<OnlineSubtitle> kept;
    for (const OnlineSubtitle &result : found.results) {
        // Without a hash match a result is only as reliable as the query, so a bare title accepts
        // hash matches alone. The results are ranked, so the first three kept are the best three.
        if (query.languages.contains(result.language) && (result.hashMatch || namedWell))
            kept.append(result);
        if (kept.size() == 3)
            break;
    }
    for (const OnlineSubtitle &candidate : kept) {
        try {
            auto fetching = download(candidate, query);
            const FetchedSubtitle fetched = co_await fetching;
            _writeCache(query, fetched);
            co_return fetched;
        } catch (const SubtitleServiceException &) {
            // Quota or anything else: the next candidate may work.
        }
    }
    co_return std::nullopt;
}

std::optional<QString> SubtitleServices::_cacheFile(const SubtitleQuery &query, const QString &ext) const
{
    if (!_cacheDir)
        return std::nullopt;
    // The key holds free title text and separators; its hex digest is a valid file name of fixed
    // length.
    const QByteArray sha = QCryptographicHash::hash(query.cacheKey().toUtf8(), QCryptographicHash::Sha1).toHex();
    return *_cacheDir + QLatin1Char('/') + QString::fromLatin1(sha) + QLatin1Char('.') + ext;
}

std::optional<FetchedSubtitle> SubtitleServices::_readCache(const SubtitleQuery &query) const
{
    const std::optional<QString> json = _cacheFile(query);
    const std::optional<QString> sub = _cacheFile(query, QStringLiteral("sub"));
    if (!json || !sub)
        return std::nullopt;
    QFile recordFile(*json);
    if (!recordFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(recordFile.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    // A record not marked as sure serves only a query that is itself precise enough.
    if (record.value(QLatin1String("sure")) != QJsonValue(true) && !_namedWell(query))
        return std::nullopt;
    QFile bytesFile(*sub);
    if (!bytesFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto text = [&record](const char *key) { return record.value(QLatin1String(key)).toVariant().toString(); };
    // The stored name is reduced to a plain file name again; a missing one becomes "subtitle.srt",
    // while other missing fields come back empty.
    return FetchedSubtitle{subtitleFileName(text("name")), bytesFile.readAll(), text("lang"), text("provider")};
}

void SubtitleServices::_writeCache(const SubtitleQuery &query, const FetchedSubtitle &subtitle) const
{
    const std::optional<QString> json = _cacheFile(query);
    const std::optional<QString> sub = _cacheFile(query, QStringLiteral("sub"));
    if (!json || !sub)
        return;
    // Not awaited: the subtitle is already in hand.
    (void)QtConcurrent::run(writeCacheFiles, *_cacheDir, *sub, *json, subtitle);
}

QStringList wantedSubtitleLanguages(const LangPrefs &prefs, const QString &appLanguage)
{
    QStringList from;
    for (const QString &code : prefs.subsRequired)
        from.append(code);
    if (from.isEmpty())
        from.append(appLanguage);
    // Above zero covers both exceptions: -1 means absent and 0 means already first. From "en",
    // "tr", "en" the move makes "tr", "en", "en", and the loop below leaves "tr", "en".
    if (const qsizetype tr = from.indexOf(QStringLiteral("tr")); tr > 0)
        from.move(tr, 0);
    QStringList wanted;
    for (const QString &code : from) {
        if (!wanted.contains(code))
            wanted.append(code);
    }
    return wanted;
}

} // namespace zelvo
