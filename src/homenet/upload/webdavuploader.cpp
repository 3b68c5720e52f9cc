#include "homenet/upload/webdavuploader.h"

#include "core/redact.h"
#include "homenet/net/locality.h"
#include "homenet/upload/joinpath.h"
#include "homenet/upload/uploadexception.h"
#include "homenet/webdav/davreply.h"
#include "homenet/webdav/webdavclient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace zelvo {

namespace {

// Bounds the connection and any stall of an exchange: Qt's transfer
// time-out restarts with every byte either way.
constexpr int kUploadStallMs = 15000;

// The file as the PUT's body, read a chunk at a time as the HTTP client asks
// for it: the cancel test and the progress come with each chunk. Sequential,
// so the client never buffers it whole nor sends it twice.
class WebdavPutBody : public QIODevice {
public:
    WebdavPutBody(QFile *file, qint64 length, UploadProgress onProgress, UploadCancelled isCancelled)
        : _file(file)
        , _length(length)
        , _onProgress(std::move(onProgress))
        , _isCancelled(std::move(isCancelled))
    {
    }

    void setReply(QNetworkReply *reply) { _reply = reply; }
    bool cancelled() const { return _cancelled; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (_cancelled ? 0 : _length - _sent) + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return _sent >= _length; }
    // A body already on its way is never sent again: the client's attempt to
    // rewind after a refusal fails quietly.
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // After a cancel nothing more comes until the abort ends the request
        // (a read error here would be reported besides the abort).
        if (_cancelled)
            return 0;
        if (_sent >= _length)
            return -1;
        const qint64 n = _file->read(data, std::min(maxSize, _length - _sent));
        if (n <= 0)
            return -1;
        if (_isCancelled && _isCancelled()) {
            _cancelled = true;
            // Not from inside the client's own read.
            QMetaObject::invokeMethod(
                this, [reply = _reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
            return 0;
        }
        _sent += n;
        if (_length > 0 && _onProgress)
            _onProgress(double(_sent) / double(_length));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile *_file;
    qint64 _length;
    qint64 _sent = 0;
    UploadProgress _onProgress;
    UploadCancelled _isCancelled;
    QPointer<QNetworkReply> _reply;
    bool _cancelled = false;
};

// The errors of the connection itself: refused, reset, timed out, no route.
bool isBrokenConnection(QNetworkReply::NetworkError code)
{
    using E = QNetworkReply::NetworkError;
    switch (code) {
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TimeoutError:
    case E::OperationCanceledError: // the stall time-out
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
    // The connection broke under a body that cannot be sent again.
    case E::ContentReSendError:
        return true;
    default:
        return false;
    }
}

struct DavSession {
    QNetworkAccessManager nam;
    QUrl base;
    std::optional<QByteArray> authorization;

    QNetworkRequest request(const QString &path) const
    {
        QUrl uri = base;
        uri.setPath(path, QUrl::DecodedMode);
        QNetworkRequest r(uri);
        if (authorization)
            r.setRawHeader("Authorization", *authorization);
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r.setTransferTimeout(kUploadStallMs);
        return r;
    }
};

QCoro::Task<void> deleteNewTarget(DavSession *session, QString target)
{
    DavReply reply(session->nam.sendCustomRequest(session->request(target), "DELETE"));
    co_await reply.waitFinished(kUploadStallMs);
}

// Whether the target is there already; anything but a plain "not found"
// counts as there, so a failed upload never removes a file it did not make.
QCoro::Task<bool> targetExists(DavSession *session, QString target)
{
    QNetworkRequest request = session->request(target);
    request.setRawHeader("Depth", "0");
    DavReply reply(session->nam.sendCustomRequest(request, "PROPFIND"));
    const bool done = co_await reply.waitFinished(kUploadStallMs);
    co_return !done || reply.status() != 404;
}

// A write refused with 401: whether the same sign-in may read the folder
// written into, which makes the account a read-only one rather than the
// password a wrong one.
QCoro::Task<bool> signInReads(DavSession *session, QString written)
{
    const qsizetype cut = written.lastIndexOf(QLatin1Char('/'));
    QNetworkRequest request = session->request(cut > 0 ? written.left(cut + 1) : QStringLiteral("/"));
    request.setRawHeader("Depth", "0");
    DavReply reply(session->nam.sendCustomRequest(request, "PROPFIND"));
    const bool done = co_await reply.waitFinished(kUploadStallMs);
    co_return done && reply.status() == 207;
}

QCoro::Task<UploadException> writeRefused(DavSession *session, QString written)
{
    auto asking = signInReads(session, std::move(written));
    const bool reads = co_await std::move(asking);
    co_return UploadException(reads ? QStringLiteral("read-only") : QStringLiteral("auth"));
}

// The session's address and sign-in; a Basic sign-in over plain http goes
// only to a host at home.
QCoro::Task<void> openSession(DavSession *session, std::shared_ptr<const UploadDestination> destination)
{
    QCoro::Task<std::optional<QString>> loading = destination->loadSecret();
    const std::optional<QString> password = co_await loading;
    const MediaConnection connection = destination->connection();
    session->base.setScheme(connection.secure ? QStringLiteral("https") : QStringLiteral("http"));
    session->base.setHost(connection.host);
    session->base.setPort(connection.port);
    const bool signedIn = connection.username && !connection.username->isEmpty();
    if (signedIn)
        session->authorization = WebdavClient::basicAuth(*connection.username, password).toUtf8();
    if (!session->base.isValid() || connection.host.isEmpty())
        throw UploadException(QStringLiteral("failed"), QStringLiteral("Invalid server address"));
    if (signedIn && !connection.secure) {
        const bool local = co_await resolvesLocally(connection.host);
        if (!local)
            throw UploadException(QStringLiteral("failed"),
                                  QStringLiteral("The sign-in would travel unencrypted to a host outside the home network"));
    }
}

} // namespace

QCoro::Task<void> WebDavUploader::checkWrite(std::shared_ptr<const UploadDestination> destination, QString probeName)
{
    const MediaConnection connection = destination->connection();
    DavSession session;
    QCoro::Task<void> opening = openSession(&session, destination);
    co_await std::move(opening);
    QList<std::optional<QString>> parts;
    parts.append(connection.basePath);
    parts.append(probeName);
    const QString folder = QLatin1Char('/') + joinPath(parts);
    DavReply made(session.nam.sendCustomRequest(session.request(folder), "MKCOL"));
    const bool finished = co_await made.waitFinished(kUploadStallMs);
    const int status = made.status();
    if (finished && status >= 200 && status <= 299) {
        QCoro::Task<void> removing = deleteNewTarget(&session, folder);
        co_await std::move(removing);
        co_return;
    }
    if (!finished || status == 0) {
        const QNetworkReply::NetworkError code = finished ? made.reply()->error() : QNetworkReply::TimeoutError;
        if (isBrokenConnection(code))
            throw UploadException(QStringLiteral("unreachable"));
        throw UploadException(QStringLiteral("failed"), redactUrls(made.reply()->errorString()));
    }
    if (status == 403)
        throw UploadException(QStringLiteral("read-only"));
    if (status == 401) {
        auto judging = writeRefused(&session, folder);
        const UploadException refusal = co_await std::move(judging);
        throw refusal;
    }
    // 409: the base folder is not there yet, and the upload makes it.
    if (status == 409)
        co_return;
    throw UploadException(QStringLiteral("http-%1").arg(status));
}

QCoro::Task<void> WebDavUploader::upload(std::shared_ptr<const UploadDestination> destination, QString file,
                                         QString name, QString folder, UploadProgress onProgress,
                                         UploadCancelled isCancelled)
{
    const MediaConnection connection = destination->connection();
    DavSession session;
    QCoro::Task<void> opening = openSession(&session, destination);
    co_await std::move(opening);

    const auto cancelCheck = [&isCancelled] {
        if (isCancelled && isCancelled())
            throw UploadException(QStringLiteral("cancelled"));
    };

    const QStringList pieces = joinPath({connection.basePath, folder}).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString path = QLatin1Char('/') + QStringList(pieces.mid(0, i + 1)).join(QLatin1Char('/'));
        DavReply reply(session.nam.sendCustomRequest(session.request(path), "MKCOL"));
        co_await reply.waitFinished(kUploadStallMs);
        // An existing folder (405) or any other refusal is not fatal: the
        // PUT tells.
        if (reply.status() == 401) {
            auto judging = writeRefused(&session, path);
            const UploadException refusal = co_await std::move(judging);
            throw refusal;
        }
        cancelCheck();
    }

    const QString target = QLatin1Char('/') + joinPath({connection.basePath, folder, name});
    QFile source(file);
    // Unbuffered: each chunk is copied once, straight into the client's buffer.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw UploadException(QStringLiteral("failed"), source.errorString());
    const qint64 length = source.size();

    QCoro::Task<bool> probing = targetExists(&session, target);
    const bool existed = co_await probing;

    WebdavPutBody body(&source, length, onProgress, isCancelled);
    body.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QNetworkRequest request = session.request(target);
    request.setRawHeader("Content-Type", "application/octet-stream");
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    DavReply reply(session.nam.put(request, &body));
    body.setReply(reply.reply());
    const bool finished = co_await reply.waitFinished(kUploadStallMs);

    if (body.cancelled())
        throw UploadException(QStringLiteral("cancelled"));
    const int status = reply.status();
    if (finished && status > 0) {
        // 403: the server knows who asks and refuses the write.
        if (status == 403)
            throw UploadException(QStringLiteral("read-only"));
        if (status == 401) {
            auto judging = writeRefused(&session, target);
            const UploadException refusal = co_await std::move(judging);
            throw refusal;
        }
        if (status < 200 || status > 299) {
            if (!existed) {
                QCoro::Task<void> removing = deleteNewTarget(&session, target);
                co_await removing;
            }
            throw UploadException(QStringLiteral("http-%1").arg(status));
        }
        if (onProgress)
            onProgress(1.0);
        co_return;
    }
    const QNetworkReply::NetworkError code =
        finished ? reply.reply()->error() : QNetworkReply::TimeoutError;
    const QString cause = finished ? redactUrls(reply.reply()->errorString()) : QStringLiteral("Upload stalled");
    if (isBrokenConnection(code)) {
        if (!existed) {
            QCoro::Task<void> removing = deleteNewTarget(&session, target);
            co_await removing;
        }
        throw UploadException(QStringLiteral("unreachable"), cause);
    }
    throw UploadException(QStringLiteral("failed"), cause);
}

} // namespace zelvo
