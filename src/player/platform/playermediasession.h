#pragma once

#include "player/platform/sessioncommand.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

class MpvPipHost;

// What the owning player screen publishes to the system's media controls.
struct PlaybackSnapshot {
    bool playing = false;
    std::chrono::microseconds position{0};
    std::optional<std::chrono::microseconds> duration;

    // The arguments of "update": positions in whole milliseconds, the
    // duration only when known, the rate 1.0 while playing.
    QVariantMap toMap() const;
};

// The process-wide bridge to the system's media session over the native
// channel "zelvoiptv/media_session": one player screen owns it, publishes
// its playback and takes the system's commands. Nothing is sent to a native
// side that has not spoken yet, so on the desktop, where none exists and no
// screen becomes the owner, the bridge never sends.
class PlayerMediaSession : public QObject {
    Q_OBJECT
public:
    using CommandHandler = std::function<void(const SessionCommand &command)>;
    // Answers whether the process should be kept.
    using ShutdownHandler = std::function<QCoro::Task<bool>()>;

    static const QString channelName;
    static constexpr std::chrono::milliseconds shutdownLimit{2500};
    // Milliseconds of a monotonic clock; tests replace it.
    static std::function<qint64()> clock;

    // Created on first use; from then on it answers the channel's calls.
    static PlayerMediaSession &instance();
    static void resetInstanceForTest();
    ~PlayerMediaSession() override;

    // The platform's step that makes a screen the owner; no desktop screen
    // takes it.
    void claim(MpvPipHost *host, CommandHandler onCommand, ShutdownHandler onShutdown = {});

    // Each does nothing unless host is the owner. An update is skipped when
    // the system's own estimate from the last one still holds, unless forced.
    void update(MpvPipHost *host, const PlaybackSnapshot &snapshot, bool force = false);
    void setArmed(MpvPipHost *host, bool armed);
    // The owner leaves the session.
    void deactivate(MpvPipHost *host);

    // None until the native side spoke or a send was answered; false once
    // the channel reported that it has no native side.
    std::optional<bool> supported() const { return _supported; }
    MpvPipHost *owner() const { return _owner; }
    bool armed() const { return _armed; }

    // A call from the native side: "shutdown" is answered with the map
    // "stopped", "keepProcess"; commands and audio events go to the owner.
    QCoro::Task<QVariant> handleCall(QString method, QVariant arguments);

private:
    struct Sent {
        PlaybackSnapshot snapshot;
        qint64 at = 0;
    };

    PlayerMediaSession();
    bool _needsUpdate(const PlaybackSnapshot &snapshot) const;
    void _invoke(QString method, QVariant arguments = {});
    QCoro::Task<QVariant> _shutdown();

    std::optional<bool> _supported;
    MpvPipHost *_owner = nullptr;
    CommandHandler _onCommand;
    ShutdownHandler _onShutdown;
    bool _armed = false;
    std::optional<Sent> _lastSent;
};

// Runs work that must finish while the application is hidden. This system
// requests no background time from the platform: the action just runs.
template <typename Action>
decltype(auto) runWithBackgroundTask(Action &&action)
{
    return std::forward<Action>(action)();
}

} // namespace zelvo
