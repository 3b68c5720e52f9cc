// Channel switch of the two-slot player against the loopback provider
// sending a 720p live MPEG-TS at real-time rate: time from switchTo to the
// swap over 20 switches, beside the first frame of a fresh player opening
// the same stream, and black window frames seen around each swap.
//
// Usage: bench_switch <cache folder for the media>
// Needs a display (run under tests/support/with-services).
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvplayer.h"
#include "player/playertestkit.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kSwitches = 20;
constexpr int kColdRuns = 10;
// The whole run stays within about three minutes; what is not done by then
// is left out and the figures are over what was measured.
constexpr qint64 kBudgetMs = 165000;
constexpr qint64 kColdBudgetMs = 55000;
constexpr int kOpenMs = 15000;
constexpr int kSwitchMs = 25000;
// How long a switch is watched after its swap: the old slot is freed
// 250 ms after it.
constexpr qint64 kAfterSwapMs = 350;

// Bump when the encoding changes so that the cached file is made again.
constexpr auto kMediaName = "live-720p25-gop50-v1.ts";

QElapsedTimer gClock;

// Runs the event loop (woken at least every millisecond) until done answers
// true or ms passed, calling each on every turn.
bool spin(const std::function<bool()> &done, qint64 ms, const std::function<void()> &each = {})
{
    QTimer tick;
    tick.start(1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (each)
            each();
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Outside exec() deleteLater() would never run, and the freed video
        // items would keep their libmpv instances alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

QString makeMedia(const QString &dir, QString *error)
{
    const QString target = QDir(dir).filePath(QString::fromLatin1(kMediaName));
    if (QFileInfo(target).size() > 0)
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        *error = QStringLiteral("ffmpeg is not installed");
        return {};
    }
    QDir().mkpath(dir);
    QProcess probe;
    probe.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
    probe.waitForFinished(20000);
    const bool x264 = probe.readAllStandardOutput().contains(" libx264 ");
    // Constant bit rate like a broadcast channel: the demuxer's probe reads
    // as many bytes as it would on a real 720p channel.
    QStringList video = x264
        ? QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-x264-params"), QStringLiteral("nal-hrd=cbr")}
        : QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video")};
    video += {QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-keyint_min"), QStringLiteral("50"),
              QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-b:v"), QStringLiteral("2500k"),
              QStringLiteral("-minrate"), QStringLiteral("2500k"), QStringLiteral("-maxrate"),
              QStringLiteral("2500k"), QStringLiteral("-bufsize"), QStringLiteral("2500k")};
    const QString temporary = target + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QStringList arguments = {
        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=1280x720:rate=25:duration=6"), QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=6"),
        QStringLiteral("-shortest")};
    arguments += video;
    arguments += {QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                  QStringLiteral("-f"), QStringLiteral("mpegts"), temporary};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process.readAll().right(1000));
        QFile::remove(temporary);
        return {};
    }
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        *error = QStringLiteral("cannot rename ") + temporary;
        return {};
    }
    return target;
}

// Nearest rank: the smallest value with at least p of the values at or below it.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto rank = std::max<size_t>(1, size_t(std::ceil(p * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

// A frame is black when nearly all of it is dark: the window's own colour
// (black) showing through, or a video item drawn before its first picture.
double darkShare(const QImage &image)
{
    if (image.isNull())
        return 1;
    qint64 dark = 0;
    qint64 total = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            ++total;
            if (qRed(pixel) < 32 && qGreen(pixel) < 32 && qBlue(pixel) < 32)
                ++dark;
        }
    }
    return total ? double(dark) / double(total) : 1;
}

// Every frame the window renders while armed, read back on the render
// thread before it is shown.
class FrameProbe {
public:
    explicit FrameProbe(QQuickWindow *window) : _window(window)
    {
        QObject::connect(window, &QQuickWindow::afterRendering, window, [this] { sample(); }, Qt::DirectConnection);
    }
    void arm(bool on)
    {
        _size = _window->size() * _window->devicePixelRatio();
        _armed = on;
    }
    void reset()
    {
        _frames = 0;
        _black = 0;
        _worstPermille = 0;
    }
    int frames() const { return _frames; }
    int black() const { return _black; }
    double worstShare() const { return _worstPermille / 1000.0; }
    // When the last black frame was rendered (gClock ms), or -1.
    qint64 lastBlackAt() const { return _lastBlackAt; }

private:
    void sample()
    {
        if (!_armed)
            return;
        const QSize size = _size;
        _window->beginExternalCommands();
        if (QOpenGLContext *context = QOpenGLContext::currentContext(); context && !size.isEmpty()) {
            QOpenGLFunctions *gl = context->functions();
            GLint previous = 0;
            gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
            _pixels.resize(size_t(size.width()) * size_t(size.height()) * 4);
            gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
            gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
            const QImage image(_pixels.data(), size.width(), size.height(), QImage::Format_RGBA8888);
            const double share = darkShare(image);
            ++_frames;
            _worstPermille = std::max(_worstPermille.load(), int(share * 1000));
            if (share > 0.9) {
                ++_black;
                _lastBlackAt = gClock.elapsed();
            }
        }
        _window->endExternalCommands();
    }

    QQuickWindow *_window;
    QSize _size;
    std::atomic<bool> _armed{false};
    std::atomic<int> _frames{0};
    std::atomic<int> _black{0};
    std::atomic<int> _worstPermille{0};
    std::atomic<qint64> _lastBlackAt{-1};
    std::vector<uchar> _pixels; // render thread only
};

} // namespace

int main(int argc, char **argv)
{
    prepareVideoProcess();
    QGuiApplication app(argc, argv);
    useCNumericLocale();
    // Benchmark machines may have no sound device.
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
    gClock.start();
    // The figures stay in order with the progress lines on stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_switch <media cache folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: run under tests/support/with-services\n");
        return 2;
    }
    QString error;
    FakeMedia media;
    media.liveTs = makeMedia(QString::fromLocal8Bit(argv[1]), &error);
    if (media.liveTs.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    FakeProvider provider(QStringLiteral(ZELVO_BENCH_FIXTURES));
    provider.setMedia(media);
    if (!provider.listen()) {
        std::fprintf(stderr, "the loopback provider cannot listen\n");
        return 1;
    }
    const QString channels[2] = {provider.liveUrl(101), provider.liveUrl(102)};
    std::printf("media %s (%.1f MB, 1280x720 25 fps, keyframe every 2 s) at real-time rate\n",
                qPrintable(QFileInfo(media.liveTs).fileName()), double(QFileInfo(media.liveTs).size()) / 1e6);

    QQuickWindow window;
    window.resize(640, 360);
    window.setColor(Qt::black);
    window.show();
    if (!spin([&] { return window.isExposed(); }, 5000)) {
        std::fprintf(stderr, "the window was not exposed\n");
        return 1;
    }
    FrameProbe probe(&window);
    // The probe must see the empty window as black, or a zero count below
    // would prove nothing.
    probe.arm(true);
    window.update();
    spin([&] { return probe.frames() > 0; }, 3000);
    probe.arm(false);
    if (probe.frames() == 0 || probe.black() != probe.frames()) {
        std::fprintf(stderr, "the frame probe does not work (%d frames, %d black)\n", probe.frames(), probe.black());
        return 1;
    }
    probe.reset();

    // Cold start: a fresh player per run, from open to its first frame, with
    // nothing else playing. Run 0 warms up the process (libraries, shaders)
    // as the first open before the switches does, and is not counted.
    std::vector<double> cold;
    const qint64 coldEnd = gClock.elapsed() + kColdBudgetMs;
    for (int run = 0; run <= kColdRuns && gClock.elapsed() < coldEnd; ++run) {
        auto player = std::make_unique<DualPlayer>(true);
        player->setSurface(window.contentItem());
        const qint64 started = gClock.elapsed();
        auto opened = start(player->open(channels[run % 2]));
        const bool framed = spin([&] { return player->active() && player->active()->hasFirstFrame(); }, kOpenMs);
        const qint64 ms = gClock.elapsed() - started;
        if (framed && run > 0)
            cold.push_back(double(ms));
        if (!framed)
            std::fprintf(stderr, "cold start %d: no first frame within %d ms (%s)\n", run, kOpenMs,
                         qPrintable(opened->error));
        spin([&] { return opened->done; }, kOpenMs);
        const qint64 freeing = gClock.elapsed();
        player.reset();
        const bool freed = spin([] { return MpvPlayer::liveCount() == 0; }, 10000);
        std::fprintf(stderr, "cold start %d%s: %lld ms; players freed: %s (%lld ms)\n", run,
                     run ? "" : " (warm-up)", static_cast<long long>(ms), freed ? "yes" : "no", static_cast<long long>(gClock.elapsed() - freeing));
    }

    // Switches between two channels on one player; each starts once the old
    // slot of the switch before is gone and the picture played a while.
    DualPlayer player(true);
    player.setSurface(window.contentItem());
    auto opened = start(player.open(channels[0]));
    spin([&] { return opened->done; }, kOpenMs);
    auto playing = start(player.waitPlaying());
    spin([&] { return playing->done; }, kOpenMs + 5000);
    if (!playing->value.value_or(false)) {
        std::fprintf(stderr, "the first channel does not play: %s %s\n", qPrintable(opened->error),
                     qPrintable(playing->error));
        return 1;
    }
    spin([] { return false; }, 1000);
    // Every frame from the first switch to the last is checked, the swaps
    // and the frees of the old slots included.
    probe.arm(true);

    std::vector<double> swaps;
    std::vector<double> pendingFrames;
    int failed = 0;
    for (int i = 0; i < kSwitches && gClock.elapsed() < kBudgetMs - kSwitchMs / 5; ++i) {
        const QString &target = channels[(i + 1) % 2];
        PlayerSlot *old = player.active();
        const qint64 started = gClock.elapsed();
        qint64 swapAt = -1;
        qint64 pendingFrameAt = -1;
        // The swap is the change notification that makes the new slot active.
        auto watch = QObject::connect(&player, &DualPlayer::changed, [&] {
            if (swapAt < 0 && player.active() && player.active() != old)
                swapAt = gClock.elapsed();
        });
        auto switched = start(player.switchTo(target));
        spin([&] { return switched->done && swapAt >= 0 && gClock.elapsed() - swapAt > kAfterSwapMs; }, kSwitchMs,
             [&] {
                 if (pendingFrameAt < 0 && player.pending() && player.pending()->hasFirstFrame())
                     pendingFrameAt = gClock.elapsed();
             });
        QObject::disconnect(watch);
        if (!switched->done || !switched->value.value_or(false) || swapAt < 0) {
            ++failed;
            std::fprintf(stderr, "switch %d failed (%s)\n", i, qPrintable(switched->error));
            spin([&] { return switched->done; }, kSwitchMs);
        } else {
            swaps.push_back(double(swapAt - started));
            if (pendingFrameAt >= 0)
                pendingFrames.push_back(double(pendingFrameAt - started));
        }
        const qint64 freeing = gClock.elapsed();
        const bool freed = spin([] { return MpvPlayer::liveCount() == 1; }, 10000);
        std::fprintf(stderr, "switch %d: swap %lld ms, pending first frame %lld ms; old freed: %s (%lld ms after)\n", i,
                     static_cast<long long>(swapAt - started), static_cast<long long>(pendingFrameAt - started),
                     freed ? "yes" : "no", static_cast<long long>(gClock.elapsed() - freeing));
        if (probe.lastBlackAt() >= started)
            std::fprintf(stderr, "switch %d: black frame %lld ms after switchTo\n", i,
                         static_cast<long long>(probe.lastBlackAt() - started));
        spin([] { return false; }, 500);
    }
    probe.arm(false);
    player.dispose();
    spin([] { return MpvPlayer::liveCount() == 0; }, 10000);

    const double switchP50 = percentile(swaps, 0.5);
    const double coldP50 = percentile(cold, 0.5);
    std::printf("switches=%zu failed=%d cold_runs=%zu (p95 by nearest rank)\n", swaps.size(), failed, cold.size());
    std::printf("switch_p50_ms=%.0f\n", switchP50);
    std::printf("switch_p95_ms=%.0f\n", percentile(swaps, 0.95));
    std::printf("switch_pending_first_frame_p50_ms=%.0f\n", percentile(pendingFrames, 0.5));
    std::printf("cold_first_frame_p50_ms=%.0f\n", coldP50);
    std::printf("cold_first_frame_p95_ms=%.0f\n", percentile(cold, 0.95));
    std::printf("black_frames=%d (of %d rendered frames read back over the switches, darkest %.0f%% dark)\n",
                probe.black(), probe.frames(), probe.worstShare() * 100);
    const bool met = !swaps.empty() && !cold.empty() && switchP50 <= coldP50 + 300 && failed == 0;
    std::printf("ratio %.2f, swap p50 %+.0f ms over cold p50 (target within +300 ms): %s\n",
                coldP50 > 0 ? switchP50 / coldP50 : 0., switchP50 - coldP50, met ? "met" : "missed");
    std::printf("total %.1f s\n", double(gClock.elapsed()) / 1000);
    return swaps.empty() || cold.empty() ? 1 : 0;
}
