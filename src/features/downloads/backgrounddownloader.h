#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// One transfer as the download manager hands it over.
struct DownloadTask {
    enum class Base { applicationSupport, root };

    QString taskId;
    QString url;
    QString filename;
    // Relative to the base: the support folder, or the file-system root.
    QString directory;
    Base base = Base::applicationSupport;
    QString group;
    QString displayName;
    bool statusAndProgressUpdates = true;
    bool allowPause = true;
    int retries = 0;

    bool operator==(const DownloadTask &) const = default;
};

enum class TaskStatus { enqueued, running, complete, notFound, failed, canceled, waitingToRetry, paused };

// A status report, or a progress report (progress 0..1; negative values are
// status markers; expected size 0 or less when not known).
struct TaskUpdate {
    DownloadTask task;
    bool isStatus = true;
    TaskStatus status = TaskStatus::enqueued;
    double progress = 0.0;
    qint64 expectedFileSize = -1;
};

// The background download manager under the download manager: it moves the
// bytes and reports what happens through update().
class BackgroundDownloader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> start() = 0;
    // The task of this id handed over in this run, or none.
    virtual QCoro::Task<std::optional<DownloadTask>> taskForId(QString taskId) = 0;
    // True when accepted.
    virtual QCoro::Task<bool> enqueue(DownloadTask task) = 0;
    virtual QCoro::Task<bool> pause(QString taskId) = 0;
    virtual QCoro::Task<bool> resume(QString taskId) = 0;
    virtual QCoro::Task<bool> cancelTaskWithId(QString taskId) = 0;
    virtual QCoro::Task<bool> cancelTasksWithIds(QStringList taskIds) = 0;
    // The television's partial files go here (none: beside the target).
    virtual void setTemporaryFolder(std::optional<QString> folder) = 0;
    // A task does not start while its folder has fewer free bytes (0: no check).
    virtual void setMinimumFreeSpace(qint64 bytes) = 0;

Q_SIGNALS:
    void update(const zelvo::TaskUpdate &report);
};

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::TaskUpdate)
