/*
 * Derives a password hash as hex text with OpenSSL and compares two such texts without revealing
 * where they differ.
 */
#include "core/pbkdf2.h"

#include <QByteArray>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace zelvo {

QString pbkdf2Hex(const QString &password, const QString &salt, int rounds)
{
    const QByteArray pass = password.toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    // The buffer's size is the key length asked for: 32 bytes here give 64 hex digits.
    QByteArray key(32, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                                     reinterpret_cast<const unsigned char *>(saltBytes.constData()),
                                     int(saltBytes.size()), std::max(rounds, 1), EVP_sha256(),
                                     int(key.size()), reinterpret_cast<unsigned char *>(key.data()));
    // OpenSSL fails here only on allocation failure; an empty answer then
    // matches no stored hash.
    if (ok != 1)
        return {};
    return QString::fromLatin1(key.toHex());
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal UTF-8 lengths must
    // return first.
    if (x.size() != y.size())
        return false;
    return CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace zelvo
