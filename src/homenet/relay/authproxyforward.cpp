#include "homenet/relay/authproxy.h"

#include "core/http/httpresponder.h"
#include "core/log.h"
#include "homenet/net/waker.h"
#include "homenet/relay/relaypump.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zelvo {

namespace {

struct LaterDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

// Errors below 100 are the connection's own (refused, closed, timed out);
// an HTTP error status still carries a whole answer to pass on.
bool brokeOff(const QNetworkReply &reply)
{
    const int code = int(reply.error());
    return code > 0 && code < 100;
}

QCoro::Task<void> waitForUpstream(QNetworkReply *reply, const QPointer<HttpResponder> &responder)
{
    Waker waker;
    waker.listen(reply, &QNetworkReply::metaDataChanged);
    waker.listen(reply, &QNetworkReply::readyRead);
    waker.listen(reply, &QNetworkReply::finished);
    if (responder) {
        waker.listen(responder.data(), &HttpResponder::clientGone);
        waker.listen(responder.data(), &QObject::destroyed);
    }
    co_await waker.wait(std::chrono::seconds(5));
}

} // namespace

QCoro::Task<void> AuthProxy::_forward(HttpRequest request, QPointer<HttpResponder> responder,
                                      std::shared_ptr<Entry> entry, QPointer<QNetworkAccessManager> client)
{
    QNetworkRequest upstream(entry->url);
    upstream.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    upstream.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Reset by every piece that arrives: a limit on connecting and on silence.
    upstream.setTransferTimeout(15000);
    if (entry->authorization)
        upstream.setRawHeader("Authorization", *entry->authorization);
    upstream.setRawHeader("User-Agent", "Zelvo IPTV Streamer/1.0");
    for (const char *name : {"range", "if-range", "accept"}) {
        if (request.hasHeader(name))
            upstream.setRawHeader(name, request.header(name));
    }
    // The player's own wish is never passed on, and Qt would ask for gzip by
    // itself: the bytes, ranges and length must be the file's.
    upstream.setRawHeader("Accept-Encoding", "identity");
    if (!client) {
        if (responder)
            responder->respond(502);
        co_return;
    }
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(request.isHead() ? client->head(upstream)
                                                                        : client->get(upstream));
    reply->setReadBufferSize(kRelayHighWater);

    while (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !reply->isFinished()) {
        if (!responder || responder->isGone())
            co_return;
        co_await waitForUpstream(reply.get(), responder);
    }
    if (!responder)
        co_return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        zlog("relay", QStringLiteral("upstream failed: %1").arg(reply->errorString()));
        responder->respond(502);
        co_return;
    }
    HttpHeaders headers;
    for (const char *name : {"content-type", "content-range", "accept-ranges", "last-modified", "etag"}) {
        if (reply->hasRawHeader(name))
            headers.append({name, reply->rawHeader(name)});
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    responder->begin(status.toInt(), headers, length.isValid() ? length.toLongLong() : -1);

    while (true) {
        if (!responder || responder->isGone())
            co_return;
        if (reply->bytesAvailable() > 0) {
            if (responder->bytesToWrite() >= kRelayHighWater) {
                co_await roomFor(responder);
                continue;
            }
            if (!responder->write(reply->read(kRelayHighWater)))
                co_return;
            continue;
        }
        if (reply->isFinished())
            break;
        co_await waitForUpstream(reply.get(), responder);
    }
    if (!responder)
        co_return;
    if (brokeOff(*reply)) {
        zlog("relay", QStringLiteral("upstream broke off: %1").arg(reply->errorString()));
        responder->closeConnection();
        co_return;
    }
    responder->finish();
}

} // namespace zelvo
