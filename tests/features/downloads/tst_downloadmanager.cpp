// The download manager's states over a scripted downloader: the reports,
// the queue, pausing, the playback hold, detaching and the start-up repair.
#include "features/downloads/downloadfixture.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_downloadmanager {

using namespace zelvo;
using namespace zelvo::test;

namespace {

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

// The open account with its stream addresses.
void openAccount(DownloadService &m, const QString &profile)
{
    // Set before pump(), which needs an address to start an item. The key "movie:1" gives a path
    // ending in /movie/1. The scripted downloader only records the address, so nothing has to
    // listen there.
    m.streamUrlHook = [](const OfflineItem &item) -> std::optional<QString> {
        return QStringLiteral("http://127.0.0.1:9/movie/") + item.sourceId();
    };
    m.setCurrentProfile(profile);
    m.pump();
}

// The manager makes up the ids, so tests find an item by account and movie number. An item that is
// not there gives an empty string.
QString idOf(DownloadService &m, const QString &profile, int movie)
{
    const std::optional<OfflineItem> item = m.itemFor(profile, QStringLiteral("movie:%1").arg(movie));
    return item ? item->id : QString();
}

OfflineStatus stOf(DownloadService &m, const QString &id)
{
    // The id must belong to an existing item, as the result of byId() is dereferenced directly.
    // Tests for removal use byId() itself.
    return m.byId(id)->st;
}

} // namespace

// Each test has its own fixture with a manager, a scripted downloader and a settable clock. The
// pattern is the same throughout: call the manager, send the report a downloader would send, then
// compare the item states and the logged calls.
class TestDownloadManager : public QObject {
    Q_OBJECT

private slots:
    void reports_data()
    {
        // The status travels as an int and is cast back when reported. nextStarts tells whether
        // the report frees the single transfer slot for the second movie.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("after"); // "removed" for a removed item
        QTest::addColumn<bool>("nextStarts");
        // These two reports mean that the transfer is still going on, so the item stays running
        // and the second movie must wait.
        QTest::newRow("enqueued") << int(TaskStatus::enqueued) << "running" << false;
        QTest::newRow("waiting to retry") << int(TaskStatus::waitingToRetry) << "running" << false;
        QTest::newRow("complete") << int(TaskStatus::complete) << "done" << true;
        QTest::newRow("not found") << int(TaskStatus::notFound) << "failed" << true;
        QTest::newRow("failed") << int(TaskStatus::failed) << "failed" << true;
        // A cancel nobody asked for removes the item and its files. refusedPause() and
        // detachingAccounts() check the other case, where the manager asked for the cancel itself
        // and keeps the item.
        QTest::newRow("canceled, not asked for") << int(TaskStatus::canceled) << "removed" << true;
        QTest::newRow("paused") << int(TaskStatus::paused) << "paused" << true;
    }

    void reports()
    {
        QFETCH(int, status);
        QFETCH(QString, after);
        QFETCH(bool, nextStarts);
        ManagerFixture f;
        DownloadService &m = f.start();
        m.enqueue(ManagerFixture::movie(kA, 1));
        m.enqueue(ManagerFixture::movie(kA, 2));
        QVERIFY(f.downloader->enqueued.isEmpty()); // nothing before an account is open
        openAccount(m, kA);
        const QString first = idOf(m, kA, 1);
        const QString second = idOf(m, kA, 2);
        // Both movies were waiting, but opening the account starts only the first.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("enqueue")), QStringList{first});
        // The reference points into the downloader's list, which grows when a report starts the
        // next movie, so it is read only before the first status report.
        const DownloadTask &task = f.downloader->enqueued.first();
        QCOMPARE(task.url, QStringLiteral("http://127.0.0.1:9/movie/1"));
        QCOMPARE(task.filename, first + QStringLiteral(".mp4"));
        QCOMPARE(task.directory, QStringLiteral("Library/Caches/offline"));
        QCOMPARE(task.group, QStringLiteral("offline"));
        QCOMPARE(task.retries, 3);
        QVERIFY(task.allowPause);

        // The fraction lands in p and the expected size in b, here 0.25 and 4000.
        f.downloader->progress(first, 0.25, 4000);
        QCOMPARE(m.byId(first)->p, 0.25);
        QCOMPARE(m.byId(first)->b, 4000);
        const QString local = f.downloadDir() + QLatin1Char('/') + first + QStringLiteral(".mp4");
        // The scripted downloader writes no files, so the finished and the partial file are made
        // by hand. The "removed" row then checks that both are deleted.
        touch(local);
        touch(local + QStringLiteral(".part"));
        *f.clock += 5000;
        f.downloader->report(first, TaskStatus(status));
        if (after == QLatin1String("removed")) {
            QVERIFY(!m.byId(first));
            QVERIFY(!QFile::exists(local) && !QFile::exists(local + QStringLiteral(".part")));
        } else {
            QCOMPARE(offlineStatusName(stOf(m, first)), after);
        }
        if (after == QLatin1String("done")) {
            QCOMPARE(m.byId(first)->p, 1.0);
            // The clock counts microseconds and done is kept in milliseconds, so the 5000 added
            // above puts the finish 5 ms after the start.
            QCOMPARE(m.byId(first)->done, std::optional<qint64>((kStartUs + 5000) / 1000));
            QCOMPARE(m.localPath(kA, QStringLiteral("movie:1")), std::optional<QString>(local));
        }
        // The second movie is either handed to the downloader and running, or not handed over and
        // still queued; both sides are checked so that state and calls cannot drift apart.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("enqueue")).contains(second), nextStarts);
        QCOMPARE(stOf(m, second), nextStarts ? OfflineStatus::running : OfflineStatus::queued);
    }

    // A refused pause cancels the transfer: paused at 0, the next starts.
    void refusedPause()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        m.enqueue(ManagerFixture::movie(kA, 1));
        m.enqueue(ManagerFixture::movie(kA, 2));
        openAccount(m, kA);
        const QString first = idOf(m, kA, 1);
        // Progress is made first, so that the 0.0 checked below shows a reset and not just a start
        // value.
        f.downloader->progress(first, 0.5, 100);
        // The flag must change before pause(), as the answer is read during the call. The manager
        // then has to cancel in order to stop the transfer.
        f.downloader->acceptPause = false;
        QVERIFY(succeeds(m.pause(first)));
        QCOMPARE(f.downloader->callsOf(QStringLiteral("cancel")), QStringList{first});
        // The cancel that was asked for does not remove the item.
        f.downloader->report(first, TaskStatus::canceled);
        QCOMPARE(stOf(m, first), OfflineStatus::paused);
        QCOMPARE(m.byId(first)->p, 0.0);
        // Nothing is left at the downloader to resume, which is why the progress went back to 0.
        QVERIFY(!m.hasTask(first));
        QCOMPARE(stOf(m, idOf(m, kA, 2)), OfflineStatus::running);

        // pause of a queued item only marks it; of a finished one does nothing.
        m.enqueue(ManagerFixture::movie(kA, 3));
        // Movie 2 is running, so movie 3 is still queued and there is no transfer to stop.
        QVERIFY(succeeds(m.pause(idOf(m, kA, 3))));
        QCOMPARE(stOf(m, idOf(m, kA, 3)), OfflineStatus::paused);
        // Movie 3 is paused, so it does not start when movie 2 completes.
        f.downloader->report(idOf(m, kA, 2), TaskStatus::complete);
        const QString done = idOf(m, kA, 2);
        QVERIFY(succeeds(m.pause(done)));
        QCOMPARE(stOf(m, done), OfflineStatus::done);
    }

    void resumeAtOnceOrAtTheFront()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        m.enqueue(ManagerFixture::movie(kA, 1));
        m.enqueue(ManagerFixture::movie(kA, 2));
        openAccount(m, kA);
        const QString first = idOf(m, kA, 1);
        QVERIFY(succeeds(m.pause(first)));
        // The scripted pause() only answers true. The report stands for the transfer really
        // stopping, and it has to be sent by hand.
        f.downloader->report(first, TaskStatus::paused);
        const QString second = idOf(m, kA, 2);
        QCOMPARE(stOf(m, second), OfflineStatus::running); // the pause let the next one go

        // Something runs: the resume goes to the front of the queue.
        QVERIFY(succeeds(m.resume(first)));
        QCOMPARE(stOf(m, first), OfflineStatus::queued);
        // Positions count from 1, and the running movie 2 is not part of the queue.
        QCOMPARE(m.queuePosition(*m.byId(first)), std::optional<int>(1));
        QVERIFY(f.downloader->callsOf(QStringLiteral("resume")).isEmpty());
        // When the running one ends, the held transfer is resumed, not restarted.
        f.downloader->report(second, TaskStatus::complete);
        QCOMPARE(f.downloader->callsOf(QStringLiteral("resume")), QStringList{first});
        QCOMPARE(stOf(m, first), OfflineStatus::running);
        // The count is still the one enqueue from the start: the held transfer was continued by a
        // resume, so its bytes were not given up.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("enqueue")).count(first), 1);

        // Paused with nothing else running: resumed at once.
        QVERIFY(succeeds(m.pause(first)));
        f.downloader->report(first, TaskStatus::paused);
        QVERIFY(succeeds(m.resume(first)));
        // One resume came from the queue when movie 2 ended, the second directly from this call.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("resume")).count(first), 2);
        QCOMPARE(stOf(m, first), OfflineStatus::running);

        // A held transfer whose resume is refused starts afresh.
        QVERIFY(succeeds(m.pause(first)));
        // The paused report comes before the flag is changed, so that the manager has a held
        // transfer whose resume can be refused.
        f.downloader->report(first, TaskStatus::paused);
        f.downloader->acceptResume = false;
        QVERIFY(succeeds(m.resume(first)));
        // The held transfer is cancelled first and the same id enqueued again, which makes the
        // second enqueue.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("cancel")), QStringList{first});
        QCOMPARE(f.downloader->callsOf(QStringLiteral("enqueue")).count(first), 2);
        QCOMPARE(stOf(m, first), OfflineStatus::running);
    }

    // The whole-queue pause holds the running transfer as queued at the
    // front; an item resumed meanwhile goes first at the release.
    void queuePauseAndRelease()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        m.enqueue(ManagerFixture::movie(kA, 1));
        m.enqueue(ManagerFixture::movie(kA, 2));
        m.enqueue(ManagerFixture::movie(kA, 3));
        openAccount(m, kA);
        const QString first = idOf(m, kA, 1);
        const QString third = idOf(m, kA, 3);
        // Movie 3 was only queued, so this pause does not reach the downloader; the pause calls
        // compared below hold just the first id.
        QVERIFY(succeeds(m.pause(third)));
        QVERIFY(succeeds(m.setQueuePaused(true)));
        QCOMPARE(f.downloader->callsOf(QStringLiteral("pause")), QStringList{first});
        f.downloader->report(first, TaskStatus::paused);
        // The same report gives paused in reports(). Under the whole-queue pause the item stays
        // queued, so it goes on by itself after the release.
        QCOMPARE(stOf(m, first), OfflineStatus::queued);
        QVERIFY(succeeds(m.resume(third)));
        QCOMPARE(stOf(m, third), OfflineStatus::queued);
        m.enqueue(ManagerFixture::movie(kA, 4));
        QCOMPARE(f.downloader->enqueued.size(), 1); // nothing starts while paused
        // The store is read from disk below, so pending changes must be written out first.
        QVERIFY(succeeds(m.flush()));
        // The comparison covers the start of the text, so "paused" must also be the first key in
        // the store.
        QVERIFY(f.readStore().startsWith(R"({"paused":true,)"));

        QVERIFY(succeeds(m.setQueuePaused(false)));
        // The first id is from the opening of the account. The release adds only movie 3, which
        // was resumed last and so went ahead of the held movie 1; movies 2 and 4 wait.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("enqueue")), (QStringList{first, third}));
        f.downloader->report(third, TaskStatus::complete);
        // Movie 1 follows ahead of movie 2, which was queued all along, and it is resumed because
        // its transfer is still held.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("resume")), QStringList{first});
    }

    void playbackHold()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        m.enqueue(ManagerFixture::movie(kA, 1));
        m.enqueue(ManagerFixture::movie(kA, 2));
        openAccount(m, kA);
        const QString first = idOf(m, kA, 1);
        const QString second = idOf(m, kA, 2);
        QVERIFY(succeeds(m.pauseForPlayback()));
        f.downloader->report(first, TaskStatus::paused);
        // Unlike the whole-queue pause, the playback hold leaves the stopped item paused. It is
        // brought back by resumeAfterPlayback().
        QCOMPARE(stOf(m, first), OfflineStatus::paused);
        QCOMPARE(stOf(m, second), OfflineStatus::queued); // the hold pumps nothing
        QVERIFY(succeeds(m.resume(first)));               // held: only to the front
        QCOMPARE(stOf(m, first), OfflineStatus::queued);
        QVERIFY(succeeds(m.resumeAfterPlayback()));
        QVERIFY(!m.playbackHold());
        // The remembered transfer was re-queued: it is resumed by the pump.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("resume")), QStringList{first});
        QCOMPARE(stOf(m, first), OfflineStatus::running);

        // A hold that ends with nothing to resume lets the next item start.
        f.downloader->report(first, TaskStatus::complete);
        // Movie 2 started when movie 1 completed, so this second hold stops movie 2.
        QVERIFY(succeeds(m.pauseForPlayback()));
        f.downloader->report(second, TaskStatus::paused);
        // The refusal has to be set before the hold ends, since that is when the manager tries to
        // resume movie 2.
        f.downloader->acceptResume = false;
        m.enqueue(ManagerFixture::movie(kA, 3));
        QVERIFY(succeeds(m.resumeAfterPlayback()));
        // After a refused resume at the end of a hold the item stays paused. A refused resume()
        // starts the item afresh instead, as resumeAtOnceOrAtTheFront() checks.
        QCOMPARE(stOf(m, second), OfflineStatus::paused);
        // Movie 3 was added during the hold and waited; with movie 2 out of the way the slot is
        // free for it.
        QCOMPARE(stOf(m, idOf(m, kA, 3)), OfflineStatus::running);
    }

    void detachingAccounts()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        // Of the four, movie 1 will run, movie 2 is paused below, and movies 3 and 4 stay queued.
        for (int i = 1; i <= 4; ++i)
            m.enqueue(ManagerFixture::movie(kA, i));
        openAccount(m, kA);
        const QString running = idOf(m, kA, 1);
        const QString paused = idOf(m, kA, 2);
        QVERIFY(succeeds(m.pause(paused)));
        f.downloader->progress(running, 0.4, 10);
        const QString done = idOf(m, kA, 4);
        m.byId(done); // stays queued: detach leaves plain queued items alone

        // Both accounts are on the list to keep, so this detaches nothing: the open account stays
        // and no cancel is sent.
        QVERIFY(succeeds(m.detachProfilesExcept({kA, kB})));
        QCOMPARE(m.currentProfile(), std::optional<QString>(kA));
        QVERIFY(f.downloader->callsOf(QStringLiteral("cancel")).isEmpty());

        QVERIFY(succeeds(m.detachProfile(kA)));
        QCOMPARE(m.currentProfile(), std::nullopt);
        // Only the running transfer is cancelled. The paused movie 2 was never handed to the
        // downloader, so there is nothing of it to cancel.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("cancel")), QStringList{running});
        // The manager asked for this cancel, so the item goes back to the queue at 0 instead of
        // being removed. The 0.4 reported above makes the reset visible.
        f.downloader->report(running, TaskStatus::canceled);
        QCOMPARE(stOf(m, running), OfflineStatus::queued);
        QCOMPARE(m.byId(running)->p, 0.0);
        QCOMPARE(stOf(m, paused), OfflineStatus::paused);
        QCOMPARE(f.downloader->enqueued.size(), 1); // no account open: nothing starts
    }

    // One transfer for the whole program: B's queue waits for A's transfer.
    void oneTransferAcrossAccounts()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        m.enqueue(ManagerFixture::movie(kA, 1));
        m.enqueue(ManagerFixture::movie(kA, 2));
        m.enqueue(ManagerFixture::movie(kB, 3));
        openAccount(m, kA);
        // Opening B pumps the queue while A's movie 1 is still running, so nothing may be added:
        // the one enqueue is A's.
        openAccount(m, kB);
        QCOMPARE(f.downloader->enqueued.size(), 1);
        QVERIFY(m.hasActive());
        f.downloader->report(idOf(m, kA, 1), TaskStatus::complete);
        // The open account decides what comes next: B's movie 3 starts although A's movie 2 was
        // queued earlier.
        QCOMPARE(f.downloader->callsOf(QStringLiteral("enqueue")).last(), idOf(m, kB, 3));
        QCOMPARE(stOf(m, idOf(m, kA, 2)), OfflineStatus::queued);
        // The unfinished movie 2 is listed before movie 1, which is done.
        QCOMPARE(m.itemsFor(kA).first().id, idOf(m, kA, 2));
        QCOMPARE(m.itemsOutside({kA}).size(), 1);
    }

    void moveAndRemove()
    {
        ManagerFixture f;
        DownloadService &m = f.start();
        // No account is open, so all three stay queued and can be moved.
        for (int i = 1; i <= 3; ++i)
            m.enqueue(ManagerFixture::movie(kA, i));
        const QString one = idOf(m, kA, 1);
        const QString three = idOf(m, kA, 3);
        // Moves past either end do nothing: movie 1 is already first and movie 3 already last.
        m.move(one, -1);
        m.move(three, +1);
        QCOMPARE(m.queuePosition(*m.byId(one)), std::optional<int>(1));
        m.move(three, -1);
        // The order is now 1, 3, 2, which is why removing movie 1 below starts movie 3 and not
        // movie 2.
        QCOMPARE(m.queuePosition(*m.byId(three)), std::optional<int>(2));
        openAccount(m, kA);
        const QString local = f.downloadDir() + QLatin1Char('/') + one + QStringLiteral(".mp4");
        // The transfer is only scripted, so the file that remove() must delete is made by hand.
        touch(local);
        QVERIFY(succeeds(m.remove(one)));
        QCOMPARE(f.downloader->callsOf(QStringLiteral("cancel")), QStringList{one});
        f.downloader->report(one, TaskStatus::canceled); // for a removed item: ignored
        QVERIFY(!QFile::exists(local));
        QCOMPARE(stOf(m, three), OfflineStatus::running);
        QVERIFY(succeeds(m.removeAll()));
        QVERIFY(m.allItems().isEmpty());
    }

    // What the last run left: repaired before anything starts.
    void reconcileAtStart()
    {
        ManagerFixture f;
        // Builds an item as an earlier run could have stored it. The key and the file name follow
        // from the id, so the manager can find the file by name.
        auto item = [](const QString &id, const char *st, double p) {
            OfflineItem it;
            it.id = id;
            it.profile = kA;
            it.key = QStringLiteral("movie:") + id;
            it.item = it.key;
            it.title = id;
            it.file = id + QStringLiteral(".mp4");
            it.st = *offlineStatusFromName(QString::fromLatin1(st));
            it.p = p;
            return it;
        };
        OfflineItem queued = item(QStringLiteral("off%1").arg(kStartUs + 1), "queued", 0);
        queued.ord = 1;
        // Stored as running, but neither a finished file nor a task known to the downloader backs
        // it up, so it has to be downloaded again from 0.
        OfflineItem broken = item(QStringLiteral("off%1").arg(kStartUs + 2), "running", 0.6);
        broken.ord = 2;
        // Stored as running at 1.0, with its file made below: the end was reached but not
        // recorded.
        const OfflineItem finished = item(QStringLiteral("off%1").arg(kStartUs + 3), "running", 1.0);
        OfflineItem uploading = item(QStringLiteral("off%1").arg(kStartUs + 4), "uploading", 1.0);
        uploading.up = 0.3;
        uploading.dst = QStringLiteral("s1");
        const OfflineItem held = item(QStringLiteral("off%1").arg(kStartUs + 5), "running", 0.2);
        const OfflineItem pausedOne = item(QStringLiteral("off%1").arg(kStartUs + 6), "paused", 0.2);
        QCborMap items;
        for (const OfflineItem &it : {queued, broken, finished, uploading, held, pausedOne})
            items.insert(it.id, it.toJson());
        f.writeStore(R"({"paused":false,"items":)" + JsonFile::encode(items) + "}");
        const QString finishedFile = f.downloadDir() + QLatin1Char('/') + finished.file;
        touch(finishedFile);
        // One hour before the start of the clock, so the done time checked below can come only
        // from the file and not from the clock.
        const QDateTime mtime = QDateTime::fromMSecsSinceEpoch(kStartUs / 1000 - 3'600'000);
        {
            // The inner block closes the file before the manager starts, so the changed time is in
            // place when the repair reads it.
            QFile file(finishedFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(mtime, QFileDevice::FileModificationTime));
        }
        // The downloader still knows this one, which is the only difference in kind from the
        // broken item: it stays running and keeps its task.
        f.downloader->stored.insert(held.id, DownloadService::taskFor(held, QStringLiteral("http://h/")));

        // The repair has run when start() returns. No account is open yet, so nothing is enqueued.
        DownloadService &m = f.start();
        QVERIFY(f.downloader->enqueued.isEmpty());
        QCOMPARE(stOf(m, broken.id), OfflineStatus::queued);
        QCOMPARE(m.byId(broken.id)->p, 0.0);
        // The broken item had ord 2, behind the queued one with 1. A negative ord puts it in
        // front, so the interrupted download is the next to go.
        QVERIFY(m.byId(broken.id)->ord < 0);
        QCOMPARE(stOf(m, finished.id), OfflineStatus::done);
        QCOMPARE(m.byId(finished.id)->done, std::optional<qint64>(mtime.toMSecsSinceEpoch()));
        // An upload cut off by the end of the last run is not taken up again: it fails and its
        // progress goes back to 0.
        QCOMPARE(stOf(m, uploading.id), OfflineStatus::failed);
        QCOMPARE(m.byId(uploading.id)->up, 0.0);
        QCOMPARE(stOf(m, held.id), OfflineStatus::running);
        QVERIFY(m.hasTask(held.id));
        QCOMPARE(stOf(m, pausedOne.id), OfflineStatus::paused);
        QVERIFY(succeeds(m.flush()));
        // An upload progress of 0 is left out of the store, so the key must be gone altogether.
        QVERIFY(!f.readStore().contains(R"("up")"));
    }

    void initGoesOnWithoutADownloader()
    {
        ManagerFixture f;
        // Set before start(), since the manager starts the downloader while it is set up.
        f.downloader->failStart = true;
        // Must be announced before the message appears. It is also a check: QtTest fails the test
        // if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[ZELVO\\]\\[offline\\] init: no downloader here")));
        DownloadService &m = f.start();
        // Requests are still accepted, so the queue can be used even when the downloader could not
        // start.
        QVERIFY(m.enqueue(ManagerFixture::movie(kA, 1)));
    }

    // A store someone changed by hand: no address but the web's is
    // fetched, and no path outside the download folders is written or
    // deleted.
    void tamperedStoreResolvesToNoPath()
    {
        ManagerFixture f;
        SupportDir outside;
        // Lies in a folder of its own, which off2 names in "rt" together with this file name.
        const QString victim = outside.file(QStringLiteral("off1.mp4"));
        touch(victim);
        const QString escaped = f.dir.file(QStringLiteral("x"));
        touch(escaped);
        // Each entry tries one way out: off1 climbs up through "file" and "ext", off2 names
        // another folder in "rt", and off3 gives a file: address as its source.
        f.writeStore(QByteArray(R"({"items":{)")
                     + R"("off1":{"id":"off1","profile":"a","key":"movie:1","item":"movie:1","title":"t",)"
                       R"("file":"off1.mp4/../../../x","ext":"mp4/../../../x","st":"done","done":)"
                     + QByteArray::number(kStartUs / 1000) + "},"
                     + R"("off2":{"id":"off2","profile":"a","key":"movie:2","item":"movie:2","title":"t",)"
                       R"("file":"off1.mp4","ext":"mp4","st":"done","done":1,"rt":")"
                     + outside.path().toUtf8() + R"("},)"
                     + R"("off3":{"id":"off3","profile":"a","key":"movie:3","item":"movie:3","title":"t",)"
                       R"("file":"off3.mp4","ext":"mp4","st":"queued","src":")" + QByteArray("file:") + "///etc/passwd\"}}}");
        DownloadService &m = f.start();
        QStringList asked;
        // The hook notes who asked and gives no address, so the manager has nothing else to fetch
        // from than what the store says.
        m.streamUrlHook = [&asked](const OfflineItem &item) -> std::optional<QString> {
            asked.append(item.id);
            return std::nullopt;
        };
        m.setCurrentProfile(kA);
        m.pump();
        // off3 is the only queued item. Its file: source is not used: the hook is asked instead,
        // and without an answer nothing is enqueued.
        QCOMPARE(asked, QStringList{QStringLiteral("off3")});
        QVERIFY(f.downloader->enqueued.isEmpty());
        // The climbing name gives no path at all, so the remove() below has no file to delete and
        // still succeeds.
        QCOMPARE(m.pathOf(*m.byId(QStringLiteral("off1"))), std::nullopt);
        QVERIFY(!m.byId(QStringLiteral("off2"))); // expired: purged, its "file" left alone
        QVERIFY(succeeds(m.remove(QStringLiteral("off1"))));
        QVERIFY(QFile::exists(victim));
        QVERIFY(QFile::exists(escaped));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestDownloadManager)

#include "tst_downloadmanager.moc"
} // namespace tst_downloadmanager
