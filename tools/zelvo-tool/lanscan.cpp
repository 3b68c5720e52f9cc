// zelvo-tool lan-scan: one scan of the local network through the facade, one
// line per server found, DLNA first, then SMB, FTP and WebDAV, each in host
// order.
#include "tools/zelvo-tool/lanscan.h"

#include "features/mediasources/mediasourceservice.h"
#include "tools/zelvo-tool/linewriter.h"

#include <QCoroTask>
#include <QElapsedTimer>

namespace zelvo::tool {

namespace {

QCoro::Task<std::pair<std::optional<QList<MediaConnection>>, QString>> scanOnce()
{
    std::pair<std::optional<QList<MediaConnection>>, QString> outcome;
    try {
        outcome.first = co_await MediaSourceService::instance().discoverLan();
    } catch (const std::exception &e) {
        outcome.second = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.second = QStringLiteral("scan failed");
    }
    co_return outcome;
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
    for (const MediaConnection &found : *result) {
        out.field(wireName(found.type)).tab().field(found.host).tab().number(found.port).tab().field(found.name).tab();
        out.field(found.type == MediaSourceType::webdav ? found.basePath.value_or(QString()) : QString()).endLine();
    }
    out.field("ms").tab().number(timer.elapsed()).endLine();
    return out.finish() ? 0 : 1;
}

} // namespace zelvo::tool
