// Runs inside a network namespace of the lab test.
//   lan_probe <address>:<port>...   one TCP probe outcome a line
//   lan_probe scan [cancel ms]      one scan through a counting seam:
//     "up\t<hosts>", "swept\t<445 probes>", "late\t<TCP probes started
//     after the scan was cancelled>", "servers\t<locations>", "ms\t<wall>"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/scan/lanscanner.h"
#include "support/homenet/countinglannet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

using namespace zelvo;

// Drives the scanner's network code from the command line and reports on standard output. main
// reads the arguments and queues either probeAll or scanOnce on the event loop. The chosen
// coroutine awaits its network work, prints, flushes and then ends the loop with code 0, so the
// process lives as long as that coroutine does.
const char *nameOf(TcpProbe probe)
{
    switch (probe) {
    case TcpProbe::open: return "open";
    case TcpProbe::closed: return "closed";
    case TcpProbe::silent: return "silent";
    case TcpProbe::unreachable: return "unreachable";
    }
    return "?";
}


// The list is taken by value so that the coroutine's frame owns it after the timer's lambda is
// gone.
QCoro::Task<void> probeAll(QStringList targets)
{
    for (const QString &target : targets) {
        // Probes run one after another, so output lines keep the order of the arguments. The cut
        // is at the first colon, which suits IPv4 only.
        const TcpProbe probe = co_await IoLanNet::instance().probeTcp(
            QHostAddress(target.section(QLatin1Char(':'), 0, 0)), quint16(target.section(QLatin1Char(':'), 1).toUInt()),
            std::chrono::milliseconds(700));
        std::printf("%s\n", nameOf(probe));
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

QCoro::Task<void> scanOnce(int cancelAtMs)
{
    QElapsedTimer wall;
    wall.start();
    zelvo::test::CountingLanNet net;
    DlnaClient dlna;
    LanScanner scanner;
    scanner.dlna = &dlna;
    scanner.net = &net;
    scanner.ssdpSearch = [&dlna](std::chrono::milliseconds window) { return dlna.discover(window); };
    if (cancelAtMs >= 0) {
        scanner.cancelled = [&wall, cancelAtMs] { return wall.elapsed() >= cancelAtMs; };
        // One predicate serves both, so the seam and the scanner agree on the moment of
        // cancelling.
        net.cancelled = scanner.cancelled;
    }
    const LanScanResult result = co_await scanner.scan();
    dlna.close();
    QStringList locations;
    for (const LanMediaServer &server : result.servers)
        locations << server.location;
    std::printf("up\t%s\nswept\t%d\nlate\t%d\nservers\t%s\nms\t%lld\n", qPrintable(result.upHosts.join(',')),
                net.swept, net.late, qPrintable(locations.join(',')), wall.elapsed());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    if (args.first() == QLatin1String("scan")) {
        const int cancelAt = args.size() > 1 ? args.at(1).toInt() : -1;
        // Queued because exit() has no effect before exec() runs.
        QTimer::singleShot(0, &app, [cancelAt] { scanOnce(cancelAt); });
    } else {
        QTimer::singleShot(0, &app, [args] { probeAll(args); });
    }
    return app.exec();
}
