// Reading whole files into memory or a local file, and the DLNA captions.
#include "core/errors.h"
#include "core/redact.h"
#include "features/mediasources/mediachunks.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/ftp/ftpclient.h"
#include "homenet/ftp/ftpexception.h"
#include "core/waker.h"
#include "homenet/smb/smbclient.h"
#include "homenet/webdav/davreply.h"
#include "homenet/webdav/webdavclient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QUrl>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

// What the transfers may hold unread: enough to keep the disk busy, little
// enough to keep memory flat during a download.
constexpr qint64 kReadBuffer = 4 << 20;

// The data connection of an FTP download.
class SocketChunks : public MediaChunks {
public:
    // Borrows the socket, which must outlive every call to next(). The buffer cap makes TCP slow
    // down a server that sends faster than the chunks are read. Disconnects and errors wake the
    // wait as well as data, or a closed connection would only be noticed at the stall limit.
    explicit SocketChunks(QTcpSocket *socket)
        : _socket(socket)
    {
        _socket->setReadBufferSize(kReadBuffer);
        _waker.listen(socket, &QIODevice::readyRead);
        _waker.listen(socket, &QAbstractSocket::disconnected);
        _waker.listen(socket, &QAbstractSocket::errorOccurred);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // A wake-up does not say what happened, so each one goes round the loop and checks
        // everything again.
        for (;;) {
            if (_stopped)
                co_return std::nullopt;
            // Buffered bytes come before the state check: a server often closes right after its
            // last bytes, and that tail would otherwise be lost.
            if (_socket->bytesAvailable() > 0) {
                QByteArray chunk = _socket->read(kReadBuffer);
                co_return chunk;
            }
            // FTP marks the end of a file by closing the data connection. A connection that broke
            // off looks the same here, so it is the size check in collect() or _pipe() that tells
            // a short file from a whole one, when the total is known.
            if (_socket->state() != QAbstractSocket::ConnectedState)
                co_return std::nullopt;
            const bool woken = co_await _waker.wait(milliseconds(MediaSourceService::stallTimeoutMs));
            if (!woken)
                throw FtpException(QStringLiteral("timeout"));
        }
    }

    void stop() override
    {
        // Set before abort(), which can signal the disconnect at once: a next() that wakes up must
        // already find the flag.
        _stopped = true;
        _socket->abort();
    }

private:
    QTcpSocket *_socket;
    Waker _waker;
    bool _stopped = false;
};

// The body of an HTTP answer; `stalled` is what a quiet server fails with.
class ReplyChunks : public MediaChunks {
public:
    // The reply is borrowed and must outlive this object. `stalled` has to throw: if it returned,
    // the loop would find the aborted reply finished and fail with its cancel error instead of the
    // time-out.
    ReplyChunks(QNetworkReply *reply, std::function<void()> stalled)
        : _reply(reply)
        , _stalled(std::move(stalled))
    {
        _reply->setReadBufferSize(kReadBuffer);
        _waker.listen(reply, &QIODevice::readyRead);
        _waker.listen(reply, &QNetworkReply::finished);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        for (;;) {
            if (_stopped)
                co_return std::nullopt;
            // An aborted reply is closed and cannot be read, hence the isOpen() test.
            if (_reply->isOpen() && _reply->bytesAvailable() > 0) {
                QByteArray chunk = _reply->read(kReadBuffer);
                co_return chunk;
            }
            // Looked at only when nothing is left to read, so bytes that came before an error are
            // still handed over and the error follows them.
            if (_reply->isFinished()) {
                if (_reply->error() != QNetworkReply::NoError)
                    throw NetworkError::fromReply(*_reply);
                co_return std::nullopt;
            }
            const bool woken = co_await _waker.wait(milliseconds(MediaSourceService::stallTimeoutMs));
            // The wait running out is not enough to fail: bytes or the end may have arrived in the
            // meantime, and the next round deals with those.
            if (!woken && !_reply->isFinished() && _reply->bytesAvailable() == 0) {
                _reply->abort();
                _stalled();
            }
        }
    }

    void stop() override
    {
        _stopped = true;
        // A finished reply has nothing left to abort.
        if (_reply->isRunning())
            _reply->abort();
    }

private:
    QNetworkReply *_reply;
    std::function<void()> _stalled;
    Waker _waker;
    bool _stopped = false;
};

// Hands both calls straight to the SMB stream it owns. Unlike the two classes above, it sets no
// stall limit of its own.
class SmbChunks : public MediaChunks {
public:
    explicit SmbChunks(smb::SmbReadStream stream)
        : _stream(std::move(stream))
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override { return _stream.next(); }
    void stop() override { _stream.cancel(); }

private:
    smb::SmbReadStream _stream;
};

[[noreturn]] void webdavStalled()
{
    // ofWebdav() in the file actions turns this same code into unreachable.
    throw WebdavException(QStringLiteral("timeout"));
}

[[noreturn]] void urlStalled()
{
    throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("No data from the server in time"), true);
}

// A transfer that ended at another length than the size known before it
// began was cut short or sent more than the file holds: neither is the file.
bool wrongSize(qint64 received, std::optional<qint64> total)
{
    // With 1000 expected, 900 and 1100 are both wrong; with no known total, every length passes.
    return total && received != *total;
}

// Collects every chunk, failing with "tooBig" as soon as more than
// maxBytes arrived, and with "wrong size" when a known total was not met.
QCoro::Task<QByteArray> collect(MediaChunks &chunks, qint64 maxBytes, std::optional<qint64> total)
{
    QByteArray bytes;
    for (;;) {
        const std::optional<QByteArray> chunk = co_await chunks.next();
        if (!chunk)
            break;
        bytes += *chunk;
        // Tested after the chunk is added, so memory can exceed the cap by up to one chunk: with a
        // cap of 100, chunks of 60 and 50 stop at 110. Exactly maxBytes is still accepted.
        if (bytes.size() > maxBytes) {
            chunks.stop();
            throw MediaSourceException(QStringLiteral("tooBig"));
        }
    }
    if (wrongSize(bytes.size(), total))
        throw MediaSourceException(QStringLiteral("wrong size"));
    co_return bytes;
}

QString httpFailure(int status)
{
    return QStringLiteral("http %1").arg(status);
}

// What a fetch or a download does with the chunks once its transfer is
// open: collect them, or pipe them into a file.
using Consumer = std::function<QCoro::Task<void>(MediaChunks &chunks, std::optional<qint64> total)>;

// Opens the entry's transfer over a fresh client, hands its chunks to
// `consume`, finishes the transfer and closes the client on every path.
QCoro::Task<void> transfer(MediaConnection connection, MediaEntry entry, std::optional<QString> password,
                           Consumer consume)
{
    // The catch blocks only store the exception, so that one close() per case serves success and
    // failure alike. It is thrown again after the switch.
    std::exception_ptr failure;
    switch (connection.type) {
    case MediaSourceType::ftp: {
        std::unique_ptr<FtpClient> client = MediaSourceService::_ftp(connection, password);
        try {
            co_await client->connect();
            std::unique_ptr<QTcpSocket> data = co_await client->openRead(entry.id);
            SocketChunks chunks(data.get());
            // The total comes from the client once the file is open, whereas SMB below relies on
            // the size in the listing.
            co_await consume(chunks, client->lastSize());
            // The data connection is dropped before the transfer is finished on the control
            // connection. `chunks` still holds the raw pointer, so it must not be used past this
            // line. If consume() throws, both steps are skipped: unwinding frees the socket and
            // close() ends the session.
            data.reset();
            co_await client->finishRead();
        } catch (...) {
            failure = std::current_exception();
        }
        client->close();
        break;
    }
    case MediaSourceType::smb: {
        std::unique_ptr<smb::SmbClient> client = MediaSourceService::_smb(connection, password);
        try {
            co_await client->connect();
            SmbChunks chunks(client->openRead(entry.id));
            co_await consume(chunks, entry.size);
        } catch (...) {
            failure = std::current_exception();
        }
        client->close();
        break;
    }
    case MediaSourceType::webdav: {
        std::unique_ptr<WebdavClient> client = MediaSourceService::_webdav(connection, password);
        try {
            WebdavReadReply reply = co_await client->openRead(entry.id);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Only 200 stands for the whole file; a 206, for example, would carry just a part of
            // it.
            if (status != 200)
                throw MediaSourceException(httpFailure(status));
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // The length of an encoded body is not that of the bytes Qt
            // hands over once it has decoded them.
            const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
            const bool plain = encoding.isEmpty() || encoding == "identity";
            // Without a usable length the total stays empty and the size check is off. A gzip body
            // announced as 300 bytes may well decode to 1000, which would otherwise count as the
            // wrong size.
            const std::optional<qint64> total =
                length.isValid() && plain ? std::optional<qint64>(length.toLongLong()) : std::nullopt;
            ReplyChunks chunks(reply.get(), &webdavStalled);
            co_await consume(chunks, total);
        } catch (...) {
            failure = std::current_exception();
        }
        client->close();
        break;
    }
    // Not reached from the callers below: fetchBytes() takes the URL route for DLNA and
    // downloadTo() refuses it. Here `consume` would not run at all.
    case MediaSourceType::dlna:
        break;
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<QByteArray> MediaSourceService::fetchBytes(MediaConnection connection, MediaEntry entry, qint64 maxBytes,
                                                       Password password)
{
    // A listed size above the cap saves opening a connection. An unknown size counts as 0 and
    // passes, and collect() then enforces the cap on what really arrives.
    if (entry.size.value_or(0) > maxBytes)
        throw MediaSourceException(QStringLiteral("tooBig"));
    if (connection.type == MediaSourceType::dlna) {
        QByteArray bytes = co_await fetchUrlBytes(entry.url.value_or(QString()), maxBytes);
        co_return bytes;
    }
    // A Consumer returns nothing, so the bytes travel through a buffer shared between the lambda
    // and this function.
    auto bytes = std::make_shared<QByteArray>();
    Consumer consume = [bytes, maxBytes](MediaChunks &chunks, std::optional<qint64> total) -> QCoro::Task<void> {
        // The inner lambda is the coroutine and takes all it needs as parameters, because those
        // are kept in the coroutine's own frame. Captures would live in the lambda object, which
        // is a temporary here and is gone once the task is returned.
        return [](MediaChunks &source, qint64 cap, std::optional<qint64> size,
                  std::shared_ptr<QByteArray> into) -> QCoro::Task<void> {
            *into = co_await collect(source, cap, size);
        }(chunks, maxBytes, total, bytes);
    };
    co_await transfer(std::move(connection), std::move(entry), std::move(password), std::move(consume));
    QByteArray result = *bytes;
    co_return result;
}

QCoro::Task<QByteArray> MediaSourceService::fetchUrlBytes(QString url, qint64 maxBytes)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    // Only http and https reach the HTTP client: it would open file: URLs
    // that a device on the network names.
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw MediaSourceException(QStringLiteral("no url"));
    // Declared before the reply and therefore destroyed after it; a reply must not outlive the
    // manager that made it.
    QNetworkAccessManager client;
    QNetworkRequest request(parsed);
    // Redirects are followed unless they lead from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    DavReply reply(client.get(request));
    const bool head = co_await reply.waitForHead(kUrlHeadMs);
    if (!head)
        throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("No answer from the server in time"), true);
    const int status = reply.status();
    // No status means the request failed before any HTTP answer came. Qt's error text can contain
    // the address, so it goes through redactUrls() before it enters the exception.
    if (status == 0) {
        const QNetworkReply *failed = reply.reply();
        throw NetworkError(failed->error(), redactUrls(failed->errorString()));
    }
    if (status != 200)
        throw MediaSourceException(httpFailure(status));
    ReplyChunks chunks(reply.reply(), &urlStalled);
    // No total is passed, so only the cap applies to this body.
    QByteArray bytes = co_await collect(chunks, maxBytes, std::nullopt);
    co_return bytes;
}

// Writes each chunk as it arrives, so the file is not held in memory. The text and the two
// callbacks are taken by value to stay alive while the coroutine is suspended; `chunks` is a
// reference and belongs to transfer(), which awaits this task.
QCoro::Task<void> MediaSourceService::_pipe(MediaChunks &chunks, std::optional<qint64> total, QString file,
                                            Progress onProgress, CancelTest cancelled)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Nobody will read the chunks now, so the transfer is ended before the failure is
        // reported.
        chunks.stop();
        throw FileSystemException(("cannot write " + out.errorString()).toStdString());
    }
    qint64 received = 0;
    std::exception_ptr failure;
    try {
        for (;;) {
            const std::optional<QByteArray> chunk = co_await chunks.next();
            if (!chunk)
                break;
            // Asked once per chunk, before it is written: a cancel takes effect when the next
            // chunk arrives, not during the wait for it.
            if (cancelled && cancelled())
                throw MediaSourceException(QStringLiteral("cancelled"));
            // A short write, as on a full disk, counts as a failure too.
            if (out.write(*chunk) != chunk->size())
                throw FileSystemException(("cannot write " + out.errorString()).toStdString());
            received += chunk->size();
            if (onProgress)
                onProgress(received, total);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        chunks.stop();
        out.close();
        std::rethrow_exception(failure);
    }
    // Reached only when the chunks ended without an error. A file of the wrong length is removed
    // so that it cannot be taken for the complete one.
    if (wrongSize(received, total)) {
        out.close();
        out.remove();
        throw MediaSourceException(QStringLiteral("wrong size"));
    }
    // QFile buffers its writes, so the last bytes may fail only now. close() returns no result,
    // hence the explicit flush before it.
    if (!out.flush())
        throw FileSystemException(("cannot write " + out.errorString()).toStdString());
    out.close();
}

QCoro::Task<void> MediaSourceService::downloadTo(MediaConnection connection, MediaEntry entry, QString file,
                                                 CancelTest cancelled, Progress onProgress, Password password)
{
    // A logic_error, because calling this for DLNA is the caller's mistake and not a failed
    // transfer.
    if (connection.type == MediaSourceType::dlna)
        throw std::logic_error("DLNA streams directly; no download needed");
    Consumer consume = [file, cancelled, onProgress](MediaChunks &chunks, std::optional<qint64> total) {
        return _pipe(chunks, total, file, onProgress, cancelled);
    };
    co_await transfer(std::move(connection), std::move(entry), std::move(password), std::move(consume));
}

// Captions the server listed come first, the derived address last; a repeated URL keeps its first
// place.
QStringList MediaSourceService::dlnaCaptionUrls(const MediaEntry &entry)
{
    QStringList urls;
    for (const QString &url : entry.captionUrls) {
        if (!urls.contains(url))
            urls.append(url);
    }
    if (entry.url) {
        const std::optional<QString> derived = DlnaClient::miniDlnaCaptionUrl(*entry.url);
        if (derived && !urls.contains(*derived))
            urls.append(*derived);
    }
    return urls;
}

QCoro::Task<QList<QPair<QString, QByteArray>>> MediaSourceService::dlnaCaptions(MediaEntry entry)
{
    QString base = entry.name;
    const QRegularExpressionMatch video = MediaEntry::_videoExt().match(base);
    // "film.mkv" becomes "film"; a name without a known video extension stays whole.
    if (video.hasMatch())
        base.truncate(video.capturedStart());
    QList<QPair<QString, QByteArray>> captions;
    const QStringList urls = dlnaCaptionUrls(entry);
    for (const QString &url : urls) {
        QByteArray bytes;
        try {
            bytes = co_await fetchUrlBytes(url, kCaptionBytes);
        } catch (...) {
            // One caption that cannot be fetched must not cost the others.
            continue;
        }
        if (bytes.isEmpty())
            continue;
        // Servers may offer the same caption under several URLs, so the content is compared and
        // the first copy kept.
        bool seen = false;
        for (const auto &caption : std::as_const(captions))
            seen = seen || caption.second == bytes;
        if (seen)
            continue;
        const QUrl parsed(url);
        const QString path = parsed.isValid() ? parsed.path() : QString();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        // The dot counts only after the last slash: "/v1.2/cap" has its dot at 3 and its slash at
        // 5 and gets "srt", while "/v1/cap.SUB" gives "sub". With neither present both are -1,
        // which also gives "srt".
        const QString extension = dot > slash ? path.mid(dot + 1).toLower() : QStringLiteral("srt");
        QString name = base;
        // Numbers follow the captions kept, not the URLs tried: "film.srt", then "film (2).srt",
        // even if a URL between them failed.
        if (!captions.isEmpty())
            name += QStringLiteral(" (%1)").arg(captions.size() + 1);
        captions.append({name + QLatin1Char('.') + extension, bytes});
    }
    co_return captions;
}

} // namespace zelvo
