/*
 * Turns a list of holders into at most one screen saver inhibition. hold and release edit the list
 * and call _follow, which compares it with the cookie and the pending flag, and asks or gives back
 * as needed. The answer arrives later through the event loop, where the list is checked again.
 */
#include "player/platform/keepawake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>
#include <utility>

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

void KeepAwake::hold(const void *holder)
{
    if (std::find(_holders.begin(), _holders.end(), holder) == _holders.end())
        _holders.push_back(holder);
    _follow();
}

void KeepAwake::release(const void *holder)
{
    _holders.erase(std::remove(_holders.begin(), _holders.end(), holder), _holders.end());
    _follow();
}

void KeepAwake::_follow()
{
    // _asking blocks a second Inhibit: after a release and a new hold before the answer, the first
    // request's cookie serves the new holder.
    if (held() && !_cookie && !_asking)
        _inhibit();
    else if (!held() && _cookie)
        _release();
}

void KeepAwake::_inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Nothing is marked as pending here, so the next hold or release tries again while a holder
    // remains.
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
        if (reply.isError())
            return;
        _cookie = reply.value();
        // Every holder let go while the answer was on its way.
        if (!held())
            _release();
    });
}

void KeepAwake::_release()
{
    QDBusMessage message = call(QStringLiteral("UnInhibit"));
    // The exchange empties the cookie as it is sent, so it is given back once; callers make sure
    // there is one.
    message << *std::exchange(_cookie, std::nullopt);
    QDBusConnection::sessionBus().asyncCall(message);
}

} // namespace zelvo
