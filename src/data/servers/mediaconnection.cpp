/*
 * Turns saved home servers into MediaConnection values and back into JSON, and derives changed
 * copies and an outside WebDAV connection from them. Reading passes loosely typed JSON values
 * through small helpers that convert them, fall back to a default or reject the whole server;
 * writing leaves out several fields whose absence reads back as the same value. Values are not
 * edited in place: copyWith() and withReach() return new ones. Reading and both copying methods
 * keep one rule, that without an outside endpoint the reach is inside.
 */
#include "data/servers/mediaconnection.h"

#include "data/jsonfile.h"

#include <QLocale>
#include <QUrl>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// fromJson() finds a type by comparing the saved text with wireName() of these entries, so a type
// missing here would be written by toJson() but read back as dlna.
constexpr MediaSourceType kTypes[] = {MediaSourceType::dlna, MediaSourceType::webdav,
                                      MediaSourceType::smb, MediaSourceType::ftp};
constexpr MediaReach kReaches[] = {MediaReach::inside, MediaReach::outside, MediaReach::both};

bool absent(const QCborValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Any JSON value as text: numbers in decimal, lists and objects as JSON.
QString textOf(const QCborValue &value, const QString &whenAbsent)
{
    switch (value.type()) {
    case QCborValue::String:
        return value.toString();
    case QCborValue::Integer:
        return QString::number(value.toInteger());
    case QCborValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QCborValue::True:
        return QStringLiteral("true");
    case QCborValue::False:
        return QStringLiteral("false");
    case QCborValue::Array:
    case QCborValue::Map:
        return QString::fromUtf8(JsonFile::encode(value));
    default:
        // Null and missing land here, so the caller decides what they mean: fromJson() passes
        // "null" for the id and an empty text for the host.
        return whenAbsent;
    }
}

// Text or none; false when the value is there but is no text.
bool optionalText(const QCborValue &value, std::optional<QString> &out)
{
    if (absent(value)) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

int portOf(const QCborValue &value)
{
    // A fraction is cut towards zero, so 80.9 gives 80. The limits are compared as doubles because
    // converting an out-of-range double to int is undefined; 1e12 becomes the largest int instead.
    const double number = value.isInteger() ? double(value.toInteger()) : std::trunc(value.toDouble());
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(number);
}

QUrl parsed(const QString &url)
{
    // Strict mode makes a malformed URL invalid where the tolerant default would try to correct
    // it; isSecureUrl() and display() rely on that.
    return QUrl(url, QUrl::StrictMode);
}

// None writes no key while an empty text is written, so the two stay distinct when optionalText()
// reads them back.
void putOptional(QCborMap &map, const QString &key, const std::optional<QString> &value)
{
    if (value)
        map.insert(key, *value);
}

} // namespace

QString wireName(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna:
        return QStringLiteral("dlna");
    case MediaSourceType::webdav:
        return QStringLiteral("webdav");
    case MediaSourceType::smb:
        return QStringLiteral("smb");
    case MediaSourceType::ftp:
        return QStringLiteral("ftp");
    }
    return QStringLiteral("dlna");
}

QString wireName(MediaReach reach)
{
    switch (reach) {
    case MediaReach::inside:
        return QStringLiteral("inside");
    case MediaReach::outside:
        return QStringLiteral("outside");
    case MediaReach::both:
        return QStringLiteral("both");
    }
    return QStringLiteral("inside");
}

QString printedName(MediaSourceType type)
{
    return QStringLiteral("MediaSourceType.") + wireName(type);
}

QString printedName(MediaReach reach)
{
    return QStringLiteral("MediaReach.") + wireName(reach);
}

// The type alone decides. The https port of an outside address comes from outsideView(), not from
// here.
int defaultPort(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna:
        return 8200;
    case MediaSourceType::webdav:
        return 80;
    case MediaSourceType::smb:
        return 445;
    case MediaSourceType::ftp:
        return 21;
    }
    return 8200;
}

// ---- RemoteEndpoint

std::optional<RemoteEndpoint> RemoteEndpoint::fromJson(const QCborValue &value, bool *ok)
{
    // Set first, so the two early returns below mean "no endpoint" and the server still reads;
    // only a username of the wrong type turns it false.
    if (ok)
        *ok = true;
    if (!value.isMap())
        return std::nullopt;
    const QCborMap json = value.toMap();
    const QCborValue url = json.value(QStringLiteral("url"));
    if (!url.isString() || !isSecureUrl(url.toString()))
        return std::nullopt;
    RemoteEndpoint endpoint;
    endpoint.url = url.toString();
    if (!optionalText(json.value(QStringLiteral("username")), endpoint.username)) {
        if (ok)
            *ok = false;
        return std::nullopt;
    }
    endpoint.secretRef = textOf(json.value(QStringLiteral("secretRef")), QString());
    return endpoint;
}

QCborMap RemoteEndpoint::toJson() const
{
    QCborMap map;
    map.insert(QStringLiteral("url"), url);
    putOptional(map, QStringLiteral("username"), username);
    if (!secretRef.isEmpty())
        map.insert(QStringLiteral("secretRef"), secretRef);
    return map;
}

bool RemoteEndpoint::isSecureUrl(const QUrl &url)
{
    // QUrl lower-cases the scheme while parsing, so "HTTPS" passes as well.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool RemoteEndpoint::isSecureUrl(const QString &url)
{
    return isSecureUrl(parsed(url));
}

RemoteEndpoint RemoteEndpoint::withSecret(QString ref) const
{
    RemoteEndpoint copy = *this;
    copy.secretRef = std::move(ref);
    return copy;
}

QString RemoteEndpoint::display() const
{
    const QUrl parsedUrl = parsed(url);
    if (!parsedUrl.isValid())
        return url;
    QString text = parsedUrl.host();
    // Port 8443 under https shows as ":8443", while 443 is dropped. Schemes other than https are
    // measured against 80; -1 from port() means the URL names none.
    const int usual = parsedUrl.scheme() == QLatin1String("https") ? 443 : 80;
    const int port = parsedUrl.port();
    if (port != -1 && port != usual)
        text += u':' + QString::number(port);
    const QString path = parsedUrl.path(QUrl::FullyDecoded);
    text += path.isEmpty() ? QStringLiteral("/") : path;
    return text;
}

// ---- MediaConnection

std::optional<MediaConnection> MediaConnection::fromJson(const QCborMap &json)
{
    auto field = [&json](const char *key) { return json.value(QLatin1String(key)); };
    MediaConnection c;
    c.id = textOf(field("id"), QStringLiteral("null"));
    c.name = textOf(field("name"), QString());

    // The type comes before the port because a missing port takes the type's default: webdav
    // without a port gets 80. Unknown text is no failure and leaves dlna, but a number or a list
    // here rejects the server.
    const QCborValue type = field("type");
    c.type = MediaSourceType::dlna;
    if (!absent(type)) {
        if (!type.isString())
            return std::nullopt;
        for (MediaSourceType candidate : kTypes) {
            if (type.toString() == wireName(candidate))
                c.type = candidate;
        }
    }

    c.host = textOf(field("host"), QString());

    const QCborValue port = field("port");
    if (absent(port))
        c.port = defaultPort(c.type);
    else if (port.isInteger() || port.isDouble())
        c.port = portOf(port);
    else
        return std::nullopt;

    if (!optionalText(field("basePath"), c.basePath) || !optionalText(field("share"), c.share)
        || !optionalText(field("username"), c.username) || !optionalText(field("domain"), c.domain))
        return std::nullopt;
    // Only the JSON value true counts; the text "true" or the number 1 gives false and does not
    // reject the server.
    c.secure = field("secure").isTrue();
    c.secretRef = textOf(field("secretRef"), QString());
    if (!optionalText(field("descUrl"), c.descUrl) || !optionalText(field("udn"), c.udn))
        return std::nullopt;

    bool endpointOk = true;
    c.outside = RemoteEndpoint::fromJson(field("outside"), &endpointOk);
    if (!endpointOk)
        return std::nullopt;

    const QCborValue reach = field("reach");
    c.reach = MediaReach::inside;
    if (!absent(reach)) {
        if (!reach.isString())
            return std::nullopt;
        for (MediaReach candidate : kReaches) {
            if (reach.toString() == wireName(candidate))
                c.reach = candidate;
        }
    }
    // Comes after the loop on purpose: a saved "both" whose endpoint was not accepted must not
    // leave a reach that points nowhere.
    if (!c.outside)
        c.reach = MediaReach::inside;
    c.viaOutside = false;
    return c;
}

QCborMap MediaConnection::toJson() const
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("type"), wireName(type));
    map.insert(QStringLiteral("host"), host);
    map.insert(QStringLiteral("port"), port);
    putOptional(map, QStringLiteral("basePath"), basePath);
    putOptional(map, QStringLiteral("share"), share);
    putOptional(map, QStringLiteral("username"), username);
    putOptional(map, QStringLiteral("domain"), domain);
    if (secure)
        map.insert(QStringLiteral("secure"), true);
    if (!secretRef.isEmpty())
        map.insert(QStringLiteral("secretRef"), secretRef);
    putOptional(map, QStringLiteral("descUrl"), descUrl);
    putOptional(map, QStringLiteral("udn"), udn);
    if (outside) {
        map.insert(QStringLiteral("outside"), outside->toJson());
        // Inside is what fromJson() assumes when the key is missing, so it is not written.
        if (reach != MediaReach::inside)
            map.insert(QStringLiteral("reach"), wireName(reach));
    }
    return map;
}

QByteArray MediaConnection::toJsonText() const
{
    return JsonFile::encode(toJson());
}

MediaConnection MediaConnection::copyWith(const Changes &changes) const
{
    // Starting from a full copy carries over what Changes has no field for, such as domain, udn
    // and outside.
    MediaConnection copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.host)
        copy.host = *changes.host;
    if (changes.port)
        copy.port = *changes.port;
    if (changes.basePath)
        copy.basePath = changes.basePath;
    if (changes.share)
        copy.share = changes.share;
    if (changes.username)
        copy.username = changes.username;
    if (changes.secure)
        copy.secure = *changes.secure;
    if (changes.secretRef)
        copy.secretRef = *changes.secretRef;
    // The fields are public, so the source may hold a reach without an endpoint; the copy is
    // brought back to the rule.
    if (!copy.outside)
        copy.reach = MediaReach::inside;
    return copy;
}

MediaConnection MediaConnection::withReach(MediaReach newReach, std::optional<RemoteEndpoint> newOutside) const
{
    MediaConnection copy = *this;
    copy.outside = std::move(newOutside);
    // Tests the copy, since newOutside was moved from in the line above.
    copy.reach = copy.outside ? newReach : MediaReach::inside;
    copy.viaOutside = false;
    return copy;
}

std::optional<MediaConnection> MediaConnection::outsideView() const
{
    if (!outside)
        return std::nullopt;
    const QUrl url = parsed(outside->url);
    if (!RemoteEndpoint::isSecureUrl(url))
        return std::nullopt;
    // Starts from defaults, so share, domain and the inside host do not carry over. The username
    // comes from the endpoint alone, with no fallback to the home one.
    MediaConnection view;
    // The id is kept because _readSecret() in the store accepts a password key only when it
    // belongs to this id.
    view.id = id;
    view.name = name;
    view.type = MediaSourceType::webdav;
    view.host = url.host();
    view.port = url.port(443);
    const QString path = url.path(QUrl::FullyDecoded);
    view.basePath = path.isEmpty() ? QStringLiteral("/") : path;
    view.username = outside->username;
    view.secretRef = outside->secretRef;
    view.secure = true;
    view.viaOutside = true;
    view.reach = MediaReach::inside;
    return view;
}

bool MediaConnection::streamsDirectly() const
{
    switch (type) {
    case MediaSourceType::dlna:
        return true;
    case MediaSourceType::webdav:
    case MediaSourceType::ftp:
        // An empty username counts as none. The password reference plays no part.
        return username.value_or(QString()).isEmpty();
    case MediaSourceType::smb:
        return false;
    }
    return false;
}

} // namespace zelvo
