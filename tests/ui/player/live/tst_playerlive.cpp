// Live stalls on real libmpv against the loopback provider: the rounds of
// reconnect attempts and their waits, recovery when the provider answers
// again in time, giving up otherwise, and no reconnect for an error while
// the picture keeps moving.
#include "ui/player/playerscreenkit.h"

#include "player/slots/openplaybacks.h"
#include "player/sleeptimer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QJsonObject>
#include <QTemporaryDir>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerlive {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;
const QString kLive = QStringLiteral("/live/*");

} // namespace

class PlayerLiveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        // Two connections: a failed attempt opens beside the frozen picture
        // and is known at once (a sequential one waits out its time limit).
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
        _account->provider().clearFaults();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    // The stream stops arriving: the watchdog starts a round of up to five
    // attempts, the n-th after n × 0.5 s. The provider refuses the first
    // attempts; it answers again from attempt `answersFrom` (0: never).
    void stallReconnects_data()
    {
        QTest::addColumn<int>("answersFrom");
        QTest::newRow("provider resumes in time") << 3;
        QTest::newRow("provider stays away") << 0;
    }
    void stallReconnects()
    {
        QFETCH(int, answersFrom);
        FakeProvider &provider = _account->provider();
        // A stream that stops arriving buffers: 10 s without progress, found
        // on the first 2 s tick after them.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                             "^\\[ZELVO\\]\\[reconnect\\] watchdog: stalled (9|1[0-4])s$")));
        const int failures = answersFrom ? answersFrom - 1 : PlayerScreen::kReconnectAttempts;
        for (int n = 1; n <= failures; ++n)
            QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[ZELVO][reconnect] attempt %1/5 → failed").arg(n)));
        if (answersFrom)
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("[ZELVO][reconnect] attempt %1/5 → ok").arg(answersFrom)));
        // About 4 s of the stream arrive, then nothing more.
        provider.setStallAfter(kLive, 200000);
        startChannel();
        QList<qint64> at;
        QElapsedTimer clock;
        const auto faults = connect(_screen.get(), &PlayerScreen::reconnectAttempted, this, [&](int attempt) {
            at.append(clock.elapsed());
            if (attempt == 1)
                provider.setStatus(kLive, 503);
            if (attempt == answersFrom)
                provider.clearFaults();
        });
        // The round's clock starts when the screen reports it started.
        connect(_screen.get(), &PlayerScreen::changed, this, [&] {
            if (_screen->reconnecting() && !clock.isValid())
                clock.start();
        });
        QTRY_VERIFY_WITH_TIMEOUT(_screen->reconnecting(), 30000);
        const int expected = answersFrom ? answersFrom : PlayerScreen::kReconnectAttempts;
        if (answersFrom) {
            QTRY_VERIFY_WITH_TIMEOUT(!_screen->reconnecting(), 30000);
            QVERIFY(!_screen->gaveUp());
            QCOMPARE(_screen->reconnectAttempts(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(_screen->gaveUp(), 40000);
            QVERIFY(!_screen->reconnecting());
        }
        QCOMPARE(at.size(), expected);
        // Each wait is n × 0.5 s after the previous attempt ended.
        qint64 previous = 0;
        for (int n = 1; n <= at.size(); ++n) {
            const qint64 gap = at.at(n - 1) - previous;
            QVERIFY2(gap >= 0.9 * n * PlayerScreen::kReconnectStepMs, qPrintable(QString::number(gap)));
            QVERIFY2(gap <= n * PlayerScreen::kReconnectStepMs + 4000, qPrintable(QString::number(gap)));
            previous = at.at(n - 1);
        }
        if (answersFrom)
            return;

        // Given up, nothing reconnects by itself; Try again starts a round
        // anew at attempt 1.
        disconnect(faults);
        QList<int> again;
        connect(_screen.get(), &PlayerScreen::reconnectAttempted, this, [&](int attempt) { again.append(attempt); });
        QTest::qWait(2500);
        QVERIFY(again.isEmpty());
        provider.clearFaults();
        QTest::ignoreMessage(QtDebugMsg, "[ZELVO][reconnect] attempt 1/5 → ok");
        _screen->retry();
        QVERIFY(_screen->reconnecting());
        QVERIFY(!_screen->gaveUp());
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->reconnecting(), 30000);
        QVERIFY(!_screen->gaveUp());
        QCOMPARE(again, QList<int>{1});
    }

    // An error line while the picture keeps advancing and plays is no stall.
    void errorWhileAdvancingDoesNotReconnect()
    {
        startChannel();
        int attempts = 0;
        connect(_screen.get(), &PlayerScreen::reconnectAttempted, this, [&](int) { ++attempts; });
        MpvPlayer *player = activePlayer(*_screen);
        QVERIFY(player->playing());
        emit player->errorMessage(QStringLiteral("ffmpeg: stream hiccup"));
        QTest::qWait(3500);
        QVERIFY(!_screen->reconnecting());
        QCOMPARE(attempts, 0);
    }

    // The sleep timer stops a live stream (a title only pauses), shows the
    // controls and says so.
    void sleepTimerStopsTheStream()
    {
        startChannel();
        QSignalSpy toasts(_screen.get(), &PlayerScreen::toastRequested);
        SleepTimer::instance().start(std::chrono::minutes(30));
        SleepTimer::instance().fire();
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("Sleep timer stopped playback."));
        QVERIFY(_screen->controls());
        QTRY_COMPARE(_account->provider().activeCount(kLive), 0);
        QVERIFY(_screen->stopped());
        // A stopped stream is not a stall.
        QTest::qWait(2500);
        QVERIFY(!_screen->reconnecting());

        // The play action opens the same channel and variant again.
        const QString key = _screen->channel()->key;
        const int variant = _screen->variant();
        _account->provider().clearRequests();
        _screen->togglePlay();
        QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(kLive), 1, kOpenMs);
        QVERIFY(!_screen->stopped());
        const qint64 streamId = _screen->channel()->variants.at(variant).streamId;
        QStringList streams;
        for (const HttpRequest &request : _account->provider().requests())
            if (request.path.startsWith(QStringLiteral("/live/")))
                streams << request.path;
        QCOMPARE(streams.size(), 1);
        QVERIFY2(streams.first().endsWith(QStringLiteral("/%1.ts").arg(streamId)), qPrintable(streams.first()));
        const double from = positionOf(*_screen);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing() && positionOf(*_screen) > from + 0.5, kOpenMs);
        QVERIFY(!_screen->resuming());
        QCOMPARE(_screen->channel()->key, key);
        QCOMPARE(_screen->variant(), variant);
    }

    // Another account opened while the screen is open makes it leave.
    void accountChangeLeaves()
    {
        startChannel();
        QSignalSpy leaving(_screen.get(), &PlayerScreen::leaveRequested);
        QCOMPARE(_account->open(QStringLiteral("b")).kind, RefreshOutcomeKind::ok);
        QTRY_COMPARE(leaving.count(), 1);
        QVERIFY(_screen->leaving());
        QVERIFY(!OpenPlaybacks::contains(_screen.get()) || _screen->leaving());
    }

private:
    void startChannel()
    {
        const CatalogPtr catalog = _account->state().catalog();
        QVERIFY(catalog && !catalog->channels.isEmpty());
        installCountingDownloads();
        _screen = showScreen(*_window, catalog->channels.first(), catalog->channels, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QVERIFY(!_screen->single());
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing() && positionOf(*_screen) > 0.5, kOpenMs);
    }

    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
};

ZELVO_PLAYER_TEST_MAIN(PlayerLiveTest)

#include "tst_playerlive.moc"
} // namespace tst_playerlive
