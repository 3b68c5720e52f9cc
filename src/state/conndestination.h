#pragma once

#include "state/mediaconnection.h"

namespace zelvo {

class MediaSourceStore;

// An upload destination over one saved WebDAV or FTP server. The uploads
// themselves come with the download manager.
class ConnDestination {
public:
    ConnDestination(MediaConnection connection, MediaSourceStore *store)
        : _connection(std::move(connection))
        , _store(store)
    {
    }

    const MediaConnection &connection() const { return _connection; }
    MediaSourceStore *store() const { return _store; }

private:
    MediaConnection _connection;
    MediaSourceStore *_store;
};

} // namespace zelvo
