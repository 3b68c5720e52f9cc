#include "homenet/upload/ftpuploader.h"

#include "homenet/net/linesource.h"
#include "homenet/net/tcpconnect.h"
#include "core/waker.h"
#include "homenet/upload/joinpath.h"
#include "homenet/upload/streamqueue.h"
#include "homenet/upload/uploadexception.h"

#include <QFile>
#include <QSocketNotifier>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <csignal>
#include <pthread.h>
#include <sys/sendfile.h>
#include <unistd.h>
#endif
#include <cerrno>

namespace zelvo {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds uploadConnectLimit = 15s;
constexpr std::chrono::milliseconds uploadReplyLimit = 20s;
constexpr std::chrono::milliseconds uploadDeleteLimit = 5s;
constexpr qint64 uploadChunkSize = 1024 * 1024;
// One sendfile call may take this much; the kernel takes what fits.
constexpr qint64 uploadSendfileSize = 256 * 1024;
// Bytes left in Qt's socket buffer before the next chunk is read: enough to
// keep the kernel fed, while the file is never held whole.
constexpr qint64 uploadKeepQueued = 4 * 1024 * 1024;

void dropUploadSocket(std::unique_ptr<QTcpSocket> &socket)
{
    if (!socket)
        return;
    socket->abort();
    // Not deleted here: this may run inside one of the socket's own signals.
    socket.release()->deleteLater();
}

int uploadReplyCode(const QString &reply)
{
    if (reply.size() < 3)
        return 0;
    bool ok = false;
    const int code = reply.left(3).toInt(&ok);
    return ok ? code : 0;
}

// The control connection of one upload: the socket and its reply lines.
class Control {
public:
    QCoro::Task<void> open(QString host, quint16 port)
    {
        _socket = co_await tcpConnect(host, port, uploadConnectLimit);
        _source = std::make_unique<LineSource>(_socket.get(), LineSplitter::Breaks::lfTrimEnd);
        LineSource *source = _source.get();
        _lines = std::make_unique<StreamQueue<QString>>([source](StreamQueue<QString>::Sink sink) {
            auto onLine = QObject::connect(source, &LineSource::line, source,
                                           [value = sink.value](const QString &line) { value(line); });
            auto onFailed = QObject::connect(source, &LineSource::failed, source,
                                             [error = sink.error](int errnum, const QString &text) {
                                                 error(std::make_exception_ptr(SocketError(errnum, text)));
                                             });
            auto onEnded = QObject::connect(source, &LineSource::ended, source, sink.done);
            return std::function<void()>([onLine, onFailed, onEnded] {
                QObject::disconnect(onLine);
                QObject::disconnect(onFailed);
                QObject::disconnect(onEnded);
            });
        });
    }

    QHostAddress peer() const { return _socket->peerAddress(); }

    // The final "ddd " line of a reply; the lines before it are skipped.
    QCoro::Task<QString> read(std::chrono::milliseconds limit = uploadReplyLimit)
    {
        static const QRegularExpression last(QStringLiteral("^\\d{3} "));
        QString line;
        for (;;) {
            line = co_await _lines->next(limit);
            if (last.match(line).hasMatch())
                co_return line;
        }
    }

    QCoro::Task<int> readCode()
    {
        const QString reply = co_await read();
        co_return uploadReplyCode(reply);
    }

    QCoro::Task<int> cmd(QString command, std::chrono::milliseconds limit = uploadReplyLimit)
    {
        const QString reply = co_await request(command, limit);
        co_return uploadReplyCode(reply);
    }

    // Sends one command and answers its reply line.
    QCoro::Task<QString> request(QString command, std::chrono::milliseconds limit = uploadReplyLimit)
    {
        // One line per command: a CR, LF or NUL in a name would smuggle in
        // a second command.
        for (const QChar c : command) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
                throw UploadException(QStringLiteral("failed"), QStringLiteral("line break in a command argument"));
        }
        if (!_socket || _socket->state() != QAbstractSocket::ConnectedState)
            throw SocketError::fromErrno(EPIPE);
        _socket->write(command.toUtf8() + "\r\n");
        _socket->flush();
        QString reply = co_await read(limit);
        co_return reply;
    }

    QTcpSocket *socket() const { return _socket.get(); }

    void closeQueue()
    {
        if (_lines)
            _lines->close();
        if (_source)
            _source->stop();
    }

    void drop()
    {
        closeQueue();
        if (_source)
            _source.release()->deleteLater();
        dropUploadSocket(_socket);
    }

private:
    std::unique_ptr<QTcpSocket> _socket;
    std::unique_ptr<LineSource> _source;
    std::unique_ptr<StreamQueue<QString>> _lines;
};

void checkCancelled(const FtpUploader::Cancelled &isCancelled)
{
    if (isCancelled && isCancelled())
        throw UploadException(QStringLiteral("cancelled"));
}

#ifdef Q_OS_LINUX
// Hands file bytes to the data socket with sendfile(2): no copy through our
// memory or Qt's socket buffer, which held the rate below curl's. Its own
// descriptor (a dup) carries the writability notifier, apart from Qt's.
class FileSender {
public:
    FileSender(QTcpSocket *socket, int file)
        : _socket(::dup(int(socket->socketDescriptor())))
        , _file(file)
    {
        if (_socket < 0)
            throw SocketError::fromErrno(errno);
        _writable = std::make_unique<QSocketNotifier>(_socket, QSocketNotifier::Write);
        _writable->setEnabled(false);
        _waker.listen(_writable.get(), &QSocketNotifier::activated);
    }
    ~FileSender()
    {
        _writable.reset();
        ::close(_socket);
    }

    // At most `count` bytes from `offset` (0 at the file's end); waits for
    // room in the socket at most `limit`.
    QCoro::Task<qint64> sendSome(qint64 offset, qint64 count, std::chrono::milliseconds limit)
    {
        for (int round = 0; round < 2; ++round) {
            off_t at = off_t(offset);
            const ssize_t sent = sendWithoutSigpipe(at, count);
            if (sent >= 0)
                co_return qint64(sent);
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw SocketError::fromErrno(errno);
            _writable->setEnabled(true);
            const bool ready = co_await _waker.wait(limit);
            _writable->setEnabled(false);
            if (!ready)
                throw SocketError::fromErrno(ETIMEDOUT);
        }
        co_return qint64(-1);
    }

private:
    // sendfile has no MSG_NOSIGNAL: a peer that closed would raise SIGPIPE
    // and end the program. SIGPIPE is blocked around the call and a signal
    // it raised is taken back, so that only errno (EPIPE) tells of it.
    ssize_t sendWithoutSigpipe(off_t &at, qint64 count)
    {
        sigset_t pipe;
        sigset_t old;
        sigset_t pending;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigemptyset(&pending);
        sigpending(&pending);
        const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
        const ssize_t sent = ::sendfile(_socket, _file, &at, size_t(count));
        const int error = errno;
        if (sent < 0 && error == EPIPE && !wasPending) {
            const timespec zero {0, 0};
            sigtimedwait(&pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        errno = error;
        return sent;
    }

    int _socket;
    int _file;
    std::unique_ptr<QSocketNotifier> _writable;
    Waker _waker;
};
#endif

QCoro::Task<void> send(QTcpSocket *data, QString file, FtpUploader::Progress onProgress,
                       FtpUploader::Cancelled isCancelled)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw UploadException(QStringLiteral("failed"), input.errorString());
    const qint64 length = input.size();
    qint64 sent = 0;
#ifdef Q_OS_LINUX
    FileSender sender(data, input.handle());
    qint64 got = 0;
    while (sent < length) {
        checkCancelled(isCancelled);
        got = co_await sender.sendSome(sent, std::min(uploadSendfileSize, length - sent), uploadReplyLimit);
        if (got == 0)
            break; // the file became shorter meanwhile
        if (got > 0) {
            sent += got;
            if (onProgress)
                onProgress(double(sent) / double(length));
        }
    }
#else
    QByteArray chunk;
    for (;;) {
        chunk = input.read(uploadChunkSize);
        if (chunk.isEmpty()) {
            if (input.error() != QFileDevice::NoError)
                throw UploadException(QStringLiteral("failed"), input.errorString());
            break;
        }
        checkCancelled(isCancelled);
        co_await writeAll(data, chunk, uploadReplyLimit, uploadKeepQueued);
        sent += chunk.size();
        if (length > 0 && onProgress)
            onProgress(double(sent) / double(length));
    }
#endif
    const QByteArray nothing;
    co_await writeAll(data, nothing, uploadReplyLimit, 0);
    Waker waker;
    waker.listen(data, &QAbstractSocket::disconnected);
    waker.listen(data, &QAbstractSocket::errorOccurred);
    data->disconnectFromHost();
    if (data->state() != QAbstractSocket::UnconnectedState) {
        const bool closed = co_await waker.wait(uploadReplyLimit);
        if (!closed && data->state() != QAbstractSocket::UnconnectedState)
            throw SocketError::fromErrno(ETIMEDOUT);
    }
}

QCoro::Task<void> signIn(Control &control, MediaConnection connection, std::optional<QString> password)
{
    const QString user = connection.username.value_or(QString());
    // Commands are built before their co_await: g++ 12 destroys the
    // temporaries of a co_await's full expression twice.
    const QString userCommand = QStringLiteral("USER ") + (user.isEmpty() ? QStringLiteral("anonymous") : user);
    int code = co_await control.cmd(userCommand);
    if (code == 331) {
        const QString passCommand = QStringLiteral("PASS ") + password.value_or(QString());
        code = co_await control.cmd(passCommand);
    }
    if (code != 230 && code != 202)
        throw UploadException(QStringLiteral("auth"));
}

// Signed in, a folder of the given name made and removed again in the base
// folder. A base folder that is not there yet proves nothing: the upload
// makes it.
QCoro::Task<void> probe(Control &control, const UploadDestination &destination, QString name)
{
    const MediaConnection connection = destination.connection();
    const std::optional<QString> password = co_await destination.loadSecret();
    co_await control.open(connection.host, quint16(connection.port));
    co_await control.read();
    co_await signIn(control, connection, password);
    QList<std::optional<QString>> parts;
    parts.append(connection.basePath);
    QString command;
    const QStringList pieces = joinPath(parts).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        command = QStringLiteral("CWD ") + piece;
        const int entered = co_await control.cmd(command);
        if (entered != 250)
            co_return;
    }
    command = QStringLiteral("MKD ") + name;
    const int made = co_await control.cmd(command);
    if (made == 550 || made == 553 || made == 532)
        throw UploadException(QStringLiteral("read-only"), QStringLiteral("MKD answered %1").arg(made));
    if (made != 257)
        throw UploadException(QStringLiteral("failed"), QStringLiteral("MKD answered %1").arg(made));
    command = QStringLiteral("RMD ") + name;
    co_await control.cmd(command);
    try {
        co_await control.cmd(QStringLiteral("QUIT"));
    } catch (...) {
    }
}

// Every failure as an UploadException.
[[noreturn]] void throwAsUpload(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UploadException &) {
        throw;
    } catch (const SocketError &error) {
        throw UploadException(QStringLiteral("unreachable"), error.text());
    } catch (const StreamTimeout &) {
        throw UploadException(QStringLiteral("unreachable"), QStringLiteral("no reply in time"));
    } catch (const std::exception &error) {
        throw UploadException(QStringLiteral("failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        throw UploadException(QStringLiteral("failed"));
    }
}

QCoro::Task<void> run(Control &control, std::unique_ptr<QTcpSocket> &data, const UploadDestination &destination,
                      QString file, QString name, QString folder, FtpUploader::Progress onProgress,
                      FtpUploader::Cancelled isCancelled)
{
    const MediaConnection connection = destination.connection();
    const std::optional<QString> password = co_await destination.loadSecret();

    co_await control.open(connection.host, quint16(connection.port));
    co_await control.read();
    checkCancelled(isCancelled);

    co_await signIn(control, connection, password);

    co_await control.cmd(QStringLiteral("TYPE I"));
    checkCancelled(isCancelled);

    // Built without a braced list: g++ 12 destroys brace-initialised temporaries in a coroutine twice.
    QList<std::optional<QString>> parts;
    parts.append(connection.basePath);
    parts.append(folder);
    const QStringList pieces = joinPath(parts).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString command;
    int made = 0;
    int entered = 0;
    for (const QString &piece : pieces) {
        command = QStringLiteral("MKD ") + piece;
        made = co_await control.cmd(command);
        if (made != 257 && made != 550)
            throw UploadException(QStringLiteral("failed"), QStringLiteral("MKD answered %1").arg(made));
        command = QStringLiteral("CWD ") + piece;
        entered = co_await control.cmd(command);
        if (entered != 250)
            throw UploadException(QStringLiteral("failed"), QStringLiteral("CWD answered %1").arg(entered));
        checkCancelled(isCancelled);
    }

    static const QRegularExpression pasvAddress(
        QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
    const QString pasv = co_await control.request(QStringLiteral("PASV"));
    if (uploadReplyCode(pasv) != 227)
        throw UploadException(QStringLiteral("failed"), QStringLiteral("PASV answered ") + pasv);
    const QRegularExpressionMatch address = pasvAddress.match(pasv);
    if (!address.hasMatch() || address.captured(5).toInt() > 255 || address.captured(6).toInt() > 255)
        throw UploadException(QStringLiteral("failed"), QStringLiteral("no address in ") + pasv);
    // Only the port is taken from the reply: the data connection goes to the
    // server the control connection reached, whatever address it announces.
    const quint16 dataPort = quint16(address.captured(5).toInt() * 256 + address.captured(6).toInt());
    const QHostAddress peer = control.peer();
    data = co_await tcpConnect(peer, dataPort, uploadConnectLimit);

    const QString storCommand = QStringLiteral("STOR ") + name;
    const int stored = co_await control.cmd(storCommand);
    if (stored != 150 && stored != 125) {
        dropUploadSocket(data);
        // Signed in already: a refused store is a permission of the account.
        const bool refused = stored == 550 || stored == 553 || stored == 532;
        throw UploadException(refused ? QStringLiteral("read-only") : QStringLiteral("failed"),
                              QStringLiteral("STOR answered %1").arg(stored));
    }

    std::exception_ptr transferFailure;
    try {
        co_await send(data.get(), file, onProgress, isCancelled);
    } catch (...) {
        transferFailure = std::current_exception();
    }
    if (transferFailure) {
        // The half-written file goes; a failure to remove it changes nothing.
        try {
            const QString deleCommand = QStringLiteral("DELE ") + name;
            co_await control.cmd(deleCommand, uploadDeleteLimit);
        } catch (...) {
        }
        dropUploadSocket(data);
        std::rethrow_exception(transferFailure);
    }
    dropUploadSocket(data);

    const int done = co_await control.readCode();
    if (done != 226 && done != 250)
        throw UploadException(QStringLiteral("failed"), QStringLiteral("the transfer answered %1").arg(done));

    if (onProgress)
        onProgress(1.0);
    try {
        co_await control.cmd(QStringLiteral("QUIT"));
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> FtpUploader::upload(const UploadDestination &destination, QString file, QString name,
                                      QString folder, Progress onProgress, Cancelled isCancelled)
{
    Control control;
    std::unique_ptr<QTcpSocket> data;
    std::exception_ptr failure;
    try {
        co_await run(control, data, destination, file, name, folder, onProgress, isCancelled);
    } catch (...) {
        failure = std::current_exception();
    }
    dropUploadSocket(data);
    control.drop();
    if (failure)
        throwAsUpload(failure);
}

QCoro::Task<void> FtpUploader::checkWrite(const UploadDestination &destination, QString probeName)
{
    Control control;
    std::exception_ptr failure;
    try {
        co_await probe(control, destination, probeName);
    } catch (...) {
        failure = std::current_exception();
    }
    control.drop();
    if (failure)
        throwAsUpload(failure);
}

} // namespace zelvo
