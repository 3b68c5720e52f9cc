#pragma once

#include "core/hugepages.h"
#include "core/textarena.h"

#include <QByteArrayView>
#include <QChar>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace zelvo {

// The slots of a flat table for count values: a power of two, at most
// half full.
inline size_t flatTableSize(qsizetype count)
{
    size_t size = 16;
    while (size < size_t(count) * 2)
        size *= 2;
    return size;
}

// A set of texts looked up by a hash worked out beforehand: the table keeps
// only (hash, value) pairs and asks textOf(value) for the stored text when
// two hashes meet, so the texts are neither copied nor compared along a
// probe sequence of unrelated keys. Values are not negative.
class ViewTable {
public:
    static quint64 hashOf(QStringView text) { return quint64(qHash(text, size_t(0x9e3779b97f4a7c15ULL))); }
    static quint64 hashOf(QByteArrayView bytes) { return quint64(qHash(bytes, size_t(0x9e3779b97f4a7c15ULL))); }

    void reserve(qsizetype count)
    {
        if (const size_t size = flatTableSize(count); size > _slots.size())
            rehash(size);
    }

    // The value stored for the text, or -1. Text is a view of the kind
    // textOf gives, UTF-16 or bytes.
    template <typename Text, typename TextOf>
    int find(quint64 hash, Text text, TextOf textOf) const
    {
        if (_slots.empty())
            return -1;
        for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
            const Slot &slot = _slots[i];
            if (slot.value < 0)
                return -1;
            if (slot.hash == quint32(hash) && textOf(slot.value) == text)
                return slot.value;
        }
    }

    // For a text not in the table.
    void insert(quint64 hash, int value)
    {
        if (size_t(_count + 1) * 2 > _slots.size())
            rehash(std::max<size_t>(16, _slots.size() * 2));
        place(quint32(hash), value);
        ++_count;
    }

private:
    // The hash's low half: it places the slot (a table has fewer than 2^32
    // slots) and tells most other texts apart without reading them.
    struct Slot {
        quint32 hash = 0;
        qint32 value = -1;
    };

    void place(quint32 hash, int value)
    {
        size_t i = hash & _mask;
        while (_slots[i].value >= 0)
            i = (i + 1) & _mask;
        _slots[i] = {hash, value};
    }

    void rehash(size_t size)
    {
        HugeVector<Slot> old = std::exchange(_slots, HugeVector<Slot>(size));
        _mask = size - 1;
        for (const Slot &slot : old) {
            if (slot.value >= 0)
                place(slot.hash, slot.value);
        }
    }

    HugeVector<Slot> _slots;
    size_t _mask = 0;
    qsizetype _count = 0;
};

// A set of ids: one probe of a flat table where a QSet takes a node walk,
// and the ids of a million streams are claimed one by one on the longest
// path of a conversion. Ids are mixed before they place a slot, as stream
// ids often come in runs.
class M3uIdSet {
public:
    void reserve(qsizetype count)
    {
        if (const size_t size = flatTableSize(count); size > _slots.size())
            rehash(size);
    }

    bool contains(qint64 id) const
    {
        if (id == kEmpty)
            return _hasEmpty;
        if (_slots.empty())
            return false;
        for (size_t i = slotOf(id);; i = (i + 1) & _mask) {
            if (_slots[i] == id)
                return true;
            if (_slots[i] == kEmpty)
                return false;
        }
    }

    // Whether the id was not in the set before.
    bool insert(qint64 id)
    {
        if (id == kEmpty)
            return !std::exchange(_hasEmpty, true);
        if (size_t(_count + 1) * 2 > _slots.size())
            rehash(std::max<size_t>(16, _slots.size() * 2));
        size_t i = slotOf(id);
        for (; _slots[i] != kEmpty; i = (i + 1) & _mask) {
            if (_slots[i] == id)
                return false;
        }
        _slots[i] = id;
        ++_count;
        return true;
    }

private:
    static constexpr qint64 kEmpty = std::numeric_limits<qint64>::min();

    size_t slotOf(qint64 id) const
    {
        return size_t((quint64(id) * 0x9e3779b97f4a7c15ULL) >> 32) & _mask;
    }

    void rehash(size_t size)
    {
        HugeVector<qint64> old = std::exchange(_slots, HugeVector<qint64>(size, kEmpty));
        _mask = size - 1;
        _count = 0;
        for (const qint64 id : old) {
            if (id != kEmpty)
                insert(id);
        }
    }

    HugeVector<qint64> _slots;
    size_t _mask = 0;
    qsizetype _count = 0;
    bool _hasEmpty = false;
};

} // namespace zelvo
