#pragma once

#include "homenet/dlna/dlnaclient.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace zelvo {

// A media server a LAN scan described.
struct LanMediaServer {
    DlnaServer server;
    QString location;              // the description URL it was described from
    std::optional<QString> ssdpUdn; // from the SSDP answer; none when found by probing

    // The description's UDN, else the SSDP one (each trimmed); none when both are empty.
    std::optional<QString> udn() const;
    QUrl _uri() const { return QUrl(location); }
};

struct LanSmbHost {
    QString host;
    int port = 445;
    std::optional<QString> name; // the media server on the same host
};

struct LanFtpHost {
    QString host;
    int port = 21;
    std::optional<QString> name;
};

struct LanWebdav {
    QString host;  // the LAN host the endpoint belongs to
    QUrl uri;      // scheme, host, port and root path
    bool outside = false;
    std::optional<QString> outsideHost;
    std::optional<QString> name;
};

// What one LAN scan found, each list in host order (IPv4 by address, then
// by port, names and IPv6 last).
struct LanScanResult {
    QList<LanMediaServer> servers;
    QList<LanSmbHost> smbHosts;
    QList<LanFtpHost> ftpHosts;
    QList<LanWebdav> webdav;
    QStringList upHosts; // every host that answered, the machine's own excepted

    // Hosts of the servers, SMB, FTP and WebDAV entries, in that order, once each.
    QStringList serviceHosts() const;
    LanScanResult withWebdav(QList<LanWebdav> list) const;
};

} // namespace zelvo
