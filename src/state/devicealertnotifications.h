#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace zelvo {

// Whether the operating system lets new-device alerts through as
// notifications: true, false, or none while there is no answer. Desktop
// Linux has no such permission: the query answers none and asking does
// nothing.
class DeviceAlertNotifications : public QObject {
    Q_OBJECT
public:
    using Check = std::function<std::optional<bool>()>;

    const std::optional<bool> &enabled() const { return _enabled; }
    // The permission query; replaceable (tests).
    Check check;

    // Takes the answer of check(); an error leaves enabled() as it was.
    void refresh();
    // Once per run: askOnce() after the current event-loop turn (the next
    // frame has been drawn by then).
    void askOnceAfterFrame();
    // Asks the system for the permission where it has one, then refreshes.
    void askOnce();

    static DeviceAlertNotifications &instance();

Q_SIGNALS:
    void enabledChanged();

private:
    DeviceAlertNotifications();

    std::optional<bool> _enabled;
    bool _asked = false;
};

} // namespace zelvo
