#include "app/standinstartup.h"

#include "core/apppaths.h"
#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"

#include <exception>
#include <memory>

namespace zelvo {

namespace {

std::unique_ptr<SettingsStore> &settingsSlot()
{
    static std::unique_ptr<SettingsStore> settings;
    return settings;
}

void logFailure(const char *step, const QString &what)
{
    zlog("startup", QStringLiteral("desktop start %1 failed: %2").arg(QLatin1String(step), what),
         LogLevel::warning);
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

SettingsStore *standInSettings()
{
    return settingsSlot().get();
}

void resetStandInStartUpForTest()
{
    settingsSlot().reset();
}

QCoro::Task<void> standInStartUp()
{
    auto settings = std::make_unique<SettingsStore>(AppPaths::supportDir()
                                                    + QStringLiteral("/settings.json"));
    std::exception_ptr failure;
    try {
        co_await settings->load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure("app.init", describe(failure));
    else
        settingsSlot() = std::move(settings);

    AdultLock &lock = AdultLock::instance();
    AdultLockHooks hooks = lock.hooks();
    hooks.settings = [] { return standInSettings(); };
    lock.setHooks(std::move(hooks));
    failure = nullptr;
    try {
        co_await lock.load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure("adult.load", describe(failure));
    lock.watchApp();
}

} // namespace zelvo
