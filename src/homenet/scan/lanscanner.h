#pragma once

#include "homenet/scan/lannet.h"
#include "homenet/scan/lanscanresult.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvo {

class DlnaClient;

// The settings and hooks of one LAN scan, fixed at creation, and the scan.
class LanScanner {
public:
    using ms = std::chrono::milliseconds;
    using SsdpSearch = std::function<QCoro::Task<QList<SsdpDevice>>(ms window)>;

    DlnaClient *dlna = nullptr; // describes every media-server location
    LanNet *net = nullptr;      // all network access of the scan
    SsdpSearch ssdpSearch;      // the multicast search for a window
    ms ssdpWindow {3000};
    ms connectTimeout {700};
    int connectConcurrency = 48;
    ms describeTimeout {2500};      // locations heard by SSDP
    ms probeDescribeTimeout {1500}; // probed description ports
    int describeConcurrency = 8;
    ms budget {5000};               // no sweep target is probed after this
    int maxTargets = 1024;
    int maxLocations = 32;
    ms replyWindow {1200};          // unicast answers after the last search
    std::function<void(const QStringList &hosts)> onSwept;
    std::function<bool()> cancelled;

    QCoro::Task<LanScanResult> scan() const;

    // The private IPv4 networks of these addresses (each as a /24), preferred
    // interfaces first, each once.
    using Network = QPair<QHostAddress, int>;
    static QList<Network> scannedNetworks(const QList<LanAddress> &addresses);
    // The hosts of those networks in order, at most 1,024.
    static QStringList sweepTargets(const QList<LanAddress> &addresses);
    // The WebDAV root of a port from its candidate paths' replies; none.
    static std::optional<QString> webdavRoot(int port,
                                             const QHash<QString, std::optional<LanHttpReply>> &replies);
    static const QStringList &webdavPaths();

    static const QRegularExpression &_preferInterface();
    static bool isPrivateIpv4(const QHostAddress &address);
};

} // namespace zelvo
