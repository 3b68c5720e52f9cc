/*
 * Computes the 16-byte MD4 digest of a buffer in one call. The input is copied and padded to whole
 * 64-byte blocks, and each block is mixed into four running words that carry over to the next.
 * Words are read and written low byte first, whatever the byte order of the host.
 */
#include "homenet/smb/md4.h"

#include <array>

namespace zelvo::smb {

namespace md4_detail {

// The shift must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the
// rounds use 3 to 19.
quint32 rotl(quint32 x, int s)
{
    return (x << s) | (x >> (32 - s));
}

quint32 readLe32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

} // namespace md4_detail

QByteArray md4(QByteArrayView data)
{
    using md4_detail::rotl;
    std::array<quint32, 4> h {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

    // Padding: one 1 bit, zeros up to 56 mod 64, then the bit count.
    QByteArray msg = data.toByteArray();
    const quint64 bits = quint64(data.size()) * 8;
    msg.append(char(0x80));
    // A 3-byte message gets 52 zeros and ends as one block; a 56-byte one is already past the mark
    // after the 0x80 byte, so it runs on to 120 and fills two.
    while (msg.size() % 64 != 56)
        msg.append(char(0));
    for (int i = 0; i < 8; ++i)
        msg.append(char(bits >> (8 * i)));

    for (qsizetype off = 0; off < msg.size(); off += 64) {
        std::array<quint32, 16> x {};
        for (int i = 0; i < 16; ++i)
            x[i] = md4_detail::readLe32(msg.constData() + off + 4 * i);
        quint32 a = h[0], b = h[1], c = h[2], d = h[3];

        // Each step changes only its first argument, and the calls rotate the roles of the four
        // words, so their order matters.
        auto r1 = [&x](quint32 &w, quint32 p, quint32 q, quint32 r, int k, int s) {
            w = rotl(w + ((p & q) | (~p & r)) + x[k], s);
        };
        auto r2 = [&x](quint32 &w, quint32 p, quint32 q, quint32 r, int k, int s) {
            w = rotl(w + ((p & q) | (p & r) | (q & r)) + x[k] + 0x5A827999u, s);
        };
        auto r3 = [&x](quint32 &w, quint32 p, quint32 q, quint32 r, int k, int s) {
            w = rotl(w + (p ^ q ^ r) + x[k] + 0x6ED9EBA1u, s);
        };
        for (int i = 0; i < 16; i += 4) {
            r1(a, b, c, d, i, 3);
            r1(d, a, b, c, i + 1, 7);
            r1(c, d, a, b, i + 2, 11);
            r1(b, c, d, a, i + 3, 19);
        }
        for (int i = 0; i < 4; ++i) {
            r2(a, b, c, d, i, 3);
            r2(d, a, b, c, i + 4, 5);
            r2(c, d, a, b, i + 8, 9);
            r2(b, c, d, a, i + 12, 13);
        }
        // Together with the offsets 0, 8, 4 and 12, this order takes the words as 0, 8, 4, 12, 2,
        // 10, 6, 14 and so on.
        for (int i : {0, 2, 1, 3}) {
            r3(a, b, c, d, i, 3);
            r3(d, a, b, c, i + 8, 9);
            r3(c, d, a, b, i + 4, 11);
            r3(b, c, d, a, i + 12, 15);
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }

    QByteArray out;
    out.reserve(16);
    for (quint32 w : h)
        for (int i = 0; i < 4; ++i)
            out.append(char(w >> (8 * i)));
    return out;
}

} // namespace zelvo::smb
