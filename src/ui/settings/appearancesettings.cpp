/*
 * Gives the appearance and about sections their settings and passes their choices back to the
 * settings store. No value is cached here: setters write to the store, and the change notice of
 * the settings sections comes back as changed(), upon which QML reads again. Without a store the
 * getters give fixed defaults and the setters do nothing.
 */
#include "ui/settings/appearancesettings.h"

#include "data/settings/settingsstore.h"
#include "state/buildversion.h"
#include "ui/kit/l10n.h"
#include "data/settings/settingsrules.h"
#include "ui/settings/settingswatch.h"

namespace zelvo {

AppearanceSettings::AppearanceSettings(QObject *parent)
    : QObject(parent)
{
    followSettingsSections(this, [this] { Q_EMIT changed(); });
}

int AppearanceSettings::theme() const
{
    const SettingsStore *settings = settingsStore();
    // Black is the fallback, and themeSubtitle() shares it because it goes through this getter.
    return int(settings ? settings->themeVariant() : AppThemeVariant::black);
}

QString AppearanceSettings::themeSubtitle() const
{
    return themeVariantSubtitle(AppThemeVariant(theme()), *L10n::active());
}

bool AppearanceSettings::showTitles() const
{
    const SettingsStore *settings = settingsStore();
    return settings && settings->showPosterTitles();
}

int AppearanceSettings::gridColumns() const
{
    const SettingsStore *settings = settingsStore();
    return settings ? settings->gridColumns() : 0;
}

bool AppearanceSettings::focusSearch() const
{
    const SettingsStore *settings = settingsStore();
    // On unless a store says otherwise, the reverse of showTitles().
    return !settings || settings->focusSearchOnOpen();
}

bool AppearanceSettings::omdbSaved() const
{
    return !omdbKey().isEmpty();
}

QString AppearanceSettings::versionLabel()
{
    return appVersionLabel();
}

void AppearanceSettings::chooseTheme(int index)
{
    SettingsStore *settings = settingsStore();
    // The range is checked before the cast because the index comes in as a plain int: 2 is light,
    // while -1 or 3 is ignored.
    if (settings && index >= 0 && index <= int(AppThemeVariant::light))
        settings->setThemeVariant(AppThemeVariant(index));
}

void AppearanceSettings::setShowTitles(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setShowPosterTitles(on);
}

void AppearanceSettings::setGridColumns(int columns)
{
    if (SettingsStore *settings = settingsStore())
        settings->setGridColumns(columns);
}

void AppearanceSettings::setFocusSearch(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setFocusSearchOnOpen(on);
}

QString AppearanceSettings::omdbKey() const
{
    const SettingsStore *settings = settingsStore();
    return settings ? settings->omdbKey() : QString();
}

void AppearanceSettings::saveOmdbKey(const QString &text)
{
    if (SettingsStore *settings = settingsStore())
        settings->setOmdbKey(text);
}

} // namespace zelvo
