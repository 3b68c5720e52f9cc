#include "homenet/smb/smbclient.h"

#include "homenet/net/tcpconnect.h"
#include "core/errors.h"
#include "core/waker.h"
#include "l10n/applocalizations.h"
#include "homenet/smb/ntlm.h"
#include "homenet/smb/spnego.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <QPointer>
#include <QtEndian>

namespace zelvo::smb {

namespace {

constexpr std::chrono::milliseconds smbConnectLimit {10000};
constexpr qsizetype smbHeaderSize = 64;
constexpr qsizetype smbSignatureOffset = 48;
constexpr quint32 smbSignedFlag = 0x08;
// Each request tops the granted credits up to this many, so that a
// multi-credit READ finds them there.
constexpr int smbCreditTarget = 64;
constexpr quint16 smbSessionGuest = 0x0001;
constexpr quint16 smbSessionNull = 0x0002;

// Thrown as SmbException "guest"; the sentence for the user travels as
// its nested error, which is how friendlyError finds it.
[[noreturn]] void refuseGuest(const QString &user)
{
    try {
        throw XtreamException(deviceL10n()
                                  ->pick(QStringLiteral("The server signed you in as a guest instead of as %1."),
                                         QStringLiteral("Sunucu oturumu %1 olarak değil, misafir olarak açtı."))
                                  .arg(user));
    } catch (...) {
        std::throw_with_nested(SmbException(QStringLiteral("guest")));
    }
}

template <typename T>
T smbRead(QByteArrayView bytes, qsizetype offset)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > bytes.size())
        return 0;
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

} // namespace

quint16 smbU16(QByteArrayView bytes, qsizetype offset) { return smbRead<quint16>(bytes, offset); }
quint32 smbU32(QByteArrayView bytes, qsizetype offset) { return smbRead<quint32>(bytes, offset); }
quint64 smbU64(QByteArrayView bytes, qsizetype offset) { return smbRead<quint64>(bytes, offset); }

SmbException SmbException::status(quint32 status)
{
    return SmbException(QStringLiteral("status 0x") + QString::number(status, 16));
}

SmbWriter &SmbWriter::u8(quint8 value)
{
    _bytes.append(char(value));
    return *this;
}

SmbWriter &SmbWriter::u16(quint16 value)
{
    char out[2];
    qToLittleEndian(value, out);
    _bytes.append(out, 2);
    return *this;
}

SmbWriter &SmbWriter::u32(quint32 value)
{
    char out[4];
    qToLittleEndian(value, out);
    _bytes.append(out, 4);
    return *this;
}

SmbWriter &SmbWriter::u64(quint64 value)
{
    char out[8];
    qToLittleEndian(value, out);
    _bytes.append(out, 8);
    return *this;
}

SmbWriter &SmbWriter::bytes(QByteArrayView bytes)
{
    _bytes.append(bytes);
    return *this;
}

// A request waiting for its answer. STATUS_PENDING answers only count up
// `interims` and leave the entry registered, so a final answer in the same
// read still finds it.
struct SmbClient::Waiting {
    std::optional<Smb2Message> answer;
    std::optional<QString> failure;
    int interims = 0;
    Waker waker;
};

SmbClient::SmbClient(Settings settings, QObject *parent)
    : SmbClient(std::move(settings), SmbRandom(), parent)
{
}

SmbClient::SmbClient(Settings settings, SmbRandom random, QObject *parent)
    : QObject(parent)
    , _settings(std::move(settings))
    , _random(std::move(random))
{
}

SmbClient::~SmbClient()
{
    close();
}

quint32 SmbClient::readLimit() const
{
    const bool multiCredit = _dialect != SmbDialect202 && (_capabilities & SmbCapLargeMtu);
    return multiCredit ? _maxReadSize : qMin<quint32>(_maxReadSize, 65536);
}

quint16 SmbClient::creditChargeFor(quint32 bytes)
{
    return quint16(qMax<quint32>(1, (quint64(bytes) + 65535) / 65536));
}

QByteArray SmbClient::frame(QByteArrayView message)
{
    const quint32 length = quint32(message.size());
    QByteArray out;
    out.reserve(message.size() + 4);
    out.append(char(0));
    out.append(char((length >> 16) & 0xff));
    out.append(char((length >> 8) & 0xff));
    out.append(char(length & 0xff));
    out.append(message);
    return out;
}

QByteArray SmbClient::signature(QByteArrayView key, QByteArrayView message)
{
    // Over the message with its signature field zeroed, in three pieces:
    // a READ answer of a megabyte is not copied for it.
    static const char zeros[16] = {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    static EVP_MAC *const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    char digestName[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                     OSSL_PARAM_construct_end()};
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    size_t length = 0;
    EVP_MAC_CTX *context = EVP_MAC_CTX_new(hmac);
    EVP_MAC_init(context, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), parameters);
    if (message.size() >= smbHeaderSize) {
        EVP_MAC_update(context, bytes, smbSignatureOffset);
        EVP_MAC_update(context, reinterpret_cast<const unsigned char *>(zeros), 16);
        EVP_MAC_update(context, bytes + smbHeaderSize, size_t(message.size() - smbHeaderSize));
    } else {
        EVP_MAC_update(context, bytes, size_t(message.size()));
    }
    EVP_MAC_final(context, digest, &length, sizeof digest);
    EVP_MAC_CTX_free(context);
    return QByteArray(reinterpret_cast<const char *>(digest), 16);
}

QByteArray SmbClient::_buildHeader(quint16 command, quint64 messageId, quint16 creditCharge,
                                   quint16 creditsWanted) const
{
    SmbWriter header;
    header.u32(0x424D53FE)
        .u16(64)
        .u16(creditCharge)
        .u32(0)
        .u16(command)
        .u16(creditsWanted)
        .u32(0)
        .u32(0)
        .u64(messageId)
        .u32(0)
        .u32(_treeId)
        .u64(_sessionId)
        .bytes(QByteArray(16, '\0'));
    return header.take();
}

void SmbClient::_signPacket(QByteArray &message) const
{
    message[16] = char(quint8(message[16]) | smbSignedFlag);
    const QByteArray mac = signature(*_signingKey, message);
    std::copy(mac.begin(), mac.end(), message.begin() + smbSignatureOffset);
}

bool SmbClient::_verify(const Smb2Message &message) const
{
    if (!_signingKey || message.frame.size() < smbHeaderSize)
        return false;
    const QByteArray expected = signature(*_signingKey, message.frame);
    return CRYPTO_memcmp(expected.constData(), message.frame.constData() + smbSignatureOffset, 16) == 0;
}

QCoro::Task<Smb2Message> SmbClient::_sendRecv(quint16 command, QByteArray body, SmbRequestOptions options)
{
    if (!_socket)
        throw SmbException(QStringLiteral("closed"));
    if (_ended)
        throw SmbException(*_ended);
    const quint16 charge = qMax<quint16>(1, options.creditCharge);
    // Sending beyond the granted credits would have the server drop the
    // connection; with one request in flight this never happens on a sound
    // server.
    if (_credits < charge)
        throw SmbException(QStringLiteral("no-credits"));
    const quint16 wanted = quint16(qBound(1, charge + qMax(0, smbCreditTarget - _credits), 0xffff));
    const quint64 id = _nextMessageId;
    _nextMessageId += charge;
    _credits -= charge;

    QByteArray message = _buildHeader(command, id, charge, wanted) + body;
    const bool signedRequest = options.sign && _signingKey;
    if (signedRequest)
        _signPacket(message);

    auto waiting = std::make_shared<Waiting>();
    _pending.insert(id, waiting);
    if (_socket->write(frame(message)) < 0) {
        _pending.remove(id);
        throw SocketError::fromSocket(*_socket);
    }

    // Abandoned reads may still wait here when their client goes.
    const QPointer<SmbClient> alive(this);
    std::chrono::milliseconds limit = _firstLimit;
    int seenInterims = 0;
    // Each round ends, or waits with a time limit; a server can extend the
    // wait only by sending STATUS_PENDING answers.
    for (int round = 0; round < 100000; ++round) {
        if (waiting->failure)
            throw SmbException(*waiting->failure);
        if (waiting->answer)
            break;
        if (waiting->interims != seenInterims) {
            seenInterims = waiting->interims;
            limit = _pendingLimit;
        }
        const bool woken = co_await waiting->waker.wait(limit);
        if (!alive)
            throw SmbException(QStringLiteral("closed"));
        if (!woken && !waiting->answer && !waiting->failure && waiting->interims == seenInterims) {
            // The id stays used: a late answer under it is dropped.
            if (_pending.value(id) == waiting)
                _pending.remove(id);
            throw SmbException(QStringLiteral("timeout"));
        }
    }
    if (!waiting->answer) {
        _pending.remove(id);
        throw SmbException(QStringLiteral("timeout"));
    }
    Smb2Message answer = std::move(*waiting->answer);
    // Once signing runs, an accepted answer to a signed request must be
    // signed, and whatever carries the flag must bear a true signature: a
    // forged success must not pass. Error answers may come unsigned (a
    // server cannot sign a refused login).
    // The session set-up checks its own answers: whether they must be
    // signed depends on the session granted.
    const bool accepted = options.expect.contains(answer.status);
    if (_signingKey && command != SmbCommand::sessionSetup) {
        if (answer.isSigned() ? !_verify(answer) : (signedRequest && accepted))
            throw SmbException(QStringLiteral("bad-signature"));
    }
    if (!accepted)
        throw SmbException::status(answer.status);
    co_return answer;
}

// Each frame is read straight into a buffer of its own size, which then
// becomes the message: a megabyte READ answer is copied once, off the
// socket.
void SmbClient::_onData()
{
    if (!_socket)
        return;
    // Bounded by what the socket holds: each round consumes bytes or stops.
    for (int round = 0; round < 1000000; ++round) {
        if (!_frameLength) {
            const qint64 got = _socket->read(_frameHead + _frameHeadFilled, 4 - _frameHeadFilled);
            if (got <= 0)
                return;
            _frameHeadFilled += int(got);
            if (_frameHeadFilled < 4)
                return;
            const auto *head = reinterpret_cast<const quint8 *>(_frameHead);
            _frameLength = (qsizetype(head[1]) << 16) | (qsizetype(head[2]) << 8) | qsizetype(head[3]);
            _frameHeadFilled = 0;
            _receiveBuffer = QByteArray(*_frameLength, Qt::Uninitialized);
            _frameFilled = 0;
        }
        if (_frameFilled < *_frameLength) {
            const qint64 got = _socket->read(_receiveBuffer.data() + _frameFilled, *_frameLength - _frameFilled);
            if (got <= 0)
                return;
            _frameFilled += got;
        }
        if (_frameFilled == *_frameLength) {
            _frameLength.reset();
            _dispatch(std::exchange(_receiveBuffer, {}));
            if (!_socket)
                return;
        }
    }
}

void SmbClient::_dispatch(QByteArray frame)
{
    // Too short to name its request: that request ends by its time limit.
    if (frame.size() < smbHeaderSize)
        return;
    Smb2Message message;
    message.status = smbU32(frame, 8);
    message.credits = smbU16(frame, 14);
    message.flags = smbU32(frame, 16);
    message.messageId = smbU64(frame, 24);
    message.treeId = smbU32(frame, 36);
    message.sessionId = smbU64(frame, 40);
    message.frame = std::move(frame);
    _credits = qMin(_credits + int(message.credits), 0xffff);

    const auto found = _pending.find(message.messageId);
    if (found == _pending.end())
        return;
    const std::shared_ptr<Waiting> waiting = found.value();
    if (message.status == SmbStatus::pending) {
        ++waiting->interims;
    } else {
        _pending.erase(found);
        waiting->answer = std::move(message);
    }
    waiting->waker.wake();
}

void SmbClient::_failAll(const QString &code)
{
    if (!_ended)
        _ended = code;
    const auto pending = std::exchange(_pending, {});
    for (const std::shared_ptr<Waiting> &waiting : pending) {
        if (!waiting->answer && !waiting->failure) {
            waiting->failure = code;
            waiting->waker.wake();
        }
    }
}

QCoro::Task<void> SmbClient::connect()
{
    _socket = co_await tcpConnect(_settings.host, quint16(_settings.port), smbConnectLimit);
    _subscription.append(QObject::connect(_socket.get(), &QIODevice::readyRead, this, &SmbClient::_onData));
    _subscription.append(QObject::connect(_socket.get(), &QAbstractSocket::errorOccurred, this,
                                          [this](QAbstractSocket::SocketError error) {
                                              _failAll(error == QAbstractSocket::RemoteHostClosedError
                                                           ? QStringLiteral("closed")
                                                           : QStringLiteral("socket"));
                                          }));
    _subscription.append(QObject::connect(_socket.get(), &QAbstractSocket::disconnected, this,
                                          [this] { _failAll(QStringLiteral("closed")); }));
    // Bytes that came with the connection itself.
    if (_socket->bytesAvailable() > 0)
        _onData();
    co_await _negotiate();
    co_await _sessionSetup();
    co_await _treeConnect();
}

void SmbClient::close()
{
    for (const QMetaObject::Connection &connection : std::exchange(_subscription, {}))
        QObject::disconnect(connection);
    _failAll(QStringLiteral("closed"));
    if (_socket) {
        _socket->abort();
        // Deleted from the event loop: close may run inside one of the
        // socket's own signals.
        _socket.release()->deleteLater();
    }
}

QCoro::Task<void> SmbClient::_negotiate()
{
    SmbWriter body;
    body.u16(36)
        .u16(2)
        .u16(0x0001)
        .u16(0)
        .u32(0)
        .bytes(_random.bytes(16))
        .u64(0)
        .u16(SmbDialect202)
        .u16(SmbDialect210);
    SmbRequestOptions options;
    options.sign = false;
    const Smb2Message answer = co_await _sendRecv(SmbCommand::negotiate, body.take(), options);
    const QByteArrayView reply = answer.body();
    _signingRequired = smbU16(reply, 2) & 0x02;
    _dialect = smbU16(reply, 4);
    _capabilities = smbU32(reply, 24);
    _maxTransactSize = smbU32(reply, 28);
    _maxReadSize = smbU32(reply, 32);
}

QByteArray SmbClient::_sessionSetupBody(QByteArrayView token) const
{
    SmbWriter body;
    body.u16(25).u8(0).u8(0x01).u32(0).u32(0).u16(88).u16(quint16(token.size())).u64(0).bytes(token);
    return body.take();
}

QCoro::Task<void> SmbClient::_sessionSetup()
{
    SmbRequestOptions first;
    first.sign = false;
    first.expect = {SmbStatus::success, SmbStatus::moreProcessingRequired};
    const Smb2Message challengeAnswer
        = co_await _sendRecv(SmbCommand::sessionSetup, _sessionSetupBody(spnegoInit(ntlmType1())), first);
    _sessionId = challengeAnswer.sessionId;
    const bool anonymous = _settings.username.isEmpty();
    if (challengeAnswer.status == SmbStatus::success) {
        // A named user must prove the password: a session granted without
        // any challenge would be neither authenticated nor signed.
        if (!anonymous)
            throw SmbException(QStringLiteral("no-challenge"));
        if (_signingRequired)
            throw SmbException(QStringLiteral("signing-required"));
        co_return;
    }
    const std::optional<QByteArray> challenge = extractNtlmType2(challengeAnswer.body());
    if (!challenge)
        throw SmbException(QStringLiteral("no-challenge"));
    const Type3 type3
        = buildType3(*challenge, {_settings.username, _settings.password, _settings.domain}, _random);
    _signingKey = type3.sessionKey;

    // Sent unsigned: the server has no key for the session before this
    // answer, and Samba drops a connection whose second SESSION_SETUP is
    // signed. Its answer is checked below once the session is known.
    SmbRequestOptions second;
    second.sign = false;
    const Smb2Message done
        = co_await _sendRecv(SmbCommand::sessionSetup, _sessionSetupBody(spnegoResp(type3.message)), second);
    const quint16 sessionFlags = smbU16(done.body(), 2);
    // A guest or null session for a named user would run unsigned with a
    // password the server never checked: the server's word must not turn
    // the signing off. Only a server saved for guest access (no user name)
    // may answer so.
    if ((sessionFlags & (smbSessionGuest | smbSessionNull)) && !anonymous)
        refuseGuest(_settings.username);
    if (anonymous)
        _signingKey.reset();
    else if (_signingKey && done.isSigned() && !_verify(done))
        throw SmbException(QStringLiteral("bad-signature"));
    if (_signingRequired && !_signingKey)
        throw SmbException(QStringLiteral("signing-required"));
}

QByteArray SmbClient::_treePath() const
{
    return utf16le(QStringLiteral("\\\\") + _settings.host + QLatin1Char('\\') + _settings.share);
}

QCoro::Task<void> SmbClient::_treeConnect()
{
    const QByteArray path = _treePath();
    SmbWriter body;
    body.u16(9).u16(0).u16(72).u16(quint16(path.size())).bytes(path);
    SmbRequestOptions options;
    const Smb2Message answer = co_await _sendRecv(SmbCommand::treeConnect, body.take(), options);
    _treeId = answer.treeId;
}

} // namespace zelvo::smb
