// Television dialogs opened through TvDialogs under Xvfb with real keys
// and taps: a result, Back and a tap outside without one, the count of
// open dialogs, and the awaited C++ form.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tvkeysupport.h"
#include "tvpinfixture.h"
#include "features/adult/launchgate.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace tst_tvdialogs {

using namespace zelvo;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1280; height: 720; visible: true
    property var answers: []
    property int openDialogs: TvDialogs.openCount
    property string probe
    function openProbe(file, props) {
        TvDialogs.open(anchor, file, props, value => { root.answers = root.answers.concat([value]); });
    }
    TvRoute {
        anchors.fill: parent
        focus: true
        TvButton { id: anchor; objectName: "anchor"; text: "Open"; autofocus: true
                   onActivated: root.openProbe(root.probe, {}) }
    }
}
)";

// A dialog with a button that answers 42 and a text field.
const QByteArray kProbe = R"(
import QtQuick
import Zelvo.Tv.Kit
TvDialog {
    objectName: "probe"
    maxWidth: 400
    Column {
        TvButton { objectName: "probeAnswer"; text: "Answer"; autofocus: true; onActivated: finish(42) }
        TvTextField { objectName: "probeField"; width: 300; label: "Name" }
    }
}
)";

void press(QQuickWindow *window, Qt::Key key)
{
    QTest::keyPress(window, key);
    QTest::keyRelease(window, key);
}

} // namespace

class TvDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _probe;
    QString _tapProbe;

    QString write(const QString &name, QByteArray text)
    {
        QFile file(_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return QUrl::fromLocalFile(file.fileName()).toString();
    }

    QVariantList answers(QQuickWindow *window) { return window->property("answers").toList(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _probe = write(QStringLiteral("Probe.qml"), kProbe);
        QByteArray tap = kProbe;
        tap.replace("maxWidth: 400", "maxWidth: 400; dismissOnTap: true");
        _tapProbe = write(QStringLiteral("TapProbe.qml"), tap);
    }

    void resultBackAndCount()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _probe), Q_ARG(QVariant, QVariantMap()));
        QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")));
        QCOMPARE(window->property("openDialogs").toInt(), 1);
        QQuickItem *answer = harness.item(QStringLiteral("probeAnswer"));
        QTRY_VERIFY(answer->hasActiveFocus());
        // The grown control's ring shows whole at the panel's inner edge:
        // nothing on the way clips it.
        QTRY_COMPARE(answer->scale(), 1.04);
        QVERIFY(test::waitFrameSwapped(window));
        QQuickItem *frame = test::findItem(answer, QStringLiteral("tvFocusFrame"));
        const QRectF ring = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        for (const QPointF at : {QPointF(ring.left() + 1, ring.center().y()), QPointF(ring.center().x(), ring.top() + 1),
                                 QPointF(ring.center().x(), ring.bottom() - 2)}) {
            const QColor drawn = harness.pixel(at.toPoint());
            QVERIFY2(drawn.lightness() > 200, qPrintable(drawn.name()));
        }
        press(window, Qt::Key_Return);
        QTRY_COMPARE(answers(window).size(), 1);
        QCOMPARE(answers(window).at(0).toInt(), 42);
        QTRY_COMPARE(window->property("openDialogs").toInt(), 0);
        QTRY_VERIFY(!harness.item(QStringLiteral("probeAnswer")));

        // Every back key closes it without a result; BackSpace only outside an editor.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Back, Qt::Key_Backspace}) {
            QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _probe), Q_ARG(QVariant, QVariantMap()));
            QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")) &&
                        harness.item(QStringLiteral("probeAnswer"))->hasActiveFocus());
            const qsizetype before = answers(window).size();
            press(window, key);
            QTRY_COMPARE(answers(window).size(), before + 1);
            QVERIFY2(!answers(window).last().isValid(), qPrintable(QTest::toString(key)));
        }
        QTRY_COMPARE(window->property("openDialogs").toInt(), 0);
    }

    void editorKeepsBackSpaceAndEscape()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _probe), Q_ARG(QVariant, QVariantMap()));
        QTRY_VERIFY(harness.item(QStringLiteral("probeField")));
        QQuickItem *field = harness.item(QStringLiteral("probeField"));
        QMetaObject::invokeMethod(field, "startEditing");
        QQuickItem *editor = field->property("editor").value<QQuickItem *>();
        QTRY_VERIFY(editor->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A);
        press(window, Qt::Key_Backspace);
        press(window, Qt::Key_Backspace); // on the empty field: still the editor's
        QTest::qWait(50);
        QVERIFY(answers(window).isEmpty());
        press(window, Qt::Key_Escape);
        QTRY_VERIFY(!field->property("editing").toBool());
        QVERIFY(answers(window).isEmpty());
        press(window, Qt::Key_Escape);
        QTRY_COMPARE(answers(window).size(), 1);
    }

    void tapOutsideOnlyWhenAsked()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        const QPoint outside(20, 20);
        QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _probe), Q_ARG(QVariant, QVariantMap()));
        QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")));
        QTest::qWait(300); // the opening transition
        QTest::mouseClick(window, Qt::LeftButton, {}, outside);
        QTest::qWait(200);
        QVERIFY(answers(window).isEmpty());
        QVERIFY(harness.item(QStringLiteral("probeAnswer")));
        press(window, Qt::Key_Escape);
        QTRY_COMPARE(answers(window).size(), 1);

        QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _tapProbe), Q_ARG(QVariant, QVariantMap()));
        QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")));
        QTest::qWait(300);
        QTest::mouseClick(window, Qt::LeftButton, {}, outside);
        QTRY_COMPARE(answers(window).size(), 2);
        QVERIFY(!answers(window).last().isValid());
    }

    // Centred, or docked at an edge: full height at a side, full width at
    // the top or bottom.
    void edges()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        struct Case {
            const char *edge;
            std::function<bool(const QRectF &)> placed;
        };
        const Case cases[] = {
            {"centre", [](const QRectF &r) { return r.width() == 400 && r.center() == QPointF(640, 360); }},
            {"left", [](const QRectF &r) { return r == QRectF(0, 0, 400, 720); }},
            {"right", [](const QRectF &r) { return r == QRectF(880, 0, 400, 720); }},
            {"top", [](const QRectF &r) { return r.topLeft() == QPointF(0, 0) && r.width() == 1280 && r.height() < 720; }},
            {"bottom", [](const QRectF &r) { return r.bottom() == 720 && r.left() == 0 && r.width() == 1280; }},
        };
        for (const Case &c : cases) {
            const QVariantMap properties{{QStringLiteral("edge"), QString::fromLatin1(c.edge)}};
            QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _probe), Q_ARG(QVariant, properties));
            QTRY_VERIFY(harness.item(QStringLiteral("tvDialogPanel")));
            QQuickItem *panel = harness.item(QStringLiteral("tvDialogPanel"));
            QTRY_VERIFY2(c.placed(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()))), c.edge);
            press(window, Qt::Key_Escape);
            QTRY_VERIFY(!harness.item(QStringLiteral("tvDialogPanel")));
        }
    }

    // Opened by an OK that is still held: its repeats and release do not
    // answer the dialog; the next OK does, also when that release went to
    // another window and never came.
    void heldOkDoesNotReachTheDialog()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        window->setProperty("probe", _probe);
        QTRY_VERIFY(harness.item(QStringLiteral("anchor"))->hasActiveFocus());
        for (const bool released : {true, false}) {
            const qsizetype before = answers(window).size();
            test::tvKeyDown(window, Qt::Key_Return);
            QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")) &&
                        harness.item(QStringLiteral("probeAnswer"))->hasActiveFocus());
            for (int i = 0; i < 5; ++i)
                test::tvKeyRepeat(window, Qt::Key_Return);
            if (released)
                test::tvKeyUp(window, Qt::Key_Return);
            QTest::qWait(50);
            QCOMPARE(answers(window).size(), before);
            QCOMPARE(window->property("openDialogs").toInt(), 1);
            test::tvKeyTap(window, Qt::Key_Return);
            QTRY_COMPARE(answers(window).size(), before + 1);
            QCOMPARE(answers(window).last().toInt(), 42);
            QTRY_VERIFY(harness.item(QStringLiteral("anchor"))->hasActiveFocus());
        }
    }

    // Over the raised launch gate a dialog is held by it, so that Back on
    // the gate page closes the dialog first.
    void heldByTheRaisedGate()
    {
        test::TvPinFixture pins;
        pins.setPin(QStringLiteral("2468"), true);
        QVERIFY(pins.lock().gateRaised());
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        auto *gate = harness.engine().singletonInstance<LaunchGate *>(qmlTypeId("Zelvo.Tv.Kit", 1, 0, "LaunchGate"));
        QVERIFY(gate && gate->raised());
        QVERIFY(!gate->closeTopDialog());
        QMetaObject::invokeMethod(window, "openProbe", Q_ARG(QVariant, _probe), Q_ARG(QVariant, QVariantMap()));
        QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")));
        QVERIFY(gate->closeTopDialog());
        QTRY_COMPARE(answers(window).size(), 1);
        QVERIFY(!answers(window).first().isValid());
    }

    // The awaited form, and a file that does not load answers at once.
    void awaited()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        QQuickItem *anchor = harness.item(QStringLiteral("anchor"));
        std::optional<QVariant> got;
        auto run = [&]() -> QCoro::Task<void> {
            got = co_await TvDialogs::show(anchor, _probe, {});
        };
        auto task = run();
        QTRY_VERIFY(harness.item(QStringLiteral("probeAnswer")) &&
                    harness.item(QStringLiteral("probeAnswer"))->hasActiveFocus());
        QVERIFY(!got);
        press(window, Qt::Key_Return);
        QTRY_VERIFY(got.has_value());
        QCOMPARE(got->toInt(), 42);

        std::optional<QVariant> missing;
        auto none = [&]() -> QCoro::Task<void> {
            missing = co_await TvDialogs::show(anchor, QStringLiteral("NoSuchDialog"), {});
        };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NoSuchDialog"));
        auto task2 = none();
        QTRY_VERIFY(missing.has_value());
        QVERIFY(!missing->isValid());
        QCOMPARE(TvDialogs::instance().openCount(), 0);
    }
};

ZELVO_TEST_FUNCTION(tst_tvdialogs)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvdialogs.moc"
} // namespace tst_tvdialogs
