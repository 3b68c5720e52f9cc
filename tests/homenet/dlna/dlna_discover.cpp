// Runs one SSDP search (and describes what it hears) from inside a network
// namespace that the SSDP test made: `dlna_discover <window ms>` prints one
// line per device, "<location>\t<udn>\t<name>\t<control URL>", in the order
// heard; `dlna_discover <window ms> heard` describes nothing and prints
// "<location>\t<source address>".
#include "homenet/dlna/dlnaclient.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>

namespace {

QCoro::Task<void> search(int windowMs, bool describe)
{
    zelvo::DlnaClient client;
    const QList<zelvo::SsdpDevice> devices = co_await client.discover(std::chrono::milliseconds(windowMs));
    for (const zelvo::SsdpDevice &device : devices) {
        if (!describe) {
            const QString source = device.source ? device.source->toString() : QStringLiteral("-");
            std::printf("%s\t%s\n", device.location.toUtf8().constData(), source.toUtf8().constData());
            continue;
        }
        const std::optional<zelvo::DlnaServer> server = co_await client.describe(device.location);
        const QString line = device.location + QLatin1Char('\t') + device.udn().value_or(QString()) + QLatin1Char('\t')
            + (server ? server->name + QLatin1Char('\t') + server->controlUrl : QStringLiteral("-\t-"));
        std::printf("%s\n", line.toUtf8().constData());
    }
    client.close();
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int windowMs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    const bool describe = argc <= 2 || qstrcmp(argv[2], "heard") != 0;
    QTimer::singleShot(0, &app, [windowMs, describe] { search(windowMs, describe); });
    return app.exec();
}
