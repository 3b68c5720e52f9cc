// Free bytes of the file system under a folder, made or not yet made.
#include "core/freespace.h"
#include "support/testmain.h"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_freespace {

using namespace zelvo;

class TestFreeSpace : public QObject {
    Q_OBJECT

private slots:
    void answersForTheNearestExistingFolder()
    {
        QTemporaryDir dir;
        const std::optional<qint64> here = freeBytesOf(dir.path());
        QVERIFY(here && *here > 0);
        const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
        // Another writer may take or give back a little meanwhile.
        QVERIFY(qAbs(*here - expected) < 64 * 1024 * 1024);
        const std::optional<qint64> below = freeBytesOf(dir.filePath(QStringLiteral("not/made/yet")));
        QVERIFY(below && qAbs(*below - *here) < 64 * 1024 * 1024);
        QCOMPARE(freeBytesOf(QString()), std::nullopt);
    }
};

ZELVO_TEST_GUILESS_MAIN(TestFreeSpace)

#include "tst_freespace.moc"
} // namespace tst_freespace
