#pragma once

#include <QCoroTask>

namespace zelvo {

class SettingsStore;

// Until the application state and its start-up sequence exist, the desktop
// entry starts here the two services its root view reads: the settings
// store ("app.init") and the adult lock ("adult.load", "adult.watch").
// Each step catches and logs its own failure, so the root view is always
// reached; without settings it runs on its fallback theme.
QCoro::Task<void> standInStartUp();

// The settings store of the stand-in start-up; null before it ran or when
// the settings could not be loaded.
SettingsStore *standInSettings();

// Forgets the settings store, so that the next start-up makes a fresh one.
void resetStandInStartUpForTest();

} // namespace zelvo
