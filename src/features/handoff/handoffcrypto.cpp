#include "features/handoff/handoffcrypto.h"

#include "core/argumenterror.h"
#include "data/jsonfile.h"

#include <QCborMap>
#include <sodium.h>

#include <stdexcept>

namespace zelvo {

namespace {

constexpr qsizetype kKeyBytes = crypto_box_PUBLICKEYBYTES;
constexpr qsizetype kNonceBytes = crypto_box_NONCEBYTES;
constexpr qsizetype kMacBytes = crypto_box_MACBYTES;
static_assert(crypto_box_SECRETKEYBYTES == 32 && crypto_scalarmult_BYTES == 32 && kKeyBytes == 32);

HandoffRandomSource &randomOverride()
{
    static HandoffRandomSource source;
    return source;
}

void readySodium()
{
    // Below 0 neither the random source nor the box can be used.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not start");
}

bool isB64uChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
           || c == u'_';
}

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// A member that must be base64url text.
QByteArray fieldBytes(const QCborMap &envelope, const char *key)
{
    const QCborValue value = envelope.value(QLatin1String(key));
    if (!value.isString())
        throw HandoffCryptoException(QStringLiteral("bad fields"));
    try {
        return b64uDecode(value.toString());
    } catch (const B64uFormatError &) {
        throw HandoffCryptoException(QStringLiteral("bad fields"));
    }
}

} // namespace

HandoffCryptoException::HandoffCryptoException(QString message)
    : _message(std::move(message))
    , _what(toString().toUtf8())
{
}

QString HandoffCryptoException::toString() const
{
    return QStringLiteral("HandoffCryptoException(") + _message + QLatin1Char(')');
}

QString b64uEncode(QByteArrayView bytes)
{
    return QString::fromLatin1(QByteArray::fromRawData(bytes.data(), bytes.size())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray b64uDecode(QStringView text)
{
    qsizetype end = text.size();
    for (int pads = 0; pads < 2 && end > 0 && text[end - 1] == u'='; ++pads)
        --end;
    QByteArray ascii;
    ascii.reserve(end + 3);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (!isB64uChar(c))
            throw B64uFormatError();
        ascii.append(char(c));
    }
    if (ascii.size() % 4 == 1)
        throw B64uFormatError();
    while (ascii.size() % 4 != 0)
        ascii.append('=');
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64UrlEncoding
                                                             | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw B64uFormatError();
    return std::move(decoded.decoded);
}

QByteArray _randomBytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    if (const HandoffRandomSource &source = randomOverride()) {
        source(reinterpret_cast<unsigned char *>(bytes.data()), size_t(n));
        return bytes;
    }
    readySodium();
    randombytes_buf(bytes.data(), size_t(n));
    return bytes;
}

void setHandoffRandomForTest(HandoffRandomSource source)
{
    randomOverride() = std::move(source);
}

HandoffKeyPair HandoffKeyPair::generate()
{
    return fromSecretKey(_randomBytes(kKeyBytes));
}

HandoffKeyPair HandoffKeyPair::fromSecretKey(const QByteArray &secretKey)
{
    if (secretKey.size() != kKeyBytes)
        throw ArgumentError(QStringLiteral("secretKey"), QStringLiteral("not 32 bytes"),
                            QString::number(secretKey.size()));
    readySodium();
    HandoffKeyPair pair;
    pair._secret = secretKey;
    pair._public = QByteArray(kKeyBytes, Qt::Uninitialized);
    crypto_scalarmult_base(reinterpret_cast<unsigned char *>(pair._public.data()), bytesOf(pair._secret));
    return pair;
}

QByteArray HandoffKeyPair::open(QStringView envelope) const
{
    if (envelope.size() > kMaxEnvelope)
        throw HandoffCryptoException(QStringLiteral("too big"));
    std::optional<QCborValue> parsed;
    try {
        // The JSON reader also refuses text that is not UTF-8.
        parsed = JsonFile::decode(b64uDecode(envelope));
    } catch (const B64uFormatError &) {
    }
    if (!parsed)
        throw HandoffCryptoException(QStringLiteral("not a blob"));
    const QCborMap fields = parsed->toMap();
    const QCborValue version = fields.value(QLatin1String("v"));
    const bool one = (version.isInteger() && version.toInteger() == 1) || (version.isDouble() && version.toDouble() == 1.0);
    if (!parsed->isMap() || !one || fields.value(QLatin1String("alg")) != QCborValue(QStringLiteral("nacl-box")))
        throw HandoffCryptoException(QStringLiteral("unknown format"));
    const QByteArray epk = fieldBytes(fields, "epk");
    const QByteArray nonce = fieldBytes(fields, "n");
    const QByteArray box = fieldBytes(fields, "c");
    if (epk.size() != kKeyBytes || nonce.size() != kNonceBytes || box.size() < kMacBytes)
        throw HandoffCryptoException(QStringLiteral("bad sizes"));
    readySodium();
    QByteArray plain(box.size() - kMacBytes, Qt::Uninitialized);
    if (crypto_box_open_easy(reinterpret_cast<unsigned char *>(plain.data()), bytesOf(box),
                             (unsigned long long)box.size(), bytesOf(nonce), bytesOf(epk), bytesOf(_secret))
        != 0)
        throw HandoffCryptoException(QStringLiteral("forged or not for this key"));
    return plain;
}

QString sealHandoff(QByteArrayView plain, QByteArrayView devicePub)
{
    if (devicePub.size() != kKeyBytes)
        throw ArgumentError(QStringLiteral("devicePub"), QStringLiteral("not 32 bytes"),
                            QString::number(devicePub.size()));
    const HandoffKeyPair ephemeral = HandoffKeyPair::generate();
    const QByteArray nonce = _randomBytes(kNonceBytes);
    QByteArray box(plain.size() + kMacBytes, Qt::Uninitialized);
    if (crypto_box_easy(reinterpret_cast<unsigned char *>(box.data()), bytesOf(plain),
                        (unsigned long long)plain.size(), bytesOf(nonce), bytesOf(devicePub),
                        bytesOf(ephemeral._secret))
        != 0)
        // A receiver key of small order gives no shared secret.
        throw ArgumentError(QStringLiteral("devicePub"), QStringLiteral("not a usable key"), b64uEncode(devicePub));
    // Base64url needs no JSON escapes, so the members are written as they stand.
    const QString json = QStringLiteral("{\"v\":1,\"alg\":\"nacl-box\",\"epk\":\"") + ephemeral.publicB64u()
                         + QStringLiteral("\",\"n\":\"") + b64uEncode(nonce) + QStringLiteral("\",\"c\":\"")
                         + b64uEncode(box) + QStringLiteral("\"}");
    return b64uEncode(json.toLatin1());
}

} // namespace zelvo
