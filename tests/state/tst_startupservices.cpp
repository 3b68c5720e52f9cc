// The texts of the About rows and the inert stand-ins the start-up calls
// until their subsystems arrive.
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

namespace {
class FixedIdentity : public DeviceIdentity {
public:
    explicit FixedIdentity(std::optional<QString> id) : _id(std::move(id)) {}
    QCoro::Task<void> start(QString, QString) override { co_return; }
    std::optional<QString> deviceId() const override { return _id; }

private:
    std::optional<QString> _id;
};
} // namespace

class TestStartUpServices : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        DeviceIdentity::setInstance(nullptr);
        SecureStorage::setInstanceForTest(nullptr);
    }

    void appVersionLabel_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("this build") << kBuildVersion << "1.0.1 (28)";
        QTest::newRow("no build part") << "2.0.0" << "2.0.0";
        QTest::newRow("empty build part") << "2.0.0+" << "2.0.0";
        QTest::newRow("two plus signs") << "2.0.0+1+2" << "2.0.0";
    }

    void appVersionLabel()
    {
        QFETCH(QString, version);
        QFETCH(QString, label);
        QCOMPARE(zelvo::appVersionLabel(version), label);
    }

    void deviceIdLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << std::optional<QString>() << "";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "";
        QTest::newRow("exact groups") << std::optional<QString>(QStringLiteral("ABCD1234")) << "ABCD-1234";
        QTest::newRow("short last group") << std::optional<QString>(QStringLiteral("abcdefghij")) << "abcd-efgh-ij";
        QTest::newRow("one group") << std::optional<QString>(QStringLiteral("abc")) << "abc";
    }

    void deviceIdLabel()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, label);
        DeviceIdentity::setInstance(std::make_unique<FixedIdentity>(id));
        QCOMPARE(DeviceIdentity::instance().deviceIdLabel(), label);
    }

    void inertDefaults()
    {
        QVERIFY(platformKind() != QLatin1String("android-tv"));
        QCOMPARE(DeviceIdentity::instance().deviceIdLabel(), QString());
    }
};

ZELVO_TEST_GUILESS_MAIN(TestStartUpServices)

#include "tst_startupservices.moc"
} // namespace tst_startupservices
