/*
 * Turns what one device hands over into JSON bytes and back. Outgoing data runs from fromProfile()
 * and the toJson() methods to HandoffPayload::encode(). On the way in, decode() first refuses the
 * whole text if it is malformed, meant for another session or too old; after that it throws none
 * of these errors and only leaves out the parts that fail their checks. Each part's fromJson()
 * makes that choice and returns none for what it refuses.
 */
#include "features/handoff/handoffpayload.h"

#include "data/jsonfile.h"
#include "features/handoff/portablesettings.h"

#include <QCborArray>

namespace zelvo {

namespace {

// A text member within its limit, else none.
std::optional<QString> payloadText(const QCborMap &map, const char *key, qsizetype limit)
{
    // The limit counts UTF-16 units and is tested before callers trim. A longer text is dropped
    // whole, not cut, and a missing member is not a string and ends the same way.
    const QCborValue value = map.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (text.size() > limit)
        return std::nullopt;
    return text;
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// JSON numbers may arrive as integers or doubles, so 1 and 1.0 both count; "1" and true do not.
bool isOne(const QCborValue &value)
{
    return (value.isInteger() && value.toInteger() == 1) || (value.isDouble() && value.toDouble() == 1.0);
}

} // namespace

// Copies only the fields that belong to the kind; the others keep their defaults, so a playlist
// account leaves with an empty user name and password.
HandoffAccount HandoffAccount::fromProfile(const Profile &profile)
{
    HandoffAccount account;
    account.kind = profile.kind();
    account.name = profile.name();
    account.url = profile.url();
    if (profile.kind() == ProfileKind::xtream) {
        account.username = profile.username();
        account.password = profile.password();
    } else {
        account.epg = profile.epg();
        account.ua = profile.ua();
    }
    return account;
}

std::optional<HandoffAccount> HandoffAccount::fromJson(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    HandoffAccount account;
    account.url = payloadText(map, "url", 4096).value_or(QString()).trimmed();
    if (account.url.isEmpty())
        return std::nullopt;
    account.name = payloadText(map, "name", 200).value_or(QString()).trimmed();
    const QCborValue kind = map.value(QLatin1String("kind"));
    if (kind == QCborValue(QStringLiteral("xtream"))) {
        account.kind = ProfileKind::xtream;
        account.username = payloadText(map, "username", 512).value_or(QString()).trimmed();
        // The user name is trimmed but the password is not, as spaces may belong to it. An empty
        // password passes; a missing one or one over 512 refuses the account.
        const std::optional<QString> password = payloadText(map, "password", 512);
        if (account.username.isEmpty() || !password)
            return std::nullopt;
        account.password = *password;
        return account;
    }
    if (kind == QCborValue(QStringLiteral("m3u"))) {
        account.kind = ProfileKind::m3u;
        // A bad epg or ua costs only that field, not the account.
        account.epg = trimmedOrNone(payloadText(map, "epg", 4096));
        account.ua = trimmedOrNone(payloadText(map, "ua", 512));
        return account;
    }
    return std::nullopt;
}

// QCborMap keeps the order of insertion, which sets the order of members in the text. Absent epg
// and ua are left out, not written as null.
QCborMap HandoffAccount::toJson() const
{
    QCborMap json;
    if (kind == ProfileKind::xtream) {
        json.insert(QLatin1String("kind"), QStringLiteral("xtream"));
        json.insert(QLatin1String("name"), name);
        json.insert(QLatin1String("url"), url);
        json.insert(QLatin1String("username"), username);
        json.insert(QLatin1String("password"), password);
        return json;
    }
    json.insert(QLatin1String("kind"), QStringLiteral("m3u"));
    json.insert(QLatin1String("name"), name);
    json.insert(QLatin1String("url"), url);
    if (epg)
        json.insert(QLatin1String("epg"), *epg);
    if (ua)
        json.insert(QLatin1String("ua"), *ua);
    return json;
}

std::optional<HandoffAdult> HandoffAdult::fromJson(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    HandoffAdult adult;
    const QCborValue pin = map.value(QLatin1String("pin"));
    if (pin.isMap()) {
        const QCborMap record = pin.toMap();
        const QCborValue salt = record.value(QLatin1String("salt"));
        const QCborValue hash = record.value(QLatin1String("hash"));
        const QCborValue rounds = record.value(QLatin1String("rounds"));
        // All three members must have the right type, or the lock is left out while the rest of
        // the adult part stands. Only these three are copied, so further members of the record do
        // not come along.
        if (salt.isString() && hash.isString() && rounds.isInteger()) {
            QCborMap kept;
            kept.insert(QLatin1String("salt"), salt);
            kept.insert(QLatin1String("hash"), hash);
            kept.insert(QLatin1String("rounds"), rounds);
            adult.pin = kept;
        }
    }
    // Only a plain false turns this off; a missing member, null or 0 leaves it on.
    adult.hideWatched = !map.value(QLatin1String("hideWatched")).isFalse();
    return adult;
}

QCborMap HandoffAdult::toJson() const
{
    QCborMap json;
    json.insert(QLatin1String("pin"), pin ? QCborValue(*pin) : QCborValue(QCborValue::Null));
    json.insert(QLatin1String("hideWatched"), hideWatched);
    return json;
}

std::optional<HandoffMedia> HandoffMedia::fromJson(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    const QCborValue conn = map.value(QLatin1String("conn"));
    if (!conn.isMap())
        return std::nullopt;
    const QCborMap fields = conn.toMap();
    // host and type are the only members of conn that are checked; the others keep the values they
    // came with.
    if (!fields.value(QLatin1String("host")).isString() || !fields.value(QLatin1String("type")).isString())
        return std::nullopt;
    HandoffMedia media;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QCborValue key = it.key();
        // A key that is not text is replaced by its JSON text, so conn ends up with string keys
        // throughout. If two keys come to the same text, the later value stays.
        media.conn.insert(key.isString() ? key.toString() : QString::fromUtf8(JsonFile::encode(key)), it.value());
    }
    media.password = payloadText(map, "password", 512);
    media.outsidePassword = payloadText(map, "outsidePassword", 512);
    return media;
}

QCborMap HandoffMedia::toJson() const
{
    QCborMap json;
    json.insert(QLatin1String("conn"), conn);
    if (password)
        json.insert(QLatin1String("password"), *password);
    if (outsidePassword)
        json.insert(QLatin1String("outsidePassword"), *outsidePassword);
    return json;
}

QString handoffPayloadErrorName(HandoffPayloadError error)
{
    switch (error) {
    case HandoffPayloadError::invalid:
        return QStringLiteral("invalid");
    case HandoffPayloadError::wrongSession:
        return QStringLiteral("wrongSession");
    case HandoffPayloadError::expired:
        return QStringLiteral("expired");
    }
    return QStringLiteral("invalid");
}

HandoffPayloadException::HandoffPayloadException(HandoffPayloadError error)
    : _error(error)
    , _what(toString().toUtf8())
{
}

QString HandoffPayloadException::toString() const
{
    return QStringLiteral("HandoffPayloadException(") + handoffPayloadErrorName(_error) + QLatin1Char(')');
}

QCborMap HandoffPayload::toJson() const
{
    QCborMap from;
    from.insert(QLatin1String("platform"), platform);
    from.insert(QLatin1String("app"), app);
    if (device)
        from.insert(QLatin1String("device"), *device);
    QCborArray accountList;
    for (const HandoffAccount &account : accounts)
        accountList.append(account.toJson());
    QCborMap json;
    json.insert(QLatin1String("v"), 1);
    json.insert(QLatin1String("sid"), sid);
    json.insert(QLatin1String("exp"), exp);
    json.insert(QLatin1String("from"), from);
    json.insert(QLatin1String("accounts"), accountList);
    json.insert(QLatin1String("active"), active ? QCborValue(*active) : QCborValue(QCborValue::Null));
    json.insert(QLatin1String("settings"), settings);
    json.insert(QLatin1String("adult"), adult ? QCborValue(adult->toJson()) : QCborValue(QCborValue::Null));
    // None is written as null and an empty list as [], and decode() keeps them apart in the same
    // way.
    if (media) {
        QCborArray servers;
        for (const HandoffMedia &server : *media)
            servers.append(server.toJson());
        json.insert(QLatin1String("media"), servers);
    } else {
        json.insert(QLatin1String("media"), QCborValue(QCborValue::Null));
    }
    return json;
}

QByteArray HandoffPayload::encode() const
{
    return JsonFile::encode(toJson());
}

HandoffPayload HandoffPayload::decode(const QByteArray &bytes, const QDateTime &now, const QString &sessionId)
{
    // The JSON reader refuses text that is not UTF-8 as well.
    const std::optional<QCborValue> parsed = JsonFile::decode(bytes);
    if (!parsed || !parsed->isMap())
        throw HandoffPayloadException(HandoffPayloadError::invalid);
    const QCborMap json = parsed->toMap();
    const QCborValue sid = json.value(QLatin1String("sid"));
    const QCborValue exp = json.value(QLatin1String("exp"));
    // Checked first, because the two checks below need sid as text and exp as an integer.
    if (!isOne(json.value(QLatin1String("v"))) || !sid.isString() || !exp.isInteger())
        throw HandoffPayloadException(HandoffPayloadError::invalid);
    if (sid.toString() != sessionId)
        throw HandoffPayloadException(HandoffPayloadError::wrongSession);
    // With exp 1000 the payload still passes at 1060, as 1000 is not below 1000, and is expired at
    // 1061.
    if (exp.toInteger() < now.toSecsSinceEpoch() - kExpiryGraceSeconds)
        throw HandoffPayloadException(HandoffPayloadError::expired);

    HandoffPayload payload;
    payload.sid = sid.toString();
    payload.exp = exp.toInteger();
    const QCborValue fromValue = json.value(QLatin1String("from"));
    // A missing or odd "from" acts as an empty map: platform and app become empty texts and device
    // stays none, without refusing the payload.
    const QCborMap from = fromValue.isMap() ? fromValue.toMap() : QCborMap();
    payload.platform = payloadText(from, "platform", 32).value_or(QString());
    payload.app = payloadText(from, "app", 32).value_or(QString());
    const QCborValue device = from.value(QLatin1String("device"));
    if (device == QCborValue(QStringLiteral("phone")) || device == QCborValue(QStringLiteral("tablet")))
        payload.device = device.toString();

    const QCborValue accounts = json.value(QLatin1String("accounts"));
    const QCborValue active = json.value(QLatin1String("active"));
    if (accounts.isArray()) {
        const QCborArray list = accounts.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            std::optional<HandoffAccount> account = HandoffAccount::fromJson(list.at(i));
            if (!account)
                continue;
            // Refused accounts shift the later ones, so the sender's index is translated before
            // the append. With three accounts, the second refused and active 2, the list holds one
            // entry by then and active becomes 1. If active names a refused account or a place
            // outside the list, it stays unset.
            if (active.isInteger() && active.toInteger() == i)
                payload.active = int(payload.accounts.size());
            payload.accounts.append(std::move(*account));
        }
    }
    const QCborValue media = json.value(QLatin1String("media"));
    // Anything but an array leaves media none. An array whose entries are all refused still gives
    // an empty list.
    if (media.isArray()) {
        QList<HandoffMedia> servers;
        for (const QCborValue &element : media.toArray()) {
            if (std::optional<HandoffMedia> server = HandoffMedia::fromJson(element))
                servers.append(std::move(*server));
        }
        payload.media = std::move(servers);
    }
    payload.settings = portableSettings(json.value(QLatin1String("settings")));
    payload.adult = HandoffAdult::fromJson(json.value(QLatin1String("adult")));
    return payload;
}

} // namespace zelvo
