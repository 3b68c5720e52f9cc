/*
 * Downloads files over HTTP with resume, retry, pause and cancel, and reports through the update
 * signal. enqueue checks a task and puts a Transfer in _transfers; _attempt sends the request,
 * _onHeaders decides whether the body continues the .part file or replaces it, _onData writes it,
 * and _onFinished hands over to _complete, _retryOrFail or _finish. A JSON record beside the part
 * lets a later run continue it. Handlers compare the transfer's reply pointer with their own reply
 * to see whether a signal still concerns them.
 */
#include "features/downloads/transfer/httpdownloader.h"

#include "core/freespace.h"
#include "core/log.h"
#include "core/redact.h"
#include "data/jsonfile.h"
#include "features/downloads/offlineitem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>

namespace zelvo {

namespace {

const QString kPartSuffix = QStringLiteral(".part");
const QString kRecordSuffix = QStringLiteral(".part.json");
constexpr qint64 kProgressGapMs = 100; // about ten reports a second

// What is known of the body in a partial file. id and file tell whose partial it is, and total is
// -1 while the length is unknown.
struct Record {
    QString id;
    QString file;
    QByteArray etag;
    QByteArray lastModified;
    qint64 total = -1;
};

// None when the file can't be opened or doesn't hold a map. Missing or wrongly typed fields read
// as empty, or -1 for total.
std::optional<Record> readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QCborValue> value = JsonFile::decode(file.read(64 * 1024));
    if (!value || !value->isMap())
        return std::nullopt;
    const QCborMap map = value->toMap();
    Record record;
    record.id = map.value(QLatin1String("id")).toString();
    record.file = map.value(QLatin1String("file")).toString();
    record.etag = map.value(QLatin1String("etag")).toString().toUtf8();
    record.lastModified = map.value(QLatin1String("lastModified")).toString().toUtf8();
    record.total = map.value(QLatin1String("total")).toInteger(-1);
    return record;
}

void writeRecord(const QString &path, const Record &record)
{
    QCborMap map;
    map.insert(QLatin1String("id"), record.id);
    map.insert(QLatin1String("file"), record.file);
    map.insert(QLatin1String("etag"), QString::fromUtf8(record.etag));
    map.insert(QLatin1String("lastModified"), QString::fromUtf8(record.lastModified));
    map.insert(QLatin1String("total"), record.total);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(JsonFile::encode(map));
}

// "bytes <first>-<last>/<total>"; false for any other form.
bool parseContentRange(const QByteArray &value, qint64 &first, qint64 &total)
{
    // Forms with an asterisk, such as an unknown total, don't match. "bytes 500-999/1000" gives
    // first 500 and total 1000.
    static const QRegularExpression form(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return false;
    first = m.captured(1).toLongLong();
    total = m.captured(3).toLongLong();
    return true;
}

// Separates faults that may pass, such as a timeout, from those that end the task at once. A
// cancel is among the first: the transfer's own aborts don't get here, because _stopReply clears
// the reply before aborting.
bool isRetryable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::OperationCanceledError:
        return true;
    default:
        return false;
    }
}

} // namespace

// One download, held in _transfers from enqueue until _drop. retriesUsed and validators carry over
// from attempt to attempt, while _attempt renews the reply, the file and the header flags.
struct HttpDownloader::Transfer {
    enum class State { running, waiting, paused };

    DownloadTask task;
    QString target;
    QString part;
    QString record;
    State state = State::running;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    bool headersSeen = false;
    bool appending = false;
    qint64 kept = 0;       // bytes in the partial file
    qint64 requestedFrom = 0;
    Record validators;
    int retriesUsed = 0;
    QTimer inactivity;
    QTimer retry;
    QElapsedTimer sinceProgress;
    QString lastError;
};

HttpDownloader::HttpDownloader(QString supportDir, QObject *parent)
    : BackgroundDownloader(parent)
    , _supportDir(std::move(supportDir))
{
    // Redirects are followed only while they stay on http or https.
    _network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Stops only the network side. Partial files and their records stay, so a later enqueue of the
// same task can continue them.
HttpDownloader::~HttpDownloader()
{
    for (const auto &t : std::as_const(_transfers))
        _stopReply(*t);
}

// Nothing is restored here: a partial file from an earlier run is picked up when its task is
// enqueued again.
QCoro::Task<void> HttpDownloader::start()
{
    co_return;
}

// Gives the final path, or none for a task that is refused. A root task must name a folder that
// isDownloadRoot accepts; any other must use the one fixed folder under _supportDir.
std::optional<QString> HttpDownloader::targetOf(const DownloadTask &task) const
{
    if (!isPlainFileName(task.filename))
        return std::nullopt;
    if (task.base == DownloadTask::Base::root) {
        if (!isDownloadRoot(task.directory))
            return std::nullopt;
        return task.directory + QLatin1Char('/') + task.filename;
    }
    if (task.directory != QLatin1String("Library/Caches/offline") || _supportDir.isEmpty())
        return std::nullopt;
    return _supportDir + QLatin1Char('/') + task.directory + QLatin1Char('/') + task.filename;
}

void HttpDownloader::removePartial(const QString &target)
{
    QFile::remove(target + kPartSuffix);
    QFile::remove(target + kRecordSuffix);
}

QCoro::Task<std::optional<DownloadTask>> HttpDownloader::taskForId(QString taskId)
{
    const auto it = _transfers.constFind(taskId);
    if (it == _transfers.cend())
        co_return std::nullopt;
    const DownloadTask task = (*it)->task;
    co_return task;
}

// False means the task was refused before a transfer was made for it. After that the answer is
// true even if the folder can't be made or space is short; those come as a failed report.
QCoro::Task<bool> HttpDownloader::enqueue(DownloadTask task)
{
    const QUrl url(task.url);
    const std::optional<QString> target = targetOf(task);
    if (!target || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        co_return false;
    // A transfer already known by this id is replaced without a report. Its partial file stays and
    // is taken up below if the record fits.
    if (_transfers.contains(task.taskId)) {
        Transfer &old = *_transfers.value(task.taskId);
        _stopReply(old);
        if (old.file)
            old.file->close();
        _drop(task.taskId);
    }
    auto t = std::make_shared<Transfer>();
    t->task = task;
    t->target = *target;
    const QString partFolder = _temporaryFolder ? *_temporaryFolder : QFileInfo(*target).absolutePath();
    t->part = partFolder + QLatin1Char('/') + task.filename + kPartSuffix;
    t->record = partFolder + QLatin1Char('/') + task.filename + kRecordSuffix;
    t->inactivity.setSingleShot(true);
    t->retry.setSingleShot(true);
    // The timers are members of the transfer and die with it, so a plain pointer is enough;
    // capturing the shared one would make the transfer keep itself alive.
    Transfer *raw = t.get();
    connect(&t->inactivity, &QTimer::timeout, this, [this, raw] {
        _stopReply(*raw);
        _retryOrFail(*raw, QStringLiteral("no data for %1 ms").arg(_inactivityMs));
    });
    connect(&t->retry, &QTimer::timeout, this, [this, raw] { _attempt(*raw); });
    // Must be in the table before the checks below, because _finish takes it out again through
    // _drop.
    _transfers.insert(task.taskId, t);
    _report(task, TaskStatus::enqueued);
    if (!QDir().mkpath(QFileInfo(*target).absolutePath()) || !QDir().mkpath(partFolder)) {
        _finish(*raw, TaskStatus::failed, QStringLiteral("cannot make the folder"));
        co_return true;
    }
    if (_minimumFreeSpace > 0) {
        const std::optional<qint64> free = freeBytesOf(partFolder);
        // Unknown free space doesn't block the download, and exactly the minimum is enough.
        if (free && *free < _minimumFreeSpace) {
            _finish(*raw, TaskStatus::failed, QStringLiteral("not enough free space"));
            co_return true;
        }
    }
    // A partial file of this id from an earlier run continues; any other
    // one is not ours to append to.
    const std::optional<Record> record = readRecord(t->record);
    if (record && record->id == task.taskId && record->file == task.filename)
        t->validators = *record;
    else
        QFile::remove(t->part);
    t->validators.id = task.taskId;
    t->validators.file = task.filename;
    _attempt(*raw);
    co_return true;
}

// Serves the first try, retries, resumes and restarts alike. The size of the part file decides
// where to go on: with 500 bytes kept and a known total it asks for "bytes=500-", otherwise for
// the whole file.
void HttpDownloader::_attempt(Transfer &t)
{
    t.state = Transfer::State::running;
    t.headersSeen = false;
    t.appending = false;
    t.file = std::make_unique<QFile>(t.part);
    // Unbuffered: a full disk shows at the write that hit it.
    if (!t.file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        _finish(t, TaskStatus::failed, t.file->errorString());
        return;
    }
    t.kept = t.file->size();
    QNetworkRequest request{QUrl(t.task.url)};
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Byte counts must be those of the file, not of a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    const QByteArray validator = !t.validators.etag.isEmpty() ? t.validators.etag : t.validators.lastModified;
    if (t.kept > 0 && t.validators.total > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(t.kept) + "-");
        // With If-Range the server answers 200 and the whole body when its file has changed, and
        // _onHeaders then starts from the first byte.
        if (!validator.isEmpty())
            request.setRawHeader("If-Range", validator);
    }
    t.requestedFrom = request.hasRawHeader("Range") ? t.kept : 0;
    QNetworkReply *reply = _network.get(request);
    // Limits what Qt holds in memory for this reply when the disk is slower than the network.
    reply->setReadBufferSize(_bufferSize);
    t.reply = reply;
    // Looked up again on each signal: the transfer may have ended since.
    const QString id = t.task.taskId;
    connect(reply, &QNetworkReply::readyRead, this, [this, id, reply] {
        if (Transfer *found = _find(id); found && found->reply == reply)
            _onData(*found);
    });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] {
        if (Transfer *found = _find(id); found && found->reply == reply)
            _onFinished(*found);
        reply->deleteLater();
    });
    t.inactivity.start(_inactivityMs);
    _report(t.task, TaskStatus::running);
}

void HttpDownloader::_onHeaders(Transfer &t)
{
    t.headersSeen = true;
    QNetworkReply *reply = t.reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        qint64 first = -1;
        qint64 total = -1;
        const bool parsed = parseContentRange(reply->rawHeader("Content-Range"), first, total);
        // The piece must start right behind the kept bytes and belong to a file of the same
        // length; appending anything else would join parts that don't fit.
        if (parsed && t.requestedFrom > 0 && first == t.kept && total == t.validators.total) {
            t.appending = true;
            t.file->seek(t.kept);
            return;
        }
        // Not the rest of our file: start over from its first byte.
        _stopReply(t);
        t.file->resize(0);
        t.validators.total = -1;
        t.validators.etag.clear();
        t.validators.lastModified.clear();
        _attempt(t);
        return;
    }
    // The whole file is coming, even if a range was asked for, so the kept bytes are cut off
    // first. The new validators go to disk before the body, so that a transfer broken off midway
    // can be continued.
    if (status == 200) {
        t.file->resize(0);
        t.file->seek(0);
        t.kept = 0;
        t.appending = true;
        t.validators.etag = reply->rawHeader("ETag");
        t.validators.lastModified = reply->rawHeader("Last-Modified");
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        t.validators.total = known ? length : -1;
        writeRecord(t.record, t.validators);
        return;
    }
    if (status == 416 && t.kept > 0 && t.kept == t.validators.total) {
        // Everything was here already (the end came before the rename).
        _stopReply(t);
        _complete(t);
        return;
    }
    // With the file emptied and no total, the next attempt sends no Range header.
    if (status == 416) {
        _stopReply(t);
        t.file->resize(0);
        t.validators.total = -1;
        _attempt(t);
        return;
    }
    // An error answer is short: it is left to end on its own (aborting it
    // mid-error only makes the network layer complain).
    t.reply = nullptr;
    t.inactivity.stop();
    // A missing file and client errors such as 403 are final, while server faults are tried again.
    if (status == 404 || status == 410)
        _finish(t, TaskStatus::notFound, QStringLiteral("HTTP %1").arg(status));
    else if (status >= 500 || status == 0)
        _retryOrFail(t, QStringLiteral("HTTP %1").arg(status));
    else
        _finish(t, TaskStatus::failed, QStringLiteral("HTTP %1").arg(status));
}

void HttpDownloader::_onData(Transfer &t)
{
    if (!t.reply)
        return;
    if (!t.headersSeen) {
        _onHeaders(t);
        // After a restart t.reply is already the next request, with appending false; after an
        // ending it is null. Either way this answer's body must not be written.
        if (!t.reply || !t.appending)
            return;
    }
    t.inactivity.start(_inactivityMs);
    while (t.reply && t.reply->bytesAvailable() > 0) {
        const QByteArray chunk = t.reply->read(_bufferSize);
        if (chunk.isEmpty())
            break;
        _bytesReceived += chunk.size();
        const qint64 written = t.file->write(chunk);
        if (written != chunk.size()) {
            // A full disk (or any write fault) does not get better by trying
            // again: the task fails now and its partial file goes.
            const QString why = t.file->errorString();
            _stopReply(t);
            _finish(t, TaskStatus::failed, why);
            return;
        }
        t.kept += written;
    }
    _progress(t, false);
}

// Answers without a body have their headers judged here, as no readyRead came for them. Each step
// can end or restart the transfer, so t.reply is compared again after it; t itself is still valid
// then, because _drop delays the release.
void HttpDownloader::_onFinished(Transfer &t)
{
    QNetworkReply *reply = t.reply;
    t.inactivity.stop();
    if (!t.headersSeen && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        _onHeaders(t);
        if (t.reply != reply)
            return; // handled (restarted, failed or done)
    }
    if (t.reply == reply && t.appending)
        _onData(t);
    if (t.reply != reply)
        return;
    t.reply = nullptr;
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        const QString why = redactUrls(reply->errorString());
        if (isRetryable(error))
            _retryOrFail(t, why);
        else
            _finish(t, TaskStatus::failed, why);
        return;
    }
    // A known length must be met exactly: a body that ends at 900 of 1000 bytes is retried from
    // byte 900. With no known length, the end of the body counts as complete.
    if (t.validators.total >= 0 && t.kept != t.validators.total) {
        _retryOrFail(t, QStringLiteral("body ended at %1 of %2").arg(t.kept).arg(t.validators.total));
        return;
    }
    _complete(t);
}

// The part file is only closed, so the next attempt can continue it. With retries at 3, the fourth
// fault goes to _finish, which deletes the part. Past the end of _retryDelays its last delay
// repeats.
void HttpDownloader::_retryOrFail(Transfer &t, const QString &why)
{
    if (t.file)
        t.file->close();
    if (t.retriesUsed >= t.task.retries) {
        _finish(t, TaskStatus::failed, why);
        return;
    }
    const int delay = _retryDelays.isEmpty() ? 1000 : _retryDelays.value(t.retriesUsed, _retryDelays.last());
    ++t.retriesUsed;
    t.state = Transfer::State::waiting;
    _report(t.task, TaskStatus::waitingToRetry);
    t.retry.start(delay);
}

// The file gets its final name by a rename, so a half-written file doesn't appear under that name.
void HttpDownloader::_complete(Transfer &t)
{
    t.file->close();
    const QByteArray from = QFile::encodeName(t.part);
    const QByteArray to = QFile::encodeName(t.target);
    bool moved = std::rename(from.constData(), to.constData()) == 0;
    if (!moved && errno == EXDEV) {
        // The temporary folder lies on another file system.
        QFile::remove(t.target + QStringLiteral(".tmp"));
        // The copy lands next to the target, so the step that gives the final name is again a
        // rename within one file system. QFile::copy doesn't overwrite, which is why an old .tmp
        // is removed first.
        moved = QFile::copy(t.part, t.target + QStringLiteral(".tmp"))
            && std::rename(QFile::encodeName(t.target + QStringLiteral(".tmp")).constData(), to.constData()) == 0;
    }
    if (!moved) {
        _finish(t, TaskStatus::failed, QStringLiteral("cannot move the file into place"));
        return;
    }
    QFile::remove(t.part);
    QFile::remove(t.record);
    _progress(t, true);
    const DownloadTask task = t.task;
    _drop(task.taskId);
    _report(task, TaskStatus::complete);
}

// The common end for failures, missing files and cancelling; partial data goes, so nothing is left
// to resume. The transfer leaves the table before the report is queued, so listeners no longer
// find it there unless the id was enqueued anew.
void HttpDownloader::_finish(Transfer &t, TaskStatus status, const QString &why)
{
    _stopReply(t);
    if (t.file)
        t.file->close();
    QFile::remove(t.part);
    QFile::remove(t.record);
    if (!why.isEmpty())
        zlog("offline", QStringLiteral("%1: %2").arg(t.task.taskId, redactUrls(why)), LogLevel::info);
    const DownloadTask task = t.task;
    _drop(task.taskId);
    _report(task, status);
}

HttpDownloader::Transfer *HttpDownloader::_find(const QString &id) const
{
    const auto it = _transfers.constFind(id);
    return it == _transfers.cend() ? nullptr : it->get();
}

void HttpDownloader::_drop(const QString &id)
{
    // Released on the next turn of the event loop: this may run inside a
    // signal of one of the transfer's own timers.
    std::shared_ptr<Transfer> gone = _transfers.take(id);
    if (gone)
        QTimer::singleShot(0, this, [gone] {});
}

// The pointer is cleared before abort because abort emits finished at once: the handler then finds
// no match and just deletes the reply. Cleared later, the stop would pass for a network fault and
// start a retry.
void HttpDownloader::_stopReply(Transfer &t)
{
    t.inactivity.stop();
    t.retry.stop();
    if (QNetworkReply *reply = t.reply) {
        t.reply = nullptr;
        if (!reply->isFinished())
            reply->abort();
    }
}

void HttpDownloader::_report(const DownloadTask &task, TaskStatus status)
{
    TaskUpdate update;
    update.task = task;
    update.isStatus = true;
    update.status = status;
    // Queued: callers get their answer before the report of what it did.
    QMetaObject::invokeMethod(this, [this, update] { Q_EMIT this->update(update); }, Qt::QueuedConnection);
}

// At most one report per kProgressGapMs unless forced, as _complete does for the last one.
// Progress is -1 without a known total and otherwise capped at 1.
void HttpDownloader::_progress(Transfer &t, bool force)
{
    if (!force && t.sinceProgress.isValid() && t.sinceProgress.elapsed() < kProgressGapMs)
        return;
    t.sinceProgress.start();
    TaskUpdate update;
    update.task = t.task;
    update.isStatus = false;
    update.expectedFileSize = t.validators.total;
    update.progress = t.validators.total > 0 ? double(t.kept) / double(t.validators.total) : -1.0;
    if (update.progress > 1.0)
        update.progress = 1.0;
    QMetaObject::invokeMethod(this, [this, update] { Q_EMIT this->update(update); }, Qt::QueuedConnection);
}

// Also holds a transfer that waits for its retry, since _stopReply stops that timer too. An
// unknown or already paused task gives false.
QCoro::Task<bool> HttpDownloader::pause(QString taskId)
{
    const auto it = _transfers.constFind(taskId);
    if (it == _transfers.cend() || (*it)->state == Transfer::State::paused)
        co_return false;
    Transfer &t = **it;
    if (t.reply && t.appending)
        _onData(t); // keep what has arrived
    _stopReply(t);
    if (t.file)
        t.file->close();
    t.state = Transfer::State::paused;
    // Told before the answer: a paused report that came after a quick
    // release of the hold would pause the resumed transfer again.
    TaskUpdate update;
    update.task = t.task;
    update.status = TaskStatus::paused;
    Q_EMIT this->update(update);
    co_return true;
}

// Accepts only a paused transfer, so a second call gives false and doesn't open a second request
// for the same file. The count of used retries carries on.
QCoro::Task<bool> HttpDownloader::resume(QString taskId)
{
    const auto it = _transfers.constFind(taskId);
    if (it == _transfers.cend() || (*it)->state != Transfer::State::paused)
        co_return false;
    _attempt(**it);
    co_return true;
}

QCoro::Task<bool> HttpDownloader::cancelTaskWithId(QString taskId)
{
    const auto it = _transfers.constFind(taskId);
    if (it == _transfers.cend())
        co_return false;
    _finish(**it, TaskStatus::canceled);
    co_return true;
}

// Unknown ids are passed over, and so is a repeated one, since _finish has already taken it out of
// the table. True when at least one transfer was cancelled.
QCoro::Task<bool> HttpDownloader::cancelTasksWithIds(QStringList taskIds)
{
    bool any = false;
    for (const QString &id : std::as_const(taskIds)) {
        const auto it = _transfers.constFind(id);
        if (it == _transfers.cend())
            continue;
        _finish(**it, TaskStatus::canceled);
        any = true;
    }
    co_return any;
}

} // namespace zelvo
