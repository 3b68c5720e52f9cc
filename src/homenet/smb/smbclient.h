#pragma once

#include "homenet/smb/smbentry.h"
#include "homenet/smb/smbrandom.h"
#include "homenet/smb/smbreadstream.h"
#include "homenet/smb/smbwire.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo::smb {

struct SmbRequestOptions {
    // The final statuses that answer the request; any other fails it.
    QList<quint32> expect {SmbStatus::success};
    // Signed when a signing key is set.
    bool sign = true;
    // Credits the request uses; its message ids advance by as many.
    quint16 creditCharge = 1;
};

// Our own SMB2 client (dialects 2.0.2 and 2.1), one connection to one share.
// One client serves one operation: connect, run requests one after the
// other, close in every case. Fails with SmbException, or SocketError for a
// connection that does not open.
class SmbClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString host;
        int port = 445;
        QString share;
        // Empty: anonymous, the guest access of a saved server. A named user
        // answered with a guest or null session fails with "guest".
        QString username;
        QString password;
        QString domain;
    };

    explicit SmbClient(Settings settings, QObject *parent = nullptr);
    SmbClient(Settings settings, SmbRandom random, QObject *parent = nullptr);
    ~SmbClient() override;

    const Settings &settings() const { return _settings; }

    // TCP within 10 s, NEGOTIATE, the session set-up and TREE_CONNECT.
    QCoro::Task<void> connect();
    // Releases the socket; never fails, also before `connect`. Requests that
    // still wait fail with "closed".
    void close();

    // Operations on the connected share; paths are relative to its root,
    // with "/" or "\\" between the names.

    // The members of a folder in the server's order, without "." and "..",
    // hidden ones included. A listing past the limits of
    // homenet/net/listinglimits.h, or of 100,000 answers, fails whole with
    // its worded error; a record that does not parse fails it with
    // "bad answer".
    QCoro::Task<QList<SmbEntry>> list(QString path);
    QCoro::Task<quint64> fileSize(QString path);
    // See SmbReadStream; nothing is sent until it is read.
    SmbReadStream openRead(QString path, quint64 start = 0, std::optional<quint64> end = std::nullopt);

    // An open file's 16-byte id, with the end-of-file position the CREATE
    // answer gave.
    struct Open {
        QByteArray fileId;
        quint64 endOfFile = 0;
    };
    // A file opened for reading that stays open for several streams, until
    // the connection closes.
    QCoro::Task<Open> openFile(QString path);
    // A stream over a file of openFile: it reads, and leaves the file open.
    SmbReadStream readOpen(const Open &file, quint64 start, std::optional<quint64> end);
    // The socket is up and nothing has ended it.
    bool isConnected() const { return _socket && !_ended; }
    // Deletes a file, or a folder with everything inside it (depth first,
    // hidden members too). The first failure stops it; what is deleted
    // stays deleted.
    QCoro::Task<void> remove(QString path, bool isDir);
    // Renames or moves within the share; never replaces an existing member
    // ("status 0xc0000035").
    QCoro::Task<void> rename(QString from, QString to, bool isDir);
    // The ordinary disk shares of the server, in its order; the client must
    // be connected to "IPC$". Fails with "rpc-bind" or "rpc-fault"; an
    // answer that does not parse gives no shares.
    QCoro::Task<QStringList> listShares();

    // Parsers and builders of the file operations, without side effects.
    static quint64 createEndOfFile(QByteArrayView body);
    static QByteArray readData(QByteArrayView body);
    // Where a READ answer's data lies in its body: offset and length; none
    // when data would lie outside the body.
    static std::optional<std::pair<qsizetype, qsizetype>> _readSpan(QByteArrayView body);
    static QByteArray queryDirectoryBuffer(QByteArrayView body);
    // The entries of one QUERY_DIRECTORY buffer; none when a record is not
    // sound: it must lie whole inside the buffer, name included, and its
    // next offset must be 0 or reach past its own name, on an 8-byte step.
    static std::optional<QList<SmbEntry>> parseDirectoryInfo(QByteArrayView buffer);
    static QByteArray renameInfo(const QString &path);
    static QByteArray dceBind();
    static QByteArray dceShareEnum(const QString &host);
    static QStringList parseShareEnum(QByteArrayView stub);
    // "/" becomes "\\"; leading and trailing backslashes go.
    static QString _smbPath(const QString &path);
    static QByteArray _utf16(const QString &text);
    // Pairs of bytes; an odd last byte is ignored.
    static QString _fromUtf16(QByteArrayView bytes);

    // Sends one request and answers its final answer. Every operation on a
    // connected client goes through here.
    QCoro::Task<Smb2Message> _sendRecv(quint16 command, QByteArray body, SmbRequestOptions options);
    // Expecting status 0, signed once a key is set. (Not a default argument:
    // GCC miscompiles that braced default inside a calling coroutine.)
    QCoro::Task<Smb2Message> _sendRecv(quint16 command, QByteArray body)
    {
        return _sendRecv(command, std::move(body), SmbRequestOptions());
    }

    // What the server's NEGOTIATE answer said.
    quint16 dialect() const { return _dialect; }
    quint32 capabilities() const { return _capabilities; }
    quint32 maxReadSize() const { return _maxReadSize; }
    quint32 maxTransactSize() const { return _maxTransactSize; }
    bool signingRequired() const { return _signingRequired; }
    // The largest READ to ask for: the server's limit, and at most 64 KiB
    // where multi-credit requests are not allowed.
    quint32 readLimit() const;
    // The credit charge of a request moving `bytes`.
    static quint16 creditChargeFor(quint32 bytes);

    bool isSigning() const { return _signingKey.has_value(); }
    quint64 sessionId() const { return _sessionId; }
    quint32 treeId() const { return _treeId; }
    quint64 nextMessageId() const { return _nextMessageId; }
    int credits() const { return _credits; }

    // Tests shorten the answer limits (20 s, then 30 s after each
    // STATUS_PENDING).
    void setAnswerLimits(std::chrono::milliseconds first, std::chrono::milliseconds afterPending)
    {
        _firstLimit = first;
        _pendingLimit = afterPending;
    }

    static QByteArray frame(QByteArrayView message);
    // HMAC-SHA256 over the message with its signature field zeroed, first 16
    // bytes.
    static QByteArray signature(QByteArrayView key, QByteArrayView message);

private:
    friend class SmbReadStream;
    struct Waiting;

    // What CREATE opens, and for what.
    enum class OpenKind { File, Folder };
    static QByteArray _createRequest(const QString &path, OpenKind kind, quint32 access);
    QCoro::Task<Open> _createOpen(QString path, OpenKind kind, quint32 access);
    // Never fails.
    QCoro::Task<void> _close(QByteArray fileId);
    // Awaits `work`, then closes `fileId`, also when the work failed; its
    // failure then passes on.
    template <typename T>
    QCoro::Task<T> _closing(QByteArray fileId, QCoro::Task<T> work);
    static QByteArray _readRequest(const QByteArray &fileId, quint64 offset, quint32 length);
    QCoro::Task<QList<SmbEntry>> _queryDirectory(QByteArray fileId);
    QCoro::Task<void> _setInfo(QByteArray fileId, quint8 infoClass, QByteArray buffer);
    QCoro::Task<QByteArray> _transceive(QByteArray fileId, QByteArray input);
    QCoro::Task<QStringList> _shareEnum(QByteArray pipeId);
    QCoro::Task<void> _removeOne(QString path, bool isDir);

    QByteArray _buildHeader(quint16 command, quint64 messageId, quint16 creditCharge, quint16 creditsWanted) const;
    void _signPacket(QByteArray &message) const;
    bool _verify(const Smb2Message &message) const;
    void _onData();
    void _dispatch(QByteArray frame);
    void _failAll(const QString &code);
    QCoro::Task<void> _negotiate();
    QCoro::Task<void> _sessionSetup();
    QByteArray _sessionSetupBody(QByteArrayView token) const;
    QByteArray _treePath() const;
    QCoro::Task<void> _treeConnect();

    Settings _settings;
    SmbRandom _random;
    std::unique_ptr<QTcpSocket> _socket;
    QList<QMetaObject::Connection> _subscription;
    // The frame being received: its four-byte header, then its message.
    char _frameHead[4] = {};
    int _frameHeadFilled = 0;
    std::optional<qsizetype> _frameLength;
    QByteArray _receiveBuffer;
    qsizetype _frameFilled = 0;
    QHash<quint64, std::shared_ptr<Waiting>> _pending;
    std::optional<QString> _ended; // why the socket ended, once it has
    quint64 _nextMessageId = 0;
    quint64 _sessionId = 0;
    quint32 _treeId = 0;
    std::optional<QByteArray> _signingKey;
    bool _signingRequired = false;
    quint16 _dialect = 0;
    quint32 _capabilities = 0;
    quint32 _maxReadSize = 0;
    quint32 _maxTransactSize = 0;
    // A fresh connection may send one request before the server grants more.
    int _credits = 1;
    std::chrono::milliseconds _firstLimit {20000};
    std::chrono::milliseconds _pendingLimit {30000};
};

template <typename T>
QCoro::Task<T> SmbClient::_closing(QByteArray fileId, QCoro::Task<T> work)
{
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        value = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await _close(fileId);
    if (failure)
        std::rethrow_exception(failure);
    T result = std::move(*value);
    co_return result;
}

} // namespace zelvo::smb
