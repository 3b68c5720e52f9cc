/*
 * Stands in for a real downloader: start, enqueue, pause, resume and cancel calls are logged as
 * text and answered at once, so nothing is transferred. Answers and reports travel separately. A
 * true from pause() or a cancel changes no state here; code listening to the update signal learns
 * of an outcome only when the test calls report() or progress(). The flags are read when a call
 * runs, so a test sets them before the call they should affect.
 */
#pragma once

// A background downloader whose answers the test chooses and whose calls it
// reads back; reports are sent by the test through report().
#include "features/downloads/backgrounddownloader.h"

#include <QHash>
#include <QStringList>

namespace zelvo::test {

class ScriptedDownloader : public BackgroundDownloader {
public:
    QCoro::Task<void> start() override
    {
        // Logged before the throw, so a failed start is still seen in calls. The entry has no
        // colon, so callsOf("start") does not find it.
        calls.append(QStringLiteral("start"));
        if (failStart)
            throw std::runtime_error("no downloader here");
        co_return;
    }
    QCoro::Task<std::optional<DownloadTask>> taskForId(QString taskId) override
    {
        // value() gives a default-built task for an unknown id, so contains() is needed to answer
        // nullopt instead.
        const std::optional<DownloadTask> task =
            stored.contains(taskId) ? std::optional<DownloadTask>(stored.value(taskId)) : std::nullopt;
        co_return task;
    }
    QCoro::Task<bool> enqueue(DownloadTask task) override
    {
        calls.append(QStringLiteral("enqueue:") + task.taskId);
        enqueued.append(task);
        co_return acceptEnqueue;
    }
    QCoro::Task<bool> pause(QString taskId) override
    {
        calls.append(QStringLiteral("pause:") + taskId);
        co_return acceptPause;
    }
    QCoro::Task<bool> resume(QString taskId) override
    {
        calls.append(QStringLiteral("resume:") + taskId);
        co_return acceptResume;
    }
    QCoro::Task<bool> cancelTaskWithId(QString taskId) override
    {
        calls.append(QStringLiteral("cancel:") + taskId);
        co_return true;
    }
    QCoro::Task<bool> cancelTasksWithIds(QStringList taskIds) override
    {
        // One entry per id, in the form a single cancel uses, so callsOf("cancel") finds both. An
        // empty list logs nothing.
        for (const QString &id : taskIds)
            calls.append(QStringLiteral("cancel:") + id);
        co_return true;
    }
    void setTemporaryFolder(std::optional<QString>) override {}
    void setMinimumFreeSpace(qint64) override {}

    void report(const QString &id, TaskStatus status)
    {
        TaskUpdate update;
        update.task.taskId = id;
        update.task.group = QStringLiteral("offline");
        update.status = status;
        // The local variable hides the signal of the same name, hence this->.
        Q_EMIT this->update(update);
    }
    void progress(const QString &id, double fraction, qint64 size)
    {
        TaskUpdate update;
        update.task.taskId = id;
        update.task.group = QStringLiteral("offline");
        update.isStatus = false;
        update.progress = fraction;
        update.expectedFileSize = size;
        Q_EMIT this->update(update);
    }
    // Calls of one kind ("enqueue", "pause", ...).
    QStringList callsOf(const QString &kind) const
    {
        QStringList out;
        for (const QString &call : calls) {
            // The colon belongs to the match. For "pause:off1" and the kind "pause", mid(6) leaves
            // "off1".
            if (call.startsWith(kind + QLatin1Char(':')))
                out.append(call.mid(kind.size() + 1));
        }
        return out;
    }

    QStringList calls;
    QList<DownloadTask> enqueued;
    QHash<QString, DownloadTask> stored;
    bool acceptEnqueue = true;
    bool acceptPause = true;
    bool acceptResume = true;
    bool failStart = false;
};

} // namespace zelvo::test
