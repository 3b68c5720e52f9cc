// The download pause a player screen holds, handed from a closed screen
// to the one that closed it.
#include "ui/player/playerscreenkit.h"

#include "features/downloads/downloadhold.h"
#include "player/slots/openplaybacks.h"
#include "ui/player/sidelist/playersidelist.h"

#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerhold {

using namespace zelvo;
using namespace zelvo::test;

class PlayerHoldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    // A streaming screen of a single-connection account closes the one
    // before it, which hands over its pause: nobody resumes the downloads
    // until the last screen goes.
    void closedScreenHandsItsPauseOver()
    {
        KitAccount account; // the fixture account reports 1 connection
        QVERIFY(account.start());
        QCOMPARE(account.open().kind, RefreshOutcomeKind::ok);
        QVERIFY(isSingleConnection(account.state().accountInfo()));
        const CatalogPtr catalog = account.state().catalog();
        QVERIFY(catalog && catalog->channels.size() >= 2);
        CountingDownloads &downloads = installCountingDownloads();
        downloads.active = true;
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        account.provider().setMedia(media);
        std::unique_ptr<QQuickWindow> window = videoWindow();

        std::unique_ptr<PlayerScreen> first = showScreen(*window, catalog->channels.at(0), {}, std::nullopt);
        QVERIFY(first->single());
        QVERIFY(first->heldDownloads());
        QCOMPARE(downloads.pauses, 1);
        QTRY_VERIFY_WITH_TIMEOUT(first->started(), 20000);
        connect(first.get(), &PlayerScreen::leaveRequested, this, [&first] { first.reset(); }, Qt::QueuedConnection);

        std::unique_ptr<PlayerScreen> second = showScreen(*window, catalog->channels.at(1), {}, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
        QTRY_VERIFY(second->heldDownloads());
        QCOMPARE(downloads.resumes, 0);
        second.reset();
        QCOMPARE(downloads.resumes, 1);
    }

    // A live screen replaced by a title picked in its side list hands its
    // pause to the new screen: nothing is paused again, the old screen
    // resumes nothing, and the new one starts once its page has come in.
    void replacingScreenTakesThePause()
    {
        KitAccount account;
        QVERIFY(account.start());
        QCOMPARE(account.open().kind, RefreshOutcomeKind::ok);
        const CatalogPtr catalog = account.state().catalog();
        QVERIFY(catalog && !catalog->channels.isEmpty() && !catalog->movies.isEmpty());
        CountingDownloads &downloads = installCountingDownloads();
        downloads.active = true;
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        account.provider().setMedia(media);
        std::unique_ptr<QQuickWindow> window = videoWindow();

        std::unique_ptr<PlayerScreen> live = showScreen(*window, catalog->channels.first(), {}, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(live->started(), 20000);
        QCOMPARE(downloads.pauses, 1);
        PlayerSideList *list = live->openSideList();
        list->setTab(int(PlayerSideList::SideTab::movies));
        QVERIFY(!list->rows().isEmpty());
        QSignalSpy replace(live.get(), &PlayerScreen::replaceRequested);
        list->tap(0);
        QTRY_COMPARE(replace.count(), 1);
        const PlayerReplacement next = *live->replacement();
        QVERIFY(next.vod && next.vod->item);
        QVERIFY(next.handoff.downloadsHeld);
        live.reset();
        QCOMPARE(downloads.resumes, 0);

        std::unique_ptr<PlayerScreen> title = showScreen(*window, next.channel, next.list, next.vod, next.handoff);
        QVERIFY(title->heldDownloads());
        QTRY_VERIFY_WITH_TIMEOUT(title->started(), 20000);
        QCOMPARE(downloads.pauses, 1);
        title.reset();
        QCOMPARE(downloads.resumes, 1);
    }
};

ZELVO_PLAYER_TEST_MAIN(PlayerHoldTest)

#include "tst_playerhold.moc"
} // namespace tst_playerhold
