#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <exception>
#include <functional>

namespace zelvo {

// Why an envelope did not open; message() is one of the fixed texts
// ("too big", "not a blob", "unknown format", "bad fields", "bad sizes",
// "forged or not for this key").
class HandoffCryptoException : public std::exception {
public:
    explicit HandoffCryptoException(QString message);
    const QString &message() const { return _message; }
    // "HandoffCryptoException(<message>)"
    QString toString() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// A text that is not base64url ("not base64url").
class B64uFormatError : public std::exception {
public:
    const char *what() const noexcept override { return "not base64url"; }
};

// Base64url without "=" padding.
QString b64uEncode(QByteArrayView bytes);
// Accepts "^[A-Za-z0-9_-]*={0,2}$" and refuses a length of 1 modulo 4
// after the "=" are gone, which the usual decoders let through; throws
// B64uFormatError.
QByteArray b64uDecode(QStringView text);

// n bytes of the process's secure random source.
QByteArray _randomBytes(qsizetype n);
// Tests count or fix the random bytes; none: libsodium's randombytes_buf.
using HandoffRandomSource = std::function<void(unsigned char *buffer, size_t size)>;
void setHandoffRandomForTest(HandoffRandomSource source);

// The receiver's X25519 key pair of one handoff session, kept in memory
// only. The public key is the scalar base multiple of 32 random bytes
// themselves (a seeded key pair would hash them first, giving another key).
class HandoffKeyPair {
public:
    static constexpr qsizetype kMaxEnvelope = 262144;

    static HandoffKeyPair generate();
    // A pair from a known secret key (32 bytes); throws ArgumentError.
    static HandoffKeyPair fromSecretKey(const QByteArray &secretKey);

    const QByteArray &publicKey() const { return _public; }
    // 43 characters.
    QString publicB64u() const { return b64uEncode(_public); }
    // The payload bytes of an envelope sealed to this pair; throws
    // HandoffCryptoException.
    QByteArray open(QStringView envelope) const;

private:
    friend QString sealHandoff(QByteArrayView plain, QByteArrayView devicePub);
    HandoffKeyPair() = default;
    QByteArray _secret;
    QByteArray _public;
};

// Seals plain bytes to a receiver's 32-byte public key with a fresh
// ephemeral key pair and nonce: base64url of {"v":1,"alg":"nacl-box",
// "epk","n","c"}, "c" being crypto_box's authenticator and cipher text.
// A key of another length throws ArgumentError ("devicePub") before any
// random byte is drawn.
QString sealHandoff(QByteArrayView plain, QByteArrayView devicePub);

} // namespace zelvo
