/*
 * Builds one fixed table of control colours per theme variant and hands out shared references to
 * them. The tables are plain positional lists, so the meaning of an entry comes solely from its
 * position: make() walks the indexes and colour() maps each index to a field. The pointer list in
 * colour(), the field order in the struct and all three tables therefore have to change together.
 */
#include "ui/kit/theme/themecolorscheme.h"

#include <algorithm>
#include <array>

namespace zelvo {

namespace {

constexpr quint32 kOpaqueWhite = 0xFFFFFFFF;
constexpr quint32 kOpaqueBlack = 0xFF000000;
constexpr quint32 kTransparent = 0x00000000;

// The array type fixes the length at kColourRoles. A table with too many entries does not compile,
// but one with too few does: the rest is filled with zeros and those roles become fully
// transparent.
ThemeColorScheme make(AppPalette::Brightness brightness,
                      const std::array<quint32, ThemeColorScheme::kColourRoles> &roles)
{
    ThemeColorScheme s;
    s.brightness = brightness;
    // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would replace with
    // opaque. Index 16, for example, lands in surface, which is 0xFFFBFBFC in the light table.
    for (int i = 0; i < ThemeColorScheme::kColourRoles; ++i)
        s.colour(i) = QColor::fromRgba(roles[size_t(i)]);
    return s;
}

} // namespace

// Roles in declaration order, from primary to surfaceTint.
const ThemeColorScheme &ThemeColorScheme::forVariant(AppThemeVariant variant)
{
    // Function-local statics are built on the first call and live until the program ends, so
    // callers may keep the returned reference.
    static const ThemeColorScheme black = make(
        AppPalette::Brightness::dark,
        {0xFFE11D48, kOpaqueWhite,     0xFF5C1027, 0xFFFFE4E6, 0xFFFB7185, 0xFF2A0A12, 0xFF4C1120,
         0xFFFFE4E6, 0xFFFB7185, 0xFF2A0A12, 0xFF4C1120, 0xFFFFE4E6, 0xFFF87171, 0xFF2A0505,
         0xFF450A0A, 0xFFFECACA, kOpaqueBlack,     0xFFF8FAFC, kOpaqueBlack,     0xFF212127, kOpaqueBlack,
         0xFF0C0C0E, 0xFF111114, 0xFF16161A, 0xFF212127, 0xFF94A3B8, 0xFF7A7A85, 0xFF2A2A33,
         kOpaqueBlack,     kOpaqueBlack,     0xFFE4E4E7, 0xFF18181B, 0xFFBE123C, kTransparent});
    static const ThemeColorScheme graphite = make(
        AppPalette::Brightness::dark,
        {0xFFE11D48, kOpaqueWhite,     0xFF6A1830, 0xFFFFE4E6, 0xFFFB7185, 0xFF2A0A12, 0xFF5A1E2E,
         0xFFFFE4E6, 0xFFFB7185, 0xFF2A0A12, 0xFF5A1E2E, 0xFFFFE4E6, 0xFFF87171, 0xFF2A0505,
         0xFF4A1414, 0xFFFECACA, 0xFF18181B, 0xFFF8FAFC, 0xFF111113, 0xFF313137, 0xFF111113,
         0xFF1F1F23, 0xFF232327, 0xFF27272C, 0xFF313137, 0xFFA8B3C4, 0xFF8B8B96, 0xFF3F3F46,
         kOpaqueBlack,     kOpaqueBlack,     0xFFE4E4E7, 0xFF18181B, 0xFFBE123C, kTransparent});
    static const ThemeColorScheme light = make(
        AppPalette::Brightness::light,
        {0xFFE11D48, kOpaqueWhite,     0xFFFFE4E6, 0xFF881337, 0xFFBE123C, kOpaqueWhite,     0xFFFAD1DB,
         0xFF4C0519, 0xFFBE123C, kOpaqueWhite,     0xFFFAD1DB, 0xFF4C0519, 0xFFB91C1C, kOpaqueWhite,
         0xFFFEE2E2, 0xFF7F1D1D, 0xFFFBFBFC, 0xFF0F172A, 0xFFE0E0E6, kOpaqueWhite,     kOpaqueWhite,
         0xFFF3F3F6, 0xFFEFEFF3, 0xFFEBEBEF, 0xFFE0E0E6, 0xFF475569, 0xFF6B6B75, 0xFFD4D4DB,
         kOpaqueBlack,     kOpaqueBlack,     0xFF27272A, 0xFFF4F4F5, 0xFFFB7185, kTransparent});
    switch (variant) {
    case AppThemeVariant::dark:
        return graphite;
    case AppThemeVariant::light:
        return light;
    case AppThemeVariant::black:
        // Black leaves the switch and shares the final return, which also catches a value outside
        // the enum.
        break;
    }
    return black;
}

QColor &ThemeColorScheme::colour(int role)
{
    QColor *roles[kColourRoles] = {
        &primary,          &onPrimary,          &primaryContainer,     &onPrimaryContainer,
        &secondary,        &onSecondary,        &secondaryContainer,   &onSecondaryContainer,
        &tertiary,         &onTertiary,         &tertiaryContainer,    &onTertiaryContainer,
        &error,            &onError,            &errorContainer,       &onErrorContainer,
        &surface,          &onSurface,          &surfaceDim,           &surfaceBright,
        &surfaceContainerLowest, &surfaceContainerLow, &surfaceContainer, &surfaceContainerHigh,
        &surfaceContainerHighest, &onSurfaceVariant, &outline,          &outlineVariant,
        &shadow,           &scrim,              &inverseSurface,       &onInverseSurface,
        &inversePrimary,   &surfaceTint};
    // An index out of range is clamped instead of failing: -1 gives primary and 40 gives
    // surfaceTint.
    return *roles[std::clamp(role, 0, kColourRoles - 1)];
}

} // namespace zelvo
