#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUtf8StringView>
#include <algorithm>
#include <type_traits>
#include <vector>

namespace zelvo {

// A text's place in an arena of UTF-8 bytes.
struct ArenaSpan {
    quint32 at = 0;
    quint32 size = 0;
};

// Appends text as UTF-8. Throws std::length_error past 4 GiB.
ArenaSpan appendToArena(QByteArray &arena, QStringView text);
// Appends text that is UTF-8 already, as it stands: it must be spelled as
// appendToArena spells it (valid UTF-8, as produced from UTF-16).
ArenaSpan appendUtf8ToArena(QByteArray &arena, QUtf8StringView text);

inline QByteArrayView arenaView(const QByteArray &arena, ArenaSpan span)
{
    return QByteArrayView(arena.constData() + span.at, span.size);
}

inline QString arenaText(const QByteArray &arena, ArenaSpan span)
{
    return span.size ? QString::fromUtf8(arenaView(arena, span)) : QString();
}

// How a map's values are laid into its arena and read back. A value type
// gives its own: a slot per entry and put/get.
template <typename Value>
struct CompactCodec;

template <>
struct CompactCodec<QString> {
    using Slot = ArenaSpan;
    static Slot put(QByteArray &arena, QStringView value) { return appendToArena(arena, value); }
    static Slot put(QByteArray &arena, QUtf8StringView value) { return appendUtf8ToArena(arena, value); }
    static QString get(const QByteArray &arena, const Slot &slot) { return arenaText(arena, slot); }
};

// A text map as its pairs, each text after its length in four bytes.
ArenaSpan appendTextMap(QByteArray &arena, const QMap<QString, QString> &map);
QMap<QString, QString> readTextMap(const QByteArray &arena, ArenaSpan span);

// A text map spelled as appendTextMap spells it, to be copied as it stands.
struct TextMapBytes {
    QByteArrayView bytes;
};

template <>
struct CompactCodec<QMap<QString, QString>> {
    using Slot = ArenaSpan;
    static Slot put(QByteArray &arena, const QMap<QString, QString> &map) { return appendTextMap(arena, map); }
    static Slot put(QByteArray &arena, TextMapBytes map)
    {
        return appendUtf8ToArena(arena, QUtf8StringView(map.bytes.data(), map.bytes.size())); // bytes as they stand
    }
    static QMap<QString, QString> get(const QByteArray &arena, const Slot &slot) { return readTextMap(arena, slot); }
};

template <typename Key, typename Value>
class CompactMapBuilder;

// A read-only map that keeps a big table in little memory: the keys in one
// sorted array, each value's texts as UTF-8 in one arena, decoded when
// looked up. A lookup is a binary search and one decoding, which is nothing
// next to what it is asked for (a stream start). Never changed once built,
// so it may be read from several threads. Keys of text are ordered by their
// UTF-8 bytes; iteration goes in that order.
template <typename Key, typename Value>
class CompactMap {
    static constexpr bool textKeys = std::is_same_v<Key, QString>;
    using Codec = CompactCodec<Value>;
    using KeySlot = std::conditional_t<textKeys, ArenaSpan, qint64>;

public:
    class const_iterator {
    public:
        // What -> gives: the decoded value, kept for the expression.
        struct Held {
            Value value;
            const Value *operator->() const { return &value; }
        };

        const_iterator() = default;
        const_iterator(const CompactMap *map, qsizetype i) : _map(map), _i(i) {}
        Key key() const { return _map->keyAt(_i); }
        Value value() const { return _map->valueAt(_i); }
        Value operator*() const { return value(); }
        Held operator->() const { return Held{value()}; }
        const_iterator &operator++() { ++_i; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++_i; return was; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a._i == b._i; }

    private:
        const CompactMap *_map = nullptr;
        qsizetype _i = 0;
    };
    using iterator = const_iterator;

    qsizetype size() const { return qsizetype(_keys.size()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return _keys.empty(); }
    bool contains(const Key &key) const { return find(key) >= 0; }

    Value value(const Key &key, const Value &fallback = Value()) const
    {
        const qsizetype i = find(key);
        return i < 0 ? fallback : valueAt(i);
    }

    const_iterator constFind(const Key &key) const
    {
        const qsizetype i = find(key);
        return i < 0 ? cend() : const_iterator(this, i);
    }
    const_iterator cbegin() const { return const_iterator(this, 0); }
    const_iterator cend() const { return const_iterator(this, size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    QList<Value> values() const
    {
        QList<Value> list;
        list.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            list.append(valueAt(i));
        return list;
    }

    // In iteration order, i in [0, size()).
    Key keyAt(qsizetype i) const
    {
        if constexpr (textKeys)
            return arenaText(_keyArena, _keys[size_t(i)]);
        else
            return _keys[size_t(i)];
    }
    Value valueAt(qsizetype i) const { return Codec::get(_arena, _slots[size_t(i)]); }
    // A text key's UTF-8 bytes, without decoding them.
    QByteArrayView keyBytesAt(qsizetype i) const
        requires textKeys
    {
        return arenaView(_keyArena, _keys[size_t(i)]);
    }
    QByteArrayView valueBytesAt(qsizetype i) const
        requires std::is_same_v<Value, QString>
    {
        return arenaView(_arena, _slots[size_t(i)]);
    }
    // The first byte of the entry's value texts, to ask the memory for it
    // ahead of time.
    const char *valueDataAt(qsizetype i) const { return _arena.constData() + _slots[size_t(i)].at; }

    // What the map holds, in bytes: keys, slots and arenas.
    qsizetype heldBytes() const
    {
        return qsizetype(_keys.capacity() * sizeof(KeySlot) + _slots.capacity() * sizeof(typename Codec::Slot))
               + _keyArena.capacity() + _arena.capacity();
    }

    friend bool operator==(const CompactMap &a, const CompactMap &b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.keyAt(i) != b.keyAt(i) || !(a.valueAt(i) == b.valueAt(i)))
                return false;
        }
        return true;
    }
    friend bool operator==(const CompactMap &a, const QHash<Key, Value> &b)
    {
        if (a.size() != b.size())
            return false;
        for (auto it = b.cbegin(); it != b.cend(); ++it) {
            const qsizetype i = a.find(it.key());
            if (i < 0 || !(a.valueAt(i) == it.value()))
                return false;
        }
        return true;
    }
    // For test failures: the size, as the values need not print.
    friend char *toString(const CompactMap &map)
    {
        return qstrdup(QByteArray("CompactMap(" + QByteArray::number(map.size()) + " entries)").constData());
    }

private:
    friend class CompactMapBuilder<Key, Value>;

    qsizetype find(const Key &key) const
    {
        if constexpr (textKeys) {
            // Spelled as the arena spells it, which toUtf8() need not.
            QByteArray bytes;
            appendToArena(bytes, key);
            const auto it = std::lower_bound(_keys.cbegin(), _keys.cend(), QByteArrayView(bytes),
                                             [this](const ArenaSpan &span, QByteArrayView wanted) {
                                                 return arenaView(_keyArena, span).compare(wanted) < 0;
                                             });
            if (it == _keys.cend() || arenaView(_keyArena, *it) != QByteArrayView(bytes))
                return -1;
            return it - _keys.cbegin();
        } else {
            const auto it = std::lower_bound(_keys.cbegin(), _keys.cend(), key);
            return it == _keys.cend() || *it != key ? -1 : it - _keys.cbegin();
        }
    }

    std::vector<KeySlot> _keys; // sorted, distinct
    std::vector<typename Codec::Slot> _slots;
    QByteArray _keyArena; // text keys only
    QByteArray _arena;
};

} // namespace zelvo
