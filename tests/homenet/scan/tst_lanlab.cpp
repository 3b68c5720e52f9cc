// The scan in a home network of namespaces (tests/support/homenet/lanlab):
// smbd, vsftpd, Apache WebDAV and minidlna on the NAS, a host that resets,
// one that drops, one unreachable; the program runs in the client's
// namespace. One lab and one scan serve every case.
#include "support/homenet/labnas.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_lanlab {

using namespace zelvo::test;

class LanLabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString why = LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(_dir.isValid());
        _lab = std::make_unique<LanLab>(QStringLiteral("zls%1").arg(QCoreApplication::applicationPid()));
        const QString made = _lab->make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
        _nas = std::make_unique<LabNas>(*_lab, _dir.path());
        const QString started = _nas->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    void cleanupTestCase()
    {
        _nas.reset();
        if (_lab)
            _lab->remove();
    }

    void probeTcpTellsTheFourOutcomes()
    {
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_LAN_PROBE),
                                    {"192.168.77.20:445", "192.168.77.40:445", "192.168.77.50:445", "192.168.77.60:445"});
        QCOMPARE(ran.code, 0);
        QCOMPARE(ran.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList {"open", "closed", "silent", "unreachable"}));
    }

    void scanFindsEveryServerOfTheNas_data()
    {
        QTest::addColumn<bool>("basic");
        QTest::addColumn<QString>("davPath");
        QTest::newRow("open WebDAV") << false << "/webdav/";
        QTest::newRow("Basic in front of 5005") << true << "/";
    }
    void scanFindsEveryServerOfTheNas()
    {
        QFETCH(bool, basic);
        QFETCH(QString, davPath);
        if (basic) {
            const QString started = _nas->startDav(true);
            QVERIFY2(started.isEmpty(), qPrintable(started));
        }
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_TOOL_PATH), {"lan-scan"}, 30000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        // Standard error comes in the same stream: log lines of the run are
        // not findings.
        static const QRegularExpression record(QStringLiteral("^(dlna|smb|ftp|webdav|ms)\t"));
        QStringList lines = ran.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(record);
        QVERIFY2(!lines.isEmpty() && lines.last().startsWith(QLatin1String("ms\t")), qPrintable(ran.output));
        const int ms = lines.takeLast().section(QLatin1Char('\t'), 1).toInt();
        const QStringList expected {"dlna\t192.168.77.20\t8200\tLab NAS\t", "smb\t192.168.77.20\t445\tLab NAS\t",
                                    "ftp\t192.168.77.20\t21\tLab NAS\t",
                                    "webdav\t192.168.77.20\t5005\tLab NAS\t" + davPath};
        QVERIFY2(lines == expected, qPrintable(ran.output));
        // The 6.5 s target is the benchmark's; here only that nothing waits far beyond it.
        QVERIFY2(ms < 12000, qPrintable(ran.output));
    }

    void scanThroughTheSeam_data()
    {
        QTest::addColumn<int>("cancelAt"); // ms; -1: never
        QTest::newRow("whole") << -1;
        QTest::newRow("cancelled at 1 s") << 1000;
    }
    void scanThroughTheSeam()
    {
        QFETCH(int, cancelAt);
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_LAN_PROBE),
                                    {"scan", QString::number(cancelAt)}, 30000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        QHash<QString, QString> got;
        for (const QString &line : ran.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            got.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
        const int ms = got.value("ms").toInt();
        QCOMPARE(got.value("late"), QStringLiteral("0"));
        if (cancelAt < 0) {
            QCOMPARE(got.value("servers"), QStringLiteral("http://192.168.77.20:8200/rootDesc.xml"));
            // Only eth0's /24: docker0 and tailscale0 are left out.
            QCOMPARE(got.value("swept"), QStringLiteral("254"));
            // The NAS and the host that resets; never the machine itself.
            QCOMPARE(got.value("up"), QStringLiteral("192.168.77.20,192.168.77.40"));
        } else {
            // The answer comes when the multicast window closes.
            QVERIFY2(ms >= 2900 && ms < 6000, qPrintable(ran.output));
        }
    }

private:
    QTemporaryDir _dir;
    std::unique_ptr<LanLab> _lab;
    std::unique_ptr<LabNas> _nas;
};

ZELVO_TEST_GUILESS_MAIN(LanLabTest)
#include "tst_lanlab.moc"

} // namespace tst_lanlab
