// SMB client benchmark against a local smbd (signing mandatory), each figure
// beside smbclient in the same run:
//  - a 1 GiB random file read by `openRead` into a null sink, against
//    `smbclient -c 'get big.bin /dev/null'` held to dialect 2.1 (the same
//    signing work; target: at least 0.9 of its rate), its default dialect
//    printed beside;
//  - a 10,000-entry folder: connect, `list` and close, against the whole
//    `smbclient -c ls` run (target: within 1.5 times);
//  - the read again with a 1 ms round trip: client and smbd in two network
//    namespaces joined by a veth pair, 0.5 ms each way (netem where the
//    kernel has it, else our own delay line in front of smbd, for both
//    clients alike; target: at least 0.8 of smbclient).
// Beside each of our figures: how late a 5 ms timer ran on the event loop.
// Needs root (smbd, namespaces), samba, smbclient, libnss-wrapper, iproute2.
#include "homenet/smb/smbclient.h"
#include "support/homenet/samba.h"
#include "support/randomfile.h"
#include "support/settle.h"
#include "support/stallprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using zelvo::smb::SmbClient;
using zelvo::smb::SmbReadStream;
using Clock = std::chrono::steady_clock;

// Sizes go through qint64 because 1024 * kMiB, 1,073,741,824 bytes, is compared with byte totals
// of that type and multiplied freely here.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 bigSize = 1024 * kMiB;
constexpr qint64 rttSize = 256 * kMiB;
constexpr int listSize = 10000;
constexpr int runs = 3;
// Both halves of the round-trip run use this number: the server half listens on it and
// roundTripBench hands it to the client half.
constexpr int delayLinePort = 4455;

// The steady clock does not jump when the system time is set, so a run's length stays right.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The share name here must match the //host/media that smbclient() opens, or the two sides would
// not read the same files.
SmbClient::Settings alice(const QString &host, quint16 port)
{
    return {host, port, u"media"_s, QString::fromLatin1(zelvo::test::Samba::user),
            QString::fromLatin1(zelvo::test::Samba::password), {}};
}

// Settings and path come by value because a coroutine keeps such copies in its frame, whereas a
// reference could dangle after a suspension. A failure is held back until close() has run, then
// thrown on to the caller.
QCoro::Task<qint64> readAll(SmbClient::Settings settings, QString path)
{
    SmbClient client(settings);
    std::exception_ptr failure;
    qint64 total = 0;
    try {
        co_await client.connect();
        SmbReadStream stream = client.openRead(path);
        for (;;) {
            // An empty optional ends the stream; a chunk is only counted and then dropped, which
            // makes this the null sink.
            const std::optional<QByteArray> chunk = co_await stream.next();
            if (!chunk)
                break;
            total += chunk->size();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    client.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return total;
}

// Connect, list and close all happen in here, so the caller's clock covers a whole session and not
// just the listing.
QCoro::Task<qint64> listAll(SmbClient::Settings settings, QString path)
{
    SmbClient client(settings);
    std::exception_ptr failure;
    qint64 count = 0;
    try {
        co_await client.connect();
        const QList<zelvo::smb::SmbEntry> entries = co_await client.list(path);
        count = entries.size();
    } catch (...) {
        failure = std::current_exception();
    }
    client.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return count;
}

// Rethrowing is the only way to get at the message inside an exception_ptr. The caller sees a
// failure as an empty optional, with the reason already on stderr.
template <typename T>
std::optional<T> settled(zelvo::test::Settled<T> result)
{
    if (!result.error)
        return result.value;
    try {
        std::rethrow_exception(result.error);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ours failed: %s\n", error.what());
    }
    return std::nullopt;
}

struct Timed {
    // Stays or becomes -1 when the run failed or came out with the wrong amount; callers test for
    // a negative value.
    double seconds = -1;
    double lateMs = 0;
};

// The probe runs on the event loop while the read does. Its worst gap less the 5 ms interval is
// the lateness: a gap of 12 ms gives 7, one of 4 ms gives 0.
Timed oursRead(const QString &host, quint16 port, const QString &path, qint64 expected)
{
    zelvo::test::StallProbe probe;
    const auto start = Clock::now();
    const std::optional<qint64> bytes = settled(zelvo::test::run(readAll(alice(host, port), path)));
    probe.stop();
    Timed timed {seconds(start), double(std::max<qint64>(0, probe.worstMs() - 5))};
    // An empty optional is unequal to any number, so a failed read takes this branch too and is
    // printed as -1 bytes. A short read must not count as a fast one.
    if (bytes != expected) {
        std::fprintf(stderr, "ours read %lld bytes, not %lld\n", (long long)bytes.value_or(-1), (long long)expected);
        timed.seconds = -1;
    }
    return timed;
}

Timed oursList(const QString &host, quint16 port, const QString &path)
{
    zelvo::test::StallProbe probe;
    const auto start = Clock::now();
    const std::optional<qint64> count = settled(zelvo::test::run(listAll(alice(host, port), path)));
    probe.stop();
    Timed timed {seconds(start), double(std::max<qint64>(0, probe.worstMs() - 5))};
    // The count has to be exact, so `.` and `..` must not be among the entries that list()
    // returns.
    if (count != listSize) {
        std::fprintf(stderr, "ours listed %lld entries\n", (long long)count.value_or(-1));
        timed.seconds = -1;
    }
    return timed;
}

// The whole smbclient run, in seconds; -1 when it failed.
double smbclient(const QString &host, quint16 port, const QString &command, bool dialect21)
{
    // The user name is written out here while alice() takes it from Samba::user; the two have to
    // agree.
    QStringList arguments = {u"//"_s + host + u"/media"_s, u"-p"_s, QString::number(port), u"-U"_s,
                             u"alice%"_s + QString::fromLatin1(zelvo::test::Samba::password)};
    if (dialect21)
        arguments << u"--option=client max protocol=SMB2_10"_s;
    arguments << u"-c"_s << command;
    // Started before the process is, so launching smbclient is part of its figure.
    const auto start = Clock::now();
    QProcess process;
    // Dropping standard output keeps this process from having to buffer a 10,000-line listing;
    // stderr stays piped for the failure message.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(u"smbclient"_s, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "smbclient failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return seconds(start);
}

// For example 1 GiB in 2 s is 512 MiB/s. The check for zero keeps a failed time from dividing.
double rate(qint64 bytes, double seconds) { return seconds > 0 ? double(bytes) / kMiB / seconds : 0; }

// Ours and smbclient (at 2.1, and at its default) reading `path` on one
// server, best of `runs` each.
bool compareReads(const QString &label, const QString &host, quint16 port, const QString &path, qint64 size,
                  double target, bool withDefault)
{
    // 1e9 seconds is longer than a run can take, so the first good run replaces it. `late` belongs
    // to our fastest run, not to the worst of all runs.
    double ours = 1e9, theirs = 1e9, theirsDefault = 1e9, late = 0;
    // The clients take turns within each round, so a machine that slows down or warms up during
    // the bench affects both.
    for (int run = 0; run < runs; ++run) {
        const double reference = smbclient(host, port, u"get "_s + path + u" /dev/null"_s, true);
        const Timed timed = oursRead(host, port, path, size);
        if (reference < 0 || timed.seconds < 0)
            return false;
        theirs = std::min(theirs, reference);
        if (timed.seconds < ours) {
            ours = timed.seconds;
            late = timed.lateMs;
        }
        if (withDefault) {
            const double plain = smbclient(host, port, u"get "_s + path + u" /dev/null"_s, false);
            // Unlike the two runs above, a failure here only skips the figure. If each round
            // fails, 1e9 stays and prints as 0 MiB/s.
            if (plain > 0)
                theirsDefault = std::min(theirsDefault, plain);
        }
    }
    // Both sides read the same size, so the ratio of rates is the inverse ratio of times: theirs
    // 2.0 s and ours 2.5 s give 0.80. The target is only printed; missing it does not make the
    // function return false.
    std::printf("%s: ours %.0f MiB/s (the 5 ms probe ran at most %.1f ms late), smbclient at SMB2_10 %.0f MiB/s: "
                "%.2f of it (target %.1f)\n",
                qPrintable(label), rate(size, ours), late, rate(size, theirs), theirs / ours, target);
    if (withDefault)
        std::printf("%s: smbclient at its default dialect %.0f MiB/s\n", qPrintable(label), rate(size, theirsDefault));
    // Child processes write to the same output, so our text must leave the buffer before theirs
    // arrives.
    std::fflush(stdout);
    return true;
}

// A delay line in front of smbd: each direction's bytes are held `delay`
// before they go on. Blocking sockets, two threads per direction.
class DelayLine {
public:
    DelayLine(quint16 target, std::chrono::microseconds delay)
        : _target(target)
        , _delay(delay)
    {
    }

    // Returns once the port is bound and listening, so a client may connect right after. The
    // detached thread uses this object, which therefore has to outlive it.
    bool listen(const char *address, quint16 port)
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        if (::bind(_listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(_listener, 16) != 0)
            return false;
        std::thread([this] { acceptLoop(); }).detach();
        return true;
    }

private:
    struct Pipe {
        std::mutex lock;
        std::condition_variable ready;
        // One reader adds the same delay to a rising clock, so due times never go down and the
        // front is always the next to leave.
        std::deque<std::pair<Clock::time_point, std::vector<char>>> held;
        bool ended = false;
    };

    void acceptLoop()
    {
        for (int i = 0; i < 1000; ++i) {
            const int client = ::accept(_listener, nullptr, nullptr);
            if (client < 0)
                return;
            // smbd is reached over loopback, in the same namespace as this line; only the client's
            // side crosses the veth pair.
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in where {};
            where.sin_family = AF_INET;
            where.sin_port = htons(_target);
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
                ::close(client);
                ::close(server);
                // One failed connection costs only that client; the loop goes on accepting.
                continue;
            }
            // Without this, Nagle's algorithm could hold small requests back and add waiting that
            // is not the configured delay.
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Each direction gets its own pipe and delay, so 500 us each way makes the 1 ms round
            // trip.
            relay(client, server);
            relay(server, client);
        }
    }

    // Reading and writing are split so that the delay adds latency without capping the rate.
    // Pieces read at 0.0 and 0.1 ms leave at about 0.5 and 0.6 ms; a single thread that read,
    // slept and wrote would pass at most one buffer per 0.5 ms.
    void relay(int from, int to)
    {
        // Shared because both threads are detached and either may finish first.
        auto pipe = std::make_shared<Pipe>();
        const std::chrono::microseconds delay = _delay;
        std::thread([pipe, from, delay] {
            std::vector<char> buffer(256 * 1024);
            for (;;) {
                // Read before taking the lock: it can block for long, and the writer must still
                // get at the queue meanwhile.
                const ssize_t got = ::read(from, buffer.data(), buffer.size());
                const std::lock_guard<std::mutex> guard(pipe->lock);
                // End of stream and a read error are treated alike: what is already queued still
                // goes out, then the writer stops.
                if (got <= 0) {
                    pipe->ended = true;
                    pipe->ready.notify_one();
                    return;
                }
                pipe->held.emplace_back(Clock::now() + delay, std::vector<char>(buffer.begin(), buffer.begin() + got));
                pipe->ready.notify_one();
            }
        }).detach();
        std::thread([pipe, to] {
            for (;;) {
                std::unique_lock<std::mutex> guard(pipe->lock);
                // The condition is checked under the lock, so a piece queued before the wait began
                // is not missed and a spurious wake-up does no harm.
                pipe->ready.wait(guard, [&] { return !pipe->held.empty() || pipe->ended; });
                // Reached only when the queue is drained and the reader has ended. Closing just
                // the write half passes the end of stream on while the opposite direction keeps
                // flowing.
                if (pipe->held.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                auto [due, bytes] = std::move(pipe->held.front());
                pipe->held.pop_front();
                // Released before the sleep, or the reader could not queue anything until this
                // piece was due.
                guard.unlock();
                std::this_thread::sleep_until(due);
                // A blocking write may still take only part of the bytes, so it goes on from
                // `sent`.
                for (size_t sent = 0; sent < bytes.size();) {
                    const ssize_t put = ::write(to, bytes.data() + sent, bytes.size() - sent);
                    if (put <= 0)
                        return;
                    sent += size_t(put);
                }
            }
        }).detach();
    }

    quint16 _target;
    std::chrono::microseconds _delay;
    int _listener = -1;
};

// Inside the server namespace: smbd with the file, behind the delay line,
// until standard input closes.
int rttServer(const QString &workDir, const char *address, int delayUs)
{
    zelvo::test::Samba samba(workDir);
    const QString why = samba.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // The file has to be complete before "ready" is printed, since the client half starts reading
    // on that word.
    if (!zelvo::test::writeRandomFile(samba.shareDir(u"media"_s) + u"/rtt.bin"_s, rttSize))
        return 1;
    // With a delay of 0 the line stays in the path but its pieces are due at once.
    DelayLine line(samba.port(), std::chrono::microseconds(delayUs));
    if (!line.listen(address, delayLinePort)) {
        std::fprintf(stderr, "the delay line cannot listen on %s\n", address);
        return 1;
    }
    // roundTripBench expects this as the first line on standard output, so nothing may be printed
    // there earlier. The flush is needed because output to a pipe is fully buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    char byte;
    // Blocks until the parent closes its end of the pipe, which also happens if the parent dies.
    while (::read(0, &byte, 1) > 0) {
    }
    samba.stop();
    return 0;
}

// Forwarded channels let the client half's figures reach the terminal. The 30 s limit covers that
// half as a whole: three rounds of two reads, 256 MiB each.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// Two namespaces joined by a veth pair, 0.5 ms each way; the client half of
// the bench runs in one, smbd in the other.
bool roundTripBench(const QString &self, const QString &workDir)
{
    // The process id keeps two benches from clashing over names, and is short enough for Linux's
    // limit of 15 characters on interface names.
    const QString tag = QString::number(::getpid());
    const QString clientNs = u"zsmbc"_s + tag, serverNs = u"zsmbs"_s + tag;
    const QString clientIf = u"zc"_s + tag, serverIf = u"zs"_s + tag;
    const QString ip = u"ip"_s;
    // The chain stops at the first command that fails. Loopback is brought up too, as it starts
    // down in a new namespace and the delay line reaches smbd through it.
    bool ok = run(ip, {u"netns"_s, u"add"_s, clientNs}) && run(ip, {u"netns"_s, u"add"_s, serverNs})
              && run(ip, {u"link"_s, u"add"_s, clientIf, u"netns"_s, clientNs, u"type"_s, u"veth"_s, u"peer"_s,
                          u"name"_s, serverIf, u"netns"_s, serverNs})
              && run(ip, {u"-n"_s, clientNs, u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, clientIf})
              && run(ip, {u"-n"_s, serverNs, u"addr"_s, u"add"_s, u"10.77.0.2/24"_s, u"dev"_s, serverIf})
              && run(ip, {u"-n"_s, clientNs, u"link"_s, u"set"_s, clientIf, u"up"_s})
              && run(ip, {u"-n"_s, serverNs, u"link"_s, u"set"_s, serverIf, u"up"_s})
              && run(ip, {u"-n"_s, clientNs, u"link"_s, u"set"_s, u"lo"_s, u"up"_s})
              && run(ip, {u"-n"_s, serverNs, u"link"_s, u"set"_s, u"lo"_s, u"up"_s});
    int delayUs = 500;
    if (ok) {
        QProcess netem;
        // netem delays only what an interface sends, so each end needs its own rule to slow both
        // directions.
        netem.start(ip, {u"netns"_s, u"exec"_s, clientNs, u"tc"_s, u"qdisc"_s, u"add"_s, u"dev"_s, clientIf, u"root"_s,
                         u"netem"_s, u"delay"_s, u"500us"_s});
        const bool client = netem.waitForFinished(10000) && netem.exitCode() == 0;
        netem.start(ip, {u"netns"_s, u"exec"_s, serverNs, u"tc"_s, u"qdisc"_s, u"add"_s, u"dev"_s, serverIf, u"root"_s,
                         u"netem"_s, u"delay"_s, u"500us"_s});
        const bool server = netem.waitForFinished(10000) && netem.exitCode() == 0;
        // With netem on both ends the delay line gets 0, so the delay is not applied twice.
        delayUs = client && server ? 0 : 500;
        std::printf("1 ms round trip: %s\n", delayUs ? "no netem here, our delay line holds each direction 0.5 ms"
                                                     : "netem delays each direction 0.5 ms");
    }
    QProcess server;
    if (ok) {
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.setReadChannel(QProcess::StandardOutput);
        // This same program runs again inside the namespace, where main() sends it to rttServer.
        server.start(ip, {u"netns"_s, u"exec"_s, serverNs, self, u"--rtt-server"_s, workDir, u"10.77.0.2"_s,
                          QString::number(delayUs)});
        ok = server.waitForStarted(10000);
        // Waits up to 600 times a second while the server writes its file and starts smbd. A wait
        // that times out is fine as long as the process still runs.
        for (int i = 0; ok && i < 600 && !server.canReadLine(); ++i)
            ok = server.waitForReadyRead(1000) || server.state() == QProcess::Running;
        ok = ok && server.readLine().trimmed() == "ready";
        if (!ok)
            std::fprintf(stderr, "the server namespace did not start: %s\n", server.readAllStandardError().constData());
    }
    if (ok)
        ok = run(ip, {u"netns"_s, u"exec"_s, clientNs, self, u"--rtt-client"_s, u"10.77.0.2"_s,
                      QString::number(delayLinePort)});
    if (server.state() != QProcess::NotRunning) {
        // End of input makes rttServer leave its read loop and stop smbd in order; killing it is
        // the last resort after 15 s.
        server.closeWriteChannel();
        if (!server.waitForFinished(15000))
            server.kill();
    }
    // Done after failures as well, and after the server has gone, since a namespace lives on while
    // a process is in it. The result of the cleanup does not change `ok`.
    run(ip, {u"netns"_s, u"del"_s, clientNs});
    run(ip, {u"netns"_s, u"del"_s, serverNs});
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The counts include the program name: workDir, address and delay make five here, host and
    // port make four below.
    if (arguments.size() == 5 && arguments[1] == u"--rtt-server"_s)
        return rttServer(arguments[2], argv[3], arguments[4].toInt());
    if (arguments.size() == 4 && arguments[1] == u"--rtt-client"_s)
        return compareReads(u"256 MiB over a 1 ms round trip"_s, arguments[2], quint16(arguments[3].toUInt()),
                            u"rtt.bin"_s, rttSize, 0.8, false)
                   ? 0
                   : 1;

    // Declared before the server so that it is destroyed after it; the folder also holds the
    // round-trip server's files until main returns.
    QTemporaryDir work;
    zelvo::test::Samba samba(work.filePath(u"local"_s));
    const QString why = samba.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const QString media = samba.shareDir(u"media"_s);
    if (!zelvo::test::writeRandomFile(media + u"/big.bin"_s, bigSize)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }
    QDir().mkpath(media + u"/many"_s);
    for (int i = 0; i < listSize; ++i) {
        // Names are padded to five digits, so 7 becomes entry-00007.mkv. The files stay empty, as
        // only the listing is timed.
        QFile file(media + u"/many/entry-%1.mkv"_s.arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    std::printf("== SMB read, 1 GiB on 127.0.0.1, signing mandatory\n");
    std::fflush(stdout);
    if (!compareReads(u"1 GiB"_s, u"127.0.0.1"_s, samba.port(), u"big.bin"_s, bigSize, 0.9, true))
        return 1;

    double ours = 1e9, theirs = 1e9, late = 0;
    for (int run = 0; run < 5; ++run) {
        const double reference = smbclient(u"127.0.0.1"_s, samba.port(), u"cd many; ls"_s, true);
        const Timed timed = oursList(u"127.0.0.1"_s, samba.port(), u"many"_s);
        if (reference < 0 || timed.seconds < 0)
            return 1;
        theirs = std::min(theirs, reference);
        if (timed.seconds < ours) {
            ours = timed.seconds;
            late = timed.lateMs;
        }
    }
    // Here the ratio is time over time, the other way round from the reads: ours 150 ms against
    // 100 ms gives 1.50, and lower is better.
    std::printf("10,000-entry folder: ours %.0f ms (connect, list, close; the 5 ms probe ran at most %.1f ms late), "
                "smbclient -c ls %.0f ms: %.2f of it (target at most 1.5)\n",
                ours * 1000, late, theirs * 1000, ours / theirs);
    std::fflush(stdout);
    // The local smbd is stopped first so that it does not run beside the one in the server
    // namespace.
    samba.stop();

    return roundTripBench(QCoreApplication::applicationFilePath(), work.filePath(u"rtt"_s)) ? 0 : 1;
}
