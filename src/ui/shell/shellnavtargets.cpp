/*
 * Turns the follow service's pending targets, the open account, the catalogue status and the adult
 * lock's gate into values and signals for QML. Changes arrive through the connections made in the
 * constructor; the getters then read the current state, except for the pending item, which is kept
 * here with a serial. QML hands that serial back when it clears the item, so a target that arrived
 * meanwhile is left alone.
 */
#include "ui/shell/shellnavtargets.h"

#include "ui/shell/navigation.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"

namespace zelvo {

ShellNavTargets::ShellNavTargets(QObject *parent)
    : QObject(parent)
    , _follow(&FollowService::instance())
{
    // A target that was already pending before this object existed gets serial 1 here; without one
    // the serial stays 0.
    _trackOpen();
    connect(_follow, &FollowService::pendingOpenChanged, this, [this] {
        // The stored item and serial must be up to date before the signal, because QML reads
        // pendingOpen again as soon as it fires.
        _trackOpen();
        Q_EMIT pendingOpenChanged();
    });
    connect(_follow, &FollowService::pendingScreenChanged, this, &ShellNavTargets::pendingScreenChanged);
    AppState &state = AppState::instance();
    connect(&state, &AppState::changed, this, &ShellNavTargets::accountChanged);
    connect(&state, &AppState::catalogChanged, this, &ShellNavTargets::catalogChanged);
    connect(&state, &AppState::catalogStatusChanged, this, &ShellNavTargets::catalogStatusChanged);
    connect(&AdultLock::instance(), &AdultLock::changed, this, &ShellNavTargets::adultChanged);
}

void ShellNavTargets::_trackOpen()
{
    const FollowTargetPtr now = _follow ? _follow->pendingOpen() : nullptr;
    // Pointers are compared, not contents, so an equal target in a new object counts as new.
    // Clearing counts too: a target, its clearing and the same target again give serials 1, 2 and
    // 3.
    if (now != _seen) {
        _seen = now;
        ++_serial;
    }
}

QVariant ShellNavTargets::pendingOpen() const
{
    if (!_seen)
        return {};
    QVariantMap target{{QStringLiteral("key"), _seen->key}, {QStringLiteral("serial"), _serial}};
    if (_seen->profileId)
        target.insert(QStringLiteral("profileId"), *_seen->profileId);
    return target;
}

QString ShellNavTargets::pendingScreen() const
{
    return _follow && _follow->pendingScreen() ? *_follow->pendingScreen() : QString();
}

QString ShellNavTargets::openAccountId() const
{
    return Navigation::openAccountId();
}

bool ShellNavTargets::catalogLoading() const
{
    return AppState::instance().catalogStatus() == CatalogStatus::loading;
}

bool ShellNavTargets::gateRaised() const
{
    return AdultLock::instance().gateRaised();
}

void ShellNavTargets::clearPendingOpen(int serial)
{
    // With serial 3 current, a late call with 2 does nothing.
    if (_follow && _seen && serial == _serial)
        _follow->setPendingOpen(nullptr);
}

void ShellNavTargets::clearPendingScreen()
{
    if (_follow)
        _follow->setPendingScreen(std::nullopt);
}

QVariantMap ShellNavTargets::resolvePending() const
{
    const AppState &state = AppState::instance();
    const CatalogPtr catalog = state.catalog();
    // A missing pending item also answers ready false, and the profile must be checked before its
    // id is read below.
    if (!_seen || !state.profile() || !catalog || catalog->isEmpty())
        return {{QStringLiteral("ready"), false}};
    const auto [item, missing] = pendingTarget(catalog, *_seen, state.profile()->id());
    return {{QStringLiteral("ready"), true},
            {QStringLiteral("key"), item ? item->key : QString()},
            {QStringLiteral("kind"), item ? Navigation::kindOf(item->key) : QString()},
            {QStringLiteral("missing"), missing}};
}

std::pair<ItemPtr, bool> ShellNavTargets::pendingTarget(const CatalogPtr &catalog, const FollowTarget &target,
                                                        const std::optional<QString> &accountId)
{
    if (!catalog || catalog->isEmpty())
        return {nullptr, false};
    // A target without a profileId fits whichever account is open. One that names an account
    // counts as missing when accountId is empty, since a set optional never equals an empty one.
    if (target.profileId && target.profileId != accountId)
        return {nullptr, true};
    ItemPtr item = catalog->item(target.key);
    // Read before the move in the return, which may leave item null.
    const bool missing = !item;
    return {std::move(item), missing};
}

} // namespace zelvo
