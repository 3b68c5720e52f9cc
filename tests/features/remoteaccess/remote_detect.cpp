// Runs one outside-access detection for a host with the real network, for the
// namespace test: first waits (bounded) until the router's services answer,
// then prints "local <address>" for each private interface address, then
// "candidate <text>", "note <text>" and "incomplete <0|1>".
//
// usage: remote_detect <host> <router> <tls host:port> <igd port>
#include "features/remoteaccess/dns.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "homenet/net/tcpconnect.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <cstdio>

namespace {

using namespace zelvo;
using ms = std::chrono::milliseconds;

// Makes up to 50 attempts, each with a 200 ms connect limit and a 100 ms pause after a failure, so
// a dead port costs about 50 × 300 ms = 15 s before the result is false. The host is taken by
// value because the coroutine frame must own it across suspensions.
QCoro::Task<bool> reachable(QString host, quint16 port)
{
    for (int i = 0; i < 50; ++i) {
        bool up = false;
        // Both a null socket and a thrown error count as "not yet". The result is kept in a flag
        // because C++ forbids co_await inside a catch handler, so the pause has to come after the
        // try block.
        try {
            auto socket = co_await tcpConnect(host, port, ms(200));
            up = socket != nullptr;
        } catch (...) {
        }
        if (up)
            co_return true;
        co_await QCoro::sleepFor(ms(100));
    }
    co_return false;
}

// Sends the router a reverse-lookup query for the host, up to 50 times at 200 ms each, so silence
// costs about 10 s. Any reply at all counts as up; its content is not looked at.
QCoro::Task<bool> resolverUp(QString router, QString host)
{
    IoRemoteNet net;
    for (int i = 0; i < 50; ++i) {
        const auto answer = co_await net.udpRequest(router, 53, Dns::query(1, Dns::reverseName(host)), ms(200));
        if (answer)
            co_return true;
    }
    co_return false;
}

QCoro::Task<int> run(QStringList args)
{
    const QString host = args.value(1), router = args.value(2);
    const QString tls = args.value(3);
    const quint16 igdPort = quint16(args.value(4).toUInt());
    const bool tlsUp = co_await reachable(tls.section(QLatin1Char(':'), 0, 0), quint16(tls.section(QLatin1Char(':'), 1).toUInt()));
    const bool igdUp = co_await reachable(router, igdPort);
    const bool dnsUp = co_await resolverUp(router, host);
    // Exit code 2 means the services never came up, which a caller can tell from a finished
    // detection (0). Nothing has been detected or printed before this point.
    if (!tlsUp || !igdUp || !dnsUp) {
        std::printf("not ready tls=%d igd=%d dns=%d\n", tlsUp, igdUp, dnsUp);
        co_return 2;
    }
    for (const QString &address : IoRemoteNet().localIPv4())
        std::printf("local %s\n", qPrintable(address));
    RemoteAccessDetector detector;
    const RemoteAccessReport report = co_await detector.detect(host);
    for (const RemoteCandidate &candidate : report.candidates)
        std::printf("candidate %s\n", qPrintable(candidate.toString()));
    for (const QString &note : report.notes)
        std::printf("note %s\n", qPrintable(note));
    for (const DavProbeResult &probe : report.probes)
        std::printf("probe %s %s\n", qPrintable(probe.uri), qPrintable(probe.toString()));
    std::printf("incomplete %d\n", report.incomplete ? 1 : 0);
    std::fflush(stdout);
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int code = 1;
    // The lambda captures nothing on purpose: it is a temporary that is gone once this statement
    // ends, while its coroutine is still suspended. The arguments are copied into the coroutine
    // frame, and the pointer stays valid because main waits in exec() until quit() is called.
    [](QStringList args, int *out) -> QCoro::Task<> {
        *out = co_await run(args);
        QCoreApplication::quit();
    }(app.arguments(), &code);
    app.exec();
    return code;
}
