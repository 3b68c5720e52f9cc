/*
 * Exercises WebDAV uploads and the write check end to end, against a real Apache process and
 * against a small in-process peer that drops connections. The Apache tests share one temporary
 * folder and one server, started once before the first test; each upload goes through HTTP, and
 * the result is judged by its error code, by what then lies in the document root and in places by
 * the access log. The broken-connection test builds its own peer and judges the uploader by the
 * order of the methods the peer received. Files made by one test stay for the next, so the tests
 * keep to separate names and folders.
 */
#include "davtestkit.h"
#include "homenet/net/locality.h"
#include "homenet/upload/defaultnetworkuploader.h"
#include "homenet/upload/uploadexception.h"
#include "homenet/upload/webdavuploader.h"
#include "support/homenet/apache.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace tst_webdavupload {

using namespace zelvo;
using zelvo::test::ApacheServer;
using zelvo::test::FixedDestination;
using Code = QString;

// Hashes the file as a stream, so large files need not fit in memory. A file that cannot be opened
// gives an empty array, which does not match the hash of a readable source, so a missing upload
// fails the comparison.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// A WebDAV peer that breaks every PUT off after its first bytes, answers
// PROPFIND with `probe` and DELETE with 204, and keeps the methods it saw.
class BreakingPeer {
public:
    // Listens on a port picked by the system, so parallel runs do not collide. It has no thread of
    // its own: requests are handled only while the event loop of the creating thread runs.
    explicit BreakingPeer(int probe)
        : _probe(probe)
    {
        _server.listen(QHostAddress::LocalHost, 0);
        // Each connection gets its own buffer, while the method list is shared. That matters
        // because a DELETE sent after a broken PUT has to come over a new connection and must
        // still be recorded behind the PUT.
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            auto *buffer = new QByteArray;
            // The buffer is tied to the socket's destruction, not to its disconnect, because the
            // read handler below still holds the pointer while it aborts the socket.
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // One read can bring part of a request or more than one, so the loop handles what
                // is complete and returns to wait for further data otherwise.
                for (;;) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    const QByteArray method = head.left(head.indexOf(' '));
                    // The search runs on a lowercase copy because header names ignore case;
                    // lowering keeps the length, so the position also fits the original. The 15 is
                    // the length of "content-length:". A request without the header counts as
                    // having no body.
                    const qsizetype at = head.toLower().indexOf("content-length:");
                    const qint64 length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    // Body bytes received so far; the 4 is the blank line's "\r\n\r\n".
                    const qint64 have = buffer->size() - end - 4;
                    if (method == "PUT") {
                        // Waits for 64 KiB of body so that the break falls in the middle of a
                        // transfer. A PUT with a smaller body would neither be answered nor
                        // broken, so tests using this peer must send more.
                        if (have < 65536)
                            return;
                        // Recorded before the abort, as this request gets no answer and the
                        // handler ends here.
                        _methods.append(method);
                        socket->abort();
                        return;
                    }
                    if (have < length)
                        return;
                    _methods.append(method);
                    // Drops just this request, head, separator and body, so the next one in the
                    // buffer starts at position 0.
                    buffer->remove(0, end + 4 + length);
                    const int status = method == "PROPFIND" ? _probe : method == "DELETE" ? 204 : 201;
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 0\r\n\r\n");
                }
            });
        });
    }
    quint16 port() const { return _server.serverPort(); }
    const QList<QByteArray> &methods() const { return _methods; }

private:
    QTcpServer _server;
    int _probe;
    QList<QByteArray> _methods;
};

class WebdavUploadTest : public QObject {
    Q_OBJECT

private:
    // Declared before the server, so it is destroyed after it: the server's files lie in this
    // folder.
    QTemporaryDir _dir;
    ApacheServer _apache;

    // A file of `bytes` random bytes in the test's folder.
    QString makeFile(const QString &name, qint64 bytes)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // Written in blocks of 1 MiB with the last one cut to size: 1.5 MiB becomes one write of
        // 1048576 bytes and one of 524288. An existing file of the same name is overwritten, and
        // an empty path is returned if it cannot be opened.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < bytes; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
        }
        return path;
    }

    // Builds a destination on the shared Apache with its valid account. The port follows the
    // secure flag, so HTTP and HTTPS are never mixed up, and another host name still leads to the
    // same port.
    std::shared_ptr<const UploadDestination> destination(const QString &basePath, bool secure = false,
                                                         const QString &host = QStringLiteral("127.0.0.1"),
                                                         UploadProtocol protocol = UploadProtocol::webdav)
    {
        MediaConnection c;
        c.type = MediaSourceType::webdav;
        c.host = host;
        c.port = secure ? _apache.httpsPort() : _apache.httpPort();
        c.secure = secure;
        c.basePath = basePath;
        c.username = ApacheServer::user();
        return std::make_shared<FixedDestination>(c, ApacheServer::password(), protocol);
    }

    // Maps a URL path to its file on disk by plain joining, so the path must begin with a slash
    // and be given unencoded.
    QString served(const QString &path) const { return _apache.docRoot() + path; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        const QString error = _apache.start(_dir.path() + QStringLiteral("/server"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Needed for the HTTPS row, whose server certificate would otherwise not be accepted.
        ApacheServer::trustCa(_apache.caFile());
    }

    // Qt Test runs this after each test row, failed ones included, so a replaced host lookup
    // cannot leak into the next test.
    void cleanup() { setHostLookupForTest({}); }

    // Folders made one below the other, the file streamed whole, progress
    // rising chunk by chunk to 1.
    void uploadStoresTheFileInNewFolders_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    void uploadStoresTheFileInNewFolders()
    {
        QFETCH(bool, https);
        const QString file = makeFile(QStringLiteral("twenty.bin"), 20 << 20);
        // Each row has its own base, otherwise the second would find the folders already made by
        // the first. The trailing slash is deliberate variety: the other tests pass their base
        // without one.
        const QString base = https ? QStringLiteral("/dav/s/") : QStringLiteral("/dav/a/");
        QList<double> progress;
        DefaultNetworkUploader uploader;
        // The name holds a non-ASCII letter, a space, "%", "#" and "?". Left unescaped in a URL,
        // "#" or "?" would cut the path short. An empty code means the upload ended without an
        // error.
        QCOMPARE(zelvo::test::codeOf<UploadException>(
                     uploader.upload(destination(base, https), file, QStringLiteral("ç 50% #1?.bin"),
                                     QStringLiteral("b/c"), [&progress](double f) { progress.append(f); })),
                 Code());
        const QString stored = served(base + QStringLiteral("b/c/ç 50% #1?.bin"));
        QCOMPARE(sha256Of(stored), sha256Of(file));
        QVERIFY(progress.size() > 10);
        QCOMPARE(progress.constLast(), 1.0);
        // Each chunk's report rises; the final report repeats the last one's 1.
        for (qsizetype i = 1; i + 1 < progress.size(); ++i)
            QVERIFY2(progress[i] > progress[i - 1], qPrintable(QString::number(i)));
        QVERIFY(progress.first() > 0.0);
    }

    void cancelHalfWay()
    {
        const QString file = makeFile(QStringLiteral("cancel.bin"), 20 << 20);
        double last = 0;
        WebDavUploader uploader;
        // The progress callback and the cancel check work through the same variable, so cancelling
        // begins with the first report at or above one half.
        QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(
                     destination(QStringLiteral("/dav")), file, QStringLiteral("cancelled.bin"), QString(),
                     [&last](double f) { last = f; }, [&last] { return last >= 0.5; })),
                 Code(QStringLiteral("cancelled")));
        // The upper bound shows that cancelling takes effect promptly: of 20 MiB, less than 2 MiB
        // may be reported beyond the half.
        QVERIFY(last >= 0.5 && last < 0.6);
    }

    // A refused PUT removes only what the upload itself would have made.
    void refusedBodyKeepsWhatWasThere()
    {
        const QString file = makeFile(QStringLiteral("big.bin"), 3 << 19); // 1.5 MiB
        const QString existing = makeFile(QStringLiteral("old.bin"), 1000);
        QVERIFY(QFile::copy(existing, served(QStringLiteral("/dav/small/old.bin"))));
        // Called after the test itself has put something into the served tree and before the
        // server has to work with it; tests that let only the server write there do without it.
        _apache.handOver();
        WebDavUploader uploader;
        // The same refusal is provoked twice: under a new name nothing may remain, and under an
        // existing name the old content must survive unchanged.
        QCOMPARE(zelvo::test::codeOf<UploadException>(
                     uploader.upload(destination(QStringLiteral("/dav/small")), file, QStringLiteral("new.bin"), {})),
                 Code(QStringLiteral("http-413")));
        QVERIFY(!QFile::exists(served(QStringLiteral("/dav/small/new.bin"))));
        QCOMPARE(zelvo::test::codeOf<UploadException>(
                     uploader.upload(destination(QStringLiteral("/dav/small")), file, QStringLiteral("old.bin"), {})),
                 Code(QStringLiteral("http-413")));
        QCOMPARE(sha256Of(served(QStringLiteral("/dav/small/old.bin"))), sha256Of(existing));
    }

    // A wrong password is a refused sign-in; the right one of an account
    // that may only read (Apache answers its writes 401 as well) is not.
    void refusedWritesNameTheirCause()
    {
        const QString file = makeFile(QStringLiteral("refused.bin"), 1000);
        QVERIFY(QDir().mkpath(served(QStringLiteral("/dav/shelf/readonly"))));
        _apache.handOver();
        WebDavUploader uploader;
        MediaConnection wrong = destination(QStringLiteral("/dav"))->connection();
        const auto wrongPassword = std::make_shared<FixedDestination>(wrong, QStringLiteral("not-it"));
        QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(wrongPassword, file, QStringLiteral("w.bin"), {})),
                 Code(QStringLiteral("auth")));
        // The first folder exists, so the refusal hits the PUT; the second would have to be
        // created, so it hits the folder creation. Both must give the same code.
        for (const QString &folder : {QStringLiteral("readonly"), QStringLiteral("readonly/new")}) {
            QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(destination(QStringLiteral("/dav/shelf")), file,
                                                                           QStringLiteral("r.bin"), folder)),
                     Code(QStringLiteral("read-only")));
        }
        QVERIFY(!QFile::exists(served(QStringLiteral("/dav/shelf/readonly/r.bin"))));
        QVERIFY(!QFile::exists(served(QStringLiteral("/dav/shelf/readonly/new"))));
    }

    // The write check makes a folder and removes it; it tells a read-only
    // sign-in, a refused one and a server out of reach apart.
    void writeCheck()
    {
        QVERIFY(QDir().mkpath(served(QStringLiteral("/dav/shelf/readonly"))));
        QVERIFY(QDir().mkpath(served(QStringLiteral("/dav/checked"))));
        _apache.handOver();
        DefaultNetworkUploader uploader;
        const auto problem = [&uploader](std::shared_ptr<const UploadDestination> target) {
            return zelvo::test::awaited(uploader.writeProblem(std::move(target)));
        };
        QCOMPARE(problem(destination(QStringLiteral("/dav/checked"))), std::nullopt);
        // The access log proves that a folder was really created, once and with status 201; the
        // empty directory afterwards proves that it was removed again.
        const QStringList made = _apache.accessLog().filter(QStringLiteral(" MKCOL \"/dav/checked/.zelvo-write-check-"));
        QCOMPARE(made.size(), 1);
        QVERIFY2(made.first().contains(QStringLiteral("\" 201 ")), qPrintable(made.first()));
        QVERIFY(QDir(served(QStringLiteral("/dav/checked"))).isEmpty());
        QCOMPARE(problem(destination(QStringLiteral("/dav/shelf/readonly"))), std::optional<QString>(QStringLiteral("read-only")));
        MediaConnection wrong = destination(QStringLiteral("/dav"))->connection();
        QCOMPARE(problem(std::make_shared<FixedDestination>(wrong, QStringLiteral("not-it"))),
                 std::optional<QString>(QStringLiteral("auth")));
        // From here the password is the right one and only the port differs, so the result can
        // come only from the failed connection.
        wrong.port = zelvo::test::ServerProcess::freePort();
        QCOMPARE(problem(std::make_shared<FixedDestination>(wrong, ApacheServer::password())),
                 std::optional<QString>(QStringLiteral("unreachable")));
        QStringList left = QDir(served(QStringLiteral("/dav/shelf/readonly"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QCOMPARE(left, QStringList());
    }

    void folderNeverClimbsOutOfTheBase()
    {
        const QString file = makeFile(QStringLiteral("small.bin"), 1000);
        WebDavUploader uploader;
        // The climbing parts are dropped rather than refused: "../../etc" below "/dav/base"
        // succeeds and ends up in "/dav/base/etc".
        QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(destination(QStringLiteral("/dav/base")), file,
                                                                       QStringLiteral("x.bin"),
                                                                       QStringLiteral("../../etc"))),
                 Code());
        QCOMPARE(sha256Of(served(QStringLiteral("/dav/base/etc/x.bin"))), sha256Of(file));
    }

    void signInInClearOnlyToLocalHosts()
    {
        // Fixes what the names resolve to, so the outcome does not depend on real DNS: one name
        // gets an address outside the local network, the other the loopback address, and the rest
        // stay unresolved.
        setHostLookupForTest([](const QString &host) -> std::optional<QList<QHostAddress>> {
            if (host == QLatin1String("far.example"))
                return QList<QHostAddress>{QHostAddress(QStringLiteral("203.0.113.7"))};
            if (host == QLatin1String("localhost"))
                return QList<QHostAddress>{QHostAddress::LocalHost};
            return std::nullopt;
        });
        const QString file = makeFile(QStringLiteral("near.bin"), 1000);
        const qsizetype logged = _apache.accessLog().size();
        WebDavUploader uploader;
        // The expected code is "failed", not the "unreachable" of a dead connection, and the
        // unchanged log length confirms that no request arrived at Apache.
        QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(
                     destination(QStringLiteral("/dav"), false, QStringLiteral("far.example")), file,
                     QStringLiteral("far.bin"), {})),
                 Code(QStringLiteral("failed")));
        QCOMPARE(_apache.accessLog().size(), logged);
        QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(
                     destination(QStringLiteral("/dav"), false, QStringLiteral("localhost")), file,
                     QStringLiteral("near.bin"), {})),
                 Code());
        QVERIFY(QFile::exists(served(QStringLiteral("/dav/near.bin"))));
        // The log line carries the user name, so the sign-in really was sent over plain HTTP to
        // the local host.
        QVERIFY(_apache.accessLog().constLast().contains(QStringLiteral(" alice PUT ")));
    }

    // A broken connection removes the target only when it was not there
    // before the upload; an answer other than "not found" counts as there.
    void brokenConnectionRemovesOnlyANewFile_data()
    {
        QTest::addColumn<int>("probe");
        QTest::addColumn<QList<QByteArray>>("methods");
        // The PROPFIND has to precede the PUT, since after a break nobody could tell whether the
        // file is old or a partial new one. Only the 404 row may end in a DELETE.
        QTest::newRow("new file") << 404 << QList<QByteArray>{"PROPFIND", "PUT", "DELETE"};
        QTest::newRow("existing file") << 207 << QList<QByteArray>{"PROPFIND", "PUT"};
        QTest::newRow("unknown") << 500 << QList<QByteArray>{"PROPFIND", "PUT"};
    }
    void brokenConnectionRemovesOnlyANewFile()
    {
        QFETCH(int, probe);
        QFETCH(QList<QByteArray>, methods);
        BreakingPeer peer(probe);
        MediaConnection c;
        c.type = MediaSourceType::webdav;
        c.host = QStringLiteral("127.0.0.1");
        c.port = peer.port();
        WebDavUploader uploader;
        // The 4 MiB are well above the 64 KiB at which the peer breaks off. The method list is
        // compared right after the error arrives, so a clean-up must be finished before the upload
        // reports its failure.
        QCOMPARE(zelvo::test::codeOf<UploadException>(
                     uploader.upload(std::make_shared<FixedDestination>(c, std::nullopt),
                                     makeFile(QStringLiteral("broken.bin"), 4 << 20), QStringLiteral("b.bin"), {})),
                 Code(QStringLiteral("unreachable")));
        QCOMPARE(peer.methods(), methods);
    }

    void smbIsNotSupported()
    {
        DefaultNetworkUploader uploader;
        // Only the protocol says SMB while the connection type remains WebDAV, so the code shows
        // that the uploader decides by the protocol.
        QCOMPARE(zelvo::test::codeOf<UploadException>(uploader.upload(
                     destination(QStringLiteral("/"), false, QStringLiteral("127.0.0.1"), UploadProtocol::smb),
                     makeFile(QStringLiteral("smb.bin"), 10), QStringLiteral("smb.bin"), {})),
                 Code(QStringLiteral("smb-unsupported")));
    }
};

ZELVO_TEST_GUILESS_MAIN(WebdavUploadTest)

#include "tst_webdavupload.moc"
} // namespace tst_webdavupload
