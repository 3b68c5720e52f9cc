/*
 * Sends the native side the differences between what it was last told and the player's present
 * state. attach opens the way, sync then compares each value with its _sent copy and bundles the
 * changes into one update, and the switch or dispose closes it again. One static holder is shared
 * by all instances, so that just the player attached last may send detach. After dispose the
 * object sends nothing more.
 */
#include "player/pip/mpvpip.h"

#include "core/monotonic.h"

#include "state/nativechannel.h"

#include <QVariantMap>

#include <cstdlib>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

// An equal gap counts as drift: with 10 s reported 3 s ago while playing, 13 s is expected, so 15
// s is sent and 14.9 s is not.
constexpr std::chrono::microseconds kDrift = 2s;

void sendDetached(QString method, QVariant argument = {})
{
    // Dropping the task does not cancel it: a QCoro task starts at once and runs on without its
    // handle.
    MpvPipPlatform::send(std::move(method), std::move(argument));
}

} // namespace

const QString MpvPipPlatform::channelName = QStringLiteral("zelvoiptv/mpv_pip");

std::function<qint64()> MpvPip::clock = &monotonicMs;

void MpvPipSwitch::setValue(bool value)
{
    if (value == _value)
        return;
    _value = value;
    emit changed();
}

QCoro::Task<> MpvPipPlatform::send(QString method, QVariant argument)
{
    try {
        QCoro::Task<QVariant> call = NativeChannel::named(channelName).invoke(std::move(method), std::move(argument));
        co_await call;
    } catch (...) {
        // The native window keeps what it had; the next change tells it again.
    }
}

MpvPipSwitch &MpvPip::serverSwitch()
{
    static MpvPipSwitch value;
    return value;
}

MpvPip::MpvPip(MpvPipHost *host, QObject *parent) : QObject(parent), _host(host)
{
    connect(&serverSwitch(), &MpvPipSwitch::changed, this, &MpvPip::_onSwitch);
}

MpvPip::~MpvPip()
{
    dispose();
}

void MpvPip::attach(qint64 handle)
{
    if (_disposed)
        return;
    _attachment = handle;
    // detach names no player, so the latest attach takes the role over; an earlier player disposed
    // afterwards is no longer holder and cannot detach this one.
    _holder = this;
    emit changed();
}

void MpvPip::setNativeState(bool starting, bool inPip)
{
    if (_disposed || (starting == _starting && inPip == _inPip))
        return;
    _starting = starting;
    _inPip = inPip;
    emit changed();
}

void MpvPip::sync(bool autoEnter, Micros duration, bool fill, bool live, bool playing, Micros position)
{
    if (!attached() || _disposed)
        return;
    QVariantMap update;
    // An empty optional differs from both true and false, so the first sync reports each flag.
    if (_sentLive != live) {
        _sentLive = live;
        update.insert(QStringLiteral("live"), live);
    }
    const bool playingChanged = _sentPlaying != playing;
    if (playingChanged) {
        _sentPlaying = playing;
        update.insert(QStringLiteral("playing"), playing);
    }
    // While the switch is off this is false whatever the screen asks, so a later sync cannot arm
    // automatic entry again.
    const bool automatic = autoEnter && serverSwitch().value();
    if (_sentAuto != automatic) {
        _sentAuto = automatic;
        update.insert(QStringLiteral("auto"), automatic);
    }
    if (_sentFill != fill) {
        _sentFill = fill;
        update.insert(QStringLiteral("fill"), fill);
    }
    if (!live) {
        const qint64 durationMs = std::chrono::floor<std::chrono::milliseconds>(duration).count();
        if (duration > 0us && _sentDurationMs != durationMs) {
            _sentDurationMs = durationMs;
            update.insert(QStringLiteral("durationMs"), durationMs);
        }
        const qint64 now = clock();
        bool drifted = !_sentPosition;
        if (_sentPosition) {
            // Where the native side believes the player is by now.
            Micros expected = *_sentPosition;
            // _sentPlaying already holds the new value here; after a change the estimate does not
            // matter, because the position is sent anyway.
            if (_sentPlaying.value_or(false))
                expected += std::chrono::milliseconds(now - _sentPositionAt);
            drifted = std::abs((position - expected).count()) >= kDrift.count();
        }
        if (playingChanged || drifted) {
            update.insert(QStringLiteral("positionMs"),
                          qint64(std::chrono::floor<std::chrono::milliseconds>(position).count()));
            _sentPosition = position;
            _sentPositionAt = now;
        }
    }
    if (!update.isEmpty())
        sendDetached(QStringLiteral("update"), update);
}

void MpvPip::_onSwitch()
{
    if (!attached() || _disposed || serverSwitch().value())
        return;
    // Withdrawn even when _letGo then keeps the player because its window is starting or open.
    if (_sentAuto.value_or(false)) {
        _sentAuto = false;
        sendDetached(QStringLiteral("update"), QVariantMap{{QStringLiteral("auto"), false}});
    }
    _letGo();
}

void MpvPip::_letGo()
{
    if (serverSwitch().value() || !attached() || _starting || _inPip || _disposed)
        return;
    ++_generation;
    if (holder()) {
        _holder = nullptr;
        sendDetached(QStringLiteral("detach"));
    }
    _attachment.reset();
    emit changed();
}

void MpvPip::abandon()
{
    if (!attached() || _disposed || _starting)
        return;
    _inPip = false;
    // With this false, the next sync that wants automatic entry sends it again.
    _sentAuto = false;
    sendDetached(QStringLiteral("abandon"));
    emit changed();
}

void MpvPip::backToPlayer()
{
    if ((_starting || _inPip) && !_disposed)
        sendDetached(QStringLiteral("stop"), QVariantMap{{QStringLiteral("restore"), true}});
}

bool MpvPip::holdsBackground(bool playing) const
{
    if (!attached())
        return false;
    if (_starting || _inPip)
        return true;
    return _sentAuto.value_or(false) && serverSwitch().value() && playing;
}

void MpvPip::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    disconnect(&serverSwitch(), nullptr, this, nullptr);
    ++_generation;
    if (holder()) {
        _holder = nullptr;
        if (attached())
            sendDetached(QStringLiteral("detach"));
    }
    _attachment.reset();
}

} // namespace zelvo
