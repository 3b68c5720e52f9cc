/*
 * Runs one callback when the catalogue, its status, the adult lock or the current settings store
 * changes. This object is the context of the connections, so they end with it.
 */
#include "ui/browse/catalogfollow.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"

namespace zelvo {

CatalogFollow::CatalogFollow(QObject *owner, std::function<SettingsStore *()> settings,
                             std::function<void()> changed)
    : QObject(owner), _settings(std::move(settings)), _changed(std::move(changed))
{
    AppState &app = AppState::instance();
    const auto redraw = [this] { _changed(); };
    connect(&app, &AppState::catalogChanged, this, redraw);
    connect(&app, &AppState::catalogStatusChanged, this, redraw);
    connect(&app, &AppState::changed, this, &CatalogFollow::follow);
    connect(&AdultLock::instance(), &AdultLock::changed, this, redraw);
    follow();
}

void CatalogFollow::follow()
{
    SettingsStore *settings = _settings ? _settings() : nullptr;
    if (settings == _followed)
        return;
    // The old store must stop calling back once another is followed; _followed is already null if
    // that store was destroyed.
    if (_followed)
        disconnect(_followed, nullptr, this, nullptr);
    _followed = settings;
    if (settings)
        connect(settings, &SettingsStore::changed, this, [this] { _changed(); });
}

} // namespace zelvo
