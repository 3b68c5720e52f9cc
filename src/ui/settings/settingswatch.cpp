/*
 * Folds several change signals into one callback and looks up the settings store. The store can be
 * hooked only once it exists, so each AppState change tries again until that works.
 */
#include "ui/settings/settingswatch.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/settings/settingshooks.h"

#include <QPointer>
#include <memory>

namespace zelvo {

void followSettingsSections(QObject *owner, std::function<void()> changed)
{
    AppState &state = AppState::instance();
    auto watching = std::make_shared<bool>(false);
    const auto watchSettings = [owner, changed, watching] {
        AppState &state = AppState::instance();
        // The flag is shared by every copy of this lambda, so the store is connected once and
        // changed runs once per signal.
        if (*watching || !state.hasSettings())
            return;
        *watching = true;
        QObject::connect(&state.settings(), &SettingsStore::changed, owner, changed);
    };
    QObject::connect(&state, &AppState::changed, owner, [watchSettings, changed] {
        watchSettings();
        changed();
    });
    QObject::connect(&AdultLock::instance(), &AdultLock::changed, owner, changed);
    QObject::connect(&SettingsHooks::instance(), &SettingsHooks::changed, owner, changed);
    watchSettings();
}

SettingsStore *settingsStore()
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? &state.settings() : nullptr;
}

} // namespace zelvo
