/*
 * Reads and writes one field of the stored player shortcuts, the hiding delay of the controls in
 * seconds, and forwards the store's change signal. Without settings it answers the default of a
 * fresh PlayerShortcuts and ignores choices.
 */
#include "ui/settings/controlshide.h"

#include "data/settings/playershortcuts.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

namespace zelvo {

ControlsHide::ControlsHide(QObject *parent)
    : QObject(parent)
    , _state(&AppState::instance())
{
    if (_state->hasSettings())
        connect(&_state->settings(), &SettingsStore::changed, this, &ControlsHide::changed);
}

int ControlsHide::seconds() const
{
    if (!_state || !_state->hasSettings())
        return PlayerShortcuts().controlsHideSeconds();
    return _state->settings().playerShortcuts().controlsHideSeconds();
}

QString ControlsHide::label(int seconds)
{
    return L10n::active()->secondsValue(QString::number(seconds));
}

void ControlsHide::choose(int seconds)
{
    if (!_state || !_state->hasSettings())
        return;
    SettingsStore &settings = _state->settings();
    PlayerShortcuts::Changes change;
    change.controlsHideSeconds = seconds;
    // The whole object is written back, so it starts from the stored one; a fresh one would reset
    // the other shortcuts.
    settings.setPlayerShortcuts(settings.playerShortcuts().copyWith(change));
}

} // namespace zelvo
