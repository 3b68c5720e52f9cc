/*
 * Keeps the last answer of a replaceable permission query and signals only when it changes. The
 * default query answers none, which equals the initial value, so refresh() then signals nothing.
 */
#include "state/devicealertnotifications.h"

#include <QTimer>
#include <exception>

namespace zelvo {

DeviceAlertNotifications::DeviceAlertNotifications()
    : check([]() -> std::optional<bool> { return std::nullopt; })
{
}

DeviceAlertNotifications &DeviceAlertNotifications::instance()
{
    static DeviceAlertNotifications notifications;
    return notifications;
}

void DeviceAlertNotifications::refresh()
{
    if (!check)
        return;
    try {
        const std::optional<bool> answer = check();
        if (answer != _enabled) {
            _enabled = answer;
            Q_EMIT enabledChanged();
        }
    } catch (const std::exception &) {
    }
}

void DeviceAlertNotifications::askOnceAfterFrame()
{
    if (_asked)
        return;
    // Set before the timer fires, so further calls in the same turn queue no second question.
    _asked = true;
    QTimer::singleShot(0, this, &DeviceAlertNotifications::askOnce);
}

void DeviceAlertNotifications::askOnce()
{
    // Nothing to ask on this platform.
    refresh();
}

} // namespace zelvo
