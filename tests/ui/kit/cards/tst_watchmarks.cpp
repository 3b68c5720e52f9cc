// Watched marks on a real account of the loopback provider: the mark and
// its label for series counts, finished and re-watched movies and adult
// items (the adult rule as start-up installs it), the filter labels, and
// marking whole items, a series only once its episodes have loaded.
#include "ui/kit/kitaccount.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "support/settle.h"
#include "support/testmain.h"
#include "ui/kit/cards/watchmarkrules.h"

#include <QFile>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_watchmarks {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Checks how stored progress, known episode lists and the adult rule turn into a watched mark, and
// how marking an item changes the store. Each test opens a fresh account, writes to its UserStore
// directly or through setItemWatched(), and reads the result back as a WatchMark, a label or a
// progress record. Marking a series is asynchronous because its episodes are first asked of the
// provider, so the last tests make that request fail, come back empty or outlast a change of
// account.
L10nPtr english() { return lookupAppLocalizations(QLocale(QLocale::English)); }
L10nPtr turkish() { return lookupAppLocalizations(QLocale(QLocale::Turkish)); }

// Builds ids "e1" to "e" plus count, all in season 1. Two calls give matching ids, so episodes(3)
// is a subset of the list remembered from episodes(10).
QList<Episode> episodes(int count, int durationSecs = 0)
{
    QList<Episode> list;
    for (int i = 1; i <= count; ++i) {
        Episode episode;
        episode.id = u"e"_s + QString::number(i);
        episode.season = 1;
        episode.number = i;
        episode.durationSecs = durationSecs;
        list.append(episode);
    }
    return list;
}

QStringList idsOf(const QList<Episode> &list)
{
    QStringList ids;
    for (const Episode &episode : list)
        ids.append(episode.id);
    return ids;
}

} // namespace

class WatchMarksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;

    UserStore &store() { return *_account->state().userStore(); }
    // Null for an unknown key. The helpers below dereference the result, so they need keys that
    // init() or the test has checked.
    ItemPtr item(const QString &key) { return _account->state().catalog()->item(key); }
    WatchMark markOf(const QString &key) { return WatchMark::of(_account->state().userStore(), *item(key)); }
    // A key that is no series throws std::bad_cast. The reference does not keep the item alive; it
    // relies on the catalogue still holding it.
    const Series &series(const QString &key) { return dynamic_cast<const Series &>(*item(key)); }
    // Runs the coroutine to its end and gives its answer. A run that yields no value counts as
    // false.
    bool setWatched(const QString &key, bool watched)
    {
        return test::run(setItemWatched(item(key), watched)).value.value_or(false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        // The tests use these two items without further checks, so a change in the provider's data
        // shows up here first.
        QVERIFY(item(u"series:502"_s) && item(u"movie:1001"_s));
    }

    void cleanup() { _account.reset(); }

    // The "setup" text is a command that marks() interprets, so a new row needs a matching branch
    // there. An empty label goes with an empty mark.
    void marks_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("key");
        QTest::addColumn<WatchMark>("mark");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // The two marks differ in their last field alone: a movie near its end while being watched
        // again is expected with false, an ordinary finished item with true.
        const WatchMark watched{true, std::nullopt, false};
        const WatchMark finished{true, std::nullopt, true};
        // The pair holds watched and known episodes; the first field stays false until all of them
        // are watched.
        QTest::newRow("series 3 of 10") << "3 of 10" << "series:502" << WatchMark{false, std::pair(3, 10), false}
                                        << "3/10 watched" << "3/10 izlendi";
        QTest::newRow("series 10 of 10") << "10 of 10" << "series:502" << finished << "Watched" << "İzlendi";
        // Watched episodes count only against a known episode list.
        QTest::newRow("series, episodes unknown") << "3 unknown" << "series:502" << WatchMark{} << "" << "";
        // 5,760,000 of 6,000,000 ms.
        QTest::newRow("movie at 96 %") << "96 %" << "movie:1001" << finished << "Watched" << "İzlendi";
        QTest::newRow("movie at 50 %") << "50 %" << "movie:1001" << WatchMark{} << "" << "";
        // A 10-minute video marked watched and started again: 6 minutes left
        // is a re-watch, 4 minutes left counts as watched again.
        QTest::newRow("re-watch at 4 of 10 min") << "rewatch 4" << "movie:1001" << WatchMark{} << "" << "";
        // 6 of 10 minutes leaves 4, so the mark is back although only 60 % has been played.
        QTest::newRow("re-watch at 6 of 10 min") << "rewatch 6" << "movie:1001" << watched << "Watched"
                                                 << "İzlendi";
        // 40 % of two hours is 48 minutes, which leaves 72: clearly a re-watch, so no mark.
        QTest::newRow("two hours, restarted at 40 %") << "rewatch 40 %" << "movie:1001" << WatchMark{} << ""
                                                      << "";
        // "live:" is no real key; marks() replaces it with that of the first channel.
        QTest::newRow("live channel") << "channel" << "live:" << WatchMark{} << "" << "";
    }

    void marks()
    {
        QFETCH(QString, setup);
        QFETCH(QString, key);
        QFETCH(WatchMark, mark);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        const Series &harbour = series(u"series:502"_s);
        if (setup == u"3 of 10") {
            store().rememberSeriesEpisodes(502, idsOf(episodes(10)));
            // The returned number counts the episodes marked, here all three.
            QCOMPARE(markEpisodesWatched(store(), harbour, episodes(3)), 3);
        } else if (setup == u"10 of 10") {
            store().rememberSeriesEpisodes(502, idsOf(episodes(10)));
            QCOMPARE(markEpisodesWatched(store(), harbour, episodes(10)), 10);
        } else if (setup == u"3 unknown") {
            // No list is remembered in this branch, which is its whole point: the records exist,
            // but there is no total.
            markEpisodesWatched(store(), harbour, episodes(3));
        } else if (setup == u"96 %") {
            store().saveProgress(key, 5'760'000, 6'000'000);
        } else if (setup == u"50 %") {
            store().saveProgress(key, 3'000'000, 6'000'000);
        } else if (setup.startsWith(u"rewatch ")) {
            // Setups that end in "%" use a length of 7,200,000 ms, two hours; the others 600,000
            // ms, ten minutes.
            const qint64 d = setup.endsWith(u'%') ? 7'200'000 : 600'000;
            // The mark has to come before the new position. It is the earlier finish that makes
            // the progress saved below a re-watch.
            store().markWatched(key, d);
            // 240,000 ms is 4 minutes, 360,000 is 6, and 2,880,000 is 40 % of two hours.
            const qint64 p = setup == u"rewatch 4" ? 240'000 : setup == u"rewatch 6" ? 360'000 : 2'880'000;
            store().saveProgress(key, p, d);
        } else if (setup == u"channel") {
            // Marked in the store directly, past the check in setItemWatched(), so the empty mark
            // shows that WatchMark::of() itself leaves channels out.
            key = _account->state().catalog()->channels.first()->key;
            store().markWatched(key);
        }
        const WatchMark seen = markOf(key);
        QCOMPARE(seen, mark);
        // The columns fetched above hide the functions of the same name, hence the qualified
        // calls.
        QCOMPARE(watchMarkLabel(seen, *tst_watchmarks::english()), english);
        QCOMPARE(watchMarkLabel(seen, *tst_watchmarks::turkish()), turkish);
    }

    void adultItems()
    {
        // Start-up put the adult rule in place.
        QVERIFY(WatchMark::hiddenFromWatched);
        AdultLock &lock = AdultLock::instance();
        SettingsStore &settings = _account->state().settings();
        QVERIFY(test::succeeds(lock.setShowAdult(true)));
        const QString adult = u"movie:1003"_s;
        // The rule applies only to items the catalogue calls adult, so that is made sure before
        // the marks are compared.
        QVERIFY(item(adult) && _account->state().catalog()->isAdult(*item(adult)));
        store().markWatched(adult);
        store().markWatched(u"movie:1001"_s);
        const WatchMark watched{true, std::nullopt, true};

        // "hideAdultWatched" is on by default: no mark even without a lock.
        QVERIFY(settings.hideAdultWatched());
        QVERIFY(!lock.guarding());
        QCOMPARE(markOf(adult), WatchMark{});
        // The mark appears as soon as the setting is off: the record was in the store all along
        // and only hidden.
        settings.setHideAdultWatched(false);
        QCOMPARE(markOf(adult), watched);

        // The lock on: the adult item has no mark, the others keep theirs.
        QVERIFY(test::succeeds(lock.setPin(u"1234"_s)));
        // The setting is still off, so from here on it is the lock alone that hides the mark.
        QVERIFY(lock.guarding());
        QCOMPARE(markOf(adult), WatchMark{});
        QCOMPARE(markOf(u"movie:1001"_s), watched);
        // The right PIN opens the lock, and the mark returns without any change in the store.
        QCOMPARE(test::run(lock.check(u"1234"_s, true)).value, std::optional(PinCheck::ok));
        QCOMPARE(markOf(adult), watched);
    }

    void filterLabels()
    {
        QCOMPARE(watchFilterLabel(*english(), WatchFilter::all), u"All"_s);
        QCOMPARE(watchFilterLabel(*english(), WatchFilter::unwatched), u"Unwatched"_s);
        QCOMPARE(watchFilterLabel(*turkish(), WatchFilter::unwatched), u"İzlenmeyenler"_s);
        QCOMPARE(watchFilterLabel(*turkish(), WatchFilter::watched), u"İzlenenler"_s);
    }

    void markingAMovie()
    {
        const QString key = u"movie:1001"_s;
        QVERIFY(setWatched(key, true));
        QVERIFY(store().isWatched(key));
        QVERIFY(setWatched(key, false));
        // Unmarking removes the whole record and does not just set the position back to zero.
        QVERIFY(!store().progress(key));
        // A live channel is never marked.
        const QString channel = _account->state().catalog()->channels.first()->key;
        // Refused before anything is written, so no record is left behind.
        QVERIFY(!setWatched(channel, true));
        QVERIFY(!store().progress(channel));
    }

    void markingASeriesLoadsItsEpisodes()
    {
        // The provider lists two episodes of 2 s for series 501.
        QVERIFY(setWatched(u"series:501"_s, true));
        // Marking also stores the loaded ids as the known list; without it the mark below would
        // have no total to compare with.
        QCOMPARE(store().knownEpisodes(501), std::optional(QStringList{u"5001"_s, u"5002"_s}));
        QCOMPARE(markOf(u"series:501"_s), (WatchMark{true, std::nullopt, true}));
        // The provider's 2 s are stored as 2000 ms, under "ep:" and the episode's id.
        QCOMPARE(store().progress(u"ep:5001"_s)->durationMs, 2000);

        // Unwatched clears every episode record naming the series, known or not.
        store().markEpisodesWatched(u"series:501"_s, {{u"9999"_s, 1000}});
        QVERIFY(setWatched(u"series:501"_s, false));
        QVERIFY(!store().progress(u"ep:5001"_s) && !store().progress(u"ep:9999"_s));
        QCOMPARE(markOf(u"series:501"_s), WatchMark{});
    }

    void seriesWhoseEpisodesFailToLoad()
    {
        // The account is already open, so only the request for the episodes fails.
        _account->provider().setStatus(u"/player_api.php?*action=get_series_info*"_s, 500);
        // The sync service writes its account into the file once it has
        // derived it on a worker: only after that does the file hold still.
        QTRY_VERIFY_WITH_TIMEOUT(store().syncAccount().has_value(), 10000);
        // Pending writes have to reach the disk before the file is read, or the comparison at the
        // end would find them as changes.
        QVERIFY(QCoro::waitFor(store().flush()));
        const qint64 history = store().historyVersion();
        QFile file(store().path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Closed so that the same object can be opened again below and read from the start.
        file.close();

        QVERIFY(!setWatched(u"series:501"_s, true));
        QCOMPARE(store().historyVersion(), history);
        // No list at all, unlike the empty list that a successful but empty answer leaves in
        // seriesWithoutEpisodes().
        QCOMPARE(store().knownEpisodes(501), std::nullopt);
        QVERIFY(!store().progress(u"ep:5001"_s));
        // Flushed again so that a change made by the failed marking would be in the file and be
        // noticed.
        QVERIFY(QCoro::waitFor(store().flush()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void seriesWithoutEpisodes()
    {
        // The provider knows nothing of series 502: the empty list is kept.
        QVERIFY(!setWatched(u"series:502"_s, true));
        // An empty list means that the provider was asked and had none, while nullopt means that
        // nothing is known yet.
        QCOMPARE(store().knownEpisodes(502), std::optional(QStringList{}));
        // None of no episodes does not count as all watched.
        QCOMPARE(markOf(u"series:502"_s), WatchMark{});
    }

    void accountChangedWhileLoading()
    {
        // The delay keeps the request under way while the account is changed below.
        _account->provider().setDelay(u"/player_api.php?*action=get_series_info*"_s, 400);
        // The coroutine starts running at this call and stops at its first wait, so the request
        // belongs to the first account.
        QCoro::Task<bool> marking = setItemWatched(item(u"series:501"_s), true);
        // A QPointer turns null if the old store is deleted, so the comparison at the end never
        // touches a dangling pointer.
        QPointer<UserStore> first = _account->state().userStore();
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        // The change of account makes the marking end with false, and the checks below show that
        // nothing of it reached the new store.
        QCOMPARE(test::run(std::move(marking)).value, std::optional(false));
        QVERIFY(!store().knownEpisodes(501));
        QVERIFY(!store().progress(u"ep:5001"_s));
        QVERIFY(first != _account->state().userStore());
    }
};

ZELVO_TEST_MAIN(WatchMarksTest)

#include "tst_watchmarks.moc"
} // namespace tst_watchmarks
