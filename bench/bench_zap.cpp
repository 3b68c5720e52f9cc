// Zapping on the live player screen against the loopback provider: eight
// 720p25 H.264 channels (a keyframe every second) that each carry a colour
// mark of their own, 100 zaps through the screen's zap action, every
// rendered frame read back from the window around each swap. Beside it, in
// the same run: the cold start of a fresh player to the same "really
// playing" rule (first frame, then 0.25 s of advance); and the sequential
// path, where the provider refuses a second connection.
//
// Usage: bench_zap <cache folder for the media> [zaps, default 100: fewer
// for a look under a memory profiler]
// Needs a display and the secret service (run under tests/support/with-services).
#include "app/startup.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "player/dualplayer.h"
#include "player/mpvplayer.h"
#include "player/playertestkit.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/markedchannels.h"
#include "ui/player/playerscreen.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kChannels = MarkedChannels::kCount;
constexpr qint64 kFirstId = 601;
constexpr int kZaps = 100;
constexpr int kSequentialZaps = 20;
constexpr int kWarmZaps = 5;
constexpr int kColdRuns = 10;
constexpr int kOpenMs = 20000;
constexpr int kSwitchMs = 30000;
// A zap is watched until this long after the new picture showed: the old
// slot is freed 250 ms after the swap.
constexpr qint64 kAfterShownMs = 400;

QElapsedTimer gClock;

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
        // Outside exec() deleteLater() would never run, and freed video
        // items would keep their libmpv instances.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto rank = std::max<size_t>(1, size_t(std::ceil(p * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resident memory as it is, and once the allocator gave back what it holds
// freed (memory kept for reuse is no leak).
void printResident(const char *when)
{
    const qint64 raw = residentKb();
    malloc_trim(0);
    std::fprintf(stderr, "resident %s: %.1f MB, %.1f MB after malloc_trim\n", when, double(raw) / 1024,
                 double(residentKb()) / 1024);
}

// The fixture provider with two connections and eight plain channels.
QString providerWithChannels(const QString &into)
{
    const QDir from(QStringLiteral(ZELVO_BENCH_FIXTURES));
    QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString path = from.relativeFilePath(source);
        const QString target = into + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).path());
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = in.readAll();
        if (path == QLatin1String("get_live_streams.json")) {
            QJsonArray streams = QJsonDocument::fromJson(bytes).array();
            const QJsonObject model = streams.first().toObject();
            for (int i = 0; i < kChannels; ++i) {
                QJsonObject stream = model;
                stream.insert(QStringLiteral("stream_id"), kFirstId + i);
                stream.insert(QStringLiteral("num"), 600 + i);
                stream.insert(QStringLiteral("name"), QStringLiteral("Zap %1").arg(i + 1));
                stream.remove(QStringLiteral("epg_channel_id"));
                streams.append(stream);
            }
            bytes = QJsonDocument(streams).toJson();
        } else if (path == QLatin1String("player_api.json")) {
            QJsonObject root = QJsonDocument::fromJson(bytes).object();
            QJsonObject user = root.value(QStringLiteral("user_info")).toObject();
            user.insert(QStringLiteral("max_connections"), QStringLiteral("2"));
            root.insert(QStringLiteral("user_info"), user);
            bytes = QJsonDocument(root).toJson();
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
    }
    return into;
}

struct Frame {
    qint64 at;
    int mark;
    double dark;
};

// Every frame the window renders while armed, read back on the render
// thread before it is shown: which channel's mark it shows and how dark it is.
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
    std::vector<Frame> take()
    {
        std::lock_guard lock(_mutex);
        return std::exchange(_frames, {});
    }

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
            const Frame frame{gClock.elapsed(), MarkedChannels::shown(image, true), MarkedChannels::darkShare(image)};
            std::lock_guard lock(_mutex);
            _frames.push_back(frame);
        }
        _window->endExternalCommands();
    }

    QQuickWindow *_window;
    QSize _size;
    std::atomic<bool> _armed{false};
    std::mutex _mutex;
    std::vector<Frame> _frames;
    std::vector<uchar> _pixels; // render thread only
};

struct ZapFigures {
    std::vector<double> swapMs;  // zap to the swap of the slots (parallel) or the new slot (sequential)
    std::vector<double> shownMs; // zap to the first frame drawn with the new mark
    int failed = 0;
    int frames = 0;
    int black = 0;
    int markBreaks = 0; // frames that showed neither the old mark before the new one, nor the new after
    int freezeFrames = 0; // zaps during which the player held a still of the old picture
    int mostAtRest = 0;   // libmpv instances once a zap settled
};

int markOf(const ChannelPtr &channel)
{
    return int(channel->variants.first().streamId - kFirstId);
}

// Zaps n times on the screen, each once the one before settled.
void zap(PlayerScreen &screen, FrameProbe &probe, int n, ZapFigures &out, int skipFirst = 0)
{
    for (int i = 0; i < n; ++i) {
        DualPlayer *dp = screen.player();
        const int from = markOf(screen.channel());
        const PlayerSlot *old = dp->active();
        qint64 swapAt = -1;
        bool froze = false;
        auto watch = QObject::connect(dp, &DualPlayer::changed, [&] {
            if (swapAt < 0 && dp->active() && dp->active() != old)
                swapAt = gClock.elapsed();
            froze = froze || dp->hasFreezeFrame();
        });
        probe.take();
        probe.arm(true);
        const qint64 started = gClock.elapsed();
        screen.zap(+1);
        qint64 shownAt = -1;
        std::vector<Frame> frames;
        int to = -1;
        const bool done = spin(
            [&] {
                return !screen.pendingChannel() && swapAt >= 0 && shownAt >= 0
                    && gClock.elapsed() - shownAt > kAfterShownMs;
            },
            kSwitchMs, [&] {
                if (to < 0 && screen.pendingChannel())
                    to = markOf(screen.pendingChannel());
                for (const Frame &frame : probe.take()) {
                    frames.push_back(frame);
                    if (shownAt < 0 && to >= 0 && frame.mark == to)
                        shownAt = frame.at;
                }
            });
        probe.arm(false);
        QObject::disconnect(watch);
        for (const Frame &frame : probe.take())
            frames.push_back(frame);
        if (!done || markOf(screen.channel()) != to) {
            ++out.failed;
            std::fprintf(stderr, "zap %d failed (now on mark %d, wanted %d)\n", i, markOf(screen.channel()), to);
            spin([&] { return !screen.pendingChannel(); }, kSwitchMs);
            continue;
        }
        bool arrived = false;
        int breaks = 0;
        for (const Frame &frame : frames) {
            ++out.frames;
            out.black += frame.dark > 0.9 ? 1 : 0;
            arrived = arrived || frame.mark == to;
            breaks += frame.mark == (arrived ? to : from) ? 0 : 1;
        }
        out.markBreaks += breaks;
        out.freezeFrames += froze ? 1 : 0;
        if (i >= skipFirst) {
            out.swapMs.push_back(double(swapAt - started));
            out.shownMs.push_back(double(shownAt - started));
        }
        spin([] { return MpvPlayer::liveCount() <= 1; }, 10000);
        out.mostAtRest = std::max(out.mostAtRest, MpvPlayer::liveCount());
        std::fprintf(stderr, "zap %d: mark %d -> %d, swap %lld ms, shown %lld ms, %zu frames, %d breaks%s\n", i, from,
                     to, static_cast<long long>(swapAt - started), static_cast<long long>(shownAt - started),
                     frames.size(), breaks, froze ? ", freeze frame" : "");
        spin([] { return false; }, 500);
    }
}

std::unique_ptr<PlayerScreen> showScreen(QQuickWindow &window, const QList<ChannelPtr> &channels)
{
    auto screen = std::make_unique<PlayerScreen>(window.contentItem());
    screen->setSize(window.contentItem()->size());
    screen->setInputs(channels.first(), channels, std::nullopt);
    screen->setUp();
    const bool playing = spin(
        [&] {
            MpvPlayer *player = screen->player() && screen->player()->active() ? screen->player()->active()->player()
                                                                                : nullptr;
            return screen->started() && player && player->playing() && player->position().value_or(0) > 1;
        },
        kOpenMs);
    return playing ? std::move(screen) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    prepareVideoProcess();
    // A support folder of its own: the bench's account and settings never
    // touch the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    useCNumericLocale();
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
    gClock.start();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_zap <media cache folder>\n");
        return 2;
    }
    const QString cache = QString::fromLocal8Bit(argv[1]);
    const int zaps = argc > 2 ? std::max(kWarmZaps + 1, QByteArray(argv[2]).toInt()) : kZaps;
    const int sequentialZaps = std::min(kSequentialZaps, zaps / 5);
    MarkedChannels::Format format; // 1280x720, 25 fps, a keyframe every second, H.264
    QStringList streams;
    for (int i = 0; i < kChannels; ++i) {
        QString error;
        streams << MarkedChannels::ensure(cache, i, format, &error);
        if (streams.last().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    QTemporaryDir data;
    FakeProvider provider(providerWithChannels(data.path()));
    FakeMedia media;
    media.liveTs = streams.first();
    provider.setMedia(media);
    for (int i = 0; i < kChannels; ++i)
        provider.setLiveMedia(kFirstId + i, streams.at(i));
    if (!provider.listen()) {
        std::fprintf(stderr, "the loopback provider cannot listen\n");
        return 1;
    }
    QCoro::waitFor(StartUp::_services());
    AppState &state = AppState::instance();
    const Profile profile(QStringLiteral("bench"), QStringLiteral("Bench"), provider.baseUrl(),
                          QStringLiteral("demo"), QStringLiteral("demo-pass"));
    QCoro::waitFor(state.profiles().upsert(profile));
    QCoro::waitFor(state.openProfile(profile));
    QCoro::waitFor(state.refresh());
    QList<ChannelPtr> channels;
    for (const ChannelPtr &channel : state.catalog()->channels)
        if (channel->name.startsWith(QLatin1String("Zap ")))
            channels.append(channel);
    std::sort(channels.begin(), channels.end(), [](const ChannelPtr &a, const ChannelPtr &b) { return markOf(a) < markOf(b); });
    if (channels.size() != kChannels) {
        std::fprintf(stderr, "the provider did not list the %d channels\n", kChannels);
        return 1;
    }
    std::printf("%d channels, 1280x720 25 fps H.264 %d kb/s, keyframe every %d frames, at real-time rate\n",
                kChannels, format.kbps, format.keyframeEvery);

    QQuickWindow window;
    window.resize(640, 360);
    window.setColor(Qt::black);
    window.show();
    if (!spin([&] { return window.isExposed(); }, 5000)) {
        std::fprintf(stderr, "the window was not exposed\n");
        return 1;
    }
    FrameProbe probe(&window);
    // The probe must see the empty window as black and markless.
    probe.arm(true);
    window.update();
    std::vector<Frame> empty;
    spin([&] {
        for (const Frame &frame : probe.take())
            empty.push_back(frame);
        return !empty.empty();
    }, 3000);
    probe.arm(false);
    if (empty.empty() || empty.front().dark < 0.9 || empty.front().mark != -1) {
        std::fprintf(stderr, "the frame probe does not work\n");
        return 1;
    }

    // Cold start: a fresh player per run until it really plays. Run 0 warms
    // the process up and is not counted.
    std::vector<double> cold;
    for (int run = 0; run <= kColdRuns; ++run) {
        auto player = std::make_unique<DualPlayer>(true);
        player->setSurface(window.contentItem());
        const qint64 started = gClock.elapsed();
        auto opened = start(player->open(provider.liveUrl(kFirstId + run % kChannels)));
        std::optional<double> firstPosition;
        const bool playing = spin(
            [&] {
                PlayerSlot *slot = player->active();
                MpvPlayer *mpv = slot ? slot->player() : nullptr;
                if (!mpv || !slot->hasFirstFrame() || !mpv->position())
                    return false;
                if (!firstPosition)
                    firstPosition = mpv->position();
                return *mpv->position() - *firstPosition > 0.25;
            },
            kOpenMs);
        const qint64 ms = gClock.elapsed() - started;
        if (playing && run > 0)
            cold.push_back(double(ms));
        spin([&] { return opened->done; }, kOpenMs);
        player.reset();
        spin([] { return MpvPlayer::liveCount() == 0; }, 10000);
        std::fprintf(stderr, "cold start %d%s: %lld ms%s\n", run, run ? "" : " (warm-up)",
                     static_cast<long long>(ms), playing ? "" : " (did not play)");
    }

    // Parallel: two connections, the new channel opens beside the old picture.
    DualPlayer::setSequentialOnly(false);
    auto screen = showScreen(window, channels);
    if (!screen) {
        std::fprintf(stderr, "the first channel does not play\n");
        return 1;
    }
    ZapFigures parallel;
    zap(*screen, probe, kWarmZaps, parallel);
    printResident("after the warm-up zaps");
    const qint64 warmKb = residentKb();
    for (int done = kWarmZaps; done < zaps; done += 19) {
        zap(*screen, probe, std::min(19, zaps - done), parallel);
        printResident(qPrintable(QStringLiteral("after %1 zaps").arg(std::min(done + 19, zaps))));
    }
    const qint64 endKb = residentKb();
    const bool stayedParallel = !DualPlayer::sequentialOnly();
    screen.reset();
    spin([] { return MpvPlayer::liveCount() == 0; }, 15000);

    // Sequential: the provider refuses a second connection. The first zap's
    // parallel try fails and falls back; every later one is sequential.
    provider.setRefuseConcurrent(QStringLiteral("/live/*"), 2);
    screen = showScreen(window, channels);
    ZapFigures sequential;
    if (screen) {
        zap(*screen, probe, sequentialZaps, sequential, 1);
        screen.reset();
    }
    const bool becameSequential = DualPlayer::sequentialOnly();
    spin([] { return MpvPlayer::liveCount() == 0; }, 15000);

    const double coldP50 = percentile(cold, 0.5);
    const double swapP50 = percentile(parallel.swapMs, 0.5);
    std::printf("cold_really_playing_p50_ms=%.0f (runs %zu)\n", coldP50, cold.size());
    std::printf("zaps=%zu failed=%d\n", parallel.swapMs.size(), parallel.failed);
    std::printf("zap_swap_p50_ms=%.0f p95=%.0f\n", swapP50, percentile(parallel.swapMs, 0.95));
    std::printf("zap_new_picture_p50_ms=%.0f p95=%.0f\n", percentile(parallel.shownMs, 0.5),
                percentile(parallel.shownMs, 0.95));
    std::printf("black_frames=%d mark_breaks=%d (of %d frames read back around the swaps)\n", parallel.black,
                parallel.markBreaks, parallel.frames);
    std::printf("libmpv_instances_at_rest_max=%d\n", parallel.mostAtRest);
    std::printf("resident_growth_mb=%.1f over %d zaps (after %d warm-up zaps, both after malloc_trim), stayed parallel: %s\n",
                double(endKb - warmKb) / 1024, zaps - kWarmZaps, kWarmZaps, stayedParallel ? "yes" : "no");
    std::printf("sequential: zaps=%zu failed=%d became sequential: %s, freeze frame in %d zaps\n",
                sequential.swapMs.size(), sequential.failed, becameSequential ? "yes" : "no", sequential.freezeFrames);
    std::printf("sequential_new_picture_p50_ms=%.0f beside parallel %.0f; black_frames=%d mark_breaks=%d (of %d)\n",
                percentile(sequential.shownMs, 0.5), percentile(parallel.shownMs, 0.5), sequential.black,
                sequential.markBreaks, sequential.frames);
    const bool met = parallel.failed == 0 && parallel.black == 0 && parallel.markBreaks == 0 && swapP50 <= coldP50
        && parallel.mostAtRest <= 2 && endKb - warmKb <= 10 * 1024;
    std::printf("targets (0 black, old picture until the new, swap p50 <= cold p50, <= 2 instances, <= 10 MB): %s\n",
                met ? "met" : "missed");
    std::printf("total %.1f s\n", double(gClock.elapsed()) / 1000);
    StartUp::resetForTest();
    return parallel.swapMs.empty() ? 1 : 0;
}
