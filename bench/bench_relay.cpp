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
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <mpv/client.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace zelvo;

namespace {

constexpr qsizetype kFramePackets = 28;
// 28 packets of 188 bytes are 5264 bytes, so at 5,000,000 bytes a second each stream gets about
// 950 chunks a second. Upstream and readers must agree on this size, since the readers find the
// stamps by counting bytes.
constexpr qsizetype kFrame = kFramePackets * kTsPacket; // one stamped chunk
constexpr double kRate = 40e6 / 8;                      // 40 Mbit/s
constexpr int kSeconds = 5;

qint64 monotonicNs()
{
    // The monotonic clock is shared by all processes on the machine, so a stamp made in the
    // upstream process can be subtracted from a time read here.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void spin(int ms)
{
    // Waits without blocking the thread: the relay and the test servers live on this thread's
    // event loop and go on working meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    // Blocks the caller but keeps the event loop turning, so a task that needs this thread can
    // still finish.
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
        // Without a fixture the codec is reported and skipped, and the other one still runs.
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            std::printf("%s: %s\n", name, qPrintable(error));
            continue;
        }
        const QByteArray ts = file.readAll();
        for (const int mib : {4, 16, 32}) {
            // A new generator for each size, so every buffer begins at the same point of the
            // stream.
            test::FakeMediaTs live(ts);
            // The division rounds down to whole packets: 4 MiB asks for 22310 packets, or 4194280
            // bytes. The speeds therefore use the buffer's real size, not the nominal one.
            const QByteArray buffer = live.next(qsizetype(mib) * 1024 * 1024 / kTsPacket);
            double best = 1e9;
            double bestMemchr = 1e9;
            qsizetype keys = 0;
            size_t syncs = 0;
            // The best of seven runs is kept for both passes, which leaves out runs disturbed by
            // other work.
            for (int run = 0; run < 7; ++run) {
                auto start = std::chrono::steady_clock::now();
                const auto found = tsKeyframes(buffer);
                best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                // A scan without a result counts as zero keyframes.
                keys = found ? found->offsets.size() : 0;
                start = std::chrono::steady_clock::now();
                const char *p = buffer.constData();
                const char *end = p + buffer.size();
                syncs = 0;
                // Counts every 0x47 byte, including those inside payloads, so the hits can exceed
                // the number of packets. After a hit in the last byte the length is 0 and memchr
                // returns null, which ends the loop.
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
    // Weak pointers: one whose responder has been deleted turns null and the timer skips it, so
    // the list needs no clean-up.
    std::vector<QPointer<HttpResponder>> streams;
    // Room for about 13 seconds of one stream that isn't being read.
    server.setMaxPendingBytes(64 * 1024 * 1024);
    server.setHandler([&](const HttpRequest &, HttpResponder *responder) {
        // No length and no chunked framing, so the body holds nothing but the frames. Framing
        // bytes in between would shift the positions at which readers look for stamps.
        responder->begin(200, {{"Content-Type", "video/mp2t"}}, -1, HttpResponder::Framing::CloseDelimited);
        streams.push_back(responder);
    });
    if (!server.listen(0))
        return 1;
    std::printf("%d\n", server.port());
    // Standard output goes to a file here and would otherwise stay buffered, while the parent
    // waits for this line to learn the port.
    std::fflush(stdout);
    QByteArray frame(kFrame, '\0');
    for (qsizetype i = 0; i < kFramePackets; ++i) {
        char *p = frame.data() + i * kTsPacket;
        // An MPEG-TS header with PID 0x1FFF, the null packet: the stream is valid transport stream
        // data that carries no video.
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
        // Works out how many chunks are due since the start, not per tick, so a late tick catches
        // up and the rate doesn't drift. After 10 ms, 50,000 / 5264 gives 9 chunks.
        const qint64 due = qint64(double(clock.nsecsElapsed()) / 1e9 * kRate / double(kFrame));
        for (; sent < due; ++sent) {
            const qint64 stamp = monotonicNs();
            // The stamp sits in bytes 4 to 11 of the chunk, just after the first packet's header.
            // It stays in host byte order, as both processes run on the same machine.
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

// Filled by its own thread. Others may read the results only after joining it.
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
    // A failed connection leaves no samples and zero CPU time.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.constData(), size_t(request.size()), 0);
    // Taken on the reading thread itself, after connecting, so set-up isn't counted.
    const double cpuAtStart = threadCpuSeconds();
    // A receive gives up after 200 ms, so a silent stream can't keep the thread from seeing the
    // stop flag.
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
        // A timeout or an error goes back to the stop check.
        if (got < 0)
            continue;
        // One arrival time serves all stamps in this block, so chunks that queued up together show
        // their waiting time.
        const qint64 now = monotonicNs();
        qsizetype from = 0;
        // A negative position means the response head isn't complete yet.
        if (position < 0) {
            head.append(buffer.data(), got);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            // Finds where the body starts in this block, as the head may have come in pieces. With
            // 60 bytes from before, 500 now and the blank line at 196, the body has 560 - 196 - 4
            // = 360 bytes here and starts at offset 140.
            from = got - (head.size() - end - 4);
            position = 0;
        }
        for (qsizetype i = from; i < got; ++i, ++position) {
            const qint64 inFrame = position % kFrame;
            if (inFrame < 12) {
                stamp[inFrame] = buffer[size_t(i)];
                // With byte 11 the stamp is complete. Both stamp and position outlive a block, so
                // a stamp split over two receives is still put together.
                if (inFrame == 11) {
                    qint64 sentAt = 0;
                    std::memcpy(&sentAt, stamp + 4, sizeof sentAt);
                    reader->latencyMs.push_back(double(now - sentAt) / 1e6);
                }
            } else {
                // Jumps to the end of the chunk or of the block, whichever is nearer. The 1 is
                // taken off because the loop's own step adds it back: from byte 12 of a block
                // holding one chunk, 5251 is added and the step lands on 5264.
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
    // -1 marks a case without samples.
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // The rank is rounded down: of 100 values, p99 takes index 98. Sorting works on a copy, so the
    // caller's order stays.
    return values[size_t(p * double(values.size() - 1))];
}

// The least that relaying a chunk costs on this machine: one thread that waits
// for the upstream sockets, recv()s each chunk into one buffer and send()s it
// on, and with files gathers 64 KiB for each write(2) as the relay does. These
// are the system calls no relay can do without, and none of the relay's own
// work. The bare form waits in poll(2); the Qt form waits in a thread's own
// Qt event loop on a QSocketNotifier per socket, which is what any relay on
// Qt's event loop pays for its wakes.
enum class Floor { Bare, QtLoop };

// Runs on a thread of its own. The pointers belong to the caller, who must keep them alive until
// the thread has ended. It expects exactly as many clients as there are streams.
void floorLoop(Floor kind, quint16 upstreamPort, int streams, int listenFd, const QString &dir,
               std::atomic<bool> *stop, double *cpuSeconds)
{
    struct Pipe {
        int up = -1;
        int down = -1;
        int file = -1;
        QByteArray gathered;
    };
    // Sized once and not changed afterwards, because the notifiers below hold references to its
    // elements.
    std::vector<Pipe> pipes(static_cast<size_t>(streams));
    std::vector<char> buffer(256 * 1024);
    const QByteArray request = "GET /live.ts HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n";
    // Reads to the end of a head and gives what came after it.
    const auto skipHead = [&](int fd) {
        // Gives empty bytes if the peer closes or fails before the blank line.
        QByteArray in;
        while (in.indexOf("\r\n\r\n") < 0) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                return QByteArray();
            in.append(buffer.data(), got);
        }
        return in.mid(in.indexOf("\r\n\r\n") + 4);
    };
    for (int i = 0; i < streams; ++i) {
        Pipe &pipe = pipes[size_t(i)];
        // Blocks until the next client connects, so the streams are set up one after another
        // before relaying begins.
        pipe.down = ::accept(listenFd, nullptr, nullptr);
        skipHead(pipe.down);
        pipe.up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(upstreamPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(pipe.up, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::send(pipe.up, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        // Body bytes that came with the upstream's head must go on to the client. Dropping them
        // would shift every later stamp in the reader's count.
        const QByteArray first = head + skipHead(pipe.up);
        ::send(pipe.down, first.constData(), size_t(first.size()), MSG_NOSIGNAL);
        // Turns off Nagle's algorithm, so a small send isn't held back waiting for an
        // acknowledgement.
        const int one = 1;
        ::setsockopt(pipe.down, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!dir.isEmpty()) {
            const QByteArray path = QFile::encodeName(dir + QStringLiteral("/floor-%1.ts").arg(i));
            pipe.file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            pipe.gathered.reserve(128 * 1024);
        }
    }
    // One chunk of one stream: false once its upstream ended.
    const auto relay = [&](Pipe &pipe) {
        // Doesn't wait: one stream without data must not hold up the others on this thread.
        const ssize_t got = ::recv(pipe.up, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got < 0)
            return true;
        ::send(pipe.down, buffer.data(), size_t(got), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (pipe.file >= 0) {
            pipe.gathered.append(buffer.data(), got);
            if (pipe.gathered.size() >= 64 * 1024) {
                // A failed write ends the file for this stream, while the relaying goes on.
                if (::write(pipe.file, pipe.gathered.constData(), size_t(pipe.gathered.size())) < 0)
                    pipe.file = -1;
                // resize(0) keeps the reserved memory, so gathering the next block needn't
                // allocate it again.
                pipe.gathered.resize(0);
            }
        }
        return true;
    };
    // Counted from here, so accepting and connecting stay out of the figure.
    const double cpuAtStart = threadCpuSeconds();
    if (kind == Floor::Bare) {
        std::vector<pollfd> polls;
        for (const Pipe &pipe : pipes)
            polls.push_back({pipe.up, POLLIN, 0});
        while (!stop->load()) {
            // The 200 ms limit lets the loop see the stop flag when no data comes.
            if (::poll(polls.data(), nfds_t(polls.size()), 200) <= 0)
                continue;
            for (size_t i = 0; i < polls.size(); ++i) {
                // poll(2) ignores negative descriptors, so an ended stream drops out while the
                // indices still match those of the pipes.
                if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) && !relay(pipes[i]))
                    polls[i].fd = -1;
            }
        }
    } else {
        QEventLoop loop;
        std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
        for (Pipe &pipe : pipes) {
            auto notifier = std::make_unique<QSocketNotifier>(pipe.up, QSocketNotifier::Read);
            QSocketNotifier *n = notifier.get();
            QObject::connect(n, &QSocketNotifier::activated, n, [&pipe, n, &relay] {
                // At the end of a stream the socket stays readable, so a notifier left on would
                // fire without pause.
                if (!relay(pipe))
                    n->setEnabled(false);
            });
            notifiers.push_back(std::move(notifier));
        }
        QTimer stopped; // ten looks a second beside a thousand chunks
        QObject::connect(&stopped, &QTimer::timeout, &loop, [&] {
            if (stop->load())
                loop.quit();
        });
        stopped.start(100);
        loop.exec();
    }
    *cpuSeconds = threadCpuSeconds() - cpuAtStart;
    for (const Pipe &pipe : pipes) {
        for (const int fd : {pipe.up, pipe.down, pipe.file}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
}

// The latencies of all readers are pooled, so the percentiles speak for the whole case and not for
// one stream.
struct Run {
    double cpuPerStream = 0;       // the relaying thread, % of a core
    double directCpuPerStream = 0; // a direct reader's thread
    std::vector<double> relayed;
    std::vector<double> direct;
};

// Readers of the relayed streams (the ports and paths given) and as many
// direct ones, for kSeconds; the relaying thread's CPU is what `cpuSeconds`
// gives at the end of that time.
template <typename Cpu>
Run readAll(quint16 upstreamPort, const std::vector<std::pair<quint16, QByteArray>> &targets, Cpu &&cpuSeconds)
{
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Reader>> relayed;
    std::vector<std::unique_ptr<Reader>> direct;
    QElapsedTimer wall;
    wall.start();
    // Each relayed reader has a direct one beside it at the same time, so both meet the same
    // machine load, and the upstream serves twice as many streams.
    for (const auto &[port, path] : targets) {
        auto r = std::make_unique<Reader>();
        // The reader stays at the same address when its owner moves into the vector, so the
        // pointer given to the thread remains good.
        r->thread = std::thread(readStream, port, path, &stop, r.get());
        relayed.push_back(std::move(r));
        auto d = std::make_unique<Reader>();
        d->thread = std::thread(readStream, upstreamPort, QByteArray("/live.ts"), &stop, d.get());
        direct.push_back(std::move(d));
    }
    // The event loop turning here is also what runs the relay in the relay cases.
    spin(kSeconds * 1000);
    // Taken before the readers are stopped, so joining them isn't charged to the relay. In the
    // floor cases this call itself ends the floor's thread.
    const double cpu = cpuSeconds();
    const double seconds = double(wall.elapsed()) / 1000;
    stop = true;
    Run run;
    double directCpu = 0;
    for (auto &r : relayed) {
        // After the join the thread no longer writes, so its samples can be read without a lock.
        r->thread.join();
        run.relayed.insert(run.relayed.end(), r->latencyMs.begin(), r->latencyMs.end());
    }
    for (auto &d : direct) {
        d->thread.join();
        directCpu += d->cpuSeconds;
        run.direct.insert(run.direct.end(), d->latencyMs.begin(), d->latencyMs.end());
    }
    const double streams = double(targets.size());
    // For example, 0.2 s of CPU over 5 s with 4 streams gives 1 % of a core per stream.
    run.cpuPerStream = 100.0 * cpu / seconds / streams;
    run.directCpuPerStream = 100.0 * directCpu / seconds / streams;
    return run;
}

void relayedStreams(const QString &self, const QList<int> &counts, const QList<bool> &tees)
{
    QTemporaryDir dir;
    // Started apart, with its port in a file: a child's pipes and exit watch
    // would sit in the relay thread's poll set beside the relay's own sockets.
    QProcess child;
    // The upstream is this same program started again with --upstream, which main checks first.
    child.setProgram(self);
    child.setArguments({QStringLiteral("--upstream")});
    const QString portFile = dir.filePath(QStringLiteral("upstream.port"));
    child.setStandardOutputFile(portFile);
    qint64 pid = 0;
    if (!child.startDetached(&pid)) {
        std::printf("upstream did not start\n");
        return;
    }
    // Used as a scope guard: a detached child outlives its QProcess, so the deleter kills it on
    // every return from here on. The pointer only has to be non-null, since the pid is captured by
    // value.
    const std::unique_ptr<void, std::function<void(void *)>> stopChild(&pid, [pid](void *) { ::kill(pid_t(pid), SIGKILL); });
    quint16 upstreamPort = 0;
    for (int i = 0; i < 200 && upstreamPort == 0; ++i) { // ten seconds at most
        QFile port(portFile);
        const QByteArray line = port.open(QIODevice::ReadOnly) ? port.readLine() : QByteArray();
        // The number is taken only once its newline is there, as a line still being written could
        // give a shortened port.
        if (line.endsWith('\n'))
            upstreamPort = line.trimmed().toUShort();
        else
            QThread::msleep(50);
    }
    if (upstreamPort == 0) {
        std::printf("upstream did not start\n");
        return;
    }
    const QString source = QStringLiteral("http://127.0.0.1:%1/live.ts").arg(upstreamPort);
    std::printf("== %d s of 40 Mbit/s streams through the relay beside direct (one process upstream); each floor "
                "is a thread that only recv()s and send()s each chunk (and write(2)s 64 KiB at a time with files)\n",
                kSeconds);
    // BENCH_RELAY_IDLE_FDS=N gives the relay thread N idle notifiers beside
    // its own sockets, as the application's other sockets and pipes sit in
    // its main thread's poll set: each wake of the relay polls them all.
    std::vector<std::unique_ptr<QSocketNotifier>> idle;
    // An unset variable reads as 0, so no idle notifiers are made by default.
    for (int i = 0; i < qEnvironmentVariableIntValue("BENCH_RELAY_IDLE_FDS"); ++i) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            break;
        idle.push_back(std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read)); // the write end stays open, unwritten
    }
    for (const bool tee : tees) {
        for (const int streams : counts) {
            // Each case begins with a fresh relay, so streams and files of the case before don't
            // add to its CPU time.
            LiveTee::resetInstance();
            LiveTee &relay = LiveTee::instance();
            std::vector<std::pair<quint16, QByteArray>> targets;
            for (int i = 0; i < streams; ++i) {
                const QString url = awaitTask(relay.urlFor(source));
                // Recording is set up before the readers start, so the measured time includes the
                // file writing.
                if (tee)
                    QCoro::waitFor(relay.recordTo(url, dir.filePath(QStringLiteral("%1-%2.ts").arg(streams).arg(i))));
                const QUrl parsed(url);
                // Port and path are enough, because readStream connects to the loopback address.
                targets.push_back({quint16(parsed.port()), parsed.path().toUtf8()});
            }
            // The relay runs on this thread, so this thread's CPU time is the relay's. Setting up
            // the addresses and recordings is already past.
            const double cpuBefore = threadCpuSeconds();
            const Run run = readAll(upstreamPort, targets, [&] { return threadCpuSeconds() - cpuBefore; });
            const double p99Relay = percentile(run.relayed, 0.99);
            const double p99Direct = percentile(run.direct, 0.99);
            std::printf("%d stream(s)%s: latency p50 %.3f / p99 %.3f ms relayed, p50 %.3f / p99 %.3f ms direct, "
                        "added p99 %.3f ms; relay thread CPU %.2f %% of a core per stream (a direct reader's "
                        "thread: %.2f %%; %zu chunks)\n",
                        streams, tee ? " with tee files" : "", percentile(run.relayed, 0.5), p99Relay,
                        percentile(run.direct, 0.5), p99Direct, p99Relay - p99Direct, run.cpuPerStream,
                        run.directCpuPerStream, run.relayed.size());
            // The relay goes away before the floors are measured, and the loop runs a little so
            // pending clean-up doesn't fall into their time.
            LiveTee::resetInstance();
            spin(200);

            for (const Floor kind : {Floor::Bare, Floor::QtLoop}) {
                const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                // The port stays 0, so the system picks a free one and getsockname puts it into
                // the same structure for the readers.
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                if (::bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                    || ::listen(listenFd, 16) != 0
                    || ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
                    std::printf("floor: no socket\n");
                    ::close(listenFd);
                    continue;
                }
                // Declared before the thread that writes to them, and the wait below ends that
                // thread before they go out of scope.
                std::atomic<bool> stopFloor{false};
                double floorCpu = 0;
                const QString files = tee ? dir.path() : QString();
                // A QThread, so that the Qt form has an event loop of its own.
                std::unique_ptr<QThread> floor(QThread::create(floorLoop, kind, upstreamPort, streams, listenFd, files,
                                                               &stopFloor, &floorCpu));
                // The socket is listening already, so clients that connect before the thread
                // accepts them wait in the queue.
                floor->start();
                const std::vector<std::pair<quint16, QByteArray>> floorTargets(
                    size_t(streams), {ntohs(address.sin_port), QByteArray("/live.ts")});
                // The order matters: stop the loop, wait for the thread to end, then read the CPU
                // time it stores as it finishes. Blocking here is fine, as the floor doesn't need
                // this thread's event loop.
                const Run bare = readAll(upstreamPort, floorTargets, [&] {
                    stopFloor = true;
                    floor->wait();
                    return floorCpu;
                });
                ::close(listenFd);
                std::printf("  floor, %s: added p99 %.3f ms; its thread's CPU %.2f %% of a core per stream\n",
                            kind == Floor::Bare ? "poll(2) loop" : "Qt event loop",
                            percentile(bare.relayed, 0.99) - percentile(bare.direct, 0.99), bare.cpuPerStream);
                spin(200);
            }
        }
    }
}

// --- (3) first frame in libmpv ------------------------------------------------------

double firstFrameMs(const QString &url)
{
    // Gives the milliseconds from the load command to the start of playback, or -1 if the file
    // ends first or 15 seconds pass.
    mpv_handle *h = mpv_create();
    // Set before mpv_initialize so they hold from the start. They keep out the user's
    // configuration, and the null outputs need no display or sound device.
    for (const auto &[name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"},
                                      {"terminal", "no"}, {"ytdl", "no"}, {"input-default-bindings", "no"}})
        mpv_set_option_string(h, name, value);
    mpv_initialize(h);
    const QByteArray u = url.toUtf8();
    const char *cmd[] = {"loadfile", u.constData(), nullptr};
    QElapsedTimer clock;
    clock.start();
    // Asynchronous, because the provider and the relay answer on this thread, and a blocking load
    // would wait for servers that can't run.
    mpv_command_async(h, 0, cmd);
    double ms = -1;
    bool ended = false;
    while (ms < 0 && !ended && clock.elapsed() < 15000) {
        // A timeout of 0 takes the queued events without blocking, until MPV_EVENT_NONE says that
        // the queue is empty.
        for (mpv_event *e = mpv_wait_event(h, 0); e->event_id != MPV_EVENT_NONE; e = mpv_wait_event(h, 0)) {
            // mpv sends this event when playback starts after a load. Only the first one is kept.
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART && ms < 0)
                ms = double(clock.nsecsElapsed()) / 1e6;
            if (e->event_id == MPV_EVENT_END_FILE)
                ended = true;
        }
        // Lets the servers work between looks at the queue. It also makes the measurement about 2
        // ms coarse, the same for both ways.
        spin(2);
    }
    const char *stop[] = {"stop", nullptr};
    mpv_command_async(h, 0, stop);
    // Gives the servers time to see the connection close before the next open.
    spin(100);
    mpv_terminate_destroy(h);
    return ms;
}

void firstFrames(const QString &fixtures)
{
    // libmpv needs the C numeric locale, and QCoreApplication has by now set the one from the
    // environment.
    std::setlocale(LC_NUMERIC, "C");
    test::FakeProvider provider(fixtures);
    QString error;
    const QString h264 = test::FakeMedia::liveTsOf(test::FakeMedia::Video::H264, &error);
    const test::FakeMedia media = test::FakeMedia::ensure();
    provider.setMedia(media);
    // The number ties the H.264 stream to the address that liveUrl(101) gives below.
    if (h264.isEmpty() || !provider.setLiveMedia(101, h264) || !provider.listen()) {
        std::printf("provider did not start: %s\n", qPrintable(error));
        return;
    }
    LiveTee::resetInstance();
    std::vector<double> direct;
    std::vector<double> relayed;
    // Ten opens each way, taken in turn, so slow changes in the machine's load touch both about
    // equally.
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0) {
            direct.push_back(firstFrameMs(provider.liveUrl(101)));
        } else {
            // Asked for before the clock in firstFrameMs starts, so getting the relay's address
            // isn't part of the time.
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
    // Checked before the steps: the child must serve streams, not run the benchmarks and start a
    // child of its own.
    if (app.arguments().contains(QStringLiteral("--upstream")))
        return upstreamChild();
    // One step alone when named (scan, streams, frames), else all three.
    const QStringList steps = app.arguments().mid(1);
    const auto wanted = [&](const char *step) { return steps.isEmpty() || steps.contains(QLatin1String(step)); };
    if (wanted("scan"))
        scanning();
    if (wanted("streams")) {
        // BENCH_RELAY_STREAMS="1" and BENCH_RELAY_TEE=0|1 narrow the runs (to profile one case).
        QList<int> counts;
        // Extra spaces are ignored, so "1  8" gives the two counts 1 and 8.
        for (const QString &n : qEnvironmentVariable("BENCH_RELAY_STREAMS", QStringLiteral("1 4 8")).split(u' ', Qt::SkipEmptyParts))
            counts.append(n.toInt());
        QList<bool> tees = {false, true};
        // Tests whether the variable is set, not just its value, because 0 is a choice too:
        // without tee files only. Unset runs both.
        if (qEnvironmentVariableIsSet("BENCH_RELAY_TEE"))
            tees = {qEnvironmentVariableIntValue("BENCH_RELAY_TEE") != 0};
        relayedStreams(app.applicationFilePath(), counts, tees);
    }
    if (wanted("frames"))
        firstFrames(QStringLiteral(ZELVO_BENCH_FIXTURES));
    return 0;
}
