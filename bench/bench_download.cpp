// The download manager's HTTP downloader against curl, both fetching one
// 2 GiB file from a private nginx on 127.0.0.1 onto the same file system:
//  - throughput of ours over curl's (target at least 0.95), best of two;
//  - peak resident memory growth during our download (target at most 32 MiB);
//  - with a pause and a resume every 250 ms, the body bytes our downloader
//    took off the network (target at most the file size and one read
//    buffer), nginx's count of bytes sent printed beside;
//  - writes of "offline.json" per second while the download runs.
// Argument: a folder kept between runs (the file is made there once).
// Needs nginx-light and curl.
#include "features/downloads/downloadservice.h"
#include "features/downloads/transfer/httpdownloader.h"
#include "support/procstatus.h"
#include "support/randomfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoroTimer>

#include <cstdio>
#include <signal.h>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The LL suffix makes the product 64 bits wide: 2147483648 is one more than a 32-bit int can hold.
constexpr qint64 kSize = 2LL * 1024 * 1024 * 1024;

// Listening on port 0 lets the system choose an unused port. The probe closes when the function
// returns, which frees the number for nginx to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A private server with its configuration, logs and pid file in a temporary folder. The folder is
// declared before the process, so it is destroyed after it, and the server is stopped before its
// files are deleted.
struct Nginx {
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;

    bool start(const QString &root)
    {
        port = freePort();
        const QString conf = dir.filePath(QStringLiteral("nginx.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // "daemon off" keeps nginx as the direct child, so that QProcess can follow it and the
        // destructor can signal it. The log format writes exactly three fields separated by
        // spaces, which bytesSent() relies on.
        const QString text = QStringLiteral(
            "daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n log_format sent '$request_uri $status $bytes_sent';\n access_log %1/access.log sent;\n"
            " client_body_temp_path %1/body;\n sendfile on;\n"
            " server { listen 127.0.0.1:%2; root %3; location / { } }\n}\n")
                                 .arg(dir.path())
                                 .arg(port)
                                 .arg(root);
        file.write(text.toUtf8());
        file.close();
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("nginx"), {QStringLiteral("-c"), conf, QStringLiteral("-p"), dir.path()});
        if (!process.waitForStarted(5000))
            return false;
        // A started process does not yet mean an open port, so this tries to connect until it
        // succeeds. With up to 100 ms of waiting and 50 ms of sleep a turn, it gives up after
        // about 15 seconds.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Bytes nginx sent for requests of this path since the log was cut.
    qint64 bytesSent(const QString &path) const
    {
        QFile log(dir.filePath(QStringLiteral("access.log")));
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        qint64 sum = 0;
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // A download with pauses can leave several lines, one for each request, and they are
            // added up: "/big.bin 206 1000" adds 1000. The empty piece after the last newline has
            // no three parts and is skipped.
            if (parts.size() == 3 && parts[0] == path.toUtf8())
                sum += parts[2].toLongLong();
        }
        return sum;
    }
    // Truncates the file in place. nginx keeps its log open and appends to it, so deleting the
    // file instead would send later lines to one that can no longer be found by name.
    void clearLog() const { QFile(dir.filePath(QStringLiteral("access.log"))).resize(0); }
    // Asks the server to stop and waits up to five seconds, so that it is normally gone before the
    // temporary folder is.
    ~Nginx()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            process.waitForFinished(5000);
        }
    }
};

double curlSeconds(const QString &url, const QString &target)
{
    // The target is removed before the clock starts, so that curl writes a new file, and again
    // afterwards so that the 2 GiB do not stay on the disk. A nonzero exit code gives -1, which
    // main() leaves out of the best time.
    QFile::remove(target);
    QElapsedTimer clock;
    clock.start();
    const int code = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, url});
    const double s = clock.elapsed() / 1000.0;
    QFile::remove(target);
    return code == 0 ? s : -1;
}

// The defaults describe a run that did not finish: seconds stays at -1 and exact at false unless
// the item reaches the done state.
struct OurRun {
    double seconds = -1;
    qint64 peakGrowthKb = 0;
    qint64 bytesReceived = 0;
    double storeWritesPerSecond = 0;
    int pauses = 0;
    bool exact = false;
};

// One download through the manager, optionally paused and resumed every
// 250 ms.
OurRun ours(const QString &url, const QString &workDir, bool pausing)
{
    OurRun run;
    // Starting from an empty folder keeps the queue and the partial data of an earlier run from
    // being picked up.
    QDir(workDir).removeRecursively();
    QDir().mkpath(workDir);
    auto service = std::make_unique<DownloadService>();
    DownloadService &m = *service;
    // Every item is given the address of the local server, whatever its key says, so the made-up
    // "movie:1" below needs no real account.
    m.streamUrlHook = [url](const OfflineItem &) -> std::optional<QString> { return url; };
    // Runs the event loop until the asynchronous start has finished, so the request is queued only
    // after that.
    QCoro::waitFor(m.init(workDir));
    DownloadRequest request;
    request.profile = QStringLiteral("a");
    request.key = QStringLiteral("movie:1");
    request.item = request.key;
    request.title = QStringLiteral("Big");
    request.ext = QStringLiteral("bin");
    m.enqueue(request);
    // The timers and the loop below keep only the id and look the item up again each time, since
    // its state changes while the download runs.
    const QString id = m.itemFor(QStringLiteral("a"), request.key)->id;
    const QString store = workDir + QStringLiteral("/offline.json");
    QDateTime lastWrite = QFileInfo(store).lastModified();
    int writes = 0;
    QTimer watch;
    // Counts writes by watching the modification time every 10 ms. Several writes within one tick
    // count as one, so the figure cannot go above about 100 a second.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QDateTime now = QFileInfo(store).lastModified();
        if (now != lastWrite) {
            lastWrite = now;
            ++writes;
        }
    });
    watch.start(10);
    QTimer toggler;
    // Each tick takes one step, a pause if the item is running or a resume if it is paused, so a
    // full cycle needs at least two ticks, or 500 ms. In any other state the tick does nothing,
    // and only pauses are counted.
    QObject::connect(&toggler, &QTimer::timeout, [&] {
        const std::optional<OfflineItem> item = m.byId(id);
        if (!item)
            return;
        if (item->st == OfflineStatus::running) {
            m.pause(id);
            ++run.pauses;
        } else if (item->st == OfflineStatus::paused) {
            m.resume(id);
        }
    });
    if (pausing)
        toggler.start(250);
    // Read after the service has been set up, so that the growth covers the download and not the
    // start of the manager.
    const qint64 baseKb = peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    m.setCurrentProfile(QStringLiteral("a"));
    m.pump();
    QEventLoop loop;
    // Ends the wait on success and on failure alike; which of the two it was is read from the item
    // after the loop.
    QObject::connect(&m, &DownloadService::changed, &loop, [&] {
        const std::optional<OfflineItem> item = m.byId(id);
        if (item && (item->st == OfflineStatus::done || item->st == OfflineStatus::failed))
            loop.quit();
    });
    // Stops waiting after ten minutes. The item is then not done, so seconds stays at -1 and the
    // run counts as having no result.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    const double s = clock.elapsed() / 1000.0;
    toggler.stop();
    watch.stop();
    const std::optional<OfflineItem> item = m.byId(id);
    if (item && item->st == OfflineStatus::done) {
        run.seconds = s;
        const std::optional<QString> file = m.fileOf(*item);
        // Exact means that the finished file has the expected length; its contents are not
        // compared.
        run.exact = file && QFileInfo(*file).size() == kSize;
    }
    run.peakGrowthKb = peakResidentKb() - baseKb;
    // The byte counter belongs to the HTTP downloader, so the cast picks that type out; with
    // another kind of downloader the figure stays at 0.
    if (auto *http = dynamic_cast<HttpDownloader *>(m.downloader()))
        run.bytesReceived = http->bytesReceived();
    run.storeWritesPerSecond = s > 0 ? writes / s : 0;
    // Written before the folder goes.
    QCoro::waitFor(m.flush());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString keep = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString dataDir = keep + QStringLiteral("/download-bench");
    QDir().mkpath(dataDir);
    const QString big = dataDir + QStringLiteral("/big.bin");
    // QFileInfo gives size 0 for a missing file, so this one test covers both a first run and a
    // file that was cut short.
    if (QFileInfo(big).size() != kSize) {
        std::printf("making the 2 GiB file once...\n");
        if (!writeRandomFile(big, kSize, 21)) {
            std::printf("FAIL: cannot write %s\n", qPrintable(big));
            return 1;
        }
    }
    Nginx nginx;
    if (!nginx.start(dataDir)) {
        std::printf("FAIL: nginx did not start (is nginx-light installed?)\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(nginx.port);
    const QString work = dataDir + QStringLiteral("/work");

    // A start value far above any real time, so that the first successful run replaces it.
    double curlBest = 1e9;
    double oursBest = 1e9;
    OurRun plain;
    // The two programs take turns, so that a slow spell of the machine does not hit only one of
    // them, and the best time of each is kept.
    for (int round = 0; round < 2; ++round) {
        const double c = curlSeconds(url, dataDir + QStringLiteral("/curl.bin"));
        if (c > 0)
            curlBest = std::min(curlBest, c);
        const OurRun r = ours(url, work, false);
        if (r.seconds > 0 && r.seconds < oursBest) {
            oursBest = r.seconds;
            plain = r;
        }
        QDir(work).removeRecursively();
    }
    const double mib = kSize / 1048576.0;
    // Both fetch the same number of bytes, so the ratio of throughputs is the inverse ratio of
    // times: 2.0 s for curl and 2.5 s for ours give 0.800.
    const double ratio = curlBest / oursBest;
    std::printf("curl -o        : %.2f s, %.0f MiB/s\n", curlBest, mib / curlBest);
    std::printf("our downloader : %.2f s, %.0f MiB/s, file exact: %s\n", oursBest, mib / oursBest,
                plain.exact ? "yes" : "NO");
    std::printf("throughput ours / curl: %.3f (target >= 0.95) %s\n", ratio, ratio >= 0.95 ? "ok" : "MISSED");
    std::printf("peak resident growth: %.1f MiB (target <= 32) %s\n", plain.peakGrowthKb / 1024.0,
                plain.peakGrowthKb <= 32 * 1024 ? "ok" : "MISSED");
    std::printf("offline.json writes per second while downloading: %.2f\n", plain.storeWritesPerSecond);

    // Drops the lines of the curl runs and the plain runs, so that bytesSent() below adds up the
    // paused run alone.
    nginx.clearLog();
    const OurRun paused = ours(url, work, true);
    // The file size plus 1 MiB for one read buffer: 2147483648 + 1048576 = 2148532224 bytes.
    const qint64 allowed = kSize + (1 << 20);
    std::printf("paused and resumed every 250 ms: %d pauses, %.2f s, file exact: %s\n", paused.pauses, paused.seconds,
                paused.exact ? "yes" : "NO");
    // Only the bytes that the downloader counted are held against the limit. The server's sum also
    // contains response headers, so it is printed for comparison and not judged.
    std::printf("  body bytes received %lld (target <= %lld) %s; nginx sent %lld bytes (headers included)\n",
                static_cast<long long>(paused.bytesReceived), static_cast<long long>(allowed),
                paused.bytesReceived <= allowed ? "ok" : "MISSED",
                static_cast<long long>(nginx.bytesSent(QStringLiteral("/big.bin"))));
    std::printf("  offline.json writes per second: %.2f\n", paused.storeWritesPerSecond);
    QDir(work).removeRecursively();
    // A missed target changes only the printed text; the exit code is 1 just when the test file
    // cannot be made or nginx does not start.
    return 0;
}
