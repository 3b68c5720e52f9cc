#pragma once

#include <QString>
#include <optional>

namespace zelvo {

enum class MediaSourceType { dlna, webdav, smb, ftp };

// How a saved server is reached: on the home network, through its outside
// address, or inside when the home network reaches it and outside otherwise.
enum class MediaReach { inside, outside, both };

// The outside https address of a home WebDAV server.
struct RemoteEndpoint {
    QString url;
    std::optional<QString> username;
    QString secretRef; // empty: no outside password stored
};

// One saved home-network server. Passwords are never part of the value:
// `secretRef` names the secure-storage key that holds it.
struct MediaConnection {
    QString id;
    QString name;
    MediaSourceType type = MediaSourceType::dlna;
    QString host;
    int port = 8200;
    std::optional<QString> basePath;
    std::optional<QString> share;
    std::optional<QString> username;
    std::optional<QString> domain;
    bool secure = false;
    QString secretRef;
    std::optional<QString> descUrl;
    std::optional<QString> udn;
    std::optional<RemoteEndpoint> outside;
    MediaReach reach = MediaReach::inside; // inside whenever outside is none
    bool viaOutside = false;               // only on the outside view; never stored
};

} // namespace zelvo
