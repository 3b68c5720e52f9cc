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
    limits.readBuffer = 16 * 1024;
    limits.piece = kRelayHighWater;
    limits.directReads = true;
    limits.socketReceiveBuffer = kRelayReceiveBuffer;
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

    // Each piece goes to the kernel at once as far as the client's socket
    // takes it; the rest waits in one buffer kept for the whole answer, with
    // only a small tail in the socket's queue, whose drain says when to go
    // on. Pieces written into Qt's queue would each be a block of their own
    // there, allocated per write (fresh pages each time once blocks that
    // size are mapped apart), and Qt sends one block per wake of the event
    // loop. The server is held back while a high-water mark's worth waits.
    constexpr qint64 kQueued = 64 * 1024;
    UpstreamResponse *upstream = response.get();
    std::optional<bool> brokeOff;
    bool writeFailed = false;
    QByteArray held;
    qsizetype heldAt = 0; // bytes of held already handed on
    Waker *waiting = nullptr;
    const auto failed = [&] {
        writeFailed = true;
        if (waiting)
            waiting->wake();
    };
    const auto flush = [&] {
        if (heldAt >= held.size() || writeFailed || !responder || responder->bytesToWrite() > 0)
            return;
        const qint64 taken = responder->writeSome(QByteArrayView(held).sliced(heldAt), kQueued);
        if (taken < 0) {
            failed();
            return;
        }
        heldAt += qsizetype(taken);
        if (heldAt >= held.size()) {
            held.resize(0); // keeps its block for the next pieces
            heldAt = 0;
        }
        if (upstream->isPaused() && held.size() - heldAt < kRelayHighWater)
            upstream->resume();
    };
    QObject::connect(upstream, &UpstreamResponse::chunk, upstream, [&, upstream](const QByteArray &bytes) {
        if (writeFailed || !responder)
            return;
        qsizetype from = 0;
        if (heldAt >= held.size() && responder->bytesToWrite() == 0) {
            const qint64 taken = responder->writeSome(bytes, kQueued);
            if (taken < 0) {
                failed();
                return;
            }
            from = qsizetype(taken);
        }
        if (from < bytes.size()) {
            if (heldAt > 0) {
                held.remove(0, heldAt);
                heldAt = 0;
            }
            held.append(bytes.constData() + from, bytes.size() - from);
        }
        if (held.size() - heldAt >= kRelayHighWater)
            upstream->pause();
    });
    QObject::connect(upstream, &UpstreamResponse::ended, upstream, [&](bool error) {
        brokeOff = error;
        if (waiting)
            waiting->wake();
    });
    QObject::connect(responder.data(), &HttpResponder::bytesWritten, upstream, [&] { flush(); });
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
    // The rest goes into the socket's queue whole: nothing more is read.
    if (heldAt < held.size() && !responder->write(held.sliced(heldAt)))
        co_return;
    if (*brokeOff) {
        zlog("relay", QStringLiteral("upstream broke off: %1").arg(response->errorString()));
        responder->closeConnection();
        co_return;
    }
    responder->finish();
}

} // namespace zelvo
