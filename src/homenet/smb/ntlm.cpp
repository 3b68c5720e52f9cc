/*
 * Builds and reads the messages of an NTLMv2 sign-in. The bytes of ntlmType1 go out first,
 * extractNtlmType2 cuts the server's challenge out of the reply, and buildType3 turns that and the
 * credentials into the final message. Inside buildType3 the password becomes a response key, the
 * key and challenge become proofs, and encodeType3 lays out the result. The functions keep no
 * state between calls, so the caller carries the challenge from one step to the next.
 */
#include "homenet/smb/ntlm.h"

#include "homenet/smb/md4.h"
#include "homenet/smb/rc4.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>

namespace zelvo::smb {

namespace ntlm_detail {

void putLe16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
}

// Does not check bounds: the caller makes sure that at + 1 lies inside. The quint8 casts keep
// bytes from 0x80 up from sign-extending over the higher bits.
quint32 le16(QByteArrayView b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}

quint32 le32(QByteArrayView b, qsizetype at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Bytes ahead of the body in a security buffer offset: the SMB2 header.
constexpr qsizetype Smb2HeaderSize = 64;
constexpr qsizetype ChallengeMinSize = 32;
constexpr qsizetype Type3FixedSize = 64;
constexpr quint16 MsvAvEol = 0;
constexpr quint16 MsvAvTimestamp = 7;

} // namespace ntlm_detail

QByteArray ntlmSignature()
{
    return QByteArray("NTLMSSP", 8);
}

QByteArray ntlmType1()
{
    using namespace ntlm_detail;
    QByteArray out = ntlmSignature();
    putLe32(out, 1);
    putLe32(out, NtlmFlags);
    out.append(16, '\0'); // domain and workstation fields, both empty
    return out;
}

std::optional<QByteArray> extractNtlmType2(QByteArrayView body)
{
    using namespace ntlm_detail;
    if (body.size() < 8)
        return std::nullopt;
    // The offset field counts from the start of the SMB2 header, but body begins after it: a field
    // of 72 means index 8 here. A field below 64 turns negative and is refused below.
    const qsizetype offset = qsizetype(le16(body, 4)) - Smb2HeaderSize;
    const qsizetype length = le16(body, 6);
    if (length == 0 || offset < 0 || offset + length > body.size())
        return std::nullopt;
    const QByteArray buffer = body.sliced(offset, length).toByteArray();
    const qsizetype at = buffer.indexOf(ntlmSignature());
    if (at < 0 || buffer.size() - at < ChallengeMinSize)
        return std::nullopt;
    return buffer.sliced(at);
}

NtlmChallenge parseNtlmChallenge(QByteArrayView message)
{
    using namespace ntlm_detail;
    NtlmChallenge result;
    if (message.size() < ChallengeMinSize)
        return result;
    result.serverChallenge = message.sliced(24, 8).toByteArray();
    // The target information's length and offset fields end at byte 48. A message of 32 to 47
    // bytes still yields its server challenge, with targetInfo left empty.
    if (message.size() >= 48) {
        // Held in 64 bits so that a 32-bit offset near its maximum plus the length cannot wrap
        // around and pass the bounds check.
        const qint64 length = le16(message, 40);
        const qint64 offset = le32(message, 44);
        if (length != 0 && offset + length <= message.size())
            result.targetInfo = message.sliced(offset, length).toByteArray();
    }
    return result;
}

std::optional<QByteArray> extractTimestamp(QByteArrayView targetInfo)
{
    using namespace ntlm_detail;
    qsizetype at = 0;
    // Walks records of id, length and value. Each round advances by at least 4, so zero lengths
    // cannot stall it; a length running past the end makes the remainder negative and stops the
    // loop.
    while (targetInfo.size() - at >= 4) {
        const quint32 id = le16(targetInfo, at);
        const qsizetype length = le16(targetInfo, at + 2);
        if (id == MsvAvEol)
            break;
        // A time stamp shorter than its 8 bytes is not one.
        if (id == MsvAvTimestamp && length >= 8 && at + 4 + length <= targetInfo.size())
            return targetInfo.sliced(at + 4, 8).toByteArray();
        at += 4 + length;
    }
    return std::nullopt;
}

QByteArray nowFiletime()
{
    // Milliseconds become 100 ns steps, then the span from 1601 to 1970 is added: 1 ms after the
    // Unix epoch gives 116444736000010000.
    const quint64 filetime = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000 + 116444736000000000ull;
    QByteArray out;
    for (int i = 0; i < 8; ++i)
        out.append(char(filetime >> (8 * i)));
    return out;
}

QByteArray utf16le(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        ntlm_detail::putLe16(out, c.unicode());
    return out;
}

QByteArray hmacMd5(QByteArrayView key, QByteArrayView data)
{
    return QMessageAuthenticationCode::hash(data.toByteArray(), key.toByteArray(), QCryptographicHash::Md5);
}

QByteArray ntowfv2(const QString &user, const QString &domain, const QString &password)
{
    return hmacMd5(md4(utf16le(password)), utf16le(user.toUpper() + domain));
}

NtlmV2Response ntlmV2Response(QByteArrayView responseKey, QByteArrayView serverChallenge,
                              QByteArrayView clientChallenge, QByteArrayView timestamp,
                              QByteArrayView targetInfo)
{
    // With an 8-byte time stamp and client challenge, the blob is 32 bytes plus targetInfo. The
    // same bytes are hashed and sent, since the server recomputes the proof over what it receives.
    QByteArray blob;
    blob.append("\x01\x01", 2);
    blob.append(6, '\0');
    blob.append(timestamp);
    blob.append(clientChallenge);
    blob.append(4, '\0');
    blob.append(targetInfo);
    blob.append(4, '\0');

    NtlmV2Response r;
    r.ntProofStr = hmacMd5(responseKey, serverChallenge.toByteArray() + blob);
    r.ntResponse = r.ntProofStr + blob;
    r.lmResponse = hmacMd5(responseKey, serverChallenge.toByteArray() + clientChallenge.toByteArray())
        + clientChallenge.toByteArray();
    r.sessionBaseKey = hmacMd5(responseKey, r.ntProofStr);
    return r;
}

QByteArray encodeType3(const Type3Parts &parts)
{
    using namespace ntlm_detail;
    // Both loops below follow this order, which is what makes each offset point at its own
    // payload.
    const QByteArray *items[] = {&parts.lmResponse, &parts.ntResponse,  &parts.domain,
                                 &parts.user,       &parts.workstation, &parts.encryptedRandomSessionKey};
    QByteArray out = ntlmSignature();
    putLe32(out, 3);
    // With a 24-byte lmResponse, that item lies at 64 and ntResponse starts at 88.
    quint32 offset = Type3FixedSize;
    for (const QByteArray *item : items) {
        putLe16(out, quint16(item->size()));
        putLe16(out, quint16(item->size()));
        putLe32(out, offset);
        offset += quint32(item->size());
    }
    putLe32(out, parts.flags);
    for (const QByteArray *item : items)
        out.append(*item);
    return out;
}

Type3 buildType3(QByteArrayView challenge, const NtlmCredentials &credentials, const SmbRandom &random)
{
    // An anonymous login reads neither the challenge nor random bytes. Its message is 65 bytes:
    // the fixed part and the single zero byte of lmResponse.
    if (credentials.username.isEmpty()) {
        Type3Parts parts;
        parts.lmResponse = QByteArray(1, '\0');
        parts.flags = NtlmAnonymousFlags;
        return {encodeType3(parts), std::nullopt};
    }

    const NtlmChallenge parsed = parseNtlmChallenge(challenge);
    const std::optional<QByteArray> serverTime = extractTimestamp(parsed.targetInfo);
    const QByteArray responseKey = ntowfv2(credentials.username, credentials.domain, credentials.password);
    const QByteArray clientChallenge = random.bytes(8);
    const NtlmV2Response response = ntlmV2Response(responseKey, parsed.serverChallenge, clientChallenge,
                                                   serverTime.value_or(nowFiletime()), parsed.targetInfo);
    // The caller gets this key in the clear, while the message carries it only RC4-encrypted under
    // the session base key, which the server can derive for itself.
    const QByteArray exportedSessionKey = random.bytes(16);

    Type3Parts parts;
    // A server that sends its time stamp expects no LMv2 response: zeros in
    // its place.
    parts.lmResponse = serverTime ? QByteArray(24, '\0') : response.lmResponse;
    parts.ntResponse = response.ntResponse;
    parts.domain = utf16le(credentials.domain);
    parts.user = utf16le(credentials.username);
    parts.workstation = utf16le(QString::fromLatin1(NtlmWorkstation));
    parts.encryptedRandomSessionKey = rc4(response.sessionBaseKey, exportedSessionKey);
    parts.flags = NtlmFlags;
    return {encodeType3(parts), exportedSessionKey};
}

} // namespace zelvo::smb
