// Screens bound to the open account, on real accounts of the loopback
// provider: a notification that keeps the store and the account changes
// nothing, a new store (also for the same account) rebinds and runs the
// hook, a screen that is not shown rebinds without it, no account follows
// nothing, a torn-down screen is reached by nothing (counted on the
// notifiers), and a pushed page of the old account leaves its navigator.
#include "ui/kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "support/testmain.h"
#include "ui/kit/lists/accountbinding.h"
#include "support/settle.h"
#include "ui/viewtestkit.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_accountbound {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// How many connections a signal of object has.
int listeners(const QObject *object, const char *signal)
{
    struct Peek : QObject {
        using QObject::receivers;
    };
    // A member pointer taken through the derived class calls the base's.
    int (QObject::*count)(const char *) const = &Peek::receivers;
    return (object->*count)(signal);
}

const QByteArray kStack = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

ApplicationWindow {
    id: root
    width: 600
    height: 400
    visible: true

    property int firstChanges: 0

    function pushDetail(name) { return stack.push(detail, { objectName: name }) }
    function pushPlain() { return stack.push(plain) }
    function pop() { stack.pop() }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item {
            id: first
            objectName: "firstPage"
            AccountBound {
                id: firstBound
                listenables: ["historyVersion"]
                // A first page stays even when it asks to leave.
                onAccountChanged: {
                    root.firstChanges++;
                    firstBound.leaveRouteOf(first);
                }
            }
        }
    }

    Component {
        id: detail
        Item {
            id: page
            AccountBound {
                id: bound
                listenables: ["historyVersion", "listsVersion"]
                onAccountChanged: bound.leaveRouteOf(page)
            }
        }
    }
    Component {
        id: plain
        Item { objectName: "plainPage" }
    }
}
)";

} // namespace

class AccountBoundTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;

    AppState &state() { return _account->state(); }
    static int followed(UserStore *store)
    {
        return listeners(store, SIGNAL(listsVersionChanged())) + listeners(store, SIGNAL(historyVersionChanged()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
    }

    void cleanup() { _account.reset(); }

    void rebinding()
    {
        const int appBefore = listeners(&state(), SIGNAL(changed()));
        const int lockBefore = listeners(&AdultLock::instance(), SIGNAL(changed()));
        QPointer<UserStore> first = state().userStore();
        auto screen = std::make_unique<AccountBinding>();
        screen->setListenables({u"listsVersion"_s, u"historyVersion"_s, u"adultLock"_s});
        QSignalSpy changed(screen.get(), &AccountBinding::accountChanged);
        QSignalSpy data(screen.get(), &AccountBinding::accountData);
        screen->componentComplete();
        QCOMPARE(screen->boundStore(), first.data());
        QCOMPARE(screen->accountId(), std::optional(u"a"_s));
        QCOMPARE(followed(first), 2);
        QCOMPARE(listeners(&AdultLock::instance(), SIGNAL(changed())), lockBefore + 1);
        QCOMPARE(listeners(&state(), SIGNAL(changed())), appBefore + 1);

        // The state notifies with the same store and account (a failed
        // refresh): nothing happens here.
        _account->provider().setStatus(u"/player_api.php?*action=get_live_streams*"_s, 500);
        QSignalSpy notified(&state(), &AppState::changed);
        QCOMPARE(QCoro::waitFor(state().refresh()).kind, RefreshOutcomeKind::failed);
        QVERIFY(notified.count() > 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(screen->revision(), 0);
        QCOMPARE(followed(first), 2);
        _account->provider().clearFaults();

        // Followed data runs the data hook and a rebuild; the rest does not.
        first->toggleFavorite(u"movie:1001"_s);
        QCOMPARE(data.count(), 1);
        QCOMPARE(screen->revision(), 1);
        first->setMyRating(u"movie:1001"_s, 4);
        QCOMPARE(data.count(), 1);

        // The same account opened again: a new store, so a rebind and the hook.
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        QVERIFY(state().userStore() != first.data());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(screen->boundStore(), state().userStore());
        if (first)
            QCOMPARE(followed(first), 0);
        QCOMPARE(followed(state().userStore()), 2);
        QCOMPARE(listeners(&AdultLock::instance(), SIGNAL(changed())), lockBefore + 1);

        // Another account, then none at all: the hook still runs, nothing
        // is followed.
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(screen->accountId(), std::optional(u"b"_s));
        for (const QString &id : {u"a"_s, u"b"_s})
            QVERIFY(test::succeeds(state().deleteProfile(_account->profile(id))));
        QTRY_VERIFY(!state().profile());
        QCOMPARE(changed.count(), 3);
        QVERIFY(!screen->hasStore());
        QCOMPARE(screen->accountId(), std::nullopt);
        QCOMPARE(screen->boundCount(), 0);
        QCOMPARE(listeners(&AdultLock::instance(), SIGNAL(changed())), lockBefore);

        // Torn down: the state and the next store reach nothing of it.
        QCOMPARE(_account->open(u"c"_s).kind, RefreshOutcomeKind::ok);
        QCOMPARE(followed(state().userStore()), 2);
        const int appWith = listeners(&state(), SIGNAL(changed()));
        screen.reset();
        QCOMPARE(followed(state().userStore()), 0);
        QCOMPARE(listeners(&state(), SIGNAL(changed())), appWith - 1);
        QCOMPARE(listeners(&AdultLock::instance(), SIGNAL(changed())), lockBefore);
    }

    void notShownRebindsWithoutTheHook()
    {
        QQuickItem offscreen; // in no window
        AccountBinding screen;
        screen.setView(&offscreen);
        screen.setListenables({u"historyVersion"_s});
        QSignalSpy changed(&screen, &AccountBinding::accountChanged);
        QSignalSpy data(&screen, &AccountBinding::accountData);
        screen.componentComplete();
        QVERIFY(!screen.mounted());
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QCOMPARE(screen.boundStore(), state().userStore());
        QCOMPARE(listeners(state().userStore(), SIGNAL(historyVersionChanged())), 1);
        QCOMPARE(changed.count(), 0);
        state().userStore()->markWatched(u"movie:1001"_s);
        QCOMPARE(data.count(), 0);
        QCOMPARE(screen.revision(), 0);
    }

    void pagesOfTheOldAccountLeave()
    {
        test::QmlHarness h;
        QVERIFY(h.load(kStack, u"Stack.qml"_s));
        QQuickItem *stack = h.item(u"stack"_s);
        const auto depth = [stack] { return stack->property("depth").toInt(); };
        const auto push = [&](const char *method, const QVariant &name = {}) {
            QVariant page;
            if (name.isValid())
                QMetaObject::invokeMethod(h.window(), method, Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, name));
            else
                QMetaObject::invokeMethod(h.window(), method, Q_RETURN_ARG(QVariant, page));
            return QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); });
        };

        // The binding takes the page it is declared in as its screen.
        QQuickItem *first = h.item(u"firstPage"_s);
        QCOMPARE(first->findChild<AccountBinding *>()->view(), first);

        // A pushed page on top leaves; the first page stays.
        QVERIFY(push("pushDetail", u"detail"_s));
        QCOMPARE(depth(), 2);
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(h.window()->property("firstChanges").toInt(), 1);
        QTest::qWait(100);
        QCOMPARE(depth(), 1);

        // A covered page leaves once it is uncovered.
        QVERIFY(push("pushDetail", u"covered"_s));
        QVERIFY(push("pushPlain"));
        QCOMPARE(depth(), 3);
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        QTest::qWait(200);
        QCOMPARE(depth(), 3);
        QMetaObject::invokeMethod(h.window(), "pop");
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(stack->property("currentItem").value<QQuickItem *>()->objectName(), u"firstPage"_s);
    }
};

ZELVO_TEST_MAIN(AccountBoundTest)

#include "tst_accountbound.moc"
} // namespace tst_accountbound
