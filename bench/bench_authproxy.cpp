// Loopback relay benchmark: a 1 GiB file read from a local Apache httpd with
// Basic sign-in through the relay (curl against the relay URL) beside curl
// reading the same file from Apache directly, best of two runs each; then
// the relay's resident memory while a rate-limited curl reads through it.
// The relay's thread CPU per GiB is printed too: under load the ratio
// follows the scheduler more than the code.
//
// usage: bench_authproxy [MiB]   (default 1024)
#include "benchprocess.h"
#include "benchtime.h"
#include "homenet/relay/authproxy.h"
#include "homenet/webdav/webdavclient.h"
#include "support/homenet/apache.h"
#include "support/procstatus.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using zelvo::test::ApacheServer;

// Seconds curl took, or -1; the relay in this process serves meanwhile.
double curl(const QStringList &args, qint64 *peakRssKb = nullptr)
{
    QProcess process;
    const auto start = std::chrono::steady_clock::now();
    process.start(QStringLiteral("curl"), QStringList {QStringLiteral("-sS"), QStringLiteral("-f"),
                                                       QStringLiteral("-o"), QStringLiteral("/dev/null")}
                                              + args);
    if (!process.waitForStarted(5000))
        return -1;
    serveUntilFinished(process, 20, [&] {
        if (peakRssKb)
            *peakRssKb = std::max(*peakRssKb, zelvo::test::residentKb());
    });
    if (peakRssKb)
        *peakRssKb = std::max(*peakRssKb, zelvo::test::residentKb());
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    QTemporaryDir dir;
    ApacheServer apache;
    const QString error = apache.start(dir.filePath(QStringLiteral("server")));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "apache: %s\n", qPrintable(error));
        return 1;
    }
    QFile big(apache.docRoot() + QStringLiteral("/dav/big.bin"));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(mib << 20)) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }
    big.close();
    apache.handOver();

    QUrl upstream = apache.httpBase();
    upstream.setPath(QStringLiteral("/dav/big.bin"));
    const QByteArray basic = zelvo::WebdavClient::basicAuth(ApacheServer::user(), ApacheServer::password()).toLatin1();
    const QString relayed = QCoro::waitFor(zelvo::AuthProxy::shared().urlFor(upstream, basic, {}));
    const QString login = ApacheServer::user() + QLatin1Char(':') + ApacheServer::password();

    double bestDirect = 1e9;
    double bestRelay = 1e9;
    double relayCpu = 0; // this thread's, which serves the relay, in the best relayed run
    for (int round = 0; round < 2; ++round) {
        const double d = curl({QStringLiteral("-u"), login, upstream.toString()});
        const double cpuBefore = threadCpuSeconds();
        const double r = curl({relayed});
        const double cpu = threadCpuSeconds() - cpuBefore;
        if (d < 0 || r < 0)
            return 1;
        bestDirect = std::min(bestDirect, d);
        if (r < bestRelay) {
            bestRelay = r;
            relayCpu = cpu;
        }
    }
    const qint64 before = zelvo::test::residentKb();
    qint64 peak = before;
    if (curl({QStringLiteral("--limit-rate"), QStringLiteral("16M"), QStringLiteral("-r"), QStringLiteral("0-67108863"),
              relayed},
             &peak)
        < 0)
        return 1;

    const double mb = double(mib << 20) / 1e6;
    std::printf("relay: %lld MiB from Apache (Basic), best of 2\n", mib);
    std::printf("  relay  : %7.3f s  %8.1f MB/s\n", bestRelay, mb / bestRelay);
    std::printf("  direct : %7.3f s  %8.1f MB/s\n", bestDirect, mb / bestDirect);
    std::printf("  ratio relay/direct (rate): %.3f (target >= 0.9)\n", bestDirect / bestRelay);
    std::printf("  relay thread CPU: %.3f s per GiB (%.0f %% of a core while it ran)\n",
                relayCpu * 1024 / double(mib), 100 * relayCpu / bestRelay);
    std::printf("  resident while curl --limit-rate 16M reads 64 MiB: %lld kB at start, peak %lld kB (+%lld kB)\n",
                before, peak, peak - before);
    return 0;
}
