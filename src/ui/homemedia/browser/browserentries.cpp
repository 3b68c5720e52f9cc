/*
 * Presents the browser's listing as a flat list model without copying the entries: the only thing
 * stored per row is its kind, filled in when first needed. A value is read from the entry at that
 * row and joined with the resume, selection and poster data. The row count comes from the stored
 * kinds, so reset has to follow each replacement of the listing, or rows and entries would no
 * longer match. A mere change of marks goes through refreshMarks, which keeps the rows in place.
 */
#include "ui/homemedia/browser/browserentries.h"

#include "data/formatting.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/posters/mediaposters.h"
#include "homenet/dlna/dlnaclient.h"
#include "ui/homemedia/browser/serverbrowser.h"
#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

QString kindName(BrowserEntries::Kind kind)
{
    switch (kind) {
    case BrowserEntries::Kind::folder:
        return QStringLiteral("folder");
    case BrowserEntries::Kind::video:
        return QStringLiteral("video");
    case BrowserEntries::Kind::picture:
        return QStringLiteral("picture");
    case BrowserEntries::Kind::audio:
        return QStringLiteral("audio");
    default:
        return QStringLiteral("file");
    }
}

// The order matters: a folder is settled before its name or type is looked at, and media counts as
// audio only once video and picture are ruled out.
BrowserEntries::Kind kindOf(const MediaEntry &entry)
{
    if (entry.isDir)
        return BrowserEntries::Kind::folder;
    if (entry.isVideo())
        return BrowserEntries::Kind::video;
    if (entry.isImage())
        return BrowserEntries::Kind::picture;
    if (entry.isMedia())
        return BrowserEntries::Kind::audio;
    return BrowserEntries::Kind::file;
}

// The server's own artwork, when it names it by a web address.
QString artOf(const MediaEntry &entry)
{
    return entry.artUrl && DlnaClient::isWebLink(*entry.artUrl) ? *entry.artUrl : QString();
}

} // namespace

// The browser is held by reference and must outlive the model.
BrowserEntries::BrowserEntries(const ServerBrowser &browser, QObject *parent)
    : QAbstractListModel(parent)
    , _browser(browser)
{
}

void BrowserEntries::reset()
{
    beginResetModel();
    // The row count changes between the begin and end calls, as views require of a reset.
    _kinds.assign(size_t(_browser.listing().size()), Kind::unknown);
    endResetModel();
}

// Names just the roles that can change while the listing stays the same; id, name, kind and the
// server's artwork are fixed with the entry.
void BrowserEntries::refreshMarks()
{
    // An empty list has no first or last row to name in the signal.
    if (_kinds.empty())
        return;
    // Only the rows a view holds read their values again.
    emit dataChanged(index(0), index(int(_kinds.size()) - 1),
                     {metaRole, durationRole, watchedRole, progressRole, pickedRole, posterRole, cacheKeyRole,
                      previewUrlRole, loadsRole});
}

BrowserEntries::Kind BrowserEntries::kindAt(int row) const
{
    // Fills the cache from a const method, which is why the vector is mutable. The row is not
    // checked here, so callers must pass one below rowCount.
    Kind &kind = _kinds[size_t(row)];
    if (kind == Kind::unknown)
        kind = kindOf(_browser.listing().at(row));
    return kind;
}

int BrowserEntries::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(_kinds.size());
}

QVariant BrowserEntries::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_kinds.size()))
        return {};
    const MediaEntry &entry = _browser.listing().at(index.row());
    const Kind kind = kindAt(index.row());
    const QString connectionId = _browser.connection().id;
    switch (role) {
    case entryIdRole:
        return entry.id;
    case nameRole:
        return entry.name;
    case isDirRole:
        return entry.isDir;
    case kindRole:
        return kindName(kind);
    case metaRole:
        return entry.isDir ? QString() : _browser._meta(entry);
    case durationRole:
        return entry.duration && !entry.isDir ? formatRuntime(*L10n::active(), *entry.duration) : QString();
    case watchedRole:
        return !entry.isDir && TvMediaResume::instance().isWatched(_browser._key(entry));
    case progressRole: {
        const std::optional<double> progress =
            kind == Kind::video ? TvMediaResume::instance().progressOf(_browser._key(entry)) : std::nullopt;
        // -1 keeps "no progress" apart from a real 0.
        return progress.value_or(-1.0);
    }
    case pickedRole:
        return _browser.isPicked(entry.id);
    case thumbnailRole:
        return artOf(entry);
    // The four roles left all depend on the poster, so it is looked up only for them.
    default:
        break;
    }
    // The preview: a poster, else the server's artwork, else what the
    // thumbnail service makes (pictures always, videos only inside or in
    // the file view).
    const std::optional<MediaPoster> poster = MediaPosters::instance().posterOf(connectionId, entry.id);
    if (role == posterRole)
        return poster ? poster->imageUrl : QString();
    // The prefix and the address form the key, so a different poster gets a different cache entry
    // and never meets the entry's own preview key.
    if (role == cacheKeyRole)
        return poster ? QStringLiteral("poster:") + poster->imageUrl : ServerBrowser::previewKey(connectionId, entry.id);
    if (role == previewUrlRole) {
        if (poster)
            return poster->imageUrl;
        const QString art = artOf(entry);
        // A picture without artwork serves as its own preview, provided that its address is a web
        // link.
        if (art.isEmpty() && kind == Kind::picture && entry.url && DlnaClient::isWebLink(*entry.url))
            return *entry.url;
        return art;
    }
    if (role == loadsRole) {
        // A poster replaces the thumbnail, so none has to be made.
        if (poster)
            return false;
        return kind == Kind::picture || (kind == Kind::video && (!_browser.outside() || _browser.filesView()));
    }
    return {};
}

QHash<int, QByteArray> BrowserEntries::roleNames() const
{
    return {{entryIdRole, "entryId"},     {nameRole, "name"},         {isDirRole, "isDir"},
            {kindRole, "kind"},           {metaRole, "meta"},         {durationRole, "duration"},
            {watchedRole, "watched"},     {progressRole, "progress"}, {pickedRole, "picked"},
            {thumbnailRole, "thumbnail"}, {posterRole, "poster"},     {cacheKeyRole, "cacheKey"},
            {previewUrlRole, "previewUrl"}, {loadsRole, "loads"}};
}

} // namespace zelvo
