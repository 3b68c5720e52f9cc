#pragma once

#include <QString>

namespace zelvo {

enum class MediaSourceType { dlna, webdav, smb, ftp };

// One saved home-network server, as far as the start-up hooks read it.
struct MediaConnection {
    QString id;
    QString name;
    MediaSourceType type = MediaSourceType::dlna;
};

} // namespace zelvo
