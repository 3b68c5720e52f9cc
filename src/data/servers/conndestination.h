#pragma once

#include "data/servers/mediaconnection.h"

#include <QCoroTask>
#include <optional>

namespace zelvo {

class MediaSourceStore;

enum class UploadProtocol { webdav, ftp, smb };

// Where a finished download or recording is uploaded.
class UploadDestination {
public:
    virtual ~UploadDestination() = default;
    virtual UploadProtocol protocol() const = 0;
    virtual const MediaConnection &connection() const = 0;
    // The saved password, or none.
    virtual QCoro::Task<std::optional<QString>> loadSecret() const = 0;
};

// An upload destination over one saved WebDAV or FTP server (or a server's
// outside view), its password read from the store.
class ConnDestination : public UploadDestination {
public:
    ConnDestination(MediaConnection connection, MediaSourceStore *store)
        : _connection(std::move(connection))
        , _store(store)
    {
    }

    UploadProtocol protocol() const override
    {
        return _connection.type == MediaSourceType::ftp ? UploadProtocol::ftp : UploadProtocol::webdav;
    }
    const MediaConnection &connection() const override { return _connection; }
    MediaSourceStore *store() const { return _store; }
    QCoro::Task<std::optional<QString>> loadSecret() const override;

private:
    MediaConnection _connection;
    MediaSourceStore *_store;
};

} // namespace zelvo
