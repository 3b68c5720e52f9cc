#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <optional>

class QUrl;

namespace zelvo {

enum class MediaSourceType { dlna, webdav, smb, ftp };

// How a saved server is reached: on the home network, through its outside
// address, or inside when the home network reaches it and outside otherwise.
enum class MediaReach { inside, outside, both };

// The member name, as written in saved servers ("webdav").
QString wireName(MediaSourceType type);
QString wireName(MediaReach reach);
// "MediaSourceType.webdav", "MediaReach.both".
QString printedName(MediaSourceType type);
QString printedName(MediaReach reach);
int defaultPort(MediaSourceType type);

// The outside https address of a home WebDAV server.
struct RemoteEndpoint {
    QString url;
    std::optional<QString> username;
    QString secretRef; // empty: no outside password stored

    // None unless value is an object whose "url" is text with a secure URL.
    // ok (when given) turns false when the object is such an endpoint but
    // one of its fields has the wrong type: the whole server then does not
    // read.
    static std::optional<RemoteEndpoint> fromJson(const QCborValue &value, bool *ok = nullptr);
    // "url", then "username" when set and "secretRef" when not empty.
    QCborMap toJson() const;

    // The URL parsed, its scheme "https" and its host not empty.
    static bool isSecureUrl(const QUrl &url);
    static bool isSecureUrl(const QString &url);
    bool secure() const { return isSecureUrl(url); }
    RemoteEndpoint withSecret(QString ref) const;
    // As shown in lists: host, the port only when it is not the scheme's
    // usual one, then the path ("/" when empty); no scheme. A URL that does
    // not parse is shown as it is.
    QString display() const;

    bool operator==(const RemoteEndpoint &) const = default;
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

    // None when a field has the wrong type ("port": "80", "basePath": 5);
    // the text fields id, name, host and secretRef take any value as text.
    static std::optional<MediaConnection> fromJson(const QCborMap &json);
    // The saved form, keys in their fixed order, each only when it carries
    // something (no "secure": false, no empty "secretRef").
    QCborMap toJson() const;
    // Compact JSON text of toJson(), in the same key order.
    QByteArray toJsonText() const;

    // What copyWith replaces: a field that is not given keeps its value (so
    // none cannot be set this way); an empty secretRef is a value and
    // clears the password reference.
    struct Changes {
        std::optional<QString> name = std::nullopt;
        std::optional<QString> host = std::nullopt;
        std::optional<int> port = std::nullopt;
        std::optional<QString> basePath = std::nullopt;
        std::optional<QString> share = std::nullopt;
        std::optional<QString> username = std::nullopt;
        std::optional<bool> secure = std::nullopt;
        std::optional<QString> secretRef = std::nullopt;
    };
    MediaConnection copyWith(const Changes &changes) const;
    // The same server with another outside endpoint (or none) and reach;
    // never the outside view.
    MediaConnection withReach(MediaReach reach, std::optional<RemoteEndpoint> outside) const;
    // The WebDAV connection to the outside address, or none when there is
    // no endpoint or its URL is not a secure one.
    std::optional<MediaConnection> outsideView() const;
    // Whether the player can be handed the server's own URLs.
    bool streamsDirectly() const;
    bool hasPassword() const { return !secretRef.isEmpty(); }

    bool operator==(const MediaConnection &) const = default;
};

} // namespace zelvo
