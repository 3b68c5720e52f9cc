// The layout table, ratio clamping and storage, and the handle geometry,
// on a settings store of the test's own.
#include "data/settings/settingsstore.h"
#include "player/screens/multiviewlayouts.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewlayouts {

using namespace zelvo;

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

private:
    test::SupportDir _dir;
    std::unique_ptr<SettingsStore> _settings;
    int _n = 0;
    SettingsStore &settings() { return *_settings; }
};

void MultiviewLayoutsTest::init()
{
    _settings = std::make_unique<SettingsStore>(_dir.file(QStringLiteral("settings_%1.json").arg(++_n)));
    QCoro::waitFor(_settings->load());
}

void MultiviewLayoutsTest::cleanup()
{
    _settings.reset();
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

ZELVO_TEST_GUILESS_MAIN(MultiviewLayoutsTest)

#include "tst_multiviewlayouts.moc"
} // namespace tst_multiviewlayouts
