// The reusable rows of the settings pages in a real window under Xvfb,
// with real clicks: the controls-hide segments written into
// "playerShortcuts", the language chips, the stepper row's bounds and
// disabled state, and the section heading.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "data/securestorage.h"
#include "data/settings/playershortcuts.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QFont>
#include <QJSValue>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_settingsrows {

using namespace zelvo;

namespace {

// The root properties carry results back to C++: the rows' callbacks write picks, steps and taps,
// and the tests read them through root(). Both StepperRows share the same two counters, so a
// disabled row that still acted would change a total. No handler writes languages, which lets
// languageChips() see whether the picker keeps a choice of its own. The first stepper is given no
// decrease function, and that is what puts it at its lower bound.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

ApplicationWindow {
    id: root
    width: 900
    height: 900
    visible: true

    property var languages: ["tr"]
    property var picks: []
    property int steps: 0
    property int taps: 0

    Column {
        width: 700

        Header { objectName: "header"; width: parent.width; title: "Playback" }
        ControlsHideTile { width: parent.width }
        LangPicker {
            objectName: "picker"
            width: parent.width
            title: "Audio languages"
            selected: root.languages
            onChanged: codes => root.picks = root.picks.concat([codes])
        }
        StepperRow {
            objectName: "atLowerBound"
            width: parent.width
            title: "Skip"
            value: "1 s"
            increase: () => root.steps++
            valueTap: () => root.taps++
        }
        StepperRow {
            objectName: "disabledStepper"
            width: parent.width
            enabled: false
            title: "Hold speed"
            value: "2×"
            decrease: () => root.steps--
            increase: () => root.steps++
            valueTap: () => root.taps++
        }
    }
}
)";

} // namespace

// init() only prepares an empty folder, a storage in memory and a fresh state. Each test then
// calls open() itself, so that it can pass the shortcuts the window is to start with, and works on
// the live items by their object names.
class SettingsRowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Null until open() has run. item(), in(), root() and click() all go through it, so a test has
    // to call open() before it uses them.
    std::unique_ptr<test::QmlHarness> _harness;

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // Both StepperRows contain children of the same names, such as "stepperIncrease". The search
    // therefore starts at the named row and not at the window.
    QQuickItem *in(const QString &row, const QString &name) const { return test::findItem(item(row), name); }
    QVariant root(const char *name) const
    {
        // A script array reads back as a QJSValue.
        QVariant value = _harness->window()->property(name);
        // "picks" takes this branch and becomes a plain list that toList() can read. A number such
        // as "steps" skips it and is returned as it was read.
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            value = value.value<QJSValue>().toVariant();
        return value;
    }

    void click(QQuickItem *target)
    {
        // A missing item ends here as a recorded failure, before the pointer reaches the harness.
        // QVERIFY returns only from this function, so the calling test goes on with its next line.
        QVERIFY(target);
        // A click lands at a position in the window, and the Column places its rows only while a
        // frame is prepared. Without a shown frame the click could go to where the row is not yet,
        // or no longer, standing.
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target);
    }

    SettingsStore &settings() { return AppState::instance().settings(); }

    // The settings loaded, then the window.
    void open(const std::optional<PlayerShortcuts> &stored = {})
    {
        // init() is a coroutine, and waitFor runs the event loop until it is done. The shortcuts
        // are stored after it, into loaded settings, and before the window is built, so the rows
        // see them from their first binding on. An empty optional leaves the settings as loaded.
        QCoro::waitFor(AppState::instance().init());
        if (stored)
            settings().setPlayerShortcuts(*stored);
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(kWindow));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        // When initTestCase() fails, Qt Test runs none of the test functions, so a machine without
        // a display gives this one message and not a failure in each test.
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        // The pattern matches any text, so a QML binding error fails the test even when every
        // check passes. The setting lasts for one test function, which is why it is made here and
        // not in initTestCase().
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<test::SupportDir>();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        AppState::setInstanceForTest(nullptr);
    }

    void cleanup()
    {
        // The window goes first because its bindings read the settings of the state dropped next.
        // The short wait lets queued events run while the folder still exists; only then is the
        // folder removed.
        _harness.reset();
        AppState::setInstanceForTest(nullptr);
        QTest::qWait(20);
        _dir.reset();
    }

    // A choice changes "controlsHide" and nothing else of the object.
    void controlsHideWritesOnlyItsValue()
    {
        // These fields are set so that a write which rebuilt the object from its defaults would
        // lose them. controlsHideSeconds is left alone, so the segment of its default, 4, has to
        // be the checked one when the window opens.
        PlayerShortcuts::Changes other;
        other.singleSkipSeconds = 12;
        other.holdSpeed = 3.5;
        other.tapSideSeekEnabled = true;
        other.previewSize = SkipPreviewSize::large;
        const PlayerShortcuts before = PlayerShortcuts().copyWith(other);
        open(before);
        QVERIFY(in(QStringLiteral("controlsHide"), QStringLiteral("controlsHide_4"))->property("checked").toBool());
        click(item(QStringLiteral("controlsHide_15")));
        QTRY_COMPARE(settings().playerShortcuts().controlsHideSeconds(), 15);
        PlayerShortcuts::Changes only;
        only.controlsHideSeconds = 15;
        // The expected object is the old one with a single change, and comparing the whole JSON
        // covers the fields that this test does not name.
        QCOMPARE(settings().playerShortcuts().toJson(), before.copyWith(only).toJson());
        QTRY_VERIFY(item(QStringLiteral("controlsHide_15"))->property("checked").toBool());
        QVERIFY(!item(QStringLiteral("controlsHide_4"))->property("checked").toBool());
        QCOMPARE(item(QStringLiteral("controlsHide_15"))->property("text").toString(), QStringLiteral("15 s"));
    }

    // A value from another device that is no choice shows the nearest.
    void storedValueSnapsToAChoice()
    {
        open();
        QCborMap raw = PlayerShortcuts().toJson();
        // 6 lies between the choices 5 and 8, at distances 1 and 2, so 5 must be shown. The number
        // goes into the raw map, since that is the form in which a foreign value arrives, and the
        // other raw values are handed back unchanged with it.
        raw.insert(QStringLiteral("controlsHide"), 6);
        QCborMap all = settings().rawValues();
        all.insert(QStringLiteral("playerShortcuts"), raw);
        settings().setAll(all);
        QTRY_VERIFY(item(QStringLiteral("controlsHide_5"))->property("checked").toBool());
        for (int other : {3, 4, 8, 15})
            QVERIFY(!item(QStringLiteral("controlsHide_%1").arg(other))->property("checked").toBool());
    }

    // The chips report a new set and keep nothing themselves.
    void languageChips()
    {
        open();
        QQuickItem *turkish = item(QStringLiteral("langChip_tr"));
        QVERIFY(turkish->property("checked").toBool());
        QCOMPARE(turkish->property("text").toString(), QStringLiteral("Turkish"));
        QCOMPARE(item(QStringLiteral("langChip_sv"))->property("text").toString(), QStringLiteral("Swedish"));
        // Both picks are worked out from ["tr"], as the window never stores the first one: adding
        // German gives ["tr", "de"], and removing Turkish gives an empty list. A picker that
        // remembered its first pick would report ["de"] the second time.
        click(item(QStringLiteral("langChip_de")));
        click(turkish);
        QTRY_COMPARE(root("picks").toList().size(), 2);
        const QVariantList picks = root("picks").toList();
        QCOMPARE(picks.at(0).toStringList(), QStringList({"tr", "de"}));
        QCOMPARE(picks.at(1).toStringList(), QStringList()); // the last one turned off
        // Unchanged until the owner stores a new set.
        QVERIFY(turkish->property("checked").toBool());
        QVERIFY(!item(QStringLiteral("langChip_de"))->property("checked").toBool());
    }

    void stepperRows()
    {
        open();
        // At the lower bound: decrease inactive, increase and the value act.
        QVERIFY(!in(QStringLiteral("atLowerBound"), QStringLiteral("stepperDecrease"))->isEnabled());
        QQuickItem *plus = in(QStringLiteral("atLowerBound"), QStringLiteral("stepperIncrease"));
        QVERIFY(plus->isEnabled());
        click(plus);
        QTRY_COMPARE(root("steps").toInt(), 1);
        click(in(QStringLiteral("atLowerBound"), QStringLiteral("stepperValue")));
        QTRY_COMPARE(root("taps").toInt(), 1);
        QVERIFY(in(QStringLiteral("atLowerBound"), QStringLiteral("stepperValueText"))->property("font").value<QFont>().underline());

        // Disabled: nothing acts, nothing is underlined, all is faint.
        const QString off = QStringLiteral("disabledStepper");
        QVERIFY(!in(off, QStringLiteral("stepperDecrease"))->isEnabled());
        QVERIFY(!in(off, QStringLiteral("stepperIncrease"))->isEnabled());
        QQuickItem *value = in(off, QStringLiteral("stepperValueText"));
        QVERIFY(!value->property("font").value<QFont>().underline());
        click(in(off, QStringLiteral("stepperValue")));
        click(in(off, QStringLiteral("stepperIncrease")));
        // No change is expected, so there is no condition to wait for: a retrying check would pass
        // at once. The fixed wait gives a wrong callback time to arrive. The totals of 1 compared
        // below come from the clicks on the first row.
        QTest::qWait(50);
        QCOMPARE(root("taps").toInt(), 1);
        QCOMPARE(root("steps").toInt(), 1);
        // The faint colour is read from the palette of the engine that drew the rows, so the check
        // follows the theme in force and not a fixed colour value. The last check, on the active
        // row, shows that faint is not simply the colour of every value.
        QObject *palette = _harness->engine().singletonInstance<QObject *>(qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette"));
        const QColor faint = palette->property("textFaint").value<QColor>();
        QCOMPARE(value->property("color").value<QColor>(), faint);
        QVERIFY(in(QStringLiteral("atLowerBound"), QStringLiteral("stepperValueText"))->property("color").value<QColor>() != faint);
    }

    void headerIsUpperCase()
    {
        open();
        QQuickItem *text = in(QStringLiteral("header"), QStringLiteral("settingsHeaderText"));
        // The window passes "Playback", so the string itself is converted. Capitals made by the
        // font alone would leave the text property in mixed case and fail here.
        QCOMPARE(text->property("text").toString(), QStringLiteral("PLAYBACK"));
        QCOMPARE(text->property("y").toReal(), 24.0);
    }
};

ZELVO_TEST_MAIN(SettingsRowsTest)

#include "tst_settingsrows.moc"
} // namespace tst_settingsrows
