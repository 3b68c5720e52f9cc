#include "tv/ui/kit/look/tvpillcolors.h"

#include "ui/kit/theme/apppalettecontext.h"

#include <QQmlEngine>

namespace zelvo {

namespace {

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

} // namespace

TvPill TvPill::of(const AppPalette &palette, bool focused, bool selected, bool enabled, bool scrim)
{
    if (focused && enabled)
        return {palette.accent, palette.accent, palette.onAccent};
    if (scrim) {
        return {withAlpha(palette.onScrim, 0.14), withAlpha(palette.onScrim, 0.60),
                enabled ? palette.onScrim : withAlpha(palette.onScrim, 0.5)};
    }
    if (selected && enabled)
        return {palette.accentContainer, palette.accent, palette.text};
    return {palette.surfaceHigh, palette.surfaceHigh, enabled ? palette.text : withAlpha(palette.text, 0.5)};
}

TvPillColors::TvPillColors(QObject *parent) : QObject(parent) {}

void TvPillColors::_set(bool &field, bool value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

// The engine's palette, found on first use (the object has no engine
// while it is being made).
const AppPaletteContext *TvPillColors::_palette() const
{
    if (!_context) {
        QQmlEngine *engine = qmlEngine(this);
        const int type = qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette");
        if (engine && type >= 0) {
            _context = engine->singletonInstance<AppPaletteContext *>(type);
            if (_context)
                connect(_context, &AppPaletteContext::paletteChanged, this, &TvPillColors::changed);
        }
    }
    return _context;
}

TvPill TvPillColors::_pill() const
{
    const AppPaletteContext *context = _palette();
    return TvPill::of(context ? context->shown() : AppPalette::black(), _focused, _selected, _enabled, _scrim);
}

} // namespace zelvo
