// Seeded mutations of valid LAN answers into every parser that reads them:
// DNS replies, TLS first flights, certificates, UPnP descriptions and SOAP
// replies. None may crash or hang; each batch is bounded in count and time.
#include "features/remoteaccess/dns.h"
#include "features/remoteaccess/igdclient.h"
#include "features/remoteaccess/tlscertpeek.h"
#include "features/remoteaccess/x509names.h"
#include "support/homenet/testcerts.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

namespace tst_fuzz {

using namespace zelvo;

// Mutations per test. Each test seeds its own generator with a fixed number, so a failing round
// comes up again on the next run and does not depend on the other tests.
constexpr int kRounds = 20000;

// Applies one to four random edits to a copy, so the valid message stays intact for the next
// round. Most of a lightly changed message still parses, which takes the damage deeper into the
// parsers than random bytes would get.
QByteArray mutate(QByteArray bytes, QRandomGenerator &random)
{
    const int edits = 1 + int(random.bounded(4));
    // A truncation at 0 empties the bytes, and then there is no position left to edit, so the loop
    // has to stop.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
        switch (random.bounded(5)) {
        case 0: bytes[at] = char(random.bounded(256)); break;
        case 1: bytes[at] = char(bytes[at] ^ (1 << random.bounded(8))); break;
        case 2: bytes.truncate(at); break;
        case 3: bytes.insert(at, char(random.bounded(256))); break;
        default: bytes[at] = char(0xC0 | random.bounded(64)); break; // a pointer or a long length
        }
    }
    return bytes;
}

// Frames a TLS handshake message: one byte of type, then the length in three bytes, high byte
// first. A body of 40 bytes gets the length 00 00 28.
QByteArray handshake(int type, const QByteArray &body)
{
    QByteArray m;
    m += char(type);
    m += char(body.size() >> 16);
    m += char(body.size() >> 8);
    m += char(body.size());
    return m + body;
}

// Builds what a server sends first: a ServerHello and a Certificate message with one certificate.
// The certificate has its own three-byte length inside the list's three-byte length, so a mutation
// can make the two disagree.
QByteArray flightFor(const QByteArray &der)
{
    QByteArray list;
    list += char(der.size() >> 16);
    list += char(der.size() >> 8);
    list += char(der.size());
    list += der;
    QByteArray cert;
    cert += char(list.size() >> 16);
    cert += char(list.size() >> 8);
    cert += char(list.size());
    cert += list;
    // Type 2 is the ServerHello, here the version and 38 filler bytes; type 11 is the Certificate.
    const QByteArray hs = handshake(2, QByteArray("\x03\x03", 2) + QByteArray(38, 'r')) + handshake(11, cert);
    QByteArray out;
    // Cuts the stream into records of at most 300 bytes without regard to message borders: 700
    // bytes would give records of 300, 300 and 100. The reader therefore has to join a message
    // from several records.
    for (qsizetype at = 0; at < hs.size(); at += 300) {
        const QByteArray part = hs.mid(at, 300);
        out += QByteArray("\x16\x03\x03", 3);
        out += char(part.size() >> 8);
        out += char(part.size());
        out += part;
    }
    return out;
}

class FuzzTest : public QObject {
    Q_OBJECT

    QByteArray _der;

private slots:
    void initTestCase()
    {
        // The directory is removed when this function returns; only the certificate's bytes are
        // kept for the tests.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The CA has to exist before the leaf, which is made from the same directory. Both helpers
        // return an empty string on success.
        QCOMPARE(test::TestCerts::makeCa(dir.path()), QString());
        const QString leaf = dir.path() + QStringLiteral("/leaf");
        QCOMPARE(test::TestCerts::makeLeaf(dir.path(), leaf, "nas.example.net",
                                           {"DNS:nas.example.net", "IP:10.0.0.2", "DNS:b.example.org"}, true),
                 QString());
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(leaf + QStringLiteral(".pem"));
        QVERIFY(!certs.isEmpty());
        _der = certs.first().toDer();
    }

    void dnsReplies()
    {
        QByteArray reply = Dns::query(0x7777, QStringLiteral("20.1.168.192.in-addr.arpa"));
        reply[2] = char(0x81);
        reply[3] = char(0x80);
        // The answer count, which must match the two records added below.
        reply[7] = 2;
        // Each record is 18 bytes: 12 of fixed fields and 6 of data. The data is the label "nas"
        // and a pointer back to the question's name, so mutations also reach the pointer code.
        for (int i = 0; i < 2; ++i)
            reply += QByteArray("\xC0\x0C\x00\x0C\x00\x01\x00\x00\x00\x3C\x00\x06\x03nas\xC0\x0C", 18);
        // Checks that the unchanged reply parses. Otherwise the rounds might only test an early
        // refusal.
        QVERIFY(Dns::parse(reply, 0x7777).has_value());
        QRandomGenerator random(54001);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRounds; ++i)
            Dns::parse(mutate(reply, random), 0x7777);
        QVERIFY(clock.elapsed() < 20000);
    }

    void tlsFlights()
    {
        const QByteArray flight = flightFor(_der);
        QRandomGenerator random(54002);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRounds; ++i) {
            const QByteArray bytes = mutate(flight, random);
            // A new reader for each round, since it gathers bytes across calls and would carry
            // damage over.
            TlsFlightReader reader;
            try {
                // Chunks of 97 bytes do not line up with the 300-byte records, so headers and
                // lengths get split between calls. The loop ends early once the reader reports
                // that it is done.
                for (qsizetype at = 0; at < bytes.size(); at += 97)
                    if (reader.add(bytes.mid(at, 97)))
                        break;
            } catch (const TlsFormatError &) {
            }
        }
        QVERIFY(clock.elapsed() < 20000);
    }

    void certificates()
    {
        // Repeated names are kept, so nas.example.net is listed twice, and the IP entry is left
        // out.
        QCOMPARE(TlsCertPeek::namesOf(_der).names, (QStringList {"nas.example.net", "nas.example.net", "b.example.org"}));
        QRandomGenerator random(54003);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRounds; ++i)
            TlsCertPeek::namesOf(mutate(_der, random));
        QVERIFY(clock.elapsed() < 20000);
    }

    void upnpTexts()
    {
        const QByteArray soap = "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:GetGenericPortMappingEntryResponse>"
                                "<NewRemoteHost></NewRemoteHost><NewExternalPort>5006</NewExternalPort>"
                                "<NewProtocol>TCP</NewProtocol><NewInternalPort>5006</NewInternalPort>"
                                "<NewInternalClient>10.0.0.2</NewInternalClient><NewEnabled>1</NewEnabled>"
                                "<NewPortMappingDescription>a &amp;lt; b</NewPortMappingDescription>"
                                "</u:GetGenericPortMappingEntryResponse></s:Body></s:Envelope>";
        const QByteArray description = "<root><URLBase>http://10.0.0.1:5000/</URLBase><device><modelName>M</modelName>"
                                       "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1"
                                       "</serviceType><controlURL>/ctl</controlURL></service></device></root>";
        // The entity is decoded once: "&amp;lt;" becomes "&lt;" and not "<".
        QCOMPARE(IgdClient::parseSoapResponse(QString::fromUtf8(soap)).value("NewPortMappingDescription"),
                 QStringLiteral("a &lt; b"));
        QRandomGenerator random(54004);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRounds; ++i) {
            // Converting from UTF-8 replaces broken sequences, so the parsers get a valid string
            // whatever the mutation did to the bytes.
            IgdClient::parseSoapResponse(QString::fromUtf8(mutate(soap, random)));
            IgdClient::parseDescription(QString::fromUtf8(mutate(description, random)),
                                        QStringLiteral("http://10.0.0.1:5000/desc.xml"), std::nullopt);
        }
        // A longer limit than in the other tests, because each round runs two parsers.
        QVERIFY(clock.elapsed() < 30000);
    }
};

ZELVO_TEST_GUILESS_MAIN(FuzzTest)
#include "tst_fuzz.moc"

} // namespace tst_fuzz
