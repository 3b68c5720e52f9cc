// The three palettes, their blend and the QML face that follows the variant.
#include "app/apppalettecontext.h"
#include "apptestkit.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace zelvo;

class AppPaletteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sharedRolesAreEqualInEveryPalette()
    {
        const AppPalette *palettes[] = {&AppPalette::black(), &AppPalette::graphite(), &AppPalette::light()};
        for (const AppPalette *p : palettes) {
            QCOMPARE(p->logoBackdrop, QColor::fromRgba(0xFF16161A));
            QCOMPARE(p->accent, QColor::fromRgba(0xFFE11D48));
            QCOMPARE(p->scrim, QColor::fromRgba(0xB3000000));
            QCOMPARE(p->onAccent, QColor(Qt::white));
            QCOMPARE(p->onScrim, QColor(Qt::white));
            QCOMPARE(p->shadow, QColor(Qt::black));
            QCOMPARE(p->accentSoft.rgb(), QColor::fromRgba(0xFFE11D48).rgb());
        }
        QCOMPARE(AppPalette::black().accentSoft.alpha(), 0x4D);
        QCOMPARE(AppPalette::graphite().accentSoft.alpha(), 0x4D);
        QCOMPARE(AppPalette::light().accentSoft.alpha(), 0x26);
        QVERIFY(!AppPalette::light().isDark());
        QCOMPARE(&AppPalette::forVariant(AppThemeVariant::dark), &AppPalette::graphite());
    }

    void lerpBlendsColoursAndFlipsBrightnessHalfWay()
    {
        const AppPalette &a = AppPalette::black();
        const AppPalette &b = AppPalette::light();
        QVERIFY(a.lerp(b, 0) == a);
        QVERIFY(a.lerp(b, 1) == b);
        const AppPalette half = a.lerp(b, 0.5);
        QVERIFY(!half.isDark());
        QVERIFY(a.lerp(b, 0.49).isDark());
        QVERIFY(!a.lerp(b, std::nan("")).isDark());
        // bg: 00 → FB, FB → FC: half-way rounds to the middle of each channel.
        QCOMPARE(half.bg, QColor(0x7E, 0x7E, 0x7E));
        QCOMPARE(half.accentSoft.alpha(), (0x4D + 0x26 + 1) / 2);
        const AppPalette art = a.copyWith(Qt::white, Qt::red, Qt::green);
        QCOMPARE(art.textMuted, QColor(Qt::red));
        QCOMPARE(art.bg, a.bg);
    }

    void contextStartsBlackAndAnimatesToTheVariant()
    {
        AppPaletteContext context;
        QCOMPARE(context.bg(), QColor(Qt::black));
        context.setVariant(QStringLiteral("graphite")); // a label, not a name
        QCOMPARE(context.variant(), QStringLiteral("black"));
        QSignalSpy changes(&context, &AppPaletteContext::paletteChanged);
        context.setVariant(QStringLiteral("light"));
        QVERIFY(context.animating());
        QVERIFY(QTest::qWaitFor([&] { return !context.animating(); }, 2000));
        QVERIFY(context.shown() == AppPalette::light());
        QVERIFY(changes.count() > 2); // blended through frames, not one jump
        context.setVariant(AppThemeVariant::dark, false);
        QVERIFY(context.shown() == AppPalette::graphite());
    }
};

QTEST_MAIN(AppPaletteTest)
#include "tst_apppalette.moc"
