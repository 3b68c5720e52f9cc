// Playing from the downloads page: the local copies of the open account in
// the player screen, the copies of removed accounts as files in the
// network player.
#include "ui/downloads/downloadspage.h"

#include "core/log.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "features/downloads/downloadservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "player/screens/sidelistrules.h"
#include "state/appstate.h"

namespace zelvo {

// The default only logs, so that a call made before a real player is installed does not throw, as
// an empty std::function would.
std::function<void(QQuickItem *, OfflineFileRequest)> OfflinePlayHooks::openNetworkPlayer =
    [](QQuickItem *, OfflineFileRequest request) {
        zlog("offline", QStringLiteral("no network player to open %1").arg(request.resumeKey), LogLevel::warning);
    };

namespace {

// Takes the id by value, because a coroutine's frame can outlive the caller's string. The item is
// looked up afresh, and the answer is none when either the entry or its file is gone.
QCoro::Task<std::optional<QString>> openCopy(QString id)
{
    const DownloadService &service = DownloadService::instance();
    const std::optional<OfflineItem> now = service.byId(id);
    co_return now ? service.fileOf(*now) : std::nullopt;
}

} // namespace

std::optional<VodTarget> DownloadsPage::targetFor(const OfflineItem &item)
{
    const AppState &app = AppState::instance();
    const CatalogPtr catalog = app.catalog();
    const ItemPtr found = catalog ? catalog->item(item.item) : nullptr;
    if (!found)
        return std::nullopt;
    VodTarget target;
    target.item = found;
    // Without a stored episode map the target stays a film, with its episode unset.
    if (item.ep) {
        const QCborMap &ep = *item.ep;
        // Ids may be stored as numbers or as text: the integer 42 becomes "42". A missing or null
        // value gives the fallback.
        const auto text = [&ep](const char *key, const QString &otherwise) {
            const QCborValue value = ep.value(QLatin1String(key));
            if (value.isUndefined() || value.isNull())
                return otherwise;
            return value.isInteger() ? QString::number(value.toInteger()) : value.toVariant().toString();
        };
        // A missing or non-numeric value counts as 1, and a double loses its fraction.
        const auto number = [&ep](const char *key) {
            const QCborValue value = ep.value(QLatin1String(key));
            return value.isInteger() || value.isDouble() ? int(value.toDouble()) : 1;
        };
        Episode episode;
        episode.id = text("id", QString());
        episode.season = number("season");
        episode.number = number("number");
        episode.title = text("title", QString());
        episode.extension = text("ext", QStringLiteral("mp4"));
        target.episode = episode;
    }
    // Comes last because the key is taken from the target, whose item and episode must be set by
    // then.
    target.start = resumeStart(app.userStore(), target.offlineKey());
    return target;
}

// The index counts entries of the built list, not of items. With a guarded copy A, the chosen B,
// an unfinished C and a finished D, the queue is B, D and starts at 0.
std::optional<PlayQueue<VodQueueItem>> DownloadsPage::queueFor(const QList<OfflineItem> &items,
                                                               const OfflineItem &chosen)
{
    AdultLock &lock = AdultLock::instance();
    QList<VodQueueItem> list;
    int at = -1;
    for (const OfflineItem &item : items) {
        if (item.st != OfflineStatus::done || item.dst)
            continue;
        // Other guarded copies are left out, so that playing on does not reach a title that would
        // ask for the PIN. The chosen one stays, since asksPin answers for it before playback.
        if (item.id != chosen.id && lock.guardsCopy(item.profile, item.item, item.ad))
            continue;
        const std::optional<VodTarget> target = targetFor(item);
        if (!target)
            continue;
        // Taken before the append, when the size equals the index the entry is about to get.
        if (item.id == chosen.id)
            at = int(list.size());
        list.append({target->item, target->episode});
    }
    if (at < 0)
        return std::nullopt;
    return PlayQueue<VodQueueItem>{list, at};
}

QString DownloadsPage::fileTitleOf(const OfflineItem &item)
{
    return item.sub ? item.title + QStringLiteral(" · ") + *item.sub : item.title;
}

// Builds the queue by the same idea as queueFor, but from files instead of catalogue titles, as a
// removed account's copies are played without its catalogue. The chosen copy is kept in any case;
// the others need an existing file and no guard.
OfflineFileRequest DownloadsPage::fileRequest(const OfflineItem &item, const QList<OfflineItem> &orphans,
                                              std::chrono::milliseconds start)
{
    AdultLock &lock = AdultLock::instance();
    const DownloadService &downloads = DownloadService::instance();
    QList<QueuedFile> files;
    int at = -1;
    for (const OfflineItem &each : orphans) {
        if (each.id != item.id
            && (!downloads.fileOf(each) || lock.guardsCopy(each.profile, each.item, each.ad)))
            continue;
        if (each.id == item.id)
            at = int(files.size());
        QueuedFile file;
        file.id = each.id;
        file.title = fileTitleOf(each);
        file.key = orphanKey(each);
        // Looked up when the player opens the entry: the copy may be gone by then.
        file.resolve = [id = each.id](QueuedFile::StillWanted) { return openCopy(id); };
        files.append(file);
    }
    OfflineFileRequest request;
    request.url = downloads.fileOf(item).value_or(QString());
    request.title = fileTitleOf(item);
    request.queue = PlayQueue<QueuedFile>{files, at};
    request.resumeKey = orphanKey(item);
    request.start = start;
    // Item and list are captured by value, because the player calls this after fileRequest has
    // returned. An entry that is not in the list is judged as the chosen item. The lock is asked
    // at the time of the call, so a change since the queue was built counts.
    request.asksPin = [item, orphans](const QueuedFile &entry) {
        OfflineItem of = item;
        for (const OfflineItem &each : orphans) {
            if (each.id == entry.id)
                of = each;
        }
        return AdultLock::instance().guardsCopy(of.profile, of.item, of.ad);
    };
    return request;
}

// Tests the account with the same ids as _orphans, so a row's kind fits the group it is listed in.
// A copy of another saved account gives "" until that account is opened.
QString DownloadsPage::playKind(const QString &id) const
{
    const std::optional<OfflineItem> item = _byId(id);
    if (!item)
        return {};
    const AppState &app = AppState::instance();
    if (!_accountIds().contains(item->profile))
        return DownloadService::instance().fileOf(*item) ? QStringLiteral("file") : QString();
    if (app.profile() && app.profile()->id() == item->profile && item->st == OfflineStatus::done && !item->dst)
        return QStringLiteral("local");
    return {};
}

// An id that no longer exists asks nothing; the play calls find no item for it either.
bool DownloadsPage::asksPin(const QString &id) const
{
    const std::optional<OfflineItem> item = _byId(id);
    return item && AdultLock::instance().guardsCopy(item->profile, item->item, item->ad);
}

QVariant DownloadsPage::playTarget(const QString &id) const
{
    const std::optional<OfflineItem> item = _byId(id);
    std::optional<VodTarget> target = item ? targetFor(*item) : std::nullopt;
    if (!target)
        return {};
    const AppState &app = AppState::instance();
    // The queue starts from the unfiltered items, as queueFor applies the guard itself. With no
    // account open the target goes out without a queue.
    if (app.profile())
        target->queue = queueFor(DownloadService::instance().itemsFor(app.profile()->id()), *item);
    return QVariant::fromValue(*target);
}

QString DownloadsPage::fileOf(const QString &id) const
{
    const std::optional<OfflineItem> item = _byId(id);
    return item ? DownloadService::instance().fileOf(*item).value_or(QString()) : QString();
}

QString DownloadsPage::fileTitle(const QString &id) const
{
    const std::optional<OfflineItem> item = _byId(id);
    return item ? fileTitleOf(*item) : QString();
}

double DownloadsPage::fileResumeMs(const QString &id) const
{
    const std::optional<OfflineItem> item = _byId(id);
    if (!item)
        return 0;
    // Uses the key that fileRequest passes as resumeKey, so both must go on using orphanKey or the
    // saved position is not found.
    const std::optional<std::chrono::milliseconds> at = homeMediaResume().resumeAt(orphanKey(*item));
    return at ? double(at->count()) : 0;
}

void DownloadsPage::playFile(QQuickItem *anchor, const QString &id, double startMs)
{
    const std::optional<OfflineItem> item = _byId(id);
    // Checked again at this point, because the file may have gone since the row was built.
    if (!item || !DownloadService::instance().fileOf(*item))
        return;
    OfflinePlayHooks::openNetworkPlayer(anchor, fileRequest(*item, _orphans(),
                                                            std::chrono::milliseconds(qint64(startMs))));
}

} // namespace zelvo
