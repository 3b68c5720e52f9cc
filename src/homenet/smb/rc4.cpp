/*
 * Encrypts and decrypts alike, since the key stream is only XORed onto the data.
 */
#include "homenet/smb/rc4.h"

#include <array>
#include <utility>

namespace zelvo::smb {

QByteArray rc4(QByteArrayView key, QByteArrayView data)
{
    if (key.isEmpty())
        return {};
    std::array<quint8, 256> s {};
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats to fill 256 steps: a 16-byte key starts over at i = 16.
        j = quint8(j + s[i] + quint8(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }

    QByteArray out(data.size(), Qt::Uninitialized);
    // Eight bits wide, so it wraps from 255 to 0 and stays inside s.
    quint8 i = 0;
    j = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        i = quint8(i + 1);
        j = quint8(j + s[i]);
        std::swap(s[i], s[j]);
        out[n] = char(quint8(data[n]) ^ s[quint8(s[i] + s[j])]);
    }
    return out;
}

} // namespace zelvo::smb
