// The file-system names the television's texts show for a disk.
#include "support/testmain.h"
#include "tv/diskformat/tvdiskformatname.h"

#include <QtTest>
#include <optional>

namespace tst_tvdiskformatname {

using namespace zelvo;

class TvDiskFormatNameTest : public QObject {
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("name");
        QTest::newRow("vfat") << "vfat" << "FAT32";
        QTest::newRow("exfat") << "exfat" << "exFAT";
        QTest::newRow("ntfs3") << "ntfs3" << "NTFS";
        QTest::newRow("NTFS any case") << "NTFS" << "NTFS";
        QTest::newRow("btrfs") << "btrfs" << "BTRFS";
        QTest::newRow("ext4") << "ext4" << "EXT4";
        QTest::newRow("fuseblk") << "fuseblk" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("none") << QString() << QString();
    }
    void names()
    {
        QFETCH(QString, fs);
        QFETCH(QString, name);
        TvVolume volume;
        if (!fs.isNull())
            volume.fs = fs;
        QCOMPARE(tvDiskFormatName(volume), name.isNull() ? std::nullopt : std::optional<QString>(name));
    }
};

ZELVO_TEST_APPLESS_MAIN(TvDiskFormatNameTest)

#include "tst_tvdiskformatname.moc"
} // namespace tst_tvdiskformatname
