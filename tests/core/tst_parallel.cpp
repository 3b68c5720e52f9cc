#include "core/parallel.h"
#include "support/testmain.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

// Its own namespace: the files of a test folder compile together.
namespace tst_parallel {

using namespace zelvo;

class TestParallel : public QObject {
    Q_OBJECT

private slots:
    void chunksCoverEveryElementOnce_data();
    void chunksCoverEveryElementOnce();
    void firstErrorInChunkOrderPassesOnAfterAll();
};

void TestParallel::chunksCoverEveryElementOnce_data()
{
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("chunks");

    QTest::newRow("uneven") << qsizetype(100003) << qsizetype(37);
    QTest::newRow("more chunks than elements") << qsizetype(5) << qsizetype(9);
    QTest::newRow("one chunk") << qsizetype(1000) << qsizetype(1);
    QTest::newRow("nothing") << qsizetype(0) << qsizetype(1);
}

void TestParallel::chunksCoverEveryElementOnce()
{
    QFETCH(qsizetype, count);
    QFETCH(qsizetype, chunks);

    std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
    std::vector<std::pair<qsizetype, qsizetype>> bounds(static_cast<size_t>(chunks), {-1, -1});
    std::atomic<int> calls{0};
    parallelChunks(count, chunks, [&](qsizetype chunk, qsizetype begin, qsizetype end) {
        ++calls;
        bounds[size_t(chunk)] = {begin, end};
        for (qsizetype i = begin; i < end; ++i)
            ++visits[size_t(i)];
    });

    QCOMPARE(calls.load(), int(chunks));
    for (qsizetype i = 0; i < count; ++i)
        QCOMPARE(visits[size_t(i)].load(), 1);
    // Contiguous and in order, so that per-chunk results join in element order.
    qsizetype at = 0;
    for (const auto &[begin, end] : bounds) {
        QCOMPARE(begin, at);
        QVERIFY(end >= begin);
        at = end;
    }
    QCOMPARE(at, count);
}

void TestParallel::firstErrorInChunkOrderPassesOnAfterAll()
{
    constexpr qsizetype kChunks = 24;
    std::vector<std::atomic<bool>> done(static_cast<size_t>(kChunks));
    try {
        parallelChunks(kChunks * 100, kChunks, [&](qsizetype chunk, qsizetype, qsizetype) {
            if (chunk == 17)
                throw std::runtime_error("seventeen");
            if (chunk == 5)
                throw std::runtime_error("five");
            done[size_t(chunk)] = true;
        });
        QFAIL("no error passed on");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("five"));
    }
    for (qsizetype chunk = 0; chunk < kChunks; ++chunk)
        QCOMPARE(done[size_t(chunk)].load(), chunk != 5 && chunk != 17);
}

ZELVO_TEST_GUILESS_MAIN(TestParallel)

#include "tst_parallel.moc"
} // namespace tst_parallel
