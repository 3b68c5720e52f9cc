#include "homenet/relay/authproxy.h"

#include "core/http/httpresponder.h"
#include "core/log.h"
#include "homenet/net/upstreamresponse.h"
#include "core/waker.h"
#include "homenet/relay/relaypump.h"

namespace zelvo {

QCoro::Task<void> AuthProxy::_forward(HttpRequest request, QPointer<HttpResponder> responder,
                                      std::shared_ptr<Entry> entry)
{
    HttpHeaders headers;
    if (entry->authorization)
        headers.append({QByteArrayLiteral("Authorization"), *entry->authorization});
    headers.append({QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Zelvo IPTV Streamer/1.0")});
    for (const char *name : {"range", "if-range", "accept"}) {
        if (request.hasHeader(name))
            headers.append({QByteArray(name), request.header(name)});
    }
    // A connection of its own, and no redirect followed: the sign-in goes
    // to the registered address and nowhere else. Fifteen seconds to
    // connect, and of silence while the player reads.
    UpstreamResponse::Limits limits;
    limits.readBuffer = kRelayHighWater;
    limits.piece = kRelayHighWater;
    UpstreamPtr response(new UpstreamResponse(request.isHead() ? QByteArrayLiteral("HEAD") : QByteArrayLiteral("GET"),
                                              entry->url, headers, limits));
    const bool answered = co_await response->head();
    if (!responder || responder->isGone())
        co_return;
    if (!answered) {
        zlog("relay", QStringLiteral("upstream failed: %1").arg(response->errorString()));
        responder->respond(502);
        co_return;
    }
    HttpHeaders out;
    for (const char *name : {"content-type", "content-range", "accept-ranges", "last-modified", "etag"}) {
        const QList<QByteArray> values = response->headerValues(name);
        if (!values.isEmpty())
            out.append({QByteArray(name), values.first()});
    }
    responder->begin(response->status(), out, response->hasLength() ? response->contentLength() : -1);
    if (request.isHead() || response->state() == UpstreamResponse::State::Done) {
        responder->finish();
        co_return;
    }

    // The body is gathered and handed on in one block whenever the client's
    // queue is empty, so it goes to the kernel at once. Pieces written into
    // a non-empty queue would each be their own block there, and Qt sends
    // one block per wake of the event loop: that capped a file at about a
    // tenth of what the loopback carries. The server is held back while a
    // high-water mark's worth waits.
    UpstreamResponse *upstream = response.get();
    std::optional<bool> brokeOff;
    bool writeFailed = false;
    QByteArray held;
    Waker *waiting = nullptr;
    const auto flush = [&](bool always) {
        if (held.isEmpty() || writeFailed || !responder || (!always && responder->bytesToWrite() > 0))
            return;
        if (!responder->write(held)) {
            writeFailed = true;
            if (waiting)
                waiting->wake();
        }
        held.clear();
        if (upstream->isPaused())
            upstream->resume();
    };
    QObject::connect(upstream, &UpstreamResponse::chunk, upstream, [&, upstream](const QByteArray &bytes) {
        held += bytes;
        flush(false);
        if (held.size() >= kRelayHighWater)
            upstream->pause();
    });
    QObject::connect(upstream, &UpstreamResponse::ended, upstream, [&](bool error) {
        brokeOff = error;
        if (waiting)
            waiting->wake();
    });
    QObject::connect(responder.data(), &HttpResponder::bytesWritten, upstream, [&] { flush(false); });
    upstream->listen();
    while (!brokeOff && !writeFailed) {
        if (!responder || responder->isGone())
            co_return;
        Waker waker;
        waker.listen(responder.data(), &HttpResponder::clientGone);
        waker.listen(responder.data(), &QObject::destroyed);
        waiting = &waker;
        // Bounded so a wait never outlives its reason; the loop checks again.
        co_await waker.wait(std::chrono::seconds(5));
        waiting = nullptr;
    }
    if (!responder || writeFailed)
        co_return;
    flush(true);
    if (writeFailed)
        co_return;
    if (*brokeOff) {
        zlog("relay", QStringLiteral("upstream broke off: %1").arg(response->errorString()));
        responder->closeConnection();
        co_return;
    }
    responder->finish();
}

} // namespace zelvo
