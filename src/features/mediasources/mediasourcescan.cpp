// From a LAN scan's findings to unsaved connections, and which of them are
// saved already.
#include "features/mediasources/mediasourceservice.h"

#include "homenet/dlna/dlnaclient.h"
#include "homenet/scan/lanscanner.h"

#include <QSet>
#include <QUrl>

namespace zelvo {

namespace {

// "webdavAlias": a found WebDAV connection's second host name. Keyed by the
// connection's whole saved form, so that a changed copy (copyWith,
// withReach) finds none; it holds the findings of the latest scan only.
QHash<QByteArray, QString> &webdavAliases()
{
    // Built on first call and shared by three methods: connectionsFromScan empties it,
    // _webdavCandidate fills it and _alias reads it.
    static QHash<QByteArray, QString> aliases;
    return aliases;
}

int portOf(const QUrl &uri) { return uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80); }

// The common start of every finding. Each call draws a new id, so the same server found by two
// scans has two ids; callers then set the fields their protocol needs.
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

// The scanner borrows dlna and its callbacks hold this service, so both must live until the scan
// has ended. Aliases are replaced only in connectionsFromScan, after both awaits succeed; a failed
// scan leaves the earlier ones in place.
QCoro::Task<QList<MediaConnection>> MediaSourceService::discoverLan(CancelTest cancelled)
{
    DlnaClient dlna;
    LanScanner scanner;
    scanner.dlna = &dlna;
    scanner.net = lanNet ? lanNet : &IoLanNet::instance();
    scanner.ssdpSearch = [&dlna](std::chrono::milliseconds window) { return dlna.discover(window); };
    scanner.ssdpWindow = std::chrono::milliseconds(3000);
    scanner.connectTimeout = std::chrono::milliseconds(700);
    scanner.connectConcurrency = 48;
    scanner.describeTimeout = std::chrono::milliseconds(2500);
    scanner.probeDescribeTimeout = std::chrono::milliseconds(1500);
    scanner.describeConcurrency = 8;
    scanner.budget = std::chrono::milliseconds(5000);
    scanner.maxTargets = 1024;
    scanner.maxLocations = 32;
    scanner.replyWindow = std::chrono::milliseconds(1200);
    // Outside detection starts while the scan still finishes.
    scanner.onSwept = [this, cancelled](const QStringList &hosts) { prefetchOutside(hosts, cancelled); };
    scanner.cancelled = cancelled;
    QList<MediaConnection> found;
    std::exception_ptr failure;
    try {
        const LanScanResult scan = co_await scanner.scan();
        const QList<LanWebdav> webdav = co_await _withOutsideWebdav(scan, cancelled);
        found = connectionsFromScan(scan.withWebdav(webdav));
    } catch (...) {
        // Held rather than rethrown here, so that dlna.close() runs on the failing path as well as
        // the good one.
        failure = std::current_exception();
    }
    dlna.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return found;
}

std::optional<QString> MediaSourceService::_alias(const MediaConnection &connection)
{
    const auto found = webdavAliases().constFind(connection.toJsonText());
    if (found == webdavAliases().cend())
        return std::nullopt;
    return *found;
}

QList<MediaConnection> MediaSourceService::connectionsFromScan(const LanScanResult &scan)
{
    // Must come before the loops, since _webdavCandidate inserts the new aliases below.
    // Connections of an earlier scan have no alias from here on.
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
    // A host without a name gets an empty one, not its address.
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
    // The alias is the other side of the pair. For an outside finding the connection carries the
    // URL's host and the alias is found.host; for an inside one the alias is the outside host, if
    // there is one.
    const std::optional<QString> alias = found.outside ? std::optional<QString>(found.host) : found.outsideHost;
    // The key is the whole saved form, so this has to follow the last field assignment; setting
    // basePath or secure afterwards would make _alias miss. An alias equal to the host would add
    // nothing to the matching.
    if (alias && *alias != connection.host)
        webdavAliases().insert(connection.toJsonText(), *alias);
    return connection;
}

// Collects the saved servers into one set per kind of key, then tests each finding against the set
// of its own type. SMB, FTP and WebDAV match by host alone, ignoring case and port, so a second
// WebDAV port on a saved host counts as known. Findings are not compared with each other.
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
            // The outside host counts too, so a server saved with an outside address is recognised
            // when the scan finds it under that name.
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
