/*
 * Checks that a catalogue read back from its snapshot file equals one built from the JSON list
 * files, and that the snapshot is used only while it still fits them. A test fills a temporary
 * folder with lists, loads it once so that the snapshot gets written, changes something and loads
 * again; the fromSnapshot flag tells which way the second load took. Catalogues are compared by
 * flattening them into lines of text, so a difference in any dumped part shows up as a differing
 * line. The first load has to finish its background write before the folder is touched, which the
 * load helper sees to.
 */
#include "data/catalog/catalogbuild.h"
#include "data/catalog/catalogsnapshot.h"
#include "data/catalog/searchindex.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_catalog_snapshot {

using namespace zelvo;

// moc reads raw strings as plain ones and would take the "//" of an address
// inside one for a comment: the JSON below writes its slashes as \/.

namespace {

// noSnapshotWithoutLists removes each of these and requires the removal to succeed, so the
// catalog-account fixture must hold all of them; other source folders may lack some.
const char *const kFiles[] = {"get_live_categories.json", "get_vod_categories.json",
                              "get_series_categories.json", "get_live_streams.json",
                              "get_vod_streams.json", "get_series.json"};

// The leading = keeps a present but empty text ("=") apart from an absent one ("-"), and a text
// that is itself a dash becomes "=-".
QString opt(const std::optional<QString> &text)
{
    return text ? u'=' + *text : QStringLiteral("-");
}

// Audio a and b, nothing excluded, subtitles c, native but not from tracks gives "a,b//c/10"; the
// last two digits are the two flags.
QString lang(const std::optional<LangInfo> &info)
{
    if (!info)
        return QStringLiteral("-");
    return info->audio.join(u',') + u'/' + info->audioNot.join(u',') + u'/' + info->subtitles.join(u',') + u'/'
           + QString::number(info->native) + QString::number(info->fromTracks);
}

QString year(const std::optional<int> &y)
{
    return y ? QString::number(*y) : QStringLiteral("-");
}

// Qt treats a null and an empty QString as equal, so without this mark a snapshot that turned one
// into the other would go unnoticed.
QString nullMark(const QString &text)
{
    return text.isNull() ? QStringLiteral("<null>") : text;
}

QString head(const CatalogItem &item)
{
    // 17 significant digits are enough to tell any two doubles apart, so even a rating off in its
    // last bit changes the line.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(int(item.section))
        .arg(item.key, nullMark(item.name), nullMark(item.searchName), item.categoryIds.join(u','))
        .arg(item.rating, 0, 'g', 17)
        .arg(item.added);
}

QString describe(const ItemPtr &item)
{
    // The fields shared by all items come first, then those of the concrete type found by the
    // casts. A field added to one of these types has to be added here too, or the comparisons will
    // not notice when the snapshot loses it.
    QString line = head(*item);
    if (const auto *c = dynamic_cast<const Channel *>(item.get())) {
        line += QStringLiteral("|%1|%2|%3").arg(c->id, opt(c->icon)).arg(c->number);
        // Variants are written in their stored order, so the same variants in another order count
        // as a difference.
        for (const LiveVariant &v : c->variants)
            line += QStringLiteral("|%1 %2 %3 %4 %5").arg(v.streamId).arg(v.name, v.label).arg(v.rank).arg(opt(v.epgChannelId));
    } else if (const auto *m = dynamic_cast<const Movie *>(item.get())) {
        line += QStringLiteral("|%1|%2|%3|%4|%5|%6")
                    .arg(m->streamId)
                    .arg(nullMark(m->title), year(m->year), opt(m->icon), nullMark(m->extension), lang(m->langHint));
    } else if (const auto *s = dynamic_cast<const Series *>(item.get())) {
        line += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8")
                    .arg(s->seriesId)
                    .arg(nullMark(s->title), year(s->year), opt(s->cover), opt(s->plot), opt(s->genre), opt(s->cast),
                         lang(s->langHint));
    }
    return line;
}

// For contents whose iteration order says nothing, such as the sets below; lists whose order
// matters are dumped without it.
QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// Every part of a catalogue as lines, so that two can be compared whole.
QStringList dump(const Catalog &catalog)
{
    QStringList lines;
    for (Section section : kSections) {
        for (const Category &c : catalog.categories(section))
            lines << QStringLiteral("cat %1 %2|%3|%4|%5").arg(int(section)).arg(c.id, c.name, c.searchName).arg(c.count);
        for (const ItemPtr &item : catalog.items(section))
            lines << QStringLiteral("item ") + describe(item);
        const auto orders = catalog.orders.constFind(section);
        // Records whether the section has an entry at all, since a missing entry and an empty one
        // would otherwise both add no order lines.
        lines << QStringLiteral("orders %1 %2").arg(int(section)).arg(orders != catalog.orders.cend());
        if (orders != catalog.orders.cend()) {
            for (auto it = orders->cbegin(); it != orders->cend(); ++it) {
                QStringList keys;
                for (const ItemPtr &item : it.value())
                    keys << describe(item);
                lines << QStringLiteral("order %1 %2: ").arg(int(section)).arg(int(it.key())) + keys.join(u';');
            }
        }
        QStringList index;
        // Live and movies are named; the remaining section falls through to the series.
        const auto &byCategory = section == Section::live     ? catalog.channelsByCategory
                                 : section == Section::movies ? catalog.moviesByCategory
                                                              : catalog.seriesByCategory;
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it) {
            QStringList keys;
            for (const ItemPtr &item : it.value())
                keys << describe(item);
            // The items keep their order within a category, as that order is part of the
            // catalogue; only the category lines are sorted afterwards.
            index << it.key() + u':' + keys.join(u';');
        }
        lines << sorted(index);
        // The search index, whether read with the snapshot or made from the items.
        const SectionIndex &searchIndex = catalog.index(section);
        QStringList places;
        for (const ItemPtr &item : searchIndex.items)
            places << item->key;
        lines << QStringLiteral("places %1 ").arg(int(section)) + places.join(u',');
        // Joins the index's numbers as they lie, unsorted, so a single shifted place makes the
        // dumps differ.
        auto numbers = [](const std::vector<quint32> &list) {
            QStringList out;
            for (quint32 n : list)
                out << QString::number(n);
            return out.join(u',');
        };
        for (SortMode mode : kSortModes)
            lines << QStringLiteral("order places %1 %2 ").arg(int(section)).arg(int(mode)) + numbers(searchIndex.order(mode));
        lines << QStringLiteral("members ") + numbers(searchIndex.memberStart) + u'|' + numbers(searchIndex.members);
        lines << QStringLiteral("categories ") + numbers(searchIndex.catStart) + u'|' + numbers(searchIndex.catFlat);
        lines << QStringLiteral("adult places ") + numbers(searchIndex.adultPlaces);
        lines << QStringLiteral("names ") + searchIndex.names.text();
        const auto adult = catalog.adultIds.constFind(section);
        // A section without an entry gives "none", one with an empty set gives nothing after the
        // number, so the two stay distinct.
        lines << QStringLiteral("adult %1 ").arg(int(section))
                     + (adult == catalog.adultIds.cend() ? QStringLiteral("none")
                                                         : sorted(QStringList(adult->cbegin(), adult->cend())).join(u','));
    }
    QStringList keyed;
    // The whole item is described rather than just its key: when two entries share a key, this
    // shows which of them the key leads to.
    for (auto it = catalog.byKey.cbegin(); it != catalog.byKey.cend(); ++it)
        keyed << it.key() + QStringLiteral(" -> ") + describe(it.value());
    lines << sorted(keyed);
    lines << QStringLiteral("hidden ") + sorted(QStringList(catalog.hiddenKeys.cbegin(), catalog.hiddenKeys.cend())).join(u',');
    lines << QStringLiteral("hidden names ")
                 + sorted(QStringList(catalog.hiddenChannelNames.cbegin(), catalog.hiddenChannelNames.cend())).join(u',');
    // Has to stay the last line: sameAsBuild drops it with removeLast when there is no live list
    // to take the time from.
    lines << QStringLiteral("updated ") + QString::number(catalog.updatedAt.toMSecsSinceEpoch());
    return lines;
}

QString toolFixture(const char *name)
{
    return QDir(test::fixturesDir()).absoluteFilePath(QStringLiteral("../tools/fixtures/") + QLatin1String(name));
}

// QFile::copy does not overwrite, so the target must not hold these files yet; a test that wants
// its own version of a list writes it after this call.
void copyFolder(const QString &from, const QString &to)
{
    for (const char *name : kFiles) {
        const QString source = from + u'/' + QLatin1String(name);
        if (QFile::exists(source))
            QVERIFY(QFile::copy(source, to + u'/' + QLatin1String(name)));
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // WriteOnly truncates an existing file, and the destructor closes it on return, so the bytes
    // have reached the file before the caller loads the folder.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array; callers that depend on the content check
    // its size or search it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A load, then the background write of its snapshot awaited.
CatalogPtr load(const QString &dir, bool merge, bool showAdult, bool *fromSnapshot)
{
    CatalogPtr catalog = loadCatalogFromDir(dir, merge, showAdult, fromSnapshot);
    // Waits for the global pool only, so it covers the snapshot write as long as that runs there.
    // Without the wait a test could look for the file, or alter it, before it is written.
    QThreadPool::globalInstance()->waitForDone();
    return catalog;
}

// Movies 5 and 6 are listed twice, once in the adult category: the key of
// each goes to the later entry, and with it out of sight when it is adult.
const QByteArray kKeyClashCategories = R"json([{"category_id":"1","category_name":"Films"},
    {"category_id":"2","category_name":"XXX"}])json";
// Besides the clash, the entries carry values that are easy to lose on the way through a file: a
// year in the name, an icon address with spaces around it, escaped characters including a control
// character and a surrogate pair, and an extension that is empty rather than missing.
const QByteArray kKeyClashMovies = R"json([
    {"stream_id":5,"name":"Plain five","category_id":"1"},
    {"stream_id":5,"name":"Adult five","category_id":"2"},
    {"stream_id":6,"name":"Adult six","category_id":"2"},
    {"stream_id":6,"name":"Plain six (2001)","category_id":"1","stream_icon":" http:\/\/img\/6.jpg "},
    {"stream_id":7,"name":"Caf\u00e9 \u0130stanbul \u0085 \ud83c\udfac","category_id":"1","container_extension":""}])json";

} // namespace

// Each test, and each row of a table, works in a temporary folder of its own, so no snapshot
// carries over from one to the next.
class TestCatalogSnapshot : public QObject {
    Q_OBJECT

private slots:
    // What a start reads from the snapshot is the catalogue a build gives,
    // part for part, under every switch.
    void sameAsBuild_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<bool>("showAdult");
        const QString account = toolFixture("catalog-account");
        const QString provider = test::fixturesDir() + QStringLiteral("/provider");
        // Four sources under both values of both switches make 16 rows. An empty source stands for
        // the key clash lists and "large" for generated ones; neither is a path.
        for (bool merge : {true, false}) {
            for (bool showAdult : {false, true}) {
                const QByteArray tail = QByteArray(merge ? " merged" : " unmerged") + (showAdult ? " shown" : " hidden");
                QTest::newRow("tool account" + tail) << account << merge << showAdult;
                QTest::newRow("provider" + tail) << provider << merge << showAdult;
                QTest::newRow("key clash" + tail) << QString() << merge << showAdult;
                QTest::newRow("lists of several megabytes" + tail) << QStringLiteral("large") << merge << showAdult;
            }
        }
    }
    void sameAsBuild()
    {
        // The reference is built straight from the lists. The first load has to build as well and
        // write the snapshot, the second has to read it, and all three must dump to the same
        // lines.
        QFETCH(QString, source);
        QFETCH(bool, merge);
        QFETCH(bool, showAdult);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (source.isEmpty()) {
            writeFile(dir.filePath(QStringLiteral("get_vod_categories.json")), kKeyClashCategories);
            writeFile(dir.filePath(QStringLiteral("get_vod_streams.json")), kKeyClashMovies);
        } else if (source == u"large") {
            // larger than the pieces the files are checked in, and not a whole number of them
            copyFolder(toolFixture("catalog-account"), dir.path());
            QByteArray movies = "[";
            // Entry 1 becomes "Film 1 (1911)" in category 11 with rating 1 and added 1. Ratings
            // take only 11 values and added only 500, so many entries tie when sorted and the
            // snapshot has to reproduce the order of the ties too.
            for (int i = 1; i <= 14000; ++i)
                movies += "{\"stream_id\":" + QByteArray::number(i) + ",\"name\":\"Film " + QByteArray::number(i % 977)
                          + " (19" + QByteArray::number(10 + i % 90) + ")\",\"category_id\":\"" + QByteArray::number(10 + i % 3)
                          + "\",\"rating\":" + QByteArray::number(i % 11) + ",\"added\":" + QByteArray::number(i % 500) + "},";
            // Each object was written with a comma after it; the last comma becomes the bracket
            // that closes the array.
            movies.back() = ']';
            // An entry takes a little over 80 bytes, so 14000 of them just pass 1 MiB; shortening
            // the entries or lowering the count can fail here.
            QVERIFY(movies.size() > 1024 * 1024);
            writeFile(dir.filePath(QStringLiteral("get_vod_streams.json")), movies);
        } else {
            copyFolder(source, dir.path());
        }
        const CatalogPtr built = buildCatalogFromDir(dir.path(), merge, showAdult);
        QVERIFY(!built->isEmpty());

        // Starts out true, so the false checked below can only come from the load having set it.
        bool fromSnapshot = true;
        const CatalogPtr first = load(dir.path(), merge, showAdult, &fromSnapshot);
        QVERIFY(!fromSnapshot);
        QVERIFY(QFile::exists(dir.filePath(QLatin1String(catalogSnapshotName))));
        // Taken between the two loads: a time stored in the snapshot by the first load would be
        // earlier and fail the check below.
        const QDateTime beforeSecond = QDateTime::currentDateTime();
        const CatalogPtr second = load(dir.path(), merge, showAdult, &fromSnapshot);
        QVERIFY(fromSnapshot);
        QStringList expected = dump(*built), firstParts = dump(*first), secondParts = dump(*second);
        if (source.isEmpty()) {
            // without a live list the time is the load's own, as a build's is
            QVERIFY(second->updatedAt >= beforeSecond);
            // The three times differ by nature here, so the last line of each dump, which holds
            // the time, is left out of the comparison.
            for (QStringList *parts : {&expected, &firstParts, &secondParts})
                parts->removeLast();
        }
        QCOMPARE(firstParts, expected);
        QCOMPARE(secondParts, expected);
    }

    // Any change of the lists' bytes or of a switch builds again; a file
    // rewritten with the same bytes does not, and the catalogue's time
    // follows the live list all the same.
    void staleSnapshotRebuilds_data()
    {
        // The text selects the branch in the test. The two movie rows share a prefix, and a text
        // no branch knows ends up in the last one, which rewrites the live list.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("one byte of the movies, same size") << "movie byte" << true;
        // a stamp of the size and the modification time alone would miss it
        QTest::newRow("one byte of the movies, its time put back") << "movie byte, time back" << true;
        QTest::newRow("a category file removed") << "remove" << true;
        QTest::newRow("a list file added") << "add" << true;
        QTest::newRow("merge switched") << "merge" << true;
        QTest::newRow("adult shown") << "adult" << true;
        QTest::newRow("written by another build of the program") << "program" << true;
        QTest::newRow("live list rewritten unchanged") << "same" << false;
    }
    void staleSnapshotRebuilds()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        copyFolder(toolFixture("catalog-account"), dir.path());
        // Taken away before the first load so that the "add" row can bring it back as a new file;
        // the snapshot is written without it.
        QFile::remove(dir.filePath(QStringLiteral("get_series.json")));
        bool fromSnapshot = false;
        load(dir.path(), true, false, &fromSnapshot);
        QVERIFY(!fromSnapshot);

        // These match the switches of the first load; the "merge" and "adult" rows change one of
        // them and leave the files alone.
        bool merge = true, showAdult = false;
        const QString movies = dir.filePath(QStringLiteral("get_vod_streams.json"));
        const QString live = dir.filePath(QStringLiteral("get_live_streams.json"));
        if (change.startsWith(u"movie byte")) {
            const QByteArray path = QFile::encodeName(movies);
            struct stat before;
            QCOMPARE(::stat(path.constData(), &before), 0);
            QByteArray bytes = readFile(movies);
            const qsizetype at = bytes.indexOf("Inception");
            // The fixture must contain this title. Replacing its first letter keeps the length, so
            // the file's size cannot give the change away.
            QVERIFY(at > 0);
            bytes[at] = 'X';
            writeFile(movies, bytes);
            if (change.endsWith(u"time back")) {
                // to the nanosecond: only the change time tells
                const timespec times[2] = {before.st_atim, before.st_mtim};
                // Takes the access time first, then the modification time. The call itself moves
                // the change time to now, and that one cannot be set back this way.
                QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
                struct stat after;
                QCOMPARE(::stat(path.constData(), &after), 0);
                // Makes sure the disguise worked: with a different size or modification time the
                // row would pass without testing the change time.
                QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
                QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                QCOMPARE(after.st_size, before.st_size);
            }
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("get_live_categories.json"))));
        } else if (change == u"add") {
            QVERIFY(QFile::copy(toolFixture("catalog-account") + QStringLiteral("/get_series.json"),
                                dir.filePath(QStringLiteral("get_series.json"))));
        } else if (change == u"merge") {
            merge = false;
        } else if (change == u"adult") {
            showAdult = true;
        } else if (change == u"program") {
            const QString path = dir.filePath(QLatin1String(catalogSnapshotName));
            QByteArray bytes = readFile(path);
            // The program mark follows 8 bytes of magic, 4 of version and 2 of switches, so it
            // starts at byte 14; a change to the header layout has to be followed here.
            const qsizetype programAt = 8 + 4 + 2;
            QCOMPARE(snapshotKeyOf(bytes)->program, programMark());
            // Inverting one byte is sure to change the mark, whatever its value, while the rest of
            // the snapshot stays intact.
            bytes[programAt] = char(~bytes[programAt]);
            QVERIFY(QFile::remove(path));
            writeFile(path, bytes);
        } else {
            const QByteArray bytes = readFile(live);
            QFile file(live);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            // Closed first so that the buffered bytes are written before the time is set; the
            // reopened file is not written to, so the time stays as set.
            file.close();
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1800000000), QFileDevice::FileModificationTime));
        }
        const CatalogPtr loaded = load(dir.path(), merge, showAdult, &fromSnapshot);
        QCOMPARE(fromSnapshot, !rebuilt);
        // The dump includes the catalogue's time, so for the rewritten live list this also shows
        // that the time comes from the file as it is now and not from the snapshot.
        QCOMPARE(dump(*loaded), dump(*buildCatalogFromDir(dir.path(), merge, showAdult)));
        // the rebuilt snapshot serves the next start
        load(dir.path(), merge, showAdult, &fromSnapshot);
        QVERIFY(fromSnapshot);
    }

    // A snapshot that is damaged (cut short, its counts or places wrong,
    // another format) is never trusted: the catalogue is built.
    void damagedSnapshotBuilds_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << "empty";
        // The key's fixed part is 8 + 4 + 2 + 8 = 22 bytes long, so a cut at 20 ends inside the
        // program mark.
        QTest::newRow("cut in the header") << "cut 20";
        QTest::newRow("cut in the middle") << "cut half";
        QTest::newRow("last byte gone") << "cut 1";
        QTest::newRow("other format version") << "version";
        QTest::newRow("every byte after the key inverted") << "invert";
    }
    void damagedSnapshotBuilds()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        copyFolder(toolFixture("catalog-account"), dir.path());
        bool fromSnapshot = true;
        const CatalogPtr built = load(dir.path(), true, false, &fromSnapshot);
        const QString path = dir.filePath(QLatin1String(catalogSnapshotName));
        QByteArray bytes = readFile(path);
        QVERIFY(bytes.size() > 200);
        // The intact bytes have to decode first, otherwise the refusal further down would say
        // nothing about the damage.
        QVERIFY(decodeCatalogSnapshot(bytes).has_value());

        // magic, version, switches, program; per list file its presence,
        // hash and stamp
        const std::optional<SnapshotKey> key = snapshotKeyOf(bytes);
        QVERIFY(key);
        // The fixed part takes 22 bytes, then each list file 10 and another 40 if it has a stamp:
        // six stamped files give 22 + 6 * 50 = 322. The "invert" row leaves these bytes alone, so
        // the key still fits the folder and only the content is wrong.
        qsizetype keySize = 8 + 4 + 2 + 8;
        for (const std::optional<ListStamp> &stamp : key->lists.stamps)
            keySize += 1 + 8 + 1 + (stamp ? 5 * 8 : 0);
        if (damage == u"empty")
            bytes.clear();
        else if (damage == u"cut 20")
            bytes.truncate(20);
        else if (damage == u"cut half")
            bytes.truncate(bytes.size() / 2);
        else if (damage == u"cut 1")
            bytes.chop(1);
        else if (damage == u"version")
            bytes[8] = char(bytes[8] + 1);
        else
            for (qsizetype i = keySize; i < bytes.size(); ++i)
                bytes[i] = char(~bytes[i]);
        // The decoder has to refuse the bytes by itself; the load below then shows that the
        // refusal leads to a build and not to an error.
        QVERIFY(!decodeCatalogSnapshot(bytes).has_value());
        QFile::remove(path);
        writeFile(path, bytes);

        const CatalogPtr loaded = load(dir.path(), true, false, &fromSnapshot);
        QVERIFY(!fromSnapshot);
        QCOMPARE(dump(*loaded), dump(*built));
    }

    // No snapshot is kept for a folder without lists, nor left behind in
    // the folder of an account whose lists went while it was written.
    void noSnapshotWithoutLists()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        bool fromSnapshot = true;
        // A folder without lists is no error: the load returns an empty catalogue, not a null
        // pointer.
        QVERIFY(load(dir.path(), true, false, &fromSnapshot)->isEmpty());
        QVERIFY(!fromSnapshot);
        QVERIFY(!QFile::exists(dir.filePath(QLatin1String(catalogSnapshotName))));

        // A subfolder, so that the account's folder can vanish while the temporary one around it
        // stays.
        const QString account = dir.filePath(QStringLiteral("account"));
        QVERIFY(QDir().mkpath(account));
        copyFolder(toolFixture("catalog-account"), account);
        // Built while the lists still exist; the removal below then plays the account whose lists
        // go before its snapshot is written.
        const CatalogPtr built = buildCatalogFromDir(account, true, false);
        SnapshotKey key;
        key.lists.present.fill(true);
        key.program = programMark();
        for (const char *name : kFiles)
            QVERIFY(QFile::remove(account + u'/' + QLatin1String(name)));
        writeCatalogSnapshot(account, *built, key);
        // Checks the folder itself and not only the snapshot, so an emptied account folder must
        // not remain either.
        QVERIFY(!QFileInfo::exists(account));
    }

    // A list file that exists but is not UTF-8 fails the load as it fails
    // the build, snapshot or not; so does one that cannot be read while the
    // snapshot is checked (the movies' thread is stopped and waited for).
    void unreadableListFails_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("not UTF-8") << false;
        QTest::newRow("a folder in its place") << true;
    }
    void unreadableListFails()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        copyFolder(toolFixture("catalog-account"), dir.path());
        bool fromSnapshot = false;
        // Leaves a valid snapshot behind, so the failing load below has one to check against the
        // spoiled list.
        load(dir.path(), true, false, &fromSnapshot);
        const QString series = dir.filePath(QStringLiteral("get_series.json"));
        if (folder) {
            QVERIFY(QFile::remove(series));
            // The name still exists, so the list does not count as missing, but a folder cannot be
            // read as a file.
            QVERIFY(QDir().mkpath(series));
        } else {
            // The byte 0xff occurs nowhere in valid UTF-8, while the rest is well-formed JSON, so
            // the encoding alone has to cause the failure.
            writeFile(series, QByteArray("[{\"name\":\"\xff\"}]"));
        }
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, loadCatalogFromDir(dir.path(), true, false));
    }

    // The movies are read on a second thread of the pool beside the other
    // sections; with no thread to spare (the load itself runs on the only
    // one) the load reads them itself instead of waiting for ever.
    void snapshotReadOnOnePoolThread()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        copyFolder(toolFixture("catalog-account"), dir.path());
        bool fromSnapshot = true;
        // Writes the snapshot while the pool still has its usual number of threads; only the
        // second load runs under the limit.
        const CatalogPtr built = load(dir.path(), true, false, &fromSnapshot);
        QVERIFY(!fromSnapshot);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        // Restores the shared pool's size on every way out, including the early return of a failed
        // check, so later tests are not left with one thread.
        const auto restored = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
        const QString path = dir.path();
        QFuture<CatalogPtr> loading = QtConcurrent::run([path, &fromSnapshot] {
            // Calls the loader directly because the load helper waits for the pool to finish,
            // which from inside a pool thread would mean waiting for itself.
            return loadCatalogFromDir(path, true, false, &fromSnapshot);
        });
        // The limit of 20 seconds turns a load that waits for ever into a failed check; the flag
        // and the result are read only once the load has finished.
        QVERIFY(QTest::qWaitFor([&] { return loading.isFinished(); }, 20000));
        QVERIFY(fromSnapshot);
        QCOMPARE(dump(*loading.result()), dump(*built));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestCatalogSnapshot)

#include "tst_catalog_snapshot.moc"
} // namespace tst_catalog_snapshot
