// The television series page's state against the loopback provider: the
// episode shapes and the season shown, the lower area's states, the main
// button in both languages, the watched and download options in every
// download state, the marks and download picks, and the season the page
// follows around the player.
#include "tvserieslab.h"

#include "app/entry.h"
#include "l10n/applocalizations.h"
#include "support/settle.h"
#include "support/testmain.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/titles/tvseriespage.h"

#include <QGuiApplication>
#include <QTest>

namespace tst_tvseries {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

L10nPtr english() { return lookupAppLocalizations(QLocale(QLocale::English)); }
L10nPtr turkish() { return lookupAppLocalizations(QLocale(QLocale::Turkish)); }

QJsonObject json(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

// "<season>/<number>/<id>" per episode in play order.
QString lines(const QList<Episode> &episodes)
{
    QStringList out;
    for (const Episode &e : episodes)
        out.append(u"%1/%2/%3"_s.arg(e.season).arg(e.number).arg(e.id));
    return out.join(u' ');
}

QStringList ids(const QList<TvOption> &options)
{
    QStringList out;
    for (const TvOption &option : options)
        out.append(option.id);
    return out;
}

// A page of series 501, loaded.
std::unique_ptr<TvSeriesPage> loadedPage()
{
    auto page = std::make_unique<TvSeriesPage>();
    page->setSeries(u"series:501"_s);
    QCoro::waitFor(page->load());
    return page;
}

std::optional<Episode> episodeOf(const TvSeriesPage &page, const QString &id)
{
    for (const Episode &e : page.episodes()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

} // namespace

class TvSeriesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SeriesLab> _lab;

    // The three seasons with 7101 paused, 7102 done, 7201 failed and 7202
    // queued.
    bool startWithDownloads()
    {
        return _lab->start(test::threeSeasons(), {test::episodeDownload(u"7101"_s, OfflineStatus::paused, 1),
                                                  test::episodeDownload(u"7102"_s, OfflineStatus::done, 2),
                                                  test::episodeDownload(u"7201"_s, OfflineStatus::failed, 3),
                                                  test::episodeDownload(u"7202"_s, OfflineStatus::queued, 4)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }
    void init() { _lab = std::make_unique<test::SeriesLab>(); }
    void cleanup()
    {
        _lab.reset();
        TvMessenger::instance().resetForTest();
    }

    void episodesAndSeasons_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("pointer"); // "<episode>/<season>" or empty
        QTest::addColumn<QString>("episodes");
        QTest::addColumn<QVariantList>("seasons");
        QTest::addColumn<int>("shown");
        // The key that is no number is season 1; the entry without
        // "episode_num" is number 0 and sorts first; "season" wins over
        // the key.
        QTest::newRow("object with a key that is no number")
            << json(R"({"episodes": {"x": [{"id": "12", "episode_num": 2}, {"id": "10", "title": "Zero"}],
                                     "2": [{"id": "21", "episode_num": 1}, {"id": "35", "episode_num": 5, "season": 3}]}})")
            << QString() << u"1/0/10 1/2/12 2/1/21 3/5/35"_s << QVariantList{1, 2, 3} << 1;
        QTest::newRow("list of lists") << test::threeSeasons() << QString()
                                       << u"1/1/7101 1/2/7102 1/3/7103 2/1/7201 2/2/7202 3/1/7301"_s
                                       << QVariantList{1, 2, 3} << 1;
        QTest::newRow("the pointer's season") << test::threeSeasons() << u"7202/2"_s
                                              << u"1/1/7101 1/2/7102 1/3/7103 2/1/7201 2/2/7202 3/1/7301"_s
                                              << QVariantList{1, 2, 3} << 2;
        QTest::newRow("a pointer to a season not there") << test::threeSeasons() << u"9999/7"_s
                                                         << u"1/1/7101 1/2/7102 1/3/7103 2/1/7201 2/2/7202 3/1/7301"_s
                                                         << QVariantList{1, 2, 3} << 1;
    }

    // The episodes in play order by season, remembered for the account;
    // the pointer's season is shown, else the first.
    void episodesAndSeasons()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, pointer);
        QFETCH(QString, episodes);
        QFETCH(QVariantList, seasons);
        QFETCH(int, shown);
        QVERIFY(_lab->start(answer));
        if (!pointer.isEmpty())
            _lab->store()->setSeriesPointer(501, pointer.section(u'/', 0, 0), pointer.section(u'/', 1).toInt(), 1);
        const auto page = loadedPage();
        QVERIFY(!page->loading());
        QVERIFY(!page->failed());
        QCOMPARE(lines(page->episodes()), episodes);
        QCOMPARE(page->seasons(), seasons);
        QCOMPARE(page->season(), shown);
        QStringList known;
        for (const Episode &e : page->episodes())
            known.append(e.id);
        QCOMPARE(_lab->store()->knownEpisodes(501), known);
        QCOMPARE(page->stateLine(), QString());
    }

    // The rows of the shown season: codes, the title or "Episode <n>", the
    // progress bar's fraction, the check and the pointer's row.
    void episodeRows()
    {
        QVERIFY(_lab->start(test::threeSeasons()));
        UserStore *store = _lab->store();
        store->saveEpisodeProgress(u"series:501"_s, u"7102"_s, 750'000, 1'500'000);
        store->markEpisodesWatched(u"series:501"_s, {{u"7101"_s, 1'500'000}});
        store->setSeriesPointer(501, u"7102"_s, 1, 2);
        const auto page = loadedPage();
        const QVariantList rows = page->rows();
        QCOMPARE(rows.size(), 3);
        const auto row = [&rows](int i) { return rows.at(i).toMap(); };
        QCOMPARE(row(0).value(u"code"_s).toString(), u"S1 E1"_s);
        QCOMPARE(row(0).value(u"title"_s).toString(), u"Low Tide"_s);
        QCOMPARE(row(0).value(u"watched"_s).toBool(), true);
        QCOMPARE(row(1).value(u"fraction"_s).toDouble(), 0.5);
        QCOMPARE(row(1).value(u"watched"_s).toBool(), false);
        QCOMPARE(row(1).value(u"current"_s).toBool(), true);
        QCOMPARE(row(2).value(u"title"_s).toString(), u"Episode 3"_s);
        QCOMPARE(row(2).value(u"fraction"_s).toDouble(), 0.0);
        QCOMPARE(row(2).value(u"current"_s).toBool(), false);
        QCOMPARE(TvSeriesPage::episodeTitle(*turkish(), *episodeOf(*page, u"7103"_s)), u"Bölüm 3"_s);
        QCOMPARE(page->head().value(u"plot"_s).toString(), u"A coastal town."_s);
    }

    // Without a source the page asks for an account and offers no retry; a
    // failed answer offers "Try again", which loads again.
    void loadFailures()
    {
        QVERIFY(_lab->start(test::threeSeasons(), {}, false));
        {
            const auto page = loadedPage();
            QVERIFY(page->failed());
            QCOMPARE(page->stateLine(), u"Add an IPTV account first."_s);
            QVERIFY(!page->canRetry());
            QCOMPARE(page->mainText(), QString());
        }
        QCOMPARE(_lab->account->open().kind, RefreshOutcomeKind::ok);
        _lab->provider().setStatus(u"/player_api.php?*action=get_series_info*"_s, 500);
        const auto page = loadedPage();
        QVERIFY(page->failed());
        QCOMPARE(page->stateLine(), u"Couldn't load episodes"_s);
        QVERIFY(page->canRetry());
        QVERIFY(page->seasons().isEmpty());

        _lab->provider().clearFaults();
        page->retry();
        QVERIFY(page->loading());
        QCOMPARE(page->stateLine(), QString());
        QTRY_VERIFY(!page->loading());
        QVERIFY(!page->failed());
        QCOMPARE(page->seasons().size(), 3);
        QCOMPARE(page->mainText(), u"Play first episode"_s);
    }

    void mainButton_data()
    {
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<qint64>("position"); // of the pointer's episode
        QTest::addColumn<QStringList>("texts"); // main, start: English, then Turkish
        QTest::newRow("no pointer") << QStringList() << QString() << qint64(0)
                                    << QStringList{u"Play first episode"_s, QString(), u"İlk bölümü oynat"_s, QString()};
        QTest::newRow("watched S1 E2") << QStringList{u"7101"_s, u"7102"_s} << u"7102"_s << qint64(0)
                                       << QStringList{u"Play · S1 E3"_s, QString(), u"Oynat · S1 B3"_s, QString()};
        QTest::newRow("half-watched S1 E2")
            << QStringList{u"7101"_s} << u"7102"_s << qint64(750'000)
            << QStringList{u"Resume · S1 E2"_s, u"Play episode from start"_s, u"Devam et · S1 B2"_s,
                           u"Bölümü baştan oynat"_s};
    }

    void mainButton()
    {
        QFETCH(QStringList, watched);
        QFETCH(QString, pointer);
        QFETCH(qint64, position);
        QFETCH(QStringList, texts);
        QVERIFY(_lab->start(test::threeSeasons()));
        UserStore *store = _lab->store();
        for (const QString &id : watched)
            store->markEpisodesWatched(u"series:501"_s, {{id, 1'500'000}});
        if (position > 0)
            store->saveEpisodeProgress(u"series:501"_s, pointer, position, 1'500'000);
        if (!pointer.isEmpty())
            store->setSeriesPointer(501, pointer, 1, 2);
        const auto page = loadedPage();
        QCOMPARE(page->mainText(*english()), texts.at(0));
        QCOMPARE(page->startText(*english()), texts.at(1));
        QCOMPARE(page->mainText(*turkish()), texts.at(2));
        QCOMPARE(page->startText(*turkish()), texts.at(3));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("episode"); // empty: none
        QTest::addColumn<int>("season");      // 0: none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("watched status") << QStringList() << 1 << QString() << 0
                                        << QStringList{u"seasonOn"_s, u"allOn"_s};
        QTest::newRow("watched status, all watched")
            << QStringList{u"7101"_s, u"7102"_s, u"7103"_s, u"7201"_s, u"7202"_s, u"7301"_s} << 1 << QString() << 0
            << QStringList{u"seasonOff"_s, u"allOff"_s};
        QTest::newRow("chip of season 3") << QStringList() << 1 << QString() << 3
                                          << QStringList{u"seasonOn"_s, u"allOn"_s, u"dlSeason"_s};
        QTest::newRow("paused") << QStringList() << 1 << u"7101"_s << 0
                                << QStringList{u"epOn"_s, u"upToOn"_s, u"seasonOn"_s, u"allOn"_s, u"dlResume"_s,
                                               u"dlCancel"_s, u"dlSeason"_s, u"dlList"_s};
        QTest::newRow("done and watched")
            << QStringList{u"7102"_s} << 1 << u"7102"_s << 0
            << QStringList{u"epOff"_s, u"upToOn"_s, u"seasonOn"_s, u"seasonOff"_s, u"allOn"_s, u"allOff"_s,
                           u"dlDelete"_s, u"dlSeason"_s, u"dlList"_s};
        QTest::newRow("the only one not downloaded") << QStringList() << 1 << u"7103"_s << 0
                                                     << QStringList{u"epOn"_s, u"upToOn"_s, u"seasonOn"_s, u"allOn"_s,
                                                                    u"dl"_s};
        // The manager lists no failed download: the episode may be
        // downloaded again, and it is the season's only one missing.
        QTest::newRow("failed") << QStringList() << 2 << u"7201"_s << 0
                                << QStringList{u"epOn"_s, u"upToOn"_s, u"seasonOn"_s, u"allOn"_s, u"dl"_s};
        QTest::newRow("queued") << QStringList() << 2 << u"7202"_s << 0
                                << QStringList{u"epOn"_s, u"upToOn"_s, u"seasonOn"_s, u"allOn"_s, u"dlPause"_s,
                                               u"dlCancel"_s, u"dlSeason"_s, u"dlList"_s};
    }

    // The options of an episode, a chip and "Watched status" by the marks
    // and the downloads' states.
    void options()
    {
        QFETCH(QStringList, watched);
        QFETCH(int, shown);
        QFETCH(QString, episode);
        QFETCH(int, season);
        QFETCH(QStringList, expected);
        QVERIFY(startWithDownloads());
        for (const QString &id : watched)
            _lab->store()->markEpisodesWatched(u"series:501"_s, {{id, 1'500'000}});
        const auto page = loadedPage();
        page->pickSeason(shown);
        const std::optional<Episode> e = episode.isEmpty() ? std::nullopt : episodeOf(*page, episode);
        QCOMPARE(ids(page->watchedOptions(*english(), e, season ? std::optional<int>(season) : std::nullopt))
                     .join(u' '),
                 expected.join(u' '));
    }

    // A series of one season offers no season options anywhere.
    void oneSeasonHasNoSeasonOptions()
    {
        QVERIFY(_lab->start());
        const auto page = loadedPage();
        QCOMPARE(page->seasons(), QVariantList{1});
        const std::optional<Episode> first = episodeOf(*page, u"5001"_s);
        QCOMPARE(ids(page->watchedOptions(*english(), first, std::nullopt)),
                 (QStringList{u"epOn"_s, u"upToOn"_s, u"allOn"_s, u"dl"_s, u"dlSeason"_s}));
        QCOMPARE(ids(page->watchedOptions(*english(), std::nullopt, 1)), (QStringList{u"allOn"_s, u"dlSeason"_s}));
        QCOMPARE(ids(page->watchedOptions(*english(), std::nullopt, std::nullopt)), QStringList{u"allOn"_s});
    }

    // Labels and titles in both languages.
    void optionTexts()
    {
        QVERIFY(startWithDownloads());
        const auto page = loadedPage();
        const std::optional<Episode> third = episodeOf(*page, u"7103"_s);
        const std::optional<Episode> paused = episodeOf(*page, u"7101"_s);
        QCOMPARE(page->optionsTitle(*english(), third), u"S1 E3 · Episode 3"_s);
        QCOMPARE(page->optionsTitle(*turkish(), third), u"S1 B3 · Bölüm 3"_s);
        QCOMPARE(page->optionsTitle(*english(), std::nullopt), u"Harbour Lights"_s);
        QCOMPARE(page->downloadRequest(*english(), *paused).label, u"S1 E1 · Low Tide"_s);
        QCOMPARE(page->downloadRequest(*turkish(), *third).label, u"S1 B3 · Bölüm 3"_s);
        QStringList english, turkish;
        for (const TvOption &o : page->watchedOptions(*::tst_tvseries::english(), paused, std::nullopt))
            english.append(o.label);
        for (const TvOption &o : page->watchedOptions(*::tst_tvseries::turkish(), paused, std::nullopt))
            turkish.append(o.label);
        QCOMPARE(english, (QStringList{u"Mark as watched"_s, u"Mark watched up to here"_s, u"Mark season 1 as watched"_s,
                                       u"Mark all as watched"_s, u"Resume"_s, u"Cancel download"_s,
                                       u"Download season 1"_s, u"Show downloads"_s}));
        QCOMPARE(turkish, (QStringList{u"İzlendi olarak işaretle"_s, u"Buraya kadar izlendi olarak işaretle"_s,
                                       u"1. sezonu izlendi olarak işaretle"_s, u"Tümünü izlendi olarak işaretle"_s,
                                       u"Devam ettir"_s, u"İndirmeyi iptal et"_s, u"1. sezonu indir"_s,
                                       u"İndirilenleri göster"_s}));
    }

    // The chosen marks change the account's user data and say so for 2 s.
    void marks()
    {
        QVERIFY(_lab->start(test::threeSeasons()));
        TvMessenger &bar = TvMessenger::instance();
        bar.setAttached(true);
        UserStore *store = _lab->store();
        const auto page = loadedPage();
        const auto watchedIds = [&] {
            QStringList out;
            for (const Episode &e : page->episodes()) {
                if (store->isWatched(u"ep:"_s + e.id))
                    out.append(e.id);
            }
            return out;
        };
        QVERIFY(page->markPick(*english(), u"upToOn"_s, episodeOf(*page, u"7201"_s), std::nullopt));
        QCOMPARE(watchedIds(), (QStringList{u"7101"_s, u"7102"_s, u"7103"_s, u"7201"_s}));
        QCOMPARE(bar.text(), u"Marked as watched"_s);
        QVERIFY(page->markPick(*turkish(), u"seasonOff"_s, std::nullopt, 1));
        QCOMPARE(watchedIds(), QStringList{u"7201"_s});
        QCOMPARE(bar.text(), u"İzlenmedi olarak işaretlendi"_s);
        QVERIFY(page->markPick(*english(), u"epOn"_s, episodeOf(*page, u"7301"_s), std::nullopt));
        QCOMPARE(store->progress(u"ep:7301"_s)->durationMs, 1'500'000);
        QVERIFY(page->markPick(*english(), u"allOn"_s, std::nullopt, std::nullopt));
        QVERIFY(store->isSeriesWatched(u"series:501"_s));
        QVERIFY(page->markPick(*english(), u"allOff"_s, std::nullopt, std::nullopt));
        QCOMPARE(watchedIds(), QStringList());
        QCOMPARE(store->watchedEpisodeCount(u"series:501"_s), 0);
        QVERIFY(bar.shown());
        QTRY_VERIFY_WITH_TIMEOUT(!bar.shown(), 3000);
    }

    // "Download" and "Download season" ask for what is missing, labelled by
    // code and title; pause, resume and cancel act on the download.
    void downloadPicks()
    {
        QVERIFY(startWithDownloads());
        test::DownloadsStandIn downloads;
        const auto page = loadedPage();
        const auto pick = [&](const QString &id, const QString &episode, std::optional<int> season) {
            QVERIFY(test::succeeds(page->downloadPick(nullptr, id, episodeOf(*page, episode), season)));
        };
        const auto asked = [&](int i) {
            QStringList out;
            for (const TvDownloadAsk &ask : downloads.asked.at(i))
                out.append(ask.episode->id + u'=' + ask.label);
            return out;
        };
        pick(u"dl"_s, u"7103"_s, std::nullopt);
        pick(u"dlSeason"_s, QString(), 1);
        pick(u"dlSeason"_s, QString(), 3);
        QCOMPARE(downloads.asked.size(), 3);
        QCOMPARE(asked(0), QStringList{u"7103=S1 E3 · Episode 3"_s});
        QCOMPARE(asked(1), QStringList{u"7103=S1 E3 · Episode 3"_s});
        QCOMPARE(asked(2), QStringList{u"7301=S3 E1 · Calm"_s});
        QCOMPARE(downloads.asked.at(0).at(0).item, ItemPtr(page->seriesItem()));

        const auto state = [&](const QString &episode) {
            const std::optional<TvDownload> row = _lab->adapter->itemFor(u"a"_s, u"ep:"_s + episode);
            return row ? std::optional<TvDownloadState>(row->state) : std::nullopt;
        };
        pick(u"dlPause"_s, u"7202"_s, std::nullopt);
        QTRY_COMPARE(state(u"7202"_s), TvDownloadState::paused);
        pick(u"dlResume"_s, u"7101"_s, std::nullopt);
        QTRY_VERIFY(state(u"7101"_s) != TvDownloadState::paused);
        pick(u"dlCancel"_s, u"7101"_s, std::nullopt);
        QTRY_COMPARE(state(u"7101"_s), std::nullopt);
        QCOMPARE(lines(page->notDownloaded(1)), u"1/1/7101 1/3/7103"_s);
    }

    // A hand-picked season stays through changes of the user data and
    // while the player is open; after the player the pointer's season is
    // shown. The start follows the 15 s rule.
    void thePointerAroundThePlayer()
    {
        QVERIFY(_lab->start(test::threeSeasons()));
        test::PlayerStandIn player;
        UserStore *store = _lab->store();
        const auto page = loadedPage();
        QCOMPARE(page->season(), 1);
        page->pickSeason(3);
        store->setSeriesPointer(501, u"7201"_s, 2, 1);
        store->markEpisodesWatched(u"series:501"_s, {{u"7101"_s, 1'500'000}});
        QTest::qWait(50);
        QCOMPARE(page->season(), 3);
        QVERIFY(page->picked());

        QCoro::Task<void> playing = page->play(nullptr, *episodeOf(*page, u"7301"_s));
        QTRY_VERIFY(player.open);
        QCOMPARE(player.asked.size(), 1);
        const TvPlayerRequest &screen = player.asked.first();
        QCOMPARE(screen.item, ItemPtr(page->seriesItem()));
        QCOMPARE(screen.episode->id, u"7301"_s);
        QCOMPARE(screen.episodes.size(), 6);
        QCOMPARE(screen.startMs, 0);
        store->setSeriesPointer(501, u"7202"_s, 2, 2);
        store->markEpisodesWatched(u"series:501"_s, {{u"7102"_s, 1'500'000}});
        QTest::qWait(50);
        QCOMPARE(page->season(), 3);
        QVERIFY(page->playing());
        player.close();
        QVERIFY(test::succeeds(std::move(playing)));
        QCOMPARE(page->season(), 2);
        QVERIFY(!page->picked());
        QVERIFY(!page->playing());

        // Past 15 s and not finished resumes; exactly 15 s and the end do not.
        const QList<std::pair<qint64, qint64>> starts{{15'000, 0}, {15'001, 15'001}, {1'499'000, 0}};
        for (const auto &[position, start] : starts) {
            store->saveEpisodeProgress(u"series:501"_s, u"7103"_s, position, 1'500'000);
            QCoro::Task<void> again = page->play(nullptr, *episodeOf(*page, u"7103"_s));
            QTRY_VERIFY(player.open);
            QCOMPARE(player.asked.last().startMs, start);
            player.close();
            QVERIFY(test::succeeds(std::move(again)));
        }
    }
};

ZELVO_TEST_FUNCTION(tst_tvseries)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvSeriesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvseries.moc"
} // namespace tst_tvseries
