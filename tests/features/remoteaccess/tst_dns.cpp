// PTR queries and replies: the message bytes, the name reader's bounds, and
// IoRemoteNet's UDP request against a dnslib resolver on 127.0.0.1 that
// answers each asked address in its own (often broken) way.
#include "features/remoteaccess/dns.h"
#include "features/remoteaccess/remotenet.h"
#include "support/homenet/awaited.h"
#include "support/homenet/serverprocess.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace tst_dns {

using namespace zelvo;
using zelvo::test::awaited;
using ms = std::chrono::milliseconds;

// One resolver process serves all tests. initTestCase() starts it and sets the port, and the last
// part of the asked address selects how it answers.
class DnsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared after _dir and so destroyed before it: the log's directory outlasts the process
    // object.
    zelvo::test::ServerProcess _peer;
    quint16 _port = 0;

    // The records of the resolver's answer for an address; "none" for no
    // parse, "no answer" for no datagram.
    QString ask(const QString &address, ms limit = ms(600))
    {
        // A fixed id is enough, as each call sends one query. The resolver's "wrong id" answer
        // must fail to parse against it.
        const quint16 id = 0x4A21;
        const auto answer = awaited(IoRemoteNet().udpRequest(QStringLiteral("127.0.0.1"), _port,
                                                             Dns::query(id, Dns::reverseName(address)), limit));
        if (!answer)
            return QStringLiteral("no answer");
        // A valid reply without records gives an empty string, which differs from "none", a reply
        // that the parser refused.
        const auto records = Dns::parse(*answer, id);
        if (!records)
            return QStringLiteral("none");
        QStringList out;
        for (const DnsRecord &r : *records)
            out.append(QStringLiteral("%1 %2 %3").arg(r.name).arg(r.type).arg(r.data.value_or(QStringLiteral("-"))));
        return out.join(QLatin1String("; "));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _port = zelvo::test::ServerProcess::freePort();
        // start() returns an error text, and an empty one means success.
        QCOMPARE(_peer.start(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral(ZELVO_DNSPEER_SCRIPT), QString::number(_port)}, {},
                             _dir.path() + QStringLiteral("/dnspeer.log")),
                 QString());
        // Ready once it answers (bounded).
        QString first;
        // At most 40 tries of 100 ms each, so about 4 seconds for the script to come up. The
        // comparison after the loop then shows the last answer if it never did.
        for (int i = 0; i < 40 && first != QLatin1String("1.0.0.10.in-addr.arpa 12 nas.example.net"); ++i)
            first = ask(QStringLiteral("10.0.0.1"), ms(100));
        QCOMPARE(first, QStringLiteral("1.0.0.10.in-addr.arpa 12 nas.example.net"));
    }

    void queryBytes()
    {
        // Spaces around the address are trimmed and its four parts are reversed.
        QCOMPARE(Dns::reverseName(QStringLiteral(" 192.168.1.20 ")), QStringLiteral("20.1.168.192.in-addr.arpa"));
        const QByteArray q = Dns::query(0x1234, QStringLiteral("Nas.Example.net."));
        // In order: the id, the recursion-desired flag, one question and three empty counts; then
        // the labels with lengths 3, 7 and 3, the closing zero, type 12 and class 1. The name is
        // lower-cased.
        QCOMPARE(q.toHex(), QByteArray("123401000001000000000000036e6173076578616d706c65036e657400000c0001"));
        QCOMPARE(Dns::query(7, QStringLiteral("nas.example.net")), Dns::query(7, QStringLiteral("nas.example.net.")));
        // After the 12 header bytes an empty name is just the closing zero, followed by type and
        // class.
        QCOMPARE(Dns::query(7, QString()).mid(12).toHex(), QByteArray("00000c0001"));
        // A label holds at most 63 bytes, so 64 must throw and not be cut short.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Dns::query(7, QString(64, QLatin1Char('a')) + ".net"));
    }

    void pointerJumps()
    {
        // A name at 2, then a chain of n pointers, each to the one before.
        for (int jumps : {64, 65}) {
            // Two filler bytes, then the name "a" at offset 2. The first pointer lands at 5 and
            // the last of 65 at 133, so each offset fits in the pointer's low byte.
            QByteArray bytes("\x00\x00\x01\x61\x00", 5);
            int previous = 2;
            for (int i = 0; i < jumps; ++i) {
                const int at = int(bytes.size());
                bytes += char(0xC0);
                bytes += char(previous);
                previous = at;
            }
            // Reading starts at the last pointer and follows the chain back, so it takes exactly
            // as many jumps as the loop wrote: 64 are allowed, 65 are not.
            const auto name = Dns::readName(bytes, previous);
            QCOMPARE(name.has_value(), jumps == 64);
            if (name)
                QCOMPARE(name->first, QStringLiteral("a"));
        }
        // Over 255 bytes of labels.
        QByteArray longName;
        // Five labels of 61 bytes with their lengths make 305 bytes. Each label is valid alone, so
        // only the limit on the whole name can refuse it.
        for (int i = 0; i < 5; ++i)
            longName += char(60) + QByteArray(60, 'x');
        QCOMPARE(Dns::readName(longName + '\0', 0), std::nullopt);
        QCOMPARE(Dns::readName(QByteArray("\x40", 1), 0), std::nullopt); // one top bit alone
    }

    void resolverAnswers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("result");
        QTest::newRow("normal") << "10.0.0.1" << "1.0.0.10.in-addr.arpa 12 nas.example.net";
        QTest::newRow("name error") << "10.0.0.2" << "";
        QTest::newRow("wrong id") << "10.0.0.3" << "none";
        QTest::newRow("response bit clear") << "10.0.0.4" << "none";
        QTest::newRow("target points at the question") << "10.0.0.5"
                                                        << "5.0.0.10.in-addr.arpa 12 5.0.0.10.in-addr.arpa";
        // The record reads; its looping target gives no data.
        QTest::newRow("pointer loop") << "10.0.0.6" << "6.0.0.10.in-addr.arpa 12 -";
        QTest::newRow("two announced, one sent") << "10.0.0.7" << "none";
    }

    void resolverAnswers()
    {
        QFETCH(QString, address);
        QFETCH(QString, result);
        QCOMPARE(ask(address), result);
    }

    void replyFromAnotherPortIsIgnored()
    {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ask(QStringLiteral("10.0.0.8"), ms(400)), QStringLiteral("no answer"));
        // The stray datagram must not end the wait: the request runs to its 400 ms limit, with 40
        // ms allowed for timer rounding.
        QVERIFY(clock.elapsed() >= 360);
    }
};

ZELVO_TEST_GUILESS_MAIN(DnsTest)
#include "tst_dns.moc"

} // namespace tst_dns
