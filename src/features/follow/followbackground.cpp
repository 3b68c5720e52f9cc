/*
 * Compares the episode count a provider reports for each followed series with the highest count
 * seen so far, and shows a notification when it has grown. The callback first purges downloads,
 * then runs the check, which loads settings, profiles and the account's follows and hands them to
 * the loop over the series. Counts reached here go into the background state file and not into the
 * user's follow list, so known counts are read from both places.
 */
#include "features/follow/followbackground.h"

#include "core/apppaths.h"
#include "core/log.h"
#include "core/telemetry.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/settings/settingsstore.h"
#include "data/sources/iptvsource.h"
#include "data/sources/sourcefactory.h"
#include "data/userstore/userstore.h"
#include "features/downloads/downloadservice.h"
#include "features/follow/followbgstate.h"
#include "features/follow/followservice.h"
#include "features/follow/notifier.h"

#include <QCborMap>

namespace zelvo {

namespace {

// Series skipped as adult don't use up this limit, but entries with a malformed key or value do.
constexpr int kBackgroundSeries = 25;

// The reference parameters must outlive every suspension in here, so the caller has to await this
// task before its own locals go.
QCoro::Task<void> checkFollows(const QString &dir, const Profile &profile, const QCborMap &followed,
                               const SettingsStore &settings, Notifier &notifier)
{
    const QString account = profile.id();
    FollowBgState bg(dir);
    QCoro::Task<void> loading = bg.load();
    co_await loading;
    const QSet<QString> skip = settings.showAdult() ? QSet<QString>() : bg.adult(account);
    std::unique_ptr<IptvSource> source = sourceFor(profile);
    // Held until the source is closed and the state is written, since C++ allows no co_await
    // inside a catch handler.
    std::exception_ptr failure;
    try {
        int handled = 0;
        for (auto it = followed.cbegin(); it != followed.cend() && handled < kBackgroundSeries; ++it) {
            const QString key = it.key().toString();
            if (skip.contains(key))
                continue;
            ++handled;
            bool whole = false;
            const qint64 seriesId = key.toLongLong(&whole);
            if (!whole || !it.value().isMap())
                continue;
            const QCborMap entry = it.value().toMap();
            qint64 count = 0;
            QString name;
            // A provider error for one series is logged and the loop goes on with the next; its
            // stored count stays as it was.
            try {
                QCoro::Task<QJsonObject> asking = source->seriesInfo(seriesId);
                const QJsonObject info = co_await asking;
                count = countEpisodes(info);
                name = info.value(QStringLiteral("info")).toObject().value(QStringLiteral("name")).toString();
            } catch (const std::exception &e) {
                zlog("follow", QStringLiteral("background series %1: %2").arg(seriesId).arg(QString::fromUtf8(e.what())));
                continue;
            }
            // The follow entry may lag behind an earlier background run. With "c" at 10, a
            // background count of 12 and 13 reported, the note speaks of 1 new episode, not 3.
            const qint64 known = std::max(entry.value(QStringLiteral("c")).toInteger(0), bg.count(account, seriesId));
            if (known > 0 && known < count) {
                QString title = entry.value(QStringLiteral("n")).toString();
                if (title.isEmpty())
                    title = name;
                notifier.show(FollowService::episodeNote(seriesId, title, count - known, account));
            }
            // Also reached when nothing was shown: a series with no known count (0) gets its
            // baseline here without a notification.
            bg.raise(account, seriesId, count);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure too, so that series already announced have their counts on disk and
    // aren't announced again by the next run.
    source->close();
    QCoro::Task<void> writing = bg.flush();
    co_await writing;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<void> runFollowCheckInBackground(QString supportDir, Notifier *notifier)
{
    const QString dir = supportDir.isEmpty() ? AppPaths::supportDir() : supportDir;
    SettingsStore settings(dir + QStringLiteral("/settings.json"));
    ProfileStore profiles;
    // Both loads are begun before either is awaited; the settings name the profile to look up, so
    // both must be done by then.
    QCoro::Task<void> settingsLoad = settings.load();
    QCoro::Task<bool> profilesLoad = profiles.load();
    co_await settingsLoad;
    co_await profilesLoad;
    const std::optional<QString> last = settings.lastProfileId();
    const std::optional<Profile> profile = last ? profiles.byId(*last) : std::nullopt;
    // Only server accounts have series information to count.
    if (!profile || profile->kind() == ProfileKind::m3u || !Profile::isSafeId(profile->id()))
        co_return;
    // The id becomes part of a file name, which is why isSafeId has to pass before this line.
    UserStore store(dir + QStringLiteral("/user_") + profile->id() + QStringLiteral(".json"));
    QCoro::Task<void> storeLoad = store.load();
    co_await storeLoad;
    const QCborMap followed = store.followedSeries();
    if (followed.isEmpty())
        co_return;
    // Taps reach the application only when it runs: no tap handler here.
    std::unique_ptr<Notifier> own;
    // The notifier made here is owned by this coroutine and must live until the check has been
    // awaited.
    if (!notifier) {
        own = std::make_unique<DbusNotifier>();
        notifier = own.get();
    }
    QCoro::Task<void> checking = checkFollows(dir, *profile, followed, settings, *notifier);
    co_await checking;
}

QCoro::Task<bool> followCallbackDispatcher(QString supportDir, Notifier *notifier)
{
    const QString dir = supportDir.isEmpty() ? AppPaths::supportDir() : supportDir;
    // Each step has its own try block, so a failed purge doesn't keep the episode check from
    // running.
    try {
        QCoro::Task<void> purging = DownloadService::purgeExpiredIn(dir);
        co_await purging;
    } catch (...) {
    }
    try {
        Telemetry::breadcrumb(QStringLiteral("background follow check"), QStringLiteral("follow"));
    } catch (...) {
    }
    try {
        QCoro::Task<void> checking = runFollowCheckInBackground(dir, notifier);
        co_await checking;
    } catch (const std::exception &e) {
        zlog("follow", QStringLiteral("background check: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return true;
}

std::optional<bool> notificationsAllowedByOs()
{
    return std::nullopt;
}

} // namespace zelvo
