// The folder browser's entry menu: its choices by kind of entry, the
// watched marks (one by one, up to a file, or everything under folders) and
// the folder marks that look posters up.
#include "ui/homemedia/browser/serverbrowser.h"

#include "features/mediasources/fileactiontext.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "player/playqueue.h"
#include "player/videosunder.h"
#include "ui/homemedia/browser/fileactions.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

// One menu choice. The code is what _menuChoice compares, so a code changed here must be changed
// there too; the key is a separate name and may be empty.
QVariantMap tile(const QString &code, const QString &key, const QString &label, const char *icon,
                 bool danger = false)
{
    return {{QStringLiteral("code"), code},
            {QStringLiteral("key"), key},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), QLatin1String(icon)},
            {QStringLiteral("danger"), danger}};
}

QString markedText(bool watched)
{
    return watched ? L10n::active()->pick(QStringLiteral("Marked as watched"), QStringLiteral("İzlendi olarak işaretlendi"))
                   : L10n::active()->pick(QStringLiteral("Marked as unwatched"),
                                          QStringLiteral("İzlenmedi olarak işaretlendi"));
}

// The keys of the videos the entries stand for: a folder's videos down to
// three levels below it (at most 1,000), a video itself. Any listing that
// fails fails the whole collection, so nothing is marked.
QCoro::Task<std::optional<QStringList>> videoKeys(MediaConnection endpoint, std::optional<QString> password,
                                                  QList<MediaEntry> entries, QString savedId)
{
    QStringList keys;
    for (const MediaEntry &entry : std::as_const(entries)) {
        if (entry.isDir) {
            // The lister owns copies of the connection and password because the walk calls it
            // again for deeper folders, after this coroutine has been suspended.
            const auto list = [endpoint, password](QString path) {
                return MediaSourceService::instance().browse(endpoint, path, password);
            };
            auto walking = videosUnder<MediaEntry>(
                list, entry.id, [](const MediaEntry &e) { return e.id; }, [](const MediaEntry &e) { return e.isDir; },
                [](const MediaEntry &e) { return e.isVideo(); });
            const QList<MediaEntry> videos = co_await std::move(walking);
            for (const MediaEntry &video : videos)
                keys.append(TvMediaResume::keyFor(savedId, video.id));
        } else if (entry.isVideo()) {
            // A file that is not a video adds no key but doesn't fail the collection either, so a
            // mixed selection can be marked.
            keys.append(TvMediaResume::keyFor(savedId, entry.id));
        }
    }
    co_return keys;
}

// Lists one folder in the form the poster scan takes. It is a free function on copied values, so a
// scan can go on using it after the screen has closed.
QCoro::Task<QList<PosterEntry>> listForPosters(MediaConnection endpoint, std::optional<QString> password, QString path)
{
    std::optional<QString> folder;
    // An empty path is handed on as no path at all, not as an empty string.
    if (!path.isEmpty())
        folder = path;
    auto browsing = MediaSourceService::instance().browse(endpoint, folder, password);
    const QList<MediaEntry> listed = co_await std::move(browsing);
    QList<PosterEntry> out;
    out.reserve(listed.size());
    for (const MediaEntry &entry : listed)
        out.append(PosterEntry{entry.id, entry.name, entry.isDir, entry.isVideo()});
    co_return out;
}

} // namespace

// Builds the choices for one entry in the order shown. What is offered depends on its kind, on the
// marks stored for it and on whether files may be managed here.
QVariantMap ServerBrowser::menuOf(const QString &id) const
{
    const MediaEntry *found = _entryById(id);
    // The id may no longer be in the listing when the menu is asked for; the answer is then an
    // empty map.
    if (!found)
        return {};
    const MediaEntry &entry = *found;
    const L10nPtr l10n = L10n::active();
    const bool isVideo = !entry.isDir && entry.isVideo();
    const bool watched = isVideo && homeMediaResume().isWatched(_key(entry));
    const auto video = [](const MediaEntry &e) { return !e.isDir && e.isVideo(); };
    // The choice is offered only when the same search that _menuChoice runs later finds at least
    // one video.
    const bool upTo = isVideo && !videosUpTo<MediaEntry>(_entries, entry, video).isEmpty();
    QVariantList tiles;
    if (isVideo) {
        // Both directions share the code "watched": only label and icon differ, and the choice
        // itself flips the stored mark.
        tiles.append(watched ? tile(QStringLiteral("watched"), QString(),
                                    l10n->pick(QStringLiteral("Mark as unwatched"), QStringLiteral("İzlenmedi olarak işaretle")),
                                    "remove_done")
                             : tile(QStringLiteral("watched"), QString(),
                                    l10n->pick(QStringLiteral("Mark as watched"), QStringLiteral("İzlendi olarak işaretle")),
                                    "check_circle_outline"));
    }
    if (upTo) {
        tiles.append(tile(QStringLiteral("upTo"), QStringLiteral("markUpTo"),
                          l10n->pick(QStringLiteral("Mark watched up to here"),
                                     QStringLiteral("Buraya kadar izlendi olarak işaretle")),
                          "playlist_add_check"));
    }
    if (entry.isDir) {
        // A marked folder can be refreshed or unmarked, an unmarked one can only be marked, so the
        // refresh choice appears only where a kind is already stored.
        if (homeMediaPosters().markOf(_connection.id, entry.id)) {
            tiles.append(tile(QStringLiteral("refreshPosters"), QStringLiteral("refreshPosters"),
                              l10n->pick(QStringLiteral("Refresh posters"), QStringLiteral("Afişleri yenile")),
                              "image_search"));
            tiles.append(tile(QStringLiteral("unmarkPosters"), QStringLiteral("unmarkPosters"),
                              l10n->pick(QStringLiteral("Remove the movie/series mark"),
                                         QStringLiteral("Film/Dizi işaretini kaldır")),
                              "hide_image"));
        } else {
            tiles.append(tile(QStringLiteral("markMovie"), QStringLiteral("markMovie"),
                              l10n->pick(QStringLiteral("Movie folder (fetch posters)"),
                                         QStringLiteral("Film klasörü (afişleri getir)")),
                              "movie_filter"));
            tiles.append(tile(QStringLiteral("markSeries"), QStringLiteral("markSeries"),
                              l10n->pick(QStringLiteral("Series folder (fetch posters)"),
                                         QStringLiteral("Dizi klasörü (afişleri getir)")),
                              "video_library"));
        }
        tiles.append(tile(QStringLiteral("insideOn"), QStringLiteral("insideOn"),
                          l10n->pick(QStringLiteral("Mark everything inside as watched"),
                                     QStringLiteral("İçindekilerin tümünü izlendi olarak işaretle")),
                          "done_all"));
        tiles.append(tile(QStringLiteral("insideOff"), QStringLiteral("insideOff"),
                          l10n->pick(QStringLiteral("Mark everything inside as unwatched"),
                                     QStringLiteral("İçindekilerin tümünü izlenmedi olarak işaretle")),
                          "remove_done"));
    }
    tiles.append(tile(QStringLiteral("pick"), QStringLiteral("pickEntries"), l10n->pick(QStringLiteral("Select"), QStringLiteral("Seç")),
                      "checklist"));
    // Hiding these tiles is not the only guard: _menuChoice asks canManage again before it moves
    // or deletes.
    if (canManage()) {
        tiles.append(tile(QStringLiteral("move"), QStringLiteral("fileMove"), l10n->pick(QStringLiteral("Move"), QStringLiteral("Taşı")),
                          "drive_file_move"));
        tiles.append(tile(QStringLiteral("delete"), QStringLiteral("fileDelete"), l10n->pick(QStringLiteral("Delete"), QStringLiteral("Sil")),
                          "delete_outline", true));
    }
    return {{QStringLiteral("name"), entry.name}, {QStringLiteral("tiles"), tiles}};
}

// Passes a list of one, which selects the wording that names the entry; an unknown id gives an
// empty text.
QString ServerBrowser::deleteMessageOf(const QString &id) const
{
    const MediaEntry *entry = _entryById(id);
    return entry ? _deleteMessage({*entry}, L10n::active()->isTurkish()) : QString();
}

void ServerBrowser::menuChoice(const QString &id, const QString &code, QQuickItem *anchor)
{
    // The entry is copied into the coroutine, because this pointer leads into a listing that may
    // be replaced while the action waits. The task is not awaited: a QCoro task starts at once and
    // runs on by itself.
    if (const MediaEntry *entry = _entryById(id))
        _menuChoice(*entry, code, anchor);
}

// Carries out the choice whose code a tile from menuOf holds; an unknown code does nothing. Marks
// on videos are written at once, while the poster, folder, move and delete choices wait for their
// own coroutines.
QCoro::Task<void> ServerBrowser::_menuChoice(MediaEntry entry, QString code, QPointer<QQuickItem> anchor)
{
    TvMediaResume &resume = homeMediaResume();
    const QString key = _key(entry);
    if (code == QLatin1String("watched")) {
        // Reads the mark now instead of relying on the label, so the choice flips what is stored
        // at this moment.
        const bool watched = !resume.isWatched(key);
        resume.setWatched(key, watched);
        emit changed();
        emit note(markedText(watched), 3000, QString(), false);
    } else if (code == QLatin1String("upTo")) {
        const auto video = [](const MediaEntry &e) { return !e.isDir && e.isVideo(); };
        QStringList keys;
        for (const MediaEntry &e : videosUpTo<MediaEntry>(_entries, entry, video))
            keys.append(_key(e));
        // This choice only sets marks: videos already watched stay watched, and all keys go to the
        // store in one call.
        resume.setWatchedMany(keys, true);
        emit changed();
        emit note(markedText(true), 3000, QString(), false);
    } else if (code == QLatin1String("markMovie") || code == QLatin1String("markSeries")) {
        auto marking = _markPosters(entry, code == QLatin1String("markMovie") ? PosterKind::movie : PosterKind::series);
        co_await std::move(marking);
    } else if (code == QLatin1String("refreshPosters")) {
        // If the mark has gone since the menu was built, the kind is empty and _markPosters ends
        // without a scan.
        auto marking = _markPosters(entry, homeMediaPosters().markOf(_connection.id, entry.id), true);
        co_await std::move(marking);
    } else if (code == QLatin1String("unmarkPosters")) {
        // An empty kind removes the mark.
        auto marking = _markPosters(entry, std::nullopt);
        co_await std::move(marking);
    } else if (code == QLatin1String("insideOn") || code == QLatin1String("insideOff")) {
        // Uses the path of the group action with a single entry, so success also ends a selection.
        auto marking = _markEntries({entry}, code == QLatin1String("insideOn"), anchor);
        co_await std::move(marking);
    } else if (code == QLatin1String("pick")) {
        pickOnly(entry.id);
    } else if (code == QLatin1String("move") && canManage()) {
        auto moving = _move({entry}, anchor);
        co_await std::move(moving);
    } else if (code == QLatin1String("delete") && canManage()) {
        auto deleting = _delete({entry}, anchor);
        co_await std::move(deleting);
    }
}

void ServerBrowser::markPicked(bool watched, QQuickItem *anchor)
{
    const QList<MediaEntry> picked = _pickedEntries();
    // An empty selection stops here, before a progress dialog could open for nothing. Otherwise
    // the task is started and left to run by itself.
    if (!picked.isEmpty())
        _markEntries(picked, watched, anchor);
}

// Works in two steps: the task only gathers the video keys from the server, and the marks are
// written after it has succeeded. With folders of 12 and 8 videos, 20 keys are set together; if
// the second folder can't be listed, none are.
QCoro::Task<void> ServerBrowser::_markEntries(QList<MediaEntry> entries, bool watched, QPointer<QQuickItem> anchor)
{
    // Guards the members used after the wait, since the screen may be closed while folders are
    // being listed.
    QPointer<ServerBrowser> self(this);
    const MediaConnection endpoint = _endpoint();
    const std::optional<QString> password = _password;
    const QString savedId = _connection.id;
    // Captures values only, so gathering the keys doesn't depend on the screen.
    std::function<QCoro::Task<std::optional<QStringList>>()> task = [endpoint, password, entries, savedId] {
        return videoKeys(endpoint, password, entries, savedId);
    };
    const L10nPtr l10n = L10n::active();
    auto running = runFileAction<QStringList>(anchor, l10n->pick(QStringLiteral("Marking…"), QStringLiteral("İşaretleniyor…")),
                                              task);
    const FileActionResult<QStringList> result = co_await std::move(running);
    if (!self)
        co_return;
    // A missing list counts as a failure even without an error. Marks and selection then stay as
    // they were, so the user can try again.
    if (result.second || !result.first) {
        emit note(fileActionErrorText(result.second, *l10n), 3000, QString(), true);
        co_return;
    }
    // An empty list is still a success: a folder without videos changes no mark but gets the same
    // message.
    homeMediaResume().setWatchedMany(*result.first, watched);
    _picked.reset();
    emit changed();
    emit note(markedText(watched), 3000, QString(), false);
}

// Turns the outcome of a scan into one sentence. Trouble is mentioned only when nothing was
// stored: 3 posters stored along with some failed lookups still read "3 posters found".
QString ServerBrowser::_postersFoundText(const PosterScanResult &scan, const AppLocalizations &l10n)
{
    const int found = scan.stored;
    if (found < 1 && scan.trouble) {
        switch (*scan.trouble) {
        case PosterTrouble::noKey:
            return l10n.pick(QStringLiteral("No posters: no OpenSubtitles API key is set. Enter one in Subtitle "
                                            "services."),
                             QStringLiteral("Afiş yok: OpenSubtitles API anahtarı girilmemiş. Altyazı servislerinden "
                                            "bir anahtar girin."));
        case PosterTrouble::unreachable:
            return l10n.pick(QStringLiteral("No posters: couldn't reach OpenSubtitles. Check the internet connection "
                                            "and try again."),
                             QStringLiteral("Afiş yok: OpenSubtitles'a ulaşılamadı. İnternet bağlantısını kontrol edip "
                                            "yeniden deneyin."));
        case PosterTrouble::failed:
            return l10n.pick(QStringLiteral("No posters: OpenSubtitles didn't answer the lookups. Try again later."),
                             QStringLiteral("Afiş yok: OpenSubtitles aramalara yanıt vermedi. Daha sonra yeniden "
                                            "deneyin."));
        }
    }
    // Reached with nothing stored and no trouble reported, so the lookups worked and the names are
    // the likely cause; the text therefore says what they need.
    if (found < 1) {
        return l10n.pick(QStringLiteral("No posters found. Folder and file names need the film's or series' title (and year)."),
                         QStringLiteral("Afiş bulunamadı. Klasör ve dosya adlarında filmin ya da dizinin adı (ve yılı) olmalı."));
    }
    // The singular has its own text because the English noun changes with the number.
    if (found == 1)
        return l10n.pick(QStringLiteral("1 poster found"), QStringLiteral("1 afiş bulundu"));
    return l10n.pick(QStringLiteral("%1 posters found"), QStringLiteral("%1 afiş bulundu")).arg(found);
}

QCoro::Task<QList<PosterEntry>> ServerBrowser::_posterList(QString path)
{
    return listForPosters(_endpoint(), _password, std::move(path));
}

// Stores or clears the folder's mark, then looks posters up for a stored one. An empty kind means
// clear, and again asks for titles that were not found earlier to be looked up once more.
QCoro::Task<void> ServerBrowser::_markPosters(MediaEntry entry, std::optional<PosterKind> kind, bool again)
{
    QPointer<ServerBrowser> self(this);
    MediaPosters &posters = homeMediaPosters();
    const QString savedId = _connection.id;
    // The mark is stored before the scan and isn't taken back afterwards, so the folder stays
    // marked even when no poster is found.
    posters.setMark(savedId, entry.id, kind);
    // Clearing needs no scan and shows no message. Past this point the kind has a value, which the
    // dereference in the scan call relies on.
    if (!kind)
        co_return;
    const L10nPtr l10n = L10n::active();
    if (self)
        emit note(l10n->pick(QStringLiteral("Fetching posters…"), QStringLiteral("Afişler getiriliyor…")), 3000, QString(), false);
    // The scan outlives the screen: its lister holds the endpoint, not the screen.
    const MediaConnection endpoint = _endpoint();
    const std::optional<QString> password = _password;
    MediaPosters::Lister lister = [endpoint, password](QString path) {
        return listForPosters(endpoint, password, std::move(path));
    };
    PosterScanOptions options;
    // The refresh choice passes true here, which is how it differs from marking the folder with
    // the same kind again.
    options.retryMisses = again;
    auto scanning = posters.scanFolder(savedId, entry.id, entry.name, *kind, lister, options);
    const PosterScanResult scanned = co_await std::move(scanning);
    // With the screen gone only the closing message is dropped; the scan has already run to its
    // end.
    if (!self)
        co_return;
    emit note(_postersFoundText(scanned, *l10n), 3000, QString(), false);
}

} // namespace zelvo
