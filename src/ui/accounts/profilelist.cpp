/*
 * Lists the saved accounts for QML and removes them on request. Reads go straight to the profile
 * store held by AppState, with nothing cached here: a change in either object is passed on as
 * changed, and QML then reads accounts and openId again. A removal runs as a coroutine that
 * deletes the profile, turns a failure into a sentence and hands that to the page's callback.
 */
#include "ui/accounts/profilelist.h"

#include "data/friendlyerror.h"
#include "data/profilestoreerror.h"
#include "state/appstate.h"
#include "features/downloads/downloadservice.h"
#include "ui/accounts/accountrows.h"
#include "ui/kit/l10n.h"

#include <QVariantMap>
#include <exception>

namespace zelvo {

ProfileList::ProfileList(QObject *parent)
    : QObject(parent)
    , _state(&AppState::instance())
{
    connect(_state, &AppState::changed, this, &ProfileList::changed);
    connect(&_state->profiles(), &ProfileStore::changed, this, &ProfileList::changed);
}

QString ProfileList::openId() const
{
    // The QPointer clears when the state object goes, so both it and the open profile are tested;
    // an empty id means no account is open.
    return _state && _state->profile() ? _state->profile()->id() : QString();
}

QVariantList ProfileList::accounts() const
{
    QVariantList rows;
    if (!_state)
        return rows;
    const L10nPtr l10n = L10n::active();
    const QString open = openId();
    for (const Profile &profile : _state->profiles().profiles()) {
        // The active flag needs a non-empty open id, so with no account open no row is marked.
        rows.append(QVariantMap{{QStringLiteral("id"), profile.id()},
                                {QStringLiteral("name"), profile.name()},
                                {QStringLiteral("initial"), accountInitial(profile.name(), *l10n)},
                                {QStringLiteral("line"), accountSecondLine(profile)},
                                {QStringLiteral("active"), !open.isEmpty() && profile.id() == open}});
    }
    return rows;
}

QString ProfileList::nameOf(const QString &id) const
{
    const std::optional<Profile> profile = _state ? _state->profiles().byId(id) : std::nullopt;
    return profile ? profile->name() : QString();
}

QString ProfileList::removeMessage(const QString &id) const
{
    const L10nPtr l = L10n::active();
    QString message = l->pick(
        QStringLiteral("The account and its favorites, folders and watch history are removed from this device. "
                       "Your subscription with the provider isn't affected."),
        QStringLiteral("Hesap ve ona ait favoriler, klasörler ve izleme geçmişi bu cihazdan kaldırılır. "
                       "Sağlayıcınızdaki aboneliğiniz etkilenmez."));
    bool unfinished = false;
    for (const OfflineItem &item : DownloadService::instance().itemsFor(id)) {
        // A paused download counts as unfinished too, so a single paused item is enough to add the
        // second paragraph.
        if (item.st == OfflineStatus::running || item.st == OfflineStatus::queued
            || item.st == OfflineStatus::paused)
            unfinished = true;
    }
    if (unfinished)
        message += QStringLiteral("\n\n")
            + l->pick(QStringLiteral("Its unfinished downloads stop; finished downloads stay in Downloads."),
                      QStringLiteral("Bu hesabın bitmemiş indirmeleri durur; tamamlanan indirmeler "
                                     "İndirilenler'de kalır."));
    return message;
}

void ProfileList::remove(const QString &id, const QJSValue &done)
{
    _remove(this, id, done);
}

// Everything is taken by value because the arguments have to live in the coroutine across the
// co_await, after remove has returned; self goes null if the list is destroyed meanwhile.
QCoro::Task<void> ProfileList::_remove(QPointer<ProfileList> self, QString id, QJSValue done)
{
    QString error;
    const std::optional<Profile> profile = self && self->_state ? self->_state->profiles().byId(id) : std::nullopt;
    // An id the store doesn't know skips the deletion and leaves error empty, so done hears the
    // same "" as after a removal that went through.
    if (profile) {
        try {
            QCoro::Task<void> removing = self->_state->deleteProfile(*profile);
            co_await removing;
        } catch (const ProfileStoreError &refusal) {
            error = refusal.sentence();
        } catch (...) {
            // Other exceptions become a sentence too; one that escaped would skip the callback
            // below.
            error = friendlyError(std::current_exception(), *L10n::active());
        }
    }
    // The callback belongs to the page's engine, which goes with the page.
    if (self && done.isCallable())
        done.call({QJSValue(error)});
}

QString ProfileList::takeNotice()
{
    return takeSetAsideNotice();
}

QString takeSetAsideNotice()
{
    ProfileStore &store = AppState::instance().profiles();
    return store.takeSetAside() ? ProfileStore::setAsideSentence(*L10n::active()) : QString();
}

} // namespace zelvo
