#include "app/apptheme.h"

#include "app/settingssource.h"
#include "data/settings/settingsstore.h"

namespace zelvo {

AppTheme::AppTheme(QObject *parent)
    : AppTheme(appSettingsStore(), parent)
{
}

AppTheme::AppTheme(SettingsStore *settings, QObject *parent)
    : QObject(parent)
{
    _follow(settings);
}

AppTheme::Palette AppTheme::buildTheme(AppThemeVariant variant, bool compact, bool backdrop)
{
    // Compact sizing and the backdrop are drawn by the shell's views; the
    // root frame only needs the colours.
    Q_UNUSED(compact);
    Q_UNUSED(backdrop);
    switch (variant) {
    case AppThemeVariant::dark:
        return {QColor(0x1c, 0x1c, 0x20), QColor(0x2a, 0x2a, 0x30), QColor(0xee, 0xee, 0xf2),
                QColor(0xa0, 0xa0, 0xaa), QColor(0x4f, 0x8c, 0xff), QColor(0xff, 0x6b, 0x6b)};
    case AppThemeVariant::light:
        return {QColor(0xf4, 0xf4, 0xf7), QColor(0xff, 0xff, 0xff), QColor(0x16, 0x16, 0x1a),
                QColor(0x5c, 0x5c, 0x66), QColor(0x1f, 0x5f, 0xd6), QColor(0xc6, 0x28, 0x28)};
    case AppThemeVariant::black:
        break;
    }
    return {QColor(0x00, 0x00, 0x00), QColor(0x14, 0x14, 0x18), QColor(0xf2, 0xf2, 0xf5),
            QColor(0x9a, 0x9a, 0xa4), QColor(0x4f, 0x8c, 0xff), QColor(0xff, 0x6b, 0x6b)};
}

void AppTheme::_follow(SettingsStore *settings)
{
    _settings = settings;
    _hasSettings = settings != nullptr;
    if (settings) {
        connect(settings, &SettingsStore::themeVariantChanged, this, &AppTheme::_rebuild);
        connect(settings, &SettingsStore::backdropChanged, this, &AppTheme::_rebuild);
    }
    _rebuild();
}

void AppTheme::_rebuild()
{
    // A settings store that went away leaves the last theme standing.
    if (_hasSettings && !_settings)
        return;
    _variant = _settings ? _settings->themeVariant() : AppThemeVariant::black;
    _backdrop = _settings ? _settings->backdrop() != AppBackdrop::plain : false;
    _palette = buildTheme(_variant, compact(), _backdrop);
    Q_EMIT themeChanged();
}

} // namespace zelvo
