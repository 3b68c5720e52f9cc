/*
 * Checks the store that remembers where playback stopped and what has been watched, both in memory
 * and in its JSON file. The store is a single shared instance, so init() resets it, removes the
 * file and sets the clock back before each test, and store() gives the fresh instance its path and
 * clock on first use. A hook on file replacement counts the writes or makes them fail. Records are
 * lists of position, duration and time of saving, with a fourth number for the time the file was
 * watched to its end.
 */
#include "core/privatefile.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tst_tvmediaresume {

using namespace zelvo;
using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// 100 minutes in milliseconds. 95 % of it is 5700000, the border used in the rows below.
constexpr qint64 kHundredMinutes = 6000000;

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TvMediaResumeTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // The store reads this in place of the real time. Tests move it by hand, which makes the saved
    // times exact.
    qint64 _now = 1700000000000;
    int _writes = 0;

    QString file() const { return _dir.filePath(QStringLiteral("tv_media_resume.json")); }
    // The path is set only when it is missing, so the first call after a reset prepares the store
    // and later calls leave it alone. A test that clears the path must hold on to the reference,
    // since another call here would set it again.
    TvMediaResume &store()
    {
        TvMediaResume &s = TvMediaResume::instance();
        if (!s.path) {
            s.path = file();
            s.clock = [this] { return _now; };
        }
        return s;
    }
    // Returning false lets the replacement go ahead, so writes are counted without being
    // disturbed.
    void countWrites()
    {
        setReplaceFailureForTest([this](const QString &) {
            ++_writes;
            return false;
        });
    }

private slots:
    void init()
    {
        TvMediaResume::resetForTest();
        QFile::remove(file());
        _writes = 0;
        _now = 1700000000000;
        countWrites();
    }
    // The hook is global and points at this test object, so it must be removed before the object
    // goes away.
    void cleanup()
    {
        setReplaceFailureForTest(nullptr);
        TvMediaResume::resetForTest();
    }

    void endRules_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("resumable");
        QTest::newRow("90 s before the end of 100 min") << kHundredMinutes - 90000 << kHundredMinutes << true << false;
        // 5700000 of 6000000 is exactly 95 % and already counts as finished. The next row shows
        // that 1 ms less does not.
        QTest::newRow("exactly 95 %") << 5700000LL << kHundredMinutes << true << false;
        QTest::newRow("1 ms before 95 %") << 5699999LL << kHundredMinutes << false << true;
        // The share decides, not the seconds left: 1710000 of 1800000 is exactly 95 %, while the
        // same 90 s before the end of 29 minutes is only 94.8 %.
        QTest::newRow("30 min: 90 s before the end") << 1710000LL << 1800000LL << true << false;
        QTest::newRow("29 min: 90 s before the end") << 1650000LL << 1740000LL << false << true;
        QTest::newRow("10 min: 90 s before the end") << 510000LL << 600000LL << false << true;
        QTest::newRow("10 min: its last 30 s") << 570000LL << 600000LL << true << false;
        QTest::newRow("60 s: at 12 s") << 12000LL << 60000LL << false << true;
        QTest::newRow("60 s: 4 s before the end") << 56000LL << 60000LL << false << true;
        QTest::newRow("60 s: 3 s before the end") << 57000LL << 60000LL << true << false;
        // 3 s is 5 % of this file and still too early to resume. The 15 s limit of long files does
        // not apply here, as the row at 12 s shows.
        QTest::newRow("60 s: its first 3 s") << 3000LL << 60000LL << false << false;
        QTest::newRow("10 s: 1.1 s before the end") << 8900LL << 10000LL << false << true;
        // This is only 90 %, but the last second counts as the end even where 95 % would fall
        // later, here at 9500 ms.
        QTest::newRow("10 s: its last second") << 9000LL << 10000LL << true << false;
        // The limit itself is excluded: 15000 ms is too early and 15001 ms is enough.
        QTest::newRow("exactly 15 s") << 15000LL << kHundredMinutes << false << false;
        QTest::newRow("15.001 s") << 15001LL << kHundredMinutes << false << true;
        // With a duration of 0 or below there is no end to measure against, so only the 15 s rule
        // is left.
        QTest::newRow("no duration, 15.001 s") << 15001LL << 0LL << false << true;
        QTest::newRow("no duration, at 15 s") << 15000LL << -1LL << false << false;
    }
    void endRules()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, finished);
        QFETCH(bool, resumable);
        // Two separate answers are needed, because a position near the start is neither finished
        // nor resumable.
        QCOMPARE(TvMediaResume::_finished(position, duration), finished);
        QCOMPARE(TvMediaResume::_resumable(position, duration), resumable);
    }

    void savesAndReads()
    {
        const QString key = TvMediaResume::keyFor("c1", "/Movies/a.mkv");
        // A position of zero or less says nothing about where to resume, so it leaves neither a
        // record nor a write.
        store().save(key, 0ms, ms(kHundredMinutes));
        store().save(key, -5ms, ms(kHundredMinutes));
        QCOMPARE(store().recordOf(key), std::nullopt);
        QCOMPARE(_writes, 0);

        store().save(key, 15000ms, ms(kHundredMinutes));
        // The record is kept, but 15 s is still too early to offer, so the lookup returns nothing.
        QCOMPARE(store().resumeAt(key), std::nullopt);
        store().save(key, 15900ms, ms(kHundredMinutes)); // 900 ms away: kept as it was
        QCOMPARE(store().recordOf(key)->at(0), 15000);
        QCOMPARE(_writes, 1);
        // 1000 ms from the stored 15000 is far enough to replace the record, while the 900 ms
        // above were not.
        store().save(key, 16000ms, ms(kHundredMinutes));
        QCOMPARE(store().resumeAt(key), ms(16000));
        QCOMPARE(_writes, 2);
        QVERIFY(qAbs(*store().progressOf(key) - 16000.0 / kHundredMinutes) < 1e-9);

        const QString open = TvMediaResume::keyFor("c1", "/live.ts");
        store().save(open, 15001ms, 0ms);
        QCOMPARE(store().resumeAt(open), ms(15001));
        // Progress is position divided by duration, so a file of unknown length has a place to
        // resume but no progress.
        QCOMPARE(store().progressOf(open), std::nullopt);

        // The file holds the NUL of a key as its JSON escape, records in order.
        setReplaceFailureForTest(nullptr);
        store().save(open, 20000ms, 0ms);
        const QByteArray text = readAll(file());
        QCOMPARE(text, QByteArray(R"({"c1\u0000/Movies/a.mkv":[16000,6000000,1700000000000],)"
                                  R"("c1\u0000/live.ts":[20000,0,1700000000000]})"));
    }

    // A file shorter than 90 s keeps its place and is finished only at its end.
    void shortFile()
    {
        const QString key = TvMediaResume::keyFor("c1", "/clip.mp4");
        store().save(key, 12000ms, 60000ms);
        QCOMPARE(store().resumeAt(key), ms(12000));
        QVERIFY(!store().isWatched(key));
        QVERIFY(qAbs(*store().progressOf(key) - 0.2) < 1e-9);
        // 58000 of 60000 is 96.7 %, past the 95 % border, so the place to resume gives way to the
        // watched mark.
        store().save(key, 58000ms, 60000ms);
        QVERIFY(store().isWatched(key));
        QCOMPARE(store().resumeAt(key), std::nullopt);
    }

    void watchedMarks()
    {
        const QString key = TvMediaResume::keyFor("c1", "/a.mkv");
        store().save(key, ms(kHundredMinutes - 60000), ms(kHundredMinutes));
        QVERIFY(store().isWatched(key));
        QCOMPARE(store().recordOf(key)->at(3), _now);

        _now += 1000;
        // At 30 % the file is in progress again. The fourth number stays as the memory of the last
        // full viewing, but isWatched() is false until the end is reached once more.
        store().save(key, ms(kHundredMinutes * 3 / 10), ms(kHundredMinutes)); // watching again from the middle
        QCOMPARE(store().recordOf(key)->size(), 4);
        QCOMPARE(store().recordOf(key)->at(3), _now - 1000);
        QVERIFY(!store().isWatched(key));
        _now += 1000;
        store().save(key, ms(kHundredMinutes - 30000), ms(kHundredMinutes));
        QVERIFY(store().isWatched(key));
        QCOMPARE(store().recordOf(key)->at(3), _now);

        const QString fresh = TvMediaResume::keyFor("c1", "/b.mkv");
        store().setWatched(fresh, true);
        // A file marked by hand has no real position, so position and duration are both 1, which
        // reads as 100 %.
        QCOMPARE(*store().recordOf(fresh), (TvMediaResume::Record {1, 1, _now, _now}));
        store().save(fresh, 20000ms, 0ms);
        // Removing the mark deletes the whole record, including the place saved just before.
        store().setWatched(fresh, false);
        QCOMPARE(store().recordOf(fresh), std::nullopt);
        QCOMPARE(store().resumeAt(fresh), std::nullopt);
        const int before = _writes;
        store().setWatched(fresh, false); // nothing there: no write
        QCOMPARE(_writes, before);

        // Marking several files at once must cost one write and not one for each file.
        store().setWatchedMany({"k1", "k2", "k3"}, true);
        QCOMPARE(_writes, before + 1);
        QVERIFY(store().isWatched("k2"));
    }

    void limitOfKeys()
    {
        TvMediaResume &s = store();
        // From here on the test uses s and not store(), which would put the path back and write
        // the file for each key.
        s.path.reset(); // filling without writing
        for (int i = 0; i < TvMediaResume::maxKeys; ++i) {
            // Key 500 gets the time 990, while the others start at 1000. It is thus the oldest by
            // time though not by order of insertion.
            _now = 1000 + (i == 500 ? -10 : i); // key 500 is the oldest
            s.save(QStringLiteral("k%1").arg(i), 20000ms, 0ms);
        }
        s.path = file();
        _now = 5000;
        // One key over the limit pushes out exactly one record, chosen by its time: k500 goes,
        // while k0, which was added first, stays.
        s.save(QStringLiteral("new"), 20000ms, 0ms);
        QVERIFY(s.recordOf("new"));
        QCOMPARE(s.recordOf("k500"), std::nullopt);
        QVERIFY(s.recordOf("k0"));
        QVERIFY(s.recordOf("k999"));
    }

    void foldersAndConnections()
    {
        const auto key = [](const char *c, const char *p) { return TvMediaResume::keyFor(c, p); };
        // "/Movies2" begins with the same letters as "/Movies" but is another folder, and "c10"
        // begins like "c1". A plain prefix comparison would delete too much in both cases.
        for (const char *p : {"/Movies", "/Movies/a.mkv", "/Movies/x/b.mp4", "/Movies2/a.mkv", "/A/e1.mkv", "/A/e2.mkv",
                              "/one.mkv"})
            store().save(key("c1", p), 20000ms, 0ms);
        store().save(key("c2", "/Movies/a.mkv"), 20000ms, 0ms);
        store().save(key("c10", "/z.mkv"), 20000ms, 0ms);

        // The final slash makes no difference: the record of the folder itself goes along with
        // everything below it.
        store().forgetEntry("c1", "/Movies/");
        for (const char *p : {"/Movies", "/Movies/a.mkv", "/Movies/x/b.mp4"})
            QCOMPARE(store().recordOf(key("c1", p)), std::nullopt);
        QVERIFY(store().recordOf(key("c1", "/Movies2/a.mkv")));
        QVERIFY(store().recordOf(key("c2", "/Movies/a.mkv")));

        const TvMediaResume::Record moved = *store().recordOf(key("c1", "/A/e1.mkv"));
        store().moveEntry("c1", "/A", "/B/A");
        QCOMPARE(store().recordOf(key("c1", "/A/e1.mkv")), std::nullopt);
        // The record moves whole, so the position and the time of saving stay as they were.
        QCOMPARE(store().recordOf(key("c1", "/B/A/e1.mkv")), moved);
        QVERIFY(store().recordOf(key("c1", "/B/A/e2.mkv")));
        store().moveEntry("c1", "/one.mkv", "/B/one.mkv");
        QVERIFY(store().recordOf(key("c1", "/B/one.mkv")));
        QVERIFY(store().recordOf(key("c1", "/Movies2/a.mkv")));

        const int before = _writes;
        store().forgetEntry("c1", "/nothing");
        // Nothing matched, so the file is not written again.
        QCOMPARE(_writes, before);
        store().forgetConnection("c1");
        QCOMPARE(_writes, before + 1);
        QCOMPARE(store().recordOf(key("c1", "/B/one.mkv")), std::nullopt);
        QVERIFY(store().recordOf(key("c2", "/Movies/a.mkv")));
        QVERIFY(store().recordOf(key("c10", "/z.mkv")));
        store().clear();
        QCOMPARE(store().recordOf(key("c2", "/Movies/a.mkv")), std::nullopt);
    }

    void loading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("keys");
        // Only lists of three or four whole numbers are accepted. A bad member is dropped by
        // itself and its neighbours are kept.
        QTest::newRow("bad members skipped, order kept")
            << QByteArray(R"({"z\u0000/b":[20000,0,5],"two":[1,2],"five":[1,2,3,4,5],"text":"x",)"
                          R"("float":[1.5,2,3],"a":[20000,100,5,6],"nested":{"k":[1,2,3]}})")
            << QStringList {QStringLiteral("z") + QChar(u'\0') + "/b", "a"};
        QTest::newRow("not JSON") << QByteArray("not json at all") << QStringList {};
        // Here the JSON as a whole is broken, so even the complete record "a" is given up.
        QTest::newRow("cut short") << QByteArray(R"({"a":[20000,0,5],"b":[1,)") << QStringList {};
    }
    void loading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, keys);
        QFile out(file());
        // The file must be written before the first call of store() in this test, since the store
        // was reset in init() and reads the file afterwards.
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        setReplaceFailureForTest(nullptr);
        for (const QString &key : keys)
            QVERIFY2(store().recordOf(key), qPrintable(key));
        for (const char *skipped : {"two", "five", "text", "float", "nested", "b"})
            QVERIFY2(!store().recordOf(skipped), skipped);
        // Written back in the order they were read.
        store().save("new", 30000ms, 0ms);
        const QByteArray written = readAll(file());
        // Only the first row has two records whose order can be compared.
        if (keys.size() == 2)
            QVERIFY(written.indexOf("/b\"") < written.indexOf("\"a\""));
        QVERIFY2(written.endsWith("\"new\":[30000,0,1700000000000]}"), written.constData());
    }

    void failedWriteKeepsTheOldFile()
    {
        setReplaceFailureForTest(nullptr);
        store().save("a", 20000ms, 0ms);
        const QByteArray before = readAll(file());
        // Returning true makes the replacement fail, as a full or locked disk might.
        setReplaceFailureForTest([](const QString &) { return true; });
        store().save("b", 20000ms, 0ms);
        QCOMPARE(readAll(file()), before);
        QVERIFY(store().recordOf("b")); // kept in memory
        setReplaceFailureForTest(nullptr);
        store().save("c", 20000ms, 0ms);
        // A write carries all the records in memory, so "b" reaches the file with the next write
        // that succeeds.
        QVERIFY(readAll(file()).contains("\"b\""));
        // Hidden files are listed too, so a temporary file left by the failed write would be
        // noticed.
        const QStringList left = QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList {"tv_media_resume.json"});
    }
};

ZELVO_TEST_GUILESS_MAIN(TvMediaResumeTest)

#include "tst_tvmediaresume.moc"
} // namespace tst_tvmediaresume
