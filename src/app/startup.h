#pragma once

#include "analytics/analyticscontext.h"
#include "data/profile.h"
#include "features/downloads/offlineitem.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace zelvo {

class AppState;

// The desktop start-up: the services of every layer started in their
// order, the hooks that tie them together, then the root view. Every named
// step catches and logs its own failure, so the root view is always
// reached; only "app.init" (the settings file) and "downloads.init" are
// awaited, the other steps run on behind the first frames. Nothing awaited
// needs secure storage; the start account is opened once the saved
// accounts were read.
class StartUp {
public:
    using Action = std::function<QCoro::Task<void>()>;
    using SyncAction = std::function<void()>;

    // The whole sequence; completes once the root view is loaded into the
    // engine, with its window (null when the view could not be loaded).
    static QCoro::Task<QQuickWindow *> _bootstrap(QQmlApplicationEngine *engine);
    // Everything before the root view.
    static QCoro::Task<void> _services();

    // Await the action; an error is logged as
    // "<entry> <name> failed: <error>" and the step completes.
    static QCoro::Task<void> _step(QString name, Action action, QString entry = QStringLiteral("desktop start"));
    static void _stepSync(const QString &name, const SyncAction &action,
                          const QString &entry = QStringLiteral("desktop start"));
    // Usage statistics, when there is a settings store.
    static QCoro::Task<void> _startAnalytics(QPointer<AppState> state);
    // The same for a device context; a failure is passed on.
    static QCoro::Task<void> _initAnalytics(QPointer<AppState> state, AnalyticsContext context);

    // Runs the action once the saved accounts were read: now when they are,
    // else when a later read succeeds.
    static void _whenAccountsRead(const SyncAction &action);
    // The account opened at start: the last one used, else the first.
    static std::optional<Profile> _startProfile(AppState &state);
    // The URL of a queued download without a stored one; none unless it
    // belongs to the open account and its source knows the address.
    static std::optional<QString> _resolveDownloadUrl(const OfflineItem &item);

    // Test hooks: make the named step throw the message inside its guard;
    // the desktop executable takes them from ZELVO_TEST_FAIL_STEP
    // ("<step>" or "<step> <message>").
    static void failStepForTest(const QString &name, const QString &message = {});
    static void failStepFromEnvironment();
    // Every service and hook the start-up touches back to its first-use
    // state.
    static void resetForTest();

    // The sync and rating services and the settings screens' hooks on them;
    // both entries install them.
    static void _installSync();
    static void _installRatings();
    // What the adult lock reads of the application state; both entries
    // install it first.
    static void _wireAdultLock();

private:
    static void _installPlayerHooks();
    static void _installAccountHooks();
    static void _installUploadHooks();
    static QString _supportDir();
    static void _logFailure(const QString &prefix, const std::exception_ptr &error);

    static inline QString _failingStep;
    static inline QString _failingMessage;
};

} // namespace zelvo
