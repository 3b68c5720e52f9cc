/*
 * Sends a file, a buffer or one range of them as the answer to a request. Both entry points let
 * beginBody() settle method, range and head, and go on only if body bytes are due. A buffer is
 * written in one call; a file gets a sender object that owns the open file and is a child of the
 * responder. The sender fills the socket's queue up to a mark, returns, and continues on
 * bytesWritten until the whole length is handed over or the answer fails.
 */
#include "core/http/httpfilesender.h"

#include "core/http/httpbyterange.h"
#include "core/http/httpresponder.h"

#include <QFile>
#include <QFileInfo>

namespace zelvo {

namespace {

constexpr qint64 kChunk = 64 * 1024;
// Checked before each piece, so the queue can exceed it by just under one chunk.
constexpr qint64 kHighWater = 256 * 1024;

// Answers what is not a body of bytes (405, 416, HEAD) and otherwise sends
// the head; *first and *length say which bytes the body must hold.
bool beginBody(HttpResponder *responder, qint64 size, const QByteArray &contentType,
               const HttpHeaders &extra, qint64 *first, qint64 *length)
{
    const HttpRequest &request = responder->request();
    if (request.method != "GET" && request.method != "HEAD") {
        responder->respond(405, {{"Allow", "GET, HEAD"}});
        return false;
    }
    HttpHeaders headers = extra;
    headers.emplaceBack("Accept-Ranges", "bytes");
    const HttpByteRange range = HttpByteRange::parse(request.header("range"), size);
    if (range.kind() == HttpByteRange::Kind::Unsatisfiable) {
        headers.emplaceBack("Content-Range", range.contentRange(size));
        responder->respond(416, headers);
        return false;
    }
    headers.emplaceBack("Content-Type", contentType);
    int status = 200;
    *first = 0;
    *length = size;
    // For "bytes=100-199" of a 1000-byte body, first is 100 and length is 199 - 100 + 1 = 100.
    if (range.kind() == HttpByteRange::Kind::Partial) {
        status = 206;
        *first = range.first();
        *length = range.length();
        headers.emplaceBack("Content-Range", range.contentRange(size));
    }
    responder->begin(status, headers, *length);
    // HEAD announces the same length as GET but gets no body. The answer is finished here because
    // the callers stop on false.
    if (request.isHead() || *length == 0) {
        responder->finish();
        return false;
    }
    return true;
}

} // namespace

void HttpFileSender::serveFile(HttpResponder *responder, const QString &path,
                               const QByteArray &contentType, const HttpHeaders &extra)
{
    auto file = std::make_unique<QFile>(path);
    // isFile() turns directories away; a missing file and an unreadable one get the same 404.
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
        responder->respond(404, {{"Content-Type", "text/plain"}}, "not found\n");
        return;
    }
    qint64 first = 0;
    qint64 length = 0;
    if (!beginBody(responder, file->size(), contentType, extra, &first, &length))
        return;
    // The head with its length is already sent, so a 404 is no longer possible.
    if (!file->seek(first)) {
        responder->closeConnection();
        return;
    }
    auto *sender = new HttpFileSender(responder, std::move(file), length);
    // The first call starts the sending; later ones come from bytesWritten.
    sender->pump();
}

void HttpFileSender::serveBuffer(HttpResponder *responder, const QByteArray &data,
                                 const QByteArray &contentType, const HttpHeaders &extra)
{
    qint64 first = 0;
    qint64 length = 0;
    if (!beginBody(responder, data.size(), contentType, extra, &first, &length))
        return;
    responder->write(data.mid(first, length));
    responder->finish();
}

HttpFileSender::HttpFileSender(HttpResponder *responder, std::unique_ptr<QFile> file,
                               qint64 remaining)
    : QObject(responder)
    , _responder(responder)
    , _file(std::move(file))
    , _remaining(remaining)
{
    connect(responder, &HttpResponder::bytesWritten, this, &HttpFileSender::pump);
    connect(responder, &HttpResponder::clientGone, this, &QObject::deleteLater);
}

HttpFileSender::~HttpFileSender() = default;

void HttpFileSender::pump()
{
    // bytesWritten can still arrive between the last piece and the deferred deletion; a _remaining
    // of 0 keeps finish() from being called again.
    if (!_responder || _remaining <= 0)
        return;
    while (_remaining > 0 && _responder->bytesToWrite() < kHighWater) {
        const QByteArray piece = _file->read(qMin(kChunk, _remaining));
        if (piece.isEmpty()) {
            // The file shrank or cannot be read: the announced length cannot
            // be met, so the client must see the connection end.
            _remaining = 0;
            _responder->closeConnection();
            deleteLater();
            return;
        }
        _remaining -= piece.size();
        // Fails when the client is gone or was dropped as too slow; no more pieces are read then.
        if (!_responder->write(piece)) {
            _remaining = 0;
            deleteLater();
            return;
        }
    }
    if (_remaining == 0) {
        // The last bytes may still be queued in the socket at this point.
        _responder->finish();
        deleteLater();
    }
}

} // namespace zelvo
