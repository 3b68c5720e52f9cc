// The subtitle overlay: its text size follows the view's area up to full
// HD, and on real libmpv it shows the lines of a Matroska file whose SubRip
// tracks are in legacy code pages, deciding the code page again after a
// track change.
#include "player/mpv/mpvplayer.h"
#include "player/subtitlemedia.h"
#include "player/slots/tvvideo.h"
#include "support/testmain.h"
#include "ui/playback/subtitleoverlaymodel.h"
#include "ui/viewtestkit.h"

#include <QGuiApplication>

#include <clocale>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitleoverlay {

using namespace zelvo;
using namespace zelvo::test;

namespace {

const QByteArray kHarness = R"(
import QtQuick
import Zelvo.Playback

Window {
    width: 320
    height: 240
    visible: true
    Item {
        objectName: "box"
        width: 1920
        height: 1080
        SubtitleOverlay { objectName: "overlay" }
    }
}
)";

bool waitFor(MpvPlayer::Request request)
{
    auto done = std::make_shared<bool>(false);
    [](MpvPlayer::Request r, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await r;
        *flag = true;
    }(request, done);
    return QTest::qWaitFor([&] { return *done; }, 5000);
}

} // namespace

class SubtitleOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textSizeFollowsTheView_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("full HD") << 1920 << 1080 << 32;
        QTest::newRow("quarter area: half size") << 960 << 540 << 16;
        QTest::newRow("4K: no larger") << 3840 << 2160 << 32;
    }
    void textSizeFollowsTheView()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, pixelSize);
        QmlHarness harness;
        QVERIFY(harness.load(kHarness));
        QQuickItem *box = harness.item(QStringLiteral("box"));
        QVERIFY(box);
        box->setSize(QSizeF(width, height));
        QQuickItem *text = harness.item(QStringLiteral("subtitleText"));
        QVERIFY(text);
        QCOMPARE(text->property("font").value<QFont>().pixelSize(), pixelSize);
    }

    void televisionViewCarriesTheOverlay()
    {
        QmlHarness harness;
        QVERIFY(harness.load(kHarness));
        SubtitleOverlayModel::installForTelevision();
        auto video = std::make_unique<MediaKitVideo>();
        QQuickItem *view = video->view(harness.window()->contentItem());
        QVERIFY(view);
        QCOMPARE(video->view(harness.window()->contentItem()), view);
        QQuickItem *overlay = findItem(view, QStringLiteral("subtitleOverlay"));
        QVERIFY(overlay);
        QCOMPARE(overlay->size(), harness.window()->contentItem()->size());
        QCOMPARE(overlay->property("player").value<QObject *>(), video->player());
        QCOMPARE(overlay->property("encoding").toString(), QStringLiteral("auto"));
        QCOMPARE(overlay->property("bottomInset").toDouble(), 24.0);
        video->setSubtitleInset(130);
        QCOMPARE(overlay->property("bottomInset").toDouble(), 130.0);
        video->dispose();
        QVERIFY(!findItem(harness.window()->contentItem(), QStringLiteral("subtitleOverlay")));
        MediaKitVideo::overlayFactory = nullptr;
        video.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }

    void repairsEmbeddedCodePagesPerTrack()
    {
        QString error;
        const QString file = subtitleTracksVideo(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QmlHarness harness;
        QVERIFY(harness.load(kHarness));
        QQuickItem *overlay = harness.item(QStringLiteral("overlay"));
        QQuickItem *text = harness.item(QStringLiteral("subtitleText"));
        QVERIFY(overlay && text);
        auto *model = overlay->property("model").value<SubtitleOverlayModel *>();
        QVERIFY(model);

        MpvPlayer::Config config;
        config.cacheBytes = 16 * 1024 * 1024;
        config.localFile = true;
        auto player = std::make_unique<MpvPlayer>(config);
        overlay->setProperty("player", QVariant::fromValue<QObject *>(player.get()));
        QVERIFY(waitFor(player->setProperty(QStringLiteral("sid"), 1)));
        [](MpvPlayer *p, QString url) -> QCoro::Task<> { co_await p->load(url, std::nullopt, std::nullopt); }(
            player.get(), file);
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), turkishCue(), 20000);
        QCOMPARE(model->decidedCodepage(), QStringLiteral("cp1254"));

        QVERIFY(waitFor(player->setProperty(QStringLiteral("sid"), 2)));
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), russianCue(), 20000);
        QCOMPARE(model->decidedCodepage(), QStringLiteral("cp1251"));

        // The same track read as UTF-8 is left as libmpv gave it.
        overlay->setProperty("encoding", QStringLiteral("utf-8"));
        QVERIFY(text->property("text").toString() != russianCue());
        QVERIFY(model->decidedCodepage().isEmpty());
        overlay->setProperty("player", QVariant::fromValue<QObject *>(nullptr));
        QCOMPARE(text->property("text").toString(), QString());
        player.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }
};

ZELVO_TEST_FUNCTION(tst_subtitleoverlay)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
    SubtitleOverlayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_subtitleoverlay.moc"
} // namespace tst_subtitleoverlay
