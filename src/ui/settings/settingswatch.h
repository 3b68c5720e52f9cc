#pragma once

#include <QObject>
#include <functional>

namespace zelvo {

class SettingsStore;

// Calls changed whenever what the settings sections show may have changed:
// the settings store (once "app.init" made it), the application state, the
// adult lock and the services behind SettingsHooks. Connections end with
// owner.
void followSettingsSections(QObject *owner, std::function<void()> changed);

// The settings store once "app.init" made it, else null.
SettingsStore *settingsStore();

} // namespace zelvo
