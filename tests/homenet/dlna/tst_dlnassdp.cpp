// SSDP for real: minidlna on the NAS of a home network of namespaces
// (tests/support/homenet/lanlab), the search on its client; all made here and
// removed again, also when a check fails.
#include "homenet/dlna/dlnaclient.h"
#include "support/homenet/lanlab.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/serverprocess.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace tst_dlnassdp {

using zelvo::test::LanLab;
using zelvo::test::Minidlna;
using zelvo::test::Ran;
using zelvo::test::ServerProcess;

// A hostile device: answers every search with `count` made-up locations,
// one every millisecond.
const char *const kFlood = R"(
import socket, struct, sys, time
count = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('', 1900))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, struct.pack('4s4s', socket.inet_aton('239.255.255.250'),
             socket.inet_aton('0.0.0.0')))
answered = set()
while True:
    data, peer = s.recvfrom(65535)
    if not data.startswith(b'M-SEARCH') or peer in answered:
        continue
    answered.add(peer)
    for i in range(count):
        s.sendto(b'HTTP/1.1 200 OK\r\nLOCATION: http://192.168.77.40:%d/d.xml\r\n\r\n' % (1000 + i), peer)
        time.sleep(0.001)
)";

class DlnaSsdpTest : public QObject {
    Q_OBJECT

private slots:
    void discoverHearsMinidlna()
    {
        const QString why = LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Unique per run, so that parallel runs and leftovers never meet.
        LanLab lan(QStringLiteral("zdl%1").arg(QCoreApplication::applicationPid()));
        const QString made = lan.make();
        QVERIFY2(made.isEmpty(), qPrintable(made));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Minidlna::Options options;
        options.netns = lan.ns(QStringLiteral("nas"));
        options.interface = QStringLiteral("eth0");
        options.host = QStringLiteral("192.168.77.20");
        options.name = QStringLiteral("Namespace DLNA");
        // Declared after the namespaces: stopped before they are removed.
        Minidlna server(dir.path(), options);
        const QString started = server.start(0);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const Ran heard = lan.runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_DLNA_DISCOVER), {QStringLiteral("3000")},
                                    20000);
        QCOMPARE(heard.code, 0);
        const QStringList lines = heard.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList locations;
        for (const QString &line : lines)
            locations.append(line.section(QLatin1Char('\t'), 0, 0));
        QVERIFY2(locations.contains(server.location()), qPrintable(heard.output));
        // minidlna answers each of the three sends: one device all the same.
        QCOMPARE(locations.count(server.location()), 1);
        const QString line = lines.at(locations.indexOf(server.location()));
        QVERIFY2(line.section(QLatin1Char('\t'), 1, 1).startsWith(QLatin1String("uuid:")), qPrintable(line));
        QCOMPARE(line.section(QLatin1Char('\t'), 2, 2), QStringLiteral("Namespace DLNA"));
        QCOMPARE(line.section(QLatin1Char('\t'), 3, 3), server.controlUrl());
        server.stop();
    }

    // A flood of answers with made-up locations from one device: the search
    // keeps a bounded number, each with the address it came from.
    void discoverKeepsABoundedNumberOfDevices()
    {
        const QString why = LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        LanLab lan(QStringLiteral("zdf%1").arg(QCoreApplication::applicationPid()));
        const QString made = lan.make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ServerProcess flood;
        flood.setNetns(lan.ns(QStringLiteral("rst")));
        const QString started =
            flood.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"), QString::fromLatin1(kFlood),
                         QString::number(zelvo::DlnaClient::kMaxSearchDevices + 100)},
                        {}, dir.filePath(QStringLiteral("flood.log")));
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QTest::qWait(300); // bound and joined

        const Ran heard = lan.runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_DLNA_DISCOVER),
                                    {QStringLiteral("1500"), QStringLiteral("heard")}, 20000);
        flood.stop();
        QCOMPARE(heard.code, 0);
        const QStringList lines = heard.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QFile log(dir.filePath(QStringLiteral("flood.log")));
        log.open(QIODevice::ReadOnly);
        QVERIFY2(lines.size() == zelvo::DlnaClient::kMaxSearchDevices,
                 qPrintable(QStringLiteral("%1 heard; the flood said: %2").arg(lines.size()).arg(QString::fromUtf8(log.readAll()))));
        QCOMPARE(lines.first(), QStringLiteral("http://192.168.77.40:1000/d.xml\t192.168.77.40"));
    }
};

ZELVO_TEST_GUILESS_MAIN(DlnaSsdpTest)
#include "tst_dlnassdp.moc"

} // namespace tst_dlnassdp
