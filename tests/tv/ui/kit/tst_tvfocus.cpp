// Moving the focus with the remote: where an arrow goes (the band across the
// direction first, the nearest group first, never out of a route), page
// jumps inside a group, Tab order, and controls scrolling themselves into
// view.
#include "support/testmain.h"
#include "tv/ui/kit/focus/tvfocusnav.h"
#include "tv/ui/kit/tvkeysupport.h"
#include "ui/viewtestkit.h"

#include <QGuiApplication>
#include <QPropertyAnimation>

namespace tst_tvfocus {

using namespace zelvo;
using test::tvKeyTap;

// a b in a row, c below and between them (nearer to a), a hidden and a
// disabled control in the gap; the group g1 (g1a, g1b far below) with p
// outside it just under g1a; and a nested route with r1 below everything.
constexpr auto kLayout = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1000; height: 700; visible: true
    property var passed: ({})
    component Box: TvFocusItem { width: 100; height: 50; selectable: true }
    Item {
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { root.passed[event.key] = (root.passed[event.key] || 0) + 1 }
        TvRoute {
            anchors.fill: parent
            focus: true
            Box { objectName: "a" }
            Box { objectName: "b"; x: 300 }
            Box { objectName: "c"; x: 140; y: 60 }
            Box { objectName: "hidden"; x: 150; visible: false }
            Box { objectName: "disabled"; x: 200; enabled: false }
            Item {
                objectName: "g1"
                x: 600; width: 100; height: 400
                TvFocus.group: true
                Box { objectName: "g1a" }
                Box { objectName: "g1b"; y: 300 }
            }
            Box { objectName: "p"; x: 600; y: 60 }
            TvRoute {
                y: 500; width: 1000; height: 200
                Box { objectName: "r1"; x: 600 }
            }
        }
    }
}
)";

constexpr auto kColumn = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    width: 400; height: 600; visible: true
    TvRoute {
        anchors.fill: parent
        focus: true
        Column {
            TvFocus.group: true
            Repeater {
                model: 4
                TvFocusItem { objectName: "row" + index; width: 100; height: 50; selectable: true }
            }
        }
        TvFocusItem { objectName: "below"; y: 250; width: 100; height: 50; selectable: true }
    }
}
)";

// rows of 50 in a Flickable that a layout sizes only when it polishes,
// before the first frame; with late the Flickable gets its width long after.
constexpr auto kList = R"(
import QtQuick
import QtQuick.Layouts
import Zelvo.Tv.Kit
Window {
    width: 400; height: 600; visible: true
    property bool late: false
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Flickable {
            id: list
            objectName: "list"
            Layout.fillWidth: !late
            Layout.fillHeight: true
            contentHeight: rows.height
            clip: true
            Timer { running: late; interval: 600; onTriggered: list.Layout.fillWidth = true }
            Column {
                id: rows
                width: list.width
                Repeater {
                    model: 40
                    TvFocusItem { width: rows.width; height: 50; autofocus: index === 20 }
                }
            }
        }
    }
}
)";

// A vertical Flickable of rows, each row a horizontal Flickable of tiles.
constexpr auto kNested = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    width: 400; height: 300; visible: true
    Flickable {
        objectName: "outer"
        anchors.fill: parent
        contentHeight: 20 * 100
        Column {
            Repeater {
                model: 20
                Flickable {
                    id: row
                    property int rowIndex: index
                    objectName: "row" + index
                    width: 400; height: 100
                    contentWidth: 30 * 100
                    Row {
                        Repeater {
                            model: 30
                            TvFocusItem { objectName: "tile" + row.rowIndex + "." + index; width: 100; height: 100 }
                        }
                    }
                }
            }
        }
    }
}
)";

class TvFocusTest : public QObject {
    Q_OBJECT

    static QString focusedName(QQuickWindow *window)
    {
        QQuickItem *item = window->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    static int passed(QObject *root, int key)
    {
        return root->property("passed").toMap().value(QString::number(key)).toInt();
    }

private Q_SLOTS:
    void arrows_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to"); // empty: the key passes on
        // c's edge is nearer, b is in a's band; hidden and disabled ones skipped.
        QTest::newRow("band first") << "a" << int(Qt::Key_Right) << "b";
        QTest::newRow("band first, back") << "b" << int(Qt::Key_Left) << "a";
        QTest::newRow("out of band, centre nearest") << "c" << int(Qt::Key_Up) << "a";
        QTest::newRow("only one below") << "a" << int(Qt::Key_Down) << "c";
        QTest::newRow("group first, the nearer p outside it") << "g1a" << int(Qt::Key_Down) << "g1b";
        QTest::newRow("group first, upwards") << "g1b" << int(Qt::Key_Up) << "g1a";
        QTest::newRow("widened to the route") << "g1a" << int(Qt::Key_Left) << "b";
        QTest::newRow("from outside the group into it") << "p" << int(Qt::Key_Up) << "g1a";
        QTest::newRow("nothing there") << "b" << int(Qt::Key_Up) << "";
        QTest::newRow("a nested route is not entered") << "g1b" << int(Qt::Key_Down) << "";
        QTest::newRow("a nested route is not left") << "r1" << int(Qt::Key_Up) << "";
    }

    void arrows()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kLayout);
        QVERIFY(window);
        harness.item(from)->forceActiveFocus();
        QCOMPARE(focusedName(window), from);
        tvKeyTap(window, Qt::Key(key));
        QCOMPARE(focusedName(window), to.isEmpty() ? from : to);
        QCOMPARE(passed(window, key), to.isEmpty() ? 1 : 0);
    }

    // Tab order, and the trace naming each control that takes the focus.
    void tabOrder()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kColumn);
        QVERIFY(window);
        harness.item(QStringLiteral("row3"))->forceActiveFocus();
        QTest::ignoreMessage(QtInfoMsg, "[ZELVO][tv] focus below");
        tvKeyTap(window, Qt::Key_Tab);
        QCOMPARE(focusedName(window), QStringLiteral("below"));
        tvKeyTap(window, Qt::Key_Tab);
        QCOMPARE(focusedName(window), QStringLiteral("row0"));
        tvKeyTap(window, Qt::Key_Backtab);
        QCOMPARE(focusedName(window), QStringLiteral("below"));
    }

    // After the next frame, and only if still shown then.
    void focusAfterFrame()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kColumn);
        QVERIFY(window);
        QQuickItem *row1 = harness.item(QStringLiteral("row1"));
        QQuickItem *row2 = harness.item(QStringLiteral("row2"));
        harness.item(QStringLiteral("row0"))->forceActiveFocus();
        tvFocusAfterFrame(row1);
        tvFocusAfterFrame(row2);
        row2->setVisible(false);
        QCOMPARE(focusedName(window), QStringLiteral("row0"));
        QTRY_COMPARE(focusedName(window), QStringLiteral("row1"));
        QVERIFY(test::waitFrameSwapped(window));
        QCOMPARE(focusedName(window), QStringLiteral("row1"));
    }

    void jumpStaysInItsGroup_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("to");
        QTest::newRow("first of four moves three") << "row0" << int(Qt::Key_Down) << "row3";
        QTest::newRow("last row stays") << "row3" << int(Qt::Key_Down) << "row3";
        QTest::newRow("page up from the last") << "row3" << int(Qt::Key_PageUp) << "row0";
    }

    void jumpStaysInItsGroup()
    {
        QFETCH(QString, from);
        QFETCH(int, direction);
        QFETCH(QString, to);
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kColumn);
        QVERIFY(window);
        int moves = 0;
        QQuickItem *start = harness.item(from);
        start->forceActiveFocus();
        connect(window, &QQuickWindow::activeFocusItemChanged, this, [&moves] { ++moves; });
        tvJumpFocus(start, direction);
        // Ten steps a turn of the event loop apart at most.
        for (int i = 0; i < 15; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(focusedName(window), to);
        QCOMPARE(moves, std::abs(to.back().digitValue() - from.back().digitValue()));
    }

    void revealsAFreshList_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("laid out at the first frame") << false;
        QTest::newRow("laid out too late") << true;
    }

    // The focused row of a list with no sizes yet is centred once the list
    // is laid out, within three frames; later than that, nothing scrolls.
    void revealsAFreshList()
    {
        QFETCH(bool, late);
        test::QmlHarness harness;
        QByteArray qml(kList);
        if (late)
            qml.replace("property bool late: false", "property bool late: true");
        QQuickWindow *window = harness.load(qml);
        QVERIFY(window);
        QQuickItem *list = harness.item(QStringLiteral("list"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(test::waitFrameSwapped(window));
        auto *animation = list->findChild<QPropertyAnimation *>(QStringLiteral("tvReveal.contentY"));
        if (!late) {
            QVERIFY(animation);
            // Row 20 spans 1000-1050 in a 600 high view.
            QCOMPARE(animation->endValue().toReal(), 725.0);
            QTRY_COMPARE(list->property("contentY").toReal(), 725.0);
            return;
        }
        QTRY_VERIFY(list->width() > 0);
        QTest::qWait(300);
        QVERIFY(test::waitFrameSwapped(window));
        QCOMPARE(list->property("contentY").toReal(), 0.0);
    }

    // Both axes of every Flickable around the control, the outer one as the
    // inner will have scrolled, clamped at the content's ends.
    void revealsThroughNestedViews()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kNested);
        QVERIFY(window);
        QQuickItem *outer = harness.item(QStringLiteral("outer"));
        QQuickItem *row = harness.item(QStringLiteral("row10"));
        harness.item(QStringLiteral("tile10.12"))->forceActiveFocus();
        QTRY_COMPARE(row->property("contentX").toReal(), 1250.0 - 200);
        QTRY_COMPARE(outer->property("contentY").toReal(), 1050.0 - 150);
        harness.item(QStringLiteral("tile19.29"))->forceActiveFocus();
        QTRY_COMPARE(harness.item(QStringLiteral("row19"))->property("contentX").toReal(), 3000.0 - 400);
        QTRY_COMPARE(outer->property("contentY").toReal(), 2000.0 - 300);
    }
};

ZELVO_TEST_FUNCTION(tst_tvfocus)(int argc, char **argv)
{
    qputenv("ZELVO_TV_TRACE", "1");
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvFocusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvfocus.moc"
} // namespace tst_tvfocus
