// The device list of a login and its new-device alerts: the reply parsers
// and labels as tables, and the watch against the maker's-server fake with
// a real identity: which check-ins cause a request, the follow-up after a
// request in flight, acknowledging, forgetting, "verify" and an account
// switch; the sentences of the list's errors.
#include "data/makerapi.h"
#include "data/securestorage.h"
#include "l10n/applocalizations.h"
#include "state/deviceidentity.h"
#include "state/devicewatchservice.h"
#include "support/fakemakerserver.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_devicewatch {

using namespace zelvo;

namespace {

const QString kDevices = QStringLiteral("/zelvoiptv/devices");
const QString kCheckin = QStringLiteral("/zelvoiptv/checkin");
const QString kAccount = QStringLiteral("4f3a");

// An alert as the server lists it, without a "model"; the key is derived from the id, such as "k3"
// for 3.
QJsonObject alert(int id)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("key"), QStringLiteral("k%1").arg(id)},
            {QStringLiteral("platform"), QStringLiteral("android")}, {QStringLiteral("at"), QStringLiteral("2026-02-01T10:00:00Z")}};
}

// Text that is not valid JSON gives an empty array, so a slip in a test's literal shows up in the
// size check that follows it.
QJsonArray array(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

class DeviceWatchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::FakeMakerServer> _fake;
    std::unique_ptr<MakerApi> _api;
    // Not rebuilt in init(), unlike the other members. Qt Test runs the functions on one object,
    // so an id stored by an earlier test is found again by the next one's identity.
    MemorySecureStorage _storage;
    std::unique_ptr<DeviceIdentity> _identity;
    std::unique_ptr<DeviceWatchService> _watch;

    void addAlerts(std::initializer_list<int> ids)
    {
        for (int id : ids)
            _fake->addAlert(kAccount, alert(id));
    }

    // The identity checked in under the account, the watch started and its
    // first list loaded.
    void startWatching()
    {
        // The order matters: the account is set and checked in first, so the identity already
        // holds the server's alert count when the watch starts. A failing QVERIFY in here returns
        // from this helper alone, and the calling test runs on.
        _identity->setSyncAccount(kAccount);
        QVERIFY(QCoro::waitFor(_identity->checkin(true)));
        _watch->init();
        QTRY_VERIFY(_watch->loaded() && !_watch->busy());
    }

    // Counts from the start of the fake, the first load included, so tests take a value beforehand
    // and compare the difference.
    int devicesSent() const { return _fake->count(kDevices); }

private Q_SLOTS:
    void init()
    {
        _fake = std::make_unique<test::FakeMakerServer>();
        QCOMPARE(_fake->start(), QString());
        _api = std::make_unique<MakerApi>(_fake->base());
        // No clock is injected here, so the check-ins of these tests are forced and do not depend
        // on the throttle.
        _identity = std::make_unique<DeviceIdentity>(_api.get(), &_storage);
        QCoro::waitFor(_identity->init(QStringLiteral("desktop")));
        // Waits for the start-up check-in, so that it cannot mix with the requests a test counts.
        QTRY_VERIFY(_identity->appliedSeq() == 1 && !_identity->checkingIn());
        _watch = std::make_unique<DeviceWatchService>(_identity.get(), _api.get());
        // A static value shared by all watches: shortened to keep the retry in dismissAll quick,
        // and set back to 2000 in cleanup().
        DeviceWatchService::retryDelayMs = 50;
    }

    void cleanup()
    {
        // The reverse of the order of creation: the watch works on the identity and the API, and
        // the identity on the API.
        _watch.reset();
        _identity.reset();
        _api.reset();
        _fake.reset();
        DeviceWatchService::retryDelayMs = 2000;
    }

    void parseAlerts()
    {
        // Three entries remain, with the highest id first: 9, 5, 3. The id must be a whole JSON
        // number, so "5", 4.5, a missing id and the bare 7 drop out. Of the two entries with id 3
        // the first one counts, and its model is trimmed.
        const QList<DeviceAlert> alerts = parseDeviceAlerts(array(R"([
            {"id": 3, "model": " Pixel 8 ", "at": "2026-02-01T10:00:00Z"},
            {"id": 9, "platform": "ios"},
            {"id": 3, "model": "second copy"},
            {"id": "5"}, {"id": 4.5}, {"model": "no id"}, 7,
            {"id": 5, "model": "   "}])"));
        QCOMPARE(alerts.size(), 3);
        QCOMPARE(alerts.at(0).id, 9);
        QCOMPARE(alerts.at(0).platform, QStringLiteral("ios"));
        QCOMPARE(alerts.at(1).id, 5);
        // A model of blanks counts as none.
        QCOMPARE(alerts.at(1).model, std::nullopt);
        QCOMPARE(alerts.at(2).id, 3);
        QCOMPARE(alerts.at(2).model, QStringLiteral("Pixel 8"));
        QCOMPARE(*alerts.at(2).at, QDateTime(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC).toLocalTime());
        // Comparing two QDateTime values compares the moment, whatever the time zone, so local
        // time needs a check of its own.
        QCOMPARE(alerts.at(2).at->timeSpec(), Qt::LocalTime);
        // A value that is not an array gives an empty list rather than an error.
        QVERIFY(parseDeviceAlerts(QJsonValue(QStringLiteral("x"))).isEmpty());
    }

    void parseDevices()
    {
        // Fields are read one by one, and a bad one does not cost the device. The number 12
        // becomes the key "12", while a numeric model and an unreadable time count as missing. An
        // entry that is not an object is skipped, but an empty object stays as a device with an
        // empty key.
        const QList<AccountDevice> devices = parseAccountDevices(array(R"([
            {"key": 12, "ref": "AB12", "platform": "tizen", "model": 5, "first_seen_at": "not a time",
             "last_seen_at": "2026-01-05T08:30:00+02:00", "this": true},
            "skipped",
            {}])"));
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).key, QStringLiteral("12"));
        QCOMPARE(devices.at(0).ref, QStringLiteral("AB12"));
        QCOMPARE(devices.at(0).model, std::nullopt);
        QCOMPARE(devices.at(0).firstSeen, std::nullopt);
        // 08:30 at two hours ahead of UTC is 06:30 UTC.
        QCOMPARE(*devices.at(0).lastSeen, QDateTime(QDate(2026, 1, 5), QTime(6, 30), Qt::UTC).toLocalTime());
        QVERIFY(devices.at(0).isThis);
        QCOMPARE(devices.at(1).key, QString());
        QCOMPARE(devices.at(1).platform, std::nullopt);
        QVERIFY(!devices.at(1).isThis);
        QVERIFY(parseAccountDevices(QJsonObject()).isEmpty());
    }

    void labels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<QString>>("platform");
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("glyph");
        using T = std::optional<QString>;
        // With a blank model the label is the platform name alone, without the separating dot.
        QTest::newRow("linux, blank model") << "en" << T(QStringLiteral("linux")) << T(QStringLiteral("   ")) << "Computer"
                                            << int(PlatformIcon::computer) << "computer";
        QTest::newRow("tizen with model") << "en" << T(QStringLiteral("tizen")) << T(QStringLiteral("QE55Q80")) << "Samsung TV · QE55Q80"
                                          << int(PlatformIcon::television) << "tv";
        QTest::newRow("desktop in Turkish") << "tr" << T(QStringLiteral("desktop")) << T() << "Bilgisayar" << int(PlatformIcon::computer)
                                            << "computer";
        QTest::newRow("ios") << "en" << T(QStringLiteral("ios")) << T() << "iPhone / iPad" << int(PlatformIcon::smartphone)
                             << "smartphone";
        QTest::newRow("android-tv") << "tr" << T(QStringLiteral("android-tv")) << T() << "Android TV" << int(PlatformIcon::television)
                                    << "tv";
        QTest::newRow("unknown") << "en" << T(QStringLiteral("webos")) << T() << "Unknown device" << int(PlatformIcon::other)
                                 << "devices_other";
        // A missing platform is named like an unknown one, and the model is still added.
        QTest::newRow("none in Turkish") << "tr" << T() << T(QStringLiteral("X")) << "Bilinmeyen cihaz · X" << int(PlatformIcon::other)
                                         << "devices_other";
    }
    void labels()
    {
        QFETCH(QString, locale);
        QFETCH(std::optional<QString>, platform);
        QFETCH(std::optional<QString>, model);
        QFETCH(QString, label);
        QFETCH(int, icon);
        QFETCH(QString, glyph);
        // The labels come from the strings passed in, not from the system's language, so one run
        // can cover both languages.
        const L10nPtr l10n = lookupAppLocalizations(QLocale(locale));
        QCOMPARE(deviceLabel(*l10n, platform, model), label);
        QCOMPARE(int(platformIcon(platform)), icon);
        QCOMPARE(platformGlyph(platform), glyph);
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // An empty code means no error and gives an empty sentence.
        QTest::newRow("none") << QString() << QString() << QString();
        QTest::newRow("no account") << DeviceWatchService::kNoAccount
                                    << "Add an IPTV account to see the devices using it."
                                    << "Kullanan cihazları görmek için bir IPTV hesabı ekleyin.";
        QTest::newRow("verify") << DeviceWatchService::kVerify
                                << "This device could not be verified. Contact support with your device ID."
                                << "Bu cihaz doğrulanamadı. Cihaz kimliğinizle destekle iletişime geçin.";
        QTest::newRow("network") << DeviceWatchService::kNetwork << "Couldn't reach the server, please try again later"
                                 << "Sunucuya ulaşılamadı, daha sonra tekrar deneyin";
        // A code without a sentence of its own falls back to the one for the network.
        QTest::newRow("any other") << "teapot" << "Couldn't reach the server, please try again later"
                                   << "Sunucuya ulaşılamadı, daha sonra tekrar deneyin";
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        QCOMPARE(deviceErrorText(*lookupAppLocalizations(QLocale(QLocale::English)), code), english);
        QCOMPARE(deviceErrorText(*lookupAppLocalizations(QLocale(QLocale::Turkish)), code), turkish);
    }

    // With 2 alerts loaded a check-in reporting 2 sends nothing; one
    // reporting 3 exactly one request.
    void checkinCounts()
    {
        // Added before the start, so the list and the identity's count agree at 2 and the next
        // check-in brings no news.
        addAlerts({1, 2});
        startWatching();
        QCOMPARE(_watch->alerts().size(), 2);
        QCOMPARE(_identity->alertCount().value(), 2);
        const int before = devicesSent();
        QVERIFY(QCoro::waitFor(_identity->checkin(true)));
        QVERIFY(!_watch->busy()); // a refresh would have started with the count
        QCOMPARE(devicesSent(), before);

        addAlerts({3});
        QVERIFY(QCoro::waitFor(_identity->checkin(true)));
        QTRY_COMPARE(_watch->alerts().size(), 3);
        QTRY_VERIFY(!_watch->busy());
        // The count of 3 against 2 loaded alerts causes a single request, even though the list and
        // the count both change.
        QCOMPARE(devicesSent(), before + 1);
    }

    // A higher count during a running request: exactly one follow-up.
    void followUpAfterRequest()
    {
        addAlerts({1, 2});
        startWatching();
        const int before = devicesSent();
        // holdNth counts from the fake's first request on the path, so the next one is the number
        // sent so far plus 1.
        _fake->holdNth(kDevices, before + 1);
        QCoro::Task<bool> running = _watch->refresh();
        // The request has to be at the fake before the check-in reports more alerts; otherwise the
        // refresh would not be in flight and the follow-up would go untested.
        QTRY_COMPARE(_fake->held(), 1);
        addAlerts({3});
        QVERIFY(QCoro::waitFor(_identity->checkin(true)));
        QCOMPARE(devicesSent(), before + 1); // remembered, not sent
        _fake->release(kDevices, before + 1);
        QVERIFY(QCoro::waitFor(std::move(running)));
        QTRY_COMPARE(_watch->alerts().size(), 3);
        QTRY_VERIFY(!_watch->busy());
        // The held request and one follow-up.
        QCOMPARE(devicesSent(), before + 2);
    }

    // "ack" is the highest id held; a first request that fails is sent once
    // more.
    void dismissAll()
    {
        // The highest id stands in the middle, so taking the first or last one added would give a
        // wrong "ack".
        addAlerts({3, 9, 5});
        startWatching();
        const int before = devicesSent();
        // The first request gets a 502, and the second follows after retryDelayMs. The call
        // answers true because the second one succeeds.
        _fake->failNth(kDevices, before + 1, 502);
        QVERIFY(QCoro::waitFor(_watch->dismissAll()));
        const QList<test::FakeMakerServer::Logged> sent = _fake->logOf(kDevices).mid(before);
        QCOMPARE(sent.size(), 2);
        for (const test::FakeMakerServer::Logged &request : sent) {
            // Both requests are compared, as the repeated one must carry the same "ack" as the one
            // that failed.
            QCOMPARE(request.keys, (QStringList {"device_id", "account", "device_secret", "ack"}));
            QCOMPARE(request.json.value("ack").toInt(), 9);
        }
        QVERIFY(_watch->alerts().isEmpty());
        // Dismissing also sets the count kept in the identity to 0, not just the watch's own list.
        QCOMPARE(_identity->alertCount().value(), 0);
        // Nothing to dismiss: nothing sent.
        QVERIFY(QCoro::waitFor(_watch->dismissAll()));
        QCOMPARE(devicesSent(), before + 2);
    }

    // Forgetting a device the server no longer knows: one forced check-in,
    // then a plain refresh without "forget", whose success is the answer.
    void forgetUnknownDevice()
    {
        startWatching();
        // Taken from the whole log, not from one path, because the place of the check-in between
        // the device requests is part of what is tested.
        const int start = int(_fake->log.size());
        AccountDevice gone;
        gone.key = QStringLiteral("k-GONE");
        QVERIFY(QCoro::waitFor(_watch->forget(gone)));
        QStringList paths;
        QList<bool> forgets;
        for (const test::FakeMakerServer::Logged &request : _fake->log.mid(start)) {
            paths.append(request.path);
            forgets.append(request.json.contains(QStringLiteral("forget")));
        }
        // The steps in order: "forget" is refused, the device checks in, "forget" is sent once
        // more and refused again, and a plain refresh gives the final answer.
        QCOMPARE(paths, (QStringList {kDevices, kCheckin, kDevices, kDevices}));
        QCOMPARE(forgets, (QList<bool> {true, false, true, false}));
        QVERIFY(_watch->error().isEmpty());
        QVERIFY(_watch->loaded());
        // A known one goes from the list.
        QCOMPARE(_watch->devices().size(), 1);
        QVERIFY(QCoro::waitFor(_watch->forget(_watch->devices().first())));
        QVERIFY(_watch->devices().isEmpty());
    }

    // After "verify", notifications with an unchanged count send nothing;
    // an explicit refresh still does.
    void verifyHoldsBack()
    {
        addAlerts({1});
        // Status 403 on the list is what turns into the "verify" error; check-ins use another path
        // and still succeed.
        _fake->failAll(kDevices, 403);
        startWatching_verify();
        QCOMPARE(_watch->error(), DeviceWatchService::kVerify);
        const int before = devicesSent();
        // The count is still 1, as it was when the request was refused, so this notification is
        // held back.
        QVERIFY(QCoro::waitFor(_identity->checkin(true)));
        QVERIFY(!_watch->busy());
        QCOMPARE(devicesSent(), before);
        // The answer is false as the server still refuses, but the request does go out.
        QVERIFY(!QCoro::waitFor(_watch->refresh()));
        QCOMPARE(devicesSent(), before + 1);
    }

    // An account switch empties both lists at once, then loads the new
    // account's; the presented alert id stays.
    void accountSwitch()
    {
        addAlerts({4});
        startWatching();
        QCOMPARE(_watch->devices().size(), 1);
        _watch->setLastShownAlertId(4);
        _identity->setSyncAccount(QStringLiteral("other"));
        // Checked right after the switch, before any event loop runs, so the lists must be emptied
        // inside setSyncAccount. Otherwise the old account's devices would show until the new
        // reply came.
        QVERIFY(_watch->devices().isEmpty() && _watch->alerts().isEmpty());
        QVERIFY(!_watch->loaded());
        QCOMPARE(_watch->account(), QStringLiteral("other"));
        // No refresh is called here: the switch itself has to start the load.
        QTRY_VERIFY(_watch->loaded() && !_watch->busy());
        QCOMPARE(_fake->logOf(kDevices).last().json.value("account").toString(), QStringLiteral("other"));
        QCOMPARE(_watch->lastShownAlertId(), 4);
        _identity->setSyncAccount(std::nullopt);
        // Without an account a refresh answers false with an error of its own, which errorTexts
        // shows as a request to add one.
        QVERIFY(!QCoro::waitFor(_watch->refresh()));
        QCOMPARE(_watch->error(), DeviceWatchService::kNoAccount);
    }

private:
    // Like startWatching, but it waits for an error, since the refused list request leaves the
    // watch with an error to report.
    void startWatching_verify()
    {
        _identity->setSyncAccount(kAccount);
        QVERIFY(QCoro::waitFor(_identity->checkin(true)));
        _watch->init();
        QTRY_VERIFY(!_watch->error().isEmpty() && !_watch->busy());
    }
};

ZELVO_TEST_GUILESS_MAIN(DeviceWatchTest)

#include "tst_devicewatch.moc"
} // namespace tst_devicewatch
