/*
 * Checks the SubSource provider against a local fake service: its two-stage search, its choice of
 * title, its episode filter, and how it picks one subtitle out of a downloaded archive. A search
 * first looks up the title and then uses the movie id from that answer to ask for lists by
 * language. Downloads are fed archives that are written once into a temporary folder. Parsing and
 * title choice are called directly where no request is needed; the other tests set replies, run a
 * call to its end and look at the value, the error or the recorded requests.
 */
#include "features/subtitles/subsourceprovider.h"
#include "features/subtitles/subtitlefixtures.h"
#include "support/fakeservice.h"
#include "support/settle.h"
#include "support/stallprobe.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>


namespace tst_subsource {

using namespace zelvo;
using zelvo::test::FakeService;
using zelvo::test::run;
using zelvo::test::StallProbe;
using Failure = std::optional<SubtitleServiceFailure>;

// QJsonDocument takes only an array or an object at the top, hence the two branches. A value of
// another type becomes an empty object.
QByteArray bytesOf(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject listOf(const QJsonArray &data)
{
    return {{QStringLiteral("data"), data}};
}

// The local title and the original one differ, so a test can tell which was sent. The year in
// brackets has to be cut off before the search: "Inception [2010]" is looked up as "Inception".
SubtitleQuery movieQuery(const QStringList &languages)
{
    SubtitleQuery query;
    query.title = QStringLiteral("Yerel Ad");
    query.originalTitle = QStringLiteral("Inception [2010]");
    query.year = 2010;
    query.languages = languages;
    return query;
}

// The season is fixed at 1 and no year is set, so the choice of a title rests on its type, its
// season and its subtitle count.
SubtitleQuery episodeQuery(int episode)
{
    SubtitleQuery query;
    query.title = QStringLiteral("Show");
    query.season = 1;
    query.episode = episode;
    query.languages = {QStringLiteral("en")};
    return query;
}

// The language is what the fetched subtitle must report as its own, since an archive does not
// state one.
OnlineSubtitle subsourceResult(const QString &fileId)
{
    OnlineSubtitle result;
    result.provider = kSubSourceId;
    result.id = fileId;
    result.fileId = fileId;
    result.language = QStringLiteral("en");
    return result;
}

// Gives nullopt for success and the failure kind for an error of this provider. Anything else
// becomes `paid`, which no row expects, so a foreign exception or a wrong provider fails the
// comparison.
template <typename T>
Failure failureOf(const zelvo::test::Settled<T> &settled)
{
    if (!settled.error)
        return std::nullopt;
    try {
        std::rethrow_exception(settled.error);
    } catch (const SubtitleServiceException &error) {
        return error.provider() == kSubSourceId ? Failure(error.failure()) : Failure(SubtitleServiceFailure::paid);
    } catch (...) {
        return SubtitleServiceFailure::paid;
    }
}

// Keeps the parameters in the order they were sent, so the comparisons cover their order too.
QStringList pairsOf(const HttpRequest &request)
{
    QStringList pairs;
    for (const auto &[name, value] : request.query)
        pairs.append(name + QLatin1Char('=') + value);
    return pairs;
}

class TestSubSource : public QObject {
    Q_OBJECT

private slots:
    // The archives are made once, as that starts a Python process; the tests only read them. Both
    // calls return an empty string on success.
    void initTestCase()
    {
        QCOMPARE(_zips.make(), QString());
        QCOMPARE(_api.start(), QString());
    }
    // Runs before every test and data row. The fake service is shared, so its record and its
    // handler are cleared, or the counts and replies of one test would leak into the next.
    void init()
    {
        _api.clearSeen();
        _api.setHandler({});
        _accounts = std::make_unique<SubtitleAccounts>();
        _accounts->subsourceKey = QStringLiteral("ss-key");
        _provider = std::make_unique<SubSourceProvider>(_accounts.get(), _api.host());
    }

    // A missing key is not an error for a search, which gives an empty list; only the check names
    // the cause. Neither may send a request.
    void withoutKeyNothingIsSent()
    {
        _accounts->subsourceKey.reset();
        QCOMPARE(run(_provider->search(movieQuery({QStringLiteral("en")}))).value->size(), 0);
        QCOMPARE(run(_provider->check()).value, std::optional<Failure>(SubtitleServiceFailure::notConfigured));
        QCOMPARE(_api.count(), 0);
    }

    // The title first, then one list per language the table knows (each
    // once), all answered before the results are joined in their order.
    void searchAsksTitleThenLists()
    {
        _api.setReply(QStringLiteral("/api/v1/movies/search"),
                      FakeService::json(bytesOf(listOf({QJsonObject{{QStringLiteral("movieId"), 77},
                                                                    {QStringLiteral("releaseYear"), 2010}}}))));
        // The handler answers the lists, since their content depends on the language asked for;
        // nullopt leaves other paths to the fixed replies, here the title search.
        _api.setHandler([](const HttpRequest &request) -> std::optional<FakeService::Reply> {
            if (request.path != QLatin1String("/api/v1/subtitles"))
                return std::nullopt;
            // Turkish is held back for 300 ms and English answers at once, so results joined in
            // order of arrival would come out as en, tr and fail below.
            const QString language = request.queryValue(QStringLiteral("language"));
            const QJsonArray data{QJsonObject{{QStringLiteral("subtitleId"), language == QLatin1String("turkish") ? 1 : 2},
                                              {QStringLiteral("language"), language},
                                              {QStringLiteral("releaseInfo"), QJsonArray{"Inception.2010", "BluRay"}},
                                              {QStringLiteral("downloads"), 40.0},
                                              {QStringLiteral("hearingImpaired"), true}}};
            // The first list answers last.
            return FakeService::Reply{200, bytesOf(listOf(data)), {}, language == QLatin1String("turkish") ? 300 : 0};
        });
        // Of the four languages two requests remain: "xx" is not in the table and the second "tr"
        // is a repeat.
        const auto settled =
            run(_provider->search(movieQuery({QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("xx"), QStringLiteral("tr")})));
        QVERIFY(!settled.error);
        const QList<OnlineSubtitle> results = *settled.value;
        QCOMPARE(results.size(), 2);
        // The two parts of the release are joined with a blank, the service's "turkish" becomes
        // "tr" and the numeric id 1 becomes "1".
        QCOMPARE(results[0], (OnlineSubtitle{kSubSourceId, QStringLiteral("1"), QStringLiteral("tr"),
                                             QStringLiteral("Inception.2010 BluRay"), 40, false, true, false, QStringLiteral("1")}));
        QCOMPARE(results[1].language, QStringLiteral("en"));

        const QList<HttpRequest> titles = _api.requests(QStringLiteral("/api/v1/movies/search"));
        QCOMPARE(titles.size(), 1);
        QCOMPARE(pairsOf(titles[0]), (QStringList{QStringLiteral("searchType=text"), QStringLiteral("q=Inception"),
                                                  QStringLiteral("year=2010"), QStringLiteral("type=movie")}));
        QList<QByteArray> names;
        for (const auto &[name, value] : titles[0].headers)
            names.append(name.toLower());
        // Removes what the HTTP client adds by itself, so the comparison covers only the
        // provider's own headers and their order.
        names.removeIf([](const QByteArray &name) { return name != "x-api-key" && name != "user-agent" && name != "accept"; });
        QCOMPARE(names, (QList<QByteArray>{"x-api-key", "user-agent", "accept"}));
        QCOMPARE(titles[0].header("X-API-Key"), QByteArray("ss-key"));
        const QList<HttpRequest> lists = _api.requests(QStringLiteral("/api/v1/subtitles"));
        QCOMPARE(lists.size(), 2);
        QStringList asked;
        for (const HttpRequest &list : lists)
            asked.append(pairsOf(list).join(QLatin1Char('&')));
        // The two lists are asked for at the same time, so their order of arrival is not fixed;
        // sorting makes the comparison stable.
        asked.sort();
        QCOMPARE(asked, (QStringList{QStringLiteral("movieId=77&language=english&sort=popular"),
                                     QStringLiteral("movieId=77&language=turkish&sort=popular")}));
        // Both lists were out at once.
        QCOMPARE(_api.maxInFlight(), 2);
    }

    // The first two columns set the status of the title search and of the list. A 404 at either
    // stage means nothing was found and gives an empty result, while other error codes fail the
    // whole search.
    void searchFailures_data()
    {
        QTest::addColumn<int>("titleStatus");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("results");
        QTest::newRow("title 404") << 404 << 200 << Failure() << 0;
        QTest::newRow("title 401") << 401 << 200 << Failure(SubtitleServiceFailure::auth) << 0;
        QTest::newRow("title 429") << 429 << 200 << Failure(SubtitleServiceFailure::quota) << 0;
        QTest::newRow("list 500") << 200 << 500 << Failure(SubtitleServiceFailure::unreachable) << 0;
        QTest::newRow("list 404") << 200 << 404 << Failure() << 0;
    }
    void searchFailures()
    {
        QFETCH(int, titleStatus);
        QFETCH(int, listStatus);
        QFETCH(Failure, failure);
        QFETCH(int, results);
        // The title reply has a usable id even in the error rows, so the status alone decides the
        // outcome.
        _api.setReply(QStringLiteral("/api/v1/movies/search"),
                      FakeService::json(bytesOf(listOf({QJsonObject{{QStringLiteral("movieId"), 5}}})), titleStatus));
        _api.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(bytesOf(listOf({})), listStatus));
        const auto settled = run(_provider->search(movieQuery({QStringLiteral("en")})));
        QCOMPARE(failureOf(settled), failure);
        // There is a value only after success, so it may not be read in the rows that expect a
        // failure.
        if (!failure)
            QCOMPARE(settled.value->size(), results);
        // Bytes that are not UTF-8 are a bad reply.
        _api.setReply(QStringLiteral("/api/v1/movies/search"), FakeService::json("{\"data\": \"\xff\"}"));
        QCOMPARE(failureOf(run(_provider->search(movieQuery({QStringLiteral("en")})))),
                 Failure(SubtitleServiceFailure::unreachable));
    }

    // Picks are compared by movie id, with -1 for no pick.
    void titleChoice_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<SubtitleQuery>("query");
        QTest::addColumn<qint64>("picked");
        // For season 1 the entries 3, 4 and 5 qualify, with "TV series" and "tvseries" both
        // describing a series. Entry 3 has no subtitle count, 4 and 5 tie at 3, and the earlier
        // one wins, so 4 is picked. Entry 1 has the highest count but is a movie.
        const QByteArray shows = R"({"data": [
            {"movieId": 1, "type": "movie", "subtitleCount": 9},
            {"movieId": 2, "type": "tvseries", "season": 2},
            {"movieId": 3, "type": "TV series", "season": 1},
            {"movieId": 4, "type": "tvseries", "season": 1, "subtitleCount": 3},
            {"movieId": 5, "type": "tvseries", "season": 1, "subtitleCount": 3}]})";
        QTest::newRow("series with its season") << shows << episodeQuery(5) << qint64(4);
        QTest::newRow("movie query") << shows << movieQuery({}) << qint64(1);
        // The matching year outweighs the count: 9 has no subtitle count at all and still beats 8,
        // which is a year off.
        QTest::newRow("the year") << QByteArray(R"({"data": [{"movieId": 8, "releaseYear": 2009, "subtitleCount": 1},
                                                          {"movieId": 9, "releaseYear": 2010}]})")
                                  << movieQuery({}) << qint64(9);
        // An id given as a string does not count, and an entry that is not an object is skipped;
        // neither may throw.
        QTest::newRow("no candidates") << QByteArray(R"({"data": [{"movieId": "7"}, 3]})") << movieQuery({}) << qint64(-1);
        QTest::newRow("no list") << QByteArray(R"({"data": {}})") << movieQuery({}) << qint64(-1);
    }
    void titleChoice()
    {
        QFETCH(QByteArray, reply);
        QFETCH(SubtitleQuery, query);
        QFETCH(qint64, picked);
        const QJsonValue json = QJsonDocument::fromJson(reply).object();
        QCOMPARE(SubSourceProvider::pickTitle(json, query).value_or(-1), picked);
    }

    // Releases naming another episode go; season packs stay.
    void episodeFilter()
    {
        QJsonArray data;
        int id = 0;
        // S01E15 is there to catch a search for a bare 5, which would take it for episode 5. "Show
        // Season 1" names no episode and stays as a pack, and EP05 passes without a season.
        for (const char *release : {"Show S01E05", "Show.1x05", "Show Season 1", "Show S01E06", "Show S01E15", "Show EP05"})
            data.append(QJsonObject{{QStringLiteral("subtitleId"), ++id}, {QStringLiteral("releaseInfo"), release},
                                    {QStringLiteral("language"), QStringLiteral("English")}});
        // An entry without an id cannot be downloaded, so it must be dropped whatever the query.
        data.append(QJsonObject{{QStringLiteral("releaseInfo"), QStringLiteral("no id")}});
        QStringList kept;
        for (const OnlineSubtitle &result : SubSourceProvider::parseSubtitles(listOf(data), episodeQuery(5)))
            kept.append(result.release);
        QCOMPARE(kept, (QStringList{QStringLiteral("Show S01E05"), QStringLiteral("Show.1x05"),
                                    QStringLiteral("Show Season 1"), QStringLiteral("Show EP05")}));
        // A movie query has no episode to filter by, so all six entries with an id come back and
        // only the seventh is missing.
        QCOMPARE(SubSourceProvider::parseSubtitles(listOf(data), movieQuery({})).size(), 6);
    }

    // Names arrive in mixed case and with underscores. Swahili gives "sw", its first two letters,
    // and a single letter comes back as it is, so short input must not be read past its end.
    void languageCodes()
    {
        QCOMPARE(SubSourceProvider::_iso(QStringLiteral("Turkish")), QStringLiteral("tr"));
        QCOMPARE(SubSourceProvider::_iso(QStringLiteral("farsi_persian")), QStringLiteral("fa"));
        QCOMPARE(SubSourceProvider::_iso(QStringLiteral("Brazilian_Portuguese")), QStringLiteral("pt"));
        QCOMPARE(SubSourceProvider::_iso(QStringLiteral("Swahili")), QStringLiteral("sw"));
        QCOMPARE(SubSourceProvider::_iso(QStringLiteral("x")), QStringLiteral("x"));
    }

    // Episode 0 stands for a download without a query. The names expected are bare file names,
    // even when the entry lies in a folder of the archive.
    void downloadPick_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("episode");
        QTest::addColumn<QString>("name");
        // A forced subtitle is passed over when there is a normal one, but it is taken when
        // nothing else is in the archive, as the next row shows.
        QTest::newRow("forced and normal") << "forced.zip" << 0 << "Show.srt";
        QTest::newRow("only forced") << "onlyforced.zip" << 0 << "b.FORCED.srt";
        QTest::newRow("Bölüm 05") << "episodes.zip" << 5 << "Dizi Bölüm 05.srt";
        QTest::newRow("x05") << "crossed.zip" << 5 << "Show.1x05.srt";
        // No entry is for episode 7, so the pick falls back to the largest one, the same as for a
        // movie below, instead of failing.
        QTest::newRow("no name matches") << "episodes.zip" << 7 << "Dizi Bölüm 15.srt";
        QTest::newRow("movie: the largest") << "episodes.zip" << 0 << "Dizi Bölüm 15.srt";
        QTest::newRow("in a folder") << "mixed.zip" << 0 << "Movie.srt";
    }
    void downloadPick()
    {
        QFETCH(QString, archive);
        QFETCH(int, episode);
        QFETCH(QString, name);
        // The id holds a blank, so the provider has to escape it in the URL for the request to
        // reach this path.
        _api.setReply(QStringLiteral("/api/v1/subtitles/a b/download"),
                      FakeService::Reply{200, _zips.bytes(archive), {{"Content-Type", "application/zip"}}});
        const std::optional<SubtitleQuery> query = episode ? std::optional(episodeQuery(episode)) : std::nullopt;
        const auto settled = run(_provider->download(subsourceResult(QStringLiteral("a b")), query));
        QVERIFY(!settled.error);
        QCOMPARE(settled.value->name, name);
        QCOMPARE(settled.value->provider, kSubSourceId);
        QCOMPARE(settled.value->lang, QStringLiteral("en"));
    }

    // 60 MB to inflate within every limit: read on a worker, so the event
    // loop keeps turning while the download is unpacked.
    void heavyArchiveLeavesTheLoopTurning()
    {
        _api.setReply(QStringLiteral("/api/v1/subtitles/7/download"),
                      FakeService::Reply{200, _zips.bytes(QStringLiteral("heavy.zip")), {{"Content-Type", "application/zip"}}});
        // The probe starts before the download and stops right after it, so the checks that follow
        // do not count towards the stall.
        StallProbe probe;
        const auto settled = run(_provider->download(subsourceResult(QStringLiteral("7")), std::nullopt));
        probe.stop();
        QVERIFY(!settled.error);
        QCOMPARE(settled.value->name, QStringLiteral("heavy000000.srt"));
        // The size of one entry, 5000 * 41 = 205000 bytes, shows that the picked subtitle came
        // through whole.
        QCOMPARE(settled.value->bytes.size(), 5000 * 41);
        // Inflating the archive on the event loop's own thread would hold the loop up for the
        // length of that work; at most 49 ms are accepted.
        QVERIFY2(probe.worstMs() < 50, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(probe.worstMs())));
    }

    // A 404 is a failure here, unlike in a search, since the file asked for was listed before.
    void downloadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("401") << 401 << QByteArray() << Failure(SubtitleServiceFailure::auth);
        QTest::newRow("429") << 429 << QByteArray() << Failure(SubtitleServiceFailure::quota);
        QTest::newRow("404") << 404 << QByteArray() << Failure(SubtitleServiceFailure::unreachable);
        // The body starts with the signature of a zip entry but holds nothing readable, so a good
        // status and a good start are not enough. The blank after \x04 is needed, as the b would
        // otherwise be read as part of the hex escape.
        QTest::newRow("no subtitle inside") << 200 << QByteArray("PK\x03\x04 broken") << Failure(SubtitleServiceFailure::unreachable);
    }
    void downloadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Failure, failure);
        _api.setReply(QStringLiteral("/api/v1/subtitles/9/download"), FakeService::Reply{status, body, {}});
        QCOMPARE(failureOf(run(_provider->download(subsourceResult(QStringLiteral("9")), std::nullopt))), failure);
    }

    // The check reports its finding as a value and does not throw. A 404 counts as unreachable
    // here, although a search takes it for an empty answer.
    void checkAnswers()
    {
        // The first element spells out the pair type, which the braced ones after it then take on.
        for (const auto &[status, expected] : {std::pair{200, Failure()}, {403, Failure(SubtitleServiceFailure::auth)},
                                               {429, Failure(SubtitleServiceFailure::quota)},
                                               {404, Failure(SubtitleServiceFailure::unreachable)}}) {
            _api.setReply(QStringLiteral("/api/v1/movies/search"), FakeService::json("{}", status));
            QCOMPARE(run(_provider->check()).value, std::optional<Failure>(expected));
        }
        // The check is a title search with a fixed word, so it sends neither a year nor a type.
        QCOMPARE(pairsOf(_api.requests().last()), (QStringList{QStringLiteral("searchType=text"), QStringLiteral("q=inception")}));
    }

private:
    // Owns the temporary folder, which is deleted along with the test object.
    zelvo::test::SubtitleZips _zips;
    FakeService _api;
    // Declared before the provider, which points to it, and so destroyed after it.
    std::unique_ptr<SubtitleAccounts> _accounts;
    std::unique_ptr<SubSourceProvider> _provider;
};

ZELVO_TEST_GUILESS_MAIN(TestSubSource)

#include "tst_subsource.moc"
} // namespace tst_subsource
