#pragma once

#include "features/downloads/backgrounddownloader.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <memory>

namespace zelvo {

// The background downloader over HTTP(S): one "<file>.part" per task,
// renamed into place when whole. A pause keeps every byte received; a
// resume or a retry asks only for the rest ("Range" with "If-Range") and
// appends only to an answer that continues exactly there, else it starts
// over. A small record beside the partial file ("<file>.part.json": id,
// file, validators and total, never the address) lets a task handed over
// again under the same id after a restart continue where it stopped.
// Tasks are known only for the run that was given them.
class HttpDownloader : public BackgroundDownloader {
    Q_OBJECT
public:
    explicit HttpDownloader(QString supportDir, QObject *parent = nullptr);
    ~HttpDownloader() override;

    QCoro::Task<void> start() override;
    QCoro::Task<std::optional<DownloadTask>> taskForId(QString taskId) override;
    QCoro::Task<bool> enqueue(DownloadTask task) override;
    QCoro::Task<bool> pause(QString taskId) override;
    QCoro::Task<bool> resume(QString taskId) override;
    QCoro::Task<bool> cancelTaskWithId(QString taskId) override;
    QCoro::Task<bool> cancelTasksWithIds(QStringList taskIds) override;
    void setTemporaryFolder(std::optional<QString> folder) override { _temporaryFolder = std::move(folder); }
    void setMinimumFreeSpace(qint64 bytes) override { _minimumFreeSpace = bytes; }

    // Where a task's file goes; none when its folder or file name is not
    // one this downloader writes to.
    std::optional<QString> targetOf(const DownloadTask &task) const;
    // Deletes the partial file of a target and its record (errors ignored).
    static void removePartial(const QString &target);

    // Waits before the retries, in order (the last repeats).
    void setRetryDelaysMs(QList<int> delays) { _retryDelays = std::move(delays); }
    // A transfer that receives nothing for this long counts as broken.
    void setInactivityTimeoutMs(int ms) { _inactivityMs = ms; }
    qint64 readBufferSize() const { return _bufferSize; }
    // Body bytes taken off the network since construction.
    qint64 bytesReceived() const { return _bytesReceived; }

private:
    struct Transfer;
    friend struct Transfer;

    Transfer *_find(const QString &id) const;
    void _drop(const QString &id);
    void _attempt(Transfer &t);
    void _onHeaders(Transfer &t);
    void _onData(Transfer &t);
    void _onFinished(Transfer &t);
    void _retryOrFail(Transfer &t, const QString &why);
    void _finish(Transfer &t, TaskStatus status, const QString &why = {});
    void _complete(Transfer &t);
    void _stopReply(Transfer &t);
    void _report(const DownloadTask &task, TaskStatus status);
    void _progress(Transfer &t, bool force);

    QString _supportDir;
    QNetworkAccessManager _network;
    QHash<QString, std::shared_ptr<Transfer>> _transfers;
    std::optional<QString> _temporaryFolder;
    qint64 _minimumFreeSpace = 0;
    QList<int> _retryDelays = {2000, 5000, 10000};
    int _inactivityMs = 30000;
    qint64 _bufferSize = 1 << 20;
    qint64 _bytesReceived = 0;
};

} // namespace zelvo
