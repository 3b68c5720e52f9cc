// The three palettes, their blend and the QML face that follows the variant.
#include "support/testmain.h"
#include "ui/kit/theme/apppalettecontext.h"
#include "ui/viewtestkit.h"
#include "support/testenv.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

// Its own namespace: the files of a test folder compile together.
namespace tst_apppalette {

using namespace zelvo;

// Each slot builds what it changes itself, a harness or a context, so no variant set in one test
// is still on show in the next.
class AppPaletteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A view in a window whose root hands no variant over draws black; the
    // first variant handed over shows at once, without a blend.
    void aViewUnderNoThemeDrawsBlack()
    {
        // A non-empty text means that no window can be shown; QFAIL returns from the slot before
        // one is loaded.
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        test::QmlHarness h;
        QVERIFY(h.load("import QtQuick\nimport Zelvo.Kit\n"
                       "Window { width: 100; height: 100\n"
                       "    Rectangle { anchors.fill: parent; color: AppPalette.bg } }\n"));
        QTRY_COMPARE(h.pixel(QPoint(50, 50)), QColor(Qt::black));
        // The singleton belongs to this harness's engine, so the write below reaches the very
        // object that the window's colour binding reads.
        QObject *palette = h.engine().singletonInstance<QObject *>(qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette"));
        palette->setProperty("variant", QStringLiteral("light"));
        // Read right after the write, with no event loop in between: a blend would still be
        // running here.
        QVERIFY(!palette->property("animating").toBool());
        QTRY_COMPARE(h.pixel(QPoint(50, 50)), AppPalette::light().bg);
    }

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
            // rgb() leaves the alpha out, because the soft accent shares only its hue; the
            // strength differs per palette and is checked after the loop.
            QCOMPARE(p->accentSoft.rgb(), QColor::fromRgba(0xFFE11D48).rgb());
        }
        QCOMPARE(AppPalette::black().accentSoft.alpha(), 0x4D);
        QCOMPARE(AppPalette::graphite().accentSoft.alpha(), 0x4D);
        QCOMPARE(AppPalette::light().accentSoft.alpha(), 0x26);
        QVERIFY(!AppPalette::light().isDark());
        // Comparing addresses proves that forVariant hands out the shared palette itself and no
        // copy.
        QCOMPARE(&AppPalette::forVariant(AppThemeVariant::dark), &AppPalette::graphite());
    }

    void lerpBlendsColoursAndFlipsBrightnessHalfWay()
    {
        const AppPalette &a = AppPalette::black();
        const AppPalette &b = AppPalette::light();
        QVERIFY(a.lerp(b, 0) == a);
        QVERIFY(a.lerp(b, 1) == b);
        const AppPalette half = a.lerp(b, 0.5);
        // The flip belongs to the target: 0.5 already counts as light, 0.49 is still dark.
        QVERIFY(!half.isDark());
        QVERIFY(a.lerp(b, 0.49).isDark());
        // NaN fails every ordered comparison; the brightness then has to be the target's, as it is
        // from 0.5 on.
        QVERIFY(!a.lerp(b, std::nan("")).isDark());
        // bg: 00 → FB, FB → FC: half-way rounds to the middle of each channel.
        QCOMPARE(half.bg, QColor(0x7E, 0x7E, 0x7E));
        // 77 and 38 add up to 115, whose half of 57.5 rounds up: (115 + 1) / 2 = 58.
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
        // Attached after the rejected name, so the count covers the blend to light alone.
        QSignalSpy changes(&context, &AppPaletteContext::paletteChanged);
        context.setVariant(QStringLiteral("light"));
        QVERIFY(context.animating());
        QVERIFY(QTest::qWaitFor([&] { return !context.animating(); }, 2000));
        QVERIFY(context.shown() == AppPalette::light());
        QVERIFY(changes.count() > 2); // blended through frames, not one jump
        // With false the new palette is complete when the call returns; the next line checks it
        // without waiting.
        context.setVariant(AppThemeVariant::dark, false);
        QVERIFY(context.shown() == AppPalette::graphite());
    }
};

ZELVO_TEST_FUNCTION(tst_apppalette)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    AppPaletteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apppalette.moc"
} // namespace tst_apppalette
