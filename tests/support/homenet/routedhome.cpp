/*
 * Builds a small routed network from two namespaces with the ip tool and runs servers in the
 * router's one. make() has to succeed before serve() or serveReverseLookup(), which need the
 * router namespace and its addresses. What was created is recorded along the way, so the
 * destructor can also clean up after a make() that failed halfway.
 */
#include "support/homenet/routedhome.h"

#include "support/homenet/lanlab.h"

#include <QDir>
#include <QFile>

namespace zelvo::test {

RoutedHome::RoutedHome(const QString &tag)
    : client(tag + QLatin1Char('c'))
    , router(tag + QLatin1Char('r'))
{
}

RoutedHome::~RoutedHome()
{
    // Servers go first: a process still running in a namespace would keep it alive after its name
    // is deleted.
    for (const auto &process : _servers) {
        process->kill();
        process->waitForFinished(3000);
    }
    for (const QString &ns : std::as_const(_made))
        runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
    // The check matters: an empty path means the current directory to QDir, and
    // removeRecursively() would delete that.
    if (!_hostsDir.isEmpty())
        QDir(_hostsDir).removeRecursively();
}

QString RoutedHome::make(const QString &wan)
{
    for (const QString &ns : {client, router}) {
        const Ran added = runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns});
        if (added.code != 0)
            return QStringLiteral("ip netns add ") + ns + QStringLiteral(": ") + added.output;
        // Recorded only once added, so a namespace of the same name that already existed is not
        // deleted by the destructor.
        _made.append(ns);
    }
    const QList<QStringList> steps = {
        {"-n", client, "link", "add", "lan0", "type", "veth", "peer", "name", "rtr0", "netns", router},
        {"-n", client, "addr", "add", "10.77.0.2/24", "dev", "lan0"},
        {"-n", client, "link", "set", "lan0", "up"},
        {"-n", client, "link", "set", "lo", "up"},
        {"-n", client, "route", "add", "default", "via", "10.77.0.1"},
        {"-n", client, "link", "add", "veth7", "type", "veth", "peer", "name", "veth7p"},
        {"-n", client, "addr", "add", "10.88.0.2/24", "dev", "veth7"},
        {"-n", client, "link", "set", "veth7", "up"},
        {"-n", client, "link", "set", "veth7p", "up"},
        {"-n", router, "addr", "add", "10.77.0.1/24", "dev", "rtr0"},
        {"-n", router, "addr", "add", "10.77.0.5/24", "dev", "rtr0"},
        {"-n", router, "addr", "add", "198.51.100.11/32", "dev", "lo"},
        {"-n", router, "addr", "add", wan + "/32", "dev", "lo"},
        {"-n", router, "link", "set", "rtr0", "up"},
        {"-n", router, "link", "set", "lo", "up"},
    };
    for (const QStringList &step : steps) {
        const Ran ran = runProgram(QStringLiteral("ip"), step);
        if (ran.code != 0)
            return QStringLiteral("ip ") + step.join(QLatin1Char(' ')) + QStringLiteral(": ") + ran.output;
    }
    // ip netns exec puts /etc/netns/<name>/hosts in place of /etc/hosts.
    _hostsDir = QStringLiteral("/etc/netns/") + client;
    QDir().mkpath(_hostsDir);
    QFile hosts(_hostsDir + QStringLiteral("/hosts"));
    if (!hosts.open(QIODevice::WriteOnly))
        return hosts.errorString();
    hosts.write("127.0.0.1 localhost\n10.77.0.5 nas.example.net\n");
    return {};
}

void RoutedHome::serve(const QString &program, const QStringList &arguments, const QString &log)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(log);
    process->start(QStringLiteral("ip"),
                   QStringList {QStringLiteral("netns"), QStringLiteral("exec"), router, program} + arguments);
    // Waits only until `ip` has started, not until the program behind it listens; a caller that
    // needs an answer has to wait for it.
    process->waitForStarted(5000);
    _servers.push_back(std::move(process));
}

void RoutedHome::serveReverseLookup(const QString &log)
{
    serve(QStringLiteral("dnsmasq"),
          {"--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null", "--bind-interfaces",
           "--listen-address=10.77.0.1", "--port=53", "--user=root", "--pid-file",
           "--ptr-record=5.0.77.10.in-addr.arpa,nas.example.net", "--log-facility=-"},
          log);
}

} // namespace zelvo::test
