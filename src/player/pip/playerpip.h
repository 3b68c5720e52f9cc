#pragma once

#include "player/pip/pipevent.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace zelvo {

// The process-wide picture-in-picture bridge over the native channel
// "zelvoiptv/pip": it follows the native side's in-picture-in-picture flag
// and events, and offers the requests. On the desktop there is no native
// side: every request answers at once as unavailable and nothing is sent.
class PlayerPip : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    static const QString channelName;

    // Created on first use; from then on it answers the channel's calls.
    static PlayerPip &instance();
    static void resetInstanceForTest(); // the next instance() makes a fresh one
    ~PlayerPip() override;

    // The in-picture-in-picture flag.
    bool active() const { return _active; }

    // Whether a native side takes the native player's messages. False on
    // the desktop; a system with a native picture-in-picture player sets it.
    bool nativeSide() const { return _nativeSide; }
    void setNativeSide(bool present) { _nativeSide = present; }

    // The window itself is the platform's own request, which this system
    // does not have: entering yields false, allowance is unknown, arming
    // automatic entry does nothing.
    QCoro::Task<bool> enter();
    QCoro::Task<std::optional<bool>> allowed();
    QCoro::Task<bool> openSettings();
    QCoro::Task<> setAutoEnter(bool on, int aspectW = 16, int aspectH = 9);
    // Asks the native player to stop ("stop"), handing the stream back when
    // restore is set, and to let go of it ("release"). Failures are ignored.
    QCoro::Task<> stopAv(bool restore = false);
    QCoro::Task<> releaseAv();

    // A call from the native side: "changed" sets the flag, an event name
    // adds an event; anything else is ignored.
    void handleCall(const QString &method, const QVariant &argument);

signals:
    void activeChanged();
    // Delivered synchronously, in the call that received it.
    void event(const zelvo::PipEvent &event);

private:
    PlayerPip();
    QCoro::Task<> _send(QString method, QVariant argument);

    bool _active = false;
    bool _nativeSide = false;
};

} // namespace zelvo
