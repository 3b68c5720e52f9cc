#include "support/disks/testdisks.h"
#include "support/testmain.h"
#include "tv/storage/scriptedstorage.h"
#include "tv/storage/udisksstoragechannel.h"
#include "tvdownloadslab.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDir>
#include <QScopeGuard>
#include <QtTest>

namespace tst_tvdownloads {

using namespace zelvo;
using namespace zelvo::test;

constexpr qint64 kNow = 1'767'225'600'000; // 2026-01-01

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

class TvDownloadsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("progress");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("minutesLeft"); // -1: no expiry
        QTest::addColumn<int>("position");       // 0: unknown
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        const int queued = int(TvDownloadState::queued), running = int(TvDownloadState::running),
                  paused = int(TvDownloadState::paused), done = int(TvDownloadState::done),
                  failed = int(TvDownloadState::failed);
        QTest::newRow("finished with a size") << done << 1.0 << qint64(1'000'000) << qint64(10'079) << 0 << QString()
                                              << false << "977 KB · Deleted in 6 d 23 h"
                                              << "977 KB · 6 gün 23 sa sonra silinecek";
        QTest::newRow("59 minutes") << done << 1.0 << qint64(0) << qint64(59) << 0 << QString() << false
                                    << "Deleted in 0 h 59 min" << "0 sa 59 dk sonra silinecek";
        QTest::newRow("one day") << done << 1.0 << qint64(0) << qint64(1440) << 0 << QString() << false
                                 << "Deleted in 1 d 0 h" << "1 gün 0 sa sonra silinecek";
        QTest::newRow("expired") << done << 1.0 << qint64(0) << qint64(-30) << 0 << QString() << false
                                 << "Deleted in 0 h 0 min" << "0 sa 0 dk sonra silinecek";
        QTest::newRow("no expiry") << done << 1.0 << qint64(0) << qint64(-1) << 0 << QString() << false
                                   << "Deleted in 0 h 0 min" << "0 sa 0 dk sonra silinecek";
        QTest::newRow("beyond ten years") << done << 1.0 << qint64(0) << qint64(6'000'000) << 0 << QString() << false
                                          << "Deleted in 3650 d 0 h" << "3650 gün 0 sa sonra silinecek";
        QTest::newRow("running") << running << 0.426 << qint64(0) << qint64(-1) << 0 << QString() << false
                                 << "Downloading 43%" << "İndiriliyor %43";
        QTest::newRow("queued, position unknown") << queued << 0.0 << qint64(0) << qint64(-1) << 0 << QString()
                                                  << false << "In queue · #1" << "Sırada · 1.";
        QTest::newRow("queued third") << queued << 0.0 << qint64(0) << qint64(-1) << 3 << QString() << false
                                      << "In queue · #3" << "Sırada · 3.";
        QTest::newRow("paused on a disk") << paused << 0.2 << qint64(0) << qint64(-1) << 0 << "STICK" << false
                                          << "Paused · STICK" << "Duraklatıldı · STICK";
        QTest::newRow("disk not plugged in") << paused << 0.2 << qint64(0) << qint64(-1) << 0 << "STICK" << true
                                             << "This download is on STICK; the disk isn't plugged in."
                                             << "Bu indirme STICK diskinde; disk takılı değil.";
        QTest::newRow("failed") << failed << 0.0 << qint64(0) << qint64(-1) << 0 << QString() << false
                                << "Download failed." << "İndirme başarısız.";
    }
    void statusTexts()
    {
        QFETCH(int, state);
        QFETCH(double, progress);
        QFETCH(qint64, bytes);
        QFETCH(qint64, minutesLeft);
        QFETCH(int, position);
        QFETCH(QString, disk);
        QFETCH(bool, missing);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        TvDownload row;
        row.state = TvDownloadState(state);
        row.progress = progress;
        row.bytes = bytes;
        if (minutesLeft != -1)
            row.expiresAt = kNow + minutesLeft * 60'000 + 30'000; // half a minute over
        if (position > 0)
            row.queuePosition = position;
        if (!disk.isEmpty()) {
            row.diskName = disk;
            row.diskId = QStringLiteral("usb:1");
        }
        row.diskMissing = missing;
        QCOMPARE(tvDownloadStatus(*lookupAppLocalizations(QLocale(QStringLiteral("en"))), row, kNow), english);
        QCOMPARE(tvDownloadStatus(*lookupAppLocalizations(QLocale(QStringLiteral("tr"))), row, kNow), turkish);
    }

    // Rows from the manager's items: the upload-bound one is never listed,
    // a finished one without a stored size reads its file, the episode is
    // rebuilt from its map, queue positions and disks come along.
    void rowsFromTheManager()
    {
        TvDownloadsLab lab;
        QHash<QString, QString> ids; // short name → stored id
        const auto item = [&ids](const QString &name, const QString &key, OfflineStatus st) {
            const QString id = freshId(int(ids.size()));
            ids.insert(name, id);
            OfflineItem i;
            i.id = id;
            i.profile = QStringLiteral("a");
            i.key = key;
            i.item = key;
            i.title = name;
            i.file = id + QStringLiteral(".mp4");
            i.st = st;
            return i;
        };
        OfflineItem done = item(QStringLiteral("off1"), QStringLiteral("movie:1"), OfflineStatus::done);
        done.done = QDateTime::currentMSecsSinceEpoch();
        done.p = 1;
        OfflineItem episode = item(QStringLiteral("off2"), QStringLiteral("ep:77"), OfflineStatus::queued);
        episode.item = QStringLiteral("series:9");
        episode.ord = 2;
        episode.img = QStringLiteral("http://img/9.jpg");
        QCborMap ep;
        ep.insert(QStringLiteral("id"), 77);
        ep.insert(QStringLiteral("title"), QStringLiteral("Pilot"));
        episode.ep = ep;
        OfflineItem first = item(QStringLiteral("off3"), QStringLiteral("movie:3"), OfflineStatus::queued);
        first.ord = 1;
        OfflineItem toServer = item(QStringLiteral("off5"), QStringLiteral("movie:5"), OfflineStatus::queued);
        toServer.dst = QStringLiteral("nas");
        OfflineItem onDisk = item(QStringLiteral("off6"), QStringLiteral("movie:6"), OfflineStatus::paused);
        onDisk.rt = QStringLiteral("/media/x/Zelvo Player İndirilenler");
        onDisk.rtD = QStringLiteral("usb:GONE");
        onDisk.rtN = QStringLiteral("STICK");
        onDisk.ad = true;
        QVERIFY(writeStore(lab.dir.file(QStringLiteral("offline.json")),
                           {done, episode, first, toServer, onDisk}));
        const QString file = DownloadService::dir(lab.dir.path()) + QLatin1Char('/') + done.file;
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(writeRandomFile(file, 1'000'000));
        QVERIFY(lab.start(false));

        QHash<QString, TvDownload> rows;
        for (const TvDownload &row : lab.adapter->items())
            rows.insert(row.title, row);
        QCOMPARE(rows.size(), 4);
        QVERIFY(!rows.contains(QStringLiteral("off5")));
        QVERIFY(!lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:5")));
        QCOMPARE(rows[QStringLiteral("off1")].bytes, 1'000'000);
        QCOMPARE(rows[QStringLiteral("off1")].state, TvDownloadState::done);
        QVERIFY(rows[QStringLiteral("off1")].expiresAt);
        QCOMPARE(lab.adapter->fileOf(rows[QStringLiteral("off1")]), file);
        QCOMPARE(lab.adapter->localPath(QStringLiteral("a"), QStringLiteral("movie:1")), file);

        const TvDownload e = rows[QStringLiteral("off2")];
        QVERIFY(e.episode);
        QCOMPARE(e.episode->id, QStringLiteral("77"));
        QCOMPARE(e.episode->season, 1);
        QCOMPARE(e.episode->number, 1);
        QCOMPARE(e.episode->title, QStringLiteral("Pilot"));
        QCOMPARE(e.episode->extension, QStringLiteral("mp4"));
        QCOMPARE(e.episode->image, QStringLiteral("http://img/9.jpg"));
        QCOMPARE(e.itemKey, QStringLiteral("series:9"));
        // The upload-bound item is first in the account's queue.
        QCOMPARE(e.queuePosition.value_or(0), 3);
        QCOMPARE(rows[QStringLiteral("off3")].queuePosition.value_or(0), 2);
        QVERIFY(!rows[QStringLiteral("off1")].queuePosition);
        QCOMPARE(tvDownloadStateOf(OfflineStatus::uploading), TvDownloadState::running);
        QCOMPARE(tvDownloadStateOf(OfflineStatus::failed), TvDownloadState::failed);

        const TvDownload d = rows[QStringLiteral("off6")];
        QCOMPARE(d.diskName, QStringLiteral("STICK"));
        QVERIFY(d.diskMissing);
        QCOMPARE(d.adult, true);
        QCOMPARE(d.state, TvDownloadState::paused);
        QCOMPARE(rows[QStringLiteral("off1")].diskMissing, false);
    }

    // The start-up wiring: hooks on the application state and the manager,
    // accounts no longer saved detached, the check-in's keep days.
    void initWiresTheManager()
    {
        TvDownloadsLab lab;
        QVERIFY(lab.start(true));
        QCOMPARE(lab.manager->currentProfile(), QStringLiteral("a"));
        QVERIFY(lab.manager->streamUrlHook);
        QVERIFY(lab.manager->beforeStartHook);
        OfflineItem movie;
        movie.profile = QStringLiteral("a");
        movie.item = QStringLiteral("movie:1001");
        movie.ext = QStringLiteral("mkv");
        QCOMPARE(lab.manager->streamUrlHook(movie), lab.provider.movieUrl(1001, QStringLiteral("mkv")));
        movie.profile = QStringLiteral("b");
        QCOMPARE(lab.manager->streamUrlHook(movie), std::nullopt);
        QVERIFY(DeviceIdentity::retentionDaysHook);
        DeviceIdentity::retentionDaysHook(12);
        QCOMPARE(lab.adapter->retentionDays(), 12);
    }

    // A movie to a writable loop disk (reported FAT32): partial bytes under
    // the disk's ".part" while it runs; paused, unplugged and plugged in
    // again the row follows the disk, and resumed it lands byte for byte.
    // A read-only target sends new downloads to the television's storage.
    void downloadsToAUsbDisk()
    {
        QTemporaryDir folder;
        TestDisks disks;
        QString failure = disks.start(folder.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString device = disks.makeDisk(QStringLiteral("stick"), 64, false, &failure);
        QVERIFY2(!device.isEmpty(), qPrintable(failure));
        const QString roDevice = disks.makeDisk(QStringLiteral("ro"), 64, false, &failure);
        QVERIFY2(!roDevice.isEmpty(), qPrintable(failure));
        QDBusConnection bus = QDBusConnection::connectToBus(disks.address(), QStringLiteral("tvdownloads-disks"));
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<UDisksStorageChannel>(bus));
        const auto undo = qScopeGuard([&] {
            TvStorage::resetInstanceForTest();
            NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
            QDBusConnection::disconnectFromBus(bus.name());
        });
        const QJsonObject stick{{"name", "stick"}, {"device", device}, {"uuid", "77-AA"}, {"label", "STICK"},
                                {"fs", "vfat"}, {"size", 64 << 20}};
        QVERIFY(disks.plug(stick).isEmpty());
        QCoro::waitFor(TvStorage::instance().init());
        QCOMPARE(TvStorage::instance().volumes().size(), 1);

        TvDownloadsLab lab;
        QVERIFY(lab.start(true));
        lab.adapter->freeBytesOf = [](const QString &) { return std::optional<qint64>(); };
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:77-AA"));
        QCOMPARE(lab.adapter->targetDisk(), QStringLiteral("STICK"));
        const QString source = lab.media.filePath(QStringLiteral("1001.mp4"));
        QVERIFY(writeRandomFile(source, 3 << 20, 11));
        lab.provider.setVodFile(1001, source);
        lab.provider.setRateLimit(QStringLiteral("*/1001.mp4"), 256 * 1024);

        const TvDownloadResult result = lab.enqueue({movieRequest(1001)});
        QCOMPARE(result.queued, 1);
        QCOMPARE(result.diskLabel, QStringLiteral("STICK"));
        const QString id = lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:1001"))->id;
        const QString dir = TvStorage::instance().volumes().first().dir;
        const QString target = dir + QStringLiteral("/Zelvo Player İndirilenler/") + id + QStringLiteral(".mp4");
        const QString part = dir + QStringLiteral("/Zelvo Player İndirilenler/.part/") + id + QStringLiteral(".mp4.part");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > 0, 10000);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:1001"))->bytes, 3 << 20);

        const auto row = [&] { return *lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:1001")); };
        const auto status = [&] {
            return tvDownloadStatus(*lookupAppLocalizations(QLocale(QStringLiteral("en"))), row());
        };
        QCoro::waitFor(lab.adapter->pause(id));
        QTRY_COMPARE(row().state, TvDownloadState::paused);
        QCOMPARE(status(), QStringLiteral("Paused · STICK"));

        QVERIFY(disks.unplug(QStringLiteral("stick")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(TvStorage::instance().volumes().isEmpty(), 10000);
        QCOMPARE(status(), QStringLiteral("This download is on STICK; the disk isn't plugged in."));
        QCOMPARE(lab.adapter->targetDisk(), std::nullopt);

        QVERIFY(disks.plug(stick).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(TvStorage::instance().volumes().size(), 1, 10000);
        QCOMPARE(status(), QStringLiteral("Paused · STICK"));

        lab.provider.clearFaults();
        QCoro::waitFor(lab.adapter->resume(id));
        QTRY_COMPARE_WITH_TIMEOUT(row().state, TvDownloadState::done, 20000);
        QCOMPARE(sha256Of(target), sha256Of(source));
        QVERIFY(!QFileInfo::exists(part));
        QCOMPARE(lab.adapter->fileOf(row()), target);

        // A download removed while paused takes its partial file along.
        lab.provider.setVodFile(1002, source);
        lab.provider.setRateLimit(QStringLiteral("*/1002.mkv"), 128 * 1024);
        QCOMPARE(lab.enqueue({{movieItem(1002, QStringLiteral("mkv")), std::nullopt, std::nullopt}}).queued, 1);
        const QString second = lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:1002"))->id;
        const QString secondPart =
            dir + QStringLiteral("/Zelvo Player İndirilenler/.part/") + second + QStringLiteral(".mkv.part");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(secondPart).size() > 0, 10000);
        QCoro::waitFor(lab.adapter->pause(second));
        QCoro::waitFor(lab.adapter->remove(second));
        QVERIFY(!QFileInfo::exists(secondPart));
        QVERIFY(!lab.manager->byId(second));

        // A read-only target disk is no target.
        QVERIFY(disks.plug({{"name", "ro"}, {"device", roDevice}, {"uuid", "88-BB"}, {"label", "LOCKED"},
                            {"fs", "vfat"}, {"size", 64 << 20}, {"mountRo", true}})
                    .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(TvStorage::instance().volumes().size(), 2, 10000);
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:88-BB"));
        QVERIFY(TvStorage::instance().byId(QStringLiteral("usb:88-BB"))->readOnly);
        QCOMPARE(lab.adapter->targetDisk(), std::nullopt);
        const QString other = lab.media.filePath(QStringLiteral("1003.mp4"));
        QVERIFY(writeRandomFile(other, 1000, 12));
        lab.provider.setVodFile(1003, other);
        const TvDownloadResult mine = lab.enqueue({movieRequest(1003)});
        QCOMPARE(mine.queued, 1);
        QCOMPARE(mine.diskLabel, std::nullopt);
        const std::optional<OfflineItem> own = lab.manager->itemFor(QStringLiteral("a"), QStringLiteral("movie:1003"));
        QCOMPARE(own->rt, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(lab.adapter->itemFor(QStringLiteral("a"), QStringLiteral("movie:1003"))->state,
                                  TvDownloadState::done, 10000);
        QCOMPARE(sha256Of(*lab.adapter->localPath(QStringLiteral("a"), QStringLiteral("movie:1003"))), sha256Of(other));
    }
};

ZELVO_TEST_GUILESS_MAIN(TvDownloadsTest)

#include "tst_tvdownloads.moc"
} // namespace tst_tvdownloads
