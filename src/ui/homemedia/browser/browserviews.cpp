// What a tap on an entry of the folder browser opens (folders and
// pictures), the automatic poster look-up after a listing, and the pruning
// of fetched copies when the player moves on in the folder queue.
#include "ui/homemedia/browser/serverbrowser.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/homemedia/browser/fetchedcopies.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/player/controls/pictureviewer.h"

namespace zelvo {

namespace {

// A free function with its parameters by value, so the browser pointer and the entry stay in the
// coroutine's frame while the bytes are read. A browser already gone gives nullopt, and kMaxBytes
// limits the read.
QCoro::Task<std::optional<QByteArray>> readViewerPicture(QPointer<ServerBrowser> browser, MediaEntry entry)
{
    if (!browser)
        co_return std::nullopt;
    auto reading = browser->_readBytes(entry, PictureViewer::kMaxBytes);
    co_return co_await std::move(reading);
}

// An entry that counts as both image and video is treated as a video and goes to the player.
bool isPicture(const MediaEntry &entry)
{
    return !entry.isDir && entry.isImage() && !entry.isVideo();
}

} // namespace

bool ServerBrowser::guardsEntry(const QString &id) const
{
    const MediaEntry *entry = _entryById(id);
    return entry && AdultLock::instance().guardsRecordingFile(entry->id, entry->name, entry->isDir);
}

void ServerBrowser::openEntry(const QString &id)
{
    const MediaEntry *found = _entryById(id);
    if (!found)
        return;
    // Copied because the calls below can replace the listing that the pointer came from.
    const MediaEntry entry = *found;
    if (entry.isDir)
        enter(entry.id);
    else if (isPicture(entry))
        _openImage(entry);
    else
        _play(entry);
}

// Opens the viewer on all the pictures of the folder, not just the tapped one, so the user can
// page through them.
void ServerBrowser::_openImage(const MediaEntry &entry)
{
    QList<ViewerImage> images;
    int start = 0;
    const QPointer<ServerBrowser> self(this);
    for (const MediaEntry &picture : std::as_const(_entries)) {
        if (!isPicture(picture))
            continue;
        // The size before appending is the picture's index. With a.jpg, clip.mp4 and b.jpg,
        // tapping b.jpg gives 1, because the video was skipped.
        if (picture.id == entry.id)
            start = int(images.size());
        ViewerImage image;
        image.name = picture.name;
        // The prefix matches http and https alike. Other pictures get a loader that reads their
        // bytes through the browser when called.
        if (picture.url && picture.url->startsWith(QLatin1String("http")))
            image.url = *picture.url;
        else
            image.load = [self, picture] { return readViewerPicture(self, picture); };
        images.append(image);
    }
    if (images.isEmpty())
        return;
    if (_viewer)
        _viewer->deleteLater();
    _viewer = new PictureViewer(this);
    _viewer->setImages(std::move(images), start);
    emit pictureViewerOpened(_viewer, start);
}

// Gives one id per crumb; a crumb without an id becomes an empty string, so positions still match
// _crumbs.
QStringList ServerBrowser::_pathIds() const
{
    QStringList out;
    for (const Crumb &crumb : _crumbs)
        out.append(crumb.id.value_or(QString()));
    return out;
}

// Runs only with the automatic posters setting on; hasSettings is tested first because settings()
// is read right after it. The path needs at least one crumb, as the last one names the folder.
QCoro::Task<void> ServerBrowser::_fillPosters()
{
    if (!AppState::instance().hasSettings() || !AppState::instance().settings().homeMediaPostersAuto())
        co_return;
    MediaPosters &posters = homeMediaPosters();
    QList<PosterEntry> listed;
    listed.reserve(_entries.size());
    for (const MediaEntry &entry : std::as_const(_entries))
        listed.append(PosterEntry{entry.id, entry.name, entry.isDir, entry.isVideo()});
    auto filling = posters.fillFolder(_connection.id, listed, _crumbs.last().label, _pathIds());
    co_await std::move(filling);
}

// Called when the player opens a queued file. If url is a local copy, its folder stays and the
// others go; a network address lies in no copy folder, so all the copies are deleted.
void ServerBrowser::_queuedOpened(const QString &url)
{
    _lastOpened = url;
    FetchedCopies::pruneFetched(FetchedCopies::root(), url);
}

} // namespace zelvo
