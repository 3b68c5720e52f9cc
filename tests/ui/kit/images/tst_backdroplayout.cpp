// The backdrop arithmetic and the search for the user's picture: texture
// choice by palette and window, decode widths, dimming, the framed
// picture's place, and where a stored picture path is looked for.
#include "support/testmain.h"
#include "ui/kit/images/backdropimagefile.h"
#include "ui/kit/images/backdroplayout.h"
#include "data/settings/settingsstore.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_backdroplayout {

using namespace zelvo;

// Holds the backdrop's arithmetic to numbers and checks how a stored picture path leads to a file.
// The BackdropLayout functions are fed from tables and compared with exact results, including
// values at and beyond their limits. The file search runs against temporary folders, with
// placeholders in the table replaced at run time. No window is created, so the tests run without a
// display.
class BackdropLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three tones times two orientations give six textures. The tone comes from the dark flag and
    // the background, the orientation from the window's size.
    void textureFollowsToneAndOrientation_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QString>("asset");
        const QColor black(0, 0, 0);
        // Any dark background that is not opaque black takes this tone's texture.
        const QColor graphite(0x18, 0x18, 0x1b);
        const QColor light(0xfb, 0xfb, 0xfc);
        QTest::newRow("light, landscape") << false << light << QSizeF(1280, 800) << "doku-acik-yatay";
        QTest::newRow("graphite, landscape") << true << graphite << QSizeF(1280, 800) << "doku-grafit-yatay";
        QTest::newRow("black, landscape") << true << black << QSizeF(1280, 800) << "doku-siyah-yatay";
        QTest::newRow("black, portrait") << true << black << QSizeF(600, 900) << "doku-siyah-dikey";
        // One pixel taller than wide is enough for portrait.
        QTest::newRow("light, portrait") << false << light << QSizeF(599, 600) << "doku-acik-dikey";
        // Equal sides fall to landscape, the other side of the limit from the row above.
        QTest::newRow("square is landscape") << true << graphite << QSizeF(700, 700) << "doku-grafit-yatay";
        // Only opaque black counts as the black tone.
        QTest::newRow("translucent black") << true << QColor(0, 0, 0, 254) << QSizeF(800, 600)
                                           << "doku-grafit-yatay";
    }

    void textureFollowsToneAndOrientation()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QSizeF, window);
        QFETCH(QString, asset);
        const QString path = BackdropLayout::textureAsset(dark, background, window);
        // The path points into the application's resources, so a renamed texture fails at the
        // existence check below as well.
        QCOMPARE(path, QStringLiteral(":/qt/qml/Zelvo/Kit/assets/backdrop/%1.jpg").arg(asset));
        // The asset ships with the application.
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    // Textures stay within 320 to 3840 px and pictures within 480 to 4096. The zoom column has no
    // effect on texture rows, as textureDecodeWidth() does not take it.
    void decodeWidthsStayWithinBounds_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("width");
        QTest::newRow("texture, window width") << false << 1280.0 << 1.0 << 1.0 << 1280;
        // 1000.3 × 1.5 = 1500.45, rounded to 1500.
        QTest::newRow("texture, hi-dpi rounds") << false << 1000.3 << 1.5 << 1.0 << 1500;
        QTest::newRow("texture, tiny window") << false << 200.0 << 1.0 << 1.0 << 320;
        // 3000 × 2 would be 6000 and is cut to the upper limit.
        QTest::newRow("texture, huge window") << false << 3000.0 << 2.0 << 1.0 << 3840;
        // 1280 × 1 × 2 = 2560: a zoomed picture needs more pixels than the window is wide.
        QTest::newRow("picture, longest side times zoom") << true << 1280.0 << 1.0 << 2.0 << 2560;
        QTest::newRow("picture, small") << true << 300.0 << 1.0 << 1.0 << 480;
        // 1920 × 2 × 4 = 15,360, cut to 4096.
        QTest::newRow("picture, zoomed far") << true << 1920.0 << 2.0 << 4.0 << 4096;
    }

    void decodeWidthsStayWithinBounds()
    {
        QFETCH(bool, picture);
        QFETCH(double, side);
        QFETCH(double, ratio);
        QFETCH(double, zoom);
        QFETCH(int, width);
        QCOMPARE(picture ? BackdropLayout::pictureDecodeWidth(side, ratio, zoom)
                         : BackdropLayout::textureDecodeWidth(side, ratio),
                 width);
    }

    void dimIsChosenOrAutomatic_data()
    {
        QTest::addColumn<std::optional<double>>("dim");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("opacity");
        // Without a chosen value the palette decides, and light gets the stronger dimming.
        QTest::newRow("automatic, dark") << std::optional<double>() << true << 0.68;
        QTest::newRow("automatic, light") << std::optional<double>() << false << 0.74;
        QTest::newRow("chosen") << std::optional<double>(0.5) << true << 0.5;
        // Chosen values are held between 0.2 and 0.9, whatever the palette.
        QTest::newRow("below the range") << std::optional<double>(0.1) << false << 0.2;
        QTest::newRow("above the range") << std::optional<double>(0.95) << true << 0.9;
    }

    void dimIsChosenOrAutomatic()
    {
        QFETCH(std::optional<double>, dim);
        QFETCH(bool, dark);
        QFETCH(double, opacity);
        QCOMPARE(BackdropLayout::dimOpacity(dim, dark), opacity);
    }

    // The picture is scaled until it covers the area, then enlarged by the zoom. Alignment runs
    // from -1 for left or top to 1 for right or bottom and shares out what sticks out. For 800 ×
    // 400 the scale is the larger of 400/800 and 300/400, so 0.75, which gives 600 × 300 with 200
    // px over in width; centred, that is x = -100.
    void pictureCoversAndAligns_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QRectF>("rect");
        // The area is 400 x 300 throughout.
        QTest::newRow("wide picture, centred") << QSizeF(800, 400) << 0.0 << 0.0 << 1.0
                                               << QRectF(-100, 0, 600, 300);
        QTest::newRow("wide picture, left edge") << QSizeF(800, 400) << -1.0 << 0.0 << 1.0
                                                 << QRectF(0, 0, 600, 300);
        // All 200 px go to the left. The vertical alignment of 1 changes nothing, as the height
        // fits exactly.
        QTest::newRow("wide picture, right edge") << QSizeF(800, 400) << 1.0 << 1.0 << 1.0
                                                  << QRectF(-200, 0, 600, 300);
        // The larger scale is 400/100 = 4, which gives 400 × 800. Only the height sticks out, so
        // the horizontal 0.5 has no effect.
        QTest::newRow("tall picture, top") << QSizeF(100, 200) << 0.5 << -1.0 << 1.0
                                           << QRectF(0, 0, 400, 800);
        // 600 × 300 doubled is 1200 × 600, which leaves 800 px over in width and 300 in height,
        // both moved out at the left and top.
        QTest::newRow("zoom 2 at the bottom right") << QSizeF(800, 400) << 1.0 << 1.0 << 2.0
                                                    << QRectF(-800, -300, 1200, 600);
        // Zoom 7 is cut to 4, for 2400 × 1200, and the alignment to -1 and 1: x stays 0 and y
        // becomes 300 - 1200 = -900.
        QTest::newRow("zoom and alignment clamped") << QSizeF(800, 400) << -3.0 << 2.0 << 7.0
                                                    << QRectF(0, -900, 2400, 1200);
        // Taken as 400 × 300, the picture fits exactly before the zoom; doubled to 800 × 600, it
        // is 400 px and 300 px over.
        QTest::newRow("unknown size takes the area's") << QSizeF() << 1.0 << 1.0 << 2.0
                                                       << QRectF(-400, -300, 800, 600);
        // A NaN alignment counts as 0 and a NaN zoom as 1, so the result is that of the first row.
        QTest::newRow("NaN reads as neutral") << QSizeF(800, 400) << qQNaN() << 0.0 << qQNaN()
                                              << QRectF(-100, 0, 600, 300);
    }

    void pictureCoversAndAligns()
    {
        QFETCH(QSizeF, picture);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, zoom);
        QFETCH(QRectF, rect);
        QCOMPARE(BackdropLayout::pictureRect(QSizeF(400, 300), picture, x, y, zoom), rect);
    }

    void pictureFileIsFound_data()
    {
        QTest::addColumn<QString>("stored"); // "<support>" stands for the support folder
        QTest::addColumn<QString>("found");
        QTest::newRow("nothing stored") << QString() << QString();
        QTest::newRow("empty path") << QStringLiteral("") << QString();
        // A stored path that still exists is used as it is, even outside the support folder.
        QTest::newRow("the stored file") << QStringLiteral("<other>/backdrop_1.png")
                                         << QStringLiteral("<other>/backdrop_1.png");
        QTest::newRow("old support folder, present file")
            << QStringLiteral("/gone/support/backdrop_2.jpg") << QStringLiteral("<support>/backdrop_2.jpg");
        // The name is looked for in the support folder, but this file is never created, so there
        // is no result.
        QTest::newRow("old support folder, no file") << QStringLiteral("/gone/support/backdrop_3.jpg")
                                                     << QString();
        // The path exists, so a check for mere existence would wrongly accept it.
        QTest::newRow("a directory is no picture") << QStringLiteral("<support>/folder") << QString();
        // Nothing is fetched: the last part of the address is looked up in the support folder like
        // any other file name.
        QTest::newRow("a web address stays a file name")
            << QStringLiteral("http://127.0.0.1/backdrop_2.jpg") << QStringLiteral("<support>/backdrop_2.jpg");
    }

    void pictureFileIsFound()
    {
        QFETCH(QString, stored);
        QFETCH(QString, found);
        test::SupportDir support;
        test::SupportDir other;
        // The folders' paths are known only at run time, so the placeholders are filled in here,
        // for the stored and the expected path alike.
        const auto expand = [&](QString path) {
            return path.replace(QStringLiteral("<support>"), support.path())
                .replace(QStringLiteral("<other>"), other.path());
        };
        // The files stay empty: the search goes by their presence, not by what is in them.
        for (const QString &name : {QStringLiteral("backdrop_2.jpg")}) {
            QFile file(support.file(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile elsewhere(other.file(QStringLiteral("backdrop_1.png")));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        QVERIFY(QDir(support.path()).mkdir(QStringLiteral("folder")));

        SettingsStore settings(support.file(QStringLiteral("settings.json")));
        // A null entry leaves the setting untouched, as in an account where no picture was ever
        // chosen.
        if (!stored.isNull())
            settings.setBackdropImage(expand(stored));
        const auto result = backdropImageFile(&settings, support.path());
        QCOMPARE(result.value_or(QString()), found.isNull() ? QString() : expand(found));
        // value_or() above makes no result and an empty path look alike, so the presence of a
        // value is checked separately.
        QCOMPARE(result.has_value(), !found.isNull());
    }

    void withoutSettingsThereIsNoPicture()
    {
        // A null settings pointer is allowed and means no picture, even with an existing folder.
        QVERIFY(!backdropImageFile(nullptr, QDir::tempPath()));
    }
};

ZELVO_TEST_GUILESS_MAIN(BackdropLayoutTest)

#include "tst_backdroplayout.moc"
} // namespace tst_backdroplayout
