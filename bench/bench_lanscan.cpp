// LAN scan benchmark in a home network of namespaces (tests/support/homenet/
// lanlab): minidlna on the NAS, a host that resets, one that drops, one
// unreachable, the rest of the /24 silent. From the scan's start to its
// answer (discoverLan, outside look-ups included): wall time (target ≤ 6.5 s for a /24), process CPU over the scan
// (target < 0.5 s), and the most TCP sockets open at once, counted at the
// seam and in the process's open sockets sampled every 10 ms (target ≤ 48),
// with the sweep's own floor (⌈silent targets / 48⌉ × 0.7 s) beside. Then
// five /24s (1,024 targets): how many the 5 s budget let be probed.
// Needs root (namespaces) and minidlna, iproute2, nftables.
#include "features/mediasources/mediasourceservice.h"
#include "support/homenet/countinglannet.h"
#include "support/homenet/lanlab.h"
#include "support/homenet/minidlna.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using namespace zelvo;
using zelvo::test::LanLab;


// The TCP sockets this process holds: its socket descriptors found in the
// namespace's TCP tables.
int openTcpSockets()
{
    QSet<QString> mine;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files);
    for (const QString &fd : fds) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
        const QString name = target.section(QLatin1Char('/'), -1);
        if (name.startsWith(QLatin1String("socket:[")))
            mine.insert(name.mid(8, name.size() - 9));
    }
    int count = 0;
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() > 9 && mine.contains(QString::fromLatin1(fields.at(9))))
                ++count;
        }
    }
    return count;
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 threadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QCoro::Task<void> inner()
{
    zelvo::test::CountingLanNet net;
    MediaSourceService::lanNet = &net;
    std::atomic<bool> done {false};
    std::atomic<int> sampledPeak {0};
    // The sampler is the bench's instrument, not the scan: reading the
    // namespace's TCP tables every 10 ms costs more than the scan itself,
    // so its own thread time is taken out of the process's.
    std::atomic<qint64> samplerNs {0};
    std::thread sampler([&] {
        while (!done) {
            const qint64 start = threadCpuNs();
            sampledPeak = std::max(sampledPeak.load(), openTcpSockets());
            samplerNs += threadCpuNs() - start;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const double cpuBefore = cpuSeconds();
    const qint64 samplerBefore = samplerNs;
    QElapsedTimer wall;
    wall.start();
    const QList<MediaConnection> found = co_await MediaSourceService::instance().discoverLan();
    const qint64 ms = wall.elapsed();
    const double sampled = double(samplerNs - samplerBefore) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore - sampled;
    done = true;
    sampler.join();
    const double floor = std::ceil(net.silent / 48.0) * 0.7;
    std::printf("targets probed %d (silent %d), servers found %lld\n", net.swept, net.silent,
                qlonglong(found.size()));
    std::printf("wall %.2f s (sweep floor %.2f s), cpu %.3f s (the socket sampler's own %.3f s left out), "
                "TCP sockets at once: %d at the seam, %d sampled\n",
                double(ms) / 1000.0, floor, cpu, sampled, net.peak, sampledPeak.load());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

int outer(const QString &self)
{
    const QString why = LanLab::unavailable();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "bench_lanscan: %s\n", qPrintable(why));
        return 1;
    }
    for (int extra : {0, 4}) {
        QTemporaryDir dir;
        LanLab lab(QStringLiteral("zlb%1").arg(QCoreApplication::applicationPid()), extra);
        const QString made = lab.make();
        if (!made.isEmpty()) {
            std::fprintf(stderr, "bench_lanscan: %s\n", qPrintable(made));
            return 1;
        }
        zelvo::test::Minidlna::Options options;
        options.netns = lab.ns(QStringLiteral("nas"));
        options.interface = QStringLiteral("eth0");
        options.host = QStringLiteral("192.168.77.20");
        zelvo::test::Minidlna dlna(dir.path(), options);
        const QString started = dlna.start(0);
        if (!started.isEmpty()) {
            std::fprintf(stderr, "bench_lanscan: %s\n", qPrintable(started));
            return 1;
        }
        std::printf("== %s\n", extra == 0 ? "one /24" : "five /24s (1,024 targets after the cut)");
        std::fflush(stdout);
        const zelvo::test::Ran ran = lab.runIn(QStringLiteral("cl"), self, {QStringLiteral("--inner")}, 60000);
        std::printf("%s", qPrintable(ran.output));
        std::fflush(stdout);
        dlna.stop();
        if (ran.code != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--inner"))) {
        QTimer::singleShot(0, &app, [] { inner(); });
        return app.exec();
    }
    return outer(QCoreApplication::applicationFilePath());
}
