#include "data/langinfo.h"
#include "data/securestorage.h"
#include "features/subtitles/subtitlefixtures.h"
#include "features/subtitles/subtitleservices.h"
#include "support/fakeservice.h"
#include "support/heldstorage.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace tst_subtitleservices {

using namespace zelvo;
using zelvo::test::FakeService;
using zelvo::test::run;

OnlineSubtitle result(const QString &id, const QString &language, bool hash = false, qint64 downloads = 0,
                      const QString &provider = kOpenSubtitlesId, const QString &release = {})
{
    OnlineSubtitle r;
    r.provider = provider;
    r.id = id;
    r.fileId = id;
    r.language = language;
    r.hashMatch = hash;
    r.downloads = downloads;
    r.release = release;
    return r;
}

QJsonObject osItem(const OnlineSubtitle &r)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("language"), r.language},
                         {QStringLiteral("release"), r.release},
                         {QStringLiteral("download_count"), double(r.downloads)},
                         {QStringLiteral("moviehash_match"), r.hashMatch},
                         {QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("file_id"), r.fileId.toInt()}}}}}}};
}

QByteArray osReply(const QList<OnlineSubtitle> &results)
{
    QJsonArray data;
    for (const OnlineSubtitle &r : results)
        data.append(osItem(r));
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

QStringList idsOf(const QList<OnlineSubtitle> &results)
{
    QStringList ids;
    for (const OnlineSubtitle &r : results)
        ids.append(r.id);
    return ids;
}

SubtitleQuery query(const QStringList &languages, std::optional<int> year = 2010)
{
    SubtitleQuery q;
    q.title = QStringLiteral("Inception");
    q.year = year;
    q.languages = languages;
    return q;
}

class TestSubtitleServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(_zips.make(), QString());
        QCOMPARE(_os.start(), QString());
        QCOMPARE(_ss.start(), QString());
    }
    void init()
    {
        for (FakeService *fake : {&_os, &_ss}) {
            fake->clearSeen();
            fake->setHandler({});
        }
        auto storage = std::make_unique<MemorySecureStorage>();
        _storage = storage.get();
        _storage->values.insert(QStringLiteral("subsvc.osKey"), QStringLiteral("os-key"));
        _storage->values.insert(QStringLiteral("subsvc.subsourceKey"), QStringLiteral("ss-key"));
        SecureStorage::setInstanceForTest(std::move(storage));
        _cache = std::make_unique<QTemporaryDir>();
        _services = std::make_unique<SubtitleServices>(SubtitleServices::Hosts{_os.host(), _ss.host()});
        _services->setCacheDir(_cache->filePath(QStringLiteral("online_subtitles")));
        _os.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(osReply({})));
        _ss.setReply(QStringLiteral("/api/v1/movies/search"), FakeService::json(R"({"data": []})"));
        _os.setReply(QStringLiteral("/file.srt"), FakeService::Reply{200, "1\n00:00:01,000 --> 00:00:02,000\nOK\n", {}});
    }
    void cleanup()
    {
        // A cache write may still run on the pool.
        QThreadPool::globalInstance()->waitForDone();
        _services.reset();
        SecureStorage::setInstanceForTest(nullptr);
    }

    void ranking_data();
    void ranking();
    void rankIsFastEnough();
    void wantedLanguages_data();
    void wantedLanguages();
    void accountsLoadOnceAndSave();
    void accountsGoneWhileReading();
    void facadeFailures();
    void autoFindPicksAndCaches();
    void autoFindKeepRule_data();
    void autoFindKeepRule();
    void cacheRecords();

private:
    void linkAll()
    {
        _os.setReply(QStringLiteral("/api/v1/download"),
                     FakeService::json(QJsonDocument(QJsonObject{{QStringLiteral("link"), _os.baseUrl() + QStringLiteral("/file.srt")},
                                                                 {QStringLiteral("file_name"), QStringLiteral("Picked.srt")}})
                                           .toJson(QJsonDocument::Compact)));
    }
    QStringList cacheFiles() const
    {
        return QDir(_cache->filePath(QStringLiteral("online_subtitles"))).entryList(QDir::Files, QDir::Name);
    }

    zelvo::test::SubtitleZips _zips;
    FakeService _os;
    FakeService _ss;
    MemorySecureStorage *_storage = nullptr;
    std::unique_ptr<QTemporaryDir> _cache;
    std::unique_ptr<SubtitleServices> _services;
};

void TestSubtitleServices::ranking_data()
{
    QTest::addColumn<QList<OnlineSubtitle>>("results");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("order");
    // tr, en: an English hash match (400 + 1000) above a Turkish result
    // (800), whatever the downloads; another language below both.
    QTest::newRow("hash beats language") << QList{result("tr", "tr", false, 100000), result("en", "en", true),
                                                  result("de", "de", true, 100000)}
                                         << QString() << QStringList{"en", "tr", "de"};
    QTest::newRow("unwanted last") << QList{result("de", "de", false, 50), result("en", "en")} << QString()
                                   << QStringList{"en", "de"};
    OnlineSubtitle translated = result("mt", "tr", false, 1000);
    translated.machineTranslated = true;
    OnlineSubtitle impaired = result("hi", "tr", false, 1000);
    impaired.hearingImpaired = true;
    QTest::newRow("flags") << QList{translated, impaired, result("plain", "tr", false, 1000)} << QString()
                           << QStringList{"plain", "hi", "mt"};
    // Words shared with the file name; "the", "and", "mkv" and one letter
    // count for nothing.
    QTest::newRow("release words")
        << QList{result("none", "tr", false, 0, kSubSourceId, "The.And.mkv.x"),
                 result("two", "tr", false, 0, kSubSourceId, "Dune.2021.Other"), result("os", "tr")}
        << QStringLiteral("Dune.2021.1080p.WEB.mkv") << QStringList{"two", "os", "none"};
    QTest::newRow("popularity") << QList{result("few", "en", false, 9), result("many", "en", false, 9999)} << QString()
                                << QStringList{"many", "few"};
}

void TestSubtitleServices::ranking()
{
    QFETCH(QList<OnlineSubtitle>, results);
    QFETCH(QString, fileName);
    QFETCH(QStringList, order);
    SubtitleQuery q = query({QStringLiteral("tr"), QStringLiteral("en")});
    if (!fileName.isEmpty())
        q.fileName = fileName;
    const QList<OnlineSubtitle> before = results;
    QCOMPARE(idsOf(SubtitleServices::rank(q, results)), order);
    QCOMPARE(results, before);
}

void TestSubtitleServices::rankIsFastEnough()
{
    QList<OnlineSubtitle> many;
    for (int i = 0; i < 1000; ++i)
        many.append(result(QString::number(i), i % 3 ? QStringLiteral("en") : QStringLiteral("tr"), i % 7 == 0, i, kOpenSubtitlesId,
                           QStringLiteral("Some.Movie.Title.2019.1080p.BluRay.x264-GRP%1").arg(i)));
    SubtitleQuery q = query({QStringLiteral("tr"), QStringLiteral("en")});
    q.fileName = QStringLiteral("Some Movie Title 2019 1080p BluRay x264 GRP Extended Cut.mkv");
    QElapsedTimer clock;
    clock.start();
    const QList<OnlineSubtitle> ranked = SubtitleServices::rank(q, many);
    // The figure is the benchmark's; here only a loose bound.
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ranked.size(), 1000);
    QVERIFY(ranked.first().hashMatch && ranked.first().language == QLatin1String("tr"));
}

void TestSubtitleServices::wantedLanguages_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("appLanguage");
    QTest::addColumn<QStringList>("wanted");
    QTest::newRow("tr moves first") << QStringList{"en", "de", "tr"} << "en" << QStringList{"tr", "en", "de"};
    QTest::newRow("none: the locale") << QStringList{} << "de" << QStringList{"de"};
    QTest::newRow("no repeats") << QStringList{"en", "tr", "en"} << "en" << QStringList{"tr", "en"};
}

void TestSubtitleServices::wantedLanguages()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, appLanguage);
    QFETCH(QStringList, wanted);
    LangPrefs prefs;
    prefs.subsRequired = preferred;
    QCOMPARE(wantedSubtitleLanguages(prefs, appLanguage), wanted);
}

// Storage is read once; a save holds the password as typed and writes all
// four keys, a blank value deleting its key.
// A player's search may start the read and the accounts go before secure
// storage answers (a test resets the services between cases).
void TestSubtitleServices::accountsGoneWhileReading()
{
    auto held = std::make_unique<zelvo::test::HeldStorage>();
    zelvo::test::HeldStorage *storage = held.get();
    storage->values().insert(QStringLiteral("subsvc.osKey"), QStringLiteral("os-key"));
    SecureStorage::setInstanceForTest(std::move(held));
    auto accounts = std::make_unique<SubtitleAccounts>();
    QCoro::Task<void> loading = accounts->load();
    QTRY_COMPARE(storage->calls(), 1);
    // Freed memory the resumed read would write to is filled first, so that
    // a write there shows.
    accounts.reset();
    auto other = std::make_unique<SubtitleAccounts>();
    storage->release();
    QVERIFY(zelvo::test::succeeds(std::move(loading)));
    QVERIFY(!other->loaded());
    QCOMPARE(storage->calls(), 1);

    // The storage replaced while a read waits: the next read goes to the new one.
    auto first = std::make_unique<zelvo::test::HeldStorage>();
    storage = first.get();
    SecureStorage::setInstanceForTest(std::move(first));
    SubtitleAccounts kept;
    QCoro::Task<void> reading = kept.load();
    QTRY_COMPARE(storage->calls(), 1);
    auto now = std::make_unique<MemorySecureStorage>();
    now->values.insert(QStringLiteral("subsvc.subsourceKey"), QStringLiteral("ss-key"));
    // The old storage answers its waiting call as it goes.
    SecureStorage::setInstanceForTest(std::move(now));
    QVERIFY(zelvo::test::succeeds(std::move(reading)));
    QVERIFY(kept.loaded());
    QCOMPARE(kept.subsourceKey, std::optional<QString>(QStringLiteral("ss-key")));
}

void TestSubtitleServices::accountsLoadOnceAndSave()
{
    SubtitleAccounts &accounts = _services->accounts();
    QVERIFY(zelvo::test::succeeds(accounts.load()));
    QCOMPARE(accounts.effectiveOpenSubtitlesKey(), QStringLiteral("os-key"));
    QVERIFY(accounts.hasSubSource() && accounts.any());
    _storage->values.insert(QStringLiteral("subsvc.osUser"), QStringLiteral("later"));
    QVERIFY(zelvo::test::succeeds(accounts.load()));
    QCOMPARE(accounts.osUser, std::nullopt);

    QVERIFY(zelvo::test::succeeds(accounts.save(std::nullopt, QStringLiteral("  p w  "), QStringLiteral("  "),
                                                QStringLiteral("  fresh  "))));
    QCOMPARE(accounts.osPass, std::optional(QStringLiteral("  p w  ")));
    QCOMPARE(accounts.osUser, std::optional(QString()));
    QCOMPARE(_storage->values.value(QStringLiteral("subsvc.osPass")), QStringLiteral("  p w  "));
    QCOMPARE(_storage->values.value(QStringLiteral("subsvc.subsourceKey")), QStringLiteral("fresh"));
    QVERIFY(!_storage->values.contains(QStringLiteral("subsvc.osKey")));
    QVERIFY(!_storage->values.contains(QStringLiteral("subsvc.osUser")));
    QCOMPARE(accounts.effectiveOpenSubtitlesKey(), SubtitleAccounts::appOpenSubtitlesKey());

    // A read that fails leaves the rest unread.
    SubtitleAccounts fresh;
    _storage->failReads = SecureStorage::Status::unavailable;
    QVERIFY(zelvo::test::succeeds(fresh.load()));
    QVERIFY(fresh.loaded());
    QCOMPARE(fresh.subsourceKey, std::nullopt);
    // Saving the blank fields such a read shows removes nothing stored;
    // what is typed is still written.
    _storage->values.insert(QStringLiteral("subsvc.osUser"), QStringLiteral("kept"));
    QVERIFY(zelvo::test::succeeds(fresh.save(std::nullopt, QString(), QString(), QStringLiteral("typed"))));
    QCOMPARE(_storage->values.value(QStringLiteral("subsvc.osUser")), QStringLiteral("kept"));
    QCOMPARE(_storage->values.value(QStringLiteral("subsvc.subsourceKey")), QStringLiteral("typed"));
}

void TestSubtitleServices::facadeFailures()
{
    // The chosen source alone, not configured: one failure, nothing sent.
    _storage->values.remove(QStringLiteral("subsvc.subsourceKey"));
    auto settled = run(_services->search(query({QStringLiteral("en")}), SubtitleSource::subsource));
    QCOMPARE(settled.value->failures.size(), 1);
    QCOMPARE(settled.value->failures[0].failure(), SubtitleServiceFailure::notConfigured);
    QCOMPARE(settled.value->failures[0].provider(), kSubSourceId);
    QCOMPARE(_ss.count() + _os.count(), 0);
    // All: SubSource takes part without a key and finds nothing, quietly.
    settled = run(_services->search(query({QStringLiteral("en")}), SubtitleSource::all));
    QCOMPARE(settled.value->failures.size(), 0);
    QCOMPARE(_ss.count(), 0);
    QCOMPARE(_os.count(), 1);

    // OpenSubtitles refuses, SubSource finds three.
    _services->accounts().subsourceKey = QStringLiteral("ss-key");
    _os.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json("{}", 401));
    _ss.setReply(QStringLiteral("/api/v1/movies/search"), FakeService::json(R"({"data": [{"movieId": 3}]})"));
    _ss.setReply(QStringLiteral("/api/v1/subtitles"),
                 FakeService::json(R"({"data": [{"subtitleId": 1, "language": "english"},
                                                {"subtitleId": 2, "language": "english"},
                                                {"subtitleId": 3, "language": "english"}]})"));
    settled = run(_services->search(query({QStringLiteral("en")})));
    QCOMPARE(settled.value->failures.size(), 1);
    QCOMPARE(settled.value->failures[0].failure(), SubtitleServiceFailure::auth);
    QCOMPARE(settled.value->failures[0].provider(), kOpenSubtitlesId);
    QCOMPARE(settled.value->results.size(), 3);
}

// The first candidate's download answers 406, the second is returned and
// cached; the next call reads the cache without a request.
void TestSubtitleServices::autoFindPicksAndCaches()
{
    _os.setReply(QStringLiteral("/api/v1/subtitles"),
                 FakeService::json(osReply({result("11", "tr", false, 800), result("12", "en", true, 10),
                                            result("13", "de", true, 99999)})));
    _os.enqueue(QStringLiteral("/api/v1/download"), FakeService::json("{}", 406));
    linkAll();
    const SubtitleQuery q = query({QStringLiteral("tr"), QStringLiteral("en")});
    auto settled = run(_services->autoFind(q));
    QVERIFY(!settled.error);
    QVERIFY(*settled.value);
    const FetchedSubtitle picked = **settled.value;
    QCOMPARE(picked.name, QStringLiteral("Picked.srt"));
    QCOMPARE(picked.lang, QStringLiteral("tr"));
    const QList<HttpRequest> downloads = _os.requests(QStringLiteral("/api/v1/download"));
    QCOMPARE(downloads.size(), 2);
    // The English hash match went first, the Turkish one second.
    QCOMPARE(QJsonDocument::fromJson(downloads[0].body).object().value(QStringLiteral("file_id")), QJsonValue(12));
    QCOMPARE(QJsonDocument::fromJson(downloads[1].body).object().value(QStringLiteral("file_id")), QJsonValue(11));

    QThreadPool::globalInstance()->waitForDone();
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(q.cacheKey().toUtf8(), QCryptographicHash::Sha1).toHex());
    QCOMPARE(cacheFiles(), (QStringList{sha + QStringLiteral(".json"), sha + QStringLiteral(".sub")}));
    QFile record(_cache->filePath(QStringLiteral("online_subtitles/") + sha + QStringLiteral(".json")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(record.readAll(), QByteArray(R"({"name":"Picked.srt","lang":"tr","provider":"opensubtitles","sure":true})"));

    const int before = _os.count() + _ss.count();
    QElapsedTimer clock;
    clock.start();
    settled = run(_services->autoFind(q));
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(*settled.value, std::optional(picked));
    QCOMPARE(_os.count() + _ss.count(), before);
    // Another file of the same movie shares the entry.
    SubtitleQuery other = q;
    other.fileName = QStringLiteral("Inception.2010.Other.mkv");
    other.movieHash = QStringLiteral("00000000000000ff");
    QCOMPARE(*run(_services->autoFind(other)).value, std::optional(picked));

    // Without the ".sub" the record alone is no cached pick.
    QVERIFY(QFile::remove(_cache->filePath(QStringLiteral("online_subtitles/") + sha + QStringLiteral(".sub"))));
    run(_services->autoFind(q));
    QVERIFY(_os.count() > before);
}

void TestSubtitleServices::autoFindKeepRule_data()
{
    QTest::addColumn<QList<OnlineSubtitle>>("found");
    QTest::addColumn<bool>("namedWell");
    QTest::addColumn<QStringList>("tried");
    QTest::newRow("unwanted hash match never") << QList{result("1", "de", true, 9999), result("2", "en")} << true
                                               << QStringList{"2"};
    QTest::newRow("title only: hash matches only") << QList{result("1", "tr", false, 9999), result("2", "en", true)} << false
                                                   << QStringList{"2"};
    QTest::newRow("at most three") << QList{result("1", "tr"), result("2", "tr"), result("3", "tr"), result("4", "tr")}
                                   << true << QStringList{"1", "2", "3"};
    QTest::newRow("nothing found") << QList<OnlineSubtitle>{} << true << QStringList{};
}

// Every candidate's download fails, so each kept result is tried once.
void TestSubtitleServices::autoFindKeepRule()
{
    QFETCH(QList<OnlineSubtitle>, found);
    QFETCH(bool, namedWell);
    QFETCH(QStringList, tried);
    _os.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(osReply(found)));
    _os.setReply(QStringLiteral("/api/v1/download"), FakeService::json("{}", 429));
    const auto settled = run(_services->autoFind(query({QStringLiteral("tr"), QStringLiteral("en")},
                                                       namedWell ? std::optional(2010) : std::nullopt)));
    QVERIFY(!settled.error);
    QCOMPARE(*settled.value, std::nullopt);
    QStringList asked;
    for (const HttpRequest &request : _os.requests(QStringLiteral("/api/v1/download")))
        asked.append(QString::number(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("file_id")).toInt()));
    QCOMPARE(asked, tried);
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(cacheFiles(), QStringList());
}

// A record that is not sure counts only for a well-named query; no cache
// folder, no cache.
void TestSubtitleServices::cacheRecords()
{
    const SubtitleQuery titleOnly = query({QStringLiteral("en")}, std::nullopt);
    const QString json = *_services->_cacheFile(titleOnly);
    const QString sub = *_services->_cacheFile(titleOnly, QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(QFileInfo(json).path()));
    QFile(sub).open(QIODevice::WriteOnly);
    QFile record(json);
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(R"({"name": "dir/x.srt", "lang": "en", "provider": "subsource", "sure": false})");
    record.close();
    QCOMPARE(_services->_readCache(titleOnly), std::nullopt);
    SubtitleQuery named = titleOnly;
    named.tmdbId = 27205;
    QFile::copy(json, *_services->_cacheFile(named));
    QFile::copy(sub, *_services->_cacheFile(named, QStringLiteral("sub")));
    QCOMPARE(_services->_readCache(named).value_or(FetchedSubtitle{}).name, QStringLiteral("x.srt"));

    _services->setCacheDir(std::nullopt);
    QCOMPARE(_services->_cacheFile(named), std::nullopt);
    _services->_writeCache(named, FetchedSubtitle{QStringLiteral("a.srt"), "x", QStringLiteral("en"), kOpenSubtitlesId});
    QCOMPARE(_services->_readCache(named), std::nullopt);
}

ZELVO_TEST_GUILESS_MAIN(TestSubtitleServices)

#include "tst_subtitleservices.moc"
} // namespace tst_subtitleservices
