/*
 * Joins the signals of several services into one changed() and reads each value from its service
 * when asked. The settings store may not exist when the object is made, so connecting to it is
 * tried in the constructor and again on every change of the application state. Getters cope with a
 * missing state or store by giving a default, and setters then do nothing. Changing the merge
 * option also starts a rebuild of the list.
 */
#include "ui/settings/settingsscreenstate.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "ui/kit/l10n.h"
#include "data/settings/settingsrules.h"

#include <exception>

namespace zelvo {

namespace {

// The guarded pointer is taken by value, so the coroutine keeps its own copy while suspended. The
// caller does not await the task, so a std::exception is caught and logged here; nobody else would
// see it.
QCoro::Task<void> rebuild(QPointer<AppState> state)
{
    if (!state)
        co_return;
    try {
        QCoro::Task<void> building = state->rebuildFromCache();
        co_await building;
    } catch (const std::exception &e) {
        zlog("settings", QStringLiteral("rebuilding the list failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
}

// Computes all the row's texts at once, and each of the four account getters picks one field.
// Without a state the fields are empty and add is false.
AccountRowTexts rowOf(AppState *state)
{
    if (!state)
        return {};
    return accountRowTexts(state->profile(), !state->profiles().profiles().isEmpty(), *L10n::active());
}

} // namespace

SettingsScreenState::SettingsScreenState(QObject *parent)
    : QObject(parent)
    , _state(&AppState::instance())
{
    connect(_state, &AppState::changed, this, [this] {
        // Runs before the signal, so that a settings store which has just appeared is already
        // followed when the bindings read from it.
        _watchSettings();
        Q_EMIT changed();
    });
    connect(_state, &AppState::catalogChanged, this, &SettingsScreenState::changed);
    connect(&_state->profiles(), &ProfileStore::changed, this, &SettingsScreenState::changed);
    connect(&AdultLock::instance(), &AdultLock::changed, this, &SettingsScreenState::changed);
    DeviceIdentity &identity = DeviceIdentity::instance();
    connect(&identity, &DeviceIdentity::changed, this, &SettingsScreenState::changed);
    connect(&identity.alertCount(), &IntNotifier::valueChanged, this, &SettingsScreenState::changed);
    _watchSettings();
}

// Can be called any number of times: the flag allows a single connection, since a second one would
// emit changed() twice for each stored change. It is set only once a store is found, so earlier
// calls leave the next attempt open.
void SettingsScreenState::_watchSettings()
{
    if (_watchingSettings || !_state || !_state->hasSettings())
        return;
    _watchingSettings = true;
    connect(&_state->settings(), &SettingsStore::changed, this, &SettingsScreenState::changed);
}

bool SettingsScreenState::accountOpen() const
{
    return _state && _state->profile().has_value();
}

QString SettingsScreenState::accountTitle() const { return rowOf(_state).title; }
QString SettingsScreenState::accountSubtitle() const { return rowOf(_state).subtitle; }
QString SettingsScreenState::accountKey() const { return rowOf(_state).key; }
bool SettingsScreenState::accountAdds() const { return rowOf(_state).add; }

QString SettingsScreenState::refreshSubtitle() const
{
    // No catalogue at all gives an empty text, unlike a catalogue that is present but empty, which
    // gives "No list".
    if (!_state || !_state->catalog())
        return {};
    return refreshRowSubtitle(*_state->catalog(), *L10n::active());
}

bool SettingsScreenState::mergeChannels() const
{
    // Reads as on until a store says otherwise; autoRefresh() and postersAuto() do the same, while
    // showHidden() reads as off.
    return !_state || !_state->hasSettings() || _state->settings().mergeChannels();
}

bool SettingsScreenState::autoRefresh() const
{
    return !_state || !_state->hasSettings() || _state->settings().autoRefreshOnOpen();
}

bool SettingsScreenState::showHidden() const
{
    return _state && _state->hasSettings() && _state->settings().showHiddenFiles();
}

bool SettingsScreenState::postersAuto() const
{
    return !_state || !_state->hasSettings() || _state->settings().homeMediaPostersAuto();
}

int SettingsScreenState::alertCount() const
{
    return DeviceIdentity::instance().alertCount().value();
}

void SettingsScreenState::setMergeChannels(bool on)
{
    if (!_state || !_state->hasSettings())
        return;
    // The write has to precede the rebuild, which would otherwise work with the old value. The
    // returned task is dropped on purpose: the coroutine runs on by itself and the setter returns
    // without waiting for it to finish.
    _state->settings().setMergeChannels(on);
    rebuild(_state);
}

void SettingsScreenState::setAutoRefresh(bool on)
{
    if (_state && _state->hasSettings())
        _state->settings().setAutoRefreshOnOpen(on);
}

void SettingsScreenState::setShowHidden(bool on)
{
    if (_state && _state->hasSettings())
        _state->settings().setShowHiddenFiles(on);
}

void SettingsScreenState::setPostersAuto(bool on)
{
    if (_state && _state->hasSettings())
        _state->settings().setHomeMediaPostersAuto(on);
}

// Static, so it goes to AppState::instance() and not to _state. The sentence is built only if
// takeSetAside() reports something.
QString SettingsScreenState::takeNotice()
{
    ProfileStore &store = AppState::instance().profiles();
    return store.takeSetAside() ? ProfileStore::setAsideSentence(*L10n::active()) : QString();
}

} // namespace zelvo
