// The network player's subtitles: the files beside the video (or a DLNA
// server's captions) matched and loaded as each file starts, the language
// preferences on the file's own tracks, the automatic internet search,
// the subtitle sheet with its sources, and the subtitle put back after a
// reopen. Every flow re-checks the screen, the title and the player after
// each wait and stops quietly when one changed.
#include "ui/homemedia/player/networkplayer.h"

#include "data/formatting.h"
#include "data/langinfo.h"
#include "data/settings/settingsstore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/subtitles/subtitlequery.h"
#include "features/subtitles/subtitleservices.h"
#include "player/mpv/mpvplayer.h"
#include "player/subtitles/subtitlematch.h"
#include "state/appstate.h"
#include "ui/homemedia/player/subtitlepicker.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/playerscreen.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

namespace zelvo {

// The time limits of waitOn(), of the wait for the first player and of the hash all pass through
// here. The default returns them unchanged; a replacement can shorten the waits without touching
// the flows.
std::function<std::chrono::milliseconds(std::chrono::milliseconds)> NetworkPlayerScreen::waitLimit =
    [](std::chrono::milliseconds limit) { return limit; };

namespace {

using namespace std::chrono_literals;

// The required subtitle languages, then the interface's language.
QStringList requiredThenLocale()
{
    QStringList wanted = AppState::instance().hasSettings() ? AppState::instance().langPrefs().subsRequired
                                                           : QStringList();
    const QString own = L10n::active()->localeName();
    // Keeps the list free of duplicates: with en and tr required, an interface in tr adds nothing,
    // while one in de gives en, tr, de.
    if (!wanted.contains(own))
        wanted.append(own);
    return wanted;
}

QStringList wantedOnline()
{
    AppState &state = AppState::instance();
    // Without settings, default preferences stand in, so the interface's language still has its
    // say.
    return wantedSubtitleLanguages(state.hasSettings() ? state.langPrefs() : LangPrefs{},
                                   L10n::active()->localeName());
}

bool langActive()
{
    return AppState::instance().hasSettings() && AppState::instance().langFeatureActive();
}

bool realTrack(const PlayerTrack &track)
{
    // These two ids are choices a player offers beside its tracks, not tracks in the file.
    return track.id != QLatin1String("auto") && track.id != QLatin1String("no");
}

// Serves as the sign that the file's tracks have been listed, which happens some time after the
// player exists.
bool hasRealAudio(MpvPlayer *player)
{
    const PlayerTracks tracks = PlayerTracks::fromTrackList(player->trackList());
    return std::any_of(tracks.audio.begin(), tracks.audio.end(), realTrack);
}

bool hasDuration(MpvPlayer *player)
{
    // An unknown duration counts as 0. The flows here take a positive one as the sign that the
    // file is loaded.
    return player->duration().value_or(0) > 0;
}

// Waits until ready holds for the player, at most limit (shortened by
// waitLimit); answers whether it held. A player that goes away ends it.
QCoro::Task<bool> waitOn(QPointer<MpvPlayer> player, std::chrono::milliseconds limit,
                          std::function<bool(MpvPlayer *)> ready)
{
    const QDeadlineTimer deadline(NetworkPlayerScreen::waitLimit(limit));
    // The condition is tested before the deadline, so even a limit of zero gives ready one try.
    // The guarded pointer is read again after each sleep, because the player may be deleted
    // meanwhile.
    while (player && !ready(player)) {
        if (deadline.hasExpired())
            co_return false;
        // The last sleep is cut to the time left: with 30 ms to go it sleeps 30, not 100.
        co_await QCoro::sleepFor(std::min<std::chrono::milliseconds>(100ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration())));
    }
    // The loop also ends when the player has gone, and that must answer false.
    co_return bool(player);
}

// The picker's two further sources.
QCoro::Task<std::optional<ExternalSubtitle>> onlineFor(QPointer<NetworkPlayerScreen> screen, QPointer<QQuickItem> view)
{
    if (!screen)
        co_return std::nullopt;
    auto searching = screen->subtitleFromOnlineFor(view);
    co_return co_await std::move(searching);
}

QCoro::Task<std::optional<ExternalSubtitle>> deviceFor(QPointer<QQuickItem> view)
{
    auto picking = SubtitleSession::pickDeviceFile(view);
    const std::pair<std::optional<ExternalSubtitle>, std::optional<QString>> picked = co_await std::move(picking);
    // The picker's page is the one shown: the message goes over it.
    if (picked.second && view && view->isVisible()) {
        // The view carries its picker in a property; a view without one shows no message.
        if (auto *picker = view->property("picker").value<NetworkSubtitlePicker *>())
            Q_EMIT picker->toastRequested(*picked.second, true);
    }
    co_return picked.first;
}

bool sameSubtitle(const std::optional<ExternalSubtitle> &a, const std::optional<ExternalSubtitle> &b)
{
    // Two missing subtitles do not count as the same. _restoreSubtitle() uses this to notice that
    // the subtitle was swapped or removed during its wait.
    return a && b && a->name == b->name && a->bytes == b->bytes;
}

} // namespace

bool NetworkPlayerScreen::_still(const QString &title, const QPointer<MpvPlayer> &player) const
{
    // The full check to repeat after a wait. It is a member call, so the caller must first test
    // its own guarded pointer to the screen. Comparing the player as well as the title catches a
    // reopen of the same title, where the name alone would still match.
    return _mounted() && !_closing && _title == title && player && player == _activePlayer();
}

// ---- automatic match -----------------------------------------------------

QCoro::Task<> NetworkPlayerScreen::_autoSubtitle()
{
    QPointer<NetworkPlayerScreen> self(this);
    // Copies, because _title and _url may already belong to the next file when a wait below
    // returns.
    const QString title = _title;
    const QString url = _url;
    const std::optional<SubtitleFolder> folder = _args ? _args->folder : std::nullopt;
    QList<ExternalSubtitle> found;
    if (folder) {
        QStringList names;
        for (const MediaEntry &entry : folder->entries)
            names.append(entry.name);
        // The order of the names matters: the first one that can be read becomes found.first(),
        // the subtitle that ends up selected.
        for (const QString &name : subtitlesFor(title, names, requiredThenLocale())) {
            const auto entry = std::find_if(folder->entries.begin(), folder->entries.end(),
                                            [&name](const MediaEntry &e) { return e.name == name; });
            if (entry == folder->entries.end())
                continue;
            try {
                auto reading = MediaSourceService::instance().fetchBytes(folder->connection, *entry,
                                                                         SubtitleSession::kMaxFileBytes,
                                                                         folder->password);
                const QByteArray bytes = co_await std::move(reading);
                found.append(ExternalSubtitle{name, bytes});
            } catch (...) {
                // Unreadable or too big: the next candidate.
            }
            // Placed after the catch, so a failed read is followed by the same check as a good
            // one.
            if (!self || _gone() || _title != title)
                co_return;
        }
        // A server's captions are a fallback, asked for just when the folder itself gave nothing.
        if (found.isEmpty() && folder->connection.type == MediaSourceType::dlna) {
            if (const std::optional<MediaEntry> video = SubtitleFolder::videoIn(folder->entries, title, url)) {
                auto reading = MediaSourceService::instance().dlnaCaptions(*video);
                const QList<QPair<QString, QByteArray>> captions = co_await std::move(reading);
                for (const auto &[name, bytes] : captions)
                    found.append(ExternalSubtitle{name, bytes});
            }
        }
    }
    // Covers the wait for the captions too, and the path with no folder at all.
    if (!self || _gone() || _title != title)
        co_return;
    // The first file's player comes only once its open is under way.
    if (!_activePlayer()) {
        const QDeadlineTimer deadline(waitLimit(30s));
        while (self && !_gone() && !_activePlayer() && !deadline.hasExpired())
            co_await QCoro::sleepFor(100ms);
    }
    QPointer<MpvPlayer> player = self ? _activePlayer() : nullptr;
    // The wait above can end by finding a player, by running out of time or by the screen closing,
    // so all of it is tested again.
    if (!self || !_mounted() || _closing || !player || _title != title)
        co_return;
    if (found.isEmpty()) {
        // Started without waiting for it. The search runs beside the rest of this method, which
        // goes on just to apply the language preferences to the file's own tracks.
        _maybeFindOnline(title);
        if (!langActive())
            co_return;
    }
    if (!hasDuration(player)) {
        // The answer is not used: after 30 seconds without a duration the flow still goes on,
        // provided that title and player are unchanged.
        co_await waitOn(player, 30s, &hasDuration);
        if (!self || !_still(title, player))
            co_return;
    }
    if (langActive()) {
        if (!hasRealAudio(player)) {
            // A video without sound never meets this condition. It costs five seconds, then the
            // preferences are applied to whatever tracks are listed.
            co_await waitOn(player, 5s, &hasRealAudio);
            if (!self || !_still(title, player))
                co_return;
        }
        const PreferredTracks preferred =
            preferredTracks(PlayerTracks::fromTrackList(player->trackList()), AppState::instance().langPrefs());
        if (preferred.audio) {
            // The audio choice is awaited before the subtitle is set, and the title may change
            // during that wait.
            auto selecting = player->setProperty(QStringLiteral("aid"), preferred.audio->id);
            co_await selecting;
            if (!self || !_still(title, player))
                co_return;
        }
        // A subtitle file that was found takes precedence, so the file's own track is chosen just
        // when there is none.
        if (preferred.subtitle && found.isEmpty())
            player->setProperty(QStringLiteral("sid"), preferred.subtitle->id);
    }
    if (found.isEmpty())
        co_return;
    // The extras first, so that the best one ends up selected.
    _extraSubtitles = found.mid(1);
    // With a, b and c found, b and c are added here and a is put on last. The same extras stay in
    // _extraSubtitles for _restoreSubtitle(), since a reopened file needs them added again.
    for (const ExternalSubtitle &extra : found.mid(1)) {
        auto adding = _subtitles->addTrack(player, extra);
        co_await std::move(adding);
        if (!self || !_still(title, player))
            co_return;
    }
    auto using_ = _subtitles->useExternal(player, found.first());
    co_await std::move(using_);
    if (!self || !_mounted() || _closing)
        co_return;
    _notify();
    _toast(QStringLiteral("Subtitle found: ") + found.first().name,
           QStringLiteral("Altyazı bulundu: ") + found.first().name);
}

// ---- the internet --------------------------------------------------------

QCoro::Task<> NetworkPlayerScreen::_maybeFindOnline(QString title)
{
    QPointer<NetworkPlayerScreen> self(this);
    AppState &state = AppState::instance();
    // With no settings at hand the search is not held back; just an explicit off stops it.
    if (state.hasSettings() && !state.settings().autoOnlineSubtitles())
        co_return;
    SubtitleAccounts &accounts = SubtitleServices::instance().accounts();
    auto loading = accounts.load();
    co_await loading;
    QPointer<MpvPlayer> player = self ? _activePlayer() : nullptr;
    // Without a subtitle account there is nowhere to search. _still() also turns away a null
    // player.
    if (!self || !accounts.any() || !_still(title, player))
        co_return;
    // The tracks decide below whether a search is needed, so they get up to 15 seconds to appear.
    if (!hasRealAudio(player)) {
        co_await waitOn(player, 15s, &hasRealAudio);
        if (!self || !_still(title, player))
            co_return;
    }
    // A subtitle may have been put on while this flow waited. The same test comes again after the
    // search, so that a result does not replace it.
    if (_subtitles->hasExternal())
        co_return;
    // Heard or read in a wanted language already: nothing to look for.
    const QStringList wanted = wantedOnline();
    const PlayerTracks tracks = PlayerTracks::fromTrackList(player->trackList());
    for (const QList<PlayerTrack> *list : {&tracks.audio, &tracks.subtitles}) {
        for (const PlayerTrack &track : *list) {
            // Track languages come in different spellings and are brought to one form before
            // comparing. A track whose language cannot be read does not stop the search.
            const std::optional<QString> code = normalizeLangCode(track.language);
            if (code && wanted.contains(*code))
                co_return;
        }
    }
    std::optional<FetchedSubtitle> result;
    try {
        auto querying = _subtitleQuery();
        const std::optional<SubtitleQuery> query = co_await std::move(querying);
        // The screen is tested here because building the query may have taken seconds; with no
        // result set, the check after the block ends the flow.
        if (self && query) {
            auto finding = SubtitleServices::instance().autoFind(*query);
            result = co_await std::move(finding);
        }
    } catch (...) {
        // A failed search finds nothing.
    }
    if (!self || !result || !_still(title, player) || _subtitles->hasExternal())
        co_return;
    auto using_ = _subtitles->useExternal(player, ExternalSubtitle{result->name, result->bytes, QStringLiteral("utf-8")});
    co_await std::move(using_);
    // The subtitle is already on at this point, so just the notice depends on the screen still
    // being there.
    if (!self || !_mounted())
        co_return;
    _notify();
    const L10nPtr l10n = L10n::active();
    // Any provider other than subsource is shown under the second name.
    const QString provider = result->provider == QLatin1String("subsource") ? QStringLiteral("SubSource")
                                                                            : QStringLiteral("OpenSubtitles");
    const QString what = provider + QStringLiteral(" · ") + langName(*l10n, result->lang);
    _toast(QStringLiteral("Subtitle found: ") + what, QStringLiteral("Altyazı bulundu: ") + what);
}

QCoro::Task<std::optional<SubtitleQuery>> NetworkPlayerScreen::_subtitleQuery()
{
    // The cache is tied to the URL, so the automatic search and the subtitle sheet share one query
    // and the file is hashed once for both.
    if (_queryCache && _queryCache->first == _url)
        co_return _queryCache->second;
    QPointer<NetworkPlayerScreen> self(this);
    const QString url = _url;
    const QString title = _title;
    const QStringList wanted = wantedOnline();
    // The hash reads the file's ends; a slow server gives no hash, not a stall.
    auto hash = std::make_shared<std::optional<std::optional<QString>>>();
    // The outer optional is empty while the hash is being worked out; the inner one is empty when
    // that ended without a hash. Both values are parameters, not captures, because the lambda
    // object is gone once this statement ends while its coroutine runs on. The shared pointer lets
    // a late hash be written harmlessly after the wait has given up.
    [](QString location, std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
        std::optional<QString> value;
        try {
            auto hashing = openSubtitlesHashOf(location);
            value = co_await std::move(hashing);
        } catch (...) {
        }
        *out = value;
    }(url, hash);
    const QDeadlineTimer deadline(waitLimit(12s));
    // Checks ten times a second instead of awaiting the hash, since a plain await could not be
    // left at the deadline.
    while (!hash->has_value() && !deadline.hasExpired())
        co_await QCoro::sleepFor(std::min<std::chrono::milliseconds>(100ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration())));
    if (!self)
        co_return std::nullopt;
    // Running out of time and ending without a hash come to the same here: the query then rests on
    // the file name and the languages.
    SubtitleQuery query = queryFromFileName(title, wanted, hash->value_or(std::nullopt));
    // Not stored when another file was opened meanwhile. A query without a hash is stored too, so
    // later calls for this URL do not sit through the wait again.
    if (_url == url)
        _queryCache = std::pair(url, query);
    co_return query;
}

// ---- after a reopen ------------------------------------------------------

QCoro::Task<> NetworkPlayerScreen::_restoreSubtitle()
{
    QPointer<NetworkPlayerScreen> self(this);
    QPointer<MpvPlayer> player = _activePlayer();
    // A copy, to compare with the current subtitle after the wait: if another was chosen
    // meanwhile, this flow must leave it alone.
    const std::optional<ExternalSubtitle> external = _subtitles->external();
    if (!external || !player)
        co_return;
    if (!hasDuration(player))
        co_await waitOn(player, 30s, &hasDuration);
    if (!self || !_mounted() || !player || player != _activePlayer() || !sameSubtitle(_subtitles->external(), external))
        co_return;
    // Goes over a copy, because _autoSubtitle() can replace the list while a track is being added.
    for (const ExternalSubtitle &extra : QList<ExternalSubtitle>(_extraSubtitles)) {
        auto adding = _subtitles->addTrack(player, extra);
        co_await std::move(adding);
        if (!self || !_mounted())
            co_return;
    }
    // Last for the same reason as in _autoSubtitle(): the chosen subtitle, not an extra, should
    // end up selected.
    auto showing = _subtitles->showExternal(player);
    co_await std::move(showing);
}

// ---- the subtitle sheet --------------------------------------------------

void NetworkPlayerScreen::_openSubtitles()
{
    MpvPlayer *player = _activePlayer();
    if (_gone() || !player)
        return;
    _hideTimer.stop();
    emit subtitleSheetRequested(player);
}

QCoro::Task<std::optional<ExternalSubtitle>> NetworkPlayerScreen::_subtitleFromOnline(QPointer<QQuickItem> context)
{
    QPointer<NetworkPlayerScreen> self(this);
    auto querying = _subtitleQuery();
    const std::optional<SubtitleQuery> query = co_await std::move(querying);
    // The search page is reached through a replaceable function; while none is set, the answer is
    // no subtitle.
    if (!self || !context || !query || !PlayerScreen::onlineSubtitlesScreen)
        co_return std::nullopt;
    auto searching = PlayerScreen::onlineSubtitlesScreen(context, *query);
    const std::optional<FetchedSubtitle> fetched = co_await std::move(searching);
    if (!fetched)
        co_return std::nullopt;
    co_return ExternalSubtitle{fetched->name, fetched->bytes, QStringLiteral("utf-8")};
}

QCoro::Task<std::optional<ExternalSubtitle>> NetworkPlayerScreen::_subtitleFromNetwork(QPointer<QQuickItem> context)
{
    QPointer<NetworkPlayerScreen> self(this);
    // The picker may outlive this screen, so the source holds a guarded pointer, and onlineFor()
    // answers with nothing once the screen is gone.
    NetworkSubtitlePicker::Source online = [self](QPointer<QQuickItem> view) { return onlineFor(self, view); };
    NetworkSubtitlePicker::Source device = [](QPointer<QQuickItem> view) { return deviceFor(view); };
    // Without a folder the picker has no start and opens on the list of servers.
    auto opening = NetworkSubtitlePicker::open(context, _title, _args ? _args->folder : std::nullopt,
                                               std::move(online), std::move(device));
    co_return co_await std::move(opening);
}

void NetworkPlayerScreen::subtitleFromNetwork(QQuickItem *context, const QJSValue &give)
{
    // Screen, view and callback are parameters so that they live as long as the coroutine;
    // captures would vanish with the lambda after the call.
    [](QPointer<NetworkPlayerScreen> self, QPointer<QQuickItem> view, QJSValue callback) -> QCoro::Task<> {
        std::optional<ExternalSubtitle> picked;
        if (self && view) {
            auto picking = self->_subtitleFromNetwork(view);
            picked = co_await std::move(picking);
        }
        // The callback is also answered when nothing was picked, so the caller is not left
        // waiting. A pick that arrives after the screen or the view has gone is dropped.
        giveSubtitle(callback, self.data(), self && view ? picked : std::nullopt);
    }(this, context, give);
}

void NetworkPlayerScreen::subtitleFromOnline(QQuickItem *context, const QJSValue &give)
{
    [](QPointer<NetworkPlayerScreen> self, QPointer<QQuickItem> view, QJSValue callback) -> QCoro::Task<> {
        std::optional<ExternalSubtitle> picked;
        if (self && view) {
            auto searching = self->_subtitleFromOnline(view);
            picked = co_await std::move(searching);
        }
        // Same rule as in subtitleFromNetwork(): an answer is given even without a subtitle.
        giveSubtitle(callback, self.data(), self && view ? picked : std::nullopt);
    }(this, context, give);
}

} // namespace zelvo
