// The live relay: (1) keyframe scanning of ffmpeg-made H.264 and HEVC
// transport streams beside a plain memchr pass over the same buffer; (2) 1, 4
// and 8 streams of 40 Mbit/s from an upstream in another process that stamps
// each chunk, read through the relay and directly in the same run: latency
// and the relay thread's CPU, with and without tee files; (3) libmpv's time to
// the first frame, opening alternately direct and through the relay.
//
// usage: bench_relay [scan] [streams] [frames]   (default: all three)
#include "benchtime.h"
#include "features/livetee/livetee.h"
#include "features/livetee/tsscan.h"
#include "support/fakemedia.h"
#include "support/fakemediats.h"
#include "support/fakeprovider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <mpv/client.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace zelvo;

namespace {

constexpr qsizetype kFramePackets = 28;
constexpr qsizetype kFrame = kFramePackets * kTsPacket; // one stamped chunk
constexpr double kRate = 40e6 / 8;                      // 40 Mbit/s
constexpr int kSeconds = 5;

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// --- (1) scanning ----------------------------------------------------------------

void scanning()
{
    std::printf("== keyframe scan beside memchr (one core)\n");
    for (const auto &[video, name] : {std::pair{test::FakeMedia::Video::H264, "h264"},
                                      std::pair{test::FakeMedia::Video::Hevc, "hevc"}}) {
        QString error;
        const QString path = test::FakeMedia::liveTsOf(video, &error);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            std::printf("%s: %s\n", name, qPrintable(error));
            continue;
        }
        const QByteArray ts = file.readAll();
        for (const int mib : {4, 16, 32}) {
            test::FakeMediaTs live(ts);
            const QByteArray buffer = live.next(qsizetype(mib) * 1024 * 1024 / kTsPacket);
            double best = 1e9;
            double bestMemchr = 1e9;
            qsizetype keys = 0;
            size_t syncs = 0;
            for (int run = 0; run < 7; ++run) {
                auto start = std::chrono::steady_clock::now();
                const auto found = tsKeyframes(buffer);
                best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                keys = found ? found->offsets.size() : 0;
                start = std::chrono::steady_clock::now();
                const char *p = buffer.constData();
                const char *end = p + buffer.size();
                syncs = 0;
                while ((p = static_cast<const char *>(std::memchr(p, 0x47, size_t(end - p))))) {
                    ++syncs;
                    ++p;
                }
                bestMemchr =
                    std::min(bestMemchr, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            std::printf("%s %2d MiB: tsKeyframes %.2f GB/s (%lld keyframes), memchr %.2f GB/s (%zu hits)\n", name, mib,
                        double(buffer.size()) / best / 1e9, qlonglong(keys), double(buffer.size()) / bestMemchr / 1e9,
                        syncs);
        }
    }
}

// --- (2) relayed streams -----------------------------------------------------------

// The upstream: an endless body of stamped chunks at 40 Mbit/s per request.
int upstreamChild()
{
    HttpServer server;
    std::vector<QPointer<HttpResponder>> streams;
    server.setMaxPendingBytes(64 * 1024 * 1024);
    server.setHandler([&](const HttpRequest &, HttpResponder *responder) {
        responder->begin(200, {{"Content-Type", "video/mp2t"}}, -1, HttpResponder::Framing::CloseDelimited);
        streams.push_back(responder);
    });
    if (!server.listen(0))
        return 1;
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    QByteArray frame(kFrame, '\0');
    for (qsizetype i = 0; i < kFramePackets; ++i) {
        char *p = frame.data() + i * kTsPacket;
        p[0] = 0x47;
        p[1] = 0x1F;
        p[2] = char(0xFF);
        p[3] = 0x10;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 due = qint64(double(clock.nsecsElapsed()) / 1e9 * kRate / double(kFrame));
        for (; sent < due; ++sent) {
            const qint64 stamp = monotonicNs();
            std::memcpy(frame.data() + 4, &stamp, sizeof stamp);
            for (auto &stream : streams) {
                if (stream)
                    stream->write(frame);
            }
        }
    });
    tick.start(1);
    return QCoreApplication::exec();
}

struct Reader {
    std::vector<double> latencyMs;
    double cpuSeconds = 0; // the reading thread's own
    std::thread thread;
};

void readStream(quint16 port, const QByteArray &path, std::atomic<bool> *stop, Reader *reader)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.constData(), size_t(request.size()), 0);
    const double cpuAtStart = threadCpuSeconds();
    timeval timeout{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    QByteArray head;
    std::vector<char> buffer(256 * 1024);
    qint64 position = -1; // in the body
    char stamp[12];
    while (!stop->load()) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got == 0)
            break;
        if (got < 0)
            continue;
        const qint64 now = monotonicNs();
        qsizetype from = 0;
        if (position < 0) {
            head.append(buffer.data(), got);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            from = got - (head.size() - end - 4);
            position = 0;
        }
        for (qsizetype i = from; i < got; ++i, ++position) {
            const qint64 inFrame = position % kFrame;
            if (inFrame < 12) {
                stamp[inFrame] = buffer[size_t(i)];
                if (inFrame == 11) {
                    qint64 sentAt = 0;
                    std::memcpy(&sentAt, stamp + 4, sizeof sentAt);
                    reader->latencyMs.push_back(double(now - sentAt) / 1e6);
                }
            } else {
                const qint64 skip = std::min<qint64>(kFrame - inFrame, got - i) - 1;
                i += skip;
                position += skip;
            }
        }
    }
    reader->cpuSeconds = threadCpuSeconds() - cpuAtStart;
    ::close(fd);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

void relayedStreams(const QString &self)
{
    QProcess child;
    child.start(self, {QStringLiteral("--upstream")});
    if (!child.waitForReadyRead(10000)) {
        std::printf("upstream did not start\n");
        return;
    }
    const quint16 upstreamPort = quint16(child.readLine().trimmed().toInt());
    const QString source = QStringLiteral("http://127.0.0.1:%1/live.ts").arg(upstreamPort);
    std::printf("== %d s of 40 Mbit/s streams through the relay beside direct (one process upstream)\n", kSeconds);
    QTemporaryDir dir;
    for (const bool tee : {false, true}) {
        for (const int streams : {1, 4, 8}) {
            LiveTee::resetInstance();
            LiveTee &relay = LiveTee::instance();
            std::atomic<bool> stop{false};
            std::vector<std::unique_ptr<Reader>> relayed;
            std::vector<std::unique_ptr<Reader>> direct;
            QStringList urls;
            for (int i = 0; i < streams; ++i) {
                const QString url = awaitTask(relay.urlFor(source));
                if (tee)
                    QCoro::waitFor(relay.recordTo(url, dir.filePath(QStringLiteral("%1-%2.ts").arg(streams).arg(i))));
                urls.append(url);
            }
            const double cpuBefore = threadCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            for (int i = 0; i < streams; ++i) {
                auto r = std::make_unique<Reader>();
                const QUrl url(urls.at(i));
                r->thread = std::thread(readStream, quint16(url.port()), url.path().toUtf8(), &stop, r.get());
                relayed.push_back(std::move(r));
                auto d = std::make_unique<Reader>();
                d->thread = std::thread(readStream, upstreamPort, QByteArray("/live.ts"), &stop, d.get());
                direct.push_back(std::move(d));
            }
            spin(kSeconds * 1000);
            const double cpu = threadCpuSeconds() - cpuBefore;
            const double seconds = double(wall.elapsed()) / 1000;
            stop = true;
            std::vector<double> viaRelay;
            std::vector<double> straight;
            double directCpu = 0;
            for (auto &r : relayed) {
                r->thread.join();
                viaRelay.insert(viaRelay.end(), r->latencyMs.begin(), r->latencyMs.end());
            }
            for (auto &d : direct) {
                d->thread.join();
                directCpu += d->cpuSeconds;
                straight.insert(straight.end(), d->latencyMs.begin(), d->latencyMs.end());
            }
            const double p99Relay = percentile(viaRelay, 0.99);
            const double p99Direct = percentile(straight, 0.99);
            std::printf("%d stream(s)%s: latency p50 %.3f / p99 %.3f ms relayed, p50 %.3f / p99 %.3f ms direct, "
                        "added p99 %.3f ms; relay thread CPU %.2f %% of a core per stream (a direct reader's "
                        "thread: %.2f %%; %zu chunks)\n",
                        streams, tee ? " with tee files" : "", percentile(viaRelay, 0.5), p99Relay,
                        percentile(straight, 0.5), p99Direct, p99Relay - p99Direct,
                        100.0 * cpu / seconds / streams, 100.0 * directCpu / seconds / streams, viaRelay.size());
            LiveTee::resetInstance();
            spin(200);
        }
    }
    child.kill();
    child.waitForFinished(3000);
}

// --- (3) first frame in libmpv ------------------------------------------------------

double firstFrameMs(const QString &url)
{
    mpv_handle *h = mpv_create();
    for (const auto &[name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"},
                                      {"terminal", "no"}, {"ytdl", "no"}, {"input-default-bindings", "no"}})
        mpv_set_option_string(h, name, value);
    mpv_initialize(h);
    const QByteArray u = url.toUtf8();
    const char *cmd[] = {"loadfile", u.constData(), nullptr};
    QElapsedTimer clock;
    clock.start();
    mpv_command_async(h, 0, cmd);
    double ms = -1;
    bool ended = false;
    while (ms < 0 && !ended && clock.elapsed() < 15000) {
        for (mpv_event *e = mpv_wait_event(h, 0); e->event_id != MPV_EVENT_NONE; e = mpv_wait_event(h, 0)) {
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART && ms < 0)
                ms = double(clock.nsecsElapsed()) / 1e6;
            if (e->event_id == MPV_EVENT_END_FILE)
                ended = true;
        }
        spin(2);
    }
    const char *stop[] = {"stop", nullptr};
    mpv_command_async(h, 0, stop);
    spin(100);
    mpv_terminate_destroy(h);
    return ms;
}

void firstFrames(const QString &fixtures)
{
    std::setlocale(LC_NUMERIC, "C");
    test::FakeProvider provider(fixtures);
    QString error;
    const QString h264 = test::FakeMedia::liveTsOf(test::FakeMedia::Video::H264, &error);
    const test::FakeMedia media = test::FakeMedia::ensure();
    provider.setMedia(media);
    if (h264.isEmpty() || !provider.setLiveMedia(101, h264) || !provider.listen()) {
        std::printf("provider did not start: %s\n", qPrintable(error));
        return;
    }
    LiveTee::resetInstance();
    std::vector<double> direct;
    std::vector<double> relayed;
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0) {
            direct.push_back(firstFrameMs(provider.liveUrl(101)));
        } else {
            const QString url = awaitTask(LiveTee::instance().urlFor(provider.liveUrl(101)));
            relayed.push_back(firstFrameMs(url));
        }
    }
    std::printf("== libmpv first frame, 20 alternating opens: direct p50 %.1f ms, relayed p50 %.1f ms (+%.1f ms)\n",
                percentile(direct, 0.5), percentile(relayed, 0.5), percentile(relayed, 0.5) - percentile(direct, 0.5));
    LiveTee::resetInstance();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--upstream")))
        return upstreamChild();
    // One step alone when named (scan, streams, frames), else all three.
    const QStringList steps = app.arguments().mid(1);
    const auto wanted = [&](const char *step) { return steps.isEmpty() || steps.contains(QLatin1String(step)); };
    if (wanted("scan"))
        scanning();
    if (wanted("streams"))
        relayedStreams(app.applicationFilePath());
    if (wanted("frames"))
        firstFrames(QStringLiteral(ZELVO_BENCH_FIXTURES));
    return 0;
}
