// The page backdrops under Xvfb: every kind drawn under a page pushed on a
// StackView, switching live with the settings, the picture's fallbacks and
// its framing, and the page transitions carrying each page's backdrop.
#include "support/testmain.h"
#include "ui/kit/settingssource.h"
#include "ui/viewtestkit.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_backdropview {

using namespace zelvo;

namespace {

// A 400 x 300 window whose own colour no backdrop uses, a StackView with a
// first page, and a transparent page to push with a marker in its corner.
const QByteArray kHarness = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

Window {
    id: window
    width: 400
    height: 300
    color: "#123456"
    property string paletteVariant: "black"

    Binding {
        target: AppPalette
        property: "variant"
        value: window.paletteVariant
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item {
            objectName: "firstPage"
        }
    }

    BackdropPageTransitions {
        objectName: "transitions"
        view: stack
    }

    Component {
        id: page
        Item {
            objectName: "pushedPage"
            Rectangle {
                x: 360
                y: 260
                width: 40
                height: 40
                color: "#ff00ff"
            }
        }
    }

    function pushPage() { stack.push(page) }
    function popPage() { stack.pop() }
}
)";

// Must match the colour of the harness window: reading it back at a point means that neither page
// nor backdrop painted there.
const QColor kWindow(0x12, 0x34, 0x56);
// What the checks expect behind a picture in the black palette; kLight plays the same part for the
// light one. A dimmed picture is the picture mixed towards this colour.
const QColor kBlack(0, 0, 0);
const QColor kLight(0xfb, 0xfb, 0xfc);
// Must match the rectangle of the pushed page, which fills x 360 to 400 and y 260 to 300. Points
// probed for a backdrop have to stay outside it.
const QColor kMarker(0xff, 0x00, 0xff);

// A square picture in four quadrants: red, green / blue, white.
const QColor kTopLeft(255, 0, 0);
const QColor kTopRight(0, 255, 0);
const QColor kBottomLeft(0, 0, 255);
const QColor kBottomRight(255, 255, 255);

// Compares channel by channel and leaves alpha out. Tolerance 0 asks for the exact colour; the
// default of 3 absorbs rounding in blending and scaling.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The opaque colour seen when `above` is laid over `below`. Red under black at 0.68 gives 255 x
// 0.32 = 81.6, so (82, 0, 0); at 0.2 it gives (204, 0, 0).
QColor over(const QColor &below, const QColor &above, double opacity)
{
    const auto mix = [opacity](int b, int a) { return int(std::lround(b * (1 - opacity) + a * opacity)); };
    return QColor(mix(below.red(), above.red()), mix(below.green(), above.green()),
                  mix(below.blue(), above.blue()));
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

// Each row starts from an empty support folder and no application state. A test then calls
// startSettings() if it wants settings, chooses a backdrop, calls load() and pushes a page; the
// helpers read the result both from the items' properties and from the window's pixels.
class BackdropViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Null until load() has run. stack(), pixel() and the helpers built on them dereference it
    // unchecked, so load() comes before them in every test.
    std::unique_ptr<test::QmlHarness> _harness;

    SettingsStore *settings() const { return appSettingsStore(); }

    // The application state with its settings, as start-up leaves it.
    void startSettings()
    {
        // The state is initialised to its end before it becomes the instance, so nothing that asks
        // for the settings meets a half-loaded state.
        auto state = std::make_unique<AppState>();
        QCoro::waitFor(state->init());
        AppState::setInstanceForTest(std::move(state));
        QVERIFY(settings());
    }

    void load()
    {
        // A test that wants settings calls startSettings() first, so that the pages' backdrops
        // find the store when they are created.
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(kHarness));
    }

    // Returns the full path of the written file, or a null string if saving failed. The suffix of
    // the name decides the file format, so it has to be one Qt can write; a lossless one keeps the
    // quadrant colours exact.
    QString writeQuadrants(const QString &name)
    {
        // The image starts with undefined pixels; the four 100 x 100 fills below cover all of it.
        QImage image(200, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 100, 100, kTopLeft);
        painter.fillRect(100, 0, 100, 100, kTopRight);
        painter.fillRect(0, 100, 100, 100, kBottomLeft);
        painter.fillRect(100, 100, 100, 100, kBottomRight);
        // Painting has to be finished before the image is saved, as the painter is still alive at
        // that point.
        painter.end();
        const QString path = _dir->file(name);
        return image.save(path) ? path : QString();
    }

    void usePicture(const QString &path)
    {
        // The path goes in before the kind, so that the switch to the picture finds its file
        // already set.
        settings()->setBackdropImage(path);
        settings()->setBackdrop(AppBackdrop::image);
    }

    QQuickItem *stack() const { return _harness->item(QStringLiteral("stack")); }
    // A StackView is busy for as long as a push or pop transition runs.
    bool idle() const { return !stack()->property("busy").toBool(); }

    // Pushes the page and returns it once the transition has ended, or null if the stack is still
    // busy when the wait runs out. A test that looks at the transition itself has to invoke the
    // QML function directly.
    QQuickItem *pushPage()
    {
        QMetaObject::invokeMethod(_harness->window(), "pushPage");
        if (!QTest::qWaitFor([this] { return idle(); }))
            return nullptr;
        return stack()->property("currentItem").value<QQuickItem *>();
    }

    // The backdrop layer under a page and what it paints.
    static QQuickItem *backdropOf(QQuickItem *page)
    {
        // Null is passed along: with no page there is no backdrop, hence no paint object and an
        // empty kind, so the checks fail instead of crashing.
        return page ? test::findItem(page, QStringLiteral("pageBackdrop")) : nullptr;
    }
    static QObject *paintOf(QQuickItem *page)
    {
        QQuickItem *backdrop = backdropOf(page);
        return backdrop ? backdrop->property("paint").value<QObject *>() : nullptr;
    }
    // An empty string means that nothing is painted at all. That differs from "plain", which a
    // paint object reports when its picture is missing and it fills the page with the background
    // colour.
    static QString shownKind(QQuickItem *page)
    {
        QObject *paint = paintOf(page);
        return paint ? paint->property("shownKind").toString() : QString();
    }
    QQuickItem *painted(QQuickItem *page, const char *name) const
    {
        return test::findItem(backdropOf(page), QString::fromLatin1(name));
    }

    QColor pixel(int x, int y) const { return _harness->pixel(QPoint(x, y)); }

    // Waits for the colour at a point; false (and the colour seen) if it
    // never comes.
    bool waitForPixel(QPoint at, const QColor &expected, int tolerance = 3)
    {
        // Grabs the window anew on each try, for up to three seconds, since a change of settings
        // reaches the screen some frames later.
        if (QTest::qWaitFor([&] { return near(pixel(at.x(), at.y()), expected, tolerance); }, 3000))
            return true;
        // init() turns every warning into a failure, so running out of time here fails the test by
        // itself. Don't use this helper to check that a colour is absent. The colour in the
        // message comes from a fresh grab after the wait.
        qWarning().noquote() << "at" << at << "saw" << describe(pixel(at.x(), at.y())) << "expected"
                             << describe(expected);
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase() keeps the other tests from running, so a missing display is
        // reported once and not by every row.
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        // Qt drops these patterns after each test function, so they are set again here. A warning
        // a test expects has to be announced with ignoreMessage().
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // The folder is made before any state, which startSettings() creates later within the
        // test.
        _dir = std::make_unique<test::SupportDir>();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        // Leaves no state from an earlier test; withoutSettingsPagesShowAlone() relies on starting
        // with none.
        AppState::setInstanceForTest(nullptr);
    }

    void cleanup()
    {
        // Taken down in reverse order: the window while the state its backdrops follow still
        // exists, then the state, and the folder last.
        _harness.reset();
        AppState::setInstanceForTest(nullptr);
        _dir.reset();
    }

    void eachKindDrawsUnderAPushedPage_data()
    {
        // The names serve twice: they choose the setting through backdropFromName(), whose result
        // is dereferenced unchecked, and they are the value expected from shownKind(). A new row
        // needs a name known to both.
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain") << QStringLiteral("plain");
        QTest::newRow("grain") << QStringLiteral("grain");
        QTest::newRow("glow") << QStringLiteral("glow");
        QTest::newRow("image") << QStringLiteral("image");
    }

    void eachKindDrawsUnderAPushedPage()
    {
        QFETCH(QString, kind);
        startSettings();
        if (kind == QLatin1String("image"))
            usePicture(writeQuadrants(QStringLiteral("backdrop_1.png")));
        else
            settings()->setBackdrop(*backdropFromName(kind));
        // The backdrop is set before the window exists, so this covers the first painting;
        // kindFollowsTheSettingsLive() covers later changes.
        load();
        QQuickItem *page = pushPage();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("pushedPage"));
        QVERIFY(backdropOf(page));
        // The page's own content stays above its backdrop.
        QVERIFY(waitForPixel({380, 280}, kMarker, 0));

        if (kind == QLatin1String("plain")) {
            // No layer at all: the window shows through the transparent page.
            QVERIFY(!paintOf(page));
            // Tolerance 0, since even a faint layer over the window's colour would be wrong here.
            QVERIFY(waitForPixel({200, 150}, kWindow, 0));
            return;
        }
        QCOMPARE(shownKind(page), kind);
        if (kind == QLatin1String("grain")) {
            QQuickItem *texture = painted(page, "backdropGrain");
            QVERIFY(texture);
            QCOMPARE(texture->property("textureSource").toUrl(),
                     QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Kit/assets/backdrop/doku-siyah-yatay.jpg")));
            // The texture may arrive after the page does; the pixels below mean nothing until it
            // is shown.
            QTRY_VERIFY(texture->property("textureShown").toBool());
            // Decoded at the window's width in device pixels.
            QQuickItem *decoded = test::findItem(texture, QStringLiteral("backdropTexturePicture"));
            QCOMPARE(decoded->property("decodeWidth").toInt(), qRound(400 * _harness->window()->devicePixelRatio()));
            // A dark grain: lighter than flat black, never the window, and
            // not uniform.
            QSet<QRgb> seen;
            // Twenty samples, x = 150 to 245 in steps of 5, along the middle row of the window.
            int sum = 0;
            for (int x = 150; x < 250; x += 5) {
                const QColor c = pixel(x, 150);
                // The window's own colour would fail this: its green is 52 and its blue 86.
                QVERIFY2(c.red() < 40 && c.green() < 40 && c.blue() < 40, qPrintable(describe(c)));
                seen.insert(c.rgb());
                sum += c.red();
            }
            QVERIFY(seen.size() > 3);
            // The division is between whole numbers, so the twenty red values must add up to at
            // least 80, an average of 4.
            QVERIFY(sum / 20 > 3);
        } else if (kind == QLatin1String("glow")) {
            // Accent #e11d48 at 0.16 fading over 1.3 x 300 from (20, -15):
            // strongest at the top left, none in the bottom left corner.
            QVERIFY(waitForPixel({1, 1}, QColor(34, 4, 11), 4));
            // This point lies about 315 pixels from the centre of the glow, whose radius is 390,
            // so about 0.16 x 0.19 = 0.031 of the accent is left: 225 x 0.031 is a red of 7. Flat
            // black would miss by more than the tolerance.
            QVERIFY(waitForPixel({0, 299}, QColor(7, 1, 2), 3));
            const QColor centre = pixel(200, 150);
            // About 244 pixels out the opacity is near 0.06, which makes a red of about 13. The
            // wide range only asks for something between the two corners.
            QVERIFY2(centre.red() > 5 && centre.red() < 30, qPrintable(describe(centre)));
        } else {
            // Red quadrant under the automatic dim of the black palette.
            QVERIFY(waitForPixel({100, 75}, over(kTopLeft, kBlack, 0.68)));
            // The picture is 400 x 400 here and starts at y = -50, so its quadrants meet at (200,
            // 150) in the window and this point falls in the white one: 255 x 0.32 gives (82, 82,
            // 82).
            QVERIFY(waitForPixel({300, 250}, over(kBottomRight, kBlack, 0.68)));
        }
    }

    void kindFollowsTheSettingsLive()
    {
        startSettings();
        load();
        QQuickItem *first = stack()->property("currentItem").value<QQuickItem *>();
        QVERIFY(backdropOf(first));
        // With fresh settings the backdrop is plain: the layer item exists but has no paint
        // object.
        QVERIFY(!paintOf(first));
        QQuickItem *page = pushPage();
        QVERIFY(waitForPixel({200, 150}, kWindow, 0));

        settings()->setBackdrop(AppBackdrop::glow);
        QTRY_COMPARE(shownKind(page), QStringLiteral("glow"));
        QVERIFY(waitForPixel({1, 1}, QColor(34, 4, 11), 4));

        settings()->setBackdrop(AppBackdrop::grain);
        QTRY_COMPARE(shownKind(page), QStringLiteral("grain"));
        // The layer of the kind before must be gone once the new one shows, not merely covered by
        // it.
        QVERIFY(!painted(page, "backdropGlow"));

        // A new palette reaches the backdrop too: the light tone's texture.
        _harness->window()->setProperty("paletteVariant", "light");
        QTRY_COMPARE(painted(page, "backdropGrain")->property("textureSource").toUrl().fileName(),
                     QStringLiteral("doku-acik-yatay.jpg"));
        // Neither the dark texture nor the window's colour, with a red of 18, comes near 200, so
        // only the light texture passes.
        QTRY_VERIFY(pixel(200, 150).red() > 200);

        settings()->setBackdrop(AppBackdrop::plain);
        QTRY_VERIFY(!paintOf(page));
        // The page beneath follows the settings as well, though it is covered by the pushed one.
        QVERIFY(!paintOf(first));
        QVERIFY(waitForPixel({200, 150}, kWindow, 0));
    }

    void pictureFallsBack_data()
    {
        QTest::addColumn<QString>("file"); // written into the support folder
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // An empty file name means that nothing is written and the path leads nowhere. The two
        // rows differ in the reported kind: a missing file falls back to "plain", while an
        // undecodable one stays "image" and reports pictureFailed.
        QTest::newRow("missing file") << QString() << QByteArray() << QStringLiteral("plain");
        QTest::newRow("undecodable file") << QStringLiteral("backdrop_7.jpg")
                                          << QByteArray("not a picture at all") << QStringLiteral("image");
    }

    void pictureFallsBack()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        startSettings();
        QString path = _dir->file(QStringLiteral("backdrop_404.png"));
        if (!file.isEmpty()) {
            path = _dir->file(file);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            // Once for the first page's backdrop, once for the pushed page's.
            static const QRegularExpression decodeError(QStringLiteral("Error decoding: .*backdrop_7\\.jpg"));
            // Each call accounts for exactly one message. A missing one fails the test, and a
            // third would hit the failOnWarning() of init(), so the count has to equal the number
            // of backdrops that load the file.
            QTest::ignoreMessage(QtWarningMsg, decodeError);
            QTest::ignoreMessage(QtWarningMsg, decodeError);
        }
        usePicture(path);
        load();
        QQuickItem *page = pushPage();
        QCOMPARE(shownKind(page), shown);
        if (shown == QLatin1String("image"))
            QTRY_VERIFY(painted(page, "backdropImage")->property("pictureFailed").toBool());
        // Either way the page shows the palette's plain background colour.
        QVERIFY(waitForPixel({100, 75}, kBlack, 0));
        // Exactly black and not the window's colour: the fallback still paints a background,
        // unlike the plain setting.
        QVERIFY(waitForPixel({300, 250}, kBlack, 0));

        // A picture that appears later is taken up with the next change.
        if (file.isEmpty()) {
            QVERIFY(!writeQuadrants(QStringLiteral("backdrop_404.png")).isEmpty());
            // The stored path stays the same; the change of frame alone makes the backdrop look
            // for the file again. The dim of 0.2 also shows that the new frame is in use: red
            // comes out as 204, where the automatic dim would give 82.
            settings()->setBackdropFrame(BackdropFrame{0, 0, 1, 0.2});
            QTRY_COMPARE(shownKind(page), QStringLiteral("image"));
            QVERIFY(waitForPixel({100, 75}, over(kTopLeft, kBlack, 0.2), 4));
        }
    }

    void framingIsAppliedWithinItsRanges_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<BackdropFrame>("stored"); // raw values, as a file may hold them
        // Expected place: each side is 400 x zoom, and each offset is (window - picture) x (1 +
        // position) / 2. For y = 1 at zoom 1 that is (300 - 400) x 2 / 2 = -100.
        QTest::addColumn<QRectF>("place");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        const QString black = QStringLiteral("black");
        // The 200 x 200 picture covers the 400 x 300 window at 400 x 400.
        QTest::newRow("centred") << black << BackdropFrame{0, 0, 1, 0.2} << QRectF(0, -50, 400, 400)
                                 << QPoint(100, 75) << over(kTopLeft, kBlack, 0.2);
        // The point tells the edge from the centre: at the top edge y 180 is still in the upper,
        // red half of the 400 pixels, while a centred picture would show its row 230, which is
        // blue.
        QTest::newRow("top edge") << black << BackdropFrame{0, -1, 1, 0.2} << QRectF(0, 0, 400, 400)
                                  << QPoint(100, 180) << over(kTopLeft, kBlack, 0.2);
        QTest::newRow("bottom edge") << black << BackdropFrame{0, 1, 1, 0.2} << QRectF(0, -100, 400, 400)
                                     << QPoint(100, 180) << over(kBottomLeft, kBlack, 0.2);
        QTest::newRow("y -3 reads as -1") << black << BackdropFrame{0, -3, 1, 0.2}
                                          << QRectF(0, 0, 400, 400) << QPoint(100, 180)
                                          << over(kTopLeft, kBlack, 0.2);
        // The window's (100, 75) is (500, 325) in the 800 x 800 picture, right of and above its
        // middle at 400, so green.
        QTest::newRow("zoom 2, right edge") << black << BackdropFrame{1, 0, 2, 0.2}
                                            << QRectF(-400, -250, 800, 800) << QPoint(100, 75)
                                            << over(kTopRight, kBlack, 0.2);
        // Both out-of-range values are cut to their limits. The window's (10, 10) is then (1210,
        // 1310) in a picture of 1600, in the white quadrant.
        QTest::newRow("zoom 7 reads as 4, x 5 as 1") << black << BackdropFrame{5, 1, 7, 0.2}
                                                     << QRectF(-1200, -1300, 1600, 1600)
                                                     << QPoint(10, 10) << over(kBottomRight, kBlack, 0.2);
        QTest::newRow("dim automatic, dark") << black << BackdropFrame{0, 0, 1, std::nullopt}
                                             << QRectF(0, -50, 400, 400) << QPoint(100, 75)
                                             << over(kTopLeft, kBlack, 0.68);
        QTest::newRow("dim automatic, light") << QStringLiteral("light") << BackdropFrame{0, 0, 1, std::nullopt}
                                              << QRectF(0, -50, 400, 400) << QPoint(300, 250)
                                              << over(kBottomRight, kLight, 0.74);
        // White shows as 204 at 0.2 but would be about 230 at 0.1, well beyond the tolerance of 4.
        QTest::newRow("dim 0.1 reads as 0.2") << black << BackdropFrame{0, 0, 1, 0.1}
                                              << QRectF(0, -50, 400, 400) << QPoint(300, 250)
                                              << over(kBottomRight, kBlack, 0.2);
        // At 0.9 about 25 is left of the white; an uncut 0.95 would leave about 13.
        QTest::newRow("dim 0.95 reads as 0.9") << black << BackdropFrame{0, 0, 1, 0.95}
                                               << QRectF(0, -50, 400, 400) << QPoint(300, 250)
                                               << over(kBottomRight, kBlack, 0.9);
        // Dimming goes towards the palette's background and not always to black: red half covered
        // by the light colour becomes about (253, 126, 126).
        QTest::newRow("dim on light") << QStringLiteral("light") << BackdropFrame{0, 0, 1, 0.5}
                                      << QRectF(0, -50, 400, 400) << QPoint(100, 75)
                                      << over(kTopLeft, kLight, 0.5);
    }

    void framingIsAppliedWithinItsRanges()
    {
        QFETCH(QString, variant);
        QFETCH(BackdropFrame, stored);
        QFETCH(QRectF, place);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        startSettings();
        usePicture(writeQuadrants(QStringLiteral("backdrop_2.png")));
        load();
        _harness->window()->setProperty("paletteVariant", variant);
        QQuickItem *page = pushPage();
        QQuickItem *layer = painted(page, "backdropImage");
        QVERIFY(layer);
        // The picture is on screen with the default frame first, so that the stored one arrives as
        // a change to a running backdrop.
        QTRY_VERIFY(layer->property("pictureShown").toBool());

        // The frame is applied live, as a saved framing arrives.
        settings()->setBackdropFrame(stored);
        QQuickItem *picture = test::findItem(layer, QStringLiteral("backdropPicture"));
        QVERIFY(picture);
        QTRY_COMPARE(QRectF(picture->position(), picture->size()), place);
        // Decoded at the window's longest side times the zoom, in 480..4096.
        const double zoom = place.width() / 400;
        // At a pixel ratio of 1, zoom 1 asks for 400 and is raised to 480, zoom 2 gives 800 and
        // zoom 4 gives 1600.
        QCOMPARE(picture->property("decodeWidth").toInt(),
                 qBound(480, qRound(400 * zoom * _harness->window()->devicePixelRatio()), 4096));
        QVERIFY(waitForPixel(at, colour, 4));
    }

    void transitionsCarryEachPagesBackdrop()
    {
        startSettings();
        settings()->setBackdrop(AppBackdrop::glow);
        load();
        QObject *transitions = _harness->window()->findChild<QObject *>(QStringLiteral("transitions"));
        QVERIFY(transitions);
        for (const char *which : {"pushEnter", "pushExit", "popEnter", "popExit"})
            QCOMPARE(stack()->property(which).value<QObject *>(), transitions->property(which).value<QObject *>());
        QQuickItem *first = stack()->property("currentItem").value<QQuickItem *>();

        // Called directly because pushPage() of this class waits until the stack is idle, and the
        // checks below need the transition while it runs.
        QMetaObject::invokeMethod(_harness->window(), "pushPage");
        QQuickItem *page = stack()->property("currentItem").value<QQuickItem *>();
        QVERIFY(page != first);
        // The entering page carries its backdrop from the first frame of the
        // transition, under its own content, and zooms in with it.
        QQuickItem *backdrop = backdropOf(page);
        QVERIFY(backdrop);
        QCOMPARE(backdrop->parentItem(), page);
        // Qt Quick draws children with a negative z beneath their parent's own content.
        QVERIFY(backdrop->z() < 0);
        // Has to catch a frame in mid-transition; a page that jumped straight to its final size
        // would never pass.
        QTRY_VERIFY(page->scale() < 1.0 && page->scale() >= 0.85);
        QTRY_VERIFY(idle());
        // The transition must leave no trace: a scale or opacity just short of 1 would stay on the
        // page for good.
        QCOMPARE(page->scale(), 1.0);
        QCOMPARE(page->opacity(), 1.0);
        QCOMPARE(backdrop->size(), page->size());
        QVERIFY(waitForPixel({1, 1}, QColor(34, 4, 11), 4));

        QMetaObject::invokeMethod(_harness->window(), "popPage");
        // Going back, the first page returns from above its full size and shrinks into place, the
        // reverse of the page that enters on a push.
        QTRY_VERIFY(first->isVisible() && first->scale() > 1.0);
        QTRY_VERIFY(idle());
        QCOMPARE(first->scale(), 1.0);
        QCOMPARE(first->opacity(), 1.0);
        QCOMPARE(shownKind(first), QStringLiteral("glow"));
        QVERIFY(waitForPixel({1, 1}, QColor(34, 4, 11), 4));
    }

    void withoutSettingsPagesShowAlone()
    {
        // No startSettings() here, so there is no application state. The layer item is still
        // created but paints nothing, and loading must not raise a warning either.
        load();
        QQuickItem *page = pushPage();
        QVERIFY(backdropOf(page));
        QVERIFY(!paintOf(page));
        QVERIFY(waitForPixel({200, 150}, kWindow, 0));
    }
};

ZELVO_TEST_FUNCTION(tst_backdropview)(int argc, char **argv)
{
    // The application object has to exist before the process is prepared and before the fixture
    // opens any window; it also outlives the fixture, being declared first.
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    BackdropViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backdropview.moc"
} // namespace tst_backdropview
