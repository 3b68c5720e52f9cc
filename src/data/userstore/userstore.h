#pragma once

#include "data/catalog/catalog.h"
#include "data/cbormapedit.h"
#include "data/jsonfile.h"
#include "data/langinfo.h"
#include "data/userstore/myfolder.h"
#include "data/userstore/progress.h"
#include "data/userstore/recententry.h"
#include "data/userstore/seriespointer.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

// Everything the user does with one IPTV account, in
// "<support>/user_<profileId>.json".
//
// Every mutation follows one pattern: change the in-memory object, queue a
// change record {"v": value, "t": time} under "syncQ" for the changes other
// devices must learn, ask the file to save (600 ms after the last change),
// and add one to the change counter screens listen to. Times are epoch
// milliseconds on the server's clock (`_now`).
class UserStore : public QObject, public WatchedLookup {
    Q_OBJECT
    Q_PROPERTY(qint64 listsVersion READ listsVersion NOTIFY listsVersionChanged)
    Q_PROPERTY(qint64 historyVersion READ historyVersion NOTIFY historyVersionChanged)
    Q_PROPERTY(qint64 langVersion READ langVersion NOTIFY langVersionChanged)
    Q_PROPERTY(qint64 ratingsVersion READ ratingsVersion NOTIFY ratingsVersionChanged)
    Q_PROPERTY(qint64 followsVersion READ followsVersion NOTIFY followsVersionChanged)
public:
    // The device's clock in epoch microseconds; tests put in their own.
    using Clock = std::function<qint64()>;

    // How far the server's clock is ahead of this device's, in milliseconds,
    // shared by every store of the process. The sync and rating services set
    // both from replies that carry the server's time.
    static inline qint64 serverClockOffset = 0;
    static inline bool serverClockKnown = false;

    // Usage statistics of favourites, installed by a higher layer: called
    // with the media kind "live" or "vod" when an item becomes a favourite.
    static inline std::function<void(const QString &mediaKind)> favoriteAddedHook;

    // "<support>/user_<profileId>.json"; throws std::invalid_argument for an
    // id that cannot name a file (Profile::isSafeId).
    static QString pathFor(const QString &profileId);

    explicit UserStore(QString path, Clock clock = {}, QObject *parent = nullptr);

    const QString &path() const { return _file.path(); }

    QCoro::Task<void> load();
    // Writes now; false when the write failed (logged).
    QCoro::Task<bool> flush();
    // No counter changes after this; the owner flushes first.
    void dispose();
    bool disposed() const { return _disposed; }
    // Cancels a pending write and deletes the file; the object stays.
    QCoro::Task<bool> wipe();
    // The reminder ids of a user file that is not open; none when it cannot
    // be read. The file is left exactly as it is.
    static QCoro::Task<QList<qint64>> reminderIdsIn(QString path);
    // The integer "id" of every object entry, in list order.
    static QList<qint64> reminderIdsOf(const QCborArray &reminders);

    // Set by the sync and rating services while they are attached; called
    // after each change queued for them.
    std::function<void()> onSyncChange;
    std::function<void()> onRatingChange;

    qint64 listsVersion() const { return _listsVersion; }
    qint64 historyVersion() const { return _historyVersion; }
    // A player that closes moves the history counter on its own, so lists
    // showing progress and recent titles reload once.
    void stepHistory() { _bump(Counter::history); }
    qint64 langVersion() const { return _langVersion; }
    qint64 ratingsVersion() const { return _ratingsVersion; }
    qint64 followsVersion() const { return _followsVersion; }

    // Favourites and folders; the folder id "fav" means the favourites.
    QStringList favorites() const;
    bool isFavorite(const QString &itemKey) const;
    void toggleFavorite(const QString &itemKey);
    QList<MyFolder> folders() const;
    QString createFolder(const QString &name);
    void renameFolder(const QString &id, const QString &name);
    void deleteFolder(const QString &id);
    void reorderFolders(int from, int to);
    QStringList folderItems(const QString &id) const;
    void addToFolder(const QString &id, const QStringList &itemKeys);
    void removeFromFolder(const QString &id, const QStringList &itemKeys);
    void moveBetweenFolders(const QString &from, const QString &to, const QStringList &itemKeys);
    void reorderInFolder(const QString &id, int from, int to);

    // Per-item choices. Sections are "live", "movie" and "series".
    std::optional<QString> lastCategory(const QString &section) const;
    void setLastCategory(const QString &section, const QString &categoryId);
    std::optional<QString> preferredQuality(const QString &channelKey) const;
    void setPreferredQuality(const QString &channelKey, const QString &label);
    std::optional<LangInfo> langInfo(const QString &itemKey) const;
    void setLangInfo(const QString &itemKey, const LangInfo &info);
    bool seriesInfoCollapsed(qint64 seriesId) const;
    void setSeriesInfoCollapsed(qint64 seriesId, bool collapsed);

    // Follows and programme reminders.
    bool isFollowingSeries(qint64 seriesId) const;
    void followSeries(qint64 seriesId, const QString &name, qint64 episodeCount, qint64 added);
    void unfollowSeries(qint64 seriesId);
    // The new-episode check's own bookkeeping: the count and stamp it saw,
    // not sent to other devices (each counts for itself). Nothing when the
    // series is not followed.
    void setFollowCounts(qint64 seriesId, qint64 episodeCount, qint64 modified);
    // The followed series by id as decimal text, each {"n", "c", "m", "t"}.
    QCborMap followedSeries() const;
    // The entries that are objects, in list order: {"id", "ch", "cn", "t", "s"}.
    QCborArray reminders() const;
    void addReminder(const QCborMap &entry);
    void removeReminder(qint64 notificationId);

    // Progress and watched marks. Keys are item keys; an episode's is
    // "ep:<episodeId>". Players call the saves with positive values.
    void saveProgress(const QString &itemKey, qint64 positionMs, qint64 durationMs);
    void saveEpisodeProgress(const QString &seriesKey, const QString &episodeId,
                             qint64 positionMs, qint64 durationMs);
    std::optional<Progress> progress(const QString &itemKey) const;
    bool isWatched(const QString &itemKey) const;
    bool markWatched(const QString &itemKey, qint64 durationMs = 0);
    // Each returns how many entries changed or went.
    int markItemsWatched(const QStringList &itemKeys);
    int markEpisodesWatched(const QString &seriesKey,
                            const QList<QPair<QString, qint64>> &episodesAndDurations);
    int markUnwatched(const QStringList &itemKeys);
    int markSeriesUnwatched(const QString &seriesKey, const QStringList &episodeIds);
    // A series counts once one of its episodes is watched.
    bool hasWatched(const QString &itemKey) const override;

    // Series: watched episodes against the episode list loaded last.
    int watchedEpisodeCount(const QString &seriesKey) const;
    std::optional<std::pair<int, int>> seriesWatchCount(const QString &seriesKey) const;
    bool isSeriesWatched(const QString &seriesKey) const;
    std::optional<QStringList> knownEpisodes(qint64 seriesId) const;
    // The file is rewritten whole on every save, so the known lists are
    // bounded: a series with more episodes than this is not remembered (its
    // count stays unknown rather than wrong, and an older list of it goes),
    // and all lists together hold at most kMaxKnownEpisodeIds ids, room
    // being made as for the series bound.
    static constexpr qsizetype kMaxSeriesEpisodeIds = 10'000;
    static constexpr qsizetype kMaxKnownEpisodeIds = 50'000;
    void rememberSeriesEpisodes(qint64 seriesId, const QStringList &episodeIds);
    // (key, time) of everything watched, newest first.
    QList<QPair<QString, qint64>> watchedItems() const;
    void forgetItem(const QString &itemKey, const QStringList &episodeIds = {});
    void clearAllHistory();

    // Recent list, newest first, at most 150 entries, one per key.
    QList<RecentEntry> recent() const;
    // Stamped now; the entry's own time is not used.
    void addRecent(const RecentEntry &entry);
    void removeRecent(const QStringList &itemKeys);
    void clearRecent();

    void setSeriesPointer(qint64 seriesId, const QString &episodeId, int season, int number);
    std::optional<SeriesPointer> seriesPointer(qint64 seriesId) const;

    // The sync service's side of the user data: pending elements
    // {"k", "v", "t"}, their acknowledgement and the merge of remote ones.
    struct SyncState {
        std::optional<QString> account = {};
        std::optional<qint64> cursor = {};
        std::optional<QString> epoch = {};
        std::optional<QDateTime> syncedAt = {};
    };
    std::optional<QString> syncAccount() const;
    qint64 syncCursor() const; // 0 when none
    std::optional<QString> syncEpoch() const;
    std::optional<QDateTime> syncedAt() const;
    // At most limit elements when it is not negative.
    QCborArray syncPending(qsizetype limit = -1) const;
    void syncAcknowledge(const QCborArray &sent);
    void syncQueueAll(bool afterServerReset = false);
    // True when anything local changed.
    bool applyRemote(const QCborArray &elements);
    // An answer too large to merge in one turn of the event loop, given in
    // slices: each merges as applyRemote merges its elements, and the
    // counters move, and the result comes, once, from endRemote.
    void applyRemoteSlice(const QCborArray &elements);
    bool endRemote();
    // Ends the first-sync list merge; true when list records wait to go.
    bool syncSettleLists();
    void setSyncState(const SyncState &state);

    // Own star ratings (1 to 5) of "movie:" and "series:" keys.
    std::optional<int> myRating(const QString &itemKey,
                                const std::optional<QString> &imdbId = {}) const;
    // Stars outside 1 .. 5, or none, clear the rating.
    void setMyRating(const QString &itemKey, std::optional<int> stars,
                     const std::optional<QString> &imdbId = {},
                     const std::optional<QString> &title = {}, std::optional<int> year = {});
    void clearAllMyRatings();

    // The rating service's side: its own queue, cursor, account and scope.
    QCborArray ratePending() const;
    void rateAcknowledge(const QCborArray &sent, std::optional<qint64> wipe);
    void rateQueueAll();
    void resetRatings();
    void setRateState(std::optional<qint64> cursor, const std::optional<QString> &account = {},
                      const std::optional<QString> &scope = {});
    std::optional<QString> rateScope() const;
    std::optional<QString> rateAccount() const;
    qint64 rateCursor() const; // 0 when none
    // The local wipe the server has not acknowledged yet.
    std::optional<qint64> rateWipe() const;
    // True when a visible rating changed.
    bool applyRemoteRatings(const QCborArray &elements);

Q_SIGNALS:
    void listsVersionChanged();
    void historyVersionChanged();
    void langVersionChanged();
    void ratingsVersionChanged();
    void followsVersionChanged();

private:
    enum class Counter { lists, history, lang, ratings, follows };

    qint64 _localMicros() const;
    qint64 _now() const;
    void _dirty(const QString &changeKey, const QCborValue &value, qint64 time);
    void _save() { _file.save(); }
    void _bump(Counter counter);

    // Top-level values; a missing key or a value of another kind reads empty.
    QCborMap _map(const QString &key) const;
    QCborArray _list(const QString &key) const;
    // Changes a top-level object or list in place: it is taken out of the
    // map first, so that the change does not copy it whole, and put back
    // under its key, which keeps its place.
    template <typename F>
    void _editMap(const QString &key, F &&edit)
    {
        QCborMap value = _take(key).toMap();
        edit(value);
        _file.data().insert(key, value);
    }
    template <typename F>
    void _editList(const QString &key, F &&edit)
    {
        QCborArray value = _take(key).toArray();
        edit(value);
        _file.data().insert(key, value);
    }
    QCborValue _take(const QString &key);
    // For many lookups or edits of one large top-level map (CborMapEdit):
    // taken out, and put back in its place (or added when it changed).
    CborMapEdit _takeForEdit(const QString &key);
    void _putBack(const QString &key, CborMapEdit &edit);

    void _favoriteAdded(const QString &itemKey) const;
    void _setFavorites(const QStringList &keys);
    void _favChanged();
    void _saveFolders(const QList<MyFolder> &folders);

    // Progress and history.
    struct SeriesWatched {
        QSet<QString> episodes;
        qint64 latest = 0;
    };
    QCborMap _progEntry(const QString &itemKey, qint64 positionMs, qint64 durationMs) const;
    void _saveProgressEntry(const QString &itemKey, QCborMap entry);
    qint64 _stampFor(const QString &itemKey) const;
    bool _markWatched(const QString &itemKey, std::optional<QString> seriesKey, qint64 durationMs);
    void _marked();
    void _progChanged() { _seriesWatchedCache.reset(); }
    const QHash<QString, SeriesWatched> &_seriesWatched() const;

    // Sync queue. _queue writes a record without telling the sync service
    // (for the service's own calls); _dirty also tells it.
    void _queue(const QString &changeKey, const QCborValue &value, qint64 time);
    static QCborMap _record(const QCborValue &value, qint64 time);
    // Drops from the queue under queueKey each sent element whose record
    // still has the sent time.
    void _acknowledge(const QString &queueKey, const QCborArray &sent);
    // Drops the queued records for which drop(changeKey, record) holds.
    template <typename Pred>
    bool _dropQueued(Pred &&drop)
    {
        bool dropped = false;
        _editMap(QStringLiteral("syncQ"), [&](QCborMap &queue) {
            for (auto it = queue.begin(); it != queue.end();) {
                if (drop(it.key().toString(), it.value())) {
                    it = queue.erase(it);
                    dropped = true;
                } else {
                    ++it;
                }
            }
        });
        return dropped;
    }
    qint64 _clearFloor(const QString &changeKey) const;
    static bool _clearable(const QString &changeKey);
    void _applyClear(const QString &kind, qint64 at, bool queued, bool &history);
    // What the slices of a remote answer changed so far.
    struct RemoteChanges {
        bool history = false;
        bool lists = false;
        bool follows = false;
        bool quality = false;
        bool touched = false;
    };
    RemoteChanges _remote;
    void _mergeFirstList(const QString &kind, const QCborValue &value, qint64 time);
    static std::optional<QCborArray> _unionFav(const QCborArray &remote, const QCborArray &local);
    static std::optional<QCborArray> _unionFolders(const QCborArray &remote, const QCborArray &local);

    // Ratings.
    qint64 _rateTime(qint64 previous) const;
    std::optional<qint64> _integer(const QString &key) const;
    void _ratingChanged();

    JsonFile _file;
    Clock _clock;
    qint64 _listsVersion = 0;
    qint64 _historyVersion = 0;
    qint64 _langVersion = 0;
    qint64 _ratingsVersion = 0;
    qint64 _followsVersion = 0;
    bool _disposed = false;
    bool _listsMerged = false;
    mutable std::optional<QHash<QString, SeriesWatched>> _seriesWatchedCache;
};

} // namespace zelvo
