#include "scriptedstorage.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_tvstorage {

using namespace zelvo;
using namespace zelvo::test;

using Entry = QVariantMap;

class TvStorageTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fs"); // "-": none
        QTest::addColumn<qint64>("total"); // -1: none
        const auto with = [](std::initializer_list<std::pair<const char *, QVariant>> changes, bool drop = false,
                             const char *dropKey = nullptr) {
            Entry e = volumeEntry(QStringLiteral("AB-12"), QStringLiteral("/m/s/app"), QStringLiteral("mounted_ro"));
            for (const auto &[key, value] : changes)
                e.insert(QLatin1String(key), value);
            if (drop)
                e.remove(QLatin1String(dropKey));
            return e;
        };
        QTest::newRow("whole") << with({}) << true << "usb:AB-12" << "STICK" << "vfat" << qint64(8000000000);
        QTest::newRow("blank label") << with({{"label", "   "}}) << true << "usb:AB-12" << "USB" << "vfat" << qint64(8000000000);
        QTest::newRow("label trimmed") << with({{"label", " My Disk "}}) << true << "usb:AB-12" << "My Disk" << "vfat"
                                       << qint64(8000000000);
        QTest::newRow("no uuid: root") << with({{"uuid", ""}}) << true << "usb:/m/s/app/.." << "STICK" << "vfat"
                                       << qint64(8000000000);
        QTest::newRow("no uuid, no root: dir") << with({{"uuid", ""}, {"root", ""}}) << true << "usb:/m/s/app"
                                               << "STICK" << "vfat" << qint64(8000000000);
        QTest::newRow("total 0") << with({{"total", 0}}) << true << "usb:AB-12" << "STICK" << "vfat" << qint64(-1);
        QTest::newRow("total as text") << with({{"total", "12"}}) << true << "usb:AB-12" << "STICK" << "vfat" << qint64(-1);
        QTest::newRow("total as a double") << with({{"total", 12.0}}) << true << "usb:AB-12" << "STICK" << "vfat"
                                           << qint64(-1);
        QTest::newRow("fs empty") << with({{"fs", ""}}) << true << "usb:AB-12" << "STICK" << "-" << qint64(8000000000);
        QTest::newRow("not removable") << with({{"removable", false}}) << false << "" << "" << "" << qint64(0);
        QTest::newRow("removable as text") << with({{"removable", "true"}}) << false << "" << "" << "" << qint64(0);
        QTest::newRow("primary") << with({{"primary", true}}) << false << "" << "" << "" << qint64(0);
        QTest::newRow("not mounted") << with({{"state", "unmounted"}}) << false << "" << "" << "" << qint64(0);
        QTest::newRow("no dir") << with({}, true, "dir") << false << "" << "" << "" << qint64(0);
        QTest::newRow("dir empty") << with({{"dir", ""}}) << false << "" << "" << "" << qint64(0);
    }
    void parse()
    {
        QFETCH(Entry, entry);
        QFETCH(bool, used);
        ScriptedStorage scripted;
        const std::optional<TvVolume> volume = awaited(scripted.storage().parse(entry));
        QCOMPARE(volume.has_value(), used);
        if (!used)
            return;
        QTEST(volume->id, "id");
        QTEST(volume->label, "label");
        QTEST(volume->fs.value_or(QStringLiteral("-")), "fs");
        QTEST(volume->total.value_or(-1), "total");
        QVERIFY(volume->readOnly); // "mounted_ro" needs no write test
    }

    void unreadable_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("id"); // empty: not an unreadable disk
        QTest::addColumn<QString>("label");
        const auto disk = [](const QString &state, const QString &uuid, const QString &label) {
            return Entry {{QStringLiteral("state"), state}, {QStringLiteral("uuid"), uuid},
                          {QStringLiteral("label"), label}, {QStringLiteral("removable"), true}};
        };
        QTest::newRow("unmountable") << disk(QStringLiteral("unmountable"), QStringLiteral("U1"), QStringLiteral("Old"))
                                     << "usb:U1" << "Old";
        QTest::newRow("no file system, no uuid") << disk(QStringLiteral("nofs"), QString(), QStringLiteral("Old"))
                                                 << "usb:Old" << "Old";
        QTest::newRow("no uuid, no label") << disk(QStringLiteral("nofs"), QString(), QStringLiteral(" "))
                                           << "usb:USB" << "USB";
        QTest::newRow("mounted is not unreadable")
            << disk(QStringLiteral("mounted"), QStringLiteral("U1"), QStringLiteral("Old")) << "" << "";
    }
    void unreadable()
    {
        QFETCH(Entry, entry);
        QFETCH(QString, id);
        const std::optional<TvUnreadableDisk> disk = TvStorage::parseUnreadable(entry);
        QCOMPARE(disk.has_value(), !id.isEmpty());
        if (disk) {
            QCOMPARE(disk->id, id);
            QTEST(disk->label, "label");
        }
    }

    void formats_data()
    {
        QTest::addColumn<QString>("fs"); // "-": none
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("maxFile"); // -1: no limit
        QTest::newRow("none") << "-" << int(TvDiskFormat::unknown) << qint64(-1);
        QTest::newRow("empty") << "" << int(TvDiskFormat::unknown) << qint64(-1);
        QTest::newRow("fuseblk is not ntfs") << "fuseblk" << int(TvDiskFormat::unknown) << qint64(-1);
        QTest::newRow("TEXFAT in capitals") << "TEXFAT" << int(TvDiskFormat::exfat) << qint64(-1);
        QTest::newRow("vfat") << "vfat" << int(TvDiskFormat::fat32) << qint64(4294967295LL);
        QTest::newRow("ntfs3") << "ntfs3" << int(TvDiskFormat::ntfs) << qint64(-1);
        QTest::newRow("ext4") << "ext4" << int(TvDiskFormat::other) << qint64(-1);
    }
    void formats()
    {
        QFETCH(QString, fs);
        TvVolume volume;
        volume.fs = fs == u"-" ? std::nullopt : std::optional<QString>(fs);
        QTEST(int(volume.format()), "format");
        QTEST(volume.maxFileBytes().value_or(-1), "maxFile");
    }

    // Unset caps: formatting is offered, FAT32 is an issue, exFAT is not made.
    void capsDecide()
    {
        ScriptedStorage scripted;
        TvStorage &storage = scripted.storage();
        TvVolume fat;
        fat.fs = QStringLiteral("vfat");
        QVERIFY(storage.tvCanFormat());
        QCOMPARE(storage.issueOf(fat), TvDiskIssue::fat32);
        QVERIFY(!storage.tvFormatsExfat(std::nullopt));
        fat.readOnly = true;
        QCOMPARE(storage.issueOf(fat), TvDiskIssue::readOnly);

        scripted.script->answers.insert(QStringLiteral("formatCaps"),
                                        QVariantMap {{QStringLiteral("exfatFormat"), true},
                                                     {QStringLiteral("exfatMount"), false},
                                                     {QStringLiteral("adoptable"), "yes"}});
        awaited(storage.init());
        QCOMPARE(storage.caps().adoptable, std::nullopt); // not a boolean
        QVERIFY(!storage.tvFormatsExfat(TvStorage::kExfatAbove));
        QVERIFY(storage.tvFormatsExfat(TvStorage::kExfatAbove + 1));
        QVERIFY(storage.tvFormatsExfat(std::nullopt));
        fat.readOnly = false;
        QCOMPARE(storage.issueOf(fat), TvDiskIssue::none); // exFAT mounts are known not to work
    }

    // The first entry of an id wins; events for added then removed disks;
    // an unchanged answer and an in-place change emit no events.
    void refreshEvents()
    {
        QTemporaryDir dir;
        ScriptedStorage scripted;
        TvStorage &storage = scripted.storage();
        QSignalSpy changed(&storage, &TvStorage::changed);
        QSignalSpy events(&storage, &TvStorage::changes);
        const QString a = dir.filePath(QStringLiteral("a"));
        const QString b = dir.filePath(QStringLiteral("b"));
        Entry second = volumeEntry(QStringLiteral("A"), b, QStringLiteral("mounted"), QStringLiteral("Second"));
        Entry broken {{QStringLiteral("state"), QStringLiteral("nofs")}, {QStringLiteral("uuid"), QStringLiteral("X")},
                      {QStringLiteral("removable"), true}};
        scripted.script->volumes = {volumeEntry(QStringLiteral("A"), a), second, broken, broken};
        awaited(storage.init());
        QCOMPARE(storage.volumes().size(), 1);
        QCOMPARE(storage.volumes().first().label, QStringLiteral("STICK"));
        QVERIFY(!storage.volumes().first().readOnly); // written for real
        QVERIFY(QFileInfo::exists(a));
        QVERIFY(!QFileInfo::exists(a + QStringLiteral("/.zelvo-write-test")));
        QCOMPARE(storage.unreadable().size(), 1);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).at(0).toBool(), true);
        QCOMPARE(changed.size(), 1);

        awaited(storage.refresh());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(events.size(), 1);

        // Same id, now read-only: a notification without events.
        scripted.script->volumes = {volumeEntry(QStringLiteral("A"), a, QStringLiteral("mounted_ro")), broken};
        awaited(storage.refresh());
        QCOMPARE(events.size(), 1);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!storage.workDisk());

        // Another disk replaces it: added first, then removed.
        scripted.script->volumes = {volumeEntry(QStringLiteral("B"), b)};
        awaited(storage.refresh());
        QCOMPARE(events.size(), 3);
        QCOMPARE(events.at(1).at(0).toBool(), true);
        QCOMPARE(events.at(1).at(1).value<TvVolume>().id, QStringLiteral("usb:B"));
        QCOMPARE(events.at(2).at(0).toBool(), false);
        QCOMPARE(events.at(2).at(1).value<TvVolume>().id, QStringLiteral("usb:A"));
        QCOMPARE(storage.workDisk()->id, QStringLiteral("usb:B"));
        QVERIFY(storage.unreadable().isEmpty());

        // A "volumesChanged" from the platform refreshes.
        scripted.script->volumes = {};
        awaited(NativeChannel::deliver(QString::fromLatin1(TvStorage::kChannel), QStringLiteral("volumesChanged")));
        QCOMPARE(events.size(), 4);
        QVERIFY(!storage.workDisk());
        QCOMPARE(changed.size(), 4);
    }

    // A "mounted" disk that cannot be written is read-only after 5 attempts.
    void writeTestGivesUp()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScriptedStorage scripted;
        TvStorage &storage = scripted.storage();
        storage.writeGapMs = 50;
        QElapsedTimer clock;
        clock.start();
        // Its dir lies below a plain file: it can never be made.
        const std::optional<TvVolume> volume =
            awaited(storage.parse(volumeEntry(QStringLiteral("A"), blocker.fileName() + QStringLiteral("/app"))));
        QVERIFY(volume && volume->readOnly);
        QVERIFY(clock.elapsed() >= 4 * 50 * 9 / 10);
    }

    void readModeCachedOnSuccess()
    {
        ScriptedStorage scripted;
        TvStorage &storage = scripted.storage();
        scripted.script->failing = {QStringLiteral("readMode")};
        QCOMPARE(awaited(storage.readMode()), TvReadMode::permission);
        scripted.script->failing.clear();
        scripted.script->answers.insert(QStringLiteral("readMode"), QStringLiteral("picker"));
        QCOMPARE(awaited(storage.readMode()), TvReadMode::picker);
        scripted.script->answers.insert(QStringLiteral("readMode"), QStringLiteral("none"));
        QCOMPARE(awaited(storage.readMode()), TvReadMode::picker);
        QCOMPARE(scripted.script->calls.count(QStringLiteral("readMode")), 2);
    }

    void channelAnswers()
    {
        ScriptedStorage scripted;
        TvStorage &storage = scripted.storage();
        TvVolume volume;
        volume.dir = QStringLiteral("/d");
        scripted.script->answers.insert(QStringLiteral("pickDiskTree"),
                                        QVariantMap {{QStringLiteral("error"), QStringLiteral("otherDisk")}});
        QCOMPARE(awaited(storage.pickDiskTree(volume)).failure, TvPickFailure::otherDisk);
        scripted.script->answers.insert(QStringLiteral("pickDiskTree"),
                                        QVariantMap {{QStringLiteral("tree"), QStringLiteral("content://t")}});
        QCOMPARE(awaited(storage.pickDiskTree(volume)).tree, QStringLiteral("content://t"));
        scripted.script->answers.insert(QStringLiteral("pickDiskTree"), QVariant());
        QCOMPARE(awaited(storage.pickDiskTree(volume)).failure, TvPickFailure::cancelled);
        scripted.script->failing = {QStringLiteral("pickDiskTree"), QStringLiteral("adoptedDisk")};
        QCOMPARE(awaited(storage.pickDiskTree(volume)).failure, TvPickFailure::noPicker);
        QVERIFY(!awaited(storage.adoptedDisk()));
        QVERIFY(!awaited(storage.hasReadAccess())); // none counts as false

        scripted.script->answers.insert(
            QStringLiteral("listDocuments"),
            QVariantList {QVariantMap {{QStringLiteral("uri"), QStringLiteral("content://a")},
                                       {QStringLiteral("name"), QStringLiteral("a.mkv")},
                                       {QStringLiteral("size"), 5},
                                       {QStringLiteral("dir"), "true"}},
                          QVariantMap {{QStringLiteral("uri"), QStringLiteral("content://b")}}, QStringLiteral("x")});
        const QList<TvDocument> documents = awaited(storage.listDocuments(QStringLiteral("content://t")));
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().size, 5);
        QVERIFY(!documents.first().dir);
        scripted.script->answers.remove(QStringLiteral("listDocuments"));
        QString message;
        try {
            awaited(storage.listDocuments(QStringLiteral("content://t")));
        } catch (const TvFileSystemError &error) {
            message = error.message() + u' ' + error.path();
        }
        QCOMPARE(message, QStringLiteral("unreadable content://t"));
        QVERIFY(isTvDocumentUri(QStringLiteral("content://x")));
        QVERIFY(!isTvDocumentUri(QStringLiteral("/media/x")));
    }
};

ZELVO_TEST_GUILESS_MAIN(TvStorageTest)

#include "tst_tvstorage.moc"
} // namespace tst_tvstorage
