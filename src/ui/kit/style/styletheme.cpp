/*
 * Hands the control style two objects obtained through function pointers that are shared by the
 * whole process. setSources has to run before the engine first asks for the singleton, because
 * create calls the sources once and later changes do not reach an existing instance.
 */
#include "styletheme.h"

#include <QQmlEngine>

namespace zelvo {

namespace {

StyleTheme::Source paletteSource = nullptr;
StyleTheme::Source themeSource = nullptr;

} // namespace

void StyleTheme::setSources(Source palette, Source theme)
{
    paletteSource = palette;
    themeSource = theme;
}

StyleTheme *StyleTheme::create(QQmlEngine *qml, QJSEngine *js)
{
    Q_UNUSED(js);
    return new StyleTheme(paletteSource ? paletteSource(qml) : nullptr, themeSource ? themeSource(qml) : nullptr);
}

StyleTheme::StyleTheme(QObject *palette, QObject *theme) : _palette(palette), _theme(theme)
{
    // One missing object is enough for the warning; construction still goes on with null.
    if (!palette || !theme)
        qWarning("The control style has no theme: prepareQmlEngine was not run for this engine");
}

} // namespace zelvo
