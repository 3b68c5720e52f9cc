// The movie page's loading: the information block and IMDb id from the
// loopback provider, the audio languages it learns (never over languages
// read from played tracks), and the IMDb rating from a loopback fake of the
// OMDb service, asked only with a key.
#include "../kit/kitaccount.h"
#include "support/fakeomdb.h"
#include "support/testmain.h"

#include "core/http/httpserver.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/ratings/imdbrating.h"
#include "features/ratings/titlehelpers.h"
#include "support/settle.h"
#include "ui/titles/moviepage.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_moviepage {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The votes are text with a comma, and the tests expect them back unchanged as "12,345".
const QByteArray kRated = R"({"imdbRating": "7.9", "imdbVotes": "12,345"})";

// Runs the lookup to its end. Two levels of optional fold into one, so a lookup without a value
// and one that found no rating both come back as nullopt.
std::optional<ImdbRating> fetch(const QString &key, std::optional<QString> id, const QString &title,
                                std::optional<int> year)
{
    return test::run(fetchImdbRating(key, std::move(id), title, year)).value.value_or(std::nullopt);
}

} // namespace

// Each case gets a fake OMDb from init(). Cases that need the provider or the store also call
// openWith(); the others test the lookup and the title cleaning without an account.
class MoviePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::FakeOmdb> _omdb;

    // An account whose provider answers movie 1001 with the info block.
    void openWith(const QJsonObject &info)
    {
        // The order matters: the directory has to exist before the provider's files are copied
        // into it, and the account is built on that copy. Only the document of movie 1001 is
        // replaced.
        _data = std::make_unique<QTemporaryDir>();
        const QString dir = test::providerCopy(_data->path(), [&](const QString &path, QJsonDocument &doc) {
            if (path == u"vod_info/1001.json")
                doc = QJsonDocument(QJsonObject{{u"info"_s, info}});
        });
        QVERIFY(!dir.isEmpty());
        _account = std::make_unique<test::KitAccount>(dir);
        // The key lives in the session's secret service: no case inherits one.
        QCoro::waitFor(SecureStorage::instance().remove(SettingsStore::kOmdbSecureKey));
        // Started after the stored key is gone, so the settings begin without one; the next line
        // makes sure of it. A case that wants a key sets it after openWith().
        QVERIFY(_account->start());
        QCOMPARE(_account->state().settings().omdbKey(), QString());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
    }

    // Valid only after openWith(): the store is dereferenced without a check.
    UserStore &store() { return *_account->state().userStore(); }

private Q_SLOTS:
    void initTestCase()
    {
        // missingSessionBus() gives the reason as text, empty when the bus is there, so the
        // failure message explains itself.
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        // A new fake for each case starts with no answers, no delay and an empty list of requests.
        // The lookup uses it only once listen() has pointed the address at it.
        _omdb = std::make_unique<test::FakeOmdb>();
        QVERIFY(_omdb->listen());
    }

    void cleanup()
    {
        // The account goes before the directory its files lie in. The fake is dropped here and not
        // left to init(): a new one made while the old still lived would remember the old one's
        // address as the one to restore.
        _account.reset();
        _data.reset();
        _omdb.reset();
    }

    // "answers" alternates query and body, and "asked" lists the exact requests in order. Year 0
    // stands for none. Ids are padded to seven digits, so "123" is asked as tt0000123, while
    // "0000000" counts as no id and goes straight to the title.
    void requests_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("answers"); // query=body pairs
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("result"); // rating|votes, "none" for none
        const QString rated = QString::fromLatin1(kRated);
        QTest::newRow("by id") << "tt0133093" << 1999 << QStringList{u"i=tt0133093"_s, rated}
                               << QStringList{u"apikey=K&i=tt0133093"_s} << "7.9|12,345";
        QTest::newRow("digits padded") << "123" << 0 << QStringList{u"i=tt0000123"_s, rated}
                                       << QStringList{u"apikey=K&i=tt0000123"_s} << "7.9|12,345";
        QTest::newRow("zeros: title at once") << "0000000" << 2019 << QStringList{u"t=Road"_s, rated}
                                              << QStringList{u"apikey=K&t=Road&y=2019"_s} << "7.9|12,345";
        // Two requests: "tt1" is asked as tt0000001, its "N/A" is no rating, and the title is
        // asked next.
        QTest::newRow("N/A falls back to the title")
            << "tt1" << 0 << QStringList{u"i=tt0000001"_s, uR"({"imdbRating": "N/A"})"_s, u"t=Road"_s, rated}
            << QStringList{u"apikey=K&i=tt0000001"_s, u"apikey=K&t=Road"_s} << "7.9|12,345";
        QTest::newRow("votes N/A") << "" << 0 << QStringList{u"t=Road"_s, uR"({"imdbRating": "6.1", "imdbVotes": "N/A"})"_s}
                                   << QStringList{u"apikey=K&t=Road"_s} << "6.1|";
        QTest::newRow("error page") << "" << 0 << QStringList{u"t=Road"_s, u"<html>busy</html>"_s}
                                    << QStringList{u"apikey=K&t=Road"_s} << "none";
    }

    void requests()
    {
        QFETCH(QString, id);
        QFETCH(int, year);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, result);
        // Takes the list two at a time; the bound i + 1 skips a last query that has no body.
        for (qsizetype i = 0; i + 1 < answers.size(); i += 2)
            _omdb->answer(answers.at(i), answers.at(i + 1).toUtf8());
        const std::optional<ImdbRating> rating =
            fetch(u"K"_s, id, u"Road"_s, year > 0 ? std::optional<int>(year) : std::nullopt);
        // The whole list is compared, so one request too many fails as well as a wrong one.
        QCOMPARE(_omdb->asked(), asked);
        QCOMPARE(rating ? rating->rating + u'|' + rating->votes.value_or(QString()) : u"none"_s, result);
    }

    void noKeyNoRequest()
    {
        // The answer is there to be had, so an empty result can't come from the fake knowing
        // nothing.
        _omdb->answer(u"i=tt0133093"_s, kRated);
        QCOMPARE(fetch(QString(), u"tt0133093"_s, u"Road"_s, 1999), std::nullopt);
        QCOMPARE(_omdb->asked().size(), 0);
    }

    void cleansTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("clean");
        QTest::newRow("release name") << "The.Long.Road.2019.1080p.WEB-DL.x264" << "The Long Road";
        QTest::newRow("brackets and dub words") << "[TR] Yol (2019) Türkçe Dublaj HD" << "Yol";
        // "Trend" and "Entry" contain "tr" and "en", which must go only when they stand as words
        // of their own.
        QTest::newRow("words inside others stay") << "Trend Entry" << "Trend Entry";
    }

    void cleansTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, clean);
        QCOMPARE(cleanTitle(title), clean);
    }

    // The information arrives first and ends the loading; the rating, asked
    // by the normalised id with the stored key, comes later.
    void loadsInfoThenRating()
    {
        // The id has six digits here and the fake knows the padded one alone: tt133093 has to
        // become tt0133093 or no rating comes.
        openWith(QJsonObject{{u"name"_s, u"The Long Road"_s}, {u"imdbid"_s, u"tt133093"_s}});
        _account->state().settings().setOmdbKey(u"K"_s);
        _omdb->answer(u"i=tt0133093"_s, kRated);
        // Holds the rating back for 400 ms, so that it is still missing when loadNow() ends and
        // the check for an empty rating can be made.
        _omdb->delay(400);
        MoviePage page;
        page.setMovie(QVariantMap{{u"key"_s, u"movie:1001"_s}});
        QVERIFY(page.loading());
        // Made before the loading starts, so that no signal is missed.
        QSignalSpy rated(&page, &MoviePage::ratingChanged);
        QVERIFY(test::succeeds(page.loadNow()));
        QVERIFY(!page.loading());
        QCOMPARE(page.info().value(u"name"_s).toString(), u"The Long Road"_s);
        QCOMPARE(page.imdbId(), u"tt0133093"_s);
        QCOMPARE(page.imdbRating(), QString());
        QVERIFY(rated.wait(5'000));
        QCOMPARE(page.imdbRating(), u"7.9"_s);
        QCOMPARE(page.imdbVotes(), u"12,345"_s);
    }

    void noKeyShowsNoRating()
    {
        // The id comes under "imdb_id" here and under "imdbid" in the case above.
        openWith(QJsonObject{{u"name"_s, u"The Long Road"_s}, {u"imdb_id"_s, u"tt0133093"_s}});
        _omdb->answer(u"i=tt0133093"_s, kRated);
        MoviePage page;
        page.setMovie(u"movie:1001"_s);
        QVERIFY(test::succeeds(page.loadNow()));
        // Leaves time for a request that should not come; checked at once, the empty list would
        // prove little.
        QTest::qWait(200);
        QCOMPARE(_omdb->asked().size(), 0);
        QCOMPARE(page.imdbRating(), QString());
        QVERIFY(!page.loading());
    }

    void learnsLanguages_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<bool>("storedFromTracks");
        QTest::addColumn<QStringList>("expected"); // audio codes stored, empty for none
        // Three-letter codes and names give two-letter codes, ahead of the
        // hint's; the hint's "orig" is never stored.
        QTest::newRow("list of tracks") << QByteArray(R"([{"tags": {"language": "tur"}}, {"tags": {"language": "English"}},
                                                         "x", {"tags": {"language": "und"}}])")
                                        << false << QStringList{u"tr"_s, u"en"_s, u"de"_s};
        // "ger" becomes "de", which the hint holds too; it is stored once.
        QTest::newRow("one track as a map") << QByteArray(R"({"tags": {"language": "ger"}})") << false
                                            << QStringList{u"de"_s};
        // Without a language from the tracks nothing is stored, although the hint has "de" to
        // offer.
        QTest::newRow("no tags") << QByteArray(R"({"codec": "aac"})") << false << QStringList();
        QTest::newRow("read from tracks already") << QByteArray(R"([{"tags": {"language": "fre"}}])") << true
                                                  << QStringList{u"ja"_s};
    }

    void learnsLanguages()
    {
        QFETCH(QByteArray, audio);
        QFETCH(bool, storedFromTracks);
        QFETCH(QStringList, expected);
        openWith(QJsonObject());
        Movie movie;
        movie.streamId = 1001;
        // Audio comes first and subtitles third, then the native and fromTracks flags. The hint
        // has to add "de" after the tracks' languages and pass on the subtitles and the native
        // flag.
        movie.langHint = LangInfo{{u"orig"_s, u"de"_s}, {}, {u"tr"_s}, true, false};
        if (storedFromTracks)
            store().setLangInfo(u"movie:1001"_s, LangInfo{{u"ja"_s}, {}, {}, false, true});
        // Wrapped in an object so that a row may hold either a list or a map and still come out as
        // one JSON value.
        QJsonObject info{{u"audio"_s, QJsonDocument::fromJson("{\"v\":" + audio + "}").object().value(u"v"_s)}};
        MoviePage::learnLang(&store(), movie, info);
        const std::optional<LangInfo> stored = store().langInfo(u"movie:1001"_s);
        if (expected.isEmpty()) {
            QCOMPARE(stored, std::nullopt);
            return;
        }
        QVERIFY(stored);
        // For the list row: "tur" and "English" give tr and en, "x" and "und" give nothing, then
        // the hint adds de without its "orig". The order counts.
        QCOMPARE(stored->audio, expected);
        // Languages read from played tracks stay as they were: the row's "fre" must not replace
        // the stored "ja".
        if (storedFromTracks) {
            QVERIFY(stored->fromTracks);
            return;
        }
        QCOMPARE(stored->subtitles, QStringList{u"tr"_s});
        QVERIFY(stored->native);
        QVERIFY(!stored->fromTracks);
    }
};

ZELVO_TEST_MAIN(MoviePageTest)

#include "tst_moviepage.moc"
} // namespace tst_moviepage
