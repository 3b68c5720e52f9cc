#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace zelvo {

class Notifier;

// The new-episode check for when the application is not running: from the
// stored files alone (no catalogue), for the last used account if it is an
// Xtream one, at most 25 followed series, adult ones skipped as the last
// check inside the application listed them. It writes only
// "follow_bg.json", whose raised counts keep the next check inside the
// application from announcing the same episodes again. Empty supportDir:
// the application's; no notifier: the session bus.
QCoro::Task<void> runFollowCheckInBackground(QString supportDir = {}, Notifier *notifier = nullptr);

// The background task: expired downloads purged, a breadcrumb, the check;
// every failure ignored, true in every case. Nothing schedules it on the
// desktop.
QCoro::Task<bool> followCallbackDispatcher(QString supportDir = {}, Notifier *notifier = nullptr);

// Whether the system lets the application notify; none where that cannot
// be known, as on the desktop.
std::optional<bool> notificationsAllowedByOs();

} // namespace zelvo
