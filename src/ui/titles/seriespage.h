#pragma once

#include "ui/titles/seriesepisodes.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class UserStore;

// The series page's episode loading: asks the open source for the series
// information, groups the episodes by season, remembers the episode ids in
// the account's user data and picks the season and scroll position of the
// episode where the user left off. The page shows `loading`, then either
// `error` (with retry()) or the episodes of `season`.
class SeriesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A series of the catalogue: its key, or a card map with "key".
    Q_PROPERTY(QVariant series READ series WRITE setSeries NOTIFY seriesChanged)
    // The catalogue's own facts: title, picture (empty for none), rating, year (0 for none).
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY seriesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool error READ error NOTIFY stateChanged)
    // The open account has a source to ask again.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap info READ info NOTIFY stateChanged)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY stateChanged)
    // -1 while no season is shown.
    Q_PROPERTY(int season READ season NOTIFY stateChanged)
    Q_PROPERTY(QStringList episodeIds READ episodeIds NOTIFY stateChanged)
    // The initial offset of the episode list's current scroll controller.
    Q_PROPERTY(double scrollOffset READ scrollOffset NOTIFY scrollReset)
    // The pointer's episode id, empty without a pointer.
    Q_PROPERTY(QString pointerEpisode READ pointerEpisode NOTIFY stateChanged)
    // The information panel is hidden; remembered per series.
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
public:
    explicit SeriesPage(QObject *parent = nullptr);

    QVariant series() const { return _seriesArg; }
    void setSeries(const QVariant &series);
    QVariantMap summary() const;
    bool loading() const { return _loading; }
    bool error() const { return _error; }
    bool canRetry() const;
    QVariantMap info() const { return _episodes.info.toVariantMap(); }
    QVariantList seasons() const;
    int season() const { return _season.value_or(-1); }
    QStringList episodeIds() const;
    double scrollOffset() const { return _scrollOffset; }
    QString pointerEpisode() const;
    const SeriesEpisodes &episodes() const { return _episodes; }
    SeriesPtr seriesItem() const { return _series; }
    bool collapsed() const { return _collapsed; }

    // The episode to resume or play next and its start, or none.
    struct Target {
        Episode episode;
        qint64 startMs = 0;
    };
    std::optional<Target> resumeTarget() const;

    // The information panel: {"title", "poster", "backdrop", "meta",
    // "rating", "plot", "cast", "imdbId", "originalTitle", "favorite",
    // "following", "hasStore", "watchMark"}.
    Q_INVOKABLE QVariantMap head() const;
    // The action row: {"play", "episodeId", "startMs", "fromStart",
    // "download", "deleteHistory"}; empty without episodes.
    Q_INVOKABLE QVariantMap actionRow() const;
    // {"startMs", "label"} when the episode's saved position is offered
    // for resuming, else empty.
    Q_INVOKABLE QVariantMap resumeOffer(const QString &episodeId) const;
    // The player page's arguments for the episode from that start.
    Q_INVOKABLE QVariantMap playArgs(const QString &episodeId, double startMs) const;
    Q_INVOKABLE void toggleCollapsed();
    Q_INVOKABLE void toggleFavorite();
    // Unfollows at once; a follow waits for the follow service. toast()
    // reports the outcome while the page lives.
    Q_INVOKABLE void toggleFollow();
    Q_INVOKABLE void forgetHistory();
    Q_INVOKABLE QString downloadSeason();
    static QString downloadToast(const AppLocalizations &l, int count);

    // Runs once the page is set up; retry() runs it again.
    Q_INVOKABLE void load();
    Q_INVOKABLE void retry();
    // A new scroll position at that episode of the shown season (top for
    // none or an id not in it).
    Q_INVOKABLE void makeController(const QString &episodeId = {});
    // The season picker: shows the season and opens it at the pointer's
    // episode when it is the pointer's season, else at its top.
    Q_INVOKABLE void pickSeason(int season);
    // The row of an episode of the shown season; empty for an unknown id.
    Q_INVOKABLE QVariantMap tile(const QString &episodeId) const;

    // Awaitable form of load() for tests and tools.
    QCoro::Task<void> loadNow();

Q_SIGNALS:
    void seriesChanged();
    void stateChanged();
    void scrollReset(double offset);
    void collapsedChanged();
    void toast(const QString &text);

private:
    static QCoro::Task<void> _load(QPointer<SeriesPage> self, SeriesPtr series, quint64 generation);
    std::optional<SeriesPointer> _pointer() const;
    static QCoro::Task<void> _follow(QPointer<SeriesPage> self, SeriesPtr series);

    QVariant _seriesArg;
    SeriesPtr _series;
    bool _loading = true;
    bool _error = false;
    SeriesEpisodes _episodes;
    std::optional<int> _season;
    double _scrollOffset = 0;
    bool _collapsed = false;
    // A retry while a load runs leaves the older answer unused.
    quint64 _generation = 0;
};

} // namespace zelvo
