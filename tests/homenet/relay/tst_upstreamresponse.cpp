#include "homenet/net/upstreamresponse.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace tst_upstreamresponse {

using namespace zelvo;

// A server that answers one request with bytes given whole, written in
// pieces of the given size so that the client's reads cut them anywhere,
// and then closes the connection or leaves it open and silent.
class RawServer : public QObject {
public:
    RawServer(QByteArray answer, qint64 pieceSize, bool closeAfter = true)
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this, answer, pieceSize, closeAfter] {
            QTcpSocket *socket = _server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, pieceSize, closeAfter] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                for (qint64 at = 0; at < answer.size(); at += pieceSize) {
                    socket->write(answer.mid(at, pieceSize));
                    socket->flush();
                }
                if (closeAfter)
                    socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(_server.serverPort())); }

private:
    QTcpServer _server;
};

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The body as chunked framing with chunks of 1..maxChunk bytes, some with
// an extension after the size.
QByteArray chunked(const QByteArray &body, int maxChunk, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray framed;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype n = std::min<qsizetype>(1 + random.bounded(maxChunk), body.size() - at);
        framed += QByteArray::number(n, 16) + (random.bounded(4) == 0 ? ";name=value" : "") + "\r\n"
            + body.mid(at, n) + "\r\n";
        at += n;
    }
    return framed + "0\r\n\r\n";
}

class UpstreamResponseTest : public QObject {
    Q_OBJECT

private slots:
    // Bodies arrive whole and exact however the server's writes and the
    // client's reads cut them: many chunks in one read, a size line split
    // across reads, bytes past the announced length. Each also read past
    // Qt's buffer into the response's own, by a listener that keeps every
    // piece: a kept piece must never see its bytes overwritten by the next
    // read.
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("pieceSize");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("piece"); // the client's largest piece
        QTest::addColumn<bool>("direct");
        const QByteArray body = randomBytes(600 * 1024, 7);
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (const bool direct : {false, true}) {
            const char *mode = direct ? " (direct reads)" : "";
            QTest::addRow("small chunks, large reads%s", mode)
                << chunkedHead + chunked(body, 300, 1) << qint64(1 << 20) << body << qint64(1 << 20) << direct;
            QTest::addRow("small chunks, cut every 7 bytes%s", mode)
                << chunkedHead + chunked(body.left(40000), 300, 2) << qint64(7) << body.left(40000)
                << qint64(64 << 10) << direct;
            QTest::addRow("large chunks, small client pieces%s", mode)
                << chunkedHead + chunked(body, 200000, 3) << qint64(50000) << body << qint64(4096) << direct;
            QTest::addRow("length, then bytes past it%s", mode)
                << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body
                       + "garbage after the body"
                << qint64(100000) << body << qint64(1 << 20) << direct;
            QTest::addRow("no length: to the close%s", mode)
                << "HTTP/1.1 200 OK\r\n\r\n" + body << qint64(65536) << body << qint64(64 << 10) << direct;
        }
    }
    void bodies()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, pieceSize);
        QFETCH(QByteArray, body);
        QFETCH(qint64, piece);
        QFETCH(bool, direct);
        RawServer server(answer, pieceSize);
        UpstreamResponse::Limits limits;
        limits.readBuffer = direct ? 16 << 10 : std::max<qint64>(piece, 64 << 10);
        limits.piece = piece;
        limits.directReads = direct;
        UpstreamResponse response("GET", server.url(), {}, limits);
        QList<QByteArray> pieces;
        qint64 largest = 0;
        std::optional<bool> brokeOff;
        connect(&response, &UpstreamResponse::chunk, this, [&](const QByteArray &bytes) {
            pieces.append(bytes);
            largest = std::max<qint64>(largest, bytes.size());
        });
        connect(&response, &UpstreamResponse::ended, this, [&](bool error) { brokeOff = error; });
        response.listen();
        QTRY_VERIFY_WITH_TIMEOUT(brokeOff.has_value(), 10000);
        QCOMPARE(*brokeOff, false);
        const QByteArray got = pieces.join();
        QCOMPARE(got.size(), body.size());
        QVERIFY(got == body);
        QVERIFY(largest <= piece);
    }

    // A chunked body cut off before its last chunk is reported as broken.
    void brokenChunkedBody_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("through Qt's buffer") << false;
        QTest::newRow("direct reads") << true;
    }
    void brokenChunkedBody()
    {
        QFETCH(bool, direct);
        const QByteArray body = randomBytes(50000, 9);
        QByteArray framed = chunked(body, 1000, 4);
        framed.chop(2000);
        RawServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + framed, 4096);
        UpstreamResponse::Limits limits;
        limits.directReads = direct;
        UpstreamResponse response("GET", server.url(), {}, limits);
        QByteArray got;
        std::optional<bool> brokeOff;
        connect(&response, &UpstreamResponse::chunk, this, [&](const QByteArray &bytes) { got += bytes; });
        connect(&response, &UpstreamResponse::ended, this, [&](bool error) { brokeOff = error; });
        response.listen();
        QTRY_VERIFY_WITH_TIMEOUT(brokeOff.has_value(), 10000);
        QCOMPARE(*brokeOff, true);
        QVERIFY(body.startsWith(got));
    }

    // A paused body is not read on, and comes whole once resumed: a body
    // still being sent, and one the server has finished and closed while the
    // client waited. Read straight from the kernel, the socket stops its
    // wakes while its bytes wait unread, so the resume must read again of its
    // own accord.
    void pauseAndResume_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("direct");
        for (const bool direct : {false, true}) {
            const char *mode = direct ? " (direct reads)" : "";
            QTest::addRow("closed while paused%s", mode) << qsizetype(100 * 1024) << direct;
            QTest::addRow("still sending%s", mode) << qsizetype(16 * 1024 * 1024) << direct;
        }
    }
    void pauseAndResume()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, direct);
        const QByteArray body = randomBytes(size, 11);
        RawServer server("HTTP/1.1 200 OK\r\n\r\n" + body, 64 * 1024);
        UpstreamResponse::Limits limits;
        limits.readBuffer = 64 * 1024;
        limits.piece = 1 << 20; // so that a read comes short of it, as a live stream's do
        limits.directReads = direct;
        UpstreamResponse response("GET", server.url(), {}, limits);
        QByteArray got;
        std::optional<bool> brokeOff;
        connect(&response, &UpstreamResponse::chunk, this, [&](const QByteArray &bytes) {
            got += bytes;
            response.pause();
        });
        connect(&response, &UpstreamResponse::ended, this, [&](bool error) { brokeOff = error; });
        response.listen();
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
        QTest::qWait(500);
        QVERIFY(got.size() < body.size());
        const qsizetype held = got.size();
        QTest::qWait(300);
        QCOMPARE(got.size(), held);
        QVERIFY(!brokeOff.has_value());
        QObject::disconnect(&response, &UpstreamResponse::chunk, this, nullptr);
        connect(&response, &UpstreamResponse::chunk, this, [&](const QByteArray &bytes) { got += bytes; });
        response.resume();
        QTRY_VERIFY_WITH_TIMEOUT(brokeOff.has_value(), 10000);
        QCOMPARE(*brokeOff, false);
        QCOMPARE(got.size(), body.size());
        QVERIFY(got == body);
    }

    // A body that goes silent fails after the idle limit, counted from its
    // last byte; a paused body is not waiting on the server and never does.
    void idleLimit_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("direct");
        for (const bool direct : {false, true}) {
            const char *mode = direct ? " (direct reads)" : "";
            QTest::addRow("silent%s", mode) << false << direct;
            QTest::addRow("paused%s", mode) << true << direct;
        }
    }
    void idleLimit()
    {
        QFETCH(bool, paused);
        QFETCH(bool, direct);
        RawServer server("HTTP/1.1 200 OK\r\n\r\n" + randomBytes(20000, 13), 5000, false);
        UpstreamResponse::Limits limits;
        limits.idleMs = 400;
        limits.directReads = direct;
        UpstreamResponse response("GET", server.url(), {}, limits);
        qint64 got = 0;
        QElapsedTimer sinceLast;
        std::optional<bool> brokeOff;
        qint64 quietMs = -1;
        connect(&response, &UpstreamResponse::chunk, this, [&](const QByteArray &bytes) {
            got += bytes.size();
            sinceLast.start();
            if (paused && got >= 20000)
                response.pause();
        });
        connect(&response, &UpstreamResponse::ended, this, [&](bool error) {
            brokeOff = error;
            quietMs = sinceLast.elapsed();
        });
        response.listen();
        QTRY_COMPARE_WITH_TIMEOUT(got, qint64(20000), 10000);
        if (paused) {
            QTest::qWait(1200);
            QVERIFY(!brokeOff.has_value());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(brokeOff.has_value(), 5000);
        QCOMPARE(*brokeOff, true);
        QVERIFY2(quietMs >= 360, qPrintable(QString::number(quietMs))); // coarse timers may fire a little early
        QCOMPARE(response.errorString(), QStringLiteral("no data from the server"));
    }
};

ZELVO_TEST_GUILESS_MAIN(UpstreamResponseTest)

#include "tst_upstreamresponse.moc"
} // namespace tst_upstreamresponse
