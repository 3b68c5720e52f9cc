#pragma once

#include "support/fakemediats.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace zelvo::test {

class FakeProviderReply;

// Sends a short transport stream as an endless one at the rate it plays,
// like a live channel: whole 188-byte packets every few milliseconds, with
// a small head start. A client that does not keep up is not caught up later.
class FakeProviderLive : public QObject {
    Q_OBJECT
public:
    FakeProviderLive(FakeProviderReply *reply, const FakeMediaTs &stream);

private:
    void tick();

    QPointer<FakeProviderReply> _reply;
    FakeMediaTs _stream;
    double _rate;
    double _credit;
    qint64 _lastMs = 0;
    QElapsedTimer _clock;
    QTimer _timer;
};

} // namespace zelvo::test
