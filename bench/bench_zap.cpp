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
#include "benchaccount.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvplayer.h"
#include "player/playertestkit.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/markedchannels.h"
#include "support/procstatus.h"
#include "ui/player/screen/playerscreen.h"

#include <QCoroSignal>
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
#include <QPointer>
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

// What the resident memory is made of, from the process's mappings: the
// main heap, anonymous mappings that sit on a 64 MB boundary (glibc's
// arenas of other threads), other anonymous memory (large blocks, stacks,
// driver buffers), shared memory and files; beside it what malloc holds in
// use and free.
void printMakeup(const char *when)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    double heap = 0, arenas = 0, anon = 0, shared = 0, files = 0;
    int arenaCount = 0;
    double *into = nullptr;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':')) {
            const QByteArray path = fields.size() > 5 ? fields.at(5) : QByteArray();
            const quint64 start = fields.at(0).split('-').first().toULongLong(nullptr, 16);
            if (path == "[heap]")
                into = &heap;
            else if (path.isEmpty() && start % (64ull << 20) == 0) {
                into = &arenas;
                ++arenaCount;
            } else if (path.isEmpty() || path.startsWith('['))
                into = &anon;
            else if (fields.at(1).contains('s') || path.startsWith("/memfd:") || path.startsWith("/SYSV"))
                into = &shared;
            else
                into = &files;
        } else if (into && line.startsWith("Rss:")) {
            *into += fields.value(1).toDouble() / 1024;
        }
    }
    const struct mallinfo2 info = mallinfo2();
    std::fprintf(stderr,
                 "makeup %s: heap %.1f, arenas %.1f (%d), other anonymous %.1f, shared %.1f, files %.1f MB; "
                 "malloc in use %.1f, free %.1f, large blocks %.1f MB\n",
                 when, heap, arenas, arenaCount, anon, shared, files, double(info.uordblks) / 1048576,
                 double(info.fordblks) / 1048576, double(info.hblkhd) / 1048576);
}

// Resident memory as it is, and once the allocator gave back what it holds
// freed (memory kept for reuse is no leak).
void printResident(const char *when)
{
    const qint64 raw = residentKb();
    malloc_trim(0);
    std::fprintf(stderr, "resident %s: %.1f MB, %.1f MB after malloc_trim\n", when, double(raw) / 1024,
                 double(residentKb()) / 1024);
    printMakeup(when);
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

// When the stages of one opening came, in ms from the action that asked for
// it: the slot created, the file loaded (tracks known), playback started,
// the first frame drawn, the position 0.25 s past the one at the first
// frame (the "really playing" rule, seen at once), and for a zap the swap.
struct Stages {
    qint64 slot = -1;
    qint64 loaded = -1;
    qint64 restart = -1;
    qint64 frame = -1;
    qint64 advanced = -1;
    qint64 swap = -1;
};

// Follows one slot through its stages.
class StageWatch {
public:
    explicit StageWatch(qint64 started) : _started(started) {}
    void attach(PlayerSlot *slot)
    {
        if (_slot || !slot || !slot->player() || !slot->controller())
            return;
        _slot = slot;
        _at.slot = since();
        MpvPlayer *player = slot->player();
        _connections << QObject::connect(player, &MpvPlayer::stateChanged, [this, player] {
            if (_at.loaded < 0 && !player->trackList().isEmpty())
                _at.loaded = since();
            check();
        });
        _connections << QObject::connect(player, &MpvPlayer::playbackRestarted, [this] {
            if (_at.restart < 0)
                _at.restart = since();
        });
        _connections << QObject::connect(slot->controller(), &MpvVideoItem::firstFrame, [this] {
            if (_at.frame < 0)
                _at.frame = since();
            check();
        });
    }
    void swapped() { _at.swap = _at.swap < 0 ? since() : _at.swap; }
    Stages stages() const { return _at; }
    ~StageWatch()
    {
        for (const auto &connection : std::as_const(_connections))
            QObject::disconnect(connection);
    }

private:
    qint64 since() const { return gClock.elapsed() - _started; }
    void check()
    {
        if (_at.frame < 0 || _at.advanced >= 0 || !_slot || !_slot->player())
            return;
        const std::optional<double> position = _slot->player()->position();
        if (!position)
            return;
        if (!_base)
            _base = position;
        else if (*position - *_base > 0.25)
            _at.advanced = since();
    }

    qint64 _started;
    PlayerSlot *_slot = nullptr;
    std::optional<double> _base;
    Stages _at;
    QList<QMetaObject::Connection> _connections;
};

// A cold start to the player's own check, the one its swaps wait for: the
// first frame, then the position 0.25 s on while playing, tested every 80 ms.
QCoro::Task<> playerCheck(QPointer<DualPlayer> player, std::shared_ptr<qint64> at)
{
    // The open names its slot active once the slot exists.
    for (int i = 0; i < 100 && player && !player->active(); ++i)
        co_await qCoro(player.data(), &DualPlayer::changed, std::chrono::milliseconds(kOpenMs));
    if (!player)
        co_return;
    const bool framed = co_await player->activeFirstFrame();
    bool playing = false;
    if (framed && player) {
        const bool advanced = co_await player->waitPlaying();
        playing = advanced;
    }
    *at = playing ? gClock.elapsed() : -1;
}

void printStages(const char *what, const std::vector<Stages> &all)
{
    const auto p50 = [&](qint64 Stages::*field) {
        std::vector<double> values;
        for (const Stages &one : all)
            if (one.*field >= 0)
                values.push_back(double(one.*field));
        return percentile(values, 0.5);
    };
    std::printf("%s time line p50 (ms from the action): slot %.0f, file loaded %.0f, playback start %.0f, "
                "first frame %.0f, advanced 0.25 s %.0f, swap %.0f\n",
                what, p50(&Stages::slot), p50(&Stages::loaded), p50(&Stages::restart), p50(&Stages::frame),
                p50(&Stages::advanced), p50(&Stages::swap));
}

struct ZapFigures {
    std::vector<double> swapMs;  // zap to the swap of the slots (parallel) or the new slot (sequential)
    std::vector<double> shownMs; // zap to the first frame drawn with the new mark
    int failed = 0;
    int frames = 0;
    int black = 0;
    int markBreaks = 0; // frames that showed neither the old mark before the new one, nor the new after
    int freezeFrames = 0; // zaps during which the player held a still of the old picture
    int mostAtRest = 0;   // libmpv instances once a zap settled
    std::vector<Stages> stages;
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
        probe.take();
        probe.arm(true);
        const qint64 started = gClock.elapsed();
        StageWatch stages(started);
        auto watch = QObject::connect(dp, &DualPlayer::changed, [&] {
            stages.attach(dp->pending() ? dp->pending() : (dp->active() != old ? dp->active() : nullptr));
            if (swapAt < 0 && dp->active() && dp->active() != old) {
                swapAt = gClock.elapsed();
                stages.swapped();
            }
            froze = froze || dp->hasFreezeFrame();
        });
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
            out.stages.push_back(stages.stages());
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
    AppState &state = openBenchAccount(provider);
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
    // the process up and is not counted. Every other run has the window read
    // back on every frame as the zaps have it, so that the cold start is
    // also seen under the same load as the swap it is compared with.
    std::vector<double> cold;
    std::vector<double> coldReadBack;
    std::vector<double> coldChecked; // every counted run, read back or not
    std::vector<Stages> coldStages;
    std::vector<Stages> coldReadBackStages;
    for (int run = 0; run <= 2 * kColdRuns; ++run) {
        const bool readBack = run > 0 && run % 2 == 0;
        probe.take();
        probe.arm(readBack);
        auto player = std::make_unique<DualPlayer>(true);
        player->setSurface(window.contentItem());
        const qint64 started = gClock.elapsed();
        StageWatch stages(started);
        QObject::connect(player.get(), &DualPlayer::changed, [&] { stages.attach(player->active()); });
        auto opened = start(player->open(provider.liveUrl(kFirstId + run % kChannels)));
        auto checkedAt = std::make_shared<qint64>(-1);
        auto checked = start(playerCheck(player.get(), checkedAt));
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
        probe.arm(false);
        probe.take();
        if (playing && run > 0) {
            (readBack ? coldReadBack : cold).push_back(double(ms));
            (readBack ? coldReadBackStages : coldStages).push_back(stages.stages());
        }
        spin([&] { return opened->done && checked->done; }, kOpenMs);
        if (run > 0 && *checkedAt >= 0)
            coldChecked.push_back(double(*checkedAt - started));
        player.reset();
        spin([] { return MpvPlayer::liveCount() == 0; }, 10000);
        std::fprintf(stderr, "cold start %d%s: %lld ms%s\n", run,
                     run ? (readBack ? " (window read back)" : "") : " (warm-up)", static_cast<long long>(ms),
                     playing ? "" : " (did not play)");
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
    std::printf("cold_read_back_p50_ms=%.0f (runs %zu, the window read back on every frame as in the zaps)\n",
                percentile(coldReadBack, 0.5), coldReadBack.size());
    // The swap waits for the player's check, whose 80 ms test adds up to
    // 80 ms to the instant the rule first holds; seen beside the cold
    // start to that same check, not only to the instant observed at once.
    std::printf("cold_player_check_p50_ms=%.0f (runs %zu, the same runs to the check the swap waits for)\n",
                percentile(coldChecked, 0.5), coldChecked.size());
    std::printf("zaps=%zu failed=%d\n", parallel.swapMs.size(), parallel.failed);
    std::printf("zap_swap_p50_ms=%.0f p95=%.0f\n", swapP50, percentile(parallel.swapMs, 0.95));
    printStages("cold start", coldStages);
    printStages("cold start, read back", coldReadBackStages);
    printStages("zap", parallel.stages);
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
    std::printf("swap p50 against the cold start to the player's own check: %.0f <= %.0f: %s\n", swapP50,
                percentile(coldChecked, 0.5), swapP50 <= percentile(coldChecked, 0.5) ? "yes" : "no");
    std::printf("total %.1f s\n", double(gClock.elapsed()) / 1000);
    StartUp::resetForTest();
    return parallel.swapMs.empty() ? 1 : 0;
}
