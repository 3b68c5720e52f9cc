#include "ui/kit/theme/apppalettecontext.h"

namespace zelvo {

AppPaletteContext::AppPaletteContext(QObject *parent) : QObject(parent)
{
    _animation.setDuration(kChangeMs);
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    _animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _show(_from.lerp(target(), value.toDouble()));
    });
    connect(&_animation, &QAbstractAnimation::stateChanged, this, [this] {
        if (_animation.state() == QAbstractAnimation::Stopped)
            _show(target());
        Q_EMIT animatingChanged();
    });
}

void AppPaletteContext::setVariant(const QString &name)
{
    setVariant(themeVariantFromName(name).value_or(AppThemeVariant::black));
}

void AppPaletteContext::setVariant(AppThemeVariant variant, bool animate)
{
    // The first variant a root hands over is the start, not a change: the
    // first frame shows it without a blend from black.
    const bool first = !_assigned;
    _assigned = true;
    if (variant == _variant)
        return;
    if (first)
        animate = false;
    _variant = variant;
    Q_EMIT variantChanged();
    _animation.stop();
    if (!animate) {
        _show(target());
        return;
    }
    // Blend from what is on screen now, also when a change was half-way.
    _from = _shown;
    _animation.start();
}

void AppPaletteContext::_show(const AppPalette &palette)
{
    if (palette == _shown)
        return;
    _shown = palette;
    Q_EMIT paletteChanged();
}

} // namespace zelvo
