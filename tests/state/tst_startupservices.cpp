// The texts of the About rows: the version and the device code.
#include "data/securestorage.h"
#include "state/buildversion.h"
#include "state/devicecode.h"
#include "state/deviceidentity.h"
#include "state/platformkind.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_startupservices {

using namespace zelvo;

class TestStartUpServices : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each data row as well as after each plain test, so no shared
    // instance carries over to the next.
    void cleanup()
    {
        DeviceIdentity::setInstance(nullptr);
        SecureStorage::setInstanceForTest(nullptr);
    }

    void appVersionLabel_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        // The label is written out in full, so a change of kBuildVersion fails this row until the
        // label follows.
        QTest::newRow("this build") << kBuildVersion << "1.0.1 (28)";
        QTest::newRow("no build part") << "2.0.0" << "2.0.0";
        // No empty brackets when nothing follows the plus sign.
        QTest::newRow("empty build part") << "2.0.0+" << "2.0.0";
        // With a second plus sign the whole build part is dropped, not cut at that sign.
        QTest::newRow("two plus signs") << "2.0.0+1+2" << "2.0.0";
    }

    void appVersionLabel()
    {
        QFETCH(QString, version);
        QFETCH(QString, label);
        // The zelvo:: is needed: inside the class the plain name means this test slot, which hides
        // the function.
        QCOMPARE(zelvo::appVersionLabel(version), label);
    }

    void deviceCodeFormat_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one group") << "abc" << "abc";
        // A full group at the end gets no dash after it.
        QTest::newRow("four") << "ABCD" << "ABCD";
        QTest::newRow("five") << "ABCDE" << "ABCD-E";
        QTest::newRow("handoff code") << "ABCD1234" << "ABCD-1234";
        QTest::newRow("device id") << "ABCD2345EFGH" << "ABCD-2345-EFGH";
        // Also shows that format() leaves the case alone; capitals are the work of normalize().
        QTest::newRow("short last group") << "abcdefghij" << "abcd-efgh-ij";
    }

    void deviceCodeFormat()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(DeviceCode::format(code), label);
    }

    void deviceCodeNormalize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("plain");
        QTest::newRow("dash and space") << "abcd-efgh " << "ABCDEFGH";
        QTest::newRow("dotless i") << QStringLiteral("\u0131") << "I";
        // A plain i must become I, not the dotted capital that Turkish casing gives.
        QTest::newRow("dotted i") << "i" << "I";
        // The accented letters are dropped, not turned into C and G: of the four characters only a
        // and 2 remain, as A2.
        QTest::newRow("other letters go") << QStringLiteral("\u00e7a\u011f2") << "A2";
        QTest::newRow("empty") << "" << "";
    }

    void deviceCodeNormalize()
    {
        QFETCH(QString, typed);
        QFETCH(QString, plain);
        QCOMPARE(DeviceCode::normalize(typed), plain);
    }

    // Before its start step the identity has no id to show.
    void labelBeforeInit()
    {
        // The empty label is checked for other platform kinds, so a run on android-tv stops here.
        QVERIFY(platformKind() != QLatin1String("android-tv"));
        QCOMPARE(DeviceIdentity::instance().deviceIdLabel(), QString());
    }
};

ZELVO_TEST_GUILESS_MAIN(TestStartUpServices)

#include "tst_startupservices.moc"
} // namespace tst_startupservices
