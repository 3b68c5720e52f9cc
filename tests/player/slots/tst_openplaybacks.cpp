// The registry of open player screens: completions, closing with and
// without hand-over within its time limits, the adult pause and the
// removal of a screen's routes.
#include "player/slots/openplaybacks.h"
#include "player/routestack.h"
#include "player/playertestkit.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_openplaybacks {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// A player screen whose answer to a close request the case chooses.
class FakePlayback : public OpenPlayback {
public:
    // How the screen answers closeNow(): out of the registry before the call returns, out 50 ms
    // later through the event loop, not out at all, or an exception thrown out of the call.
    enum class OnClose { leaveAtOnce, leaveLater, stay, fail };

    // Registers itself, so a case only has to declare a screen to have it open. The closing answer
    // does not matter to cases that never close anything.
    explicit FakePlayback(OnClose onClose = OnClose::leaveAtOnce, bool holdsDownloads = false, bool adult = false)
        : onClose(onClose), holdsDownloads(holdsDownloads), adult(adult)
    {
        OpenPlaybacks::add(this);
    }

    QObject *playbackRoute() const override { return route; }
    bool closeNow(bool handOverDownloads) override
    {
        // Noted before the hook and before the answer, so a request shows up here even when the
        // screen then throws. The list keeps one entry per request, each with the hand-over flag
        // it came with.
        asked.append(handOverDownloads);
        // Runs while the registry is still in the middle of its closing round, which lets a case
        // change the set of open screens at that moment.
        if (then)
            then();
        switch (onClose) {
        case OnClose::leaveAtOnce:
            OpenPlaybacks::remove(this);
            break;
        case OnClose::leaveLater:
            // The timer captures the bare pointer and has no context object, so the screen must
            // outlive the 50 ms. The cases using this answer wait for the closing to finish before
            // the screen goes out of scope.
            QTimer::singleShot(50, [this] { OpenPlaybacks::remove(this); });
            break;
        case OnClose::stay:
            break;
        case OnClose::fail:
            throw std::runtime_error("the screen could not close");
        }
        // Downloads can be handed over once: it takes both the request and something held, and the
        // flag drops afterwards. A holder asked with true returns true and holds nothing more;
        // asked with false it returns false and keeps them.
        const bool handed = handOverDownloads && holdsDownloads;
        holdsDownloads = holdsDownloads && !handed;
        return handed;
    }
    bool playsAdult() const override { return adult; }
    void pauseForGate() override { ++paused; }

    OnClose onClose;
    bool holdsDownloads;
    bool adult;
    // Not owned. Null stands for a registered screen that has no route.
    QObject *route = nullptr;
    std::function<void()> then;
    QList<bool> asked;
    int paused = 0;
};

// A navigator of named routes, bottom first.
class FakeNavigator : public RouteStack {
public:
    QList<QObject *> routes() const override { return stack; }
    // removeLast() needs a non-empty list, so the code under test may pop only while a route is
    // left.
    void pop() override { stack.removeLast(); }
    void removeRoute(QObject *route) override { stack.removeOne(route); }
    QStringList names() const
    {
        QStringList names;
        for (QObject *route : stack)
            names.append(route->objectName());
        return names;
    }
    // Bare pointers: taking a route off the stack does not delete it, so a case can still use its
    // screens' routes afterwards.
    QList<QObject *> stack;
};

} // namespace

class OpenPlaybacksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The registry is static state shared by all cases. Qt Test calls this after a failed case
    // too, so screens left over from one cannot show up in the next.
    void cleanup() { OpenPlaybacks::resetForTest(); }
    void registersOnceAndCompletesOnLeaving();
    void closeOthersHandsOverAndWaits();
    void closeOthersAloneAnswersAtOnce();
    void closeAllGivesUpOnAScreenThatStays();
    void closingSurvivesAScreenTakingAnotherWithIt();
    void pauseAdultPausesOnlyAdultScreens();
    void removeWithRoutesAbove_data();
    void removeWithRoutesAbove();
};

void OpenPlaybacksTest::registersOnceAndCompletesOnLeaving()
{
    // Listening before the first screen exists, so the counts start at zero: two registrations
    // make 2, the repeated add() nothing, the destruction of one screen and the removal of the
    // other bring it to 4.
    QSignalSpy changes(&OpenPlaybacks::instance(), &OpenPlaybacks::changed);
    auto first = std::make_unique<FakePlayback>();
    FakePlayback second;
    QVERIFY(!OpenPlaybacks::isEmpty());
    QVERIFY(OpenPlaybacks::othersThan(first.get()));
    // The constructor has registered this screen already, so add() hands back the waiter it has.
    // Holding the shared pointer keeps the waiter readable after the screen is destroyed.
    const std::shared_ptr<CloseWaiter> waiter = OpenPlaybacks::add(first.get());
    QCOMPARE(OpenPlaybacks::add(first.get()), waiter);
    QCOMPARE(changes.count(), 2);

    QSignalSpy completed(waiter.get(), &CloseWaiter::completed);
    first.reset(); // leaving the registry is part of going away
    QVERIFY(waiter->isCompleted());
    QCOMPARE(completed.count(), 0); // delivered later, not inside the destructor
    QTRY_COMPARE(completed.count(), 1);
    QVERIFY(!OpenPlaybacks::othersThan(&second));
    OpenPlaybacks::remove(&second);
    QVERIFY(OpenPlaybacks::isEmpty());
    QCOMPARE(changes.count(), 4);
    // Gives a second completion the time to arrive if one were queued; the count has to stay at
    // one.
    QTest::qWait(20);
    QCOMPARE(completed.count(), 1);
}

void OpenPlaybacksTest::closeOthersHandsOverAndWaits()
{
    FakePlayback holder(FakePlayback::OnClose::leaveLater, true);
    FakePlayback plain(FakePlayback::OnClose::leaveAtOnce);
    FakePlayback caller(FakePlayback::OnClose::stay);
    QElapsedTimer clock;
    clock.start();
    // Both other screens are asked in this call. The plain one leaves inside it, the holder needs
    // another 50 ms, so the task cannot be done yet.
    auto closed = start(OpenPlaybacks::closeOthers(&caller));
    QVERIFY(!closed->done); // waits for the holder to go
    QTRY_VERIFY_WITH_TIMEOUT(closed->done, 1500);
    // The holder goes after 50 ms, so the wait has to end with the last screen leaving and not
    // with time running out.
    QVERIFY2(clock.elapsed() < 900, "waited for screens that were gone");
    // One hand-over is enough for true: the plain screen's false does not cancel what the holder
    // gave.
    QCOMPARE(closed->value, std::optional<bool>(true));
    QCOMPARE(holder.asked, QList<bool>{true});
    QCOMPARE(plain.asked, QList<bool>{true});
    QVERIFY(caller.asked.isEmpty());
    QVERIFY(!holder.holdsDownloads);
    QVERIFY(OpenPlaybacks::contains(&caller));
    QVERIFY(!OpenPlaybacks::othersThan(&caller));

    // No one else held downloads: nothing to take over.
    FakePlayback other(FakePlayback::OnClose::leaveAtOnce);
    auto again = start(OpenPlaybacks::closeOthers(&caller));
    QTRY_VERIFY(again->done);
    QCOMPARE(again->value, std::optional<bool>(false));
}

void OpenPlaybacksTest::closeOthersAloneAnswersAtOnce()
{
    FakePlayback caller(FakePlayback::OnClose::stay);
    auto closed = start(OpenPlaybacks::closeOthers(&caller));
    // Checked without waiting: with nobody else to close, the task must finish before control
    // returns to the event loop.
    QVERIFY(closed->done);
    QCOMPARE(closed->value, std::optional<bool>(false));
    QVERIFY(caller.asked.isEmpty());
}

void OpenPlaybacksTest::closeAllGivesUpOnAScreenThatStays()
{
    FakePlayback failing(FakePlayback::OnClose::fail, true);
    FakePlayback staying(FakePlayback::OnClose::stay, true);
    FakePlayback leaving(FakePlayback::OnClose::leaveLater);
    QElapsedTimer clock;
    clock.start();
    auto closed = start(OpenPlaybacks::closeAll());
    QTRY_VERIFY_WITH_TIMEOUT(closed->done, 4000);
    const qint64 took = clock.elapsed();
    // Two of the three screens never leave, so the time limit decides, at about two seconds. Less
    // than 1800 ms would mean giving up early; a limit counted anew for each remaining screen
    // would land well past 2600 ms.
    QVERIFY2(took >= 1800 && took < 2600, qPrintable(QStringLiteral("closeAll took %1 ms").arg(took)));
    QCOMPARE(closed->error, QString());
    QCOMPARE(closed->value, std::optional<bool>(false)); // no hand-over asked
    // The failing screen did not keep the others from being asked.
    QCOMPARE(failing.asked, QList<bool>{false});
    QCOMPARE(staying.asked, QList<bool>{false});
    QCOMPARE(leaving.asked, QList<bool>{false});
    QVERIFY(staying.holdsDownloads);
    // Giving up ends the waiting, not the registration: a screen that stays open remains in the
    // registry.
    QVERIFY(OpenPlaybacks::contains(&staying));
    QVERIFY(!OpenPlaybacks::contains(&leaving));
}

void OpenPlaybacksTest::closingSurvivesAScreenTakingAnotherWithIt()
{
    auto first = std::make_unique<FakePlayback>(FakePlayback::OnClose::leaveAtOnce);
    auto second = std::make_unique<FakePlayback>(FakePlayback::OnClose::leaveAtOnce);
    // Destroys the second screen from inside the first one's closeNow(). A list of screens taken
    // before the round then holds a dead pointer, so the round has to look at the registry again
    // before it asks the next one.
    first->then = [&second] { second.reset(); };
    auto closed = start(OpenPlaybacks::closeAll());
    // Far below the two seconds closeAll() grants a screen that stays, so waiting for the
    // destroyed one would fail here.
    QTRY_VERIFY_WITH_TIMEOUT(closed->done, 500);
    QCOMPARE(closed->error, QString());
    QVERIFY(!second);
    QVERIFY(OpenPlaybacks::isEmpty());
}

void OpenPlaybacksTest::pauseAdultPausesOnlyAdultScreens()
{
    FakePlayback adult(FakePlayback::OnClose::stay, false, true);
    FakePlayback family(FakePlayback::OnClose::stay);
    FakePlayback otherAdult(FakePlayback::OnClose::stay, false, true);
    OpenPlaybacks::pauseAdult();
    QCOMPARE(adult.paused, 1);
    QCOMPARE(family.paused, 0);
    QCOMPARE(otherAdult.paused, 1);
    // Still alive but no longer registered, so the second pause must pass it by: its count stays
    // at 1 while the other adult screen goes to 2.
    OpenPlaybacks::remove(&otherAdult);
    OpenPlaybacks::pauseAdult();
    QCOMPARE(adult.paused, 2);
    QCOMPARE(otherAdult.paused, 1);
    QVERIFY(adult.asked.isEmpty()); // paused, not closed
}

// Stacks are written bottom first. "otherPlayers" names the routes of further registered screens,
// which need not be on the stack.
void OpenPlaybacksTest::removeWithRoutesAbove_data()
{
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("otherPlayers");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    QTest::newRow("on top") << QStringList{"home", "player"} << "player" << none << QStringList{"home"};
    QTest::newRow("pages above") << QStringList{"home", "player", "sheet", "page"} << "player" << none
                                 << QStringList{"home"};
    QTest::newRow("pages below stay") << QStringList{"home", "series", "player"} << "player" << none
                                      << QStringList{"home", "series"};
    // A route that is not on the stack removes nothing, not even the page on top.
    QTest::newRow("not shown") << QStringList{"home", "page"} << "player" << none << QStringList{"home", "page"};
    // Popping down to the player would take the other player along, so the routes between them
    // have to be removed one by one.
    QTest::newRow("another player above, pages between")
        << QStringList{"home", "player", "series", "page", "other"} << "player" << QStringList{"other"}
        << QStringList{"home", "other"};
    QTest::newRow("another player with a page on it")
        << QStringList{"home", "player", "series", "other", "sheet"} << "player" << QStringList{"other"}
        << QStringList{"home", "other"};
    QTest::newRow("another player below") << QStringList{"home", "other", "player", "page"} << "player"
                                          << QStringList{"other"} << QStringList{"home", "other"};
    QTest::newRow("another player not shown") << QStringList{"home", "player", "page"} << "player"
                                              << QStringList{"gone"} << QStringList{"home"};
}

void OpenPlaybacksTest::removeWithRoutesAbove()
{
    QFETCH(QStringList, stack);
    QFETCH(QString, route);
    QFETCH(QStringList, otherPlayers);
    QFETCH(QStringList, expected);

    // Parent of every route, and declared first so that it is destroyed last, after the screens
    // and the navigator that point to the routes.
    QObject owner;
    QHash<QString, QObject *> routes;
    // The same name gives the same object, so a screen's route and its stack entry are one
    // pointer. A name missing from the stack gets an object the navigator does not know, as in
    // "not shown" and "another player not shown".
    auto named = [&](const QString &name) {
        if (!routes.contains(name)) {
            routes[name] = new QObject(&owner);
            routes[name]->setObjectName(name);
        }
        return routes[name];
    };
    FakeNavigator navigator;
    for (const QString &name : stack)
        navigator.stack.append(named(name));
    FakePlayback self(FakePlayback::OnClose::stay);
    self.route = named(route);
    std::vector<std::unique_ptr<FakePlayback>> others;
    for (const QString &name : otherPlayers) {
        // Held by pointer because the registry knows a screen by its address, which must not move
        // when the vector grows.
        others.push_back(std::make_unique<FakePlayback>(FakePlayback::OnClose::stay));
        others.back()->route = named(name);
    }
    // A registered screen without a route changes nothing.
    FakePlayback routeless(FakePlayback::OnClose::stay);

    OpenPlaybacks::removeWithRoutesAbove(navigator, self.route, &self);
    QCOMPARE(navigator.names(), expected);
}

ZELVO_TEST_GUILESS_MAIN(OpenPlaybacksTest)

#include "tst_openplaybacks.moc"
} // namespace tst_openplaybacks
