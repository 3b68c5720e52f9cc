// The player shortcut page, opened from the settings page in the real root
// view under Xvfb, with real clicks and keys: the rows' limits and their
// cross-field limits, the rows enabled by the skip and preview switches,
// the seconds dialog and its validation, and every write checked in the
// settings file.
#include "settingstestkit.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_shortcutssettings {

using namespace zelvo;

// Drives the shortcut page with clicks and keys and compares three views of the same values: the
// text a row shows, whether its buttons are enabled, and what the settings file holds. A case
// begins with openPage, which stores the starting values before the page is pushed, since the row
// helpers need the page on the stack. It then acts on a row, or on the dialog opened by
// openSeconds, and parses the file again through storedShortcuts. Checks on results that arrive
// after the click are waited for; checks that nothing happened use a fixed pause instead.
class ShortcutsSettingsTest : public test::SettingsViewTest {
    Q_OBJECT

    PlayerShortcuts storedShortcuts()
    {
        // If the key is missing, toObject() gives an empty object, so fromJson gets an empty map
        // rather than an error.
        const QJsonObject stored = file().value(QStringLiteral("playerShortcuts")).toObject();
        return PlayerShortcuts::fromJson(QCborMap::fromJsonObject(stored));
    }

    // The page, pushed from the settings page's playback section.
    bool openPage(const PlayerShortcuts::Changes &start = {})
    {
        if (!startSettings())
            return false;
        // Stored before the click, so the page is built on these values. Fields left out of start
        // keep the value of a default PlayerShortcuts, so one case's changes do not depend on
        // another's.
        settings().setPlayerShortcuts(PlayerShortcuts().copyWith(start));
        click(QStringLiteral("settingsShortcuts"));
        // The new page is already the current item while the push still runs, so its name alone is
        // not enough. The second wait lets the rows come to rest before a test clicks on them.
        if (!QTest::qWaitFor([this] { return topPage() == QLatin1String("shortcutsSettingsScreen"); }))
            return false;
        return QTest::qWaitFor([this] { return !stack()->property("busy").toBool(); });
    }

    // The stepper parts have the same object names in several rows, so the search starts at the
    // row's item and not at the window. value and canPress use the result directly, so the row
    // must be on the page.
    QQuickItem *in(const QString &row, const QString &part) const { return test::findItem(item(row), part); }
    QString value(const QString &row) const { return in(row, QStringLiteral("stepperValueText"))->property("text").toString(); }
    bool canPress(const QString &row, const char *button) const
    {
        // isEnabled() counts the parents too: a button inside a disabled row reports false even if
        // its own flag is set.
        return in(row, QString::fromLatin1(button))->isEnabled();
    }

    // The seconds dialog, opened by tapping the stepper's value.
    void openSeconds(const QString &row)
    {
        click(in(row, QStringLiteral("stepperValue")));
        QTRY_VERIFY(shownItem(QStringLiteral("secondsField")));
        // Key events go to the item with the active focus, so typing may start once the field has
        // it.
        QTRY_VERIFY(item(QStringLiteral("secondsField"))->hasActiveFocus());
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    // Qt Test calls init and cleanup around each data row as well, so the rows of a table do not
    // see each other's stored values.
    void init() { beginSettingsCase(); }
    void cleanup() { endSettingsCase(); }

    // With a skip amount of 40, a typed double-tap amount of 20 stores 40;
    // the dialog starts from the value, wholly selected.
    void typedDoubleTapBelowTheSkipStoresTheSkip()
    {
        PlayerShortcuts::Changes start;
        start.singleSkipSeconds = 40;
        start.doubleSkipSeconds = 60;
        if (!openPage(start))
            return;
        QCOMPARE(value(QStringLiteral("skipStep")), QStringLiteral("40 s"));
        openSeconds(QStringLiteral("doubleSkip"));
        QQuickItem *field = item(QStringLiteral("secondsField"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("60"));
        // With everything selected, typing 20 replaces the 60 instead of adding digits to it.
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("60"));
        // The hint gives the row's fixed range, not the current skip amount. So 20 passes the
        // dialog, and it is raised to 40 when stored.
        QCOMPARE(item(QStringLiteral("secondsHint"))->property("text").toString(), QStringLiteral("5 to 300 seconds"));
        type(QStringLiteral("20"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(!shownItem(QStringLiteral("secondsField")));
        QTRY_COMPARE(storedShortcuts().doubleSkipSeconds(), 40);
        // No wait is needed here: both amounts sit in the same stored object, and the line above
        // has already seen the new one.
        QCOMPARE(storedShortcuts().singleSkipSeconds(), 40);
        QTRY_COMPARE(value(QStringLiteral("doubleSkip")), QStringLiteral("40 s"));
    }

    // What the dialog refuses (for the skip amount's minimum of 1).
    void secondsDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("saves");
        // The empty field is the one row with both flags off: there is no error to show, but
        // nothing to save either.
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("zero") << "0" << true << false;
        QTest::newRow("301") << "301" << true << false;
        QTest::newRow("300") << "300" << false << true;
        // The x is dropped on input, which leaves 7, a valid amount that is then saved.
        QTest::newRow("letters are not taken") << "7x" << false << true;
    }
    void secondsDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, error);
        QFETCH(bool, saves);
        if (!openPage())
            return;
        openSeconds(QStringLiteral("skipStep"));
        // The dialog opens with its value selected, so one Backspace clears it. The empty row
        // types nothing and depends on this.
        QTest::keyClick(_window, Qt::Key_Backspace);
        type(typed);
        QQuickItem *errorLine = item(QStringLiteral("secondsError"));
        QTRY_COMPARE(errorLine->isVisible(), error);
        if (error)
            QCOMPARE(errorLine->property("text").toString(), QStringLiteral("1 to 300 seconds"));
        QCOMPARE(item(QStringLiteral("secondsSave"))->isEnabled(), saves);
        // Return is pressed for refused values too, as the key must not get past the disabled save
        // button.
        QTest::keyClick(_window, Qt::Key_Return);
        if (!saves) {
            // A check that the dialog stays open would pass at once, so a wrong close gets 100 ms
            // to show itself first.
            QTest::qWait(100);
            QVERIFY(shownItem(QStringLiteral("secondsField")));
            click(QStringLiteral("secondsCancel"));
            QTRY_VERIFY(!shownItem(QStringLiteral("secondsField")));
            // openPage was given no changes here, so 5 is the default skip amount, left as it was.
            QCOMPARE(storedShortcuts().singleSkipSeconds(), 5);
            return;
        }
        QTRY_VERIFY(!shownItem(QStringLiteral("secondsField")));
        // Two rows get this far: "300", and "7x", which was saved as 7.
        const int expected = typed == QLatin1String("300") ? 300 : 7;
        QTRY_COMPARE(storedShortcuts().singleSkipSeconds(), expected);
    }

    // The steppers' bounds, and a step past a limit stored at the limit.
    void stepperLimits_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("single");
        QTest::addColumn<int>("doubleTap");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("press"); // "stepperIncrease", "stepperDecrease" or ""
        QTest::addColumn<QString>("after");
        QTest::newRow("skip 1") << "skipStep" << 1 << 30 << 2.0 << false << true << "1 s" << "stepperIncrease" << "2 s";
        // The double-tap amount may not be below the skip amount, so a skip of 300 needs a
        // double-tap of 300 as well.
        QTest::newRow("skip 300") << "skipStep" << 300 << 300 << 2.0 << true << false << "300 s" << "stepperDecrease" << "299 s";
        // An empty press ends the case after the button checks.
        QTest::newRow("double-tap 5") << "doubleSkip" << 1 << 5 << 2.0 << false << true << "5 s" << "" << "5 s";
        QTest::newRow("double-tap 298") << "doubleSkip" << 1 << 298 << 2.0 << true << true << "298 s" << "stepperIncrease" << "300 s";
        QTest::newRow("double-tap 8") << "doubleSkip" << 1 << 8 << 2.0 << true << true << "8 s" << "stepperDecrease" << "5 s";
        // The skip amount of 12 is the lower limit here, so 15 steps down to 12. In the row above,
        // with a skip of 1, the limit is the fixed 5.
        QTest::newRow("double-tap at the skip") << "doubleSkip" << 12 << 15 << 2.0 << true << true << "15 s" << "stepperDecrease" << "12 s";
        QTest::newRow("speed 1.5") << "holdSpeed" << 5 << 30 << 1.5 << false << true << "1.5×" << "stepperIncrease" << "2.0×";
        QTest::newRow("speed 8") << "holdSpeed" << 5 << 30 << 8.0 << true << false << "8.0×" << "stepperDecrease" << "7.5×";
    }
    void stepperLimits()
    {
        QFETCH(QString, row);
        QFETCH(int, single);
        QFETCH(int, doubleTap);
        QFETCH(double, speed);
        QFETCH(bool, minus);
        QFETCH(bool, plus);
        QFETCH(QString, shown);
        QFETCH(QString, press);
        QFETCH(QString, after);
        PlayerShortcuts::Changes start;
        start.singleSkipSeconds = single;
        start.doubleSkipSeconds = doubleTap;
        start.holdSpeed = speed;
        if (!openPage(start))
            return;
        QCOMPARE(value(row), shown);
        QCOMPARE(canPress(row, "stepperDecrease"), minus);
        QCOMPARE(canPress(row, "stepperIncrease"), plus);
        if (press.isEmpty())
            return;
        // Read before the click, as the baseline for the comparison of the whole object below.
        const PlayerShortcuts before = storedShortcuts();
        click(in(row, press));
        QTRY_COMPARE(value(row), after);
        // Only that field changed in the file.
        PlayerShortcuts::Changes only;
        const PlayerShortcuts now = storedShortcuts();
        // Copies the pressed row's new value onto the old state and compares the whole JSON. For
        // "double-tap 8", before with its double-tap set to 5 must equal now, so a change in
        // another field fails the case.
        if (row == QLatin1String("skipStep"))
            only.singleSkipSeconds = now.singleSkipSeconds();
        else if (row == QLatin1String("doubleSkip"))
            only.doubleSkipSeconds = now.doubleSkipSeconds();
        else
            only.holdSpeed = now.holdSpeed();
        QCOMPARE(now.toJson(), before.copyWith(only).toJson());
    }

    // "Seek Shortcuts" off disables the rows under it but the skip amount;
    // on again, they show their stored values. The preview size keeps
    // showing while the preview is off, and does not respond.
    void switchesEnableTheirRows()
    {
        PlayerShortcuts::Changes start;
        start.tapSideSeekEnabled = true;
        // Starts at large so that picking small further down is a real change in the file.
        start.previewSize = SkipPreviewSize::large;
        if (!openPage(start))
            return;
        const QStringList underSkip{QStringLiteral("shortcutsTapSeek"), QStringLiteral("shortcutsDoubleSkip"),
                                    QStringLiteral("doubleSkip"), QStringLiteral("shortcutsHold"),
                                    QStringLiteral("holdSpeed")};
        click(QStringLiteral("shortcutsSkip"));
        QTRY_VERIFY(!storedShortcuts().skipEnabled());
        for (const QString &row : underSkip)
            QTRY_VERIFY2(!item(row)->isEnabled(), qPrintable(row));
        // The skip amount is missing from the list above because its stepper must keep working
        // while the switch is off.
        QVERIFY(canPress(QStringLiteral("skipStep"), "stepperIncrease"));
        QVERIFY(!canPress(QStringLiteral("doubleSkip"), "stepperIncrease"));
        click(QStringLiteral("shortcutsSkip"));
        QTRY_VERIFY(storedShortcuts().skipEnabled());
        QTRY_VERIFY(checked(QStringLiteral("shortcutsTapSeek")));
        QVERIFY(canPress(QStringLiteral("doubleSkip"), "stepperIncrease"));

        // Each switch writes its own field.
        click(QStringLiteral("shortcutsTapSeek"));
        QTRY_VERIFY(!storedShortcuts().tapSideSeekEnabled());
        click(QStringLiteral("shortcutsSubtitleDelay"));
        QTRY_VERIFY(storedShortcuts().subtitleDelayGestureEnabled());
        click(QStringLiteral("shortcutsVolumeEdge"));
        QTRY_VERIFY(!storedShortcuts().volumeDragEnabled());

        click(QStringLiteral("previewSize"), QStringLiteral("previewSize_0"));
        QTRY_COMPARE(storedShortcuts().previewSize(), SkipPreviewSize::small);
        click(QStringLiteral("shortcutsSeekPreview"));
        QTRY_VERIFY(!storedShortcuts().seekPreviewEnabled());
        QTRY_VERIFY(!in(QStringLiteral("previewSize"), QStringLiteral("previewSize_2"))->isEnabled());
        QVERIFY(in(QStringLiteral("previewSize"), QStringLiteral("previewSize_0"))->property("checked").toBool());
        // The size is small by now, so if the disabled choice still took the click, the stored
        // value would change. The pause gives such a write time to land.
        click(QStringLiteral("previewSize"), QStringLiteral("previewSize_2"));
        QTest::qWait(100);
        QCOMPARE(storedShortcuts().previewSize(), SkipPreviewSize::small);
        // The controls-hide time, edited elsewhere, was carried along.
        QCOMPARE(storedShortcuts().controlsHideSeconds(), PlayerShortcuts().controlsHideSeconds());
    }
};

ZELVO_TEST_MAIN(ShortcutsSettingsTest)

#include "tst_shortcutssettings.moc"
} // namespace tst_shortcutssettings
