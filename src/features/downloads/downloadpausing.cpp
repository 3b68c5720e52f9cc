// Pausing and resuming one item, the whole-queue pause, the playback hold
// and detaching accounts.
#include "features/downloads/downloadservice.h"

namespace zelvo {

namespace {

template <typename Call>
QCoro::Task<bool> answerOf(Call call)
{
    try {
        QCoro::Task<bool> asking = call();
        const bool answer = co_await asking;
        co_return answer;
    } catch (...) {
        co_return false;
    }
}

} // namespace

QCoro::Task<void> DownloadService::pause(QString id)
{
    QPointer<DownloadService> self(this);
    OfflineItem *item = _find(id);
    if (!item)
        co_return;
    if (item->st == OfflineStatus::queued) {
        item->st = OfflineStatus::paused;
        _save();
        co_return;
    }
    if (item->st != OfflineStatus::running || !_tasks.contains(id) || !_downloader)
        co_return;
    BackgroundDownloader *downloader = _downloader.get();
    QCoro::Task<bool> asking = answerOf([downloader, id] { return downloader->pause(id); });
    const bool paused = co_await asking;
    if (!self || paused)
        co_return;
    _expectedCancel.insert(id);
    QCoro::Task<bool> cancelling = _cancel(id);
    co_await cancelling;
    if (!self)
        co_return;
    if (OfflineItem *again = _find(id)) {
        again->st = OfflineStatus::paused;
        again->p = 0;
    }
    _tasks.remove(id);
    _save();
    pump();
}

QCoro::Task<void> DownloadService::resume(QString id)
{
    QPointer<DownloadService> self(this);
    OfflineItem *item = _find(id);
    if (!item || item->st != OfflineStatus::paused)
        co_return;
    if (_tasks.contains(id) && !_anyRunning(false) && !_queuePaused && !_playbackHold && _downloader) {
        BackgroundDownloader *downloader = _downloader.get();
        QCoro::Task<bool> asking = answerOf([downloader, id] { return downloader->resume(id); });
        const bool resumed = co_await asking;
        if (!self)
            co_return;
        item = _find(id);
        if (!item)
            co_return;
        if (resumed) {
            item->st = OfflineStatus::running;
            _save();
            co_return;
        }
    }
    item->st = OfflineStatus::queued;
    item->ord = _frontOrder();
    _save();
    pump();
}

QCoro::Task<void> DownloadService::setQueuePaused(bool paused)
{
    QPointer<DownloadService> self(this);
    _queuePaused = paused;
    if (!paused) {
        _save();
        pump();
        co_return;
    }
    QStringList running;
    for (const OfflineItem &item : std::as_const(_items)) {
        if (item.st == OfflineStatus::running && _tasks.contains(item.id))
            running.append(item.id);
    }
    for (const QString &id : std::as_const(running)) {
        OfflineItem *item = _find(id);
        if (!item)
            continue;
        _queuePause.insert(id);
        item->st = OfflineStatus::queued;
        item->ord = _frontOrder();
        BackgroundDownloader *downloader = _downloader.get();
        QCoro::Task<bool> asking = answerOf([downloader, id] { return downloader->pause(id); });
        const bool held = co_await asking;
        if (!self)
            co_return;
        if (held)
            continue;
        _expectedCancel.insert(id);
        QCoro::Task<bool> cancelling = _cancel(id);
        co_await cancelling;
        if (!self)
            co_return;
        _tasks.remove(id);
        if (OfflineItem *again = _find(id))
            again->p = 0;
    }
    _save();
}

QCoro::Task<void> DownloadService::pauseForPlayback()
{
    QPointer<DownloadService> self(this);
    _playbackHold = true;
    QStringList running;
    for (const OfflineItem &item : std::as_const(_items)) {
        if (item.st == OfflineStatus::running && _tasks.contains(item.id))
            running.append(item.id);
    }
    for (const QString &id : std::as_const(running)) {
        BackgroundDownloader *downloader = _downloader.get();
        if (!downloader)
            break;
        QCoro::Task<bool> asking = answerOf([downloader, id] { return downloader->pause(id); });
        const bool held = co_await asking;
        if (!self)
            co_return;
        if (held)
            _pausedForPlayback.insert(id);
    }
}

QCoro::Task<void> DownloadService::resumeAfterPlayback()
{
    QPointer<DownloadService> self(this);
    _playbackHold = false;
    bool resumedAny = false;
    const QList<QString> held = _pausedForPlayback.values();
    for (const QString &id : held) {
        _pausedForPlayback.remove(id);
        if (!_tasks.contains(id) || !_downloader)
            continue;
        BackgroundDownloader *downloader = _downloader.get();
        QCoro::Task<bool> asking = answerOf([downloader, id] { return downloader->resume(id); });
        const bool resumed = co_await asking;
        if (!self)
            co_return;
        if (!resumed)
            continue;
        resumedAny = true;
        if (OfflineItem *item = _find(id))
            item->st = OfflineStatus::running;
    }
    _save();
    if (!resumedAny)
        pump();
}

QCoro::Task<void> DownloadService::_detachWhere(std::function<bool(const OfflineItem &)> test)
{
    QPointer<DownloadService> self(this);
    QStringList ids;
    for (const OfflineItem &item : std::as_const(_items)) {
        if (test(item))
            ids.append(item.id);
    }
    bool affected = false;
    for (const QString &id : std::as_const(ids)) {
        OfflineItem *item = _find(id);
        if (!item)
            continue;
        const bool hadTask = _tasks.contains(id);
        const bool holding = item->st == OfflineStatus::queued && (hadTask || _queuePause.contains(id));
        const bool running = item->st == OfflineStatus::running;
        if (!running && !holding && item->st != OfflineStatus::paused)
            continue;
        affected = true;
        _pausedForPlayback.remove(id);
        _queuePause.remove(id);
        _tasks.remove(id);
        if (hadTask || running || holding) {
            _expectedCancel.insert(id);
            bool threw = false;
            try {
                if (_downloader) {
                    QCoro::Task<bool> cancelling = _downloader->cancelTaskWithId(id);
                    co_await cancelling;
                }
            } catch (...) {
                threw = true;
            }
            if (!self)
                co_return;
            if (threw)
                _expectedCancel.remove(id);
        }
        item = _find(id);
        if (!item)
            continue;
        if (running || holding)
            item->st = OfflineStatus::queued;
        item->p = 0;
    }
    if (affected)
        _save();
    pump();
}

QCoro::Task<void> DownloadService::detachProfile(QString profile)
{
    if (_currentProfile == profile)
        _currentProfile.reset();
    QCoro::Task<void> detaching = _detachWhere([profile](const OfflineItem &item) { return item.profile == profile; });
    co_await detaching;
}

QCoro::Task<void> DownloadService::detachProfilesExcept(QStringList profiles)
{
    if (_currentProfile && !profiles.contains(*_currentProfile))
        _currentProfile.reset();
    QCoro::Task<void> detaching =
        _detachWhere([profiles](const OfflineItem &item) { return !profiles.contains(item.profile); });
    co_await detaching;
}

} // namespace zelvo
