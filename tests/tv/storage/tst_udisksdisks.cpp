#include "support/disks/testdisks.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"
#include "tv/storage/tvstorage.h"
#include "tv/storage/udisksstoragechannel.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_udisksdisks {

using namespace zelvo;
using namespace zelvo::test;

constexpr qint64 kSize = 16LL << 20;

// Real loop disks behind the scripted UDisks2 service, read through the
// Linux side of the storage channel into a fresh registry.
class DiskLab {
public:
    QString start()
    {
        if (!folder.isValid())
            return QStringLiteral("no temporary folder");
        if (QString error = disks.start(folder.path()); !error.isEmpty())
            return error;
        static int serial = 0;
        bus = QDBusConnection::connectToBus(disks.address(), QStringLiteral("disks-%1").arg(++serial));
        if (!bus.isConnected())
            return QStringLiteral("no bus: ") + bus.lastError().message();
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<UDisksStorageChannel>(bus));
        return {};
    }
    ~DiskLab()
    {
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
        QDBusConnection::disconnectFromBus(bus.name());
    }
    QString plug(const QString &name, QJsonObject spec, bool locked = false)
    {
        QString error;
        const QString device = disks.makeDisk(name, int(kSize >> 20), locked, &error);
        if (device.isEmpty())
            return error;
        spec.insert(QStringLiteral("name"), name);
        spec.insert(QStringLiteral("device"), device);
        spec.insert(QStringLiteral("size"), double(kSize));
        return disks.plug(spec);
    }

    QTemporaryDir folder;
    TestDisks disks;
    QDBusConnection bus {QString()};
};

class UDisksDisksTest : public QObject {
    Q_OBJECT
private slots:
    void plugAndUnplug()
    {
        DiskLab lab;
        const QString failure = lab.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TvStorage &storage = TvStorage::instance();
        awaited(storage.init());
        QVERIFY(storage.volumes().isEmpty());
        QSignalSpy events(&storage, &TvStorage::changes);
        QSignalSpy changed(&storage, &TvStorage::changed);

        // FAT32 is what the service reports; the kernel mounts the ext4 under it.
        const QString plugged = lab.plug(QStringLiteral("stick"), {{"uuid", "1A2B-3C4D"}, {"label", "STICK"}, {"fs", "vfat"}});
        QVERIFY2(plugged.isEmpty(), qPrintable(plugged));
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 15000);
        QVERIFY(events.at(0).at(0).toBool());
        const TvVolume volume = storage.volumes().value(0);
        QCOMPARE(storage.volumes().size(), 1);
        QCOMPARE(volume.id, QStringLiteral("usb:1A2B-3C4D"));
        QCOMPARE(volume.label, QStringLiteral("STICK"));
        QCOMPARE(volume.root, lab.disks.mountPointOf(QStringLiteral("stick")));
        QCOMPARE(volume.dir, *volume.root + QStringLiteral("/ZelvoIPTV"));
        QCOMPARE(volume.format(), TvDiskFormat::fat32);
        QCOMPARE(volume.total, kSize);
        QVERIFY(!volume.readOnly);
        QVERIFY(QFileInfo(volume.dir).isDir()); // the write test ran on the disk
        QCOMPARE(storage.workDisk()->id, volume.id);

        // The mount's own signal refreshes again and finds nothing new.
        QTest::qWait(300);
        QCOMPARE(events.size(), 1);
        const qsizetype notified = changed.size();
        awaited(storage.refresh());
        QCOMPARE(changed.size(), notified);

        QVERIFY(lab.disks.unplug(QStringLiteral("stick")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 15000);
        QVERIFY(!events.at(1).at(0).toBool());
        QCOMPARE(events.at(1).at(1).value<TvVolume>().id, volume.id);
        QVERIFY(!storage.workDisk());
    }

    // A read-only mount, a disk that mounts but takes no file, a disk
    // without a file system and one that cannot be mounted.
    void unusableDisks()
    {
        DiskLab lab;
        const QString failure = lab.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(lab.plug(QStringLiteral("ro"), {{"uuid", "R-1"}, {"label", "RO"}, {"fs", "vfat"}, {"mountRo", true}})
                    .isEmpty());
        QVERIFY(lab.plug(QStringLiteral("locked"), {{"uuid", "L-1"}, {"label", ""}, {"fs", "ext4"}}, true).isEmpty());
        QVERIFY(lab.plug(QStringLiteral("raw"), {{"uuid", "N-1"}, {"label", "RAW"}, {"nofs", true}}).isEmpty());
        QVERIFY(lab.plug(QStringLiteral("bad"), {{"uuid", "B-1"}, {"label", "BAD"}, {"fs", "ntfs"}, {"mountFails", true}})
                    .isEmpty());
        QVERIFY(lab.plug(QStringLiteral("inner"), {{"uuid", "S-1"}, {"fs", "ext4"}, {"removable", false}, {"bus", "sata"}})
                    .isEmpty());
        TvStorage &storage = TvStorage::instance();
        QElapsedTimer clock;
        clock.start();
        awaited(storage.init());
        QCOMPARE(storage.volumes().size(), 2);
        const TvVolume ro = *storage.byId(QStringLiteral("usb:R-1"));
        QVERIFY(ro.readOnly);
        const TvVolume locked = *storage.byId(QStringLiteral("usb:L-1"));
        QVERIFY(locked.readOnly);
        QCOMPARE(locked.label, QStringLiteral("USB"));
        QVERIFY(clock.elapsed() >= 4 * 750 * 9 / 10); // five attempts, 750 ms apart
        QVERIFY(storage.writableDisks().isEmpty());
        QCOMPARE(storage.unreadable().size(), 2);
        QCOMPARE(storage.unreadable().at(0).id, QStringLiteral("usb:B-1"));
        QCOMPARE(storage.unreadable().at(1).id, QStringLiteral("usb:N-1"));
        QCOMPARE(storage.caps().exfatFormat, false);
        QCOMPARE(storage.caps().adoptable, false);
        QVERIFY(!awaited(storage.openStorageSettings()));
        QCOMPARE(awaited(storage.readMode()), TvReadMode::permission);
        QCOMPARE(awaited(storage.pickDiskTree(ro)).failure, TvPickFailure::noPicker);
        QVERIFY(!awaited(storage.diskTree(ro)));
        QVERIFY(!awaited(storage.readDocument(QStringLiteral("content://x"))));
    }
};

ZELVO_TEST_GUILESS_MAIN(UDisksDisksTest)

#include "tst_udisksdisks.moc"
} // namespace tst_udisksdisks
