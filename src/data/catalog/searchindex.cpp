#include "data/catalog/searchindex.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelvo {

PlaceBits::PlaceBits(qsizetype size, bool all)
    : _words(size_t((size + 63) / 64), all ? ~quint64(0) : 0), _size(size)
{
    if (all && (size & 63) != 0)
        _words.back() = (quint64(1) << (size & 63)) - 1;
}

qsizetype PlaceBits::count() const
{
    qsizetype n = 0;
    for (quint64 word : _words)
        n += std::popcount(word);
    return n;
}

qsizetype findUnits(QStringView text, qsizetype from, QStringView needle)
{
    const qsizetype size = text.size();
    const qsizetype m = needle.size();
    if (from < 0)
        from = 0;
    if (m == 0)
        return from <= size ? from : -1;
    if (m > size - from)
        return -1;
    const char16_t *hay = text.utf16();
    const char16_t *want = needle.utf16();
    const qsizetype lastStart = size - m;
    qsizetype i = from;
    auto restMatches = [&](qsizetype at) {
        return m <= 2 || std::memcmp(hay + at + 1, want + 1, size_t(m - 2) * sizeof(char16_t)) == 0;
    };
#ifdef __SSE2__
    // Candidates are where both the first and the last unit match, eight
    // starts at once; the rest is compared only there.
    const __m128i first = _mm_set1_epi16(short(want[0]));
    const __m128i last = _mm_set1_epi16(short(want[m - 1]));
    for (; i + 8 <= lastStart + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
        while (mask != 0) {
            const int bit = std::countr_zero(mask);
            const qsizetype at = i + bit / 2;
            if (restMatches(at))
                return at;
            mask &= ~(3u << bit); // two mask bits per unit
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (hay[i] == want[0] && hay[i + m - 1] == want[m - 1] && restMatches(i))
            return i;
    }
    return -1;
}

SearchNames::SearchNames(QString text, std::vector<quint32> starts) : _text(std::move(text)), _starts(std::move(starts))
{
    _indexUnits();
}

// A one-letter search, the first key typed, hits most names, and a scan
// stops at each of them: for a unit that a sixteenth of the names or more
// hold, its places are kept, so that the search is a copy of them. Units
// of fewer names scan quickly; the share bounds what is kept to twice the
// text's size whatever the script. Small sections scan quickly anyway.
void SearchNames::_indexUnits()
{
    constexpr qsizetype kFromNames = 4096;
    const qsizetype n = size();
    if (n < kFromNames)
        return;
    // not utf16(): that copies a text of a snapshot out first (see fromRawData)
    const char16_t *text = reinterpret_cast<const char16_t *>(_text.constData());
    std::vector<qint32> names(0x10000, 0);
    std::vector<qint32> seen(0x10000, -1); // the last place counted, then the unit's slot
    for (qsizetype place = 0; place < n; ++place) {
        const quint32 end = _starts[size_t(place) + 1] - 1; // before the '\0'
        for (quint32 i = _starts[size_t(place)]; i < end; ++i) {
            const char16_t unit = text[i];
            if (seen[unit] != qint32(place)) {
                seen[unit] = qint32(place);
                ++names[unit];
            }
        }
    }
    for (quint32 unit = 0; unit < 0x10000; ++unit) {
        seen[unit] = -1;
        if (names[unit] >= n / 16) {
            seen[unit] = qint32(_unitPlaces.size());
            _unitPlaces.emplace_back(char16_t(unit), PlaceBits(n));
        }
    }
    if (_unitPlaces.empty())
        return;
    for (qsizetype place = 0; place < n; ++place) {
        const quint32 end = _starts[size_t(place) + 1] - 1;
        for (quint32 i = _starts[size_t(place)]; i < end; ++i) {
            if (const qint32 slot = seen[text[i]]; slot >= 0)
                _unitPlaces[size_t(slot)].second.set(quint32(place));
        }
    }
}

SearchNames SearchNames::of(const ItemList &items)
{
    qsizetype units = 0;
    for (const ItemPtr &item : items)
        units += item->searchName.size() + 1;
    QString text(units, Qt::Uninitialized);
    std::vector<quint32> starts;
    starts.reserve(size_t(items.size()) + 1);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype at = 0;
    for (const ItemPtr &item : items) {
        starts.push_back(quint32(at));
        const QString &name = item->searchName;
        // not utf16(): that copies a text of a snapshot out first (see
        // fromRawData), changing an item other threads read
        std::memcpy(out + at, name.constData(), size_t(name.size()) * sizeof(char16_t));
        at += name.size();
        out[at++] = u'\0';
    }
    starts.push_back(quint32(at));
    return SearchNames(std::move(text), std::move(starts));
}

QStringView SearchNames::name(qsizetype place) const
{
    const qsizetype start = _starts[size_t(place)];
    return QStringView(_text).mid(start, qsizetype(_starts[size_t(place) + 1]) - start - 1);
}

PlaceBits SearchNames::matching(QStringView needle) const
{
    const qsizetype n = size();
    if (needle.isEmpty())
        return PlaceBits(n, true);
    const qsizetype m = needle.size();
    if (m == 1) {
        const auto kept = std::lower_bound(_unitPlaces.cbegin(), _unitPlaces.cend(), needle.front().unicode(),
                                           [](const auto &entry, char16_t unit) { return entry.first < unit; });
        if (kept != _unitPlaces.cend() && kept->first == needle.front().unicode())
            return kept->second;
    }
    PlaceBits bits(n);
    const QStringView text(_text);
    qsizetype from = 0;
    size_t place = 0;
    while (true) {
        const qsizetype at = findUnits(text, from, needle);
        if (at < 0)
            break;
        // Hits come in order: the owner is this name or one soon after,
        // found by doubling steps from here, then a binary search of the
        // last step (a search of all the rest strays over the whole list).
        if (qsizetype(_starts[place + 1]) <= at) {
            size_t low = place + 1;
            size_t step = 1;
            while (low + step < _starts.size() && qsizetype(_starts[low + step]) <= at) {
                low += step;
                step *= 2;
            }
            const size_t high = std::min(low + step, _starts.size());
            place = size_t(std::upper_bound(_starts.begin() + qsizetype(low), _starts.begin() + qsizetype(high),
                                            quint32(at)) - _starts.begin()) - 1;
        }
        const qsizetype next = _starts[place + 1];
        if (at + m < next) { // inside the name, before its '\0'
            bits.set(quint32(place));
            from = next;
        } else {
            from = at + 1;
        }
    }
    return bits;
}

namespace {

// The categories, the adult places, each place's categories and the
// names, once the items and orders are set; membersOf(id, out) appends the
// places of a category id's list (and may add items).
template <class Members>
void completeIndex(SectionIndex &index, const Catalog &catalog, Section section, Members &&membersOf)
{
    const QList<Category> &categories = catalog.categories(section);
    index.memberStart.reserve(size_t(categories.size()) + 1);
    for (const Category &category : categories) {
        index.memberStart.push_back(quint32(index.members.size()));
        membersOf(category.id, index.members);
    }
    index.memberStart.push_back(quint32(index.members.size()));

    std::vector<quint32> adult;
    const QSet<QString> adultIds = catalog.adultCategoryIds(section);
    for (const QString &id : adultIds)
        membersOf(id, adult);
    std::sort(adult.begin(), adult.end());
    adult.erase(std::unique(adult.begin(), adult.end()), adult.end());
    index.adultPlaces = std::move(adult);

    // Each place's categories, in the category list's order.
    const size_t places = size_t(index.items.size());
    std::vector<quint32> &start = index.catStart;
    start.assign(places + 1, 0);
    for (quint32 member : index.members)
        ++start[member + 1];
    for (size_t p = 0; p < places; ++p)
        start[p + 1] += start[p];
    index.catFlat.resize(index.members.size());
    std::vector<quint32> fill(start.begin(), start.end() - 1);
    for (size_t c = 0; c + 1 < index.memberStart.size(); ++c)
        for (quint32 k = index.memberStart[c]; k < index.memberStart[c + 1]; ++k)
            index.catFlat[fill[index.members[k]]++] = quint32(c);
}

} // namespace

std::shared_ptr<const SectionIndex> SectionIndex::build(const Catalog &catalog, Section section)
{
    auto index = std::make_shared<SectionIndex>();
    ItemList &items = index->items;
    items = catalog.items(section);
    QHash<const CatalogItem *, quint32> placeOf;
    placeOf.reserve(items.size());
    // Backwards, so that an item the list holds twice has its first place.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        placeOf.insert(items.at(i).get(), quint32(i));
    auto place = [&](const ItemPtr &item) {
        const auto found = placeOf.constFind(item.get());
        if (found != placeOf.cend())
            return *found;
        const quint32 added = quint32(items.size());
        items.append(item);
        placeOf.insert(item.get(), added);
        return added;
    };
    // The lists are named and const throughout: a loop over a returned
    // copy itself would detach it, copying the list first.
    const ItemList listed = items;
    for (SortMode mode : kSortModes) {
        const ItemList list = catalog.orderedItems(section, mode);
        std::vector<quint32> &order = index->orders[size_t(mode)];
        order.reserve(size_t(list.size()));
        if (list.constData() == listed.constData() && list.size() == listed.size()) {
            for (qsizetype i = 0; i < list.size(); ++i)
                order.push_back(quint32(i));
            continue;
        }
        for (const ItemPtr &item : list)
            order.push_back(place(item));
    }
    completeIndex(*index, catalog, section, [&](const QString &id, std::vector<quint32> &out) {
        const ItemList members = catalog.itemsInCategory(section, id);
        for (const ItemPtr &item : members)
            out.push_back(place(item));
    });
    index->names = SearchNames::of(index->items);
    return index;
}

std::shared_ptr<const SectionIndex> SectionIndex::fromPlaces(const Catalog &catalog, Section section, ItemList items,
                                                             std::array<std::optional<std::vector<quint32>>, kSortModes.size()> orders,
                                                             const QHash<QString, std::vector<quint32>> &membersOf,
                                                             SearchNames names)
{
    auto index = std::make_shared<SectionIndex>();
    index->items = std::move(items);
    for (size_t mode = 0; mode < orders.size(); ++mode) {
        if (orders[mode]) {
            index->orders[mode] = std::move(*orders[mode]);
        } else {
            index->orders[mode].resize(size_t(index->items.size()));
            for (size_t i = 0; i < index->orders[mode].size(); ++i)
                index->orders[mode][i] = quint32(i);
        }
    }
    completeIndex(*index, catalog, section, [&](const QString &id, std::vector<quint32> &out) {
        const auto found = membersOf.constFind(id);
        if (found != membersOf.cend())
            out.insert(out.end(), found->begin(), found->end());
    });
    index->names = std::move(names);
    return index;
}

} // namespace zelvo
