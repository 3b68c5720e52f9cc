#include "core/argumenterror.h"
#include "core/http/httpserver.h"
#include "homenet/net/locality.h"
#include "homenet/relay/authproxy.h"
#include "homenet/webdav/webdavclient.h"
#include "support/homenet/apache.h"
#include "support/homenet/awaited.h"
#include "support/homenet/curlfetch.h"
#include "support/homenet/memorysource.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace tst_authproxy {

using namespace zelvo;
using zelvo::test::ApacheServer;
using zelvo::test::awaited;
using zelvo::test::curlFetch;
using zelvo::test::MemorySource;

// The caller keeps its own shared pointer to the source, so it can read the counters after the
// requests. The default name matters too: its ending leads to the video/mp4 type that ranges()
// expects.
QString registered(std::shared_ptr<RelaySource> source, const QString &name = QStringLiteral("a.mp4"))
{
    return awaited(AuthProxy::shared().urlForSource(std::move(source), name));
}

// Puts content at /dav/<name> of a started server and hands the server
// over; the file's URL there, empty when it could not be written.
QUrl apacheFile(ApacheServer &apache, const QString &name, const QByteArray &content)
{
    QFile file(apache.docRoot() + QStringLiteral("/dav/") + name);
    // A short write counts as a failure too, since later checks compare the served bytes with the
    // whole content.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    // Closing writes out what QFile still buffers, so the server finds the complete file from the
    // first request on.
    file.close();
    apache.handOver();
    QUrl upstream = apache.httpBase();
    upstream.setPath(QStringLiteral("/dav/") + name);
    return upstream;
}

// The kernel memory held by the receive queues of this machine's
// connections to a local server port (ss's skmem r), -1 when ss cannot say.
qint64 upstreamQueued(quint16 port)
{
    QProcess ss;
    // The filter on the destination port picks the relay's end of each connection. The server's
    // end has the port as its source, so its queues are not counted. The options ask for TCP,
    // plain numbers, socket memory and no header line.
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tnmH"), QStringLiteral("state"), QStringLiteral("established"),
                                    QStringLiteral("dport = :%1").arg(port)});
    if (!ss.waitForFinished(5000) || ss.exitCode() != 0)
        return -1;
    // From a text such as skmem:(r4096,rb131072 the capture takes 4096, the memory in use, and not
    // the limit that follows it.
    static const QRegularExpression held(QStringLiteral(R"(skmem:\(r(\d+),)"));
    qint64 total = 0;
    // Adds up all connections found. With none the sum is 0, which differs from the -1 of a failed
    // ss.
    for (QRegularExpressionMatchIterator it = held.globalMatch(QString::fromLatin1(ss.readAllStandardOutput()));
         it.hasNext();)
        total += it.next().captured(1).toLongLong();
    return total;
}

// Gives the whole header value as bytes, the form in which urlFor takes a sign-in.
QByteArray basicOfAlice()
{
    return WebdavClient::basicAuth(ApacheServer::user(), ApacheServer::password()).toLatin1();
}

class AuthProxyTest : public QObject {
    Q_OBJECT

private slots:
    // Entries and the bound port live in the shared relay, so without this a test would start with
    // those of the one before.
    void init() { AuthProxy::resetForTest(); }
    // The host lookup is global as well: a fake one left in place would decide which hosts count
    // as local in later tests.
    void cleanup()
    {
        AuthProxy::resetForTest();
        setHostLookupForTest({});
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentRange");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("length");
        // A length of -1: no body is checked (416 and 502).
        QTest::newRow("no range") << "" << 200 << "" << 0LL << 1000LL;
        QTest::newRow("open from 0") << "bytes=0-" << 206 << "bytes 0-999/1000" << 0LL << 1000LL;
        QTest::newRow("100-199") << "bytes=100-199" << 206 << "bytes 100-199/1000" << 100LL << 100LL;
        // An end past the last byte is cut to 999, which leaves 999 - 990 + 1 = 10 bytes.
        QTest::newRow("past the end") << "bytes=990-5000" << 206 << "bytes 990-999/1000" << 990LL << 10LL;
        // A suffix counts from the end: 1000 - 100 = 900 is the first byte.
        QTest::newRow("last 100") << "bytes=-100" << 206 << "bytes 900-999/1000" << 900LL << 100LL;
        // A suffix longer than the file starts at 0, but the answer stays a 206 and not a plain
        // 200.
        QTest::newRow("suffix over the size") << "bytes=-5000" << 206 << "bytes 0-999/1000" << 0LL << 1000LL;
        // Blanks around the unit and the numbers are accepted. Both ends are included, so 5 to 9
        // is five bytes.
        QTest::newRow("white space") << " bytes = 5 - 9 " << 206 << "bytes 5-9/1000" << 5LL << 5LL;
        // The last byte is 999, so a start of 1000 cannot be met. The 416 tells the client the
        // real size.
        QTest::newRow("from 1000") << "bytes=1000-" << 416 << "bytes */1000" << 0LL << -1LL;
        QTest::newRow("suffix of 0") << "bytes=-0" << 416 << "bytes */1000" << 0LL << -1LL;
        // A range that makes no sense is ignored, and the whole file is sent. The three rows below
        // are treated the same way: several ranges, another unit, and the unit in capitals.
        QTest::newRow("end before start") << "bytes=200-100" << 200 << "" << 0LL << 1000LL;
        QTest::newRow("two ranges") << "bytes=0-9,20-29" << 200 << "" << 0LL << 1000LL;
        QTest::newRow("another unit") << "items=0-9" << 200 << "" << 0LL << 1000LL;
        QTest::newRow("unit in capitals") << "Bytes=0-9" << 200 << "" << 0LL << 1000LL;
        // The largest signed 64-bit number is 9223372036854775807, so this start cannot be held.
        // It ends in a 502, unlike a start that is merely past the end.
        QTest::newRow("number past 64 bits") << "bytes=99999999999999999999-" << 502 << "" << 0LL << -1LL;
    }
    void ranges()
    {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QString, contentRange);
        QFETCH(qint64, first);
        QFETCH(qint64, length);
        auto source = std::make_shared<MemorySource>(1000);
        const QString url = registered(source);
        QStringList extra;
        // The first row must send no Range header at all; an empty header would be another case.
        if (!range.isEmpty())
            extra << "-H" << "Range: " + range;
        const test::CurlAnswer answer = curlFetch(url, extra);
        QCOMPARE(answer.status, status);
        QCOMPARE(QString::fromLatin1(answer.header("content-range")), contentRange);
        // These answers are settled from the size alone, so the source must not have been read.
        if (length < 0) {
            QVERIFY(answer.body.isEmpty());
            QCOMPARE(source->counts()->reads, 0);
            return;
        }
        QCOMPARE(answer.header("content-length"), QByteArray::number(length));
        QCOMPARE(answer.header("content-type"), QByteArray("video/mp4"));
        QCOMPARE(answer.header("accept-ranges"), QByteArray("bytes"));
        // bytes() takes an end that is not included: for 100-199 the call is bytes(100, 200).
        QCOMPARE(answer.body, MemorySource::bytes(first, first + length));
        // One request opens the source once; a relay that read it again for each piece would show
        // a higher count.
        QCOMPARE(source->counts()->reads, 1);
    }

    void emptyFileAndHead()
    {
        auto empty = std::make_shared<MemorySource>(0);
        const QString url = registered(empty);
        const test::CurlAnswer whole = curlFetch(url);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.header("content-length"), QByteArray("0"));
        // No byte exists, so each form of range fails here, even the open one from 0 and the
        // suffix that a larger file would accept.
        for (const char *range : {"bytes=0-", "bytes=-100", "bytes=5-9"}) {
            const test::CurlAnswer answer = curlFetch(url, {"-H", QStringLiteral("Range: ") + range});
            QCOMPARE(answer.status, 416);
            QCOMPARE(answer.header("content-range"), QByteArray("bytes */0"));
        }
        QCOMPARE(empty->counts()->reads, 0);
        // The size is asked once and kept for the entry.
        QCOMPARE(empty->counts()->sizes, 1);

        auto file = std::make_shared<MemorySource>(1000);
        // The ending in capitals checks that the content type is found whatever the case of the
        // letters.
        const QString headUrl = registered(file, QStringLiteral("song.FLAC"));
        // The -I option sends HEAD. The headers have to match those of a GET for 10-19, with a
        // length of 19 - 10 + 1 = 10, while the source is left unread.
        const test::CurlAnswer head = curlFetch(headUrl, {"-I", "-H", "Range: bytes=10-19"});
        QCOMPARE(head.status, 206);
        QCOMPARE(head.header("content-length"), QByteArray("10"));
        QCOMPARE(head.header("content-type"), QByteArray("audio/flac"));
        QCOMPARE(file->counts()->reads, 0);
    }

    void lookupsAndLimit()
    {
        auto source = std::make_shared<MemorySource>(10);
        const QString first = registered(source);
        // Registering a source again gives a second token rather than the first one, so each URL
        // can be released by itself.
        const QString again = registered(source);
        QVERIFY(first != again);
        QCOMPARE(curlFetch(again).body, MemorySource::bytes(0, 10));
        const QStringList parts = first.split('/');
        QCOMPARE(parts.value(3).size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(parts.value(3)).hasMatch());

        const QString port = QString::number(AuthProxy::shared().serverForTest()->port());
        const QString base = QStringLiteral("http://127.0.0.1:") + port;
        QCOMPARE(curlFetch(base + "/").status, 404);
        // A token of the right form that was never given out is answered just like a path without
        // one.
        QCOMPARE(curlFetch(base + "/0123456789abcdef0123456789abcdef/a.mp4").status, 404);
        // The token is valid here, so the 405 is about the method and not about a missing entry.
        QCOMPARE(curlFetch(first, {"-X", "POST"}).status, 405);

        QVERIFY(AuthProxy::shared().isRelayUrl(first));
        QString otherPort = first;
        // A URL still counts as the relay's with another port, so the token decides and not the
        // port.
        otherPort.replace(":" + port + "/", QStringLiteral(":1/"));
        QVERIFY(AuthProxy::shared().isRelayUrl(otherPort));
        QString named = first;
        named.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QVERIFY(!AuthProxy::shared().isRelayUrl(named));
        QVERIFY(!AuthProxy::shared().isRelayUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));

        // 2 so far; 63 more make 65, pushing out the first.
        QString last;
        // The first goes and the second stays, so the relay holds 64 entries. A player that never
        // releases its URLs loses an old one at the next registration beyond that.
        for (int i = 0; i < 63; ++i)
            last = registered(source, QStringLiteral("f %1.mkv").arg(i));
        // The loop ends at 62, and the blank in the name is percent-encoded in the URL.
        QVERIFY(last.endsWith(QStringLiteral("/f%2062.mkv")));
        QCOMPARE(curlFetch(first).status, 404);
        QVERIFY(!AuthProxy::shared().isRelayUrl(first));
        QCOMPARE(curlFetch(again).status, 200);
        QCOMPARE(curlFetch(last).status, 200);

        // A player done with its file gives the token back.
        AuthProxy::shared().release(last);
        QCOMPARE(curlFetch(last).status, 404);
        QVERIFY(!AuthProxy::shared().isRelayUrl(last));
        // Releasing a URL the relay never gave out must do nothing: no exception, and no other
        // entry lost.
        AuthProxy::shared().release(QStringLiteral("http://example.com/whatever"));
        QCOMPARE(curlFetch(again).status, 200);
    }

    // Releasing a URL while a connection streams it lets that one finish.
    void releaseKeepsARunningAnswer()
    {
        // The 8 MiB keep the answer going for a while, so that the release can fall in the middle
        // of it.
        auto source = std::make_shared<MemorySource>(qint64(8) << 20);
        const QString url = registered(source);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, QUrl(url).port());
        QVERIFY(client.waitForConnected(5000));
        // A raw request is used because curlFetch returns only with the finished answer, too late
        // to release the URL while it streams.
        client.write("GET " + QUrl(url).path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // The first bytes prove that the answer has begun. Released earlier, the URL would simply
        // give a 404.
        QTRY_VERIFY(client.bytesAvailable() > 0);
        AuthProxy::shared().release(url);
        QByteArray got;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && got.size() < (qint64(8) << 20)) {
            // qWait runs the event loop, without which the client socket would receive nothing.
            QTest::qWait(1);
            got += client.readAll();
        }
        const qsizetype bodyAt = got.indexOf("\r\n\r\n") + 4;
        // Without the blank line indexOf gives -1 and bodyAt becomes 3, so anything up to 4 means
        // that no complete header came.
        QVERIFY(bodyAt > 4);
        // The loop above counts the headers as well, so it can stop a little short of the full
        // body. Each poll here appends what has arrived since, until the body alone is exactly
        // 8388608 bytes.
        QTRY_COMPARE_WITH_TIMEOUT((got += client.readAll()).size() - bodyAt, qsizetype(8) << 20, 20000);
        QCOMPARE(curlFetch(url).status, 404);
    }

    void rebindsOnTheSamePort()
    {
        auto source = std::make_shared<MemorySource>(100);
        const QString url = registered(source);
        const quint16 port = AuthProxy::shared().serverForTest()->port();
        QVERIFY(!awaited(AuthProxy::shared().ensureRunning())); // answers: nothing changes
        QCOMPARE(AuthProxy::shared().serverForTest()->port(), port);

        // Only the listening server is closed. The registered entries stay, which is what lets the
        // old URL work again later.
        AuthProxy::shared().serverForTest()->close();
        // A status of 0 means that curl got no HTTP answer at all.
        QCOMPARE(curlFetch(url).status, 0);
        // True tells that a new bind was needed; the call above, with the server still up, gave
        // false.
        QVERIFY(awaited(AuthProxy::shared().ensureRunning()));
        // A player holds the URL with the port in it, so a bind to another port would break the
        // URLs already given out.
        QCOMPARE(AuthProxy::shared().serverForTest()->port(), port);
        const test::CurlAnswer answer = curlFetch(url);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, MemorySource::bytes(0, 100));
    }

    void signInGoesToLocalHostsOnly_data()
    {
        QTest::addColumn<QString>("upstream");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("single label, private") << "http://nas/a.mkv" << true;
        QTest::newRow(".local, link-local") << "http://nas.local/a.mkv" << true;
        // The fake lookup gives this name one private and one public address. A single public one
        // is enough to refuse the sign-in.
        QTest::newRow("single label, public") << "http://router/a.mkv" << false;
        QTest::newRow(".local that does not resolve") << "http://gone.local/a.mkv" << false;
        QTest::newRow("dotted public name") << "http://files.example.com/a.mkv" << false;
        QTest::newRow("192.168.1.5") << "http://192.168.1.5/a.mkv" << true;
        // The private block runs from 172.16 to 172.31, so 172.20 is inside it, and 172.32, tried
        // below, is just outside.
        QTest::newRow("172.20.0.9") << "http://172.20.0.9/a.mkv" << true;
        QTest::newRow("fd00::5") << "http://[fd00::5]:8080/a.mkv" << true;
        QTest::newRow("172.32.0.9") << "http://172.32.0.9/a.mkv" << false;
        QTest::newRow("203.0.113.7") << "http://203.0.113.7/a.mkv" << false;
        // The host does not matter with https, where the sign-in travels encrypted.
        QTest::newRow("https, public") << "https://files.example.com/a.mkv" << true;
    }
    void signInGoesToLocalHostsOnly()
    {
        QFETCH(QString, upstream);
        QFETCH(bool, allowed);
        // Stands in for the system's name lookup, so the results do not depend on the network.
        // Names not listed here, such as gone.local, do not resolve. The numeric hosts are not
        // listed either, so they have to be judged by the address itself.
        setHostLookupForTest([](const QString &host) -> std::optional<QList<QHostAddress>> {
            if (host == QLatin1String("nas"))
                return QList<QHostAddress>{QHostAddress("192.168.1.5")};
            if (host == QLatin1String("nas.local"))
                return QList<QHostAddress>{QHostAddress("169.254.3.4"), QHostAddress("fe80::1")};
            if (host == QLatin1String("router"))
                return QList<QHostAddress>{QHostAddress("192.168.1.1"), QHostAddress("198.51.100.2")};
            if (host == QLatin1String("files.example.com"))
                return QList<QHostAddress>{QHostAddress("203.0.113.9")};
            return std::nullopt;
        });
        const auto attempt = [&] {
            return awaited(AuthProxy::shared().urlFor(QUrl(upstream), QByteArray("Basic YTpi"), {}));
        };
        if (allowed) {
            QVERIFY(attempt().endsWith(QStringLiteral("/a.mkv")));
            return;
        }
        try {
            attempt();
            // Reached only when attempt() returned without throwing, which means the sign-in was
            // taken for a public host.
            QFAIL("a sign-in was accepted for a host that is not local");
        } catch (const ArgumentError &error) {
            QCOMPARE(error.name(), QStringLiteral("upstream"));
            QCOMPARE(error.message(), QStringLiteral("a sign-in is sent over https only"));
            // The error must not carry the full URL, so the path with the file's name has to be
            // absent from its value.
            QVERIFY(!error.value().contains(QLatin1String("a.mkv")));
        }
        QVERIFY(!AuthProxy::shared().serverForTest()); // nothing registered, nothing bound
        // Without a sign-in any host is fine.
        QVERIFY(!awaited(AuthProxy::shared().urlFor(QUrl(upstream), std::nullopt, {})).isEmpty());
    }

    void forwardsToApache()
    {
        QTemporaryDir dir;
        ApacheServer apache;
        QVERIFY2(apache.start(dir.path()).isEmpty(), "apache did not start");
        const QByteArray content = MemorySource::bytes(0, 300000);
        const QUrl upstream = apacheFile(apache, QStringLiteral("clip.mp4"), content);
        QVERIFY(upstream.isValid());
        const QByteArray basic = basicOfAlice();
        const QString url = awaited(AuthProxy::shared().urlFor(upstream, basic, {}));
        QVERIFY(url.endsWith(QStringLiteral("/clip.mp4")));

        // The client's wish for gzip must not reach the server. Offsets and lengths in a range
        // answer refer to the bytes sent, so a compressed body would no longer fit bytes 1000-1999
        // of the file.
        const test::CurlAnswer part = curlFetch(url, {"-H", "Range: bytes=1000-1999", "-H", "Accept-Encoding: gzip"});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.header("content-range"), QByteArray("bytes 1000-1999/300000"));
        QCOMPARE(part.header("content-length"), QByteArray("1000"));
        QCOMPARE(part.body, content.mid(1000, 1000));
        // This option makes curl ask for compression by itself; the body must still be the plain
        // file.
        const test::CurlAnswer whole = curlFetch(url, {"--compressed"});
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, content);

        // The upstream status passes unchanged; a sign-in it refuses too.
        QUrl missing = upstream;
        missing.setPath(QStringLiteral("/dav/none.mp4"));
        QCOMPARE(curlFetch(awaited(AuthProxy::shared().urlFor(missing, basic, {}))).status, 404);
        // Registration does not try the sign-in. The server judges it at the first request, and
        // its 401 goes through to the player.
        QCOMPARE(curlFetch(awaited(AuthProxy::shared().urlFor(upstream, QByteArray("Basic eDp5"), {}))).status, 401);

        const QStringList log = apache.accessLog();
        const QStringList relayed = log.filter(QStringLiteral("/dav/clip.mp4"));
        // The three are the part, the whole file and the refused sign-in; the request for none.mp4
        // is filtered out.
        QCOMPARE(relayed.size(), 3);
        // The first line belongs to the range request. It shows that the user came from the stored
        // sign-in, since curl sent none, and that the range was passed on unchanged.
        QVERIFY2(relayed[0].contains(QStringLiteral(" alice GET ")) && relayed[0].contains(QStringLiteral("range=\"bytes=1000-1999\"")),
                 qPrintable(relayed[0]));
        for (const QString &line : log)
            QVERIFY2(line.contains(QStringLiteral("encoding=\"identity\"")), qPrintable(line));
    }

    // A client slower than the server, reading in bursts with stalls
    // between them: what its socket does not take waits in the relay and
    // goes on in order, byte for byte.
    void forwardsToASlowClient()
    {
        QTemporaryDir dir;
        ApacheServer apache;
        QVERIFY2(apache.start(dir.path()).isEmpty(), "apache did not start");
        const QByteArray content = MemorySource::bytes(0, 12 << 20);
        const QUrl upstream = apacheFile(apache, QStringLiteral("big.bin"), content);
        QVERIFY(upstream.isValid());
        const QUrl url(awaited(AuthProxy::shared().urlFor(upstream, basicOfAlice(), {})));

        QTcpSocket client;
        // Without this limit QTcpSocket would take in all that arrives, and the relay would never
        // notice a slow reader.
        client.setReadBufferSize(256 * 1024);
        client.connectToHost(QHostAddress::LocalHost, url.port());
        QVERIFY(client.waitForConnected(5000));
        client.write("GET " + url.path(QUrl::FullyEncoded).toLatin1()
                     + " HTTP/1.1\r\nHost: x\r\nRange: bytes=1000-\r\n\r\n");
        // The request starts at byte 1000, so the first 1000 bytes are missing from what is
        // expected.
        const QByteArray expected = content.mid(1000);
        QByteArray got;
        qsizetype bodyAt = -1;
        QDeadlineTimer deadline(30000);
        for (int round = 0; !deadline.hasExpired(); ++round) {
            // Rounds 0, 4, 8 and so on stall for 50 ms, and the three between them read almost at
            // once, which makes the bursts.
            QTest::qWait(round % 4 == 0 ? 50 : 1);
            got += client.readAll();
            // The header is searched for only until it is found. Later blank lines could be part
            // of the file's own bytes.
            if (bodyAt < 0 && got.contains("\r\n\r\n"))
                bodyAt = got.indexOf("\r\n\r\n") + 4;
            if (bodyAt >= 0 && got.size() - bodyAt >= expected.size())
                break;
        }
        QVERIFY(bodyAt > 0);
        QVERIFY2(got.startsWith("HTTP/1.1 206"), got.left(100).constData());
        const QByteArray body = got.mid(bodyAt);
        // Comparing the sizes first tells a cut answer apart from one of full length with wrong or
        // reordered bytes.
        QCOMPARE(body.size(), expected.size());
        QVERIFY(body == expected);
    }

    // A paused player leaves the server's connection queued in the kernel:
    // what waits there stays a few MiB, not the system's receive limit.
    void pausedClientHoldsLittleOfTheServer()
    {
        QTemporaryDir dir;
        ApacheServer apache;
        QVERIFY2(apache.start(dir.path()).isEmpty(), "apache did not start");
        const QUrl upstream = apacheFile(apache, QStringLiteral("paused.bin"), MemorySource::bytes(0, 256 << 20));
        QVERIFY(upstream.isValid());
        const QUrl url(awaited(AuthProxy::shared().urlFor(upstream, basicOfAlice(), {})));

        // A player (curl here) fills its cache at full speed first, so the
        // kernel's buffers grow with the pace, and then pauses.
        QProcess player;
        player.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--limit-rate"), QStringLiteral("400M"),
                                              QStringLiteral("-o"), QStringLiteral("/dev/null"), url.toString()});
        QVERIFY(player.waitForStarted(5000));
        // At 400 MiB a second the 256 MiB take about 0.64 s, so after 400 ms curl has fetched at
        // most some 160 MiB and is still running. A smaller file or a longer wait would let it
        // finish before the pause.
        QTest::qWait(400);
        QVERIFY(player.state() == QProcess::Running);
        ::kill(pid_t(player.processId()), SIGSTOP);
        // Runs on each way out, also when a check below returns early, so that no stopped curl
        // stays behind.
        auto resume = qScopeGuard([&] {
            ::kill(pid_t(player.processId()), SIGCONT);
            player.kill();
            player.waitForFinished(5000);
        });
        qint64 queued = 0;
        // Watches for about 3 s and keeps the highest reading, since a single look could miss the
        // peak. A failed ss gives -1, which max leaves out, so failures alone end at 0 and are
        // caught by the next check.
        for (int round = 0; round < 30; ++round) {
            QTest::qWait(100);
            queued = std::max(queued, upstreamQueued(quint16(upstream.port())));
        }
        QVERIFY2(queued > 0, "no upstream connection seen");
        qInfo() << "queued upstream while paused:" << queued;
        // The limit is 3 MiB, or 3145728 bytes, summed over the connections to this server.
        QVERIFY2(queued <= (qint64(3) << 20), qPrintable(QString::number(queued)));
    }

    void upstreamFailureIs502()
    {
        // Listening on port 0 lets the system pick a free port. Closing it again leaves a port
        // that refuses connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        // Registering succeeds although nothing listens there; the failure shows only when the URL
        // is fetched.
        const QString url = awaited(AuthProxy::shared().urlFor(
            QUrl(QStringLiteral("http://127.0.0.1:%1/x.mkv").arg(port)), std::nullopt, {}));
        QCOMPARE(curlFetch(url).status, 502);
    }

    // A client that stops reading stops the reading: the relay takes from
    // the source only what the client's queue leaves room for.
    void backPressure()
    {
        auto source = std::make_shared<MemorySource>(qint64(256) << 20);
        const QUrl url(registered(source));
        QTcpSocket client;
        // A small read buffer makes the client's side fill quickly, so the stall reaches the relay
        // early.
        client.setReadBufferSize(64 * 1024);
        client.connectToHost(QHostAddress::LocalHost, url.port());
        QVERIFY(client.waitForConnected(5000));
        client.write("GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY(source->counts()->handed > 0);
        // Gives the relay time to fill the buffers between source and client before the count is
        // taken.
        QTest::qWait(500);
        const qint64 stalled = source->counts()->handed;
        // Of 256 MiB, less than 8 may have been handed out by now. That covers the relay's queue
        // and the socket buffers together.
        QVERIFY2(stalled < (qint64(8) << 20), qPrintable(QString::number(stalled)));
        QTest::qWait(300);
        // A relay that was only slow would have moved on during the 300 ms; an equal count shows
        // that it really waits.
        QCOMPARE(source->counts()->handed, stalled);
        // Reading again lets it go on.
        qint64 taken = 0;
        QDeadlineTimer deadline(10000);
        // 32 MiB is four times what may be waiting in buffers, so the client can reach it only if
        // the relay reads the source again.
        while (taken < (qint64(32) << 20) && !deadline.hasExpired()) {
            QTest::qWait(1);
            taken += client.readAll().size();
        }
        QVERIFY(taken >= (qint64(32) << 20));
        // What was handed out but not yet taken must stay below 8 MiB while the stream runs too,
        // not just during the stall.
        QVERIFY(source->counts()->handed - taken < (qint64(8) << 20));
    }
};

ZELVO_TEST_GUILESS_MAIN(AuthProxyTest)

#include "tst_authproxy.moc"
} // namespace tst_authproxy
