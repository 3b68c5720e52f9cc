// SSDP for real: minidlna in one network namespace, the search in another,
// on a bridge of a third; all made here and removed again, also when a
// check fails.
#include "support/homenet/minidlna.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace tst_dlnassdp {

using zelvo::test::Minidlna;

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
        ran.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return ran;
    }
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = QString::fromUtf8(process.readAll());
    return ran;
}

// Two hosts on one switch: namespaces "<tag>a" (192.168.77.1) and "<tag>b"
// (192.168.77.2), each with its veth end renamed eth0, joined by a bridge
// in "<tag>sw" whose multicast snooping is off. Deleting the namespaces
// removes the links with them.
class Lan {
public:
    explicit Lan(const QString &tag)
        : _a(tag + QLatin1Char('a'))
        , _b(tag + QLatin1Char('b'))
        , _switch(tag + QStringLiteral("sw"))
    {
    }
    ~Lan() { remove(); }

    const QString &a() const { return _a; }
    const QString &b() const { return _b; }

    // Empty when made, else the failing command and its output.
    QString make()
    {
        for (const QString &ns : {_switch, _a, _b}) {
            const Ran added = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns});
            if (added.code != 0)
                return QStringLiteral("ip netns add ") + ns + QStringLiteral(": ") + added.output;
            _made.append(ns);
        }
        QList<QStringList> steps = {
            {"-n", _switch, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"},
            {"-n", _switch, "link", "set", "br0", "up"},
        };
        const QList<std::pair<QString, QString>> hosts = {{_a, QStringLiteral("192.168.77.1/24")},
                                                           {_b, QStringLiteral("192.168.77.2/24")}};
        int i = 0;
        for (const auto &[ns, address] : hosts) {
            const QString port = QStringLiteral("p%1").arg(i++);
            steps.append({"-n", _switch, "link", "add", port, "type", "veth", "peer", "name", "v" + port});
            steps.append({"-n", _switch, "link", "set", "v" + port, "netns", ns});
            steps.append({"-n", ns, "link", "set", "v" + port, "name", "eth0"});
            steps.append({"-n", _switch, "link", "set", port, "master", "br0", "up"});
            steps.append({"-n", ns, "addr", "add", address, "dev", "eth0"});
            steps.append({"-n", ns, "link", "set", "eth0", "up"});
            steps.append({"-n", ns, "link", "set", "lo", "up"});
            steps.append({"-n", ns, "route", "add", "239.0.0.0/8", "dev", "eth0"});
        }
        for (const QStringList &step : steps) {
            const Ran ran = run(QStringLiteral("ip"), step);
            if (ran.code != 0)
                return QStringLiteral("ip ") + step.join(QLatin1Char(' ')) + QStringLiteral(": ") + ran.output;
        }
        return {};
    }

    void remove()
    {
        for (const QString &ns : std::as_const(_made))
            run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
        _made.clear();
    }

private:
    QString _a;
    QString _b;
    QString _switch;
    QStringList _made;
};

class DlnaSsdpTest : public QObject {
    Q_OBJECT

private slots:
    void discoverHearsMinidlna()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make network namespaces (ip netns)");
        const Ran probe = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        if (probe.code != 0)
            QSKIP(qPrintable(QStringLiteral("this machine has no network namespaces: ") + probe.output));

        // Unique per run, so that parallel runs and leftovers never meet.
        Lan lan(QStringLiteral("zdl%1").arg(QCoreApplication::applicationPid()));
        const QString made = lan.make();
        QVERIFY2(made.isEmpty(), qPrintable(made));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Minidlna::Options options;
        options.netns = lan.a();
        options.interface = QStringLiteral("eth0");
        options.host = QStringLiteral("192.168.77.1");
        options.name = QStringLiteral("Namespace DLNA");
        // Declared after the namespaces: stopped before they are removed.
        Minidlna server(dir.path(), options);
        const QString started = server.start(0);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const Ran heard = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), lan.b(),
                                                    QStringLiteral(ZELVO_DLNA_DISCOVER), QStringLiteral("3000")},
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
};

ZELVO_TEST_GUILESS_MAIN(DlnaSsdpTest)
#include "tst_dlnassdp.moc"

} // namespace tst_dlnassdp
