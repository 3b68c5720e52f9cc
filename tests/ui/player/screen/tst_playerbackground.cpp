// The player screen in the background behind the platform bridges, with
// real libmpv: the desktop never drives them, so the test plays the
// platform's part. It attaches the screen's own picture-in-picture, hands
// the stream to the platform's player and answers for that player, and
// reads what reached the native channels.
#include "ui/player/playerscreenkit.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "player/pip/avpiphandoff.h"
#include "player/pip/mpvpip.h"
#include "player/slots/openplaybacks.h"
#include "player/platform/playermediasession.h"
#include "player/pip/playerpip.h"
#include "player/recordingchannel.h"
#include "ui/player/screen/pipwiring.h"

#include <QCborMap>
#include <QElapsedTimer>
#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerbackground {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kOpenMs = 20000;
constexpr auto kGrace = 300ms;

} // namespace

class PlayerBackgroundTest : public QObject {
    Q_OBJECT

    // A 30 s title played from a downloaded copy.
    void startTitle()
    {
        QString error;
        const QString file = seekVideo(30, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const ItemPtr item = _account->state().catalog()->item(QStringLiteral("movie:1001"));
        QVERIFY(item);
        installCountingDownloads().copies.insert(item->key, file);
        VodTarget target;
        target.item = item;
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started() && activePlayer(*_screen)
                                     && activePlayer(*_screen)->playing() && positionOf(*_screen) > 0.3,
                                 kOpenMs);
    }

    ChannelPtr channel(const QString &key) const
    {
        return std::dynamic_pointer_cast<const Channel>(_account->state().catalog()->item(key));
    }

    // The screen on the first of keys, zapping through all of them.
    void startChannel(const QStringList &keys = {QStringLiteral("live:sports arena")})
    {
        installCountingDownloads();
        QList<ChannelPtr> list;
        for (const QString &key : keys) {
            list.append(channel(key));
            QVERIFY2(list.last(), qPrintable(key));
        }
        _screen = showScreen(*_window, list.first(), list, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started() && activePlayer(*_screen) && activePlayer(*_screen)->playing(),
                                 kOpenMs);
    }

    // The platform closes a picture-in-picture window while the
    // application is hidden.
    void pipClosesWhileHidden()
    {
        PlayerPip::instance().handleCall(QStringLiteral("changed"), false);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->inBackground(), 5000);
    }

    MpvPip &mpvPip() { return _screen->pipWiring()->mpvPip(); }
    bool ownsSession() { return PlayerMediaSession::instance().owner() == mpvPip().host(); }

    // The platform attaches the player to its window and gives the screen
    // the media session; the native side has spoken, so both bridges send.
    void attachBridges()
    {
        mpvPip().attach(7);
        PlayerMediaSession::instance().claim(mpvPip().host(), [](const SessionCommand &) {});
        deliverNow(PlayerMediaSession::channelName, QStringLiteral("hello"));
        QCOMPARE(PlayerMediaSession::instance().supported(), std::optional(true));
        _mpvChannel->calls.clear();
        _sessionChannel->calls.clear();
    }

    // The arguments of every call of that method, in order.
    static QList<QVariantMap> sent(const Recording &recording, const QString &method)
    {
        QList<QVariantMap> found;
        for (const RecordedCall &call : recording.calls)
            if (call.method == method)
                found.append(call.argument.toMap());
        return found;
    }

    // The last call of that method whose arguments hold key.
    static QVariantMap lastWith(const Recording &recording, const QString &method, const QString &key)
    {
        const QList<QVariantMap> all = sent(recording, method);
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->contains(key))
                return *it;
        return {};
    }

    // Pauses or plays the active player and waits until the screen saw it.
    void setPaused(bool paused)
    {
        MpvPlayer *player = activePlayer(*_screen);
        QVERIFY(player);
        player->setProperty(QStringLiteral("pause"), paused);
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() == !paused, kOpenMs);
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
        PlayerScreen::pipGraceStep = kGrace;
        PlayerScreen::pipCloseWait = 100ms;
    }
    void cleanupTestCase()
    {
        _window.reset();
        _account.reset();
    }
    void init()
    {
        // Fresh bridges for each case, with the platform's channels recorded.
        PlayerPip::resetInstanceForTest();
        PlayerMediaSession::resetInstanceForTest();
        _mpvChannel = recordChannel(MpvPipPlatform::channelName);
        _sessionChannel = recordChannel(PlayerMediaSession::channelName);
        _pipChannel = recordChannel(PlayerPip::channelName);
        // The window opened before the application was hidden.
        PlayerPip::instance().handleCall(QStringLiteral("changed"), true);
    }
    void cleanup()
    {
        _screen.reset();
        _account->provider().clearFaults();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
        PlayerPip::resetInstanceForTest();
        PlayerMediaSession::resetInstanceForTest();
        NativeChannel::install(MpvPipPlatform::channelName, nullptr);
        NativeChannel::install(PlayerMediaSession::channelName, nullptr);
        NativeChannel::install(PlayerPip::channelName, nullptr);
        AppState::instance().settings().setAll(QCborMap{{QStringLiteral("bgAudio"), true}});
    }

    // Held for the screen's own picture-in-picture: a window that shows
    // keeps the hold; without a session under way the hold ends after one
    // grace step, with a session that never shows after two; leaving it
    // abandons the session and cancels the release of the paused stream,
    // and the bridge hears of the player again at the next resume.
    void ownPictureInPictureHold_data()
    {
        QTest::addColumn<bool>("starting");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<int>("steps"); // grace steps until the hold ends; 0: it stays
        QTest::addColumn<bool>("abandonSent");
        QTest::newRow("window showing") << false << true << 0 << false;
        QTest::newRow("no session under way") << false << false << 1 << true;
        QTest::newRow("session that never shows") << true << false << 2 << false;
    }
    void ownPictureInPictureHold()
    {
        QFETCH(bool, starting);
        QFETCH(bool, showing);
        QFETCH(int, steps);
        QFETCH(bool, abandonSent);
        startTitle();
        if (QTest::currentTestFailed())
            return;
        // The platform attached the player to its window and armed
        // automatic entry; the screen holds the media session.
        mpvPip().attach(7);
        _screen->pipWiring()->syncMpvPip();
        mpvPip().setNativeState(starting, showing);
        PlayerMediaSession::instance().claim(mpvPip().host(), [](const SessionCommand &) {});
        QVERIFY(ownsSession());
        _mpvChannel->calls.clear();

        _screen->appHidden();
        QElapsedTimer since;
        since.start();
        pipClosesWhileHidden();
        QVERIFY(_screen->mpvHeld());
        QVERIFY(_screen->keptAlive());
        // The stream goes on for the window; the lock screen's controls go.
        QVERIFY(!ownsSession());
        // The title pauses for the background; a paused kept player is
        // released after a while.
        MpvPlayer *player = activePlayer(*_screen);
        QTRY_VERIFY(!player->playing());
        QTRY_VERIFY(_screen->idleReleasePending());

        if (!steps) {
            QTest::qWait(int(3 * kGrace.count()));
            QVERIFY(_screen->mpvHeld());
            QVERIFY(_screen->keptAlive());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!_screen->mpvHeld(), 5000);
            QVERIFY(since.elapsed() >= steps * kGrace.count());
            QVERIFY(!_screen->keptAlive());
            QVERIFY(!_screen->idleReleasePending());
            QCOMPARE(_mpvChannel->methods().contains(QStringLiteral("abandon")), abandonSent);
            // The stream is not the hold's any more: it stays as it was.
            QVERIFY(!_screen->stopped());
            if (abandonSent) {
                // Playing again, the player is offered for automatic entry
                // once more as it plays; the resume has nothing to add.
                _mpvChannel->calls.clear();
                player->setProperty(QStringLiteral("pause"), false);
                QTRY_COMPARE(_mpvChannel->methods(), QStringList{QStringLiteral("update")});
                QCOMPARE(_mpvChannel->calls.at(0).argument.toMap().value(QStringLiteral("auto")), QVariant(true));
                _mpvChannel->calls.clear();
                _screen->appResumed();
                QVERIFY(_mpvChannel->calls.isEmpty());
            }
        }

        _screen->appShown();
        QVERIFY(!_screen->inBackground());
        QVERIFY(!_screen->mpvHeld());
        QVERIFY(!_screen->keptAlive());
        // A paused title comes back with its controls.
        if (!player->playing())
            QVERIFY(_screen->controls());
    }

    // A hand-off to the platform's player still starting when the
    // application goes to the background. One the platform was asked for
    // is taken back into the screen's player, keeping only the sound with
    // background audio on (the picture comes back once shown), and ends
    // stopped without; one it never heard of is just dropped.
    void handOffStarting_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("audio");
        QTest::newRow("asked for, background audio") << true << true;
        QTest::newRow("asked for, no background audio") << true << false;
        QTest::newRow("never asked for") << false << true;
    }
    void handOffStarting()
    {
        QFETCH(bool, requested);
        QFETCH(bool, audio);
        AppState::instance().settings().setAll(QCborMap{{QStringLiteral("bgAudio"), audio}});
        startTitle();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy errors(_screen.get(), &PlayerScreen::errorToastRequested);
        // The platform's player takes over: the screen's own one pauses.
        MpvPlayer *player = activePlayer(*_screen);
        player->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY(!player->playing());
        AvPipHandoff &handoff = *_screen->avPip();
        handoff.beginHandoff(false);
        if (requested)
            handoff.windowRequested();
        QCOMPARE(handoff.phase(), AvPipPhase::starting);

        _screen->appHidden();
        pipClosesWhileHidden();
        const bool takenBack = requested && audio;
        QCOMPARE(_screen->keptAlive(), takenBack);
        QCOMPARE(_screen->player()->videoEnabled(), !takenBack);
        QTRY_COMPARE_WITH_TIMEOUT(handoff.phase(), AvPipPhase::idle, kOpenMs);
        if (takenBack) {
            // Reopened in the screen's player and playing again, sound only.
            QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing(), kOpenMs);
            QVERIFY(!_screen->stopped());
            QVERIFY(_screen->controls());
            QVERIFY(_pipChannel->methods().isEmpty()); // no native side to stop
        } else {
            QCOMPARE(_screen->stopped(), requested);
        }
        QCOMPARE(errors.count(), 0);

        _screen->appShown();
        QVERIFY(_screen->player()->videoEnabled());
        QVERIFY(!_screen->keptAlive());
        if (takenBack) {
            QVERIFY(_screen->videoReturning());
            QTRY_VERIFY_WITH_TIMEOUT(!_screen->videoReturning(), 5000);
            QTRY_VERIFY(activePlayer(*_screen)->videoWidth() > 0);
        } else {
            QVERIFY(!_screen->videoReturning());
        }
        QVERIFY(_screen->controls());
    }

    // A channel switch under way when the screen goes to the background is
    // settled at once: a channel whose stream is already in the player (a
    // sequential switch of a single-connection account) becomes the
    // current one and is recorded, and it is what plays on show.
    void switchSettledForTheBackground()
    {
        startChannel({QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1")});
        if (QTest::currentTestFailed())
            return;
        _account->state().userStore()->clearRecent();
        // The new channel's stream is slow to come.
        _account->provider().setDelay(QStringLiteral("/live/*/401.ts"), 4000);
        _screen->zap(1);
        DualPlayer &player = *_screen->player();
        QTRY_VERIFY_WITH_TIMEOUT(_screen->pendingChannel() && player.switching() && player.active()
                                     && player.active()->url.endsWith(QStringLiteral("/401.ts")),
                                 kOpenMs);
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:sports arena"));

        _screen->appHidden();
        pipClosesWhileHidden();
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:tr: trt 1"));
        QVERIFY(!_screen->pendingChannel());
        QVERIFY(!player.switching());
        QList<QString> recent;
        for (const RecentEntry &entry : _account->state().userStore()->recent())
            recent.append(entry.key);
        QCOMPARE(recent, QList<QString>{QStringLiteral("live:tr: trt 1")});
        // Stopped for the background as it plays, it comes back on show.
        _account->provider().clearFaults();
        _screen->appShown();
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:tr: trt 1"));
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->stopped() && activePlayer(*_screen) && activePlayer(*_screen)->playing(),
                                 kOpenMs);
        QVERIFY(player.active()->url.endsWith(QStringLiteral("/401.ts")));
    }

    // What the hand-off asks of a screen, and the platform player's two
    // answers: given back (the stream plays on, the controls show) and
    // stopped (at its position for a title, with the error toast when the
    // stream could not be given back; a live stream in the background is
    // reopened on show).
    void handOffAnswers()
    {
        startChannel();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy errors(_screen.get(), &PlayerScreen::errorToastRequested);
        const std::optional<QString> url = _screen->pipResumeUrl();
        QVERIFY(url);
        QVERIFY(url->contains(QStringLiteral("/live/")));
        QCOMPARE(activePlayer(*_screen) ? _screen->player()->active()->url : QString(), *url);
        // The provider allows one connection and lists its output formats.
        QVERIFY(_screen->pipSingleConnection());
        QCOMPARE(_screen->pipHlsTrial(), std::nullopt);

        _screen->pipStopped(12000ms, true);
        QVERIFY(_screen->stopped());
        QVERIFY(_screen->controls());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("Couldn't bring the video back. Tap Play to try again."));
        QVERIFY(!_screen->reopenOnShow());
        _screen->pipReturned();
        QVERIFY(!_screen->stopped());

        // Stopped by the platform while the screen is in the background,
        // its own player paused meanwhile.
        MpvPlayer *player = activePlayer(*_screen);
        player->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY(!player->playing());
        _screen->appHidden();
        pipClosesWhileHidden();
        QVERIFY(!_screen->reopenOnShow());
        _screen->pipStopped(std::nullopt, false);
        QVERIFY(_screen->stopped());
        QVERIFY(_screen->reopenOnShow());
        QCOMPARE(errors.count(), 1);
        const qsizetype before = _account->provider().requests().size();
        _screen->appShown();
        QVERIFY(!_screen->reopenOnShow());
        QTRY_VERIFY_WITH_TIMEOUT(_account->provider().requests().size() > before, kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->stopped() && activePlayer(*_screen)
                                     && activePlayer(*_screen)->playing(),
                                 kOpenMs);

        // A title stopped by the platform plays on from where that stopped.
        _screen.reset();
        startTitle();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(_screen->pipResumeUrl(), std::optional<QString>(_screen->vodUrl()));
        QVERIFY(!_screen->pipSingleConnection()); // a downloaded copy
        QCOMPARE(_screen->pipHlsTrial(), std::nullopt);
        _screen->pipStopped(12000ms, false);
        QVERIFY(_screen->stopped());
        _screen->togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->stopped() && activePlayer(*_screen)->playing(), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(positionOf(*_screen) >= 11.5, kOpenMs);
        QVERIFY(positionOf(*_screen) < 20);
    }

    // A title's bridges follow it: the position ticks bring the
    // picture-in-picture bridge and the lock screen up to date; a pause and
    // a play reach both at once, the play arming the background controls,
    // which go when background audio is switched off.
    void titleKeepsBridgesInStep()
    {
        startTitle();
        if (QTest::currentTestFailed())
            return;
        attachBridges();
        if (QTest::currentTestFailed())
            return;

        QTRY_VERIFY(!sent(*_mpvChannel, QStringLiteral("update")).isEmpty());
        QVariantMap pip = sent(*_mpvChannel, QStringLiteral("update")).first();
        QCOMPARE(pip.value(QStringLiteral("live")), QVariant(false));
        QCOMPARE(pip.value(QStringLiteral("playing")), QVariant(true));
        QCOMPARE(pip.value(QStringLiteral("auto")), QVariant(true));
        QCOMPARE(pip.value(QStringLiteral("fill")), QVariant(false));
        QVERIFY(qAbs(pip.value(QStringLiteral("durationMs")).toLongLong() - 30000) <= 1000);
        QVERIFY(pip.value(QStringLiteral("positionMs")).toLongLong() > 0);
        QTRY_VERIFY(!sent(*_sessionChannel, QStringLiteral("update")).isEmpty());
        QVariantMap session = sent(*_sessionChannel, QStringLiteral("update")).first();
        QCOMPARE(session.value(QStringLiteral("playing")), QVariant(true));
        QVERIFY(session.value(QStringLiteral("positionMs")).toLongLong() > 0);
        QVERIFY(qAbs(session.value(QStringLiteral("durationMs")).toLongLong() - 30000) <= 1000);

        _mpvChannel->calls.clear();
        _sessionChannel->calls.clear();
        const QString playing = QStringLiteral("playing");
        setPaused(true);
        QTRY_COMPARE(lastWith(*_mpvChannel, QStringLiteral("update"), playing).value(playing), QVariant(false));
        pip = lastWith(*_mpvChannel, QStringLiteral("update"), playing);
        QCOMPARE(pip.value(QStringLiteral("auto")), QVariant(false));
        QVERIFY(pip.contains(QStringLiteral("positionMs")));
        QTRY_COMPARE(lastWith(*_sessionChannel, QStringLiteral("update"), playing).value(playing), QVariant(false));
        QCOMPARE(lastWith(*_sessionChannel, QStringLiteral("update"), playing).value(QStringLiteral("rate")),
                 QVariant(0.0));

        _mpvChannel->calls.clear();
        _sessionChannel->calls.clear();
        setPaused(false);
        QTRY_COMPARE(lastWith(*_mpvChannel, QStringLiteral("update"), playing).value(playing), QVariant(true));
        QTRY_COMPARE(sent(*_sessionChannel, QStringLiteral("setArmed")),
                     (QList<QVariantMap>{QVariantMap{{QStringLiteral("armed"), true}}}));
        QCOMPARE(lastWith(*_sessionChannel, QStringLiteral("update"), playing).value(playing), QVariant(true));

        _sessionChannel->calls.clear();
        AppState::instance().settings().setAll(QCborMap{{QStringLiteral("bgAudio"), false}});
        QCOMPARE(sent(*_sessionChannel, QStringLiteral("setArmed")),
                 (QList<QVariantMap>{QVariantMap{{QStringLiteral("armed"), false}}}));
    }

    // A live channel's bridges hear of its plays and pauses only, and the
    // lock screen always: nothing of the position goes out.
    void liveKeepsBridgesInStep()
    {
        startChannel();
        if (QTest::currentTestFailed())
            return;
        attachBridges();
        if (QTest::currentTestFailed())
            return;
        const double at = positionOf(*_screen);
        QTRY_VERIFY_WITH_TIMEOUT(positionOf(*_screen) > at + 1, kOpenMs);
        QVERIFY(_mpvChannel->calls.isEmpty());
        QVERIFY(_sessionChannel->calls.isEmpty());

        setPaused(true);
        QTRY_VERIFY(!_mpvChannel->calls.isEmpty());
        QTRY_VERIFY(!_sessionChannel->calls.isEmpty());
        QCOMPARE(sent(*_mpvChannel, QStringLiteral("update")).value(0),
                 (QVariantMap{{QStringLiteral("live"), true},
                              {QStringLiteral("playing"), false},
                              {QStringLiteral("auto"), false},
                              {QStringLiteral("fill"), false}}));
        QCOMPARE(sent(*_sessionChannel, QStringLiteral("update")),
                 QList<QVariantMap>{(QVariantMap{{QStringLiteral("playing"), false},
                                                 {QStringLiteral("positionMs"), 0},
                                                 {QStringLiteral("rate"), 0.0}})});

        _mpvChannel->calls.clear();
        _sessionChannel->calls.clear();
        setPaused(false);
        QTRY_VERIFY(!_mpvChannel->calls.isEmpty());
        QTRY_COMPARE(_sessionChannel->calls.size(), 2);
        QCOMPARE(sent(*_mpvChannel, QStringLiteral("update")),
                 QList<QVariantMap>{(QVariantMap{{QStringLiteral("playing"), true}, {QStringLiteral("auto"), true}})});
        QCOMPARE(_sessionChannel->methods(), (QStringList{QStringLiteral("setArmed"), QStringLiteral("update")}));
        QCOMPARE(_sessionChannel->calls.at(1).argument.toMap().value(QStringLiteral("playing")), QVariant(true));
    }

private:
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
    std::shared_ptr<Recording> _mpvChannel;
    std::shared_ptr<Recording> _sessionChannel;
    std::shared_ptr<Recording> _pipChannel;
};

ZELVO_PLAYER_TEST_MAIN(PlayerBackgroundTest)

#include "tst_playerbackground.moc"
} // namespace tst_playerbackground
