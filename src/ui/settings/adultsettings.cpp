/*
 * Lets the settings screen read and change the adult content options, using the settings store for
 * some values and the adult lock for the rest. Changes that take time run as coroutines, which log
 * a std::exception instead of passing it on and end by calling the QML callback. One changed()
 * signal, driven by the settings sections, serves every property.
 */
#include "ui/settings/adultsettings.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "ui/settings/settingswatch.h"

#include <exception>

namespace zelvo {

namespace {

void answer(QJSValue done, bool value)
{
    // An omitted callback arrives as an undefined QJSValue, which is not callable, so the answer
    // is then dropped.
    if (done.isCallable())
        done.call({QJSValue(value)});
}

// Takes the callback by value: the coroutine can outlive the QML call that started it, and a
// reference would dangle after the first suspension.
QCoro::Task<void> showing(bool on, QJSValue done)
{
    try {
        QCoro::Task<void> change = AdultLock::instance().setShowAdult(on);
        co_await change;
    } catch (const std::exception &e) {
        zlog("settings", QStringLiteral("changing adult content failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
    answer(done, true);
}

QCoro::Task<void> storing(QString pin, QJSValue done)
{
    bool stored = false;
    try {
        QCoro::Task<void> setting = AdultLock::instance().setPin(pin);
        co_await setting;
        // Reached only when the await did not throw, so a failure leaves the answer false.
        stored = true;
    } catch (const std::exception &e) {
        zlog("settings", QStringLiteral("storing the adult PIN failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
    answer(done, stored);
}

QCoro::Task<void> removing(QJSValue done)
{
    // The forgotten-PIN recovery of the check may have removed it already.
    if (!AdultLock::instance().hasPin()) {
        answer(done, false);
        co_return;
    }
    bool removed = false;
    try {
        QCoro::Task<void> removal = AdultLock::instance().removePin();
        co_await removal;
        removed = true;
    } catch (const std::exception &e) {
        zlog("settings", QStringLiteral("removing the adult PIN failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
    answer(done, removed);
}

} // namespace

AdultSettings::AdultSettings(QObject *parent)
    : QObject(parent)
{
    followSettingsSections(this, [this] { Q_EMIT changed(); });
}

bool AdultSettings::showAdult() const
{
    const SettingsStore *settings = settingsStore();
    return settings && settings->showAdult();
}

bool AdultSettings::hideAdultWatched() const
{
    const SettingsStore *settings = settingsStore();
    // Without a store this answers true while showAdult() answers false: both fall back to the
    // hiding side.
    return !settings || settings->hideAdultWatched();
}

bool AdultSettings::hasPin() const
{
    return AdultLock::instance().hasPin();
}

bool AdultSettings::pinAtLaunch() const
{
    return AdultLock::instance().pinAtLaunch();
}

void AdultSettings::setShowAdult(bool on, const QJSValue &done)
{
    // Dropping the returned task does not cancel it: a QCoro task starts at once and its frame
    // lives until it finishes.
    showing(on, done);
}

void AdultSettings::setHideAdultWatched(bool on)
{
    if (SettingsStore *settings = settingsStore())
        settings->setHideAdultWatched(on);
}

void AdultSettings::setPinAtLaunch(bool on)
{
    AdultLock::instance().setPinAtLaunch(on);
}

void AdultSettings::setPin(const QString &pin, const QJSValue &done)
{
    storing(pin, done);
}

void AdultSettings::removePin(const QJSValue &done)
{
    removing(done);
}

} // namespace zelvo
