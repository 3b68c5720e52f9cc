// The single-connection rule and the download pause a player screen holds
// while it plays, as decision tables against a counting downloads service.
#include "countingdownloads.h"
#include "features/downloads/downloadhold.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_downloadhold {

using namespace zelvo;
using namespace zelvo::test;

// Each test takes its rows from the _data slot of the same name and builds a fresh service and
// hold per row, so counts start over each time.
class DownloadHoldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singleConnectionIsExactlyOne_data()
    {
        // A QVariant column lets a row carry no value at all, which a qint64 column could not.
        QTest::addColumn<QVariant>("maximum");
        QTest::addColumn<bool>("single");
        QTest::newRow("1") << QVariant(qint64(1)) << true;
        QTest::newRow("0 (none given)") << QVariant(qint64(0)) << false;
        QTest::newRow("2") << QVariant(qint64(2)) << false;
        QTest::newRow("missing value") << QVariant() << false;
    }
    void singleConnectionIsExactlyOne()
    {
        QFETCH(QVariant, maximum);
        QFETCH(bool, single);
        // toLongLong() of an invalid variant is 0, so without the isValid() check the "missing
        // value" row would only repeat the "0" row.
        const std::optional<qint64> max = maximum.isValid() ? std::optional<qint64>(maximum.toLongLong()) : std::nullopt;
        QCOMPARE(isSingleConnection(AccountInfo(QStringLiteral("Active"), {}, max)), single);
        // No account information at all counts as not single.
        QVERIFY(!isSingleConnection(std::nullopt));
    }

    void holdAtSetUpAndRelease_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<bool>("held");
        QTest::newRow("single, streaming") << true << false << false << true << 1 << true;
        QTest::newRow("single, nothing downloading") << true << false << false << false << 0 << false;
        QTest::newRow("not single") << false << false << false << true << 0 << false;
        QTest::newRow("single, downloaded copy") << true << true << false << true << 0 << false;
        // The pause came with the hand-off, so the hold is held while this service sees no new
        // pause: 0 pauses, held true.
        QTest::newRow("hand-off in keeps the pause") << true << false << true << true << 0 << true;
        // The hand-off decides before the single-connection rule: without it the same inputs give
        // no hold, as in "not single".
        QTest::newRow("hand-off in, not single") << false << false << true << true << 0 << true;
    }
    void holdAtSetUpAndRelease()
    {
        QFETCH(bool, single);
        QFETCH(bool, local);
        QFETCH(bool, handedOver);
        QFETCH(bool, active);
        QFETCH(int, pauses);
        QFETCH(bool, held);
        CountingDownloads downloads;
        // Set before atSetUp(): with nothing downloading, the second row expects neither a pause
        // nor a hold.
        downloads.active = active;
        DownloadHold hold(downloads);
        hold.atSetUp(single, local, handedOver);
        QCOMPARE(downloads.pauses, pauses);
        QCOMPARE(hold.held(), held);
        hold.release();
        // Only a held pause is resumed; a screen that took none must not start downloads it did
        // not stop.
        QCOMPARE(downloads.resumes, held ? 1 : 0);
        // A second release must not resume again, so the count stays at 1 for a held row and 0
        // otherwise.
        hold.release();
        QCOMPARE(downloads.resumes, held ? 1 : 0);
    }

    void holdTakenOverFromAClosedScreen_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("kept");
        QTest::newRow("single, streaming keeps it") << true << false << true;
        QTest::newRow("not single resumes at once") << false << false << false;
        QTest::newRow("downloaded copy resumes at once") << true << true << false;
    }
    void holdTakenOverFromAClosedScreen()
    {
        QFETCH(bool, single);
        QFETCH(bool, local);
        QFETCH(bool, kept);
        CountingDownloads downloads;
        DownloadHold hold(downloads);
        hold.atSetUp(single, local, false);
        // In the two rows that are not kept, atSetUp() takes no hold by the table above, yet one
        // resume is expected here. The pause that takeOver() ends is the closed screen's, not one
        // this hold made.
        hold.takeOver(single, local);
        QCOMPARE(hold.held(), kept);
        QCOMPARE(downloads.resumes, kept ? 0 : 1);
        // A hold given on to the next screen is not released here.
        QCOMPARE(hold.handOver(), kept);
        // After handOver() this hold owns nothing, so release() adds no resume even in the kept
        // row: the count stays 0.
        hold.release();
        QCOMPARE(downloads.resumes, kept ? 0 : 1);
    }
};

ZELVO_TEST_GUILESS_MAIN(DownloadHoldTest)

#include "tst_downloadhold.moc"
} // namespace tst_downloadhold
