/*
 * Chooses what a LAN scan probes and judges what WebDAV probes bring back. Interface addresses are
 * filtered and ordered into networks by scannedNetworks, and sweepTargets spells these out as
 * hosts. webdavRoot picks an endpoint from the replies to the paths that webdavPaths lists. These
 * functions keep no scan state; scan() hands a copy of the settings to a _Scan, which does the
 * run.
 */
#include "homenet/scan/lanscanner.h"

#include "homenet/scan/interfaceskip.h"
#include "homenet/scan/lanscanrun.h"

#include <QSet>

namespace zelvo {

const QRegularExpression &LanScanner::_preferInterface()
{
    static const QRegularExpression pattern(QStringLiteral("^(en|eth|wlan|wl|wi-?fi|ethernet)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool LanScanner::isPrivateIpv4(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 ip = address.toIPv4Address();
    const quint32 a = ip >> 24;
    const quint32 b = (ip >> 16) & 0xff;
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

QList<LanScanner::Network> LanScanner::scannedNetworks(const QList<LanAddress> &addresses)
{
    QList<LanAddress> preferred;
    QList<LanAddress> others;
    for (const LanAddress &candidate : addresses) {
        if (!isPrivateIpv4(candidate.address) || LanInterfaceSkip::skips(candidate.name))
            continue;
        (_preferInterface().match(candidate.name).hasMatch() ? preferred : others).append(candidate);
    }
    // Preferred interfaces come first because sweepTargets stops at its limit, which cuts off the
    // networks at the end.
    preferred.append(others);

    // Addresses carry no prefix: every network is taken as a /24 (the rule
    // would take 22 to 30).
    const int prefix = std::clamp(24, 22, 30);
    const quint32 mask = ~quint32(0) << (32 - prefix);
    QList<Network> networks;
    for (const LanAddress &candidate : std::as_const(preferred)) {
        const Network network {QHostAddress(candidate.address.toIPv4Address() & mask), prefix};
        if (!networks.contains(network))
            networks.append(network);
    }
    return networks;
}

QStringList LanScanner::sweepTargets(const QList<LanAddress> &addresses)
{
    constexpr qsizetype limit = 1024;
    QStringList targets;
    for (const Network &network : scannedNetworks(addresses)) {
        const quint32 first = network.first.toIPv4Address();
        const quint32 broadcast = first | ~(~quint32(0) << (32 - network.second));
        for (quint32 host = first + 1; host < broadcast; ++host) {
            targets.append(QHostAddress(host).toString());
            if (targets.size() >= limit)
                return targets;
        }
    }
    return targets;
}

const QStringList &LanScanner::webdavPaths()
{
    // The order is that of preference, and webdavRoot relies on `/` being the last of four.
    static const QStringList paths = {QStringLiteral("/webdav/"), QStringLiteral("/dav/"),
                                      QStringLiteral("/remote.php/webdav/"), QStringLiteral("/")};
    return paths;
}

std::optional<QString> LanScanner::webdavRoot(int port, const QHash<QString, std::optional<LanHttpReply>> &replies)
{
    const QStringList &paths = webdavPaths();
    for (const QString &path : paths) {
        const std::optional<LanHttpReply> reply = replies.value(path);
        // Either sign proves WebDAV, and the first path showing one wins. A path without an entry
        // reads as none, like a failed probe.
        if (reply && (reply->status == 207 || reply->headers.contains(QStringLiteral("dav"))))
            return path;
    }
    const auto asks = [&replies](const QString &path) {
        const std::optional<LanHttpReply> reply = replies.value(path);
        return reply && reply->asksSignIn();
    };
    // The common NAS WebDAV ports: a sign-in anywhere means the share sits at
    // the root.
    if (port == 5005 || port == 5006) {
        for (const QString &path : paths) {
            if (asks(path))
                return QStringLiteral("/");
        }
        return std::nullopt;
    }
    // A root that asks for sign-in asks everywhere: it tells nothing.
    if (asks(QStringLiteral("/")))
        return std::nullopt;
    // The three paths before `/`: a sign-in at `/dav/` under a root that asks for none points to a
    // share there.
    for (const QString &path : paths.first(3)) {
        if (asks(path))
            return path;
    }
    return std::nullopt;
}

QCoro::Task<LanScanResult> LanScanner::scan() const
{
    // The run's tasks hold a pointer to it, so it is kept in this coroutine's frame until go() has
    // ended.
    auto run = std::make_unique<_Scan>(*this);
    LanScanResult result = co_await run->go();
    co_return result;
}

} // namespace zelvo
