// The player's side list on the loopback provider's catalogue: where the
// current row is scrolled to, the search debounce and what a blank search
// reads, one series fetch at a time, and the episode ids a series pick
// records.
#include "ui/player/playerscreenkit.h"

#include "data/userstore/userstore.h"
#include "player/screens/sidelistrules.h"
#include "ui/player/sidelist/playersidelist.h"

#include <QAbstractItemModelTester>

// Its own namespace: the files of a test folder compile together.
namespace tst_playersidelist {

using namespace zelvo;
using namespace zelvo::test;

class PlayerSideListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
    }
    void cleanupTestCase() { _account.reset(); }
    void cleanup()
    {
        _account->provider().clearFaults();
        _account->provider().clearRequests();
    }

    void currentRowLandsFourth_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("offset");
        for (const auto &[index, offset] : {std::pair{0, 0}, {1, 0}, {2, 0}, {4, 56}, {10, 392}})
            QTest::newRow(qPrintable(QString::number(index))) << index << offset;
    }
    void currentRowLandsFourth()
    {
        QFETCH(int, index);
        QFETCH(int, offset);
        QCOMPARE(PlayerSideList::offsetFor(index), offset);
    }

    // The search waits 140 ms; blanks filter nothing, yet the category row
    // hides and an empty list would read as a search without results.
    void blankSearch()
    {
        QList<PlayerPick> picks;
        PlayerSideList list(nullptr, std::nullopt, {}, [&](PlayerPick pick) { picks.append(pick); });
        QCOMPARE(list.tab(), int(PlayerSideList::SideTab::live));
        QCOMPARE(list.category(), QStringLiteral("__all"));
        const int all = list.rows().size();
        QVERIFY(all > 0);
        QVERIFY(list.categoryRowShown());
        QCOMPARE(list.emptyText(), QStringLiteral("Nothing in this list"));

        list.onQuery(QStringLiteral("sports"));
        QTest::qWait(int(0.9 * PlayerSideList::kDebounceMs) - 30);
        QCOMPARE(list.query(), QString());
        QTRY_COMPARE(list.query(), QStringLiteral("sports"));
        QVERIFY(list.rows().size() < all && list.rows().size() > 0);

        list.onQuery(QStringLiteral("   "));
        QTRY_COMPARE(list.query(), QStringLiteral("   "));
        QCOMPARE(list.rows().size(), all);
        QVERIFY(!list.categoryRowShown());
        QCOMPARE(list.emptyText(), QStringLiteral("No results found"));

        list.clearQuery();
        QVERIFY(list.categoryRowShown());
        QVERIFY(picks.isEmpty());
    }

    // The rows as the view's model gives them: what is below a title's
    // name (year, else the progress bar; an episode always the bar) and
    // the watched mark, checked by Qt's model tester while the rows change.
    void rowsModel()
    {
        UserStore *store = _account->state().userStore();
        QVERIFY(store);
        // A series of its own: its progress touches no other case.
        auto series = std::make_shared<Series>();
        series->section = Section::series;
        series->key = QStringLiteral("series:9900");
        series->name = QStringLiteral("Own");
        series->seriesId = 9900;
        Episode first;
        first.id = QStringLiteral("9901");
        first.season = 1;
        first.number = 1;
        Episode second = first;
        second.id = QStringLiteral("9902");
        second.number = 2;
        second.title = QStringLiteral("Flood");
        store->saveEpisodeProgress(series->key, first.id, 600000, 1200000);
        store->saveEpisodeProgress(series->key, second.id, 1200000, 1200000);
        store->saveProgress(QStringLiteral("movie:1002"), 300000, 1200000);

        PlayerSideList list(series, second, {first, second}, [](PlayerPick) {});
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.tab(), int(PlayerSideList::SideTab::episodes));
        const QVariantList episodes = list.rows();
        QCOMPARE(episodes.size(), 2);
        const QVariantMap a = episodes.at(0).toMap();
        const QVariantMap b = episodes.at(1).toMap();
        QCOMPARE(a.value(QStringLiteral("title")).toString(), QStringLiteral("S1 E1 · Episode 1"));
        QCOMPARE(a.value(QStringLiteral("progress")).toDouble(), 0.5);
        QVERIFY(!a.value(QStringLiteral("watched")).toBool());
        QVERIFY(!a.value(QStringLiteral("current")).toBool());
        QCOMPARE(b.value(QStringLiteral("key")).toString(), QStringLiteral("ep:9902"));
        QCOMPARE(b.value(QStringLiteral("progress")).toDouble(), 0.0);
        QVERIFY(b.value(QStringLiteral("watched")).toBool());
        QVERIFY(b.value(QStringLiteral("current")).toBool());

        list.setTab(int(PlayerSideList::SideTab::movies));
        QVERIFY(!list.rows().isEmpty());
        QVariantMap movie;
        for (const QVariant &row : list.rows()) {
            if (row.toMap().value(QStringLiteral("key")) == QStringLiteral("movie:1002"))
                movie = row.toMap();
        }
        // A year is the line below: no bar beside it.
        QCOMPARE(movie.value(QStringLiteral("subtitle")).toString(), QStringLiteral("2021"));
        QCOMPARE(movie.value(QStringLiteral("progress")).toDouble(), 0.0);
        QCOMPARE(movie.value(QStringLiteral("kind")).toString(), QStringLiteral("movie"));

        // The series playing is not in the catalogue: no row is current.
        list.setTab(int(PlayerSideList::SideTab::series));
        QVERIFY(!list.rows().isEmpty());
        for (const QVariant &row : list.rows())
            QVERIFY(!row.toMap().value(QStringLiteral("current")).toBool());
        list.onQuery(QStringLiteral("zzq"));
        QTRY_COMPARE(list.rows().size(), 0);
        QCOMPARE(list.model()->rowCount(), 0);
        list.clearQuery();
        QVERIFY(list.model()->rowCount() > 0);
    }

    // While one series' episodes are fetched, further series taps are
    // ignored: one request, one pick.
    void oneSeriesFetchAtATime()
    {
        FakeProvider &provider = _account->provider();
        provider.setDelay(QStringLiteral("/player_api.php?*action=get_series_info*"), 1200);
        QList<PlayerPick> picks;
        PlayerSideList list(nullptr, std::nullopt, {}, [&](PlayerPick pick) { picks.append(pick); });
        list.setTab(int(PlayerSideList::SideTab::series));
        QVERIFY(list.rows().size() >= 2);
        // The fixture has episodes for "series:501" only.
        int withEpisodes = -1;
        for (int i = 0; i < list.rows().size(); ++i) {
            if (list.rows().at(i).toMap().value(QStringLiteral("key")) == QStringLiteral("series:501"))
                withEpisodes = i;
        }
        QVERIFY(withEpisodes >= 0);
        const int other = withEpisodes == 0 ? 1 : 0;
        const auto spinning = [&] { return list.rows().at(withEpisodes).toMap().value(QStringLiteral("spinner")).toBool(); };
        list.tap(withEpisodes);
        QTRY_VERIFY(spinning());
        list.tap(other);
        list.tap(withEpisodes);
        QTRY_VERIFY_WITH_TIMEOUT(!spinning(), 10000);
        QTest::qWait(300);
        int fetches = 0;
        for (const HttpRequest &request : provider.requests()) {
            if (request.rawQuery.contains("get_series_info"))
                ++fetches;
        }
        QCOMPARE(fetches, 1);
        QCOMPARE(picks.size(), 1);
        QVERIFY(picks.first().episode.has_value());
        QCOMPARE(picks.first().item->key, QStringLiteral("series:501"));
        QVERIFY(!list.rows().at(other).toMap().value(QStringLiteral("failed")).toBool());
    }

    // A series pick records the episode ids it read, also when the
    // provider now lists none (the ids known before go).
    void seriesPickRecordsEpisodes()
    {
        UserStore *store = _account->state().userStore();
        QVERIFY(store);
        const auto series = [this](const QString &key) {
            return std::dynamic_pointer_cast<const Series>(_account->state().catalog()->item(key));
        };
        const SeriesPtr empty = series(QStringLiteral("series:502"));
        const SeriesPtr harbour = series(QStringLiteral("series:501"));
        QVERIFY(empty && harbour);
        store->rememberSeriesEpisodes(502, {QStringLiteral("old")});
        QVERIFY(!QCoro::waitFor(resolveSeriesPick(empty)));
        QCOMPARE(store->knownEpisodes(502), std::optional<QStringList>(QStringList{}));

        const std::optional<PlayerPick> pick = QCoro::waitFor(resolveSeriesPick(harbour));
        QVERIFY(pick && pick->episode && !pick->episodes.isEmpty());
        QStringList ids;
        for (const Episode &episode : pick->episodes)
            ids.append(episode.id);
        QCOMPARE(store->knownEpisodes(501), std::optional<QStringList>(ids));
    }

private:
    std::unique_ptr<KitAccount> _account;
};

ZELVO_PLAYER_TEST_MAIN(PlayerSideListTest)

#include "tst_playersidelist.moc"
} // namespace tst_playersidelist
