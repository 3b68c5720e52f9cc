// The settings page in the real root view under Xvfb, with real clicks:
// the accounts section follows the application state without being opened
// again, adding the first account opens it and shows Home, the catalogue
// and home media switches write their settings, the alert badge, and the
// header's back buttons.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_settingspage {

using namespace zelvo;

namespace {

// The default server is port 9 on the local machine, so a case that names no server points at no
// outside host. mergeRebuildsFromTheCache passes the fake provider's address instead, because it
// inspects the requests made there.
Profile account(const QString &id, const QString &name, const QString &server = QStringLiteral("http://127.0.0.1:9"))
{
    return Profile(id, name, server, QStringLiteral("u"), QStringLiteral("p"));
}

// The page on its own, with no shell or page stack around it. Its 500 px lie below the 600 px
// limit, which backToHomeWhenNotPushedAndNarrow needs.
const QByteArray kSettingsWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Settings
ApplicationWindow {
    width: 500
    height: 700
    visible: true
    SettingsPage { anchors.fill: parent }
}
)";

} // namespace

// Most cases call startApp(), then showSettings(), and then compare the rows with AppState while
// clicking. The helpers use QVERIFY, which on failure leaves only the helper, so each case checks
// currentTestFailed() after startApp() before it touches any item.
class SettingsPageTest : public test::ShellViewTest {
    Q_OBJECT

    void startApp(int width = 1280)
    {
        QCoro::waitFor(StartUp::_services());
        // Set before the view loads, so no case starts with automatic refresh on.
        // switchesWriteTheirSettings relies on this value: it expects false first and true after
        // one click.
        AppState::instance().settings().setAutoRefreshOnOpen(false);
        openRootView(QStringLiteral("shellRail"));
        if (QTest::currentTestFailed())
            return;
        // The resize reaches the window asynchronously, so the width is awaited before a case
        // looks at anything that depends on it. The height stays as it was.
        _window->resize(width, _window->height());
        QTRY_COMPARE(_window->width(), width);
    }

    void showSettings()
    {
        ShellNav::instance().setTab(5);
        // Existence comes first: if the section never appears, this check returns and the next
        // line does not dereference null.
        QTRY_VERIFY(item(QStringLiteral("settingsScreen")));
        QTRY_VERIFY(item(QStringLiteral("settingsScreen"))->isVisible());
    }

    // Reads the text of a named part inside a row. A part that is not found gives an empty string,
    // so QTRY_COMPARE can keep polling until the text appears.
    QString rowText(const QString &row, const char *part) const
    {
        QQuickItem *found = test::findItem(item(row), QString::fromLatin1(part));
        return found ? found->property("text").toString() : QString();
    }
    // False both for an item that does not exist and for one that is hidden. Cases that need the
    // row to be gone altogether test item() itself.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        // Waits for a frame before the position is read, so the click does not go to where the
        // item stood before its last layout.
        QVERIFY(test::waitFrameSwapped(_window));
        // The centre in window coordinates: a 200 by 40 item at (100, 60) is pressed at (200, 80).
        // The event goes to the window, not to the item, so anything lying on top would receive
        // it, as with a real click.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // The six list files of an account that has a channel, two movies and
    // no series, as a refresh leaves them.
    void cacheLists(const QString &id)
    {
        // The folder is named after the account id, so a case must open an account with the same
        // id to get these lists.
        const QString folder = _dir->file(QStringLiteral("catalog/") + id);
        QVERIFY(QDir().mkpath(folder));
        // The two live streams share a category and differ by the "HD" suffix, so they count as
        // one channel with merging on and two with it off. The film names have nothing in common,
        // so the movie count stays 2 either way.
        const QList<QPair<const char *, const char *>> files{
            {"get_live_categories.json", R"([{"category_id": "1", "category_name": "News"}])"},
            {"get_live_streams.json", R"([{"stream_id": 1, "name": "One", "category_id": "1"},
                                          {"stream_id": 2, "name": "One HD", "category_id": "1"}])"},
            {"get_vod_categories.json", R"([{"category_id": "2", "category_name": "Films"}])"},
            {"get_vod_streams.json", R"([{"stream_id": 4, "name": "Night", "category_id": "2"},
                                         {"stream_id": 5, "name": "Day", "category_id": "2"}])"},
            {"get_series_categories.json", "[]"},
            {"get_series.json", "[]"}};
        for (const auto &[name, json] : files) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            // Even an empty list is the two bytes "[]", so more than 0 bytes holds for every file.
            // The QFile is closed and flushed at the end of each pass.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(json) > 0);
        }
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    // Adding, opening and removing accounts change the rows while the page
    // stays where it is.
    void accountRowsFollowTheState()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        showSettings();
        QVERIFY(shown(QStringLiteral("settingsAddAccount")));
        QCOMPARE(rowText(QStringLiteral("settingsAddAccount"), "settingsRowTitle"), QStringLiteral("Add IPTV Account"));
        QVERIFY(!shown(QStringLiteral("settingsRefresh")));
        QVERIFY(shown(QStringLiteral("settingsDevices")));
        QVERIFY(shown(QStringLiteral("settingsHomeMedia")));

        AppState &state = AppState::instance();
        // This only saves the account. Until openProfile() runs, the row keeps its general title
        // and the refresh row stays hidden.
        QCoro::waitFor(state.profiles().upsert(account(QStringLiteral("a"), QStringLiteral("Evim"))));
        QTRY_VERIFY(shown(QStringLiteral("settingsAccount")));
        QVERIFY(!item(QStringLiteral("settingsAddAccount")));
        QCOMPARE(rowText(QStringLiteral("settingsAccount"), "settingsRowTitle"), QStringLiteral("IPTV Accounts"));
        QVERIFY(!shown(QStringLiteral("settingsRefresh")));

        QCoro::waitFor(state.openProfile(*state.profiles().byId(QStringLiteral("a"))));
        QTRY_COMPARE(rowText(QStringLiteral("settingsAccount"), "settingsRowTitle"), QStringLiteral("Evim"));
        QVERIFY(shown(QStringLiteral("settingsRefresh")));
        // This case writes no cached lists, so the opened account has nothing to count.
        QCOMPARE(rowText(QStringLiteral("settingsRefresh"), "settingsRowSubtitle"), QStringLiteral("No list"));

        click(item(QStringLiteral("settingsAccount")));
        QTRY_COMPARE(topPage(), QStringLiteral("profilesScreen"));
        // The push animation must end before the account is deleted, so the change happens while
        // the page fully covers the settings.
        QTRY_VERIFY(!stack()->property("busy").toBool());
        // Removed from the page over it: the rows under it follow.
        QCoro::waitFor(state.deleteProfile(*state.profiles().byId(QStringLiteral("a"))));
        QTRY_VERIFY(item(QStringLiteral("settingsAddAccount")));
        QVERIFY(!item(QStringLiteral("settingsRefresh"))->isVisible());
    }

    // Stands in for the form's network check: the account is saved directly and the form's
    // finish() is called with its id. The account must then open, the form must leave the stack
    // and the tab must change to 0.
    void addingTheFirstAccountOpensItAndShowsHome()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        showSettings();
        click(item(QStringLiteral("settingsAddAccount")));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        // A form for a new account carries no profile, which may reach C++ as a null or an invalid
        // QVariant.
        QVERIFY(top()->property("profile").isNull() || !top()->property("profile").isValid());
        // As a successful "Connect and save" leaves it.
        QCoro::waitFor(AppState::instance().profiles().upsert(account(QStringLiteral("b"), QStringLiteral("Yeni"))));
        // The argument is wrapped in a QVariant because an untyped parameter of a QML function has
        // that type in the meta-object system.
        QMetaObject::invokeMethod(top(), "finish", Q_ARG(QVariant, QStringLiteral("b")));
        QTRY_VERIFY(AppState::instance().profile().has_value());
        QCOMPARE(AppState::instance().profile()->id(), QStringLiteral("b"));
        QTRY_COMPARE(depth(), 1);
        // Home is shown once the account is open, which comes after the
        // profile is set and the form is gone.
        QTRY_COMPARE(ShellNav::instance().tab(), 0);
    }

    // Merging rebuilds the open account's catalogue from its cached lists,
    // without a download; with no account open only the setting changes.
    void mergeRebuildsFromTheCache()
    {
        test::FakeProvider provider(test::fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(provider.listen());
        // The lists must be on disk before the account is opened, since opening it is what loads
        // them.
        cacheLists(QStringLiteral("a"));
        startApp();
        if (QTest::currentTestFailed())
            return;
        AppState &state = AppState::instance();
        showSettings();
        // Two clicks with no account open: the setting goes from on to off and back on, so the
        // account below is opened with merging on.
        click(item(QStringLiteral("settingsMergeChannels")));
        QTRY_VERIFY(!state.settings().mergeChannels());
        click(item(QStringLiteral("settingsMergeChannels")));
        QTRY_VERIFY(state.settings().mergeChannels());

        QCoro::waitFor(state.profiles().upsert(account(QStringLiteral("a"), QStringLiteral("Evim"), provider.baseUrl())));
        QCoro::waitFor(state.openProfile(*state.profiles().byId(QStringLiteral("a"))));
        QTRY_COMPARE(state.catalog()->channels.size(), 1); // "One" and "One HD" merged
        // section() drops everything before the first bullet, so only the counts are compared and
        // the leading part of the subtitle is left open.
        QTRY_COMPARE(rowText(QStringLiteral("settingsRefresh"), "settingsRowSubtitle").section(QStringLiteral(" • "), 1),
                     QStringLiteral("1 channel, 2 movies, 0 series"));
        // Turning merging off must split the open catalogue again: 1 channel becomes 2, both in
        // the catalogue and in the row's text.
        click(item(QStringLiteral("settingsMergeChannels")));
        QTRY_VERIFY(!state.settings().mergeChannels());
        QTRY_COMPARE(state.catalog()->channels.size(), 2);
        QTRY_COMPARE(rowText(QStringLiteral("settingsRefresh"), "settingsRowSubtitle").section(QStringLiteral(" • "), 1),
                     QStringLiteral("2 channels, 2 movies, 0 series"));
        QVERIFY(!item(QStringLiteral("settingsMergeChannels"))->property("checked").toBool());
        // No list was downloaded (opening may still check the account).
        for (const HttpRequest &request : provider.requests())
            QVERIFY2(request.queryValue(QStringLiteral("action")).isEmpty(), request.rawQuery.constData());
    }

    void switchesWriteTheirSettings()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        SettingsStore &settings = AppState::instance().settings();
        showSettings();
        QVERIFY(!item(QStringLiteral("settingsShowHidden"))->property("checked").toBool());
        click(item(QStringLiteral("settingsShowHidden")));
        QTRY_VERIFY(settings.showHiddenFiles());
        QTRY_VERIFY(item(QStringLiteral("settingsShowHidden"))->property("checked").toBool());
        click(item(QStringLiteral("settingsPostersAuto")));
        QTRY_VERIFY(!settings.homeMediaPostersAuto());
        // The clicks on the other switches must leave this one at the value startApp() set.
        QVERIFY(settings.autoRefreshOnOpen() == false);
        click(item(QStringLiteral("settingsAutoRefresh")));
        QTRY_VERIFY(settings.autoRefreshOnOpen());
        // A change made elsewhere shows at once.
        settings.setShowHiddenFiles(false);
        QTRY_VERIFY(!item(QStringLiteral("settingsShowHidden"))->property("checked").toBool());
    }

    // Each count is later raised by 2. "none" covers a hidden badge that appears (0 to 2), "three"
    // a visible one whose number changes (3 to 5).
    void deviceAlertBadge_data()
    {
        QTest::addColumn<int>("alerts");
        QTest::newRow("none") << 0;
        QTest::newRow("three") << 3;
    }
    void deviceAlertBadge()
    {
        QFETCH(int, alerts);
        auto identity = std::make_unique<DeviceIdentity>();
        identity->alertCount().setValue(alerts);
        // Installed before the app starts, so the page reads this instance from the beginning. The
        // move leaves the local pointer empty; later changes go through instance().
        DeviceIdentity::setInstance(std::move(identity));
        startApp();
        if (QTest::currentTestFailed())
            return;
        showSettings();
        // The same badge item is kept for the whole case: at 0 it exists but is hidden, and it
        // must become visible without being created anew.
        QQuickItem *badge = test::findItem(item(QStringLiteral("settingsDevices")), QStringLiteral("settingsRowBadge"));
        QCOMPARE(badge->isVisible(), alerts > 0);
        if (alerts > 0)
            QCOMPARE(test::findItem(badge, QStringLiteral("settingsRowBadgeCount"))->property("text").toString(), QString::number(alerts));
        // The badge follows the count while the page is open.
        DeviceIdentity::instance().alertCount().setValue(alerts + 2);
        QTRY_VERIFY(badge->isVisible());
        QTRY_COMPARE(test::findItem(badge, QStringLiteral("settingsRowBadgeCount"))->property("text").toString(),
                     QString::number(alerts + 2));
        click(item(QStringLiteral("settingsDevices")));
        QTRY_COMPARE(topPage(), QStringLiteral("devicesScreen"));
    }

    // Pushed in a narrow window: the ordinary back arrow; in the wide
    // shell: none.
    void headerBackButtons()
    {
        // 599 is the widest window that still counts as narrow, one pixel below the limit of 600.
        startApp(599);
        if (QTest::currentTestFailed())
            return;
        QString error;
        evaluateInShell(QStringLiteral("Nav.openSettings(shell)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("settingsPage"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QQuickItem *page = top();
        // Both buttons are looked up inside this page, because the settings section in the shell
        // has buttons of the same names.
        QVERIFY(test::findItem(page, QStringLiteral("pageBack"))->isVisible());
        QVERIFY(!test::findItem(page, QStringLiteral("settingsBackToHome"))->isVisible());
        click(test::findItem(page, QStringLiteral("pageBack")));
        QTRY_COMPARE(depth(), 1);

        // The same window is widened after the pushed page has gone, so the section is now shown
        // inside the shell and needs neither button.
        _window->resize(1000, _window->height());
        QTRY_COMPARE(_window->width(), 1000);
        showSettings();
        QQuickItem *inShell = item(QStringLiteral("settingsScreen"));
        QVERIFY(!test::findItem(inShell, QStringLiteral("pageBack"))->isVisible());
        QVERIFY(!test::findItem(inShell, QStringLiteral("settingsBackToHome"))->isVisible());
    }

    // Not pushed in a window narrower than 600 (the section stayed while
    // the window narrowed): "Back to Home" shows Home.
    void backToHomeWhenNotPushedAndNarrow()
    {
        QCoro::waitFor(StartUp::_services());
        // Starts on the settings tab, so that reaching tab 0 at the end can only come from the
        // click. The services are started without the root view, as the page is loaded alone.
        ShellNav::instance().setTab(5);
        test::QmlHarness harness;
        QVERIFY(harness.load(kSettingsWindow));
        QQuickItem *home = harness.item(QStringLiteral("settingsBackToHome"));
        QVERIFY(home && home->isVisible());
        QVERIFY(!harness.item(QStringLiteral("pageBack"))->isVisible());
        harness.click(home);
        QTRY_COMPARE(ShellNav::instance().tab(), 0);
    }
};

ZELVO_TEST_MAIN(SettingsPageTest)

#include "tst_settingspage.moc"
} // namespace tst_settingspage
