// SSDP for real: minidlna on the NAS of a home network of namespaces
// (tests/support/homenet/lanlab), the search on its client; all made here and
// removed again, also when a check fails.
#include "support/homenet/lanlab.h"
#include "support/homenet/minidlna.h"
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
};

ZELVO_TEST_GUILESS_MAIN(DlnaSsdpTest)
#include "tst_dlnassdp.moc"

} // namespace tst_dlnassdp
