#pragma once

#include "core/http/httpresponder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>

class QFile;

namespace zelvo::test {

// One answer of the loopback provider, with the test's faults applied to
// its body: after stallAfter body bytes nothing more is sent and the socket
// stays open; after closeAfter body bytes the connection is closed. -1 turns
// a fault off. Lives as long as its responder.
class FakeProviderReply : public QObject {
    Q_OBJECT
public:
    FakeProviderReply(HttpResponder *responder, qint64 stallAfter, qint64 closeAfter);
    ~FakeProviderReply() override;

    const HttpRequest &request() const { return _request; }

    void respond(int status, const HttpHeaders &headers, const QByteArray &body = {});
    bool begin(int status, const HttpHeaders &headers, qint64 length = -1,
               HttpResponder::Framing framing = HttpResponder::Framing::Auto);
    // False once nothing more is taken (fault reached, ended, client gone).
    bool write(const QByteArray &data);
    void finish();
    // Closes the connection now, with whatever was sent so far.
    void close();
    // Sends length bytes of the file from first, as the client takes them,
    // then finishes. begin() must have announced them.
    void sendFile(const QString &path, qint64 first, qint64 length);

    // File bodies go out at no more than this many bytes a second (0: no limit).
    void setRate(qint64 bytesPerSecond) { _rate = bytesPerSecond; }
    // Fields added to whatever head this answer sends.
    void setExtraHeaders(const HttpHeaders &headers) { _extra = headers; }

    qint64 bytesToWrite() const;
    bool hasEnded() const { return _ended; }

signals:
    void bytesWritten();
    // Finished, closed or the client left; a stalled answer has not ended.
    void ended();

private:
    void markEnded();
    void pumpFile();

    QPointer<HttpResponder> _responder;
    HttpRequest _request;
    qint64 _stallAfter;
    qint64 _closeAfter;
    HttpHeaders _extra;
    qint64 _sent = 0;
    bool _stalled = false;
    bool _ended = false;
    std::unique_ptr<QFile> _file;
    qint64 _fileRemaining = 0;
    qint64 _rate = 0;
    qint64 _fileSent = 0;
    QElapsedTimer _rateClock;
    bool _rateWait = false;
};

} // namespace zelvo::test
