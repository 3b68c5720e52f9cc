/*
 * Checks how the media source service finds an address that reaches a home server from outside,
 * remembers it, and chooses between that address and the local one. Detection is replaced by a
 * script shared between the test and each detector the service creates, and time by a counter the
 * test advances, so caching can be checked by counting runs. The hooks are static and must be set
 * before the service is first asked for in a test. The DLNA tests instead talk to a real minidlna
 * or a small HTTP server and check that a server is recognised by its UDN.
 */
#include "core/http/httpserver.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/dlna/dlnaclient.h"
#include "support/homenet/awaited.h"
#include "support/homenet/endlesswriter.h"
#include "support/homenet/minidlna.h"
#include "support/procstatus.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace tst_mediaoutside {

using namespace zelvo;
using zelvo::test::awaited;

// Detection runs as scripted: each run is logged with its hosts, answers
// after `delayMs`, and gives each host the report the script holds.
struct Script {
    // One entry per `detectAll` call, holding all hosts of that call, so the list's size counts
    // runs and not hosts.
    QList<QStringList> runs;
    QHash<QString, RemoteAccessReport> reports;
    // Long enough that a second caller can arrive while the first run is still waiting.
    int delayMs = 20;
};

// A report with a single open WebDAV address. `incomplete` stands for a detection that ran out of
// time: its address is still handed out, but the answer is not kept.
RemoteAccessReport offering(const QString &url, bool incomplete = false)
{
    RemoteAccessReport report;
    report.probes.append(DavProbeResult {url, DavProbeKind::open, 207, std::nullopt, std::nullopt, std::nullopt});
    report.incomplete = incomplete;
    return report;
}

// Holds the script by shared pointer, since the service owns the detector and the test goes on
// reading and changing the script.
class ScriptedDetector : public RemoteAccessDetector {
public:
    explicit ScriptedDetector(std::shared_ptr<Script> script)
        : _script(std::move(script))
    {
    }
    QCoro::Task<QHash<QString, RemoteAccessReport>> detectAll(QStringList hosts, Cancelled) override
    {
        // A copy in the coroutine frame keeps the script alive through the wait, even if the
        // detector is destroyed meanwhile.
        std::shared_ptr<Script> script = _script;
        // Logged before the first suspension, so a run is visible as soon as the call returns;
        // `prefetchBatches` reads the log without awaiting anything.
        script->runs.append(hosts);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(script->delayMs);
        co_await qCoro(&timer, &QTimer::timeout);
        QHash<QString, RemoteAccessReport> out;
        for (const QString &host : hosts) {
            // A host the script doesn't know is left out of the answer rather than given an empty
            // report; `findOutside` then yields no offer for it.
            if (script->reports.contains(host))
                out.insert(host, script->reports.value(host));
        }
        co_return out;
    }

private:
    std::shared_ptr<Script> _script;
};

class MediaOutsideTest : public QObject {
    Q_OBJECT

    std::shared_ptr<Script> _script;
    // Milliseconds for the service's clock. The tests move it forward and `init` does not put it
    // back, so each test counts from whatever value it finds.
    qint64 _now = 1000000;

private slots:
    void init()
    {
        _script = std::make_shared<Script>();
        std::shared_ptr<Script> script = _script;
        MediaSourceService::detectorFactory = [script] { return std::make_unique<ScriptedDetector>(script); };
        MediaSourceService::outsideClock = [this] { return _now; };
        MediaSourceService::localIPv4 = [] { return QStringList {"192.168.1.10"}; };
        MediaSourceService::setInstanceForTest(nullptr);
    }
    void cleanup()
    {
        // The clock hook holds `this` and the factory holds the script, so both are cleared before
        // the test object goes away.
        MediaSourceService::detectorFactory = nullptr;
        MediaSourceService::outsideClock = nullptr;
        MediaSourceService::localIPv4 = nullptr;
        MediaSourceService::setInstanceForTest(nullptr);
    }

    // The two questions have different answers: loopback and link-local hosts count as LAN hosts
    // but get no outside address. The rows also pin that spaces around a host are ignored and that
    // "FD00::5" is recognised in upper case.
    void hostRules_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("lan");
        QTest::newRow("bare NAS name") << "nas" << true << true;
        QTest::newRow("private IPv4") << " 192.168.1.20 " << true << true;
        QTest::newRow("public IPv4") << "203.0.113.7" << false << false;
        QTest::newRow("public name") << "files.example.com" << false << true;
        QTest::newRow("loopback") << "127.0.0.1" << false << true;
        QTest::newRow("link-local IPv6") << "fe80::1" << false << true;
        QTest::newRow("unique-local IPv6") << "FD00::5" << false << true;
        QTest::newRow("public IPv6") << "2001:db8::1" << false << false;
        QTest::newRow("a number above 255: a name") << "192.168.1.300" << true << true;
        QTest::newRow("empty") << "  " << false << false;
    }
    void hostRules()
    {
        QFETCH(QString, host);
        QFETCH(bool, outside);
        QFETCH(bool, lan);
        QCOMPARE(MediaSourceService::canHaveOutside(host), outside);
        QCOMPARE(MediaSourceService::isLanHost(host), lan);
    }

    void parseIp()
    {
        QCOMPARE(MediaSourceService::_parseIp("10.0.0.255"), (QList<int> {10, 0, 0, 255}));
        QCOMPARE(MediaSourceService::_parseIp("::1"), QList<int> {});
        QCOMPARE(MediaSourceService::_parseIp("10.0.0.256"), std::nullopt);
        QCOMPARE(MediaSourceService::_parseIp("nas"), std::nullopt);
    }

    // Follows the count of detection runs through sharing, expiry, a forced run and the two kinds
    // of answer without a lasting offer. The steps build on each other's count and clock, so
    // inserting one shifts the numbers after it.
    void findOutsideCaches()
    {
        MediaSourceService &service = MediaSourceService::instance();
        _script->reports.insert("nas", offering("https://nas.example.net/dav/"));
        // Neither host can have an outside address, so the answer comes without a detection and
        // the log stays empty.
        QCOMPARE(awaited(service.findOutside("files.example.com")), std::nullopt);
        QCOMPARE(awaited(service.findOutside("203.0.113.7")), std::nullopt);
        QVERIFY(_script->runs.isEmpty());

        // Two callers while the first detection runs share it.
        QCoro::Task<std::optional<RemoteOffer>> early = service.findOutside("nas");
        // `early` has started but waits for the scripted delay, so this call finds it running. The
        // count of 1 checked below proves that both used the same run.
        const std::optional<RemoteOffer> second = awaited(service.findOutside("nas"));
        QCOMPARE(awaited(std::move(early)), second);
        QCOMPARE(second->url, QString("https://nas.example.net/dav/"));
        // 119 s after the first run the answer is still remembered.
        _now += 119000;
        QCOMPARE(awaited(service.findOutside("nas")), second);
        QCOMPARE(_script->runs.size(), 1);
        // The last argument asks for a fresh detection although the remembered answer hasn't
        // expired, which raises the count to 2.
        awaited(service.findOutside("nas", {}, true));
        QCOMPARE(_script->runs.size(), 2);
        _now += 2000; // 121 s after the first, 2 s after the fresh one
        awaited(service.findOutside("nas"));
        QCOMPARE(_script->runs.size(), 2);
        // Now 122 s have passed since the fresh run, so its answer has expired and a third run
        // starts.
        _now += 120000;
        awaited(service.findOutside("nas"));
        QCOMPARE(_script->runs.size(), 3);

        // Found nothing: remembered. Ran out of time: answered, not kept.
        QCOMPARE(awaited(service.findOutside("10.0.0.9")), std::nullopt);
        // Repeating the question adds no run: the count goes from 3 to 4 for both calls together,
        // so "nothing found" is remembered too.
        QCOMPARE(awaited(service.findOutside("10.0.0.9")), std::nullopt);
        QCOMPARE(_script->runs.size(), 4);
        _script->reports.insert("box", offering("https://box.example.net/", true));
        QCOMPARE(awaited(service.findOutside("box"))->url, QString("https://box.example.net/"));
        // The incomplete answer was not kept, so this call detects again and the two calls take
        // the count from 4 to 6.
        awaited(service.findOutside("box"));
        QCOMPARE(_script->runs.size(), 6);
    }

    void prefetchBatches()
    {
        MediaSourceService &service = MediaSourceService::instance();
        _script->reports.insert("nas", offering("https://nas.example.net/"));
        // Duplicates, empty and blank names and the public host all drop out, which leaves one run
        // for "nas".
        service.prefetchOutside({"nas", "", "nas", "files.example.com", "  "});
        QCOMPARE(_script->runs, (QList<QStringList> {{"nas"}}));
        // Joins the run started by the prefetch or uses its answer; the later count of 2 leaves no
        // room for a run of its own.
        QCOMPARE(awaited(service.findOutside("nas"))->url, QString("https://nas.example.net/"));
        // "nas" is already known, so the second batch holds just the new address.
        service.prefetchOutside({"nas", "192.168.1.7"});
        QCOMPARE(_script->runs.size(), 2);
        QCOMPARE(_script->runs.last(), QStringList {"192.168.1.7"});
        QCOMPARE(awaited(service.findOutside("192.168.1.7")), std::nullopt);
        QCOMPARE(_script->runs.size(), 2);
    }

    // Goes through the choice of address one field at a time, reusing the same connection; each
    // check depends on the changes made before it.
    void activeEndpoints()
    {
        MediaSourceService &service = MediaSourceService::instance();
        MediaConnection c;
        c.type = MediaSourceType::webdav;
        c.host = "192.168.7.20"; // another /24 than the machine's
        c.port = 5005;
        c.outside = RemoteEndpoint {"https://nas.example.net:5006/", QString("bob"), QString()};
        c.reach = MediaReach::both;
        QElapsedTimer clock;
        clock.start();
        const MediaSourceService::Endpoint far = awaited(service.activeEndpoint(c));
        QVERIFY(far.outside);
        QVERIFY(far.conn.viaOutside);
        QCOMPARE(far.conn.host, QString("nas.example.net"));
        // The local address leads nowhere on most networks, and trying it would normally cost a
        // connection timeout; a quick answer shows that it was skipped.
        QVERIFY2(clock.elapsed() < 300, "a connection was tried");

        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost, 0));
        c.host = "127.0.0.1";
        c.port = listening.serverPort();
        QVERIFY(!awaited(service.activeEndpoint(c)).outside);
        // With the port closed, the loopback connection is refused and the same settings now lead
        // outside.
        listening.close();
        QVERIFY(awaited(service.activeEndpoint(c)).outside);
        // A fixed choice beats reachability: nobody listens on the port any more, yet the inside
        // address is returned.
        c.reach = MediaReach::inside;
        QVERIFY(!awaited(service.activeEndpoint(c)).outside);
        c.reach = MediaReach::outside;
        QVERIFY(awaited(service.activeEndpoint(c)).outside);
        // With no outside address stored, even a connection set to `outside` has to use the inside
        // one.
        c.outside.reset();
        QVERIFY(!awaited(service.activeEndpoint(c)).outside);
    }

    // Reads the UDN from the running server's own description, then checks the same address once
    // with that UDN and once with another.
    void dlnaReachableOnlyWithItsUdn()
    {
        QTemporaryDir dir;
        test::Minidlna minidlna(dir.path());
        QVERIFY(QDir().mkpath(minidlna.mediaDir()));
        QVERIFY(test::Minidlna::makeVideo(minidlna.mediaDir() + "/a.mp4").isEmpty());
        const QString why = minidlna.start(1);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QNetworkAccessManager client;
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(QUrl(minidlna.location()))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        const QString body = QString::fromUtf8(reply->readAll());
        const qsizetype at = body.indexOf("<UDN>");
        QVERIFY(at > 0);
        // 5 is the length of "<UDN>". With the tag at 100 and its end tag at 146, the text starts
        // at 105 and is 146 - 100 - 5 = 41 characters long.
        const QString udn = body.mid(at + 5, body.indexOf("</UDN>") - at - 5);

        MediaConnection c;
        c.type = MediaSourceType::dlna;
        c.host = "127.0.0.1";
        c.port = minidlna.port();
        c.descUrl = minidlna.location();
        // Upper case and surrounding spaces must not matter when the saved UDN is compared with
        // the served one.
        c.udn = " " + udn.toUpper() + " ";
        QVERIFY(awaited(MediaSourceService::insideReachable(c)));
        // Host, port and description address are unchanged, so the UDN alone makes the server
        // count as not reachable.
        c.udn = "uuid:4d696e69-444c-164e-9d41-000000000000";
        QVERIFY(!awaited(MediaSourceService::insideReachable(c)));
    }

    // A hostile description: its UDN only past what a description may hold,
    // or an answer that never ends. Neither is read whole: the server is
    // not taken for the saved one, and memory stays bounded.
    void dlnaDescriptionIsReadWithALimit_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("UDN past the limit") << false;
        QTest::newRow("endless answer") << true;
    }

    void dlnaDescriptionIsReadWithALimit()
    {
        QFETCH(bool, endless);
        const QByteArray udn = "uuid:hostile-1";
        HttpServer server;
        server.setHandler([&](const HttpRequest &, HttpResponder *responder) {
            const QByteArray head = "<?xml version=\"1.0\"?><root><device>";
            if (!endless) {
                // The filler is as long as the whole limit and follows the opening tags, so the
                // UDN begins past the point where reading has to stop.
                responder->respond(200, {{"Content-Type", "text/xml"}},
                                   head + QByteArray(DlnaClient::kMaxDescriptionBytes, ' ') + "<UDN>" + udn
                                       + "</UDN></device></root>");
                return;
            }
            test::answerEndlessly(responder, {{"Content-Type", "text/xml"}}, head);
        });
        QVERIFY(server.listen());
        MediaConnection c;
        c.type = MediaSourceType::dlna;
        c.host = "127.0.0.1";
        c.port = server.port();
        c.descUrl = QStringLiteral("http://127.0.0.1:%1/rootDesc.xml").arg(server.port());
        // The saved UDN is the one being served, so in the first case a reader without the limit
        // would find it and report the server as reachable.
        c.udn = QString::fromLatin1(udn);
        QVERIFY(!awaited(MediaSourceService::insideReachable(c)));
        // The peak covers the whole test process so far, not just this request; the bound is 300
        // MB, and a value of 0 or less counts as a failed measurement.
        const qint64 peakKb = test::peakResidentKb();
        QVERIFY2(peakKb > 0 && peakKb < 300 * 1024, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
    }

    // One host has a WebDAV server on the LAN and the other just a DLNA server, which separates
    // completing a found entry from adding a new one.
    void scanGetsOutsideAddresses()
    {
        _script->reports.insert("192.168.1.5", offering("https://nas.example.net/"));
        _script->reports.insert("192.168.1.1", offering("https://router.example.net/dav/"));
        LanScanResult scan;
        scan.servers.append(LanMediaServer {DlnaServer {"Router media", "u1", {}}, "http://192.168.1.1:8200/d.xml", {}});
        scan.webdav.append(LanWebdav {"192.168.1.5", QUrl("http://192.168.1.5:5005/"), false, std::nullopt, {}});
        scan.upHosts = QStringList {"192.168.1.1", "192.168.1.5", "192.168.1.9"};
        const QList<LanWebdav> found = awaited(MediaSourceService::instance()._withOutsideWebdav(scan));
        QCOMPARE(found.size(), 2);
        // The entry found on the LAN stays a local one and merely gains the host name of its
        // outside address.
        QCOMPARE(found[0].outsideHost, QString("nas.example.net"));
        QVERIFY(!found[0].outside);
        // The scan saw no WebDAV on this host, so the outside address becomes an entry of its own
        // and borrows its name from the DLNA server there.
        QCOMPARE(found[1].host, QString("192.168.1.1"));
        QCOMPARE(found[1].uri, QUrl("https://router.example.net/dav/"));
        QVERIFY(found[1].outside);
        QCOMPARE(found[1].name, QString("Router media"));
        QCOMPARE(_script->runs, (QList<QStringList> {{"192.168.1.1", "192.168.1.5"}}));
    }
};

ZELVO_TEST_GUILESS_MAIN(MediaOutsideTest)

#include "tst_mediaoutside.moc"
} // namespace tst_mediaoutside
