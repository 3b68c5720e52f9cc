#include "support/fakemedia.h"
#include "support/fakemediats.h"
#include "support/fakeprovider.h"
#include "support/fakeprovidergzip.h"
#include "support/rawhttp.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

// Its own namespace: the files of a test folder compile together.
namespace tst_fakeprovider {

using namespace zelvo;
using namespace zelvo::test;

namespace {

struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    qint64 elapsedMs = 0;
};


} // namespace

class TestFakeProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void account_data();
    void account();
    void lists_data();
    void lists();
    void details_data();
    void details();
    void shortEpg();
    void wrongCredentials_data();
    void wrongCredentials();
    void playlist_data();
    void playlist();
    void guide_data();
    void guide();
    void liveRealTime();
    void liveLoopHasNoSeam();
    void vod_data();
    void vod();
    void delay();
    void stall();
    void closeMidBody();
    void status();
    void refuseConcurrent_data();
    void refuseConcurrent();
    void recording();

private:
    Answer get(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    QString dataDir() const { return fixturesDir() + QStringLiteral("/provider"); }
    QByteArray fixture(const QString &name) const;

    FakeMedia _media;
    QByteArray _vodBytes;
    std::unique_ptr<FakeProvider> _provider;
    QNetworkAccessManager _nam;
};

void TestFakeProvider::initTestCase()
{
    _media = FakeMedia::ensure();
    QVERIFY2(_media.isValid(), qPrintable(_media.error));
    QFile vod(_media.vod);
    QVERIFY(vod.open(QIODevice::ReadOnly));
    _vodBytes = vod.readAll();
    QVERIFY(_vodBytes.size() > 2000);
    QVERIFY(QFile::exists(dataDir() + QStringLiteral("/player_api.json")));
}

void TestFakeProvider::init()
{
    _provider = std::make_unique<FakeProvider>(dataDir());
    _provider->setMedia(_media);
    QVERIFY(_provider->listen(0));
    QCOMPARE(_provider->username(), QStringLiteral("demo"));
}

void TestFakeProvider::cleanup()
{
    _provider.reset();
}

QByteArray TestFakeProvider::fixture(const QString &name) const
{
    QFile file(dataDir() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Answer TestFakeProvider::get(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(_nam.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    finished.wait(15000);
    Answer answer;
    answer.elapsedMs = clock.elapsed();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    return answer;
}

void TestFakeProvider::account_data()
{
    QTest::addColumn<QString>("providerUser"); // empty: the fixture's
    QTest::addColumn<QString>("providerPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("auth");

    QTest::newRow("fixture credentials") << QString() << QString() << "demo" << "demo-pass" << 1;
    QTest::newRow("wrong password") << QString() << QString() << "demo" << "nope" << 0;
    QTest::newRow("wrong user") << QString() << QString() << "other" << "demo-pass" << 0;
    QTest::newRow("none") << QString() << QString() << "" << "" << 0;
    QTest::newRow("set credentials, odd characters")
        << "us er+1" << "p&ss/=ç" << "us er+1" << "p&ss/=ç" << 1;
}

void TestFakeProvider::account()
{
    QFETCH(QString, providerUser);
    QFETCH(QString, providerPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, auth);
    if (!providerUser.isEmpty())
        _provider->setCredentials(providerUser, providerPassword);

    const QString url = _provider->baseUrl() + QStringLiteral("/player_api.php?username=")
        + QUrl::toPercentEncoding(user) + QStringLiteral("&password=") + QUrl::toPercentEncoding(password);
    const Answer answer = get(url);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.headers.value("content-type").startsWith("application/json"));
    const QJsonObject account = QJsonDocument::fromJson(answer.body).object();
    const QJsonObject info = account.value(u"user_info").toObject();
    QCOMPARE(info.value(u"auth").toInt(-1), auth);
    if (auth == 0) {
        QCOMPARE(info.size(), 1); // nothing of the account leaks
        return;
    }
    QCOMPARE(info.value(u"username").toString(), user);
    QCOMPARE(info.value(u"password").toString(), password);
    QCOMPARE(info.value(u"status").toString(), QStringLiteral("Active"));
    // Placeholders are filled in: the subscription ends a year from now.
    const qint64 expiry = info.value(u"exp_date").toString().toLongLong();
    QVERIFY(expiry > QDateTime::currentSecsSinceEpoch() + 300 * 86400);
    const QJsonObject server = account.value(u"server_info").toObject();
    QCOMPARE(server.value(u"port").toString(), QString::number(_provider->port()));
    QVERIFY(qAbs(server.value(u"timestamp_now").toInteger() - QDateTime::currentSecsSinceEpoch()) < 60);
}

void TestFakeProvider::lists_data()
{
    QTest::addColumn<QString>("action");
    for (const char *action : {"get_live_categories", "get_vod_categories", "get_series_categories",
                               "get_live_streams", "get_vod_streams", "get_series"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void TestFakeProvider::lists()
{
    QFETCH(QString, action);
    const Answer answer = get(_provider->apiUrl(QStringLiteral("action=") + action));
    QCOMPARE(answer.status, 200);
    // The file as it is, with only the provider's address filled in.
    QByteArray expected = fixture(action + QStringLiteral(".json"));
    expected.replace("{{base}}", _provider->baseUrl().toUtf8());
    QCOMPARE(answer.body, expected);
    QVERIFY(QJsonDocument::fromJson(answer.body).isArray());
}

void TestFakeProvider::details_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("key");   // a key the answer object must have; empty: "[]"
    QTest::addColumn<QString>("value"); // its "name", when given

    QTest::newRow("series info") << "action=get_series_info&series_id=501" << "episodes" << "Harbour Lights";
    QTest::newRow("vod info") << "action=get_vod_info&vod_id=1001" << "movie_data" << "The Long Road";
    QTest::newRow("unknown series") << "action=get_series_info&series_id=999" << "" << "";
    QTest::newRow("unknown movie") << "action=get_vod_info&vod_id=7" << "" << "";
    QTest::newRow("id leaving the folder") << "action=get_vod_info&vod_id=..%2F1001" << "" << "";
    QTest::newRow("negative id") << "action=get_series_info&series_id=-501" << "" << "";
}

void TestFakeProvider::details()
{
    QFETCH(QString, query);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const Answer answer = get(_provider->apiUrl(query));
    QCOMPARE(answer.status, 200);
    if (key.isEmpty()) {
        QCOMPARE(answer.body, QByteArray("[]"));
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
    QVERIFY(object.contains(key));
    QCOMPARE(object.value(u"info").toObject().value(u"name").toString(), value);
}

void TestFakeProvider::shortEpg()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Answer answer = get(_provider->apiUrl(QStringLiteral("action=get_short_epg&stream_id=101&limit=2")));
    QCOMPARE(answer.status, 200);
    QJsonArray listings = QJsonDocument::fromJson(answer.body).object().value(u"epg_listings").toArray();
    QCOMPARE(listings.size(), 2);
    const QJsonObject first = listings.at(0).toObject();
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(first.value(u"title").toString().toLatin1())),
             QStringLiteral("Evening News"));
    // The first programme is on air whenever the test runs.
    QVERIFY(first.value(u"start_timestamp").toString().toLongLong() <= now);
    QVERIFY(first.value(u"stop_timestamp").toString().toLongLong() > now);
    QVERIFY(!first.value(u"start").toString().contains(u'{'));

    answer = get(_provider->apiUrl(QStringLiteral("action=get_short_epg&stream_id=101&limit=24")));
    listings = QJsonDocument::fromJson(answer.body).object().value(u"epg_listings").toArray();
    QCOMPARE(listings.size(), 4);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(listings.at(2).toObject().value(u"title").toString().toLatin1())),
             QStringLiteral("Late Film: Çağrı"));

    answer = get(_provider->apiUrl(QStringLiteral("action=get_short_epg&stream_id=102&limit=2")));
    QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(u"epg_listings").toArray().size(), 0);
}

void TestFakeProvider::wrongCredentials_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("list") << "/player_api.php?username=demo&password=x&action=get_live_streams";
    QTest::newRow("playlist") << "/get.php?username=demo&password=x&type=m3u_plus&output=ts";
    QTest::newRow("guide") << "/xmltv.php?username=demo&password=x";
    QTest::newRow("live") << "/live/demo/x/101.ts";
    QTest::newRow("movie") << "/movie/demo/x/1001.mp4";
    QTest::newRow("episode") << "/series/x/demo-pass/5001.mp4";
}

void TestFakeProvider::wrongCredentials()
{
    QFETCH(QString, path);
    QCOMPARE(get(_provider->baseUrl() + path).status, 401);
}

void TestFakeProvider::playlist_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("ifNoneMatch");     // "ETAG" stands for the served tag
    QTest::addColumn<QByteArray>("ifModifiedSince"); // "LAST" for the served date
    QTest::addColumn<int>("status");

    const QString plain = QStringLiteral("/playlist.m3u");
    const QString api = QStringLiteral("/get.php?username=demo&password=demo-pass&type=m3u_plus&output=ts");
    QTest::newRow("plain") << plain << QByteArray() << QByteArray() << 200;
    QTest::newRow("get.php") << api << QByteArray() << QByteArray() << 200;
    QTest::newRow("same tag") << plain << QByteArray("ETAG") << QByteArray() << 304;
    QTest::newRow("same tag, get.php") << api << QByteArray("ETAG") << QByteArray() << 304;
    QTest::newRow("weak same tag") << plain << QByteArray("W/ETAG") << QByteArray() << 304;
    QTest::newRow("tag among others") << plain << QByteArray("\"x\", ETAG") << QByteArray() << 304;
    QTest::newRow("other tag") << plain << QByteArray("\"other\"") << QByteArray() << 200;
    QTest::newRow("not modified since") << plain << QByteArray() << QByteArray("LAST") << 304;
    QTest::newRow("modified since") << plain << QByteArray() << QByteArray("Sat, 01 Jan 2000 00:00:00 GMT") << 200;
    QTest::newRow("tag wins over date") << plain << QByteArray("\"other\"") << QByteArray("LAST") << 200;
}

void TestFakeProvider::playlist()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, ifNoneMatch);
    QFETCH(QByteArray, ifModifiedSince);
    QFETCH(int, status);

    const Answer first = get(_provider->baseUrl() + QStringLiteral("/playlist.m3u"));
    QCOMPARE(first.status, 200);
    const QByteArray etag = first.headers.value("etag");
    const QByteArray last = first.headers.value("last-modified");
    QVERIFY(etag.startsWith('"'));
    QVERIFY(last.endsWith("GMT"));
    const QByteArray base = _provider->baseUrl().toUtf8();
    QVERIFY(first.body.startsWith("#EXTM3U url-tvg=\"" + base + "/guide.xml.gz\""));
    QVERIFY(first.body.contains(base + "/live/demo/demo-pass/101.ts\n"));
    QVERIFY(first.body.contains("101.ts\n") && first.body.contains("|User-Agent=ZelvoFixture/1.0&Referer="));

    QList<QPair<QByteArray, QByteArray>> headers;
    if (!ifNoneMatch.isEmpty())
        headers.append({"If-None-Match", QByteArray(ifNoneMatch).replace("ETAG", etag)});
    if (!ifModifiedSince.isEmpty())
        headers.append({"If-Modified-Since", QByteArray(ifModifiedSince).replace("LAST", last)});
    const Answer answer = get(_provider->baseUrl() + path, headers);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.headers.value("etag"), etag);
    QCOMPARE(answer.body, status == 304 ? QByteArray() : first.body);
}

void TestFakeProvider::guide_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("gzipped");
    QTest::addColumn<QByteArray>("contentEncoding");

    QTest::newRow("plain") << "/guide.xml" << int(FakeProvider::GuideGzip::Off) << false << QByteArray();
    QTest::newRow("xmltv.php") << "/xmltv.php?username=demo&password=demo-pass"
                               << int(FakeProvider::GuideGzip::Off) << false << QByteArray();
    QTest::newRow(".gz") << "/guide.xml.gz" << int(FakeProvider::GuideGzip::Off) << true << QByteArray();
    QTest::newRow("gzip under .xml") << "/guide.xml" << int(FakeProvider::GuideGzip::Body) << true << QByteArray();
    QTest::newRow("content encoding") << "/guide.xml" << int(FakeProvider::GuideGzip::ContentEncoding)
                                      << true << QByteArray("gzip");
}

void TestFakeProvider::guide()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    QFETCH(bool, gzipped);
    QFETCH(QByteArray, contentEncoding);
    _provider->setGuideGzip(FakeProvider::GuideGzip(mode));

    // Asking for gzip ourselves keeps Qt from unpacking it on the way.
    const Answer answer = get(_provider->baseUrl() + path, {{"Accept-Encoding", "gzip"}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-encoding"), contentEncoding);
    QCOMPARE(answer.body.startsWith("\x1f\x8b"), gzipped);
    bool ok = true;
    const QByteArray xml = gzipped ? gzipDecompress(answer.body, &ok) : answer.body;
    QVERIFY(ok);
    QVERIFY(xml.startsWith("<?xml"));
    QVERIFY(xml.contains("<channel id=\"bbc1.uk\">"));
    QVERIFY(xml.contains("Tom &amp; Jerry"));
    QVERIFY(!xml.contains("{{"));
    QVERIFY(xml.trimmed().endsWith("</tv>"));
}

void TestFakeProvider::liveRealTime()
{
    QFile tsFile(_media.liveTs);
    QVERIFY(tsFile.open(QIODevice::ReadOnly));
    const QByteArray ts = tsFile.readAll();
    const FakeMediaTs stream(ts);
    QVERIFY2(qAbs(stream.duration() - 2.0) < 0.05, qPrintable(QString::number(stream.duration())));
    const double rate = stream.bytesPerSecond();

    Raw live(_provider->port(), _provider->liveUrl(101).mid(_provider->baseUrl().size()).toUtf8());
    QVERIFY(live.waitHead());
    QCOMPARE(live.status(), 200);
    QVERIFY(live.in.contains("Content-Type: video/mp2t"));
    QElapsedTimer clock;
    clock.start();
    const qsizetype start = live.body().size();
    live.waitFor([] { return false; }, 1000);
    const double seconds = clock.elapsed() / 1000.0;
    const QByteArray body = live.body();
    const double received = double(body.size() - start);
    // Real time, not a burst: between the rate and the rate plus its head start.
    QVERIFY2(received > 0.75 * rate * seconds && received < 1.3 * rate * seconds + 0.1 * rate,
             qPrintable(QStringLiteral("%1 bytes in %2 s at %3 B/s").arg(received).arg(seconds).arg(rate)));
    // Whole packets, from the start of the file.
    for (qsizetype i = 0; i < body.size(); i += 188)
        QCOMPARE(body.at(i), char(0x47));
    QVERIFY(ts.startsWith(body.left(qMin(body.size(), ts.size()))));

    QCOMPARE(get(_provider->baseUrl() + QStringLiteral("/live/demo/demo-pass/999.ts")).status, 404);
    QCOMPARE(get(_provider->baseUrl() + QStringLiteral("/live/demo/demo-pass/101.m3u8")).status, 404);
}

void TestFakeProvider::liveLoopHasNoSeam()
{
    // Three rounds of the loop, read by ffmpeg: no continuity,
    // clock or time stamp complaints where one round meets the next.
    QFile tsFile(_media.liveTs);
    QVERIFY(tsFile.open(QIODevice::ReadOnly));
    FakeMediaTs stream(tsFile.readAll());
    const QByteArray looped = stream.next(tsFile.size() / 188 * 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("looped.ts"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(looped);
    out.close();

    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QByteArray("failed: ") + process.readAll();
        return process.readAll();
    };
    const QByteArray log = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"), QStringLiteral("warning"), QStringLiteral("-i"),
                                path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    QVERIFY2(!log.contains("failed") && !log.contains("corrupt"), log.constData());

    // Decode times of the pictures keep rising, one frame apart, across rounds.
    QList<qint64> dts;
    const QByteArray probe = run(QStringLiteral("ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"),
                                  QStringLiteral("-select_streams"), QStringLiteral("v"),
                                  QStringLiteral("-show_entries"), QStringLiteral("packet=dts"),
                                  QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    for (const QByteArray &line : probe.split('\n')) {
        bool number = false;
        const qint64 value = line.trimmed().toLongLong(&number);
        if (number) // other lines are side data
            dts.append(value);
    }
    QCOMPARE(dts.size(), 150); // 3 rounds of 2 s at 25 frames per second
    for (qsizetype i = 1; i < dts.size(); ++i)
        QCOMPARE(dts.at(i) - dts.at(i - 1), 3600LL);
}

void TestFakeProvider::vod_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length"); // -1: to the end

    QTest::newRow("movie whole") << "/movie/demo/demo-pass/1001.mp4" << QByteArray() << 200 << 0LL << -1LL;
    QTest::newRow("movie range") << "/movie/demo/demo-pass/1001.mp4" << QByteArray("bytes=100-1099") << 206
                                 << 100LL << 1000LL;
    QTest::newRow("movie tail") << "/movie/demo/demo-pass/1001.mp4" << QByteArray("bytes=-500") << 206
                                << -500LL << 500LL;
    QTest::newRow("movie past end") << "/movie/demo/demo-pass/1001.mp4" << QByteArray("bytes=99999999-")
                                    << 416 << 0LL << 0LL;
    QTest::newRow("episode") << "/series/demo/demo-pass/5002.mkv" << QByteArray("bytes=0-") << 206 << 0LL << -1LL;
    QTest::newRow("unknown movie") << "/movie/demo/demo-pass/4242.mp4" << QByteArray() << 404 << 0LL << 0LL;
    QTest::newRow("unknown episode") << "/series/demo/demo-pass/9999.mp4" << QByteArray() << 404 << 0LL << 0LL;
    QTest::newRow("path out of the folder") << "/movie/demo/demo-pass/..%2F..%2Fplayer_api.json"
                                            << QByteArray() << 404 << 0LL << 0LL;
}

void TestFakeProvider::vod()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    const qint64 size = _vodBytes.size();
    if (first < 0)
        first += size;
    if (length < 0)
        length = size - first;

    QList<QPair<QByteArray, QByteArray>> headers;
    if (!range.isEmpty())
        headers.append({"Range", range});
    const Answer answer = get(_provider->baseUrl() + path, headers);
    QCOMPARE(answer.status, status);
    if (status == 416)
        QCOMPARE(answer.headers.value("content-range"), "bytes */" + QByteArray::number(size));
    if (status != 200 && status != 206)
        return;
    QCOMPARE(answer.headers.value("accept-ranges"), QByteArray("bytes"));
    QVERIFY(answer.body == _vodBytes.mid(first, length));
    if (status == 206)
        QCOMPARE(answer.headers.value("content-range"),
                 QStringLiteral("bytes %1-%2/%3").arg(first).arg(first + length - 1).arg(size).toLatin1());
    QCOMPARE(answer.headers.value("content-type"),
             path.endsWith(u".mkv") ? QByteArray("video/x-matroska") : QByteArray("video/mp4"));
}

void TestFakeProvider::delay()
{
    _provider->setDelay(QStringLiteral("/player_api.php"), 300);
    const Answer slow = get(_provider->apiUrl(QStringLiteral("action=get_live_categories")));
    QCOMPARE(slow.status, 200);
    QVERIFY2(slow.elapsedMs >= 270, qPrintable(QString::number(slow.elapsedMs)));
    const Answer other = get(_provider->baseUrl() + QStringLiteral("/playlist.m3u"));
    QCOMPARE(other.status, 200);
    QVERIFY2(other.elapsedMs < 250, qPrintable(QString::number(other.elapsedMs)));
}

void TestFakeProvider::stall()
{
    _provider->setStallAfter(QStringLiteral("/movie/*"), 1000);
    Raw client(_provider->port(), "/movie/demo/demo-pass/1001.mp4");
    QVERIFY(client.waitFor([&] { return client.body().size() >= 1000; }));
    // The announced length stays, the bytes stop, the socket stays open.
    QVERIFY(client.in.contains("Content-Length: " + QByteArray::number(_vodBytes.size())));
    client.waitFor([] { return false; }, 400);
    QCOMPARE(client.body(), _vodBytes.left(1000));
    QVERIFY(!client.closed());
    QCOMPARE(_provider->activeCount(QStringLiteral("/movie/*")), 1);
    client.socket.abort();
    QTRY_COMPARE(_provider->activeCount(), 0);
}

void TestFakeProvider::closeMidBody()
{
    _provider->setCloseAfter(QStringLiteral("/movie/*"), 1500);
    Raw client(_provider->port(), "/movie/demo/demo-pass/1001.mp4");
    QVERIFY(client.waitFor([&] { return client.closed(); }));
    QVERIFY(client.in.contains("Content-Length: " + QByteArray::number(_vodBytes.size())));
    QCOMPARE(client.body(), _vodBytes.left(1500));

    // Applies to lists as well, and a Qt client sees a broken transfer.
    _provider->setCloseAfter(QStringLiteral("/player_api.php"), 10);
    const Answer answer = get(_provider->apiUrl(QStringLiteral("action=get_live_streams")));
    QVERIFY(answer.error != QNetworkReply::NoError);
}

void TestFakeProvider::status()
{
    // Per pattern with a query...
    _provider->setStatus(QStringLiteral("/player_api.php?*action=get_vod_streams*"), 204);
    QCOMPARE(get(_provider->apiUrl(QStringLiteral("action=get_vod_streams"))).status, 204);
    QCOMPARE(get(_provider->apiUrl(QStringLiteral("action=get_live_streams"))).status, 200);
    // ...and globally; the rule set last wins.
    _provider->setStatus(QStringLiteral("*"), 503);
    QCOMPARE(get(_provider->apiUrl(QStringLiteral("action=get_vod_streams"))).status, 503);
    QCOMPARE(get(_provider->baseUrl() + QStringLiteral("/guide.xml")).status, 503);
    _provider->clearFaults();
    QCOMPARE(get(_provider->apiUrl(QStringLiteral("action=get_vod_streams"))).status, 200);
}

void TestFakeProvider::refuseConcurrent_data()
{
    QTest::addColumn<int>("refuseStatus");
    QTest::newRow("403") << 403;
    QTest::newRow("closed socket") << 0;
}

void TestFakeProvider::refuseConcurrent()
{
    QFETCH(int, refuseStatus);
    _provider->setRefuseConcurrent(QStringLiteral("/live/*"), 2, refuseStatus);
    const QByteArray path = "/live/demo/demo-pass/101.ts";

    auto first = std::make_unique<Raw>(_provider->port(), path);
    QVERIFY(first->waitHead());
    QCOMPARE(first->status(), 200);

    Raw second(_provider->port(), "/live/demo/demo-pass/102.ts");
    if (refuseStatus == 0) {
        QVERIFY(second.waitFor([&] { return second.closed(); }));
        QVERIFY(second.in.isEmpty());
    } else {
        QVERIFY(second.waitHead());
        QCOMPARE(second.status(), refuseStatus);
    }
    // Other paths are not counted.
    QCOMPARE(get(_provider->baseUrl() + QStringLiteral("/guide.xml")).status, 200);

    // Once the first stream ended, the next one is let in.
    first.reset();
    QTRY_COMPARE(_provider->activeCount(QStringLiteral("/live/*")), 0);
    Raw third(_provider->port(), path);
    QVERIFY(third.waitHead());
    QCOMPARE(third.status(), 200);
}

void TestFakeProvider::recording()
{
    QSignalSpy seen(_provider.get(), &FakeProvider::requestSeen);
    get(_provider->apiUrl(QStringLiteral("action=get_series")), {{"User-Agent", "Zelvo IPTV Streamer/1.0"}});
    QNetworkRequest head(QUrl(_provider->baseUrl() + QStringLiteral("/guide.xml")));
    std::unique_ptr<QNetworkReply> reply(_nam.head(head));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));

    QCOMPARE(seen.size(), 2);
    const QList<HttpRequest> requests = _provider->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QCOMPARE(requests.at(0).path, QStringLiteral("/player_api.php"));
    QCOMPARE(requests.at(0).queryValue(QStringLiteral("action")), QStringLiteral("get_series"));
    QCOMPARE(requests.at(0).queryValue(QStringLiteral("password")), QStringLiteral("demo-pass"));
    QCOMPARE(requests.at(0).header("user-agent"), QByteArray("Zelvo IPTV Streamer/1.0"));
    QCOMPARE(requests.at(1).method, QByteArray("HEAD"));
    QCOMPARE(seen.at(1).at(0).value<HttpRequest>().path, QStringLiteral("/guide.xml"));

    // Refused requests are recorded too.
    _provider->setRefuseConcurrent(QStringLiteral("*"), 1);
    QCOMPARE(get(_provider->baseUrl() + QStringLiteral("/playlist.m3u")).status, 403);
    QCOMPARE(_provider->requests().size(), 3);
    _provider->clearRequests();
    QVERIFY(_provider->requests().isEmpty());
}

ZELVO_TEST_GUILESS_MAIN(TestFakeProvider)

#include "tst_fakeprovider.moc"
} // namespace tst_fakeprovider
