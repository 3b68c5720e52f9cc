/*
 * Keeps a theme built from variant, compactness and backdrop, and lays it over the colours
 * currently on screen. Changes to the settings or to compact go through _rebuild, which picks the
 * theme and then refreshes the colours; a palette change needs only _showPalette. The getters read
 * the blended theme when there is one, else the built one.
 */
#include "ui/kit/theme/apptheme.h"

#include "ui/kit/theme/apppalettecontext.h"
#include "ui/kit/settingssource.h"
#include "data/settings/settingsstore.h"

#include <QQmlEngine>

namespace zelvo {

AppTheme::AppTheme(SettingsStore *settings, QObject *parent, AppPaletteContext *shown)
    : QObject(parent), _palette(shown)
{
    if (shown)
        connect(shown, &AppPaletteContext::paletteChanged, this, &AppTheme::_showPalette);
    // Runs last because it builds the first theme; until then _theme is null and the getters have
    // nothing to read.
    _follow(settings);
}

AppTheme *AppTheme::create(QQmlEngine *qml, QJSEngine *js)
{
    Q_UNUSED(js);
    // The type id is looked up once for the process, while the singleton below is fetched from the
    // engine passed in.
    static const int paletteType = qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette");
    auto *shown = qml->singletonInstance<AppPaletteContext *>(paletteType);
    return new AppTheme(appSettingsStore(), nullptr, shown);
}

AppTheme::Palette AppTheme::buildTheme(AppThemeVariant variant, bool compact, bool backdrop)
{
    // The qualifier selects the free function; a bare buildTheme would find this static member.
    const Theme &theme = zelvo::buildTheme(variant, compact, backdrop);
    const AppPalette &p = theme.palette();
    return {theme.canvas(), p.surface, p.text, p.textMuted, p.accent, p.danger};
}

void AppTheme::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    _rebuild();
}

QColor AppTheme::bannerTone(const QString &tone) const
{
    // Any name other than "bad", including an empty or misspelt one, gives the warn colour.
    return bannerToneColour(_shown().palette(),
                            tone == QLatin1String("bad") ? BannerTone::bad : BannerTone::warn);
}

void AppTheme::_follow(SettingsStore *settings)
{
    _settings = settings;
    // Remembers that a store was given, which the QPointer cannot tell once the store is
    // destroyed.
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
    if (_hasSettings && !_settings && _theme)
        return;
    const AppThemeVariant variant = _settings ? _settings->themeVariant() : AppThemeVariant::black;
    _backdrop = _settings ? _settings->backdrop() != AppBackdrop::plain : false;
    _theme = &zelvo::buildTheme(variant, _compact, _backdrop);
    // Colours are refreshed, and coloursChanged sent, before themeChanged, so slots on the latter
    // see both up to date.
    _showPalette();
    Q_EMIT themeChanged();
}

void AppTheme::_showPalette()
{
    // Emptied first so that, once the palette object is gone, _shown falls back to the built theme
    // instead of keeping old colours.
    _blend.reset();
    if (_palette && _theme)
        _blend.emplace(_theme->variant(), _theme->compact(), _theme->backdrop(), _palette->shown());
    Q_EMIT coloursChanged();
}

} // namespace zelvo
