/*
 * Seals a payload for a receiver's public key and opens it again. sealHandoff() encrypts with
 * crypto_box under a fresh key pair and nonce, writes the parts as base64url into a small JSON
 * object and encodes that object once more. HandoffKeyPair::open() undoes these steps in reverse
 * and checks format and sizes before it decrypts. Random bytes come through _randomBytes(), whose
 * source a test can replace for the whole process. libsodium has to be started before use, which
 * readySodium() sees to.
 */
#include "features/handoff/handoffcrypto.h"

#include "core/argumenterror.h"
#include <simdjson.h>
#include <sodium.h>

#include <array>
#include <string_view>

#include <stdexcept>

namespace zelvo {

namespace {

constexpr qsizetype kKeyBytes = crypto_box_PUBLICKEYBYTES;
constexpr qsizetype kNonceBytes = crypto_box_NONCEBYTES;
constexpr qsizetype kMacBytes = crypto_box_MACBYTES;
// One constant serves for public and secret keys alike, and the error texts name 32 bytes, so the
// build stops if these sizes ever differ.
static_assert(crypto_box_SECRETKEYBYTES == 32 && crypto_scalarmult_BYTES == 32 && kKeyBytes == 32);

HandoffRandomSource &randomOverride()
{
    static HandoffRandomSource source;
    return source;
}

// The result is kept for the whole process: sodium_init() runs on the first call only, and after a
// failure each later call throws too.
void readySodium()
{
    // Below 0 neither the random source nor the box can be used.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not start");
}

constexpr char kB64uAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of each base64url character, -1 for every other one.
constexpr std::array<signed char, 128> b64uValues()
{
    std::array<signed char, 128> values{};
    for (signed char &value : values)
        value = -1;
    for (int i = 0; i < 64; ++i)
        values[size_t(kB64uAlphabet[i])] = static_cast<signed char>(i);
    return values;
}
constexpr std::array<signed char, 128> kB64uValues = b64uValues();

// Three bytes become four characters; a rest of one byte takes two and a rest of two takes three.
// A 32-byte key gives 10 * 4 + 3 = 43, a 24-byte nonce 32.
qsizetype encodedLength(qsizetype bytes)
{
    return bytes / 3 * 4 + (bytes % 3 == 0 ? 0 : bytes % 3 + 1);
}

// Writes base64url without padding at out, which has room for
// encodedLength(bytes.size()) characters. The envelope is built and read
// in place, without intermediate copies: its buffers are large and this
// machine's first touch of fresh memory is slow.
template <typename Char>
void encodeInto(QByteArrayView bytes, Char *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype whole = bytes.size() / 3 * 3;
    qsizetype i = 0;
    for (; i < whole; i += 3) {
        const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        *out++ = Char(kB64uAlphabet[group >> 18]);
        *out++ = Char(kB64uAlphabet[(group >> 12) & 63]);
        *out++ = Char(kB64uAlphabet[(group >> 6) & 63]);
        *out++ = Char(kB64uAlphabet[group & 63]);
    }
    const qsizetype rest = bytes.size() - whole;
    if (rest == 0)
        return;
    // The missing bytes count as zero bits. A single byte 0xFF gives 0xFF0000, so the indexes are
    // 63 and 48 and the text is "_w".
    const quint32 group = quint32(in[i]) << 16 | (rest == 2 ? quint32(in[i + 1]) << 8 : 0);
    *out++ = Char(kB64uAlphabet[group >> 18]);
    *out++ = Char(kB64uAlphabet[(group >> 12) & 63]);
    if (rest == 2)
        *out++ = Char(kB64uAlphabet[(group >> 6) & 63]);
}

void appendB64u(QByteArray &out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + encodedLength(bytes.size()));
    encodeInto(bytes, out.data() + at);
}

// "^[A-Za-z0-9_-]*={0,2}$", and no length of 1 modulo 4 once the "=" are
// gone; spare bytes of capacity are reserved past the end.
template <typename Char>
QByteArray decodeB64u(const Char *text, qsizetype size, qsizetype spare = 0)
{
    // At most two "=" are taken off; a third one stays in the text and is refused.
    for (int pads = 0; pads < 2 && size > 0 && text[size - 1] == Char('='); ++pads)
        --size;
    if (size % 4 == 1)
        throw B64uFormatError();
    QByteArray bytes;
    // Two bytes cover the longest tail. The resize below stays within this capacity, so the spare
    // bytes remain allocated behind the data.
    bytes.reserve(size / 4 * 3 + 2 + spare);
    bytes.resize(size / 4 * 3 + (size % 4 == 0 ? 0 : size % 4 - 1));
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    quint32 group = 0;
    int held = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Made unsigned first: a plain char may be negative for bytes from 128 up and would index
        // before the table.
        const auto c = static_cast<std::make_unsigned_t<Char>>(text[i]);
        const int value = c < 128 ? kB64uValues[c] : -1;
        if (value < 0)
            throw B64uFormatError();
        group = group << 6 | quint32(value);
        if (++held == 4) {
            *out++ = uchar(group >> 16);
            *out++ = uchar(group >> 8);
            *out++ = uchar(group);
            group = 0;
            held = 0;
        }
    }
    // Two characters hold 12 bits for one byte, so the low 4 are dropped: "_w" is 0xFF0 and gives
    // 0xFF. Three hold 18 bits for two bytes, and the low 2 go.
    if (held == 2) {
        *out++ = uchar(group >> 4);
    } else if (held == 3) {
        *out++ = uchar(group >> 10);
        *out++ = uchar(group >> 2);
    }
    return bytes;
}

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// A member that must be base64url text.
QByteArray fieldBytes(simdjson::dom::object envelope, const char *key)
{
    std::string_view text;
    if (envelope[key].get_string().get(text) != simdjson::SUCCESS)
        throw HandoffCryptoException(QStringLiteral("bad fields"));
    try {
        return decodeB64u(text.data(), qsizetype(text.size()));
    } catch (const B64uFormatError &) {
        throw HandoffCryptoException(QStringLiteral("bad fields"));
    }
}

bool isVersionOne(simdjson::dom::element value)
{
    int64_t whole = 0;
    uint64_t positive = 0;
    double number = 0;
    if (value.get_int64().get(whole) == simdjson::SUCCESS)
        return whole == 1;
    if (value.get_uint64().get(positive) == simdjson::SUCCESS)
        return positive == 1;
    return value.get_double().get(number) == simdjson::SUCCESS && number == 1.0;
}

} // namespace

// _what is made from toString(), which reads _message, so _message has to be declared first.
// Keeping the bytes lets what() return a pointer that lives as long as the exception.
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
    QString text(encodedLength(bytes.size()), Qt::Uninitialized);
    encodeInto(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QByteArray b64uDecode(QStringView text)
{
    return decodeB64u(text.utf16(), text.size());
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
    // Counted in characters and checked before anything is decoded; exactly 262144 still passes.
    // As the box is encoded twice, that is room for 147348 plain bytes in an envelope from
    // sealHandoff().
    if (envelope.size() > kMaxEnvelope)
        throw HandoffCryptoException(QStringLiteral("too big"));
    QByteArray json;
    try {
        json = decodeB64u(envelope.utf16(), envelope.size(), simdjson::SIMDJSON_PADDING);
    } catch (const B64uFormatError &) {
        throw HandoffCryptoException(QStringLiteral("not a blob"));
    }
    // One parser per thread keeps its buffers between envelopes; it also
    // refuses text that is not UTF-8.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    // The last argument tells the parser not to copy the text, which it may then read past its
    // end; the spare capacity asked for above is there for that.
    if (parser.parse(json.constData(), size_t(json.size()), false).get(root) != simdjson::SUCCESS)
        throw HandoffCryptoException(QStringLiteral("not a blob"));
    simdjson::dom::object fields;
    std::string_view alg;
    simdjson::dom::element version;
    if (root.get_object().get(fields) != simdjson::SUCCESS || fields["v"].get(version) != simdjson::SUCCESS
        || !isVersionOne(version) || fields["alg"].get_string().get(alg) != simdjson::SUCCESS || alg != "nacl-box")
        throw HandoffCryptoException(QStringLiteral("unknown format"));
    // The fields still point into the parser, which the next parse on this thread reuses;
    // fieldBytes() returns decoded copies.
    const QByteArray epk = fieldBytes(fields, "epk");
    const QByteArray nonce = fieldBytes(fields, "n");
    const QByteArray box = fieldBytes(fields, "c");
    // The box must hold at least the authenticator, else the size of plain would be negative. A
    // box of exactly that size opens to empty bytes.
    if (epk.size() != kKeyBytes || nonce.size() != kNonceBytes || box.size() < kMacBytes)
        throw HandoffCryptoException(QStringLiteral("bad sizes"));
    readySodium();
    QByteArray plain(box.size() - kMacBytes, Qt::Uninitialized);
    // The authenticator is checked before anything is decrypted, so a changed box or nonce and
    // another receiver's key all fail in the same way.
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
    // Random bytes are drawn in this order, 32 for the secret key and then 24 for the nonce, which
    // a test source sees as separate calls. The ephemeral secret is not written to the envelope;
    // the receiver needs only the public half.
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
    QByteArray json;
    json.reserve(80 + encodedLength(box.size()));
    json += "{\"v\":1,\"alg\":\"nacl-box\",\"epk\":\"";
    appendB64u(json, ephemeral.publicKey());
    json += "\",\"n\":\"";
    appendB64u(json, nonce);
    json += "\",\"c\":\"";
    appendB64u(json, box);
    json += "\"}";
    return b64uEncode(json);
}

} // namespace zelvo
