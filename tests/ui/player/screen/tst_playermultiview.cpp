// The player's multiview button in the real root view under Xvfb with real
// libmpv and the loopback provider: multiview takes the player page's place,
// and its first tile plays what the player played, from the same address
// (and, for a title, from the position reached).
#include "ui/player/playerpagetest.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "player/slots/playerslot.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/multiview/multiviewscreen.h"
#include "ui/player/screen/playerscreen.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_playermultiview {

using namespace zelvo;

class PlayerMultiviewTest : public test::PlayerPageTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { requireServices(); }

    void init() { beginPlayerCase(QStringLiteral("playermultiview")); }

    void cleanup() { endPlayerCase(true); }

    void buttonHandsOverToMultiview_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("live");
        QTest::newRow("channel") << QStringLiteral("{channel: \"%1\"}") << true;
        QTest::newRow("movie") << QStringLiteral("{item: \"%1\", startMs: 0}") << false;
    }

    void buttonHandsOverToMultiview()
    {
        QFETCH(QString, arguments);
        QFETCH(bool, live);
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        AppState &state = AppState::instance();
        state.settings().setMultiviewSetupDone();
        const Profile profile(QStringLiteral("mv"), QStringLiteral("Loop"), _provider->baseUrl(),
                              QStringLiteral("demo"), QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);
        const QString key = live ? state.catalog()->channels.at(0)->key : state.catalog()->movies.at(0)->key;

        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"PlayerScreen\", %1)").arg(arguments.arg(key)), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("playerScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QPointer<PlayerScreen> player = qobject_cast<PlayerScreen *>(item(QStringLiteral("playerScreenItem")));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->started() && player->playing(), 20000);
        // A title hands over the position it reached.
        if (!live)
            QTRY_VERIFY_WITH_TIMEOUT(player->seekPosition() >= 1500, 20000);
        QVERIFY(player->player() && player->player()->active());
        const QString url = player->player()->active()->url;
        const int depthBefore = depth();

        // Any movement brings the controls up.
        QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() / 2));
        QTest::mouseMove(_window, QPoint(_window->width() / 2 + 4, _window->height() / 2));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = item(QStringLiteral("playerMultiview"))) && button->isVisible()
                    && item(QStringLiteral("playerControls"))->opacity() == 1);
        const double reached = player->seekPosition();
        QVERIFY(test::waitFrameSwapped(_window));
        QTest::mouseClick(_window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());

        // Multiview replaces the player: no deeper stack, the player gone.
        QTRY_COMPARE(topPage(), QStringLiteral("multiviewScreen"));
        QCOMPARE(depth(), depthBefore);
        QTRY_VERIFY_WITH_TIMEOUT(!player, 10000);
        auto *screen = qobject_cast<MultiviewScreen *>(item(QStringLiteral("mvScreenItem")));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
        QCOMPARE(screen->tile(0).url, std::optional<QString>(url));
        if (live) {
            QVERIFY(!screen->tile(0).savedMs.has_value());
        } else {
            QVERIFY(screen->tile(0).savedMs.has_value());
            QVERIFY2(*screen->tile(0).savedMs >= reached - 1,
                     qPrintable(QStringLiteral("%1 < %2").arg(*screen->tile(0).savedMs).arg(reached)));
            QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media()->position().value_or(0) * 1000 >= reached - 500, 20000);
        }
        QTRY_COMPARE(MpvPlayer::liveCount(), 1);
    }
};

ZELVO_TEST_MAIN(PlayerMultiviewTest)

#include "tst_playermultiview.moc"
} // namespace tst_playermultiview
