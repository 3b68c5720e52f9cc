/*
 * Runs the GET requests of an Xtream account and ends each with either a complete body or one
 * exception. get() does the work: it passes the pieces of a 200 answer to a sink while one timer
 * limits the whole request and another the connecting. getBytes() puts a size-capped buffer behind
 * that sink, and getText() decodes the buffer. An HTTP status other than 200 becomes an
 * XtreamException, a broken exchange a NetworkError. Running replies are listed so that close()
 * can abort them, and the object must outlive the frames of its requests.
 */
#include "data/sources/xtreamhttp.h"

#include "core/errors.h"
#include "core/redact.h"
#include "data/sources/addresserror.h"
#include "data/sources/utf8chunks.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace zelvo {

namespace {

// A QNetworkReply must not be deleted directly while one of its own signals is being handled, and
// the frame that owns it can resume from such a signal.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The codes Qt derives from an HTTP status it received whole; the status
// handling words those. Every other code is a failure of the exchange.
bool isStatusError(QNetworkReply::NetworkError code)
{
    using E = QNetworkReply::NetworkError;
    // This code lies inside the content error range tested below but does not come from an HTTP
    // status, so it has to be taken out first.
    if (code == E::ContentReSendError)
        return false;
    return (code >= E::ContentAccessDenied && code <= E::UnknownContentError)
        || code == E::ProtocolInvalidOperationError || code == E::ProxyAuthenticationRequiredError
        || (code >= E::InternalServerError && code <= E::UnknownServerError);
}

XtreamException statusException(int status, const AppLocalizations &l)
{
    const QString n = QString::number(status);
    if (status == 401 || status == 403)
        return XtreamException(l.pick(QStringLiteral("Wrong username or password (%1).").arg(n),
                                      QStringLiteral("Kullanıcı adı veya şifre hatalı (%1).").arg(n)));
    return XtreamException(l.pick(QStringLiteral("Server error: HTTP %1").arg(n),
                                  QStringLiteral("Sunucu hatası: HTTP %1").arg(n)));
}

// Called before the request exists, so a bad address costs no network traffic. QUrl lower-cases
// the scheme, which is why plain comparisons are enough.
void checkAddress(const QUrl &url)
{
    if (!url.isValid())
        throw addressError(QStringLiteral("Invalid server address"), url);
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw FormatError(QStringLiteral("Unsupported scheme in the server address: ") + scheme);
    if (url.host().isEmpty())
        throw FormatError(QStringLiteral("No host specified in the server address"));
}

} // namespace

XtreamHttp::XtreamHttp(const XtreamOptions &options)
    : _options(options)
{
}

XtreamHttp::~XtreamHttp()
{
    close();
}

void XtreamHttp::close()
{
    // Never reset: get() tests it and refuses new requests from now on. The list is taken out of
    // the member before aborting, so the loop walks a copy that no resumed request can change.
    _closed = true;
    // Aborting finishes each reply at once; its request then fails.
    const QList<QPointer<QNetworkReply>> running = std::exchange(_running, {});
    for (const QPointer<QNetworkReply> &reply : running) {
        if (reply)
            reply->abort();
    }
    _nam.clearConnectionCache();
}

// The frame uses members again after it resumes, so the caller must keep this object alive until
// the task ends; the coroutines in XtreamApi do so through their shared pointer.
QCoro::Task<void> XtreamHttp::get(QUrl url, int timeoutMs, L10nPtr texts, BodySink sink)
{
    checkAddress(url);
    if (_closed)
        throw NetworkError(QNetworkReply::OperationCanceledError,
                           QStringLiteral("HTTP request failed: the client is already closed"));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(userAgent));
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         _options.idleTimeoutSeconds);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(_nam.get(request));
    _running.append(reply.get());

    // Receiver of every handler below. Declared after the reply, so it goes
    // first: no handler runs once this frame has ended.
    QObject scope;
    // An abort leaves the same OperationCanceledError whether the deadline, the connect limit, the
    // sink or close() caused it. These variables keep the cause for the checks at the end.
    bool timedOut = false;
    bool connectTimedOut = false;
    std::exception_ptr sinkError;
    QNetworkReply *r = reply.get();

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &scope, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    QTimer connecting;
    connecting.setSingleShot(true);
    QObject::connect(&connecting, &QTimer::timeout, &scope, [&connectTimedOut, r] {
        connectTimedOut = true;
        r->abort();
    });
    // The connect limit runs from the moment a socket begins to connect until the request is sent.
    // A request on a reused connection starts no new socket, so only the deadline applies to it.
    QObject::connect(r, &QNetworkReply::socketStartedConnecting, &scope,
                     [&connecting, ms = _options.connectTimeoutMs] { connecting.start(ms); });
    QObject::connect(r, &QNetworkReply::requestSent, &scope, [&connecting] { connecting.stop(); });

    // Reads before looking at the status, so the body of an error answer is discarded instead of
    // piling up in the reply. After a sink error or an abort, which closes the reply, nothing more
    // is delivered.
    const auto deliver = [&sinkError, &sink, r] {
        if (sinkError || !r->isOpen())
            return;
        const QByteArray piece = r->readAll();
        if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || piece.isEmpty())
            return;
        sinkError = sink(piece);
        if (sinkError)
            r->abort();
    };
    QObject::connect(r, &QIODevice::readyRead, &scope, deliver);
    deadline.start(timeoutMs);

    co_await r;
    // An aborted reply resumes this frame from inside abort(), which may sit
    // in a timer's signal, a body handler or the caller's close(): go on
    // from the event loop, so that none of them sees this frame end.
    if (r->error() == QNetworkReply::OperationCanceledError)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    deadline.stop();
    connecting.stop();
    _running.removeAll(r);
    if (!sinkError && r->error() == QNetworkReply::NoError)
        deliver(); // what arrived after the last readyRead
    // The causes kept above are tested before the reply's own error, which would only say that the
    // operation was cancelled.
    if (sinkError)
        std::rethrow_exception(sinkError);
    if (timedOut)
        throw NetworkError(QNetworkReply::TimeoutError,
                           QStringLiteral("The request timed out after %1 ms").arg(timeoutMs), true);
    if (connectTimedOut)
        throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("Connection timed out"), true);

    const QNetworkReply::NetworkError code = r->error();
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status alone is not success: if the connection drops after a 200 head, the status is valid
    // but the code is an exchange failure, and the NetworkError at the end is thrown. A 404 has a
    // code derived from its status and goes to statusException.
    if (status.isValid() && (code == QNetworkReply::NoError || isStatusError(code))) {
        if (status.toInt() == 200)
            co_return;
        throw statusException(status.toInt(), *texts);
    }
    if (code == QNetworkReply::NoError)
        throw NetworkError(QNetworkReply::ProtocolFailure, QStringLiteral("The answer had no HTTP status"));
    // Qt's error text can contain the request's URL, whose query holds the username and password.
    throw NetworkError(code, redactUrls(r->errorString()));
}

QCoro::Task<QString> XtreamHttp::getText(QUrl url, int timeoutMs, L10nPtr texts)
{
    QCoro::Task<QByteArray> getting = getBytes(std::move(url), timeoutMs, std::move(texts));
    const QByteArray body = co_await getting;
    co_return Utf8Chunks::decodeAll(body);
}

QCoro::Task<QByteArray> XtreamHttp::getBytes(QUrl url, int timeoutMs, L10nPtr texts)
{
    QByteArray body;
    const qint64 cap = _options.maxAnswerBytes;
    const auto sink = [&body, cap, texts](const QByteArray &piece) {
        // Tested before appending, so the buffer never exceeds the cap: with a cap of 10 and 8
        // bytes held, a piece of 2 is taken and one of 3 ends the request. The sink refers to
        // body, which lives in this frame until get() is done.
        if (body.size() + piece.size() > cap)
            return std::make_exception_ptr(XtreamException(invalidAnswer(*texts)));
        body += piece;
        return std::exception_ptr();
    };
    co_await get(std::move(url), timeoutMs, texts, sink);
    co_return body;
}

QString XtreamHttp::invalidAnswer(const AppLocalizations &texts)
{
    return texts.pick(QStringLiteral("The server didn't return a valid Xtream response."),
                      QStringLiteral("Sunucu geçerli bir Xtream yanıtı vermedi."));
}

} // namespace zelvo
