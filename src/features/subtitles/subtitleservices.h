#pragma once

#include "features/subtitles/opensubtitlesprovider.h"
#include "features/subtitles/subsourceprovider.h"
#include "features/subtitles/subtitleaccounts.h"
#include "features/subtitles/subtitletypes.h"

#include <QCoroTask>
#include <QSet>

#include <memory>

namespace zelvo {

struct LangPrefs;

// The one entry point of the internet subtitles: the credentials, both
// providers, searches over the chosen sources, ranking, downloads, the
// automatic pick and its disk cache (one ".sub" and one ".json" per query,
// named after the SHA-1 of its cache key).
class SubtitleServices {
public:
    struct SearchResult {
        QList<SubtitleServiceException> failures; // in the order they arose
        QList<OnlineSubtitle> results;            // ranked
    };
    struct Hosts {
        QString openSubtitles = OpenSubtitlesProvider::defaultApiHost();
        QString subsource = SubSourceProvider::defaultApiHost();
    };

    SubtitleServices() : SubtitleServices(Hosts()) {}
    explicit SubtitleServices(Hosts hosts);
    virtual ~SubtitleServices() = default;

    SubtitleAccounts &accounts() { return *_accounts; }
    OpenSubtitlesProvider &openSubtitles() { return _openSubtitles; }
    SubSourceProvider &subsource() { return _subsource; }

    // The cache folder; none until the application state sets it.
    const std::optional<QString> &cacheDir() const { return _cacheDir; }
    void setCacheDir(std::optional<QString> dir) { _cacheDir = std::move(dir); }

    // Both chosen providers at once; provider failures are collected.
    virtual QCoro::Task<SearchResult> search(SubtitleQuery query, SubtitleSource source = SubtitleSource::all);
    bool canSearch(SubtitleSource source) const;
    virtual QCoro::Task<FetchedSubtitle> download(OnlineSubtitle result, std::optional<SubtitleQuery> query);
    // The cached pick, else the first of at most three kept results that
    // downloads (cached without waiting); none when nothing fits.
    virtual QCoro::Task<std::optional<FetchedSubtitle>> autoFind(SubtitleQuery query);

    static QList<OnlineSubtitle> rank(const SubtitleQuery &query, const QList<OnlineSubtitle> &results);
    static QSet<QString> _words(const QString &text);
    static bool _namedWell(const SubtitleQuery &query);

    std::optional<QString> _cacheFile(const SubtitleQuery &query, const QString &ext = QStringLiteral("json")) const;
    std::optional<FetchedSubtitle> _readCache(const SubtitleQuery &query) const;
    // Never fails; nothing without a cache folder.
    void _writeCache(const SubtitleQuery &query, const FetchedSubtitle &subtitle) const;

    static SubtitleServices &instance();
    // Tests put their own (a fake, or one on loopback hosts); none: a new
    // one on first use.
    static void setInstance(std::unique_ptr<SubtitleServices> services);

private:
    std::unique_ptr<SubtitleAccounts> _accounts;
    OpenSubtitlesProvider _openSubtitles;
    SubSourceProvider _subsource;
    std::optional<QString> _cacheDir;
};

// The subtitle languages of the preferences ("sr"), else the application
// language; "tr" first, no repeats.
QStringList wantedSubtitleLanguages(const LangPrefs &prefs, const QString &appLanguage);

} // namespace zelvo
