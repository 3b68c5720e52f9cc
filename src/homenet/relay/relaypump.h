#pragma once

#include "homenet/relay/relaysource.h"

#include <QCoroTask>
#include <QPointer>

namespace zelvo {

class HttpResponder;

// A piece is taken from a source only while the client's queue is below
// this, so a client that stops reading stops the reading.
constexpr qint64 kRelayHighWater = 1024 * 1024;
// The receive buffer of a relay's upstream connection (the kernel doubles
// it for its bookkeeping): what a paused player leaves queued per file.
constexpr int kRelayReceiveBuffer = 1024 * 1024;

// Waits until the responder's queue is below the high-water mark; false
// when the client went meanwhile.
QCoro::Task<bool> roomFor(QPointer<HttpResponder> responder);

// Passes `length` bytes of `chunks` to a begun answer and finishes it. A
// source that ends early leaves the answer short (the connection closes);
// a failing one ends it at once.
QCoro::Task<void> pumpChunks(QPointer<HttpResponder> responder, std::unique_ptr<RelayChunks> chunks,
                             qint64 length);

} // namespace zelvo
