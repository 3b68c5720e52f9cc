/*
 * Collects what one scan run finds and turns it into a sorted result. Servers are filed under an
 * identity key and answered hosts in a list backed by a set, so a repeated find adds nothing.
 * Building the result leaves the tables as they are: it copies the servers out and sorts them
 * first, because the names given to the SMB, FTP and WebDAV entries are taken from that sorted
 * list.
 */
#include "homenet/scan/lanscantables.h"

#include <QHostAddress>
#include <algorithm>

namespace zelvo {

namespace {

int portOf(const QUrl &uri)
{
    const int fallback = uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return uri.port(fallback);
}

template <typename T, typename Key>
void sortBy(QList<T> &list, Key key)
{
    // Stable, so entries with equal keys stay in the order they were found.
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return key(a) < key(b); });
}

} // namespace

// The UDN is compared without regard to case. Without one, the normalised location serves as key,
// or the trimmed raw text if it can't be normalised. The prefixes keep the two kinds of key apart.
void LanScanTables::_add(LanMediaServer server)
{
    const std::optional<QString> udn = server.udn();
    const QString key = udn ? QStringLiteral("udn:") + udn->toLower()
                            : QStringLiteral("loc:") + _locationKey(server.location).value_or(server.location.trimmed());
    if (!servers.contains(key))
        servers.put(key, std::move(server));
}

void LanScanTables::addAnswered(const QString &host)
{
    if (!_answeredSet.contains(host)) {
        _answeredSet.insert(host);
        answered.append(host);
    }
}

LanScanResult LanScanTables::_result() const
{
    LanScanResult result;
    result.servers = servers.values();
    sortBy(result.servers, [](const LanMediaServer &s) {
        const QUrl uri = s._uri();
        return _hostOrder(uri.host(), portOf(uri));
    });
    // The first server in sorted order names its host, so with servers on ports 80 and 8200 the
    // one on 80 wins.
    QHash<QString, QString> names;
    for (const LanMediaServer &s : std::as_const(result.servers)) {
        const QString host = s._uri().host();
        if (!names.contains(host))
            names.insert(host, s.server.name);
    }
    const auto nameOf = [&](const QString &host) -> std::optional<QString> {
        const auto at = names.constFind(host);
        return at == names.cend() ? std::nullopt : std::optional<QString>(*at);
    };
    for (const QString &host : smb.values())
        result.smbHosts.append(LanSmbHost {host, 445, nameOf(host)});
    sortBy(result.smbHosts, [](const LanSmbHost &h) { return _hostOrder(h.host, 445); });
    for (const QString &host : ftp.values())
        result.ftpHosts.append(LanFtpHost {host, 21, nameOf(host)});
    sortBy(result.ftpHosts, [](const LanFtpHost &h) { return _hostOrder(h.host, 21); });
    // Taken by value because the name is filled in on the copy; an entry whose host has no known
    // name keeps its own.
    for (LanWebdav dav : webdav.values()) {
        if (const std::optional<QString> name = nameOf(dav.host))
            dav.name = name;
        result.webdav.append(std::move(dav));
    }
    sortBy(result.webdav, [](const LanWebdav &d) { return _hostOrder(d.host, portOf(d.uri)); });
    result.upHosts = answered;
    sortBy(result.upHosts, [](const QString &host) { return _hostOrder(host, 0); });
    return result;
}

quint64 LanScanTables::_hostOrder(const QString &host, int port)
{
    quint64 number = 0xffffffffu;
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        number = address.toIPv4Address();
    return number * 65536 + quint64(port);
}

std::optional<QString> LanScanTables::_locationKey(const QString &location)
{
    const QUrl uri(location.trimmed());
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || uri.host().isEmpty())
        return std::nullopt;
    QString path = uri.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    QString key = scheme + QStringLiteral("://") + uri.host().toLower() + QLatin1Char(':')
        + QString::number(portOf(uri)) + path;
    if (uri.hasQuery())
        key += QLatin1Char('?') + uri.query(QUrl::FullyEncoded);
    return key;
}

} // namespace zelvo
