#include "data/catalog/catalogbuild.h"
#include "data/catalog/catalogsnapshot.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_catalog_memory {

using namespace zelvo;

// What a catalogue keeps resident beside its items: texts and lists that
// are equal within it are held once, lists have no unused room, and a
// snapshot read from its file does not stay in memory beside the items.

namespace {

const char *const kFiles[] = {"get_live_categories.json", "get_vod_categories.json",
                              "get_series_categories.json", "get_live_streams.json",
                              "get_vod_streams.json", "get_series.json"};

QString toolAccount()
{
    return QDir(test::fixturesDir()).absoluteFilePath(QStringLiteral("../tools/fixtures/catalog-account"));
}

void copyAccount(const QString &to)
{
    for (const char *name : kFiles) {
        const QString source = toolAccount() + u'/' + QLatin1String(name);
        if (QFile::exists(source))
            QVERIFY(QFile::copy(source, to + u'/' + QLatin1String(name)));
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The resident kilobytes of the mapping that holds address.
qint64 residentKbOfMapping(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const quintptr at = quintptr(address);
    bool inside = false;
    for (QByteArray line = smaps.readLine(); !line.isEmpty(); line = smaps.readLine()) {
        // a mapping's line starts with its range in lower-case hex, its
        // fields with a capital
        const char first = line.at(0);
        if ((first >= '0' && first <= '9') || (first >= 'a' && first <= 'f')) {
            const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
            inside = range.size() == 2 && range[0].toULongLong(nullptr, 16) <= at
                     && at < range[1].toULongLong(nullptr, 16);
        } else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Everything of a catalogue that must share or be exact, as failures.
QStringList unsharedParts(const Catalog &catalog)
{
    QStringList faults;
    for (const ChannelPtr &channel : catalog.channels) {
        const QChar *idInKey = channel->key.constData() + channel->key.size() - channel->id.size();
        if (!channel->id.isEmpty() && channel->id.constData() != idInKey)
            faults << QStringLiteral("id apart from key: ") + channel->key;
    }
    auto sections = {asItems(catalog.channels), asItems(catalog.movies), asItems(catalog.series)};
    for (const ItemList &items : sections) {
        QHash<QStringList, const QString *> first;
        for (const ItemPtr &item : items) {
            if (item->categoryIds.isEmpty())
                continue;
            const QString *data = first.value(item->categoryIds, item->categoryIds.constData());
            first.insert(item->categoryIds, data);
            if (data != item->categoryIds.constData())
                faults << QStringLiteral("category list of its own: ") + item->key;
        }
    }
    for (const auto *index : {&catalog.channelsByCategory, &catalog.moviesByCategory, &catalog.seriesByCategory})
        for (auto it = index->cbegin(); it != index->cend(); ++it)
            if (it->capacity() != it->size())
                faults << QStringLiteral("index list with room: ") + it.key();
    return faults;
}

// The tool's account with a movie list of count titles in three
// categories, each with a picture, built once: its snapshot is written.
void writeAccountWithMovies(const QString &dir, int count)
{
    copyAccount(dir);
    QByteArray movies = "[";
    for (int i = 1; i <= count; ++i)
        movies += "{\"stream_id\":" + QByteArray::number(i) + ",\"name\":\"Film number " + QByteArray::number(i)
                  + "\",\"category_id\":\"" + QByteArray::number(10 + i % 3) + "\",\"stream_icon\":\"http:\\/\\/img\\/"
                  + QByteArray::number(i) + ".jpg\"},";
    movies.back() = ']';
    writeFile(dir + QStringLiteral("/get_vod_streams.json"), movies);
    loadCatalogFromDir(dir, true, false);
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace

class TestCatalogMemory : public QObject {
    Q_OBJECT

private slots:
    void equalPartsAreHeldOnce_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<bool>("fromSnapshot");
        QTest::newRow("built, merged") << true << false;
        QTest::newRow("built, unmerged") << false << false;
        QTest::newRow("from the snapshot, merged") << true << true;
        QTest::newRow("from the snapshot, unmerged") << false << true;
    }
    void equalPartsAreHeldOnce()
    {
        QFETCH(bool, merge);
        QFETCH(bool, fromSnapshot);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        copyAccount(dir.path());
        bool loadedFromSnapshot = false;
        CatalogPtr catalog = loadCatalogFromDir(dir.path(), merge, true, &loadedFromSnapshot);
        QThreadPool::globalInstance()->waitForDone();
        if (fromSnapshot) {
            catalog = loadCatalogFromDir(dir.path(), merge, true, &loadedFromSnapshot);
            QVERIFY(loadedFromSnapshot);
        }
        QVERIFY(!catalog->channels.isEmpty());
        QVERIFY(!catalog->movies.isEmpty());
        QCOMPARE(unsharedParts(*catalog), QStringList());
        if (!fromSnapshot && merge) {
            // a channel named as one of its streams holds that stream's text
            qsizetype shared = 0;
            for (const ChannelPtr &channel : catalog->channels)
                for (const LiveVariant &variant : channel->variants)
                    if (variant.name == channel->name)
                        shared += variant.name.constData() == channel->name.constData() ? 1 : 0;
            QVERIFY(shared > 0);
        }
    }

    // Items read from a snapshot share blocks of memory: one kept after its
    // catalogue is gone stays whole, and the other blocks of its section go
    // back to the system.
    void keptItemOutlivesItsCatalogue()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeAccountWithMovies(dir.path(), 30000);
        bool fromSnapshot = false;
        CatalogPtr catalog = loadCatalogFromDir(dir.path(), true, false, &fromSnapshot);
        QVERIFY(fromSnapshot);
        const CatalogPtr built = buildCatalogFromDir(dir.path(), true, false);
        QCOMPARE(catalog->movies.size(), built->movies.size());
        const qsizetype middle = catalog->movies.size() / 2;
        const MoviePtr kept = catalog->movies.at(middle);
        const qint64 before = residentKbOfMapping(kept.get());
        QVERIFY2(before > 2048, qPrintable(QString::number(before)));
        catalog.reset();
        const qint64 after = residentKbOfMapping(kept.get());
        QVERIFY2(after >= 0 && after < 512, qPrintable(QStringLiteral("%1 of %2 kB resident").arg(after).arg(before)));
        const Movie &same = *built->movies.at(middle);
        QCOMPARE(kept->key, same.key);
        QCOMPARE(kept->name, same.name);
        QCOMPARE(kept->title, same.title);
        QCOMPARE(kept->icon, same.icon);
        QCOMPARE(kept->categoryIds, same.categoryIds);
        QCOMPARE(kept->streamId, same.streamId);
    }

    // The snapshot's pages go back as its items are made: from its file
    // mapping, only pages of the texts the catalogue holds stay resident,
    // and the catalogue is the one an ordinary read of the same bytes gives.
    void mappedSnapshotIsHandedBack()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeAccountWithMovies(dir.path(), 60000);

        QFile file(dir.filePath(QLatin1String(catalogSnapshotName)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 size = file.size();
        QVERIFY2(size > 4 * 1024 * 1024, "the snapshot must span several release steps");
        const uchar *mapped = file.map(0, size);
        QVERIFY(mapped);
        const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), size);
        const std::optional<SnapshotKey> key = snapshotKeyOf(bytes);
        QVERIFY(key);

        const std::optional<Catalog> kept = decodeCatalogSnapshot(bytes);
        QVERIFY(kept);
        const qint64 sizeKb = size / 1024;
        // the measure itself: a read that keeps the pages shows them
        QVERIFY2(residentKbOfMapping(mapped) > sizeKb / 2, qPrintable(QString::number(residentKbOfMapping(mapped))));
        // a mapping of its own, as a start reads it: nothing of it resident yet
        QFile again(file.fileName());
        QVERIFY(again.open(QIODevice::ReadOnly));
        mapped = again.map(0, size);
        QVERIFY(mapped);
        const QByteArrayView fresh(reinterpret_cast<const char *>(mapped), size);
        std::optional<Catalog> handedBack = decodeCatalogSnapshot(fresh, nullptr, true, true);
        QVERIFY(handedBack);
        // What stays is what the catalogue's texts are read from (the keys
        // are hashed as it is read; the system maps file pages in runs of up
        // to 2 MB), not the records of the items.
        const qint64 residentKb = residentKbOfMapping(mapped);
        QVERIFY2(residentKb >= 0 && residentKb < sizeKb * 3 / 4,
                 qPrintable(QStringLiteral("%1 of %2 kB resident").arg(residentKb).arg(sizeKb)));
        QVERIFY(kept->movies.size() >= 40000); // those of the adult category are left out
        QCOMPARE(handedBack->movies.size(), kept->movies.size());
        QCOMPARE(encodeCatalogSnapshot(*handedBack, *key), encodeCatalogSnapshot(*kept, *key));
        // Its texts are pieces of the read-only mapping: a change copies
        // one out first (a write to the mapping would end the test).
        QString name = handedBack->movies.constLast()->name;
        const auto *at = reinterpret_cast<const uchar *>(name.constData());
        QVERIFY(at > mapped && at < mapped + size);
        const QString copy = name;
        name.append(QStringLiteral(" (2001)"));
        name[0] = u'f';
        QString itemKey = handedBack->movies.constFirst()->key;
        itemKey.squeeze();
        QVERIFY(itemKey.utf16()[itemKey.size()] == 0);
        QCOMPARE(itemKey, kept->movies.constFirst()->key);
        QCOMPARE(name, QStringLiteral("f") + kept->movies.constLast()->name.mid(1) + QStringLiteral(" (2001)"));
        QCOMPARE(copy, kept->movies.constLast()->name);
    }
};

ZELVO_TEST_GUILESS_MAIN(TestCatalogMemory)

#include "tst_catalog_memory.moc"
} // namespace tst_catalog_memory
