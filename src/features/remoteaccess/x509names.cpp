/*
 * Picks names out of certificate bytes by searching for an identifier's byte pattern and reading
 * the DER value behind it. Both scans get their lengths from _len and compare them with the buffer
 * before reading contents; a candidate that does not fit is usually passed over and the search
 * goes on. commonName does the like for a subject already turned into text.
 */
#include "features/remoteaccess/x509names.h"

#include <QRegularExpression>

namespace zelvo {

// Below 0x80 the byte is the length itself; otherwise its low seven bits count the length bytes
// after it: 82 01 0A gives 266, with contents at offset + 3. More than three are refused, which
// keeps the length under 2^24. The contents may still run past the end, so callers must check.
std::optional<std::pair<int, int>> X509Names::_len(const QByteArray &der, int offset)
{
    const int size = int(der.size());
    if (offset < 0 || offset >= size)
        return std::nullopt;
    const int first = uchar(der[offset]);
    if (first < 0x80)
        return std::pair {first, offset + 1};
    const int count = first & 0x7F;
    if (first == 0x80 || count > 3 || offset + count >= size)
        return std::nullopt;
    int length = 0;
    for (int i = 1; i <= count; ++i)
        length = (length << 8) | uchar(der[offset + i]);
    return std::pair {length, offset + 1 + count};
}

std::optional<QString> X509Names::commonNameFromDer(const QByteArray &der)
{
    static const QByteArray oid("\x06\x03\x55\x04\x03", 5);
    const int size = int(der.size());
    std::optional<QString> found;
    for (int i = 0; i + 7 < size; ++i) {
        if (der.at(i) != 0x06 || QByteArrayView(der).sliced(i, 5) != oid)
            continue;
        const int tag = uchar(der[i + 5]);
        // UTF8String, PrintableString and IA5String; the last two hold ASCII, so one UTF-8
        // decoding serves all three.
        if (tag != 0x0C && tag != 0x13 && tag != 0x16)
            continue;
        const auto len = _len(der, i + 6);
        if (!len || len->second + len->first > size)
            continue;
        found = QString::fromUtf8(der.constData() + len->second, len->first);
    }
    return found;
}

QStringList X509Names::subjectAltNames(const QByteArray &der)
{
    static const QByteArray oid("\x06\x03\x55\x1D\x11", 5);
    const int size = int(der.size());
    for (int p = 0; p + 5 < size; ++p) {
        if (der.at(p) != 0x06 || QByteArrayView(der).sliced(p, 5) != oid)
            continue;
        int q = p + 5;
        // A critical extension has a BOOLEAN between its identifier and the OCTET STRING that
        // wraps the list.
        if (uchar(der[q]) == 0x01) {
            const auto flag = _len(der, q + 1);
            if (!flag)
                return {};
            q = flag->second + flag->first;
        }
        if (q >= size || uchar(der[q]) != 0x04)
            continue;
        const auto octets = _len(der, q + 1);
        if (!octets || octets->second >= size || uchar(der[octets->second]) != 0x30)
            continue;
        const auto seq = _len(der, octets->second + 1);
        if (!seq)
            continue;
        QStringList names;
        int at = seq->second;
        const int end = std::min(size, seq->second + seq->first);
        while (at < end) {
            const int tag = uchar(der[at]);
            const auto element = _len(der, at + 1);
            // A broken element ends the list but keeps the names read before it.
            if (!element || element->second + element->first > size)
                break;
            if (tag == 0x82)
                names.append(QString::fromLatin1(der.constData() + element->second, element->first));
            at = element->second + element->first;
        }
        return names;
    }
    return {};
}

std::optional<QString> X509Names::commonName(const QString &subjectText)
{
    // The key must open the text or follow a slash or comma, so "CN=a, O=b" gives "a".
    static const QRegularExpression pattern(QStringLiteral("(?:^|[/,]\\s*)CN=([^/,]+)"));
    const QRegularExpressionMatch m = pattern.match(subjectText);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).trimmed();
}

} // namespace zelvo
