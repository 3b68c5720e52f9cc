// The television engine on real libmpv: delays rounded and clamped, tracks,
// subtitles off, external subtitle text through a private temporary file,
// nothing after dispose, and an image subtitle track drawn by libmpv.
#include "player/mpv/mpvvideoitem.h"
#include "player/slots/tvvideo.h"
#include "player/playertestkit.h"
#include "player/subtitlemedia.h"

#include <QFileInfo>
#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_tvvideo {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// An upper limit only: the waiting macros go on as soon as their condition holds.
constexpr int kOpenMs = 20000;

// libmpv answers a track property of "no" as false.
QString trackText(const QVariant &value)
{
    // Only a false becomes "no". A track number goes through as its digits, so one comparison
    // serves both forms.
    return value.typeId() == QMetaType::Bool && !value.toBool() ? QStringLiteral("no") : value.toString();
}

// Runs a task to its end and reports whether it finished within five seconds without an error. The
// task's own value is dropped, so this is for calls whose effect is checked elsewhere.
template<typename T>
bool finish(QCoro::Task<T> task)
{
    auto outcome = start(std::move(task));
    return QTest::qWaitFor([&] { return outcome->done; }, 5000) && outcome->error.isEmpty();
}

} // namespace

class TvVideoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QString error;
        // The sample videos are made once for all cases, and a failure to make one stops the run
        // here with its reason.
        _textTracks = subtitleTracksVideo(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        _pgs = pgsVideo(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The engine is a local of the case and already destroyed, but its player may take longer, so
    // the next case waits for it.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000); }

    // One engine goes through its whole life, so the steps build on each other: subtitles are off
    // before the external one is added, which makes its selection visible.
    void delaysTracksAndExternalSubtitles()
    {
        auto video = std::make_unique<MediaKitVideo>(true);
        QVERIFY(finish(video->open(_textTracks, false)));
        // The track list and the position are reported after open() has finished, hence the waits.
        QTRY_COMPARE_WITH_TIMEOUT(video->subtitleTracks().size(), 2, kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(video->position().value_or(0) > 0.2, kOpenMs);
        QCOMPARE(video->subtitleTracks().first().language, QStringLiteral("tur"));
        QCOMPARE(video->audioTracks().size(), 1);

        // Clamped to ten seconds: 12.34 becomes 10.
        QVERIFY(finish(video->setAudioDelay(12.34)));
        QCOMPARE(readProperty(video->player(), "audio-delay").value.toDouble(), 10.0);
        // Rounded to tenths of a second: -0.26 becomes -0.3. Comparing whole milliseconds, -300,
        // keeps the float's error out.
        QVERIFY(finish(video->setSubtitleDelay(-0.26)));
        // libmpv keeps this one as a float.
        QCOMPARE(qRound(readProperty(video->player(), "sub-delay").value.toDouble() * 1000), -300);
        // Subtitles have a wider range than sound, sixty seconds either way, so -75 becomes -60.
        QVERIFY(finish(video->setSubtitleDelay(-75)));
        QCOMPARE(readProperty(video->player(), "sub-delay").value.toDouble(), -60.0);
        // The engine counts volume from 0 to 1 and libmpv in percent: 1.5 is capped at 1.0 and
        // arrives as 100.
        QVERIFY(finish(video->setVolume(1.5)));
        QCOMPARE(video->volume(), 1.0);
        QCOMPARE(readProperty(video->player(), "volume").value.toDouble(), 100.0);

        QVERIFY(finish(video->selectSubtitle(std::nullopt)));
        QCOMPARE(trackText(readProperty(video->player(), "sid").value), QStringLiteral("no"));
        QTRY_VERIFY(!video->subtitleTrackId());
        // An id no track has changes nothing.
        QVERIFY(finish(video->selectSubtitle(QStringLiteral("99"))));
        QCOMPARE(trackText(readProperty(video->player(), "sid").value), QStringLiteral("no"));

        QSignalSpy changed(video.get(), &TvVideo::changed);
        // The title contains path parts on purpose. It must reach the track list unchanged and yet
        // have no influence on where the temporary file lies or what it is called.
        QVERIFY(finish(video->addSubtitle(QStringLiteral("1\n00:00:00,000 --> 00:00:07,000\nDış ses\n"),
                                          QStringLiteral("tr"), QStringLiteral("../../Evil name"))));
        QVERIFY(!changed.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(video->subtitleTracks().size(), 3, 5000);
        const TvTrack added = video->subtitleTracks().last();
        QCOMPARE(added.title, QStringLiteral("../../Evil name"));
        QCOMPARE(added.language, QStringLiteral("tr"));
        QTRY_COMPARE_WITH_TIMEOUT(video->subtitleTrackId(), std::optional<QString>(added.id), 5000);
        QCOMPARE(video->subtitleFiles().size(), 1);
        const QFileInfo file(video->subtitleFiles().first());
        QVERIFY(file.exists());
        QCOMPARE(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(!file.fileName().contains(QStringLiteral("Evil")));
        // Masks out the owner's bits; none of the others may be set, so the group and other users
        // can neither read nor write the file.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        auto info = start(video->streamInfo());
        QTRY_VERIFY(info->done);
        QVERIFY(info->value->format && *info->value->format == u"mkv");

        video->dispose();
        // Asked anew by path, because a QFileInfo may answer from what it cached while the file
        // was still there. There is no wait: dispose() itself has to delete the file.
        QVERIFY(!QFile::exists(file.absoluteFilePath()));
        QVERIFY(video->disposed());
        // Calls after dispose do nothing and notify nobody.
        QSignalSpy after(video.get(), &TvVideo::changed);
        QVERIFY(finish(video->addSubtitle(QStringLiteral("x"), std::nullopt, std::nullopt)));
        QVERIFY(finish(video->setAudioDelay(1)));
        QVERIFY(finish(video->selectSubtitle(std::nullopt)));
        video->setAspect(VideoAspect::fill);
        QVERIFY(video->subtitleFiles().isEmpty());
        QVERIFY(after.isEmpty());
    }

    // An image subtitle has no text to read back, so the case looks at the pixels of the grabbed
    // window.
    void imageSubtitleTrackIsDrawn()
    {
        // Declared before the engine and so destroyed after it, as the engine's view lives inside
        // this window.
        auto window = videoWindow();
        QVERIFY(window->isExposed());
        auto video = std::make_unique<MediaKitVideo>(true);
        QQuickItem *view = video->view(window->contentItem());
        QVERIFY(view);
        auto *item = view->findChild<MpvVideoItem *>();
        QVERIFY(item);
        // libmpv draws through the item's render context, so the item has to be ready before the
        // file is opened.
        QTRY_VERIFY_WITH_TIMEOUT(item->ready(), kOpenMs);
        QVERIFY(finish(video->open(_pgs, false)));
        QTRY_VERIFY_WITH_TIMEOUT(item->framesRendered() > 0 && video->position().value_or(0) > 0.5, kOpenMs);
        QTRY_COMPARE_WITH_TIMEOUT(video->subtitleTracks().size(), 1, kOpenMs);

        // The box lies at y 120..160 of the 320×180 picture, letterboxed
        // into the 320×240 window.
        const auto whiteInBox = [&window] {
            const QImage image = window->grabWindow();
            // The grabbed image is in device pixels while the points below are in window units: at
            // a ratio of 2, the point (90, 155) is read at (180, 310).
            const qreal ratio = window->devicePixelRatio();
            int white = 0;
            // The bars above and below are 30 high, (240 - 180) / 2, so the box lies at y 150 to
            // 190 in the window. Ten rows of 28 points, 280 in all, stay inside it.
            for (int y = 155; y < 185; y += 3) {
                for (int x = 90; x < 230; x += 5) {
                    if (image.pixelColor(int(x * ratio), int(y * ratio)).lightness() > 200)
                        ++white;
                }
            }
            return white;
        };
        QVERIFY(finish(video->selectSubtitle(std::nullopt)));
        // A fixed wait, since waiting for zero would succeed at once, before a subtitle drawn by
        // mistake could appear.
        QTest::qWait(300);
        QCOMPARE(whiteInBox(), 0);
        QVERIFY(finish(video->selectSubtitle(video->subtitleTracks().first().id)));
        // More than 200 of the 280 points, so the box has to be really filled; a few bright pixels
        // of the picture are not enough.
        QTRY_VERIFY_WITH_TIMEOUT(whiteInBox() > 200, 5000);
        QCOMPARE(readProperty(video->player(), "sub-visibility").value.toBool(), true);
        // Off again: libmpv stops drawing subtitles.
        QVERIFY(finish(video->selectSubtitle(std::nullopt)));
        QTRY_COMPARE_WITH_TIMEOUT(whiteInBox(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(readProperty(video->player(), "sub-visibility").value.toBool(), false, 5000);
        video->dispose();
    }

private:
    QString _textTracks;
    QString _pgs;
};

ZELVO_PLAYER_TEST_MAIN(TvVideoTest)

#include "tst_tvvideo.moc"
} // namespace tst_tvvideo
