#include "ui/kit/theme/playerchromepalette.h"

#include "ui/kit/theme/apppalettecontext.h"

#include <QQmlEngine>

namespace zelvo {

PlayerChromePalette *PlayerChromePalette::create(QQmlEngine *engine, QJSEngine *)
{
    AppPaletteContext *palette = nullptr;
    if (engine) {
        const int id = qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette");
        if (id >= 0)
            palette = engine->singletonInstance<AppPaletteContext *>(id);
    }
    return new PlayerChromePalette(palette);
}

PlayerChromePalette::PlayerChromePalette(AppPaletteContext *palette) : _palette(palette)
{
    if (_palette)
        connect(_palette, &AppPaletteContext::paletteChanged, this, &PlayerChromePalette::changed);
}

ChromeColours PlayerChromePalette::colours() const
{
    if (_palette)
        return ChromeColours(_palette->scrim(), _palette->onScrim());
    return ChromeColours(AppPalette::black());
}

} // namespace zelvo
