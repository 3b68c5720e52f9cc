/*
 * Backs the chooser for two to four tiles. The count and orientation being looked at are held
 * here, and the cards are worked out from them and the stored settings on every read. setCount and
 * setPortrait leave the settings alone; choose is what writes to them. All three report through
 * the one changed signal, which makes bindings read the cards again.
 */
#include "ui/multiview/multiviewsetup.h"

#include "data/settings/settingsstore.h"
#include "player/screens/multiviewlayouts.h"
#include "state/appstate.h"

namespace zelvo {

MultiviewSetup::MultiviewSetup(QObject *parent)
    : QObject(parent)
    , _count(storedCount())
{
}

int MultiviewSetup::storedCount()
{
    const AppState &state = AppState::instance();
    return multiviewCountOf(state.hasSettings() ? state.settings().multiviewCount() : 2);
}

double MultiviewSetup::glyphAspect(double width, double height, bool portrait)
{
    return multiviewGlyphAspect(QSizeF(width, height), portrait);
}

void MultiviewSetup::setCount(int count)
{
    if (count < 2 || count > 4 || count == _count)
        return;
    _count = count;
    emit changed();
}

void MultiviewSetup::setPortrait(bool portrait)
{
    if (portrait == _portrait)
        return;
    _portrait = portrait;
    emit changed();
}

bool MultiviewSetup::selected(int index) const
{
    const AppState &state = AppState::instance();
    if (!state.hasSettings())
        return false;
    const SettingsStore &s = state.settings();
    // The stored count is compared too: with 2 stored and 3 being looked at, no card is marked,
    // even where the index would match.
    return s.multiviewSetupDone() && index == multiviewLayoutIndex(s, _count, _portrait) &&
           _count == s.multiviewCount();
}

QVariantList MultiviewSetup::cards() const
{
    QVariantList out;
    const QList<MvLayout> &layouts = multiviewLayouts(_count);
    for (int i = 0; i < layouts.size(); ++i) {
        QVariantList rects;
        for (const QRectF &r : layouts[i].rects())
            rects.append(r);
        out.append(QVariantMap{{QStringLiteral("index"), i},
                               {QStringLiteral("label"), layouts[i].label()},
                               {QStringLiteral("selected"), selected(i)},
                               {QStringLiteral("rects"), rects}});
    }
    return out;
}

int MultiviewSetup::choose(int index)
{
    AppState &state = AppState::instance();
    if (state.hasSettings()) {
        SettingsStore &s = state.settings();
        s.setMultiviewCount(_count);
        setMultiviewLayoutIndex(s, _count, index, _portrait);
        s.setMultiviewSetupDone();
    }
    // Emitted after the writes, so the cards read again already show the new selection; without
    // settings nothing is stored, yet the count is still answered.
    emit changed();
    return _count;
}

} // namespace zelvo
