/*
 * Tells by name alone whether a network interface is left out of the scan.
 */
#include "homenet/scan/interfaceskip.h"

namespace zelvo {

const QRegularExpression &LanInterfaceSkip::_skipInterface()
{
    // `lo` may be followed by digits alone, so `lo0` matches and `Local Area Connection` does not.
    // `veth12ab` matches too, while `vEthernet (LAN)` is left to the second pattern, which still
    // catches `vEthernet (WSL)`.
    static const QRegularExpression pattern(
        QStringLiteral("^(lo\\d*$|utun|ipsec|pdp_ip|rmnet|ccmni|wwan|tun|tap|ppp|wg|awdl|llw|anpi|gif|stf|"
                       "bridge|docker|veth(?!ernet)|br-|virbr|vmnet|vboxnet|zt|tailscale|nordlynx|dummy|p2p)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &LanInterfaceSkip::_skipInterfaceAnywhere()
{
    static const QRegularExpression pattern(
        QStringLiteral("(cellular|mobile|virtual|vmware|vbox|hyper-v|default switch|loopback|vpn|tailscale|"
                       "zerotier|wsl)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool LanInterfaceSkip::skips(const QString &interfaceName)
{
    return _skipInterface().match(interfaceName).hasMatch()
        || _skipInterfaceAnywhere().match(interfaceName).hasMatch();
}

} // namespace zelvo
