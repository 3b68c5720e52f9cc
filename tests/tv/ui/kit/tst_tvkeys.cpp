// What the remote's OK and Menu keys do on a control and in a route: a long
// press from a held OK in either repeat shape, Menu on key-down only, a held
// OK selecting again and again, stray key-ups; and a view opened under a
// held OK that must not see that press.
#include "support/testmain.h"
#include "tv/ui/kit/focus/tvkeystate.h"
#include "tv/ui/kit/tvkeysupport.h"
#include "tv/ui/kit/focus/tvswallowheldok.h"
#include "ui/viewtestkit.h"

#include <QGuiApplication>

namespace tst_tvkeys {

using namespace zelvo;
using test::RepeatShape;
using test::tvKeyDown;
using test::tvKeyRepeat;
using test::tvKeyTap;
using test::tvKeyUp;

// passed counts what left the route unused, by key.
constexpr auto kControls = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 640; height: 360; visible: true
    property int selects: 0
    property int longs: 0
    property int plainSelects: 0
    property var passed: ({})
    Item {
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { root.passed[event.key] = (root.passed[event.key] || 0) + 1 }
        TvRoute {
            anchors.fill: parent
            focus: true
            TvFocusItem {
                objectName: "long"
                width: 100; height: 50
                selectable: true; longPressable: true
                onActivated: root.selects++
                onLongPressed: root.longs++
            }
            TvFocusItem {
                objectName: "plain"
                x: 200; width: 100; height: 50
                selectable: true
                onActivated: root.plainSelects++
            }
        }
    }
}
)";

constexpr auto kOpener = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 640; height: 360; visible: true
    property int opened: 0
    property int inside: 0
    TvRoute {
        anchors.fill: parent
        focus: true
        TvFocusItem {
            objectName: "opener"
            width: 100; height: 50
            autofocus: true; selectable: true
            onActivated: { root.opened++; panel.active = true }
        }
        Loader {
            id: panel
            objectName: "panel"
            active: false
            y: 100; width: 300; height: 200
            sourceComponent: TvSwallowHeldOk {
                objectName: "swallow"
                TvRoute {
                    width: 300; height: 200
                    TvFocusItem {
                        objectName: "inside"
                        width: 100; height: 50
                        autofocus: true; selectable: true
                        onActivated: root.inside++
                    }
                }
            }
        }
    }
}
)";

class TvKeysTest : public QObject {
    Q_OBJECT

    static int count(QObject *root, const char *name) { return root->property(name).toInt(); }
    static int passed(QObject *root, int key)
    {
        return root->property("passed").toMap().value(QString::number(key)).toInt();
    }

private Q_SLOTS:
    void longPressable_data()
    {
        QTest::addColumn<RepeatShape>("shape");
        QTest::newRow("X11 release/press pairs") << RepeatShape::x11Pairs;
        QTest::newRow("presses only") << RepeatShape::pressesOnly;
    }

    // A short OK selects on its release, a held one long-presses once at
    // its first repeat and then selects nothing; Menu acts on key-down
    // only; F2 is not Menu.
    void longPressable()
    {
        QFETCH(RepeatShape, shape);
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kControls);
        QVERIFY(window);
        QObject *root = window;
        QQuickItem *control = harness.item(QStringLiteral("long"));
        control->forceActiveFocus();
        QVERIFY(control->hasActiveFocus());

        tvKeyDown(window, Qt::Key_Return);
        QCOMPARE(count(root, "selects"), 0);
        QVERIFY(control->property("okPressed").toBool());
        tvKeyUp(window, Qt::Key_Return);
        QCOMPARE(count(root, "selects"), 1);
        QCOMPARE(count(root, "longs"), 0);

        tvKeyDown(window, Qt::Key_Enter);
        for (int i = 0; i < 3; ++i)
            tvKeyRepeat(window, Qt::Key_Enter, shape);
        QCOMPARE(count(root, "longs"), 1);
        tvKeyUp(window, Qt::Key_Enter);
        QCOMPARE(count(root, "longs"), 1);
        QCOMPARE(count(root, "selects"), 1);

        tvKeyDown(window, Qt::Key_Menu);
        QCOMPARE(count(root, "longs"), 2);
        for (int i = 0; i < 3; ++i)
            tvKeyRepeat(window, Qt::Key_Menu, shape);
        tvKeyUp(window, Qt::Key_Menu);
        QCOMPARE(count(root, "longs"), 2);
        QCOMPARE(passed(root, Qt::Key_Menu), 0);

        tvKeyTap(window, Qt::Key_F2);
        QCOMPARE(count(root, "longs"), 2);
        QCOMPARE(passed(root, Qt::Key_F2), 1);
        QCOMPARE(count(root, "selects"), 1);
    }

    // Without a long press the route selects on OK's key-down and on every
    // repeat; Menu goes on up; an OK key-up whose key-down went elsewhere
    // does nothing on either kind of control.
    void plainControlAndStrayKeyUps()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kControls);
        QVERIFY(window);
        QObject *root = window;
        QQuickItem *plain = harness.item(QStringLiteral("plain"));
        plain->forceActiveFocus();

        tvKeyDown(window, Qt::Key_Return);
        QCOMPARE(count(root, "plainSelects"), 1);
        for (int i = 0; i < 3; ++i)
            tvKeyRepeat(window, Qt::Key_Return);
        tvKeyRepeat(window, Qt::Key_Return, RepeatShape::pressesOnly);
        QCOMPARE(count(root, "plainSelects"), 5);
        tvKeyUp(window, Qt::Key_Return);
        QCOMPARE(count(root, "plainSelects"), 5);
        QCOMPARE(passed(root, Qt::Key_Return), 0);

        tvKeyTap(window, Qt::Key_Menu);
        QCOMPARE(passed(root, Qt::Key_Menu), 1);

        tvKeyUp(window, Qt::Key_Space);
        QCOMPARE(count(root, "plainSelects"), 5);
        harness.item(QStringLiteral("long"))->forceActiveFocus();
        tvKeyUp(window, Qt::Key_Space);
        QCOMPARE(count(root, "selects"), 0);
        // The key-down went to the plain control before the focus moved.
        plain->forceActiveFocus();
        tvKeyDown(window, Qt::Key_Select);
        harness.item(QStringLiteral("long"))->forceActiveFocus();
        tvKeyUp(window, Qt::Key_Select);
        QCOMPARE(count(root, "selects"), 0);
        QCOMPARE(count(root, "longs"), 0);
    }

    // A tap selects; a right click or a press held past the hold time is
    // the long press, and that press's release selects nothing.
    void mouse()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kControls);
        QVERIFY(window);
        QObject *root = window;
        QQuickItem *control = harness.item(QStringLiteral("long"));
        harness.click(control);
        QCOMPARE(count(root, "selects"), 1);
        harness.click(control, Qt::RightButton);
        QCOMPARE(count(root, "longs"), 1);
        const QPoint centre = control->mapToScene(QPointF(50, 25)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(count(root, "longs"), 2);
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
        QCOMPARE(count(root, "selects"), 1);
        harness.click(harness.item(QStringLiteral("plain")));
        QCOMPARE(count(root, "plainSelects"), 1);
    }

    void swallowsTheOpeningPress_data()
    {
        QTest::addColumn<bool>("releaseLost");
        QTest::newRow("released inside") << false;
        QTest::newRow("release went to another window") << true;
    }

    // The OK that opened a panel repeats and goes up inside it without
    // acting there; the next OK acts, also when the opening OK's release
    // never came.
    void swallowsTheOpeningPress()
    {
        QFETCH(bool, releaseLost);
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kOpener);
        QVERIFY(window);
        QObject *root = window;
        QTRY_VERIFY(harness.item(QStringLiteral("opener"))->hasActiveFocus());

        tvKeyDown(window, Qt::Key_Return);
        QCOMPARE(count(root, "opened"), 1);
        QQuickItem *inside = harness.item(QStringLiteral("inside"));
        QVERIFY(inside);
        QTRY_VERIFY(inside->hasActiveFocus());
        QVERIFY(harness.item(QStringLiteral("swallow"))->property("holding").toBool());
        for (int i = 0; i < 4; ++i)
            tvKeyRepeat(window, Qt::Key_Return);
        tvKeyRepeat(window, Qt::Key_Return, RepeatShape::pressesOnly);
        if (!releaseLost)
            tvKeyUp(window, Qt::Key_Return);
        QCOMPARE(count(root, "inside"), 0);
        QCOMPARE(count(root, "opened"), 1);

        tvKeyDown(window, Qt::Key_Return);
        QCOMPARE(count(root, "inside"), 1);
        QVERIFY(!harness.item(QStringLiteral("swallow"))->property("holding").toBool());
        tvKeyRepeat(window, Qt::Key_Return);
        QCOMPARE(count(root, "inside"), 2);
        tvKeyUp(window, Qt::Key_Return);
        QVERIFY(!TvKeyState::okHeld());
    }

    // A press whose release goes to another application's window: once the
    // window lost activation the key no longer counts as held, and what
    // opens later does not wait for that release.
    void deactivationForgetsHeldKeys()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kOpener);
        QVERIFY(window);
        tvKeyDown(window, Qt::Key_Return);
        tvKeyRepeat(window, Qt::Key_Return);
        QVERIFY(TvKeyState::okHeld());
        QVERIFY(TvKeyState::isHeld(Qt::Key_Return));

        QWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        QVERIFY(!TvKeyState::okHeld());
        QVERIFY(!TvKeyState::isHeld(Qt::Key_Return));
        other.hide();
        window->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window);

        TvSwallowHeldOk fresh;
        QVERIFY(!fresh.holding());
    }
};

ZELVO_TEST_FUNCTION(tst_tvkeys)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvkeys.moc"
} // namespace tst_tvkeys
