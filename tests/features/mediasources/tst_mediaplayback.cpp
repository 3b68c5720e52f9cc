/*
 * Checks how a media entry turns into something a player can open: a direct URL, a relay URL or a
 * download. The first tests compare the bare decisions row by row; the later ones pull real bytes
 * through the relay from SMB, FTP and WebDAV servers. For those, initTestCase puts one clip into
 * the server roots and keeps its bytes in _clip, target() turns a row number into connection,
 * entry and password, and playbackFor turns these into the URL that curl or libmpv reads. The
 * proxy and the host lookup are shared by the whole process, so cleanup resets both after each
 * test.
 */
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/relaykeeper.h"
#include "homenet/net/locality.h"
#include "homenet/relay/authproxy.h"
#include "homeservers.h"
#include "support/homenet/awaited.h"
#include "support/homenet/curlfetch.h"
#include "support/homenet/scriptedsmb.h"
#include "support/homenet/tcpforwarder.h"
#include "support/testmain.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <clocale>
#include <mpv/client.h>

namespace tst_mediaplayback {

using namespace zelvo;
using namespace zelvo::test;

// Fields not set here, such as secure, viaOutside and share, keep their defaults, and a row that
// needs one sets it afterwards. The user is optional so that "no user" and "empty user" can be
// told apart; the rows below use both.
MediaConnection server(MediaSourceType type, const QString &host, int port, std::optional<QString> user)
{
    MediaConnection c;
    c.id = QStringLiteral("c1");
    c.type = type;
    c.host = host;
    c.port = port;
    c.username = std::move(user);
    return c;
}

MediaEntry file(const QString &id, std::optional<QString> url = std::nullopt, std::optional<qint64> size = std::nullopt)
{
    MediaEntry e;
    e.id = id;
    // Without a slash lastIndexOf answers -1, so mid(0) keeps the whole id: "a.mkv" stays as it
    // is, while "/M/a b.mkv" becomes "a b.mkv".
    e.name = id.mid(id.lastIndexOf('/') + 1);
    e.url = std::move(url);
    e.size = size;
    return e;
}

// The url is optional, so it is tested before it is dereferenced. A direct URL fails the last
// test, which lets callers tell it from a relayed one.
bool isRelayed(const Playback &playback)
{
    return playback.url && !playback.needsDownload && AuthProxy::shared().isRelayUrl(*playback.url);
}

// 60 s of H.264 with the index at the end, so a player must read the end
// of the file by range before it can play.
QString makeClip(const QString &path)
{
    // Answers an empty string on success and otherwise the error text, so callers test isEmpty().
    // With -g 10 at 10 frames a second, keyframes lie at most one second apart, which keeps the
    // seek in playAndSeek cheap to decode.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                  "-t", "60", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", path});
    // waitForFinished is also false when ffmpeg could not be started at all; the text after the
    // colon is then empty.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError());
    return {};
}

// Real libmpv, headless, driven while this thread's event loop (where the
// relay lives) keeps turning. Answers where playback stood after a seek to
// 45 s, or -1 with the reason in *why.
double playAndSeek(const QString &url, QString *why)
{
    // mpv_create answers null unless LC_NUMERIC is "C", and on Unix a Qt application object sets
    // the user's locale when it is built.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = mpv_create();
    // These go in before mpv_initialize, because config and its like are read there. The null
    // outputs need no screen or sound device but still keep time, so the position advances as in a
    // real player.
    for (const auto &[name, value] : {std::pair {"vo", "null"}, {"ao", "null"}, {"config", "no"}, {"terminal", "no"},
                                      {"ytdl", "no"}, {"input-default-bindings", "no"}})
        mpv_set_option_string(mpv, name, value);
    mpv_initialize(mpv);
    // Error messages end up in *why, and playsAndSeeks fails on them even when the position was
    // reached.
    mpv_request_log_messages(mpv, "error");
    // Held in a variable because load only borrows the pointer; a temporary would be gone before
    // mpv_command reads it.
    const QByteArray target = url.toUtf8();
    const char *load[] = {"loadfile", target.constData(), nullptr};
    mpv_command(mpv, load);
    // Polls with a zero timeout and lets qWait run the event loop in between. A blocking
    // mpv_wait_event would stop the relay on this same thread, and the player would wait for data
    // that cannot come. Answers false when the file ends or the time runs out.
    const auto waitFor = [&](mpv_event_id wanted, int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QTest::qWait(5);
            for (mpv_event *event = mpv_wait_event(mpv, 0); event->event_id != MPV_EVENT_NONE;
                 event = mpv_wait_event(mpv, 0)) {
                if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
                    // The event's data is valid only until the next mpv_wait_event, so the text is
                    // copied at once.
                    const auto *message = static_cast<mpv_event_log_message *>(event->data);
                    *why += QString::fromUtf8(message->prefix) + ": " + QString::fromUtf8(message->text);
                }
                // A file that ends or fails to open sends no further restart, so this gives up at
                // once and doesn't sit out the deadline.
                if (event->event_id == MPV_EVENT_END_FILE)
                    return false;
                if (event->event_id == wanted)
                    return true;
            }
        }
        return false;
    };
    double at = -1;
    // The restart event comes once when playback first begins and again when a seek has settled.
    // The seek is sent only after the first, so the second wait cannot be met by the start of the
    // file.
    if (waitFor(MPV_EVENT_PLAYBACK_RESTART, 20000)) {
        const char *seek[] = {"seek", "45", "absolute", nullptr};
        mpv_command(mpv, seek);
        if (waitFor(MPV_EVENT_PLAYBACK_RESTART, 20000)) {
            // Playback runs on after the seek, so a position slightly under 45 passes it in a
            // moment. The limit is for a player that stalls there.
            QDeadlineTimer deadline(5000);
            while (at < 45.0 && !deadline.hasExpired()) {
                QTest::qWait(20);
                mpv_get_property(mpv, "time-pos", MPV_FORMAT_DOUBLE, &at);
            }
        }
    }
    if (at < 0 && why->isEmpty())
        *why = QStringLiteral("no playback");
    mpv_terminate_destroy(mpv);
    return at;
}

class MediaPlaybackTest : public QObject {
    Q_OBJECT

    HomeServers _servers;

private slots:
    void cleanup()
    {
        // Without this a lookup left by playbackRows would answer nothing for hosts other than its
        // two, and relay URLs of one test would live on into the next.
        AuthProxy::resetForTest();
        setHostLookupForTest({});
    }

    // What can be decided from connection and entry alone: SMB and servers with a user name end as
    // a download, open ones as a plain URL.
    void resolveWithoutRelay_data()
    {
        QTest::addColumn<MediaConnection>("connection");
        QTest::addColumn<MediaEntry>("entry");
        QTest::addColumn<QString>("url"); // empty: needsDownload
        QTest::newRow("smb") << server(MediaSourceType::smb, "nas", 445, std::nullopt) << file("a.mkv") << "";
        QTest::newRow("ftp, user") << server(MediaSourceType::ftp, "nas", 21, QString("bob")) << file("/a.mkv") << "";
        // An empty user counts as anonymous. The entry has no URL, so one is built from host, port
        // and id, with the space written as %20.
        QTest::newRow("ftp, anonymous") << server(MediaSourceType::ftp, "nas", 2121, QString(""))
                                        << file("/M/a b.mkv") << "ftp://nas:2121/M/a%20b.mkv";
        QTest::newRow("webdav, user") << server(MediaSourceType::webdav, "nas", 80, QString("bob"))
                                      << file("/a.mkv", QString("http://nas/a.mkv")) << "";
        QTest::newRow("webdav open") << server(MediaSourceType::webdav, "nas", 80, std::nullopt)
                                     << file("/a.mkv", QString("http://nas/a.mkv")) << "http://nas/a.mkv";
        // A DLNA id such as "64$1" is no path, so the address can only come from the entry's own
        // url; the next row, without one, falls back to a download.
        QTest::newRow("dlna") << server(MediaSourceType::dlna, "nas", 8200, std::nullopt)
                              << file("64$1", QString("http://nas:8200/MediaItems/1.mkv"))
                              << "http://nas:8200/MediaItems/1.mkv";
        QTest::newRow("dlna without url") << server(MediaSourceType::dlna, "nas", 8200, std::nullopt) << file("64$2")
                                          << "";
    }
    void resolveWithoutRelay()
    {
        QFETCH(MediaConnection, connection);
        QFETCH(MediaEntry, entry);
        QFETCH(QString, url);
        const Playback want = url.isEmpty() ? Playback::download() : Playback::of(url);
        QCOMPARE(MediaSourceService::resolve(connection, entry), want);
        // Only DLNA is compared here, since for the other types playbackFor may answer a relay URL
        // where resolve answers a download; playbackRows covers those.
        if (connection.type == MediaSourceType::dlna) // row 5 of the relay's table: the same answer
            QCOMPARE(awaited(MediaSourceService::instance().playbackFor(connection, entry, std::nullopt)), want);
    }

    // Which scheme the relay uses towards a WebDAV server. viaOutside, port 443 or secure each
    // lead to https by themselves, otherwise it is http. The port is written out even where it is
    // the scheme's default.
    void relayUpstream_data()
    {
        QTest::addColumn<MediaConnection>("connection");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("upstream");
        MediaConnection outside = server(MediaSourceType::webdav, "nas.example.net", 5005, std::nullopt);
        outside.viaOutside = true;
        MediaConnection secure = server(MediaSourceType::webdav, "nas", 5006, QString("bob"));
        secure.secure = true;
        QTest::newRow("outside view") << outside << "/a.mkv" << "https://nas.example.net:5005/a.mkv";
        QTest::newRow("443, not marked secure") << server(MediaSourceType::webdav, "nas", 443, QString("bob"))
                                                << "/a.mkv" << "https://nas:443/a.mkv";
        QTest::newRow("secure") << secure << "/a.mkv" << "https://nas:5006/a.mkv";
        // The missing leading slash is added and each odd character is escaped: "%" becomes %25,
        // the space %20 and "#" %23. An unescaped "#" would cut the path off there and start a
        // fragment.
        QTest::newRow("plain, id without slash, odd names")
            << server(MediaSourceType::webdav, "192.168.1.5", 80, QString("bob")) << "M/50% #1.mkv"
            << "http://192.168.1.5:80/M/50%25%20%231.mkv";
    }
    void relayUpstream()
    {
        QFETCH(MediaConnection, connection);
        QFETCH(QString, id);
        QFETCH(QString, upstream);
        // FullyEncoded compares the form that goes over the wire; the default form would show %20
        // as a space again.
        QCOMPARE(MediaSourceService::_relayUpstream(connection, file(id)).toString(QUrl::FullyEncoded), upstream);
    }

    void playbackRows()
    {
        // Stands in for DNS so the rows don't depend on the network: "nas" is a private address,
        // files.example.com a public one, and any other name fails to resolve.
        setHostLookupForTest([](const QString &host) -> std::optional<QList<QHostAddress>> {
            if (host == QLatin1String("nas"))
                return QList<QHostAddress> {QHostAddress("192.168.1.5")};
            if (host == QLatin1String("files.example.com"))
                return QList<QHostAddress> {QHostAddress("203.0.113.9")};
            return std::nullopt;
        });
        MediaSourceService &service = MediaSourceService::instance();
        const auto play = [&](const MediaConnection &c, const MediaEntry &e) {
            return awaited(service.playbackFor(c, e, QString("pw")));
        };
        // The url's host "x" matches none of the connections, so an answer holding it can only be
        // the entry's own url passed through.
        const MediaEntry clip = file("/a.mkv", QString("http://x/a.mkv"));
        QVERIFY(isRelayed(play(server(MediaSourceType::webdav, "nas", 80, QString("bob")), clip)));
        // A password over plain http goes only to a home address. The public host gets a download,
        // and so does a name that doesn't resolve; the same public host on port 443 is relayed,
        // because that is https.
        QCOMPARE(play(server(MediaSourceType::webdav, "files.example.com", 80, QString("bob")), clip),
                 Playback::download());
        QCOMPARE(play(server(MediaSourceType::webdav, "unknown", 80, QString("bob")), clip), Playback::download());
        QVERIFY(isRelayed(play(server(MediaSourceType::webdav, "files.example.com", 443, QString("bob")), clip)));
        MediaConnection outside = server(MediaSourceType::webdav, "files.example.com", 8443, std::nullopt);
        outside.viaOutside = true;
        QVERIFY(isRelayed(play(outside, clip)));
        // With no user there is nothing to sign in with, so the player gets the entry's url
        // directly.
        QCOMPARE(play(server(MediaSourceType::webdav, "nas", 80, std::nullopt), clip), Playback::of("http://x/a.mkv"));
        // Anonymous FTP is relayed too: the player would not speak FTP as we do.
        QVERIFY(isRelayed(play(server(MediaSourceType::ftp, "files.example.com", 21, std::nullopt), clip)));
        // The public address that ruled out plain WebDAV above doesn't rule out SMB.
        QVERIFY(isRelayed(play(server(MediaSourceType::smb, "files.example.com", 445, std::nullopt), clip)));
        // A directory has no bytes to stream, so it isn't relayed even from a home server that
        // would relay a file.
        MediaEntry folder = clip;
        folder.isDir = true;
        QCOMPARE(play(server(MediaSourceType::smb, "nas", 445, QString("bob")), folder), Playback::download());
    }

    // Qt Test runs this once before the test functions, wherever it is declared, and a failure
    // here keeps them from running.
    void initTestCase()
    {
        QVERIFY2(_servers.start().isEmpty(), "the home servers did not start");
        ApacheServer::trustCa(_servers.apache.caFile());
        const QString clip = _servers.path("clip.mp4");
        const QString why = makeClip(clip);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QFile source(clip);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        for (const QString &root : {_servers.davRoot(), _servers.pyftpdRoot(), _servers.vsftpdRoot(), _servers.smbRoot()})
            QVERIFY(putFile(root + "/clip.mp4", bytes));
        _servers.apache.handOver();
        QProcess::execute("chown", {"4242:4242", _servers.smbRoot() + "/clip.mp4"});
        _clip = bytes;
    }

    // Each relay source against its real server, the size learned from the
    // server because the listing said 0.
    void relayedRanges_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("samba") << 0;
        QTest::newRow("pyftpdlib") << 1;
        QTest::newRow("vsftpd") << 2;
        QTest::newRow("apache, Basic") << 3;
    }
    void relayedRanges()
    {
        QFETCH(int, which);
        const auto [connection, entry, password] = target(which);
        const Playback playback = awaited(MediaSourceService::instance().playbackFor(connection, entry, password));
        QVERIFY(isRelayed(playback));
        const qint64 size = _clip.size();
        // No Range header, so the answer must be a plain 200, and a right Content-Length shows
        // that the size was learned before the body was sent.
        const CurlAnswer whole = curlFetch(*playback.url);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.header("content-length"), QByteArray::number(size));
        QVERIFY(whole.body == _clip);
        // A range ending inside a chunk, and the last byte alone.
        for (const auto &[first, last] : {std::pair {qint64(100001), qint64(300000)}, {size - 1, size - 1}}) {
            const CurlAnswer part =
                curlFetch(*playback.url, {"-H", QStringLiteral("Range: bytes=%1-%2").arg(first).arg(last)});
            QCOMPARE(part.status, 206);
            // Both ends of an HTTP range are included: 100001 to 300000 is 300000 - 100001 + 1 =
            // 200000 bytes, and size - 1 to size - 1 is one.
            QCOMPARE(part.header("content-length"), QByteArray::number(last - first + 1));
            QVERIFY(part.body == _clip.mid(first, last - first + 1));
        }
    }

    // The numbers are those of target(); 2 has no row here and is read in relayedRanges and
    // keptConnection.
    void playsAndSeeks_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("samba") << 0;
        QTest::newRow("pyftpdlib") << 1;
        QTest::newRow("apache, Basic") << 3;
    }
    void playsAndSeeks()
    {
        QFETCH(int, which);
        // The servers and their logs outlive a single row, so both logs are marked here and only
        // what is added later counts.
        const QString ftpLog = _servers.pyftpd->log();
        const qsizetype davLines = _servers.apache.accessLog().size();
        const auto [connection, entry, password] = target(which);
        const Playback playback = awaited(MediaSourceService::instance().playbackFor(connection, entry, password));
        QVERIFY(isRelayed(playback));
        QString why;
        const double at = playAndSeek(*playback.url, &why);
        QVERIFY2(at >= 45.0, qPrintable(QString::number(at) + " " + why));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        if (which == 1) {
            // REST sets the offset of the next FTP transfer. The index at the end of the clip and
            // the seek to 45 s each need a read that starts past the beginning, hence at least
            // two.
            const QString log = _servers.pyftpd->log().mid(ftpLog.size());
            QVERIFY2(log.count(QStringLiteral("REST ")) >= 2, qPrintable(log.right(2000)));
        }
        if (which == 3) {
            const QStringList lines = _servers.apache.accessLog().mid(davLines).filter("/clip.mp4");
            // [1-9] matches only ranges that start past byte 0, so a mere "bytes=0-" doesn't count
            // as a seek. The user name in the line shows that the relay signed in for a player
            // that was given no password.
            QVERIFY2(lines.filter(QRegularExpression(" alice GET .* range=\"bytes=[1-9]")).size() >= 1,
                     qPrintable(lines.join('\n')));
            QVERIFY(lines.size() >= 2);
            // Byte ranges of a compressed body would not line up with offsets in the file.
            for (const QString &line : lines)
                QVERIFY2(line.contains("encoding=\"identity\""), qPrintable(line));
        }
    }

    // A source keeps its signed-in connection between ranges: the next
    // range, also after a player that left a range half read, signs in
    // nowhere again; one the server dropped is replaced without a failed
    // read; an idle one closes.
    void keptConnection_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("samba") << 0;
        QTest::newRow("pyftpdlib") << 1;
        QTest::newRow("vsftpd") << 2;
    }
    void keptConnection()
    {
        QFETCH(int, which);
        QByteArray big(16 << 20, Qt::Uninitialized);
        // Multiplying by 7 alone would repeat every 251 bytes; adding i / 4093 shifts the pattern
        // as the file goes on. Byte 0 is 0 and byte 4267 (17 * 251) is 1, so data from a wrong
        // offset is noticed.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 7 + i / 4093) % 251);
        const QString root = which == 0 ? _servers.smbRoot() : which == 1 ? _servers.pyftpdRoot() : _servers.vsftpdRoot();
        QVERIFY(putFile(root + "/big.bin", big));
        auto [connection, entry, password] = target(which);
        entry = file(which == 0 ? "big.bin" : "/big.bin", std::nullopt, 0);
        // Sits between relay and server to count and cut connections. The port has to be swapped
        // before playbackFor is called, or the relay would go straight to the server. For FTP only
        // control connections are counted, as data connections use other ports.
        TcpForwarder forwarder(quint16(connection.port));
        connection.port = forwarder.port();
        const int keepMs = RelayKeeper::keepMs;
        const int handBackMs = RelayKeeper::handBackMs;
        // Long enough that no step of a slow run outlives them.
        RelayKeeper::keepMs = 600000;
        RelayKeeper::handBackMs = 60000;
        // A failing QVERIFY returns from the function at once, so the shared times are put back by
        // a guard and not by lines at the end.
        const auto restore = qScopeGuard([&] {
            RelayKeeper::keepMs = keepMs;
            RelayKeeper::handBackMs = handBackMs;
        });
        const auto ftpLog = [&] { return which == 1 ? _servers.pyftpd->log() : which == 2 ? _servers.vsftpd->log() : QString(); };

        const Playback playback = awaited(MediaSourceService::instance().playbackFor(connection, entry, password));
        QVERIFY(isRelayed(playback));
        const auto range = [&](qint64 first, qint64 last) {
            const CurlAnswer part =
                curlFetch(*playback.url, {"-H", QStringLiteral("Range: bytes=%1-%2").arg(first).arg(last)});
            return part.status == 206 && part.body == big.mid(first, last - first + 1);
        };
        QVERIFY(range(5000000, 5100000));
        // Taken after the first range, whose sign-in is the one expected; a USER command logged
        // beyond this mark would be a second.
        const qsizetype signedIn = ftpLog().size();
        QVERIFY(range(100, 70000));
        // A player that seeks away from an open-ended range it has begun.
        {
            QTcpSocket player;
            // A small read buffer makes the player hold the sender back, so most of the roughly
            // 15.7 MB from offset 1000000 is still unsent when it leaves.
            player.setReadBufferSize(64 * 1024);
            player.connectToHost(QHostAddress::LocalHost, QUrl(*playback.url).port());
            // Blocking is fine here: the system completes the handshake for a listening port
            // without the relay's event loop. The reads below do need the loop, hence qWait.
            QVERIFY(player.waitForConnected(5000));
            player.write("GET " + QUrl(*playback.url).path(QUrl::FullyEncoded).toLatin1()
                         + " HTTP/1.1\r\nHost: x\r\nRange: bytes=1000000-\r\n\r\n");
            qint64 taken = 0;
            QDeadlineTimer deadline(20000);
            while (taken < 256 * 1024 && !deadline.hasExpired()) {
                QTest::qWait(2);
                taken += player.readAll().size();
            }
            QVERIFY(taken >= 256 * 1024);
            // abort() drops the connection without finishing the answer, which leaves the relay
            // with a half-read range.
            player.abort();
        }
        QVERIFY(range(12000000, 12000999));
        // Three complete ranges and the abandoned one have all gone through a single connection.
        QCOMPARE(forwarder.accepted(), 1);
        if (which != 0)
            QVERIFY2(!ftpLog().mid(signedIn).contains("USER "), qPrintable(ftpLog().mid(signedIn)));

        // The relay still holds a connection that is now dead. The next range must succeed at the
        // first try, over a second connection.
        forwarder.dropAll();
        QVERIFY(range(0, 99));
        QCOMPARE(forwarder.accepted(), 2);

        // Set before one more read, so that the connection is handed back under the short time;
        // the count of open ones then has to fall to zero without another request.
        RelayKeeper::keepMs = 50;
        QVERIFY(range(8000000, 8500000));
        QTRY_COMPARE(forwarder.open(), 0);
    }

    // READ answers that hold more than was asked for end the relay's answer
    // short: the player never gets the spoiled bytes as the file.
    void relayRefusesUnsoundReads()
    {
        ScriptedSmb smb;
        smb.challengeFirst = false;
        // 2097252 bytes, so the file needs more than one read if a read covers a mebibyte.
        smb.file.resize(2 * 1048576 + 100);
        for (qsizetype i = 0; i < smb.file.size(); ++i)
            smb.file[i] = char((i * 13) % 253);
        // Appends 100 bytes to the data of each READ answer, so it is longer than what the relay
        // asked for.
        smb.readBody = [](QByteArray data) { return smbReadBody(data + QByteArray(100, 'X')); };
        MediaConnection connection = server(MediaSourceType::smb, "127.0.0.1", smb.port(), std::nullopt);
        connection.share = QStringLiteral("media");
        const MediaEntry entry = file("/clip.mp4", std::nullopt, smb.file.size());
        const Playback playback = awaited(MediaSourceService::instance().playbackFor(connection, entry, std::nullopt));
        QVERIFY(isRelayed(playback));
        const CurlAnswer whole = curlFetch(*playback.url);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.header("content-length"), QByteArray::number(smb.file.size()));
        // Status and Content-Length are sent before the bad read shows, so a body shorter than
        // promised is the only signal left. What did arrive must be a true beginning of the file;
        // an empty body passes too.
        QVERIFY2(whole.body.size() < smb.file.size(), qPrintable(QString::number(whole.body.size())));
        QVERIFY(smb.file.startsWith(whole.body));
    }

private:
    // The clip as written to the servers, set once by initTestCase and the measure for relayed
    // sizes and bodies.
    QByteArray _clip;

    // The ids follow each protocol: relative to the share without a leading slash for SMB, from
    // the root for FTP, and the full server path for WebDAV. Only anonymous vsftpd has no
    // password. The WebDAV entry carries no size at all, where the others say 0.
    std::tuple<MediaConnection, MediaEntry, std::optional<QString>> target(int which) const
    {
        switch (which) {
        case 0:
            return {_servers.smbMedia(), file("clip.mp4", std::nullopt, 0), HomeServers::smbPassword()};
        case 1:
            return {_servers.pyftpdUser(), file("/clip.mp4", std::nullopt, 0), _servers.pyftpd->password()};
        case 2:
            return {_servers.vsftpdAnonymous(), file("/clip.mp4", std::nullopt, 0), std::nullopt};
        default:
            return {_servers.webdavSigned(), file("/dav/tree/clip.mp4"), ApacheServer::password()};
        }
    }
};

ZELVO_TEST_GUILESS_MAIN(MediaPlaybackTest)

#include "tst_mediaplayback.moc"
} // namespace tst_mediaplayback
