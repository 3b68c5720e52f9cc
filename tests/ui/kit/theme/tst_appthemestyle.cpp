// The application's control style in a window, per colour variant: the
// state colours the theme fixes, read back as pixels, the blend of a
// variant change, and every styled control loading without a warning.
#include "support/testmain.h"
#include "ui/kit/theme/apppalette.h"
#include "ui/viewtestkit.h"
#include "support/testenv.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <functional>

// Its own namespace: the files of a test folder compile together.
namespace tst_appthemestyle {

using namespace zelvo;

namespace {

// What a translucent colour gives over an opaque one.
QColor over(const QColor &top, const QColor &under)
{
    // The usual source-over sum per channel, giving an opaque result. White at 0.12 over black
    // comes to about 30 of 255: 255 * 0.12 + 0 * 0.88.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

// Compares channel by channel, with the tolerance itself still allowed, so 100 matches 103 but not
// 104. The slack takes up rounding in blending and drawing; alpha is not looked at.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The first colour is the one found, the second the one wanted, so the failure text reads in that
// order.
QByteArray describe(const QColor &a, const QColor &b)
{
    return (a.name() + QStringLiteral(" instead of ") + b.name()).toUtf8();
}

// A macro and not a function, so that a failure returns from the test slot itself and is reported
// at the line of the check. Both arguments appear twice in it and must therefore be expressions
// that can be repeated.
#define CHECK_NEAR(a, b) QVERIFY2(near(a, b), describe(a, b).constData())

// Builds the QML source around the given body. The variant is set once the root is complete; as
// the first one its engine receives, it shows without a blend, so the pixel tests needn't wait for
// an animation.
QByteArray window(const QString &variant, const QByteArray &body)
{
    return "import QtQuick\nimport QtQuick.Controls\nimport Zelvo.Kit\n"
           "Window {\n    width: 480; height: 360; color: AppPalette.bg\n"
           "    Component.onCompleted: AppPalette.variant = \""
        + variant.toUtf8() + "\"\n" + body + "\n}\n";
}

const AppPalette &paletteOf(const QString &variant)
{
    // A name that is no variant gives the black palette, as a stored setting does.
    return AppPalette::forVariant(themeVariantFromName(variant).value_or(AppThemeVariant::black));
}

// Shared by the _data slots. The column name must stay the same as in their QFETCH calls, which
// look it up by that text.
void addVariants()
{
    QTest::addColumn<QString>("variant");
    QTest::newRow("black") << QStringLiteral("black");
    QTest::newRow("dark") << QStringLiteral("dark");
    QTest::newRow("light") << QStringLiteral("light");
}

} // namespace

// Every slot loads its own small window into _h, brings the controls into a state and reads single
// pixels back. Expected colours come from the C++ palette, so the test ties the QML style to the
// same roles.
class AppThemeStyleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _h;

    // Replaces the harness and with it the previous window. Null stands for a failed load or a
    // window that did not become active; the slots stop on it, because keyboard focus only shows
    // in an active window.
    QQuickWindow *load(const QString &variant, const QByteArray &body)
    {
        _h = std::make_unique<test::QmlHarness>();
        QQuickWindow *w = _h->load(window(variant, body));
        if (w && !QTest::qWaitForWindowActive(w))
            return nullptr;
        return w;
    }
    // Scene position of a point in the named item, which must exist. A negative dx counts from the
    // right edge and a negative dy means the vertical middle, away from rounded corners. For a
    // button at x 20, 120 wide, dx 1 gives 21 and dx -1 gives 139.
    QPoint at(const QString &name, int dx, int dy) const
    {
        QQuickItem *item = _h->item(name);
        return item->mapToScene(QPointF(dx < 0 ? item->width() + dx : dx, dy < 0 ? item->height() / 2 : dy))
            .toPoint();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    // Set before each test because QTest drops such patterns when a test function ends.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    // The engine goes with the harness, so the next row starts with a fresh AppPalette that has
    // not yet received a variant.
    void cleanup() { _h.reset(); }

    void outlinedButtonSides_data() { addVariants(); }
    void outlinedButtonSides()
    {
        QFETCH(QString, variant);
        const AppPalette &p = paletteOf(variant);
        QVERIFY(load(variant, "Button { objectName: \"focused\"; x: 20; y: 20; width: 120; text: \"One\" }\n"
                              "Button { objectName: \"off\"; x: 20; y: 100; width: 120; text: \"Two\"; enabled: false }\n"
                              "Button { objectName: \"rest\"; x: 20; y: 180; width: 120; text: \"Three\" }\n"));
        // The reason matters: visualFocus only turns true for focus that came by keyboard, and the
        // ring depends on it.
        _h->item(QStringLiteral("focused"))->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(_h->item(QStringLiteral("focused"))->property("visualFocus").toBool());
        // The property changes before a frame shows it; the pause lets the window draw the new
        // state.
        QTest::qWait(50);
        // Focused: three pixels of focusRing, the page right inside them.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("focused"), 1, -1)), p.focusRing);
        // Offsets 1 and 2 lie inside the three pixel ring, which covers 0 to 2; offset 4 is past
        // it with a pixel to spare for smoothed edges.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("focused"), 2, -1)), p.focusRing);
        CHECK_NEAR(_h->pixel(at(QStringLiteral("focused"), 4, -1)), p.bg);
        // Disabled and not focused: one pixel of border.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("off"), 0, -1)), p.border);
        // Two pixels in is already the page again, so the line can't be as thick as the focus
        // ring.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("off"), 2, -1)), p.bg);
        CHECK_NEAR(_h->pixel(at(QStringLiteral("rest"), 0, -1)), p.outline);
    }

    void filledButtonFocusOutline_data() { addVariants(); }
    void filledButtonFocusOutline()
    {
        QFETCH(QString, variant);
        const AppPalette &p = paletteOf(variant);
        QVERIFY(load(variant, "Button { objectName: \"filled\"; x: 20; y: 20; width: 120; text: \"Go\"; highlighted: true }\n"
                              "Button { objectName: \"off\"; x: 20; y: 100; width: 120; text: \"No\"; highlighted: true;"
                              " enabled: false }\n"));
        // Read before the focus moves: the same spot shows the fill now and the ring afterwards,
        // which proves that the ring is drawn over the button's edge.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("filled"), 1, -1)), p.accent);
        _h->item(QStringLiteral("filled"))->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(_h->item(QStringLiteral("filled"))->property("visualFocus").toBool());
        QTest::qWait(50);
        CHECK_NEAR(_h->pixel(at(QStringLiteral("filled"), 1, -1)), p.focusRing);
        // Inside the ring the fill must be unchanged by the focus.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("filled"), 4, -1)), p.accent);
        QColor fill = p.text;
        fill.setAlphaF(0.12);
        // The fill of a disabled button is translucent, so the expected pixel is the text colour
        // at 12 % laid over the page.
        CHECK_NEAR(_h->pixel(at(QStringLiteral("off"), 4, -1)), over(fill, p.bg));
    }

    void disabledSelectedCheckBox_data() { addVariants(); }
    void disabledSelectedCheckBox()
    {
        QFETCH(QString, variant);
        const AppPalette &p = paletteOf(variant);
        QVERIFY(load(variant, "CheckBox { x: 20; y: 20; checked: true; enabled: false }\n"
                              "CheckBox { x: 20; y: 80; checked: true }\n"
                              "CheckBox { x: 20; y: 140; enabled: false }\n"));
        QTest::qWait(50);
        QList<QQuickItem *> boxes;
        // A std::function, since the lambda has to call itself by name. It goes depth first
        // through the children in their order, so the boxes come out as written in the QML:
        // checked and disabled, checked, then disabled and empty.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("checkBoxBox"))
                boxes.append(item);
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(_h->window()->contentItem());
        // Guards the indexes used below.
        QCOMPARE(boxes.size(), 3);
        // The inset goes in from the top left on both axes. Inset 0 plus 8 pixels down hits the
        // left side below the rounded corner, while inset 2 or 3 lands inside the one pixel line.
        const auto corner = [](QQuickItem *box, int inset) {
            return box->mapToScene(QPointF(inset, inset)).toPoint();
        };
        QColor text38 = p.text;
        text38.setAlphaF(0.38);
        // Fill and side alike at 38 % text.
        CHECK_NEAR(_h->pixel(corner(boxes[0], 0) + QPoint(0, 8)), over(text38, p.bg));
        CHECK_NEAR(_h->pixel(corner(boxes[0], 2)), over(text38, p.bg));
        CHECK_NEAR(_h->pixel(corner(boxes[1], 2)), p.accent);
        CHECK_NEAR(_h->pixel(corner(boxes[2], 0) + QPoint(0, 8)), p.border);
        // An empty disabled box has no fill, so the page shows through inside its border.
        CHECK_NEAR(_h->pixel(corner(boxes[2], 3)), p.bg);
    }

    void variantChangeBlendsInPlace()
    {
        // The page records every colour it passes through. Qt.rgba makes a new value for each
        // entry, so the list keeps the colours of the moment and not a view of the current one.
        QVERIFY(load(QStringLiteral("black"),
                     "Rectangle { objectName: \"page\"; anchors.fill: parent; color: AppPalette.surface\n"
                     "    property var seen: []\n"
                     "    onColorChanged: seen.push(Qt.rgba(color.r, color.g, color.b, 1)) }\n"
                     "Button { objectName: \"b\"; x: 20; y: 20; text: \"Kept\" }\n"));
        QQuickItem *page = _h->item(QStringLiteral("page"));
        QQuickItem *button = _h->item(QStringLiteral("b"));
        const QColor from = AppPalette::black().surface;
        const QColor to = AppPalette::light().surface;
        // The black surface has to be on screen first; otherwise the change below would not start
        // from a known picture.
        QTRY_VERIFY(near(_h->pixel(QPoint(300, 300)), from));

        QObject *palette = _h->engine().singletonInstance<QObject *>(qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette"));
        palette->setProperty("variant", QStringLiteral("light"));
        // This is the second variant the engine receives, so unlike the first it has to start a
        // blend, and it must be running as soon as the write returns.
        QVERIFY(palette->property("animating").toBool());
        QTRY_VERIFY(!palette->property("animating").toBool());
        CHECK_NEAR(_h->pixel(QPoint(300, 300)), to);

        // Through values between the two, on the very same items.
        const QVariantList seen = page->property("seen").toList();
        // A margin of 8 at both ends keeps the start and end colours, and values rounded next to
        // them, from passing as steps between. Red alone is enough, as the surface gets lighter on
        // the way.
        const bool between = std::any_of(seen.cbegin(), seen.cend(), [&](const QVariant &v) {
            const QColor c = v.value<QColor>();
            return c.red() > from.red() + 8 && c.red() < to.red() - 8;
        });
        // On failure the message gives the number of recorded changes, which tells a jump from a
        // blend that stayed near its ends.
        QVERIFY2(between, qPrintable(QString::number(seen.size())));
        // The same pointers prove that the items were recoloured and not created anew.
        QCOMPARE(_h->item(QStringLiteral("page")), page);
        QCOMPARE(_h->item(QStringLiteral("b")), button);
    }

    void everyStyledControlLoadsQuietly_data() { addVariants(); }
    void everyStyledControlLoadsQuietly()
    {
        QFETCH(QString, variant);
        // There are few checks of values here: creating and drawing the controls is the test, as a
        // single QML warning fails it. The variety of states matters, so a new kind or property of
        // a styled control belongs in this list.
        QVERIFY(load(variant, R"(
    Flow {
        anchors.fill: parent
        spacing: 4
        Button { text: "Filled"; highlighted: true }
        Button { text: "Outlined" }
        Button { text: "Text"; flat: true }
        Button { icon.source: "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/check.png" }
        Button { text: "Chip"; kind: "chip"; checkable: true; checked: true }
        Row {
            Button { text: "A"; kind: "segment"; segmentPosition: "first"; checkable: true; checked: true }
            Button { text: "B"; kind: "segment"; segmentPosition: "middle"; checkable: true }
            Button { text: "C"; kind: "segment"; segmentPosition: "last"; enabled: false }
        }
        TextField { label: "Name"; placeholderText: "Hint"; errorText: "Wrong" }
        TextField { objectName: "field"; placeholderText: "Plain" }
        Switch { text: "On"; checked: true }
        CheckBox { text: "Box"; checkState: Qt.PartiallyChecked; tristate: true }
        RadioButton { text: "Radio"; checked: true }
        Slider { from: 0; to: 10; stepSize: 1; value: 4 }
        ProgressBar { value: 0.4 }
        ProgressBar { indeterminate: true }
        BusyIndicator { running: true }
        TabBar { TabButton { text: "One" } TabButton { text: "Two" } }
        ItemDelegate { text: "Tile"; highlighted: true; width: 160 }
        ToolButton { text: "Tool" }
        Label { text: "Label" }
        ListView {
            width: 60; height: 60; clip: true; model: 20
            delegate: Label { required property int index; text: index }
            ScrollBar.vertical: ScrollBar { objectName: "bar"; policy: ScrollBar.AlwaysOn }
        }
    }
    ToolTip { objectName: "tip"; text: "Tip"; visible: true }
    Menu { objectName: "menu"; MenuItem { text: "One" } MenuSeparator {} MenuItem { text: "Two"; checkable: true; checked: true } }
    Dialog { objectName: "dialog"; title: "Title"; standardButtons: Dialog.Ok | Dialog.Cancel; Label { text: "Body" } }
)"));
        // Menu and Dialog are popups, not visual items, so they are looked up in the object tree
        // under the window.
        QObject *menu = _h->window()->findChild<QObject *>(QStringLiteral("menu"));
        QObject *dialog = _h->window()->findChild<QObject *>(QStringLiteral("dialog"));
        QVERIFY(menu && dialog);
        // Called by name through the meta-object, so the test needs no header of the controls' own
        // classes.
        QMetaObject::invokeMethod(menu, "open");
        // opened turns true only when the enter transition is over, so the transition is covered
        // by the warning check too.
        QTRY_VERIFY(menu->property("opened").toBool());
        QMetaObject::invokeMethod(menu, "close");
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Leaves the open dialog on screen for a few frames, in which late warnings from its
        // content can still appear.
        QTest::qWait(50);
        QMetaObject::invokeMethod(dialog, "close");
        // visible stays true during the exit transition; waiting for false lets that finish before
        // cleanup destroys the window.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

ZELVO_TEST_FUNCTION(tst_appthemestyle)(int argc, char **argv)
{
    // The application comes first because the harness and its windows need it; prepareProcess then
    // sets it up before the first test loads QML.
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    AppThemeStyleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appthemestyle.moc"
} // namespace tst_appthemestyle
