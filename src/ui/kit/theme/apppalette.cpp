/*
 * Defines the three constant palettes and the operations that treat a palette as an indexed list
 * of colours. make, lerp and the comparison all go through colour(int), so its index order ties
 * together the value tables, the role names and the struct members. Blending works on 8-bit
 * channels and leaves both input palettes untouched.
 */
#include "ui/kit/theme/apppalette.h"

#include <cmath>

namespace zelvo {

namespace {

// fromRgba keeps the alpha in the top byte, which fromRgb would replace with opaque: 0x4DE11D48
// gets alpha 77 of 255.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

// Values are matched to roles by position alone. A list that is one value short still compiles,
// and its last role becomes 0, fully transparent.
AppPalette make(AppPalette::Brightness brightness, std::array<quint32, AppPalette::kColourRoles> roles)
{
    AppPalette p;
    p.brightness = brightness;
    for (int i = 0; i < AppPalette::kColourRoles; ++i)
        p.colour(i) = argb(roles[size_t(i)]);
    return p;
}

// Rounds to the nearest step: 0 to 255 at t 0.5 gives 127.5, so 128. The clamp covers a t outside
// 0 to 1, where 1.2 would give 306.
int mix(int a, int b, double t)
{
    return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255);
}

QColor lerpColour(const QColor &a, const QColor &b, double t)
{
    // A NaN has no usable rounding, so the end colour is taken, in line with the brightness in
    // lerp.
    if (std::isnan(t))
        return b;
    return QColor(mix(a.red(), b.red(), t), mix(a.green(), b.green(), t), mix(a.blue(), b.blue(), t),
                  mix(a.alpha(), b.alpha(), t));
}

} // namespace

// Roles in declaration order: bg, surfaceLow, surface, surfaceHigh, border,
// outline, text, textMuted, textFaint, accent, accentSoft, accentStrong,
// onAccent, success, warning, danger, star, scrim, onScrim, focusRing,
// accentContainer, shadow, logoBackdrop.
const AppPalette &AppPalette::black()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const AppPalette p = make(
        Brightness::dark,
        {kBlack, 0xFF0C0C0E, 0xFF16161A, 0xFF212127, 0xFF2A2A33, 0xFF7A7A85, 0xFFF8FAFC, 0xFF94A3B8,
         0xFF7D8799, 0xFFE11D48, 0x4DE11D48, 0xFFFB7185, kWhite, 0xFF22C55E, 0xFFEAB308, 0xFFF87171,
         0xFFFBBF24, 0xB3000000, kWhite, kWhite, 0xFF4C1120, kBlack, 0xFF16161A});
    return p;
}

const AppPalette &AppPalette::graphite()
{
    static const AppPalette p = make(
        Brightness::dark,
        {0xFF18181B, 0xFF1F1F23, 0xFF27272C, 0xFF313137, 0xFF3F3F46, 0xFF8B8B96, 0xFFF8FAFC, 0xFFA8B3C4,
         0xFF8C95A5, 0xFFE11D48, 0x4DE11D48, 0xFFFB7185, kWhite, 0xFF4ADE80, 0xFFFACC15, 0xFFF87171,
         0xFFFBBF24, 0xB3000000, kWhite, kWhite, 0xFF5A1E2E, kBlack, 0xFF16161A});
    return p;
}

const AppPalette &AppPalette::light()
{
    static const AppPalette p = make(
        Brightness::light,
        {0xFFFBFBFC, 0xFFF3F3F6, 0xFFEBEBEF, 0xFFE0E0E6, 0xFFD4D4DB, 0xFF6B6B75, 0xFF0F172A, 0xFF475569,
         0xFF5B6678, 0xFFE11D48, 0x26E11D48, 0xFFBE123C, kWhite, 0xFF137333, 0xFF8A5A00, 0xFFB91C1C,
         0xFFA34A08, 0xB3000000, kWhite, 0xFF0F172A, 0xFFFAD1DB, kBlack, 0xFF16161A});
    return p;
}

const AppPalette &AppPalette::forVariant(AppThemeVariant variant)
{
    // black leaves the switch and shares the final return with any value outside the enum.
    switch (variant) {
    case AppThemeVariant::dark:
        return graphite();
    case AppThemeVariant::light:
        return light();
    case AppThemeVariant::black:
        break;
    }
    return black();
}

// Only the three text roles are replaced; brightness and the other roles come from this palette.
AppPalette AppPalette::copyWith(const QColor &newText, const QColor &newMuted,
                                const QColor &newFaint) const
{
    AppPalette p = *this;
    p.text = newText;
    p.textMuted = newMuted;
    p.textFaint = newFaint;
    return p;
}

AppPalette AppPalette::lerp(const AppPalette &other, double t) const
{
    AppPalette p;
    // Brightness has no middle value, so it jumps: at t 0.49 it is still this palette's, at 0.5 it
    // is other's.
    p.brightness = (std::isnan(t) || t >= 0.5) ? other.brightness : brightness;
    for (int i = 0; i < kColourRoles; ++i)
        p.colour(i) = lerpColour(colour(i), other.colour(i), t);
    return p;
}

// Index i here must name the member that colour(i) returns. A new role needs the same position in
// both lists and in the three value tables, and a higher kColourRoles.
const std::array<const char *, AppPalette::kColourRoles> &AppPalette::colourRoleNames()
{
    static const std::array<const char *, kColourRoles> names = {
        "bg",           "surfaceLow", "surface",  "surfaceHigh", "border",    "outline",
        "text",         "textMuted",  "textFaint", "accent",     "accentSoft", "accentStrong",
        "onAccent",     "success",    "warning",  "danger",      "star",      "scrim",
        "onScrim",      "focusRing",  "accentContainer", "shadow", "logoBackdrop"};
    return names;
}

const QColor &AppPalette::colour(int role) const
{
    // The cast only shares the lookup: the other overload picks an address and writes nothing, so
    // this is valid for the constant palettes too.
    return const_cast<AppPalette *>(this)->colour(role);
}

QColor &AppPalette::colour(int role)
{
    QColor *roles[kColourRoles] = {&bg,          &surfaceLow, &surface,   &surfaceHigh, &border,
                                   &outline,     &text,       &textMuted, &textFaint,   &accent,
                                   &accentSoft,  &accentStrong, &onAccent, &success,    &warning,
                                   &danger,      &star,       &scrim,     &onScrim,     &focusRing,
                                   &accentContainer, &shadow, &logoBackdrop};
    // An index out of range is pulled to the nearest end: -1 yields bg and 23 yields logoBackdrop.
    return *roles[std::clamp(role, 0, kColourRoles - 1)];
}

bool AppPalette::operator==(const AppPalette &other) const
{
    if (brightness != other.brightness)
        return false;
    // The loop stops at the first role that differs. AppPaletteContext relies on this comparison
    // to keep quiet when nothing on screen changed.
    for (int i = 0; i < kColourRoles; ++i) {
        if (colour(i) != other.colour(i))
            return false;
    }
    return true;
}

} // namespace zelvo
