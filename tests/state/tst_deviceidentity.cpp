// The device identity: id and secret kept or replaced in secure storage
// (gnome-keyring once, a failing store elsewhere), the model name, and the
// check-in against the maker's-server fake: the body, stale replies, the
// throttle on an injected clock, the retention days and the alert count.
#include "data/makerapi.h"
#include "data/securestorage.h"
#include "features/downloads/downloadservice.h"
#include "state/deviceidentity.h"
#include "support/fakemakerserver.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_deviceidentity {

using namespace zelvo;
using Status = SecureStorage::Status;

namespace {

// These must equal the keys DeviceIdentity itself uses. The tests preload the store and read it
// back under them, and with a differing name the rows that expect a kept value would get a new
// one.
const QString kIdKey = QStringLiteral("zelvoiptv_device_id");
const QString kSecretKey = QStringLiteral("zelvoiptv_device_secret");

// The shape of a generated id: 12 characters from the capitals and digits, leaving out I, O, 0 and
// 1. It is stricter than the rule for stored ids, since storedValues expects one with 1 and O to
// be kept.
bool isNewId(const QString &id)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-HJ-NP-Z2-9]{12}$"));
    return alphabet.match(id).hasMatch();
}

// The shape of a generated secret, 32 lower-case hex digits. A stored secret of 64 digits is
// accepted too but does not match here, so use this for new secrets alone.
bool isNewSecret(const QString &secret)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(secret).hasMatch();
}

} // namespace

class DeviceIdentityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::FakeMakerServer> _fake;
    std::unique_ptr<MakerApi> _api;
    std::unique_ptr<MemorySecureStorage> _storage;
    // The injected clock. The lambda in makeIdentity reads this member on every call, so assigning
    // to it moves the time for identities that already exist.
    QDateTime _now;

    // Gives an identity that has no id yet, because init() has not run. It works on borrowed
    // pointers to the API and the store, so tests keep it in a local variable that is gone before
    // cleanup() resets them.
    std::unique_ptr<DeviceIdentity> makeIdentity(SecureStorage *storage = nullptr)
    {
        return std::make_unique<DeviceIdentity>(_api.get(), storage ? storage : _storage.get(), [this] { return _now; });
    }

    // Started, with its forced check-in answered.
    std::unique_ptr<DeviceIdentity> started(SecureStorage *storage = nullptr)
    {
        std::unique_ptr<DeviceIdentity> identity = makeIdentity(storage);
        QCoro::waitFor(identity->init(QStringLiteral("desktop")));
        // Both conditions are needed: checkingIn() is also false before the check-in has begun,
        // and a sequence number above 0 shows that it did begin. The start therefore uses up
        // number 1, and the next check-in of a test is number 2. On a timeout this warns and goes
        // on, as QVERIFY cannot return from a function that has a result.
        if (!QTest::qWaitFor([&] { return !identity->checkingIn() && identity->checkinSeq() > 0; }, 10000))
            qWarning("the start-up check-in did not end");
        return identity;
    }

private Q_SLOTS:
    void init()
    {
        _fake = std::make_unique<test::FakeMakerServer>();
        // start() reports a problem as text, so comparing with an empty string prints the reason
        // when the fake cannot start.
        QCOMPARE(_fake->start(), QString());
        _api = std::make_unique<MakerApi>(_fake->base());
        _storage = std::make_unique<MemorySecureStorage>();
        _now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        // The hook is static and shared by all identities. It is cleared before and after a test
        // so that the one set in downloadDays does not reach another test.
        DeviceIdentity::retentionDaysHook = nullptr;
    }

    void cleanup()
    {
        DeviceIdentity::retentionDaysHook = nullptr;
        // downloadDays sets up the shared service on a temporary folder with its own retention
        // days; neither may carry over into the next test.
        DownloadService::setInstance(nullptr);
        _api.reset();
        _fake.reset();
    }

    // Id and secret are judged separately: a row may keep one and replace the other. An empty
    // string in a row means that the key is missing from the store.
    void storedValues_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("storedSecret");
        QTest::addColumn<bool>("idKept");
        QTest::addColumn<bool>("secretKept");
        const QString secret32 = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString secret64 = secret32 + secret32;
        QTest::newRow("fresh start") << "" << "" << false << false;
        // This id has the right length but holds 1 and O, which a generated id cannot contain.
        // Narrowing the check of stored ids to the new alphabet would give such a device another
        // identity.
        QTest::newRow("id with 1 and O kept") << "A1B2C3D4E5OO" << secret32 << true << true;
        QTest::newRow("11 characters replaced") << "ABCDEFGHJKL" << secret32 << false << true;
        QTest::newRow("lower case replaced") << "abcdefghjkmn" << secret32 << false << true;
        QTest::newRow("64-digit secret kept") << "ABCDEFGHJKMN" << secret64 << true << true;
        // Upper-casing changes just the letters a to f, so length and digits stay valid and the
        // case alone causes the replacement.
        QTest::newRow("upper-case secret replaced") << "ABCDEFGHJKMN" << secret32.toUpper() << true << false;
    }
    void storedValues()
    {
        QFETCH(QString, storedId);
        QFETCH(QString, storedSecret);
        QFETCH(bool, idKept);
        QFETCH(bool, secretKept);
        // Written straight into the map, past the storage interface, so the preloading does not
        // add to writeCount.
        if (!storedId.isEmpty())
            _storage->values.insert(kIdKey, storedId);
        if (!storedSecret.isEmpty())
            _storage->values.insert(kSecretKey, storedSecret);
        std::unique_ptr<DeviceIdentity> identity = started();

        // Both are optionals and are dereferenced below, so a missing one has to end the test
        // here.
        QVERIFY(identity->deviceId() && identity->deviceSecret());
        const QString id = *identity->deviceId();
        const QString secret = *identity->deviceSecret();
        if (idKept)
            QCOMPARE(id, storedId);
        else
            QVERIFY2(isNewId(id) && id != storedId, qPrintable(id));
        if (secretKept)
            QCOMPARE(secret, storedSecret);
        else
            QVERIFY2(isNewSecret(secret) && secret != storedSecret, qPrintable(secret));
        // What is used is what is stored, and what the server registered.
        QCOMPARE(_storage->values.value(kIdKey), id);
        QCOMPARE(_storage->values.value(kSecretKey), secret);
        // One write for each replaced value and none for a kept one: 2 on the fresh start, 1 for
        // the id of 11 characters, 0 when both are kept.
        QCOMPARE(_storage->writeCount, int(!idKept) + int(!secretKept));
        QCOMPARE(_fake->secrets.value(id), secret);
        // The label is the 12-character id plus two more characters.
        QCOMPARE(identity->deviceIdLabel().size(), 14);
    }

    // A store that fails gives an identity for this run; the start goes on
    // and the device still checks in.
    void failingStorage_data()
    {
        // False stands for failing writes; exactly one of the two directions fails in a row.
        QTest::addColumn<bool>("readsFail");
        QTest::newRow("reads fail") << true;
        QTest::newRow("writes fail") << false;
    }
    void failingStorage()
    {
        QFETCH(bool, readsFail);
        (readsFail ? _storage->failReads : _storage->failWrites) = Status::unavailable;
        std::unique_ptr<DeviceIdentity> identity = started();
        QVERIFY(identity->deviceId() && isNewId(*identity->deviceId()));
        QVERIFY(identity->deviceSecret() && isNewSecret(*identity->deviceSecret()));
        // In the "reads fail" row writes are left working, so an empty map shows that the new
        // values were not stored after the failed read. In the other row the writes themselves
        // fail.
        QVERIFY(_storage->values.isEmpty());
        QCOMPARE(_fake->count(QStringLiteral("/zelvoiptv/checkin")), 1);
        QCOMPARE(_fake->secrets.value(*identity->deviceId()), *identity->deviceSecret());
    }

    // The real secret service of the test session: a fresh start stores both,
    // the next start reads them back.
    void keyring()
    {
        // Holds the reason when there is no session bus. The test then fails instead of being
        // skipped, so a badly set up session does not pass unnoticed.
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        // The time in the service name keeps this run apart from entries of an earlier one;
        // otherwise the first start might find an old id and not be a fresh start.
        KeychainStorage keychain(QStringLiteral("zelvo-identity-%1").arg(QDateTime::currentMSecsSinceEpoch()));
        std::unique_ptr<DeviceIdentity> first = started(&keychain);
        QVERIFY(first->deviceId() && isNewId(*first->deviceId()));
        const SecureStorage::Result id = QCoro::waitFor(keychain.read(kIdKey));
        const SecureStorage::Result secret = QCoro::waitFor(keychain.read(kSecretKey));
        QCOMPARE(id.status, Status::ok);
        QCOMPARE(id.value, *first->deviceId());
        QCOMPARE(secret.value, *first->deviceSecret());
        // The second identity shares nothing with the first but the keychain and the server, so
        // equal values must have been read back from the keychain.
        std::unique_ptr<DeviceIdentity> again = started(&keychain);
        QCOMPARE(again->deviceId(), first->deviceId());
        QCOMPARE(again->deviceSecret(), first->deviceSecret());
        // The entries would outlive the test process, so they are removed by hand.
        QCoro::waitFor(keychain.remove(kIdKey));
        QCoro::waitFor(keychain.remove(kSecretKey));
    }

    void cleanDeviceModel_data()
    {
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<std::optional<QString>>("clean");
        using T = std::optional<QString>;
        QTest::newRow("none") << T() << T();
        // The sign is dropped, runs of spaces shrink to one and the ends are trimmed.
        QTest::newRow("trade mark and spaces")
            << T(QStringLiteral("  ThinkPad\u2122  X1   Carbon ")) << T(QStringLiteral("ThinkPad X1 Carbon"));
        QTest::newRow("allowed signs stay") << T(QStringLiteral("A-1/B_2 (v3.1), +x")) << T(QStringLiteral("A-1/B_2 (v3.1), +x"));
        // When no allowed character is left the result is no model at all, not an empty string.
        QTest::newRow("only symbols") << T(QStringLiteral("\u2122 ## \u00ae")) << T();
        // The first 39 characters are letters and digits, the 40th is a space and "efghi" follows.
        // Cutting at 40 leaves that space at the end, and trimming after the cut brings the result
        // to 39.
        QTest::newRow("45 characters cut to 40, trimmed")
            << T(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789abc efghi")) << T(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789abc"));
    }
    void cleanDeviceModel()
    {
        QFETCH(std::optional<QString>, model);
        QFETCH(std::optional<QString>, clean);
        QCOMPARE(DeviceIdentity::cleanDeviceModel(model), clean);
    }

    // The keys in order; without an account no "account", no "model" and
    // an alert count of 0.
    void checkinBody()
    {
        // Set before the start because the start-up check-in already sends the locale, and unset
        // right after it as the variable holds for the whole process. The encoding suffix is not
        // sent: "tr_TR.UTF-8" becomes "tr_TR".
        qputenv("LC_ALL", "tr_TR.UTF-8");
        // Two alerts wait on the server before the first check-in, so the count of 0 below comes
        // from the missing account and not from an empty list.
        _fake->addAlert(QStringLiteral("acc"), {{QStringLiteral("id"), 1}});
        _fake->addAlert(QStringLiteral("acc"), {{QStringLiteral("id"), 2}});
        std::unique_ptr<DeviceIdentity> identity = started();
        qunsetenv("LC_ALL");
        // value() gives an empty entry when the log is too short, so a missing request shows up as
        // a failed comparison, not as an index out of range.
        const test::FakeMakerServer::Logged first = _fake->logOf(QStringLiteral("/zelvoiptv/checkin")).value(0);
        QCOMPARE(first.keys, (QStringList {"device_id", "platform", "app_version", "locale", "device_secret"}));
        QCOMPARE(first.json.value("device_id").toString(), *identity->deviceId());
        QCOMPARE(first.json.value("platform").toString(), QStringLiteral("desktop"));
        QCOMPARE(first.json.value("app_version").toString(), QStringLiteral("1.0.1+28"));
        QCOMPARE(first.json.value("locale").toString(), QStringLiteral("tr_TR"));
        QCOMPARE(identity->alertCount().value(), 0);
        QVERIFY(identity->lastCheckin());

        identity->setSyncAccount(QStringLiteral("acc"));
        QVERIFY(QCoro::waitFor(identity->checkin(true)));
        const test::FakeMakerServer::Logged second = _fake->logOf(QStringLiteral("/zelvoiptv/checkin")).value(1);
        QCOMPARE(second.keys,
                 (QStringList {"device_id", "platform", "app_version", "locale", "device_secret", "account", "model"}));
        QCOMPARE(second.json.value("account").toString(), QStringLiteral("acc"));
        // The model depends on the machine running the test, so the expected text is computed with
        // the same two functions.
        QCOMPARE(second.json.value("model").toString(),
                 *DeviceIdentity::cleanDeviceModel(DeviceIdentity::readDeviceModel().result()));
        QCOMPARE(identity->alertCount().value(), 2);

        // No account again: the server's count is not taken.
        identity->setSyncAccount(std::nullopt);
        QVERIFY(QCoro::waitFor(identity->checkin(true)));
        // Five keys as in the first body: "account" and "model" are both gone again.
        QCOMPARE(_fake->logOf(QStringLiteral("/zelvoiptv/checkin")).value(2).keys.size(), 5);
        QCOMPARE(identity->alertCount().value(), 0);
    }

    // Reply 1 held behind reply 2: the count comes from reply 2, and call 1
    // still answers true.
    void staleReplyDropped()
    {
        std::unique_ptr<DeviceIdentity> identity = started();
        identity->setSyncAccount(QStringLiteral("acc"));
        _fake->addAlert(QStringLiteral("acc"), {{QStringLiteral("id"), 1}});
        // The start-up check-in was request 1 on this path, so the one held is the next, request
        // 2.
        _fake->holdNth(QStringLiteral("/zelvoiptv/checkin"), 2);
        QCoro::Task<bool> older = identity->checkin(true);
        // The older call must have reached the fake before the newer one is made, or the newer
        // request could be the one held.
        QTRY_COMPARE(_fake->held(), 1);
        _fake->addAlert(QStringLiteral("acc"), {{QStringLiteral("id"), 2}});
        _fake->addAlert(QStringLiteral("acc"), {{QStringLiteral("id"), 3}});
        QVERIFY(QCoro::waitFor(identity->checkin(true)));
        QCOMPARE(identity->alertCount().value(), 3);
        QVERIFY(identity->checkingIn()); // the held one still runs
        _fake->release(QStringLiteral("/zelvoiptv/checkin"), 2);
        QVERIFY(QCoro::waitFor(std::move(older)));
        QCOMPARE(identity->alertCount().value(), 3);
        // The start took number 1, the held call 2 and the newer call 3. When reply 2 arrives
        // last, the applied number stays at 3 instead of falling back.
        QCOMPARE(identity->appliedSeq(), 3);
        QVERIFY(!identity->checkingIn());
    }

    // Resumes check in, at most every 30 minutes.
    void throttle()
    {
        std::unique_ptr<DeviceIdentity> identity = started();
        const QString path = QStringLiteral("/zelvoiptv/checkin");
        QCOMPARE(_fake->count(path), 1);
        // The clock goes from 12:00 to 12:29, one minute short of the limit. Neither the resume
        // nor the unforced call takes a sequence number, and the call still answers true.
        _now = _now.addSecs(29 * 60);
        identity->lifecycle()->show();
        QVERIFY(QCoro::waitFor(identity->checkin()));
        QCOMPARE(identity->checkinSeq(), 1);
        // Now 12:31, 31 minutes after the last check-in, so the resume sends one. show() gives
        // nothing to wait on, hence the polling for the applied number.
        _now = _now.addSecs(2 * 60);
        identity->lifecycle()->show();
        QTRY_COMPARE(identity->appliedSeq(), 2);
        QCOMPARE(_fake->count(path), 2);
        QCOMPARE(*identity->lastCheckin(), _now);
    }

    // "download_days" above 0 reaches the download manager, which keeps at
    // most 3650; a wrong type fails the check-in after its sequence number
    // was taken.
    void downloadDays_data()
    {
        QTest::addColumn<QJsonValue>("days");
        QTest::addColumn<int>("retention"); // 0: unchanged
        QTest::addColumn<bool>("registered");
        QTest::newRow("zero") << QJsonValue(0) << 0 << true;
        QTest::newRow("negative") << QJsonValue(-3) << 0 << true;
        // The fraction is cut off, not rounded: 12.9 becomes 12.
        QTest::newRow("fraction") << QJsonValue(12.9) << 12 << true;
        QTest::newRow("too many") << QJsonValue(5000) << 3650 << true;
        QTest::newRow("text") << QJsonValue(QStringLiteral("30")) << 0 << false;
    }
    void downloadDays()
    {
        QFETCH(QJsonValue, days);
        QFETCH(int, retention);
        QFETCH(bool, registered);
        QTemporaryDir root;
        QCoro::waitFor(DownloadService::instance().init(root.path()));
        // A starting value that no row expects, so an untouched setting can be told from an
        // applied one.
        DownloadService::instance().applyRetentionDays(20);
        DeviceIdentity::retentionDaysHook = [](int value) { DownloadService::instance().applyRetentionDays(value); };
        std::unique_ptr<DeviceIdentity> identity = started();
        // Set after the start, so the start-up check-in has passed before the tested value is in
        // place. The empty account name matches an identity without an account.
        _fake->setDownloadDays(QString(), days);
        QCOMPARE(QCoro::waitFor(identity->checkin(true)), registered);
        QCOMPARE(DownloadService::instance().retentionDays(), retention ? retention : 20);
        // This holds for the "text" row as well: the check-in answers false there, yet its number
        // 2 counts as applied and the identity is not left checking in.
        QCOMPARE(identity->appliedSeq(), 2);
        QVERIFY(!identity->checkingIn());
    }

    void failedCheckins_data()
    {
        QTest::addColumn<bool>("page");
        QTest::newRow("status 500") << false;
        QTest::newRow("a page, not an object") << true;
    }
    void failedCheckins()
    {
        std::unique_ptr<DeviceIdentity> identity = started();
        const QDateTime last = *identity->lastCheckin();
        QFETCH(bool, page);
        if (page) {
            // Answers with status 200, so the check-in has to fail on the content of the reply and
            // not on its status.
            _fake->route(QStringLiteral("/zelvoiptv/checkin"), [](const test::FakeMakerServer::Logged &, HttpResponder *responder) {
                responder->respond(200, {{"Content-Type", "text/html"}}, "<html>busy</html>");
            });
        } else {
            _fake->failNth(QStringLiteral("/zelvoiptv/checkin"), 2, 500);
        }
        // An hour is past the 30-minute limit. Without this step the unforced check-in would be
        // throttled and answer true without sending.
        _now = _now.addSecs(3600);
        QVERIFY(!QCoro::waitFor(identity->checkin()));
        QVERIFY(!identity->checkingIn());
        // A failure leaves the time of the last success in place.
        QCOMPARE(*identity->lastCheckin(), last);
        // Without an id nothing is sent.
        std::unique_ptr<DeviceIdentity> unstarted = makeIdentity();
        QVERIFY(!QCoro::waitFor(unstarted->checkin(true)));
        // The start-up and the failed check-in make 2; the forced call on the identity without an
        // id added none.
        QCOMPARE(_fake->count(QStringLiteral("/zelvoiptv/checkin")), 2);
    }

    void syncAccountWrites()
    {
        std::unique_ptr<DeviceIdentity> identity = makeIdentity();
        int changes = 0;
        connect(identity.get(), &DeviceIdentity::changed, this, [&changes] { ++changes; });
        identity->setSyncAccount(QStringLiteral("a"));
        // A marker value: it survives setting the same account again and goes back to 0 when the
        // account differs. The write itself does not emit changed(), as the count of 1 below
        // shows.
        identity->alertCount().setValue(4);
        identity->setSyncAccount(QStringLiteral("a"));
        QCOMPARE(identity->alertCount().value(), 4);
        QCOMPARE(changes, 1);
        identity->setSyncAccount(QStringLiteral("b"));
        QCOMPARE(identity->alertCount().value(), 0);
        QCOMPARE(changes, 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(DeviceIdentityTest)

#include "tst_deviceidentity.moc"
} // namespace tst_deviceidentity
