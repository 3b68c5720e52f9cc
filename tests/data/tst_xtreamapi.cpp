// The Xtream-style client against the loopback provider: sign-in outcomes,
// the requests on the wire, stream URLs, the six list downloads (parallel,
// all or nothing, stoppable), details, short guides and close.
#include "core/errors.h"
#include "core/http/httpserver.h"
#include "core/privatefile.h"
#include "data/friendlyerror.h"
#include "data/sources/utf8chunks.h"
#include "data/sources/xtreamapi.h"
#include "l10n/applocalizations.h"
#include "support/fakeprovider.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Its own namespace: the files of a test folder compile together.
namespace tst_xtreamapi {

using namespace zelvo;
using namespace zelvo::test;

namespace {

const char *const kTurkishSignIn = "--turkish-sign-in";

QString sentenceOf(const std::exception_ptr &error)
{
    return error ? friendlyError(error, *lookupAppLocalizations(QLocale(QLocale::English))) : QString();
}

XtreamOptions fastOptions()
{
    XtreamOptions options;
    options.loginTimeoutMs = 400;
    options.listTimeoutMs = 600;
    options.shortEpgTimeoutMs = 400;
    return options;
}

// A server that answers every API action with a fixed body, for answers
// the provider never gives.
class BodyServer {
public:
    BodyServer()
    {
        _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            responder->respond(200, {{"Content-Type", "application/json"}},
                               _bodies.value(request.queryValue(QStringLiteral("action")), _fallback));
        });
    }
    bool listen() { return _server.listen(0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.port()); }
    void setBody(const QString &action, const QByteArray &body) { _bodies.insert(action, body); }
    void setFallback(const QByteArray &body) { _fallback = body; }

private:
    HttpServer _server;
    QHash<QString, QByteArray> _bodies;
    QByteArray _fallback;
};

QStringList listFiles()
{
    QStringList names;
    for (const QString &action : XtreamApi::listActions())
        names.append(action + QStringLiteral(".json"));
    return names;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestXtreamApi : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signIn_data();
    void signIn();
    void signInAnswers_data();
    void signInAnswers();
    void signInSentencesInTurkish();

    void wire_data();
    void wire();
    void streamUrls();

    void downloadLists();
    void downloadFailures_data();
    void downloadFailures();
    void downloadStopsWhenStale_data();
    void downloadStopsWhenStale();
    void staleRefreshLeavesTheNewerSet();
    void refusedCommitKeepsTheOldLists();
    void downloadDecodesInPieces();
    void closeFailsRunningRequests_data();
    void closeFailsRunningRequests();

    void detailsAndGuide();
    void answersPastTheCap_data();
    void answersPastTheCap();

private:
    Profile profile(const QString &user = QStringLiteral("demo"), const QString &password = QStringLiteral("demo-pass"),
                    const QString &base = {}) const;
    QString dir() const { return _dir->path(); }
    void writeOldLists() const;
    void verifyOldLists() const;

    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestXtreamApi::init()
{
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(_provider->listen(0));
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestXtreamApi::cleanup()
{
    _provider.reset();
    _dir.reset();
}

Profile TestXtreamApi::profile(const QString &user, const QString &password, const QString &base) const
{
    return Profile(QStringLiteral("p1"), QStringLiteral("Test"), base.isEmpty() ? _provider->baseUrl() : base,
                   user, password);
}

void TestXtreamApi::writeOldLists() const
{
    for (const QString &name : listFiles()) {
        QFile file(QDir(dir()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old " + name.toUtf8());
    }
}

// Every list file as it was, and nothing else in the folder.
void TestXtreamApi::verifyOldLists() const
{
    QStringList expected = listFiles();
    expected.sort();
    QCOMPARE(QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    for (const QString &name : listFiles())
        QCOMPARE(readFile(QDir(dir()).filePath(name)), "old " + name.toUtf8());
}

void TestXtreamApi::signIn_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("sentence"); // empty: signed in
    QTest::newRow("accepted") << "" << "";
    QTest::newRow("wrong password") << "password" << "Wrong username or password.";
    QTest::newRow("401") << "401" << "Wrong username or password (401).";
    QTest::newRow("403") << "403" << "Wrong username or password (403).";
    QTest::newRow("500") << "500" << "Server error: HTTP 500";
    QTest::newRow("204") << "204" << "Server error: HTTP 204";
    QTest::newRow("time-out") << "delay" << "The server didn't respond in time.";
    QTest::newRow("stalled body") << "stall" << "The server didn't respond in time.";
    QTest::newRow("cut body") << "cut" << "The connection was interrupted. Please try again.";
    QTest::newRow("nothing listening")
        << "refused" << "Couldn't connect to the server. Check your internet connection and the URL.";
    QTest::newRow("bad port") << "port" << "The server address looks wrong. Check it and try again.";
}

void TestXtreamApi::signIn()
{
    QFETCH(QString, fault);
    QFETCH(QString, sentence);
    QString base;
    QString password = QStringLiteral("demo-pass");
    QTcpServer closed;
    if (fault == u"password") {
        password = QStringLiteral("nope");
    } else if (fault == u"delay") {
        _provider->setDelay(QStringLiteral("/player_api.php"), 3000);
    } else if (fault == u"stall") {
        _provider->setStallAfter(QStringLiteral("/player_api.php"), 20);
    } else if (fault == u"cut") {
        _provider->setCloseAfter(QStringLiteral("/player_api.php"), 20);
    } else if (fault == u"refused") {
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
    } else if (fault == u"port") {
        base = QStringLiteral("http://demo:s3cret@127.0.0.1:99999");
    } else if (!fault.isEmpty()) {
        _provider->setStatus(QStringLiteral("/player_api.php"), fault.toInt());
    }

    XtreamApi api(profile(QStringLiteral("demo"), password, base), fastOptions());
    QElapsedTimer clock;
    clock.start();
    const Settled<AccountInfo> result = run(api.login());
    QVERIFY(clock.elapsed() < 2500); // the short time-out, not the provider's delay
    QCOMPARE(sentenceOf(result.error), sentence);
    if (fault == u"delay" || fault == u"stall") {
        try {
            std::rethrow_exception(result.error);
        } catch (const NetworkError &e) {
            QVERIFY(e.timedOut());
        } catch (...) {
            QFAIL("a time-out is a NetworkError");
        }
        QVERIFY(clock.elapsed() >= 0.9 * fastOptions().loginTimeoutMs);
    }
    if (fault == u"port") {
        // The error's own text, made before any log sees it, has the
        // address's credentials masked.
        try {
            std::rethrow_exception(result.error);
        } catch (const std::exception &e) {
            QVERIFY2(!QByteArray(e.what()).contains("s3cret"), e.what());
        }
    }
    if (!sentence.isEmpty())
        return;
    QVERIFY(result.value);
    const AccountInfo &info = *result.value;
    QCOMPARE(info.status(), QStringLiteral("Active"));
    QCOMPARE(info.maxConnections(), std::optional<qint64>(1));
    QCOMPARE(info.activeConnections(), std::optional<qint64>(0));
    QVERIFY(!info.trial());
    QCOMPARE(info.outputFormats(), std::optional<QStringList>(QStringList{"m3u8", "ts"}));
    // The fixture's expiry is a year from the current minute.
    QVERIFY(info.expiry());
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(*info.expiry()) - 525600 * 60) < 120);
}

void TestXtreamApi::signInAnswers_data()
{
    const QString checkUrl = QStringLiteral("The server didn't return a valid Xtream response. Check the URL.");
    const QString invalid = QStringLiteral("The server didn't return a valid Xtream response.");
    const QString wrong = QStringLiteral("Wrong username or password.");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentence"); // empty: signed in with status Active only
    QTest::newRow("HTML page") << QByteArray("<html>portal</html>") << checkUrl;
    QTest::newRow("empty body") << QByteArray() << checkUrl;
    QTest::newRow("two values") << QByteArray("1, 2") << checkUrl;
    QTest::newRow("a number") << QByteArray("5") << invalid;
    QTest::newRow("an array") << QByteArray(R"([{"user_info":{}}])") << invalid;
    QTest::newRow("no user_info") << QByteArray(R"({"server_info":{}})") << invalid;
    QTest::newRow("user_info a string") << QByteArray(R"({"user_info":"x"})") << invalid;
    QTest::newRow("auth number 0") << QByteArray(R"({"user_info":{"auth":0,"status":"Active"}})") << wrong;
    QTest::newRow("auth string 0") << QByteArray(R"({"user_info":{"auth":"0"}})") << wrong;
    QTest::newRow("only a status") << QByteArray(R"({"user_info":{"status":"Active"}})") << QString();
    QTest::newRow("auth null counts as given")
        << QByteArray(R"({"user_info":{"status":"Active","auth":null}})") << QString();
}

void TestXtreamApi::signInAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, sentence);
    BodyServer server;
    QVERIFY(server.listen());
    server.setFallback(body);
    XtreamApi api(profile(QStringLiteral("u"), QStringLiteral("p"), server.baseUrl()), fastOptions());
    const Settled<AccountInfo> result = run(api.login());
    QCOMPARE(sentenceOf(result.error), sentence);
    if (sentence.isEmpty())
        QCOMPARE(*result.value, AccountInfo(QStringLiteral("Active")));
}

// The sentences are made in the platform's language: a child process
// started with a Turkish locale signs in with wrong credentials.
void TestXtreamApi::signInSentencesInTurkish()
{
    _provider->setStatus(QStringLiteral("/player_api.php?*action=get_vod_streams*"), 403);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("tr_TR.UTF-8"));
    QProcess child;
    child.setProcessEnvironment(env);
    QSignalSpy finished(&child, &QProcess::finished);
    child.start(QCoreApplication::applicationFilePath(),
                zelvo::test::childArguments({QString::fromLatin1(kTurkishSignIn), _provider->baseUrl()}));
    // The provider answers on this thread, so wait through the event loop.
    QVERIFY(finished.wait(20000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{QStringLiteral("Kullanıcı adı veya şifre hatalı."),
                                 QStringLiteral("Kullanıcı adı veya şifre hatalı (403).")}));
}

void TestXtreamApi::wire_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("credentials");
    QTest::newRow("blank, slash, plus, non-ASCII")
        << "u ser" << "p/ w+\u00fc" << QByteArray("username=u+ser&password=p%2F+w%2B%C3%BC");
    QTest::newRow("empty password is a bare name") << "demo" << "" << QByteArray("username=demo&password");
    QTest::newRow("reserved characters") << "a&b=c" << "~x!*'()" << QByteArray("username=a%26b%3Dc&password=~x%21%2A%27%28%29");
}

void TestXtreamApi::wire()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, credentials);
    _provider->setCredentials(user, password);
    XtreamApi api(profile(user, password));

    // The provider decodes the query as a form: it accepts only the exact
    // credentials.
    QVERIFY(run(api.login()).value);
    QVERIFY(run(api.downloadLists(dir(), {}, {})).value);
    QVERIFY(run(api.seriesInfo(501)).value);
    QVERIFY(run(api.vodInfo(1001)).value);
    QCOMPARE(run(api.shortEpg(101)).value->size(), 2);

    QList<QByteArray> queries;
    for (const HttpRequest &request : _provider->requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/player_api.php"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Zelvo IPTV Streamer/1.0"));
        QVERIFY(!request.hasHeader("Authorization") && !request.hasHeader("Cookie"));
        queries.append(request.rawQuery);
    }
    QList<QByteArray> expected{credentials};
    QList<QByteArray> lists;
    for (const QString &action : XtreamApi::listActions())
        lists.append(credentials + "&action=" + action.toLatin1());
    std::sort(lists.begin(), lists.end()); // they run at the same time
    std::sort(queries.begin() + 1, queries.begin() + 7);
    expected += lists;
    expected += credentials + "&action=get_series_info&series_id=501";
    expected += credentials + "&action=get_vod_info&vod_id=1001";
    expected += credentials + "&action=get_short_epg&stream_id=101&limit=2";
    QCOMPARE(queries, expected);
}

void TestXtreamApi::streamUrls()
{
    const QString password = QStringLiteral("p/ w+\u00fc");
    _provider->setCredentials(QStringLiteral("demo"), password);
    XtreamApi api(profile(QStringLiteral("demo"), password, _provider->baseUrl() + QStringLiteral("/")));
    const QString base = _provider->baseUrl();
    QCOMPARE(api.liveUrl(101), base + QStringLiteral("/live/demo/p%2F%20w%2B%C3%BC/101.ts"));
    QCOMPARE(api.movieUrl(1001, {}), base + QStringLiteral("/movie/demo/p%2F%20w%2B%C3%BC/1001.mp4"));
    QCOMPARE(api.episodeUrl(QStringLiteral("5011"), QStringLiteral("mkv")),
             base + QStringLiteral("/series/demo/p%2F%20w%2B%C3%BC/5011.mkv"));
    XtreamApi special(profile(QStringLiteral("a'b(c)!*~"), QString()));
    QCOMPARE(special.liveUrl(7), base + QStringLiteral("/live/a'b(c)!*~//7.ts"));

    // The provider reads the same password back from the path: the stream
    // is known (no media to play, 503), not refused (401).
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(api.liveUrl(101)))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
}

void TestXtreamApi::downloadLists()
{
    writeOldLists();
    _provider->setDelay(QStringLiteral("/player_api.php?*action=get_*"), 500);
    XtreamApi api(profile());
    QStringList progress;
    qsizetype requestsAtFirstArrival = 0;
    QElapsedTimer clock;
    clock.start();
    const Settled<qint64> result = run(api.downloadLists(
        dir(), [] { return false; },
        [&](const QString &sentence) {
            if (progress.isEmpty())
                requestsAtFirstArrival = _provider->requests().size();
            progress.append(sentence);
        }));
    QVERIFY2(!result.error, qPrintable(sentenceOf(result.error)));
    // All six were asked for before the first arrived.
    QCOMPARE(requestsAtFirstArrival, 6);
    QVERIFY(clock.elapsed() < 3 * 500);
    QCOMPARE(progress, (QStringList{"Downloading list (1/6)", "Downloading list (2/6)", "Downloading list (3/6)",
                                    "Downloading list (4/6)", "Downloading list (5/6)", "Downloading list (6/6)"}));

    // Each file is the body as served; nothing else is left in the folder.
    qint64 size = 0;
    const FakeProviderData data(_provider->dataDir());
    const FakeProviderData::Context context{_provider->baseUrl(), _provider->username(), _provider->password(),
                                            QDateTime::currentDateTimeUtc()};
    for (const QString &name : listFiles()) {
        const QByteArray served = FakeProviderData::expand(data.read(name), context);
        QCOMPARE(readFile(QDir(dir()).filePath(name)), served);
        size += QString::fromUtf8(served).size();
    }
    QCOMPARE(*result.value, size);
    // Beside them only the set's manifest: no staging folder, no temporary file.
    QCOMPARE(QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 7);
    QVERIFY(QFile::exists(QDir(dir()).filePath(QStringLiteral("list_set.json"))));
}

void TestXtreamApi::downloadFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("pattern"); // the one list that fails
    QTest::addColumn<QString>("sentence");
    QTest::newRow("204") << "204" << "get_vod_streams" << "Server error: HTTP 204";
    QTest::newRow("401") << "401" << "get_series" << "Wrong username or password (401).";
    QTest::newRow("cut mid-body") << "cut" << "get_live_streams" << "The connection was interrupted. Please try again.";
    QTest::newRow("stalled mid-body") << "stall" << "get_live_streams" << "The server didn't respond in time.";
    QTest::newRow("over the size bound") << "big" << "get_live_streams"
                                         << "The server didn't return a valid Xtream response.";
}

void TestXtreamApi::downloadFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, pattern);
    QFETCH(QString, sentence);
    writeOldLists();
    const QString path = QStringLiteral("/player_api.php?*action=%1*").arg(pattern);
    XtreamOptions options = fastOptions();
    if (fault == u"cut")
        _provider->setCloseAfter(path, 300);
    else if (fault == u"stall")
        _provider->setStallAfter(path, 300);
    else if (fault == u"big")
        options.maxListBytes = 1000; // the live list is about 2 kB
    else
        _provider->setStatus(path, fault.toInt());
    // The others arrive while the failing one runs: their bodies must not
    // land either.
    XtreamApi api(profile(), options);
    const Settled<qint64> result = run(api.downloadLists(dir(), [] { return false; }, {}));
    QCOMPARE(sentenceOf(result.error), sentence);
    verifyOldLists();
}

void TestXtreamApi::downloadStopsWhenStale_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("written"); // the new set replaced the old one
    QTest::newRow("once every list arrived") << "arrived" << false;
    QTest::newRow("once a list file changed") << "changed" << true;
}

// However the staleness test answers, the folder ends up with one whole
// set: the old one when the download was stale before its commit, the new
// one when it turned stale only as the files changed.
void TestXtreamApi::downloadStopsWhenStale()
{
    QFETCH(QString, when);
    QFETCH(bool, written);
    writeOldLists();
    bool allArrived = false;
    const QString folder = dir();
    const auto stale = [&] {
        if (when == u"arrived")
            return allArrived;
        for (const QString &name : listFiles()) {
            if (!readFile(QDir(folder).filePath(name)).startsWith("old "))
                return true;
        }
        return false;
    };
    XtreamApi api(profile());
    const Settled<qint64> result = run(api.downloadLists(
        dir(), stale, [&allArrived](const QString &text) { allArrived = allArrived || text.endsWith(u"(6/6)"); }));
    QVERIFY(result.value);
    if (!written) {
        verifyOldLists();
        return;
    }
    for (const QString &name : listFiles())
        QVERIFY2(!readFile(QDir(dir()).filePath(name)).startsWith("old "), qPrintable(name));
}

// A refresh overtaken by a newer one that committed first: the stale one
// leaves the newer set whole, not a mix of both.
void TestXtreamApi::staleRefreshLeavesTheNewerSet()
{
    writeOldLists();
    _provider->setDelay(QStringLiteral("/player_api.php?*action=get_*"), 400);
    bool newerCommitted = false;
    XtreamApi older(profile());
    QCoro::Task<qint64> overtaken = older.downloadLists(dir(), [&newerCommitted] { return newerCommitted; }, {});

    BodyServer server;
    QVERIFY(server.listen());
    server.setFallback("[]");
    server.setBody(QStringLiteral("get_live_streams"), R"([{"stream_id":7,"name":"Newer"}])");
    XtreamApi newer(profile(QStringLiteral("u"), QStringLiteral("p"), server.baseUrl()));
    QVERIFY(!run(newer.downloadLists(dir(), {}, {})).error);
    newerCommitted = true;
    QVERIFY(run(std::move(overtaken)).value);

    for (const QString &name : listFiles()) {
        const QByteArray body = readFile(QDir(dir()).filePath(name));
        QCOMPARE(body, name == u"get_live_streams.json" ? QByteArray(R"([{"stream_id":7,"name":"Newer"}])")
                                                       : QByteArray("[]"));
    }
    QCOMPARE(QDir(dir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The commit goes through the program's one replace: where it is refused,
// the download fails and the old set stays whole.
void TestXtreamApi::refusedCommitKeepsTheOldLists()
{
    writeOldLists();
    const QString manifest = QDir(dir()).filePath(QStringLiteral("list_set.json"));
    setReplaceFailureForTest([manifest](const QString &target) { return target == manifest; });
    XtreamApi api(profile());
    const Settled<qint64> result = run(api.downloadLists(dir(), {}, {}));
    setReplaceFailureForTest(nullptr);
    QVERIFY(result.error);
    verifyOldLists();
}

// A large body arrives in many pieces: multi-byte characters cut between
// pieces stay whole, malformed bytes become U+FFFD, as when decoding at once.
void TestXtreamApi::downloadDecodesInPieces()
{
    QByteArray big = "[\"";
    for (int i = 0; i < 40000; ++i)
        big += "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80-";
    big += "\xFF\xFE\"]";
    BodyServer server;
    QVERIFY(server.listen());
    server.setFallback("[]");
    server.setBody(QStringLiteral("get_live_streams"), big);
    XtreamApi api(profile(QStringLiteral("u"), QStringLiteral("p"), server.baseUrl()));
    const Settled<qint64> result = run(api.downloadLists(dir(), {}, {}));
    QVERIFY(result.value);
    const QString text = Utf8Chunks::decodeAll(big);
    QCOMPARE(readFile(QDir(dir()).filePath(QStringLiteral("get_live_streams.json"))), text.toUtf8());
    QCOMPARE(*result.value, text.size() + 5 * 2);
}

void TestXtreamApi::closeFailsRunningRequests_data()
{
    QTest::addColumn<bool>("destroy"); // the owner drops the source instead of closing it
    QTest::newRow("close") << false;
    QTest::newRow("destroy") << true;
}

void TestXtreamApi::closeFailsRunningRequests()
{
    QFETCH(bool, destroy);
    writeOldLists();
    _provider->setDelay(QStringLiteral("/player_api.php?*action=get_*"), 3000);
    auto api = std::make_unique<XtreamApi>(profile());
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(200, [&api, destroy] {
        if (destroy)
            api.reset();
        else
            api->close();
    });
    const Settled<qint64> result = run(api->downloadLists(dir(), {}, {}));
    QVERIFY(result.error);
    QVERIFY(clock.elapsed() < 2000);
    verifyOldLists();
    if (destroy)
        return;
    // A closed client sends nothing more.
    const qsizetype seen = _provider->requests().size();
    QVERIFY(run(api->login()).error);
    QCOMPARE(_provider->requests().size(), seen);
}

void TestXtreamApi::detailsAndGuide()
{
    XtreamApi api(profile(), fastOptions());
    const Settled<QJsonObject> series = run(api.seriesInfo(501));
    QVERIFY(series.value && series.value->value(u"info").isObject() && series.value->contains(u"episodes"));
    const Settled<QJsonObject> movie = run(api.vodInfo(1001));
    QCOMPARE(movie.value->value(u"info").toObject().value(u"name").toString(), QStringLiteral("The Long Road"));
    // An unknown title gets a list from such servers: an empty object here.
    QCOMPARE(*run(api.vodInfo(999)).value, QJsonObject());

    const QList<QJsonObject> guide = *run(api.shortEpg(101, 24)).value;
    QVERIFY(guide.size() > 2);
    QCOMPARE(guide.first().value(u"title").toString(), QStringLiteral("RXZlbmluZyBOZXdz"));

    // The short guide never fails: an error page, a stall or no JSON give
    // no entries.
    _provider->setStatus(QStringLiteral("/player_api.php?*stream_id=101*"), 500);
    QVERIFY(run(api.shortEpg(101)).value->isEmpty());
    _provider->setStallAfter(QStringLiteral("/player_api.php?*stream_id=102*"), 0);
    QVERIFY(run(api.shortEpg(102)).value->isEmpty());

    BodyServer server;
    QVERIFY(server.listen());
    server.setFallback("not json");
    XtreamApi broken(profile(QStringLiteral("u"), QStringLiteral("p"), server.baseUrl()), fastOptions());
    QVERIFY(run(broken.shortEpg(101)).value->isEmpty());
    const Settled<QJsonObject> failed = run(broken.seriesInfo(501));
    QVERIFY_THROWS_EXCEPTION(FormatError, std::rethrow_exception(failed.error));
}

void TestXtreamApi::answersPastTheCap_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("over"); // the answer is over the cap
    for (const char *call : {"sign-in", "series details", "movie details", "short guide"}) {
        QTest::addRow("%s under the cap", call) << call << false;
        QTest::addRow("%s over the cap", call) << call << true;
    }
}

// Answers read whole are bounded: a valid one just past the cap is refused
// as invalid (the short guide gives no entries), the same one under it is
// taken.
void TestXtreamApi::answersPastTheCap()
{
    QFETCH(QString, call);
    QFETCH(bool, over);
    const QByteArray padding(3000, ' ');
    BodyServer server;
    QVERIFY(server.listen());
    server.setFallback(R"({"user_info":{"status":"Active"}})" + padding);
    server.setBody(QStringLiteral("get_series_info"), R"({"info":{"name":"S"},"episodes":{}})" + padding);
    server.setBody(QStringLiteral("get_vod_info"), R"({"info":{"name":"M"}})" + padding);
    server.setBody(QStringLiteral("get_short_epg"), R"({"epg_listings":[{"title":"eA=="}]})" + padding);
    XtreamOptions options = fastOptions();
    options.maxAnswerBytes = over ? 2000 : 4000;
    XtreamApi api(profile(QStringLiteral("u"), QStringLiteral("p"), server.baseUrl()), options);

    const QString invalid = over ? QStringLiteral("The server didn't return a valid Xtream response.") : QString();
    if (call == u"sign-in") {
        const Settled<AccountInfo> result = run(api.login());
        QCOMPARE(sentenceOf(result.error), invalid);
    } else if (call == u"series details") {
        const Settled<QJsonObject> result = run(api.seriesInfo(1));
        QCOMPARE(sentenceOf(result.error), invalid);
        QVERIFY(over || result.value->contains(u"episodes"));
    } else if (call == u"movie details") {
        const Settled<QJsonObject> result = run(api.vodInfo(1));
        QCOMPARE(sentenceOf(result.error), invalid);
        QVERIFY(over || result.value->contains(u"info"));
    } else {
        const Settled<QList<QJsonObject>> result = run(api.shortEpg(1));
        QVERIFY(!result.error);
        QCOMPARE(result.value->size(), over ? 0 : 1);
    }
}

// The child of signInSentencesInTurkish: prints the sentences of a refused
// sign-in and of a refused list download.
static int turkishSignIn(const QString &base)
{
    XtreamApi wrong(Profile(QStringLiteral("p"), QStringLiteral("n"), base, QStringLiteral("demo"),
                            QStringLiteral("nope")));
    const Settled<AccountInfo> login = run(wrong.login());
    XtreamApi right(Profile(QStringLiteral("p"), QStringLiteral("n"), base, QStringLiteral("demo"),
                            QStringLiteral("demo-pass")));
    QTemporaryDir dir;
    const Settled<qint64> lists = run(right.downloadLists(dir.path(), {}, {}));
    for (const std::exception_ptr &error : {login.error, lists.error}) {
        try {
            std::rethrow_exception(error);
        } catch (const XtreamException &e) {
            std::printf("%s\n", e.message().toUtf8().constData());
        } catch (...) {
            return 1;
        }
    }
    return 0;
}

ZELVO_TEST_FUNCTION(tst_xtreamapi)(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], kTurkishSignIn) == 0) {
        QCoreApplication app(argc, argv);
        return turkishSignIn(QString::fromLocal8Bit(argv[2]));
    }
    // The sentences compared here are the English ones.
    qunsetenv("LANGUAGE");
    qputenv("LC_ALL", "en_US.UTF-8");
    QCoreApplication app(argc, argv);
    TestXtreamApi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xtreamapi.moc"
} // namespace tst_xtreamapi
