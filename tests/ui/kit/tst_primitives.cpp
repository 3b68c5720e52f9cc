// The shared interaction primitives in a real window under Xvfb, driven by
// real mouse and key events: the yes/no dialog, the message bar, the bottom
// sheet with pull-down-to-close, the keyboard dismisser and the logo.
#include "support/testmain.h"
#include "ui/kit/dialogs/dialogshost.h"
#include "ui/viewtestkit.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_primitives {

using namespace zelvo;

namespace {

// Most cases follow one path: a function on the QML root opens a dialog, toast or sheet, real
// events act on it, and its callback writes the outcome to root properties such as answers and
// sheetValue, which the case reads back. Items are found by objectName, so a name changed in this
// text must change in the cases too. init() loads the window afresh, so the counters start at 0 in
// a case. It also turns any Qt warning into a failure, a check that several cases lean on without
// saying so.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

ApplicationWindow {
    id: root
    width: 800
    height: 600
    visible: true

    property int answers: 0
    property var answer
    property int sheetCloses: 0
    property var sheetValue: "none"
    property int buttonClicks: 0

    function ask(destructive, yes, no) {
        return AppDialogs.confirm(page, "Delete folder?", "Its items stay in the list.", yes, no,
                                  destructive, a => { root.answers++; root.answer = a })
    }
    function toast(text, isError) { return AppDialogs.toast(page, text, isError) }
    function toastNowhere() { return AppDialogs.toast(null, "Lost", false) }
    function openSheet() { return openSheetWith({ rows: 40 }) }
    function openRaisableSheet() { return openSheetWith({ rows: 40, expanded: false }) }
    function openSheetWith(properties) {
        return AppDialogs.showAppSheet(page, listSheet, properties, v => {
            root.sheetCloses++
            root.sheetValue = v
        })
    }
    function setListY(y) { (list as ListView).contentY = y }

    Component {
        id: listSheet
        ListView {
            id: sheetList
            objectName: "sheetList"
            property int rows: 0
            // Left undefined, the sheet has one height.
            property var expanded
            signal closeSheet(var value)
            implicitHeight: expanded === true ? 520 : 420
            clip: true
            model: rows
            header: Button {
                objectName: "pickValue"
                text: "Pick"
                onClicked: sheetList.closeSheet(42)
            }
            delegate: Rectangle {
                required property int index
                width: ListView.view.width
                height: 40
                color: index % 2 ? "#303030" : "#404040"
            }
        }
    }

    KeyboardDismisser {
        anchors.fill: parent

        Item {
            id: page
            objectName: "page"
            anchors.fill: parent

            TextField { objectName: "field"; x: 20; y: 20; width: 200 }
            Button {
                objectName: "plainButton"
                x: 20; y: 100
                text: "Tap"
                focusPolicy: Qt.NoFocus
                onClicked: root.buttonClicks++
            }
            Rectangle { objectName: "blank"; x: 20; y: 400; width: 120; height: 120; color: "#222222" }
            ListView {
                id: list
                objectName: "pageList"
                x: 400; y: 20; width: 300; height: 400
                clip: true
                model: 100
                delegate: Rectangle {
                    required property int index
                    width: 300
                    height: 40
                    color: index % 2 ? "#303030" : "#404040"
                }
            }
            AppLogo { objectName: "logo"; x: 20; y: 200; size: 56; wordmark: true }
            Row {
                x: 20; y: 540
                spacing: 8
                ActionButton { objectName: "actionClear"; text: "Clear"; flat: true }
                ActionButton { objectName: "actionAdjust"; text: "Adjust position"; iconName: "close" }
                ActionButton { objectName: "actionAdd"; text: "Add IPTV account"; iconName: "close"; highlighted: true }
            }
        }
    }
}
)";

// Gives a point in scene coordinates, which are the window coordinates that the mouse helpers
// take. For pageList at 400, 20 with a size of 300 × 400 it is 550, 220.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Compares the channels one by one, limit included, and leaves alpha out. Against a red of 225,
// 219 still passes and 218 does not.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The helpers below all reach the window through _h, which exists only from init() to cleanup().
// Pointers they return belong to the running case and must not be kept for the next one.
class PrimitivesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _h;

    QQuickWindow *window() const { return _h->window(); }
    QQuickItem *item(const char *name) const { return _h->item(QString::fromLatin1(name)); }
    QVariant prop(const char *name) const { return window()->property(name); }

    // A function of the window's QML that takes QVariants and answers one.
    template<typename... Args>
    QObject *call(const char *method, const Args &...args)
    {
        // An untyped QML function is seen from C++ as taking and returning QVariant, so the
        // arguments and the result must have exactly that type for the call to match.
        QVariant result;
        const bool ok = QMetaObject::invokeMethod(window(), method, Q_RETURN_ARG(QVariant, result),
                                                  Q_ARG(QVariant, QVariant(args))...);
        // Null stands both for a failed call and for a result that is no object, such as the null
        // of toastNowhere. The two stay apart because a call to an unknown method prints a
        // warning, and that fails the case.
        return ok ? result.value<QObject *>() : nullptr;
    }

    void focusField()
    {
        // A real click rather than forceActiveFocus(), so the focus arrives by the same way as a
        // user's tap, through the dismisser that lies around the page.
        QQuickItem *field = item("field");
        _h->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
    }

    // Waits until a popup has finished its enter transition.
    static bool opened(QObject *popup)
    {
        // A null popup, as call() gives on failure, is false at once without a wait. Reading
        // buttons or pixels before this is true would catch them in the middle of the transition.
        return popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); });
    }

    // Drags with the left button from `from`: first far enough for the view
    // to start dragging, then the given steps (positive: down).
    void drag(QPoint from, const QList<int> &steps)
    {
        // The button stays down through all the steps, so a change of direction happens within one
        // drag and not in a second one.
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        QPoint at = from;
        // This lead-in of 4 × 5 = 20 px goes down even where the first step goes up. It comes on
        // top of the steps, so {50} moves the pointer 70 px in all.
        for (int i = 0; i < 4; ++i) {
            at.ry() += 5;
            QTest::mouseMove(window(), at, 16);
        }
        // A step is cut into moves of at most 4 px, 16 ms apart, so that the view sees a steady
        // drag and not one jump. 57 becomes fourteen moves of 4 and one of 1; -10 becomes -4, -4,
        // -2.
        for (int step : steps) {
            const int sign = step < 0 ? -1 : 1;
            for (int left = qAbs(step); left > 0; left -= 4) {
                at.ry() += sign * qMin(4, left);
                QTest::mouseMove(window(), at, 16);
            }
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at, 16);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes QtTest skip all the cases, so a machine without a display reports
        // one clear reason.
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        // Set before the load, so that warnings from the QML itself count as well. QtTest drops
        // the pattern when a test function ends, which is why it is set here and not once in
        // initTestCase().
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _h = std::make_unique<test::QmlHarness>();
        QVERIFY(_h->load(kWindow, QStringLiteral("Primitives.qml")));
        // Items get active focus only in an active window, and focusField() would otherwise wait
        // in vain.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanup() { _h.reset(); }

    // Only the yes button answers true. Leaving the dialog without a choice must count as a no,
    // not as a missing answer.
    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes button") << "yes" << true;
        QTest::newRow("no button") << "no" << false;
        QTest::newRow("press outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
    }

    // The names in the rows select the branch below. A name that matches none of the first three
    // ends in the Escape branch, so a new row needs a branch of its own.
    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QObject *dialog = call("ask", false, QString(), QString());
        QVERIFY(opened(dialog));
        QQuickItem *yes = item("confirmYes");
        QQuickItem *no = item("confirmNo");
        QVERIFY(yes && no);
        if (how == QLatin1String("yes"))
            _h->click(yes);
        else if (how == QLatin1String("no"))
            _h->click(no);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(10, 590));
        else
            QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE(prop("answers").toInt(), 1);
        // The type is checked first because toBool() turns an undefined answer into false, and
        // three of the four rows would then pass without a real answer.
        QCOMPARE(prop("answer").userType(), QMetaType::Bool);
        QCOMPARE(prop("answer").toBool(), expected);
        // Gone with its answer, and answered once.
        QTRY_VERIFY(!item("confirmDialog"));
        // Time for a wrong second answer to arrive, for instance one from the closing after the
        // click. The count would then be 2.
        QTest::qWait(50);
        QCOMPARE(prop("answers").toInt(), 1);
    }

    // Two dialogs follow each other in one window, so the answer count goes to 1 and then to 2,
    // and the colour of the first is kept to compare with the second.
    void confirmTextsAndDestructiveLook()
    {
        // Default texts, the filled yes button in the ordinary accent.
        QObject *dialog = call("ask", false, QString(), QString());
        QVERIFY(opened(dialog));
        QQuickItem *yes = item("confirmYes");
        QCOMPARE(yes->property("text").toString(), QStringLiteral("Yes"));
        QCOMPARE(item("confirmNo")->property("text").toString(), QStringLiteral("No"));
        // The no button comes first.
        QVERIFY(item("confirmNo")->mapToScene({0, 0}).x() < yes->mapToScene({0, 0}).x());
        // 4 px in from the left edge at half height the pixel shows the button's fill and not its
        // label.
        const QPoint edge = yes->mapToScene(QPointF(4, yes->height() / 2)).toPoint();
        const QColor ordinary = _h->pixel(edge);
        QVERIFY2(near(ordinary, QColor(0xFFE11D48u)), qPrintable(ordinary.name())); // the accent
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE(prop("answers").toInt(), 1);
        // The first dialog must be gone before the next one opens, or the search for confirmYes
        // could find the old button.
        QTRY_VERIFY(!item("confirmDialog"));

        // Given texts; destructive paints the scheme's error colours.
        dialog = call("ask", true, QStringLiteral("Delete"), QStringLiteral("Keep"));
        QVERIFY(opened(dialog));
        yes = item("confirmYes");
        QCOMPARE(yes->property("text").toString(), QStringLiteral("Delete"));
        QCOMPARE(item("confirmNo")->property("text").toString(), QStringLiteral("Keep"));
        const QColor error = DialogsHost::schemeColour(QStringLiteral("black"), QStringLiteral("error"));
        const QPoint dangerEdge = yes->mapToScene(QPointF(4, yes->height() / 2)).toPoint();
        // The colour is grabbed again until it fits, since the frame on screen may lag behind the
        // opened state. The message grabs once more to show what was there.
        QTRY_VERIFY2(near(_h->pixel(dangerEdge), error),
                     qPrintable(_h->pixel(dangerEdge).name() + QStringLiteral(" vs ") + error.name()));
        // Guards the two colour checks themselves: were the accent and the error colour within the
        // tolerance of 6, both would pass whether or not destructive had any effect.
        QVERIFY(!near(ordinary, error));
        _h->click(yes);
        QTRY_COMPARE(prop("answers").toInt(), 2);
        QCOMPARE(prop("answer").toBool(), true);
    }

    void secondToastReplacesFirstAndStaysItsFullTime()
    {
        QObject *first = call("toast", QStringLiteral("Saved"), false);
        QVERIFY(first);
        QCOMPARE(first->property("showing").toBool(), true);
        // Uses up part of the first toast's time. If the second ran on the first one's clock, it
        // would go about 1500 ms early and miss the lower bound of 2850 below.
        QTest::qWait(1500);
        // A QPointer turns null when its object is deleted, so the checks below can ask about a
        // toast that may already be gone.
        QPointer<QObject> firstGone(first);
        QElapsedTimer clock;
        QObject *second = call("toast", QStringLiteral("Could not save"), true);
        clock.start();
        QVERIFY(second);
        QPointer<QObject> secondAlive(second);
        // The first is hidden at once.
        QVERIFY(!firstGone || !firstGone->property("visible").toBool());
        QTRY_VERIFY(!firstGone);
        QCOMPARE(item("appToast"), qobject_cast<QQuickItem *>(second));
        // The limit of 5000 ms lies above the 3500 allowed below, so a toast that stays somewhat
        // too long fails there, with its measured time in the message.
        QVERIFY(QTest::qWaitFor([&] { return !secondAlive || !secondAlive->property("showing").toBool(); }, 5000));
        const qint64 shown = clock.elapsed();
        QVERIFY2(shown >= 2850 && shown <= 3500, qPrintable(QString::number(shown)));
        QTRY_VERIFY(!secondAlive);
        QVERIFY(!item("appToast"));
    }

    void toastLooks()
    {
        auto *normal = qobject_cast<QQuickItem *>(call("toast", QStringLiteral("Added"), false));
        QVERIFY(normal);
        QCOMPARE(normal->property("color").value<QColor>(), QColor(0xFF212127u)); // black palette surfaceHigh
        // This call replaces the normal toast, so normal must not be used after it.
        auto *error = qobject_cast<QQuickItem *>(call("toast", QStringLiteral("Failed"), true));
        QCOMPARE(error->property("color").value<QColor>(),
                 DialogsHost::schemeColour(QStringLiteral("black"), QStringLiteral("errorContainer")));
        // At the bottom edge, centred.
        const QRectF box = error->mapRectToScene(QRectF(0, 0, error->width(), error->height()));
        // The window is 800 × 600: a margin of 16 puts the lower edge at 584, and the centre lies
        // at 400.
        QCOMPARE(qRound(box.bottom()), 600 - 16);
        QCOMPARE(qRound(box.center().x()), 400);
        // Without a window there is nowhere to show it.
        QVERIFY(!call("toastNowhere"));
        // The call with a null page must also leave the toast that is showing in place. The wait
        // covers the replaced one, which can still be found under the same name for a moment.
        QTRY_COMPARE(item("appToast"), error);
    }

    // An invalid QVariant as expected value means closed without a pick, which QML hands over as
    // undefined.
    void sheetClosesWithItsValue_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("content's value") << "pick" << QVariant(42);
        QTest::newRow("close button") << "close" << QVariant();
        QTest::newRow("close button twice") << "closeTwice" << QVariant();
        QTest::newRow("press outside") << "outside" << QVariant();
    }

    void sheetClosesWithItsValue()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        QObject *sheet = call("openSheet");
        QVERIFY(opened(sheet));
        QVERIFY(item("sheetHandle"));
        QQuickItem *close = item("sheetClose");
        QVERIFY(close);
        if (how == QLatin1String("pick")) {
            _h->click(item("pickValue"));
        } else if (how == QLatin1String("close")) {
            _h->click(close);
        } else if (how == QLatin1String("closeTwice")) {
            // The position is taken before the first click, because the button may move or vanish
            // once the sheet starts to close.
            const QPoint at = centreOf(close);
            QTest::mouseClick(window(), Qt::LeftButton, {}, at);
            // Comes 40 ms after the first click and may hit a sheet that is still on its way out.
            // It must not run the callback again, which the count at the end checks.
            QTest::mouseClick(window(), Qt::LeftButton, {}, at, 40);
        } else {
            // Near the top edge, above a sheet that sits at the bottom with content 420 px high in
            // a window of 600.
            QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(400, 20));
        }
        QTRY_COMPARE(prop("sheetCloses").toInt(), 1);
        // sheetValue starts as the string "none", so an invalid value here proves that the
        // callback wrote undefined and not merely that nothing happened.
        const QVariant value = prop("sheetValue");
        if (expected.isValid())
            QCOMPARE(value.toInt(), expected.toInt());
        else
            QVERIFY2(!value.isValid(), qPrintable(value.toString()));
        QTRY_VERIFY(!item("appSheet"));
        QTest::qWait(100);
        QCOMPARE(prop("sheetCloses").toInt(), 1);
    }

    // The steps are the px after the lead-in of drag(). The limit for closing lies above 50 and
    // not above 57, and the other rows check what adds up towards it.
    void sheetPullDistance_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("closes");
        QTest::newRow("50 px springs back") << QList<int>{50} << false;
        QTest::newRow("57 px closes") << QList<int>{57} << true;
        QTest::newRow("two pulls of 40 px in one drag close") << QList<int>{40, 40} << true;
        // Up first: the way back to the top is scrolling, then 50 px of pull.
        QTest::newRow("up 30 then down 80 counts from 0") << QList<int>{-30, 80} << false;
        // Moving up in between starts the count again. Carried on, 40 - 10 + 40 = 70 would be past
        // the limit and close the sheet.
        QTest::newRow("down 40, up 10, down 40 counts from 0") << QList<int>{40, -10, 40} << false;
    }

    void sheetPullDistance()
    {
        QFETCH(QList<int>, steps);
        QFETCH(bool, closes);
        QObject *sheet = call("openSheet");
        QVERIFY(opened(sheet));
        QQuickItem *list = item("sheetList");
        QVERIFY(list);
        QQuickItem *frame = item("sheetFrame");
        // Starting 120 px below the list's top leaves room for the longest way down, 20 + 40 + 40
        // = 100 px, within content that is 420 px high.
        const QPoint from = list->mapToScene(QPointF(list->width() / 2, 120)).toPoint();
        drag(from, steps);
        if (closes) {
            QTRY_COMPARE(prop("sheetCloses").toInt(), 1);
            QVERIFY(!prop("sheetValue").isValid());
        } else {
            // Read straight after the release without a wait: the count must already be back at 0,
            // or the next pull would start with a remainder.
            QCOMPARE(frame->property("pullDistance").toReal(), 0.0);
            // The list springs back to its top and the sheet stays.
            QTRY_COMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
            QTest::qWait(100);
            QCOMPARE(prop("sheetCloses").toInt(), 0);
            QVERIFY(sheet->property("opened").toBool());
        }
    }

    // A sheet that opens below its full height: up raises it, a pull
    // lowers it, the next pull closes it.
    void sheetRaisesThenLowers()
    {
        // Passing expanded as false, not leaving it undefined, is what gives the sheet its second
        // height.
        QObject *sheet = call("openRaisableSheet");
        QVERIFY(opened(sheet));
        QQuickItem *list = item("sheetList");
        const auto height = [sheet] { return qRound(sheet->property("height").toReal()); };
        const int low = height();
        const QPoint from = list->mapToScene(QPointF(list->width() / 2, 200)).toPoint();
        // After the 20 px down of the lead-in, the 40 px up still end above the starting point,
        // which counts as a move up.
        drag(from, {-40});
        QTRY_COMPARE(list->property("expanded").toBool(), true);
        // The content's implicit height goes from 420 to 520 when expanded turns true, hence the
        // 100.
        QTRY_COMPARE(height(), low + 100);
        // The same drag scrolled the list; back at its top, pulls count.
        QTRY_VERIFY(!list->property("moving").toBool());
        // Set only once the list is at rest, since a movement still running would write contentY
        // again. Away from its top, the next drag would scroll first and use up part of the pull.
        list->setProperty("contentY", list->property("originY"));
        // The start point is worked out anew, as the raised sheet has moved the list. 80 px would
        // close a sheet of one height; here they only lower it.
        drag(list->mapToScene(QPointF(list->width() / 2, 200)).toPoint(), {80});
        QTRY_COMPARE(list->property("expanded").toBool(), false);
        QTest::qWait(100);
        QCOMPARE(prop("sheetCloses").toInt(), 0);
        // The second pull needs the list back at its top too, or some of its 80 px would go into
        // scrolling.
        QTRY_COMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        drag(list->mapToScene(QPointF(list->width() / 2, 200)).toPoint(), {80});
        QTRY_COMPARE(prop("sheetCloses").toInt(), 1);
    }

    // Focus is lost on a tap where there is nothing to operate, and kept on a control. plainButton
    // has Qt.NoFocus, so its click does not take the focus by itself and the row shows what the
    // dismisser does.
    void dismisserTaps_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("keepsFocus");
        QTest::newRow("blank area") << "blank" << false;
        QTest::newRow("list without controls") << "pageList" << false;
        QTest::newRow("button without focus") << "plainButton" << true;
        QTest::newRow("the field itself") << "field" << true;
    }

    void dismisserTaps()
    {
        QFETCH(QString, target);
        QFETCH(bool, keepsFocus);
        QQuickItem *dismisser = item("keyboardDismisser");
        focusField();
        QVERIFY(dismisser->property("editing").toBool());
        // No on-screen keyboard here: no hide-keyboard button either.
        QVERIFY(!item("hideKeyboard")->isVisible());
        _h->click(_h->item(target));
        // A fixed wait, because in the rows that keep the focus there is no change to wait for,
        // and a retrying check would pass before a late loss of focus.
        QTest::qWait(50);
        QCOMPARE(item("field")->hasActiveFocus(), keepsFocus);
        QCOMPARE(dismisser->property("editing").toBool(), keepsFocus);
        // The tap still reaches the content below.
        if (target == QLatin1String("plainButton"))
            QCOMPARE(prop("buttonClicks").toInt(), 1);
    }

    // The same list is moved in two ways, by code and by hand, and only the second may end the
    // editing.
    void dismisserScrollStart()
    {
        QQuickItem *list = item("pageList");
        focusField();
        // A scroll by code leaves the field alone.
        call("setListY", 200);
        // Gives a wrong reaction to the scroll time to show. 200 is well within the list, whose
        // 100 rows of 40 px make 4000.
        QTest::qWait(50);
        QVERIFY(item("field")->hasActiveFocus());
        // A drag that scrolls the list takes the focus.
        drag(centreOf(list), {-60});
        QTRY_VERIFY(!item("field")->hasActiveFocus());
        QVERIFY(!item("keyboardDismisser")->property("editing").toBool());
    }

    // The focus must be gone when the call returns, so the check does not wait. The second call
    // has no check after it: a warning would fail the case.
    void hideKeyboardFromAnywhere()
    {
        focusField();
        DialogsHost::hideKeyboard();
        QVERIFY(!item("field")->hasActiveFocus());
        // Nothing to do when no field has the focus.
        DialogsHost::hideKeyboard();
    }

    // The decoded edge is size × ratio, held between 16 and 1024: 26 × 3 = 78 fits, 400 × 3 = 1200
    // becomes 1024, and 4 × 1 = 4 becomes 16.
    void logo_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("decoded");
        QTest::newRow("26 at ratio 3") << 26.0 << 3.0 << 78;
        QTest::newRow("400 at ratio 3 is capped") << 400.0 << 3.0 << 1024;
        QTest::newRow("4 at ratio 1 is raised") << 4.0 << 1.0 << 16;
    }

    void logo()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, ratio);
        QFETCH(int, decoded);
        QQuickItem *logo = item("logo");
        logo->setProperty("pixelRatio", ratio);
        logo->setProperty("size", size);
        // Compared without a wait, since the bindings follow the two property changes at once;
        // only the loading of the picture below takes time.
        QCOMPARE(logo->property("decodePixels").toInt(), decoded);
        QQuickItem *picture = test::findItem(logo, QStringLiteral("appLogoPicture"));
        QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(picture->property("sourceSize").toSize(), QSize(decoded, decoded));
        QVERIFY(!logo->property("fallback").toBool());
        // Icon, gap of 0.3 × size, then the name; the black palette's edge.
        QQuickItem *name = test::findItem(logo, QStringLiteral("appLogoWordmark"));
        QVERIFY(name->isVisible());
        // The name starts after the icon and its gap, size + 0.3 × size. At size 26 that is 33.8,
        // with a font of 13 px.
        QVERIFY(qFuzzyCompare(name->x(), 1.3 * size));
        QCOMPARE(name->property("font").value<QFont>().pixelSize(), qMax(1, int(size / 2)));
        QVERIFY(test::findItem(logo, QStringLiteral("appLogoBorder"))->isVisible());
    }

    // A button in a row takes its label's width: one line, nothing cut,
    // and no binding loop between the two (the case fails on any warning).
    void actionButtonsFitTheirLabels()
    {
        // The three cover a flat button, one with an icon and a highlighted one. The name is
        // passed as message, so a failure tells which button it was.
        for (const char *name : {"actionClear", "actionAdjust", "actionAdd"}) {
            QQuickItem *button = item(name);
            QVERIFY2(button, name);
            QQuickItem *label = test::findItem(button, QStringLiteral("actionButtonLabel"));
            QVERIFY2(label, name);
            QCOMPARE(label->property("lineCount").toInt(), 1);
            QVERIFY2(!label->property("truncated").toBool(), name);
            // Half a pixel is allowed for rounding between the label's wanted width and the one
            // the layout gave it.
            QVERIFY2(label->width() >= label->implicitWidth() - 0.5, name);
            // A lower bound only: the button must hold the whole label plus its padding on both
            // sides and may be wider.
            QVERIFY2(button->width() >= label->implicitWidth() + button->property("leftPadding").toReal()
                                            + button->property("rightPadding").toReal() - 0.5,
                     name);
        }
    }

    void logoFallsBackWithoutItsPicture()
    {
        // Must come before the source is set. The failed load prints a warning that init() would
        // turn into a failure; announced here it is accepted, and the case fails if it never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missing-icon")));
        QQuickItem *logo = item("logo");
        logo->setProperty("source", QUrl(QStringLiteral("qrc:/missing-icon.png")));
        QTRY_VERIFY(logo->property("fallback").toBool());
        QQuickItem *square = test::findItem(logo, QStringLiteral("appLogoFallback"));
        QVERIFY(square->isVisible());
        // The picture must be hidden as well, or the two would be shown together.
        QVERIFY(!test::findItem(logo, QStringLiteral("appLogoPicture"))->isVisible());
    }
};

ZELVO_TEST_MAIN(PrimitivesTest)

#include "tst_primitives.moc"
} // namespace tst_primitives
