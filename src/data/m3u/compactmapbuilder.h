#pragma once

#include "core/hugepages.h"
#include "data/m3u/compactmap.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace zelvo {

// Takes entries in any order, a key given twice keeping its last value, as
// a hash's insert does; then freezes into the map.
template <typename Key, typename Value>
class CompactMapBuilder {
    using Map = CompactMap<Key, Value>;

public:
    void reserve(qsizetype n)
    {
        reserveHuge(_map._keys, size_t(n));
        reserveHuge(_map._slots, size_t(n));
    }

    // Room for the values' bytes in the arena, when their total is known.
    void reserveValues(qsizetype bytes)
    {
        _map._arena.reserve(bytes);
        adviseHugePages(_map._arena.constData(), size_t(_map._arena.capacity()));
    }

    // value: a Value, or what the codec's put takes (a view, for texts).
    template <typename V>
    void insert(const Key &key, const V &value)
    {
        if constexpr (Map::textKeys)
            _map._keys.push_back(appendToArena(_map._keyArena, key));
        else
            _map._keys.push_back(key);
        _map._slots.push_back(Map::Codec::put(_map._arena, value));
    }

    qsizetype size() const { return qsizetype(_map._keys.size()); }

    Map freeze() &&
    {
        Map map = std::move(_map);
        _map = Map();
        auto &keys = map._keys;
        const auto less = [&map](const typename Map::KeySlot &a, const typename Map::KeySlot &b) {
            if constexpr (Map::textKeys)
                return arenaView(map._keyArena, a).compare(arenaView(map._keyArena, b)) < 0;
            else
                return a < b;
        };
        const auto same = [&less](const auto &a, const auto &b) { return !less(a, b) && !less(b, a); };
        if (!std::is_sorted(keys.cbegin(), keys.cend(), less) || hasRepeat(keys, same)) {
            std::vector<quint32> order(keys.size());
            if constexpr (Map::textKeys) {
                std::iota(order.begin(), order.end(), quint32(0));
                // Stable, so that of equal keys the last inserted comes last.
                std::stable_sort(order.begin(), order.end(),
                                 [&](quint32 a, quint32 b) { return less(keys[a], keys[b]); });
            } else {
                // The same order, each id sorted beside its place, so that
                // no comparison looks a key up far away.
                std::vector<std::pair<qint64, quint32>> placed;
                reserveHuge(placed, keys.size());
                for (size_t i = 0; i < keys.size(); ++i)
                    placed.emplace_back(keys[i], quint32(i));
                std::sort(placed.begin(), placed.end());
                for (size_t i = 0; i < placed.size(); ++i)
                    order[i] = placed[i].second;
            }
            std::vector<typename Map::KeySlot> sortedKeys;
            std::vector<typename Map::Codec::Slot> sortedSlots;
            reserveHuge(sortedKeys, order.size());
            reserveHuge(sortedSlots, order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                if (i + 1 < order.size() && same(keys[order[i]], keys[order[i + 1]]))
                    continue;
                sortedKeys.push_back(keys[order[i]]);
                sortedSlots.push_back(map._slots[order[i]]);
            }
            keys = std::move(sortedKeys);
            map._slots = std::move(sortedSlots);
        }
        keys.shrink_to_fit();
        map._slots.shrink_to_fit();
        map._keyArena.squeeze();
        map._arena.squeeze();
        return map;
    }

private:
    template <typename Keys, typename Same>
    static bool hasRepeat(const Keys &keys, Same same)
    {
        return std::adjacent_find(keys.cbegin(), keys.cend(), same) != keys.cend();
    }

    Map _map;
};

} // namespace zelvo
