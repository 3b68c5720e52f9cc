// Opening and playing a file of the folder browser: the adult PIN, the
// resume question, the folder queue, the player's address (direct, through
// the relay, or a copy downloaded first) and the player's arguments.
#include "ui/homemedia/browser/serverbrowser.h"

#include "data/friendlyerror.h"
#include "features/adult/adultlock.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/playback.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/remoteaccess/outsideaccess.h"
#include "homenet/relay/authproxy.h"
#include "homenet/webdav/webdavclient.h"
#include "ui/homemedia/browser/fetchedcopies.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/homemedia/player/networkplayer.h"
#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

// A signed-in WebDAV file is relayed unless its sign-in would go in clear to
// a host outside the home network; the WebDAV client refuses to send it
// there too, so a download in its place could never start.
bool downloadRefused(const MediaConnection &connection)
{
    // A username makes the difference: a WebDAV server with one answers true, while one without,
    // or a source of another type, answers false and may be downloaded.
    return connection.type == MediaSourceType::webdav && !connection.username.value_or(QString()).isEmpty();
}

} // namespace

// A stored position stops the start here: the question goes out through resumeAsked and playback
// begins only when resumeAnswered comes back. With no stored position the file plays from 0 at
// once.
QCoro::Task<void> ServerBrowser::_play(MediaEntry entry)
{
    if (const std::optional<std::chrono::milliseconds> point = homeMediaResume().resumeAt(_key(entry))) {
        emit resumeAsked(entry.id, entry.name, double(point->count()));
        co_return;
    }
    co_await _playFrom(std::move(entry), std::chrono::milliseconds(0));
}

// The answer carries only an id, so the entry is looked up again; if the listing no longer has it,
// nothing plays. A negative startMs also means don't play, while 0 plays from the beginning.
void ServerBrowser::resumeAnswered(const QString &id, double startMs)
{
    const MediaEntry *entry = _entryById(id);
    if (!entry || startMs < 0)
        return;
    // The task isn't awaited: a QCoro task starts at the call and runs on by itself. Passing the
    // entry by value gives the coroutine its own copy.
    _playFrom(*entry, std::chrono::milliseconds(qint64(startMs)));
}

// Finds an address for the entry and hands it to _openPlayer. The order is the service's own
// address, then the refusal for a signed-in WebDAV file, then a downloaded copy. The browser may
// be destroyed during a wait, so self is checked after each co_await before a member is touched.
QCoro::Task<void> ServerBrowser::_playFrom(MediaEntry entry, std::chrono::milliseconds start)
{
    QPointer<ServerBrowser> self(this);
    // Locked adult recordings stay out of the queue.
    QList<MediaEntry> candidates;
    for (const MediaEntry &each : std::as_const(_entries)) {
        if (!AdultLock::instance().guardsRecordingFile(each.id, each.name))
            candidates.append(each);
    }
    // Built before the first wait, so the queue matches the listing the user tapped in even if
    // _entries changes while the address is resolved.
    std::optional<PlayQueue<QueuedFile>> queue =
        queueFor(candidates, entry, [this](const MediaEntry &e) { return _queued(e); });
    const auto l = L10n::active();
    Playback playback;
    try {
        auto resolving = MediaSourceService::instance().playbackFor(_endpoint(), entry, _password);
        playback = co_await std::move(resolving);
    } catch (...) {
        if (self)
            emit note(l->pick(QStringLiteral("Couldn't reach this server."), QStringLiteral("Bu sunucuya ulaşılamadı.")),
                      3000, QString(), true);
        co_return;
    }
    if (!self)
        co_return;
    QString url;
    if (playback.url) {
        url = *playback.url;
    } else if (downloadRefused(_endpoint())) {
        emit note(remoteCheckError(*l, WebdavCheck::insecure), 3000, QString(), true);
        co_return;
    } else {
        const Fetched fetched = co_await _downloadToTemp(entry);
        if (!self)
            co_return;
        // Without a file there are two cases: an error is shown, and no error means the user
        // cancelled, which ends quietly.
        if (!fetched.first) {
            if (fetched.second)
                emit note(l->pick(QStringLiteral("Couldn't download the file to play it: "),
                                  QStringLiteral("Dosya oynatmak için indirilemedi: "))
                              + friendlyError(fetched.second, *l),
                          3000, QString(), true);
            co_return;
        }
        url = *fetched.first;
    }
    _openPlayer(url, entry, std::move(queue), start);
}

void ServerBrowser::_openPlayer(QString url, MediaEntry entry, std::optional<PlayQueue<QueuedFile>> queue,
                                std::chrono::milliseconds start)
{
    // _fetchToTemp later passes this as the copy to spare when it must free space for the next
    // queued file.
    _lastOpened = url;
    // Each address is noted here, whichever way it was obtained; _resolveQueued adds those of
    // queued files to the same list, and closing the player releases them together.
    _relayed.append(url);
    auto *args = new NetworkPlayerArgs(this);
    args->url = url;
    args->title = entry.name;
    args->queue = std::move(queue);
    args->resumeKey = _key(entry);
    args->folder = _subtitleFolder();
    args->start = start;
    const QString id = entry.id;
    const QString name = entry.name;
    // A null file stands for the entry the player was opened with, hence the captured id and name.
    // The lock is asked at the moment of the call, so a file that was unlocked when the queue was
    // built can still need the PIN.
    args->asksPin = [id, name](const QueuedFile *file) {
        return file ? AdultLock::instance().guardsRecordingFile(file->id, file->title)
                    : AdultLock::instance().guardsRecordingFile(id, name);
    };
    // Back from the player: the watched marks and progress bars show what it stored.
    connect(args, &NetworkPlayerArgs::closed, this, [this, args] {
        for (const QString &handed : std::as_const(_relayed))
            AuthProxy::shared().release(handed);
        _relayed.clear();
        emit changed();
        args->deleteLater();
    });
    emit playerRequested(args);
}

// Describes the open folder for the subtitle search. The first crumb is the source's root, so it
// gives no folder id and no name. With crumbs Server, Films, 2020 the id and label are those of
// 2020 and the names are Films, 2020; with Server alone the id stays unset and the names stay
// empty.
SubtitleFolder ServerBrowser::_subtitleFolder() const
{
    SubtitleFolder folder;
    folder.connection = _endpoint();
    folder.password = _password;
    if (_crumbs.size() > 1)
        folder.folder = _crumbs.last().id;
    folder.label = _crumbs.isEmpty() ? _connection.name : _crumbs.last().label;
    for (qsizetype i = 1; i < _crumbs.size(); ++i)
        folder.names.append(_crumbs.at(i).label);
    folder.entries = _entries;
    return folder;
}

// Reduces the entries to a queue of videos around the current one, then turns each into a
// QueuedFile. Without a queue from folderQueue the answer is nullopt.
std::optional<PlayQueue<QueuedFile>> ServerBrowser::queueFor(const QList<MediaEntry> &entries,
                                                             const MediaEntry &current,
                                                             const std::function<QueuedFile(const MediaEntry &)> &queued)
{
    const std::function<bool(const MediaEntry &)> isVideo = [](const MediaEntry &e) { return e.isVideo(); };
    const std::optional<PlayQueue<MediaEntry>> kept = folderQueue(entries, current, isVideo);
    if (!kept)
        return std::nullopt;
    // The index can be taken over as it is, because the loop below converts the kept items one for
    // one and in the same order.
    PlayQueue<QueuedFile> queue{{}, kept->index};
    for (const MediaEntry &entry : kept->items)
        queue.items.append(queued(entry));
    return queue;
}

// Nothing is resolved here: the address is fetched only when the player calls resolve. Both
// callbacks hold a QPointer, so they do nothing once the browser is gone.
QueuedFile ServerBrowser::_queued(const MediaEntry &entry)
{
    QPointer<ServerBrowser> self(this);
    QueuedFile file;
    file.id = entry.id;
    file.title = entry.name;
    file.thumbnail = entry.artUrl;
    file.key = _key(entry);
    // In a coroutine lambda the captures live in the lambda object, not in the coroutine's frame.
    // They are therefore read only before the wait, and _resolveQueued gets its own copy of the
    // entry.
    file.resolve = [self, entry](QueuedFile::StillWanted cancelled) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        auto resolving = self->_resolveQueued(entry, std::move(cancelled));
        co_return co_await std::move(resolving);
    };
    file.opened = [self](const QString &url) {
        if (self)
            self->_queuedOpened(url);
    };
    return file;
}

// The queued counterpart of _playFrom. It shows no notes: failures leave as exceptions for whoever
// awaits it, and nullopt means there is no address to play.
QCoro::Task<std::optional<QString>> ServerBrowser::_resolveQueued(MediaEntry entry, QueuedFile::StillWanted cancelled)
{
    QPointer<ServerBrowser> self(this);
    auto resolving = MediaSourceService::instance().playbackFor(_endpoint(), entry, _password);
    const Playback playback = co_await std::move(resolving);
    if (playback.url) {
        // The address is returned even if the browser has gone; only the note for its later
        // release needs the browser.
        if (self)
            self->_relayed.append(*playback.url);
        co_return playback.url;
    }
    // The browser must be checked first, since _endpoint() reads its members. A DLNA entry without
    // an address is not downloaded.
    if (!self || _endpoint().type == MediaSourceType::dlna)
        co_return std::nullopt;
    if (downloadRefused(_endpoint()))
        throw WebdavException(QStringLiteral("insecure"));
    // The gone test of the player stops the copy; the copy playing now stays.
    auto fetching = _fetchToTemp(entry, [cancelled] { return cancelled && cancelled(); }, true);
    const Fetched fetched = co_await std::move(fetching);
    if (fetched.second)
        std::rethrow_exception(fetched.second);
    co_return fetched.first;
}

} // namespace zelvo
