// Zapping on a live screen with real libmpv against the loopback provider:
// the order wraps, a channel enters the recent list once its picture shows
// (and a channel that never opens does not), a failed switch keeps the old
// channel, and a guarded channel asks the PIN, a refusal zapping on.
#include "ui/player/playerscreenkit.h"

#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "player/slots/dualplayer.h"
#include "player/slots/openplaybacks.h"
#include "support/stderrcapture.h"
#include "ui/player/sheets/guidesheetmodel.h"

#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerzap {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;

} // namespace

class PlayerZapTest : public QObject {
    Q_OBJECT

    ChannelPtr channel(const QString &key) const
    {
        return std::dynamic_pointer_cast<const Channel>(_account->state().catalog()->item(key));
    }

    QStringList recentKeys() const
    {
        QStringList keys;
        for (const RecentEntry &entry : _account->state().userStore()->recent())
            keys.append(entry.key);
        return keys;
    }

    // The screen on the first of keys, zapping through all of them.
    void start(const QStringList &keys)
    {
        QList<ChannelPtr> list;
        for (const QString &key : keys) {
            list.append(channel(key));
            QVERIFY2(list.last(), qPrintable(key));
        }
        installCountingDownloads();
        _screen = showScreen(*_window, list.first(), list, std::nullopt);
    }

    void playing()
    {
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing() && positionOf(*_screen) > 0.3, kOpenMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        // Two connections, so that a switch opens beside the old picture.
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
        // The guide of the channel's base variant (its lowest quality).
        QVERIFY(QFile::copy(data + QStringLiteral("/short_epg/101.json"), data + QStringLiteral("/short_epg/103.json")));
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
    void init()
    {
        _account->state().userStore()->clearRecent();
        DualPlayer::setSequentialOnly(false);
    }
    void cleanup()
    {
        _screen.reset();
        _account->provider().clearFaults();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
        DualPlayer::setSequentialOnly(false);
    }

    // The first channel is recorded when its picture shows; zapping back
    // from the first channel wraps to the last and records that one.
    void zapWrapsAndRecordsShownChannels()
    {
        start({QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1"),
               QStringLiteral("live:uk: bbc one")});
        QVERIFY(!recentKeys().contains(QStringLiteral("live:sports arena")));
        playing();
        QTRY_COMPARE(recentKeys().value(0), QStringLiteral("live:sports arena"));

        _screen->zap(-1);
        QTRY_COMPARE(_screen->pendingChannel() ? _screen->pendingChannel()->key : QString(),
                     QStringLiteral("live:uk: bbc one"));
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:sports arena"));
        QCOMPARE(_screen->statusLine(),
                 QStringLiteral("Opening %1\u2026").arg(channel(QStringLiteral("live:uk: bbc one"))->name));
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->pendingChannel(), kOpenMs);
        QCOMPARE(_screen->statusLine(), QString());
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:uk: bbc one"));
        QCOMPARE(recentKeys().value(0), QStringLiteral("live:uk: bbc one"));
        QVERIFY(activePlayer(*_screen)->playing());
    }

    // A first channel that never opens is not recorded.
    void unopenedFirstChannelIsNotRecorded()
    {
        _account->provider().setStatus(QStringLiteral("/live/*"), 503);
        start({QStringLiteral("live:sports arena")});
        QTest::qWait(3000);
        QVERIFY(!_screen->started());
        QVERIFY(recentKeys().isEmpty());
    }

    // The provider refuses the new channel: the sentence, the old channel
    // on screen and playing, nothing recorded.
    void failedSwitchKeepsTheOldChannel()
    {
        start({QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1")});
        playing();
        QTRY_COMPARE(recentKeys(), QStringList{QStringLiteral("live:sports arena")});
        _account->provider().setStatus(QStringLiteral("/live/*/401.ts"), 503);
        QSignalSpy toast(_screen.get(), &PlayerScreen::errorToastRequested);
        _screen->zap(1);
        QTRY_COMPARE_WITH_TIMEOUT(toast.count(), 1, 40000);
        QCOMPARE(toast.first().first().toString(),
                 QStringLiteral("TR: TRT 1 couldn't be opened. You're still on the current channel.")
                     .replace(QStringLiteral("TR: TRT 1"), channel(QStringLiteral("live:tr: trt 1"))->name));
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:sports arena"));
        QVERIFY(!_screen->pendingChannel());
        QCOMPARE(_screen->variant(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && activePlayer(*_screen)->playing(), kOpenMs);
        QCOMPARE(recentKeys(), QStringList{QStringLiteral("live:sports arena")});
    }

    // The provider refuses a second connection: the switch beside the old
    // picture fails, the sequential one succeeds, and later switches are
    // sequential from the start.
    void refusedSecondConnectionSwitchesSequentially()
    {
        start({QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1"),
               QStringLiteral("live:uk: bbc one")});
        playing();
        _account->provider().setRefuseConcurrent(QStringLiteral("/live/*"), 2);
        QSignalSpy toast(_screen.get(), &PlayerScreen::errorToastRequested);
        _screen->zap(1);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->pendingChannel(), 40000);
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:tr: trt 1"));
        QVERIFY(DualPlayer::sequentialOnly());
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && activePlayer(*_screen)->playing(), kOpenMs);
        _screen->zap(1);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->pendingChannel(), 40000);
        QCOMPARE(_screen->channel()->key, QStringLiteral("live:uk: bbc one"));
        QCOMPARE(toast.count(), 0);
        QCOMPARE(recentKeys().value(0), QStringLiteral("live:uk: bbc one"));
    }

    // Zapping between HLS channels: once the first channel's player is gone
    // the second one goes on fetching segments, whose links carry the
    // account's password, and nothing written to standard error holds it.
    void zapOverHlsKeepsThePasswordOffStandardError()
    {
        const QStringList keys = {QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1")};
        QList<qint64> hls;
        for (const QString &key : keys)
            hls.append(channel(key)->variants.first().streamId);
        auto plain = qScopeGuard([this, hls] {
            for (qint64 id : hls)
                _account->provider().setLiveHls(id, false);
        });
        for (qint64 id : hls)
            _account->provider().setLiveHls(id, true);
        const auto segments = [this, hls] {
            int count = 0;
            for (const HttpRequest &request : _account->provider().requests())
                count += request.rawPath.endsWith(".ts") && request.rawPath.contains("/" + QByteArray::number(hls.last()) + "/");
            return count;
        };

        StderrCapture caught;
        QVERIFY(caught.active());
        std::fprintf(stderr, "standard error is caught\n");
        start(keys);
        playing();
        _screen->zap(1);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->pendingChannel(), kOpenMs);
        QCOMPARE(_screen->channel()->key, keys.last());
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 1, 10000);
        const int fetched = segments();
        QTRY_VERIFY_WITH_TIMEOUT(segments() >= fetched + 3, 20000);
        QVERIFY(activePlayer(*_screen)->playing());
        _screen.reset();
        const QByteArray text = caught.stop();
        QVERIFY(text.contains("standard error is caught"));
        ZELVO_VERIFY_NO_SECRETS(text, QStringList{_account->provider().password()});
    }

    // A guarded channel next in the order asks the PIN; refused, the zap
    // goes on to the channel after it; given, it opens.
    void guardedChannelAsksThePin_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("lands");
        QTest::newRow("refused") << false << "live:tr: trt 1";
        QTest::newRow("given") << true << "live:night lounge";
    }
    void guardedChannelAsksThePin()
    {
        QFETCH(bool, given);
        QFETCH(QString, lands);
        AdultLock &lock = AdultLock::instance();
        QCoro::waitFor(lock.setShowAdult(true));
        QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
        QVERIFY(lock.guards(*channel(QStringLiteral("live:night lounge"))));
        start({QStringLiteral("live:sports arena"), QStringLiteral("live:night lounge"),
               QStringLiteral("live:tr: trt 1")});
        playing();
        QSignalSpy asked(_screen.get(), &PlayerScreen::pinRequested);
        _screen->zap(1);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("live:night lounge"));
        QVERIFY(!_screen->pendingChannel());
        _screen->pinAnswered(given);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->pendingChannel() && _screen->channel()->key == lands, kOpenMs);
        QCOMPARE(asked.count(), 1);
    }

    // The shown channel's guide titles, decoded; a zap clears them for
    // the new channel's.
    void guideTitlesOfTheShownChannel()
    {
        start({QStringLiteral("live:uk: bbc one"), QStringLiteral("live:sports arena")});
        playing();
        QTRY_COMPARE(_screen->guideLine(), QStringLiteral("Now: Evening News  \u2022  Next: Harbour Lights"));
        _screen->zap(1);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->channel()->key == QStringLiteral("live:sports arena"), kOpenMs);
        QTRY_VERIFY(_screen->guideLine() != QStringLiteral("Now: Evening News  \u2022  Next: Harbour Lights"));
    }

    // A merged channel whose playing variant (SD) has no guide data: the
    // line and the guide sheet show the programmes of its HD variant.
    void guideOfAMergedChannel()
    {
        const QString sd = _data.filePath(QStringLiteral("short_epg/103.json"));
        QVERIFY(QFile::rename(sd, sd + QStringLiteral(".off")));
        auto restore = qScopeGuard([sd] { QFile::rename(sd + QStringLiteral(".off"), sd); });
        const ChannelPtr bbc = channel(QStringLiteral("live:uk: bbc one"));
        QVERIFY(bbc->variants.size() == 3 && bbc->variants.first().streamId == 103);
        start({bbc->key});
        playing();
        QTRY_COMPARE(_screen->guideLine(), QStringLiteral("Now: Evening News  \u2022  Next: Harbour Lights"));
        _screen->openGuide();
        QTRY_VERIFY(_screen->guide()->loaded());
        QStringList titles;
        for (const EpgProgram &programme : _screen->guide()->programmes())
            titles.append(programme.title);
        QCOMPARE(titles.mid(0, 2), (QStringList{QStringLiteral("Evening News"), QStringLiteral("Harbour Lights")}));
    }

    void guideTitle_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("base64 of utf-8") << "w5bEn2xlIEhhYmVybGVyaQ==" << QStringLiteral("\u00d6\u011fle Haberleri");
        QTest::newRow("not base64") << "Late Show!" << "Late Show!";
        QTest::newRow("base64, not utf-8") << "/w==" << "/w==";
        QTest::newRow("empty") << "" << "";
    }
    void guideTitle()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(PlayerScreen::guideTitle(raw), shown);
    }

private:
    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
};

ZELVO_PLAYER_TEST_MAIN(PlayerZapTest)

#include "tst_playerzap.moc"
} // namespace tst_playerzap
