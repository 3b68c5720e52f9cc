/*
 * Tests the poster store against a fake web service, a temporary folder tree and a clock that the
 * tests move by hand. A test lays out files and tells the service which titles it knows, then
 * scans or fills a folder and compares the stored posters, the requests that reached the service
 * and the saved snapshot. The service is shared by all tests, while the store, its file and the
 * tree are new for each one. Helpers at the end of the class turn the store's coroutines into
 * plain values. One test kills a separate writer process to check that a save is whole or absent.
 */
#include "data/jsonfile.h"
#include "features/posters/mediaposters.h"
#include "features/posters/posternames.h"
#include "postertree.h"
#include "support/fakefeatures.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace tst_mediaposters {

using namespace zelvo;
using zelvo::test::FakeFeatures;
using zelvo::test::FakeService;
using zelvo::test::PosterTree;
using zelvo::test::run;
using Found = std::optional<MediaPoster>;

// In milliseconds, like the store's clock: 86,400,000 for a day.
constexpr qint64 kDay = 24 * 3600 * 1000;
const QString kConn = QStringLiteral("srv1");

// The image name comes from the title, with dashes for blanks, so a title and a year are enough to
// state the whole poster a test expects.
MediaPoster posterFor(const QString &title, std::optional<int> year = std::nullopt)
{
    return MediaPoster{QStringLiteral("https://img.example/%1.jpg").arg(_norm(title).replace(u' ', u'-')), title, year};
}

// The image address is borrowed from posterFor, so a poster found through this item equals
// posterFor of the same title and year. Without a year the item holds a JSON null.
FakeFeatures::Item itemFor(const QString &title, std::optional<int> year = std::nullopt)
{
    return {title, year ? QJsonValue(*year) : QJsonValue(), posterFor(title, year).imageUrl};
}

// A file that cannot be opened gives empty bytes, so it is the caller's check of the content that
// fails.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All tests run in one object, so whatever one leaves in a member is seen by the next. That is why
// init rebuilds the store, its directory and the tree, and empties the service, which stays up
// from initTestCase on.
class TestMediaPosters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(_service.start(), QString()); }
    void init()
    {
        _features.clear();
        _service.clearSeen();
        _service.clearReply(FakeFeatures::path);
        // The directory must exist before makeStore, which takes the store's file path from it.
        _support = std::make_unique<zelvo::test::SupportDir>();
        // Every test starts at the same moment; time passes only when a test adds to this value.
        _now = 1'700'000'000'000;
        _store = makeStore();
        _tree = std::make_unique<PosterTree>();
    }
    void cleanup()
    {
        // The store goes before the directory that holds its file.
        _store.reset();
        _support.reset();
    }

    // A movie folder holding one film takes the film's poster.
    void singleMovieFolder()
    {
        _features.answer("Inception", {itemFor("Inception", 2010)});
        _tree->add({"Best of/Inception.2010.1080p.mkv"});
        // The two are the film and its folder. The folder is first asked for by its own name,
        // finds nothing, and then takes the poster of its one film.
        QCOMPARE(scan("Best of", PosterKind::movie), 2);
        QCOMPARE(asked(), QStringList({"Best of/-/movie", "Inception/2010/movie"}));
        QCOMPARE(poster("Best of"), Found(posterFor("Inception", 2010)));
        QCOMPARE(poster("Best of/Inception.2010.1080p.mkv"), Found(posterFor("Inception", 2010)));

        _features.answer("Heat", {itemFor("Heat", 1995)});
        _tree->add({"Pair/Inception.2010.1080p.mkv", "Pair/Heat.1995.mkv"});
        // Again two, but now both are films: with a second film in it the folder has no single
        // poster to take.
        QCOMPARE(scan("Pair", PosterKind::movie), 2);
        QCOMPARE(poster("Pair"), Found());
        QCOMPARE(poster("Pair/Heat.1995.mkv"), Found(posterFor("Heat", 1995)));
    }

    // Season folders and episodes under a series poster take it without a
    // lookup; an episode marker in a movie folder is looked up as a series.
    void seriesInheritance()
    {
        _features.answer("Dark", {itemFor("Dark", 2017)});
        _tree->add({"Dark/Season 1/Dark.S01E01.mkv", "Dark/S02/Dark.S02E01.mkv", "Dark/Extras/Trailer.mkv",
                    "Dark/notes.txt"});
        _store->setMark(kConn, path("Dark"), PosterKind::series);
        // The seven are Dark, its two season folders, their two episodes, Extras and the trailer
        // in it. notes.txt is no video and does not count.
        QCOMPARE(scan("Dark", PosterKind::series), 7);
        // Trailer.mkv is not asked for either, though its name has no episode marker: below a
        // series poster a video simply takes it.
        QCOMPARE(asked(), QStringList({"Dark/-/tvshow", "Extras/-/tvshow"}));
        for (const char *entry : {"Dark", "Dark/Season 1", "Dark/Season 1/Dark.S01E01.mkv", "Dark/S02",
                                  "Dark/S02/Dark.S02E01.mkv", "Dark/Extras/Trailer.mkv"})
            QVERIFY2(poster(entry) == Found(posterFor("Dark", 2017)), entry);
        // "Extras" is no season folder: it was looked up, found nothing
        // and kept its parent's poster.
        QCOMPARE(poster("Dark/Extras"), Found(posterFor("Dark", 2017)));

        _service.clearSeen();
        _tree->add({"Mixed/The.Office.S02E05.mkv", "Empty series/Season 2/"});
        QCOMPARE(scan("Mixed", PosterKind::movie), 0);
        // Nothing is found, so only the types matter here: movie for the folder, but tvshow for
        // the file because of its S02E05.
        QCOMPARE(asked(), QStringList({"Mixed/-/movie", "The Office/-/tvshow"}));
        _service.clearSeen();
        QCOMPARE(scan("Empty series", PosterKind::series), 0);
        // A season folder is not asked for even when its parent has no poster to hand down.
        QCOMPARE(asked(), QStringList({"Empty series/-/tvshow"}));
    }

    // Six levels down a folder is looked up but never listed.
    void depthLimit()
    {
        _tree->add({"L0/L1/L2/L3/L4/L5/L6/L7/deep.mkv"});
        QCOMPARE(scan("L0", PosterKind::movie), 0);
        // L0 to L6 make seven requests, while only L0 to L5 are listed, which is six. L7 and the
        // film in it are never seen, because L6 is not opened.
        QCOMPARE(asked().size(), 7);
        QCOMPARE(asked().last(), QStringLiteral("L6/-/movie"));
        QCOMPARE(_tree->listed.size(), 6);
        QCOMPARE(_tree->listed.last(), path("L0/L1/L2/L3/L4/L5"));
    }

    // Cached hits answer without a request, and a scan handles 3,000
    // entries at most.
    void cachedEntriesAndTheCap()
    {
        QList<PosterEntry> many;
        for (int i = 0; i < 3005; ++i) {
            const QString name = QStringLiteral("Film n%1.mkv").arg(i);
            many.append(PosterEntry{QStringLiteral("/big/") + name, name, false, true});
        }
        // Lookups are keyed by kind, normalised name and year, with nothing after the last bar
        // when there is no year. The hits carry the time 1, long before _now, and must still
        // answer: age counts against misses only.
        writeStoreFile([&] {
            QCborMap lookups;
            for (int i = 0; i < 3005; ++i)
                lookups.insert(QStringLiteral("movie|film n%1|").arg(i),
                               QCborMap{{"p", posterFor(QStringLiteral("Film n%1").arg(i)).toJson()}, {"t", 1}});
            // A null poster is a remembered miss. Its time is the present, so the folder itself
            // causes no request either.
            lookups.insert(QStringLiteral("movie|big|"), QCborMap{{"p", QCborValue(QCborValue::Null)}, {"t", _now}});
            return QCborMap{{"q", lookups}};
        }());
        _store = makeStore();
        MediaPosters::Lister lister = [many](QString) -> QCoro::Task<QList<PosterEntry>> {
            co_return QList<PosterEntry>(many);
        };
        const auto scanned = run(_store->scanFolder(kConn, "/big", "Big", PosterKind::movie, lister));
        // The cap cuts in list order: n0 to n2999 get posters, n3000 to n3004 do not. The folder
        // is not among the 3,000, as it holds more than one film. -1 stands for a scan without a
        // value.
        QCOMPARE(scanned.value ? scanned.value->stored : -1, 3000);
        QCOMPARE(_service.count(), 0);
        QVERIFY(_store->posterOf(kConn, "/big/Film n2999.mkv"));
        QVERIFY(!_store->posterOf(kConn, "/big/Film n3000.mkv"));
    }

    // Marks, posters and lookups survive a restart, keys with U+0000
    // written as the JSON escape.
    void restart()
    {
        _features.answer("Heat", {itemFor("Heat", 1995)});
        _tree->add({"Crime/Heat.1995.mkv", "Crime/Unknown.2003.mkv"});
        _store->setMark(kConn, path("Crime"), PosterKind::movie);
        // Only Heat is stored. The folder has two films, so it takes no poster even though just
        // one of them was found.
        QCOMPARE(scan("Crime", PosterKind::movie), 1);
        // The changes are still waiting at this point, so the file is worth reading only after
        // flush has finished.
        QVERIFY(_store->savePending());
        QVERIFY(run(_store->flush()).value.value_or(false));
        const QByteArray text = readAll(filePath());
        // Keys join connection and path with U+0000. JSON allows no raw control character inside a
        // string, so the escape keeps the file valid.
        QVERIFY(text.contains("\\u0000"));
        QVERIFY(!text.contains('\0'));

        _store = makeStore();
        QCOMPARE(_store->markOf(kConn, path("Crime")), std::optional<PosterKind>(PosterKind::movie));
        QCOMPARE(poster("Crime/Heat.1995.mkv"), Found(posterFor("Heat", 1995)));
        const QCborMap lookups = _store->_snapshot().value(QStringLiteral("q")).toMap();
        QCOMPARE(lookups.value(QStringLiteral("movie|heat|1995")).toMap().value(QStringLiteral("p")),
                 QCborValue(posterFor("Heat", 1995).toJson()));
        QCOMPARE(lookups.value(QStringLiteral("movie|unknown|2003")).toMap().value(QStringLiteral("t")).toInteger(), _now);
        QVERIFY(lookups.value(QStringLiteral("movie|unknown|2003")).toMap().value(QStringLiteral("p")).isNull());
        const QString key = MediaPosters::_key(kConn, path("Crime/Heat.1995.mkv"));
        // The stored poster names the folder whose scan brought it, here Crime, which ties it to
        // that folder's mark.
        QCOMPARE(_store->_snapshot().value(QStringLiteral("p")).toMap().value(key).toMap().value(QStringLiteral("r")),
                 QCborValue(MediaPosters::_key(kConn, path("Crime"))));
    }

    // A remembered miss is asked again after 7 days or when misses are
    // retried; a failed lookup is not remembered.
    void missesAndFailures()
    {
        _tree->add({"Odd/Nobody Knows.mkv"});
        QCOMPARE(scan("Odd", PosterKind::movie), 0);
        // One request for the folder and one for the film: neither name has a year, so each lookup
        // is a single attempt.
        QCOMPARE(_service.count(), 2);
        _service.clearSeen();
        // One millisecond short of seven days both misses still hold; at exactly seven days they
        // are asked again.
        _now += 7 * kDay - 1;
        QCOMPARE(scan("Odd", PosterKind::movie), 0);
        QCOMPARE(_service.count(), 0);
        _now += 1;
        QCOMPARE(scan("Odd", PosterKind::movie), 0);
        QCOMPARE(_service.count(), 2);
        _service.clearSeen();
        // The scan just before has renewed both misses, so without retryMisses this one would ask
        // nothing.
        PosterScanOptions retry;
        retry.retryMisses = true;
        QCOMPARE(run(_store->scanFolder(kConn, path("Odd"), "Odd", PosterKind::movie, _tree->lister(), retry)).value,
                 std::optional<PosterScanResult>(PosterScanResult{}));
        QCOMPARE(_service.count(), 2);

        _service.clearSeen();
        _tree->add({"Broken/Heat.1995.mkv"});
        _service.setReply(FakeFeatures::path, FakeService::json("{}", 503));
        // A failed lookup does not stop the scan: the film is still asked for after the folder's
        // 503. Its year would allow a second attempt without it, but the error ends the lookup at
        // the first.
        QCOMPARE(scanned("Broken", PosterKind::movie), (PosterScanResult{0, PosterTrouble::failed}));
        QCOMPARE(_service.count(), 2); // the folder's and the film's first attempts
        QVERIFY(!_store->_snapshot().value(QStringLiteral("q")).toMap().contains(QStringLiteral("movie|heat|1995")));
        _service.clearReply(FakeFeatures::path);
        _features.answer("Heat", {itemFor("Heat", 1995)});
        _service.clearSeen();
        // Both names are asked again, so the 503 left no miss behind for either.
        QCOMPARE(scan("Broken", PosterKind::movie), 2);
        QCOMPARE(asked(), QStringList({"Broken/-/movie", "Heat/1995/movie"}));
    }

    // Without a key nothing is asked and no miss remembered, so a key set
    // later finds the poster; a service out of reach is told apart.
    void troubleIsTold()
    {
        _tree->add({"Keyless/Heat.1995.mkv"});
        _store->searchOptions.apiKey = QString();
        QCOMPARE(scanned("Keyless", PosterKind::movie), (PosterScanResult{0, PosterTrouble::noKey}));
        QCOMPARE(_service.count(), 0);
        // A miss remembered here would keep the next scan from asking for seven days.
        QVERIFY(_store->_snapshot().value(QStringLiteral("q")).toMap().isEmpty());

        _store->searchOptions.apiKey = QStringLiteral("key-1");
        _features.answer("Heat", {itemFor("Heat", 1995)});
        QCOMPARE(scanned("Keyless", PosterKind::movie), (PosterScanResult{2, std::nullopt}));

        _tree->add({"Away/Alien.1979.mkv"});
        // No server is expected on this local port, so the connection itself fails and no HTTP
        // status comes back.
        _store->searchOptions.host = QStringLiteral("127.0.0.1:9");
        QCOMPARE(scanned("Away", PosterKind::movie), (PosterScanResult{0, PosterTrouble::unreachable}));
    }

    // Unmarking drops the posters of that mark only; forgetting a server
    // drops its marks and posters and keeps every lookup.
    void unmarkAndForget()
    {
        _features.answer("Heat", {itemFor("Heat", 1995)});
        _features.answer("Alien", {itemFor("Alien", 1979)});
        // The same film lies in A and in its subfolder, and path B is scanned for two connections,
        // so each removal below also shows what it must leave alone.
        _tree->add({"A/Heat.1995.mkv", "A/Sub/Heat.1995.mkv", "B/Alien.1979.mkv"});
        _store->setMark(kConn, path("A"), PosterKind::movie);
        _store->setMark(kConn, path("B"), PosterKind::movie);
        // A's film, and Sub with its one film.
        QCOMPARE(scan("A", PosterKind::movie), 3);
        QCOMPARE(scan("B", PosterKind::movie), 2);
        QCOMPARE(run(_store->scanFolder("srv2", path("B"), "B", PosterKind::movie, _tree->lister())).value,
                 std::optional<PosterScanResult>(PosterScanResult{2, std::nullopt}));
        const qsizetype lookups = _store->_snapshot().value(QStringLiteral("q")).toMap().size();

        QSignalSpy changed(_store.get(), &MediaPosters::changed);
        _store->setMark(kConn, path("A"), std::nullopt);
        // One signal for the whole unmarking, although three posters go with it.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(_store->markOf(kConn, path("A")), std::nullopt);
        QCOMPARE(poster("A/Heat.1995.mkv"), Found());
        // Sub was never marked itself; its posters go because the scan of A brought them.
        QCOMPARE(poster("A/Sub/Heat.1995.mkv"), Found());
        QCOMPARE(poster("A/Sub"), Found());
        QCOMPARE(poster("B/Alien.1979.mkv"), Found(posterFor("Alien", 1979)));

        _store->forgetConnection(kConn);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(_store->markOf(kConn, path("B")), std::nullopt);
        QCOMPARE(poster("B"), Found());
        // srv2 has the same path B and keeps its poster, because the connection is part of the
        // key.
        QCOMPARE(_store->posterOf("srv2", path("B")), Found(posterFor("Alien", 1979)));
        // Lookups are kept by kind, name and year, not by server, so what one server's scan
        // learned still serves another.
        QCOMPARE(_store->_snapshot().value(QStringLiteral("q")).toMap().size(), lookups);

        // Re-marking with the other kind keeps what is stored.
        _store->setMark("srv2", path("B"), PosterKind::series);
        QCOMPARE(_store->posterOf("srv2", path("B")), Found(posterFor("Alien", 1979)));
    }

    // The nearest marked folder of the chain; a fill looks up only the
    // listed videos without a poster, under that mark.
    void fillFolder()
    {
        _features.answer("Heat", {itemFor("Heat", 1995)});
        _tree->add({"Top/Mid/Heat.1995.mkv", "Top/Mid/Known.mkv", "Top/Mid/Sub/", "Top/Mid/readme.txt"});
        // One video has a poster already.
        writeStoreFile(QCborMap{{"p", QCborMap{{MediaPosters::_key(kConn, path("Top/Mid/Known.mkv")),
                                                QCborMap{{"p", posterFor("Known").toJson()}, {"r", "x"}}}}}});
        _store = makeStore();
        const QList<PosterEntry> entries = listed("Top/Mid");
        // The chain runs from the outermost folder to the listed one.
        const QStringList chain{path(""), path("Top"), path("Top/Mid")};
        QCOMPARE(_store->markOver(kConn, chain), std::nullopt);
        // No folder of the chain is marked yet, so the fill succeeds without asking for anything.
        QVERIFY(zelvo::test::succeeds(_store->fillFolder(kConn, entries, "Mid", chain)));
        QCOMPARE(_service.count(), 0);
        _store->setMark(kConn, path("Top"), PosterKind::movie);
        QCOMPARE(_store->markOver(kConn, chain),
                 (std::optional<std::pair<PosterKind, QString>>({PosterKind::movie, path("Top")})));
        _store->setMark(kConn, path(""), PosterKind::series);
        // The outer mark is newer and of the other kind, yet Top is nearer to the listed folder
        // and still wins.
        QCOMPARE(_store->markOver(kConn, chain)->second, path("Top"));
        QCOMPARE(_store->markOver(kConn, {}), std::nullopt);

        QVERIFY(zelvo::test::succeeds(_store->fillFolder(kConn, entries, "Mid", chain)));
        // Known has a poster, Sub is a folder and readme.txt is no video, which leaves Heat.
        // Unlike a scan, a fill does not ask for the folder itself.
        QCOMPARE(asked(), QStringList({"Heat/1995/movie"}));
        QCOMPARE(poster("Top/Mid/Heat.1995.mkv"), Found(posterFor("Heat", 1995)));
        QCOMPARE(poster("Top/Mid/Known.mkv"), Found(posterFor("Known")));
        // The poster belongs to Top, which has the mark, and not to Mid, where the film lies; so
        // unmarking Top removes it.
        QCOMPARE(_store->_snapshot().value("p").toMap().value(MediaPosters::_key(kConn, path("Top/Mid/Heat.1995.mkv")))
                     .toMap().value("r"),
                 QCborValue(MediaPosters::_key(kConn, path("Top"))));
        _store->setMark(kConn, path("Top"), std::nullopt);
        QCOMPARE(poster("Top/Mid/Heat.1995.mkv"), Found());
    }

    // Listeners hear of marks and posters, not of lookups alone; the scan
    // value follows the running scan.
    void notifications()
    {
        _tree->add({"Quiet/Nobody.mkv"});
        QSignalSpy changed(_store.get(), &MediaPosters::changed);
        QList<std::optional<PosterScan>> scans;
        // The value is read while the signal is delivered, so the list holds what a listener would
        // find: a scan of this connection, then none.
        connect(_store.get(), &MediaPosters::scanChanged, this, [&] { scans.append(_store->scan()); });
        QCOMPARE(scan("Quiet", PosterKind::movie), 0);
        QCOMPARE(changed.size(), 0);
        // The misses changed no poster, but they still have to reach the disk.
        QVERIFY(_store->savePending());
        QCOMPARE(scans, (QList<std::optional<PosterScan>>{PosterScan{kConn, 0}, std::nullopt}));
    }

    // Two scans and a fill at once: one request in flight, lookups 260 ms
    // apart, a lookup's own attempts 250 ms apart.
    void pacing()
    {
        // Every reply is an empty result, so each lookup goes through all its attempts.
        _service.setHandler([](const HttpRequest &) { return FakeService::Reply{200, R"({"data":[]})", {}, 40}; });
        _tree->add({"P1/Alpha One.mkv", "P1/Beta Two.mkv", "P2/Gamma Three 2001.mkv", "P3/Delta Four.mkv"});
        _store->setMark(kConn, path("P3"), PosterKind::movie);
        // A QCoro task starts running as soon as it is created, so all three are under way before
        // the first is awaited.
        auto first = _store->scanFolder(kConn, path("P1"), "P1", PosterKind::movie, _tree->lister());
        auto second = _store->scanFolder(kConn, path("P2"), "P2", PosterKind::series, _tree->lister());
        auto filling = _store->fillFolder(kConn, listed("P3"), "P3", {path("P3")});
        QVERIFY(run(std::move(first)).value);
        QVERIFY(run(std::move(second)).value);
        QVERIFY(zelvo::test::succeeds(std::move(filling)));
        const QList<FakeService::Seen> &seen = _service.seen();
        // P1, its two films, P2, its film with and without its year, the fill's film.
        QCOMPARE(seen.size(), 7);
        QCOMPARE(_service.maxInFlight(), 1);
        for (qsizetype i = 1; i < seen.size(); ++i) {
            // The gap runs from one answer to the arrival of the next request. Equal query texts
            // mean the same lookup, as for Gamma Three, asked with 2001 and then without it: there
            // 250 ms are enough, elsewhere it takes 260.
            const qint64 gap = seen[i].arrivedMs - seen[i - 1].answeredMs;
            const bool sameLookup = seen[i].request.queryValue("query") == seen[i - 1].request.queryValue("query");
            QVERIFY2(gap >= (sameLookup ? 250 : 260), qPrintable(QStringLiteral("%1: %2 ms").arg(i).arg(gap)));
        }
        _features.clear(); // puts the table's handler back
    }

    // What cannot be read gives an empty store, and is kept aside.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("aside");
        QTest::newRow("not JSON") << QByteArray("{\"m\":") << true;
        QTest::newRow("an array") << QByteArray("[1]") << true;
        // The document is an object here, so the file counts as readable: its members are ignored
        // and no copy is set aside.
        QTest::newRow("members of the wrong kind") << QByteArray(R"({"m":5,"p":[],"q":"x"})") << false;
    }
    void badFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, aside);
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        _store = makeStore();
        QCOMPARE(_store->markOf(kConn, "/x"), std::nullopt);
        QCOMPARE(QFile::exists(filePath() + QStringLiteral(".bad")), aside);
        // The store has to go on working after a bad file: the new mark is saved, and "m" is an
        // object again even where the file had 5.
        _store->setMark(kConn, "/x", PosterKind::movie);
        QVERIFY(run(_store->flush()).value.value_or(false));
        const auto saved = JsonFile::decode(readAll(filePath()));
        QVERIFY(saved && saved->toMap().value("m").isMap());
    }

    // A writer killed in the middle of its saves leaves a whole file.
    void killedWriter()
    {
        const QString file = filePath();
        for (int round = 1; round <= 12; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(ZELVO_POSTERS_WRITER), {file, QString::number(round)});
            QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
            // Output means that this round's first save is complete, so there is a whole file to
            // find whenever the kill comes.
            QVERIFY(writer.waitForReadyRead(10000));
            // Between 1 and 39 ms, so that the kills land at different points of the writing.
            QTest::qSleep(QRandomGenerator::global()->bounded(1, 40));
            writer.kill();
            QVERIFY(writer.waitForFinished(5000));
            const auto value = JsonFile::decode(readAll(file));
            QVERIFY2(value && value->isMap(), qPrintable(QStringLiteral("round %1").arg(round)));
            const QCborMap marks = value->toMap().value("m").toMap();
            QVERIFY(!marks.isEmpty());
            // Every mark of the file comes from one save: "w", NUL, "/<n>/<i>"
            // with as many marks as n says.
            const QString n = marks.cbegin().key().toString().section(u'/', 1, 1);
            // The writer numbers its saves round * 100000 + i with i below 20000, so the division
            // gives back the round: 300007 is from round 3. A smaller result would mean a file
            // left over from an earlier writer.
            QVERIFY2(n.toLongLong() / 100000 == round, qPrintable(n));
            // The count changes from one save to the next, so a cut or mixed file shows: 300007 %
            // 5 is 2, which calls for 700 marks.
            QCOMPARE(marks.size(), 500 + (n.toLongLong() % 5) * 100);
            for (auto it = marks.cbegin(); it != marks.cend(); ++it)
                QCOMPARE(it.key().toString().section(u'/', 1, 1), n);
        }
    }

private:
    // The clock reads _now at each call, so a test can move time under a store already made. Every
    // store gets the same file within a test, which lets a second store show what the first one
    // saved.
    std::unique_ptr<MediaPosters> makeStore()
    {
        auto store = std::make_unique<MediaPosters>();
        store->setPath(filePath());
        store->clock = [this] { return _now; };
        store->searchOptions = PosterSearchOptions{QStringLiteral("key-1"), nullptr, _service.host()};
        return store;
    }
    QString filePath() const { return _support->file(QStringLiteral("media_posters.json")); }
    QString path(const QString &relative) const { return _tree->path(relative); }
    Found poster(const QString &relative) { return _store->posterOf(kConn, path(relative)); }
    // Returns how many posters were stored, or -1 when the scan gave no result, so that a failure
    // cannot pass for 0. The relative path doubles as the folder's name, which fits only a folder
    // at the top of the tree.
    int scan(const QString &folder, PosterKind kind)
    {
        const auto done = run(_store->scanFolder(kConn, path(folder), folder, kind, _tree->lister()));
        return done.error || !done.value ? -1 : done.value->stored;
    }
    // Keeps the trouble beside the count, which scan drops.
    PosterScanResult scanned(const QString &folder, PosterKind kind)
    {
        const auto done = run(_store->scanFolder(kConn, path(folder), folder, kind, _tree->lister()));
        return done.value.value_or(PosterScanResult{-1, std::nullopt});
    }
    // Goes through the tree's lister, so the folder is also recorded in the tree's own list.
    QList<PosterEntry> listed(const QString &folder)
    {
        return run(_tree->lister()(path(folder))).value.value_or(QList<PosterEntry>());
    }
    // Each request as "query/year/type" ("-" without a year).
    QStringList asked() const
    {
        // Covers the requests since the last clearSeen. Each attempt is an entry of its own, so
        // one lookup can appear more than once.
        QStringList out;
        for (const HttpRequest &request : _service.requests()) {
            out.append(request.queryValue("query") + u'/'
                       + (request.hasQueryItem("year") ? request.queryValue("year") : QStringLiteral("-")) + u'/'
                       + request.queryValue("type"));
        }
        return out;
    }
    // QFile closes when it goes out of scope, so the content is written by the time a new store is
    // made. A failed QVERIFY leaves only this helper, not the calling test.
    void writeStoreFile(const QCborMap &content)
    {
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(JsonFile::encode(content));
    }

    FakeService _service;
    // Built from _service, which therefore has to be declared first.
    FakeFeatures _features{_service};
    std::unique_ptr<zelvo::test::SupportDir> _support;
    std::unique_ptr<MediaPosters> _store;
    std::unique_ptr<PosterTree> _tree;
    qint64 _now = 0;
};

ZELVO_TEST_GUILESS_MAIN(TestMediaPosters)

#include "tst_mediaposters.moc"
} // namespace tst_mediaposters
