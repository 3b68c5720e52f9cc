// The QML face of the open player registry: screens that place a handle
// register for their lifetime, the singleton follows and closes them, and
// a screen takes its route off a StackView or a navigator of its own.
#include "support/testmain.h"
#include "ui/playback/openplaybackhandle.h"
#include "ui/viewtestkit.h"
#include "player/slots/openplaybacks.h"
#include "player/sleeptimer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>

// Its own namespace: the files of a test folder compile together.
namespace tst_playbacks {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Two player screens in loaders; each goes away when asked to close.
const QByteArray kScreens = R"(
import QtQuick
import Zelvo.Playback
Window {
    id: root
    width: 200; height: 200
    property bool oneShown: true
    property bool twoShown: true
    property bool empty: Playbacks.isEmpty
    property var answers: []
    property var asked: []
    property int onePaused: 0
    property int twoPaused: 0
    function closeAll() { Playbacks.closeAll(function (handed) { root.answers = root.answers.concat([handed]) }) }
    function closeOthers(handle) { handle.closeOthers(function (handed) { root.answers = root.answers.concat([handed]) }) }
    Loader {
        active: root.oneShown
        sourceComponent: Item {
            OpenPlaybackHandle {
                objectName: "one"
                playsAdult: true
                holdsDownloads: true
                onCloseRequested: handOver => { root.asked = root.asked.concat(["one " + handOver]); root.oneShown = false }
                onPauseRequested: root.onePaused++
            }
        }
    }
    Loader {
        active: root.twoShown
        sourceComponent: Item {
            OpenPlaybackHandle {
                objectName: "two"
                onCloseRequested: handOver => { root.asked = root.asked.concat(["two " + handOver]); root.twoShown = false }
                onPauseRequested: root.twoPaused++
            }
        }
    }
}
)";

// A StackView whose player page takes its route away when asked to close.
const QByteArray kStack = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Playback
Window {
    id: root
    width: 200; height: 200
    property alias stack: stack
    Component {
        id: playerPage
        Item {
            id: page
            objectName: "playerPage"
            OpenPlaybackHandle {
                route: page
                onCloseRequested: removeWithRoutesAbove(stack)
            }
        }
    }
    Component { id: plainPage; Item {} }
    function pushPlayer() { stack.push(playerPage) }
    function pushPage() { stack.push(plainPage) }
    StackView { id: stack; anchors.fill: parent; initialItem: plainPage }
}
)";

// A navigator of its own that can take a route out of the middle.
const QByteArray kNavigator = R"(
import QtQuick
import Zelvo.Playback
Window {
    id: root
    width: 200; height: 200
    property var list: [home, first, between, second]
    readonly property var navigator: ({
        routes: function () { return root.list.slice() },
        pop: function () { root.list = root.list.slice(0, -1) },
        removeRoute: function (route) { root.list = root.list.filter(r => r !== route) }
    })
    readonly property var names: list.map(r => r.objectName)
    Item { id: home; objectName: "home" }
    Item { id: between; objectName: "between" }
    Item { id: first; objectName: "first"; OpenPlaybackHandle { objectName: "firstHandle"; route: first } }
    Item { id: second; objectName: "second"; OpenPlaybackHandle { route: second } }
}
)";

// The sleep timer and the labels as a player overlay binds them.
const QByteArray kOverlay = R"(
import QtQuick
import Zelvo.Playback
Window {
    id: root
    width: 200; height: 200
    property bool sleeping: SleepTimer.isSet
    property int minutes: SleepTimer.minutes
    property int left: SleepTimer.remainingSeconds
    property int fired: 0
    property string labels: [PlaybackLabels.speedLabel(1.25), PlaybackLabels.resolutionLabel(1280, 720),
                             PlaybackLabels.codecLabel("EAC3"), PlaybackLabels.bitrateLabel(2500000)].join("|")
    function sleepIn(minutes) { SleepTimer.start(minutes) }
    Connections {
        target: SleepTimer
        function onFired() { root.fired++ }
    }
}
)";

} // namespace

class PlaybacksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void cleanup() { OpenPlaybacks::resetForTest(); }

    void screensRegisterAndCloseAll()
    {
        QmlHarness harness;
        QQuickWindow *window = harness.load(kScreens);
        QVERIFY(window);
        auto *one = qobject_cast<OpenPlaybackHandle *>(harness.item(QStringLiteral("one")));
        QVERIFY(one && one->registered());
        QVERIFY(!window->property("empty").toBool());

        OpenPlaybacks::pauseAdult();
        QCOMPARE(window->property("onePaused").toInt(), 1);
        QCOMPARE(window->property("twoPaused").toInt(), 0);

        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(window, "closeAll");
        QTRY_COMPARE(window->property("answers").toList(), QVariantList{false});
        QVERIFY2(clock.elapsed() < 1000, "waited for screens that were gone");
        QStringList asked = window->property("asked").toStringList();
        asked.sort(); // the order in which QML completes the handles
        QCOMPARE(asked, (QStringList{"one false", "two false"}));
        QVERIFY(window->property("empty").toBool());
        QVERIFY(OpenPlaybacks::isEmpty());
    }

    void closeOthersTakesTheHoldOver()
    {
        QmlHarness harness;
        QQuickWindow *window = harness.load(kScreens);
        QVERIFY(window);
        auto *two = qobject_cast<OpenPlaybackHandle *>(harness.item(QStringLiteral("two")));
        QVERIFY(two);
        QVERIFY(two->othersOpen());
        QMetaObject::invokeMethod(window, "closeOthers", Q_ARG(QVariant, QVariant::fromValue<QObject *>(two)));
        QTRY_COMPARE(window->property("answers").toList(), QVariantList{true});
        QCOMPARE(window->property("asked").toStringList(), QStringList{"one true"});
        QVERIFY(!two->othersOpen());
        QVERIFY(two->registered());
        two->closed(); // the screen is disposed
        QVERIFY(!two->registered());
        QVERIFY(window->property("empty").toBool());
    }

    void playerTakesItsRouteOffAStackView_data()
    {
        QTest::addColumn<bool>("playerFirst");
        QTest::addColumn<int>("depthAfter");
        QTest::newRow("player with a page on it") << false << 1;
        QTest::newRow("player as the first route stays") << true << 1;
    }

    void playerTakesItsRouteOffAStackView()
    {
        QFETCH(bool, playerFirst);
        QFETCH(int, depthAfter);
        QmlHarness harness;
        QQuickWindow *window = harness.load(kStack);
        QVERIFY(window);
        QObject *stack = window->property("stack").value<QObject *>();
        if (playerFirst)
            QMetaObject::invokeMethod(stack, "clear");
        QMetaObject::invokeMethod(window, "pushPlayer");
        if (!playerFirst)
            QMetaObject::invokeMethod(window, "pushPage");
        QCOMPARE(stack->property("depth").toInt(), playerFirst ? 1 : 3);
        auto closed = OpenPlaybacks::closeAll();
        QTRY_COMPARE(stack->property("depth").toInt(), depthAfter);
        // The removed player page is destroyed and so leaves the registry.
        QTRY_COMPARE(OpenPlaybacks::isEmpty(), !playerFirst);
    }

    void overlayFollowsTheSleepTimer();

    void navigatorKeepsAnotherPlayerOnTop()
    {
        QmlHarness harness;
        QQuickWindow *window = harness.load(kNavigator);
        QVERIFY(window);
        auto *first = qobject_cast<OpenPlaybackHandle *>(harness.item(QStringLiteral("firstHandle")));
        QVERIFY(first);
        first->removeWithRoutesAbove(window->property("navigator").value<QJSValue>());
        QCOMPARE(window->property("names").toStringList(), (QStringList{"home", "second"}));
    }
};

void PlaybacksTest::overlayFollowsTheSleepTimer()
{
    // Timers 1000 times shorter: ten minutes pass in 600 ms.
    SleepTimer::setInstanceForTest(std::make_unique<SleepTimer>(SleepTimer::Clock(), 1.0 / 1000));
    QmlHarness harness;
    QQuickWindow *window = harness.load(kOverlay);
    QVERIFY(window);
    QCOMPARE(window->property("labels").toString(),
             QString::fromUtf8("1.25\u00D7|1280\u00D7720|E-AC-3 (Dolby Digital Plus)|2.5 Mb/s"));
    QCOMPARE(window->property("minutes").toInt(), -1);
    QMetaObject::invokeMethod(window, "sleepIn", Q_ARG(QVariant, 10));
    QVERIFY(window->property("sleeping").toBool());
    QCOMPARE(window->property("minutes").toInt(), 10);
    QCOMPARE(window->property("left").toInt(), 600);
    QTRY_COMPARE_WITH_TIMEOUT(window->property("fired").toInt(), 1, 3000);
    QVERIFY(!window->property("sleeping").toBool());
    QCOMPARE(window->property("left").toInt(), -1);
    SleepTimer::setInstanceForTest(nullptr);
}

ZELVO_TEST_FUNCTION(tst_playbacks)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    PlaybacksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playbacks.moc"
} // namespace tst_playbacks
