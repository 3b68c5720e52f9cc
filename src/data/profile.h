#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace zelvo {

enum class ProfileKind { xtream, m3u };

// One IPTV account as the user saved it. Immutable: copyWith gives another.
class Profile {
public:
    Profile() = default;
    Profile(QString id, QString name, QString url, QString username = {}, QString password = {},
            ProfileKind kind = ProfileKind::xtream, std::optional<QString> epg = {},
            std::optional<QString> ua = {});

    // Names the account's user-data file and cache folder.
    const QString &id() const { return _id; }
    // Whether an id may name files and folders: 1 to 64 ASCII letters,
    // digits, "_" and "-". Anything else could reach outside the support
    // folder ("../x") or name another account's files.
    static bool isSafeId(const QString &id);
    const QString &name() const { return _name; }
    // Xtream: the server address as typed; M3U: the playlist link.
    const QString &url() const { return _url; }
    const QString &username() const { return _username; }
    const QString &password() const { return _password; }
    ProfileKind kind() const { return _kind; }
    // Address of an XMLTV guide for the account.
    const std::optional<QString> &epg() const { return _epg; }
    // The account's own HTTP user agent.
    const std::optional<QString> &ua() const { return _ua; }

    // The server address of an Xtream-style account, derived from url():
    // trimmed, "http://" put in front unless it has an http or https scheme
    // (which is lower-cased), a pasted "/player_api.php" or "/get.php" tail
    // and every trailing "/" removed.
    QString base() const;

    // The link of an M3U account as it is fetched, shown and compared:
    // url() trimmed; a leading scheme ("name://") is lower-cased and the
    // rest kept, and a link without one gets "http://" in front.
    QString playlistUrl() const;

    // The same account under another display name; nothing else can change.
    Profile copyWith(std::optional<QString> name = {}) const;

    QJsonObject toJson() const;
    // None when the value is not an object or a field has the wrong type.
    static std::optional<Profile> fromJson(const QJsonValue &json);

    bool operator==(const Profile &) const = default;

private:
    QString _id;
    QString _name;
    QString _url;
    QString _username;
    QString _password;
    ProfileKind _kind = ProfileKind::xtream;
    std::optional<QString> _epg;
    std::optional<QString> _ua;
};

} // namespace zelvo
