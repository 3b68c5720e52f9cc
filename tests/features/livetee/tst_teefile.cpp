#include "features/livetee/teefile.h"
#include "features/livetee/tsscan.h"
#include "support/fakemediats.h"
#include "support/testmain.h"
#include "teetestkit.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace tst_teefile {

using namespace zelvo;
using namespace zelvo::test::teekit;
using Index = QList<qint64>;

std::shared_ptr<TeeEntry> makeEntry(qint64 *clock, int switchMs = 600)
{
    LiveTeeTiming timing;
    timing.switchMs = switchMs;
    auto entry = std::make_shared<TeeEntry>(timing, QUrl(QStringLiteral("http://127.0.0.1:1/x.ts")));
    entry->now = [clock] { return *clock; };
    return entry;
}

QByteArray packets(int count, char fill = 'p')
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += char(0x47);
        bytes += QByteArray(187, char(fill + i % 7));
    }
    return bytes;
}

class TeeFileTest : public QObject {
    Q_OBJECT
private slots:
    // Index (1000 ms, 0) (2000, 1000) (3000, 3000) over 3500 bytes: 1500 B/s.
    void offsetAt_data()
    {
        QTest::addColumn<Index>("index");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("offset");
        const Index three = {1000, 0, 2000, 1000, 3000, 3000};
        QTest::newRow("before the first pair") << three << qint64(3500) << qint64(500) << qint64(0);
        QTest::newRow("at the first pair") << three << qint64(3500) << qint64(1000) << qint64(0);
        QTest::newRow("between pairs") << three << qint64(3500) << qint64(2500) << qint64(2000);
        QTest::newRow("after the last, by the rate") << three << qint64(3500) << qint64(3200) << qint64(3300);
        QTest::newRow("never beyond the bytes") << three << qint64(3500) << qint64(9000) << qint64(3500);
        QTest::newRow("half away from zero") << Index{0, 0, 2, 1} << qint64(1) << qint64(1) << qint64(1);
        QTest::newRow("no pairs") << Index{} << qint64(100) << qint64(5) << qint64(0);
    }
    void offsetAt()
    {
        QFETCH(Index, index);
        QFETCH(qint64, bytes);
        QFETCH(qint64, time);
        QFETCH(qint64, offset);
        TeeFile file;
        file.index = index;
        file.bytes = bytes;
        QCOMPARE(file.offsetAt(time), offset);
    }

    void msAt_data()
    {
        QTest::addColumn<Index>("index");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("ms"); // -1: none
        const Index three = {1000, 0, 2000, 1000, 3000, 3000};
        QTest::newRow("at a pair") << three << qint64(1000) << qint64(2000);
        QTest::newRow("between pairs") << three << qint64(2000) << qint64(2500);
        QTest::newRow("beyond the last, by the rate") << three << qint64(3300) << qint64(3200);
        QTest::newRow("rate 0 keeps the last time") << Index{1000, 0} << qint64(50) << qint64(1000);
        QTest::newRow("half away from zero") << Index{0, 0, 1, 2} << qint64(1) << qint64(1);
        QTest::newRow("no pairs") << Index{} << qint64(5) << qint64(-1);
    }
    void msAt()
    {
        QFETCH(Index, index);
        QFETCH(qint64, offset);
        QFETCH(qint64, ms);
        TeeFile file;
        file.index = index;
        QCOMPARE(file.msAt(offset).value_or(-1), ms);
    }

    // Written 1000 bytes: the next chunk's first 128 complete the old file's
    // packet (1128 = 6 x 188) and the new file starts aligned; a chunk
    // shorter than that starts the new file unaligned, at its next sync byte.
    void switchAtPacketBoundary_data()
    {
        QTest::addColumn<int>("nextChunk");
        QTest::addColumn<qint64>("oldBytes");
        QTest::addColumn<bool>("newAligned");
        QTest::newRow("long enough") << 500 << qint64(1128) << true;
        QTest::newRow("exactly the rest") << 128 << qint64(1128) << true;
        QTest::newRow("shorter than the rest") << 100 << qint64(1000) << false;
    }
    void switchAtPacketBoundary()
    {
        QFETCH(int, nextChunk);
        QFETCH(qint64, oldBytes);
        QFETCH(bool, newAligned);
        QTemporaryDir dir;
        qint64 clock = 1000;
        auto entry = makeEntry(&clock);
        const QByteArray stream = packets(40);
        QVERIFY(awaitVoid(entry->switchTo(dir.filePath(QStringLiteral("a.ts")))));
        entry->write(stream.left(1000));
        auto done = watch(entry->switchTo(dir.filePath(QStringLiteral("b.ts"))));
        entry->write(stream.mid(1000, nextChunk));
        entry->write(stream.mid(1000 + nextChunk, 2000));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 2000);
        QCOMPARE(entry->aligned, true);
        QVERIFY(awaitVoid(entry->closeSink())); // the new file's bytes are all on disk
        const QByteArray a = readAll(dir.filePath(QStringLiteral("a.ts")));
        const QByteArray b = readAll(dir.filePath(QStringLiteral("b.ts")));
        QCOMPARE(a, stream.left(oldBytes));
        QCOMPARE(entry->files.size(), 2);
        QVERIFY(entry->files.first()->closed);
        QCOMPARE(entry->files.first()->bytes, oldBytes);
        QCOMPARE(entry->files.first()->next, entry->files.last());
        if (newAligned) {
            QCOMPARE(b, stream.mid(oldBytes, 2000 + 1000 + nextChunk - oldBytes));
        } else {
            // The rest of the cut packet is lost; the file begins at the next one.
            QCOMPARE(b, stream.mid(1128, 1000 + nextChunk + 2000 - 1128));
        }
    }

    // Two switches before the next chunk: one cut, to the second path, and
    // both callers hear of it together. A stop on an entry that writes
    // nothing completes at once.
    void pendingSwitchesShareOne()
    {
        QTemporaryDir dir;
        qint64 clock = 1000;
        auto entry = makeEntry(&clock);
        QVERIFY(awaitVoid(entry->switchTo(std::nullopt), 100));
        QVERIFY(entry->files.isEmpty());
        QVERIFY(awaitVoid(entry->switchTo(dir.filePath(QStringLiteral("a.ts")))));
        entry->write(packets(3));
        auto first = watch(entry->switchTo(dir.filePath(QStringLiteral("b.ts"))));
        auto second = watch(entry->switchTo(dir.filePath(QStringLiteral("c.ts"))));
        QTest::qWait(50);
        QVERIFY(!*first && !*second);
        entry->write(packets(2));
        QTRY_VERIFY_WITH_TIMEOUT(*first && *second, 2000);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.ts"))));
        // Nothing more comes: the bytes still reach the disk.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(dir.filePath(QStringLiteral("c.ts"))).size(), 2 * 188, 2000);
        // The stop: writing ends until the next path.
        QVERIFY(awaitVoid(entry->switchTo(std::nullopt)));
        entry->write(packets(2));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("c.ts"))).size(), 2 * 188);
        QVERIFY(!entry->sink);
    }

    // Random chunks of 1..4000 bytes after a junk start, switches every
    // 200-900 ms of stream time and one stall that the switch timer cuts:
    // the files are the input from its first confirmed sync byte on, and a
    // file that ends inside a packet is followed by one that starts at the
    // next packet.
    void exactness()
    {
        QTemporaryDir dir;
        qint64 clock = 1'000'000;
        auto entry = makeEntry(&clock, 600);
        test::FakeMediaTs live(liveTs());
        QVERIFY(live.isValid());
        const QByteArray ts = live.next(3000); // some rounds of the channel, 564 KB
        QByteArray junk(333, 'j'); // with sync bytes that nothing confirms
        junk[0] = junk[10] = junk[20] = '\x47';
        const QByteArray input = junk + ts;
        const qsizetype first = tsSyncAt(input);
        QCOMPARE(first, junk.size());

        QRandomGenerator random(63);
        const double bytesPerMs = 100; // 800 kbit/s
        int fileNo = 0;
        auto nextPath = [&] { return dir.filePath(QStringLiteral("%1.ts").arg(fileNo++)); };
        QVERIFY(awaitVoid(entry->switchTo(nextPath())));
        qint64 nextSwitch = clock + 200 + random.bounded(701);
        bool stalled = false;
        QList<std::shared_ptr<bool>> switches;
        for (qsizetype pos = 0; pos < input.size();) {
            // The first chunk reaches past the junk, so that its sync bytes can be checked.
            const qsizetype size =
                pos == 0 ? 700 : std::min<qsizetype>(1 + random.bounded(4000), input.size() - pos);
            entry->write(input.mid(pos, size));
            pos += size;
            clock += qint64(size / bytesPerMs);
            if (clock >= nextSwitch) {
                switches.append(watch(entry->switchTo(nextPath())));
                nextSwitch = clock + 200 + random.bounded(701);
                if (!stalled && pos > input.size() / 2) {
                    // The stream stops for 600 ms; the cut falls where the count stands.
                    stalled = true;
                    QTest::qWait(700);
                    clock += 700;
                    QTRY_VERIFY(*switches.last());
                }
            }
        }
        QVERIFY(stalled);
        QVERIFY(awaitVoid(entry->closeSink()));
        for (const auto &done : std::as_const(switches))
            QTRY_VERIFY(*done);

        qsizetype expected = first;
        int unalignedCuts = 0;
        qint64 lastTime = 0;
        for (const auto &file : std::as_const(entry->files)) {
            const QByteArray bytes = readAll(file->path);
            QVERIFY(file->closed);
            QCOMPARE(file->bytes, bytes.size());
            QCOMPARE(bytes, input.mid(expected, bytes.size()));
            if (!bytes.isEmpty())
                QCOMPARE(bytes.at(0), '\x47');
            expected += bytes.size();
            if ((expected - first) % 188 != 0) {
                ++unalignedCuts;
                expected += 188 - (expected - first) % 188;
            }
            // One pair per 500 ms or more, from (start, 0) to (end, bytes).
            const Index &index = file->index;
            if (bytes.isEmpty())
                continue;
            QVERIFY(index.size() >= 4);
            QCOMPARE(index.at(1), qint64(0));
            QCOMPARE(index.last(), file->bytes);
            QVERIFY(index.at(0) >= lastTime);
            for (qsizetype i = 2; i + 2 < index.size(); i += 2)
                QVERIFY(index.at(i) - index.at(i - 2) >= 500);
            lastTime = index.at(index.size() - 2);
        }
        QVERIFY(entry->files.size() >= 10);
        // The stall's cut, and the short chunks' cuts, if any, are the only ones inside a packet.
        QVERIFY(unalignedCuts >= 1);
        QVERIFY(input.size() - expected < 188);
    }

    void openFailure()
    {
        qint64 clock = 1000;
        auto entry = makeEntry(&clock);
        QVERIFY(awaitVoid(entry->switchTo(QStringLiteral("/nonexistent-folder/a.ts"))));
        QVERIFY(entry->writeFailed);
        entry->write(packets(2));
        QVERIFY(entry->files.isEmpty());
        QCOMPARE(entry->written, qint64(0));
        QTemporaryDir dir;
        QVERIFY(awaitVoid(entry->switchTo(dir.filePath(QStringLiteral("b.ts")))));
        QVERIFY(!entry->writeFailed);
    }
};

ZELVO_TEST_GUILESS_MAIN(TeeFileTest)

#include "tst_teefile.moc"
} // namespace tst_teefile
