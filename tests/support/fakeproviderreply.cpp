/*
 * Passes an answer on to an HttpResponder and counts its body bytes, so that a stall or an early
 * close falls on an exact byte. Small bodies go out in one piece through respond(); files are
 * pumped in chunks, started by sendFile() and carried on by the responder's bytesWritten, or by a
 * 20 ms timer while the rate holds them back. Finishing, closing and a lost client all meet in
 * markEnded(), which drops the file and emits ended() once.
 */
#include "support/fakeproviderreply.h"

#include <QFile>
#include <QTimer>

namespace zelvo::test {

namespace {
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kHighWater = 256 * 1024;
} // namespace

FakeProviderReply::FakeProviderReply(HttpResponder *responder, qint64 stallAfter, qint64 closeAfter)
    : QObject(responder)
    , _responder(responder)
    , _request(responder->request())
    , _stallAfter(stallAfter)
    , _closeAfter(closeAfter)
{
    connect(responder, &HttpResponder::clientGone, this, &FakeProviderReply::markEnded);
    connect(responder, &HttpResponder::bytesWritten, this, [this] {
        if (_file)
            pumpFile();
        emit bytesWritten();
    });
}

FakeProviderReply::~FakeProviderReply() = default;

void FakeProviderReply::respond(int status, const HttpHeaders &headers, const QByteArray &body)
{
    // These statuses have no body in HTTP, so a given one is dropped and -1 is passed as its
    // length.
    const bool hasBody = status >= 200 && status != 204 && status != 304;
    if (!begin(status, headers, hasBody ? body.size() : -1))
        return;
    if (hasBody)
        write(body);
    finish();
}

bool FakeProviderReply::begin(int status, const HttpHeaders &headers, qint64 length,
                              HttpResponder::Framing framing)
{
    if (_ended || !_responder)
        return false;
    return _responder->begin(status, headers + _extra, length, framing);
}

bool FakeProviderReply::write(const QByteArray &data)
{
    if (_ended || _stalled || !_responder)
        return false;
    qint64 limit = _closeAfter;
    bool stall = false;
    // The smaller fault wins and closing wins a tie: with both set to 100 the connection is
    // closed.
    if (_stallAfter >= 0 && (limit < 0 || _stallAfter < limit)) {
        limit = _stallAfter;
        stall = true;
    }
    // With a limit of 100 and 90 bytes sent, a piece of 30 is cut to its first 10. A body of
    // exactly 100 passes whole, as the fault waits for a byte beyond the limit.
    if (limit >= 0 && _sent + data.size() > limit) {
        const QByteArray head = data.left(limit - _sent);
        _sent += head.size();
        _responder->write(head);
        if (stall)
            _stalled = true;
        else
            close();
        return false;
    }
    _sent += data.size();
    return _responder->write(data);
}

void FakeProviderReply::finish()
{
    if (_ended || _stalled || !_responder)
        return;
    _responder->finish();
    markEnded();
}

void FakeProviderReply::close()
{
    if (_ended || !_responder)
        return;
    _responder->closeConnection();
    markEnded();
}

void FakeProviderReply::sendFile(const QString &path, qint64 first, qint64 length)
{
    _file = std::make_unique<QFile>(path);
    if (!_file->open(QIODevice::ReadOnly) || !_file->seek(first)) {
        _file.reset();
        close();
        return;
    }
    _fileRemaining = length;
    _fileSent = 0;
    _rateClock.start();
    pumpFile();
}

qint64 FakeProviderReply::bytesToWrite() const
{
    return _responder ? _responder->bytesToWrite() : 0;
}

void FakeProviderReply::markEnded()
{
    _file.reset();
    if (_ended)
        return;
    _ended = true;
    emit ended();
}

void FakeProviderReply::pumpFile()
{
    while (_file && _fileRemaining > 0 && bytesToWrite() < kHighWater) {
        qint64 want = qMin(kChunk, _fileRemaining);
        if (_rate > 0) {
            // Bytes due by now less those already read: at 100000 a second, 250 ms allow 25000, so
            // 5000 are left after 20000.
            const qint64 allowed = _rate * _rateClock.elapsed() / 1000 - _fileSent;
            if (allowed <= 0) {
                // bytesWritten can call in here as well; the flag keeps a single timer pending.
                if (!_rateWait) {
                    _rateWait = true;
                    QTimer::singleShot(20, this, [this] {
                        _rateWait = false;
                        pumpFile();
                    });
                }
                return;
            }
            want = qMin(want, allowed);
        }
        const QByteArray piece = _file->read(want);
        _fileSent += piece.size();
        if (piece.isEmpty()) {
            close(); // the file shrank: the announced length cannot be met
            return;
        }
        _fileRemaining -= piece.size();
        if (!write(piece)) {
            // After a stall the answer has not ended, so the file is dropped here to keep later
            // bytesWritten signals from pumping on.
            _file.reset();
            return;
        }
    }
    if (_file && _fileRemaining == 0) {
        _file.reset();
        finish();
    }
}

} // namespace zelvo::test
