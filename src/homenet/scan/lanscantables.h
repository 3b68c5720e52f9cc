#pragma once

#include "homenet/scan/lanscanresult.h"

#include <QHash>
#include <QSet>

namespace zelvo {

// A map that keeps the order in which keys were first added; a later value
// for a key takes the earlier one's place.
template <typename T>
class OrderedTable {
public:
    bool contains(const QString &key) const { return _index.contains(key); }
    void put(const QString &key, T value)
    {
        const auto at = _index.constFind(key);
        if (at != _index.cend()) {
            _values[*at] = std::move(value);
            return;
        }
        _index.insert(key, _values.size());
        _values.append(std::move(value));
    }
    const QList<T> &values() const { return _values; }

private:
    QHash<QString, qsizetype> _index;
    QList<T> _values;
};

// The tables one LAN scan run fills as it finds things, and the result
// built from them.
class LanScanTables {
public:
    OrderedTable<LanMediaServer> servers; // by identity key
    OrderedTable<QString> smb;            // host → host
    OrderedTable<QString> ftp;
    OrderedTable<LanWebdav> webdav;       // host → entry
    QStringList answered;                 // hosts that answered, first seen first

    // A described server, unless one with the same identity came first.
    void _add(LanMediaServer server);
    void addAnswered(const QString &host);
    LanScanResult _result() const;

    static quint64 _hostOrder(const QString &host, int port);
    // The normalised form of a description URL; none for anything not
    // http(s) with a host.
    static std::optional<QString> _locationKey(const QString &location);

private:
    QSet<QString> _answeredSet;
};

} // namespace zelvo
