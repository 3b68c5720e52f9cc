/*
 * Checks how the app recognises a disk that was reformatted in the system's storage settings and
 * moves its own data over to it. Starting a flow writes a record of the old disk and of all disks
 * plugged in to the settings; a later check compares that record with the disks present then and
 * reports a new one. FormatLab supplies a scripted storage channel, a clock that can be moved, and
 * the real settings, recorder and downloads. The app's services are shared single instances, so
 * they are reset before and after each lab. A change to the scripted disks takes effect through a
 * refresh, which has to come before the check.
 */
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/downloads/downloadservice.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "tv/diskformat/tvdiskformatter.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/recorder/tvrecorder.h"
#include "tv/storage/scriptedstorage.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_tvdiskformat {

using namespace zelvo;
using namespace zelvo::test;

// Milliseconds since the Unix epoch, midnight UTC. The formatter's clock stands here until a test
// moves it, so the time limit can be tried without waiting.
constexpr qint64 kStart = 1'767'225'600'000; // 2026-01-01

// The formatter over a scripted storage channel, the real settings store,
// recorder and download manager on a private support folder.
class FormatLab {
public:
    // The folders are declared first and so destroyed last, after the objects that keep files in
    // them.
    SupportDir dir;
    QTemporaryDir disks;
    ScriptedStorage storage;
    std::unique_ptr<DownloadService> manager;
    std::shared_ptr<TvDownloadsAdapter> adapter;
    qint64 now = kStart;

    // Replaces the secure storage with one in memory and resets the shared instances, so that no
    // state of an earlier test is carried into this one.
    FormatLab()
    {
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        AppState::setInstanceForTest(nullptr);
        TvRecorder::resetInstanceForTest();
        TvDiskFormatter::resetInstanceForTest();
    }
    // Takes things down in the reverse order of their use. The adapter was built on *manager, so
    // it is deactivated and released before the manager goes. The formatter's clock captures this
    // lab, so the formatter must not outlive it.
    ~FormatLab()
    {
        TvDownloadsAdapter::setActive(nullptr);
        adapter.reset();
        manager.reset();
        TvDiskFormatter::resetInstanceForTest();
        TvRecorder::resetInstanceForTest();
        AppState::setInstanceForTest(nullptr);
        // Runs the event loop briefly, so that work still queued can finish while the secure
        // storage is in place.
        QTest::qWait(20);
        SecureStorage::setInstanceForTest(nullptr);
    }

    // Must succeed before a test uses settings(), the manager or the formatter's clock. The
    // settings are loaded first, and without them it returns false and creates nothing else.
    // QCoro::waitFor runs the event loop until the coroutine has finished.
    bool start()
    {
        QCoro::waitFor(AppState::instance().init());
        if (!AppState::instance().hasSettings())
            return false;
        manager = std::make_unique<DownloadService>();
        QCoro::waitFor(manager->init(dir.path()));
        adapter = std::make_shared<TvDownloadsAdapter>(*manager);
        TvDownloadsAdapter::setActive(adapter);
        // Captures the lab and not the value, so a test that changes now moves the formatter's
        // clock at once.
        formatter().nowMs = [this] { return now; };
        return true;
    }

    // Asks for the instance on each call, so after a reset a test gets the new formatter and not a
    // dangling reference.
    TvDiskFormatter &formatter() { return TvDiskFormatter::instance(); }
    SettingsStore &settings() { return AppState::instance().settings(); }

    // A mounted disk whose folder is made here; total -1: unknown.
    QVariantMap disk(const QString &uuid, qint64 total, const QString &fs = QStringLiteral("exfat"),
                     const QString &label = QStringLiteral("NEW"))
    {
        const QString path = disks.filePath(uuid);
        QDir().mkpath(path);
        QVariantMap entry = volumeEntry(uuid, path, QStringLiteral("mounted"), label, fs);
        // An unknown size is a missing entry, not a negative number; -1 is used in these tests
        // alone.
        if (total < 0)
            entry.remove(QStringLiteral("total"));
        else
            entry.insert(QStringLiteral("total"), total);
        return entry;
    }
    // The disks now plugged in, mounted ones and ones that cannot be read.
    void plugged(QVariantList volumes, const QStringList &unreadable = {})
    {
        // These disks get no folder. They are listed as unmountable and show up in unreadable()
        // after the refresh.
        for (const QString &uuid : unreadable)
            volumes.append(volumeEntry(uuid, disks.filePath(uuid), QStringLiteral("unmountable")));
        // The script is what the channel reports; the storage takes it over in refresh(). Each
        // call replaces the whole set, so a disk that is not passed again counts as unplugged.
        storage.script->volumes = std::move(volumes);
        QCoro::waitFor(storage.storage().refresh());
    }
    // Waits for one check. No value means that there is nothing to report, either because the flow
    // still waits or because the record was dropped; pending() tells the two apart.
    std::optional<TvFormatResult> check() { return QCoro::waitFor(formatter().check()); }
};

class TvDiskFormatTest : public QObject {
    Q_OBJECT

    // A flow started on disk OLD of 64,000,000,000 bytes with OLD and KEPT
    // plugged in.
    static void startOnOld(FormatLab &lab, std::optional<qint64> total = 64'000'000'000)
    {
        // Without this answer start() returns false and leaves no record.
        lab.storage.script->answers.insert(QStringLiteral("openStorageSettings"), true);
        // With no recorded size the disk itself is listed without one too, through the -1 that
        // disk() understands.
        lab.plugged({lab.disk(QStringLiteral("OLD"), total.value_or(-1), QStringLiteral("vfat"), QStringLiteral("STICK")),
                     lab.disk(QStringLiteral("KEPT"), 64'000'000'000)});
        QVERIFY(QCoro::waitFor(lab.formatter().start(QStringLiteral("usb:OLD"), QStringLiteral("STICK"), total)));
    }

private Q_SLOTS:
    // The record holds the disk and everything plugged in; it survives a
    // new formatter. With no storage settings to open, none is left.
    void startRecordsTheFlow()
    {
        FormatLab lab;
        QVERIFY(lab.start());
        QVERIFY(!lab.formatter().pending());
        lab.storage.script->answers.insert(QStringLiteral("openStorageSettings"), true);
        // One mounted disk and one unreadable disk, so that the record can be seen to take in both
        // kinds.
        lab.plugged({lab.disk(QStringLiteral("OLD"), 64'000'000'000)}, {QStringLiteral("BAD")});
        QCOMPARE(lab.storage.storage().unreadable().size(), 1);
        QVERIFY(QCoro::waitFor(lab.formatter().start(QStringLiteral("usb:OLD"), QStringLiteral("STICK"), 64'000'000'000)));
        // Drops the formatter, so a flow that is still pending must have come from the settings
        // and not from memory.
        TvDiskFormatter::resetInstanceForTest();
        QVERIFY(lab.formatter().pending());
        const QCborMap record = *lab.settings().tvDiskFormatting();
        QCOMPARE(record.value(QLatin1String("id")).toString(), QStringLiteral("usb:OLD"));
        QCOMPARE(record.value(QLatin1String("label")).toString(), QStringLiteral("STICK"));
        QCOMPARE(record.value(QLatin1String("total")).toInteger(), 64'000'000'000);
        QVERIFY(record.value(QLatin1String("at")).isInteger());
        // The unreadable disk belongs in the list as well: it was there before the format, so it
        // must not be taken for the new disk if it becomes readable later.
        QCOMPARE(record.value(QLatin1String("ids")).toArray().toVariantList(),
                 (QVariantList{QStringLiteral("usb:OLD"), QStringLiteral("usb:BAD")}));
        QVERIFY(lab.storage.script->calls.contains(QStringLiteral("openStorageSettings")));

        lab.storage.script->answers.insert(QStringLiteral("openStorageSettings"), false);
        // Clears the earlier record first; otherwise pending() below would still be true because
        // of the first start.
        lab.settings().setTvDiskFormatting(std::nullopt);
        QVERIFY(!QCoro::waitFor(lab.formatter().start(QStringLiteral("usb:OLD"), QStringLiteral("STICK"), std::nullopt)));
        QVERIFY(!lab.formatter().pending());
    }

    // Over two hours the record goes; exactly two hours still counts.
    void staleRecordIsDropped()
    {
        FormatLab lab;
        QVERIFY(lab.start());
        startOnOld(lab);
        // OLD stays plugged in throughout, so the checks have no disk to report and the age of the
        // record alone decides whether it stays.
        lab.now = kStart + TvDiskFormatter::kLimitMs;
        QCOMPARE(lab.check().has_value(), false);
        QVERIFY(lab.formatter().pending());
        // One second past the limit is enough to drop the record.
        lab.now += 1000;
        QCOMPARE(lab.check().has_value(), false);
        QVERIFY(!lab.formatter().pending());

        QCborMap malformed;
        malformed.insert(QLatin1String("id"), QStringLiteral("usb:OLD"));
        // The time is text where an integer is expected. Such a record has no age that could run
        // out, so the check drops it at once.
        malformed.insert(QLatin1String("at"), QStringLiteral("yesterday"));
        lab.settings().setTvDiskFormatting(malformed);
        QCOMPARE(lab.check().has_value(), false);
        QVERIFY(!lab.formatter().pending());
    }

    void findsTheNewDisk_data()
    {
        QTest::addColumn<qint64>("recorded"); // -1: unknown
        QTest::addColumn<QString>("uuid");     // the disk plugged in afterwards
        QTest::addColumn<qint64>("size");      // -1: unknown
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("used");        // it already holds our download folder
        QTest::addColumn<int>("outcome");      // -1: none
        // The outcomes are kept as int so that the same column can hold -1 for no result.
        const int exfat = int(TvFormatOutcome::exfat), fat32 = int(TvFormatOutcome::fat32),
                  other = int(TvFormatOutcome::other);
        // 5 % of 64,000,000,000 is 3,200,000,000. A disk of 61,000,000,000 is 3,000,000,000 off,
        // about 4.7 %, and is accepted.
        QTest::newRow("within 5 %") << qint64(64'000'000'000) << "NEW" << qint64(61'000'000'000) << "exfat" << false
                                    << exfat;
        // Here the difference is 4,000,000,000, or 6.25 %, so the disk is passed over and the
        // record stays.
        QTest::newRow("beyond 5 %") << qint64(64'000'000'000) << "NEW" << qint64(60'000'000'000) << "exfat" << false
                                    << -1;
        // A size that is not known does not rule a disk out. The file system vfat is reported as
        // fat32.
        QTest::newRow("size unknown") << qint64(64'000'000'000) << "NEW" << qint64(-1) << "vfat" << false << fat32;
        // With no recorded size to compare, even a much smaller disk is accepted. A file system
        // that is neither exFAT nor FAT32 gives other.
        QTest::newRow("recorded size unknown") << qint64(-1) << "NEW" << qint64(2'000'000'000) << "ntfs" << false
                                               << other;
        // The size fits exactly, but the disk's id is among those recorded at the start, so it is
        // not new.
        QTest::newRow("plugged in before the start") << qint64(64'000'000'000) << "KEPT" << qint64(64'000'000'000)
                                                     << "exfat" << false << -1;
        // New and of the right size, but the download folder on it shows that it was not just
        // formatted.
        QTest::newRow("another stick in use") << qint64(64'000'000'000) << "NEW" << qint64(64'000'000'000) << "exfat"
                                              << true << -1;
    }
    // The old disk gone, the first new disk of about its size that is
    // fresh is the reformatted one; the record then goes.
    void findsTheNewDisk()
    {
        QFETCH(qint64, recorded);
        QFETCH(QString, uuid);
        QFETCH(qint64, size);
        QFETCH(QString, fs);
        QFETCH(bool, used);
        QFETCH(int, outcome);
        FormatLab lab;
        QVERIFY(lab.start());
        startOnOld(lab, recorded < 0 ? std::nullopt : std::optional<qint64>(recorded));
        QVariantMap fresh = lab.disk(uuid, size, fs, QStringLiteral("FRESH"));
        // Makes the app's download folder on the disk, which is what marks it as in use.
        if (used)
            QVERIFY(QDir().mkpath(fresh.value(QStringLiteral("dir")).toString() + QStringLiteral("/Zelvo Player İndirilenler")));
        QVariantList after = {lab.disk(QStringLiteral("KEPT"), 64'000'000'000)};
        // KEPT is in the list already; adding it again would report the same disk twice.
        if (uuid != u"KEPT")
            after.append(fresh);
        // OLD is not in this list, which counts as unplugging it. That is the condition for
        // looking for its successor.
        lab.plugged(after);
        const std::optional<TvFormatResult> result = lab.check();
        QCOMPARE(result ? int(result->outcome) : -1, outcome);
        // The record is kept for as long as no disk was found, so a later check can still succeed.
        QCOMPARE(lab.formatter().pending(), outcome < 0);
        if (result) {
            QCOMPARE(result->label, QStringLiteral("FRESH"));
            QCOMPARE(result->volume->id, QStringLiteral("usb:") + uuid);
            // Nothing was recorded or downloaded to OLD in this lab, so there is nothing to take
            // off the lists.
            QCOMPARE(result->removed, 0);
        }
    }

    // While the old disk is there, mounted or unreadable, nothing is decided.
    void waitsWhileTheOldDiskIsThere()
    {
        FormatLab lab;
        QVERIFY(lab.start());
        startOnOld(lab);
        // NEW would match by size, id and content, yet it is not taken while OLD is still mounted.
        lab.plugged({lab.disk(QStringLiteral("OLD"), 64'000'000'000), lab.disk(QStringLiteral("NEW"), 64'000'000'000)});
        QCOMPARE(lab.check().has_value(), false);
        QVERIFY(lab.formatter().pending());
        // OLD is now listed as unreadable. It still counts as present, so NEW has to wait here
        // too.
        lab.plugged({lab.disk(QStringLiteral("NEW"), 64'000'000'000)}, {QStringLiteral("OLD")});
        QCOMPARE(lab.storage.storage().unreadable().size(), 1);
        QCOMPARE(lab.check().has_value(), false);
        QVERIFY(lab.formatter().pending());
    }

    // An adopted disk is reported once; later checks wait on.
    void adoptedDiskIsReportedOnce()
    {
        FormatLab lab;
        QVERIFY(lab.start());
        startOnOld(lab);
        lab.storage.script->answers.insert(QStringLiteral("adoptedDisk"), true);
        // OLD is gone and no new disk has appeared, which is when the adopted disk is asked about.
        lab.plugged({lab.disk(QStringLiteral("KEPT"), 64'000'000'000)});
        const std::optional<TvFormatResult> first = lab.check();
        QVERIFY(first);
        // This result has no volume to name, so its label is the old one from the record.
        QCOMPARE(first->outcome, TvFormatOutcome::half);
        QCOMPARE(first->label, QStringLiteral("STICK"));
        QVERIFY(!first->volume);
        // The mark is stored in the record itself. The next check finds it and neither reports nor
        // asks again, hence the single call counted below.
        QVERIFY(lab.settings().tvDiskFormatting()->value(QLatin1String("half")).isTrue());
        QCOMPARE(lab.check().has_value(), false);
        QCOMPARE(lab.storage.script->calls.count(QStringLiteral("adoptedDisk")), 1);
        // The record stays after the report, so the flow is still open for a disk that turns up
        // later.
        QVERIFY(lab.formatter().pending());
    }

    // Both targets move even with nothing to remove; the old disk's
    // recordings (through the recorder) and downloads go whatever their
    // state, an upload-bound download never.
    void moveOverTakesTheOldDiskOffTheLists()
    {
        FormatLab lab;
        const QString oldDir = lab.disks.filePath(QStringLiteral("OLD"));
        // A real file at the path that the first recording names, so that its deletion can be
        // checked.
        const QString part = oldDir + QStringLiteral("/Zelvo Player Kayıtlar/Kanal D/Kanal D 2026-01-01 10.00.ts");
        QVERIFY(QDir().mkpath(QFileInfo(part).path()));
        QFile(part).open(QIODevice::WriteOnly);
        const auto recording = [](const QString &id, const QString &target, const QString &local) {
            return QJsonObject{{"id", id}, {"channel", "Kanal D"}, {"target", target},
                               {"folder", "Zelvo Player Kayıtlar/Kanal D"}, {"started", 1000}, {"ended", 2000},
                               {"parts", QJsonArray{QJsonObject{{"name", "a.ts"}, {"local", local}, {"up", true}}}}};
        };
        // The list is written to disk before the recorder loads it. Recording 1 lies on OLD, and
        // recording 2 on the target tv, which must be left alone.
        QDir().mkpath(lab.dir.file(QStringLiteral("recordings")));
        QFile store(lab.dir.file(QStringLiteral("recordings/recordings.json")));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(QJsonDocument(QJsonArray{recording("1", "usb:OLD", part),
                                             recording("2", "tv", lab.dir.file(QStringLiteral("x.ts")))})
                        .toJson());
        store.close();
        QVERIFY(lab.start());
        QCoro::waitFor(TvRecorder::instance().load());
        QCOMPARE(TvRecorder::instance().recordings().size(), 2);

        // Queues a movie on the given disk. The paused state is reached by queueing first and then
        // pausing the item, which is looked up by profile and key.
        const auto download = [&](int n, const QString &disk, OfflineStatus st) {
            DownloadRequest request;
            request.profile = QStringLiteral("a");
            request.key = QStringLiteral("movie:%1").arg(n);
            request.item = request.key;
            request.title = QStringLiteral("Movie %1").arg(n);
            request.root = lab.disks.filePath(disk) + QStringLiteral("/Zelvo Player İndirilenler");
            request.rootDisk = QStringLiteral("usb:") + disk;
            request.rootName = disk;
            QVERIFY(lab.manager->enqueue(request));
            if (st == OfflineStatus::paused)
                QCoro::waitFor(lab.manager->pause(lab.manager->itemFor(QStringLiteral("a"), request.key)->id));
        };
        download(1, QStringLiteral("OLD"), OfflineStatus::queued);
        download(2, QStringLiteral("OLD"), OfflineStatus::paused);
        download(3, QStringLiteral("OTHER"), OfflineStatus::queued);
        // This one names OLD as its disk too, but its destId makes it an upload, so it has to
        // survive the move.
        DownloadRequest upload;
        upload.profile = QStringLiteral("a");
        upload.key = QStringLiteral("movie:4");
        upload.item = upload.key;
        upload.destId = QStringLiteral("nas");
        upload.rootDisk = QStringLiteral("usb:OLD");
        QVERIFY(lab.manager->enqueue(upload));
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:OLD"));
        lab.settings().setTvRecordTarget(QStringLiteral("usb:OLD"));

        // The 3 is one recording plus the downloads movie:1 and movie:2. movie:3 lies on another
        // disk and movie:4 is the upload.
        QCOMPARE(QCoro::waitFor(lab.formatter()._moveOver(QStringLiteral("usb:OLD"), QStringLiteral("usb:NEW"))), 3);
        QCOMPARE(lab.settings().tvDownloadTarget(), QStringLiteral("usb:NEW"));
        QCOMPARE(lab.settings().tvRecordTarget(), QStringLiteral("usb:NEW"));
        QCOMPARE(TvRecorder::instance().recordings().size(), 1);
        QCOMPARE(TvRecorder::instance().recordings().first().target, QStringLiteral("tv"));
        // The recording's file is deleted along with its entry in the list.
        QVERIFY(!QFileInfo::exists(part));
        QStringList left;
        for (const OfflineItem &item : lab.manager->allItems())
            left.append(item.key);
        // Sorted because the order of allItems() is not what is being compared.
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("movie:3"), QStringLiteral("movie:4")}));

        // Nothing left on it: the targets still move.
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:NEW"));
        // The record target now differs from the disk moved from. It must stay tv, since a target
        // moves when it names the old disk.
        lab.settings().setTvRecordTarget(QStringLiteral("tv"));
        QCOMPARE(QCoro::waitFor(lab.formatter()._moveOver(QStringLiteral("usb:NEW"), QStringLiteral("usb:THIRD"))), 0);
        QCOMPARE(lab.settings().tvDownloadTarget(), QStringLiteral("usb:THIRD"));
        QCOMPARE(lab.settings().tvRecordTarget(), QStringLiteral("tv"));
    }

    // The whole flow: the reformatted disk found, what lived on the old
    // one counted in the result.
    void checkMovesOverToTheNewDisk()
    {
        FormatLab lab;
        QVERIFY(lab.start());
        startOnOld(lab);
        DownloadRequest request;
        request.profile = QStringLiteral("a");
        request.key = QStringLiteral("movie:1");
        request.item = request.key;
        request.root = lab.disks.filePath(QStringLiteral("OLD")) + QStringLiteral("/Zelvo Player İndirilenler");
        request.rootDisk = QStringLiteral("usb:OLD");
        // Queued before OLD is unplugged, so the check has one item on the old disk to remove and
        // count.
        QVERIFY(lab.manager->enqueue(request));
        lab.settings().setTvDownloadTarget(QStringLiteral("usb:OLD"));
        // NEW is 1,000,000,000 bytes smaller than the recorded size, well within the 3,200,000,000
        // that 5 % allows, and disk() gives it exfat by default.
        lab.plugged({lab.disk(QStringLiteral("KEPT"), 64'000'000'000), lab.disk(QStringLiteral("NEW"), 63'000'000'000)});
        const std::optional<TvFormatResult> result = lab.check();
        QVERIFY(result);
        QCOMPARE(result->outcome, TvFormatOutcome::exfat);
        QCOMPARE(result->removed, 1);
        QCOMPARE(lab.settings().tvDownloadTarget(), QStringLiteral("usb:NEW"));
        // The flow is finished: the target has moved, the record is gone and the old disk's
        // download is off the list.
        QVERIFY(!lab.formatter().pending());
        QVERIFY(lab.manager->allItems().isEmpty());
    }
};

ZELVO_TEST_GUILESS_MAIN(TvDiskFormatTest)

#include "tst_tvdiskformat.moc"
} // namespace tst_tvdiskformat
