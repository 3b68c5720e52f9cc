// From a LAN scan's findings to unsaved connections, and which of them are
// saved already.
#include "features/mediasources/mediasourceservice.h"

#include <QSet>
#include <QUrl>

namespace zelvo {

namespace {

// "webdavAlias": a found WebDAV connection's second host name. Keyed by the
// connection's whole saved form, so that a changed copy (copyWith,
// withReach) finds none; it holds the findings of the latest scan only.
QHash<QByteArray, QString> &webdavAliases()
{
    static QHash<QByteArray, QString> aliases;
    return aliases;
}

int portOf(const QUrl &uri) { return uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80); }

MediaConnection foundConnection(MediaSourceType type, const QString &name, const QString &host, int port)
{
    MediaConnection connection;
    connection.id = MediaSourceService::_newId();
    connection.name = name;
    connection.type = type;
    connection.host = host;
    connection.port = port;
    connection.secure = false;
    connection.reach = MediaReach::inside;
    return connection;
}

} // namespace

std::optional<QString> MediaSourceService::_alias(const MediaConnection &connection)
{
    const auto found = webdavAliases().constFind(connection.toJsonText());
    if (found == webdavAliases().cend())
        return std::nullopt;
    return *found;
}

QList<MediaConnection> MediaSourceService::connectionsFromScan(const LanScanResult &scan)
{
    webdavAliases().clear();
    QList<MediaConnection> found;
    for (const LanMediaServer &server : scan.servers) {
        const QUrl uri = server._uri();
        MediaConnection connection =
            foundConnection(MediaSourceType::dlna, server.server.name, uri.host(), portOf(uri));
        connection.descUrl = server.location;
        connection.udn = server.udn();
        found.append(connection);
    }
    for (const LanSmbHost &host : scan.smbHosts)
        found.append(foundConnection(MediaSourceType::smb, host.name.value_or(QString()), host.host, 445));
    for (const LanFtpHost &host : scan.ftpHosts)
        found.append(foundConnection(MediaSourceType::ftp, host.name.value_or(QString()), host.host, 21));
    for (const LanWebdav &dav : scan.webdav)
        found.append(_webdavCandidate(dav));
    return found;
}

MediaConnection MediaSourceService::_webdavCandidate(const LanWebdav &found)
{
    MediaConnection connection =
        foundConnection(MediaSourceType::webdav, found.name.value_or(QString()), found.uri.host(), portOf(found.uri));
    connection.basePath = found.uri.path().isEmpty() ? QStringLiteral("/") : found.uri.path();
    connection.secure = found.uri.scheme() == QLatin1String("https");
    const std::optional<QString> alias = found.outside ? std::optional<QString>(found.host) : found.outsideHost;
    if (alias && *alias != connection.host)
        webdavAliases().insert(connection.toJsonText(), *alias);
    return connection;
}

QList<MediaConnection> MediaSourceService::notYetSaved(const QList<MediaConnection> &found,
                                                       const QList<MediaConnection> &saved)
{
    QSet<QString> udns, smbHosts, ftpHosts, davHosts, dlnaAddresses;
    for (const MediaConnection &connection : saved) {
        if (connection.udn && !connection.udn->isEmpty())
            udns.insert(*connection.udn);
        switch (connection.type) {
        case MediaSourceType::smb: smbHosts.insert(connection.host.toLower()); break;
        case MediaSourceType::ftp: ftpHosts.insert(connection.host.toLower()); break;
        case MediaSourceType::webdav:
            davHosts.insert(connection.host.toLower());
            if (connection.outside)
                davHosts.insert(QUrl(connection.outside->url).host().toLower());
            break;
        case MediaSourceType::dlna:
            dlnaAddresses.insert(connection.host + QLatin1Char(':') + QString::number(connection.port));
            break;
        }
    }
    QList<MediaConnection> offered;
    for (const MediaConnection &connection : found) {
        bool known = false;
        switch (connection.type) {
        case MediaSourceType::smb: known = smbHosts.contains(connection.host.toLower()); break;
        case MediaSourceType::ftp: known = ftpHosts.contains(connection.host.toLower()); break;
        case MediaSourceType::dlna:
            known = connection.udn
                ? udns.contains(*connection.udn)
                : dlnaAddresses.contains(connection.host + QLatin1Char(':') + QString::number(connection.port));
            break;
        case MediaSourceType::webdav: {
            const std::optional<QString> alias = _alias(connection);
            known = davHosts.contains(connection.host.toLower()) || (alias && davHosts.contains(alias->toLower()));
            break;
        }
        }
        if (!known)
            offered.append(connection);
    }
    return offered;
}

} // namespace zelvo
