/*
 * Presents the account's devices and new-device alerts as rows and texts, drawn from the
 * DeviceWatchService, DeviceIdentity and AppState singletons. A change in any of them runs
 * _update, which rebuilds the cached rows and announces those that differ, while mode, progress
 * and the texts are worked out on each read. Removing a device and dismissing alerts run as
 * coroutines that report to a JavaScript callback when they finish.
 */
#include "ui/devices/deviceslist.h"

#include "data/formatting.h"
#include "data/userstore/syncservice.h"
#include "state/appstate.h"
#include "state/devicealertnotifications.h"
#include "state/deviceidentity.h"
#include "state/devicewatchservice.h"
#include "ui/kit/l10n.h"

#include <QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QVariantMap>

namespace zelvo {

namespace {

// A removal that failed without a code of its own: the server out of reach.
QString unreachable(const AppLocalizations &l)
{
    return deviceErrorText(l, DeviceWatchService::kNetwork);
}

void call(QJSValue done, const QJSValueList &args)
{
    // The callback is optional: undefined or any other value that is not a function is skipped.
    if (done.isCallable())
        done.call(args);
}

// Takes done by value, because the coroutine goes on after dismissAll has returned and a reference
// to the caller's argument could be dead by then.
QCoro::Task<void> dismissing(QJSValue done)
{
    const bool ok = co_await DeviceWatchService::instance().dismissAll();
    call(done, {QJSValue(ok)});
}

// The device is a copy for the same reason: the service's list may change while the removal is
// awaited.
QCoro::Task<void> forgetting(AccountDevice device, QJSValue done)
{
    DeviceWatchService &watch = DeviceWatchService::instance();
    const bool ok = co_await watch.forget(device);
    // Fetched after the wait, so the message is in the language active when the removal ends.
    const L10nPtr l = L10n::active();
    QString why;
    if (!ok) {
        why = deviceErrorText(*l, watch.error());
        // A failure without an error text still gets a reason; on success the reason stays empty.
        if (why.isEmpty())
            why = unreachable(*l);
    }
    call(done, {QJSValue(ok), QJSValue(why)});
}

} // namespace

DevicesList::DevicesList(QObject *parent) : QObject(parent)
{
    connect(&DeviceWatchService::instance(), &DeviceWatchService::changed, this, &DevicesList::_update);
    connect(&DeviceIdentity::instance(), &DeviceIdentity::changed, this, &DevicesList::_update);
    connect(&AppState::instance(), &AppState::changed, this, &DevicesList::_update);
    // The first rows are set without signals, so the later comparisons in _update start from real
    // content.
    _alerts = _alertRows();
    _devices = _deviceRows();
}

void DevicesList::_update()
{
    // The new rows are stored before the signal, so a handler reads the new value. Equal rows emit
    // nothing, which spares the views a needless rebuild.
    if (QVariantList rows = _alertRows(); rows != _alerts) {
        _alerts = std::move(rows);
        Q_EMIT alertsChanged();
    }
    if (QVariantList rows = _deviceRows(); rows != _devices) {
        _devices = std::move(rows);
        Q_EMIT devicesChanged();
    }
    // Emitted even when no row differs, since values such as busy or errorText may have changed on
    // their own.
    Q_EMIT changed();
}

QString DevicesList::mode() const
{
    // Tested first because without a service _deviceRows still supplies one row for this machine,
    // so there is a list to show.
    if (!DeviceWatchService::instance().hasService())
        return QStringLiteral("list");
    const std::optional<Profile> &profile = AppState::instance().profile();
    // A sync account is enough without a profile. A profile that is open but has no account for
    // syncing falls to the next test and gives public.
    if (!profile && !DeviceIdentity::instance().syncAccount())
        return QStringLiteral("noAccount");
    if (profile && !SyncService::hasAccount(*profile))
        return QStringLiteral("public");
    return QStringLiteral("list");
}

bool DevicesList::busy() const
{
    return DeviceWatchService::instance().busy();
}

bool DevicesList::progress() const
{
    const DeviceWatchService &watch = DeviceWatchService::instance();
    if (!watch.hasService())
        return false;
    // A missing account while a profile is open counts as still in progress. errorText returns no
    // text in the same case, so the two conditions must be kept in step.
    return watch.busy() || (watch.error() == DeviceWatchService::kNoAccount && AppState::instance().profile());
}

QString DevicesList::errorText() const
{
    const DeviceWatchService &watch = DeviceWatchService::instance();
    if (!watch.hasService())
        return deviceErrorText(*L10n::active(), DeviceWatchService::kNoService);
    if (watch.error() == DeviceWatchService::kNoAccount && AppState::instance().profile())
        return {};
    return deviceErrorText(*L10n::active(), watch.error());
}

bool DevicesList::canRetry() const
{
    return DeviceWatchService::instance().hasService();
}

QVariantList DevicesList::_alertRows() const
{
    const L10nPtr l = L10n::active();
    const QLocale locale(l->localeName());
    // Month and day swap places with the language: 9 March at 14:05 shows as 3/9 with 2:05 in
    // English and as 09.03 14:05 in Turkish.
    const QString pattern = l->pick(QStringLiteral("M/d h:mm a"), QStringLiteral("dd.MM HH:mm"));
    QVariantList out;
    for (const DeviceAlert &alert : DeviceWatchService::instance().alerts()) {
        out.append(QVariantMap{{QStringLiteral("icon"), platformGlyph(alert.platform)},
                               {QStringLiteral("label"), deviceLabel(*l, alert.platform, alert.model)},
                               {QStringLiteral("time"), alert.at ? locale.toString(*alert.at, pattern) : QString()}});
    }
    return out;
}

QVariantList DevicesList::_deviceRows() const
{
    const L10nPtr l = L10n::active();
    QVariantList out;
    if (!DeviceWatchService::instance().hasService()) {
        // An unknown platform falls back to desktop, so the row has a value for its icon and
        // label.
        const std::optional<QString> platform =
            DeviceIdentity::instance().platform().value_or(QStringLiteral("desktop"));
        out.append(QVariantMap{{QStringLiteral("key"), QString()},
                               {QStringLiteral("icon"), platformGlyph(platform)},
                               {QStringLiteral("label"), deviceLabel(*l, platform, std::nullopt)},
                               {QStringLiteral("subtitle"), QString()},
                               {QStringLiteral("isThis"), true}});
        return out;
    }
    for (const AccountDevice &device : DeviceWatchService::instance().devices()) {
        // Only known parts are collected and then joined, so a missing date leaves no stray
        // separator: with no last seen time and the ref a1b2 the subtitle is the added date, a dot
        // and …a1b2.
        QStringList parts;
        if (device.lastSeen)
            parts.append(l->pick(QStringLiteral("Last seen "), QStringLiteral("Son görülme "))
                         + formatShortDateTime(*l, *device.lastSeen));
        if (device.firstSeen)
            parts.append(l->pick(QStringLiteral("Added "), QStringLiteral("Eklenme "))
                         + formatShortDateTime(*l, *device.firstSeen));
        if (!device.ref.isEmpty())
            parts.append(QStringLiteral("…") + device.ref);
        out.append(QVariantMap{{QStringLiteral("key"), device.key},
                               {QStringLiteral("icon"), platformGlyph(device.platform)},
                               {QStringLiteral("label"), deviceLabel(*l, device.platform, device.model)},
                               {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))},
                               {QStringLiteral("isThis"), device.isThis}});
    }
    return out;
}

QString DevicesList::bannerText() const
{
    const QList<DeviceAlert> &alerts = DeviceWatchService::instance().alerts();
    if (alerts.isEmpty())
        return {};
    const L10nPtr l = L10n::active();
    // Taking the first alert as the newest relies on the order in which the service keeps them.
    const DeviceAlert &newest = alerts.first();
    QString text = l->pick(QStringLiteral("A new device opened your account: "),
                           QStringLiteral("Hesabınızı yeni bir cihaz açtı: "))
                   + deviceLabel(*l, newest.platform, newest.model) + QStringLiteral(" · ")
                   + (newest.at ? formatShortDateTime(*l, *newest.at) : QString());
    // The named alert is not counted again, so three alerts give +2 more and a single one adds
    // nothing. The number is filled into the picked phrase alone, so a percent sign in a device
    // label is left as it is.
    const qsizetype more = alerts.size() - 1;
    if (more > 0)
        text += QStringLiteral("  ")
                + l->pick(QStringLiteral("+%1 more"), QStringLiteral("+%1 tane daha")).arg(more);
    return text;
}

void DevicesList::refresh()
{
    DeviceWatchService::instance().refresh();
}

void DevicesList::askPermission(bool afterFrame)
{
    if (afterFrame)
        DeviceAlertNotifications::instance().askOnceAfterFrame();
    else
        DeviceAlertNotifications::instance().askOnce();
}

void DevicesList::dismissAll(const QJSValue &done)
{
    // The task is not awaited; it runs on by itself and calls done when it ends.
    dismissing(done);
}

void DevicesList::forget(const QString &key, const QJSValue &done)
{
    for (const AccountDevice &device : DeviceWatchService::instance().devices()) {
        if (device.key == key) {
            forgetting(device, done);
            // Leaving at once matters, because forgetting has already begun and may change the
            // list being looped over.
            return;
        }
    }
    // A key no longer in the list is reported as a failure straight away, before forget returns,
    // so the caller still gets its answer.
    call(done, {QJSValue(false), QJSValue(unreachable(*L10n::active()))});
}

} // namespace zelvo
