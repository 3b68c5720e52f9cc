// The picture aspect modes: cycling, forced ratios and view keys, and in a
// real libmpv player what each mode sets and how the picture comes out.
#include "player/slots/dualplayer.h"
#include "player/picturefit.h"
#include "playertestkit.h"

// Its own namespace: the files of a test folder compile together.
namespace tst_picturefit {

using namespace zelvo;
using namespace zelvo::test;

namespace {

using A = VideoAspect;

// The first column and the first row in which the picture shows (a pixel
// that is not black): bands left by the fit leave them away from the edge.
QPoint pictureCorner(const QImage &image)
{
    QPoint corner(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).value() > 40) {
                corner.setX(qMin(corner.x(), x));
                corner.setY(qMin(corner.y(), y));
            }
        }
    }
    return corner;
}

} // namespace

class PictureFitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cycles_data();
    void cycles();
    void forcedRatiosAndKeys();
    void libmpvTakesEveryMode();
};

void PictureFitTest::cycles_data()
{
    QTest::addColumn<A>("current");
    QTest::addColumn<QList<A>>("allowed");
    QTest::addColumn<A>("next");
    const QList<A> all = VideoAspectFit::all();
    QTest::newRow("fit") << A::fit << all << A::fill;
    QTest::newRow("fill") << A::fill << all << A::stretch;
    QTest::newRow("stretch") << A::stretch << all << A::fit;
    QTest::newRow("16:9") << A::ratio16x9 << all << A::fit;
    QTest::newRow("4:3") << A::ratio4x3 << all << A::fit;
    QTest::newRow("21:9") << A::ratio21x9 << all << A::fit;
    QTest::newRow("fill not allowed") << A::fit << QList<A>{A::fit, A::stretch} << A::stretch;
    QTest::newRow("only itself") << A::fill << QList<A>{A::fill} << A::fill;
    QTest::newRow("none allowed") << A::stretch << QList<A>{} << A::stretch;
    QTest::newRow("only ratios allowed") << A::fit << QList<A>{A::ratio16x9} << A::fit;
}

void PictureFitTest::cycles()
{
    QFETCH(A, current);
    QFETCH(QList<A>, allowed);
    QFETCH(A, next);
    QCOMPARE(VideoAspectFit::cycledWithin(current, allowed), next);
}

void PictureFitTest::forcedRatiosAndKeys()
{
    QCOMPARE(VideoAspectFit::forcedRatio(A::ratio16x9), std::optional<double>(1.7777777777777777));
    QCOMPARE(VideoAspectFit::forcedRatio(A::ratio4x3), std::optional<double>(1.3333333333333333));
    QCOMPARE(VideoAspectFit::forcedRatio(A::ratio21x9), std::optional<double>(2.3703703703703702));
    for (A aspect : {A::fit, A::fill, A::stretch})
        QCOMPARE(VideoAspectFit::forcedRatio(aspect), std::nullopt);

    QObject output;
    QObject otherOutput;
    // Modes without a forced ratio share the view; a ratio or another
    // output makes a new one.
    QVERIFY(VideoAspectFit::videoKey(A::fit, &output) == VideoAspectFit::videoKey(A::stretch, &output));
    QVERIFY(VideoAspectFit::videoKey(A::ratio4x3, &output) == VideoAspectFit::videoKey(A::ratio4x3, &output));
    QVERIFY(!(VideoAspectFit::videoKey(A::fit, &output) == VideoAspectFit::videoKey(A::ratio16x9, &output)));
    QVERIFY(!(VideoAspectFit::videoKey(A::ratio16x9, &output) == VideoAspectFit::videoKey(A::ratio21x9, &output)));
    QVERIFY(!(VideoAspectFit::videoKey(A::fit, &output) == VideoAspectFit::videoKey(A::fit, &otherOutput)));
}

void PictureFitTest::libmpvTakesEveryMode()
{
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    const FakeMedia media = FakeMedia::ensure();
    QVERIFY2(media.isValid(), qPrintable(media.error));
    // A 2:1 window for the 4:3 test picture: fit leaves bands left and
    // right, fill and stretch cover the window, 21:9 is wider than the
    // window and leaves bands above and below instead.
    auto window = videoWindow();
    window->resize(400, 200);
    DualPlayer player(false);
    player.setSurface(window->contentItem());
    auto opened = start(player.open(media.vod, std::nullopt, true));
    QTRY_VERIFY_WITH_TIMEOUT(opened->done, 20000);
    QCOMPARE(opened->error, QString());
    auto framed = start(player.activeFirstFrame());
    QTRY_VERIFY_WITH_TIMEOUT(framed->done, 20000);
    QVERIFY(framed->value.value_or(false));
    QPointer<MpvPlayer> mpv = player.active()->player();
    // Hold the picture: the file is only 2 s long.
    mpv->setProperty(QStringLiteral("pause"), true);
    QTRY_VERIFY_WITH_TIMEOUT(!mpv->playing(), 5000);

    struct Look {
        A aspect;
        bool sidesCovered;
        bool topCovered;
    };
    const QList<Look> looks = {{A::fit, false, true},        {A::fill, true, true},
                               {A::stretch, true, true},     {A::ratio21x9, true, false},
                               {A::ratio16x9, false, true},  {A::fit, false, true}};
    for (const Look &look : looks) {
        const QByteArray mode = QByteArray::number(int(look.aspect));
        auto applied = start(VideoAspectFit::apply(mpv, look.aspect));
        QTRY_VERIFY_WITH_TIMEOUT(applied->done, 5000);
        QVERIFY2(applied->value.value_or(false), mode.constData());
        const auto ratio = VideoAspectFit::forcedRatio(look.aspect);
        QCOMPARE(readProperty(mpv, QStringLiteral("keepaspect")).value.toBool(), look.aspect != A::stretch);
        QCOMPARE(readProperty(mpv, QStringLiteral("panscan")).value.toDouble(), look.aspect == A::fill ? 1.0 : 0.0);
        const double forced = readProperty(mpv, QStringLiteral("video-aspect-override")).value.toDouble();
        QVERIFY2(ratio ? qAbs(forced - *ratio) < 1e-6 : forced <= 0, qPrintable(QString::number(forced)));

        // The picture follows while paused.
        QPoint corner;
        auto drawn = [&] {
            corner = pictureCorner(window->grabWindow());
            return (corner.x() < 4) == look.sidesCovered && (corner.y() < 4) == look.topCovered;
        };
        QVERIFY2(QTest::qWaitFor(drawn, 5000),
                 qPrintable(QStringLiteral("mode %1, picture from %2,%3").arg(mode).arg(corner.x()).arg(corner.y())));
    }
}

ZELVO_PLAYER_TEST_MAIN(PictureFitTest)

#include "tst_picturefit.moc"
} // namespace tst_picturefit
