// Quality variants of a live channel on real libmpv against the loopback
// provider: the sheet is asked for only with two variants or more, a
// failed switch shows "Switching to …" while it runs, then the error toast,
// keeps the channel on its variant and still remembers the picked quality.
#include "ui/player/playerscreenkit.h"

#include "data/userstore/userstore.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"

#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerquality {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Upper bound in milliseconds for a stream to start. The QTRY waits poll and return as soon as
// their condition holds, so a quick start costs no extra time.
constexpr int kOpenMs = 20000;

} // namespace

// One account, provider and window serve both tests; each test builds its own screen, which
// cleanup() takes down again.
class PlayerQualityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        // The provider gets its media before a screen exists, as each test waits for real
        // playback.
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _account->provider().setMedia(media);
        _window = videoWindow();
        QVERIFY(_window->isExposed());
    }
    void cleanupTestCase()
    {
        // The window goes before the account whose provider fed it; cleanup() has already dropped
        // the screen.
        _window.reset();
        _account.reset();
    }
    void cleanup()
    {
        // The screen ends first, while provider and playback slots still exist. Clearing the
        // faults matters because the provider is shared: a delay or 404 set by one test would
        // otherwise reach the next.
        _screen.reset();
        _account->provider().clearFaults();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    void oneVariantAsksNothing()
    {
        // Takes the first channel with exactly one variant; the test fails if the catalog holds
        // none.
        ChannelPtr single;
        for (const ChannelPtr &each : AppState::instance().catalog()->channels) {
            if (each->variants.size() == 1 && !single)
                single = each;
        }
        QVERIFY(single);
        _screen = showScreen(*_window, single, {single}, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QSignalSpy asked(_screen.get(), &PlayerScreen::qualitySheetRequested);
        _screen->pickQuality();
        QCOMPARE(asked.count(), 0);
    }

    void failedSwitchKeepsVariantAndPreference()
    {
        const ChannelPtr arena = channel(QStringLiteral("live:sports arena"));
        QVERIFY(arena);
        QVERIFY(arena->variants.size() >= 2);
        _screen = showScreen(*_window, arena, {arena}, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        const LiveVariant other = arena->variants.at(1);
        // Only the second variant's stream matches, whatever the path part before it and the
        // extension, so the playing first variant stays reachable.
        const QString pattern = QStringLiteral("/live/*/%1.*").arg(other.streamId);
        // The 1.5 s delay keeps the switch pending long enough to read its line; the 404 then
        // makes it fail.
        _account->provider().setDelay(pattern, 1500);
        _account->provider().setStatus(pattern, 404);

        QSignalSpy asked(_screen.get(), &PlayerScreen::qualitySheetRequested);
        QSignalSpy toast(_screen.get(), &PlayerScreen::errorToastRequested);
        _screen->pickQuality();
        QCOMPARE(asked.count(), 1);
        // One row per variant, in variant order: the row index given to qualityPicked() is the
        // variant index.
        QCOMPARE(_screen->qualityRows().size(), arena->variants.size());
        QVERIFY(_screen->qualityRows().at(0).toMap().value(QStringLiteral("marked")).toBool());
        // The playing variant closes the sheet without a switch.
        _screen->qualityPicked(0);
        QVERIFY(_screen->switchingLine().isEmpty());
        _screen->pickQuality();
        _screen->qualityPicked(1);
        QVERIFY(_screen->switchingLine().startsWith(QStringLiteral("Switching to ")));
        // Longer than kOpenMs, since the toast comes only once the switch has given up.
        QTRY_COMPARE_WITH_TIMEOUT(toast.count(), 1, 45000);
        QCOMPARE(toast.first().first().toString(), QStringLiteral("This quality can't be opened right now"));
        QVERIFY(_screen->switchingLine().isEmpty());
        QCOMPARE(_screen->variant(), 0);
        UserStore *store = AppState::instance().userStore();
        QVERIFY(store);
        // The preference is stored under the channel's key as the variant's label, not its index.
        QCOMPARE(store->preferredQuality(arena->key), std::optional<QString>(other.label));
        // The channel goes on with its variant.
        const QString base = QStringLiteral("/%1.").arg(arena->variants.at(0).streamId);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->player()->active() && _screen->player()->active()->url.contains(base),
                                 kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->playing(), kOpenMs);
    }

private:
    // Null both for an unknown key and for an item that isn't a channel, so callers verify the
    // result.
    static ChannelPtr channel(const QString &key)
    {
        return std::dynamic_pointer_cast<const Channel>(AppState::instance().catalog()->item(key));
    }

    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
};

ZELVO_PLAYER_TEST_MAIN(PlayerQualityTest)

#include "tst_playerquality.moc"
} // namespace tst_playerquality
