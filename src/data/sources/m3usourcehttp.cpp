/*
 * Sends GET requests through one network manager and hands each back as a reply object once its
 * response head has arrived. An address is checked before anything is sent, and a closed client
 * refuses new requests. The client keeps weak pointers to the replies it started, so that closing
 * can abort those still running, while the returned object owns the reply itself.
 */
#include "data/sources/m3usourcehttp.h"

#include "core/errors.h"
#include "data/sources/addresserror.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zelvo {

namespace {

// This bounds what one unread reply may hold in memory, 4 MiB.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;

} // namespace

M3uSourceHttp::M3uSourceHttp(QString userAgent, int connectTimeoutMs, int idleTimeoutSeconds)
    : _userAgent(std::move(userAgent))
    , _connectTimeoutMs(connectTimeoutMs)
    , _idleTimeoutSeconds(idleTimeoutSeconds)
{
}

M3uSourceHttp::~M3uSourceHttp()
{
    close();
}

void M3uSourceHttp::checkAddress(const QUrl &url)
{
    if (!url.isValid())
        throw addressError(QStringLiteral("Invalid address"), url);
    // Anything else (file:, ftp: ...) would reach local files or other
    // services through the same manager.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw FormatError(QStringLiteral("Unsupported scheme in the address: ") + scheme);
    if (url.host().isEmpty())
        throw FormatError(QStringLiteral("No host specified in the address"));
}

void M3uSourceHttp::close()
{
    // Set before the aborts, so an open() reached while they run is already refused.
    _closed = true;
    // The list is moved out first, so nothing that runs during abort() can change it under the
    // loop. Entries whose reply was deleted meanwhile are null and skipped.
    const QList<QPointer<QNetworkReply>> running = std::exchange(_running, {});
    for (const QPointer<QNetworkReply> &reply : running) {
        if (reply && reply->isRunning())
            reply->abort();
    }
    _nam.clearConnectionCache();
}

QCoro::Task<std::unique_ptr<M3uSourceReply>> M3uSourceHttp::open(QUrl url, Fields fields, int openMs, int headMs,
                                                                 int totalMs)
{
    // The clock for the whole exchange starts here, before the request is made, and goes on into
    // the body. A negative total means no limit, while 0 has expired at once.
    const QDeadlineTimer whole = totalMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(totalMs);
    checkAddress(url);
    if (_closed)
        throw NetworkError(QNetworkReply::OperationCanceledError,
                           QStringLiteral("HTTP request failed: the client is already closed"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, _userAgent.toUtf8());
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, _idleTimeoutSeconds);
    for (const auto &[name, value] : std::as_const(fields))
        request.setRawHeader(name, value);
    QNetworkReply *raw = _nam.get(request);
    // The body waits in the socket while the reader is busy, rather than
    // piling up in memory.
    raw->setReadBufferSize(kReadBufferBytes);
    // Drops the entries of replies deleted since the last request, so the list doesn't grow with
    // each one.
    _running.removeAll(nullptr);
    _running.append(raw);
    // From here the wrapper owns the reply: if waiting for the head throws, its destructor aborts
    // and deletes the request.
    auto reply = std::make_unique<M3uSourceReply>(raw, whole);
    co_await reply->waitForHead(_connectTimeoutMs, openMs, headMs);
    co_return std::move(reply);
}

} // namespace zelvo
