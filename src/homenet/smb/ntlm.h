#pragma once

#include "homenet/smb/smbrandom.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace zelvo::smb {

// NTLMv2 sign-in messages as carried in the SMB2 session set-up. All numbers
// are little-endian, all texts UTF-16LE without terminator.

// 56, KEY_EXCH, 128, EXTENDED_SESSIONSECURITY, ALWAYS_SIGN, NTLM,
// REQUEST_TARGET, UNICODE.
inline constexpr quint32 NtlmFlags = 0xE0088205u;
// The same plus ANONYMOUS, less KEY_EXCH: an anonymous login carries no
// session key, and a server refuses KEY_EXCH without one (Samba answers
// STATUS_INVALID_PARAMETER).
inline constexpr quint32 NtlmAnonymousFlags = 0xA0088A05u;
inline constexpr char NtlmWorkstation[] = "ZELVOIPTV";

// "NTLMSSP" and a zero byte, at the start of every NTLM message.
QByteArray ntlmSignature();

// The NEGOTIATE message: 32 bytes, no domain, workstation or version.
QByteArray ntlmType1();

// The CHALLENGE message inside a SESSION_SETUP answer body: its security
// buffer searched for the NTLM signature (the SPNEGO around it is not
// parsed), from there to the buffer's end. None when the body has no buffer,
// the buffer lies outside the body, holds no signature, or what follows the
// signature is too short to hold the server challenge.
std::optional<QByteArray> extractNtlmType2(QByteArrayView sessionSetupBody);

// The only CHALLENGE fields read: the 8-byte server challenge and the target
// information (empty when absent or not inside the message). `message` starts
// at the signature and holds at least 32 bytes.
struct NtlmChallenge {
    QByteArray serverChallenge;
    QByteArray targetInfo;
};
NtlmChallenge parseNtlmChallenge(QByteArrayView message);

// The 8 bytes of the MsvAvTimestamp pair in the target information, if any.
std::optional<QByteArray> extractTimestamp(QByteArrayView targetInfo);
// Now as a FILETIME (100 ns since 1601), 8 bytes.
QByteArray nowFiletime();

QByteArray utf16le(const QString &text);
QByteArray hmacMd5(QByteArrayView key, QByteArrayView data);
// HMAC-MD5 keyed with MD4(UTF-16LE(password)) over UTF-16LE(upper-cased user
// followed by the domain as given).
QByteArray ntowfv2(const QString &user, const QString &domain, const QString &password);

// The NTLMv2 computation for one challenge.
struct NtlmV2Response {
    QByteArray ntProofStr;     // 16 bytes
    QByteArray ntResponse;     // ntProofStr followed by the blob
    QByteArray lmResponse;     // LMv2: 16-byte proof and the client challenge
    QByteArray sessionBaseKey; // also the key-exchange key
};
NtlmV2Response ntlmV2Response(QByteArrayView responseKey, QByteArrayView serverChallenge,
                              QByteArrayView clientChallenge, QByteArrayView timestamp,
                              QByteArrayView targetInfo);

// What the AUTHENTICATE message carries, texts already in UTF-16LE.
struct Type3Parts {
    QByteArray lmResponse;
    QByteArray ntResponse;
    QByteArray domain;
    QByteArray user;
    QByteArray workstation;
    QByteArray encryptedRandomSessionKey;
    quint32 flags = NtlmFlags;
};
// The fixed 64 bytes (signature, type 3, six length/length/offset fields,
// flags) and the payload in field order; no version, no MIC.
QByteArray encodeType3(const Type3Parts &parts);

struct NtlmCredentials {
    QString username; // empty: anonymous login, the password is not used
    QString password;
    QString domain;
};

struct Type3 {
    QByteArray message;
    std::optional<QByteArray> sessionKey; // the exported session key; none when anonymous
};
// The AUTHENTICATE message answering the CHALLENGE message `challenge`.
Type3 buildType3(QByteArrayView challenge, const NtlmCredentials &credentials, const SmbRandom &random);

} // namespace zelvo::smb
