/*
 * Answers questions about a scan's findings without changing them.
 */
#include "homenet/scan/lanscanresult.h"

#include <QSet>

namespace zelvo {

std::optional<QString> LanMediaServer::udn() const
{
    const QString own = server.udn.trimmed();
    if (!own.isEmpty())
        return own;
    // Reached also when the description's UDN consists of blanks alone.
    const QString heard = ssdpUdn.value_or(QString()).trimmed();
    if (!heard.isEmpty())
        return heard;
    return std::nullopt;
}

QStringList LanScanResult::serviceHosts() const
{
    QStringList hosts;
    QSet<QString> seen;
    const auto add = [&](const QString &host) {
        // The set finds repeats quickly while the list keeps the order of first appearance, so a
        // host with both SMB and FTP stays at its SMB place.
        if (!seen.contains(host)) {
            seen.insert(host);
            hosts.append(host);
        }
    };
    for (const LanMediaServer &server : servers)
        add(server._uri().host());
    for (const LanSmbHost &smb : smbHosts)
        add(smb.host);
    for (const LanFtpHost &ftp : ftpHosts)
        add(ftp.host);
    for (const LanWebdav &dav : webdav)
        add(dav.host);
    return hosts;
}

LanScanResult LanScanResult::withWebdav(QList<LanWebdav> list) const
{
    // The receiver stays as it was; the other lists go into the copy unchanged.
    LanScanResult copy = *this;
    copy.webdav = std::move(list);
    return copy;
}

} // namespace zelvo
