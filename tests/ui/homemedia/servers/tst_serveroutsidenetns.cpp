// The Home Media page's outside paths with the real detector on a real home
// network (tests/support/homenet/routedhome): the router answers the NAS's
// reverse lookup with nas.example.net, and Apache on the NAS serves WebDAV
// behind Basic over https on 443 and 5001, its certificate naming that name.
// Loopback hosts never have an outside address, so this program makes the
// network and runs itself again in the client's namespace, where the page
// runs under Xvfb.
#include "core/lifecyclelistener.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/posters/mediaposters.h"
#include "state/appstate.h"
#include "support/homenet/apache.h"
#include "support/homenet/netnschild.h"
#include "support/homenet/routedhome.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/pagedriver.h"
#include "ui/homemedia/servers/serverscreen.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace tst_serveroutsidenetns {

using namespace zelvo;

const char *const kInHome = "ZELVO_IN_ROUTED_HOME";
const char *const kCa = "ZELVO_TEST_CA";
const QString kNas = QStringLiteral("10.77.0.5");
const QString kOutside = QStringLiteral("https://nas.example.net/dav/");

// Outside the network: makes it, starts its servers, runs the page inside.
class ServerOutsideNetnsTest : public QObject {
    Q_OBJECT

private slots:
    void outsidePathsOnAHomeNetwork()
    {
        const QString why = test::LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        test::RoutedHome home(QStringLiteral("zso%1").arg(QCoreApplication::applicationPid()));
        const QString made = home.make(QStringLiteral("100.64.0.1"));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        home.serveReverseLookup(dir.path() + QStringLiteral("/dnsmasq.log"));
        test::ApacheServer apache;
        QDir().mkpath(dir.path() + QStringLiteral("/apache"));
        const QString started = apache.start(dir.path() + QStringLiteral("/apache"),
                                             {home.router, kNas, {}, {443, 5001}, {QStringLiteral("nas.example.net")}});
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const test::Ran ran = test::runThisTestIn(
            home.client, {{QString::fromLatin1(kInHome), "1"}, {QString::fromLatin1(kCa), apache.caFile()}}, 150000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        // The inner run's count, for the log.
        for (const QString &line : ran.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Totals:")))
                qInfo().noquote() << "in the namespace:" << line;
        }
        for (const char *name : {"aNewServerIsOfferedItsOutsideAddress", "outsideAccessOfASavedServer"}) {
            QVERIFY2(ran.output.contains(QLatin1String("PASS   : tst_serveroutsidenetns::ServerOutsideClient::")
                                         + QLatin1String(name)),
                     qPrintable(ran.output));
        }
    }
};

// Inside the client's namespace: the page in a window, the detector real.
class ServerOutsideClient : public QObject, protected test::ServerPageDriver {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _support;
    std::unique_ptr<KeychainStorage> _keychain;

    MediaConnection webdav(const QString &name, const QString &host)
    {
        MediaConnection c = MediaSourceService::blank(MediaSourceType::webdav);
        c.name = name;
        c.host = host;
        c.port = 80;
        return c;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        test::ApacheServer::trustCa(qEnvironmentVariable(kCa));
        _support = std::make_unique<test::SupportDir>();
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        MediaPosters::setInstance(std::make_unique<MediaPosters>());
    }

    void init()
    {
        _keychain = std::make_unique<KeychainStorage>(
            QStringLiteral("zelvo-test-outside-%1").arg(QDateTime::currentMSecsSinceEpoch()));
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(*_keychain)));
    }

    void cleanup()
    {
        _harness.reset();
        MediaSourceService::setInstanceForTest(nullptr);
    }

    void cleanupTestCase()
    {
        MediaPosters::setInstance(nullptr);
        AppState::setInstanceForTest(nullptr);
    }

    void aNewServerIsOfferedItsOutsideAddress()
    {
        openPage();
        QVERIFY(click(QStringLiteral("serverAdd")));
        QVERIFY(type(QStringLiteral("serverHost"), kNas));
        // The question comes before the sheet closes; dismissing it leaves
        // the sheet open and saves nothing.
        QVERIFY(click(QStringLiteral("serverSave")));
        QVERIFY(settled(QStringLiteral("remoteAskTitle")));
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("remoteAskTitle")));
        QVERIFY(shown(QStringLiteral("serverFormTitle")));
        QVERIFY(store().servers().isEmpty());

        // Both, signed in at the outside address: saved with the outside password.
        QVERIFY(click(QStringLiteral("serverSave")));
        QVERIFY(click(QStringLiteral("remoteReach-both")));
        QVERIFY(type(QStringLiteral("remoteUserField"), test::ApacheServer::user()));
        QVERIFY(type(QStringLiteral("remotePassField"), test::ApacheServer::password()));
        QVERIFY(click(QStringLiteral("remoteConnect")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("serverFormTitle")), 20000);
        QTRY_COMPARE(toast(), QStringLiteral("Outside access saved"));
        QCOMPARE(store().servers().size(), 1);
        const MediaConnection server = store().servers().first();
        QCOMPARE(server.reach, MediaReach::both);
        QVERIFY(server.outside);
        QCOMPARE(server.outside->url, kOutside);
        const SecureStorage::Result secret = QCoro::waitFor(_keychain->read(MediaSourceStore::outsideSecretKey(server.id)));
        QCOMPARE(secret.value, test::ApacheServer::password());
    }

    void outsideAccessOfASavedServer()
    {
        MediaConnection dav = webdav(QStringLiteral("Home"), kNas);
        dav = QCoro::waitFor(store().upsert(
            dav.withReach(MediaReach::both, RemoteEndpoint {kOutside, test::ApacheServer::user(), {}}), std::nullopt));
        // Answers nothing: no reverse name, nothing on the certificate ports.
        const MediaConnection bare =
            QCoro::waitFor(store().upsert(webdav(QStringLiteral("Bare"), QStringLiteral("10.77.0.9")), std::nullopt));
        outsideOfSavedServers(dav, bare);
    }
};

ZELVO_TEST_FUNCTION(ServerOutsideNetns)(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kInHome)) {
        QGuiApplication app(argc, argv);
        ServerOutsideClient client;
        return QTest::qExec(&client, argc, argv);
    }
    QCoreApplication app(argc, argv);
    ServerOutsideNetnsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serveroutsidenetns.moc"

} // namespace tst_serveroutsidenetns
