#pragma once

// Recording stand-ins for the services the start-up and the exit handler
// drive, and a collector of the program's log lines.
#include "features/follow/followservice.h"
#include "data/userstore/syncservice.h"
#include "features/downloads/downloadservice.h"
#include "data/servers/mediasourcestore.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QStringList>
#include <memory>

namespace zelvo::test {

// Whether the task completed without throwing.
inline QCoro::Task<bool> succeeds(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
        co_return false;
    }
    co_return true;
}


class FakeDownloads : public DownloadService {
public:
    QCoro::Task<void> init(QString) override
    {
        calls.append(QStringLiteral("init"));
        co_return;
    }
    QCoro::Task<void> detachProfilesExcept(QStringList ids) override
    {
        calls.append(QStringLiteral("detachExcept:") + ids.join(QLatin1Char(',')));
        co_await DownloadService::detachProfilesExcept(ids);
    }
    QCoro::Task<void> detachProfile(QString profileId) override
    {
        calls.append(QStringLiteral("detach:") + profileId);
        co_await DownloadService::detachProfile(profileId);
    }
    void pump() override { calls.append(QStringLiteral("pump")); }
    QCoro::Task<void> flush() override
    {
        calls.append(QStringLiteral("flush"));
        if (failFlush)
            throw std::runtime_error("disk full");
        co_return;
    }
    QList<OfflineItem> itemsFor(const QString &profileId) const override
    {
        QList<OfflineItem> mine;
        for (const OfflineItem &item : items) {
            if (item.profile == profileId)
                mine.append(item);
        }
        return mine;
    }
    bool hasActive() const override { return active; }
    bool queuePaused() const override { return isPaused; }
    void applyRetentionDays(int days) override { calls.append(QStringLiteral("retention:%1").arg(days)); }

    QStringList calls;
    QList<OfflineItem> items;
    bool active = false;
    bool isPaused = false;
    bool failFlush = false;
};

class FakeFollow : public FollowService {
public:
    QCoro::Task<void> cancelRemindersOf(QString profileId, QList<qint64> reminderIds) override
    {
        cancelled.append(profileId + QLatin1Char(':') + QString::number(reminderIds.size()));
        co_return;
    }
    QStringList cancelled;
};

// A sync that runs until release() (never, unless a test releases it).
class FakeSync : public SyncService {
public:
    void init(SettingsStore *settings, bool desktop) override { inits.append({settings, desktop}); }
    QList<std::pair<SettingsStore *, bool>> inits;
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
    FakeSync() { _done.start(); }
    ~FakeSync() override { release(); }
    QCoro::Task<void> syncNow() override
    {
        ++calls;
        QFuture<void> done = _done.future();
        co_await done;
    }
    void release()
    {
        if (!_done.future().isFinished())
            _done.finish();
    }
    int calls = 0;

private:
    QPromise<void> _done;
};

// A saved-server store with a fixed list.
class FixedServers : public MediaSourceStore {
public:
    explicit FixedServers(QList<MediaConnection> servers) : _fixed(std::move(servers)) {}
    QCoro::Task<void> load() override
    {
        _adopt(_fixed);
        co_return;
    }

private:
    QList<MediaConnection> _fixed;
};

// Every message the program logs while it lives, still handed on to the
// test's own handler (which fails a case on a warning).
class LogCollector {
public:
    LogCollector()
    {
        clear();
        previous() = qInstallMessageHandler(&LogCollector::collect);
    }
    ~LogCollector() { qInstallMessageHandler(previous()); }

    static QStringList matching(const QString &part)
    {
        QMutexLocker lock(&mutex());
        return store().filter(part);
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        store().clear();
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&mutex());
            store().append(message);
        }
        if (previous())
            previous()(type, context, message);
    }
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

} // namespace zelvo::test
