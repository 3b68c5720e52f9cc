/*
 * Answers the downloads and privacy rows from three sources: the settings store for switches, the
 * application state for the open profile and its user store, and SettingsHooks for services and
 * the download destination. The sync answers build on each other: hasStore() feeds publicList(),
 * both feed syncEnabled(), and that gates syncOn(), syncStatus() and setSync(). The delete calls
 * take the user store as an argument, so store() has to be called first and its result passed
 * back.
 */
#include "ui/settings/privacysettings.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/syncservice.h"
#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/settings/settingshooks.h"
#include "data/settings/settingsrules.h"
#include "ui/settings/settingswatch.h"

#include <QQmlEngine>
#include <QVariantMap>

namespace zelvo {

PrivacySettings::PrivacySettings(QObject *parent)
    : QObject(parent)
{
    followSettingsSections(this, [this] { Q_EMIT changed(); });
}

QString PrivacySettings::downloadDestLabel() const
{
    const SettingsHooks &hooks = SettingsHooks::instance();
    return defaultDestLabel(hooks.defaultDest(), hooks.destinations(), *L10n::active());
}

bool PrivacySettings::hasStore() const
{
    return AppState::instance().userStore() != nullptr;
}

// True only when a user store exists and the open profile has no sync account. Without a store it
// is false, so callers that must tell the two cases apart ask hasStore() as well.
bool PrivacySettings::publicList() const
{
    const std::optional<Profile> &open = AppState::instance().profile();
    return hasStore() && open && !SyncService::hasAccount(*open);
}

bool PrivacySettings::recordHistory() const
{
    const SettingsStore *settings = settingsStore();
    // Without a settings store this reads as on, as does crash reporting; syncing and usage
    // analytics read as off.
    return !settings || settings->recordHistory();
}

bool PrivacySettings::syncOn() const
{
    const SettingsStore *settings = settingsStore();
    // A stored "on" is hidden while syncing is not possible, but it stays stored and shows again
    // once syncEnabled() is true.
    return syncEnabled() && settings && settings->syncHistory();
}

bool PrivacySettings::syncEnabled() const
{
    return hasStore() && !publicList();
}

QString PrivacySettings::syncSubtitle() const
{
    const L10nPtr l = L10n::active();
    // This test has to come first: without a store publicList() is false, and the text would fall
    // through to the ordinary subtitle.
    if (!hasStore())
        return l->pick(QStringLiteral("Add an IPTV account first."), QStringLiteral("Önce bir IPTV hesabı ekleyin."));
    if (publicList())
        return l->m3uPublicListNoAccount();
    return l->syncHistorySubtitle();
}

QString PrivacySettings::syncStatus() const
{
    if (!syncOn())
        return {};
    return lastSyncText(SettingsHooks::instance().lastSyncAt(), QDateTime::currentDateTime(), *L10n::active());
}

bool PrivacySettings::crashReporting() const
{
    const SettingsStore *settings = settingsStore();
    return !settings || settings->crashReporting();
}

bool PrivacySettings::usageAnalytics() const
{
    const SettingsStore *settings = settingsStore();
    return settings && settings->usageAnalytics();
}

void PrivacySettings::chooseDownloadDest(const QVariant &choice)
{
    const QVariantMap map = choice.toMap();
    // A dismissed sheet gives an invalid value, which must not overwrite the destination. Choosing
    // this device still passes, since a map holding an empty "serverId" has an entry and is not
    // empty.
    if (!choice.isValid() || map.isEmpty())
        return;
    SettingsHooks::instance().setDefaultDest(
        {map.value(QStringLiteral("serverId")).toString(), map.value(QStringLiteral("folder")).toString()});
}

void PrivacySettings::setRecordHistory(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setRecordHistory(on);
}

void PrivacySettings::setSync(bool on)
{
    SettingsStore *settings = settingsStore();
    if (!settings || !syncEnabled())
        return;
    // The setting is stored before the sync starts, so a sync that reads it finds it on. Turning
    // it off only stores the value.
    settings->setSyncHistory(on);
    if (on)
        SettingsHooks::instance().syncNow();
}

void PrivacySettings::setCrashReporting(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setCrashReporting(on);
}

void PrivacySettings::setUsageAnalytics(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setUsageAnalytics(on, QStringLiteral("settings"));
}

QObject *PrivacySettings::store() const
{
    UserStore *user = AppState::instance().userStore();
    // The application state owns it: the script must never collect it.
    if (user)
        QQmlEngine::setObjectOwnership(user, QQmlEngine::CppOwnership);
    return user;
}

// Works on the store handed in, not on the one open now, so an account switch while the question
// is shown cannot redirect the deletion. A null or foreign object gives false and clears nothing,
// the resume points included.
bool PrivacySettings::deleteHistory(QObject *store)
{
    auto *user = qobject_cast<UserStore *>(store);
    if (!user)
        return false;
    user->clearAllHistory();
    SettingsHooks::instance().clearHomeMediaResume();
    return true;
}

bool PrivacySettings::deleteRatings(QObject *store)
{
    auto *user = qobject_cast<UserStore *>(store);
    if (!user)
        return false;
    user->clearAllMyRatings();
    // Flushing follows the clearing, so that what is sent includes the wipe.
    SettingsHooks::instance().flushRatings();
    return true;
}

} // namespace zelvo
