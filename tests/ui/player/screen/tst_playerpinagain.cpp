// The player screen around the application's lifecycle with real libmpv
// against the loopback provider: hiding and showing never stops the
// stream; when the adult lock closes over an adult channel the provider
// sees the client go, the right PIN brings the stream back, a refusal
// leaves with the routes above and keeps another player's route, and a
// second lock change while asking is ignored.
#include "ui/player/playerscreenkit.h"

#include "features/adult/adultlock.h"
#include "player/slots/openplaybacks.h"
#include "player/pip/playerpip.h"
#include "player/routestack.h"

#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerpinagain {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;
const QString kLive = QStringLiteral("/live/*");

// A navigator as a plain list of routes, bottom first.
class ListRoutes : public RouteStack {
public:
    QList<QObject *> list;
    QList<QObject *> routes() const override { return list; }
    void pop() override
    {
        if (!list.isEmpty())
            list.removeLast();
    }
    void removeRoute(QObject *route) override { list.removeAll(route); }
};

// Another open player screen that only shows its route.
class OtherPlayer : public OpenPlayback {
public:
    explicit OtherPlayer(QObject *route) : _route(route) {}
    QObject *playbackRoute() const override { return _route; }
    bool closeNow(bool) override { return false; }
    bool playsAdult() const override { return false; }
    void pauseForGate() override {}

private:
    QObject *_route;
};

} // namespace

class PlayerPinAgainTest : public QObject {
    Q_OBJECT

    ChannelPtr channel(const QString &key) const
    {
        return std::dynamic_pointer_cast<const Channel>(_account->state().catalog()->item(key));
    }

    void startOn(const QString &key)
    {
        installCountingDownloads();
        _screen = showScreen(*_window, channel(key), {channel(key)}, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing() && positionOf(*_screen) > 0.3, kOpenMs);
        QTRY_VERIFY(_account->provider().activeCount(kLive) > 0);
    }

    // The application away for more than five minutes, then shown.
    void awayLong()
    {
        AdultLock::instance().appHidden();
        _screen->appHidden();
        _now += AdultLock::kAwayMs + 1000;
        _screen->appShown();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _account->provider().setMedia(media);
        _window = videoWindow();
        QVERIFY(_window->isExposed());
        AdultLock &lock = AdultLock::instance();
        lock.setClock([this] { return _now; });
        QCoro::waitFor(lock.setShowAdult(true));
        QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
    }
    void cleanupTestCase()
    {
        _window.reset();
        _account.reset();
    }
    void init()
    {
        AdultLock &lock = AdultLock::instance();
        QCOMPARE(QCoro::waitFor(lock.check(QStringLiteral("1234"), true)), PinCheck::ok);
        QVERIFY(!lock.guards(*channel(QStringLiteral("live:night lounge"))));
    }
    void cleanup()
    {
        _screen.reset();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    // Hidden and shown again within five minutes, or with a channel the
    // lock does not guard: the stream goes on and no PIN is asked.
    void showingKeepsTheStream_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("away");
        QTest::newRow("adult channel, away 4 min") << "live:night lounge" << qint64(240000);
        QTest::newRow("other channel, away 6 min") << "live:sports arena" << qint64(360000);
    }
    void showingKeepsTheStream()
    {
        QFETCH(QString, key);
        QFETCH(qint64, away);
        startOn(key);
        QSignalSpy asked(_screen.get(), &PlayerScreen::pinAgainRequested);
        AdultLock::instance().appHidden();
        _screen->appHidden();
        _now += away;
        _screen->appShown();
        QTest::qWait(1500);
        QCOMPARE(asked.count(), 0);
        QVERIFY(!_screen->askingPin());
        QVERIFY(activePlayer(*_screen)->playing());
        QVERIFY(_account->provider().activeCount(kLive) > 0);
    }

    // The lock closes over the adult channel: the stream stops at once and
    // the PIN is asked, once however often the lock changes meanwhile.
    // The right PIN opens the stream again; a refusal leaves, taking the
    // screen's route and those above it, keeping another player's route.
    void lockClosing_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("otherAbove");
        QTest::newRow("right PIN") << true << false;
        QTest::newRow("refused, another player below") << false << false;
        QTest::newRow("refused, another player above") << false << true;
    }
    void lockClosing()
    {
        QFETCH(bool, given);
        QFETCH(bool, otherAbove);
        startOn(QStringLiteral("live:night lounge"));
        QObject home, own, between, other;
        ListRoutes navigator;
        navigator.list = otherAbove ? QList<QObject *>{&home, &own, &between, &other}
                                    : QList<QObject *>{&home, &other, &own, &between};
        OtherPlayer otherPlayer(&other);
        OpenPlaybacks::add(&otherPlayer);
        _screen->setRoute(&own);
        _screen->setNavigator(&navigator);
        QSignalSpy asked(_screen.get(), &PlayerScreen::pinAgainRequested);
        QSignalSpy left(_screen.get(), &PlayerScreen::leaveRequested);

        awayLong();
        QVERIFY(AdultLock::instance().guards(*channel(QStringLiteral("live:night lounge"))));
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(_screen->askingPin());
        QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(kLive), 0, 10000);
        // A second change of the lock while the dialog is open.
        Q_EMIT AdultLock::instance().changed();
        QTest::qWait(200);
        QCOMPARE(asked.count(), 1);
        // Nothing reconnects behind the dialog.
        QTest::qWait(2500);
        QCOMPARE(_account->provider().activeCount(kLive), 0);

        _screen->pinAgainAnswered(given);
        if (given) {
            QVERIFY(!_screen->askingPin());
            QTRY_VERIFY_WITH_TIMEOUT(_account->provider().activeCount(kLive) > 0, kOpenMs);
            QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && activePlayer(*_screen)->playing(), kOpenMs);
            QCOMPARE(left.count(), 0);
            QCOMPARE(navigator.list.size(), 4);
        } else {
            QVERIFY(_screen->leaving());
            QCOMPARE(left.count(), 1);
            QCOMPARE(navigator.list, (QList<QObject *>{&home, &other}));
            QVERIFY(OpenPlaybacks::contains(&otherPlayer));
            QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(kLive), 0, 10000);
        }
        OpenPlaybacks::remove(&otherPlayer);
    }

    // An adult title pauses behind the dialog; after the right PIN one that
    // played plays on and one that was paused stays paused.
    void adultTitleAfterPin_data()
    {
        QTest::addColumn<bool>("played");
        QTest::newRow("playing") << true;
        QTest::newRow("paused") << false;
    }
    void adultTitleAfterPin()
    {
        QFETCH(bool, played);
        QString error;
        const QString file = seekVideo(30, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const ItemPtr item = _account->state().catalog()->item(QStringLiteral("movie:1003"));
        QVERIFY(item);
        CountingDownloads &downloads = installCountingDownloads();
        downloads.copies.insert(item->key, file);
        VodTarget target;
        target.item = item;
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && activePlayer(*_screen)->playing(), kOpenMs);
        MpvPlayer *player = activePlayer(*_screen);
        if (!played) {
            player->setProperty(QStringLiteral("pause"), true);
            QTRY_VERIFY(!player->playing());
        }
        QSignalSpy asked(_screen.get(), &PlayerScreen::pinAgainRequested);
        awayLong();
        QTRY_COMPARE(asked.count(), 1);
        QTRY_VERIFY(!player->playing());
        _screen->pinAgainAnswered(true);
        QVERIFY(!_screen->askingPin());
        if (played) {
            QTRY_VERIFY(player->playing());
        } else {
            QTest::qWait(500);
            QVERIFY(!player->playing());
        }
    }

    // On the desktop the picture-in-picture flag never turns on; were it
    // to close while the application is hidden, the live stream stops
    // for the background and reopens when the application is shown.
    void backgroundAfterPictureInPicture()
    {
        startOn(QStringLiteral("live:sports arena"));
        _screen->appHidden();
        PlayerPip::instance().handleCall(QStringLiteral("changed"), true);
        PlayerPip::instance().handleCall(QStringLiteral("changed"), false);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->inBackground(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(kLive), 0, 10000);
        QVERIFY(_screen->stopped());
        _screen->appShown();
        QVERIFY(!_screen->inBackground());
        QTRY_VERIFY_WITH_TIMEOUT(_account->provider().activeCount(kLive) > 0, kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && activePlayer(*_screen)->playing(), kOpenMs);
    }

private:
    qint64 _now = 1'000'000;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
};

ZELVO_PLAYER_TEST_MAIN(PlayerPinAgainTest)

#include "tst_playerpinagain.moc"
} // namespace tst_playerpinagain
