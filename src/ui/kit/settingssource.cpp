/*
 * Looks up the settings store in AppState, without owning it.
 */
#include "ui/kit/settingssource.h"

#include "state/appstate.h"

namespace zelvo {

SettingsStore *appSettingsStore()
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? &state.settings() : nullptr;
}

} // namespace zelvo
