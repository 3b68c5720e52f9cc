// The layout table, ratio clamping and storage, the handle and label
// geometry, the drag slop, the setup chooser's selection and storage, and
// where the unlock badge goes to cover a lock button.
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/multiview/multiviewgeometry.h"
#include "ui/multiview/multiviewlayouts.h"
#include "ui/multiview/multiviewsetup.h"
#include "ui/player/playerlocklayer.h"

#include <QGuiApplication>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewlayouts {

using namespace zelvo;
using namespace zelvo::test;

namespace {
MvLayout layoutOf(int count, MvLayoutKind kind)
{
    for (const MvLayout &l : multiviewLayouts(count))
        if (l.kind == kind)
            return l;
    return {};
}
} // namespace

class MultiviewLayoutsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clampOrder_data();
    void clampOrder();
    void storedLayoutAndRatios();
    void ratiosWrittenPerMille();
    void handleAndGridSpans();
    void labelRowAndDragCards();
    void pictureSizes_data();
    void pictureSizes();
    void dragSlop();
    void chooserSelectionAndStorage();
    void lockSpot();

private:
    std::unique_ptr<KitAccount> _account;
    SettingsStore &settings() { return AppState::instance().settings(); }
};

void MultiviewLayoutsTest::init()
{
    _account = std::make_unique<KitAccount>();
    QVERIFY(_account->start());
}

void MultiviewLayoutsTest::cleanup()
{
    _account.reset();
}

void MultiviewLayoutsTest::clampOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<double>>("in");
    QTest::addColumn<QList<double>>("out");
    // a is limited first; b's minimum then follows the new a.
    QTest::newRow("columns a then b") << 3 << int(MvLayoutKind::columns) << QList<double>{0.6, 0.65, 0.5}
                                      << QList<double>{0.5, 0.65, 0.5};
    QTest::newRow("sideBySide range") << 2 << int(MvLayoutKind::sideBySide) << QList<double>{0.9, 0.1, 0.3}
                                      << QList<double>{0.75, 0.1, 0.3};
    QTest::newRow("bigLeft 3 small keeps 0.2 apart") << 4 << int(MvLayoutKind::bigLeft)
                                                     << QList<double>{0.95, 0.7, 0.75}
                                                     << QList<double>{0.85, 0.55, 0.75};
    QTest::newRow("bigTop 2 small") << 3 << int(MvLayoutKind::bigTop) << QList<double>{0.2, 0.9, 0.5}
                                    << QList<double>{0.4, 0.8, 0.5};
}

void MultiviewLayoutsTest::clampOrder()
{
    QFETCH(int, count);
    QFETCH(int, kind);
    QFETCH(QList<double>, in);
    QFETCH(QList<double>, out);
    const MvRatios r = layoutOf(count, MvLayoutKind(kind)).clamp(in[0], in[1], in[2]);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(r[i] - out[i]) < 1e-9, qPrintable(QString("ratio %1: %2").arg(i).arg(r[i])));
}

void MultiviewLayoutsTest::storedLayoutAndRatios()
{
    SettingsStore &s = settings();
    // Nothing stored: bigLeft in landscape, rows in portrait.
    QCOMPARE(multiviewLayoutFor(s, 3).kind, MvLayoutKind::bigLeft);
    QCOMPARE(multiviewRatiosFor(s, 3)[0], 2.0 / 3);
    QCOMPARE(multiviewLayoutFor(s, 3, true).kind, MvLayoutKind::rows);
    QCOMPARE(multiviewRatiosFor(s, 3, true)[1], 2.0 / 3);
    // Out of range indexes read 0; a negative portrait index reads as unset.
    s.setMultiviewLayout(3, 7);
    QCOMPARE(multiviewLayoutFor(s, 3).kind, MvLayoutKind::bigLeft);
    s.setMultiviewLayout(2, 3);
    QCOMPARE(multiviewLayoutIndex(s, 2), 0);
    s.setMultiviewLayoutPortrait(4, -1);
    QCOMPARE(multiviewLayoutFor(s, 4, true).kind, MvLayoutKind::bigTop);
    // A stored ratio out of range is pulled in; below 1 per mille is unset.
    s.setMultiviewRatio(2, QStringLiteral("sideBySide"), 0.9);
    QCOMPARE(multiviewRatiosFor(s, 2)[0], 0.75);
    s.setMultiviewRatio(2, QStringLiteral("sideBySide"), 0.0004);
    QCOMPARE(multiviewRatiosFor(s, 2)[0], 0.5);
    // Four-tile bigLeft with b = 0.4 and no c: c lies midway, 0.7.
    s.setMultiviewLayout(4, 1);
    s.setMultiviewRatio(4, QStringLiteral("bigLeft"), 0.4, 1);
    const MvRatios r = multiviewRatiosFor(s, 4);
    QVERIFY(qAbs(r[2] - 0.7) < 1e-9);
}

void MultiviewLayoutsTest::ratiosWrittenPerMille()
{
    SettingsStore &s = settings();
    const QCborMap before = s.rawValues();
    writeMultiviewRatios(s, 2, layoutOf(2, MvLayoutKind::sideBySide), {0.6123, 0.5, 0.9});
    QCOMPARE(s.rawValues().value(QStringLiteral("mvRatio2_sideBySide")).toInteger(), 612);
    QCOMPARE(s.rawValues().value(QStringLiteral("mvRatio22_sideBySide")).toInteger(), 500);
    // Two tiles have no third divider: c is never written.
    QVERIFY(!s.rawValues().contains(QStringLiteral("mvRatioT2_sideBySide")));
    writeMultiviewRatios(s, 4, layoutOf(4, MvLayoutKind::bigLeft), {0.75, 0.3, 0.65});
    QCOMPARE(s.rawValues().value(QStringLiteral("mvRatioT4_bigLeft")).toInteger(), 650);
    QVERIFY(!before.contains(QStringLiteral("mvRatioT4_bigLeft")));
}

void MultiviewLayoutsTest::handleAndGridSpans()
{
    MvDivider d;
    d.axis = MvDivider::horizontal;
    d.at = 0.5;
    for (const auto &[span, length] : {std::pair{100.0, 64.0}, {30.0, 0.0}, {600.0, 120.0}}) {
        const QRectF r = mvHandleRect(d, QSizeF(800, span));
        QCOMPARE(r.height(), length);
        QCOMPARE(r.width(), 36.0);
        QCOMPARE(r.left(), 382.0);
    }
    const MvLayout grid = layoutOf(4, MvLayoutKind::grid);
    QCOMPARE(grid.dividersAt(0.5, 0.4, 0.5).first().spanStart, 0.4);
    QCOMPARE(grid.dividersAt(0.5, 0.5, 0.5).first().spanEnd, 0.5);
    // Equal small tiles: the big divider's handle sits beside the first.
    const MvDivider big = layoutOf(3, MvLayoutKind::bigLeft).dividersAt(2.0 / 3, 0.5, 0.5).first();
    QCOMPARE(big.spanStart, 0.0);
    QCOMPARE(big.spanEnd, 0.5);
    // Glyph proportions: landscape 9/16, portrait limited to 16:9.
    QCOMPARE(multiviewGlyphAspect(QSizeF(1280, 720), false), 0.5625);
    QCOMPARE(112 * multiviewGlyphAspect(QSizeF(1280, 720), false), 63.0);
    QVERIFY(qAbs(84 * multiviewGlyphAspect(QSizeF(1080, 2400), true) - 149.333) < 0.01);
}

void MultiviewLayoutsTest::labelRowAndDragCards()
{
    // A 4:3 picture in a 16:9 tile: the row sits inside the pillar-boxed picture.
    const QRectF pillar = multiviewOverlayArea(QSizeF(640, 360), {}, QSizeF(4, 3));
    QCOMPARE(pillar, QRectF(82, 2, 476, 356));
    // 150 px wide: no candidate holds 166 x 48, so the whole tile.
    QCOMPARE(multiviewOverlayArea(QSizeF(150, 300), {}), QRectF(0, 0, 150, 300));
    QCOMPARE(multiviewTileInsets(QRectF(QPointF(0.5, 0.5), QPointF(1, 1)), QMarginsF(10, 20, 30, 40)),
             QMarginsF(0, 0, 30, 40));
    QCOMPARE(multiviewDragCard(800), QSizeF(260, 146.25));
    QCOMPARE(multiviewDragCard(200), QSizeF(120, 67.5));
    // Inner edges move 1 px inwards: neighbours are 2 px apart.
    QCOMPARE(multiviewTilePlacement(QRectF(QPointF(0.5, 0), QPointF(1, 1)), QSizeF(1280, 720)),
             QRectF(QPointF(641, 0), QPointF(1280, 720)));
}

// The picture a tile shows, which the label row is placed inside.
void MultiviewLayoutsTest::pictureSizes_data()
{
    QTest::addColumn<int>("aspect");
    QTest::addColumn<QSizeF>("stream");
    QTest::addColumn<QSizeF>("expected"); // empty: none
    const QSizeF tile(640, 360);
    QTest::newRow("fit, 4:3 stream") << int(VideoAspect::fit) << QSizeF(160, 120) << QSizeF(160, 120);
    QTest::newRow("fit, no size yet") << int(VideoAspect::fit) << QSizeF(0, 0) << QSizeF();
    QTest::newRow("fill covers the tile") << int(VideoAspect::fill) << QSizeF(160, 120) << tile;
    QTest::newRow("stretch covers the tile") << int(VideoAspect::stretch) << QSizeF() << tile;
    QTest::newRow("forced 4:3") << int(VideoAspect::ratio4x3) << QSizeF(1280, 720) << QSizeF(4.0 / 3.0, 1);
    QTest::newRow("forced 21:9") << int(VideoAspect::ratio21x9) << QSizeF(0, 0) << QSizeF(64.0 / 27.0, 1);
}

void MultiviewLayoutsTest::pictureSizes()
{
    QFETCH(int, aspect);
    QFETCH(QSizeF, stream);
    QFETCH(QSizeF, expected);
    const auto size = multiviewPictureSize(VideoAspect(aspect), stream, QSizeF(640, 360));
    QCOMPARE(size.value_or(QSizeF()), expected);
    // A forced 4:3 picture places the row as a 4:3 stream does.
    if (VideoAspect(aspect) == VideoAspect::ratio4x3)
        QCOMPARE(multiviewOverlayArea(QSizeF(640, 360), {}, size), QRectF(82, 2, 476, 356));
}

void MultiviewLayoutsTest::dragSlop()
{
    QVERIFY(!multiviewDragAccepted(QPointF(100, 100), QPointF(118, 100)));
    QVERIFY(multiviewDragAccepted(QPointF(100, 100), QPointF(119, 100)));
    QVERIFY(!multiviewDragAccepted(QPointF(100, 100), QPointF(110, 100)));
}

// The badge's offsets from the right and the top cover the button's
// centre; never negative; none without both boxes laid out.
void MultiviewLayoutsTest::lockSpot()
{
    QQuickItem screen;
    screen.setSize(QSizeF(1280, 720));
    auto *button = new QQuickItem(&screen);
    button->setPosition(QPointF(1100, 30));
    button->setSize(QSizeF(40, 40));
    using Spot = PlayerLockLayer::Spot;
    QCOMPARE(PlayerLockLayer::spotOf(button, &screen), std::optional<Spot>(Spot{1280 - 1120 - 24, 50 - 24}));
    QCOMPARE(PlayerLockLayer::spotOf(button, &screen, QMarginsF(0, 10, 16, 0)),
             std::optional<Spot>(Spot{1280 - 16 - 1120 - 24, 50 - 10 - 24}));
    // Near the top right corner: raised to 0.
    button->setPosition(QPointF(1250, 0));
    button->setSize(QSizeF(30, 20));
    QCOMPARE(PlayerLockLayer::spotOf(button, &screen), std::optional<Spot>(Spot{0, 0}));
    QVERIFY(!PlayerLockLayer::spotOf(nullptr, &screen));
    QVERIFY(!PlayerLockLayer::spotOf(button, nullptr));
    button->setSize(QSizeF(0, 0));
    QVERIFY(!PlayerLockLayer::spotOf(button, &screen));
    QVERIFY(!PlayerLockLayer::spotValue(std::nullopt).isValid());
    QCOMPARE(PlayerLockLayer::spotValue(Spot{3, 4}).toMap().value(QStringLiteral("right")).toDouble(), 3.0);
}

void MultiviewLayoutsTest::chooserSelectionAndStorage()
{
    SettingsStore &s = settings();
    MultiviewSetup setup;
    QCOMPARE(setup.count(), 2);
    // Before the first choice no card is selected, even the stored one.
    for (int i = 0; i < 2; ++i)
        QVERIFY(!setup.selected(i));
    setup.setCount(3);
    setup.setPortrait(true);
    s.setMultiviewLayout(3, 2);
    QCOMPARE(setup.choose(1), 3);
    QCOMPARE(s.multiviewLayoutPortrait(3), std::optional<int>(1));
    QCOMPARE(s.multiviewLayout(3), 2);
    QCOMPARE(s.multiviewCount(), 3);
    QVERIFY(s.multiviewSetupDone());
    QVERIFY(setup.selected(1));
    QVERIFY(!setup.selected(3));
    // Another count's cards are unselected unless that count is the stored one.
    setup.setCount(4);
    QVERIFY(!setup.selected(0));
}

ZELVO_TEST_FUNCTION(tst_multiviewlayouts)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    MultiviewLayoutsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_multiviewlayouts.moc"
} // namespace tst_multiviewlayouts
