// The player screen's controls on real libmpv: the hide rule and the
// volume on a clock the test moves, full screen read from the window,
// play at the end, the Right arrow held with auto-repeat on a local file,
// and a double press on a stopped live stream.
#include "ui/player/playerscreenkit.h"

#include "player/manualclock.h"
#include "player/mpv/mpvseek.h"
#include "player/slots/openplaybacks.h"
#include "player/sleeptimer.h"
#include "player/mediafiles.h"
#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "ui/player/screen/clocktimer.h"
#include "ui/player/sidelist/playersidelist.h"

#include <QJsonObject>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

// Its own namespace: the files of a test folder compile together.
namespace tst_playercontrols {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;
const QString kLive = QStringLiteral("/live/*");

} // namespace

class PlayerControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_data.isValid());
        const QString data = providerCopy(_data.path(), [](const QString &path, QJsonDocument &json) {
            if (path != QLatin1String("player_api.json"))
                return;
            QJsonObject root = json.object();
            QJsonObject user = root.value(QStringLiteral("user_info")).toObject();
            user.insert(QStringLiteral("max_connections"), QStringLiteral("2"));
            root.insert(QStringLiteral("user_info"), user);
            json.setObject(root);
        });
        QVERIFY(!data.isEmpty());
        _account = std::make_unique<KitAccount>(data);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _account->provider().setMedia(media);
        _window = videoWindow();
        QVERIFY(_window->isExposed());
    }
    void cleanupTestCase()
    {
        _window.reset();
        _account.reset();
    }
    void cleanup()
    {
        _screen.reset();
        setPlayerViewClockForTest(std::nullopt);
        PlayerScreen::applyFullscreen = &setWindowFullscreen;
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
        _window->showNormal();
    }

    // The controls hide controlsHideSeconds after the last movement, but
    // not while the pointer rests over a bar area or inside a bar, and not
    // while the title is paused.
    void hideRules()
    {
        ManualClock clock;
        setPlayerViewClockForTest(clock.clock());
        openTitle(60, 5);
        if (QTest::currentTestFailed())
            return;
        MpvPlayer *player = activePlayer(*_screen);
        QTRY_VERIFY_WITH_TIMEOUT(player->playing(), kOpenMs);
        const double h = _screen->height();

        _screen->hover(200, h / 2);
        QVERIFY(_screen->controls());
        clock.advance(3999);
        QVERIFY(_screen->controls());
        clock.advance(1);
        QVERIFY(!_screen->controls());

        for (const double y : {95.0, h - 109}) {
            _screen->hover(200, y);
            clock.advance(12000);
            QVERIFY2(_screen->controls(), qPrintable(QString::number(y)));
        }
        _screen->hover(200, 97);
        clock.advance(4000);
        QVERIFY(!_screen->controls());

        _screen->hover(200, h / 2);
        _screen->setOverBar(true);
        clock.advance(12000);
        QVERIFY(_screen->controls());
        _screen->setOverBar(false);
        clock.advance(4000);
        QVERIFY(!_screen->controls());

        player->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY(!player->playing() && _screen->paused());
        _screen->hover(200, h / 2);
        clock.advance(12000);
        QVERIFY2(_screen->controls(), qPrintable(QStringLiteral("paused %1, playing %2")
                                                     .arg(_screen->paused())
                                                     .arg(player->playing())));
    }

    // Volume: muting keeps the stored level, unmuting restores it; a slider
    // at 0 unmutes to the level a mute remembered, else 100; the wheel and
    // the arrows step by 5 up to 100.
    void volumeAndMute()
    {
        openTitle(60, 5);
        if (QTest::currentTestFailed())
            return;
        SettingsStore &settings = _account->state().settings();
        _screen->setVolume(70);
        QCOMPARE(_screen->volume(), 70.0);
        QCOMPARE(settings.playerVolume(), 70.0);
        _screen->toggleMute();
        QCOMPARE(_screen->volume(), 0.0);
        QCOMPARE(settings.playerVolume(), 70.0);
        _screen->toggleMute();
        QCOMPARE(_screen->volume(), 70.0);

        _screen->setVolume(40);
        _screen->setVolume(0);
        QCOMPARE(settings.playerVolume(), 40.0);
        _screen->toggleMute();
        QCOMPARE(_screen->volume(), 70.0);

        _screen->setVolume(90);
        for (int notch = 0; notch < 3; ++notch)
            _screen->wheel(-120);
        QCOMPARE(_screen->volume(), 100.0);
        QCOMPARE(settings.playerVolume(), 100.0);
        _screen->wheel(120);
        QCOMPARE(_screen->volume(), 95.0);

        // A screen opened after a mute starts at the last audible level.
        _screen->toggleMute();
        _screen.reset();
        openTitle(60, 5);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(_screen->volume(), 95.0);
        _screen->setVolume(0);
        _screen->toggleMute();
        QCOMPARE(_screen->volume(), 100.0);
    }

    // Whether the window is in full screen is the window's own state; a
    // request the platform does not carry out leaves it as it is.
    void fullscreenFromTheWindow()
    {
        openTitle(60, 5);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!_screen->windowFullscreen());
        PlayerScreen::applyFullscreen = [](QWindow *, bool) {};
        _screen->toggleFullscreen();
        QVERIFY(!_screen->fullscreen());
        QVERIFY(!_screen->windowFullscreen());

        PlayerScreen::applyFullscreen = &setWindowFullscreen;
        _screen->toggleFullscreen();
        QTRY_VERIFY(_screen->windowFullscreen());
        QVERIFY(_screen->fullscreen());
        _screen->forceActiveFocus();
        QTRY_VERIFY(_screen->hasActiveFocus());
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!_screen->windowFullscreen());
        QVERIFY(!_screen->fullscreen());
    }

    // Play on a finished title starts it again from the beginning.
    void playAtTheEndReplays()
    {
        openTitle(6, 3);
        if (QTest::currentTestFailed())
            return;
        MpvPlayer *player = activePlayer(*_screen);
        QTRY_VERIFY_WITH_TIMEOUT(!player->playing() && player->completed(), kOpenMs);
        _screen->togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && positionOf(*_screen) < 2.5, 10000);
    }

    // The Right arrow held with auto-repeat at 30 Hz for a second lands on
    // the start plus 5 s per event, and the feedback counts the whole run.
    void rightArrowHeld()
    {
        openTitle(400, 20);
        if (QTest::currentTestFailed())
            return;
        MpvPlayer *player = activePlayer(*_screen);
        QTRY_VERIFY_WITH_TIMEOUT(player->playing(), kOpenMs);
        player->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY(!player->playing());
        const double start = positionOf(*_screen);
        _screen->forceActiveFocus();
        QTRY_VERIFY(_screen->hasActiveFocus());

        const int repeats = 30;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(_window.get(), &press);
        for (int i = 0; i < repeats; ++i) {
            QTest::qWait(33);
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(_window.get(), &again);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(_window.get(), &release);

        const double target = start + 5.0 * (repeats + 1);
        QCOMPARE(_screen->feedback().value(QStringLiteral("text")).toString(),
                 QStringLiteral("+%1 s").arg(5 * (repeats + 1)));
        QVERIFY(_screen->feedbackVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->scrubbing(), 10000);
        QVERIFY2(std::abs(readProperty(player, QStringLiteral("time-pos")).value.toDouble() - target) < 0.2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(positionOf(*_screen)).arg(target)));
    }

    // Two quick presses on a stopped live stream open it once and leave it
    // playing: the second press comes while the first resume is starting.
    void doublePressOnAStoppedStream()
    {
        const CatalogPtr catalog = _account->state().catalog();
        QVERIFY(catalog && !catalog->channels.isEmpty());
        installCountingDownloads();
        _screen = showScreen(*_window, catalog->channels.first(), catalog->channels, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing(), kOpenMs);
        SleepTimer::instance().start(std::chrono::minutes(30));
        SleepTimer::instance().fire();
        QTRY_COMPARE(_account->provider().activeCount(kLive), 0);
        QVERIFY(_screen->stopped());

        _account->provider().clearRequests();
        // The second press lands while the stream is opening, as a quick
        // second click does.
        _screen->togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && !_screen->stopped(), kOpenMs);
        QTest::qWait(100);
        _screen->togglePlay();
        QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(kLive), 1, kOpenMs);
        const double from = positionOf(*_screen);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing() && positionOf(*_screen) > from + 0.5, kOpenMs);
        int opens = 0;
        for (const HttpRequest &request : _account->provider().requests())
            opens += request.path.startsWith(QStringLiteral("/live/")) ? 1 : 0;
        QCOMPARE(opens, 1);
        QTest::qWait(1000);
        QVERIFY(activePlayer(*_screen)->playing());
    }

    // C opens the side list and closes it again; the keys are the
    // player's at once after it closed.
    void sideListKeys()
    {
        openTitle(60, 5);
        if (QTest::currentTestFailed())
            return;
        _screen->forceActiveFocus();
        QTRY_VERIFY(_screen->hasActiveFocus());
        QTest::keyClick(_window.get(), Qt::Key_C);
        QVERIFY(_screen->listOpen());
        QCOMPARE(_screen->listOpens(), 1);
        QVERIFY(_screen->controls());
        QTest::keyClick(_window.get(), Qt::Key_C);
        QVERIFY(!_screen->listOpen());
        QTRY_VERIFY(_screen->hasActiveFocus());
        const double volume = _screen->volume();
        QTest::keyClick(_window.get(), Qt::Key_Down);
        QCOMPARE(_screen->volume(), volume - 5);
    }

    // A full-screen player replaced by another hands the full screen over:
    // the replaced one leaves it as it is, the last one leaves it.
    void handOverKeepsFullscreen()
    {
        openTitle(60, 5);
        if (QTest::currentTestFailed())
            return;
        _screen->toggleFullscreen();
        QTRY_VERIFY(_screen->windowFullscreen());
        PlayerSideList *list = _screen->openSideList();
        QVERIFY(list);
        list->setTab(int(PlayerSideList::SideTab::live));
        QVERIFY(!list->rows().isEmpty());
        list->tap(0);
        QTRY_VERIFY(_screen->replacement().has_value());
        const PlayerReplacement next = *_screen->replacement();
        QVERIFY(next.handoff.fullscreen);
        _screen.reset();
        QTest::qWait(200);
        QVERIFY(_window->visibility() == QWindow::FullScreen);

        _screen = showScreen(*_window, next.channel, next.list, std::nullopt, next.handoff);
        QVERIFY(_screen->fullscreen());
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        _screen.reset();
        QTRY_VERIFY(_window->visibility() != QWindow::FullScreen);
    }

private:
    // Plays a title of length seconds from `from`, as a downloaded copy.
    void openTitle(int length, int from)
    {
        QString error;
        const QString file = seekVideo(length, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto movie = testMovie(9101, QStringLiteral("Controls"));
        CountingDownloads &downloads = installCountingDownloads();
        downloads.copies.insert(movie->key, file);
        VodTarget target;
        target.item = movie;
        target.start = std::chrono::seconds(from);
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && positionOf(*_screen) >= from - 1, kOpenMs);
    }

    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
};

ZELVO_PLAYER_TEST_MAIN(PlayerControlsTest)

#include "tst_playercontrols.moc"
} // namespace tst_playercontrols
