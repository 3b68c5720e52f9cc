/*
 * Tests the search for a poster by title at two levels. First the matcher gets replies as plain
 * JSON and must pick the right item or none. Then whole lookups run against a fake web service,
 * which records each request and its times, so the tests can check what was asked, in which order,
 * how far apart, and how errors end a lookup. The service is shared by all tests, so init clears
 * its table, its queue of replies and its record before each one.
 */
#include "features/posters/posternames.h"
#include "features/posters/postersearch.h"
#include "support/fakefeatures.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_postersearch {

using namespace zelvo;
using zelvo::test::FakeFeatures;
using zelvo::test::FakeService;
using zelvo::test::run;
using Item = FakeFeatures::Item;
using Year = std::optional<int>;
using Found = std::optional<MediaPoster>;

// Gives the text of the error a lookup ended with, or an empty string when it ended without one.
// An exception pointer cannot be read directly, so the error is thrown again and caught here.
QString errorOf(const zelvo::test::Settled<Found> &settled)
{
    if (!settled.error)
        return {};
    try {
        std::rethrow_exception(settled.error);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("?");
}

// What a request asked: "query" and "year" (or "-").
QString askedOf(const HttpRequest &request)
{
    return request.queryValue(QStringLiteral("query")) + u'/'
           + (request.hasQueryItem(QStringLiteral("year")) ? request.queryValue(QStringLiteral("year"))
                                                           : QStringLiteral("-"));
}

class TestPosterSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(_service.start(), QString()); }
    void init()
    {
        _features.clear();
        _service.clearSeen();
        _service.clearReply(FakeFeatures::path);
    }

    // The matcher over one reply, as pure data.
    void matches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Year>("year");
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<Found>("expected");
        const QString img = QStringLiteral("https://img.example/a.jpg");
        const QString other = QStringLiteral("https://img.example/b.jpg");
        // "Dune" is only the part before the colon, which is enough because the years agree as
        // well. The next row drops the year and gets nothing: as whole titles the two score only
        // about 0.31.
        QTest::newRow("main part with both years") << "Dune" << Year(2021) << QList<Item>{{"Dune: Part One", 2021, img}}
                                                   << Found(MediaPoster{img, "Dune: Part One", 2021});
        QTest::newRow("main part needs a year") << "Dune" << Year() << QList<Item>{{"Dune: Part One", 2021, img}}
                                                << Found();
        // A year may be off by one in either direction: for 1999 the items of 1998 to 2000 match,
        // those of 1997 and 2001 do not, although the title is the same.
        for (int candidate : {1997, 1998, 1999, 2000, 2001}) {
            const bool near = candidate >= 1998 && candidate <= 2000;
            QTest::addRow("year %d for 1999", candidate)
                << "The Matrix" << Year(1999) << QList<Item>{{"The Matrix", candidate, img}}
                << (near ? Found(MediaPoster{img, "The Matrix", candidate}) : Found());
        }
        // The item gives its year as a string, and the poster found still holds it as a number.
        QTest::newRow("year as text") << "Heat" << Year(1995) << QList<Item>{{"Heat", "1995", img}}
                                      << Found(MediaPoster{img, "Heat", 1995});
        const QString fellowship = QStringLiteral("The Lord of the Rings The Fellowship of the Ring");
        // The name is only the beginning of the item's title. That is accepted for a name this
        // long, five words, when both years are known and near; 2001 and 2002 are.
        QTest::newRow("four-word prefix") << "The Lord of the Rings" << Year(2001)
                                          << QList<Item>{{fellowship, 2002, img}}
                                          << Found(MediaPoster{img, fellowship, 2002});
        QTest::newRow("prefix needs both years") << "The Lord of the Rings" << Year()
                                                 << QList<Item>{{fellowship, 2002, img}} << Found();
        // The years are equal here, so it is the length of the name alone that rules the item out.
        QTest::newRow("three words are no prefix") << "The Lord Rings" << Year(2001)
                                                   << QList<Item>{{"The Lord Rings of Power and Glory", 2001, img}}
                                                   << Found();
        // The first three items fit by title and year but have no usable image: two are
        // placeholders by their file name and one is not served over the web. They are passed over
        // and the fourth is taken.
        QTest::newRow("no-poster never") << "Heat" << Year(1995)
                                         << QList<Item>{{"Heat", 1995, "https://img.example/no-poster.png"},
                                                        {"Heat", 1995, "https://img.example/empty.jpg"},
                                                        {"Heat", 1995, "ftp://img.example/heat.jpg"},
                                                        {"HEAT", 1995, other}}
                                         << Found(MediaPoster{other, "HEAT", 1995});
        // The match comes from the title, but the poster is named by the original title when the
        // item has one.
        QTest::newRow("original title named") << "Spirited Away" << Year(2001)
                                              << QList<Item>{{"Spirited Away", 2001, img, "Sen to Chihiro"}}
                                              << Found(MediaPoster{img, "Sen to Chihiro", 2001});
        // A null original title counts as absent, so the plain title is used.
        QTest::newRow("null original title") << "Spirited Away" << Year(2001)
                                             << QList<Item>{{"Spirited Away", 2001, img, QJsonValue::Null}}
                                             << Found(MediaPoster{img, "Spirited Away", 2001});
        // The item's title does not resemble the name at all; its original title alone makes the
        // match.
        QTest::newRow("matched by the original") << "Sen to Chihiro" << Year()
                                                 << QList<Item>{{"Spirited Away", {}, img, "Sen to Chihiro"}}
                                                 << Found(MediaPoster{img, "Sen to Chihiro", {}});
        // Both items score 1.0 and no year was asked for, so a later item has to be better, not
        // just equal, to replace an earlier one.
        QTest::newRow("tie keeps the first") << "Heat" << Year() << QList<Item>{{"Heat", 1995, img}, {"Heat", 1986, other}}
                                             << Found(MediaPoster{img, "Heat", 1995});
        QTest::newRow("better later wins") << "Heat" << Year() << QList<Item>{{"Heap", {}, img}, {"Heat", {}, other}}
                                           << Found(MediaPoster{other, "Heat", {}});
        // The name is also compared without its bracketed part, which makes it equal to the item's
        // title.
        QTest::newRow("plain title of the name") << "Alien (Director's Cut)" << Year(1979)
                                                 << QList<Item>{{"Alien", 1979, img}}
                                                 << Found(MediaPoster{img, "Alien", 1979});
        // One edit over five units gives 0.8, just under the limit.
        QTest::newRow("below 0.85") << "Heat" << Year() << QList<Item>{{"Heart", {}, img}} << Found();
    }
    void matches()
    {
        QFETCH(QString, name);
        QFETCH(Year, year);
        QFETCH(QList<Item>, items);
        QFETCH(Found, expected);
        QCOMPARE(_bestPoster(FakeFeatures::reply(items), name, year), expected);
    }

    // A reply of an unexpected shape counts as no match and not as an error: data that is no list,
    // no data at all, and a list whose entries or attributes are no objects.
    void replyShapes()
    {
        QCOMPARE(_bestPoster(QJsonObject{{QStringLiteral("data"), QStringLiteral("x")}}, "Heat", {}), Found());
        QCOMPARE(_bestPoster(QJsonObject{}, "Heat", {}), Found());
        const QJsonObject odd{{QStringLiteral("data"), QJsonArray{1, QJsonObject{{QStringLiteral("attributes"), 2}}}}};
        QCOMPARE(_bestPoster(odd, "Heat", {}), Found());
    }

    // One request per attempt with the query, the type, the year, the key
    // and the user agent; attempts 250 ms apart, stopping at the first match.
    void attempts()
    {
        // The service knows only the short title, so the attempts with the full name must come
        // back empty first.
        _features.answer("Alien", {{"Alien", 1979, "https://img.example/alien.jpg"}});
        const auto found = run(search("Alien (Director's Cut)", 1979, PosterKind::series));
        // There are two levels of optional: the outer one says that the task gave a value, the
        // inner one whether a poster was found.
        QCOMPARE(found.value, std::optional<Found>(MediaPoster{"https://img.example/alien.jpg", "Alien", 1979}));
        const QList<FakeService::Seen> &seen = _service.seen();
        QStringList asked;
        for (const FakeService::Seen &one : seen)
            asked.append(askedOf(one.request));
        // The full name goes out with the year, then without it, and only then the title without
        // its brackets, which matches and ends the lookup.
        QCOMPARE(asked, QStringList({"Alien (Director's Cut)/1979", "Alien (Director's Cut)/-", "Alien/1979"}));
        const HttpRequest &first = seen.first().request;
        QCOMPARE(first.path, FakeFeatures::path);
        QStringList names;
        for (const auto &[name, value] : first.query)
            names.append(name + u'=' + value);
        // The order of the parameters is checked too, and so is the type: a series is asked for as
        // tvshow.
        QCOMPARE(names, QStringList({"query=Alien (Director's Cut)", "type=tvshow", "year=1979"}));
        QCOMPARE(first.header("Api-Key"), QByteArray("key-1"));
        QCOMPARE(first.header("User-Agent"), QByteArray("Zelvo Player v1.0"));
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i].arrivedMs - seen[i - 1].answeredMs >= 250, qPrintable(QString::number(i)));

        _service.clearSeen();
        // The lookup ended normally without a poster, so the outer optional is filled and the
        // inner one is empty.
        QCOMPARE(run(search("Nothing Here", 2001, PosterKind::movie)).value, std::optional<Found>(Found()));
        // The name has nothing to strip, so there is no shorter title to try: one attempt with the
        // year and one without. Without a year to begin with, only one is left, as the last check
        // shows.
        QCOMPARE(_service.count(), 2);
        QCOMPARE(_service.requests().first().queryValue(QStringLiteral("type")), QStringLiteral("movie"));
        _service.clearSeen();
        QCOMPARE(run(search("Nothing Here", {}, PosterKind::movie)).value, std::optional<Found>(Found()));
        QCOMPARE(_service.count(), 1);
    }

    void retriesOnce429()
    {
        _features.answer("Heat", {{"Heat", 1995, "https://img.example/heat.jpg"}});
        // The queued reply is used up by the first request, and the second gets the answer from
        // the table.
        _service.enqueue(FakeFeatures::path, FakeService::json("{}", 429));
        const auto found = run(search("Heat", {}, PosterKind::movie));
        QCOMPARE(found.value, std::optional<Found>(MediaPoster{"https://img.example/heat.jpg", "Heat", 1995}));
        // A name without a year has a single attempt, so the second request can only be the retry
        // of the first.
        QCOMPARE(_service.count(), 2);
        QVERIFY(_service.seen()[1].arrivedMs - _service.seen()[0].answeredMs >= 1200);
    }

    // The first failing attempt ends the lookup with its error.
    void failures_data()
    {
        QTest::addColumn<QList<FakeService::Reply>>("replies");
        QTest::addColumn<QString>("error");
        // The second 429 is the answer to the retry, so the lookup gives up after two requests.
        QTest::newRow("429 twice") << QList<FakeService::Reply>{FakeService::json("{}", 429), FakeService::json("{}", 429)}
                                   << "features 429";
        QTest::newRow("server error") << QList<FakeService::Reply>{FakeService::json("{}", 503)} << "features 503";
        QTest::newRow("no JSON") << QList<FakeService::Reply>{FakeService::Reply{200, "<html>oops</html>", {}}}
                                 << "features reply is no JSON object";
        QTest::newRow("JSON array") << QList<FakeService::Reply>{FakeService::json("[]")}
                                    << "features reply is no JSON object";
        // The brackets and quotes are in order, but the byte inside the string cannot occur in
        // UTF-8, so the whole reply is refused.
        QTest::newRow("not UTF-8") << QList<FakeService::Reply>{FakeService::json("{\"data\":[\"\xff\"]}")}
                                   << "features reply is no JSON object";
    }
    void failures()
    {
        QFETCH(QList<FakeService::Reply>, replies);
        QFETCH(QString, error);
        for (const FakeService::Reply &reply : replies)
            _service.enqueue(FakeFeatures::path, reply);
        // The year would allow another attempt without it, so the count below shows that none
        // follows an error.
        const auto found = run(search("Heat", 1995, PosterKind::movie));
        QCOMPARE(errorOf(found), error);
        // As many requests as queued replies: neither an attempt too many nor a reply left for the
        // next test.
        QCOMPARE(_service.count(), replies.size());
    }

    // With no key or no name the lookup ends at once with an empty result, not with an error, and
    // the service is never contacted.
    void nothingToAsk()
    {
        PosterSearchOptions options{QString(), nullptr, _service.host()};
        QCOMPARE(run(openSubtitlesPoster("Heat", 1995, PosterKind::movie, options)).value, std::optional<Found>(Found()));
        QCOMPARE(run(search("", 1995, PosterKind::movie)).value, std::optional<Found>(Found()));
        QCOMPARE(_service.count(), 0);
    }

private:
    // Hands back the task without waiting for it, so the caller decides how to run it. Key and
    // host are the same for each lookup, which leaves name, year and kind to the test.
    QCoro::Task<Found> search(const QString &name, Year year, PosterKind kind)
    {
        return openSubtitlesPoster(name, year, kind, PosterSearchOptions{QStringLiteral("key-1"), nullptr, _service.host()});
    }

    FakeService _service;
    // Takes _service when it is constructed, so the order of these two members matters.
    FakeFeatures _features{_service};
};

ZELVO_TEST_GUILESS_MAIN(TestPosterSearch)

#include "tst_postersearch.moc"
} // namespace tst_postersearch
