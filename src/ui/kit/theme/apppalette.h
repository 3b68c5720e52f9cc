#pragma once

#include "data/settings/appearance.h"

#include <QColor>
#include <array>

namespace zelvo {

// The named colour roles every view draws with. Three constant palettes,
// one per colour variant; the black one is also the fallback.
struct AppPalette {
    enum class Brightness { dark, light };

    Brightness brightness = Brightness::dark;
    QColor bg;
    QColor surfaceLow;
    QColor surface;
    QColor surfaceHigh;
    QColor border;
    QColor outline;
    QColor text;
    QColor textMuted;
    QColor textFaint;
    QColor accent;
    QColor accentSoft;
    QColor accentStrong;
    QColor onAccent;
    QColor success;
    QColor warning;
    QColor danger;
    QColor star;
    QColor scrim;
    QColor onScrim;
    QColor focusRing;
    QColor accentContainer;
    QColor shadow;
    QColor logoBackdrop;

    static const AppPalette &black();
    static const AppPalette &graphite();
    static const AppPalette &light();
    // black → black, dark → graphite, light → light.
    static const AppPalette &forVariant(AppThemeVariant variant);

    bool isDark() const { return brightness == Brightness::dark; }

    AppPalette copyWith(const QColor &text, const QColor &textMuted, const QColor &textFaint) const;
    // Every colour role interpolated channel by channel; the brightness
    // flips to other's at the half-way point (also for a NaN t).
    AppPalette lerp(const AppPalette &other, double t) const;

    // The 23 colour roles in declaration order, for loops over all of them.
    static constexpr int kColourRoles = 23;
    static const std::array<const char *, kColourRoles> &colourRoleNames();
    const QColor &colour(int role) const;
    QColor &colour(int role);

    bool operator==(const AppPalette &other) const;
};

} // namespace zelvo
