#pragma once

#include "ui/kit/theme/apppalette.h"
#include "ui/kit/theme/themecolorscheme.h"

#include <QColor>
#include <QFlags>

namespace zelvo {

// The states a control is drawn in. State colours are picked by testing
// them in a fixed order per control (see the resolvers below).
enum class WidgetState {
    hovered = 0x1,
    focused = 0x2,
    pressed = 0x4,
    selected = 0x8,
    disabled = 0x10,
    error = 0x20,
};
Q_DECLARE_FLAGS(WidgetStates, WidgetState)
Q_DECLARE_OPERATORS_FOR_FLAGS(WidgetStates)

struct BorderSide {
    QColor colour = Qt::transparent;
    qreal width = 0;
    bool operator==(const BorderSide &other) const = default;
};

// The two tones of the catalogue's status banner.
enum class BannerTone { warn, bad };
QColor bannerToneColour(const AppPalette &palette, BannerTone tone);

// The complete look of one (variant, density, backdrop) triple: the
// variant's palette and colour scheme, the page colours under the backdrop
// rule, and the colours and sizes of every styled control. Built once per
// triple by buildTheme() and kept for the run, so comparing themes by
// identity works.
class Theme {
public:
    Theme(AppThemeVariant variant, bool compact, bool backdrop);
    // The same rules over another palette: the blend shown while the
    // theme changes, or the artwork theme's lighter text roles.
    Theme(AppThemeVariant variant, bool compact, bool backdrop, const AppPalette &palette);
    Theme(const Theme &) = delete;
    Theme &operator=(const Theme &) = delete;

    AppThemeVariant variant() const { return _variant; }
    bool compact() const { return _compact; }
    bool backdrop() const { return _backdrop; }
    const AppPalette &palette() const { return _palette; }
    const ThemeColorScheme &scheme() const { return _scheme; }
    bool isDark() const { return _palette.isDark(); }

    // Sizes (logical pixels).
    static constexpr int kControlRadius = 10; // buttons, fields, popup menus
    static constexpr int kDialogRadius = 14;
    static constexpr int kChipRadius = 8;
    static constexpr int kTooltipRadius = 6;
    static constexpr int kFocusWidth = 3;
    static constexpr int kButtonMinSize = 48;
    static constexpr int kFieldPaddingH = 14;
    static constexpr int kFieldPaddingV = 12;
    static constexpr int kScrollBarThickness = 6;
    static constexpr int kAppBarTitleSize = 20;
    static constexpr int kDialogTitleSize = 20;
    static constexpr int kDialogBodySize = 15;
    static constexpr int kNavLabelSize = 12;
    static constexpr int kNavIconSize = 24;
    static constexpr int kChipIconSize = 18;
    static constexpr int kTooltipTextSize = 13;
    static constexpr qreal kIndicatorSide = 1.5; // chips, navigation indicators
    static constexpr qreal kBottomBarBackdropOpacity = 0.55;
    static constexpr qreal kScrollThumbOpacity = 0.6;
    // Compact density takes 8 pixels off every minimum control size.
    int densityAdjustment() const { return _compact ? -8 : 0; }
    int buttonHeight() const { return kButtonMinSize + densityAdjustment(); }

    // Page colours: transparent over a backdrop, otherwise the page tone.
    QColor scaffoldBackground() const;
    QColor canvas() const { return _palette.bg; }
    QColor appBarBackground() const { return scaffoldBackground(); }
    QColor railBackground() const { return scaffoldBackground(); }
    QColor bottomBarBackground() const;

    QColor disabledText() const; // text at 38 %
    QColor disabledFill() const; // text at 12 %

    // Buttons. The focus outline is the side of filled, text and icon
    // buttons: 3 pixels of focusRing while focused, none otherwise.
    BorderSide focusOutline(WidgetStates states) const;
    QColor filledButtonBackground(WidgetStates states) const;
    QColor filledButtonForeground(WidgetStates states) const;
    QColor outlinedButtonForeground(WidgetStates states) const;
    BorderSide outlinedButtonSide(WidgetStates states) const;
    QColor textButtonForeground(WidgetStates states) const;
    QColor iconButtonForeground(WidgetStates states) const;

    // Text fields: filled with surface, outlined borders.
    QColor fieldFill() const { return _palette.surface; }
    BorderSide fieldBorder(WidgetStates states) const;
    QColor fieldLabel(bool floating) const;

    QColor chipColour(WidgetStates states) const;
    BorderSide chipSide(WidgetStates states) const;

    QColor switchThumb(WidgetStates states) const;
    QColor switchTrack(WidgetStates states) const;
    QColor switchTrackOutline(WidgetStates states) const;

    QColor checkBoxFill(WidgetStates states) const;
    BorderSide checkBoxSide(WidgetStates states) const;
    QColor checkMark() const { return _palette.onAccent; }
    QColor radioFill(WidgetStates states) const;

    QColor segmentBackground(WidgetStates states) const;
    QColor segmentForeground(WidgetStates states) const;
    BorderSide segmentSide() const { return {_palette.outline, 1}; }

    // Side rail, bottom bar, tab bar and list tiles.
    QColor navigationLabel(WidgetStates states) const;
    QColor tabLabel(WidgetStates states) const;
    QColor listTileBackground(WidgetStates states) const;

    QColor tooltipBackground() const;
    QColor tooltipText() const;

private:
    AppThemeVariant _variant;
    bool _compact;
    bool _backdrop;
    AppPalette _palette;
    const ThemeColorScheme &_scheme;
};

// The theme of a triple, built on first use and kept for the run: the same
// object for the same triple.
const Theme &buildTheme(AppThemeVariant variant, bool compact, bool backdrop = false);

// The palette a view draws with under a theme: black under none.
const AppPalette &paletteOf(const Theme *theme);

} // namespace zelvo
