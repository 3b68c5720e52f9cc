#pragma once

// The SMB2 wire basics: the client's error, little-endian writing and
// reading, one parsed answer, and the command, status and access numbers.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <exception>

namespace zelvo::smb {

// The SMB client's error: one short code ("timeout", "closed", "socket",
// "no-challenge", "signing-required", "bad-signature", "no-credits",
// "guest", "bad answer", "status 0x<hex>"; "rpc-bind", "rpc-fault" from the
// share listing).
class SmbException : public std::exception {
public:
    explicit SmbException(QString code)
        : _code(std::move(code))
        , _what(toString().toUtf8())
    {
    }

    const QString &code() const { return _code; }
    QString toString() const { return QStringLiteral("SmbException(") + _code + QLatin1Char(')'); }
    const char *what() const noexcept override { return _what.constData(); }

    // "status 0xc0000022": lower-case hexadecimal, no leading zeros.
    static SmbException status(quint32 status);

private:
    QString _code;
    QByteArray _what;
};

// Builds SMB2 structures: little-endian numbers and runs of bytes.
class SmbWriter {
public:
    SmbWriter &u8(quint8 value);
    SmbWriter &u16(quint16 value);
    SmbWriter &u32(quint32 value);
    SmbWriter &u64(quint64 value);
    SmbWriter &bytes(QByteArrayView bytes);
    QByteArray take() { return std::move(_bytes); }

private:
    QByteArray _bytes;
};

// Little-endian reads inside a byte view; a read past the end gives 0.
quint16 smbU16(QByteArrayView bytes, qsizetype offset);
quint32 smbU32(QByteArrayView bytes, qsizetype offset);
quint64 smbU64(QByteArrayView bytes, qsizetype offset);

// One parsed answer. `frame` is the whole message as received (header and
// body); `body()` is everything after the 64-byte header.
struct Smb2Message {
    quint32 status = 0;
    quint64 messageId = 0;
    quint32 treeId = 0;
    quint64 sessionId = 0;
    quint16 credits = 0; // granted by this answer
    quint32 flags = 0;
    QByteArray frame;

    QByteArrayView body() const { return QByteArrayView(frame).sliced(qMin<qsizetype>(64, frame.size())); }
    bool isSigned() const { return flags & 0x08; }
};

namespace SmbCommand {
inline constexpr quint16 negotiate = 0;
inline constexpr quint16 sessionSetup = 1;
inline constexpr quint16 treeConnect = 3;
inline constexpr quint16 create = 5;
inline constexpr quint16 close = 6;
inline constexpr quint16 read = 8;
inline constexpr quint16 ioctl = 11;
inline constexpr quint16 queryDirectory = 14;
inline constexpr quint16 setInfo = 17;
} // namespace SmbCommand

namespace SmbStatus {
inline constexpr quint32 success = 0;
inline constexpr quint32 pending = 0x00000103;
inline constexpr quint32 moreProcessingRequired = 0xC0000016;
inline constexpr quint32 logonFailure = 0xC000006D;
inline constexpr quint32 accessDenied = 0xC0000022;
inline constexpr quint32 endOfFile = 0xC0000011;
inline constexpr quint32 noMoreFiles = 0x80000006;
inline constexpr quint32 bufferOverflow = 0x80000005;
inline constexpr quint32 objectNameCollision = 0xC0000035;
} // namespace SmbStatus

// The access a CREATE asks for.
namespace SmbAccess {
inline constexpr quint32 readAttributes = 0x00000080;
inline constexpr quint32 readData = 0x00000081; // also: list a folder
inline constexpr quint32 remove = 0x00010080;   // delete and rename
inline constexpr quint32 pipe = 0x0012019F;
} // namespace SmbAccess

inline constexpr quint16 SmbDialect202 = 0x0202;
inline constexpr quint16 SmbDialect210 = 0x0210;
inline constexpr quint32 SmbCapLargeMtu = 0x04;

} // namespace zelvo::smb
