#pragma once

namespace zelvo {

class SettingsStore;

// The settings store the views follow; null when start-up could not make
// one (the views then use their fallbacks).
SettingsStore *appSettingsStore();

} // namespace zelvo
