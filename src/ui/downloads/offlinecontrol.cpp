/*
 * Caches the download record of one title and turns it into the state name, text, icon and ring
 * value that a button shows. Setting either input, or a signal from the download service or the
 * application state, runs _refresh, which looks the record up again and then emits changed; the
 * getters read that cached copy. A new download starts from the catalogue title, while pause,
 * resume and cancel act on the id of the cached record.
 */
#include "ui/downloads/offlinecontrol.h"

#include "features/downloads/downloadservice.h"
#include "features/downloads/offlinetext.h"
#include "state/appstate.h"
#include "ui/downloads/offlinel10n.h"
#include "ui/downloads/offlinerequest.h"
#include "ui/player/screen/playerpage.h"

namespace zelvo {

OfflineControl::OfflineControl(QObject *parent) : QObject(parent)
{
    connect(&DownloadService::instance(), &DownloadService::changed, this, &OfflineControl::_refresh);
    connect(&AppState::instance(), &AppState::changed, this, &OfflineControl::_refresh);
    connect(&AppState::instance(), &AppState::catalogChanged, this, &OfflineControl::_refresh);
}

void OfflineControl::setItemKey(const QString &key)
{
    // Setting the same key again stays silent, so a binding that yields an unchanged value costs
    // no lookup.
    if (key == _itemKey)
        return;
    _itemKey = key;
    Q_EMIT inputsChanged();
    _refresh();
}

void OfflineControl::setEpisode(const QVariant &episode)
{
    _episodeMap = episode;
    // An invalid or null value drops the episode, and key() falls back to the item key.
    _episode = episode.isValid() && !episode.isNull() ? PlayerPage::episodeOf(episode) : std::nullopt;
    Q_EMIT inputsChanged();
    _refresh();
}

QString OfflineControl::key() const
{
    return _episode ? QStringLiteral("ep:") + _episode->id : _itemKey;
}

void OfflineControl::_refresh()
{
    const AppState &app = AppState::instance();
    const DownloadService &downloads = DownloadService::instance();
    _item.reset();
    // The item key must be set even for an episode: with an episode but no item key the lookup is
    // skipped and the state stays "none".
    if (app.profile() && !_itemKey.isEmpty())
        _item = downloads.itemFor(app.profile()->id(), key());
    // A download without a place in the queue gets position 1, as does a missing one, so the label
    // has a usable number.
    _position = _item ? downloads.queuePosition(*_item).value_or(1) : 1;
    Q_EMIT changed();
}

QString OfflineControl::state() const
{
    return _item ? offlineStatusName(_item->st) : QStringLiteral("none");
}

QString OfflineControl::label() const
{
    // The text depends on the current time, so it is only as fresh as the last changed signal that
    // made the view read it.
    return offlineButtonLabel(*offlineL10n(), _item, _position, DownloadService::instance().nowMs());
}

QString OfflineControl::icon() const
{
    if (!_item)
        return QStringLiteral("download_for_offline");
    switch (_item->st) {
    case OfflineStatus::queued:
        return QStringLiteral("hourglass_empty");
    case OfflineStatus::running:
        return QStringLiteral("downloading");
    case OfflineStatus::uploading:
        return QStringLiteral("cloud_upload");
    case OfflineStatus::paused:
        return QStringLiteral("pause_circle_outline");
    case OfflineStatus::done:
    case OfflineStatus::failed:
        break;
    }
    return QStringLiteral("download_done");
}

double OfflineControl::ring() const
{
    if (!_item)
        return -1;
    switch (_item->st) {
    case OfflineStatus::running:
    case OfflineStatus::paused:
        return _item->p;
    // An upload share of 0 becomes -1, so no ring is drawn where a plain 0 would mean a spinning
    // one; 0.4 is passed on as it is.
    case OfflineStatus::uploading:
        return _item->up > 0 ? _item->up : -1;
    default:
        return -1;
    }
}

ItemPtr OfflineControl::_catalogItem() const
{
    const CatalogPtr catalog = AppState::instance().catalog();
    // The lookup uses the item key for episodes too, because the catalogue item wanted here is the
    // series itself.
    return catalog && !_itemKey.isEmpty() ? catalog->item(_itemKey) : nullptr;
}

bool OfflineControl::canStart() const
{
    return AppState::instance().profile().has_value() && _catalogItem() != nullptr;
}

bool OfflineControl::asksDestination()
{
    const DownloadService &downloads = DownloadService::instance();
    return !downloads.destinations().isEmpty() || !downloads.otherServers().isEmpty();
}

QString OfflineControl::defaultDest()
{
    return DownloadService::instance().defaultDest();
}

QString OfflineControl::defaultDestFolder()
{
    return DownloadService::instance().defaultDestFolder();
}

QVariantMap OfflineControl::enqueue(const QVariant &choice)
{
    const AppState &app = AppState::instance();
    const ItemPtr item = _catalogItem();
    // A title found here also proves that the catalogue exists, which the dereference of
    // app.catalog() below relies on. Otherwise the answer is an empty map, without "ok" or
    // "message".
    if (!app.profile() || !item)
        return {};
    const L10nPtr l = offlineL10n();
    DownloadRequest request = offlineRequest(*l, *app.catalog(), *item, _episode, app.profile()->id());
    // An undefined choice converts to an empty map, so serverId is empty and the request keeps the
    // destination it was built with.
    const QVariantMap chosen = choice.toMap();
    const QString serverId = chosen.value(QStringLiteral("serverId")).toString();
    std::optional<QString> serverName;
    if (!serverId.isEmpty()) {
        request.destId = serverId;
        request.destFolder = chosen.value(QStringLiteral("folder")).toString();
        serverName = chosen.value(QStringLiteral("serverName")).toString();
        request.destName = serverName;
    }
    const bool queued = DownloadService::instance().enqueue(request);
    const std::optional<AccountInfo> &info = app.accountInfo();
    return {{QStringLiteral("ok"), queued},
            {QStringLiteral("message"),
             offlineQueuedToast(*l, queued, serverName, offlineRetentionDays(),
                                info ? info->maxConnections() : std::nullopt)}};
}

void OfflineControl::pause()
{
    // The id comes from the last refresh; with no record the press does nothing.
    if (_item)
        DownloadService::instance().pause(_item->id);
}

void OfflineControl::resume()
{
    if (_item)
        DownloadService::instance().resume(_item->id);
}

void OfflineControl::cancel()
{
    if (_item)
        DownloadService::instance().remove(_item->id);
}

} // namespace zelvo
