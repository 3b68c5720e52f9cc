#include "ui/kit/images/netimageurl.h"

#include <QRegularExpression>

namespace zelvo {

namespace {

// The public image host of the movie database; it serves its pictures under
// "/t/p/<size>/<file>".
const QStringList &defaultHosts()
{
    static const QStringList hosts{QStringLiteral("image.tmdb.org")};
    return hosts;
}

QStringList &hostList()
{
    static QStringList hosts = defaultHosts();
    return hosts;
}

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Exactly the host or a proper subdomain of it: a host that only contains
// the name ("notimage.tmdb.org", "image.tmdb.org.example.com") is another
// server.
bool isSizedImageHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (const QString &known : std::as_const(hostList())) {
        if (host.compare(known, Qt::CaseInsensitive) == 0)
            return true;
        if (host.size() > known.size() + 1 && host.at(host.size() - known.size() - 1) == u'.'
            && host.endsWith(known, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString sizedImageUrl(const QString &url, bool large)
{
    if (url.isEmpty())
        return url;
    const QUrl parsed(url);
    if (!parsed.isValid() || !isHttp(parsed) || !isSizedImageHost(parsed.host()))
        return url;
    // The size segment is the one right after "/t/p/"; the path is matched
    // with its case, as the server spells it.
    static const QRegularExpression sizeSegment(QStringLiteral("^/t/p/[^/]+/"));
    const QString path = parsed.path(QUrl::FullyEncoded);
    const QRegularExpressionMatch match = sizeSegment.match(path);
    if (!match.hasMatch())
        return url;
    QUrl sized = parsed;
    sized.setPath(QStringLiteral("/t/p/") + (large ? QStringLiteral("w780") : QStringLiteral("w342"))
                      + u'/' + path.mid(match.capturedEnd()),
                  QUrl::StrictMode);
    return sized.toString(QUrl::FullyEncoded);
}

QStringList sizedImageHosts()
{
    return hostList();
}

void setSizedImageHostsForTests(const QStringList &hosts)
{
    hostList() = hosts.isEmpty() ? defaultHosts() : hosts;
}

QUrl netImageSource(const QString &url, bool large)
{
    const QUrl source(sizedImageUrl(url.trimmed(), large));
    // The network manager would also open file: and other schemes; a
    // picture from the provider's lists is only ever fetched over http(s).
    if (!source.isValid() || !isHttp(source) || source.host().isEmpty())
        return {};
    return source;
}

} // namespace zelvo
