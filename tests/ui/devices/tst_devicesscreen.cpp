// My Devices and Home's new-device banner on the real root view, against
// the maker's-server fake: the page's states (no account, public list, the
// code still being derived), the own device's tag, removing with its
// confirmation and toasts, and the banner's line and buttons.
#include "data/makerapi.h"
#include "data/userstore/syncservice.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "state/devicewatchservice.h"
#include "support/fakemakerserver.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/settings/settingstestkit.h"

#include <QCoroTask>
#include <QTest>

namespace tst_devicesscreen {

using namespace zelvo;
using test::findItem;
using namespace Qt::StringLiterals;

namespace {

const QString kDevices = u"/zelvoiptv/devices"_s;
const QString kAccount = u"5e1d"_s;

QJsonObject alert(int id, const QString &model)
{
    return {{u"id"_s, id}, {u"key"_s, u"k%1"_s.arg(id)}, {u"platform"_s, u"android"_s}, {u"model"_s, model},
            {u"at"_s, u"2026-02-01T10:00:00Z"_s}};
}

} // namespace

class DevicesScreenTest : public test::SettingsViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeMakerServer> _fake;
    std::unique_ptr<test::FakeProvider> _provider;

    // Requests to the list that asked to forget a device.
    int forgetsSent() const
    {
        int n = 0;
        for (const auto &request : _fake->logOf(kDevices))
            n += request.json.contains(u"forget"_s) ? 1 : 0;
        return n;
    }

    QString shownText(const QString &name) const
    {
        QQuickItem *found = shownItem(name);
        return found ? found->property("text").toString() : QString();
    }

    // The settings page with the identity checked in at the fake.
    bool start()
    {
        if (!startSettings())
            return false;
        return QTest::qWaitFor([] { return DeviceIdentity::instance().deviceId() && !DeviceIdentity::instance().checkingIn(); });
    }

    // The identity on the login (no account opened: the page lists it).
    void joinLogin()
    {
        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.setSyncAccount(kAccount);
        QVERIFY(QCoro::waitFor(identity.checkin(true)));
        QTRY_VERIFY(DeviceWatchService::instance().loaded() && !DeviceWatchService::instance().busy());
    }

    void openDevices()
    {
        click(u"settingsDevices"_s);
        settle();
    }

    // The pushed page in place and its first refresh answered.
    void settle()
    {
        QTRY_COMPARE(topPage(), u"devicesScreen"_s);
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QTRY_VERIFY(!DeviceWatchService::instance().busy());
    }

    // The remove entry of a device's menu, shown.
    void openRemove(const QString &key)
    {
        // The first press after a dialog closed may only dismiss what it left.
        for (int attempt = 0; attempt < 3 && !shownItem(u"deviceRemove"_s); ++attempt) {
            click(findItem(item(u"device_"_s + key), u"deviceMenu"_s));
            // Not shown in time: the loop presses again.
            (void)QTest::qWaitFor([this] { return shownItem(u"deviceRemove"_s) != nullptr; }, 1000);
        }
        click(u"deviceRemove"_s);
    }

    void openAccount(const Profile &profile)
    {
        AppState &state = AppState::instance();
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }

    void init()
    {
        beginSettingsCase();
        _fake = std::make_unique<test::FakeMakerServer>();
        QCOMPARE(_fake->start(), QString());
        MakerApi::setInstanceForTest(std::make_unique<MakerApi>(_fake->base()));
        // No sync service: nothing derives an account code behind the test.
        SyncService::setInstance(nullptr);
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + u"/provider"_s);
        QVERIFY(_provider->listen());
    }

    void cleanup()
    {
        endSettingsCase();
        SyncService::setInstance(nullptr);
        MakerApi::setInstanceForTest(nullptr);
        _provider.reset();
        _fake.reset();
    }

    void withoutAccountOnlyTheOffer()
    {
        QVERIFY(start());
        openDevices();
        QTRY_VERIFY(shownItem(u"devicesNoAccount"_s));
        QCOMPARE(shownText(u"emptyStateTitle"_s), u"No IPTV account yet"_s);
        QVERIFY(!shownItem(u"devicesRefresh"_s));
        QVERIFY(!shownItem(u"devicesList"_s));
        click(u"emptyStateAction"_s);
        QTRY_COMPARE(topPage(), u"profileEditScreen"_s);
    }

    // A build without a server, with or without an account: the reason,
    // this device alone, and nothing to retry or refresh.
    void withoutAServiceThisDeviceAlone()
    {
        MakerApi::setInstanceForTest(std::make_unique<MakerApi>(QString()));
        QVERIFY(start());
        openDevices();
        QTRY_VERIFY(shownItem(u"devicesList"_s));
        QVERIFY(!shownItem(u"devicesNoAccount"_s));
        QCOMPARE(shownText(u"devicesErrorText"_s),
                 u"This build of Zelvo Player has no device service, so the devices using your account can't be "
                 "shown. Only this device is listed."_s);
        QQuickItem *row = shownItem(u"device_"_s);
        QVERIFY(row);
        QCOMPARE(findItem(row, u"deviceLabel"_s)->property("text").toString(), u"Computer"_s);
        QVERIFY(findItem(row, u"deviceThisTag"_s)->isVisible());
        for (const QString &name : {u"devicesRetry"_s, u"devicesRefresh"_s, u"devicesProgress"_s})
            QVERIFY2(!shownItem(name), qPrintable(name));

        DeviceIdentity::instance().setSyncAccount(kAccount);
        QTRY_VERIFY(shownItem(u"device_"_s));
        QCOMPARE(shownText(u"devicesErrorText"_s).left(46), u"This build of Zelvo Player has no device servi"_s);
        QCOMPARE(_fake->count(kDevices), 0);
    }

    void publicListOnlyItsText()
    {
        QVERIFY(start());
        openAccount(Profile(u"m"_s, u"Open list"_s, _provider->baseUrl() + u"/playlist.m3u"_s, {}, {},
                            ProfileKind::m3u));
        openDevices();
        QTRY_VERIFY(shownItem(u"devicesPublic"_s));
        QVERIFY(shownText(u"emptyStateMessage"_s).startsWith(u"This M3U list is public"_s));
        QVERIFY(!shownItem(u"emptyStateTitle"_s));
        QVERIFY(!shownItem(u"devicesRefresh"_s));
        QVERIFY(!shownItem(u"devicesList"_s));
    }

    // An open login whose code is not there yet: the bar, never the error.
    void underivedCodeShowsTheBarOnly()
    {
        QVERIFY(start());
        openAccount(Profile(u"a"_s, u"Account a"_s, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s));
        // The account's own derivation ends first (on a busy machine after
        // the catalogue), else it would put the code back behind the test;
        // then it is taken away, as before the derivation ends.
        DeviceIdentity &identity = DeviceIdentity::instance();
        QTRY_VERIFY_WITH_TIMEOUT(identity.syncAccount() && !identity.checkingIn(), 15000);
        identity.setSyncAccount(std::nullopt);
        openDevices();
        QTRY_COMPARE(DeviceWatchService::instance().error(), DeviceWatchService::kNoAccount);
        QVERIFY(shownItem(u"devicesProgress"_s));
        QVERIFY(shownItem(u"devicesRefresh"_s));
        QVERIFY(!shownItem(u"devicesError"_s));
    }

    void ownDeviceTaggedOthersRemoved()
    {
        QVERIFY(start());
        const QString me = *DeviceIdentity::instance().deviceId();
        _fake->addDevice(kAccount, {u"k-me"_s, u"ME01"_s, me, u"linux"_s, QJsonValue::Null,
                                    u"2026-01-02T09:00:00Z"_s, u"2026-02-03T09:00:00Z"_s});
        _fake->addDevice(kAccount, {u"k-tv"_s, u"TV02"_s, {}, u"tizen"_s, u"QE55"_s, u"2026-01-04T09:00:00Z"_s,
                                    u"2026-02-05T09:00:00Z"_s});
        _fake->addDevice(kAccount, {u"k-ph"_s, u"PH03"_s, {}, u"ios"_s, QJsonValue::Null, {}, {}});
        joinLogin();
        openDevices();
        QTRY_VERIFY(shownItem(u"device_k-tv"_s));

        QQuickItem *mine = item(u"device_k-me"_s);
        QVERIFY(findItem(mine, u"deviceLabel"_s)->property("text").toString().startsWith(u"Computer"_s));
        QVERIFY(findItem(mine, u"deviceThisTag"_s)->isVisible());
        QVERIFY(!findItem(mine, u"deviceMenu"_s)->isVisible());
        QQuickItem *tv = item(u"device_k-tv"_s);
        QCOMPARE(findItem(tv, u"deviceLabel"_s)->property("text").toString(), u"Samsung TV · QE55"_s);
        const QString subtitle = findItem(tv, u"deviceSubtitle"_s)->property("text").toString();
        QVERIFY2(subtitle.startsWith(u"Last seen "_s) && subtitle.contains(u" · Added "_s)
                     && subtitle.endsWith(u" · …TV02"_s),
                 qPrintable(subtitle));
        QVERIFY(!findItem(tv, u"deviceThisTag"_s)->isVisible());
        QVERIFY(shownItem(u"devicesNote"_s));

        // Cancelled: nothing is sent.
        openRemove(u"k-tv"_s);
        QTRY_VERIFY(shownItem(u"confirmNo"_s));
        QVERIFY(shownText(u"confirmMessage"_s).startsWith(u"Remove Samsung TV · QE55 from the list?"_s));
        click(u"confirmNo"_s);
        QTRY_VERIFY(!shownItem(u"confirmDialog"_s));
        QCOMPARE(forgetsSent(), 0);

        openRemove(u"k-tv"_s);
        click(u"confirmYes"_s);
        QTRY_COMPARE(shownText(u"appToast"_s), u"Removed from the list"_s);
        QVERIFY(!item(u"appToast"_s)->property("error").toBool());
        QCOMPARE(forgetsSent(), 1);
        QTRY_VERIFY(!item(u"device_k-tv"_s));

        // A refused device gets the verify sentence as an error toast.
        _fake->failAll(kDevices, 403);
        openRemove(u"k-ph"_s);
        click(u"confirmYes"_s);
        QTRY_COMPARE(shownText(u"appToast"_s),
                     u"This device could not be verified. Contact support with your device ID."_s);
        QVERIFY(item(u"appToast"_s)->property("error").toBool());
        QVERIFY(item(u"device_k-ph"_s));
        QTRY_VERIFY(shownItem(u"devicesRetry"_s));
        QCOMPARE(shownText(u"devicesErrorText"_s),
                 u"This device could not be verified. Contact support with your device ID."_s);
    }

    // Three alerts: the newest named, "+2 more"; one: no suffix. Dismiss is
    // off while a request runs and acknowledges the alerts.
    void bannerNamesTheNewestAlert()
    {
        QVERIFY(start());
        _fake->addAlert(kAccount, alert(3, u"Pixel 7"_s));
        _fake->addAlert(kAccount, alert(9, u"Pixel 9"_s));
        _fake->addAlert(kAccount, alert(5, u"Pixel 8"_s));
        joinLogin();
        ShellNav::instance().setTab(0);
        QTRY_VERIFY(shownItem(u"newDeviceBanner"_s));
        const QString line = shownText(u"newDeviceText"_s);
        QVERIFY2(line.startsWith(u"A new device opened your account: Android · Pixel 9 · "_s), qPrintable(line));
        QVERIFY2(line.endsWith(u"  +2 more"_s), qPrintable(line));

        // While a request runs, neither Dismiss nor Dismiss all can be pressed.
        _fake->holdNth(kDevices, _fake->count(kDevices) + 1);
        DeviceWatchService::instance().refresh();
        QTRY_VERIFY(DeviceWatchService::instance().busy());
        QVERIFY(!shownItem(u"newDeviceDismiss"_s)->isEnabled());
        click(u"newDeviceReview"_s);
        QTRY_COMPARE(topPage(), u"devicesScreen"_s);
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QTRY_VERIFY(shownItem(u"devicesDismissAll"_s));
        QVERIFY(!shownItem(u"devicesDismissAll"_s)->isEnabled());
        QVERIFY(shownItem(u"devicesProgress"_s));
        QVERIFY(!shownItem(u"devicesRetry"_s));
        _fake->release(kDevices, _fake->count(kDevices));
        QTRY_VERIFY(!DeviceWatchService::instance().busy());
        QVERIFY(shownItem(u"devicesAlert0"_s));
        QVERIFY(shownItem(u"devicesAlert2"_s));
        click(u"pageBack"_s);
        QTRY_VERIFY(topPage() != u"devicesScreen"_s && !stack()->property("busy").toBool());
        QTRY_VERIFY(shownItem(u"newDeviceDismiss"_s) && shownItem(u"newDeviceDismiss"_s)->isEnabled());

        click(u"newDeviceDismiss"_s);
        QTRY_VERIFY(!shownItem(u"newDeviceBanner"_s));
        QVERIFY(_fake->alerts(kAccount).isEmpty());

        _fake->addAlert(kAccount, alert(12, u"Pixel 10"_s));
        QVERIFY(QCoro::waitFor(DeviceWatchService::instance().refresh()));
        QTRY_VERIFY(shownItem(u"newDeviceBanner"_s));
        QVERIFY2(!shownText(u"newDeviceText"_s).contains(u"more"_s), qPrintable(shownText(u"newDeviceText"_s)));
    }
};

ZELVO_TEST_FUNCTION(tst_devicesscreen)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    DevicesScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicesscreen.moc"
} // namespace tst_devicesscreen
