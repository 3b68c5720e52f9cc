#include "data/servers/mediasourcestore.h"

#include "data/servers/conndestination.h"

namespace zelvo {

QCoro::Task<void> MediaSourceStore::load()
{
    _adopt({});
    co_return;
}

QCoro::Task<std::optional<QString>> MediaSourceStore::password(const MediaConnection &)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ConnDestination::loadSecret() const
{
    if (!_store)
        co_return std::nullopt;
    co_return co_await _store->password(_connection);
}

std::optional<MediaConnection> MediaSourceStore::byId(const QString &id) const
{
    for (const MediaConnection &server : _servers) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

void MediaSourceStore::_adopt(QList<MediaConnection> servers)
{
    _servers = std::move(servers);
    _loaded = true;
    emit changed();
}

} // namespace zelvo
