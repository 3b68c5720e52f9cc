// Reading certificate names: the ClientHello's bytes, the first-flight
// reader on built flights, the DER name scan on certificates openssl makes,
// and both read paths against openssl s_server.
#include "features/remoteaccess/remotenet.h"
#include "features/remoteaccess/tlscertpeek.h"
#include "features/remoteaccess/x509names.h"
#include "homenet/net/tcpconnect.h"
#include "support/homenet/awaited.h"
#include "support/homenet/testcerts.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace tst_tlspeek {

using namespace zelvo;
using zelvo::test::awaited;
using zelvo::test::TestCerts;
using zelvo::test::TlsServer;
using ms = std::chrono::milliseconds;

// Reads n bytes from `at` as a big-endian number, such as C0 2F to 0xC02F. The uchar cast matters:
// char may be signed, and a byte like 0xC0 would otherwise set all the higher bits.
int be(const QByteArray &b, int at, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

// Puts the four-byte handshake header before the body: the type, then the length in three bytes. A
// body of 40 bytes gets the length 00 00 28.
QByteArray message(int type, const QByteArray &body)
{
    QByteArray m;
    m += char(type);
    m += char(body.size() >> 16);
    m += char(body.size() >> 8);
    m += char(body.size());
    return m + body;
}

// Cuts the handshake bytes into records without regard to message borders, so a message may start
// or end inside a record. Each record gets a five-byte header, and the last may be shorter.
// perRecord must be above zero, or the loop would not advance.
QByteArray records(const QByteArray &handshake, int perRecord, int contentType = 22, int major = 3)
{
    QByteArray out;
    for (qsizetype at = 0; at < handshake.size(); at += perRecord) {
        const QByteArray part = handshake.mid(at, perRecord);
        out += char(contentType);
        out += char(major);
        out += char(3);
        out += char(part.size() >> 8);
        out += char(part.size());
        out += part;
    }
    return out;
}

// Only the two version bytes are meaningful. The 38 filler bytes are no valid rest of a
// ServerHello: after 32 bytes of random, the session id length would read 'r', which is 114, with
// five bytes left. The good flights pass only while the reader leaves that part alone.
QByteArray serverHello(int minor = 3)
{
    return message(2, QByteArray("\x03", 1) + char(minor) + QByteArray(38, 'r'));
}

// The body nests two lengths of three bytes. For a 900-byte certificate the inner one is 900, the
// list's is 903 and the message's is 906.
QByteArray certificateMessage(const QByteArray &der)
{
    QByteArray list;
    const auto len3 = [](qsizetype n) {
        QByteArray b;
        b += char(n >> 16);
        b += char(n >> 8);
        b += char(n);
        return b;
    };
    list += len3(der.size()) + der;
    return message(11, len3(list.size()) + list);
}

// What the reader makes of a flight fed in chunks of `chunk` bytes.
QString readFlight(const QByteArray &flight, int chunk, QByteArray *der = nullptr)
{
    TlsFlightReader reader;
    try {
        for (qsizetype at = 0; at < flight.size(); at += chunk) {
            if (const auto got = reader.add(flight.mid(at, chunk))) {
                if (der)
                    *der = *got;
                return QStringLiteral("certificate");
            }
        }
    } catch (const TlsFormatError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("more");
}

// The raw path by hand: the reader's verdict on what the server sent.
QCoro::Task<QString> rawVerdict(quint16 port)
{
    std::unique_ptr<QTcpSocket> socket = co_await tcpConnect(QStringLiteral("127.0.0.1"), port, ms(2000));
    socket->write(TlsCertPeek::clientHello(std::nullopt));
    TlsFlightReader reader;
    QString verdict = QStringLiteral("no answer");
    for (int i = 0; i < 50; ++i) {
        // A false from waitForReadyRead may just be a timeout, so the loop ends here only when the
        // connection is gone too. With 50 rounds of 100 ms, a silent server holds the test for
        // about five seconds.
        if (!socket->waitForReadyRead(100) && socket->state() != QAbstractSocket::ConnectedState)
            break;
        try {
            if (reader.add(socket->readAll())) {
                verdict = QStringLiteral("certificate");
                break;
            }
        } catch (const TlsFormatError &error) {
            verdict = QString::fromUtf8(error.what());
            break;
        }
    }
    co_return verdict;
}

class TlsPeekTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString path(const char *name) const { return _dir.path() + QLatin1Char('/') + QLatin1String(name); }
    QByteArray der(const char *name) const
    {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(path(name) + QStringLiteral(".pem"));
        return certs.isEmpty() ? QByteArray() : certs.first().toDer();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        const QString dir = _dir.path();
        QCOMPARE(TestCerts::makeCa(dir), QString());
        QCOMPARE(TestCerts::makeLeaf(dir, path("plain"), "nas.example.net", {}), QString());
        QCOMPARE(TestCerts::makeLeaf(dir, path("sans"), "nas.example.net",
                                     {"IP:192.168.7.20", "DNS:one.example.net", "DNS:two.example.org"}),
                 QString());
        QCOMPARE(TestCerts::makeLeaf(dir, path("critical"), "nas.example.net",
                                     {"DNS:one.example.net", "DNS:two.example.org"}, true),
                 QString());
        QCOMPARE(TestCerts::makeSelfSigned(path("self"), "self.example.net"), QString());
    }

    void clientHelloLayout()
    {
        const QByteArray hello = TlsCertPeek::clientHello(std::nullopt);
        // The record header takes 5 bytes and the handshake 122, of which 4 are the message header
        // and 118 the body: version 2, random 32, session id length 1, suites 2 + 28, compression
        // 2, extensions 2 + 49.
        QCOMPARE(hello.size(), 127);
        QCOMPARE(be(hello, 0, 1), 22);
        QCOMPARE(be(hello, 1, 2), 0x0301);
        QCOMPARE(be(hello, 3, 2), 122);
        QCOMPARE(be(hello, 5, 1), 1);
        QCOMPARE(be(hello, 6, 3), 118);
        QCOMPARE(be(hello, 9, 2), 0x0303);
        QCOMPARE(be(hello, 43, 1), 0);
        QCOMPARE(be(hello, 44, 2), 28);
        QCOMPARE(be(hello, 46, 2), 0xC02F);
        QCOMPARE(be(hello, 72, 2), 0x0035);
        QCOMPARE(hello.mid(74, 2), QByteArray("\x01\x00", 2));
        QCOMPARE(be(hello, 76, 2), 49);
        // Extension types in order: groups, point formats, signatures, renegotiation.
        QCOMPARE(be(hello, 78, 2), 0x000A);
        // Each offset adds the whole size of the extension before it, 12, 6 and 26 bytes; the last
        // extension takes the remaining 5 of the 49.
        QCOMPARE(be(hello, 78 + 4 + 8, 2), 0x000B);
        QCOMPARE(be(hello, 78 + 12 + 6, 2), 0x000D);
        QCOMPARE(be(hello, 78 + 18 + 26, 2), 0xFF01);
        // A fresh random each time.
        QVERIFY(hello.mid(11, 32) != TlsCertPeek::clientHello(std::nullopt).mid(11, 32));

        const QByteArray named = TlsCertPeek::clientHello(QStringLiteral("NAS.Example.NET."));
        // The name extension adds 9 bytes of type, lengths and name kind, then 15 of name: the
        // input has 16 characters, but the closing dot goes and the letters are lowercased.
        QCOMPARE(named.size(), 127 + 9 + 15);
        QCOMPARE(be(named, 78, 2), 0x0000);
        QCOMPARE(named.mid(78 + 9, 15), QByteArray("nas.example.net"));
        QCOMPARE(TlsCertPeek::clientHello(QString()).size(), 127);
    }

    void flights_data()
    {
        QTest::addColumn<QByteArray>("flight");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("verdict");
        const QByteArray cert(900, 'c');
        // The messages take 44, 910 and 4 bytes, 958 in all. The certificate is filler, since the
        // reader hands its bytes on without parsing them.
        const QByteArray hs = serverHello() + certificateMessage(cert) + message(14, {});
        QTest::newRow("one record") << records(hs, 16384) << 100000 << "certificate";
        QTest::newRow("records of 7, bytes one by one") << records(hs, 7) << 1 << "certificate";
        QTest::newRow("version 3.1") << records(serverHello(1) + certificateMessage(cert), 16384) << 64 << "not TLS 1.2";
        QTest::newRow("done without certificate") << records(serverHello() + message(14, {}), 16384) << 64 << "no certificate";
        QTest::newRow("alert") << QByteArray("\x15\x03\x03\x00\x02\x02\x46", 7) << 64 << "alert";
        QTest::newRow("not a handshake") << records(hs, 100, 23) << 64 << "not a TLS handshake";
        QTest::newRow("not version 3") << records(hs, 100, 22, 2) << 64 << "not a TLS handshake";
        QTest::newRow("empty list") << records(message(11, QByteArray(3, '\0')), 100) << 64 << "empty certificate list";
        // The list and its first certificate both claim 9 bytes, but only 6 and 3 follow. "abc" is
        // a separate literal because its letters are hex digits and would extend the \x09 escape.
        QTest::newRow("first longer than message")
            << records(message(11, QByteArray("\x00\x00\x09\x00\x00\x09", 6) + "abc"), 100) << 64 << "bad certificate";
        // A header of 4 bytes and a body of 257 in one-byte records make 261 records, so the count
        // limit is reached long before the length limit.
        QTest::newRow("257 records") << records(message(4, QByteArray(257, 'x')), 1) << 100000 << "too many records";
        // The 270004 bytes exceed 262144, while records of 16000 keep the count at 17, so the
        // length limit is the one that ends this flight.
        QTest::newRow("over 256 KiB") << records(message(4, QByteArray(270000, 'x')), 16000) << 300000
                                      << "first flight too long";
        // The whole record is 963 bytes. The first 500 hold the hello but only 451 of the 910
        // bytes of the certificate message.
        QTest::newRow("cut short") << records(hs, 16384).left(500) << 100 << "more";
    }

    void flights()
    {
        QFETCH(QByteArray, flight);
        QFETCH(int, chunk);
        QFETCH(QString, verdict);
        QByteArray got;
        QCOMPARE(readFlight(flight, chunk, &got), verdict);
        if (verdict == QLatin1String("certificate"))
            QCOMPARE(got, QByteArray(900, 'c'));
    }

    void namesFromDer()
    {
        // The CA's common name is the issuer's; the subject's comes last.
        QCOMPARE(TlsCertPeek::namesOf(der("plain")).names, QStringList {"nas.example.net"});
        // The common name comes first, then the DNS entries in their order; the IP entry is left
        // out.
        QCOMPARE(TlsCertPeek::namesOf(der("sans")).names,
                 (QStringList {"nas.example.net", "one.example.net", "two.example.org"}));
        QCOMPARE(TlsCertPeek::namesOf(der("critical")).names,
                 (QStringList {"nas.example.net", "one.example.net", "two.example.org"}));
        QCOMPARE(X509Names::commonName(QStringLiteral("/O=Zelvo/CN=a.example.net")), QStringLiteral("a.example.net"));
        QCOMPARE(X509Names::commonName(QStringLiteral("O=Zelvo, CN= b.example.net ")), QStringLiteral("b.example.net"));
        QCOMPARE(X509Names::commonName(QStringLiteral("O=NoName")), std::nullopt);
        // The value's length byte claims 127 bytes but a single one follows, which must give none
        // rather than a read past the end.
        QCOMPARE(X509Names::commonNameFromDer(QByteArray("\x06\x03\x55\x04\x03\x0c\x7f", 7) + "x"), std::nullopt);
    }

    void peerOverTls12()
    {
        TlsServer server;
        QCOMPARE(server.start(path("sans"), QStringLiteral("-tls1_2"), path("s12.log")), QString());
        const auto peer = awaited(IoRemoteNet().tlsPeer(QStringLiteral("127.0.0.1"), server.port(), ms(2000)));
        QVERIFY(peer);
        QCOMPARE(peer->names, (QStringList {"nas.example.net", "one.example.net", "two.example.org"}));

        // Neither path validates: a self-signed server is read alike.
        TlsServer self;
        QCOMPARE(self.start(path("self"), QString(), path("self.log")), QString());
        const auto selfPeer = awaited(IoRemoteNet().tlsPeer(QStringLiteral("127.0.0.1"), self.port(), ms(2000)));
        QVERIFY(selfPeer);
        QCOMPARE(selfPeer->names, QStringList {"self.example.net"});
    }

    void tls13OnlyNeedsTheServerName()
    {
        TlsServer server;
        QCOMPARE(server.start(path("critical"), QStringLiteral("-tls1_3"), path("s13.log")), QString());
        // This hello offers no TLS 1.3, so a server limited to 1.3 answers with an alert. tlsPeer
        // without a server name gives none below, and the same call with a name succeeds.
        QCOMPARE(awaited(rawVerdict(server.port())), QStringLiteral("alert"));
        IoRemoteNet net;
        QCOMPARE(awaited(net.tlsPeer(QStringLiteral("127.0.0.1"), server.port(), ms(2000))), std::nullopt);
        const auto peer =
            awaited(net.tlsPeer(QStringLiteral("127.0.0.1"), server.port(), ms(2000), QStringLiteral("nas.example.net")));
        QVERIFY(peer);
        QCOMPARE(peer->names, (QStringList {"nas.example.net", "one.example.net", "two.example.org"}));
    }

    void closedPortAndSilentServerGiveNone()
    {
        IoRemoteNet net;
        const quint16 closed = zelvo::test::ServerProcess::freePort();
        QCOMPARE(awaited(net.tlsPeer(QStringLiteral("127.0.0.1"), closed, ms(1000), QStringLiteral("a.example.net"))),
                 std::nullopt);
        // The system completes the connection for a listening socket, but nothing here reads or
        // answers it, so only the 400 ms limit can end the call. The 1500 ms bound leaves slack
        // for a slow machine.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(awaited(net.tlsPeer(QStringLiteral("127.0.0.1"), silent.serverPort(), ms(400))), std::nullopt);
        QVERIFY(clock.elapsed() < 1500);
    }
};

ZELVO_TEST_GUILESS_MAIN(TlsPeekTest)
#include "tst_tlspeek.moc"

} // namespace tst_tlspeek
