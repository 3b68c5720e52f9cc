/*
 * Holds at most one screen-saver inhibition over the session bus. set() records the wish and sends
 * a request only when there is neither a cookie nor a request under way. The answer comes later
 * through a watcher, which stores the cookie and gives it straight back if the wish has changed by
 * then.
 */
#include "ui/homemedia/keepawake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zelvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

KeepAwake &KeepAwake::instance()
{
    static KeepAwake awake;
    return awake;
}

void KeepAwake::set(bool on)
{
    // Recorded before the tests, because turning off during a pending request does nothing else
    // here: the reply handler reads this value and releases the cookie itself.
    _wanted = on;
    if (on && !_cookie && !_asking)
        _inhibit();
    else if (!on && _cookie)
        _release();
}

void KeepAwake::_inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = call(QStringLiteral("Inhibit"));
    message << QStringLiteral("Zelvo IPTV") << QStringLiteral("Playing a video");
    _asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        _asking = false;
        const QDBusPendingReply<uint> reply = *done;
        // No cookie is kept, so the next set(true) asks again.
        if (reply.isError())
            return;
        _cookie = reply.value();
        // Released or asked again while the answer was on its way.
        if (!_wanted)
            _release();
    });
}

void KeepAwake::_release()
{
    QDBusMessage message = call(QStringLiteral("UnInhibit"));
    // Requires a held cookie. The exchange empties _cookie at once, so the same cookie is not
    // given back twice.
    message << *std::exchange(_cookie, std::nullopt);
    QDBusConnection::sessionBus().asyncCall(message);
}

} // namespace zelvo
