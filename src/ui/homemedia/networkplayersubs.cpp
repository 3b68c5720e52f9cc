// The network player's subtitles: the files beside the video, matched to
// it and shown once the player is there.
#include "ui/homemedia/networkplayer.h"

#include "features/mediasources/mediasourceservice.h"
#include "player/mpvplayer.h"
#include "player/subtitlematch.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QCoroTimer>

namespace zelvo {

namespace {

// The required subtitle languages, then the interface's language.
QStringList wantedLanguages()
{
    // Without settings the list holds only the interface's language, so it is never empty.
    QStringList wanted = AppState::instance().hasSettings() ? AppState::instance().langPrefs().subsRequired
                                                           : QStringList();
    const QString own = L10n::active()->localeName();
    if (!wanted.contains(own))
        wanted.append(own);
    return wanted;
}

} // namespace

QCoro::Task<> NetworkPlayerScreen::_autoSubtitle()
{
    if (!_args || !_args->folder)
        co_return;
    QPointer<NetworkPlayerScreen> self(this);
    // Kept as a copy to compare with after each wait: _playNext() replaces _title, and a
    // difference means these subtitles belong to a file that is no longer the current one.
    const QString title = _title;
    const SubtitleFolder folder = *_args->folder;
    QStringList names;
    for (const MediaEntry &entry : folder.entries) {
        if (!entry.isDir)
            names.append(entry.name);
    }
    // Matching sees only the names; the loop below finds each name's entry again, because the read
    // needs the whole entry.
    const QStringList picked = subtitlesFor(title, names, wantedLanguages());
    QList<ExternalSubtitle> found;
    for (const QString &name : picked) {
        const auto entry = std::find_if(folder.entries.begin(), folder.entries.end(),
                                        [&name](const MediaEntry &e) { return !e.isDir && e.name == name; });
        if (entry == folder.entries.end())
            continue;
        try {
            auto reading = MediaSourceService::instance().fetchBytes(folder.connection, *entry,
                                                                     SubtitleSession::kMaxFileBytes, folder.password);
            const QByteArray bytes = co_await std::move(reading);
            if (!self || _closing || _title != title)
                co_return;
            found.append(ExternalSubtitle{name, bytes});
        } catch (...) {
            // An unreadable file is passed over.
            if (!self || _closing || _title != title)
                co_return;
        }
    }
    if (found.isEmpty())
        co_return;
    // The player that plays the title, once it reported its length.
    for (int waited = 0; waited < 30000; waited += 200) {
        // Looks every 200 ms for up to 30 seconds, which makes 150 rounds. The active player is
        // fetched anew each time because it can change or be missing. When the time runs out, the
        // code goes on with whatever player is active then.
        MpvPlayer *player = _activePlayer();
        if (player && player->duration().value_or(0) > 0)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        if (!self || _closing || _title != title)
            co_return;
    }
    // Held weakly, since the player may be destroyed during the waits below.
    QPointer<MpvPlayer> player = _activePlayer();
    if (!player)
        co_return;
    // Starts at 1 because the first match is the one to show, and it is put to use last. With
    // three matches, 1 and 2 are added as further tracks and then 0 is used.
    for (qsizetype i = 1; i < found.size(); ++i) {
        auto adding = _subtitles->addTrack(player, found.at(i));
        co_await std::move(adding);
        // A change of the active player also ends the work, as the tracks were added to the old
        // one.
        if (!self || _closing || _title != title || player != _activePlayer())
            co_return;
    }
    _extraSubtitles = found.mid(1);
    auto using_ = _subtitles->useExternal(player, found.first());
    const bool shown = co_await std::move(using_);
    if (!self || _closing || _title != title || !shown)
        co_return;
    _toast(QStringLiteral("Subtitle found: ") + found.first().name,
           QStringLiteral("Altyazı bulundu: ") + found.first().name);
}

} // namespace zelvo
