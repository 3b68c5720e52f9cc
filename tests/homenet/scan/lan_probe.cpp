// Probes TCP ports from inside a network namespace of the lab test:
// `lan_probe <address>:<port>...` prints one probe outcome a line.
#include "homenet/scan/lannet.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

const char *nameOf(zelvo::TcpProbe probe)
{
    switch (probe) {
    case zelvo::TcpProbe::open: return "open";
    case zelvo::TcpProbe::closed: return "closed";
    case zelvo::TcpProbe::silent: return "silent";
    case zelvo::TcpProbe::unreachable: return "unreachable";
    }
    return "?";
}

QCoro::Task<void> probeAll(QStringList targets)
{
    for (const QString &target : targets) {
        const zelvo::TcpProbe probe = co_await zelvo::IoLanNet::instance().probeTcp(
            QHostAddress(target.section(QLatin1Char(':'), 0, 0)), quint16(target.section(QLatin1Char(':'), 1).toUInt()),
            std::chrono::milliseconds(700));
        std::printf("%s\n", nameOf(probe));
    }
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
    QTimer::singleShot(0, &app, [args] { probeAll(args); });
    return app.exec();
}
