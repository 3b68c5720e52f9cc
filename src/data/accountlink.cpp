/*
 * Turns pasted text into a server address with an optional user name and password. Text without an
 * API script name or a "username=" part, or from which QUrl gets no host, comes back trimmed and
 * without credentials. For other text the server is put together again from the scheme, host, port
 * and remaining path, and the credentials are looked up in the decoded query.
 */
#include "data/accountlink.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>

namespace zelvo {

namespace {

// Query parameters as a map keeps them: one entry per name in order of first
// appearance, the last value given winning. Names and values are decoded
// with "+" read as a blank.
QList<QPair<QString, QString>> queryParameters(const QString &query)
{
    const auto decode = [](QStringView text) {
        // Plus signs become blanks before the percent decoding, so an encoded plus survives:
        // "a+b%2Bc" gives "a b+c".
        QByteArray bytes = text.toUtf8();
        bytes.replace('+', ' ');
        return QUrl::fromPercentEncoding(bytes);
    };
    QList<QPair<QString, QString>> entries;
    for (const QStringView part : QStringView(query).split(u'&', Qt::SkipEmptyParts)) {
        // Only the first equals sign splits, so "password=a=b" has the value "a=b". A part without
        // one is still listed, with a null value.
        const qsizetype eq = part.indexOf(u'=');
        const QString name = decode(eq < 0 ? part : part.left(eq));
        const QString value = eq < 0 ? QString() : decode(part.mid(eq + 1));
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const auto &entry) { return entry.first == name; });
        if (it == entries.end())
            entries.append({name, value});
        else
            it->second = value;
    }
    return entries;
}

std::optional<QString> parameter(const QList<QPair<QString, QString>> &entries, QStringView name)
{
    for (const auto &entry : entries) {
        // The name asked for must be lower case. Entries that differ only in case stay separate,
        // and the first of them is returned.
        if (entry.first.toLower() == name)
            return entry.second;
    }
    return std::nullopt;
}

} // namespace

ParsedAccountLink parseAccountLink(const QString &text)
{
    static const QRegularExpression doubledScheme(QStringLiteral("^(?:https?://)+(?=https?://)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression apiScript(QStringLiteral("get\\.php|player_api\\.php"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("^https?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression apiTail(QStringLiteral("/(get|player_api)\\.php.*$"),
                                            QRegularExpression::CaseInsensitiveOption);

    QString trimmed = text.trimmed();
    // "http://https://host/…" from pasting over a field that held a scheme.
    trimmed.remove(doubledScheme);
    const ParsedAccountLink plain{trimmed, std::nullopt, std::nullopt};
    if (!trimmed.contains(apiScript) && !trimmed.contains(QLatin1String("username=")))
        return plain;

    const bool hadScheme = trimmed.contains(scheme);
    const QUrl url(hadScheme ? trimmed : QStringLiteral("http://") + trimmed);
    if (!url.isValid() || url.host().isEmpty())
        return plain;

    QString path = url.path(QUrl::FullyEncoded);
    const QRegularExpressionMatch tail = apiTail.match(path);
    if (tail.hasMatch())
        path.truncate(tail.capturedStart());
    // A bare "/" becomes empty too, so the server then ends at the host or port.
    while (path.endsWith(u'/'))
        path.chop(1);

    QString server;
    if (hadScheme)
        server = url.scheme() + QStringLiteral("://");
    const QString host = url.host();
    // An IPv6 address needs its brackets back to stay an address.
    server += host.contains(u':') ? u'[' + host + u']' : host;
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        server += u':' + QString::number(url.port());
    server += path;

    // The query is split while still encoded, so a "%26" inside a password does not end the value.
    const auto entries = queryParameters(url.query(QUrl::FullyEncoded));
    return {server, parameter(entries, u"username"), parameter(entries, u"password")};
}

} // namespace zelvo
