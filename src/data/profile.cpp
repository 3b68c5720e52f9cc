/*
 * Holds one account's values, derives the addresses to contact from its url, and converts it to
 * and from JSON. The url is stored as it was given; base() and playlistUrl() work on a trimmed
 * copy at each call, so their clean-up never reaches the saved data. toJson() and fromJson() are a
 * pair: what the first leaves out, the second reads back as the default, so an account survives
 * the round trip unchanged.
 */
#include "data/profile.h"

#include <QRegularExpression>

namespace zelvo {

namespace {

// A text that must be a string, or missing or null (then empty or none).
bool readOptionalText(const QJsonObject &json, const QString &key, std::optional<QString> &out)
{
    // False means a wrong type, such as a number, and not a missing value. For a missing or null
    // value out is left untouched, so the caller's empty optional stays empty.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

Profile::Profile(QString id, QString name, QString url, QString username, QString password,
                 ProfileKind kind, std::optional<QString> epg, std::optional<QString> ua)
    : _id(std::move(id))
    , _name(std::move(name))
    , _url(std::move(url))
    , _username(std::move(username))
    , _password(std::move(password))
    , _kind(kind)
    , _epg(std::move(epg))
    , _ua(std::move(ua))
{
}

bool Profile::isSafeId(const QString &id)
{
    // Anchored at both ends: "$" alone would let a trailing newline through.
    static const QRegularExpression safe(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    // The whole id has to match: "abc_1" passes, while "a/b", an empty id and one of 65 characters
    // fail.
    return safe.match(id).hasMatch();
}

QString Profile::base() const
{
    QString text = _url.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^https?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = scheme.match(text);
    if (head.hasMatch())
        text.replace(0, head.capturedLength(), head.captured().toLower());
    else
        text.prepend(QStringLiteral("http://"));
    // A pasted API or playlist link gives its server address. "." stops at
    // line breaks and the tail must reach the very end of the text, as the
    // pattern reads in the ECMAScript dialect.
    static const QRegularExpression apiTail(
        QStringLiteral("/(player_api\\.php|get\\.php)[^\\n\\r\\x{2028}\\x{2029}]*\\z"));
    // The file names are matched in lower case only, and the cut starts at the slash before them,
    // so a folder in front of the script remains part of the server address.
    const QRegularExpressionMatch tail = apiTail.match(text);
    if (tail.hasMatch())
        text.truncate(tail.capturedStart());
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString Profile::playlistUrl() const
{
    // Unlike base(), this keeps the path, the query and any trailing slash, since they are part of
    // the link to fetch. Any scheme is accepted here, not just http and https.
    QString text = _url.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^([a-z][a-z0-9+.\\-]*)://"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = scheme.match(text);
    if (head.hasMatch())
        text.replace(0, head.capturedLength(1), head.captured(1).toLower());
    else
        text.prepend(QStringLiteral("http://"));
    return text;
}

Profile Profile::copyWith(std::optional<QString> name) const
{
    // Without a name the result is an equal copy.
    Profile copy = *this;
    if (name)
        copy._name = std::move(*name);
    return copy;
}

QJsonObject Profile::toJson() const
{
    // These five keys are written even when empty. "epg" and "ua" appear only when set, so an
    // unset value is still unset after reading.
    QJsonObject json{
        {QStringLiteral("id"), _id},
        {QStringLiteral("name"), _name},
        {QStringLiteral("url"), _url},
        {QStringLiteral("username"), _username},
        {QStringLiteral("password"), _password},
    };
    // An Xtream account has no "kind" key at all.
    if (_kind == ProfileKind::m3u)
        json.insert(QStringLiteral("kind"), QStringLiteral("m3u"));
    if (_epg)
        json.insert(QStringLiteral("epg"), *_epg);
    if (_ua)
        json.insert(QStringLiteral("ua"), *_ua);
    return json;
}

std::optional<Profile> Profile::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue id = json.value(QLatin1String("id"));
    const QJsonValue name = json.value(QLatin1String("name"));
    const QJsonValue url = json.value(QLatin1String("url"));
    if (!id.isString() || !name.isString() || !url.isString())
        return std::nullopt;

    // One field of the wrong type rejects the whole account. ProfileStore then keeps the element's
    // text instead of saving an account with a value missing.
    std::optional<QString> username, password, epg, ua;
    if (!readOptionalText(json, QStringLiteral("username"), username)
        || !readOptionalText(json, QStringLiteral("password"), password)
        || !readOptionalText(json, QStringLiteral("epg"), epg)
        || !readOptionalText(json, QStringLiteral("ua"), ua))
        return std::nullopt;

    // Any value other than the string "m3u", a missing key included, reads as xtream and does not
    // reject the account.
    const ProfileKind kind = json.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("m3u"))
        ? ProfileKind::m3u
        : ProfileKind::xtream;
    return Profile(id.toString(), name.toString(), url.toString(), username.value_or(QString()),
                   password.value_or(QString()), kind, std::move(epg), std::move(ua));
}

} // namespace zelvo
