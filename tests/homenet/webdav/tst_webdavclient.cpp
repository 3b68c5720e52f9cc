/*
 * Runs WebdavClient against a real Apache server for listing, moving, deleting, reading and
 * checking, and against small scripted peers for exact request bytes, stalls and floods.
 * initTestCase() starts the one Apache and fills the folder that several tests count, so a test
 * that changes files works in a folder of its own. Most calls are coroutines that the test waits
 * for, then compares by result, by exception code or by the limit's text. The last tests call the
 * href and XML parsing directly, without a server.
 */
#include "davtestkit.h"
#include "data/friendlyerror.h"
#include "homenet/net/locality.h"
#include "homenet/webdav/webdavclient.h"
#include "support/homenet/apache.h"
#include "support/homenet/hostilehttp.h"
#include "support/homenet/listingfailure.h"
#include "support/procstatus.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace tst_webdavclient {

using namespace zelvo;
using zelvo::test::ApacheServer;

// Names that a URL would take apart if they were not encoded as paths.
const QStringList kOddNames = {QStringLiteral("a b.mkv"), QStringLiteral("ç ğ ü ş ı ö.srt"),
                               QStringLiteral("50% off#1?.mp4")};
// The names run from file-000.txt to file-599.txt. With the three odd names and one sub folder the
// listed folder has 604 entries, which is the kManyFiles + 4 that the tests expect.
constexpr int kManyFiles = 600;

// A one-shot scripted peer for what Apache does not do on demand: it keeps
// the first request's bytes and answers with `answer`, then holds the
// connection open (a body that stalls).
class ScriptedPeer {
public:
    // The handlers run in the test's own thread, so the peer answers only while an event loop
    // turns, as it does when a test waits for a task. The request and the answered flag belong to
    // the peer and not to a socket, so a second connection gets no answer.
    explicit ScriptedPeer(QByteArray answer)
        : _answer(std::move(answer))
    {
        // Port 0 lets the system pick a free port, which base() reads back.
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in several pieces, so the bytes pile up here and the test
                // for a whole request runs again after each piece.
                _request += socket->readAll();
                if (!_answered && _request.contains("\r\n\r\n")) {
                    const qsizetype end = _request.indexOf("\r\n\r\n") + 4;
                    // Lower case is for finding the header only; this is a copy, so request()
                    // still shows the bytes as they were sent.
                    const QByteArray head = _request.left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // The 15 is the length of "content-length:". From "content-length: 42" the
                    // part up to the carriage return is " 42", trimmed to 42. Without the header
                    // the length is 0 and the blank line ends the request.
                    const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (_request.size() >= end + length) {
                        // Set so that later bytes on the connection bring no second answer. The
                        // socket is not closed after the write, which leaves a client waiting when
                        // the answer announced more than it holds.
                        _answered = true;
                        socket->write(_answer);
                    }
                }
            });
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }
    const QByteArray &request() const { return _request; }

private:
    QTcpServer _server;
    QByteArray _answer;
    QByteArray _request;
    bool _answered = false;
};

// An incomplete answer announces 100 bytes more than it sends: a body of 30 bytes goes out with a
// length of 130, and the client waits for the rest.
QByteArray multistatusAnswer(const QByteArray &body, const QByteArray &contentType, bool complete)
{
    QByteArray answer = "HTTP/1.1 207 Multi-Status\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size() + (complete ? 0 : 100)) + "\r\n\r\n" + body;
    return answer;
}

// The first response is the listed folder itself, which a listing leaves out, so the result has
// exactly `count` members, f0.mkv onwards.
QByteArray membersBody(int count)
{
    QByteArray body = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/x/</d:href></d:response>";
    for (int i = 0; i < count; ++i)
        body += "<d:response><d:href>/x/f" + QByteArray::number(i) + ".mkv</d:href></d:response>";
    return body + "</d:multistatus>";
}

// The temporary folder is declared before the server that runs in it, so it is destroyed after the
// server.
class WebdavClientTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    ApacheServer _apache;
    QString _media; // the listed folder on disk

    WebdavClient signedIn(const QUrl &base, const QString &password = ApacheServer::password())
    {
        return WebdavClient(base, WebdavOptions{nullptr, ApacheServer::user(), password});
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip all the tests, so they can rely on the server and its
    // files. The server starts first because docRoot() and caFile() are asked of it, and the CA is
    // trusted before any test connects over https.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        const QString error = _apache.start(_dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ApacheServer::trustCa(_apache.caFile());
        _media = _apache.docRoot() + QStringLiteral("/dav/media");
        QVERIFY(QDir().mkpath(_media + QStringLiteral("/sub folder")));
        // Each file holds its own name as its content, which openReadStreamsTheFile() compares
        // with what it reads.
        for (const QString &name : kOddNames) {
            QFile file(_media + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        // File number i is i bytes long, so no two of these sizes are alike and a size given to
        // the wrong entry shows. The first file is empty, which checks that a size of 0 is not
        // taken for no size.
        for (int i = 0; i < kManyFiles; ++i) {
            QFile file(_media + QStringLiteral("/file-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(i, 'x'));
        }
        // This folder lies outside /dav, and check() expects it to answer as a place without
        // WebDAV.
        QVERIFY(QDir().mkpath(_apache.docRoot() + QStringLiteral("/plain")));
        _apache.handOver();
    }

    // The look-up in signInInClearOnlyToLocalHosts() refers to a list local to that test. It has
    // to go before the next test, or a later call would write to a list that no longer exists.
    void cleanup() { setHostLookupForTest({}); }

    void listGivesTheFileSystemNames_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    void listGivesTheFileSystemNames()
    {
        QFETCH(bool, https);
        WebdavClient client = signedIn(https ? _apache.httpsBase() : _apache.httpBase());
        const auto listed = zelvo::test::run(client.list(QStringLiteral("/dav/media")));
        QVERIFY2(!listed.error, "the listing failed");

        // What to expect is read from the disk and not from the constants, so names are compared
        // as the file system gives them. A folder's path ends in a slash and its size stays unset.
        QList<WebdavEntry> expected;
        const QFileInfoList onDisk = QDir(_media).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QFileInfo &info : onDisk) {
            WebdavEntry entry;
            entry.name = info.fileName();
            entry.isDir = info.isDir();
            entry.path = QStringLiteral("/dav/media/") + entry.name + (entry.isDir ? QStringLiteral("/") : QString());
            if (!entry.isDir)
                entry.size = info.size();
            expected.append(entry);
        }
        QList<WebdavEntry> got = *listed.value;
        // Neither side promises an order, so both lists are sorted by path, which is unique within
        // a folder.
        const auto byPath = [](const WebdavEntry &a, const WebdavEntry &b) { return a.path < b.path; };
        std::sort(got.begin(), got.end(), byPath);
        std::sort(expected.begin(), expected.end(), byPath);
        // The count comes before the loop, which indexes `got` by the length of `expected` and
        // would run past the end of a short listing.
        QCOMPARE(got.size(), kManyFiles + 4);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(got[i].path, expected[i].path);
            QCOMPARE(got[i].name, expected[i].name);
            QCOMPARE(got[i].isDir, expected[i].isDir);
            QCOMPARE(got[i].size, expected[i].size);
        }
    }

    // The steps build on each other: a refused move leaves the source in place, the next move
    // renames it, and the deletes then take the renamed file and the folder.
    void moveAndDelete()
    {
        WebdavClient client = signedIn(_apache.httpBase());
        const QString folder = _apache.docRoot() + QStringLiteral("/dav/moves");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : {QStringLiteral("50% off#1?.mp4"), QStringLiteral("taken.mp4")}) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        _apache.handOver();

        using Code = QString;
        QCOMPARE(zelvo::test::codeOf<WebdavException>(client.move(QStringLiteral("/dav/moves/50% off#1?.mp4"),
                                                                  QStringLiteral("/dav/moves/taken.mp4"), false)),
                 Code(QStringLiteral("exists")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/50% off#1?.mp4")));
        // This target has no leading slash, yet the file must land in /dav/moves. Its new name
        // again holds characters that would end or split a URL path.
        QCOMPARE(zelvo::test::codeOf<WebdavException>(client.move(QStringLiteral("/dav/moves/50% off#1?.mp4"),
                                                                  QStringLiteral("dav/moves/100% #2?.mp4"), false)),
                 Code());
        QVERIFY(QFile::exists(folder + QStringLiteral("/100% #2?.mp4")));
        QCOMPARE(zelvo::test::codeOf<WebdavException>(client.remove(QStringLiteral("/dav/moves/100% #2?.mp4"), false)),
                 Code());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/100% #2?.mp4")));
        // Deleting what is not there counts as success.
        QCOMPARE(zelvo::test::codeOf<WebdavException>(client.remove(QStringLiteral("/dav/moves/never-there"), false)),
                 Code());
        // taken.mp4 is still inside, so this also shows that a folder goes together with its
        // content.
        QCOMPARE(zelvo::test::codeOf<WebdavException>(client.remove(QStringLiteral("/dav/moves"), true)), Code());
        QVERIFY(!QFileInfo::exists(folder));
    }

    void openReadStreamsTheFile()
    {
        WebdavClient client = signedIn(_apache.httpsBase());
        const auto opened = zelvo::test::run(client.openRead(QStringLiteral("/dav/media/50% off#1?.mp4")));
        QVERIFY(!opened.error);
        // The reply is only borrowed from `opened`, which has to stay alive until the reading is
        // done. The status is there as soon as openRead() returns, while the body may still be on
        // its way, hence the wait for the end.
        QNetworkReply *reply = opened.value->get();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->readAll(), QByteArray("50% off#1?.mp4"));
    }

    void check_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("path");
        QTest::addColumn<WebdavCheck>("expected");
        QTest::newRow("signed in") << "http" << ApacheServer::password() << "/dav/" << WebdavCheck::ok;
        QTest::newRow("over https") << "https" << ApacheServer::password() << "/dav/media/" << WebdavCheck::ok;
        QTest::newRow("wrong password") << "http" << "wrong" << "/dav/" << WebdavCheck::badLogin;
        QTest::newRow("no WebDAV") << "http" << ApacheServer::password() << "/plain/" << WebdavCheck::notWebdav;
        QTest::newRow("nothing listening") << "closed" << ApacheServer::password() << "/dav/"
                                           << WebdavCheck::unreachable;
    }
    void check()
    {
        QFETCH(QString, where);
        QFETCH(QString, password);
        QFETCH(QString, path);
        QFETCH(WebdavCheck, expected);
        // "closed" starts from the http address too, and only its port is replaced below.
        QUrl base = where == QLatin1String("https") ? _apache.httpsBase() : _apache.httpBase();
        if (where == QLatin1String("closed")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            base.setPort(probe.serverPort());
        } // closed as the probe goes
        WebdavClient client = signedIn(base, password);
        QCOMPARE(QCoro::waitFor(client.check(path)), expected);
    }

    // A sign-in in clear only to a host at home: the look-up decides, before
    // anything is sent.
    void signInInClearOnlyToLocalHosts()
    {
        QStringList asked;
        // No real name service is asked: one name gets an address outside the home network, one
        // gets loopback, and any other fails. Each question is noted so that the look-ups can be
        // counted.
        setHostLookupForTest([&asked](const QString &host) -> std::optional<QList<QHostAddress>> {
            asked.append(host);
            if (host == QLatin1String("far.example"))
                return QList<QHostAddress>{QHostAddress(QStringLiteral("203.0.113.7"))};
            if (host == QLatin1String("localhost"))
                return QList<QHostAddress>{QHostAddress::LocalHost};
            return std::nullopt;
        });
        const qsizetype logged = _apache.accessLog().size();

        QUrl far = _apache.httpBase();
        far.setHost(QStringLiteral("far.example"));
        WebdavClient remote = signedIn(far);
        const auto listed = zelvo::test::run(remote.list(QStringLiteral("/dav/media")));
        QVERIFY(listed.error);
        // Rethrowing is the way to reach the type and code of a stored exception. Any other type
        // fails the test, even if it also reports an error.
        try {
            std::rethrow_exception(listed.error);
        } catch (const WebdavException &error) {
            QCOMPARE(error.code(), QStringLiteral("insecure"));
        } catch (...) {
            QFAIL("not a WebdavException");
        }
        // The check reports the refusal as a value, where list() and remove() throw it.
        QCOMPARE(QCoro::waitFor(remote.check(QStringLiteral("/dav/"))), WebdavCheck::insecure);
        using Code = QString;
        QCOMPARE(zelvo::test::codeOf<WebdavException>(remote.remove(QStringLiteral("/dav/media/a b.mkv"), false)),
                 Code(QStringLiteral("insecure")));
        QCOMPARE(_apache.accessLog().size(), logged); // nothing was tried

        QUrl home = _apache.httpBase();
        // The port and the server stay the same and only the host name differs, so the look-up
        // alone makes this listing pass.
        home.setHost(QStringLiteral("localhost"));
        WebdavClient local = signedIn(home);
        const auto near = zelvo::test::run(local.list(QStringLiteral("/dav/media")));
        QVERIFY(!near.error);
        QCOMPARE(near.value->size(), kManyFiles + 4);
        // Three calls went to far.example but it was asked for once, so the answer must be kept
        // between calls.
        QCOMPARE(asked, (QStringList{QStringLiteral("far.example"), QStringLiteral("localhost")}));
        QVERIFY(_apache.accessLog().constLast().contains(QStringLiteral(" alice PROPFIND ")));
    }

    // The exact wire form: header order, the inner quotes of the type, the
    // body; and a listing without a charset, read by its XML declaration or
    // else as UTF-8.
    void listRequestAndDecoding_data()
    {
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<bool>("latin1");
        QTest::newRow("declared ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << true;
        QTest::newRow("undeclared, UTF-8") << QByteArray() << false;
    }
    void listRequestAndDecoding()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(bool, latin1);
        // In ISO-8859-1 this name takes 10 bytes and in UTF-8 13, as its three accented letters
        // take two bytes each there. Read with the wrong one of the two, it would not compare
        // equal.
        const QString name = QStringLiteral("Ça été.mkv");
        const QByteArray body = declaration + "<d:multistatus xmlns:d=\"DAV:\">"
            "<d:response><d:href>/x/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
            "</d:resourcetype></d:prop></d:propstat></d:response><d:response><d:href>/x/"
            + (latin1 ? name.toLatin1() : name.toUtf8())
            + "</d:href><d:propstat><d:prop><d:resourcetype/></d:prop></d:propstat></d:response></d:multistatus>";
        ScriptedPeer peer(multistatusAnswer(body, "application/xml", true));
        WebdavClient client(peer.base(), WebdavOptions{nullptr, QStringLiteral("bob"), QStringLiteral("pw")});
        // The folder is given without its slash; the request line below must still ask for /x.
        const auto listed = zelvo::test::run(client.list(QStringLiteral("x")));
        QVERIFY(!listed.error);
        QCOMPARE(listed.value->size(), 1);
        QCOMPARE(listed.value->first().name, name);

        const QByteArray request = peer.request();
        QVERIFY2(request.startsWith("PROPFIND /x HTTP/1.1\r\n"), request.constData());
        // Each header is searched for together with the line breaks around it, so only a whole
        // line matches. A missing one gives -1, which breaks the chain of comparisons below.
        const qsizetype auth = request.indexOf("\r\nAuthorization: Basic Ym9iOnB3\r\n");
        const qsizetype agent = request.indexOf("\r\nUser-Agent: Zelvo IPTV Streamer/1.0\r\n");
        const qsizetype depth = request.indexOf("\r\nDepth: 1\r\n");
        const qsizetype type = request.indexOf("\r\nContent-Type: application/xml; charset=\"utf-8\"\r\n");
        QVERIFY(auth > 0 && agent > auth && depth > agent && type > depth);
        // The blank line is part of the match, so nothing may stand before or after this body. The
        // peer answers only once the announced length has arrived, so the request is complete by
        // now.
        QVERIFY(request.endsWith(
            "\r\n\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:displayname/>"
            "<d:getcontentlength/><d:getlastmodified/><d:resourcetype/><d:getcontenttype/></d:prop></d:propfind>"));
    }

    void listBodyThatStallsTimesOut()
    {
        ScriptedPeer peer(multistatusAnswer("<d:multistatus xmlns:d=\"DAV:\">", "application/xml", false));
        WebdavClient client(peer.base());
        client.setListBodyIdleMs(300);
        using Code = QString;
        // codeOf() takes a task without a result, so this coroutine awaits the listing and drops
        // its value. The client is a parameter because parameters are copied into the coroutine,
        // while a capture would live in the lambda.
        const auto listing = [](WebdavClient *c) -> QCoro::Task<void> { co_await c->list(QStringLiteral("/")); };
        QCOMPARE(zelvo::test::codeOf<WebdavException>(listing(&client)), Code(QStringLiteral("timeout")));
    }

    // An endless or over-full listing fails whole with the limit's text,
    // and the process stays small.
    void floodedListingsStopAtTheLimits_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("endless");
        QTest::addColumn<bool>("fails");
        QTest::newRow("endless body") << QByteArray("<d:multistatus xmlns:d=\"DAV:\">")
                                      << QByteArray("<d:response><d:href>/x/f.mkv</d:href></d:response>") << true;
        // The last two rows stand on both sides of the limit. The folder's own response does not
        // count towards it: the last row sends maxEntries + 1 responses and must pass.
        QTest::newRow("one entry too many") << membersBody(int(listing::maxEntries) + 1) << QByteArray() << true;
        QTest::newRow("as many entries as allowed") << membersBody(int(listing::maxEntries)) << QByteArray() << false;
    }
    void floodedListingsStopAtTheLimits()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, endless);
        QFETCH(bool, fails);
        test::HostileHttp peer;
        peer.body = body;
        peer.endless = endless;
        WebdavClient client(peer.base());
        const auto listed = zelvo::test::run(client.list(QStringLiteral("/x")));
        QCOMPARE(test::listingFailure(listed), fails ? test::tooLargeFailure() : QString());
        if (!fails)
            QCOMPARE(listed.value->size(), listing::maxEntries);
        // The bound is 300 MiB. It is a peak of the whole process, so memory used by earlier tests
        // counts as well.
        QVERIFY2(test::peakResidentKb() < 300 * 1024, qPrintable(QString::number(test::peakResidentKb())));
    }

    // The probe reads an answer without end no further than a listing.
    void probeOfAnEndlessAnswerStaysSmall()
    {
        test::HostileHttp peer;
        peer.body = "<d:multistatus xmlns:d=\"DAV:\">";
        peer.endless = "<d:response><d:href>/x/</d:href></d:response>";
        WebdavClient client(peer.base());
        // Here an answer that never ends is still a good one: the probe judges by what it has
        // read, where list() would fail.
        QCOMPARE(QCoro::waitFor(client.check(QStringLiteral("/x/"))), WebdavCheck::ok);
        QVERIFY2(test::peakResidentKb() < 300 * 1024, qPrintable(QString::number(test::peakResidentKb())));
    }

    // What a user reads of a listing given up at a limit: its text as it was
    // worded, whatever the view's language.
    void limitTextsReachTheUser_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<listing::LimitError::Kind>("kind");
        QTest::addColumn<QString>("text");
        using Kind = listing::LimitError::Kind;
        QTest::newRow("too large") << "en" << Kind::tooLarge << "This folder's listing is too large.";
        QTest::newRow("too large, Turkish") << "tr" << Kind::tooLarge << "Bu klasörün listesi çok büyük.";
        QTest::newRow("deadline") << "en" << Kind::deadline << "The server didn't respond in time.";
        QTest::newRow("deadline, Turkish") << "tr" << Kind::deadline << "Sunucu zamanında yanıt vermedi.";
    }
    void limitTextsReachTheUser()
    {
        QFETCH(QString, language);
        QFETCH(listing::LimitError::Kind, kind);
        QFETCH(QString, text);
        // The error is worded in the row's language while the view is always English. The Turkish
        // rows therefore pass only if friendlyError() passes on the text inside the error and does
        // not word it anew.
        const L10nPtr worded = lookupAppLocalizations(QLocale(language));
        const L10nPtr view = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        QCOMPARE(friendlyError(std::make_exception_ptr(listing::LimitError(kind, *worded)), *view), text);
    }

    // One byte just inside the idle limit keeps no listing past its deadline.
    void tricklingListingMeetsItsDeadline()
    {
        test::HostileHttp peer;
        peer.body = "<d:multistatus xmlns:d=\"DAV:\">";
        peer.endless = "<d:response><d:href>/x/f.mkv</d:href></d:response>";
        // A piece every 100 ms keeps restarting the idle limit of 300 ms, so only the deadline of
        // 1500 ms can end the listing.
        peer.everyMs = 100;
        WebdavClient client(peer.base());
        client.setListBodyIdleMs(300);
        client.setListDeadlineMs(1500);
        QElapsedTimer timer;
        timer.start();
        const auto listed = zelvo::test::run(client.list(QStringLiteral("/x")));
        const qint64 took = timer.elapsed();
        QCOMPARE(test::listingFailure(listed), test::deadlineFailure());
        // The window lets the deadline come up to 150 ms early and 2.5 seconds late. An end by the
        // idle limit would fall well below it.
        QVERIFY2(took >= 1350 && took < 4000, qPrintable(QString::number(took)));
    }

    // Only direct children of the listed folder on its own origin are
    // members, dot segments (encoded ones too) resolved first.
    void memberPath_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("path"); // "-": not a member
        QTest::newRow("encoded name") << "/dav/media/a%20b.mkv" << "/dav/media/a b.mkv";
        QTest::newRow("same origin URL") << "http://nas:8080/dav/media/full.mkv" << "/dav/media/full.mkv";
        QTest::newRow("relative, a folder") << "sub/" << "/dav/media/sub/";
        QTest::newRow("dot segments") << "/dav/media/./sub/../ok.mkv" << "/dav/media/ok.mkv";
        // Decoded, this would read a/b.mkv and look like a file one folder deeper, so %2F stays as
        // it is while %20 above becomes a space.
        QTest::newRow("encoded slash stays") << "/dav/media/a%2Fb.mkv" << "/dav/media/a%2Fb.mkv";
        QTest::newRow("the folder") << "/dav/media" << "-";
        QTest::newRow("above") << "/dav/media/../secret.mkv" << "-";
        // The encoded dots are read as "..", which leads to /dav/secret.mkv, outside the folder.
        QTest::newRow("above, encoded dots") << "/dav/media/%2e%2E/secret.mkv" << "-";
        QTest::newRow("deeper") << "/dav/media/sub/deep.mkv" << "-";
        // The text begins with /dav/media, so a plain prefix test without the slash would let it
        // in.
        QTest::newRow("a longer name") << "/dav/mediax/y.mkv" << "-";
        QTest::newRow("elsewhere") << "/elsewhere/x.mkv" << "-";
        QTest::newRow("other host") << "http://far.example:8080/dav/media/far.mkv" << "-";
        QTest::newRow("other scheme") << "https://nas:8080/dav/media/tls.mkv" << "-";
        // Without a port, http means 80, which is not the 8080 of the base.
        QTest::newRow("other port") << "http://nas/dav/media/port.mkv" << "-";
    }
    void memberPath()
    {
        QFETCH(QString, href);
        QFETCH(QString, path);
        // The slash at the end of the base matters: "sub/" resolves to /dav/media/sub/ with it and
        // to /dav/sub/ without it.
        const std::optional<QString> got = WebdavClient::_memberPath(href, QUrl(QStringLiteral("http://nas:8080/dav/media/")));
        QCOMPARE(got.value_or(QStringLiteral("-")), path);
    }

    // A name with an encoded slash is one member, and its path goes back to
    // the server as it came.
    void listKeepsMembersWhole()
    {
        test::HostileHttp peer;
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(peer.port());
        // Of the five responses the first is the folder itself, the fourth resolves to /y/d.mkv
        // and the last is on another host, which leaves two members.
        peer.body = "<d:multistatus xmlns:d=\"DAV:\">"
                    "<d:response><d:href>/x/</d:href></d:response>"
                    "<d:response><d:href>/x/a%2Fb.mkv</d:href></d:response>"
                    "<d:response><d:href>" + origin + "/x/c.mkv</d:href></d:response>"
                    "<d:response><d:href>/x/../y/d.mkv</d:href></d:response>"
                    "<d:response><d:href>http://far.example/x/e.mkv</d:href></d:response>"
                    "</d:multistatus>";
        WebdavClient client(peer.base());
        const auto listed = zelvo::test::run(client.list(QStringLiteral("/x")));
        QVERIFY(!listed.error);
        QStringList got;
        for (const WebdavEntry &entry : *listed.value)
            got.append(entry.path + QLatin1Char('|') + entry.name);
        QCOMPARE(got, (QStringList {"/x/a%2Fb.mkv|a%2Fb.mkv", "/x/c.mkv|c.mkv"}));
        // The listed path goes into the URL with its %2F untouched, not encoded again as %252F. In
        // the path below, the bare percent sign, the hash and the question mark do get encoded.
        QCOMPARE(client.downloadRequest(listed.value->first().path).url().toEncoded(), origin + "/x/a%2Fb.mkv");
        QCOMPARE(client.downloadRequest(QStringLiteral("/x/50% off#1?.mp4")).url().toEncoded(),
                 origin + "/x/50%25%20off%231%3F.mp4");
    }

    void parseMultiStatus_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("expected"); // path|name|dir|size per entry

        QTest::newRow("full URL href, encoded space, size")
            << "<D:multistatus xmlns:D='DAV:'><D:response><D:href>http://h:8080/f/a%20b.mkv</D:href>"
               "<D:getcontentlength> 42 </D:getcontentlength><D:resourcetype/></D:response></D:multistatus>"
            << QStringList{"/f/a b.mkv|a b.mkv|0|42"};
        // "%zz" is no valid escape and is kept as text. The rows from here on have no multistatus
        // element around them, and this one has no prefix either; the parser needs neither.
        QTest::newRow("broken percent stays, bad size is none")
            << "<response><href>/f/100%zz</href><getcontentlength>12a</getcontentlength></response>"
            << QStringList{"/f/100%zz|100%zz|0|-"};
        QTest::newRow("collection without slash, folder has no size")
            << "<d:response><d:href>/f/sub</d:href><d:resourcetype><d:collection/></d:resourcetype>"
               "<d:getcontentlength>4096</d:getcontentlength></d:response>"
            << QStringList{"/f/sub|sub|1|-"};
        // A slash at the end makes a folder even where the type is empty. The root has no last
        // part to take a name from, so its name is the slash.
        QTest::newRow("empty resourcetype, trailing slash; the root")
            << "<d:response><d:href>/f/</d:href><d:resourcetype/></d:response>"
               "<d:response><d:href>/</d:href></d:response>"
            << QStringList{"/f/|f|1|-", "/|/|1|-"};
        // Only the outer response of the nested pair gives an entry. An element whose name merely
        // begins with "response" is not taken for one, and a response that never closes is
        // dropped.
        QTest::newRow("self-closed, stray close, nested, unclosed")
            << "<d:response/></d:response><d:response><d:href>/o</d:href><d:response><d:href>/i</d:href>"
               "</d:response></d:response><d:responsedescription>x</d:responsedescription>"
               "<d:response><d:href>/lost</d:href>"
            << QStringList{"/o|o|0|-"};
        // Hex 15F is decimal 351, the same letter. "&amp;lt;" must end as "&lt;"; were &amp;
        // replaced first, the result would be decoded once more, to "<".
        QTest::newRow("entities: hex and decimal alike, &amp; last")
            << "<d:response><d:href>/e/&#x15F;&#351;&amp;lt;&lt;</d:href></d:response>"
            << QStringList{"/e/şş&lt;<|şş&lt;<|0|-"};
        QTest::newRow("no href, empty href") << "<d:response></d:response><d:response><d:href></d:href></d:response>"
                                            << QStringList{};
    }
    void parseMultiStatus()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, expected);
        QStringList got;
        // Each entry becomes one string, with "-" for no size, so that no size and a size of 0
        // stay apart.
        for (const WebdavEntry &e : WebdavClient::parseMultiStatus(xml))
            got.append(QStringList{e.path, e.name, e.isDir ? "1" : "0", e.size ? QString::number(*e.size) : "-"}.join('|'));
        QCOMPARE(got, expected);
    }
};

ZELVO_TEST_GUILESS_MAIN(WebdavClientTest)

#include "tst_webdavclient.moc"
} // namespace tst_webdavclient
