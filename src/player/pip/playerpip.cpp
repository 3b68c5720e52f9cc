/*
 * Joins the native channel to Qt signals. The first instance() registers a free function as
 * handler, which looks the object up in a static slot on each call and passes the call to
 * handleCall; that raises activeChanged or event. In the other direction stopAv and releaseAv go
 * through _send, which needs setNativeSide(true) first. The window requests finish at once without
 * touching the channel.
 */
#include "player/pip/playerpip.h"

#include "state/nativechannel.h"

#include <QVariantMap>

#include <memory>

namespace zelvo {

const QString PlayerPip::channelName = QStringLiteral("zelvoiptv/pip");

namespace {

std::unique_ptr<PlayerPip> &playerPipSlot()
{
    static std::unique_ptr<PlayerPip> pip;
    return pip;
}

QCoro::Task<QVariant> answerPipCall(QString method, QVariant argument)
{
    // A call after resetInstanceForTest finds the slot empty and still gets an empty answer.
    if (playerPipSlot())
        playerPipSlot()->handleCall(method, argument);
    co_return QVariant();
}

} // namespace

PlayerPip::PlayerPip()
{
    NativeChannel::setHandler(channelName, &answerPipCall);
}

// The handler stays: it answers nothing once the instance is gone, and
// removing it here could run after the handler table itself was destroyed
// at exit.
PlayerPip::~PlayerPip() = default;

PlayerPip &PlayerPip::instance()
{
    if (!playerPipSlot())
        playerPipSlot().reset(new PlayerPip());
    return *playerPipSlot();
}

void PlayerPip::resetInstanceForTest()
{
    playerPipSlot().reset();
}

void PlayerPip::handleCall(const QString &method, const QVariant &argument)
{
    if (method == QLatin1String("changed")) {
        // Anything but a bool counts as false, so a malformed call clears the flag.
        const bool active = argument.typeId() == QMetaType::Bool && argument.toBool();
        if (active == _active)
            return;
        // Set before the signal, so slots that read active() see the new value.
        _active = active;
        emit activeChanged();
        return;
    }
    if (const std::optional<PipEventKind> kind = PipEvent::kindNamed(method))
        emit event(PipEvent::fromCall(*kind, argument));
}

QCoro::Task<bool> PlayerPip::enter()
{
    co_return false;
}

QCoro::Task<std::optional<bool>> PlayerPip::allowed()
{
    co_return std::nullopt;
}

QCoro::Task<bool> PlayerPip::openSettings()
{
    co_return false;
}

QCoro::Task<> PlayerPip::setAutoEnter(bool, int, int)
{
    co_return;
}

QCoro::Task<> PlayerPip::stopAv(bool restore)
{
    QCoro::Task<> sent = _send(QStringLiteral("stop"), QVariantMap{{QStringLiteral("restore"), restore}});
    co_await sent;
}

QCoro::Task<> PlayerPip::releaseAv()
{
    QCoro::Task<> sent = _send(QStringLiteral("release"), QVariant());
    co_await sent;
}

QCoro::Task<> PlayerPip::_send(QString method, QVariant argument)
{
    if (!_nativeSide)
        co_return;
    // The await stays inside the try, so a failure in the answer is caught as well as one in the
    // call.
    try {
        QCoro::Task<QVariant> call = NativeChannel::named(channelName).invoke(std::move(method), std::move(argument));
        co_await call;
    } catch (...) {
        // The native player is gone or never came: nothing to stop.
    }
}

} // namespace zelvo
