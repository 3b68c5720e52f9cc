// zelvo-tool lan-scan: one scan of the local network, one line per server
// found, DLNA first, then SMB, FTP and WebDAV, each in host order.
#include "tools/zelvo-tool/lanscan.h"

#include "homenet/dlna/dlnaclient.h"
#include "homenet/scan/lanscanner.h"
#include "tools/zelvo-tool/linewriter.h"

#include <QCoroTask>
#include <QElapsedTimer>

namespace zelvo::tool {

namespace {

QCoro::Task<std::pair<std::optional<LanScanResult>, QString>> scanOnce()
{
    DlnaClient dlna;
    LanScanner scanner;
    scanner.dlna = &dlna;
    scanner.net = &IoLanNet::instance();
    scanner.ssdpSearch = [&dlna](std::chrono::milliseconds window) { return dlna.discover(window); };
    std::pair<std::optional<LanScanResult>, QString> outcome;
    try {
        outcome.first = co_await scanner.scan();
    } catch (const std::exception &e) {
        outcome.second = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.second = QStringLiteral("scan failed");
    }
    dlna.close();
    co_return outcome;
}

void line(LineWriter &out, const char *kind, const QString &host, int port, const std::optional<QString> &name,
          const QString &basePath)
{
    out.field(kind).tab().field(host).tab().number(port).tab().field(name.value_or(QString())).tab().field(basePath);
    out.endLine();
}

} // namespace

int runLanScan(const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: zelvo-tool lan-scan\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const auto [result, why] = QCoro::waitFor(scanOnce());
    if (!result) {
        LineWriter err(stderr);
        err.field("error").tab().field(why).endLine();
        err.finish();
        return 1;
    }
    LineWriter out(stdout);
    for (const LanMediaServer &server : result->servers) {
        const QUrl uri = server._uri();
        line(out, "dlna", uri.host(), uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80), server.server.name,
             QString());
    }
    for (const LanSmbHost &host : result->smbHosts)
        line(out, "smb", host.host, host.port, host.name, QString());
    for (const LanFtpHost &host : result->ftpHosts)
        line(out, "ftp", host.host, host.port, host.name, QString());
    for (const LanWebdav &dav : result->webdav) {
        const int port = dav.uri.port(dav.uri.scheme() == QLatin1String("https") ? 443 : 80);
        const QString path = dav.uri.path().isEmpty() ? QStringLiteral("/") : dav.uri.path();
        line(out, "webdav", dav.uri.host(), port, dav.name, path);
    }
    out.field("ms").tab().number(timer.elapsed()).endLine();
    return out.finish() ? 0 : 1;
}

} // namespace zelvo::tool
