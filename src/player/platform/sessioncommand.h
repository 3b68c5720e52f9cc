#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace zelvo {

// The commands of the system's media controls, then (from
// interruptionBegan on) its audio events.
enum class SessionAction {
    play,
    pause,
    toggle,
    stop,
    seekTo,
    skip,
    interruptionBegan,
    interruptionEnded,
    focusLoss,
    focusLossTransient,
    focusGain,
    duck,
    noisy,
};

QString sessionActionName(SessionAction action);

// One command or audio event of the media session, as the owning player
// screen receives it.
struct SessionCommand {
    SessionAction action = SessionAction::play;
    std::optional<std::chrono::milliseconds> position;
    std::optional<qint64> seconds;
    bool shouldResume = false;
    std::optional<QString> reason;

    // A command from a "command" call or an event from an "audio" call;
    // none for anything malformed: another method, an unknown name, an
    // event sent as a command or the reverse, a seek without its position
    // or a skip without its seconds.
    static std::optional<SessionCommand> fromCall(const QString &method, const QVariant &arguments);
    // "SessionCommand(seekTo 5000ms resume)" and the like, for the log.
    QString toString() const;

    friend bool operator==(const SessionCommand &, const SessionCommand &) = default;
};

} // namespace zelvo
