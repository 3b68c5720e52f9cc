#pragma once

#include <QRegularExpression>
#include <QString>

namespace zelvo {

// The network interfaces a look at the home network leaves out: loopback,
// tunnels, mobile data, bridges, containers, virtual machines and VPNs. Their
// addresses are not the LAN the user's servers live on.
struct LanInterfaceSkip {
    // Matched at the start of an interface name, ignoring case.
    static const QRegularExpression &_skipInterface();
    // Matched anywhere in an interface name, ignoring case.
    static const QRegularExpression &_skipInterfaceAnywhere();
    // Either pattern matches.
    static bool skips(const QString &interfaceName);
};

} // namespace zelvo
