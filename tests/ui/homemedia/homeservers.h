#pragma once

// The saved form of the test servers the home-media window tests browse:
// Apache's WebDAV under /dav/tree and pyftpdlib, each with its user and the
// password kept under the server's secret key.
#include "data/servers/mediaconnection.h"
#include "data/servers/mediasourcestore.h"
#include "support/homenet/apache.h"
#include "support/homenet/pyftpd.h"

namespace zelvo::test {

inline MediaConnection webdavAt(const ApacheServer &apache)
{
    MediaConnection c;
    c.id = QStringLiteral("dav1");
    c.name = QStringLiteral("Attic");
    c.type = MediaSourceType::webdav;
    c.host = QStringLiteral("127.0.0.1");
    c.port = apache.httpPort();
    c.basePath = QStringLiteral("/dav/tree");
    c.username = ApacheServer::user();
    c.secretRef = MediaSourceStore::secretKey(c.id);
    return c;
}

inline MediaConnection ftpAt(const Pyftpd &ftp)
{
    MediaConnection c;
    c.id = QStringLiteral("ftp1");
    c.name = QStringLiteral("Loft");
    c.type = MediaSourceType::ftp;
    c.host = QStringLiteral("127.0.0.1");
    c.port = ftp.port();
    c.username = ftp.user();
    c.secretRef = MediaSourceStore::secretKey(c.id);
    return c;
}

} // namespace zelvo::test
