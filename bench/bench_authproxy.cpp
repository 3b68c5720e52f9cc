// Loopback relay benchmark: a 1 GiB file read from a local Apache httpd with
// Basic sign-in through the relay (curl against the relay URL) beside curl
// reading the same file from Apache directly, best of two runs each; then
// the relay's resident memory while a rate-limited curl reads through it.
// The relay's thread CPU per GiB is printed too: under load the ratio
// follows the scheduler more than the code. Beside them, the floor of any
// relay in user space: a thread that only accepts curl, sends Apache the
// same request and copies the answer with blocking recv(2)/send(2) through
// one 1 MiB buffer.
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
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// The bare relay: one connection per serve(), on its own thread.
class BareRelay {
public:
    BareRelay(QByteArray request, quint16 upstreamPort) : _request(std::move(request)), _upstreamPort(upstreamPort)
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = loopback(0);
        socklen_t size = sizeof at;
        if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0
            || ::listen(_listener, 4) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        _port = ntohs(at.sin_port);
    }
    ~BareRelay()
    {
        if (_thread.joinable())
            _thread.join();
        if (_listener >= 0)
            ::close(_listener);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/big.bin").arg(_port); }
    bool ok() const { return _port != 0; }
    // Serves the next client on a thread; finished() joins it and says its CPU seconds.
    void serve()
    {
        _thread = std::thread([this] { _cpu = run(); });
    }
    double finished()
    {
        _thread.join();
        return _cpu;
    }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return at;
    }
    static bool sendAll(int fd, const char *bytes, size_t n)
    {
        while (n > 0) {
            const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            n -= size_t(sent);
        }
        return true;
    }
    double run()
    {
        const double start = threadCpuSeconds();
        const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return -1;
        std::vector<char> buffer(1 << 20);
        // curl's request head, read and dropped: the request is our own.
        QByteArray head;
        while (!head.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            head.append(buffer.data(), n);
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = loopback(_upstreamPort);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0
            && sendAll(server, _request.constData(), size_t(_request.size()))) {
            for (;;) {
                const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
                if (n <= 0 || !sendAll(client, buffer.data(), size_t(n)))
                    break;
            }
        }
        if (server >= 0)
            ::close(server);
        ::close(client);
        return threadCpuSeconds() - start;
    }

    QByteArray _request;
    quint16 _upstreamPort;
    int _listener = -1;
    quint16 _port = 0;
    std::thread _thread;
    double _cpu = 0;
};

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

    BareRelay bare("GET /dav/big.bin HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(upstream.port())
                       + "\r\nAuthorization: " + basic + "\r\nConnection: close\r\n\r\n",
                   quint16(upstream.port()));
    if (!bare.ok()) {
        std::fprintf(stderr, "cannot listen for the bare relay\n");
        return 1;
    }

    double bestDirect = 1e9;
    double bestRelay = 1e9;
    double bestBare = 1e9;
    double relayCpu = 0; // this thread's, which serves the relay, in the best relayed run
    double bareCpu = 0;
    for (int round = 0; round < 2; ++round) {
        const double d = curl({QStringLiteral("-u"), login, upstream.toString()});
        const double cpuBefore = threadCpuSeconds();
        const double r = curl({relayed});
        const double cpu = threadCpuSeconds() - cpuBefore;
        bare.serve();
        const double b = curl({bare.url()});
        const double bCpu = bare.finished();
        if (d < 0 || r < 0 || b < 0 || bCpu < 0)
            return 1;
        bestDirect = std::min(bestDirect, d);
        if (r < bestRelay) {
            bestRelay = r;
            relayCpu = cpu;
        }
        if (b < bestBare) {
            bestBare = b;
            bareCpu = bCpu;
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
    std::printf("  floor, a bare recv/send thread: %7.3f s  %8.1f MB/s, ratio floor/direct %.3f; its CPU %.3f s per "
                "GiB (%.0f %% of a core)\n",
                bestBare, mb / bestBare, bestDirect / bestBare, bareCpu * 1024 / double(mib),
                100 * bareCpu / bestBare);
    std::printf("  resident while curl --limit-rate 16M reads 64 MiB: %lld kB at start, peak %lld kB (+%lld kB)\n",
                before, peak, peak - before);
    return 0;
}
