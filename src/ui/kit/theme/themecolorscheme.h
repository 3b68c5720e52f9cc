#pragma once

#include "ui/kit/theme/apppalette.h"

#include <QColor>

namespace zelvo {

// The control toolkit's colour scheme that goes with each palette: the
// colours controls fall back on where the palette has no role of its own
// (tooltips, inverse surfaces, container tones).
struct ThemeColorScheme {
    AppPalette::Brightness brightness = AppPalette::Brightness::dark;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor surfaceTint;

    static constexpr int kColourRoles = 34;
    static const ThemeColorScheme &forVariant(AppThemeVariant variant);
    QColor &colour(int role);
};

} // namespace zelvo
