// A title's real tracks: its language hints, stored once, and the tracks
// the language preferences ask for, chosen once per title.
#include "ui/player/screen/playerscreen.h"

#include "data/catalog/itemlanghint.h"
#include "data/langinfo.h"
#include "data/userstore/userstore.h"
#include "player/subtitles/subtitlematch.h"
#include "state/appstate.h"

namespace zelvo {

namespace {

// Keeps one entry per track, empty where the language is unknown.
QList<std::optional<QString>> languagesOf(const QList<PlayerTrack> &tracks)
{
    QList<std::optional<QString>> languages;
    for (const PlayerTrack &track : tracks)
        languages.append(track.language);
    return languages;
}

// Drops mpv's "auto" and "no" choices, which are selections and not tracks.
QList<PlayerTrack> real(const QList<PlayerTrack> &tracks)
{
    QList<PlayerTrack> kept;
    for (const PlayerTrack &track : tracks) {
        if (track.id != QLatin1String("auto") && track.id != QLatin1String("no"))
            kept.append(track);
    }
    return kept;
}

} // namespace

// May run repeatedly for one title; _langSaved and _tracksApplied each let their part through
// once.
void PlayerScreen::_onTracks(const QVariantList &trackList)
{
    PlayerTracks tracks = PlayerTracks::fromTrackList(trackList);
    tracks.audio = real(tracks.audio);
    tracks.subtitles = real(tracks.subtitles);
    // Returns before either flag is raised, so a later list with audio still gets its turn.
    if (tracks.audio.isEmpty())
        return;
    _maybeFindOnline(tracks);
    AppState &state = AppState::instance();
    const std::optional<Profile> &profile = state.profile();
    const bool sameAccount = (profile ? std::optional<QString>(profile->id()) : std::nullopt) == _profileId;
    const CatalogItem *item = _vod && _vod->item ? _vod->item.get() : _channel.get();
    if (!_langSaved && item) {
        // Raised before the store is checked, so a missing store or another account means no
        // further try.
        _langSaved = true;
        const LangInfo info = langFromTracks(languagesOf(tracks.audio), languagesOf(tracks.subtitles), langHintOf(item));
        // The hints are written only while the open account is the screen's own.
        if (UserStore *store = state.userStore(); store && sameAccount)
            store->setLangInfo(item->key, info);
    }
    if (_tracksApplied)
        return;
    // Raised before the player and preferences are checked; later lists therefore cannot override
    // a track chosen by hand.
    _tracksApplied = true;
    MpvPlayer *player = _activePlayer();
    if (!player || !state.langFeatureActive())
        return;
    const PreferredTracks preferred = preferredTracks(tracks, state.langPrefs());
    // Without a match, the player's own selection stays as it is.
    if (preferred.audio)
        player->setProperty(QStringLiteral("aid"), preferred.audio->id);
    if (preferred.subtitle)
        player->setProperty(QStringLiteral("sid"), preferred.subtitle->id);
}

} // namespace zelvo
