// The television controls' looks under Xvfb: sizes that follow the window,
// the focus frame and scale, pill colours by state, busy buttons, hint
// texts with arrows, and the text field's editing keys.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "tv/ui/kit/look/tvhintspans.h"
#include "tv/ui/kit/look/tvpillcolors.h"
#include "ui/kit/theme/kiticons.h"

#include <QGuiApplication>

namespace tst_tvlook {

using namespace zelvo;

namespace {

const QByteArray kButtons = R"(
import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
Window {
    width: 1280; height: 720; visible: true
    color: AppPalette.bg
    property int plainHits: 0
    property int busyHits: 0
    TvRoute {
        anchors.fill: parent
        focus: true
        Column {
            x: 40; y: 40; spacing: 20
            Item {
                width: 600; height: 80
                TvSurface.color: "#123456"
                TvButton { objectName: "plain"; icon: "check"; text: "Plain"; onActivated: plainHits++ }
            }
            TvButton { objectName: "busy"; icon: "check"; text: "Busy"; busy: true; onActivated: busyHits++ }
            TvButton { objectName: "off"; icon: "check"; text: "Off"; enabled: false }
        }
    }
}
)";

void press(QQuickWindow *window, Qt::Key key)
{
    QTest::keyPress(window, key);
    QTest::keyRelease(window, key);
}

} // namespace

class TvLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pillColoursByState()
    {
        const AppPalette &p = AppPalette::black();
        const auto half = [](QColor c, qreal a) {
            c.setAlphaF(a);
            return c;
        };
        struct Case {
            const char *name;
            bool focused, selected, enabled, scrim;
            TvPill want;
        };
        const Case cases[] = {
            {"lit", true, false, true, false, {p.accent, p.accent, p.onAccent}},
            {"lit selected", true, true, true, false, {p.accent, p.accent, p.onAccent}},
            {"resting", false, false, true, false, {p.surfaceHigh, p.surfaceHigh, p.text}},
            {"resting disabled", false, false, false, false, {p.surfaceHigh, p.surfaceHigh, half(p.text, 0.5)}},
            {"selected", false, true, true, false, {p.accentContainer, p.accent, p.text}},
            {"selected disabled", false, true, false, false, {p.surfaceHigh, p.surfaceHigh, half(p.text, 0.5)}},
            {"focused disabled stays unlit", true, false, false, false,
             {p.surfaceHigh, p.surfaceHigh, half(p.text, 0.5)}},
            {"scrim lit", true, false, true, true, {p.accent, p.accent, p.onAccent}},
            {"scrim resting", false, true, true, true,
             {half(p.onScrim, 0.14), half(p.onScrim, 0.6), p.onScrim}},
            {"scrim disabled", true, false, false, true,
             {half(p.onScrim, 0.14), half(p.onScrim, 0.6), half(p.onScrim, 0.5)}},
        };
        for (const Case &c : cases) {
            const TvPill got = TvPill::of(p, c.focused, c.selected, c.enabled, c.scrim);
            QVERIFY2(got == c.want, c.name);
        }
    }

    void buttonSizesFollowTheWindow()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kButtons);
        QVERIFY(window);
        QQuickItem *pill = harness.item(QStringLiteral("tvButtonPill"));
        QQuickItem *row = harness.item(QStringLiteral("tvButtonRow"));
        QVERIFY(pill && row);
        for (const auto &[width, inset] : {std::pair{1920, 30.0}, {1280, 20.0}, {960, 15.0}}) {
            window->setWidth(width);
            QTRY_COMPARE(row->mapToItem(pill, QPointF(0, 0)).x(), inset);
            QCOMPARE(pill->property("radius").toReal(), inset * 24 / 20);
        }
    }

    // Focused: the frame takes the surface's colour and the ring, the
    // control grows to 1.04 over 120 ms; a busy button takes the focus
    // but not OK, a plain one takes OK.
    void focusLookAndBusy()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kButtons);
        QVERIFY(window);
        QQuickItem *plain = harness.item(QStringLiteral("plain"));
        QQuickItem *frame = test::findItem(plain, QStringLiteral("tvFocusFrame"));
        QVERIFY(plain && frame);
        QCOMPARE(frame->property("color").value<QColor>().alpha(), 0);

        plain->forceActiveFocus();
        QTRY_VERIFY(plain->hasActiveFocus());
        QTest::qWait(60);
        QVERIFY(plain->scale() > 1.0 && plain->scale() < 1.04);
        QTRY_COMPARE(plain->scale(), 1.04);
        QTRY_COMPARE(frame->property("color").value<QColor>(), QColor("#123456"));
        QCOMPARE(frame->property("border").value<QObject *>()->property("color").value<QColor>(), QColor(Qt::white));
        // The glow: a made picture, at 60 % on the dark palette.
        QQuickItem *glow = test::findItem(plain, QStringLiteral("tvFocusGlow"));
        QTRY_COMPARE(glow->property("status").toInt(), 1); // Image.Ready
        QTRY_COMPARE(glow->opacity(), 0.6);
        press(window, Qt::Key_Return);
        QTRY_COMPARE(window->property("plainHits").toInt(), 1);

        QQuickItem *busy = harness.item(QStringLiteral("busy"));
        QVERIFY(test::findItem(busy, QStringLiteral("tvButtonBusy"))->isVisible());
        QVERIFY(!test::findItem(busy, QStringLiteral("tvButtonIcon"))->isVisible());
        busy->forceActiveFocus();
        QTRY_VERIFY(busy->hasActiveFocus());
        QTRY_COMPARE(busy->scale(), 1.04);
        press(window, Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(window->property("busyHits").toInt(), 0);

        // Disabled and focused: ring and scale, the pill unlit.
        QQuickItem *off = harness.item(QStringLiteral("off"));
        off->forceActiveFocus();
        QTRY_VERIFY(off->hasActiveFocus());
        QTRY_COMPARE(off->scale(), 1.04);
        QQuickItem *offPill = test::findItem(off, QStringLiteral("tvButtonPill"));
        QCOMPARE(offPill->property("color").value<QColor>(), AppPalette::black().surfaceHigh);
    }

    void arrowSpans()
    {
        const QList<TvHintSpan> spans = tvHintSpans(QStringLiteral("◄ ►"));
        const QList<TvHintSpan> want{{QStringLiteral("◄"), QStringLiteral("arrow_left")},
                                     {QStringLiteral(" "), {}},
                                     {QStringLiteral("►"), QStringLiteral("arrow_right")}};
        QCOMPARE(spans, want);
        QCOMPARE(tvHintSpans(QStringLiteral("OK ▲▼ to move")).size(), 4);
        QCOMPARE(tvHintSpans(QStringLiteral("plain")), QList<TvHintSpan>({{QStringLiteral("plain"), {}}}));
        // An arrow with a variation selector is another character.
        QCOMPARE(tvHintSpans(QStringLiteral("▶\uFE0F")).size(), 1);
        QVERIFY(!tvHintSpans(QStringLiteral("▶\uFE0F")).first().isArrow());
    }

    // Rules between hints only, 3 wide at a font of 40 and 1 at 8; the
    // arrow text "◄ ►" draws two glyphs and the blank between them.
    void hintBarAndArrows()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    width: 1280; height: 720; visible: true
    Column {
        TvKeyHintBar { objectName: "one"; fontSize: 40; hints: [{ key: "OK", label: "Play" }] }
        TvKeyHintBar { objectName: "big"; fontSize: 40
                       hints: [{ key: "OK", label: "Play" }, { key: "◄ ►", label: "Seek" }] }
        TvKeyHintBar { objectName: "small"; fontSize: 8
                       hints: [{ key: "OK", label: "Play" }, { key: "Back", label: "Close" }] }
        TvHintText { objectName: "arrows"; text: "◄ ►" }
    }
}
)");
        QVERIFY(window);
        const auto rules = [&](const char *bar) {
            QList<QQuickItem *> found;
            QList<QQuickItem *> walk{harness.item(QString::fromLatin1(bar))};
            while (!walk.isEmpty()) {
                QQuickItem *at = walk.takeFirst();
                if (at->objectName() == QLatin1String("tvKeyHintRule") && at->parentItem()->isVisible())
                    found.append(at);
                walk.append(at->childItems());
            }
            return found;
        };
        QTRY_COMPARE(rules("big").size(), 1);
        QCOMPARE(rules("one").size(), 0);
        QCOMPARE(rules("big").first()->width(), 3.0);
        QCOMPARE(rules("big").first()->height(), 44.0);
        QCOMPARE(rules("small").size(), 1);
        QCOMPARE(rules("small").first()->width(), 1.0);

        QQuickItem *arrows = harness.item(QStringLiteral("arrows"));
        QStringList drawn;
        QList<QQuickItem *> glyphs;
        QList<QQuickItem *> walk{arrows};
        while (!walk.isEmpty()) {
            QQuickItem *at = walk.takeFirst();
            if (at->isVisible() && at->objectName() == QLatin1String("tvHintArrow")) {
                drawn.append(at->property("icon").toString());
                glyphs.append(at);
            }
            if (at->isVisible() && at->objectName() == QLatin1String("tvHintPiece"))
                drawn.append(QStringLiteral("text:") + at->property("text").toString());
            walk.append(at->childItems());
        }
        drawn.sort();
        QCOMPARE(drawn, QStringList({QStringLiteral("arrow_left"), QStringLiteral("arrow_right"),
                                     QStringLiteral("text: ")}));
        QVERIFY(test::undrawnCharacters(window->contentItem()).isEmpty());
        for (QQuickItem *glyph : std::as_const(glyphs))
            QCOMPARE(test::iconFault(glyph, Icons::fontFamily()), QString());
    }

    // The other controls load without a warning; a column's Right goes to
    // its target when that is shown, and on when it is detached.
    void controlsAndColumnTargets()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Zelvo/Tv/Kit")));
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1280; height: 720; visible: true
    property int passedOn: 0
    property bool detached: false
    property Item loose: Item {}
    TvRoute {
        anchors.fill: parent
        focus: true
        Keys.onRightPressed: passedOn++
        Row {
            TvColumn {
                rightTarget: () => root.detached ? root.loose : target
                Column {
                    TvChip { objectName: "chip"; text: "Chip"; selected: true; autofocus: true }
                    TvCard { width: 300; TvText { text: "In a card" } }
                    TvImage { objectName: "image"; width: 100; height: 60 }
                }
            }
            Column {
                TvButton { id: target; objectName: "target"; text: "Target" }
                TvBanner { width: 500; title: "Warning"; text: "Narrow"; TvButton { text: "Fix" } }
                TvBanner { width: 800; title: "Warning"; text: "Wide"; TvButton { text: "Fix" } }
                TvMessage { width: 400; height: 300; title: "Nothing"; icon: "info"; body: "◄ to go back"
                            TvButton { text: "Retry" } }
                ListView { id: list; width: 200; height: 100; model: 30; delegate: Text { text: index } }
            }
        }
        TvScrollHint { list: list; lift: true }
    }
}
)");
        QVERIFY(window);
        QQuickItem *chip = harness.item(QStringLiteral("chip"));
        QTRY_VERIFY(chip->hasActiveFocus());
        press(window, Qt::Key_Right);
        QTRY_VERIFY(harness.item(QStringLiteral("target"))->hasActiveFocus());
        QCOMPARE(window->property("passedOn").toInt(), 0);
        chip->forceActiveFocus();
        window->setProperty("detached", true);
        press(window, Qt::Key_Right);
        QCOMPARE(window->property("passedOn").toInt(), 1);
        QVERIFY(test::undrawnCharacters(window->contentItem()).isEmpty());
    }

    // Escape in the editor ends editing there; the next reaches the page.
    void textFieldEscape()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    width: 1280; height: 720; visible: true
    property int pageBacks: 0
    property int submits: 0
    TvRoute {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: pageBacks++
        TvTextField { objectName: "field"; x: 40; y: 40; width: 400; label: "Name"; autofocus: true
                      onSubmitted: submits++ }
        TvTextField { objectName: "secret"; x: 40; y: 200; width: 400; label: "Password"; obscure: true
                      text: "abc" }
    }
}
)");
        QVERIFY(window);
        QQuickItem *field = harness.item(QStringLiteral("field"));
        QQuickItem *tile = field->property("tile").value<QQuickItem *>();
        QQuickItem *editor = field->property("editor").value<QQuickItem *>();
        QTRY_VERIFY(tile->hasActiveFocus());
        press(window, Qt::Key_Return);
        QTRY_VERIFY(editor->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A);
        QTest::keyClick(window, Qt::Key_B);
        press(window, Qt::Key_Escape);
        QTRY_VERIFY(tile->hasActiveFocus());
        QVERIFY(!field->property("editing").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("ab"));
        QCOMPARE(window->property("pageBacks").toInt(), 0);
        press(window, Qt::Key_Escape);
        QCOMPARE(window->property("pageBacks").toInt(), 1);

        // Submitting ends editing too, then tells.
        press(window, Qt::Key_Return);
        QTRY_VERIFY(editor->hasActiveFocus());
        press(window, Qt::Key_Return);
        QTRY_COMPARE(window->property("submits").toInt(), 1);
        QVERIFY(tile->hasActiveFocus());

        // Masked on the tile and in the editor.
        QQuickItem *secret = harness.item(QStringLiteral("secret"));
        QCOMPARE(test::findItem(secret, QStringLiteral("tvTextFieldValue"))->property("text").toString(),
                 QStringLiteral("•••"));
        QMetaObject::invokeMethod(secret, "startEditing");
        QQuickItem *secretEditor = secret->property("editor").value<QQuickItem *>();
        QTRY_VERIFY(secretEditor->hasActiveFocus());
        QCOMPARE(secretEditor->property("displayText").toString(), QStringLiteral("•••"));
    }
};

ZELVO_TEST_FUNCTION(tst_tvlook)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvLookTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvlook.moc"
} // namespace tst_tvlook
