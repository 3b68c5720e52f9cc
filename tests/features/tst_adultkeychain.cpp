// The PIN against the real gnome-keyring of the test services, with the
// real hasher, and the interface thread kept free while PINs are hashed.
#include "features/adultfixture.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

// Its own namespace: the files of a test folder compile together.
namespace tst_adultkeychain {

using namespace zelvo;
using zelvo::test::AdultFixture;
using Status = SecureStorage::Status;

namespace {

const QString key = QString(AdultLock::storageKey);

// A service name of its own, so that runs never meet each other's records.
QString serviceName()
{
    return QStringLiteral("zelvo-test-adult-%1").arg(QDateTime::currentMSecsSinceEpoch());
}

bool run(QCoro::Task<void> task)
{
    std::optional<AdultPinError> error;
    const bool done = QCoro::waitFor(zelvo::test::caughtVoid(std::move(task), &error));
    if (error)
        qWarning() << "adult PIN operation failed:" << error->what();
    return done;
}

} // namespace

class AdultKeychainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        const QString missing = zelvo::test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void setCheckRemoveAndImportThroughTheKeyring()
    {
        KeychainStorage keyring(serviceName());
        QJsonObject exported;
        {
            AdultFixture f(&keyring);
            QVERIFY(run(f.lock.setPin(QStringLiteral("80516"))));
            const SecureStorage::Result stored = QCoro::waitFor(keyring.read(key));
            QCOMPARE(stored.status, Status::ok);
            QVERIFY(!stored.value.contains(QStringLiteral("80516")));
            exported = *f.lock.pinRecord();
        }
        {
            // The next launch reads the record back.
            AdultFixture f(&keyring);
            f.settings.setShowAdult(true);
            QCoro::waitFor(f.lock.load());
            QVERIFY(f.lock.guarding());
            QCOMPARE(*f.lock.pinRecord(), exported);
            QCOMPARE(QCoro::waitFor(f.lock.check(QStringLiteral("80517"), true)), PinCheck::wrong);
            QCOMPARE(QCoro::waitFor(f.lock.check(QStringLiteral("80516"), true)), PinCheck::ok);
            QVERIFY(!f.lock.guarding());

            QVERIFY(run(f.lock.removePin()));
            QCOMPARE(QCoro::waitFor(keyring.read(key)).status, Status::notFound);
            QVERIFY(!f.lock.hasPin());
            // Removing again: nothing stored is no failure.
            QVERIFY(run(f.lock.removePin()));

            // Another device's record taken over, and read back at the next launch.
            QVERIFY(QCoro::waitFor(f.lock.importPinRecord(exported)));
        }
        {
            AdultFixture f(&keyring);
            QCoro::waitFor(f.lock.load());
            QCOMPARE(*f.lock.pinRecord(), exported);
            QCOMPARE(QCoro::waitFor(f.lock.check(QStringLiteral("80516"), false)), PinCheck::ok);
            QVERIFY(run(f.lock.removePin()));
        }
    }

    void hashingNeverBlocksTheInterfaceThread()
    {
        KeychainStorage keyring(serviceName());
        AdultLock lock;
        lock.setStorage(&keyring);
        QVERIFY(run(lock.setPin(QStringLiteral("2580"))));

        // Enough checks that hashing them on this thread would stall it for
        // 400 ms or more; at most three wrong ones, so no throttle starts.
        QElapsedTimer one;
        one.start();
        pbkdf2Hex(QStringLiteral("2580"), QStringLiteral("0123456789abcdef"), AdultLock::kRounds);
        const qint64 perHash = std::max<qint64>(one.elapsed(), 1);
        const int count = int(std::clamp<qint64>(400 / perHash + 1, 8, 400));
        QStringList pins(count, QStringLiteral("2580"));
        pins[1] = pins[count / 2] = pins[count - 1] = QStringLiteral("0000");

        // A 5 ms probe on this thread measures its worst lateness meanwhile.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worstGap = 0, ticks = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 at = clock.elapsed();
            worstGap = std::max(worstGap, at - last);
            last = at;
            ++ticks;
        });
        probe.start();
        last = clock.elapsed();

        int done = 0, oks = 0;
        for (const QString &pin : pins) {
            [](AdultLock &lock, QString pin, int &done, int &oks) -> QCoro::Task<void> {
                const PinCheck answer = co_await lock.check(pin, false);
                oks += answer == PinCheck::ok;
                ++done;
            }(lock, pin, done, oks);
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, count, 30000);
        QTest::qWait(30); // the probe's last look covers the end of the run
        probe.stop();
        QCOMPARE(oks, count - 3);
        QVERIFY(ticks > 0);
        QVERIFY2(worstGap < 100, qPrintable(QStringLiteral("interface thread stalled %1 ms").arg(worstGap)));
        QVERIFY(run(lock.removePin()));
    }
};

ZELVO_TEST_GUILESS_MAIN(AdultKeychainTest)

#include "tst_adultkeychain.moc"
} // namespace tst_adultkeychain
