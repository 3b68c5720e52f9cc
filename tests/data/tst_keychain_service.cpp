// Proves the test services: a secret written through the keychain store
// reaches the real gnome-keyring of the private D-Bus session and reads back.
#include "data/securestorage.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QDateTime>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_keychain_service {

using zelvo::KeychainStorage;
using Status = zelvo::SecureStorage::Status;

class KeychainServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesReadsAndRemovesASecret()
    {
        const QString missing = zelvo::test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));

        KeychainStorage storage(QStringLiteral("zelvo-test"));
        const QString key = QStringLiteral("probe_%1").arg(QDateTime::currentMSecsSinceEpoch());
        const QString secret = QStringLiteral("sırrı saklı ✓");

        QCOMPARE(QCoro::waitFor(storage.read(key)).status, Status::notFound);
        QCOMPARE(QCoro::waitFor(storage.write(key, secret)).status, Status::ok);
        const auto read = QCoro::waitFor(storage.read(key));
        QCOMPARE(read.status, Status::ok);
        QCOMPARE(read.value, secret);
        QCOMPARE(QCoro::waitFor(storage.remove(key)).status, Status::ok);
        QCOMPARE(QCoro::waitFor(storage.read(key)).status, Status::notFound);
    }
};

ZELVO_TEST_GUILESS_MAIN(KeychainServiceTest)

#include "tst_keychain_service.moc"
} // namespace tst_keychain_service
