/*
 * Finds a video's entry in a folder listing and prepares a subtitle picker's starting place. The
 * constructor only stores its arguments, so initState has to follow it: that call sets the
 * connection, password and trail first and then calls _load.
 */
#include "ui/homemedia/subtitlepicker.h"

#include "features/mediasources/mediasourceservice.h"

namespace zelvo {

std::optional<MediaEntry> SubtitleFolder::videoIn(const QList<MediaEntry> &entries, const QString &title,
                                                  const QString &url)
{
    // The address gets a full pass before titles are tried, so an exact address late in the list
    // beats an earlier entry that only shares the name. Folders are skipped in both passes.
    for (const MediaEntry &entry : entries) {
        if (!entry.isDir && entry.url && *entry.url == url)
            return entry;
    }
    for (const MediaEntry &entry : entries) {
        if (!entry.isDir && entry.name == title)
            return entry;
    }
    return std::nullopt;
}

NetworkSubtitlePicker::NetworkSubtitlePicker(std::optional<SubtitleFolder> start, QString title, Source fromOnline,
                                             Source fromDevice, QObject *parent)
    : QObject(parent)
    , _start(std::move(start))
    , _title(std::move(title))
    , _fromOnline(std::move(fromOnline))
    , _fromDevice(std::move(fromDevice))
    , _service(&MediaSourceService::instance())
{
}

void NetworkSubtitlePicker::initState()
{
    // Without a start place the connection stays unset and the trail empty. The server's crumb
    // carries no id; only the folder's does.
    if (_start) {
        _connection = _start->connection;
        _password = _start->password;
        _crumbs.append(Crumb{std::nullopt, _start->connection.name});
        if (_start->folder)
            _crumbs.append(Crumb{*_start->folder, _start->label});
    }
    _load();
}

QCoro::Task<void> NetworkSubtitlePicker::_load()
{
    // The page's own loading (servers, folders, captions) is not built
    // yet: the picker shows its place without entries.
    _loading = false;
    co_return;
}

} // namespace zelvo
