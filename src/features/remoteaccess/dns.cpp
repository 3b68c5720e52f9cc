/*
 * Encodes PTR queries and decodes DNS replies as plain bytes, with no socket work. An address
 * becomes a reverse name, query encodes that name under an id, and parse accepts a reply only
 * under the same id. parse walks the message with one moving offset, and readName supplies both a
 * decoded name and the offset at which the walk goes on. No state is kept between calls.
 */
#include "features/remoteaccess/dns.h"

#include "features/remoteaccess/addressrules.h"

#include <QStringList>
#include <stdexcept>

namespace zelvo {

namespace {

// The cast matters where char is signed: a byte of 0xC0 would otherwise come out negative. Neither
// reader checks bounds, so the caller must have done it.
int dnsU8(const QByteArray &b, int i) { return uchar(b[i]); }
int dnsU16(const QByteArray &b, int i) { return (uchar(b[i]) << 8) | uchar(b[i + 1]); }

void dnsPut16(QByteArray &out, int value)
{
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

} // namespace

QString Dns::reverseName(const QString &ipv4)
{
    QStringList parts = ipv4.trimmed().split(QLatin1Char('.'));
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.')) + QStringLiteral(".in-addr.arpa");
}

QByteArray Dns::query(quint16 id, const QString &name)
{
    QByteArray out;
    dnsPut16(out, id);
    // 0x0100 sets only the recursion-desired bit; the four counts after it announce one question
    // and no other records.
    dnsPut16(out, 0x0100);
    dnsPut16(out, 1);
    dnsPut16(out, 0);
    dnsPut16(out, 0);
    dnsPut16(out, 0);
    // Empty parts must be skipped, because a zero length byte ends a name on the wire.
    for (const QString &part : normalizeName(name).split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray label = part.toUtf8();
        // The limit counts UTF-8 bytes, not characters, and keeps the top two bits of the length
        // byte clear, since readName takes those as a pointer mark.
        if (label.size() > 63)
            throw std::invalid_argument("name: label too long");
        out += char(label.size());
        out += label;
    }
    out += char(0);
    dnsPut16(out, 12);
    dnsPut16(out, 1);
    return out;
}

std::optional<std::pair<QString, int>> Dns::readName(const QByteArray &bytes, int offset)
{
    QStringList labels;
    int jumps = 0;
    int counted = 0;
    std::optional<int> returnTo;
    const int size = int(bytes.size());
    while (offset >= 0 && offset < size) {
        const int len = dnsU8(bytes, offset);
        if (len == 0)
            return std::pair {labels.join(QLatin1Char('.')), returnTo ? *returnTo : offset + 1};
        if ((len & 0xC0) == 0xC0) {
            if (offset + 1 >= size)
                return std::nullopt;
            if (++jumps > kMaxJumps)
                return std::nullopt;
            const int target = ((len & 0x3F) << 8) | dnsU8(bytes, offset + 1);
            if (target >= size)
                return std::nullopt;
            // Only the first pointer fixes where the caller resumes. A pointer at offset 40 that
            // leads to 12 returns 42, however many jumps follow.
            if (!returnTo)
                returnTo = offset + 2;
            offset = target;
            continue;
        }
        if (len & 0xC0)
            return std::nullopt;
        if (offset + 1 + len > size)
            return std::nullopt;
        labels.append(QString::fromUtf8(bytes.constData() + offset + 1, len));
        // Each label costs its length byte too, so "20" adds 3; the closing zero is not counted.
        counted += len + 1;
        if (counted > kMaxNameBytes)
            return std::nullopt;
        offset += 1 + len;
    }
    return std::nullopt;
}

std::optional<QList<DnsRecord>> Dns::parse(const QByteArray &bytes, quint16 id)
{
    const int size = int(bytes.size());
    if (size < 12 || dnsU16(bytes, 0) != id || !(dnsU8(bytes, 2) & 0x80))
        return std::nullopt;
    const int rcode = dnsU8(bytes, 3) & 0x0F;
    const int questions = dnsU16(bytes, 4);
    const int answers = dnsU16(bytes, 6);
    int offset = 12;
    for (int i = 0; i < questions; ++i) {
        const auto name = readName(bytes, offset);
        if (!name || name->second + 4 > size)
            return std::nullopt;
        offset = name->second + 4;
    }
    // Checked after the questions, so an error reply with a cut-off question still gives none
    // rather than an empty list.
    if (rcode != 0)
        return QList<DnsRecord>();
    QList<DnsRecord> records;
    for (int i = 0; i < answers; ++i) {
        const auto owner = readName(bytes, offset);
        if (!owner)
            return std::nullopt;
        offset = owner->second;
        if (offset + 10 > size)
            return std::nullopt;
        const int type = dnsU16(bytes, offset);
        // Type, class and a four-byte lifetime come first, which puts the data length at byte 8 of
        // the ten fixed bytes.
        const int length = dnsU16(bytes, offset + 8);
        const int data = offset + 10;
        if (data + length > size)
            return std::nullopt;
        DnsRecord record {owner->first, type, std::nullopt};
        if (type == 12 || type == 5) {
            // The whole message is passed because the target may point back into earlier names. A
            // bad target leaves data unset but keeps the record.
            if (const auto target = readName(bytes, data))
                record.data = target->first;
        } else if (type == 1 && length == 4) {
            record.data = QStringLiteral("%1.%2.%3.%4")
                              .arg(dnsU8(bytes, data)).arg(dnsU8(bytes, data + 1)).arg(dnsU8(bytes, data + 2)).arg(dnsU8(bytes, data + 3));
        }
        records.append(record);
        // The declared length sets the next record, so data that was not understood is stepped
        // over.
        offset = data + length;
    }
    return records;
}

} // namespace zelvo
