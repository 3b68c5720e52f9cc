// The theme as data: the variant setting, the backdrop rule, one object per
// triple, the state colours of the styled controls, the system bars and the
// allowed orientations.
#include "support/testmain.h"
#include "ui/kit/theme/apppalettecontext.h"
#include "ui/kit/theme/apptheme.h"
#include "ui/kit/theme/theme.h"
#include "ui/kit/theme/themesystemui.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

// Its own namespace: the files of a test folder compile together.
namespace tst_apptheme {

using namespace zelvo;

namespace {

// Replaces the alpha and does not multiply it, so the expected colours hold for opaque roles such
// as text.
QColor at(const QColor &colour, qreal opacity)
{
    QColor c = colour;
    c.setAlphaF(opacity);
    return c;
}

// A settings store loaded from the given file contents.
std::unique_ptr<SettingsStore> storeWith(const test::SupportDir &dir, const QJsonObject &values)
{
    // Gives null when the file can't be opened for writing.
    const QString path = dir.file(QStringLiteral("settings.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(QJsonDocument(values).toJson());
    // Closing flushes the JSON to disk before the store reads the same path.
    file.close();
    auto store = std::make_unique<SettingsStore>(path);
    // load() is a coroutine; waitFor runs the event loop until it has finished, so callers get a
    // store that already holds the values.
    QCoro::waitFor(store->load());
    return store;
}

} // namespace

// Settings reach the theme through a real file and store, while the colour tables are asked
// directly through buildTheme with a variant and two flags.
class AppThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once ahead of the other slots, so the in-memory storage is in place before the first
    // settings store is loaded.
    void initTestCase() { SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>()); }

    void storedVariantReadsAsItsNameOrBlack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("variant");
        QTest::newRow("black") << "black" << "black";
        QTest::newRow("dark") << "dark" << "dark";
        QTest::newRow("light") << "light" << "light";
        // The palette is called graphite, but the stored name of its variant is dark; the label
        // therefore falls back to black like any unknown word.
        QTest::newRow("the label word") << "graphite" << "black";
        QTest::newRow("another case") << "Light" << "black";
        QTest::newRow("empty") << "" << "black";
    }

    void storedVariantReadsAsItsNameOrBlack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, variant);
        test::SupportDir dir;
        auto store = storeWith(dir, {{QStringLiteral("theme"), stored}});
        QVERIFY(store);
        AppTheme theme(store.get(), nullptr);
        QCOMPARE(theme.variantName(), variant);
        // Dereferencing the optional is fine here because the expected column holds only the three
        // valid names, never the raw stored text.
        QCOMPARE(theme.theme().palette(), AppPalette::forVariant(*themeVariantFromName(variant)));
    }

    void backdropMakesPagesBarsAndRailTransparent_data()
    {
        QTest::addColumn<AppThemeVariant>("variant");
        QTest::newRow("black") << AppThemeVariant::black;
        QTest::newRow("dark") << AppThemeVariant::dark;
        QTest::newRow("light") << AppThemeVariant::light;
    }

    void backdropMakesPagesBarsAndRailTransparent()
    {
        QFETCH(AppThemeVariant, variant);
        const AppPalette &p = AppPalette::forVariant(variant);
        // The last flag says whether a backdrop lies behind the pages. Without one the surfaces
        // are filled from the palette, and the bottom bar takes surfaceLow where the others take
        // bg.
        const Theme &plain = buildTheme(variant, true, false);
        QCOMPARE(plain.scaffoldBackground(), p.bg);
        QCOMPARE(plain.appBarBackground(), p.bg);
        QCOMPARE(plain.railBackground(), p.bg);
        QCOMPARE(plain.bottomBarBackground(), p.surfaceLow);
        QCOMPARE(plain.canvas(), p.bg);

        const Theme &backdrop = buildTheme(variant, true, true);
        QCOMPARE(backdrop.scaffoldBackground().alpha(), 0);
        QCOMPARE(backdrop.appBarBackground().alpha(), 0);
        QCOMPARE(backdrop.railBackground().alpha(), 0);
        // The bar keeps its colour and only its alpha drops, so the two are compared apart: 0.55 *
        // 255 = 140.25, which rounds to 140.
        QCOMPARE(backdrop.bottomBarBackground().rgb(), p.surfaceLow.rgb());
        QCOMPARE(backdrop.bottomBarBackground().alpha(), qRound(0.55 * 255));
        // The canvas keeps the page colour even over a backdrop; only the surfaces above turn
        // transparent.
        QCOMPARE(backdrop.canvas(), p.bg);
    }

    void theSameTripleGivesTheSameTheme()
    {
        // Kept as an address, since the test is about identity: equal colours in a second object
        // would not pass.
        const Theme *first = &buildTheme(AppThemeVariant::dark, true, true);
        QCOMPARE(&buildTheme(AppThemeVariant::dark, true, true), first);
        // Leaving the third argument out means no backdrop.
        QCOMPARE(&buildTheme(AppThemeVariant::dark, true), &buildTheme(AppThemeVariant::dark, true, false));
        QVERIFY(&buildTheme(AppThemeVariant::dark, false, true) != first);
        QVERIFY(&buildTheme(AppThemeVariant::light, true, true) != first);

        // The root's theme flips back to the very same object.
        test::SupportDir dir;
        auto store = storeWith(dir, {{QStringLiteral("theme"), QStringLiteral("dark")},
                                     {QStringLiteral("backdrop"), QStringLiteral("glow")}});
        AppTheme theme(store.get(), nullptr);
        // A theme built from the stored settings must arrive at the object that buildTheme gave
        // for dark, true, true; the stored glow thus counts as a backdrop.
        QCOMPARE(&theme.theme(), first);
        QVERIFY(theme.backdrop());
        QSignalSpy changed(&theme, &AppTheme::themeChanged);
        store->setThemeVariant(AppThemeVariant::light);
        // The store's change reaches the theme within the setter call, and one change of variant
        // gives exactly one signal.
        QCOMPARE(changed.count(), 1);
        // Glow is still set, so the page stays transparent in the light variant too; only plain
        // brings the light bg back.
        QCOMPARE(theme.pageBackground().alpha(), 0);
        store->setBackdrop(AppBackdrop::plain);
        QCOMPARE(theme.pageBackground(), AppPalette::light().bg);
        store->setThemeVariant(AppThemeVariant::dark);
        // Image replaces the earlier glow, yet the result is the same object: the theme only knows
        // whether there is a backdrop, not which one.
        store->setBackdrop(AppBackdrop::image);
        QCOMPARE(&theme.theme(), first);
    }

    void stateColoursFollowTheTableOrder()
    {
        // The second argument decides the button height, 40 with true and 48 with false, as the
        // last two checks show.
        const Theme &t = buildTheme(AppThemeVariant::light, true);
        const AppPalette &p = t.palette();
        const QColor text38 = at(p.text, 0.38);
        using S = WidgetState;

        QCOMPARE(t.outlinedButtonSide(S::focused), (BorderSide{p.focusRing, 3}));
        // Focus is tested before disabled, so a button in both states keeps the three pixel ring.
        // The order is the point of the combined states in this test: with several flags set, the
        // first matching row wins.
        QCOMPARE(t.outlinedButtonSide(S::focused | S::disabled), (BorderSide{p.focusRing, 3}));
        QCOMPARE(t.outlinedButtonSide(S::disabled), (BorderSide{p.border, 1}));
        QCOMPARE(t.outlinedButtonSide({}), (BorderSide{p.outline, 1}));
        QCOMPARE(t.focusOutline(S::focused), (BorderSide{p.focusRing, 3}));
        // A width of zero means no outline at all, whatever its colour.
        QCOMPARE(t.focusOutline(S::hovered).width, 0.0);
        QCOMPARE(t.filledButtonBackground(S::disabled), at(p.text, 0.12));
        QCOMPARE(t.filledButtonForeground(S::disabled), text38);
        QCOMPARE(t.textButtonForeground({}), p.accentStrong);

        // Selected and disabled together give fill and side the same faded text colour, not a
        // faded accent.
        QCOMPARE(t.checkBoxFill(S::selected | S::disabled), text38);
        QCOMPARE(t.checkBoxSide(S::selected | S::disabled), (BorderSide{text38, 1}));
        // An empty disabled box has no fill, so its one pixel border is all that shows.
        QCOMPARE(t.checkBoxFill(S::disabled).alpha(), 0);
        QCOMPARE(t.checkBoxSide(S::disabled), (BorderSide{p.border, 1}));
        QCOMPARE(t.checkBoxSide({}), (BorderSide{p.outline, 1}));
        QCOMPARE(t.checkBoxFill(S::selected), p.accent);

        // A chip tests disabled before selected; its side only selected.
        QCOMPARE(t.chipColour(S::selected | S::disabled), at(p.text, 0.12));
        // The side ignores disabled once the chip is selected: an accent line of 1.5 around the
        // faded fill.
        QCOMPARE(t.chipSide(S::selected | S::disabled), (BorderSide{p.accent, 1.5}));
        QCOMPARE(t.radioFill(S::selected | S::disabled), text38);
        // Error beats focus, and disabled beats focus as well: the reverse of the outlined button,
        // where focus comes first.
        QCOMPARE(t.fieldBorder(S::focused | S::error), (BorderSide{p.danger, 2}));
        QCOMPARE(t.fieldBorder(S::focused | S::disabled), (BorderSide{p.border, 1}));
        QCOMPARE(t.segmentForeground(S::selected | S::disabled), text38);
        // The tooltip is checked against fixed values, near-black with near-white text, although
        // the theme at hand is the light one.
        QCOMPARE(t.tooltipBackground(), QColor::fromRgba(0xFF27272A));
        QCOMPARE(t.tooltipText(), QColor::fromRgba(0xFFF4F4F5));
        QCOMPARE(t.buttonHeight(), 40);
        QCOMPARE(buildTheme(AppThemeVariant::light, false).buttonHeight(), 48);
    }

    void appThemeColoursFollowThePaletteOnScreen()
    {
        AppPaletteContext shown;
        test::SupportDir dir;
        auto store = storeWith(dir, {{QStringLiteral("theme"), QStringLiteral("black")}});
        // The third argument is the palette on screen. The theme's colours are read from it, so
        // they move with its blend and not with the stored variant, which stays black throughout.
        AppTheme theme(store.get(), nullptr, &shown);
        shown.setVariant(AppThemeVariant::black);
        QCOMPARE(theme.background(), QColor(Qt::black));
        // The spy starts after the first variant was handed over, so it counts only the change
        // from black to light.
        QSignalSpy colours(&theme, &AppTheme::coloursChanged);
        shown.setVariant(AppThemeVariant::light);
        QVERIFY(QTest::qWaitFor([&] { return !shown.animating(); }, 2000));
        // More than two signals show that the colours were announced during the blend and not just
        // at its two ends.
        QVERIFY(colours.count() > 2);
        QCOMPARE(theme.background(), AppPalette::light().bg);
        // Derived colours follow too: the disabled text is the light palette's text at 38 %.
        QCOMPARE(theme.disabledText(), at(AppPalette::light().text, 0.38));
        QCOMPARE(theme.bannerTone(QStringLiteral("bad")), AppPalette::light().danger);
        QCOMPARE(theme.bannerTone(QStringLiteral("warn")), AppPalette::light().warning);
    }

    void systemBarsFollowThePaletteBrightness()
    {
        using Tone = SystemUiOverlayStyle::Tone;
        // Icons take the tone opposite to the ground they stand on: light ones over the dark
        // palette, dark ones over the light palette.
        const SystemUiOverlayStyle dark = systemOverlayFor(AppThemeVariant::dark);
        QCOMPARE(dark.navigationBar, AppPalette::graphite().bg);
        QCOMPARE(dark.navigationBarDivider, AppPalette::graphite().bg);
        QCOMPARE(dark.navigationBarIcons, Tone::light);
        QCOMPARE(dark.statusBar.alpha(), 0);
        QCOMPARE(dark.statusBarIcons, Tone::light);

        const SystemUiOverlayStyle light = systemOverlayFor(AppThemeVariant::light);
        QCOMPARE(light.navigationBarIcons, Tone::dark);
        QCOMPARE(light.statusBarIcons, Tone::dark);
        // This names the brightness of the ground behind the status bar, not of its icons, hence
        // light next to dark icons.
        QCOMPARE(light.statusBarBrightness, AppPalette::Brightness::light);

        // Over artwork the status bar icons stay light, the rest as before.
        const SystemUiOverlayStyle art = artworkOverlayFor(AppPalette::light());
        QCOMPARE(art.statusBarIcons, Tone::light);
        // The artwork counts as a dark ground even under the light palette, so only the status bar
        // pair turns round.
        QCOMPARE(art.statusBarBrightness, AppPalette::Brightness::dark);
        QCOMPARE(art.navigationBarIcons, Tone::dark);
        QCOMPARE(art.navigationBar, AppPalette::light().bg);
        // Waits for the coroutine to finish; there is no value to compare afterwards.
        QCoro::waitFor(restoreAppSystemUi());
    }

    void orientationsOpenUpFrom600Pixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("all");
        QTest::newRow("599 wide") << QSize(599, 900) << false;
        // The shorter side decides: 1200 pixels of width don't help when the height is 599.
        QTest::newRow("599 high") << QSize(1200, 599) << false;
        QTest::newRow("600") << QSize(600, 900) << true;
    }

    void orientationsOpenUpFrom600Pixels()
    {
        QFETCH(QSize, size);
        QFETCH(bool, all);
        // The lists are compared element by element, so the order of the orientations counts as
        // well as their presence.
        const QList<Qt::ScreenOrientation> landscape{Qt::LandscapeOrientation, Qt::InvertedLandscapeOrientation};
        const QList<Qt::ScreenOrientation> four{Qt::PortraitOrientation, Qt::LandscapeOrientation,
                                                Qt::InvertedPortraitOrientation, Qt::InvertedLandscapeOrientation};
        QWindow window;
        // The window is never shown; the size set here is enough for the question.
        window.resize(size);
        QCOMPARE(appOrientationsFor(&window), all ? four : landscape);
        // Without a window there is no size to judge by, and the answer is the narrower list.
        QCOMPARE(appOrientationsFor(nullptr), landscape);
    }
};

ZELVO_TEST_FUNCTION(tst_apptheme)(int argc, char **argv)
{
    // The window and palette tests need a running application object, so it is made first and
    // outlives the test object.
    QGuiApplication app(argc, argv);
    AppThemeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apptheme.moc"
} // namespace tst_apptheme
