// The series page's episode loading: the shapes providers send episodes in
// and the field fallbacks, season grouping and the pointer's season, the
// scroll position of the pointer's episode, the episode row's texts, and
// loading, failing and retrying against the loopback provider.
#include "../kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "support/settle.h"
#include "support/stallprobe.h"
#include "support/testmain.h"
#include "ui/titles/seriesepisodes.h"
#include "ui/titles/seriespage.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_seriespage {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives an empty object and no error, so a typing mistake in a test's
// JSON shows up as an answer without episodes.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// "<season>/<number>/<id>/<title>" per episode, in display order.
QString lines(const SeriesEpisodes &read)
{
    // Flattens the result to one line, so a single comparison covers the grouping, the sorting and
    // the texts. A result without episodes gives an empty string.
    QStringList out;
    for (const auto &[season, list] : read.seasons) {
        for (const Episode &e : list)
            out.append(u"%1/%2/%3/%4"_s.arg(season).arg(e.number).arg(e.id, e.title));
    }
    return out.join(u' ');
}

// The language is fixed here, so the expected texts do not depend on the locale of the machine.
L10nPtr english() { return lookupAppLocalizations(QLocale(QLocale::English)); }

// A series information answer of about 60 MB: 225 seasons of 1,000
// episodes, each with its picture, plot and length. Its path, or empty.
QString writeLongSeries(const QString &dir)
{
    QByteArray out = "{\"info\": {\"name\": \"Long\"}, \"episodes\": {";
    const QByteArray plot(80, 'p');
    for (int season = 1; season <= 225; ++season) {
        out += (season > 1 ? ", \"" : "\"") + QByteArray::number(season) + "\": [";
        for (int n = 1; n <= 1000; ++n) {
            // Ids stay unique across the seasons: season 1 ends at 1000 + 1000 = 2000 and season 2
            // starts at 2001.
            const QByteArray id = QByteArray::number(season * 1000 + n);
            out += (n > 1 ? ", " : "") + QByteArray("{\"id\": \"") + id + "\", \"episode_num\": "
                + QByteArray::number(n) + ", \"title\": \"Episode " + QByteArray::number(n)
                + "\", \"container_extension\": \"mkv\", \"info\": {\"movie_image\": "
                  "\"http://127.0.0.1/stills/" + id + ".jpg\", \"plot\": \"" + plot
                + "\", \"duration_secs\": \"2700\"}}";
        }
        out += ']';
    }
    out += "}}";
    const QString path = dir + u"/long_series.json"_s;
    QFile file(path);
    // A short write counts as a failure too, so a full disk gives an empty path and not a cut-off
    // answer.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return {};
    return path;
}

} // namespace

// There is no init() here: a test that needs an account calls openWith() with its own series
// answer, and cleanup() takes the account down again.
class SeriesPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<test::KitAccount> _account;

    // An account whose provider answers series 501 with `info`.
    void openWith(const QJsonObject &info)
    {
        _data = std::make_unique<QTemporaryDir>();
        // Only the answer for series 501 is replaced in the copy; the provider's other files stay
        // as they are.
        const QString dir = test::providerCopy(_data->path(), [&](const QString &path, QJsonDocument &doc) {
            if (path == u"series_info/501.json")
                doc = QJsonDocument(info);
        });
        QVERIFY(!dir.isEmpty());
        _account = std::make_unique<test::KitAccount>(dir);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void cleanup()
    {
        // The account goes before the folder that holds the copy its provider was given.
        _account.reset();
        _data.reset();
    }

    void shapes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("episodes");
        // The key that is no number counts as season 1 unless an entry says
        // otherwise; within a season the missing episode_num (0) sorts first.
        QTest::newRow("map with a non-numeric key")
            << QByteArray(R"({"episodes": {
                   "2": [{"id": "21", "episode_num": 1, "title": "B1"}],
                   "1": [{"id": "12", "episode_num": 2, "title": "A2"}, {"id": "10", "title": "A0"}],
                   "extras": [{"id": "91", "episode_num": 9, "title": "X"},
                              {"id": "35", "episode_num": 5, "season": "3", "title": "C5"}]}})")
            << "1/0/10/A0 1/2/12/A2 1/9/91/X 2/1/21/B1 3/5/35/C5";
        // A list has no season keys, so its place counts: the first is season 1, the third season
        // 3. An entry's own season wins, which moves "c" to season 1, ahead of "One" by title.
        // Entries that are not maps are skipped, and the number "2" is read from text.
        QTest::newRow("list of lists")
            << QByteArray(R"({"episodes": [[{"id": "a", "episode_num": 1, "title": "One"}],
                                          [{"id": "b", "episode_num": 1, "title": "Two"}, "not a map", 7],
                                          [{"id": "c", "episode_num": 1, "season": 1, "title": "Moved"},
                                           {"id": "d", "episode_num": "2", "title": "Three"}]]})")
            << "1/1/c/Moved 1/1/a/One 2/1/b/Two 3/2/d/Three";
        // "Alpha" comes first by title. The two equal titles fall back to the id, where e9 goes
        // before e10; plain text order would put e10 first.
        QTest::newRow("ties by title, then id") << QByteArray(R"({"episodes": {"1": [
                   {"id": "e10", "episode_num": 1, "title": "Same"}, {"id": "e9", "episode_num": 1, "title": "Same"},
                   {"id": "e1", "episode_num": 1, "title": "Alpha"}]}})")
                                                << "1/1/e1/Alpha 1/1/e9/Same 1/1/e10/Same";
        // Episodes that are neither a map nor a list give an empty result and not an error.
        QTest::newRow("episodes of another type") << QByteArray(R"({"episodes": "none"})") << "";
        QTest::newRow("empty answer") << QByteArray("{}") << "";
    }

    void shapes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, episodes);
        QCOMPARE(lines(SeriesEpisodes::read(json(answer))), episodes);
    }

    void fieldFallbacks()
    {
        const SeriesEpisodes read = SeriesEpisodes::read(json(R"({"info": {"name": "Show"}, "episodes": {"1": [
            {"id": 7, "episode_num": 1, "title": "  Padded  ", "info": {"movie_image": "ftp:x",
             "cover_big": " http:\/\/img/7.jpg ", "description": "About", "duration_secs": "2700"}},
            {"id": "8", "episode_num": 2, "container_extension": "mkv", "info": {"plot": "Plot", "description": "No"}},
            {"id": "9", "episode_num": 3, "info": "not a map"}]}})"));
        QCOMPARE(read.info.value(u"name"_s).toString(), u"Show"_s);
        QCOMPARE(read.episodes.size(), 3);
        const Episode &first = read.episodes.at(0);
        // The id came as a JSON number and is kept as text.
        QCOMPARE(first.id, u"7"_s);
        QCOMPARE(first.title, u"Padded"_s);
        // The entry names no container, so mp4 stands in.
        QCOMPARE(first.extension, u"mp4"_s);
        QCOMPARE(first.image, std::optional<QString>(u"http://img/7.jpg"_s));
        QCOMPARE(first.plot, std::optional<QString>(u"About"_s));
        QCOMPARE(first.durationSecs, 2700);
        QCOMPARE(read.episodes.at(1).extension, u"mkv"_s);
        // With both fields present the plot wins; the description serves where there is no plot,
        // as in the first episode.
        QCOMPARE(read.episodes.at(1).plot, std::optional<QString>(u"Plot"_s));
        // An "info" that is not a map counts as missing. Plot and picture are then absent, while a
        // missing title is an empty text.
        QCOMPARE(read.episodes.at(2).plot, std::nullopt);
        QCOMPARE(read.episodes.at(2).image, std::nullopt);
        QCOMPARE(read.episodes.at(2).title, u""_s);
    }

    // The values fit rows of 104 px with 31.2 px, three tenths of a row, left above the target:
    // 104 - 31.2 = 72.8 and 4 * 104 - 31.2 = 384.8. For the first row that would be negative, so
    // the offset stays at 0, as it does for -1, where there is no episode.
    void offsets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("offset");
        QTest::newRow("none") << -1 << 0.0;
        QTest::newRow("first") << 0 << 0.0;
        QTest::newRow("second") << 1 << 72.8;
        QTest::newRow("fifth") << 4 << 384.8;
    }

    void offsets()
    {
        QFETCH(int, index);
        QFETCH(double, offset);
        // qFuzzyCompare does not work against 0, so 1 is added on both sides.
        QVERIFY(qFuzzyCompare(1 + episodeScrollOffset(index), 1 + offset));
    }

    void tileTexts_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("meta");
        // Exactly 15 s is still below the limit for the watched text. The length of 2,700 s gives
        // the "45 min".
        QTest::newRow("15 s: no watched text") << qint64(15'000) << false << "45 min";
        QTest::newRow("16 s") << qint64(16'000) << false << "45 min|00:16 watched";
        // 1,923 s is 32 min 3 s. The parts keep a fixed order: length, pointer text, position.
        QTest::newRow("current, half way") << qint64(1'923'000) << true
                                           << "45 min|Where you left off|32:03 watched";
        // 96 % of 45 minutes is finished: no position text.
        QTest::newRow("finished") << qint64(2'592'000) << false << "45 min";
    }

    void tileTexts()
    {
        QFETCH(qint64, positionMs);
        QFETCH(bool, current);
        QFETCH(QString, meta);
        // The series itself is not needed, so its answer is empty; the account is opened for its
        // user store.
        openWith(json("{}"));
        UserStore &store = *_account->state().userStore();
        store.saveEpisodeProgress(u"series:501"_s, u"e1"_s, positionMs, 2'700'000);
        Episode episode;
        episode.id = u"e1"_s;
        episode.number = 3;
        episode.durationSecs = 2700;
        const QVariantMap tile = episodeTile(*english(), &store, episode, current);
        QCOMPARE(tile.value(u"meta"_s).toStringList().join(u'|'), meta);
        // The episode has no title, so its number is used for the name as well.
        QCOMPARE(tile.value(u"heading"_s).toString(), u"E3 · Episode 3"_s);
        // Holds for every row of the table: the progress bar has a value even where the position
        // text is left out.
        QVERIFY(tile.value(u"fraction"_s).toDouble() > 0);
    }

    // The pointer on the fifth episode of season 2 opens season 2 at 384.8;
    // the series' episode ids are remembered in display order.
    void loadsAtThePointer()
    {
        // Six episodes with the ids 21 to 26, so the id 25 is the fifth row, at index 4.
        QJsonArray second;
        for (int n = 1; n <= 6; ++n)
            second.append(QJsonObject{{u"id"_s, u"2%1"_s.arg(n)}, {u"episode_num"_s, n}, {u"title"_s, u"T"_s}});
        openWith(QJsonObject{{u"episodes"_s, QJsonObject{
            {u"1"_s, QJsonArray{QJsonObject{{u"id"_s, u"11"_s}, {u"episode_num"_s, 1}}}}, {u"2"_s, second}}}});
        UserStore &store = *_account->state().userStore();
        store.setSeriesPointer(501, u"25"_s, 2, 5);
        SeriesPage page;
        page.setSeries(u"series:501"_s);
        // The page counts as loading as soon as it has a series, before loadNow() is awaited, so
        // an empty list is not taken for a finished one.
        QVERIFY(page.loading());
        QVERIFY(test::succeeds(page.loadNow()));
        QVERIFY(!page.loading() && !page.error());
        QCOMPARE(page.seasons(), QVariantList({1, 2}));
        QCOMPARE(page.season(), 2);
        QVERIFY(qFuzzyCompare(page.scrollOffset(), 384.8));
        // The ids of every season are stored, not just those of the season on show.
        QCOMPARE(store.knownEpisodes(501), std::optional<QStringList>({u"11"_s, u"21"_s, u"22"_s, u"23"_s,
                                                                        u"24"_s, u"25"_s, u"26"_s}));
        QVERIFY(page.tile(u"25"_s).value(u"current"_s).toBool());
        // Another season opens at its top; back at the pointer's, at the pointer.
        page.pickSeason(1);
        QCOMPARE(page.scrollOffset(), 0.0);
        QCOMPARE(page.episodeIds(), QStringList{u"11"_s});
        page.pickSeason(2);
        QVERIFY(qFuzzyCompare(page.scrollOffset(), 384.8));
    }

    void pointerInAMissingSeason()
    {
        openWith(QJsonObject{{u"episodes"_s, QJsonArray{QJsonArray{
            QJsonObject{{u"id"_s, u"a"_s}, {u"episode_num"_s, 1}}, QJsonObject{{u"id"_s, u"b"_s}, {u"episode_num"_s, 2}}}}}});
        // Neither season 4 nor the episode x9 is in the answer. The page falls back to the first
        // season and its top instead of opening an empty one.
        _account->state().userStore()->setSeriesPointer(501, u"x9"_s, 4, 2);
        SeriesPage page;
        page.setSeries(u"series:501"_s);
        QVERIFY(test::succeeds(page.loadNow()));
        QCOMPARE(page.season(), 1);
        QCOMPARE(page.scrollOffset(), 0.0);
    }

    // A failed request ends in the error state; retry loads again once the
    // provider answers.
    void failsAndRetries()
    {
        openWith(QJsonObject{{u"episodes"_s, QJsonObject{{u"1"_s, QJsonArray{QJsonObject{{u"id"_s, u"601"_s}}}}}}});
        // The fault is set after the account has opened and matches the series request alone, so
        // the rest of the provider still answers.
        _account->provider().setStatus(u"/player_api.php?*action=get_series_info*"_s, 500);
        SeriesPage page;
        page.setSeries(u"series:501"_s);
        // A failed request does not make the task throw: loadNow() finishes normally, and the
        // failure is read from error().
        QVERIFY(test::succeeds(page.loadNow()));
        QVERIFY(page.error());
        QVERIFY(!page.loading());
        _account->provider().clearFaults();
        page.retry();
        // retry() clears the error and goes back to loading before it returns; the answer comes in
        // later, hence the wait below.
        QVERIFY(page.loading() && !page.error());
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10'000);
        QVERIFY(!page.error());
        QCOMPARE(page.episodeIds(), QStringList{u"601"_s});
    }

    // Reading a 60 MB answer (225,000 episodes) never holds the interface
    // thread, and the user file does not take the episode ids.
    void aLongSeriesLeavesTheInterfaceFree()
    {
        openWith(json("{}"));
        const QString answer = writeLongSeries(_data->path());
        QVERIFY(!answer.isEmpty());
        // Guards the test itself: with a smaller answer the time limit below would prove little.
        QVERIFY(QFileInfo(answer).size() > 55'000'000);
        _account->provider().setFileAnswer(u"/player_api.php?*action=get_series_info*"_s, "application/json",
                                           answer);
        UserStore &store = *_account->state().userStore();
        // Pending writes go to disk first, so that the size taken next is a settled starting
        // point.
        QVERIFY(QCoro::waitFor(store.flush()));
        const qint64 fileBefore = QFileInfo(store.path()).size();

        SeriesPage page;
        page.setSeries(u"series:501"_s);
        // Shared with the coroutine, so that the flag still exists if the test returns early and
        // the load finishes afterwards.
        auto done = std::make_shared<bool>(false);
        // Started after the long file is written, so that the time spent preparing it does not
        // count against the page.
        test::StallProbe probe;
        // Page and flag are passed as parameters because these are copied into the coroutine's
        // frame. Captures would belong to the temporary lambda, which is gone before the load
        // resumes.
        [](SeriesPage *page, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await page->loadNow();
            *done = true;
        }(&page, done);
        // Polling keeps the event loop running, which the load needs to get on and the probe needs
        // to measure.
        QTRY_VERIFY_WITH_TIMEOUT(*done, 60'000);
        probe.stop();
        QVERIFY(!page.error());
        QCOMPARE(page.seasons().size(), 225);
        // There is no pointer, so season 1 opens with its 1,000 episodes.
        QCOMPARE(page.episodeIds().size(), 1000);
        QVERIFY2(probe.worstMs() < 150,
                 qPrintable(u"the interface thread stood still for %1 ms"_s.arg(probe.worstMs())));

        // Unlike in loadsAtThePointer(), no ids are remembered for a series of this length.
        QCOMPARE(store.knownEpisodes(501), std::nullopt);
        QVERIFY(QCoro::waitFor(store.flush()));
        // 4,096 bytes leave room for small entries. The 225,000 ids, of four to six digits each,
        // would take more than a megabyte.
        QVERIFY2(QFileInfo(store.path()).size() < fileBefore + 4096,
                 qPrintable(u"user file %1 bytes"_s.arg(QFileInfo(store.path()).size())));
    }

    void noAccountIsAnError()
    {
        openWith(json("{}"));
        // The account is closed before the page exists. loadNow() then has nothing to ask, and it
        // has to end in the error state and not stay loading.
        _account.reset();
        SeriesPage page;
        QVERIFY(test::succeeds(page.loadNow()));
        QVERIFY(page.error());
        QVERIFY(!page.loading());
    }
};

ZELVO_TEST_MAIN(SeriesPageTest)

#include "tst_seriespage.moc"
} // namespace tst_seriespage
