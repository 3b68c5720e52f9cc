// Tapped notifications as the shell opens them, in the root view under
// Xvfb with two saved accounts on the loopback provider: another account's
// target asks once and, when accepted, opens that account and then the
// item; open players close before a series or the device list and stay
// for a live channel; targets that cannot be opened are dropped with a
// message.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/entry.h"
#include "ui/shell/shellnav.h"
#include "app/startup.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "features/follow/followservice.h"
#include "features/adult/adultlock.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "ui/player/screen/playerscreen.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "ui/viewtestkit.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_shellnotifications {

using namespace zelvo;

namespace {

// The tests recognise an open switch question by this title being visible, so it has to match the
// dialog's text exactly.
const QString kSwitchTitle = QStringLiteral("Switch IPTV account?");

// Searches the whole tree below the object for an exact match. isVisible() also takes hidden
// parents into account, so text in a closed popup does not count; an item without a text property
// yields an empty string and is passed over.
bool showsText(QObject *from, const QString &text)
{
    const auto all = from->findChildren<QQuickItem *>();
    for (QQuickItem *item : all) {
        if (item->isVisible() && item->property("text").toString() == text)
            return true;
    }
    return false;
}

} // namespace

// Tests drive the shell by setting a pending target or screen on FollowService, then watch the
// page stack, the open account and whether the pending value was cleared.
class ShellNotificationsTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeProvider> _provider;
    // Key of a live channel in the loaded catalogue, filled by startServices().
    QString _channel;

    // A failed check inside startServices() leaves that function alone, so the result is tested
    // here before a window is opened on half-started services. The launch gate test calls the two
    // halves itself, with the PIN set in between.
    void start()
    {
        startServices();
        if (!QTest::currentTestFailed())
            openRootView(QStringLiteral("shell"));
    }

    // Start-up's services with account a open and its catalogue loaded.
    void startServices()
    {
        QCoro::waitFor(StartUp::_services());
        AppState &state = AppState::instance();
        // Both accounts point at the same provider, so the same series keys exist in either; what
        // differs between them in these tests is the account id.
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")})
            QCoro::waitFor(state.profiles().upsert(Profile(id, QStringLiteral("Account ") + id.toUpper(),
                                                           _provider->baseUrl(), QStringLiteral("demo"),
                                                           QStringLiteral("demo-pass"))));
        // The tests count on the first saved profile being "a", the first one added.
        QCoro::waitFor(state.openProfile(state.profiles().profiles().first()));
        // Waiting for the refresh keeps the catalogue from being empty when a target is tapped, so
        // a missing item is not mistaken for a list still loading.
        QCoro::waitFor(state.refresh());
        QVERIFY(!state.catalog()->isEmpty());
        _channel = state.catalog()->channels.first()->key;
    }

    QString account() const
    {
        // An empty string stands for no open account, so comparisons need no separate check.
        const auto &profile = AppState::instance().profile();
        return profile ? profile->id() : QString();
    }

    // Stands in for a tap by leaving the target where the shell looks for it. nullopt is a
    // notification that names no account.
    void tap(const QString &key, std::optional<QString> profileId)
    {
        FollowService::instance().setPendingOpen(std::make_shared<FollowTarget>(FollowTarget{key, profileId}));
    }

    void run(const QString &script)
    {
        QString error;
        evaluateInShell(script, &error);
        // On failure this returns from the helper alone; the calling test is marked as failed but
        // carries on with its next line.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The visible button with this text, in the window or its popups.
    QQuickItem *button(const QString &text) const
    {
        const auto all = _window->contentItem()->findChildren<QQuickItem *>();
        for (QQuickItem *it : all) {
            // A button's label is often an item of its own with the same text, so the class is
            // checked too. Asking by class name avoids a private Qt header.
            if (it->inherits("QQuickAbstractButton") && it->isVisible() && it->property("text").toString() == text)
                return it;
        }
        return nullptr;
    }

    // Waits for the switch question and answers it by a click.
    void answerSwitch(bool yes)
    {
        // The question appears some time after the tap, hence the polling. A failed check here
        // ends just this helper, so a caller that must not go on has to test currentTestFailed().
        QTRY_VERIFY(showsText(_window->contentItem(), kSwitchTitle));
        QQuickItem *answer = button(yes ? QStringLiteral("Switch account") : QStringLiteral("Cancel"));
        QVERIFY(answer);
        // The click needs window coordinates, so the button's centre is mapped from its own.
        QTest::mouseClick(_window, Qt::LeftButton, {},
                          answer->mapToScene(QPointF(answer->width() / 2, answer->height() / 2)).toPoint());
        // Waits until the dialog has gone, so that a later search for the title finds a second
        // question and not the remains of this one.
        QTRY_VERIFY(!showsText(_window->contentItem(), kSwitchTitle));
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
    }

    void init()
    {
        beginCase();
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + QStringLiteral("/provider"));
        // Port 0 lets the system pick a free one. The provider must listen before startServices()
        // reads baseUrl() for the profiles.
        QVERIFY(_provider->listen(0));
    }

    void cleanup()
    {
        // The provider goes last, so requests still running while the case is wound up have a
        // server to talk to.
        endCase();
        _provider.reset();
    }

    void anotherAccountsItemAsksOnce_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("declined") << false;
    }

    void anotherAccountsItemAsksOnce()
    {
        QFETCH(bool, accept);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        QCOMPARE(account(), QStringLiteral("a"));
        // Account "a" is open and the target names "b", which is what raises the question.
        tap(QStringLiteral("series:501"), QStringLiteral("b"));
        answerSwitch(accept);
        if (QTest::currentTestFailed())
            return;
        if (accept) {
            // The other account opens, its catalogue loads, then the item.
            QTRY_COMPARE(account(), QStringLiteral("b"));
            // Reaching the detail page takes the whole chain: account switched, its catalogue
            // loaded, then the kept target looked up in it.
            QTRY_COMPARE(topPage(), QStringLiteral("seriesDetailScreen"));
            QCOMPARE(top()->property("series").toString(), QStringLiteral("series:501"));
        } else {
            QCOMPARE(account(), QStringLiteral("a"));
        }
        // Either answer uses up the target. If a declined one stayed pending, the question could
        // come back.
        QVERIFY(!FollowService::instance().pendingOpen());
        // Asked once: no second question while or after the account loads.
        QTest::qWait(200);
        QVERIFY(!showsText(_window->contentItem(), kSwitchTitle));
        // Depth 2 is the shell with the series page on it; after a refusal the shell is alone.
        QCOMPARE(depth(), accept ? 2 : 1);
    }

    void playersCloseForASeriesAndStayForAChannel()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        // The key is pasted between single quotes in the script, so it must not contain one
        // itself.
        run(QStringLiteral("Nav.openChannel(shell, '%1', [])").arg(_channel));
        QTRY_COMPARE(topPage(), QStringLiteral("playerScreen"));
        QVERIFY(!OpenPlaybacks::isEmpty());

        // A channel of the open account (an old notification without one,
        // too) opens on top of the player, which closes the one below.
        auto *first = qobject_cast<PlayerScreen *>(test::findItem(top(), QStringLiteral("playerScreenItem")));
        // Checked before use: the cast gives null if the item is missing or of another type.
        QVERIFY(first);
        // Its first start (which closes the others) is over.
        QTRY_VERIFY(first->player() && first->player()->active());
        // The second channel is tapped after the first player is active. Earlier, the first
        // player's own start could still close others and take the new one with it.
        tap(_channel, std::nullopt);
        // Shell, first player, second player: the page below stays on the stack although its
        // playback is closed, which the check on OpenPlaybacks shows.
        QTRY_COMPARE(depth(), 3);
        QCOMPARE(topPage(), QStringLiteral("playerScreen"));
        QVERIFY(!FollowService::instance().pendingOpen());
        QTRY_VERIFY(!OpenPlaybacks::contains(first));
        QVERIFY(!OpenPlaybacks::isEmpty());

        // The target names the account already open, so no question is expected and none is
        // answered.
        tap(QStringLiteral("series:502"), QStringLiteral("a"));
        QTRY_COMPARE(topPage(), QStringLiteral("seriesDetailScreen"));
        // Checked without waiting: the players must be closed by the time the series page is on
        // top.
        QVERIFY(OpenPlaybacks::isEmpty());
        QCOMPARE(top()->property("series").toString(), QStringLiteral("series:502"));
    }

    void deviceList_data()
    {
        QTest::addColumn<QString>("value");
        // Whether a question comes depends on the part after "@": "devices@b" asks while "a" is
        // open. An empty id, as in "devices@", counts as no account and goes straight to the list.
        QTest::addColumn<int>("answer"); // -1: no question, 0 declined, 1 accepted
        QTest::addColumn<QString>("accountAfter");
        QTest::newRow("without an account") << "devices" << -1 << "a";
        QTest::newRow("empty account id") << "devices@" << -1 << "a";
        QTest::newRow("the open account") << "devices@a" << -1 << "a";
        QTest::newRow("another account, declined") << "devices@b" << 0 << "a";
        QTest::newRow("another account, accepted") << "devices@b" << 1 << "b";
    }

    void deviceList()
    {
        QFETCH(QString, value);
        QFETCH(int, answer);
        QFETCH(QString, accountAfter);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        run(QStringLiteral("Nav.openChannel(shell, '%1', [])").arg(_channel));
        // A playback must be open first, or the check at the end that none is left would prove
        // nothing.
        QTRY_VERIFY(!OpenPlaybacks::isEmpty());
        FollowService::instance().setPendingScreen(value);
        if (answer >= 0)
            answerSwitch(answer == 1);
        // The pending screen is cleared in all rows, the declined one included.
        QTRY_VERIFY(!FollowService::instance().pendingScreen());
        QTRY_COMPARE(account(), accountAfter);
        if (answer == 0) {
            // Nothing is meant to happen after a refusal, so there is no change to wait for; the
            // pause gives a wrong page time to show up.
            QTest::qWait(100);
            QCOMPARE(topPage(), QStringLiteral("playerScreen"));
            return;
        }
        // With "devices@b" accepted this comes after the account change; in the other rows that
        // get here the account stays "a".
        QTRY_COMPARE(topPage(), QStringLiteral("devicesScreen"));
        QVERIFY(OpenPlaybacks::isEmpty());
    }

    void otherScreensAreLeftAlone()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        FollowService::instance().setPendingScreen(QStringLiteral("settings"));
        QTest::qWait(100);
        // The value is still there after the pause: the shell clears the screens it opens itself
        // and does not swallow a name it does not handle.
        QCOMPARE(FollowService::instance().pendingScreen(), std::optional(QStringLiteral("settings")));
        QCOMPARE(depth(), 1);
    }

    void tappedUnderTheLaunchGateOpensAfterThePin()
    {
        // The window is opened late in this test, because the gate has to be up before the root
        // view first loads.
        startServices();
        if (QTest::currentTestFailed())
            return;
        AdultLock &lock = AdultLock::instance();
        QCoro::waitFor(lock.setPin(QStringLiteral("4321")));
        lock.setPinAtLaunch(true);
        // Loading again with a PIN stored and the launch option on raises the gate, as the next
        // line confirms.
        QCoro::waitFor(lock.load());
        QVERIFY(lock.gateRaised());
        tap(QStringLiteral("series:502"), QStringLiteral("a"));
        // Waits for the PIN field in place of the shell, which cannot appear yet.
        if (!openRootView(QStringLiteral("adultPinField")))
            return;
        // Key events go to the item with active focus; digits typed before the field has it would
        // be lost.
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        QTest::qWait(100);
        // The shell does not exist at all behind the gate, as opposed to being hidden, so nothing
        // has picked up the target and it is still pending.
        QVERIFY(!item(QStringLiteral("shell")));
        QVERIFY(FollowService::instance().pendingOpen());

        for (const char digit : {'4', '3', '2', '1'})
            QTest::keyClick(_window, digit);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("shell")));
        // The shell is created after the target was set, so it must also look at what is already
        // pending and not just react to a change.
        QTRY_COMPARE(topPage(), QStringLiteral("seriesDetailScreen"));
        QCOMPARE(top()->property("series").toString(), QStringLiteral("series:502"));
        QVERIFY(!FollowService::instance().pendingOpen());
    }

    void targetsThatCannotOpenAreDropped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("profileId");
        QTest::addColumn<QString>("message");
        // The series itself exists at the provider; the id "gone" matches neither saved account,
        // so this row fails on the account alone.
        QTest::newRow("account removed") << "series:501" << "gone"
                                         << "The IPTV account of this notification has been removed.";
        // The reverse case: the account is the open one and its catalogue is loaded, but it has no
        // such key.
        QTest::newRow("item gone") << "series:999" << "a" << "The item in this notification is no longer in your list.";
    }

    void targetsThatCannotOpenAreDropped()
    {
        QFETCH(QString, key);
        QFETCH(QString, profileId);
        QFETCH(QString, message);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        tap(key, profileId);
        QTRY_VERIFY(showsText(_window->contentItem(), message));
        // No wait here: once the message is visible the target must already be cleared. The stack
        // and account below are untouched, and no question was answered.
        QVERIFY(!FollowService::instance().pendingOpen());
        QCOMPARE(depth(), 1);
        QCOMPARE(account(), QStringLiteral("a"));
    }
};

ZELVO_TEST_FUNCTION(tst_shellnotifications)(int argc, char **argv)
{
    // The application is made before prepareProcess(), which takes it, and before the test object,
    // so it is also destroyed after the test.
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    ShellNotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellnotifications.moc"
} // namespace tst_shellnotifications
