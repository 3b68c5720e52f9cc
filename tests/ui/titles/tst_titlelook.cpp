// The title pages' look: the duration clock, the star rating and its
// label, the metadata line, the artwork theme (one per density), and the
// artwork head and metadata line drawn in a real window under Xvfb.
#include "data/formatting.h"
#include "l10n/applocalizations.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/titles/artworkblur.h"
#include "ui/titles/titlelook.h"
#include "ui/viewtestkit.h"

#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_titlelook {

using namespace zelvo;
using namespace Qt::StringLiterals;

// Checks the title pages' look from plain functions up to drawn items. The data-driven tests feed
// numbers to the duration and star functions and compare the text they return; the theme and blur
// tests compare palettes and single pixels. The last test loads a small QML window and looks its
// items up by object name, so it needs a display, while the others only call C++ functions. No
// state is kept in the class, so the tests can run in any order.
class TitleLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows sit on the borders where the clock changes its form: below an hour minutes and seconds
    // have two digits each, from 3600 s on the hours lead without padding. 3723 s is 1 h (3600) +
    // 2 min (120) + 3 s, so "1:02:03".
    void duration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("59 s") << 59.0 << "00:59";
        QTest::newRow("61 s") << 61.0 << "01:01";
        // The fraction is cut off: rounding 3599.9 would give 3600 and jump to "1:00:00".
        QTest::newRow("no rounding up") << 3599.9 << "59:59";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("hours and minutes") << 3723.0 << "1:02:03";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        // Hours are not wrapped into days and may take more than two digits: 360000 / 3600 = 100.
        QTest::newRow("hundred hours") << 360000.0 << "100:00:00";
    }

    void duration()
    {
        // Name and type must match a column of duration_data(), or the fetch aborts the test.
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(seconds), text);
    }

    // Ratings run from 0 to 10 and are halved into five stars. The kinds and the label are derived
    // separately from the same rating, so each row states both.
    void stars_data()
    {
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("english");
        QTest::newRow("0") << 0.0 << "empty empty empty empty empty" << "0.0 out of 5 stars";
        QTest::newRow("10") << 10.0 << "full full full full full" << "5.0 out of 5 stars";
        // 9.0 / 2 = 4.5: four full stars, and the remaining 0.5 is just enough for a half one.
        QTest::newRow("9.0") << 9.0 << "full full full full half" << "4.5 out of 5 stars";
        // 3.45 stars is below 3.5: no half star.
        QTest::newRow("6.9") << 6.9 << "full full full empty empty" << "3.5 out of 5 stars";
        // The partner of the row above: 7.0 / 2 = 3.5 reaches the half star. Both rows share the
        // label 3.5, as the text rounds 3.45 to one decimal while the stars do not.
        QTest::newRow("7.0") << 7.0 << "full full full half empty" << "3.5 out of 5 stars";
        // Values outside the scale are clamped: 14 would be seven stars and -2 minus one.
        QTest::newRow("above 10") << 14.0 << "full full full full full" << "5.0 out of 5 stars";
        QTest::newRow("below 0") << -2.0 << "empty empty empty empty empty" << "0.0 out of 5 stars";
    }

    void stars()
    {
        QFETCH(double, rating);
        QFETCH(QString, kinds);
        QFETCH(QString, english);
        QCOMPARE(starKinds(rating).join(u' '), kinds);
        QCOMPARE(starsLabel(*lookupAppLocalizations(QLocale(QLocale::English)), rating), english);
        // The number is the first word of the English label ("4.5" of "4.5 out of 5 stars"). It is
        // reused below, so the Turkish label must show the same digits with a decimal point, only
        // in another word order.
        const QString value = english.section(u' ', 0, 0);
        QCOMPARE(starsLabel(*lookupAppLocalizations(QLocale(QLocale::Turkish)), rating),
                 u"5 üzerinden "_s + value + u" yıldız"_s);
    }

    void metaSkipsBlankItems()
    {
        // Items of nothing but spaces are dropped, but a kept item is not trimmed: " 45 min" keeps
        // its leading space.
        QCOMPARE(metaTexts({u" 45 min"_s, u"   "_s, u""_s, u"Drama"_s}), QStringList({u" 45 min"_s, u"Drama"_s}));
    }

    void artworkThemeOncePerDensity()
    {
        const Theme &compact = artworkTheme(true);
        const Theme &standard = artworkTheme(false);
        // Addresses are compared, not contents: a repeated call must hand out the same object, so
        // that references to a theme stay usable between calls.
        QCOMPARE(&artworkTheme(true), &compact);
        QCOMPARE(&artworkTheme(false), &standard);
        QVERIFY(&compact != &standard);
        QVERIFY(compact.compact() && !standard.compact());
        QCOMPARE(compact.variant(), AppThemeVariant::black);
        const AppPalette &palette = compact.palette();
        QCOMPARE(palette.text, QColor(Qt::white));
        // The muted colours are white with less opacity. rgb() leaves the alpha out, so the colour
        // and the opacity are checked apart.
        QCOMPARE(palette.textMuted.rgb(), QColor(Qt::white).rgb());
        // Compared as whole percent, because a colour stores its alpha in limited precision and
        // 0.86 need not come back exactly.
        QCOMPARE(qRound(palette.textMuted.alphaF() * 100), 86);
        QCOMPARE(qRound(palette.textFaint.alphaF() * 100), 74);
        QCOMPARE(palette.accent, AppPalette::black().accent);
        QCOMPARE(palette.star, AppPalette::black().star);
    }

    // Edges are clamped: a uniform picture keeps its colour up to the
    // corners, and a hard edge spreads to both sides evenly.
    void blurClampsEdges()
    {
        QImage uniform(30, 20, QImage::Format_RGB32);
        uniform.fill(QColor(200, 40, 90));
        const QImage blurredUniform = gaussianBlur(uniform, 4);
        // Two opposite corners and the middle. Were pixels beyond the border counted as black, the
        // corners would come out darker than the middle.
        for (QPoint at : {QPoint(0, 0), QPoint(29, 19), QPoint(15, 10)})
            QCOMPARE(QColor(blurredUniform.pixel(at)), QColor(200, 40, 90));
        // Black for x 0 to 29 and white for x 30 to 59, so the edge lies between two pixels and
        // the picture is symmetric around it.
        QImage edge(60, 4, QImage::Format_RGB32);
        edge.fill(Qt::black);
        for (int y = 0; y < 4; ++y) {
            for (int x = 30; x < 60; ++x)
                edge.setPixel(x, y, qRgb(255, 255, 255));
        }
        const QImage blurred = gaussianBlur(edge, 3);
        // The outer columns lie about 30 px from the edge, ten times the sigma of 3, so the blur
        // must leave them pure black and white.
        QCOMPARE(qRed(blurred.pixel(0, 0)), 0);
        QCOMPARE(qRed(blurred.pixel(59, 3)), 255);
        // The two pixels beside the edge. With sigma 3 an exact Gaussian gives roughly 110 on the
        // left and 145 on the right; the bounds leave room for an approximation but still demand a
        // real blur.
        const int left = qRed(blurred.pixel(29, 2)), right = qRed(blurred.pixel(30, 2));
        QVERIFY2(left > 60 && left < 128 && right > 128 && right < 195, qPrintable(u"%1 %2"_s.arg(left).arg(right)));
        // Symmetry: what the white side loses the black side gains, so the pair adds up to full
        // white.
        QCOMPARE(left + right, 255);
        // Sigma 18 as drawn: a 160 px picture covering a 900 x 300 head is
        // scaled 5.625 times, so the picture itself is blurred by 3.2.
        QVERIFY(qFuzzyCompare(ArtworkBlur::sourceSigma(18, QSizeF(160, 90), QSizeF(900, 300)), 3.2));
    }

    // Over artwork the head reads white on the veil whatever the variant;
    // without an address it is the head alone in the app's own colours.
    void heroAndMetaInWindow()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        // From here on any warning fails the test, including those of QML bindings while the
        // window loads.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        test::QmlHarness harness;
        // The window switches to the light variant, so the two heads must differ: the plain one
        // follows the variant, the one with an address stays white. Each Text takes its colour
        // from its own head's colours.
        QQuickWindow *window = harness.load(R"(
import QtQuick
import Zelvo.Kit
import Zelvo.Titles

Window {
    width: 600
    height: 400
    visible: true
    Component.onCompleted: AppPalette.variant = "light"
    Column {
        ArtworkHero {
            id: plain
            objectName: "plainHero"
            width: 600
            height: 100
            Text { objectName: "plainText"; text: "Head"; color: plain.colours.text }
        }
        ArtworkHero {
            id: art
            objectName: "artHero"
            width: 600
            height: 100
            imageUrl: "http:\/\/127.0.0.1:9/none.jpg"
            blur: true
            Text { objectName: "artText"; text: "Head"; color: art.colours.text }
        }
        MetaWrap {
            objectName: "meta"
            width: 600
            items: ["2019", "  ", "", "Drama"]
        }
        StarRating { objectName: "stars"; rating: 6.9; size: 18 }
    }
}
)");
        QVERIFY(window);
        QQuickItem *plain = harness.item(u"plainHero"_s);
        QVERIFY(plain);
        QCOMPARE(test::findItem(plain, u"artworkVeil"_s)->isVisible(), false);
        QCOMPARE(test::findItem(plain, u"artworkLayer"_s)->isVisible(), false);
        QCOMPARE(harness.item(u"plainText"_s)->property("color").value<QColor>(), AppPalette::light().text);
        QQuickItem *art = harness.item(u"artHero"_s);
        // Checked without waiting for a picture: the veil and the white text depend on the address
        // being set, not on a finished download.
        QCOMPARE(test::findItem(art, u"artworkVeil"_s)->isVisible(), true);
        QCOMPARE(harness.item(u"artText"_s)->property("color").value<QColor>(), QColor(Qt::white));
        QQuickItem *blur = test::findItem(art, u"artworkBlur"_s);
        QVERIFY(blur->isVisible());
        // The blurred picture is decoded only 160 px wide, the same width as in the sigma example
        // of blurClampsEdges().
        QCOMPARE(blur->property("decodeWidth").toInt(), 160);
        QCOMPARE(test::findItem(art, u"artworkImage"_s)->isVisible(), false);

        QQuickItem *meta = harness.item(u"meta"_s);
        // Of the four items two are blank, so two texts remain. Only direct children that are text
        // items are counted.
        int texts = 0;
        for (QQuickItem *child : meta->childItems())
            texts += child->inherits("QQuickText") ? 1 : 0;
        QCOMPARE(texts, 2);
        QCOMPARE(harness.item(u"stars"_s)->property("kinds").toStringList().join(u' '),
                 u"full full full empty empty"_s);
        // The object name joins the star's index, counted from 0, and its kind: star3 is the
        // fourth star, the first empty one at 6.9.
        QVERIFY(harness.item(u"star3_empty"_s));
    }
};

ZELVO_TEST_MAIN(TitleLookTest)

#include "tst_titlelook.moc"
} // namespace tst_titlelook
