// From scan findings to unsaved connections, and the findings already saved.
#include "features/mediasources/mediasourceservice.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_mediascan {

using namespace zelvo;

// Starts from the service's own blank connection, so fields not named here hold what a new
// connection of that type would. An outside endpoint exists only when a URL is given.
MediaConnection saved(MediaSourceType type, const QString &host, int port, std::optional<QString> udn = {},
                      std::optional<QString> outsideUrl = {})
{
    MediaConnection connection = MediaSourceService::blank(type);
    connection.host = host;
    connection.port = port;
    connection.udn = udn;
    if (outsideUrl)
        connection.outside = RemoteEndpoint {*outsideUrl, std::nullopt, QString()};
    return connection;
}

// host is the address found in the home network and uri the address that answered; with outside
// set the two name different hosts.
LanWebdav dav(const QString &host, const QString &uri, bool outside = false, std::optional<QString> outsideHost = {})
{
    return LanWebdav {host, QUrl(uri), outside, outsideHost, std::nullopt};
}

LanScanResult scan()
{
    LanScanResult result;
    result.servers = {LanMediaServer {DlnaServer {"NAS", " ", "http://192.168.1.20/ctl"},
                                      "http://192.168.1.20/rootDesc.xml", QString("uuid:ssdp")},
                      LanMediaServer {DlnaServer {"TV", "", "http://192.168.1.30:9000/ctl"},
                                      "http://192.168.1.30:9000/d.xml", std::nullopt}};
    result.smbHosts = {LanSmbHost {"192.168.1.20", 445, QString("NAS")}};
    result.ftpHosts = {LanFtpHost {"192.168.1.20", 21, QString("NAS")}};
    result.webdav = {dav("192.168.1.20", "http://192.168.1.20:5005/webdav/", false, QString("nas.example.net")),
                     dav("192.168.1.21", "https://home.example.org/", true)};
    return result;
}

class MediaScanTest : public QObject {
    Q_OBJECT

private slots:
    void connectionsFromScanInItsOrder()
    {
        const QList<MediaConnection> found = MediaSourceService::connectionsFromScan(scan());
        QCOMPARE(found.size(), 6);
        QStringList kinds;
        for (const MediaConnection &connection : found)
            kinds << wireName(connection.type) + QLatin1Char(' ') + connection.host + QLatin1Char(':')
                    + QString::number(connection.port) + QLatin1Char(' ') + connection.name;
        QCOMPARE(kinds, (QStringList {"dlna 192.168.1.20:80 NAS", "dlna 192.168.1.30:9000 TV",
                                      "smb 192.168.1.20:445 NAS", "ftp 192.168.1.20:21 NAS",
                                      "webdav 192.168.1.20:5005 ", "webdav home.example.org:443 "}));
        QCOMPARE(found[0].udn, std::optional<QString>("uuid:ssdp")); // the blank description UDN counts as none
        QCOMPARE(found[0].descUrl, std::optional<QString>("http://192.168.1.20/rootDesc.xml"));
        // The TV's description has an empty UDN and the scan adds none, so it is left without a
        // value, not with an empty string.
        QCOMPARE(found[1].udn, std::nullopt);
        QCOMPARE(found[4].basePath, std::optional<QString>("/webdav/"));
        QVERIFY(!found[4].secure);
        QCOMPARE(found[5].basePath, std::optional<QString>("/"));
        QVERIFY(found[5].secure);
        // This holds for the finding with an outside address too: reach starts as inside and no
        // password is attached yet.
        for (const MediaConnection &connection : found) {
            QVERIFY(connection.secretRef.isEmpty());
            QCOMPARE(connection.reach, MediaReach::inside);
        }
        QVERIFY(found[0].id != found[1].id);
        // The alias: the outside host for a home finding, the home host for an outside one.
        QCOMPARE(MediaSourceService::_alias(found[4]), std::optional<QString>("nas.example.net"));
        QCOMPARE(MediaSourceService::_alias(found[5]), std::optional<QString>("192.168.1.21"));
        // The alias belongs to the untouched finding. A renamed copy has lost it, and so has one
        // given a reach and an outside endpoint of its own.
        QCOMPARE(MediaSourceService::_alias(found[4].copyWith({.name = QString("renamed")})), std::nullopt);
        const RemoteEndpoint away {"https://nas.example.net/webdav/", std::nullopt, QString()};
        QCOMPARE(MediaSourceService::_alias(found[4].withReach(MediaReach::both, away)), std::nullopt);
    }

    // Each row saves at most one connection and lists which findings are still offered, so the
    // missing index shows what that connection matched.
    void notYetSaved_data()
    {
        QTest::addColumn<QList<MediaConnection>>("stored");
        QTest::addColumn<QList<int>>("offered"); // indexes into connectionsFromScan(scan())
        const QList<int> all {0, 1, 2, 3, 4, 5};
        QTest::newRow("nothing saved") << QList<MediaConnection> {} << all;
        QTest::newRow("SMB by host on any port, FTP still offered")
            << QList<MediaConnection> {saved(MediaSourceType::smb, "192.168.1.20", 1445)} << QList<int> {0, 1, 3, 4, 5};
        QTest::newRow("FTP by host, letter case aside")
            << QList<MediaConnection> {saved(MediaSourceType::ftp, "192.168.1.20", 2121)} << QList<int> {0, 1, 2, 4, 5};
        // Type, host and port all differ from finding 0; the shared udn alone is enough to hide
        // it.
        QTest::newRow("DLNA by udn of any saved type")
            << QList<MediaConnection> {saved(MediaSourceType::smb, "10.0.0.1", 445, QString("uuid:ssdp"))}
            << QList<int> {1, 2, 3, 4, 5};
        QTest::newRow("DLNA without udn by host and port")
            << QList<MediaConnection> {saved(MediaSourceType::dlna, "192.168.1.30", 9000)} << QList<int> {0, 2, 3, 4, 5};
        // Finding 0 has a udn, so only a udn can match it. The saved connection has the same host
        // and port but no udn, and everything is still offered.
        QTest::newRow("a found udn is not matched by host and port")
            << QList<MediaConnection> {saved(MediaSourceType::dlna, "192.168.1.20", 80)} << all;
        QTest::newRow("WebDAV saved by its outside name, found at home")
            << QList<MediaConnection> {saved(MediaSourceType::webdav, "NAS.example.net", 443)} << QList<int> {0, 1, 2, 3, 5};
        QTest::newRow("WebDAV found outside, saved at home")
            << QList<MediaConnection> {saved(MediaSourceType::webdav, "192.168.1.21", 5005)} << QList<int> {0, 1, 2, 3, 4};
        QTest::newRow("WebDAV by the host of a saved outside endpoint")
            << QList<MediaConnection> {saved(MediaSourceType::webdav, "192.168.1.99", 5005, std::nullopt,
                                             QString("https://home.example.org/dav/"))}
            << QList<int> {0, 1, 2, 3, 4};
    }
    void notYetSaved()
    {
        QFETCH(QList<MediaConnection>, stored);
        QFETCH(QList<int>, offered);
        const QList<MediaConnection> found = MediaSourceService::connectionsFromScan(scan());
        // Picked from the same found list and not from a second conversion, because connections
        // carry ids of their own. Comparing whole lists also checks that the order is kept.
        QList<MediaConnection> expected;
        for (int i : offered)
            expected.append(found.at(i));
        QCOMPARE(MediaSourceService::notYetSaved(found, stored), expected);
    }
};

ZELVO_TEST_GUILESS_MAIN(MediaScanTest)
#include "tst_mediascan.moc"

} // namespace tst_mediascan
