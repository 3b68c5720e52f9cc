/*
 * Drives the OpenSubtitles provider against local fake HTTP services and checks both what it sends
 * and what it makes of the answers. The helpers build queries, results and JSON replies; a test
 * sets replies on the fake, runs a provider call to its end, then reads the recorded requests or
 * the settled value or error. Accounts are changed in place between calls, because the provider
 * reads them through the pointer it was built with. A provider remembers its token and its host
 * from one call to the next, so the order of calls within a test matters, while each test starts
 * with a new one.
 */
#include "features/subtitles/opensubtitlesprovider.h"
#include "support/fakeservice.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>


namespace tst_opensubtitles {

using namespace zelvo;
using zelvo::test::FakeService;
using zelvo::test::run;
using Failure = std::optional<SubtitleServiceFailure>;

// A query with a title and nothing else, for tests in which only the service's answer counts.
SubtitleQuery titled(const QString &title)
{
    SubtitleQuery query;
    query.title = title;
    return query;
}

// The fileId is the part a download turns into its request; the id stays at "1" throughout.
// Language and release come back in the fetched subtitle's lang and, when the service names no
// file, in its name.
OnlineSubtitle fileResult(const QString &fileId, const QString &language = {}, const QString &release = {})
{
    OnlineSubtitle result;
    result.provider = kOpenSubtitlesId;
    result.id = QStringLiteral("1");
    result.language = language;
    result.release = release;
    result.fileId = fileId;
    return result;
}

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An empty array gives a well-formed reply without hits, which must count as success and not as a
// bad reply.
QByteArray searchReply(const QJsonArray &data)
{
    return jsonBytes({{QStringLiteral("data"), data}});
}

// One search hit in the service's shape. It sets the hash and AI flags but leaves out the one for
// hearing impaired, so the parser has to fall back to false there. The download count is a double
// and the file id a number, while the parsed result holds an integer and a string.
QJsonObject item(const QString &id, const QString &lang, const QString &release, int fileId)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("language"), lang},
                         {QStringLiteral("release"), release},
                         {QStringLiteral("download_count"), 1234.0},
                         {QStringLiteral("moviehash_match"), true},
                         {QStringLiteral("ai_translated"), true},
                         {QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("file_id"), fileId},
                                                                          {QStringLiteral("file_name"), "x.srt"}}}}}}};
}

// Turns a settled call into a value QCOMPARE can match: nullopt for success, else the failure
// kind. The kind `paid` serves as the marker for an unexpected error, so a row expecting quota or
// auth fails its comparison when the wrong provider raised it.
template <typename T>
std::optional<SubtitleServiceFailure> failureOf(const zelvo::test::Settled<T> &settled)
{
    if (!settled.error)
        return std::nullopt;
    try {
        std::rethrow_exception(settled.error);
    } catch (const SubtitleServiceException &error) {
        if (error.provider() != kOpenSubtitlesId)
            return SubtitleServiceFailure::paid; // never raised: marks a wrong provider
        return error.failure();
    } catch (...) {
        // An exception of another type gets the same marker, so it shows up as a failed comparison
        // and does not escape the test function.
        return SubtitleServiceFailure::paid;
    }
}

// Keeps the headers the provider is responsible for and drops those the HTTP client adds itself,
// such as Host. The order of sending is kept, so comparing the list checks order, presence and
// absence at once.
QList<QByteArray> headerNames(const HttpRequest &request)
{
    static const QList<QByteArray> ours{"api-key", "user-agent", "accept", "content-type", "authorization"};
    QList<QByteArray> names;
    for (const auto &[name, value] : request.headers) {
        // Header names do not depend on case, so they are compared in lower case.
        if (ours.contains(name.toLower()))
            names.append(name.toLower());
    }
    return names;
}

class TestOpenSubtitles : public QObject {
    Q_OBJECT

private slots:
    // The fakes start once and serve all the tests; start() gives an empty string on success,
    // otherwise the comparison prints its text.
    void initTestCase()
    {
        QCOMPARE(_api.start(), QString());
        QCOMPARE(_moved.start(), QString());
    }
    // Qt Test runs this before each test function and each data row. The fakes live on between
    // them, so their recorded requests and handlers are cleared, while new accounts and a new
    // provider make sure that no token or moved host carries over.
    void init()
    {
        for (FakeService *fake : {&_api, &_moved}) {
            fake->clearSeen();
            fake->setHandler({});
        }
        _accounts = std::make_unique<SubtitleAccounts>();
        // Only a key is stored at first, with no user or password, so a test that needs a login
        // has to add both.
        _accounts->osKey = QStringLiteral("own-key");
        _provider = std::make_unique<OpenSubtitlesProvider>(_accounts.get(), _api.host());
        // The login and file replies are set again each time because some rows of downloadFailures
        // replace them with errors.
        _api.setReply(QStringLiteral("/api/v1/login"),
                      FakeService::json(jsonBytes({{QStringLiteral("token"), QStringLiteral("tok-1")}})));
        _api.setReply(QStringLiteral("/file.srt"), FakeService::Reply{200, "1\n00:00:01,000 --> 00:00:02,000\nHi\n", {}});
    }

    void searchParameters_data();
    void searchParameters();
    void parsesResults();
    void searchFailures_data();
    void searchFailures();
    void downloadSignsInOnce();
    void downloadFailures_data();
    void downloadFailures();
    void baseUrlMovesHost();
    void checkAnswers_data();
    void checkAnswers();

private:
    // Downloads and hands back the subtitle, or an empty one after an error.
    FetchedSubtitle downloadOk(const OnlineSubtitle &result);
    // Sets the answer to a download request. An undefined fileName leaves the file_name key out of
    // the reply altogether, which is how a test gets the provider to name the file itself.
    void linkTo(const QString &link, const QJsonValue &fileName = QJsonValue::Undefined)
    {
        QJsonObject reply{{QStringLiteral("link"), link}};
        if (!fileName.isUndefined())
            reply.insert(QStringLiteral("file_name"), fileName);
        _api.setReply(QStringLiteral("/api/v1/download"), FakeService::json(jsonBytes(reply)));
    }

    FakeService _api;
    FakeService _moved; // the host a login's base_url names
    // Declared before the provider so that it is destroyed after it; the provider holds a plain
    // pointer to these accounts.
    std::unique_ptr<SubtitleAccounts> _accounts;
    std::unique_ptr<OpenSubtitlesProvider> _provider;
};

// Each row pairs a query with the exact parameter string it must produce.
void TestOpenSubtitles::searchParameters_data()
{
    QTest::addColumn<SubtitleQuery>("query");
    QTest::addColumn<QString>("sent");
    SubtitleQuery movie;
    // Both titles are set to show which one is used: "The Matrix (1999) 1080p" becomes "the
    // matrix", so the original title wins, loses its year and quality tags and is put in lower
    // case. The languages go in as tr, en and come out sorted as en,tr.
    movie.title = QStringLiteral("Başlık");
    movie.originalTitle = QStringLiteral("The Matrix (1999) 1080p");
    movie.year = 1999;
    movie.movieHash = QStringLiteral("00000000deadbeef");
    movie.languages = {QStringLiteral("tr"), QStringLiteral("en")};
    QTest::newRow("movie by title") << movie
                                    << "languages=en,tr&moviehash=00000000deadbeef&query=the matrix&year=1999&type=movie";
    // With a TMDB id the title is not sent, and for an episode the id goes out as that of the
    // parent show. The year 2010 is set here but must not appear among the parameters.
    SubtitleQuery episode;
    episode.title = QStringLiteral("Show");
    episode.season = 2;
    episode.episode = 5;
    episode.year = 2010;
    episode.tmdbId = 1399;
    episode.languages = {QStringLiteral("en")};
    QTest::newRow("episode by tmdb") << episode
                                     << "languages=en&parent_tmdb_id=1399&season_number=2&episode_number=5&type=episode";
    // The same film with an id: tmdb_id takes the place of the query text, while the year and type
    // stay. Without a hash the moviehash parameter is left out, not sent empty.
    SubtitleQuery byId = movie;
    byId.tmdbId = 603;
    byId.movieHash.reset();
    QTest::newRow("movie by tmdb") << byId << "languages=en,tr&tmdb_id=603&year=1999&type=movie";
}

void TestOpenSubtitles::searchParameters()
{
    QFETCH(SubtitleQuery, query);
    QFETCH(QString, sent);
    _api.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(searchReply({})));
    // The reply holds no hits, so this also checks that an empty list is no error.
    QVERIFY(!run(_provider->search(query)).error);
    const QList<HttpRequest> requests = _api.requests(QStringLiteral("/api/v1/subtitles"));
    QCOMPARE(requests.size(), 1);
    QStringList pairs;
    // The pairs are joined in the order they were sent, so a parameter that moves fails the test
    // just as a missing one does.
    for (const auto &[name, value] : requests[0].query)
        pairs.append(name + QLatin1Char('=') + value);
    QCOMPARE(pairs.join(QLatin1Char('&')), sent);
    // A search carries neither a content type nor an authorization header; either one would make
    // this list longer.
    QCOMPARE(headerNames(requests[0]), (QList<QByteArray>{"api-key", "user-agent", "accept"}));
    QCOMPARE(requests[0].header("Api-Key"), QByteArray("own-key"));
    QCOMPARE(requests[0].header("User-Agent"), QByteArray("Zelvo Player v1.0"));
    // A search does not sign in.
    QCOMPARE(_api.count(QStringLiteral("/api/v1/login")), 0);
}

// Feeds the parser three hits: a full one, one without files and one with hardly any attributes.
// It is called directly, so no request is involved.
void TestOpenSubtitles::parsesResults()
{
    QJsonObject noFiles = item(QStringLiteral("9"), QStringLiteral("en"), QStringLiteral("gone"), 1);
    QJsonObject attributes = noFiles.value(QStringLiteral("attributes")).toObject();
    attributes.remove(QStringLiteral("files"));
    // QJsonObject hands out copies, so the changed attributes have to be put back into the item to
    // take effect.
    noFiles.insert(QStringLiteral("attributes"), attributes);
    // The id is a number and the file id a string, the reverse of what item() builds; both forms
    // must end up as strings.
    QJsonObject bare{{QStringLiteral("id"), 77},
                     {QStringLiteral("attributes"),
                      QJsonObject{{QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("file_id"), "f-2"},
                                                                                   {QStringLiteral("file_name"), "n.srt"}}}}}}};
    const QList<OnlineSubtitle> results = OpenSubtitlesProvider::parseOpenSubtitles(
        searchReply({item(QStringLiteral("1"), QStringLiteral("EN"), QStringLiteral("Rel"), 555), noFiles, bare}));
    // The hit without files has nothing to download and is dropped, which leaves two of the three.
    QCOMPARE(results.size(), 2);
    // "EN" is lowered to "en", 1234.0 becomes 1234 and the number 555 becomes "555".
    QCOMPARE(results[0], (OnlineSubtitle{kOpenSubtitlesId, QStringLiteral("1"), QStringLiteral("en"), QStringLiteral("Rel"),
                                         1234, true, false, true, QStringLiteral("555")}));
    // Without a release the file's name "n.srt" stands in for it; the language stays empty, the
    // count 0 and the flags false.
    QCOMPARE(results[1], (OnlineSubtitle{kOpenSubtitlesId, QStringLiteral("77"), QString(), QStringLiteral("n.srt"), 0,
                                         false, false, false, QStringLiteral("f-2")}));
    // A reply of the wrong shape must throw and not pass for an empty result: here data is an
    // object, and below an entry of files is a number.
    QVERIFY_THROWS_EXCEPTION(std::exception, OpenSubtitlesProvider::parseOpenSubtitles(R"({"data": {}})"));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             OpenSubtitlesProvider::parseOpenSubtitles(R"({"data": [{"attributes": {"files": [1]}}]})"));
}

// Status 429 counts as unreachable for a search but as quota for a download, so this table and the
// one for downloads differ on purpose. The last two rows answer 200 with a body the provider
// cannot use.
void TestOpenSubtitles::searchFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Failure>("failure");
    QTest::newRow("401") << 401 << QByteArray("{}") << Failure(SubtitleServiceFailure::auth);
    QTest::newRow("403") << 403 << QByteArray("{}") << Failure(SubtitleServiceFailure::auth);
    QTest::newRow("429") << 429 << QByteArray("{}") << Failure(SubtitleServiceFailure::unreachable);
    QTest::newRow("500") << 500 << QByteArray("{}") << Failure(SubtitleServiceFailure::unreachable);
    QTest::newRow("not json") << 200 << QByteArray("<html>") << Failure(SubtitleServiceFailure::unreachable);
    QTest::newRow("wrong shape") << 200 << QByteArray(R"({"data": 3})") << Failure(SubtitleServiceFailure::unreachable);
}

void TestOpenSubtitles::searchFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Failure, failure);
    _api.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(body, status));
    QCOMPARE(failureOf(run(_provider->search(titled(QStringLiteral("x"))))), failure);
}

// Has no QVERIFY because by default that macro leaves the function with a bare return, which a
// function with a result does not allow. After a failure the empty subtitle makes the caller's own
// comparisons fail.
FetchedSubtitle TestOpenSubtitles::downloadOk(const OnlineSubtitle &result)
{
    const auto settled = run(_provider->download(result));
    if (settled.error)
        qWarning() << "download failed" << failureOf(settled).has_value();
    return settled.value.value_or(FetchedSubtitle{});
}

// One provider goes through four account states in turn: no user, alice, bob, and bob without a
// password. The later counts include the earlier steps, so the steps cannot be reordered.
void TestOpenSubtitles::downloadSignsInOnce()
{
    // The suggested name holds both kinds of slash; only the part after the last one may survive,
    // so "../../dir\Named.srt" gives "Named.srt".
    linkTo(_api.baseUrl() + QStringLiteral("/file.srt"), QStringLiteral("../../dir\\Named.srt"));
    const OnlineSubtitle digits = fileResult(QStringLiteral("123"), QStringLiteral("tr"), QStringLiteral("Rel"));

    // No user stored: no login and no Authorization.
    FetchedSubtitle fetched = downloadOk(digits);
    QCOMPARE(fetched.name, QStringLiteral("Named.srt"));
    QCOMPARE(fetched.lang, QStringLiteral("tr"));
    QVERIFY(fetched.bytes.contains("Hi"));
    QCOMPARE(_api.count(QStringLiteral("/api/v1/login")), 0);
    HttpRequest request = _api.requests(QStringLiteral("/api/v1/download")).last();
    QCOMPARE(headerNames(request), (QList<QByteArray>{"api-key", "user-agent", "accept", "content-type"}));
    // A file id made of digits is sent as a JSON number, "123" as 123; the "abc" further down
    // stays a string.
    QCOMPARE(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("file_id")), QJsonValue(123));
    // Makes sure headers were recorded at all, since otherwise the next check would pass on an
    // empty list. The API key belongs to the API and must not go to the file link.
    QCOMPARE(_api.requests(QStringLiteral("/file.srt")).last().headers.size() > 0, true);
    QVERIFY(!_api.requests(QStringLiteral("/file.srt")).last().hasHeader("Api-Key"));

    // With an account: one login for two downloads, then the token.
    _accounts->osUser = QStringLiteral("alice");
    // The blanks at both ends must reach the login unchanged, so the password may not be trimmed.
    _accounts->osPass = QStringLiteral(" pass with blanks ");
    // This time the reply names no file, so the name comes from the release: "Rel" gives
    // "Rel.srt".
    linkTo(_api.baseUrl() + QStringLiteral("/file.srt"));
    OnlineSubtitle text = digits;
    text.fileId = QStringLiteral("abc");
    fetched = downloadOk(text);
    QCOMPARE(fetched.name, QStringLiteral("Rel.srt"));
    downloadOk(text);
    const QList<HttpRequest> logins = _api.requests(QStringLiteral("/api/v1/login"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(logins[0].body).object(),
             (QJsonObject{{QStringLiteral("username"), QStringLiteral("alice")},
                          {QStringLiteral("password"), QStringLiteral(" pass with blanks ")}}));
    request = _api.requests(QStringLiteral("/api/v1/download")).last();
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(headerNames(request), (QList<QByteArray>{"api-key", "user-agent", "accept", "content-type", "authorization"}));
    QCOMPARE(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("file_id")), QJsonValue(QStringLiteral("abc")));

    // Another user signs in afresh, and alice's token stays out of it.
    _accounts->osUser = QStringLiteral("bob");
    downloadOk(text);
    QCOMPARE(_api.count(QStringLiteral("/api/v1/login")), 2);
    QVERIFY(!_api.requests(QStringLiteral("/api/v1/login")).last().hasHeader("Authorization"));
    QCOMPARE(_provider->signedInUser(), std::optional(QStringLiteral("bob")));

    // The password removed: the token goes, the API key alone is sent.
    _accounts->osPass.reset();
    downloadOk(text);
    QVERIFY(!_api.requests(QStringLiteral("/api/v1/download")).last().hasHeader("Authorization"));
    QCOMPARE(_provider->token(), std::nullopt);
}

// The path column says which of the three steps, login, download request or file, gives the bad
// answer.
void TestOpenSubtitles::downloadFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Failure>("failure");
    const QString download = QStringLiteral("/api/v1/download");
    QTest::newRow("406") << download << 406 << QByteArray("{}") << Failure(SubtitleServiceFailure::quota);
    QTest::newRow("429") << download << 429 << QByteArray("{}") << Failure(SubtitleServiceFailure::quota);
    QTest::newRow("401") << download << 401 << QByteArray("{}") << Failure(SubtitleServiceFailure::auth);
    QTest::newRow("500") << download << 500 << QByteArray("{}") << Failure(SubtitleServiceFailure::unreachable);
    // A 200 without a link means that no download was granted, and is reported as quota.
    QTest::newRow("no link") << download << 200 << QByteArray(R"({"remaining": 0})") << Failure(SubtitleServiceFailure::quota);
    // JSON allows \/ for a slash, so the provider sees an ordinary link with the plain http
    // scheme.
    QTest::newRow("http link") << download << 200 << QByteArray(R"({"link": "http:\/\/127.0.0.1:1/f.srt"})")
                               << Failure(SubtitleServiceFailure::unreachable);
    // A 403 from the file link says nothing about the key or the account, so it is not reported as
    // auth.
    QTest::newRow("file 403") << QStringLiteral("/file.srt") << 403 << QByteArray() << Failure(SubtitleServiceFailure::unreachable);
    QTest::newRow("login 401") << QStringLiteral("/api/v1/login") << 401 << QByteArray() << Failure(SubtitleServiceFailure::auth);
    QTest::newRow("login 500") << QStringLiteral("/api/v1/login") << 500 << QByteArray() << Failure(SubtitleServiceFailure::unreachable);
}

void TestOpenSubtitles::downloadFailures()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Failure, failure);
    // With an account stored the download begins with a login, which the two login rows need.
    _accounts->osUser = QStringLiteral("alice");
    _accounts->osPass = QStringLiteral("pw");
    linkTo(_api.baseUrl() + QStringLiteral("/file.srt"));
    // Set last so that it replaces the good reply for whichever path the row names.
    _api.setReply(path, FakeService::json(body, status));
    const OnlineSubtitle result = fileResult(QStringLiteral("5"));
    QCOMPARE(failureOf(run(_provider->download(result))), failure);
}

// A login reply's base_url (with a scheme and a path) moves search,
// download and check to its host part, still over https.
void TestOpenSubtitles::baseUrlMovesHost()
{
    _accounts->osUser = QStringLiteral("alice");
    _accounts->osPass = QStringLiteral("pw");
    // Only the host of base_url may be used: its http scheme is to be ignored, and keeping its
    // path would double /api/v1.
    _api.setReply(QStringLiteral("/api/v1/login"),
                  FakeService::json(jsonBytes({{QStringLiteral("token"), QStringLiteral("t")},
                                               {QStringLiteral("base_url"),
                                                QStringLiteral("http://") + _moved.host() + QStringLiteral("/api/v1")}})));
    _moved.setReply(QStringLiteral("/api/v1/download"),
                    FakeService::json(jsonBytes({{QStringLiteral("link"), _api.baseUrl() + QStringLiteral("/file.srt")}})));
    _moved.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(searchReply({})));
    _moved.setReply(QStringLiteral("/api/v1/infos/formats"), FakeService::json("{}"));
    const OnlineSubtitle result = fileResult(QStringLiteral("5"));
    // The download has to come first, since it makes the login that brings the new host; a search
    // does not sign in.
    QVERIFY(!run(_provider->download(result)).error);
    QCOMPARE(_provider->host(), _moved.host());
    QVERIFY(!run(_provider->search(titled(QStringLiteral("x")))).error);
    // The outer optional says that the call ended with a value, and the empty inner one that the
    // check found no failure.
    QCOMPARE(run(_provider->check()).value, std::optional<Failure>(Failure()));
    QCOMPARE(_moved.count(QStringLiteral("/api/v1/download")), 1);
    QCOMPARE(_moved.count(QStringLiteral("/api/v1/subtitles")), 1);
    QCOMPARE(_moved.count(QStringLiteral("/api/v1/infos/formats")), 1);
    // The login itself stays on the default host; check signs in afresh.
    QCOMPARE(_api.count(QStringLiteral("/api/v1/login")), 2);
    QCOMPARE(_moved.count(QStringLiteral("/api/v1/login")), 0);
    QCOMPARE(_api.count(QStringLiteral("/api/v1/subtitles")), 0);
}

// A check reports a problem as its value and does not throw, so these rows are compared with the
// value itself.
void TestOpenSubtitles::checkAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<Failure>("failure");
    const QString formats = QStringLiteral("/api/v1/infos/formats");
    QTest::newRow("works") << formats << 200 << false << Failure();
    QTest::newRow("key refused") << formats << 403 << false << Failure(SubtitleServiceFailure::auth);
    QTest::newRow("server error") << formats << 502 << false << Failure(SubtitleServiceFailure::unreachable);
    // The formats request would succeed here, so the answer has to come from the refused login.
    QTest::newRow("wrong password") << QStringLiteral("/api/v1/login") << 401 << true << Failure(SubtitleServiceFailure::auth);
}

void TestOpenSubtitles::checkAnswers()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    QFETCH(Failure, failure);
    if (signedIn) {
        _accounts->osUser = QStringLiteral("alice");
        _accounts->osPass = QStringLiteral("wrong");
    }
    // The good answer is set before the row's own, which replaces it when both name the same path.
    _api.setReply(QStringLiteral("/api/v1/infos/formats"), FakeService::json("{}"));
    _api.setReply(path, FakeService::json("{}", status));
    QCOMPARE(run(_provider->check()).value, std::optional<Failure>(failure));

    _accounts->osKey.reset();
    // Without a key of the user's own the application's key may step in, so the case without any
    // key can be checked only when that one is empty.
    if (SubtitleAccounts::appOpenSubtitlesKey().isEmpty()) {
        // Drops the requests of the first check so that the count below covers only the calls made
        // without a key.
        _api.clearSeen();
        QCOMPARE(run(_provider->check()).value, std::optional<Failure>(SubtitleServiceFailure::notConfigured));
        // A search without a key gives an empty list and no error; only the check says that the
        // service is not configured. The count of 0 also covers the login, although one row has an
        // account stored.
        QCOMPARE(run(_provider->search(titled(QStringLiteral("x")))).value, std::optional<QList<OnlineSubtitle>>(QList<OnlineSubtitle>()));
        QCOMPARE(_api.count(), 0);
    }
}

ZELVO_TEST_GUILESS_MAIN(TestOpenSubtitles)

#include "tst_opensubtitles.moc"
} // namespace tst_opensubtitles
