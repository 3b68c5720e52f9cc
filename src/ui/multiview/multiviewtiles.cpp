/*
 * Fills, saves, empties and restarts the tiles of the multiview screen. assign is the central
 * path: it resolves an item to an address and start position, opens that in the tile's player and
 * only then records the item in the tile. Each open takes a number from a screen-wide sequence, so
 * code that resumes later finds the tile even if it moved, and gives up if a newer open replaced
 * it. undo and retry go back through assign.
 */
#include "ui/multiview/multiviewscreen.h"

#include "data/settings/settingsstore.h"
#include "data/sources/episodelist.h"
#include "data/sources/iptvsource.h"
#include "data/userstore/userstore.h"
#include "features/downloads/downloadservice.h"
#include "player/mpv/mpvoptions.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/playback/playbackrules.h"

#include <QJsonObject>
#include <QQuickWindow>

#include <cmath>

namespace zelvo {

namespace {

QString pick(const char *english, const char *turkish)
{
    return L10n::active()->pick(QString::fromUtf8(english), QString::fromUtf8(turkish));
}

// The series' last-watched episode when the list still has it, else its first.
std::optional<Episode> episodeToPlay(const QList<Episode> &episodes, const UserStore *store, qint64 seriesId)
{
    if (episodes.isEmpty())
        return std::nullopt;
    if (store) {
        if (const auto pointer = store->seriesPointer(seriesId)) {
            for (const Episode &e : episodes) {
                if (e.id == pointer->episodeId)
                    return e;
            }
        }
    }
    // Sorted as a copy, because the first episode means first by compareEpisodes, not first as
    // delivered.
    QList<Episode> ordered = episodes;
    std::sort(ordered.begin(), ordered.end(),
              [](const Episode &a, const Episode &b) { return compareEpisodes(a, b) < 0; });
    return ordered.first();
}

} // namespace

std::optional<qint64> MultiviewScreen::resumeFrom(const UserStore *store, const QString &key)
{
    if (!store)
        return std::nullopt;
    const auto progress = store->progress(key);
    if (!progress || !progress->resumable())
        return std::nullopt;
    return progress->positionMs;
}

void MultiviewScreen::recordWatch(const ItemPtr &item, const std::optional<Episode> &episode)
{
    AppState &state = AppState::instance();
    UserStore *store = state.userStore();
    if (!store || !item)
        return;
    const auto series = std::dynamic_pointer_cast<const Series>(item);
    // Written ahead of the history check, so the series can continue at this episode even when
    // history is turned off.
    if (episode && series)
        store->setSeriesPointer(series->seriesId, episode->id, episode->season, episode->number);
    if (state.hasSettings() && !state.settings().recordHistory())
        return;
    RecentEntry entry;
    entry.key = item->key;
    if (episode) {
        entry.episodeId = episode->id;
        // Season 1, episode 5 gives "S01 · B5": only the season is padded to two digits.
        entry.episodeLabel = QStringLiteral("S%1 · B%2").arg(episode->season, 2, 10, QLatin1Char('0')).arg(episode->number);
    }
    store->addRecent(entry);
}

// Compares the active profile with the one this screen holds. _api and _u depend on it and answer
// null after a profile change, so this screen neither asks another profile's source for streams
// nor saves tile progress in its store.
bool MultiviewScreen::_ownAccount() const
{
    const AppState &state = AppState::instance();
    return !_profileChanged && state.profile() && _profileId && state.profile()->id() == *_profileId;
}

IptvSource *MultiviewScreen::_api() const
{
    return _ownAccount() ? AppState::instance().source() : nullptr;
}

UserStore *MultiviewScreen::_u() const
{
    return _ownAccount() ? AppState::instance().userStore() : nullptr;
}

std::optional<QString> MultiviewScreen::_local(const QString &key) const
{
    if (!_profileId)
        return std::nullopt;
    return DownloadService::instance().localPath(*_profileId, key);
}

// Works out the address, episode, start position and whether the address is a local file. For a
// movie or a given episode, a source passed in wins over a download, which wins over the account's
// stream, and an explicit position wins over saved progress. A series without an episode has its
// list fetched first. None is answered without an account or item, or when no episode is found.
QCoro::Task<std::optional<MultiviewScreen::Resolved>> MultiviewScreen::_resolve(ItemPtr item,
                                                                                std::optional<Episode> episode,
                                                                                std::optional<qint64> fromMs,
                                                                                std::optional<QString> source)
{
    IptvSource *api = _api();
    if (!api || !item)
        co_return std::nullopt;
    // A position of 0 counts as none given, so saved progress is used instead.
    if (fromMs && *fromMs < 1)
        fromMs.reset();
    if (const auto channel = std::dynamic_pointer_cast<const Channel>(item)) {
        // Always the first variant: the remembered quality is the player screen's.
        co_return Resolved{api->liveUrl(channel->variants.first().streamId), std::nullopt, std::nullopt, false};
    }
    // A handed-over address is a stream unless it is one of our own files.
    const bool sourceIsFile = source && !source->startsWith(QLatin1String("http"));
    if (const auto movie = std::dynamic_pointer_cast<const Movie>(item)) {
        const QString key = QStringLiteral("movie:%1").arg(movie->streamId);
        const auto local = source ? std::nullopt : _local(key);
        const QString url = source ? *source : local ? *local : api->movieUrl(movie->streamId, movie->extension);
        co_return Resolved{url, std::nullopt, fromMs ? fromMs : resumeFrom(_u(), key), sourceIsFile || local};
    }
    const auto series = std::dynamic_pointer_cast<const Series>(item);
    if (!series)
        co_return std::nullopt;
    if (episode) {
        const QString key = QStringLiteral("ep:") + episode->id;
        const auto local = source ? std::nullopt : _local(key);
        const QString url = source ? *source : local ? *local : api->episodeUrl(episode->id, episode->extension);
        co_return Resolved{url, episode, fromMs ? fromMs : resumeFrom(_u(), key), sourceIsFile || local};
    }
    // The screen may be destroyed while the episode list loads, so no member may be touched after
    // the wait until this guard has been checked.
    QPointer<MultiviewScreen> self(this);
    const QJsonObject info = co_await api->seriesInfo(series->seriesId);
    if (!self)
        co_return std::nullopt;
    const auto chosen = episodeToPlay(parseEpisodes(info.value(QStringLiteral("episodes"))), _u(), series->seriesId);
    if (!chosen)
        co_return std::nullopt;
    const QString key = QStringLiteral("ep:") + chosen->id;
    const auto local = _local(key);
    co_return Resolved{local ? *local : api->episodeUrl(chosen->id, chosen->extension), chosen,
                       resumeFrom(_u(), key), local.has_value()};
}

// Resolving comes before any change to the tile, so a failed lookup shows a message and leaves
// what is playing alone.
QCoro::Task<> MultiviewScreen::assign(int index, ItemPtr item, std::optional<Episode> episode,
                                      std::optional<qint64> fromMs, std::optional<QString> source)
{
    QPointer<MultiviewScreen> self(this);
    std::optional<Resolved> resolved;
    try {
        resolved = co_await _resolve(item, episode, fromMs, source);
    } catch (const std::exception &) {
        if (self && !_gone())
            emit toastRequested(pick("Couldn't load episodes", "Bölümler alınamadı"), true);
        co_return;
    }
    if (!self || _gone())
        co_return;
    if (!resolved) {
        emit toastRequested(_api() ? pick("No episodes in this series", "Bu dizide bölüm yok")
                                   : pick("Add an IPTV account to play channels, movies and series.",
                                          "Kanal, film ve dizi oynatmak için bir IPTV hesabı ekleyin."),
                            true);
        co_return;
    }
    MultiviewTile &tile = _tiles[index];
    // Must come before the open, while the tile still describes the old title and its player still
    // has that title's position.
    save(tile);
    recordWatch(item, resolved->episode);
    const bool live = item->section == Section::live;
    // The player takes seconds: 90500 ms becomes 90.5.
    const std::optional<double> start =
        resolved->startMs ? std::optional<double>(double(*resolved->startMs) / 1000) : std::nullopt;
    tile.timedOut = false;
    // Unique across tiles: a swap may move the tile while it opens.
    const int gen = ++_openSeq;
    tile.openGen = gen;
    try {
        // A player is reused only while it matches the kind of item; going from live to on-demand
        // or back disposes it and builds a new one.
        if (!tile.player || tile.player->live() != live) {
            if (tile.player)
                tile.player->dispose();
            tile.player = newPlayer(live, singleConnectionAccount(maxConn()));
            // Four live tiles would otherwise each buffer and decode as
            // the single player does.
            if (live)
                tile.player->setStreamOptions(mpvoptions::multiviewLiveTuning());
            tile.player->setSurface(tile.surface);
            // The video item is only made in a surface that is drawn.
            _place();
            connect(tile.player.get(), &DualPlayer::changed, this, &MultiviewScreen::_refresh);
            // The volume is set before the first frame: a tile other than the
            // sound tile is never heard, not even for a moment.
            tile.player->setVolume(0);
            // Started before the wait, since an open that hangs would never get to a line after
            // it. It reads openGen, which is why that is set further up.
            _watchOpen(index);
            co_await tile.player->open(resolved->url, start, resolved->local);
        } else {
            _watchOpen(index);
            co_await tile.player->switchTo(resolved->url, start);
        }
    } catch (const std::exception &) {
        // The player holds the error; the tile shows it once the stream stops.
    }
    // A screen that is being left still passes this check, so that the stream just opened can be
    // found and stopped below.
    if (!self || _disposed)
        co_return;
    // Swaps may have moved the tile while it opened: find it by its open.
    MultiviewTile *now = nullptr;
    // A newer open or a clear replaces the tile's number, and a retry drops its player. No match
    // therefore means that this result is out of date and must not overwrite the tile.
    for (MultiviewTile &t : _tiles) {
        if (t.openGen == gen && t.player)
            now = &t;
    }
    if (!now)
        co_return;
    if (_leaving) {
        if (MpvPlayer *m = now->media())
            m->stop();
        co_return;
    }
    // Reached after a failed open too, so the tile holds an item that retry can open again.
    now->item = item;
    now->episode = resolved->episode;
    now->url = resolved->url;
    now->savedMs = resolved->startMs;
    now->name = item->name;
    _applyAudio();
    _refresh();
    // With a maximum of 2, an active count of 3 brings the notice, but the tile stays open; a
    // maximum of 0 skips the check.
    if (maxConn() > 0 && activeCount() > maxConn()) {
        emit toastRequested(L10n::active()->pick(
                                QStringLiteral("Your account allows %1 simultaneous connections; some tiles may not open.")
                                    .arg(maxConn()),
                                QStringLiteral("Hesabınız aynı anda %1 bağlantıya izin veriyor; bazı bölmeler açılmayabilir.")
                                    .arg(maxConn())),
                            true);
    }
}

// An open that hangs without an error would otherwise spin for ever: after
// the open time-out the tile counts as failed and offers Try again.
void MultiviewScreen::_watchOpen(int index)
{
    const int gen = _tiles[index].openGen;
    // The number is captured rather than the index, so the timer follows a swapped tile and
    // ignores one that was opened again. With this as context, the timer does not fire once the
    // screen is destroyed.
    QTimer::singleShot(openTimeout, this, [this, gen] {
        for (MultiviewTile &t : _tiles) {
            if (t.openGen != gen || !t.player)
                continue;
            MpvPlayer *m = t.media();
            const bool started = m && t.player->active()->hasFirstFrame();
            if (!started && t.player->error().isEmpty()) {
                t.timedOut = true;
                _refresh();
            }
        }
    });
}

// Stores the progress of an on-demand tile and answers whether it was written. Live tiles, and
// tiles whose open never finished, have nothing to store.
bool MultiviewScreen::save(MultiviewTile &tile)
{
    if (!tile.item || tile.live() || !tile.url)
        return false;
    MpvPlayer *m = tile.media();
    // During a switch the active slot may have a different address from the tile; its position
    // would then be stored under the wrong title.
    if (!m || tile.player->active()->url != *tile.url)
        return false;
    // Rounded to whole milliseconds: 12.3456 s becomes 12346. A missing position or duration turns
    // into 0 and is refused below.
    const qint64 position = qint64(std::llround(m->position().value_or(0) * 1000));
    const qint64 duration = qint64(std::llround(m->duration().value_or(0) * 1000));
    if (position <= 0 || duration <= 0 || !progressMoved(tile.savedMs, position))
        return false;
    tile.savedMs = position;
    UserStore *store = _u();
    if (!store)
        return false;
    if (tile.episode)
        store->saveEpisodeProgress(tile.item->key, tile.episode->id, position, duration);
    else
        store->saveProgress(tile.item->key, position, duration);
    return true;
}

void MultiviewScreen::clear(int index)
{
    if (index < 0 || index > 3 || !_tiles[index].item)
        return;
    MultiviewTile &tile = _tiles[index];
    save(tile);
    Undo undo{index, tile.item, tile.episode, std::nullopt};
    // Read before dispose() takes the player away. Live tiles get no position, as undo simply
    // opens the channel again.
    if (MpvPlayer *m = tile.media(); m && !tile.live() && m->position())
        undo.fromMs = qint64(std::llround(*m->position() * 1000));
    const QString name = tile.item->name;
    if (tile.player)
        tile.player->dispose();
    _freshTile(index);
    if (_maximized == index)
        _maximized.reset();
    // Replaces an earlier offer and restarts its timer, so only the latest removal can be undone.
    _undo = undo;
    _undoTimer.start(6000);
    emit undoOffered(L10n::active()->pick(QStringLiteral("Removed %1").arg(name), QStringLiteral("%1 kaldırıldı").arg(name)));
    _applyAudio();
    _refresh();
}

void MultiviewScreen::undo()
{
    if (!_undo || _gone())
        return;
    // Copied because the offer is withdrawn before assign needs its fields; withdrawing it first
    // keeps it from being used twice.
    const Undo u = *_undo;
    _undo.reset();
    _undoTimer.stop();
    emit changed();
    // If the tile was filled again or now lies beyond the count, the offer lapses and the tile
    // keeps what it has.
    if (u.index >= _count || _tiles[u.index].item)
        return;
    assign(u.index, u.item, u.episode, u.fromMs);
}

void MultiviewScreen::retry(int index)
{
    if (index < 0 || index > 3 || !_tiles[index].item)
        return;
    MultiviewTile &tile = _tiles[index];
    std::optional<qint64> from;
    if (!tile.live()) {
        // The player's own position is the most recent; if it reports none or 0, as when nothing
        // has played yet, the last saved one is used.
        if (MpvPlayer *m = tile.media(); m && m->position() && *m->position() > 0)
            from = qint64(std::llround(*m->position() * 1000));
        else
            from = tile.savedMs;
    }
    if (tile.player)
        tile.player->dispose();
    // With no player left, assign builds a new one instead of switching the failed one, and its
    // save() finds nothing to store.
    tile.player.reset();
    tile.timedOut = false;
    _refresh();
    assign(index, tile.item, tile.episode, from);
}

// An unknown key, an absent catalog or an index outside the current count is ignored without a
// message.
void MultiviewScreen::assignKey(int index, const QString &key)
{
    const CatalogPtr catalog = AppState::instance().catalog();
    if (ItemPtr item = catalog ? catalog->item(key) : nullptr; item && index >= 0 && index < _count)
        assign(index, item);
}

// Resets a tile to its defaults but keeps its surface item, hidden, for the next player; a surface
// is created only if there is none.
void MultiviewScreen::_freshTile(int index)
{
    MultiviewTile &tile = _tiles[index];
    QPointer<QQuickItem> surface = tile.surface;
    // Overwriting a connection handle does not disconnect it, so this has to happen before the
    // tile is replaced.
    disconnect(tile.watch);
    tile = MultiviewTile{};
    if (!surface) {
        surface = new QQuickItem(this);
        surface->setClip(true);
    }
    surface->setVisible(false);
    tile.surface = surface;
    _place();
}

} // namespace zelvo
