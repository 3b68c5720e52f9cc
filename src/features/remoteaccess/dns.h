#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace zelvo {

// One answer record of a parsed reply.
struct DnsRecord {
    QString name;
    int type = 0;               // 1 A, 5 CNAME, 12 PTR, others as their number
    std::optional<QString> data; // PTR/CNAME target, A as dotted quad

    bool operator==(const DnsRecord &) const = default;
};

// The least DNS needed to ask a home router for the PTR name of an address.
// The parser reads replies from the LAN: every read is bounded.
struct Dns {
    // "192.168.1.20" → "20.1.168.192.in-addr.arpa".
    static QString reverseName(const QString &ipv4);
    // A recursive PTR query; throws std::invalid_argument "label too long"
    // for a label over 63 bytes.
    static QByteArray query(quint16 id, const QString &name);
    // The answer records; empty for an error reply; none for a message that
    // is not a whole reply to that id.
    static std::optional<QList<DnsRecord>> parse(const QByteArray &bytes, quint16 id);
    // The name at offset and the offset after it, or none (a 65th pointer
    // jump, over 255 bytes of labels, a read outside the message).
    static std::optional<std::pair<QString, int>> readName(const QByteArray &bytes, int offset);

    static constexpr int kMaxJumps = 64;
    static constexpr int kMaxNameBytes = 255;
};

} // namespace zelvo
