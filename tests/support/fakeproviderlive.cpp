/*
 * Paces the stream by a byte credit: a 20 ms timer adds what the elapsed time is worth, and whole
 * packets are paid from it and written to the reply.
 */
#include "support/fakeproviderlive.h"

#include "support/fakeproviderreply.h"

namespace zelvo::test {

namespace {
constexpr qsizetype kPacket = 188;
constexpr int kTickMs = 20;
constexpr double kHeadStartSeconds = 0.1;
constexpr qint64 kHighWater = 512 * 1024;
} // namespace

FakeProviderLive::FakeProviderLive(FakeProviderReply *reply, const FakeMediaTs &stream)
    : QObject(reply)
    , _reply(reply)
    , _stream(stream)
    , _rate(stream.bytesPerSecond())
    , _credit(_rate * kHeadStartSeconds)
{
    connect(reply, &FakeProviderReply::ended, &_timer, &QTimer::stop);
    connect(&_timer, &QTimer::timeout, this, &FakeProviderLive::tick);
    _timer.setTimerType(Qt::PreciseTimer);
    _clock.start();
    if (!_stream.isValid()) {
        reply->close();
        return;
    }
    _timer.start(kTickMs);
    tick();
}

void FakeProviderLive::tick()
{
    if (!_reply || _reply->hasEnded()) {
        _timer.stop();
        return;
    }
    const qint64 now = _clock.elapsed();
    const qint64 elapsed = now - _lastMs;
    _lastMs = now;
    // _lastMs has already moved on, so time spent above the mark earns no credit.
    if (_reply->bytesToWrite() > kHighWater)
        return;
    // Credit stops at one second's worth. At 188000 bytes a second, 20 ms add 3760 bytes, which is
    // 20 packets; a rest below one packet is carried over.
    _credit = qMin(_credit + _rate * double(elapsed) / 1000.0, _rate);
    const qsizetype packets = qsizetype(_credit) / kPacket;
    if (packets == 0)
        return;
    _credit -= double(packets * kPacket);
    const QByteArray piece = _stream.next(packets);
    if (!_reply->write(piece))
        _timer.stop();
}

} // namespace zelvo::test
