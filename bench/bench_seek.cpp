// On-demand seeking and scrub thumbnails on a 2-hour file (tiny encode, a
// keyframe every 2 s) played in a shown window, from a local path and from
// the loopback provider:
// - 200 random exact seeks each way: time until libmpv reports the seek
//   settled (p50, p95), loopback beside local;
// - a burst of 20 skip presses while a seek is in flight: libmpv seeks
//   issued and how far the final position lies from the last target;
// - scrub thumbnails asked every 50 ms for 10 s while the title plays:
//   time to the first, how many, and whether the main player buffered.
//
// Usage: bench_seek <cache folder for the media>
// Needs a display (run under tests/support/with-services).
#include "player/slots/dualplayer.h"
#include "player/mediafiles.h"
#include "player/mpv/mpvseek.h"
#include "player/playertestkit.h"
#include "player/screens/seekaccumulator.h"
#include "player/screens/seekcoordinator.h"
#include "player/thumbs/seekthumbnailer.h"
#include "support/fakeprovider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kSeeks = 200;
constexpr int kBurst = 20;
constexpr double kFrame = 0.04; // 25 fps
constexpr int kScrubMs = 10000;
constexpr int kScrubEveryMs = 50;
constexpr int kOpenMs = 20000;
// Bump when the encoding changes so that the cached files are made again.
constexpr auto kMinuteName = "seek-minute-v1.mp4";
constexpr auto kMediaName = "seek-2h-v1.mp4";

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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// One minute made once, then looped into two hours without encoding again.
QString makeMedia(const QString &dir, QString *error)
{
    const QString minute = QDir(dir).absoluteFilePath(QString::fromLatin1(kMinuteName));
    const QString target = QDir(dir).absoluteFilePath(QString::fromLatin1(kMediaName));
    *error = makeWithFfmpeg(minute, {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=160x90:rate=25:duration=60"), QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=60"),
        QStringLiteral("-shortest"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
        QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("40"), QStringLiteral("-pix_fmt"),
        QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-keyint_min"),
        QStringLiteral("50"), QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-c:a"),
        QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("32k"), QStringLiteral("-f"),
        QStringLiteral("mp4"),
    });
    if (!error->isEmpty())
        return {};
    *error = makeWithFfmpeg(target, {
        QStringLiteral("-stream_loop"), QStringLiteral("119"), QStringLiteral("-i"), minute, QStringLiteral("-c"),
        QStringLiteral("copy"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-f"),
        QStringLiteral("mp4"),
    });
    return error->isEmpty() ? target : QString();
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

double position(MpvPlayer *player)
{
    auto reply = std::make_shared<MpvReply>(MpvReply{MPV_ERROR_GENERIC, {}});
    auto done = std::make_shared<bool>(false);
    [](MpvPlayer::Request request, std::shared_ptr<MpvReply> out, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        *out = co_await request;
        *flag = true;
    }(player->getProperty(QStringLiteral("time-pos")), reply, done);
    spin([&] { return *done; }, 5000);
    return reply->ok() ? reply->value.toDouble() : -1;
}

struct Run {
    std::vector<double> settleMs;
    int unsettled = 0; // given up after the 2.5 s bound
    int burstSeeks = 0;
    double burstError = -1;
};

Run measureSeeks(QQuickWindow &window, const QString &url, bool localFile, const char *name)
{
    Run run;
    DualPlayer player(false);
    player.setSurface(window.contentItem());
    auto opened = start(player.open(url, std::nullopt, localFile));
    if (!spin([&] { return opened->done; }, kOpenMs) || !opened->error.isEmpty() || !player.active()) {
        std::fprintf(stderr, "%s: cannot open: %s\n", name, qPrintable(opened->error));
        return run;
    }
    MpvPlayer *mpv = player.active()->player();
    spin([&] { return mpv->duration().value_or(0) > 0 && mpv->position().has_value(); }, kOpenMs);
    const double duration = mpv->duration().value_or(0);
    QPointer<MpvPlayer> guarded(mpv);
    QRandomGenerator random(42);
    for (int i = 0; i < kSeeks; ++i) {
        const double target = 1 + random.bounded(duration - 10);
        QElapsedTimer clock;
        clock.start();
        auto seeked = start(mpvSeekWithin(guarded, target, SeekMode::exact, 2500));
        spin([&] { return seeked->done; }, 10000);
        run.settleMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!seeked->value.value_or(false))
            ++run.unsettled;
    }
    // The burst: the first press starts a seek; the other 19 come while it
    // is in flight, each a skip of 10 s from where the one before aimed.
    // Paused, so that the final position is the frame the last seek landed
    // on and not where playback went on to.
    mpv->setProperty(QStringLiteral("pause"), true);
    spin([] { return false; }, 500);
    int issued = 0;
    SeekCoordinator coordinator([&](double target, SeekMode mode) {
        ++issued;
        return mpvSeek(guarded, target, mode);
    });
    SeekAccumulator skips;
    QList<std::shared_ptr<Outcome<void>>> waits;
    double last = 0;
    const double from = mpv->position().value_or(0);
    for (int i = 0; i < kBurst; ++i) {
        last = skips.add(10, duration, i * 50, coordinator.pendingTarget().value_or(from));
        waits.append(start(coordinator.seek(last)));
    }
    spin([&] { return std::all_of(waits.begin(), waits.end(), [](const auto &w) { return w->done; }); }, 15000);
    run.burstSeeks = issued;
    run.burstError = std::abs(position(mpv) - last);
    player.dispose();
    spin([] { return MpvPlayer::liveCount() == 0; }, 10000);
    return run;
}

struct Scrub {
    double firstMs = -1;
    int thumbnails = 0;
    int bufferingTurns = 0;
    int grabsWhileSeeking = 0;
};

Scrub measureScrub(QQuickWindow &window, const QString &url)
{
    Scrub scrub;
    DualPlayer player(false);
    player.setSurface(window.contentItem());
    auto opened = start(player.open(url, 600.0));
    if (!spin([&] { return opened->done; }, kOpenMs) || !player.active()) {
        std::fprintf(stderr, "scrub: cannot open: %s\n", qPrintable(opened->error));
        return scrub;
    }
    MpvPlayer *mpv = player.active()->player();
    auto playing = start(player.waitPlaying());
    spin([&] { return playing->done; }, kOpenMs);
    spin([] { return false; }, 1000);
    QPointer<MpvPlayer> guarded(mpv);
    SeekCoordinator coordinator([guarded](double target, SeekMode mode) { return mpvSeek(guarded, target, mode); });
    QElapsedTimer clock;
    SeekThumbnailer::Settings settings;
    settings.onThumbnail = [&](const QByteArray &) {
        if (scrub.thumbnails++ == 0)
            scrub.firstMs = double(clock.elapsed());
        if (coordinator.inFlight())
            ++scrub.grabsWhileSeeking;
    };
    settings.busy = [&] { return coordinator.inFlight(); };
    SeekThumbnailer thumbs(settings);
    clock.start();
    qint64 nextRequest = 0;
    spin([&] { return clock.elapsed() >= kScrubMs; }, kScrubMs + 1000, [&] {
        if (clock.elapsed() >= nextRequest) {
            // A finger moving on through the title, faster than it plays.
            thumbs.request(url, 700.0 + double(nextRequest) * 0.03);
            nextRequest += kScrubEveryMs;
        }
        if (mpv->buffering())
            ++scrub.bufferingTurns;
    });
    thumbs.endScrub();
    spin([] { return false; }, 2000);
    thumbs.dispose();
    player.dispose();
    spin([] { return MpvPlayer::liveCount() == 0; }, 10000);
    return scrub;
}

void report(const char *name, const Run &run)
{
    std::printf("%s_seeks=%zu unsettled=%d\n", name, run.settleMs.size(), run.unsettled);
    std::printf("%s_settle_p50_ms=%.1f\n", name, percentile(run.settleMs, 0.5));
    std::printf("%s_settle_p95_ms=%.1f\n", name, percentile(run.settleMs, 0.95));
    std::printf("%s_burst_libmpv_seeks=%d (of %d presses; target at most 2): %s\n", name, run.burstSeeks, kBurst,
                run.burstSeeks <= 2 ? "met" : "missed");
    std::printf("%s_burst_final_error_ms=%.1f (target within one frame, %.0f ms): %s\n", name, run.burstError * 1000,
                kFrame * 1000, run.burstError >= 0 && run.burstError <= kFrame + 1e-3 ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    prepareVideoProcess();
    QGuiApplication app(argc, argv);
    useCNumericLocale();
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_seek <media cache folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: run under tests/support/with-services\n");
        return 2;
    }
    QElapsedTimer total;
    total.start();
    QString error;
    const QString file = makeMedia(QString::fromLocal8Bit(argv[1]), &error);
    if (file.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    FakeMedia media;
    media.vod = file;
    FakeProvider provider(QStringLiteral(ZELVO_BENCH_FIXTURES));
    provider.setMedia(media);
    if (!provider.listen()) {
        std::fprintf(stderr, "the loopback provider cannot listen\n");
        return 1;
    }
    std::printf("media %s (%.1f MB, 2 h, 160x90 25 fps, keyframe every 2 s)\n", qPrintable(QFileInfo(file).fileName()),
                double(QFileInfo(file).size()) / 1e6);
    QQuickWindow window;
    window.resize(640, 360);
    window.setColor(Qt::black);
    window.show();
    if (!spin([&] { return window.isExposed(); }, 5000)) {
        std::fprintf(stderr, "the window was not exposed\n");
        return 1;
    }
    const QString remote = provider.movieUrl(1001, QStringLiteral("mp4"));
    const Run local = measureSeeks(window, file, true, "local");
    report("local", local);
    const Run loopback = measureSeeks(window, remote, false, "loopback");
    report("loopback", loopback);
    const double localP50 = percentile(local.settleMs, 0.5);
    const double loopbackP50 = percentile(loopback.settleMs, 0.5);
    std::printf("ratio loopback/local settle p50 %.2f\n", localP50 > 0 ? loopbackP50 / localP50 : 0.);

    const Scrub scrub = measureScrub(window, remote);
    std::printf("scrub_first_thumbnail_ms=%.0f (target at most 500): %s\n", scrub.firstMs,
                scrub.firstMs >= 0 && scrub.firstMs <= 500 ? "met" : "missed");
    std::printf("scrub_thumbnails=%d in %d s (target at least 25): %s\n", scrub.thumbnails, kScrubMs / 1000,
                scrub.thumbnails >= 25 ? "met" : "missed");
    std::printf("scrub_main_player_buffering_turns=%d (target 0): %s\n", scrub.bufferingTurns,
                scrub.bufferingTurns == 0 ? "met" : "missed");
    std::printf("total %.1f s\n", double(total.elapsed()) / 1000);
    return local.settleMs.empty() || loopback.settleMs.empty() ? 1 : 0;
}
