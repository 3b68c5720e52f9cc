// One detection on a real network of two namespaces made here: the client
// "lan0" 10.77.0.2/24 (beside a "veth" interface that must be skipped) and a
// router at 10.77.0.1 with dnsmasq answering the PTR of the server 10.77.0.5,
// openssl s_server with the server's certificate on 5001, and a UPnP peer
// that reports its WAN address (public, or shared) and one mapping to the server. All
// processes end by their PID and the namespaces are deleted, also when a
// check fails.
#include "support/homenet/testcerts.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace tst_remotenetns {

struct Ran {
    int code = -1;
    QString output;
};

Ran run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ran.output = program + QStringLiteral(" did not finish: ") + QString::fromUtf8(process.readAll());
        return ran;
    }
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = QString::fromUtf8(process.readAll());
    return ran;
}

// The two namespaces, the client's hosts file and the router's servers.
class Network {
public:
    explicit Network(const QString &tag)
        : client(tag + QLatin1Char('c'))
        , router(tag + QLatin1Char('r'))
    {
    }
    ~Network()
    {
        for (const auto &process : _servers) {
            process->kill();
            process->waitForFinished(3000);
        }
        for (const QString &ns : std::as_const(_made))
            run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
        if (!_hostsDir.isEmpty())
            QDir(_hostsDir).removeRecursively();
    }

    // wan: the public side's address, held by the router too.
    QString make(const QString &wan)
    {
        for (const QString &ns : {client, router}) {
            const Ran added = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns});
            if (added.code != 0)
                return QStringLiteral("ip netns add ") + ns + QStringLiteral(": ") + added.output;
            _made.append(ns);
        }
        const QList<QStringList> steps = {
            {"-n", client, "link", "add", "lan0", "type", "veth", "peer", "name", "rtr0", "netns", router},
            {"-n", client, "addr", "add", "10.77.0.2/24", "dev", "lan0"},
            {"-n", client, "link", "set", "lan0", "up"},
            {"-n", client, "link", "set", "lo", "up"},
            {"-n", client, "route", "add", "default", "via", "10.77.0.1"},
            {"-n", client, "link", "add", "veth7", "type", "veth", "peer", "name", "veth7p"},
            {"-n", client, "addr", "add", "10.88.0.2/24", "dev", "veth7"},
            {"-n", client, "link", "set", "veth7", "up"},
            {"-n", client, "link", "set", "veth7p", "up"},
            {"-n", router, "addr", "add", "10.77.0.1/24", "dev", "rtr0"},
            {"-n", router, "addr", "add", "10.77.0.5/24", "dev", "rtr0"},
            {"-n", router, "addr", "add", "198.51.100.11/32", "dev", "lo"},
            {"-n", router, "addr", "add", wan + "/32", "dev", "lo"},
            {"-n", router, "link", "set", "rtr0", "up"},
            {"-n", router, "link", "set", "lo", "up"},
        };
        for (const QStringList &step : steps) {
            const Ran ran = run(QStringLiteral("ip"), step);
            if (ran.code != 0)
                return QStringLiteral("ip ") + step.join(QLatin1Char(' ')) + QStringLiteral(": ") + ran.output;
        }
        // ip netns exec puts /etc/netns/<name>/hosts in place of /etc/hosts.
        _hostsDir = QStringLiteral("/etc/netns/") + client;
        QDir().mkpath(_hostsDir);
        QFile hosts(_hostsDir + QStringLiteral("/hosts"));
        if (!hosts.open(QIODevice::WriteOnly))
            return hosts.errorString();
        hosts.write("127.0.0.1 localhost\n10.77.0.5 nas.example.net\n");
        return {};
    }

    // Starts a program in the router's namespace; it ends with the network.
    void serve(const QString &program, const QStringList &arguments, const QString &log)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(log);
        process->start(QStringLiteral("ip"), QStringList {QStringLiteral("netns"), QStringLiteral("exec"), router, program}
                                                 + arguments);
        process->waitForStarted(5000);
        _servers.push_back(std::move(process));
    }

    const QString client;
    const QString router;

private:
    QStringList _made;
    QString _hostsDir;
    std::vector<std::unique_ptr<QProcess>> _servers;
};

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

        Network net(QStringLiteral("zr%1").arg(QCoreApplication::applicationPid()));
        const QString made = net.make(wan);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        net.serve(QStringLiteral("dnsmasq"),
                  {"--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null", "--bind-interfaces",
                   "--listen-address=10.77.0.1", "--port=53", "--user=root", "--pid-file",
                   "--ptr-record=5.0.77.10.in-addr.arpa,nas.example.net", "--log-facility=-"},
                  dir.path() + QStringLiteral("/dnsmasq.log"));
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
