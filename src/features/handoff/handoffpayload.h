#pragma once

#include "data/profile.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace zelvo {

// One IPTV account as it travels. Playlist accounts carry no login.
struct HandoffAccount {
    ProfileKind kind = ProfileKind::xtream;
    QString name;
    QString url;
    QString username;
    QString password;
    std::optional<QString> epg; // playlist accounts only
    std::optional<QString> ua;  // playlist accounts only

    static HandoffAccount fromProfile(const Profile &profile);
    // None for anything refused: texts over their limits count as absent,
    // and an account needs a url (and a server account a user name and a
    // password, which may be empty).
    static std::optional<HandoffAccount> fromJson(const QCborValue &value);
    QCborMap toJson() const;
    bool operator==(const HandoffAccount &) const = default;
};

// The adult part: the lock's PIN record (never the PIN) and whether adult
// titles stay out of the watched lists.
struct HandoffAdult {
    std::optional<QCborMap> pin; // {"salt", "hash", "rounds"}
    bool hideWatched = true;

    static std::optional<HandoffAdult> fromJson(const QCborValue &value);
    QCborMap toJson() const;
    bool operator==(const HandoffAdult &) const = default;
};

// A saved home server: its JSON without secret references, and its
// passwords, which travel only here.
struct HandoffMedia {
    QCborMap conn;
    std::optional<QString> password;
    std::optional<QString> outsidePassword;

    static std::optional<HandoffMedia> fromJson(const QCborValue &value);
    QCborMap toJson() const;
    bool operator==(const HandoffMedia &) const = default;
};

// The receiver a sender has chosen.
struct HandoffTarget {
    QString sid;
    QString pub;
    bool operator==(const HandoffTarget &) const = default;
    // "HandoffTarget(<sid>)": the key stays out of logs.
    QString toString() const { return QStringLiteral("HandoffTarget(") + sid + QLatin1Char(')'); }
};

enum class HandoffPayloadError { invalid, wrongSession, expired };
QString handoffPayloadErrorName(HandoffPayloadError error);

class HandoffPayloadException : public std::exception {
public:
    explicit HandoffPayloadException(HandoffPayloadError error);
    HandoffPayloadError error() const { return _error; }
    // "HandoffPayloadException(<error>)"
    QString toString() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    HandoffPayloadError _error;
    QByteArray _what;
};

// What one device hands to another: accounts, which to open, portable
// settings, the adult part and home servers. Whatever arrives passes
// strict checks; what fails them is dropped.
struct HandoffPayload {
    static constexpr int kExpiryGraceSeconds = 60;

    QString sid;
    qint64 exp = 0; // seconds since the epoch
    QString platform;
    QString app;
    std::optional<QString> device; // "phone" or "tablet"
    QList<HandoffAccount> accounts;
    std::optional<int> active;
    QCborMap settings;
    std::optional<HandoffAdult> adult;
    std::optional<QList<HandoffMedia>> media;

    // Members in the order "v", "sid", "exp", "from", "accounts", "active",
    // "settings", "adult", "media".
    QCborMap toJson() const;
    // UTF-8 JSON text of toJson().
    QByteArray encode() const;
    // Throws HandoffPayloadException: invalid (not a version-1 object with
    // a text "sid" and an integer "exp"), then wrongSession, then expired
    // (exp more than 60 s before now).
    static HandoffPayload decode(const QByteArray &bytes, const QDateTime &now, const QString &sessionId);

    bool operator==(const HandoffPayload &) const = default;
};

} // namespace zelvo
