// The download manager with its HTTP downloader on the loopback provider:
// one transfer at a time in queue order across accounts, byte-exact files,
// pauses and holds that continue with Range, the store kept fresh while
// progress flows, and a process killed mid-transfer.
#include "features/downloads/downloadservice.h"
#include "features/downloads/providerfixture.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace tst_downloadqueue {

using namespace zelvo;
using namespace zelvo::test;

namespace {

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

// The number in the key is the one the provider serves under: answerUrls() gets it back through
// sourceId(), so "movie:1001" leads to file 1001.
DownloadRequest movie(const QString &profile, qint64 id)
{
    DownloadRequest request;
    request.profile = profile;
    request.key = QStringLiteral("movie:%1").arg(id);
    request.item = request.key;
    request.title = QStringLiteral("Movie %1").arg(id);
    request.ext = QStringLiteral("mp4");
    return request;
}

// The open account's stream addresses only, as the start-up answers.
void answerUrls(DownloadService &m, ProviderFixture &p)
{
    // The hook keeps references to the manager and the provider, so both must outlive its use. An
    // item of an account that is not open gets no address and cannot start.
    m.streamUrlHook = [&m, &p](const OfflineItem &item) -> std::optional<QString> {
        if (m.currentProfile() != item.profile)
            return std::nullopt;
        return p.url(item.sourceId().toLongLong());
    };
}

OfflineStatus stOf(DownloadService &m, const QString &profile, qint64 id)
{
    return m.itemFor(profile, QStringLiteral("movie:%1").arg(id))->st;
}

} // namespace

// Real HTTP transfers into real folders. The provider answers on the test's own thread, so every
// wait for a transfer must keep the event loop running, as QTRY_ macros and qWait() do; a blocking
// wait would stop the provider too.
class TestDownloadQueue : public QObject {
    Q_OBJECT

private slots:
    void twoAccountsOneTransferAtATime()
    {
        ProviderFixture p;
        QVERIFY(p.provider.listen());
        // The id is added to the size, so the three files differ in length and do not end on a
        // full MiB.
        for (qint64 id : {1001, 1002, 1003})
            QVERIFY(p.serve(id, 6 * kMiB + id, quint32(id)));
        // About a quarter of a second for each 6 MiB file, slow enough to catch a transfer while
        // it is running.
        p.provider.setRateLimit(QStringLiteral("/movie/*"), 24 * kMiB);
        int mostOpen = 0;
        // The 1 added stands for the request just seen, so transfers strictly one after another
        // give a maximum of 1.
        connect(&p.provider, &FakeProvider::requestSeen, this,
                [&] { mostOpen = std::max(mostOpen, p.provider.activeCount(QStringLiteral("/movie/*")) + 1); });
        SupportDir dir;
        DownloadService m;
        QVERIFY(succeeds(m.init(dir.path())));
        answerUrls(m, p);
        for (const QString &account : {kA, kB}) {
            for (qint64 id : {1001, 1002, 1003})
                QVERIFY(m.enqueue(movie(account, id)));
        }
        m.setCurrentProfile(kA);
        m.pump();
        // A's transfer must be running before the switch, or B's queue could go first and the
        // order checked below would differ.
        QTRY_COMPARE(stOf(m, kA, 1001), OfflineStatus::running);
        // B opens while A's first transfer runs: it finishes first.
        m.setCurrentProfile(kB);
        m.pump();
        QTRY_VERIFY_WITH_TIMEOUT(stOf(m, kB, 1003) == OfflineStatus::done, 30000);
        QCOMPARE(stOf(m, kA, 1001), OfflineStatus::done);
        // With B open, A's queue stands still after the transfer that was already running.
        QCOMPARE(stOf(m, kA, 1002), OfflineStatus::queued);
        m.setCurrentProfile(kA);
        m.pump();
        QTRY_VERIFY_WITH_TIMEOUT(stOf(m, kA, 1003) == OfflineStatus::done, 30000);

        QStringList order;
        for (const HttpRequest &request : p.streamRequests())
            order.append(request.path.section(QLatin1Char('/'), -1));
        // A's 1001, then all three of B's, then A's remaining two. The first two entries are the
        // same movie, fetched once for each account.
        QCOMPARE(order, (QStringList{"1001.mp4", "1001.mp4", "1002.mp4", "1003.mp4", "1002.mp4", "1003.mp4"}));
        QCOMPARE(mostOpen, 1);
        for (const QString &account : {kA, kB}) {
            for (qint64 id : {1001, 1002, 1003}) {
                const std::optional<QString> file = m.localPath(account, QStringLiteral("movie:%1").arg(id));
                QVERIFY(file);
                QCOMPARE(sha256Of(*file), sha256Of(p.fileOf(id)));
            }
        }
        QVERIFY(!m.hasActive());
    }

    // Each way of stopping a running transfer keeps its bytes: the next
    // request asks for the rest, and the file comes out exact.
    void stopsContinueWithRange()
    {
        ProviderFixture p;
        QVERIFY(p.provider.listen());
        QVERIFY(p.serve(1001, 32 * kMiB, 5));
        // At this rate 32 MiB take a little over three seconds, which leaves time for the three
        // stops after 4, 10 and 18 MiB.
        p.provider.setRateLimit(QStringLiteral("/movie/*"), 10 * kMiB);
        SupportDir dir;
        DownloadService m;
        QVERIFY(succeeds(m.init(dir.path())));
        answerUrls(m, p);
        QVERIFY(m.enqueue(movie(kA, 1001)));
        const QString id = m.itemFor(kA, QStringLiteral("movie:1001"))->id;
        // The partial file carries the final name with ".part" added; its size shows how many
        // bytes have reached the disk.
        const QString part = DownloadService::dir(dir.path()) + QLatin1Char('/') + id + QStringLiteral(".mp4.part");
        m.setCurrentProfile(kA);
        m.pump();
        auto waitForBytes = [&](qint64 least) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > least, 10000);
        };
        waitForBytes(4 * kMiB);
        QVERIFY(succeeds(m.pause(id)));
        QTRY_COMPARE(m.byId(id)->st, OfflineStatus::paused);
        QVERIFY(succeeds(m.resume(id)));
        QCOMPARE(m.byId(id)->st, OfflineStatus::running);
        waitForBytes(10 * kMiB);
        QVERIFY(succeeds(m.setQueuePaused(true)));
        // The whole-queue pause shows the item as queued, yet hasTask() must still be true:
        // without the held transfer the release would start from the beginning.
        QTRY_COMPARE(m.byId(id)->st, OfflineStatus::queued);
        QVERIFY(m.hasTask(id));
        QVERIFY(succeeds(m.setQueuePaused(false)));
        QTRY_COMPARE(m.byId(id)->st, OfflineStatus::running);
        waitForBytes(18 * kMiB);
        QVERIFY(succeeds(m.pauseForPlayback()));
        QTRY_COMPARE(m.byId(id)->st, OfflineStatus::paused);
        QVERIFY(succeeds(m.resumeAfterPlayback()));
        QTRY_VERIFY_WITH_TIMEOUT(m.byId(id)->st == OfflineStatus::done, 20000);
        QCOMPARE(sha256Of(*m.fileOf(*m.byId(id))), sha256Of(p.fileOf(1001)));

        const QList<HttpRequest> seen = p.streamRequests();
        QStringList ranges;
        for (const HttpRequest &request : seen)
            ranges.append(QString::fromLatin1(request.header("range")));
        // The first request and one for each of the three stops make four. On failure the ranges
        // are printed to show which stop went wrong.
        QVERIFY2(seen.size() == 4, qPrintable(ranges.join(QLatin1Char(','))));
        qint64 last = 0;
        for (int i = 1; i < seen.size(); ++i) {
            const QByteArray range = seen[i].header("range");
            QVERIFY2(range.startsWith("bytes=") && range.endsWith("-"), range.constData());
            // For "bytes=4194304-" the size is 14, so mid(6, 7) gives 4194304.
            const qint64 from = range.mid(6, range.size() - 7).toLongLong();
            // Every continuation must start further on than the one before; an equal or smaller
            // start would mean that bytes were fetched twice.
            QVERIFY(from > last);
            // With If-Range a server sends the whole file if it has changed, so parts of two
            // different files are never joined.
            QVERIFY(!seen[i].header("if-range").isEmpty());
            last = from;
        }
    }

    // About ten seconds of a rate-limited download: "offline.json" on disk
    // never stays the same for more than 1.5 s while progress flows.
    void storeKeptFreshWhileProgressFlows()
    {
        ProviderFixture p;
        QVERIFY(p.provider.listen());
        QVERIFY(p.serve(1001, 32 * kMiB, 9));
        // A tenth of the file per second gives the ten seconds of steady progress.
        p.provider.setRateLimit(QStringLiteral("/movie/*"), 32 * kMiB / 10);
        SupportDir dir;
        DownloadService m;
        QVERIFY(succeeds(m.init(dir.path())));
        answerUrls(m, p);
        QVERIFY(m.enqueue(movie(kA, 1001)));
        m.setCurrentProfile(kA);
        m.pump();
        QFile store(dir.file(QStringLiteral("offline.json")));
        QByteArray seen;
        QElapsedTimer sinceChange;
        sinceChange.start();
        qint64 longest = 0;
        int changes = 0;
        QElapsedTimer running;
        running.start();
        // The file is read about every 50 ms, fine enough for a limit of 1500 ms. The 20 s limit
        // ends the loop if the download never finishes.
        while (stOf(m, kA, 1001) == OfflineStatus::running && running.elapsed() < 20000) {
            QTest::qWait(50);
            QByteArray now;
            if (store.open(QIODevice::ReadOnly)) {
                now = store.readAll();
                store.close();
            }
            if (now != seen) {
                // The first change is only the first sight of the store, so gaps are measured from
                // the second one on.
                if (changes > 0)
                    longest = std::max(longest, sinceChange.elapsed());
                seen = now;
                sinceChange.restart();
                ++changes;
            }
        }
        QCOMPARE(stOf(m, kA, 1001), OfflineStatus::done);
        // Shows that the rate limit worked; a download over in an instant would pass the gap check
        // without testing anything.
        QVERIFY2(running.elapsed() > 8000, qPrintable(QString::number(running.elapsed())));
        QVERIFY2(longest <= 1500, qPrintable(QString::number(longest)));
        // Ten seconds with gaps of at most 1.5 s need about 6.7 changes, so 7 is the least to
        // expect.
        QVERIFY(changes >= 7);
    }

    // SIGKILL at about half; started again, the item ends done and exact,
    // and the resumed request starts where the partial file ended.
    void killedProcessContinues()
    {
        ProviderFixture p;
        QVERIFY(p.provider.listen());
        QVERIFY(p.serve(1001, 32 * kMiB, 13));
        // Half the file takes about four seconds and the wait of 1.1 s adds some 4.4 MiB, so the
        // kill falls near 20 of 32 MiB, well before the end.
        p.provider.setRateLimit(QStringLiteral("/movie/*"), 4 * kMiB);
        SupportDir dir;
        const QString folder = DownloadService::dir(dir.path());
        // The download runs in a process of its own, because SIGKILL gives it no chance to save or
        // close anything.
        QProcess runner;
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(QStringLiteral(ZELVO_DOWNLOAD_RUNNER), {dir.path(), p.url(1001)});
        QVERIFY(runner.waitForStarted());
        QString part;
        // The id is made up in the other process, so the partial file is found by listing the
        // folder. The assignment inside the macro is repeated until a name turns up.
        QTRY_VERIFY_WITH_TIMEOUT(!(part = [&] {
            const QStringList parts = QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files);
            return parts.isEmpty() ? QString() : folder + QLatin1Char('/') + parts.first();
        }()).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > 16 * kMiB, 10000);
        // The store has had its second to catch up with the running item.
        QTest::qWait(1100);
        ::kill(pid_t(runner.processId()), SIGKILL);
        QTRY_COMPARE(runner.state(), QProcess::NotRunning);
        // Read only after the process has ended, so the size can no longer grow and is exactly
        // where the next request must begin.
        const qint64 kept = QFileInfo(part).size();
        QVERIFY(kept > 16 * kMiB && kept < 32 * kMiB);

        // Forgets the first run's request, so the single one counted below belongs to the second
        // run.
        p.provider.clearRequests();
        runner.start(QStringLiteral(ZELVO_DOWNLOAD_RUNNER), {dir.path(), p.url(1001)});
        // The provider lives on this thread: wait with its events running.
        QTRY_COMPARE_WITH_TIMEOUT(runner.state(), QProcess::NotRunning, 60000);
        QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(runner.exitCode(), 0);
        const QList<HttpRequest> seen = p.streamRequests();
        QCOMPARE(seen.size(), 1);
        // An exact match: a smaller number would fetch bytes again, a larger one would leave a gap
        // in the file.
        QCOMPARE(seen.first().header("range"), "bytes=" + QByteArray::number(kept) + "-");
        // Cuts off ".part", five characters, to get the name of the finished file.
        const QString file = part.chopped(5);
        QCOMPARE(sha256Of(file), sha256Of(p.fileOf(1001)));
        QVERIFY(!QFile::exists(part));
        QFile store(dir.file(QStringLiteral("offline.json")));
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(store.readAll().contains(R"("st":"done")"));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestDownloadQueue)

#include "tst_downloadqueue.moc"
} // namespace tst_downloadqueue
