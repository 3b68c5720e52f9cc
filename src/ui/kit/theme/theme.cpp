#include "ui/kit/theme/theme.h"

#include <map>
#include <memory>
#include <tuple>

namespace zelvo {

namespace {

bool sel(WidgetStates s) { return s.testFlag(WidgetState::selected); }
bool off(WidgetStates s) { return s.testFlag(WidgetState::disabled); }
bool focused(WidgetStates s) { return s.testFlag(WidgetState::focused); }

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

using ThemeKey = std::tuple<AppThemeVariant, bool, bool>;

// Never cleared: at most twelve themes, and views may hold on to one.
std::map<ThemeKey, std::unique_ptr<Theme>> &_themeCache()
{
    static std::map<ThemeKey, std::unique_ptr<Theme>> cache;
    return cache;
}

} // namespace

QColor bannerToneColour(const AppPalette &palette, BannerTone tone)
{
    return tone == BannerTone::bad ? palette.danger : palette.warning;
}

Theme::Theme(AppThemeVariant variant, bool compact, bool backdrop)
    : Theme(variant, compact, backdrop, AppPalette::forVariant(variant))
{
}

Theme::Theme(AppThemeVariant variant, bool compact, bool backdrop, const AppPalette &palette)
    : _variant(variant), _compact(compact), _backdrop(backdrop), _palette(palette),
      _scheme(ThemeColorScheme::forVariant(variant))
{
}

const Theme &buildTheme(AppThemeVariant variant, bool compact, bool backdrop)
{
    auto &cache = _themeCache();
    const ThemeKey key{variant, compact, backdrop};
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, std::make_unique<Theme>(variant, compact, backdrop)).first;
    return *found->second;
}

const AppPalette &paletteOf(const Theme *theme)
{
    return theme ? theme->palette() : AppPalette::black();
}

QColor Theme::scaffoldBackground() const
{
    return _backdrop ? QColor(Qt::transparent) : _palette.bg;
}

QColor Theme::bottomBarBackground() const
{
    return _backdrop ? withOpacity(_palette.surfaceLow, kBottomBarBackdropOpacity) : _palette.surfaceLow;
}

QColor Theme::disabledText() const { return withOpacity(_palette.text, 0.38); }
QColor Theme::disabledFill() const { return withOpacity(_palette.text, 0.12); }

BorderSide Theme::focusOutline(WidgetStates s) const
{
    return focused(s) ? BorderSide{_palette.focusRing, kFocusWidth} : BorderSide{};
}

QColor Theme::filledButtonBackground(WidgetStates s) const
{
    return off(s) ? disabledFill() : _palette.accent;
}

QColor Theme::filledButtonForeground(WidgetStates s) const
{
    return off(s) ? disabledText() : _palette.onAccent;
}

QColor Theme::outlinedButtonForeground(WidgetStates s) const
{
    return off(s) ? disabledText() : _palette.text;
}

BorderSide Theme::outlinedButtonSide(WidgetStates s) const
{
    if (focused(s))
        return {_palette.focusRing, kFocusWidth};
    if (off(s))
        return {_palette.border, 1};
    return {_palette.outline, 1};
}

QColor Theme::textButtonForeground(WidgetStates s) const
{
    return off(s) ? disabledText() : _palette.accentStrong;
}

QColor Theme::iconButtonForeground(WidgetStates s) const
{
    return off(s) ? disabledText() : _palette.text;
}

BorderSide Theme::fieldBorder(WidgetStates s) const
{
    if (off(s))
        return {_palette.border, 1};
    const bool error = s.testFlag(WidgetState::error);
    if (error)
        return {_palette.danger, focused(s) ? 2.0 : 1.0};
    if (focused(s))
        return {_palette.accent, 2};
    return {_palette.outline, 1};
}

QColor Theme::fieldLabel(bool floating) const
{
    return floating ? _palette.accentStrong : _palette.textMuted;
}

QColor Theme::chipColour(WidgetStates s) const
{
    if (off(s))
        return disabledFill();
    return sel(s) ? _palette.accentContainer : _palette.surface;
}

BorderSide Theme::chipSide(WidgetStates s) const
{
    return sel(s) ? BorderSide{_palette.accent, kIndicatorSide} : BorderSide{_palette.border, 1};
}

QColor Theme::switchThumb(WidgetStates s) const
{
    return sel(s) ? _palette.onAccent : _palette.textMuted;
}

QColor Theme::switchTrack(WidgetStates s) const
{
    return sel(s) ? _palette.accent : _palette.surfaceHigh;
}

QColor Theme::switchTrackOutline(WidgetStates s) const
{
    return sel(s) ? QColor(Qt::transparent) : _palette.outline;
}

QColor Theme::checkBoxFill(WidgetStates s) const
{
    if (!sel(s))
        return Qt::transparent;
    return off(s) ? disabledText() : _palette.accent;
}

BorderSide Theme::checkBoxSide(WidgetStates s) const
{
    if (sel(s))
        return {off(s) ? disabledText() : _palette.accent, 1};
    return {off(s) ? _palette.border : _palette.outline, 1};
}

QColor Theme::radioFill(WidgetStates s) const
{
    if (off(s))
        return disabledText();
    return sel(s) ? _palette.accent : _palette.outline;
}

QColor Theme::segmentBackground(WidgetStates s) const
{
    return sel(s) ? _palette.accentContainer : QColor(Qt::transparent);
}

QColor Theme::segmentForeground(WidgetStates s) const
{
    if (off(s))
        return disabledText();
    return sel(s) ? _palette.text : _palette.textMuted;
}

QColor Theme::navigationLabel(WidgetStates s) const
{
    return sel(s) ? _palette.text : _palette.textMuted;
}

QColor Theme::tabLabel(WidgetStates s) const
{
    return sel(s) ? _palette.accentStrong : _palette.textMuted;
}

QColor Theme::listTileBackground(WidgetStates s) const
{
    return sel(s) ? _palette.accentContainer : QColor(Qt::transparent);
}

// Every scheme here has an inverse surface; the fallbacks keep tooltips
// readable should one lack it.
QColor Theme::tooltipBackground() const
{
    return _scheme.inverseSurface.isValid() ? _scheme.inverseSurface : _scheme.onSurface;
}

QColor Theme::tooltipText() const
{
    return _scheme.onInverseSurface.isValid() ? _scheme.onInverseSurface : _scheme.surface;
}

} // namespace zelvo
