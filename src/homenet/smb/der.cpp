/*
 * Writes tag, length and content into one buffer.
 */
#include "homenet/smb/der.h"

namespace zelvo::smb {

QByteArray der(quint8 tag, QByteArrayView content)
{
    QByteArray out;
    out.reserve(content.size() + 6);
    out.append(char(tag));
    qsizetype n = content.size();
    if (n < 128) {
        out.append(char(n));
    } else {
        // Prepending the low byte each time leaves the highest first: 300 bytes of content give
        // 0x82 0x01 0x2c.
        QByteArray length;
        while (n > 0) {
            length.prepend(char(n & 0xff));
            n >>= 8;
        }
        out.append(char(0x80 | length.size()));
        out.append(length);
    }
    out.append(content);
    return out;
}

} // namespace zelvo::smb
