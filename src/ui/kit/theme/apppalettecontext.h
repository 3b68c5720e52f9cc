/*
 * Keeps two things apart: the variant that was chosen and the palette on screen, which may be a
 * mix on its way there. setVariant changes the first and either shows the new palette directly or
 * starts the animation, whose values drive AppPalette::lerp. Both routes end in _show, which
 * stores the palette and signals it, and the role getters read that stored copy.
 */
#pragma once

#include "ui/kit/theme/apppalette.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The palette as views read it: `AppPalette.<role>` in QML. It shows the
// palette of `variant` and blends into a new one over the theme's change
// animation, so every colour of the application moves at once. Until a
// variant is set it shows the black palette; the first one set shows at
// once.
class AppPaletteContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppPalette)
    QML_SINGLETON
    Q_PROPERTY(QString variant READ variant WRITE setVariant NOTIFY variantChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QString brightness READ brightness NOTIFY paletteChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(QColor bg READ bg NOTIFY paletteChanged)
    Q_PROPERTY(QColor surfaceLow READ surfaceLow NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor surfaceHigh READ surfaceHigh NOTIFY paletteChanged)
    Q_PROPERTY(QColor border READ border NOTIFY paletteChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY paletteChanged)
    Q_PROPERTY(QColor textFaint READ textFaint NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentStrong READ accentStrong NOTIFY paletteChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor success READ success NOTIFY paletteChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY paletteChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY paletteChanged)
    Q_PROPERTY(QColor star READ star NOTIFY paletteChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY paletteChanged)
    Q_PROPERTY(QColor onScrim READ onScrim NOTIFY paletteChanged)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentContainer READ accentContainer NOTIFY paletteChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY paletteChanged)
    Q_PROPERTY(QColor logoBackdrop READ logoBackdrop NOTIFY paletteChanged)

public:
    // Sets up an animation from 0 to 1 whose value is used directly as the t of lerp, with an ease
    // in and out. Nothing runs until a variant changes.
    explicit AppPaletteContext(QObject *parent = nullptr);

    // Names the chosen variant, which changes at once, while the colours may still be blending.
    QString variant() const { return themeVariantName(_variant); }
    // An unknown name reads as black, like the stored setting.
    void setVariant(const QString &name);
    // The same variant again does nothing. Passing false for animate shows the new palette in one
    // step.
    void setVariant(AppThemeVariant variant, bool animate = true);

    // During a blend this is a mixed palette that equals none of the three constant ones.
    const AppPalette &shown() const { return _shown; }
    // Where the blend ends. It is looked up from the variant on each call, so the two cannot drift
    // apart.
    const AppPalette &target() const { return AppPalette::forVariant(_variant); }
    // Follows the palette on screen, not the variant: from black to light it turns false half-way,
    // about 100 ms in, when the eased value reaches 0.5.
    bool dark() const { return _shown.isDark(); }
    QString brightness() const { return dark() ? QStringLiteral("dark") : QStringLiteral("light"); }
    bool animating() const { return _animation.state() == QAbstractAnimation::Running; }
    // AppTheme::changeAnimationMs returns a 200 of its own, so a new duration has to be entered in
    // both places to keep them equal.
    static constexpr int kChangeMs = 200;

    // The role getters share paletteChanged, so one changed role makes bindings on all of them
    // read again.
    QColor bg() const { return _shown.bg; }
    QColor surfaceLow() const { return _shown.surfaceLow; }
    QColor surface() const { return _shown.surface; }
    QColor surfaceHigh() const { return _shown.surfaceHigh; }
    QColor border() const { return _shown.border; }
    QColor outline() const { return _shown.outline; }
    QColor text() const { return _shown.text; }
    QColor textMuted() const { return _shown.textMuted; }
    QColor textFaint() const { return _shown.textFaint; }
    QColor accent() const { return _shown.accent; }
    QColor accentSoft() const { return _shown.accentSoft; }
    QColor accentStrong() const { return _shown.accentStrong; }
    QColor onAccent() const { return _shown.onAccent; }
    QColor success() const { return _shown.success; }
    QColor warning() const { return _shown.warning; }
    QColor danger() const { return _shown.danger; }
    QColor star() const { return _shown.star; }
    QColor scrim() const { return _shown.scrim; }
    QColor onScrim() const { return _shown.onScrim; }
    QColor focusRing() const { return _shown.focusRing; }
    QColor accentContainer() const { return _shown.accentContainer; }
    QColor shadow() const { return _shown.shadow; }
    QColor logoBackdrop() const { return _shown.logoBackdrop; }

Q_SIGNALS:
    // Sent before the colours move, so a slot that reads shown() here still gets the earlier
    // palette.
    void variantChanged();
    // Sent once for each palette that differs from the last one shown, so possibly on every step
    // of the animation.
    void paletteChanged();
    // At the end of a blend the target is shown first, so whoever sees animating turn false
    // already reads the final colours.
    void animatingChanged();

private:
    // Does nothing for a palette equal to the one on screen. That spares the bindings the first
    // step of a blend, which still equals its starting palette.
    void _show(const AppPalette &palette);

    // Has to match the palette _shown starts with, because setting this same variant returns
    // before anything is shown.
    AppThemeVariant _variant = AppThemeVariant::black;
    // Set by the first setVariant call even when that call names black. So black followed by light
    // blends into light, while light as the first call appears at once.
    bool _assigned = false;
    AppPalette _shown = AppPalette::black();
    // The fixed starting palette of a blend. Each step mixes from here rather than from _shown,
    // which would compound the steps already taken.
    AppPalette _from = AppPalette::black();
    QVariantAnimation _animation;
};

} // namespace zelvo
