#include "support/homenet/lanlab.h"

#include <QProcess>

#include <unistd.h>

namespace zelvo::test {

Ran runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ran.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return ran;
    }
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = QString::fromUtf8(process.readAll());
    return ran;
}

LanLab::LanLab(const QString &tag, int extraNetworks)
    : _tag(tag)
    , _extra(extraNetworks)
{
}

QString LanLab::unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to make network namespaces (ip netns)");
    const Ran probe = runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (probe.code != 0)
        return QStringLiteral("this machine has no network namespaces: ") + probe.output;
    return {};
}

QString LanLab::make()
{
    const QString sw = ns(QStringLiteral("sw"));
    const QList<std::pair<QString, QString>> hosts = {{QStringLiteral("cl"), QStringLiteral("192.168.77.10/24")},
                                                       {QStringLiteral("nas"), QStringLiteral("192.168.77.20/24")},
                                                       {QStringLiteral("rst"), QStringLiteral("192.168.77.40/24")},
                                                       {QStringLiteral("drop"), QStringLiteral("192.168.77.50/24")}};
    QStringList names = {sw};
    for (const auto &host : hosts)
        names << ns(host.first);
    for (const QString &name : std::as_const(names)) {
        const Ran added = runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), name});
        if (added.code != 0)
            return QStringLiteral("ip netns add ") + name + QStringLiteral(": ") + added.output;
        _made.append(name);
    }
    QList<QStringList> steps = {
        {"-n", sw, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"},
        {"-n", sw, "link", "set", "br0", "up"},
    };
    int i = 0;
    for (const auto &[host, address] : hosts) {
        const QString space = ns(host);
        const QString port = QStringLiteral("p%1").arg(i++);
        steps.append({"-n", sw, "link", "add", port, "type", "veth", "peer", "name", "v" + port});
        steps.append({"-n", sw, "link", "set", "v" + port, "netns", space});
        steps.append({"-n", space, "link", "set", "v" + port, "name", "eth0"});
        steps.append({"-n", sw, "link", "set", port, "master", "br0", "up"});
        steps.append({"-n", space, "addr", "add", address, "dev", "eth0"});
        steps.append({"-n", space, "link", "set", "eth0", "up"});
        steps.append({"-n", space, "link", "set", "lo", "up"});
        steps.append({"-n", space, "route", "add", "239.0.0.0/8", "dev", "eth0"});
    }
    const QString cl = ns(QStringLiteral("cl"));
    steps.append({"-n", cl, "route", "add", "unreachable", "192.168.77.60/32"});
    // Interfaces a scan leaves out, and further networks for the budget.
    QList<std::pair<QString, QString>> ends = {{QStringLiteral("docker0"), QStringLiteral("172.17.0.1/16")},
                                               {QStringLiteral("tailscale0"), QStringLiteral("10.77.0.1/24")}};
    for (int n = 0; n < _extra; ++n)
        ends.append({QStringLiteral("eth%1").arg(n + 1), QStringLiteral("192.168.%1.10/24").arg(78 + n)});
    int e = 0;
    for (const auto &[name, address] : ends) {
        const QString inner = QStringLiteral("x%1").arg(e);
        const QString outer = QStringLiteral("y%1").arg(e++);
        steps.append({"-n", cl, "link", "add", inner, "type", "veth", "peer", "name", outer});
        steps.append({"-n", cl, "link", "set", inner, "name", name});
        steps.append({"-n", cl, "addr", "add", address, "dev", name});
        steps.append({"-n", cl, "link", "set", name, "up"});
        steps.append({"-n", cl, "link", "set", outer, "up"});
    }
    for (const QStringList &step : std::as_const(steps)) {
        const Ran ran = runProgram(QStringLiteral("ip"), step);
        if (ran.code != 0)
            return QStringLiteral("ip ") + step.join(QLatin1Char(' ')) + QStringLiteral(": ") + ran.output;
    }
    const Ran dropped = runIn(QStringLiteral("drop"), QStringLiteral("nft"),
                              {QStringLiteral("add table inet lab { chain in { type filter hook input priority 0; "
                                              "meta l4proto tcp drop; }; }")});
    if (dropped.code != 0)
        return QStringLiteral("nft in drop: ") + dropped.output;
    return {};
}

void LanLab::remove()
{
    for (const QString &name : std::as_const(_made))
        runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), name});
    _made.clear();
}

Ran LanLab::runIn(const QString &host, const QString &program, const QStringList &arguments, int timeoutMs) const
{
    return runProgram(QStringLiteral("ip"), QStringList {QStringLiteral("netns"), QStringLiteral("exec"), ns(host), program}
                                                 + arguments,
                      timeoutMs);
}

} // namespace zelvo::test
