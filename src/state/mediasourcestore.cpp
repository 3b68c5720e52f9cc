#include "state/mediasourcestore.h"

namespace zelvo {

QCoro::Task<void> MediaSourceStore::load()
{
    _adopt({});
    co_return;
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
