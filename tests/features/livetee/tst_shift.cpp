// The time-shift ring on a 40 Mbit/s channel: segments on disk, the limit,
// a reading player, refusals and the stop.
#include "features/livetee/livetee.h"
#include "features/livetee/shift.h"
#include "support/testmain.h"
#include "teetestkit.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace tst_shift {

using namespace zelvo;
using namespace zelvo::test;
using namespace zelvo::test::teekit;

constexpr qint64 kMiB = 1024 * 1024;

QStringList segmentsIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.ts")}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
    });
    return names;
}

class ShiftTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(_f.start(40)); }
    void cleanup() { _f.stop(); }

    // A player that stops reading: segments pile up to the limit, the oldest
    // go whole, and the drop is told once.
    void limitDropsWholeSegments()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shift"));
        const QString url = _f.relay(_f.live(RelayFixture::kFastChannel));
        auto player = RelayFixture::open(url, {}, "GET", 16 * 1024);
        QVERIFY(player->waitHead());
        QVERIFY(*await(_f.tee().startShift(url, folder, 10 * kMiB)));
        QVERIFY(_f.tee().isShifting(url));
        player->reading = false;
        qint64 most = 0;
        QVERIFY(player->waitFor([&] {
            most = std::max(most, _f.tee().shiftKept(url));
            return _f.tee().shiftReceived(url) > 26 * kMiB;
        }, 20000));
        const QStringList names = segmentsIn(folder);
        QVERIFY2(!names.contains(QStringLiteral("0.ts")), qPrintable(names.join(u' ')));
        QVERIFY(names.last().section(u'.', 0, 0).toInt() >= 6);
        QVERIFY(most <= 10 * kMiB + Shift::kSegmentSize + 64 * 1024);
        QVERIFY(_f.tee().shiftDropped(url));
        QVERIFY(!_f.tee().shiftDropped(url));
        QVERIFY(!_f.tee().shiftFailed(url));
        // A limit below 0 acts as 0: only the segment being written stays.
        _f.tee().setShiftLimit(url, -5);
        QCOMPARE(segmentsIn(folder).size(), 1);
    }

    // A player that reads keeps one or two segments; after the stop none is
    // left and the player's response has ended.
    void readingPlayerAndStop()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shift"));
        const QString url = _f.relay(_f.live(RelayFixture::kFastChannel));
        auto player = RelayFixture::open(url);
        QVERIFY(player->waitHead());
        QVERIFY(*await(_f.tee().startShift(url, folder, 64 * kMiB)));
        QVERIFY(*await(_f.tee().startShift(url, folder, 64 * kMiB))); // the same ring
        QVERIFY(!_f.tee().replayHere(url));
        qsizetype most = 0;
        const qsizetype start = player->body().size();
        QVERIFY(player->waitFor([&] {
            most = std::max(most, segmentsIn(folder).size());
            return _f.tee().shiftReceived(url) > 14 * kMiB;
        }, 20000));
        QVERIFY(most <= 2);
        QVERIFY(player->body().size() - start > 8 * kMiB);
        QVERIFY(awaitVoid(_f.tee().stopShift(url)));
        QVERIFY(segmentsIn(folder).isEmpty());
        QVERIFY(!_f.tee().isShifting(url));
        QVERIFY(player->waitFor([&] { return player->closed(); }));
        QTRY_COMPARE(_f.provider->activeCount(QStringLiteral("/live/*")), 0);
    }

    void refusals()
    {
        QTemporaryDir dir;
        const QString url = _f.relay(_f.live());
        QVERIFY(!*await(_f.tee().startShift(url, dir.filePath(QStringLiteral("s")), kMiB))); // no feed yet
        QVERIFY(awaitVoid(_f.tee().recordTo(url, dir.filePath(QStringLiteral("a.ts")))));
        auto player = RelayFixture::open(url);
        QVERIFY(player->waitFor([&] { return _f.tee().written(url) > 2000; }));
        QVERIFY(_f.tee().replayHere(url));
        QVERIFY(!*await(_f.tee().startShift(url, dir.filePath(QStringLiteral("s")), kMiB)));
        _f.tee().replayToLive(url);
        QVERIFY(!*await(_f.tee().startShift(url, dir.filePath(QStringLiteral("s")), kMiB))); // held for the take-over
        QVERIFY(!*await(_f.tee().startShift(QStringLiteral("http://127.0.0.1:1/nothing/live.ts"), dir.path(), kMiB)));
    }

private:
    RelayFixture _f;
};

ZELVO_TEST_GUILESS_MAIN(ShiftTest)

#include "tst_shift.moc"
} // namespace tst_shift
