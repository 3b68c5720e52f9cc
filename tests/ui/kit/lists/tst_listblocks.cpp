// The search field and the toolbar controls in a real window under Xvfb,
// driven by real keys, clicks and wheel turns: the debounce and the
// immediate clear, Escape, the short hint, the banner's two layouts, the
// wheel and page buttons of horizontal rows, and the sort and watched
// filter menus.
#include "support/testmain.h"
#include "ui/kit/lists/toolbarrules.h"
#include "ui/viewtestkit.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_listblocks {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The scene loaded anew for each test. The root object only records what the controls report:
// changes, sorted and filtered grow by one entry per signal. The sort mode 3 and the filter 1 are
// literals, so a choice in a menu never feeds back into its button. The sizes matter to the tests:
// a page row is 420 wide, so 12 cells of 100 overflow it by 780 while 3 cells fit, and six rows of
// 120 make 720 in a page 400 high, which therefore scrolls.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

ApplicationWindow {
    id: root
    width: 900
    height: 700
    visible: true

    property var changes: []
    property real changedAt: 0
    property var sorted: []
    property var filtered: []
    property int page: 0

    Column {
        x: 20
        y: 20
        spacing: 12

        SearchField {
            id: search
            objectName: "search"
            width: 400
            hint: "Search channels & titles"
            shortHint: "Search"
            onChanged: text => {
                root.changes = root.changes.concat([text]);
                root.changedAt = Date.now();
            }
        }
        SearchField {
            objectName: "plainSearch"
            width: 120
            hint: "Search Movies"
        }
        Row {
            spacing: 8
            ToolIcon { objectName: "tool"; iconName: "refresh"; tooltip: "Refresh" }
            ToolIcon { objectName: "activeTool"; iconName: "close"; tooltip: "Edit"; active: true }
            MatchFilterButton { objectName: "match"; mode: root.page }
            SortButton { objectName: "sort"; mode: 3; onSelected: mode => root.sorted = root.sorted.concat([mode]) }
            WatchFilterButton {
                objectName: "watchFilterButton"
                filter: 1
                onSelected: filter => root.filtered = root.filtered.concat([filter])
            }
        }
        StatusBanner {
            objectName: "banner"
            width: 560
            icon: "cloud_off"
            message: "Showing the saved list."
            actions: [ Button { objectName: "bannerButton"; flat: true; text: "Try again" } ]
        }
        WheelToHorizontal {
            objectName: "standalone"
            width: 400
            height: 60
            row: standaloneRow
            ListView {
                id: standaloneRow
                objectName: "standaloneRow"
                anchors.fill: parent
                orientation: ListView.Horizontal
                model: 20
                delegate: Rectangle { required property int index; width: 100; height: 60; color: index % 2 ? "#444" : "#666" }
            }
        }
    }

    ListView {
        id: page
        objectName: "page"
        x: 460
        y: 200
        width: 420
        height: 400
        clip: true
        model: 6
        delegate: WheelToHorizontal {
            id: rowHolder
            required property int index
            objectName: "pageRow" + index
            width: ListView.view.width
            height: 120
            row: inner
            ListView {
                id: inner
                objectName: "pageRowList" + rowHolder.index
                anchors.fill: parent
                orientation: ListView.Horizontal
                // The first row fits, the others overflow.
                model: rowHolder.index === 0 ? 3 : 12
                delegate: Rectangle { required property int index; width: 100; height: 120; color: index % 2 ? "#335" : "#557" }
            }
        }
    }
}
)";

} // namespace

// Each test, and each data row, runs between init() and cleanup() with a window of its own, so
// recorded signals, resized items and scroll positions never carry over to the next one.
class ListBlocksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _h;

    // This and the helpers below go through _h, so they work only after init() has built the
    // harness and before cleanup() drops it.
    QQuickWindow *window() const { return _h->window(); }
    QQuickItem *item(const QString &name) const { return _h->item(name); }
    QStringList changes() const { return window()->property("changes").toStringList(); }
    QPoint centreOf(QQuickItem *it) const
    {
        // Scene coordinates are the window's own coordinates, which is what the mouse and wheel
        // events below take.
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }
    // Sends one wheel event at the centre of the item. The vertical angle comes first here, though
    // QPoint takes x first; 120 is one notch of an ordinary wheel, and negative means a turn down.
    void wheel(QQuickItem *over, int angleY, int angleX = 0)
    {
        const QPoint at = centreOf(over);
        QWheelEvent event(at, window()->mapToGlobal(at), QPoint(), QPoint(angleX, angleY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so a caller may compare contentX directly
        // afterwards when the row reacts without animation.
        QGuiApplication::sendEvent(window(), &event);
    }
    void hover(QPoint at) { QTest::mouseMove(window(), at, 10); }
    void type(const QString &text)
    {
        // Keys go to the window and from there to the item with the focus, so the field has to be
        // clicked first. Only Latin-1 characters survive the conversion.
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here stops the whole class from running, with the returned text as the reason,
        // instead of letting each test fail on its own.
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
    }

    void init()
    {
        // Every warning fails the test, such as a QML binding error. This is set before the scene
        // loads so that warnings from loading count too.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        _h = std::make_unique<test::QmlHarness>();
        QVERIFY(_h->load(kWindow, u"ListBlocks.qml"_s));
        // Key events and the activeFocus checks need the window to be active, not merely shown.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // Runs after a failed test as well, so its window cannot take hover or focus from the next
    // one.
    void cleanup() { _h.reset(); }

    void typingReachesTheOwnerOnceAfterTheDebounce()
    {
        QQuickItem *field = item(u"search"_s);
        _h->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QElapsedTimer clock;
        clock.start();
        type(u"abc"_s);
        // Wall-clock time, because the scene stamps changedAt with Date.now(); the QElapsedTimer
        // has no common zero with it.
        const qint64 lastKey = QDateTime::currentMSecsSinceEpoch();
        // Guards the next check: had the typing itself taken 140 ms or more, the debounce could
        // have fired already and an empty list would prove nothing.
        QVERIFY(clock.elapsed() < 140);
        QVERIFY(changes().isEmpty());
        // The clear button shows with the first character.
        QVERIFY(item(u"searchClear"_s)->isVisible());
        QTRY_COMPARE(changes(), QStringList{u"abc"_s});
        // 140 ms after the last key (coarse timers may be 5 % early).
        const qint64 after = qint64(window()->property("changedAt").toDouble()) - lastKey;
        // The limit is 126 ms. lastKey is taken after the key was delivered, so the measured gap
        // can be slightly shorter than the timer's, and the limit leaves room for that beyond the
        // 5 %.
        QVERIFY2(after >= 0.9 * 140, qPrintable(QString::number(after)));
        // Longer than another debounce, so a second report of the same text would show up in the
        // list.
        QTest::qWait(200);
        QCOMPARE(changes(), QStringList{u"abc"_s});
    }

    void clearSendsTheEmptyTextAtOnce()
    {
        QQuickItem *field = item(u"search"_s);
        _h->click(field);
        type(u"news"_s);
        // Waiting for the first report makes the "x" below start a debounce of its own, which is
        // still pending when the clear button is clicked.
        QTRY_COMPARE(changes(), QStringList{u"news"_s});
        type(u"x"_s);
        _h->click(item(u"searchClear"_s));
        // At once, and the pending "newsx" never arrives.
        QCOMPARE(changes(), (QStringList{u"news"_s, QString()}));
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(field->hasActiveFocus());
        QVERIFY(!item(u"searchClear"_s)->isVisible());
        // More than twice the debounce: a timer left running by the clear would have fired by now.
        QTest::qWait(300);
        QCOMPARE(changes(), (QStringList{u"news"_s, QString()}));
    }

    void escapeLeavesTheFieldWithItsText()
    {
        QQuickItem *field = item(u"search"_s);
        _h->click(field);
        type(u"bbc"_s);
        // Escape with Shift held must not leave the field; only the plain key does.
        QTest::keyClick(window(), Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), u"bbc"_s);
    }

    void shortHint()
    {
        QQuickItem *field = item(u"search"_s);
        QCOMPARE(field->property("placeholderText").toString(), u"Search channels & titles"_s);
        // The full hint needs its width plus 68 px.
        QFont font = field->property("font").value<QFont>();
        // The text is measured at 15 px in the field's own font family, so the limit follows
        // whatever font the machine has.
        font.setPixelSize(15);
        const qreal needed = QFontMetricsF(font).horizontalAdvance(u"Search channels & titles"_s);
        // Rounding up keeps this at or above the limit, and the 66 below stays under it. With a
        // text of 170.4 px the limit is 238.4: 171 + 68 = 239 fits, 171 + 66 = 237 does not.
        field->setWidth(std::ceil(needed) + 68);
        QCOMPARE(field->property("placeholderText").toString(), u"Search channels & titles"_s);
        field->setWidth(std::ceil(needed) + 66);
        QCOMPARE(field->property("placeholderText").toString(), u"Search"_s);
        // Without a short hint the hint stays however narrow.
        QCOMPARE(item(u"plainSearch"_s)->property("placeholderText").toString(), u"Search Movies"_s);
        // Asks the rule directly: an unlimited width gives the full hint even though a short one
        // exists.
        QCOMPARE(ToolbarRules::hintFor(u"Search channels & titles"_s, u"Search"_s, qInf(), font),
                 u"Search channels & titles"_s);
    }

    void bannerLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("ownLine");
        // The two widths lie on either side of the switch: at 559 the button goes below the
        // message, from 560 it shares the line.
        QTest::newRow("559 px") << 559 << true;
        QTest::newRow("560 px") << 560 << false;
    }

    void bannerLayouts()
    {
        QFETCH(int, width);
        QFETCH(bool, ownLine);
        QQuickItem *banner = item(u"banner"_s);
        banner->setWidth(width);
        QQuickItem *button = item(u"bannerButton"_s);
        QQuickItem *message = item(u"statusBannerMessage"_s);
        // The button has no width until it is laid out; boxes taken earlier would compare nothing.
        QTRY_VERIFY(button->width() > 0);
        // The three items have different parents, so their boxes are compared in scene
        // coordinates.
        const QRectF buttonBox = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF messageBox = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
        const QRectF bannerBox = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
        // One check covers both layouts: a button on its own line starts at or below the message's
        // bottom edge, one beside the message starts above it.
        QCOMPARE(buttonBox.top() >= messageBox.bottom(), ownLine);
        // Aligned to the end either way.
        QVERIFY2(bannerBox.right() - buttonBox.right() <= 16,
                 qPrintable(QString::number(bannerBox.right()) + u" "_s + QString::number(buttonBox.right())));
        // The banner has to be tall enough for the button in the stacked layout too.
        QVERIFY(buttonBox.bottom() <= bannerBox.bottom());
    }

    void wheelOverAStandaloneRow()
    {
        QQuickItem *row = item(u"standaloneRow"_s);
        QCOMPARE(row->property("contentX").toReal(), 0.0);
        // A turn down moves towards the end; a sideways gesture is left alone.
        wheel(row, -120);
        // One notch of 120 moves the row 120 px, at once and without animation, hence no waiting
        // compare.
        QCOMPARE(row->property("contentX").toReal(), 120.0);
        // Mostly sideways, 120 against 20. The small vertical part must not move the row either.
        wheel(row, -20, -120);
        QCOMPARE(row->property("contentX").toReal(), 120.0);
        wheel(row, 120);
        QCOMPARE(row->property("contentX").toReal(), 0.0);
        // At its start the row cannot move back: nothing changes.
        wheel(row, 120);
        QCOMPARE(row->property("contentX").toReal(), 0.0);
        // No page buttons outside a vertical page.
        hover(centreOf(row));
        QVERIFY(!item(u"standalone"_s)->property("showButtons").toBool());
    }

    void wheelOverARowInAPage()
    {
        QQuickItem *page = item(u"page"_s);
        // Row 1 rather than row 0: its cells overflow, so it could scroll sideways and staying at
        // 0 means the page took the wheel.
        QQuickItem *row = item(u"pageRowList1"_s);
        QVERIFY(item(u"pageRow1"_s)->property("inVerticalPage").toBool());
        wheel(row, -120);
        // The page scrolls, the row stays.
        QTRY_VERIFY(page->property("contentY").toReal() > 0);
        QCOMPARE(row->property("contentX").toReal(), 0.0);
    }

    void pageButtons()
    {
        QQuickItem *holder = item(u"pageRow1"_s);
        QQuickItem *row = item(u"pageRowList1"_s);
        // Searched inside the holder, because each row of the page has buttons with these same
        // names.
        QQuickItem *previous = test::findItem(holder, u"pagePrevious"_s);
        QQuickItem *next = test::findItem(holder, u"pageNext"_s);
        QVERIFY(!previous->isVisible() && !next->isVisible());
        hover(centreOf(row));
        // At the start only the next-page button.
        QTRY_VERIFY(next->isVisible());
        QVERIFY(!previous->isVisible());
        _h->click(next);
        // A page is 0.8 of the row's visible width: 336 px, so a fifth of the old view stays in
        // sight.
        QTRY_COMPARE(row->property("contentX").toReal(), 0.8 * 420);
        QVERIFY(previous->isVisible());
        // Paging stops at the end, where only the previous-page button shows.
        for (int i = 0; i < 4 && next->isVisible(); ++i) {
            // From 336 the full steps lead to 672 and then to 780, cut short by the end. The bound
            // of 4 in the loop keeps a button that never hides from looping forever.
            const qreal before = row->property("contentX").toReal();
            _h->click(next);
            QTRY_VERIFY(row->property("contentX").toReal() > before);
        }
        // The content of 1200 less the visible 420 gives the last position, 780.
        QTRY_COMPARE(row->property("contentX").toReal(), 12 * 100.0 - 420);
        QTRY_VERIFY(!next->isVisible());
        QVERIFY(previous->isVisible());
        // A row that fits shows neither; leaving the rows hides them.
        QQuickItem *fitting = item(u"pageRow0"_s);
        hover(centreOf(fitting));
        // Wait until the row knows of the pointer; otherwise the hidden buttons below could just
        // mean the hover has not arrived.
        QTRY_VERIFY(fitting->property("hovered").toBool());
        QVERIFY(!test::findItem(fitting, u"pagePrevious"_s)->isVisible());
        QVERIFY(!test::findItem(fitting, u"pageNext"_s)->isVisible());
        // x 300 lies left of the page, which starts at 460, so no row is under the pointer.
        hover(QPoint(300, 650));
        QTRY_VERIFY(!previous->isVisible());
    }

    void toolbarLooks()
    {
        QQuickItem *tool = item(u"tool"_s);
        QQuickItem *active = item(u"activeTool"_s);
        QCOMPARE(tool->width(), 48.0);
        // The border belongs to the control's background item, not to the control, so the looks
        // are read from there.
        const auto face = [](QQuickItem *button) {
            return button->property("background").value<QQuickItem *>();
        };
        QCOMPARE(face(tool)->property("border").value<QObject *>()->property("width").toReal(), 0.0);
        QCOMPARE(face(active)->property("border").value<QObject *>()->property("width").toReal(), 1.5);
        // The keyboard focus draws the 3 px ring.
        tool->forceActiveFocus(Qt::TabFocusReason);
        // The focus was given with the Tab reason, which Qt Quick Controls treat as keyboard
        // focus.
        QTRY_COMPARE(face(tool)->property("border").value<QObject *>()->property("width").toReal(), 3.0);

        QQuickItem *match = item(u"match"_s);
        QCOMPARE(match->property("text").toString(), u"All"_s);
        // The button's mode is bound to this property of the root, so the text follows as soon as
        // it is set.
        window()->setProperty("page", 1);
        QCOMPARE(match->property("text").toString(), u"Matching"_s);
        QCOMPARE(face(match)->property("active").toBool(), true);
        window()->setProperty("page", 2);
        QCOMPARE(match->property("text").toString(), u"Match + Unknown"_s);
    }

    void sortMenu()
    {
        _h->click(item(u"sort"_s));
        // The entry may not exist until the menu opens, so it is looked up again on each try and
        // tested for null before its visibility.
        QTRY_VERIFY(item(u"sortMode3"_s) && item(u"sortMode3"_s)->isVisible());
        QPointer<QQuickItem> recent = item(u"sortMode3"_s);
        QVERIFY(recent->property("checked").toBool());
        QCOMPARE(recent->height(), 48.0);
        QCOMPARE(item(u"sortMode1"_s)->property("text").toString(), u"A \u2192 Z"_s);
        QVERIFY(!item(u"sortMode1"_s)->property("checked").toBool());
        QPointer<QQuickItem> az = item(u"sortMode1"_s);
        _h->click(az);
        QTRY_COMPARE(window()->property("sorted").toList(), QVariantList{1});
        // The owner keeps the mode: the tick stays where it was.
        QTRY_VERIFY(!az->isVisible());
        // The click only reported mode 1. The button's mode is still the literal 3, so the tick
        // must not jump to the clicked entry.
        QVERIFY(!az->property("checked").toBool());
        QVERIFY(recent->property("checked").toBool());
    }

    void watchFilterMenu()
    {
        QQuickItem *button = item(u"watchFilterButton"_s);
        // Filter 1 appears in two places: as the status named in the tooltip and, below, as the
        // ticked entry watchFilter1.
        QCOMPARE(button->property("tooltip").toString(), u"Watched status: Unwatched"_s);
        _h->click(button);
        QTRY_VERIFY(item(u"watchFilter2"_s) && item(u"watchFilter2"_s)->isVisible());
        QQuickItem *watched = item(u"watchFilter2"_s);
        QCOMPARE(item(u"watchFilter0"_s)->property("text").toString(), u"All"_s);
        QVERIFY(item(u"watchFilter1"_s)->property("checked").toBool());
        _h->click(watched);
        // The owner receives the number of the clicked entry, 2, exactly once.
        QTRY_COMPARE(window()->property("filtered").toList(), QVariantList{2});
    }
};

ZELVO_TEST_MAIN(ListBlocksTest)

#include "tst_listblocks.moc"
} // namespace tst_listblocks
