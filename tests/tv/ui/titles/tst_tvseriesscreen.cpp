// The television series page in the real television root under Xvfb,
// driven by keys: the main button, the chips and the episode list, the
// focus after the player, the lower area's one-line states and the
// question before a download is deleted.
#include "tvserieslab.h"
#include "tv/ui/kit/tvkeysupport.h"

#include "analytics/analyticsconsent.h"
#include "app/entry.h"
#include "support/testmain.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/shell/tvnav.h"
#include "tv/ui/titles/tvseriespage.h"
#include "ui/viewtestkit.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

namespace tst_tvseriesscreen {

using namespace zelvo;
using namespace Qt::StringLiterals;

class TvSeriesScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SeriesLab> _lab;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;

    QQuickItem *item(const QString &name) const { return test::findItem(_window->contentItem(), name); }
    QString focusName() const
    {
        QQuickItem *focused = _window->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }
    void press(Qt::Key key)
    {
        QTest::keyPress(_window, key);
        QTest::keyRelease(_window, key);
    }
    int depth() const { return TvNav::instance().rootNavigator()->property("depth").toInt(); }
    TvSeriesPage *state() const
    {
        QQuickItem *screen = item(u"tvSeriesScreen"_s);
        return screen ? screen->findChild<TvSeriesPage *>() : nullptr;
    }

    // The root view with series 501's page pushed over the home.
    bool openPage()
    {
        _engine = std::make_unique<QQmlApplicationEngine>();
        _window = loadRootView(*_engine, EntryKind::Television);
        if (!_window)
            return false;
        _window->requestActivate();
        if (!QTest::qWaitForWindowActive(_window) || !QTest::qWaitFor([this] { return item(u"tvHomeStandIn"_s); }))
            return false;
        TvNav::instance().push(item(u"tvHomeStandIn"_s), u"TvSeriesScreen"_s, {{u"series"_s, u"series:501"_s}});
        return QTest::qWaitFor([this] { return state() && !state()->loading(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay() + test::missingSessionBus();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
    void init()
    {
        // A warning of the page's views is a fault.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        AnalyticsConsentGateState::setAskForTest(UsageAnalyticsAsk::none);
        _lab = std::make_unique<test::SeriesLab>();
    }
    void cleanup()
    {
        _engine.reset();
        _window = nullptr;
        TvNav::instance().resetForTest();
        TvMessenger::instance().resetForTest();
        QTest::qWait(20);
        _lab.reset();
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
    }

    // As a person with a remote: Play on the main button, a season chosen
    // on its chip, an episode played from the list; when the player closes
    // on the next season the focus moves to that season's chip. Back
    // closes the page.
    void drivenByKeys()
    {
        QVERIFY(_lab->start(test::threeSeasons()));
        test::PlayerStandIn player;
        QVERIFY(openPage());
        QTRY_COMPARE(focusName(), u"primary"_s);
        QCOMPARE(item(u"primary"_s)->property("text").toString(), u"Play first episode"_s);
        QVERIFY(!item(u"start"_s)->isVisible());
        QCOMPARE(item(u"tvDetailMeta"_s)->property("text").toString(), u"2020 • Drama • ★ 8.1/10"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(player.asked.size(), 1);
        QCOMPARE(player.asked.at(0).episode->id, u"7101"_s);
        player.close();
        QTRY_VERIFY(!player.open);
        // Down reaches the chip row, the chip or "Watched status" below.
        press(Qt::Key_Down);
        QTRY_VERIFY(focusName().startsWith(u"tvSeasonChip."_s) || focusName() == u"tvSeriesWatched"_s);
        for (int i = 0; i < 4 && focusName() != u"tvSeasonChip.1"_s; ++i)
            press(Qt::Key_Left);
        QCOMPARE(focusName(), u"tvSeasonChip.1"_s);
        press(Qt::Key_Right);
        QCOMPARE(focusName(), u"tvSeasonChip.2"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(state()->season(), 2);
        QTRY_VERIFY(item(u"season-2"_s) && item(u"season-2"_s)->isVisible());
        QCOMPARE(focusName(), u"tvSeasonChip.2"_s);
        press(Qt::Key_Down);
        QTRY_COMPARE(focusName(), u"tvEpisode.7201"_s);
        press(Qt::Key_Down);
        QTRY_COMPARE(focusName(), u"tvEpisode.7202"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(player.asked.size(), 2);
        QCOMPARE(player.asked.at(1).episode->id, u"7202"_s);
        _lab->store()->setSeriesPointer(501, u"7301"_s, 3, 1);
        player.close();
        QTRY_COMPARE(state()->season(), 3);
        QTRY_COMPARE(focusName(), u"tvSeasonChip.3"_s);
        QVERIFY(item(u"tvEpisode.7301"_s));
        QVERIFY(item(u"tvEpisode.7301"_s)->findChild<QQuickItem *>(u"tvEpisodeCurrent"_s)->isVisible());

        // A held OK on the episode opens its options; the release chooses
        // nothing, a fresh OK the focused "Mark as watched".
        press(Qt::Key_Down);
        QTRY_COMPARE(focusName(), u"tvEpisode.7301"_s);
        test::tvKeyDown(_window, Qt::Key_Return);
        for (int i = 0; i < 6; ++i)
            test::tvKeyRepeat(_window, Qt::Key_Return);
        test::tvKeyUp(_window, Qt::Key_Return);
        QTRY_COMPARE(focusName(), u"tvOption.epOn"_s);
        QVERIFY(item(u"tvOption.dl"_s));
        QVERIFY(item(u"tvOption.seasonOn"_s));
        press(Qt::Key_Return);
        QTRY_VERIFY(_lab->store()->isWatched(u"ep:7301"_s));
        QCOMPARE(TvMessenger::instance().text(), u"Marked as watched"_s);
        QTRY_VERIFY(item(u"tvEpisode.7301"_s)->findChild<QQuickItem *>(u"tvEpisodeWatched"_s)->isVisible());
        QTRY_COMPARE(focusName(), u"tvEpisode.7301"_s);

        QCOMPARE(depth(), 2);
        press(Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
    }

    // A failed load shows its line with "Try again" focused, which loads
    // again; without an account the page asks for one and offers no retry.
    void lowerAreaStates()
    {
        QVERIFY(_lab->start(test::threeSeasons()));
        _lab->provider().setStatus(u"/player_api.php?*action=get_series_info*"_s, 500);
        QVERIFY(openPage());
        QTRY_COMPARE(focusName(), u"tvSeriesRetry"_s);
        QCOMPARE(item(u"tvSeriesState"_s)->property("text").toString(), u"Couldn't load episodes"_s);
        QVERIFY(!item(u"tvSeasonChips"_s)->isVisible());
        _lab->provider().clearFaults();
        press(Qt::Key_Return);
        QTRY_COMPARE(focusName(), u"primary"_s);
        QVERIFY(item(u"tvSeasonChips"_s)->isVisible());
        QVERIFY(!item(u"tvSeriesState"_s)->isVisible());
        cleanup();
        init();

        QVERIFY(_lab->start(test::threeSeasons(), {}, false));
        QVERIFY(openPage());
        QTRY_COMPARE(item(u"tvSeriesState"_s)->property("text").toString(), u"Add an IPTV account first."_s);
        QVERIFY(item(u"tvSeriesState"_s)->isVisible());
        QVERIFY(!item(u"tvSeriesRetry"_s)->isVisible());
        QVERIFY(!item(u"primary"_s)->isVisible());
    }

    // A choice made after another account opened under the dialog marks
    // nothing, in neither account.
    void aChoiceAfterTheAccountChangedDoesNothing()
    {
        QVERIFY(_lab->start(test::threeSeasons()));
        QVERIFY(openPage());
        QTRY_COMPARE(focusName(), u"primary"_s);
        state()->seriesOptions(item(u"tvSeriesWatched"_s));
        QTRY_COMPARE(focusName(), u"tvOption.seasonOn"_s);
        // The dialog's buttons take their places after it shows.
        QTest::qWait(200);
        press(Qt::Key_Down);
        QTRY_COMPARE(focusName(), u"tvOption.allOn"_s);
        const QPointer<UserStore> first = _lab->store();
        QCOMPARE(_lab->account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QVERIFY(first != _lab->store());
        press(Qt::Key_Return);
        QTRY_COMPARE(TvDialogs::instance().openCount(), 0);
        QTest::qWait(100);
        QCOMPARE(_lab->store()->watchedEpisodeCount(u"series:501"_s), 0);
        QVERIFY(!_lab->store()->isWatched(u"ep:7101"_s));
        QVERIFY(!first || first->watchedEpisodeCount(u"series:501"_s) == 0);
        QCOMPARE(TvMessenger::instance().text(), QString());
    }

    // "Delete download" asks first: Cancel keeps the download, Delete
    // removes it and its mark's slot goes.
    void deleteAsksFirst()
    {
        QVERIFY(_lab->start(test::threeSeasons(), {test::episodeDownload(u"7102"_s, OfflineStatus::done, 1)}));
        QVERIFY(openPage());
        QTRY_COMPARE(focusName(), u"primary"_s);
        // The slots of the episodes with a download are live.
        QVERIFY(item(u"tvEpDownload-7102"_s)->property("active").toBool());
        QVERIFY(!item(u"tvEpDownload-7101"_s)->property("active").toBool());
        std::optional<Episode> episode;
        for (const Episode &e : state()->episodes()) {
            if (e.id == u"7102"_s)
                episode = e;
        }
        const auto ask = [&] {
            return state()->downloadPick(item(u"primary"_s), u"dlDelete"_s, episode, std::nullopt);
        };
        QCoro::Task<void> first = ask();
        QTRY_COMPARE(focusName(), u"tvConfirmNo"_s);
        QCOMPARE(item(u"tvConfirmTitle"_s)->property("text").toString(), u"Delete download?"_s);
        press(Qt::Key_Return);
        QVERIFY(test::succeeds(std::move(first)));
        QVERIFY(_lab->adapter->itemFor(u"a"_s, u"ep:7102"_s));

        QCoro::Task<void> second = ask();
        QTRY_COMPARE(focusName(), u"tvConfirmNo"_s);
        press(Qt::Key_Right);
        QCOMPARE(focusName(), u"tvConfirmYes"_s);
        press(Qt::Key_Return);
        QVERIFY(test::succeeds(std::move(second)));
        QTRY_VERIFY(!_lab->adapter->itemFor(u"a"_s, u"ep:7102"_s));
        QTRY_VERIFY(!item(u"tvEpDownload-7102"_s)->property("active").toBool());
    }
};

ZELVO_TEST_FUNCTION(tst_tvseriesscreen)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvSeriesScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvseriesscreen.moc"
} // namespace tst_tvseriesscreen
