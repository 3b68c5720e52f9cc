#include "support/disks/testdisks.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"
#include "tv/media/tvusbmediabackend.h"
#include "tv/media/tvusbtestkit.h"
#include "tv/storage/udisksstoragechannel.h"

#include <QDBusConnection>
#include <QTest>

namespace tst_tvusbdisk {

using namespace zelvo;
using namespace zelvo::test;
using namespace Qt::StringLiterals;

// A real ext4 loop disk plugged into the scripted UDisks2 service, read
// through the Linux side of the storage channel, which grants broad read
// access.
class DiskLab {
public:
    QString start()
    {
        if (!folder.isValid())
            return u"no temporary folder"_s;
        if (QString error = disks.start(folder.path()); !error.isEmpty())
            return error;
        static int serial = 0;
        bus = QDBusConnection::connectToBus(disks.address(), u"usbdisk-%1"_s.arg(++serial));
        if (!bus.isConnected())
            return u"no bus: "_s + bus.lastError().message();
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<UDisksStorageChannel>(bus));
        QString error;
        const QString device = disks.makeDisk(u"stick"_s, 32, false, &error);
        if (device.isEmpty())
            return error;
        return disks.plug({{"name", "stick"}, {"device", device}, {"size", double(32 << 20)}, {"uuid", "1A2B-3C4D"},
                           {"label", "STICK"}, {"fs", "vfat"}});
    }
    ~DiskLab()
    {
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
        QDBusConnection::disconnectFromBus(bus.name());
    }

    QTemporaryDir folder;
    TestDisks disks;
    QDBusConnection bus {QString()};
};

class TvUsbDiskTest : public QObject {
    Q_OBJECT
private slots:
    void browseLoopDisk()
    {
        DiskLab lab;
        const QString failure = lab.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AdultFixture adult;
        TvUsbMediaBackend backend(std::make_shared<InnerStandIn>(), nullptr, &adult.lock);
        TvStorage &storage = TvStorage::instance();
        awaited(storage.init());
        QTRY_COMPARE_WITH_TIMEOUT(storage.volumes().size(), 1, 15000);
        awaited(backend.loadConnections());
        const TvServerConnection disk = backend.connections().value(0);
        QCOMPARE(disk.id, u"usb:1A2B-3C4D"_s);
        QCOMPARE(backend.connections().size(), 4);

        const QString root = lab.disks.mountPointOf(u"stick"_s);
        QVERIFY(QDir(root + u"/lost+found"_s).removeRecursively());
        const QString kept = u"Zelvo Player Kayıtlar"_s;
        QVERIFY(makeTree(root, {u"ANDROID/a.mkv"_s, u"Lost.Dir/"_s, u"System Volume Information/"_s, u"$RECYCLE.BIN/"_s,
                                u".x"_s, u".hidden.mkv"_s, u"a.txt"_s, u"clip.MKV"_s, u"a.mp3"_s,
                                u"Adult TV 2025-03-07 21.05.ts"_s, kept + u"/Adult TV/show.ts"_s,
                                kept + u"/News/"_s, kept + u"/Adult TV/show.srt"_s,
                                kept + u"/news.srt"_s, u"Movies/Movie.mkv"_s, u"Movies/Movie.en.srt"_s,
                                u"Movies/Movie.tr.srt"_s, u"Movies/Movie.txt"_s, u"ZelvoIPTV/rec.ts"_s}));
        QVERIFY(QFile::link(root + u"/clip.MKV"_s, root + u"/link.mkv"_s));
        QFile big(root + u"/Movies/Movie.srt"_s); // the best match by name, but too long
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(9LL << 20));
        big.close();

        const QList<TvServerEntry> top = awaited(backend.list(disk, std::nullopt));
        QStringList names = namesOf(top);
        QCOMPARE(names.value(0), u"Zelvo Player"_s);
        QCOMPARE(top.first().id, root + u"/ZelvoIPTV"_s);
        std::sort(names.begin() + 1, names.end());
        QCOMPARE(names, (QStringList {u"Zelvo Player"_s, u"Movies"_s, kept, u"a.mp3"_s, u"clip.MKV"_s}));
        const TvServerEntry clip = top.at(int(namesOf(top).indexOf(u"clip.MKV"_s)));
        QCOMPARE(clip.id, root + u"/clip.MKV"_s);
        QCOMPARE(clip.url, std::optional<QString>(clip.id));
        QCOMPARE(clip.size, std::optional<qint64>(qint64(u"clip.MKV"_s.size())));
        QCOMPARE(awaited(backend.resolveUrl(disk, clip)), std::optional<QString>(clip.id));
        QCOMPARE(namesOf(awaited(backend.list(disk, root + u"/ZelvoIPTV"_s))), QStringList {u"rec.ts"_s});

        // An adult channel's recordings and their subtitles show only with adult content on.
        const QString recordings = root + u'/' + kept;
        QCOMPARE(namesOf(awaited(backend.list(disk, recordings))), QStringList {u"News"_s});
        QStringList subtitles = namesOf(awaited(backend.listSubtitles(disk, recordings)));
        subtitles.sort();
        QCOMPARE(subtitles, (QStringList {u"News"_s, u"news.srt"_s}));
        QVERIFY(succeeds(adult.lock.setShowAdult(true)));
        QVERIFY(namesOf(awaited(backend.list(disk, std::nullopt))).contains(u"Adult TV 2025-03-07 21.05.ts"_s));
        names = namesOf(awaited(backend.list(disk, recordings)));
        names.sort();
        QCOMPARE(names, (QStringList {u"Adult TV"_s, u"News"_s}));
        subtitles = namesOf(awaited(backend.listSubtitles(disk, recordings)));
        subtitles.sort();
        QCOMPARE(subtitles, (QStringList {u"Adult TV"_s, u"News"_s, u"news.srt"_s}));

        // Subtitles beside a video: by language, the over-long one left out.
        QVERIFY(awaited(backend.subtitlesFor(disk, {}, u"Movie.mkv"_s, {})).isEmpty());
        const QList<TvSubtitleFile> found =
            awaited(backend.subtitlesFor(disk, root + u"/Movies"_s, u"Movie.mkv"_s, {u"tr"_s, u"en"_s}));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).name, u"Movie.tr.srt"_s);
        QCOMPARE(found.at(0).bytes, QByteArray("Movies/Movie.tr.srt"));
        QCOMPARE(found.at(1).name, u"Movie.en.srt"_s);
        const TvServerEntry tooLong {big.fileName(), u"Movie.srt"_s, false, big.fileName()};
        QVERIFY(!awaited(backend.readSubtitle(disk, tooLong)));
        const TvServerEntry english {root + u"/Movies/Movie.en.srt"_s, u"Movie.en.srt"_s, false};
        QCOMPARE(awaited(backend.readSubtitle(disk, english))->bytes, QByteArray("Movies/Movie.en.srt"));

        QCOMPARE(awaited(backend.readAccess(disk)), (TvReadAccess {true, TvReadMode::permission}));
        QVERIFY(awaited(backend.requestReadAccess()));

        // A folder that cannot be read fails the listing with the file system's reason.
        try {
            awaited(backend.list(disk, root + u"/Nowhere"_s));
            QFAIL("a missing folder was listed");
        } catch (const TvFileSystemError &error) {
            QCOMPARE(error.path(), root + u"/Nowhere"_s);
            QVERIFY(!error.message().isEmpty());
        }

        QVERIFY(lab.disks.unplug(u"stick"_s).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(storage.volumes().isEmpty(), 15000);
        try {
            awaited(backend.list(disk, std::nullopt));
            QFAIL("an unplugged disk was listed");
        } catch (const TvFileSystemError &error) {
            QCOMPARE(error.message(), u"unplugged"_s);
            QCOMPARE(error.path(), QString());
        }
        QCOMPARE(awaited(backend.pickFolder(disk)), std::optional<TvPickFailure>(TvPickFailure::cancelled));
        QCOMPARE(awaited(backend.readAccess(disk)).granted, false);
        QVERIFY(awaited(backend.listSubtitles(disk, std::nullopt)).isEmpty());
        QCOMPARE(backend.connections().size(), 3);
    }
};

ZELVO_TEST_GUILESS_MAIN(TvUsbDiskTest)

#include "tst_tvusbdisk.moc"
} // namespace tst_tvusbdisk
