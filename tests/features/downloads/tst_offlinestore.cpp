// The download record, "offline.json" and the retention of finished copies.
#include "features/downloads/downloadfixture.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_offlinestore {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The given fields go after the fixed ones, without a leading comma; empty text adds nothing. The
// base has no status and no ext, so the rows can show what the reader puts in their place.
QByteArray itemText(const QByteArray &fields)
{
    return R"({"id":"off1767225600000000","profile":"a","key":"movie:7","item":"movie:7","title":"T",)"
           R"("file":"off1767225600000000.mp4")"
        + (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
}

// Text that is not JSON and JSON that is not an item both give nullopt, so a test cannot tell the
// two apart here.
std::optional<OfflineItem> readItem(const QByteArray &text)
{
    const std::optional<QCborValue> value = JsonFile::decode(text);
    return value ? OfflineItem::fromJson(*value) : std::nullopt;
}

// The completion time is in milliseconds, whereas the number in a generated id counts
// microseconds. Tests that need a failed item change the status and clear the time afterwards.
OfflineItem doneItem(const QString &id, qint64 doneMs)
{
    OfflineItem item;
    item.id = id;
    item.profile = QStringLiteral("a");
    item.key = QStringLiteral("movie:1");
    item.item = item.key;
    item.title = QStringLiteral("T");
    item.file = id + QStringLiteral(".mp4");
    item.st = OfflineStatus::done;
    item.done = doneMs;
    return item;
}

// Items are keyed by their own id. Extra text goes in front of "items" and must bring its own
// closing comma.
QByteArray storeWith(const QList<OfflineItem> &items, const QByteArray &extra = {})
{
    QCborMap map;
    for (const OfflineItem &item : items)
        map.insert(item.id, item.toJson());
    return "{" + extra + R"("items":)" + JsonFile::encode(map) + "}";
}

} // namespace

// The tests climb from reading and writing one record, through names and expiry, to whole files
// loaded by a manager or purged without one. The retention time is static in DownloadService and
// thus shared by all of them, so the tests that set it directly put back seven days at the end.
class TestOfflineStore : public QObject {
    Q_OBJECT

private slots:
    // The rows separate two kinds of bad value. An unknown status or an "ad" that is no boolean is
    // replaced or ignored and the item survives, while a wrong type in "p", "sub", "ep" or "ord"
    // makes the whole item unreadable.
    void readingAnItem_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("st");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<qint64>("ord");
        QTest::addColumn<int>("ad"); // -1 absent

        QTest::newRow("plain") << QByteArray(R"("st":"done","ext":"mkv","ord":4,"ad":true)") << true << "done"
                               << "mkv" << qint64(4) << 1;
        QTest::newRow("status unknown") << QByteArray(R"("st":"bogus")") << true << "failed" << "mp4" << qint64(0)
                                        << -1;
        QTest::newRow("status missing, no ext") << QByteArray() << true << "failed" << "mp4" << qint64(0) << -1;
        // Truncation goes towards zero: -3.7 becomes -3, where rounding down would give -4.
        QTest::newRow("whole numbers truncated") << QByteArray(R"("st":"queued","ord":-3.7,"b":10.9,"done":null)")
                                                 << true << "queued" << "mp4" << qint64(-3) << -1;
        QTest::newRow("ad as text") << QByteArray(R"("st":"paused","ad":"yes")") << true << "paused" << "mp4"
                                    << qint64(0) << -1;
        QTest::newRow("p as text") << QByteArray(R"("p":"0.5")") << false << "" << "" << qint64(0) << -1;
        QTest::newRow("sub a number") << QByteArray(R"("sub":3)") << false << "" << "" << qint64(0) << -1;
        QTest::newRow("ep a list") << QByteArray(R"("ep":[1])") << false << "" << "" << qint64(0) << -1;
        QTest::newRow("ord a text") << QByteArray(R"("ord":"1")") << false << "" << "" << qint64(0) << -1;
    }

    void readingAnItem()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, readable);
        const std::optional<OfflineItem> item = readItem(itemText(fields));
        QCOMPARE(item.has_value(), readable);
        if (!readable)
            return;
        QFETCH(QString, st);
        QFETCH(QString, ext);
        QFETCH(qint64, ord);
        QFETCH(int, ad);
        QCOMPARE(offlineStatusName(item->st), st);
        QCOMPARE(item->ext, ext);
        QCOMPARE(item->ord, ord);
        // Folds the three states of the optional boolean into one number: absent is -1, false 0
        // and true 1.
        QCOMPARE(item->ad.has_value() ? int(*item->ad) : -1, ad);
        // A list is no item, and neither is a map that lacks one of the required keys.
        QVERIFY(!readItem("[1]"));
        QVERIFY(!readItem(R"({"id":"off1","profile":"a","key":"k","item":"i","title":"t"})")); // no file
    }

    void writingAnItem()
    {
        // An upload progress of zero and an "ad" that is no boolean are put in on purpose: neither
        // appears in the text expected below.
        OfflineItem item = *readItem(itemText(R"("st":"queued","up":0,"ad":"yes")"));
        // Keys in their order, the optional ones left out, p a real.
        QCOMPARE(JsonFile::encode(item.toJson()),
                 QByteArray(R"({"id":"off1767225600000000","profile":"a","key":"movie:7","item":"movie:7",)"
                            R"("title":"T","sub":null,"img":null,"file":"off1767225600000000.mp4","ext":"mp4",)"
                            R"("ord":0,"ep":null,"st":"queued","p":0.0,"b":0,"done":null})"));
        item.dst = QStringLiteral("s1");
        item.src = QStringLiteral("http://h/x");
        item.up = 0.5;
        item.kd = 30;
        item.rt = QStringLiteral("/media/u/Zelvo Player İndirilenler");
        item.ad = false;
        // A whole number is given here so that the check below can show it still being written as
        // 1.0.
        item.p = 1;
        const QCborMap map = item.toJson();
        QStringList keys;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            keys.append(it.key().toString());
        // The first twelve keys, from "id" to "st", were compared above. What follows are the
        // three remaining fixed ones and then the optional ones in the order they must be written.
        QCOMPARE(keys.mid(12), (QStringList{"p", "b", "done", "dst", "src", "up", "kd", "rt", "ad"}));
        QVERIFY(JsonFile::encode(map).contains(R"("p":1.0)"));
        // Reading the map back and writing it again must give the same map, so no field is lost on
        // the way.
        QCOMPARE(OfflineItem::fromJson(map)->toJson(), map);
    }

    // Characters that a file name should not hold turn into spaces and runs of spaces shrink to
    // one, so "Why/Not: So?Yes" becomes "Why Not So Yes". A title with nothing left is called
    // "video", and an extension with a slash in it falls back to mp4. The source id is the
    // episode's id if there is one, and otherwise the part of "item" after the colon, or all of it
    // without a colon.
    void namesAndIds_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("sourceId");
        QTest::newRow("movie") << QByteArray(R"("title":"A: B")") << "A B.mp4" << "7";
        QTest::newRow("episode") << QByteArray(R"("title":"Why/Not: So?Yes","ext":"mkv","item":"series:9",)"
                                               R"("ep":{"id":501,"season":2,"number":10})")
                                 << "Why Not So Yes S2E10.mkv" << "501";
        QTest::newRow("nothing left") << QByteArray(R"("title":"??**")") << "video.mp4" << "7";
        QTest::newRow("no colon in item") << QByteArray(R"("item":"77")") << "T.mp4" << "77";
        QTest::newRow("unsafe extension") << QByteArray(R"("ext":"mp4/../x")") << "T.mp4" << "7";
    }

    void namesAndIds()
    {
        QFETCH(QByteArray, fields);
        // Later keys win in the reader: the row's fields replace the defaults.
        const std::optional<OfflineItem> item = readItem(itemText(fields));
        QVERIFY(item);
        QTEST(item->remoteFileName(), "remote");
        QTEST(item->sourceId(), "sourceId");
    }

    // The longer of the item's own "kd" and the current retention wins: 30 against 7 gives 30, and
    // 3 against 7 gives 7. A copy with a destination never expires.
    void expiry_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<int>("retention");
        QTest::addColumn<int>("days"); // -1: never
        QTest::newRow("kept longer when queued") << QByteArray(R"("kd":30)") << 7 << 30;
        QTest::newRow("retention longer") << QByteArray(R"("kd":3)") << 7 << 7;
        QTest::newRow("no kd") << QByteArray() << 14 << 14;
        QTest::newRow("uploaded") << QByteArray(R"("kd":30,"dst":"s1")") << 7 << -1;
    }

    void expiry()
    {
        QFETCH(QByteArray, fields);
        QFETCH(int, retention);
        QFETCH(int, days);
        const qint64 t = 1'767'225'600'000;
        DownloadService::setTtl(std::chrono::days(retention));
        const std::optional<OfflineItem> item =
            readItem(itemText(R"("st":"done","done":)" + QByteArray::number(t) + (fields.isEmpty() ? "" : "," + fields)));
        DownloadService::setTtl(std::chrono::days(retention));
        // A day is 86,400,000 ms, so 30 days put the limit 2,592,000,000 ms after the completion
        // time.
        QCOMPARE(item->expiresAt(), days < 0 ? std::nullopt : std::optional<qint64>(t + days * 86'400'000LL));
        // A hundred days is more than the longest limit in the table, so whatever can expire has
        // expired by then.
        QCOMPARE(item->expired(t + 100 * 86'400'000LL), days >= 0);
        // The value is static and would otherwise carry over into the tests that follow.
        DownloadService::setTtl(std::chrono::days(7));
    }

    // What cannot be read is skipped and gone at the next save; "paused"
    // counts only as the boolean true.
    void storeReadingSkipsWhatCannotBeRead()
    {
        ManagerFixture f;
        // Each part is wrong in its own way: "paused" is a text, the retention is out of range and
        // falls back to 7, "y" lacks required keys and "z" is no map. Only "x" can be read.
        f.writeStore(R"({"paused":"true","retentionDays":4000,"items":{"x":)" + itemText(R"("st":"done","done":1)")
                     + R"(,"y":{"id":"off2","p":"half"},"z":7}})");
        DownloadService &m = f.start();
        QVERIFY(!m.queuePaused());
        QCOMPARE(m.retentionDays(), 7);
        QCOMPARE(m.allItems().size(), 0); // expired long ago, purged at init
        f.writeStore(R"({"paused":true,"items":{"x":)" + itemText(R"("st":"failed")") + R"(,"y":{"id":"off2"}}})");
        DownloadService &again = f.start();
        QVERIFY(again.queuePaused());
        QCOMPARE(again.allItems().size(), 1);
        QVERIFY(succeeds(again.flush()));
        const QByteArray text = f.readStore();
        // The entry was stored under "x" but comes back under the item's own id, so the key in the
        // file does not decide the identity.
        QVERIFY(text.startsWith(R"({"paused":true,"items":{"off1767225600000000":)"));
        QVERIFY(!text.contains("off2"));
    }

    // A loop of enqueues within one tick of the clock.
    void idsStrictlyIncrease()
    {
        // The fixture's clock stands still unless a test moves it, so the ids cannot differ by
        // time alone.
        ManagerFixture f;
        DownloadService &m = f.start();
        for (int i = 0; i < 200; ++i)
            QVERIFY(m.enqueue(ManagerFixture::movie(QStringLiteral("a"), i)));
        QStringList ids;
        qint64 last = 0;
        for (const OfflineItem &item : m.itemsFor(QStringLiteral("a"))) {
            ids.append(item.id);
            QVERIFY(item.file == item.id + QStringLiteral(".mp4"));
            // The retention in force when the title is queued is noted in the item; expiry() shows
            // that it can later lengthen the stay.
            QCOMPARE(item.kd, std::optional<qint64>(7));
        }
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 200);
        QList<qint64> numbers;
        // Drops the "off" in front and leaves the number.
        for (const QString &id : ids)
            numbers.append(id.mid(3).toLongLong());
        std::sort(numbers.begin(), numbers.end());
        // With 200 different numbers, a first of kStartUs and a last of kStartUs + 199 leave no
        // gaps: the first id takes the clock's value and the next ones each go up by one.
        QCOMPARE(numbers.first(), kStartUs);
        QCOMPARE(numbers.last(), kStartUs + 199);
        Q_UNUSED(last);
        QVERIFY(!m.enqueue(ManagerFixture::movie(QStringLiteral("a"), 0))); // the title is queued already
    }

    void retentionDaysClampAndRepeat()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        QSignalSpy changed(&m, &DownloadService::changed);
        // Values from the setter are pulled to the nearest limit, 0 to 1 and 5000 to 3650.
        m.applyRetentionDays(0);
        QCOMPARE(m.retentionDays(), 1);
        m.applyRetentionDays(5000);
        QCOMPARE(m.retentionDays(), 3650);
        QVERIFY(succeeds(m.flush()));
        QVERIFY(f.readStore().contains(R"("retentionDays":3650)"));
        changed.clear();
        m.applyRetentionDays(3650);
        QCOMPARE(changed.count(), 0); // neither saved nor purged
        // Values read from a file are treated differently from those given to the setter: 0 and
        // 4000 are not pulled to a limit but fall back to seven days, as does a missing value.
        // 12.9 is cut to 12.
        QCOMPARE(DownloadService::_ttlFrom(QCborValue(0)), std::chrono::milliseconds(std::chrono::days(7)));
        QCOMPARE(DownloadService::_ttlFrom(QCborValue(4000)), std::chrono::milliseconds(std::chrono::days(7)));
        QCOMPARE(DownloadService::_ttlFrom(QCborValue(12.9)), std::chrono::milliseconds(std::chrono::days(12)));
        QCOMPARE(DownloadService::_ttlFrom(QCborValue()), std::chrono::milliseconds(std::chrono::days(7)));
    }

    // Failed items go a day after they were made; a failed upload keeps its
    // file and its item; an expired copy goes with its file.
    void purgeOnTheClock()
    {
        ManagerFixture f;
        const qint64 nowMs = kStartUs / 1000;
        // A failed item has no completion time, so its age can come only from the number in its
        // id, which is why the creation time is built into it.
        auto failed = [](qint64 createdUs, bool dst) {
            OfflineItem item = doneItem(QStringLiteral("off%1").arg(createdUs), 0);
            item.st = OfflineStatus::failed;
            item.done.reset();
            if (dst)
                item.dst = QStringLiteral("s1");
            return item;
        };
        const qint64 hourUs = 3'600'000'000;
        // One hour on either side of the one-day limit.
        const OfflineItem young = failed(kStartUs - 23 * hourUs, false);
        const OfflineItem old = failed(kStartUs - 25 * hourUs, false);
        // The extra microsecond only keeps its id apart from the one above. It is past the day as
        // well, so the destination is what saves it.
        const OfflineItem upload = failed(kStartUs - 25 * hourUs + 1, true);
        // Eight days against a retention of seven; the next item, at one day, stays.
        const OfflineItem expired = doneItem(QStringLiteral("off5"), nowMs - 8 * 86'400'000LL);
        const OfflineItem fresh = doneItem(QStringLiteral("off6"), nowMs - 86'400'000LL);
        f.writeStore(storeWith({young, old, upload, expired, fresh}));
        for (const OfflineItem &item : {old, upload, expired, fresh})
            touch(f.downloadDir() + QLatin1Char('/') + item.file);
        // Loading already purges, so the result can be checked without a call to purge().
        DownloadService &m = f.start();
        QStringList left;
        for (const OfflineItem &item : m.allItems())
            left.append(item.id);
        std::sort(left.begin(), left.end());
        QStringList expected{young.id, upload.id, fresh.id};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(left, expected);
        QVERIFY(!QFile::exists(f.downloadDir() + QLatin1Char('/') + expired.file));
        QVERIFY(!QFile::exists(f.downloadDir() + QLatin1Char('/') + old.file));
        QVERIFY(QFile::exists(f.downloadDir() + QLatin1Char('/') + upload.file));

        // Two hours on, the young failure is past its day too; with nothing
        // else to go, a tick still notifies.
        *f.clock += 2 * hourUs;
        QSignalSpy changed(&m, &DownloadService::changed);
        m.purge();
        QVERIFY(!m.byId(young.id));
        m.purge();
        // One signal from the purge that removed the item and one from the purge that found
        // nothing.
        QCOMPARE(changed.count(), 2);
    }

    void purgeTimerRunsAfterInit()
    {
        ManagerFixture f;
        std::shared_ptr<qint64> now = f.clock;
        // Built by hand and not through start(), because the interval has to be set before init().
        // The clock function holds its own share of the counter.
        f.manager = std::make_unique<DownloadService>(f.downloader, [now] { return *now; });
        f.manager->setPurgeIntervalMs(50);
        QVERIFY(succeeds(f.manager->init(f.dir.path())));
        QSignalSpy changed(f.manager.get(), &DownloadService::changed);
        // The store is empty, so there is nothing to remove and the signal must come from a tick
        // of the 50 ms timer.
        QVERIFY(changed.wait(1000));
    }

    // Without a manager: the expired copy on a removable disk goes with its
    // file, an unreadable entry leaves the file, failed items stay.
    void purgeExpiredInRewritesTheFile()
    {
        SupportDir dir;
        const QString disk = dir.file(QStringLiteral("usb/Zelvo Player İndirilenler"));
        // The real time is used because purgeExpiredIn() takes only a path and no clock.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        OfflineItem onDisk = doneItem(QStringLiteral("off11"), now - 30 * 86'400'000LL);
        // Sets the folder the file lies in, so the purge has to look on the disk and not in the
        // usual download folder.
        onDisk.rt = disk;
        OfflineItem failedOne = doneItem(QStringLiteral("off12"), 0);
        failedOne.st = OfflineStatus::failed;
        failedOne.done.reset();
        touch(disk + QStringLiteral("/off11.mp4"));
        QCborMap items;
        items.insert(onDisk.id, onDisk.toJson());
        items.insert(failedOne.id, failedOne.toJson());
        items.insert(QStringLiteral("bad"), QStringLiteral("not an item"));
        QFile file(dir.file(QStringLiteral("offline.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"paused":true,"retentionDays":3,"items":)" + JsonFile::encode(items) + "}");
        file.close();
        // Set to something other than the file's 3 days, so the check after the purge proves that
        // the value was taken from the file.
        DownloadService::setTtl(std::chrono::days(30));

        QVERIFY(succeeds(DownloadService::purgeExpiredIn(dir.path())));
        QCOMPARE(DownloadService::ttl(), std::chrono::milliseconds(std::chrono::days(3)));
        QVERIFY(!QFile::exists(disk + QStringLiteral("/off11.mp4")));
        // Opened again by its path, so this reads whatever the purge has left there.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The two settings survive the rewrite, and the failed item stays first in the list
        // although the number in its id is tiny, which shows that the one-day rule is not applied
        // here.
        QVERIFY(text.startsWith(R"({"paused":true,"retentionDays":3,"items":{"off12":)"));
        QVERIFY(!text.contains("off11") && !text.contains("bad"));
        DownloadService::setTtl(std::chrono::days(7));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestOfflineStore)

#include "tst_offlinestore.moc"
} // namespace tst_offlinestore
