// The framing of the background picture: zooming keeps the picture point
// under the pointer (a property over random frames, points and zooms),
// moving follows the pointer only where the picture overhangs, and the
// framing screen in a real window under Xvfb with real input: wheel,
// double-click, tap, drag, the darkness slider, Reset, Cancel and Save.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "ui/kit/images/backdroplayout.h"
#include "ui/settings/backdropadjust.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_backdropadjust {

using namespace zelvo;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Settings

ApplicationWindow {
    id: root
    width: 800
    height: 600
    visible: true
    property var answers: []

    function openAdjust(path) {
        picker.adjust(path, saved => root.answers = root.answers.concat([saved]));
    }

    StackView {
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item {
            BackdropPicker {
                id: picker
                width: parent.width
            }
        }
    }
}
)";

// Where p lies on the framed picture, as a share of its width and height.
QPointF shareUnder(QPointF p, const QSizeF &view, const QSizeF &picture, const BackdropFrame &frame)
{
    const QRectF placed = BackdropLayout::pictureRect(view, picture, frame.x, frame.y, frame.zoom);
    return QPointF((p.x() - placed.x()) / placed.width(), (p.y() - placed.y()) / placed.height());
}

} // namespace

class BackdropAdjustTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    std::unique_ptr<test::QmlHarness> _harness;
    QString _picture;

    SettingsStore &settings() { return AppState::instance().settings(); }
    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    QQuickWindow *window() const { return _harness->window(); }
    BackdropAdjust *adjust() const
    {
        QQuickItem *screen = item(QStringLiteral("backdropAdjustScreen"));
        return screen ? screen->findChild<BackdropAdjust *>() : nullptr;
    }
    // The preview's dim layer bears the same name.
    QQuickItem *slider() const { return test::findItem(item(QStringLiteral("backdropAdjustPanel")), QStringLiteral("backdropDim")); }
    QVariantList answers() const
    {
        QVariant value = window()->property("answers");
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            value = value.value<QJSValue>().toVariant();
        return value.toList();
    }

    void frameDrawn()
    {
        QVERIFY(test::waitFrameSwapped(window()));
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        frameDrawn();
        _harness->click(target);
    }

    void wheel(QPoint at, int angle)
    {
        QWheelEvent event(at, window()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window(), &event);
    }

    // The screen open on a 1600 × 600 picture (wider than the window)
    // with the stored framing given.
    void open(const BackdropFrame &stored = {})
    {
        QCoro::waitFor(AppState::instance().init());
        _picture = _dir->file(QStringLiteral("backdrop_1.png"));
        QImage image(1600, 600, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(_picture, "PNG"));
        settings().setBackdropImage(_picture);
        settings().setBackdrop(AppBackdrop::image);
        settings().setBackdropFrame(stored);
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(kWindow));
        QMetaObject::invokeMethod(window(), "openAdjust", Q_ARG(QVariant, _picture));
        QTRY_VERIFY(item(QStringLiteral("backdropAdjustScreen")));
        QTRY_VERIFY(!item(QStringLiteral("stack"))->property("busy").toBool());
        QTRY_COMPARE(adjust()->imageSize(), QSizeF(1600, 600));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<test::SupportDir>();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        AppState::setInstanceForTest(nullptr);
    }

    void cleanup()
    {
        _harness.reset();
        AppState::setInstanceForTest(nullptr);
        QTest::qWait(20);
        _dir.reset();
    }

    // Zooming in always keeps the picture point under the pointer; zooming
    // out keeps it unless an edge of the picture would come into view, and
    // then only that axis is held at its edge.
    void zoomKeepsThePointUnderThePointer()
    {
        QRandomGenerator random(20261215);
        const auto between = [&random](double low, double high) { return low + random.generateDouble() * (high - low); };
        int kept = 0;
        for (int i = 0; i < 5000; ++i) {
            const QSizeF view(between(200, 2000), between(200, 2000));
            const QSizeF picture(between(100, 4000), between(100, 4000));
            const BackdropFrame before = BackdropFrame().copyWith(between(-1, 1), between(-1, 1), between(1, 4));
            const QPointF p(between(0, view.width()), between(0, view.height()));
            const double target = between(1, 4);
            const BackdropFrame after = BackdropAdjust::zoomAt(before, p, view, picture, target);
            QCOMPARE(after.zoom, target);

            const QPointF was = shareUnder(p, view, picture, before);
            const QPointF is = shareUnder(p, view, picture, after);
            const QSizeF drawn = BackdropAdjust::drawn(view, picture) * after.zoom;
            const bool keptX = std::abs(is.x() - was.x()) * drawn.width() < 1e-6;
            const bool keptY = std::abs(is.y() - was.y()) * drawn.height() < 1e-6;
            const bool roomX = std::abs(view.width() - drawn.width()) < 1;
            const bool roomY = std::abs(view.height() - drawn.height()) < 1;
            const auto why = [&] {
                return QStringLiteral("view %1×%2 picture %3×%4 frame %5,%6 ×%7 at %8,%9 to ×%10")
                    .arg(view.width()).arg(view.height()).arg(picture.width()).arg(picture.height())
                    .arg(before.x).arg(before.y).arg(before.zoom).arg(p.x()).arg(p.y()).arg(target);
            };
            if (target >= before.zoom)
                QVERIFY2((keptX || roomX) && (keptY || roomY), qPrintable(why()));
            QVERIFY2(keptX || roomX || std::abs(after.x) == 1, qPrintable(why()));
            QVERIFY2(keptY || roomY || std::abs(after.y) == 1, qPrintable(why()));
            kept += keptX && keptY;
        }
        QVERIFY2(kept > 3000, qPrintable(QString::number(kept)));
        // Beyond the range the zoom stops at its ends.
        const QSizeF view(800, 600);
        QCOMPARE(BackdropAdjust::zoomAt({}, QPointF(10, 10), view, QSizeF(1600, 600), 7).zoom, 4.0);
        QCOMPARE(BackdropAdjust::zoomAt(BackdropFrame().copyWith({}, {}, 3), QPointF(10, 10), view, QSizeF(1600, 600), 0.4).zoom, 1.0);
    }

    // The picture follows the pointer on an axis only where it overhangs
    // the view; a picture of the view's proportions at zoom 1 stays put.
    void movingFollowsThePointer_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("movesX");
        QTest::addColumn<bool>("movesY");
        QTest::newRow("the view's proportions") << QSizeF(400, 300) << 1.0 << false << false;
        QTest::newRow("wider") << QSizeF(1600, 600) << 1.0 << true << false;
        QTest::newRow("taller") << QSizeF(300, 900) << 1.0 << false << true;
        QTest::newRow("zoomed") << QSizeF(400, 300) << 2.0 << true << true;
        QTest::newRow("size unknown, zoomed") << QSizeF() << 1.5 << true << true;
    }

    void movingFollowsThePointer()
    {
        QFETCH(QSizeF, picture);
        QFETCH(double, zoom);
        QFETCH(bool, movesX);
        QFETCH(bool, movesY);
        const QSizeF view(800, 600);
        const BackdropFrame before = BackdropFrame().copyWith({}, {}, zoom);
        const BackdropFrame after = BackdropAdjust::moved(before, QPointF(30, 20), view, picture);
        const QRectF was = BackdropLayout::pictureRect(view, picture, before.x, before.y, before.zoom);
        const QRectF is = BackdropLayout::pictureRect(view, picture, after.x, after.y, after.zoom);
        QCOMPARE(is.x() != was.x(), movesX);
        QCOMPARE(is.y() != was.y(), movesY);
        if (movesX)
            QVERIFY(std::abs(is.x() - was.x() - 30) < 1e-6);
        if (movesY)
            QVERIFY(std::abs(is.y() - was.y() - 20) < 1e-6);
    }

    // Two fingers zoom from the zoom at the gesture's start, at their focal
    // point, within 1..4; one finger only drags.
    void pinchZoomsAtTheFingers()
    {
        BackdropAdjust adjust;
        const QSizeF view(800, 600);
        const QPointF focal(600, 150);
        adjust.scaleStart(focal);
        adjust.scaleUpdate(focal, 1.5, 2, view);
        QCOMPARE(adjust.frameZoom(), 1.5);
        const QPointF share = shareUnder(focal, view, {}, adjust.frame());
        adjust.scaleUpdate(focal, 2.5, 2, view);
        QCOMPARE(adjust.frameZoom(), 2.5);
        QVERIFY((shareUnder(focal, view, {}, adjust.frame()) - share).manhattanLength() < 1e-9);
        adjust.scaleUpdate(focal, 9, 2, view);
        QCOMPARE(adjust.frameZoom(), 4.0);
        adjust.scaleUpdate(focal, 0.2, 2, view);
        QCOMPARE(adjust.frameZoom(), 1.0);

        adjust.scaleUpdate(focal, 3, 2, view);
        adjust.scaleStart(focal);
        const BackdropFrame before = adjust.frame();
        adjust.scaleUpdate(focal + QPointF(-40, 0), 5, 1, view);
        QCOMPARE(adjust.frameZoom(), before.zoom);
        QVERIFY(adjust.frameX() > before.x);
        QCOMPARE(adjust.frameY(), before.y);
    }

    // Each step down multiplies by 0.93: nine from 2 leave about 1.04, the
    // tenth stops at 1. A step up multiplies by 1.07.
    void wheelStepsDownToOne()
    {
        open(BackdropFrame().copyWith({}, {}, 2));
        QCOMPARE(adjust()->frameZoom(), 2.0);
        frameDrawn();
        const QPoint at(300, 200);
        for (int step = 0; step < 9; ++step)
            wheel(at, -120);
        QVERIFY(std::abs(adjust()->frameZoom() - 2 * std::pow(0.93, 9)) < 1e-9);
        wheel(at, -120);
        QCOMPARE(adjust()->frameZoom(), 1.0);
        wheel(at, 120);
        QVERIFY(std::abs(adjust()->frameZoom() - 1.07) < 1e-9);
        // The wheel over the panel does not zoom.
        wheel(item(QStringLiteral("backdropAdjustPanel"))->mapToScene(QPointF(4, 4)).toPoint(), 120);
        QVERIFY(std::abs(adjust()->frameZoom() - 1.07) < 1e-9);
    }

    // A double-click zooms to 2 around its point and back to 1; it never
    // toggles the panel, a single click does once the double-click time
    // has passed.
    void doubleClickZoomsAndClickTogglesThePanel()
    {
        open();
        frameDrawn();
        const QSizeF view(window()->width(), window()->height());
        const QPoint at(200, 150);
        const QPointF share = shareUnder(at, view, QSizeF(1600, 600), adjust()->frame());
        QTest::mouseDClick(window(), Qt::LeftButton, {}, at);
        QCOMPARE(adjust()->frameZoom(), 2.0);
        QVERIFY((shareUnder(at, view, QSizeF(1600, 600), adjust()->frame()) - share).manhattanLength() < 1e-9);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QVERIFY(adjust()->panelShown());
        QTest::mouseDClick(window(), Qt::LeftButton, {}, at);
        QCOMPARE(adjust()->frameZoom(), 1.0);

        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QVERIFY(adjust()->panelShown());
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
        QVERIFY(adjust()->panelShown());
        QTRY_VERIFY(!adjust()->panelShown());
        QTRY_VERIFY(!item(QStringLiteral("backdropAdjustPanel"))->isVisible());
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(adjust()->panelShown());
    }

    // One pointer drags the wider picture sideways only; a drag is no tap.
    void dragMovesThePicture()
    {
        open();
        frameDrawn();
        QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(400, 200));
        for (int x = 390; x >= 250; x -= 10)
            QTest::mouseMove(window(), QPoint(x, 210));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(250, 210));
        QVERIFY(adjust()->frameX() > 0);
        QCOMPARE(adjust()->frameY(), 0.0);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QVERIFY(adjust()->panelShown());
    }

    // The slider starts at the automatic darkness of the palette and sets
    // a dim of its own; Reset and Save store the default framing, all four
    // keys.
    void resetAndSaveStoreTheDefault()
    {
        open(BackdropFrame().copyWith(0.5, -0.5, 3, 0.3));
        QQuickItem *dim = slider();
        QCOMPARE(dim->property("value").toDouble(), 0.3);
        QCOMPARE(dim->property("from").toDouble(), 0.2);
        QCOMPARE(dim->property("to").toDouble(), 0.9);
        click(item(QStringLiteral("backdropAdjustReset")));
        QCOMPARE(adjust()->frame(), BackdropFrame());
        QCOMPARE(dim->property("value").toDouble(), BackdropLayout::kAutoDimDark);
        // Nothing is stored before Save.
        QCOMPARE(settings().backdropFrame(), BackdropFrame().copyWith(0.5, -0.5, 3, 0.3));
        click(item(QStringLiteral("backdropAdjustSave")));
        QTRY_COMPARE(answers(), QVariantList{true});
        QTRY_VERIFY(!item(QStringLiteral("backdropAdjustScreen")));
        const QCborMap raw = settings().rawValues();
        QCOMPARE(raw.value(QStringLiteral("bdX")).toDouble(), 0.0);
        QCOMPARE(raw.value(QStringLiteral("bdY")).toDouble(), 0.0);
        QCOMPARE(raw.value(QStringLiteral("bdZoom")).toDouble(), 1.0);
        QCOMPARE(raw.value(QStringLiteral("bdDim")).toDouble(), -1.0);
    }

    // Cancel after changes leaves the stored framing and answers false;
    // the slider's choice is saved with the rest.
    void cancelStoresNothing()
    {
        const BackdropFrame stored = BackdropFrame().copyWith(-0.25, 0, 1.5);
        open(stored);
        frameDrawn();
        wheel(QPoint(300, 200), 120);
        adjust()->setDim(0.5);
        QVERIFY(adjust()->frame() != stored);
        click(item(QStringLiteral("backdropAdjustCancel")));
        QTRY_COMPARE(answers(), QVariantList{false});
        QCOMPARE(settings().backdropFrame(), stored);

        QMetaObject::invokeMethod(window(), "openAdjust", Q_ARG(QVariant, _picture));
        QTRY_VERIFY(item(QStringLiteral("backdropAdjustScreen")));
        QTRY_VERIFY(!item(QStringLiteral("stack"))->property("busy").toBool());
        QCOMPARE(adjust()->frame(), stored);
        QQuickItem *dim = slider();
        frameDrawn();
        // A press at the slider's right end.
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          dim->mapToScene(QPointF(dim->width() - 2, dim->height() / 2)).toPoint());
        QTRY_VERIFY(adjust()->frameDim() > 0.85);
        click(item(QStringLiteral("backdropAdjustSave")));
        QTRY_COMPARE(answers(), (QVariantList{false, true}));
        QVERIFY(settings().backdropFrame().dim.value_or(0) > 0.85);
        QCOMPARE(settings().backdropFrame().zoom, 1.5);
    }
};

ZELVO_TEST_MAIN(BackdropAdjustTest)

#include "tst_backdropadjust.moc"
} // namespace tst_backdropadjust
