// Fetching and downloading through the facade: the byte cap, progress and
// cancelling, stalled servers, the URL check, DLNA captions, and the
// look-ups that tie servers together.
#include "core/errors.h"
#include "core/http/httpserver.h"
#include "data/securestorage.h"
#include "features/mediasources/mediasourceservice.h"
#include "homeservers.h"
#include "homenet/webdav/webdavclient.h"
#include "support/homenet/awaited.h"
#include "support/homenet/scriptedsmb.h"
#include "support/testmain.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace tst_mediafetch {

using namespace zelvo;
using test::awaited;

// Moves file contents through MediaSourceService and checks the bytes, the progress and the way a
// transfer fails. Two kinds of server take part: real ones started once by initTestCase(), each
// holding the same big file, and a small HTTP peer that init() builds anew for each test and that
// answers through _answer. A test sets _answer before its first request to the peer. failureOf()
// turns the outcome into a short text to compare. The time-out and the host look-up are static, so
// cleanup() restores them after tests that change them.
MediaEntry fileEntry(QString id, std::optional<qint64> size = std::nullopt)
{
    MediaEntry entry;
    entry.id = id;
    // Takes the part after the last slash: "/pub/Ep 2.mkv" gives "Ep 2.mkv", and an id without a
    // slash, such as "7", is its own name.
    entry.name = id.section(QLatin1Char('/'), -1);
    entry.size = size;
    return entry;
}

// The code of the facade's exception, the client's code for theirs, or the
// error's text.
QString failureOf(const std::function<void()> &run)
{
    // The handler for std::exception has to stay last, or it would take exceptions derived from it
    // before their own handler. The prefixes "webdav" and "network" tell which layer failed, while
    // the facade's own codes come without one.
    try {
        run();
    } catch (const MediaSourceException &error) {
        return error.code();
    } catch (const WebdavException &error) {
        return QStringLiteral("webdav ") + error.code();
    } catch (const NetworkError &error) {
        return error.timedOut() ? QStringLiteral("network timed out") : QStringLiteral("network");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("ok");
}

class MediaFetchTest : public QObject {
    Q_OBJECT

    test::HomeServers _servers;
    // Both the content written to the servers and what the transfers are compared with.
    QByteArray _big;
    HttpServer *_peer = nullptr;
    // Called at the time of a request, so a test can set it after the peer has begun to listen. An
    // empty std::function would throw std::bad_function_call.
    std::function<void(const HttpRequest &, HttpResponder *)> _answer;
    // Weak pointers: they turn null when a responder is deleted and do not keep it alive.
    QList<QPointer<HttpResponder>> _held;

    MediaSourceService &service() { return MediaSourceService::instance(); }
    QString peerUrl(const QString &path) const
    {
        // The path is filled in last, as a percent sequence in it could otherwise be taken for a
        // place marker by the next arg(). An empty path gives the bare origin.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_peer->port()).arg(path);
    }
    // Built anew on each call because the peer, and with it the port, changes from test to test.
    MediaConnection peerWebdav() const
    {
        MediaConnection c;
        c.id = QStringLiteral("peer");
        c.type = MediaSourceType::webdav;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _peer->port();
        return c;
    }

    // Ties a connection to two views of one folder: root is its directory on disk, where the test
    // puts files, and folder is the prefix of the ids under which the server lists them.
    struct Server {
        MediaConnection connection;
        std::optional<QString> password;
        QString root;
        QString folder;
    };
    QList<Server> servers() const
    {
        // A file that the test writes as davRoot() + "/big.bin" is fetched by the id
        // "/dav/tree/big.bin". For SMB the prefix is empty, since those ids are relative to the
        // share.
        return {{_servers.webdavSigned(), test::ApacheServer::password(), _servers.davRoot(), "/dav/tree/"},
                {_servers.pyftpdUser(), _servers.pyftpd->password(), _servers.pyftpdRoot(), "/"},
                {_servers.vsftpdAnonymous(), std::nullopt, _servers.vsftpdRoot(), "/"},
                {_servers.smbMedia(), test::HomeServers::smbPassword(), _servers.smbRoot(), ""}};
    }

private slots:
    void initTestCase()
    {
        const QString why = _servers.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Over twice the facade's 4 MiB read: however the bytes bunch up on a
        // busy machine, a download takes at least three reads, so its
        // progress is seen more than once.
        _big.resize(8 * 1048576 + 17);
        // The seed is fixed, so the random words repeat from run to run. fillRange() counts in
        // 32-bit words: 8388625 / 4 gives 2097156 of them.
        QRandomGenerator(53).fillRange(reinterpret_cast<quint32 *>(_big.data()), _big.size() / 4);
        // The file is written straight into the servers' directories, so the tests do not depend
        // on an upload.
        for (const Server &server : servers())
            QVERIFY(test::putFile(server.root + QStringLiteral("/big.bin"), _big));
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("4242:4242"), _servers.smbRoot() + "/big.bin"});
        _servers.apache.handOver();
    }

    void init()
    {
        _held.clear();
        _peer = new HttpServer(this);
        // Forwards to _answer instead of storing a handler for one test, so that each test can
        // swap the answer freely.
        _peer->setHandler([this](const HttpRequest &request, HttpResponder *responder) { _answer(request, responder); });
        QVERIFY(_peer->listen());
        MediaSourceService::stallTimeoutMs = 30000;
    }

    void cleanup()
    {
        _peer->close();
        delete _peer;
        _peer = nullptr;
        // Restored here and not at the end of a test, because a failed check leaves the test
        // function early while cleanup() still runs.
        MediaSourceService::stallTimeoutMs = 30000;
        MediaSourceService::resolveHost = MediaSourceService::defaultResolveHost();
    }

    // "Ep 2.mkv" holds 11 bytes: a cap of 11 takes it, 10 does not.
    void fetchBytesCap()
    {
        for (const Server &server : servers()) {
            const QString type = wireName(server.connection.type);
            // The entry has no listed size, so the cap cannot be judged from the entry and has to
            // hold against what the server tells or sends.
            const MediaEntry unsized = fileEntry(server.folder + QStringLiteral("Ep 2.mkv"));
            QCOMPARE(awaited(service().fetchBytes(server.connection, unsized, 11, server.password)),
                     QByteArray("episode two"));
            QCOMPARE(failureOf([&] { awaited(service().fetchBytes(server.connection, unsized, 10, server.password)); }),
                     QStringLiteral("tooBig"));
            // The cap equals the size of the file, which must still pass: the limit is inclusive.
            // At over 8 MiB the content also has to be put together from several reads.
            const QByteArray big = awaited(service().fetchBytes(server.connection, fileEntry(server.folder + "big.bin"),
                                                                _big.size(), server.password));
            // A plain check with the protocol as its message tells which server failed, which a
            // comparison of the bytes would not.
            QVERIFY2(big == _big, qPrintable(type));
        }

        // A listed size over the cap fails before any connection.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // Each connection is pointed at a listener that does not answer. The entry says 12 bytes
        // and the cap is 11, so the size alone must decide. Without that check the fetch would
        // have to reach for the server.
        for (MediaConnection connection : {_servers.webdavSigned(), _servers.pyftpdUser(), _servers.smbMedia()}) {
            connection.port = listener.serverPort();
            QCOMPARE(failureOf([&] { awaited(service().fetchBytes(connection, fileEntry("/x", 12), 11, std::nullopt)); }),
                     QStringLiteral("tooBig"));
        }
        // A connection is noticed only while events are processed. Without this wait the check
        // below could pass although one had been made.
        QTest::qWait(50);
        QVERIFY(!listener.hasPendingConnections());

        // DLNA files are fetched by the URL in their entry; an id alone is not enough.
        MediaConnection dlna;
        dlna.type = MediaSourceType::dlna;
        QCOMPARE(failureOf([&] { awaited(service().fetchBytes(dlna, fileEntry("7"), 10, std::nullopt)); }),
                 QStringLiteral("no url"));
    }

    // Each protocol's download equals the file; the total is what each
    // protocol knows of the size.
    void downloads()
    {
        QTemporaryDir dir;
        for (const Server &server : servers()) {
            const QString type = wireName(server.connection.type);
            const QString file = dir.filePath(type + QStringLiteral(".bin"));
            // The old content is twice as long as the new one. A download that did not truncate
            // the file would leave a tail of "x" and fail the comparison.
            QVERIFY(test::putFile(file, QByteArray(_big.size() * 2, 'x'))); // truncated, not overwritten in place
            QList<QPair<qint64, std::optional<qint64>>> progress;
            MediaEntry entry = fileEntry(server.folder + QStringLiteral("big.bin"), _big.size());
            awaited(service().downloadTo(
                server.connection, entry, file, [] { return false; },
                [&](qint64 received, std::optional<qint64> total) { progress.append({received, total}); },
                server.password));
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.readAll() == _big, qPrintable(type));
            // One call would not show that progress is reported along the way; the size of the
            // file makes sure there are more.
            QVERIFY(progress.size() >= 2);
            // The first number counts the bytes received so far, so the last report equals the
            // whole file. The total has to be right from the first report on.
            QCOMPARE(progress.last().first, qint64(_big.size()));
            for (const auto &step : progress)
                QCOMPARE(step.second, std::optional<qint64>(_big.size()));
        }

        MediaConnection dlna;
        dlna.type = MediaSourceType::dlna;
        QCOMPARE(failureOf([&] {
                     awaited(service().downloadTo(dlna, fileEntry("7"), dir.filePath("d"), {}, {}, std::nullopt));
                 }),
                 QStringLiteral("DLNA streams directly; no download needed"));
        // The refusal comes before the target is opened, so no empty file is left.
        QVERIFY(!QFile::exists(dir.filePath("d")));
    }

    // A body without a length, sent in pieces: no total; a cancel test that
    // turns true after the third piece stops before the fourth is written.
    void cancelledDownload()
    {
        _answer = [this](const HttpRequest &, HttpResponder *responder) {
            // No length is given, so the download has nothing to take a total from.
            responder->begin(200, {{"Content-Type", "application/octet-stream"}});
            // The client goes away in mid-stream, and the responder can be deleted while timers
            // are still due. Each timer checks the weak pointer before it writes.
            QPointer<HttpResponder> held(responder);
            _held.append(held);
            // Far enough apart that a busy machine does not join them into
            // fewer than four reads.
            for (int i = 0; i < 8; ++i) {
                // The pieces leave after 80, 160 and so on up to 640 ms, each with its own letter;
                // the eighth also ends the body.
                QTimer::singleShot(80 * (i + 1), this, [held, i] {
                    if (held) {
                        held->write(QByteArray(1000, char('a' + i)));
                        if (i == 7)
                            held->finish();
                    }
                });
            }
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("part"));
        QList<std::optional<qint64>> totals;
        qint64 lastReceived = 0;
        const QString failure = failureOf([&] {
            // The cancel test counts the progress reports: after the third, totals holds three
            // items and it turns true. The next look at it has to end the transfer, since with a
            // fourth report it would be false again.
            awaited(service().downloadTo(
                peerWebdav(), fileEntry("/stream.ts"), file, [&] { return totals.size() == 3; },
                [&](qint64 received, std::optional<qint64> total) {
                    totals.append(total);
                    lastReceived = received;
                },
                std::nullopt));
        });
        QCOMPARE(failure, QStringLiteral("cancelled"));
        // Exactly three reports, none with a total: the fourth piece was neither counted nor
        // written.
        QCOMPARE(totals, (QList<std::optional<qint64>>{std::nullopt, std::nullopt, std::nullopt}));
        // When each piece arrives by itself this is 3 × 1000 bytes. The comparison uses the
        // reported count, so it holds as well when pieces arrive joined.
        QCOMPARE(QFileInfo(file).size(), lastReceived); // the partial file stays
    }

    // A transfer that ends at another length than the size known before it
    // began fails with "wrong size", and the download's file goes with it;
    // a body that Qt decodes has no known size to hold it to.
    void wrongSize_data()
    {
        QTest::addColumn<QString>("server"); // "smb" (a scripted one) or "webdav deflate"
        QTest::addColumn<qint64>("listed");  // the entry's size; the file holds 300000 bytes
        QTest::addColumn<QString>("result");
        QTest::newRow("smb as listed") << "smb" << qint64(300000) << "ok";
        // 400000 bytes are listed and 300000 arrive. The next row is the opposite, with 200000
        // listed, so both too little and too much must fail.
        QTest::newRow("smb cut short") << "smb" << qint64(400000) << "wrong size";
        QTest::newRow("smb more than listed") << "smb" << qint64(200000) << "wrong size";
        // -1 stands for an entry without a size, so neither the entry nor the decoded body gives a
        // length to compare with.
        QTest::newRow("webdav deflate") << "webdav deflate" << qint64(-1) << "ok";
    }
    void wrongSize()
    {
        QFETCH(QString, server);
        QFETCH(qint64, listed);
        QFETCH(QString, result);
        QByteArray bytes(300000, Qt::Uninitialized);
        // The pattern repeats every 251 bytes. That is no divisor of a block size that is a power
        // of two, so a lost, doubled or shifted block changes the content.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31) % 251);
        test::ScriptedSmb smb;
        smb.challengeFirst = false;
        smb.file = bytes;
        // Starts as the WebDAV peer; the SMB rows turn it towards the scripted server.
        MediaConnection connection = peerWebdav();
        if (server == QLatin1String("smb")) {
            connection.type = MediaSourceType::smb;
            connection.port = smb.port();
            connection.share = QStringLiteral("media");
        }
        const QByteArray deflated = qCompress(bytes).mid(4); // zlib's stream without Qt's length
        // The announced length is that of the compressed body, while the client hands on 300000
        // decoded bytes. Comparing the two would fail a transfer that is complete.
        _answer = [&](const HttpRequest &, HttpResponder *responder) {
            responder->begin(200, {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "deflate"}},
                             deflated.size());
            responder->write(deflated);
            responder->finish();
        };
        const MediaEntry entry = fileEntry("/film.mkv", listed < 0 ? std::nullopt : std::optional<qint64>(listed));
        QByteArray fetched;
        // The cap is 1048576 bytes, above the content and the listed sizes, so "tooBig" cannot
        // hide the result that is looked for.
        QCOMPARE(failureOf([&] { fetched = awaited(service().fetchBytes(connection, entry, 1 << 20, std::nullopt)); }),
                 result);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("film.mkv"));
        // The download has to judge the size just as the fetch does, so both are held to the same
        // expected text.
        QCOMPARE(failureOf([&] {
                     awaited(service().downloadTo(connection, entry, file, {}, {}, std::nullopt));
                 }),
                 result);
        if (result == QLatin1String("ok")) {
            QVERIFY(fetched == bytes);
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.readAll() == bytes);
        } else {
            // A file of the wrong size is removed, unlike the partial file of a cancelled
            // download, which stays.
            QVERIFY(!QFile::exists(file));
        }
    }

    // A server that stops sending ends the fetch and the download with a
    // time-out instead of hanging.
    void stalledServers()
    {
        // Short enough for three time-outs in one test; cleanup() puts the long value back.
        MediaSourceService::stallTimeoutMs = 300;
        _answer = [this](const HttpRequest &, HttpResponder *responder) {
            // Announces 100000 bytes, sends 500 and does not finish, so the client is left waiting
            // in the middle of a body. The caps of 1000000 below keep the size from being the
            // reason for the failure.
            responder->begin(200, {{"Content-Type", "text/plain"}}, 100000);
            responder->write(QByteArray(500, 's'));
            _held.append(responder);
        };
        QElapsedTimer timer;
        timer.start();
        // A fetch by plain URL ends in a NetworkError, the two transfers through the WebDAV
        // connection in that client's own time-out code.
        QCOMPARE(failureOf([&] { awaited(service().fetchUrlBytes(peerUrl("/x.srt"), 1000000)); }),
                 QStringLiteral("network timed out"));
        QTemporaryDir dir;
        QCOMPARE(failureOf([&] {
                     awaited(service().downloadTo(peerWebdav(), fileEntry("/x.ts"), dir.filePath("x"), {}, {},
                                                  std::nullopt));
                 }),
                 QStringLiteral("webdav timeout"));
        QCOMPARE(failureOf([&] {
                     awaited(service().fetchBytes(peerWebdav(), fileEntry("/x.ts"), 1000000, std::nullopt));
                 }),
                 QStringLiteral("webdav timeout"));
        // Three stalls of 300 ms make about 0.9 s. The bound leaves room for a slow machine but is
        // below a single 30 s wait, so a transfer that ignored the setting would show.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void fetchUrlBytes_data()
    {
        QTest::addColumn<QString>("url"); // "PEER" stands for the peer's origin
        QTest::addColumn<QString>("result");
        // The first five rows must be refused for the URL itself: a scheme other than HTTP, no
        // scheme, no text, or a host whose bracket is not closed.
        QTest::newRow("file URL") << "file:///etc/passwd" << "no url";
        QTest::newRow("ftp URL") << "ftp://127.0.0.1/x" << "no url";
        QTest::newRow("no scheme") << "/Captions/1.srt" << "no url";
        QTest::newRow("empty") << "" << "no url";
        QTest::newRow("not a URL") << "http://[::1" << "no url";
        QTest::newRow("ok") << "PEER/ok" << "ok";
        QTest::newRow("not found") << "PEER/missing" << "http 404";
        // The body is 11 bytes against a cap of 10; the "ok" row has exactly 10 and passes.
        QTest::newRow("over the cap") << "PEER/big" << "tooBig";
        QTest::newRow("nobody listening") << "http://127.0.0.1:1/x" << "network";
    }

    void fetchUrlBytes()
    {
        QFETCH(QString, url);
        int requests = 0;
        _answer = [&requests](const HttpRequest &request, HttpResponder *responder) {
            ++requests;
            if (request.target == "/ok")
                responder->respond(200, {}, "0123456789");
            else if (request.target == "/big")
                responder->respond(200, {}, "0123456789A");
            else
                responder->respond(404);
        };
        // peerUrl() with an empty path gives the origin without a slash, so "PEER/ok" becomes a
        // complete URL.
        url.replace(QLatin1String("PEER"), peerUrl(QString()));
        QByteArray bytes;
        QTEST(failureOf([&] { bytes = awaited(service().fetchUrlBytes(url, 10)); }), "result");
        // For the rows that do not begin with "http", the peer must not have seen a single
        // request.
        if (!url.startsWith(QLatin1String("http")))
            QCOMPARE(requests, 0);
        if (url.endsWith(QLatin1String("/ok")))
            QCOMPARE(bytes, QByteArray("0123456789"));
    }

    void captions()
    {
        // The guessed address /Captions/5.srt returns the same bytes as /a.SRT, and /failing.srt
        // falls through to the error 500.
        _answer = [](const HttpRequest &request, HttpResponder *responder) {
            if (request.target == "/a.SRT" || request.target == "/Captions/5.srt")
                responder->respond(200, {}, "same");
            else if (request.target == "/b.vtt")
                responder->respond(200, {}, "WEBVTT");
            else if (request.target == "/noext")
                responder->respond(200, {}, "other");
            else if (request.target == "/empty")
                responder->respond(200, {}, "");
            else
                responder->respond(500);
        };
        MediaEntry video = fileEntry(QStringLiteral("5"));
        video.name = QStringLiteral("Film.Part.MKV");
        video.url = peerUrl("/MediaItems/5.mkv");
        video.captionUrls = {peerUrl("/a.SRT"), peerUrl("/failing.srt"), peerUrl("/a.SRT"), peerUrl("/empty"),
                             peerUrl("/b.vtt"), peerUrl("/noext")};
        // The listed addresses keep their order and the second /a.SRT is dropped. The last address
        // is derived from the video's own: /MediaItems/5.mkv leads to /Captions/5.srt.
        QCOMPARE(MediaSourceService::dlnaCaptionUrls(video),
                 (QStringList{peerUrl("/a.SRT"), peerUrl("/failing.srt"), peerUrl("/empty"), peerUrl("/b.vtt"),
                              peerUrl("/noext"), peerUrl("/Captions/5.srt")}));
        const QList<QPair<QString, QByteArray>> found = awaited(service().dlnaCaptions(video));
        // Six addresses give three captions: the failing and the empty one are skipped, and the
        // last repeats the bytes of the first. The numbers count the captions kept, so /b.vtt is
        // (2) although it is fourth in the list. The base is the video's name without its last
        // ending, the caption's ending is put in lower case, and an address without one gets
        // ".srt".
        QCOMPARE(found, (QList<QPair<QString, QByteArray>>{{"Film.Part.srt", "same"},
                                                            {"Film.Part (2).vtt", "WEBVTT"},
                                                            {"Film.Part (3).srt", "other"}}));
    }

    void matchFolder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("chain"); // ids
        const QString rec = QStringLiteral("/pub/") + test::recordings();
        QTest::newRow("none") << QStringList() << QStringList();
        // Names are compared without regard to case or to blanks at the ends, while the chain
        // holds the ids as the server lists them.
        QTest::newRow("whole path, other case and blanks") << QStringList{" ZELVO PLAYER Kayıtlar ", "news"}
                                                           << QStringList{rec + "/", rec + "/News/"};
        // "Movies" is not in the start folder, so the search begins anew with the next name.
        // "2026" is missing inside "News"; what was matched up to there is kept.
        QTest::newRow("first missing, second in the start folder")
            << QStringList{"Movies", test::recordings(), "News", "2026"} << QStringList{rec + "/", rec + "/News/"};
        // The run from "sub" ends after one folder because "x" is not in it; the run from the
        // recordings reaches two and wins.
        QTest::newRow("longest of two runs") << QStringList{"sub", "x", test::recordings(), "News"}
                                             << QStringList{rec + "/", rec + "/News/"};
        QTest::newRow("a file does not match") << QStringList{"Ep 2.mkv"} << QStringList();
        // "News" lies inside the recordings folder. A run has to begin in the start folder itself,
        // so nothing matches.
        QTest::newRow("deeper folder not in the start folder") << QStringList{"News"} << QStringList();
    }

    void matchFolder()
    {
        QFETCH(QStringList, names);
        QStringList ids;
        for (const MediaEntry &entry : awaited(service().matchFolder(_servers.webdavOpen(), names, std::nullopt)))
            ids.append(entry.id);
        QTEST(ids, "chain");
    }

    void matchFolderOfAnUnreachableServer()
    {
        // Nobody is expected to listen on this port. The failed listing must come back as an empty
        // chain, not as an exception.
        MediaConnection closed = _servers.webdavOpen();
        closed.port = 1;
        QCOMPARE(awaited(service().matchFolder(closed, {"sub"}, std::nullopt)).size(), 0);
    }

    void sameDevice()
    {
        const auto saved = [](QString id, MediaSourceType type, QString host) {
            MediaConnection c;
            c.id = std::move(id);
            c.name = c.id;
            c.type = type;
            c.host = std::move(host);
            c.port = defaultPort(type);
            return c;
        };
        // The probe is the last entry, at 192.168.1.5. "nas-smb" resolves to that address and is
        // the one expected match. "other-dlna" has the address too but is a DLNA server like the
        // probe and must stay out, as must the entry without a host and the probe itself.
        const QList<MediaConnection> list = {
            saved("nas-smb", MediaSourceType::smb, "nas.home"), saved("other-dlna", MediaSourceType::dlna, "192.168.1.5"),
            saved("hostless", MediaSourceType::ftp, ""), saved("by-name", MediaSourceType::webdav, "MEDIA.box"),
            saved("elsewhere", MediaSourceType::ftp, "10.0.0.9"), saved("slow", MediaSourceType::smb, "slow.home"),
            saved("self", MediaSourceType::dlna, "192.168.1.5")};
        QByteArray json = "[";
        // The comma goes in once the text is longer than the opening bracket, that is, before each
        // entry but the first.
        for (const MediaConnection &c : list)
            json += (json.size() > 1 ? "," : "") + c.toJsonText();
        json += "]";
        MemorySecureStorage storage;
        storage.values.insert(QStringLiteral("servers_v1"), QString::fromUtf8(json));
        auto store = std::make_unique<MediaSourceStore>(storage);
        // A facade of its own, with its own store, so the test does not touch the shared instance.
        MediaSourceService facade(std::move(store));

        // The lambda captures nothing and takes the host by value. Both matter in a coroutine: the
        // parameter is copied into its frame and stays valid across the wait.
        MediaSourceService::resolveHost = [](QString host) -> QCoro::Task<QStringList> {
            if (host == QLatin1String("slow.home")) {
                // After 10 seconds this host would give the probe's address. Its absence from the
                // result therefore shows that the look-up was given up, not that it did not match.
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(10000);
                co_await qCoro(&timer, &QTimer::timeout);
                co_return QStringList{QStringLiteral("192.168.1.5")};
            }
            co_return host == QLatin1String("nas.home") ? QStringList{QStringLiteral("192.168.1.5")} : QStringList();
        };
        QElapsedTimer timer;
        timer.start();
        const QList<MediaConnection> same = awaited(facade.sameDeviceAs(list.last()));
        QStringList ids;
        for (const MediaConnection &c : same)
            ids.append(c.id);
        QCOMPARE(ids, QStringList{"nas-smb"});
        // At least 1.8 seconds shows that the slow host was waited for, and under 6 that the wait
        // ended well before its 10 seconds were over.
        QVERIFY2(timer.elapsed() >= 1800 && timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        // Nothing here loaded the store beforehand, so sameDeviceAs() must have done it.
        QVERIFY(facade.store().loaded());

        // The resolver gives no address for this host, so the match rests on the name alone,
        // "media.BOX" against "MEDIA.box", with case ignored. The probe need not be a saved
        // connection.
        MediaConnection named = saved("probe", MediaSourceType::dlna, "media.BOX");
        ids.clear();
        for (const MediaConnection &c : awaited(facade.sameDeviceAs(named)))
            ids.append(c.id);
        QCOMPARE(ids, QStringList{"by-name"});
    }
};

ZELVO_TEST_GUILESS_MAIN(MediaFetchTest)
#include "tst_mediafetch.moc"

} // namespace tst_mediafetch
