#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace zelvo {

// The native side names an event by its kind's name.
enum class PipEventKind { restore, closed, failed, progress, starting, stage };

// One event of the native picture-in-picture side.
struct PipEvent {
    PipEventKind kind = PipEventKind::progress;
    std::optional<std::chrono::milliseconds> position;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> reason;
    std::optional<QString> detail;
    std::optional<QString> stage;
    std::optional<std::chrono::milliseconds> elapsed;
    std::optional<QString> domain;
    std::optional<int> code;
    std::optional<int> httpStatus;
    bool retried = false;
    bool playing = true;

    // The kind a method names, or none.
    static std::optional<PipEventKind> kindNamed(const QString &method);
    // Reads the call's map; an argument that is no map reads as an empty one.
    static PipEvent fromCall(PipEventKind kind, const QVariant &argument);

    friend bool operator==(const PipEvent &, const PipEvent &) = default;
};

} // namespace zelvo
