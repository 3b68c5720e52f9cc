/*
 * Feeds made-up scan findings into LanScanTables and checks what comes out. Media servers enter
 * through _add, which decides whether two findings are the same device, while SMB, FTP and WebDAV
 * hosts are put straight into their tables. _result then sorts everything and carries media server
 * names over to the other services on the same host. Each test fills its own tables, so the order
 * of the tests doesn't matter, but the order of adds within one does.
 */
#include "homenet/scan/lanscantables.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_lanscanresult {

using namespace zelvo;

// udn is the identity inside the DlnaServer, ssdpUdn the optional one kept beside it. A row that
// gives neither leaves only the location to tell servers apart.
LanMediaServer server(const QString &name, const QString &location, const QString &udn = {},
                      std::optional<QString> ssdpUdn = std::nullopt)
{
    return LanMediaServer {DlnaServer {name, udn, location + QStringLiteral("/ctl")}, location, ssdpUdn};
}

QStringList namesOf(const QList<LanMediaServer> &servers)
{
    QStringList names;
    for (const LanMediaServer &s : servers)
        names << s.server.name;
    return names;
}

class LanScanResultTest : public QObject {
    Q_OBJECT

private slots:
    void identity_data()
    {
        QTest::addColumn<QList<LanMediaServer>>("found");
        QTest::addColumn<QStringList>("kept");
        // The UDNs match once trimmed and compared without regard to case, so the differing hosts
        // .3 and .4 don't make two servers.
        QTest::newRow("same UDN in other letters, two locations")
            << QList<LanMediaServer> {server("first", "http://192.168.1.3:8200/d.xml", " uuid:ABC-1 "),
                                      server("second", "http://192.168.1.4:8200/d.xml", "uuid:abc-1")}
            << QStringList {"first"};
        // b repeats a's SSDP UDN in capitals and is dropped. c has exactly a's location but
        // another UDN, so it stays: the location counts only when there is no UDN.
        QTest::newRow("empty description UDN, SSDP UDN decides")
            << QList<LanMediaServer> {server("a", "http://192.168.1.3:8200/d.xml", "", QString("uuid:x")),
                                      server("b", "http://192.168.1.9:8200/d.xml", "UUID:X"),
                                      server("c", "http://192.168.1.3:8200/d.xml", "", QString("uuid:y"))}
            << QStringList {"a", "c"};
        QTest::newRow("no UDN: the location key, host in capitals")
            << QList<LanMediaServer> {server("a", "http://NAS.lan/d.xml"), server("b", " http://nas.lan:80/d.xml"),
                                      server("c", "http://nas.lan/d.xml?x=1")}
            << QStringList {"a", "c"};
    }
    void identity()
    {
        QFETCH(QList<LanMediaServer>, found);
        QFETCH(QStringList, kept);
        LanScanTables tables;
        for (const LanMediaServer &s : found)
            tables._add(s);
        // The lists are compared in order, so values() must give the servers in the order they
        // were added.
        QStringList got = namesOf(tables.servers.values());
        QCOMPARE(got, kept);
        // The one that came first stays with its own location.
        QCOMPARE(tables.servers.values().first().location, found.first().location);
    }

    void locationKey_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("key");
        // Blanks go, scheme and host become lower case, port 80 is written out and the empty path
        // becomes a slash.
        QTest::newRow("default port, empty path") << " HTTP://Host.Lan " << "http://host.lan:80/";
        QTest::newRow("https default") << "https://h/x" << "https://h:443/x";
        QTest::newRow("query kept") << "http://h:8200/d.xml?a=b" << "http://h:8200/d.xml?a=b";
        QTest::newRow("other scheme") << "ftp://h/d.xml" << "";
        QTest::newRow("no host") << "http:///d.xml" << "";
        QTest::newRow("not a URL") << "d.xml" << "";
    }
    void locationKey()
    {
        QFETCH(QString, location);
        QFETCH(QString, key);
        // An empty expected key stands for no key, as value_or turns a missing one into an empty
        // string.
        QCOMPARE(LanScanTables::_locationKey(location).value_or(QString()), key);
    }

    void orderAndNames()
    {
        LanScanTables tables;
        tables._add(server("by name", "http://nas.lan:8200/d.xml", "u1"));
        tables._add(server("twenty", "http://192.168.1.20:8200/d.xml", "u2"));
        tables._add(server("three high", "http://192.168.1.3:9000/d.xml", "u3"));
        tables._add(server("three low", "http://192.168.1.3:8200/d.xml", "u4"));
        tables.smb.put("192.168.1.20", "192.168.1.20");
        tables.smb.put("192.168.1.3", "192.168.1.3");
        tables.smb.put("192.168.1.7", "192.168.1.7");
        tables.ftp.put("10.0.0.1", "10.0.0.1");
        // No media server runs on .7, so this entry keeps its own name, while the one on .3 below
        // takes the media server's.
        tables.webdav.put("192.168.1.7", LanWebdav {"192.168.1.7", QUrl("http://192.168.1.7:5005/"), false,
                                                    std::nullopt, QString("kept")});
        tables.webdav.put("192.168.1.3", LanWebdav {"192.168.1.3", QUrl("https://192.168.1.3/"), false,
                                                    std::nullopt, QString("replaced")});
        // .20 answers twice and must be listed once; the IPv6 address sorts behind the IPv4 ones.
        for (const char *host : {"192.168.1.20", "fe80::1", "192.168.1.3", "192.168.1.20"})
            tables.addAnswered(host);

        const LanScanResult result = tables._result();
        QCOMPARE(namesOf(result.servers), (QStringList {"three low", "three high", "twenty", "by name"}));
        QStringList smb;
        for (const LanSmbHost &h : result.smbHosts)
            smb << h.host + "=" + h.name.value_or("-") + ":" + QString::number(h.port);
        // Two media servers share .3. The name comes from the first in sorted order, "three low",
        // although "three high" was added earlier.
        QCOMPARE(smb, (QStringList {"192.168.1.3=three low:445", "192.168.1.7=-:445", "192.168.1.20=twenty:445"}));
        QCOMPARE(result.ftpHosts.first().name, std::nullopt);
        QCOMPARE(result.ftpHosts.first().port, 21);
        QCOMPARE(result.webdav.size(), 2);
        QCOMPARE(result.webdav[0].host, QString("192.168.1.3"));
        QCOMPARE(result.webdav[0].name, QString("three low"));
        QCOMPARE(result.webdav[1].name, QString("kept"));
        QCOMPARE(result.upHosts, (QStringList {"192.168.1.3", "192.168.1.20", "fe80::1"}));
        // Media server hosts lead, which puts nas.lan before .7. Hosts seen again under another
        // service aren't repeated, and fe80::1 is absent because it answered without offering a
        // service.
        QCOMPARE(result.serviceHosts(),
                 (QStringList {"192.168.1.3", "192.168.1.20", "nas.lan", "192.168.1.7", "10.0.0.1"}));

        // Only the WebDAV list is exchanged; the four servers carry over.
        const LanScanResult swapped = result.withWebdav({});
        QVERIFY(swapped.webdav.isEmpty());
        QCOMPARE(swapped.servers.size(), 4);
    }
};

ZELVO_TEST_GUILESS_MAIN(LanScanResultTest)

#include "tst_lanscanresult.moc"
} // namespace tst_lanscanresult
