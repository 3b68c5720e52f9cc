/*
 * Moves a source's bytes into an answer that has already begun, at the client's pace. pumpChunks
 * waits in roomFor until the client's queue has drained enough, then asks the source for one piece
 * and writes it, so the queue can pass the high-water mark by no more than one piece.
 */
#include "homenet/relay/relaypump.h"

#include "core/http/httpresponder.h"
#include "core/log.h"
#include "core/waker.h"

namespace zelvo {

QCoro::Task<bool> roomFor(QPointer<HttpResponder> responder)
{
    while (responder && !responder->isGone() && responder->bytesToWrite() >= kRelayHighWater) {
        Waker waker;
        waker.listen(responder.data(), &HttpResponder::bytesWritten);
        waker.listen(responder.data(), &HttpResponder::clientGone);
        waker.listen(responder.data(), &QObject::destroyed);
        // Bounded so a wait never outlives its reason; the loop checks again.
        co_await waker.wait(std::chrono::seconds(5));
    }
    co_return responder && !responder->isGone();
}

QCoro::Task<void> pumpChunks(QPointer<HttpResponder> responder, std::unique_ptr<RelayChunks> chunks,
                             qint64 length)
{
    qint64 remaining = length;
    try {
        while (remaining > 0) {
            const bool room = co_await roomFor(responder);
            if (!room)
                co_return;
            std::optional<QByteArray> piece = co_await chunks->next();
            // The client can go while the piece is being read, so the pointer is tested again
            // after the wait.
            if (!responder)
                co_return;
            if (!piece)
                break;
            // A source may hand over more than was asked for; the surplus is cut so that no more
            // than `length` bytes are written.
            if (piece->size() > remaining)
                piece->truncate(remaining);
            remaining -= piece->size();
            if (!responder->write(*piece))
                co_return;
        }
    } catch (const std::exception &error) {
        zlog("relay", QStringLiteral("reading stopped: %1").arg(QString::fromUtf8(error.what())));
        if (responder)
            responder->closeConnection();
        co_return;
    }
    // Destroying the source here closes its connection before the answer is finished.
    chunks.reset();
    if (responder)
        responder->finish();
}

} // namespace zelvo
