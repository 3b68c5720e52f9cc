// The Home Media page's scan on a real home network: the lab of network
// namespaces (tests/support/homenet/lanlab) with minidlna, smbd, vsftpd and
// Apache's WebDAV on its NAS. This program makes the lab, then runs itself
// again inside the client's namespace, where the page scans for real under
// Xvfb. The display and the session bus reach in as path sockets: abstract
// sockets belong to the namespace that made them.
#include "core/lifecyclelistener.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/posters/mediaposters.h"
#include "state/appstate.h"
#include "support/homenet/labnas.h"
#include "support/homenet/netnschild.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/pagedriver.h"
#include "ui/homemedia/servers/serverscreen.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace tst_serverscanlab {

using namespace zelvo;

const char *const kInLab = "ZELVO_IN_LAN_LAB";
const QString kNas = QStringLiteral("192.168.77.20");

// Outside the lab: makes it, starts the NAS and runs the page's cases in the
// client's namespace.
class ServerScanLabTest : public QObject {
    Q_OBJECT

private slots:
    void scanOnAHomeNetwork()
    {
        const QString why = test::LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        test::LanLab lab(QStringLiteral("zsl%1").arg(QCoreApplication::applicationPid()));
        const QString made = lab.make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
        test::LabNas nas(lab, dir.path());
        const QString started = nas.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const test::Ran ran = test::runThisTestIn(lab.ns(QStringLiteral("cl")), {{QString::fromLatin1(kInLab), "1"}}, 120000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        // The inner run's count, for the log.
        for (const QString &line : ran.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Totals:")))
                qInfo().noquote() << "in the namespace:" << line;
        }
        // The page's cases ran, not a skip of them.
        QVERIFY2(ran.output.contains(QLatin1String("PASS   : tst_serverscanlab::ServerScanLabClient::scanFindsTheLab")),
                 qPrintable(ran.output));
    }
};

// Inside the client's namespace: the page in a window, on the real scan.
class ServerScanLabClient : public QObject, protected test::ServerPageDriver {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _support;
    std::unique_ptr<KeychainStorage> _keychain;


private slots:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        _support = std::make_unique<test::SupportDir>();
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        _keychain = std::make_unique<KeychainStorage>(
            QStringLiteral("zelvo-test-scanlab-%1").arg(QDateTime::currentMSecsSinceEpoch()));
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(*_keychain)));
        MediaPosters::setInstance(std::make_unique<MediaPosters>());
    }

    void cleanupTestCase()
    {
        _harness.reset();
        MediaSourceService::setInstanceForTest(nullptr);
        MediaPosters::setInstance(nullptr);
        AppState::setInstanceForTest(nullptr);
    }

    void scanFindsTheLab()
    {
        // The NAS's FTP is saved already: the scan leaves it out.
        MediaConnection ftp = MediaSourceService::blank(MediaSourceType::ftp);
        ftp.name = QStringLiteral("Saved FTP");
        ftp.host = kNas;
        ftp.port = 21;
        ftp = QCoro::waitFor(store().upsert(ftp, std::nullopt));

        openPage();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(click(QStringLiteral("serverScan")));
        QTRY_VERIFY(state()->scanning());
        // A press while scanning starts nothing more.
        state()->scan();
        QVERIFY(!shown(QStringLiteral("serverScan"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!state()->scanning(), 30000);

        QVERIFY(settled(QStringLiteral("foundServersTitle")));
        QCOMPARE(text(QStringLiteral("foundServersTitle")), QStringLiteral("Servers Found (3)"));
        QStringList rows;
        for (int i = 0; shown(QStringLiteral("found%1").arg(i)); ++i)
            rows << text(QStringLiteral("foundTitle%1").arg(i)) + QStringLiteral(" | ")
                        + text(QStringLiteral("foundLine%1").arg(i));
        rows.sort();
        QCOMPARE(rows, (QStringList {"Lab NAS | 192.168.77.20", "Lab NAS | 192.168.77.20 · SMB — sign in",
                                     "Lab NAS | 192.168.77.20 · WebDAV — sign in"}));

        // DLNA is saved at once, at the address the scan found.
        int dlnaRow = -1;
        for (int i = 0; i < 3 && dlnaRow < 0; ++i) {
            if (text(QStringLiteral("foundLine%1").arg(i)) == kNas)
                dlnaRow = i;
        }
        QVERIFY(click(QStringLiteral("found%1").arg(dlnaRow)));
        QTRY_COMPARE(toast(), QStringLiteral("Server saved"));
        QTRY_COMPARE(store().servers().size(), 2);
        const MediaConnection dlna = store().servers().last();
        QCOMPARE(dlna.type, MediaSourceType::dlna);
        QCOMPARE(dlna.host, kNas);
        QCOMPARE(dlna.port, 8200);

        // The next scan finds the rest; SMB opens the form filled in, and
        // nothing is saved before Save.
        QVERIFY(click(QStringLiteral("serverScan")));
        QTRY_VERIFY_WITH_TIMEOUT(!state()->scanning(), 30000);
        QVERIFY(settled(QStringLiteral("foundServersTitle")));
        QCOMPARE(text(QStringLiteral("foundServersTitle")), QStringLiteral("Servers Found (2)"));
        int smbRow = -1;
        for (int i = 0; i < 2 && smbRow < 0; ++i) {
            if (text(QStringLiteral("foundLine%1").arg(i)).contains(QLatin1String("SMB")))
                smbRow = i;
        }
        QVERIFY(click(QStringLiteral("found%1").arg(smbRow)));
        QVERIFY(settled(QStringLiteral("serverFormTitle")));
        QCOMPARE(text(QStringLiteral("serverFormTitle")), QStringLiteral("Add Server"));
        QCOMPARE(text(QStringLiteral("serverHost")), kNas);
        QCOMPARE(text(QStringLiteral("serverPass")), QString());
        QVERIFY(!shown(QStringLiteral("serverPort")));
        QCOMPARE(store().servers().size(), 2);
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("serverFormTitle")));
        QCOMPARE(store().servers().size(), 2);
    }
};

ZELVO_TEST_FUNCTION(ServerScanLab)(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kInLab)) {
        QGuiApplication app(argc, argv);
        ServerScanLabClient client;
        return QTest::qExec(&client, argc, argv);
    }
    QCoreApplication app(argc, argv);
    ServerScanLabTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverscanlab.moc"

} // namespace tst_serverscanlab
