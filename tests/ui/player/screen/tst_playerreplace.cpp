// A side-list pick of the other kind in the real root view under Xvfb with
// real libmpv and the loopback provider: a movie picked on a channel's
// screen gets a player page of its own in the channel page's place.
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
#include "ui/player/screen/playerscreen.h"
#include "ui/player/sidelist/playersidelist.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerreplace {

using namespace zelvo;

class PlayerReplaceTest : public test::PlayerPageTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { requireServices(); }

    void init() { beginPlayerCase(QStringLiteral("playerreplace")); }

    void cleanup() { endPlayerCase(true); }

    void movieOnAChannelScreen()
    {
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        AppState &state = AppState::instance();
        const Profile profile(QStringLiteral("rp"), QStringLiteral("Loop"), _provider->baseUrl(),
                              QStringLiteral("demo"), QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);
        const QString channel = state.catalog()->channels.at(0)->key;

        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"PlayerScreen\", {channel: \"%1\"})").arg(channel), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("playerScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QPointer<PlayerScreen> live = qobject_cast<PlayerScreen *>(item(QStringLiteral("playerScreenItem")));
        QVERIFY(live);
        QTRY_VERIFY_WITH_TIMEOUT(live->started() && live->playing(), 20000);
        const int depthBefore = depth();

        PlayerSideList *list = live->openSideList();
        QVERIFY(list);
        list->setTab(int(PlayerSideList::SideTab::movies));
        QTRY_VERIFY(!list->items().isEmpty());
        const auto *picked = std::get_if<ItemPtr>(&list->items().at(0));
        QVERIFY(picked && *picked);
        const QString movie = (*picked)->key;
        list->tap(0);

        // The channel's page is replaced: same depth, the channel's screen
        // gone, the new one playing the movie.
        QTRY_VERIFY_WITH_TIMEOUT(!live, 10000);
        QTRY_COMPARE(topPage(), QStringLiteral("playerScreen"));
        QCOMPARE(depth(), depthBefore);
        QPointer<PlayerScreen> title;
        QTRY_VERIFY((title = qobject_cast<PlayerScreen *>(item(QStringLiteral("playerScreenItem")))));
        QVERIFY(!title->live());
        QVERIFY(title->vod() && title->vod()->item);
        QCOMPARE(title->vod()->item->key, movie);
        QTRY_VERIFY_WITH_TIMEOUT(title->started() && title->playing(), 20000);
        QTRY_COMPARE(MpvPlayer::liveCount(), 1);
    }
};

ZELVO_TEST_MAIN(PlayerReplaceTest)

#include "tst_playerreplace.moc"
} // namespace tst_playerreplace
