#pragma once

#include "player/screens/sidelistrules.h"
#include "tv/ui/kit/options/tvoptions.h"
#include "tv/ui/titles/tvtitlecommon.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo {

class AppLocalizations;
class TvDownloadsAdapter;
struct TvDownload;

// The television series page's state: the series' information and
// episodes by season, the season shown (the one the user is watching
// unless picked by hand), the main play button, and the watched and
// download options of an episode, a season or the whole series.
class TvSeriesPage : public TvTitlePageBase {
    Q_OBJECT
    QML_ELEMENT
    // A series of the catalogue: its key, or a card map with "key".
    Q_PROPERTY(QVariant series READ series WRITE setSeries NOTIFY seriesChanged)
    // {"title", "poster", "meta", "plot"}.
    Q_PROPERTY(QVariantMap head READ head NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    // The one line below the header instead of the seasons; empty while
    // loading or when seasons are shown.
    Q_PROPERTY(QString stateLine READ stateLine NOTIFY stateChanged)
    // The line is the failed load's (error colour, "Try again").
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY stateChanged)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY stateChanged)
    // -1 while none.
    Q_PROPERTY(int season READ season NOTIFY stateChanged)
    // The rows of the shown season: {"id", "code", "title", "fraction",
    // "watched", "current", "download"} (download: the adapter's row or
    // undefined).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    // The main button's text; empty without it.
    Q_PROPERTY(QString mainText READ mainText NOTIFY stateChanged)
    // "Play episode from start" when the main button resumes; else empty.
    Q_PROPERTY(QString startText READ startText NOTIFY stateChanged)
    Q_PROPERTY(QString imdbId READ imdbId NOTIFY stateChanged)
    Q_PROPERTY(QString nativeTitle READ nativeTitle NOTIFY stateChanged)
    // The episode list's group: whether it holds the focus when a play
    // starts decides where the focus goes after the player.
    Q_PROPERTY(QQuickItem *episodeList READ episodeList WRITE setEpisodeList NOTIFY episodeListChanged)
public:
    explicit TvSeriesPage(QObject *parent = nullptr);
    ~TvSeriesPage() override;

    QVariant series() const { return _seriesArg; }
    void setSeries(const QVariant &series);
    QVariantMap head() const;
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    QString stateLine() const;
    bool canRetry() const;
    QVariantList seasons() const;
    int season() const { return _season.value_or(-1); }
    QVariantList rows() const;
    QString mainText() const;
    QString startText() const;
    QString mainText(const AppLocalizations &l) const;
    QString startText(const AppLocalizations &l) const;
    QString imdbId() const { return _imdbId.value_or(QString()); }
    QString nativeTitle() const { return _nativeTitle.value_or(QString()); }
    QQuickItem *episodeList() const { return _episodeList; }
    void setEpisodeList(QQuickItem *list);

    SeriesPtr seriesItem() const { return _series; }
    const QList<Episode> &episodes() const { return _episodes; }
    const QMap<int, QList<Episode>> &seasonMap() const { return _seasons; }
    bool picked() const { return _picked; }
    bool playing() const { return _playing; }

    // Loads the information and the episodes; the season shown is the
    // pointer's when the series has it, else the first.
    QCoro::Task<void> load();
    Q_INVOKABLE void retry();
    // The chosen chip: shown until the pointer is followed by force.
    Q_INVOKABLE void pickSeason(int season);

    // The episode to continue with and where, or none.
    std::optional<EpisodeStart> resumeTarget() const;
    // Plays from start, or from the stored position past 15 s of an
    // unfinished episode; after the player the pointer is followed.
    QCoro::Task<void> play(QQuickItem *context, Episode episode, std::optional<qint64> startMs = std::nullopt);
    Q_INVOKABLE void playEpisode(QQuickItem *context, const QString &episodeId);
    // The main button, and the target from its start.
    Q_INVOKABLE void playMain(QQuickItem *context);
    Q_INVOKABLE void playFromStart(QQuickItem *context);
    // Shows the season of the series pointer; without force not after a
    // hand pick, for a pointer already followed or while the episode list
    // holds the focus.
    void followPointer(bool force);

    // The options of an episode, a season or (neither) the whole series.
    QList<TvOption> watchedOptions(const AppLocalizations &l, const std::optional<Episode> &episode,
                                   std::optional<int> season) const;
    QString optionsTitle(const AppLocalizations &l, const std::optional<Episode> &episode) const;
    QList<TvOption> downloadOptions(const AppLocalizations &l, const std::optional<Episode> &episode,
                                    std::optional<int> season) const;
    // Shows the options and carries out the choice.
    QCoro::Task<void> openOptions(QQuickItem *context, std::optional<Episode> episode, std::optional<int> season);
    Q_INVOKABLE void episodeOptions(QQuickItem *context, const QString &episodeId);
    Q_INVOKABLE void seasonOptions(QQuickItem *context, int season);
    Q_INVOKABLE void seriesOptions(QQuickItem *context);
    // A chosen mark ("epOn" … "allOff") on the store; false without one.
    bool markPick(const AppLocalizations &l, const QString &id, const std::optional<Episode> &episode,
                  std::optional<int> season);
    QCoro::Task<void> downloadPick(QQuickItem *context, QString id, std::optional<Episode> episode,
                                   std::optional<int> season);
    QList<Episode> notDownloaded(int season) const;
    TvDownloadAsk downloadRequest(const AppLocalizations &l, const Episode &episode) const;

    void onUserData() override;

    // "S1 E2" / "S1 B2"; the title, else "Episode 2" / "Bölüm 2".
    static QString episodeCode(const AppLocalizations &l, const Episode &episode);
    static QString episodeTitle(const AppLocalizations &l, const Episode &episode);

protected:
    // The load and a pull of the own ratings.
    void setUp() override;
    ItemPtr titleItem() const override { return _series; }

Q_SIGNALS:
    void seriesChanged();
    void stateChanged();
    void episodeListChanged();
    // After the player the shown season changed while the list had the
    // focus: the chip of that season takes it after the frame.
    void chipFocusWanted(int season);

private:
    static QCoro::Task<void> _load(QPointer<TvSeriesPage> self, quint64 generation);
    std::optional<Episode> _episode(const QString &id) const;
    std::optional<TvDownload> _downloadOf(const Episode &episode) const;
    TvDownloadsAdapter *_adapter() const;
    bool _listHasFocus() const;

    QVariant _seriesArg;
    SeriesPtr _series;
    QMap<int, QList<Episode>> _seasons;
    QList<Episode> _episodes;
    std::optional<int> _season;
    std::optional<QString> _plot, _genre, _imdbId, _nativeTitle;
    bool _loading = true;
    bool _failed = false;
    std::optional<QString> _followed;
    bool _picked = false;
    bool _playing = false;
    QPointer<QQuickItem> _episodeList;
    // A retry while a load runs leaves the older answer unused.
    quint64 _generation = 0;
    // Every row delegate reads the list: it is made once per change.
    mutable std::optional<QVariantList> _rows;
};

} // namespace zelvo
