// The on-demand player screen on real libmpv with files ffmpeg makes:
// where the up-next card comes (chapters read from the file), how it
// freezes, goes and stays away, and the tap layer's mouse and touch rules.
#include "ui/player/playerscreenkit.h"

#include "player/mpv/mpvseek.h"
#include "player/slots/openplaybacks.h"
#include "ui/player/sidelist/playersidelist.h"
#include "ui/player/controls/playertaplayer.h"

#include <QElapsedTimer>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QStyleHints>

// Its own namespace: the files of a test folder compile together.
namespace tst_playervod {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;

// Seeks the screen's player and waits until libmpv settled.
void seekTo(PlayerScreen &screen, double seconds)
{
    auto done = start(mpvSeek(activePlayer(screen), seconds, SeekMode::exact));
    QTRY_VERIFY_WITH_TIMEOUT(done->done, 5000);
}

} // namespace

class PlayerVodTest : public QObject {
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
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
        _window->showNormal();
    }

    // The card comes 10 s before the end, or where a credits chapter in the
    // title's last part begins; titles of 20 s or less get none early.
    void earlyCardPlace_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("creditsAt");  // 0: a plain chapter only
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");   // -1: no early card
        QTest::newRow("20 s title") << 20 << 0 << 15 << -1;
        QTest::newRow("21 s title") << 21 << 0 << 8 << 11;
        QTest::newRow("credits at 1:50:00 of 2:00:00") << 7200 << 6600 << 6596 << 6600;
    }
    void earlyCardPlace()
    {
        QFETCH(int, length);
        QFETCH(int, creditsAt);
        QFETCH(int, from);
        QFETCH(int, expected);
        openTitle(length, creditsAt, from);
        if (QTest::currentTestFailed())
            return;
        if (expected < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen)->completed() || _screen->nextUpShown(), 15000);
            QVERIFY(!_screen->nextUpEarly() || !_screen->nextUpShown());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(_screen->nextUpShown(), 15000);
        QVERIFY(_screen->nextUpEarly());
        QVERIFY2(positionOf(*_screen) >= expected - 0.1 && positionOf(*_screen) < expected + 1.0,
                 qPrintable(QString::number(positionOf(*_screen))));
        QCOMPARE(_screen->nextUp()->item->key, _next->key);
        QCOMPARE(_screen->nextUpCard().value(QStringLiteral("title")).toString(), QStringLiteral("Next one"));
        QCOMPARE(_screen->nextUpCard().value(QStringLiteral("subtitle")).toString(), QString());
    }

    // Pause freezes the countdown; a seek back of more than 5 s withdraws
    // the card; Cancel keeps it away until the position went back.
    void earlyCardLife()
    {
        openTitle(21, 0, 9);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(_screen->nextUpShown(), 10000);
        MpvPlayer *player = activePlayer(*_screen);
        player->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY(!player->playing());
        const int left = _screen->nextUpLeft();
        QTest::qWait(2300);
        QCOMPARE(_screen->nextUpLeft(), left);
        QVERIFY(_screen->nextUpShown());
        player->setProperty(QStringLiteral("pause"), false);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->nextUpLeft() < left, 3000);

        seekTo(*_screen, 4);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->nextUpShown(), 3000);
        seekTo(*_screen, 10);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->nextUpShown(), 5000);

        _screen->cancelNextUp();
        QVERIFY(!_screen->nextUpShown());
        seekTo(*_screen, 12);
        QTest::qWait(1500);
        QVERIFY(!_screen->nextUpShown());
        seekTo(*_screen, 3);
        QTest::qWait(500);
        seekTo(*_screen, 10);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->nextUpShown(), 5000);
    }

    // A mouse click where the hidden bars are only shows the controls; on
    // the picture it also pauses. A double click toggles full screen and
    // never seeks; a finger's double tap right of the middle skips ahead.
    void tapLayer()
    {
        openTitle(120, 0, 40);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        MpvPlayer *player = activePlayer(*_screen);
        QTRY_VERIFY(player->playing());
        PlayerTapLayer layer(_screen.get());
        layer.setSize(_screen->size());
        layer.setScreen(_screen.get());
        const int wait = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 150;
        QVERIFY(!_screen->controls());

        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(160, 230));
        QTRY_VERIFY(_screen->controls());
        QTest::qWait(wait);
        QVERIFY(player->playing());

        const double before = positionOf(*_screen);
        QTest::mouseDClick(_window.get(), Qt::LeftButton, {}, QPoint(200, 120));
        QTRY_COMPARE(_window->visibility(), QWindow::FullScreen);
        QTest::qWait(wait);
        QVERIFY(player->playing());
        QVERIFY2(std::abs(positionOf(*_screen) - before) < 3, qPrintable(QString::number(positionOf(*_screen))));
        QTest::mouseDClick(_window.get(), Qt::LeftButton, {}, QPoint(200, 120));
        QTRY_VERIFY(_window->visibility() != QWindow::FullScreen);
        QTest::qWait(wait);

        std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
        const double from = positionOf(*_screen);
        const QPoint right(_window->width() / 2 + 20, 120);
        QTest::touchEvent(_window.get(), finger.get()).press(0, right);
        QTest::touchEvent(_window.get(), finger.get()).release(0, right);
        QTest::qWait(60);
        QTest::touchEvent(_window.get(), finger.get()).press(0, right);
        QTest::touchEvent(_window.get(), finger.get()).release(0, right);
        QTRY_VERIFY_WITH_TIMEOUT(positionOf(*_screen) > from + 25, 5000);
    }

    // Side-list picks: the same title does nothing; a channel on this
    // on-demand screen asks for a live screen in its place, handing over.
    void sideListPicks()
    {
        openTitle(60, 0, 5);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy replace(_screen.get(), &PlayerScreen::replaceRequested);
        // Back while the list is open only closes the list.
        QVERIFY(_screen->openSideList());
        QVERIFY(!_screen->backRequested());
        QVERIFY(!_screen->sideList());
        QVERIFY(_screen->backRequested());
        PlayerSideList *list = _screen->openSideList();
        QVERIFY(list);
        list->setTab(int(PlayerSideList::SideTab::live));
        QVERIFY(!list->rows().isEmpty());
        const QString key = list->rows().first().toMap().value(QStringLiteral("key")).toString();
        list->tap(0);
        QTRY_COMPARE(replace.count(), 1);
        QVERIFY(!_screen->sideList());
        QCOMPARE(_screen->replacement()->channel->key, key);
        QVERIFY(!_screen->replacement()->list.isEmpty());
        QVERIFY(!_screen->replacement()->vod);
        QVERIFY(!OpenPlaybacks::contains(_screen.get()));
    }

private:
    // Plays a grey title of length seconds from `from`, as a downloaded copy,
    // with a second movie queued behind it.
    void openTitle(int length, int creditsAt, int from)
    {
        QDir().mkpath(FakeMedia::defaultDir());
        QString error;
        const QString file = creditsAt > 0 ? chapterVideo(length, creditsAt, QStringLiteral("Credits"), &error)
                                           : chapterVideo(length, length / 2, QStringLiteral("Second half"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QString nextError;
        const QString nextFile = chapterVideo(30, 15, QStringLiteral("Second half"), &nextError);
        QVERIFY2(nextError.isEmpty(), qPrintable(nextError));
        auto movie = testMovie(9001, QStringLiteral("Current"));
        _next = testMovie(9002, QStringLiteral("Next one"));
        CountingDownloads &downloads = installCountingDownloads();
        downloads.copies.insert(movie->key, file);
        downloads.copies.insert(_next->key, nextFile);
        VodTarget target;
        target.item = movie;
        target.start = std::chrono::seconds(from);
        target.queue = PlayQueue<VodQueueItem>{{VodQueueItem{movie, {}}, VodQueueItem{_next, {}}}, 0};
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*_screen) && positionOf(*_screen) >= from - 1, kOpenMs);
    }

    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
    std::shared_ptr<Movie> _next;
};

ZELVO_PLAYER_TEST_MAIN(PlayerVodTest)

#include "tst_playervod.moc"
} // namespace tst_playervod
