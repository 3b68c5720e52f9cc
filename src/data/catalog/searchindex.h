#pragma once

#include "data/catalog/catalog.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <bit>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

// One bit per place of a section index.
class PlaceBits {
public:
    PlaceBits() = default;
    explicit PlaceBits(qsizetype size, bool all = false);

    void set(quint32 place) { _words[place >> 6] |= quint64(1) << (place & 63); }
    bool test(quint32 place) const { return (_words[place >> 6] >> (place & 63)) & 1; }
    qsizetype size() const { return _size; }
    qsizetype count() const;
    // Calls f(place) for every set place, in ascending order.
    template <class F>
    void forEach(F &&f) const
    {
        for (size_t w = 0; w < _words.size(); ++w) {
            for (quint64 word = _words[w]; word != 0; word &= word - 1)
                f(quint32(w * 64 + size_t(std::countr_zero(word))));
        }
    }

private:
    std::vector<quint64> _words;
    qsizetype _size = 0;
};

// The first place at or after from where needle's units occur in text, or
// -1: what QStringView::indexOf gives (case-sensitive), compared eight units
// at a time on the first and last unit of the needle.
qsizetype findUnits(QStringView text, qsizetype from, QStringView needle);

// The search names of a section laid end to end in one buffer, each followed
// by a '\0': a search scans this one buffer instead of one heap text per
// item. A name is found as QString::contains finds it; a hit that runs
// over the end of its name is no hit.
class SearchNames {
public:
    SearchNames() = default;
    // text: every name followed by a '\0'; starts: where each begins, and
    // one more entry for the end.
    SearchNames(QString text, std::vector<quint32> starts);
    static SearchNames of(const ItemList &items);

    qsizetype size() const { return _starts.empty() ? 0 : qsizetype(_starts.size()) - 1; }
    QStringView name(qsizetype place) const;
    // The whole buffer, names and separators.
    const QString &text() const { return _text; }
    // The places whose name contains needle (all of them for an empty one).
    PlaceBits matching(QStringView needle) const;

private:
    void _indexUnits();

    QString _text;
    std::vector<quint32> _starts;
    // The places of each unit that many names hold, by unit (see
    // _indexUnits).
    std::vector<std::pair<char16_t, PlaceBits>> _unitPlaces;
};

// What browsing and searching a section need of a catalogue, by place: the
// section's items in provider order come first, then any item that only an
// order or a category list holds. Made once per catalogue (in the worker
// that builds or reads it) and never changed.
struct SectionIndex {
    ItemList items;
    SearchNames names;
    // The places of each order (by SortMode), as Catalog::orderedItems gives it.
    std::array<std::vector<quint32>, kSortModes.size()> orders;
    // The categories of place p as positions in the section's category
    // list: catFlat[catStart[p] .. catStart[p + 1]), one entry for each
    // time the item is in that category's list.
    std::vector<quint32> catStart, catFlat;
    // The places of the category at position c, in the list's order:
    // members[memberStart[c] .. memberStart[c + 1]).
    std::vector<quint32> memberStart, members;
    // Places of the items the adult categories list, ascending, once each.
    std::vector<quint32> adultPlaces;

    const std::vector<quint32> &order(SortMode mode) const { return orders[size_t(mode)]; }

    static std::shared_ptr<const SectionIndex> build(const Catalog &catalog, Section section);
    // The same from places a reader of a stored catalogue already has,
    // with no lookup of items: items, the section's list the places refer
    // to; each order's places (none: the list's own order); the places of
    // each category id's list; the items' search names laid out. Every
    // place must lie in items.
    static std::shared_ptr<const SectionIndex>
    fromPlaces(const Catalog &catalog, Section section, ItemList items,
               std::array<std::optional<std::vector<quint32>>, kSortModes.size()> orders,
               const QHash<QString, std::vector<quint32>> &membersOf, SearchNames names);
};

} // namespace zelvo
