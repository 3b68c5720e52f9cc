#include "core/freespace.h"
#include "support/testmain.h"
#include "tv/downloads/downloadsizeprobe.h"
#include "tv/storage/scriptedstorage.h"
#include "tvdownloadslab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <unistd.h>

namespace tst_tvadmission {

using namespace zelvo;
using namespace zelvo::test;

constexpr qint64 kReserve = 104'857'600;

std::optional<qint64> probe(const QString &url, int timeoutMs = 6000)
{
    return QCoro::waitFor(probeDownloadSize(url, timeoutMs));
}

QStringList methodsOf(const QList<HttpRequest> &requests)
{
    QStringList methods;
    for (const HttpRequest &request : requests)
        methods.append(QString::fromLatin1(request.method));
    return methods;
}

class TvAdmissionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void probeAnswers_data()
    {
        QTest::addColumn<int>("head");   // HEAD status; 0: the provider's own movie route
        QTest::addColumn<qint64>("headLength");
        QTest::addColumn<int>("get");    // ranged GET status
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<qint64>("expected"); // -1: none
        QTest::addColumn<QStringList>("methods");
        const QStringList both = {QStringLiteral("HEAD"), QStringLiteral("GET")};
        QTest::newRow("HEAD refused, ranged total") << 405 << qint64(-1) << 206 << QByteArray("bytes 0-0/734003200")
                                                   << false << qint64(734'003'200) << both;
        QTest::newRow("total not known") << 405 << qint64(-1) << 206 << QByteArray("bytes 0-0/*") << false
                                         << qint64(-1) << both;
        QTest::newRow("HEAD without a length") << 200 << qint64(-1) << 206 << QByteArray("bytes 0-0/5000") << false
                                               << qint64(5000) << both;
        QTest::newRow("HEAD of an empty file") << 200 << qint64(0) << 206 << QByteArray("bytes 0-0/ 77 ") << false
                                               << qint64(77) << both;
        QTest::newRow("ranged GET refused too") << 405 << qint64(-1) << 404 << QByteArray() << false << qint64(-1)
                                                << both;
        QTest::newRow("HEAD with a length") << 0 << qint64(-1) << 0 << QByteArray() << false << qint64(3000)
                                            << QStringList{QStringLiteral("HEAD")};
        QTest::newRow("silence") << 0 << qint64(-1) << 0 << QByteArray() << true << qint64(-1) << both;
    }
    // What the probe reads from each kind of answer; the ranged GET asks
    // for the first byte only and comes only after HEAD told nothing.
    void probeAnswers()
    {
        QFETCH(int, head);
        QFETCH(qint64, headLength);
        QFETCH(int, get);
        QFETCH(QByteArray, range);
        QFETCH(bool, silent);
        QFETCH(qint64, expected);
        QFETCH(QStringList, methods);
        QTemporaryDir media;
        FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(provider.listen(0));
        const QString file = media.filePath(QStringLiteral("1001.mp4"));
        QVERIFY(writeRandomFile(file, 3000));
        provider.setVodFile(1001, file);
        const QString pattern = QStringLiteral("*/1001.mp4");
        if (head)
            provider.setHeadAnswer(pattern, "HEAD", head, {}, headLength);
        if (get) {
            HttpHeaders headers;
            if (!range.isEmpty())
                headers.append({"Content-Range", range});
            provider.setHeadAnswer(pattern, "GET", get, headers, 1);
        }
        if (silent)
            provider.setDelay(pattern, 5000);
        QElapsedTimer clock;
        clock.start();
        const std::optional<qint64> size = probe(provider.movieUrl(1001, QStringLiteral("mp4")), silent ? 300 : 6000);
        QCOMPARE(size.value_or(-1), expected);
        if (silent)
            QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(methodsOf(provider.requests()), methods);
        if (methods.size() > 1)
            QCOMPARE(provider.requests().at(1).header("range"), QByteArray("bytes=0-0"));
    }

    // Only web addresses are asked, and a malformed one is not.
    void probeAsksOnlyTheWeb()
    {
        FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(provider.listen(0));
        const QString port = QString::number(provider.port());
        for (const QString &url : {QStringLiteral("ftp://127.0.0.1:%1/movie/demo/demo-pass/1001.mp4").arg(port),
                                   QStringLiteral("file:///etc/hostname"), QStringLiteral("http://"),
                                   QStringLiteral("not a url")})
            QCOMPARE(probe(url), std::nullopt);
        QTest::qWait(50);
        QVERIFY(provider.requests().isEmpty());
    }

    // 1,000,000,000 free and nothing pending: a budget of 895,142,400. The
    // first file fits, the second does not, and what follows counts as
    // refused without being asked about. The queued size then counts as
    // pending in the next call.
    void budgetStopsAtTheFirstFileThatDoesNotFit()
    {
        TvDownloadsLab lab;
        QVERIFY(lab.start(false));
        lab.adapter->freeBytesOf = [](const QString &) { return std::optional<qint64>(1'000'000'000); };
        lab.announce(2001, 500'000'000);
        lab.announce(2002, 400'000'000);
        lab.announce(2003, 100);
        QCOMPARE(*lab.adapter->freeBytes() - lab.adapter->_pendingBytes(std::nullopt) - kReserve, 895'142'400);

        const TvDownloadResult result = lab.enqueue({movieRequest(2001), movieRequest(2002), movieRequest(2003)});
        QCOMPARE(result.queued, 1);
        QCOMPARE(result.noRoom, 2);
        QCOMPARE(result.needBytes, 400'000'000);
        QCOMPARE(result.roomBytes, 395'142'400);
        QCOMPARE(result.failed, 0);
        QCOMPARE(result.tooBig, 0);
        QCOMPARE(result.diskLabel, std::nullopt);
        QCOMPARE(lab.streamRequests().size(), 2); // no probe of 2003
        const std::optional<TvDownload> row = lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:2001"));
        QVERIFY(row);
        QCOMPARE(row->bytes, 500'000'000);
        QVERIFY(!lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:2002")));
        QCOMPARE(lab.adapter->_pendingBytes(std::nullopt), 500'000'000);
        QCOMPARE(lab.adapter->_pendingBytes(QStringLiteral("usb:X")), 0);

        // 1e9 − 500,000,000 pending − the reserve leaves 395,142,400.
        lab.announce(2004, 395'142'401);
        const TvDownloadResult next = lab.enqueue({movieRequest(2004)});
        QCOMPARE(next.queued, 0);
        QCOMPARE(next.roomBytes, 395'142'400);
        QCOMPARE(next.needBytes, 395'142'401);

        // No room at all: refused before anything is asked.
        lab.provider.clearRequests();
        lab.adapter->freeBytesOf = [](const QString &) { return std::optional<qint64>(kReserve + 500'000'000); };
        const TvDownloadResult none = lab.enqueue({movieRequest(2005), movieRequest(2006)});
        QCOMPARE(none.queued, 0);
        QCOMPARE(none.noRoom, 2);
        QCOMPARE(none.needBytes, std::nullopt);
        QCOMPARE(none.roomBytes, 0);
        QVERIFY(lab.streamRequests().isEmpty());
    }

    // The first probe that tells nothing switches probing off: later
    // titles are queued on an unknown size without a request.
    void firstFailedProbeStopsProbing()
    {
        TvDownloadsLab lab;
        QVERIFY(lab.start(false));
        lab.adapter->freeBytesOf = [](const QString &) { return std::optional<qint64>(900'000'000'000); };
        lab.provider.setHeadAnswer(QStringLiteral("*/2001.mp4"), "HEAD", 404);
        lab.provider.setHeadAnswer(QStringLiteral("*/2001.mp4"), "GET", 404);
        lab.announce(2002, 10);
        const TvDownloadResult result = lab.enqueue({movieRequest(2001), movieRequest(2002), movieRequest(2003)});
        QCOMPARE(result.queued, 3);
        QCOMPARE(methodsOf(lab.streamRequests()), (QStringList{QStringLiteral("HEAD"), QStringLiteral("GET")}));
        QCOMPARE(lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:2002"))->bytes, 0);
    }

    // Free space unknown on the television's own storage: nothing is asked
    // and every new title is queued. Titles already queued are skipped
    // without a count; a failed earlier download gives way to a new one.
    void unknownSpaceQueuesAllButWhatIsThere()
    {
        TvDownloadsLab lab;
        OfflineItem failed;
        failed.id = freshId(5);
        failed.profile = QStringLiteral("a");
        failed.key = QStringLiteral("ep:e5");
        failed.item = QStringLiteral("series:501");
        failed.title = QStringLiteral("Show");
        failed.file = failed.id + QStringLiteral(".mp4");
        failed.st = OfflineStatus::failed;
        QVERIFY(writeStore(lab.dir.file(QStringLiteral("offline.json")), {failed}));
        QVERIFY(lab.start(false));
        QVERIFY(lab.manager->byId(failed.id));
        lab.adapter->freeBytesOf = [](const QString &) { return std::optional<qint64>(); };
        const QList<TvDownloadRequest> season = seasonRequests(10);
        QCOMPARE(lab.enqueue(season.mid(0, 4)).queued, 4);

        const TvDownloadResult result = lab.enqueue(season);
        QCOMPARE(result.queued, 6);
        QCOMPARE(result.noRoom + result.failed + result.tooBig, 0);
        QVERIFY(lab.streamRequests().isEmpty());
        QVERIFY(!lab.manager->byId(failed.id));
        const QList<TvDownload> rows = lab.adapter->items();
        QCOMPARE(rows.size(), 10);
        for (const TvDownload &row : rows)
            QCOMPARE(row.state, TvDownloadState::queued);
        const std::optional<TvDownload> fifth = lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("ep:e5"));
        QVERIFY(fifth);
        QCOMPARE(fifth->sub, QStringLiteral("S1 E5"));
        QCOMPARE(fifth->itemKey, QStringLiteral("series:501"));
        QCOMPARE(fifth->queuePosition, 5);
    }

    // A FAT32 target with its free space unknown: every new episode is
    // asked about, and one byte over the file limit is left out.
    void fat32DiskLeavesOutWhatItCannotHold()
    {
        TvDownloadsLab lab;
        ScriptedStorage disks;
        QTemporaryDir stick;
        disks.script->volumes = {volumeEntry(QStringLiteral("AB-12"), stick.path())};
        QCoro::waitFor(disks.storage().init());
        QVERIFY(lab.start(false));
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:AB-12"));
        QCOMPARE(lab.adapter->targetDisk(), QStringLiteral("STICK"));
        lab.adapter->freeBytesOf = [](const QString &) { return std::optional<qint64>(); };
        lab.announceEpisode(QStringLiteral("e1"), 4'294'967'296);
        lab.announceEpisode(QStringLiteral("e2"), 4'294'967'295);
        lab.announceEpisode(QStringLiteral("e3"), 4'294'967'297);
        const TvDownloadResult result = lab.enqueue(seasonRequests(3));
        QCOMPARE(result.tooBig, 2);
        QCOMPARE(result.tooBigBytes, 4'294'967'296);
        QCOMPARE(result.queued, 1);
        QCOMPARE(result.noRoom, 0);
        QCOMPARE(result.diskLabel, QStringLiteral("STICK"));
        QCOMPARE(lab.streamRequests().size(), 3);
        const QString folder = stick.path() + QStringLiteral("/Zelvo Player İndirilenler");
        QVERIFY(QFileInfo(folder).isDir());
        const std::optional<OfflineItem> item = lab.manager->itemFor(QStringLiteral("a"), QStringLiteral("ep:e2"));
        QVERIFY(item);
        QCOMPARE(item->rt, folder);
        QCOMPARE(item->rtD, QStringLiteral("usb:AB-12"));
        QCOMPARE(item->rtN, QStringLiteral("STICK"));
        QCOMPARE(item->b, 4'294'967'295);
        QCOMPARE(lab.adapter->_pendingBytes(QStringLiteral("usb:AB-12")), 4'294'967'295);
        QCOMPARE(lab.adapter->_pendingBytes(std::nullopt), 0);
    }

    // The real free space of a 200 MiB tmpfs under a disk's folder: after
    // the reserve one 60 MB file fits, the next does not.
    void realFreeSpaceOfASmallDisk()
    {
        if (::geteuid() != 0)
            QFAIL("needs root to mount a tmpfs");
        TvDownloadsLab lab;
        QTemporaryDir mount;
        QProcess tmpfs;
        tmpfs.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=200m"), QStringLiteral("tmpfs"), mount.path()});
        QVERIFY(tmpfs.waitForFinished(20000) && tmpfs.exitCode() == 0);
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mount.path()}); });
        const QString dir = mount.path() + QStringLiteral("/ZelvoIPTV");
        QVERIFY(QDir().mkpath(dir));
        ScriptedStorage disks;
        disks.script->volumes = {volumeEntry(QStringLiteral("TM-01"), dir, QStringLiteral("mounted"),
                                             QStringLiteral("SMALL"), QStringLiteral("exfat"))};
        QCoro::waitFor(disks.storage().init());
        QVERIFY(lab.start(false));
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:TM-01"));
        lab.announce(2001, 60'000'000);
        lab.announce(2002, 60'000'000);
        const TvDownloadResult result = lab.enqueue({movieRequest(2001), movieRequest(2002)});
        const qint64 free = freeBytesOf(dir).value_or(-1);
        QVERIFY(free > kReserve + 60'000'000 && free <= 200 * 1024 * 1024);
        QCOMPARE(result.queued, 1);
        QCOMPARE(result.noRoom, 1);
        QCOMPARE(result.needBytes, 60'000'000);
        QCOMPARE(result.roomBytes, free - kReserve - 60'000'000);
        QCOMPARE(result.diskLabel, QStringLiteral("SMALL"));
    }
};

ZELVO_TEST_GUILESS_MAIN(TvAdmissionTest)

#include "tst_tvadmission.moc"
} // namespace tst_tvadmission
