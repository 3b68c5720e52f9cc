// One detection on a real network of two namespaces made here
// (tests/support/homenet/routedhome.h): the client "lan0" 10.77.0.2/24
// (beside a "veth" interface that must be skipped) and a router at 10.77.0.1
// with dnsmasq answering the PTR of the server 10.77.0.5, openssl s_server
// with the server's certificate on 5001, and a UPnP peer that reports its
// WAN address (public, or shared) and one mapping to the server. All
// processes end by their PID and the namespaces are deleted, also when a
// check fails.
#include "support/homenet/lanlab.h"
#include "support/homenet/routedhome.h"
#include "support/homenet/testcerts.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace tst_remotenetns {

using zelvo::test::Ran;
using zelvo::test::RoutedHome;

Ran run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    return zelvo::test::runProgram(program, arguments, timeoutMs);
}

class RemoteNetnsTest : public QObject {
    Q_OBJECT

private slots:
    void detectionOnARealHomeNetwork_data()
    {
        QTest::addColumn<QString>("wan");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("public WAN") << "8.20.30.40"
                                    << QStringList {"nas.example.net (ptr+tls)", "8.20.30.40:50443 (portMapping)",
                                                    "nas.example.net:5006 (tls)"}
                                    << QStringList {};
        QTest::newRow("CGNAT WAN") << "100.64.0.1"
                                   << QStringList {"nas.example.net (ptr+tls)", "nas.example.net:5006 (tls)"}
                                   << QStringList {"router WAN 100.64.0.1 is CGNAT: no port-mapping candidates"};
    }

    void detectionOnARealHomeNetwork()
    {
        QFETCH(QString, wan);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, notes);
        if (::geteuid() != 0)
            QSKIP("needs root to make network namespaces (ip netns)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString leaf = dir.path() + QStringLiteral("/nas");
        QCOMPARE(zelvo::test::TestCerts::makeCa(dir.path()), QString());
        QCOMPARE(zelvo::test::TestCerts::makeLeaf(dir.path(), leaf, "nas.example.net", {"DNS:nas.example.net"}), QString());

        RoutedHome net(QStringLiteral("zr%1").arg(QCoreApplication::applicationPid()));
        const QString made = net.make(wan);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        net.serveReverseLookup(dir.path() + QStringLiteral("/dnsmasq.log"));
        net.serve(QStringLiteral("openssl"),
                  {"s_server", "-accept", "10.77.0.5:5001", "-cert", leaf + ".pem", "-key", leaf + ".key", "-www", "-quiet"},
                  dir.path() + QStringLiteral("/s_server.log"));
        net.serve(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(ZELVO_IGDPEER_SCRIPT), "10.77.0.1", "5000", wan, "10.77.0.5"},
                  dir.path() + QStringLiteral("/igd.log"));

        const Ran detected = run(QStringLiteral("ip"),
                                 {"netns", "exec", net.client, QStringLiteral(ZELVO_REMOTE_DETECT), "10.77.0.5",
                                  "10.77.0.1", "10.77.0.5:5001", "5000"},
                                 30000);
        QVERIFY2(detected.code == 0, qPrintable(detected.output));
        const QStringList lines = detected.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList locals, found, noted;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("local ")))
                locals.append(line.mid(6));
            else if (line.startsWith(QLatin1String("candidate ")))
                found.append(line.mid(10));
            else if (line.startsWith(QLatin1String("note ")))
                noted.append(line.mid(5));
        }
        // The veth interface's private address is not the home network.
        QCOMPARE(locals, QStringList {"10.77.0.2"});
        QCOMPARE(found, candidates);
        QCOMPARE(noted, notes);
        QVERIFY2(lines.contains(QStringLiteral("incomplete 0")), qPrintable(detected.output));
    }
};

ZELVO_TEST_GUILESS_MAIN(RemoteNetnsTest)
#include "tst_remotenetns.moc"

} // namespace tst_remotenetns
