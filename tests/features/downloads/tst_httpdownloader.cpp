// The HTTP downloader against the loopback provider: resuming with Range
// and If-Range, starting over when the answer does not continue the file,
// retries, time-outs and refusals.
#include "features/downloads/providerfixture.h"
#include "features/downloads/transfer/httpdownloader.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

namespace tst_httpdownloader {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The file is large enough for both cuts and for the pauses to fall well inside it.
constexpr qint64 kSize = 32 * kMiB;
// The odd 123 bytes keep the cut off any round block size, so a resume that rounded its offset
// would not pass.
constexpr qint64 kFirstCut = 5 * kMiB + 123;
// Counted from the start of the file, not from the start of the second answer.
constexpr qint64 kSecondCut = 19 * kMiB + 7;

// Passed through the data table as int and cast back in faults().
enum class Fault { cutTwice, rangeIgnored, validatorChanged, stall, notFound, unavailable };

// Keeps the status updates in the order they arrived, so a test can ask for the latest one and
// also whether a certain status ever came up.
struct Outcome {
    QList<TaskStatus> statuses;
    // Answers enqueued while there are no updates yet, so it can be polled straight after
    // enqueue().
    TaskStatus last() const { return statuses.isEmpty() ? TaskStatus::enqueued : statuses.last(); }
    // Paused counts as an end too, since nothing more happens until someone resumes the task.
    bool ended() const
    {
        return !statuses.isEmpty()
            && (last() == TaskStatus::complete || last() == TaskStatus::failed || last() == TaskStatus::notFound
                || last() == TaskStatus::canceled || last() == TaskStatus::paused);
    }
};

// The directory is relative, so the file lands below the support directory given to the
// downloader. Three retries on top of the first attempt make four requests at the most, which is
// the count the 503 row expects.
DownloadTask taskOf(const QString &id, const QString &url)
{
    DownloadTask task;
    task.taskId = id;
    task.url = url;
    task.filename = id + QStringLiteral(".mp4");
    task.directory = QStringLiteral("Library/Caches/offline");
    task.group = QStringLiteral("offline");
    task.retries = 3;
    return task;
}

} // namespace

// One provider serves the same file for the whole class, while each test has its own support
// directory and downloader. The tests follow a task through its updates, then compare the file on
// disk and the requests the provider saw. Faults and recorded requests live in the provider, so
// init() must clear them between rows.
class TestHttpDownloader : public QObject {
    Q_OBJECT

    ProviderFixture *_p = nullptr;
    // Set by the row that changes the validator. Left connected, it would change the validator in
    // later rows as well, at their first request with a Range header.
    QMetaObject::Connection _changer;

private slots:
    void initTestCase()
    {
        _p = new ProviderFixture;
        QVERIFY(_p->provider.listen());
        QVERIFY(_p->serve(1001, kSize, 11));
    }
    void cleanupTestCase() { delete _p; }
    void init()
    {
        // Harmless when no row has connected anything yet: disconnecting an empty connection just
        // returns false.
        disconnect(_changer);
        _p->provider.clearFaults();
        _p->provider.clearRequests();
    }

    // The request count tells the retry policy apart. A broken or silent transfer costs one more
    // request for each break, a 404 is final after one, and a 503 is tried again until the three
    // retries are used up.
    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("final");
        QTest::addColumn<int>("requests");
        QTest::newRow("cut at two offsets") << int(Fault::cutTwice) << int(TaskStatus::complete) << 3;
        QTest::newRow("range ignored") << int(Fault::rangeIgnored) << int(TaskStatus::complete) << 2;
        QTest::newRow("validator changed") << int(Fault::validatorChanged) << int(TaskStatus::complete) << 2;
        QTest::newRow("stall") << int(Fault::stall) << int(TaskStatus::complete) << 2;
        QTest::newRow("not found") << int(Fault::notFound) << int(TaskStatus::notFound) << 1;
        QTest::newRow("503 four times") << int(Fault::unavailable) << int(TaskStatus::failed) << 4;
    }

    void faults()
    {
        QFETCH(int, fault);
        QFETCH(int, final);
        QFETCH(int, requests);
        FakeProvider &provider = _p->provider;
        const QString pattern = QStringLiteral("/movie/*");
        switch (Fault(fault)) {
        // The second cut is measured from the start of the resumed answer, hence the difference,
        // 14 MiB less 116 bytes. Added to the first 5 MiB and 123 bytes it ends at 19 MiB and 7
        // bytes of the file.
        case Fault::cutTwice:
            // Set last wins: the first request is cut at the first offset.
            provider.setCloseAfter(pattern, kSecondCut - kFirstCut, 1);
            provider.setCloseAfter(pattern, kFirstCut, 1);
            break;
        case Fault::rangeIgnored:
            provider.setCloseAfter(pattern, kFirstCut, 1);
            // The request for the rest is answered with the whole file, so what was kept must be
            // dropped and not appended to.
            provider.setIgnoreRange(pattern);
            break;
        case Fault::validatorChanged:
            provider.setCloseAfter(pattern, kFirstCut, 1);
            // The file changes between the cut and the request for the rest.
            _changer = connect(&provider, &FakeProvider::requestSeen, this, [&provider](const HttpRequest &request) {
                if (!request.header("range").isEmpty())
                    provider.changeValidator(1001);
            });
            break;
        case Fault::stall:
            // The connection goes silent instead of closing, so it is the inactivity limit set
            // below that has to notice.
            provider.setStallAfter(pattern, kFirstCut, 1);
            break;
        case Fault::notFound:
            provider.setStatus(pattern, 404);
            break;
        case Fault::unavailable:
            provider.setStatus(pattern, 503);
            break;
        }
        SupportDir dir;
        HttpDownloader downloader(dir.path());
        // One delay for each of the three retries, kept short, as is the inactivity limit, so that
        // the rows finish quickly.
        downloader.setRetryDelaysMs({50, 100, 150});
        downloader.setInactivityTimeoutMs(700);
        Outcome outcome;
        // What the partial file holds while a retry waits: what the next
        // request must ask for the rest of.
        QList<qint64> keptAtRetry;
        const DownloadTask task = taskOf(QStringLiteral("off1"), _p->url(1001));
        const QString part = *downloader.targetOf(task) + QStringLiteral(".part");
        connect(&downloader, &BackgroundDownloader::update, this, [&](const TaskUpdate &u) {
            if (!u.isStatus)
                return;
            outcome.statuses.append(u.status);
            // Sampled at the moment a retry starts to wait, when the partial file is no longer
            // growing. Entry i - 1 is therefore the offset that request i must name.
            if (u.status == TaskStatus::waitingToRetry)
                keptAtRetry.append(QFileInfo(part).size());
        });
        // This waits only for the task to be accepted. The transfer itself goes on in the event
        // loop, which the next line keeps running.
        QVERIFY(QCoro::waitFor(downloader.enqueue(task)));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.ended(), 20000);
        QCOMPARE(int(outcome.last()), final);
        const QString target = *downloader.targetOf(task);
        // Neither the partial file nor its record beside it may outlast the task, whether it
        // completed or failed.
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part.json")));
        const QList<HttpRequest> seen = _p->streamRequests();
        QCOMPARE(seen.size(), requests);
        if (TaskStatus(final) != TaskStatus::complete) {
            QVERIFY(!QFile::exists(target));
            return;
        }
        QCOMPARE(sha256Of(target), sha256Of(_p->fileOf(1001)));
        QVERIFY(seen.first().header("range").isEmpty());
        // Every later request asks for the rest, naming what it has.
        QCOMPARE(keptAtRetry.size(), seen.size() - 1);
        for (int i = 1; i < seen.size(); ++i) {
            // An upper limit and not an exact size, because bytes sent just before the cut may not
            // have reached the file.
            QVERIFY(keptAtRetry[i - 1] > 0 && keptAtRetry[i - 1] <= (i == 1 ? kFirstCut : kSecondCut));
            QCOMPARE(seen[i].header("range"), "bytes=" + QByteArray::number(keptAtRetry[i - 1]) + "-");
            // The value must be the validator in its quoted form, so the check includes the
            // opening quotation mark.
            QVERIFY(seen[i].header("if-range").startsWith("\"v"));
        }
        const bool startedOver = Fault(fault) == Fault::rangeIgnored || Fault(fault) == Fault::validatorChanged;
        // Counts what came over the network, not what was stored. Starting over costs the full
        // size plus at least the part thrown away; a true resume may exceed the size by no more
        // than one read buffer.
        const qint64 received = downloader.bytesReceived();
        QVERIFY2(startedOver ? received >= kSize + keptAtRetry[0] : received <= kSize + downloader.readBufferSize(),
                 qPrintable(QString::number(received)));
    }

    // Paused twice mid-way: every byte kept, the resumes ask only for the rest.
    void pauseKeepsWhatArrived()
    {
        SupportDir dir;
        // Slowed down so that both pauses fall inside the transfer.
        _p->provider.setRateLimit(QStringLiteral("/movie/*"), 40 * kMiB);
        HttpDownloader downloader(dir.path());
        Outcome outcome;
        qint64 lastSize = 0;
        connect(&downloader, &BackgroundDownloader::update, this, [&](const TaskUpdate &u) {
            if (u.isStatus)
                outcome.statuses.append(u.status);
            else
                lastSize = u.expectedFileSize;
        });
        const DownloadTask task = taskOf(QStringLiteral("off2"), _p->url(1001));
        QVERIFY(QCoro::waitFor(downloader.enqueue(task)));
        const QString part = *downloader.targetOf(task) + QStringLiteral(".part");
        QList<qint64> kept;
        for (int i = 0; i < 2; ++i) {
            // The first pause comes after 6 MiB and the second after 12 MiB, so the second resume
            // starts from a part that was itself resumed.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > (i + 1) * 6 * kMiB, 10000);
            QVERIFY(QCoro::waitFor(downloader.pause(task.taskId)));
            QTRY_COMPARE(outcome.last(), TaskStatus::paused);
            kept.append(QFileInfo(part).size());
            // Time for a late write to show itself: the size must not change once paused has been
            // reported.
            QTest::qWait(100);
            QCOMPARE(QFileInfo(part).size(), kept.last());
            QVERIFY(QCoro::waitFor(downloader.resume(task.taskId)));
        }
        QVERIFY(!QCoro::waitFor(downloader.resume(task.taskId))); // not paused
        QTRY_COMPARE_WITH_TIMEOUT(outcome.last(), TaskStatus::complete, 20000);
        QCOMPARE(lastSize, kSize);
        QCOMPARE(sha256Of(*downloader.targetOf(task)), sha256Of(_p->fileOf(1001)));
        const QList<HttpRequest> seen = _p->streamRequests();
        // One request at the start and one for each of the two resumes.
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[1].header("range"), "bytes=" + QByteArray::number(kept[0]) + "-");
        QCOMPARE(seen[2].header("range"), "bytes=" + QByteArray::number(kept[1]) + "-");
        QVERIFY(downloader.bytesReceived() <= kSize + downloader.readBufferSize());
        QVERIFY(!QCoro::waitFor(downloader.taskForId(task.taskId))); // finished tasks are forgotten
    }

    // A disk that fills up fails the task at once, without retries, and
    // leaves no partial file.
    void fullDiskFailsAtOnce()
    {
        // Without root the test fails and is not skipped, so a run that could not check this is
        // noticed.
        if (::geteuid() != 0)
            QFAIL("mounting the small file system needs root");
        SupportDir dir;
        // The folder matters: a root-based task is accepted here, while cancelAndRefusals() shows
        // one refused for the bare support directory.
        const QString disk = dir.file(QStringLiteral("usb/Zelvo Player İndirilenler"));
        QVERIFY(QDir().mkpath(disk));
        QProcess mount;
        // A file system of 4 MiB cannot hold the 32 MiB file, so the write fails for lack of space
        // partway through.
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=4m"), QStringLiteral("tmpfs"), disk});
        QVERIFY(mount.waitForFinished(10000));
        QCOMPARE(mount.exitCode(), 0);
        // Created only once the mount has succeeded. Being declared after the support directory
        // and before the downloader, it unmounts when the downloader is gone and before the
        // directory is deleted.
        auto unmount = qScopeGuard([&disk] {
            QProcess::execute(QStringLiteral("umount"), {disk});
        });
        HttpDownloader downloader(dir.path());
        downloader.setRetryDelaysMs({50});
        Outcome outcome;
        connect(&downloader, &BackgroundDownloader::update, this, [&outcome](const TaskUpdate &u) {
            if (u.isStatus)
                outcome.statuses.append(u.status);
        });
        DownloadTask task = taskOf(QStringLiteral("off7"), _p->url(1001));
        task.base = DownloadTask::Base::root;
        task.directory = disk;
        QVERIFY(QCoro::waitFor(downloader.enqueue(task)));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.ended(), 20000);
        QCOMPARE(outcome.last(), TaskStatus::failed);
        // With a delay of only 50 ms set above, a retry would soon show itself here and as a
        // second request below.
        QVERIFY(!outcome.statuses.contains(TaskStatus::waitingToRetry));
        QCOMPARE(_p->streamRequests().size(), 1);
        // Hidden files are listed too, so a leftover under a dotted name would be found.
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A cancel deletes the partial file; a bad task is refused.
    void cancelAndRefusals()
    {
        SupportDir dir;
        // Slowed down so that the task is still running when it is cancelled.
        _p->provider.setRateLimit(QStringLiteral("/movie/*"), 8 * kMiB);
        HttpDownloader downloader(dir.path());
        Outcome outcome;
        connect(&downloader, &BackgroundDownloader::update, this, [&outcome](const TaskUpdate &u) {
            if (u.isStatus)
                outcome.statuses.append(u.status);
        });
        const DownloadTask task = taskOf(QStringLiteral("off3"), _p->url(1001));
        QVERIFY(QCoro::waitFor(downloader.enqueue(task)));
        const QString part = *downloader.targetOf(task) + QStringLiteral(".part");
        QTRY_VERIFY(QFileInfo(part).size() > 0);
        QVERIFY(QCoro::waitFor(downloader.taskForId(task.taskId)).has_value());
        QVERIFY(QCoro::waitFor(downloader.cancelTaskWithId(task.taskId)));
        QTRY_COMPARE(outcome.last(), TaskStatus::canceled);
        QVERIFY(!QFile::exists(part));
        // The first cancel removed the task, so a second one finds nothing and answers false.
        QVERIFY(!QCoro::waitFor(downloader.cancelTaskWithId(task.taskId)));

        // Three tasks that must be refused on enqueue: a file name that climbs out of its
        // directory, a root-based directory that is not accepted, and an address that is not HTTP.
        DownloadTask escape = taskOf(QStringLiteral("off4"), _p->url(1001));
        escape.filename = QStringLiteral("../../off4.mp4");
        QVERIFY(!QCoro::waitFor(downloader.enqueue(escape)));
        DownloadTask outside = taskOf(QStringLiteral("off5"), _p->url(1001));
        outside.base = DownloadTask::Base::root;
        outside.directory = dir.path();
        QVERIFY(!QCoro::waitFor(downloader.enqueue(outside)));
        DownloadTask local = taskOf(QStringLiteral("off6"), QStringLiteral("file:///etc/passwd"));
        QVERIFY(!QCoro::waitFor(downloader.enqueue(local)));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestHttpDownloader)

#include "tst_httpdownloader.moc"
} // namespace tst_httpdownloader
