#include "data/epg/xmltvfetch.h"

#include "core/errors.h"
#include "data/epg/gunzipstream.h"
#include "data/epg/xmltvindexfile.h"
#include "data/epg/xmltvscanner.h"
#include "data/sources/m3usourcehttp.h"
#include "data/sources/utf8chunks.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace zelvo {

namespace {

// How often a running fetch looks at its cancel flag and its deadline.
constexpr int kPollMs = 100;

class Stopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

QCoro::Task<qint64> fetchXmltv(QSet<QString> ids, qint64 key, QSet<QString> names, QString indexPath, QString url,
                               QString userAgent, XmltvLimits limits, CancelFlag cancel)
{
    const QUrl address(url);
    M3uSourceHttp http(userAgent, limits.connectTimeoutMs);
    const QDeadlineTimer deadline(limits.maxFetchMs);
    const char *stopReason = nullptr;
    const auto stopIfDue = [&] {
        if (stopReason)
            return;
        if (cancel && cancel->load())
            stopReason = "The guide fetch was cancelled";
        else if (deadline.hasExpired())
            stopReason = "Unreadable guide: the fetch took too long";
        if (stopReason)
            http.close();
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, stopIfDue);
    poll.start(kPollMs);
    const auto check = [&] {
        stopIfDue();
        if (stopReason)
            throw Stopped(stopReason);
    };

    try {
        std::unique_ptr<M3uSourceReply> reply =
            co_await http.open(address, {}, limits.openTimeoutMs, limits.headTimeoutMs);
        check();
        if (reply->status() != 200) {
            co_await reply->drain(limits.chunkTimeoutMs);
            throw std::runtime_error(QStringLiteral("XMLTV HTTP %1").arg(reply->status()).toStdString());
        }
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        XmltvScanner scanner(now - 7200, std::move(ids), std::move(names), now + 129600, limits.maxTextChars);
        Utf8Chunks decoder;
        const bool nameSaysGzip = address.path().toLower().endsWith(QLatin1String(".gz"));
        GunzipStream gunzip(nameSaysGzip, [&](QByteArrayView bytes) {
            if (gunzip.outputBytes() > limits.maxDecompressedBytes)
                throw Stopped("Unreadable guide: it is too large");
            scanner.add(decoder.decode(bytes.toByteArray()));
        });
        for (;;) {
            std::optional<QByteArray> piece = co_await reply->next(limits.chunkTimeoutMs);
            check();
            if (!piece)
                break;
            gunzip.push(*piece);
        }
        gunzip.finish();
        scanner.add(decoder.finish());
        scanner.close();
        check();
        const qint64 count = writeXmltvIndex(scanner, indexPath, key, url);
        http.close();
        co_return count;
    } catch (...) {
        http.close();
        // A stop shows as the network error of the aborted request; the
        // reason is the more telling text.
        if (stopReason)
            throw Stopped(stopReason);
        throw;
    }
}

} // namespace zelvo
