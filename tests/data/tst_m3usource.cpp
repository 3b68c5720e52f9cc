// The M3U source against the loopback provider: sign-in by sniffing the
// playlist, the download with its progress, conditional refreshes, the
// size cap, stale downloads, request headers, lookups and the short guide
// from the XMLTV index with its freshness rules.
#include "core/errors.h"
#include "core/http/httpserver.h"
#include "core/privatefile.h"
#include "data/catalog/catalogbuild.h"
#include "data/epg/xmltvguide.h"
#include "data/friendlyerror.h"
#include "data/m3u/m3uindex.h"
#include "data/sources/m3usource.h"
#include "data/sources/sourcefactory.h"
#include "l10n/applocalizations.h"
#include "support/fakeprovider.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3usource {

using namespace zelvo;
using namespace zelvo::test;

namespace {

QString sentenceOf(const std::exception_ptr &error)
{
    return error ? friendlyError(error, *lookupAppLocalizations(QLocale(QLocale::English))) : QString();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QStringList &resultFiles()
{
    static const QStringList names{"get_live_categories.json", "get_live_streams.json", "get_series.json",
                                   "get_series_categories.json", "get_vod_categories.json", "get_vod_streams.json",
                                   "m3u_index.json"};
    return names;
}

qint64 liveIdOf(const M3uIndex &index, const QString &urlPart)
{
    for (auto it = index.live.cbegin(); it != index.live.cend(); ++it) {
        if (it.value().contains(urlPart))
            return it.key();
    }
    return -1;
}

// Runs the task and stores how it ended (null for success) once it has.
template <typename T>
QCoro::Task<void> noteEnd(QCoro::Task<T> task, std::shared_ptr<std::optional<std::exception_ptr>> out)
{
    try {
        co_await task;
        *out = std::exception_ptr();
    } catch (...) {
        *out = std::current_exception();
    }
}

} // namespace

class TestM3uSource : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signIn_data();
    void signIn();
    void addressErrorHidesCredentials_data();
    void addressErrorHidesCredentials();
    void downloadThenUnchanged();
    void conditionalHeadersNeedTheirFiles_data();
    void conditionalHeadersNeedTheirFiles();
    void sizeCap_data();
    void sizeCap();
    void dripIsBoundedAsAWhole_data();
    void dripIsBoundedAsAWhole();
    void staleDuringConversion();
    void refusedCommitKeepsTheOldSet();
    void failedMoveStillGivesTheNewSet();
    void headersAndLookups();
    void shortGuideFromXmltv();
    void headerGuideSkipsOtherSchemes();
    void guideFreshness_data();
    void guideFreshness();
    void failedGuideIsNotRetried();
    void closeCancelsTheGuide();

private:
    Profile profile(const QString &url = {}, std::optional<QString> ua = {}, std::optional<QString> epg = {}) const
    {
        return Profile("p1", "Test", url.isEmpty() ? playlistUrl() : url, {}, {}, ProfileKind::m3u, std::move(epg),
                       std::move(ua));
    }
    QString playlistUrl() const { return _provider->baseUrl() + QStringLiteral("/playlist.m3u"); }
    QString dir() const { return _dir->path() + QStringLiteral("/catalog/p1"); }
    QString file(const QString &name) const { return QDir(dir()).filePath(name); }
    void download(M3uSource &source, QStringList *progress = nullptr);
    QStringList leftovers() const;
    int guideRequests() const;
    HttpRequest playlistRequest() const;

    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestM3uSource::init()
{
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(_provider->listen(0));
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestM3uSource::cleanup()
{
    _provider.reset();
    _dir.reset();
}

void TestM3uSource::download(M3uSource &source, QStringList *progress)
{
    const Settled<qint64> result = run(source.downloadLists(
        dir(), [] { return false; }, [progress](const QString &text) {
            if (progress)
                progress->append(text);
        }));
    QVERIFY2(!result.error, qPrintable(sentenceOf(result.error)));
}

QStringList TestM3uSource::leftovers() const
{
    return QDir(dir()).entryList({"*.tmp", ".m3u_staging_*"}, QDir::Files | QDir::Dirs | QDir::Hidden);
}

int TestM3uSource::guideRequests() const
{
    int count = 0;
    for (const HttpRequest &request : _provider->requests())
        count += request.path.startsWith(u"/guide.xml");
    return count;
}

// The last playlist request: guide fetches run beside it.
HttpRequest TestM3uSource::playlistRequest() const
{
    const QList<HttpRequest> requests = _provider->requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->path == u"/playlist.m3u")
            return *it;
    }
    return {};
}

void TestM3uSource::signIn_data()
{
    QTest::addColumn<QString>("link"); // "{base}" is the provider
    QTest::addColumn<int>("status");   // answered instead; 0: as served
    QTest::addColumn<QString>("sentence"); // empty: signed in
    QTest::newRow("playlist") << "{base}/playlist.m3u" << 0 << "";
    QTest::newRow("no scheme") << "{host}/get.php?username=demo&password=demo-pass&type=m3u_plus" << 0 << "";
    QTest::newRow("upper-case scheme") << "HTTP://{host}/playlist.m3u" << 0 << "";
    QTest::newRow("not a playlist") << "{base}/guide.xml" << 0
                                    << "This link doesn't give an M3U playlist. Check the link.";
    QTest::newRow("401") << "{base}/playlist.m3u" << 401
                         << "The server refused this link (401). It may have expired, or the provider may not allow "
                            "this app.";
    QTest::newRow("500") << "{base}/playlist.m3u" << 500 << "HTTP 500";
    QTest::newRow("other scheme") << "ftp://{host}/playlist.m3u" << 0 << "*";
}

void TestM3uSource::signIn()
{
    QFETCH(QString, link);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    link.replace("{base}", _provider->baseUrl()).replace("{host}", _provider->baseUrl().mid(7));
    if (status)
        _provider->setStatus("*", status);
    M3uSource source(profile(link, QStringLiteral("  My Agent ")));
    const Settled<AccountInfo> result = run(source.login());
    if (sentence.isEmpty()) {
        QVERIFY2(!result.error, qPrintable(sentenceOf(result.error)));
        QCOMPARE(*result.value, AccountInfo(QString()));
        QCOMPARE(_provider->requests().last().header("user-agent"), QByteArray("My Agent"));
        return;
    }
    QVERIFY(result.error);
    if (sentence == "*") {
        QVERIFY_THROWS_EXCEPTION(FormatError, std::rethrow_exception(result.error));
        QVERIFY(_provider->requests().isEmpty());
    } else if (status == 500) {
        QVERIFY_THROWS_EXCEPTION(HttpStatusException, std::rethrow_exception(result.error));
        try {
            std::rethrow_exception(result.error);
        } catch (const HttpStatusException &e) {
            QCOMPARE(QByteArray(e.what()), sentence.toUtf8());
        }
    } else {
        QCOMPARE(sentenceOf(result.error), sentence);
    }
}

void TestM3uSource::addressErrorHidesCredentials_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("sign-in") << "login";
    QTest::newRow("download") << "download";
    QTest::newRow("cached index") << "index";
    QTest::newRow("guide address") << "guide";
}

// A link that does not parse fails with an error whose text already has
// the credentials masked: it may reach a screen or a report unlogged.
void TestM3uSource::addressErrorHidesCredentials()
{
    QFETCH(QString, call);
    const QString link = QStringLiteral("http://demo:s3cret@127.0.0.1:99999/get.php?username=demo&password=s3cret");
    M3uSource source(profile(link));
    std::exception_ptr error;
    if (call == "login")
        error = run(source.login()).error;
    else if (call == "download")
        error = run(source.downloadLists(dir(), {}, {})).error;
    else if (call == "index")
        error = run(source.loadIndex(dir())).error;
    else // the guide fetch checks its address with the source's HTTP client
        error = run(fetchXmltv({}, 0, {}, file("epg_index.json"), link, QStringLiteral("ua"))).error;
    QVERIFY(error);
    try {
        std::rethrow_exception(error);
    } catch (const FormatError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Invalid")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("s3cret")), qPrintable(e.message()));
        QVERIFY(!QByteArray(e.what()).contains("s3cret"));
    } catch (...) {
        QFAIL("an address that does not parse is a FormatError");
    }
    QVERIFY(_provider->requests().isEmpty());
}

void TestM3uSource::downloadThenUnchanged()
{
    M3uSource source(profile());
    QStringList progress;
    download(source, &progress);
    QVERIFY(progress.contains("Reading the list (0 entries)"));
    QCOMPARE(progress.last(), QStringLiteral("Reading the list (7 entries)"));
    for (const QString &name : resultFiles())
        QVERIFY2(QFile::exists(file(name)), qPrintable(name));
    QVERIFY(leftovers().isEmpty());
    QCOMPARE(QFile::permissions(dir()) & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    // The meta file keeps a hash of the link, never the link itself.
    const QByteArray metaText = readFile(file("m3u_meta.json"));
    QVERIFY2(metaText.startsWith("{\"url\":\""), metaText.constData());
    QVERIFY(!metaText.contains("127.0.0.1"));
    const QJsonObject meta = QJsonDocument::fromJson(metaText).object();
    QCOMPARE(meta.value("url").toString(),
             QString::fromLatin1(QCryptographicHash::hash(playlistUrl().toUtf8(), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(QFile::permissions(file("m3u_meta.json")) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    const QByteArray etag = meta.value("etag").toString().toLatin1();
    QVERIFY(!etag.isEmpty());

    // The index answers at once.
    const std::optional<M3uIndex> index = M3uIndex::read(dir());
    QVERIFY(index);
    const qint64 bbc = liveIdOf(*index, "/101.ts");
    QVERIFY(source.liveUrl(bbc).endsWith("/101.ts"));

    QHash<QString, QByteArray> before;
    for (const QString &name : resultFiles() + QStringList{"m3u_meta.json"})
        before.insert(name, readFile(file(name)));
    QHash<QString, QDateTime> times;
    for (const QString &name : resultFiles())
        times.insert(name, QFileInfo(file(name)).lastModified());

    // A second source, as after a restart: conditional request, 304, 0.
    M3uSource again(profile());
    QVERIFY(*run(again.loadIndex(dir())).value);
    _provider->clearRequests();
    const Settled<qint64> second = run(again.downloadLists(dir(), {}, {}));
    QVERIFY2(!second.error, qPrintable(sentenceOf(second.error)));
    QCOMPARE(*second.value, qint64(0));
    const HttpRequest request = playlistRequest();
    QCOMPARE(request.header("if-none-match"), etag);
    QCOMPARE(request.header("if-modified-since"), meta.value("modified").toString().toLatin1());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(readFile(file(it.key())), it.value());
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        QCOMPARE(QFileInfo(file(it.key())).lastModified(), it.value());
    QVERIFY(again.liveUrl(bbc).endsWith("/101.ts"));
}

void TestM3uSource::conditionalHeadersNeedTheirFiles_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("live streams missing") << "lists";
    QTest::newRow("link changed") << "link";
    QTest::newRow("damaged meta") << "meta";
}

void TestM3uSource::conditionalHeadersNeedTheirFiles()
{
    QFETCH(QString, change);
    {
        M3uSource first(profile());
        download(first);
    }
    QString link = playlistUrl();
    if (change == "lists")
        QVERIFY(QFile::remove(file("get_live_streams.json")));
    if (change == "link")
        link += "?fresh=1";
    if (change == "meta") {
        QFile meta(file("m3u_meta.json"));
        QVERIFY(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
        meta.write("{damaged");
    }
    _provider->clearRequests();
    M3uSource source(profile(link));
    const Settled<qint64> result = run(source.downloadLists(dir(), {}, {}));
    QVERIFY2(!result.error, qPrintable(sentenceOf(result.error)));
    QVERIFY(*result.value > 0);
    const HttpRequest request = playlistRequest();
    QCOMPARE(request.path, QStringLiteral("/playlist.m3u"));
    QVERIFY(!request.hasHeader("if-none-match"));
    QVERIFY(!request.hasHeader("if-modified-since"));
}

void TestM3uSource::sizeCap_data()
{
    QTest::addColumn<int>("slack"); // cap minus the playlist's size
    QTest::newRow("exactly the cap") << 0;
    QTest::newRow("one byte over") << -1;
}

void TestM3uSource::sizeCap()
{
    QFETCH(int, slack);
    qint64 size = 0;
    {
        M3uSource probe(profile());
        const Settled<qint64> result = run(probe.downloadLists(_dir->path() + "/probe", {}, {}));
        QVERIFY(result.value);
        size = *result.value;
    }
    M3uSourceOptions options;
    options.maxPlaylistBytes = size + slack;
    M3uSource source(profile(), options);
    const Settled<qint64> result = run(source.downloadLists(dir(), {}, {}));
    QVERIFY(leftovers().isEmpty());
    if (slack == 0) {
        QCOMPARE(result.value, std::optional<qint64>(size));
        return;
    }
    QCOMPARE(sentenceOf(result.error), QStringLiteral("This link doesn't give an M3U playlist. Check the link."));
    QVERIFY(!QFile::exists(file("m3u_index.json")));
    QVERIFY(!source.hasIndex());
}

void TestM3uSource::dripIsBoundedAsAWhole_data()
{
    QTest::addColumn<bool>("signIn"); // else the refresh's download
    QTest::newRow("sign-in") << true;
    QTest::newRow("refresh") << false;
}

// A server that sends a byte every 50 ms never runs into the limit between
// pieces, only into the one on the whole exchange.
void TestM3uSource::dripIsBoundedAsAWhole()
{
    QFETCH(bool, signIn);
    HttpServer drip;
    int sent = 0;
    drip.setHandler([&sent](const HttpRequest &, HttpResponder *responder) {
        responder->begin(200, {{"Content-Type", "audio/x-mpegurl"}});
        auto *timer = new QTimer(responder);
        QObject::connect(timer, &QTimer::timeout, responder, [responder, &sent] {
            static const QByteArray text = "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1/a.ts\n";
            responder->write(text.mid(sent++ % text.size(), 1));
        });
        timer->start(50);
    });
    QVERIFY(drip.listen(0));

    M3uSourceOptions options;
    options.loginChunkMs = options.listChunkMs = 500;
    options.loginTotalMs = options.listTotalMs = 1500;
    M3uSource source(profile(QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(drip.port())), options);
    auto outcome = std::make_shared<std::optional<std::exception_ptr>>();
    QElapsedTimer clock;
    clock.start();
    if (signIn)
        noteEnd(source.login(), outcome);
    else
        noteEnd(source.downloadLists(dir(), {}, {}), outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 6000);
    QVERIFY(clock.elapsed() >= 1350);
    QVERIFY(sent > 10); // the drip ran
    QCOMPARE(sentenceOf(**outcome), QStringLiteral("The server didn't respond in time."));
    QVERIFY(leftovers().isEmpty());
    QVERIFY(!source.hasIndex());
}

void TestM3uSource::staleDuringConversion()
{
    {
        M3uSource first(profile());
        download(first);
    }
    QFile::remove(file("m3u_meta.json")); // no 304 this time
    QHash<QString, QByteArray> before;
    for (const QString &name : resultFiles())
        before.insert(name, readFile(file(name)));
    QFile index(file("get_live_streams.json"));
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("[]");
    index.close();
    before.insert("get_live_streams.json", "[]");

    bool stale = false;
    M3uSource source(profile());
    const Settled<qint64> result = run(source.downloadLists(
        dir(), [&stale] { return stale; },
        [&stale](const QString &text) { stale = stale || text.startsWith("Reading the list"); }));
    QVERIFY2(!result.error, qPrintable(sentenceOf(result.error)));
    QVERIFY(*result.value > 0);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(readFile(file(it.key())), it.value());
    QVERIFY(leftovers().isEmpty());
    QVERIFY(!source.hasIndex());
    QVERIFY(!QFile::exists(file("m3u_meta.json")));
}

// The lists, the index and the meta are committed as one set through the
// program's one replace: where the commit is refused, the download fails
// and all of them stay as they were.
void TestM3uSource::refusedCommitKeepsTheOldSet()
{
    {
        M3uSource first(profile());
        download(first);
    }
    QHash<QString, QByteArray> before;
    for (const QString &name : resultFiles() + QStringList{"m3u_meta.json"})
        before.insert(name, readFile(file(name)));
    const QString manifest = file("list_set.json");
    setReplaceFailureForTest([manifest](const QString &target) { return target == manifest; });
    // Another link: no conditional request, a whole new download.
    M3uSource source(profile(playlistUrl() + "?fresh=1"));
    const Settled<qint64> result = run(source.downloadLists(dir(), {}, {}));
    setReplaceFailureForTest(nullptr);
    QVERIFY(result.error);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(readFile(file(it.key())), it.value());
    QVERIFY(leftovers().isEmpty());
    QVERIFY(!source.hasIndex());
}

// A move that fails after the set was committed (a folder stands where the
// movie list goes) leaves the new set readable whole: the catalogue, the
// index and the meta all come from it.
void TestM3uSource::failedMoveStillGivesTheNewSet()
{
    {
        M3uSource first(profile());
        download(first);
    }
    // An old set that tells itself apart: empty lists and index.
    for (const QString &name : resultFiles()) {
        QFile old(file(name));
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(name == "m3u_index.json" ? "{\"v\":1}" : "[]");
    }
    QVERIFY(QFile::remove(file("get_vod_streams.json")));
    QVERIFY(QDir().mkpath(file("get_vod_streams.json") + "/inside"));

    const QString link = playlistUrl() + "?fresh=1";
    M3uSource source(profile(link));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not all moved in place"));
    download(source);
    QVERIFY(source.hasIndex());
    const CatalogPtr catalog = buildCatalogFromDir(dir(), true, true);
    QVERIFY(!catalog->channels.isEmpty());
    QVERIFY(!catalog->movies.isEmpty());
    QVERIFY(!catalog->series.isEmpty());
    const std::optional<M3uIndex> index = M3uIndex::read(dir());
    QVERIFY(index && !index->live.isEmpty());
    for (const ChannelPtr &channel : catalog->channels) {
        for (const LiveVariant &variant : channel->variants)
            QVERIFY(index->live.contains(variant.streamId));
    }
    // The next download asks with the new meta's validators.
    _provider->clearRequests();
    M3uSource again(profile(link));
    QCOMPARE(*run(again.downloadLists(dir(), {}, {})).value, qint64(0));
    QVERIFY(playlistRequest().hasHeader("if-none-match"));
}

void TestM3uSource::headersAndLookups()
{
    {
        M3uSource first(profile());
        download(first);
        const QString ownHost = _provider->baseUrl() + "/live/x/y/1.ts";
        QVERIFY(!first.headersFor(ownHost)); // no account user agent, no playlist headers
    }
    const std::optional<M3uIndex> index = M3uIndex::read(dir());
    QVERIFY(index);
    const QString withHeaders = index->live.value(liveIdOf(*index, "/201.ts"));
    QVERIFY(!withHeaders.contains(u'|'));

    M3uSource plain(profile());
    QVERIFY(*run(plain.loadIndex(dir())).value);
    QCOMPARE(plain.headersFor(withHeaders)->value("User-Agent"), QStringLiteral("ZelvoFixture/1.0"));

    M3uSource source(profile({}, QStringLiteral("Own/1"), QStringLiteral("http://guides.example/epg.xml")));
    QVERIFY(*run(source.loadIndex(dir())).value);
    QVERIFY(!*run(source.loadIndex(dir())).value); // the same folder again
    using Headers = IptvSource::Headers;
    QCOMPARE(source.headersFor(_provider->baseUrl() + "/other.ts"), std::optional<Headers>({{"User-Agent", "Own/1"}}));
    QCOMPARE(source.headersFor("http://guides.example/x.ts"), std::optional<Headers>({{"User-Agent", "Own/1"}}));
    QVERIFY(!source.headersFor("http://elsewhere.example/x.ts"));
    const Headers both = *source.headersFor(withHeaders);
    QCOMPARE(both.value("User-Agent"), QStringLiteral("ZelvoFixture/1.0"));
    QCOMPARE(both.value("Referer"), _provider->baseUrl() + "/");

    QCOMPARE(source.liveUrl(1), QString());
    QCOMPARE(source.movieUrl(1, "mp4"), QString());
    QCOMPARE(source.episodeUrl("1", "mp4"), QString());
    QVERIFY(run(source.seriesInfo(1)).value->isEmpty());
    QVERIFY(run(source.vodInfo(1)).value->isEmpty());
    QVERIFY(!index->movie.isEmpty());
    const qint64 movieId = index->movie.cbegin().key();
    QCOMPARE(source.movieUrl(movieId, {}), index->movie.cbegin()->url);
    const QJsonObject info = run(source.vodInfo(movieId)).value->value("info").toObject();
    QCOMPARE(info.value("name").toString(), QStringLiteral("The Long Road (2019)"));
    QVERIFY(info.value("movie_image").toString().endsWith("/posters/1001.jpg"));
    QVERIFY(!index->series.isEmpty());
    QVERIFY(run(source.seriesInfo(index->series.cbegin().key())).value->contains("episodes"));

    M3uSource empty(profile());
    QVERIFY(!empty.headersFor(withHeaders));
    QVERIFY(run(empty.shortEpg(1)).value->isEmpty());
}

void TestM3uSource::shortGuideFromXmltv()
{
    auto source = sourceFor(profile());
    QVERIFY(dynamic_cast<M3uSource *>(source.get()));
    const Settled<qint64> result = run(source->downloadLists(dir(), {}, {}));
    QVERIFY2(!result.error, qPrintable(sentenceOf(result.error)));
    const std::optional<M3uIndex> index = M3uIndex::read(dir());
    const qint64 bbc = liveIdOf(*index, "/102.ts");
    const qint64 trt = liveIdOf(*index, "/401.ts");

    // The playlist header names the guide; the fetch runs by itself.
    QList<QJsonObject> entries;
    QTRY_VERIFY((entries = *run(source->shortEpg(bbc, 2)).value).size() == 2);
    QCOMPARE(QByteArray::fromBase64(entries.at(0).value("title").toString().toLatin1()), QByteArray("Evening News"));
    QCOMPARE(QByteArray::fromBase64(entries.at(1).value("title").toString().toLatin1()), QByteArray("Tom & Jerry"));
    entries = *run(source->shortEpg(trt, 24)).value;
    QCOMPARE(entries.size(), 2);
    QVERIFY(QFile::exists(file("epg_index.json")));
    QCOMPARE(QFile::permissions(file("epg_index.json")) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(guideRequests(), 1);
    QCOMPARE(_provider->requests().last().path, QStringLiteral("/guide.xml.gz"));
    QCOMPARE(_provider->requests().last().header("user-agent"), QByteArray(M3uSource::defaultUserAgent));
    source->close();
}

// Only web addresses of the playlist header are fetched: a local file and
// an FTP guide named before the web one are passed over for it.
void TestM3uSource::headerGuideSkipsOtherSchemes()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    for (const QFileInfo &info : QDir(fixturesDir() + QStringLiteral("/provider")).entryInfoList(QDir::Files))
        QVERIFY(QFile::copy(info.filePath(), data.filePath(info.fileName())));
    QByteArray playlist = readFile(data.filePath("playlist.m3u"));
    playlist.replace(0, playlist.indexOf('\n'),
                     "#EXTM3U url-tvg=\"file:///etc/hostname, ftp://127.0.0.1:1/guide.xml\" "
                     "x-tvg-url=\"{{base}}/guide.xml.gz\"");
    QFile rewritten(data.filePath("playlist.m3u"));
    QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write(playlist);
    rewritten.close();
    _provider = std::make_unique<FakeProvider>(data.path());
    QVERIFY(_provider->listen(0));

    M3uSource source(profile());
    download(source);
    QTRY_VERIFY(source.guide());
    QCOMPARE(source.guide()->src(), std::optional<QString>(_provider->baseUrl() + "/guide.xml.gz"));
    QCOMPARE(guideRequests(), 1);
    source.close();
}

void TestM3uSource::guideFreshness_data()
{
    QTest::addColumn<bool>("sameKey");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("2 h old, same key") << true << false;
    QTest::newRow("2 h old, other key") << false << true;
}

void TestM3uSource::guideFreshness()
{
    QFETCH(bool, sameKey);
    QFETCH(bool, fetched);
    {
        M3uSource first(profile({}, {}, QStringLiteral("http://127.0.0.1:1/none.xml")));
        download(first);
    }
    const std::optional<M3uIndex> index = M3uIndex::read(dir());
    const QString url = _provider->baseUrl() + "/guide.xml.gz";
    const QJsonObject old{{"v", 1},
                          {"at", QDateTime::currentMSecsSinceEpoch() - 2 * 3600 * 1000},
                          {"src", url},
                          {"key", sameKey ? index->gk : index->gk + 1},
                          {"ch", QJsonObject()},
                          {"alias", QJsonObject()}};
    QFile guide(file("epg_index.json"));
    QVERIFY(guide.open(QIODevice::WriteOnly | QIODevice::Truncate));
    guide.write(QJsonDocument(old).toJson());
    guide.close();
    _provider->clearRequests();

    M3uSource source(profile());
    QVERIFY(*run(source.loadIndex(dir())).value);
    QVERIFY(source.guide());
    if (fetched) {
        QTRY_COMPARE(guideRequests(), 1);
        QTRY_VERIFY(!source.isFetchingGuide());
        QCOMPARE(source.guide()->key(), std::optional<qint64>(index->gk));
    } else {
        QTest::qWait(200);
        QCOMPARE(guideRequests(), 0);
        QVERIFY(!source.isFetchingGuide());
    }
}

void TestM3uSource::failedGuideIsNotRetried()
{
    _provider->setStatus("/guide.xml.gz", 500);
    M3uSource source(profile());
    download(source);
    QTRY_COMPARE(guideRequests(), 1);
    QTRY_VERIFY(!source.isFetchingGuide());
    QVERIFY(!source.guide());
    const std::optional<M3uIndex> index = M3uIndex::read(dir());
    QVERIFY(run(source.shortEpg(liveIdOf(*index, "/101.ts"))).value->isEmpty());
    QTest::qWait(100);
    QCOMPARE(guideRequests(), 1);
}

void TestM3uSource::closeCancelsTheGuide()
{
    _provider->setStallAfter("/guide.xml.gz", 10);
    M3uSource source(profile());
    download(source);
    QTRY_COMPARE(_provider->activeCount("/guide.xml.gz"), 1);
    QVERIFY(source.isFetchingGuide());
    source.close();
    QTRY_VERIFY_WITH_TIMEOUT(!source.isFetchingGuide(), 2000);
    QTRY_COMPARE(_provider->activeCount("/guide.xml.gz"), 0);
    QVERIFY(!QFile::exists(file("epg_index.json")));
    // Closed for good: no download takes an index into use.
    const Settled<qint64> after = run(source.downloadLists(dir(), {}, {}));
    QVERIFY(after.error);
}

ZELVO_TEST_MAIN(TestM3uSource)

#include "tst_m3usource.moc"
} // namespace tst_m3usource
