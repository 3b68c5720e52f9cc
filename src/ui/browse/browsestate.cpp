/*
 * Turns one catalogue section and the user's sort, search, language and watch choices into the
 * grid's items and the rows of the category list. The setters change a piece of state and end in
 * recompute(), which refreshes the ordered list and the top and newest lists, then takes a plain
 * or a filtered path; load() leaves that call to its caller. An item is known by its place in the
 * section's index and by its position in the ordered list, and _orderedPlace and _rankOfPlace
 * translate between the two. The lists hold raw pointers, so the state also holds the catalogue
 * they point into.
 */
#include "ui/browse/browsestate.h"

#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"

#include <algorithm>

namespace zelvo {

QString BrowseRow::name(const AppLocalizations &l10n) const
{
    return fixedName ? *fixedName : l10n.pick(labelEn, labelTr);
}

namespace {

// Leaves fixedName unset, which is what makes pseudo() true. The labels are read as UTF-8 because
// the Turkish ones hold letters outside Latin-1.
BrowseRow pseudoRow(const QString &id, const char *en, const char *tr, qint64 count, const char *icon)
{
    BrowseRow row;
    row.id = id;
    row.labelEn = QString::fromUtf8(en);
    row.labelTr = QString::fromUtf8(tr);
    row.count = count;
    row.icon = QString::fromLatin1(icon);
    return row;
}

BrowseRow categoryRow(const Category &category, qint64 count)
{
    BrowseRow row;
    row.id = category.id;
    row.fixedName = category.name;
    row.count = count;
    return row;
}

BrowseRow favRow(qint64 count) { return pseudoRow(BrowseState::kFav, "Favorites", "Favoriler", count, "favorite"); }
BrowseRow topRow(qint64 count) { return pseudoRow(BrowseState::kTop, "Top 20", "İlk 20", count, "emoji_events"); }
BrowseRow newRow(qint64 count)
{
    return pseudoRow(BrowseState::kNew, "Recently Added", "Son Eklenenler", count, "fiber_new");
}

} // namespace

// The adult input may be an empty function. The others are called without a check, and calling an
// empty std::function throws.
BrowseState::BrowseState(Section section, BrowseInputs inputs) : _section(section), _in(std::move(inputs)) {}

QString BrowseState::sectionKey() const
{
    switch (_section) {
    case Section::live: return QStringLiteral("live");
    case Section::movies: return QStringLiteral("movie");
    case Section::series: return QStringLiteral("series");
    }
    return {};
}

void BrowseState::load()
{
    const QString key = sectionKey();
    if (SettingsStore *settings = _in.settings()) {
        _sort = settings->sortFor(key);
        _matchMode = settings->matchFilter(key);
    } else {
        // Without settings Live starts in the provider's order and the other sections in the
        // recent one; another load() is needed to pick up stored values later.
        _sort = _section == Section::live ? SortMode::provider : SortMode::recent;
        _matchMode = 0;
    }
    _watch = watchFilterOf(key);
    _cat = initialCategory();
}

QString BrowseState::initialCategory() const
{
    if (vod())
        return kTop;
    UserStore *store = _in.userStore();
    if (!store)
        return kAll;
    // The stored id is not checked against the catalogue here; recompute() falls back to kAll if
    // the category is gone.
    if (const auto last = store->lastCategory(sectionKey()); last && !last->isEmpty())
        return *last;
    const QStringList favs = store->favorites();
    const bool anyLive = std::any_of(favs.cbegin(), favs.cend(),
                                     [](const QString &k) { return k.startsWith(QLatin1String("live:")); });
    return anyLive ? kFav : kAll;
}

void BrowseState::resetForAccount()
{
    _query.clear();
    _catBeforeSearch.reset();
    // Makes _topAndNewest() rebuild its lists. _orderKey can stay, because the ordered list
    // depends on catalogue, sort and guard and on nothing else of the account.
    _topOf = nullptr;
    _filtered.reset();
    _filterKey.reset();
    _cat = initialCategory();
    recompute();
}

QString BrowseState::normalizeQuery(const QString &text)
{
    return normalizeForSearch(trimSpace(text));
}

bool BrowseState::_guarding() const
{
    AdultLock *lock = _in.adult ? _in.adult() : nullptr;
    return lock && lock->guarding();
}

bool BrowseState::langFeatureActive() const { return _in.langPrefs().active(); }

// The chosen mode stays in _matchMode while it has no effect, so it applies again once language
// preferences become active.
int BrowseState::effectiveMatchMode() const
{
    if (_section == Section::live || !langFeatureActive())
        return 0;
    return _matchMode;
}

WatchFilter BrowseState::effectiveWatch() const
{
    if (_section == Section::live || !_in.userStore())
        return WatchFilter::all;
    return _watch;
}

// The list, _index, _orderedPlace and _rankOfPlace describe one another and must be rebuilt
// together. The result is a reference to the member, so a later call with another catalogue, sort
// or guard changes what the caller sees.
const ItemRefs &BrowseState::orderedOf(const CatalogPtr &catalog)
{
    const bool guarding = _guarding();
    // The key compares the catalogue by address. That works because _orderedOf keeps the catalogue
    // alive, so a new one cannot turn up at the same address.
    const OrderKey key{catalog.get(), _sort, guarding};
    if (_orderKey == key)
        return _ordered;
    _orderKey = key;
    _orderedOf = catalog;
    // What the adult lock's visible() keeps: the items of no adult
    // category of the list, read off the index by place.
    const SectionIndex &index = catalog->index(_section);
    _index = &index;
    // One flag per category position. It stays empty when not guarding, so hidden() may be called
    // only while guarding.
    std::vector<char> adultAt;
    if (guarding) {
        const QList<Category> &categories = catalog->categories(_section);
        const QSet<QString> adult = catalog->adultCategoryIds(_section);
        adultAt.resize(size_t(categories.size()));
        for (qsizetype c = 0; c < categories.size(); ++c)
            adultAt[size_t(c)] = adult.contains(categories.at(c).id) ? 1 : 0;
    }
    // An item's categories are the slice of catFlat from catStart[place] up to catStart[place +
    // 1]. With catStart 0, 2, 3 the item at place 0 has entries 0 and 1, and the item at place 1
    // has entry 2. One adult category is enough to hide an item.
    auto hidden = [&](quint32 place) {
        for (quint32 k = index.catStart[place]; k < index.catStart[place + 1]; ++k)
            if (adultAt[index.catFlat[k]])
                return true;
        return false;
    };
    const std::vector<quint32> &order = index.order(_sort);
    _ordered.clear();
    _ordered.reserve(qsizetype(order.size()));
    _orderedPlace.clear();
    _orderedPlace.reserve(order.size());
    // Hidden places keep -1. With the order 2, 0, 1 and place 0 hidden, _orderedPlace becomes 2, 1
    // and _rankOfPlace becomes -1, 1, 0.
    _rankOfPlace.assign(index.items.size(), -1);
    for (quint32 place : order) {
        if (guarding && hidden(place))
            continue;
        _rankOfPlace[place] = int(_ordered.size());
        _ordered.append(index.items.at(place).get());
        _orderedPlace.push_back(place);
    }
    return _ordered;
}

void BrowseState::_topAndNewest(const CatalogPtr &catalog)
{
    const bool guarding = _guarding();
    // The sort is not part of this check, since both lists use a fixed order of their own whatever
    // the user picked.
    if (_topOf == catalog.get() && _topGuarding == guarding)
        return;
    _topOf = catalog.get();
    _topGuarding = guarding;
    const Catalog &c = *catalog;
    // Named const lists: a loop over the returned copy itself would detach
    // it from the catalogue's, copying the whole section first.
    const ItemList rated = c.orderedItems(_section, SortMode::rating);
    const ItemList recent = c.orderedItems(_section, SortMode::recent);
    _top.clear();
    for (const ItemPtr &item : rated) {
        if (_top.size() >= kTopCount)
            break;
        // The guard is applied while filling, so the next visible item takes a hidden one's slot.
        // Unrated items do not count, so the list can end up shorter than kTopCount.
        if (item->rating > 0 && !(guarding && c.isAdult(*item)))
            _top.append(item.get());
    }
    _newest.clear();
    for (const ItemPtr &item : recent) {
        if (_newest.size() >= kNewestCount)
            break;
        if (!(guarding && c.isAdult(*item)))
            _newest.append(item.get());
    }
    // The kept positions belong to the former catalogue or guard state, so the next filtered pass
    // has to walk the whole ordered list.
    _filtered.reset();
}

QSet<QString> BrowseState::_favSet() const
{
    QSet<QString> favs;
    UserStore *store = _in.userStore();
    if (!store)
        return favs;
    const QString prefix = sectionKey() + QLatin1Char(':');
    for (const QString &key : store->favorites()) {
        if (key.startsWith(prefix))
            favs.insert(key);
    }
    return favs;
}

// Keeps the order of the store's recent list, not the section's sort. Entries the catalogue no
// longer has are skipped.
ItemRefs BrowseState::continueItems(const Catalog &catalog) const
{
    ItemRefs out;
    UserStore *store = _in.userStore();
    if (!store)
        return out;
    SettingsStore *settings = _in.settings();
    // Before the settings are loaded adult items are left out, the stricter of the two choices.
    const bool hideAdult = settings ? settings->hideAdultWatched() : true;
    const bool guarding = _guarding();
    const QString prefix = sectionKey() + QLatin1Char(':');
    for (const RecentEntry &entry : store->recent()) {
        if (!entry.key.startsWith(prefix))
            continue;
        const ItemPtr item = catalog.item(entry.key);
        if (!item)
            continue;
        const bool adult = catalog.isAdult(*item);
        if ((guarding || hideAdult) && adult)
            continue;
        // Only movies need resumable progress to stay; for other items the cast gives null and
        // having been opened is enough.
        if (dynamic_cast<const Movie *>(item.get())) {
            const std::optional<Progress> progress = store->progress(item->key);
            if (!progress || !progress->resumable())
                continue;
        }
        out.append(item.get());
    }
    return out;
}

// Tests the name item by item, for the short lists. The ordered list gets its name hits from one
// scan of the index instead and calls _keepsBeyondQuery() directly.
bool BrowseState::_keeps(const CatalogItem &item, int match, WatchFilter watch) const
{
    if (!_query.isEmpty() && !item.searchName.contains(_query))
        return false;
    return _keepsBeyondQuery(item, match, watch);
}

bool BrowseState::_keepsBeyondQuery(const CatalogItem &item, int match, WatchFilter watch) const
{
    if (match != 0) {
        // An item without a verdict fails mode 1, which wants a definite match, but passes mode 2,
        // which drops definite mismatches only.
        const std::optional<LangMatch> verdict = _in.langMatch(item);
        if (match == 1 && verdict != LangMatch::match)
            return false;
        if (match == 2 && verdict == LangMatch::mismatch)
            return false;
    }
    return watch == WatchFilter::all || watchFilterKeeps(watch, _in.userStore(), item.key);
}

void BrowseState::recompute()
{
    // Raised on every call, even if the lists come out the same, so a reader can tell one
    // computation from the next.
    ++_generation;
    CatalogPtr catalog = _in.catalog();
    if (!catalog)
        catalog = Catalog::empty();
    // Has to run before either path below, as both read _index and the position tables it sets.
    orderedOf(catalog);
    const QSet<QString> favs = _favSet();
    _topAndNewest(catalog);
    // The former catalogue may be freed here, so the old _items must not be read before one of the
    // paths below has replaced them.
    _cacheCatalog = catalog;

    const bool filtering = !_query.isEmpty() || effectiveMatchMode() != 0 || effectiveWatch() != WatchFilter::all;
    // An empty catalogue leaves the selection alone, so a category restored by load() survives
    // until its list arrives. Otherwise an unknown category, or an adult one while guarding, falls
    // back to All.
    if (!isPseudo(_cat) && !catalog->isEmpty()) {
        const QList<Category> &categories = catalog->categories(_section);
        const bool known = std::any_of(categories.cbegin(), categories.cend(),
                                       [this](const Category &c) { return c.id == _cat; });
        if (!known || (_guarding() && catalog->adultCategoryIds(_section).contains(_cat)))
            _cat = kAll;
    }
    if (filtering)
        _recomputeFiltered(catalog, favs);
    else
        _recomputePlain(catalog, favs);
}

// The position found here is the number that catFlat and memberStart use for the category; -1
// means the id is unknown.
int BrowseState::_categoryPosition(const Catalog &catalog, const QString &id) const
{
    const QList<Category> &categories = catalog.categories(_section);
    for (int i = 0; i < categories.size(); ++i) {
        if (categories.at(i).id == id)
            return i;
    }
    return -1;
}

bool BrowseState::_inCategoryAt(int position, int category) const
{
    const quint32 place = _orderedPlace[size_t(position)];
    for (quint32 k = _index->catStart[place]; k < _index->catStart[place + 1]; ++k) {
        if (int(_index->catFlat[k]) == category)
            return true;
    }
    return false;
}

// The category's items of the whole ordered list: its own items from the
// index, put in the list's order, instead of a walk of the section.
ItemRefs BrowseState::_inCategory(const Catalog &catalog, const QString &id) const
{
    const int category = _categoryPosition(catalog, id);
    if (category < 0)
        return {};
    std::vector<int> ranks;
    for (quint32 k = _index->memberStart[size_t(category)]; k < _index->memberStart[size_t(category) + 1]; ++k) {
        // members holds places; a rank of -1 is an item the adult lock hides.
        const int rank = _rankOfPlace[_index->members[k]];
        if (rank >= 0)
            ranks.push_back(rank);
    }
    // Sorting the ranks restores the list's order: ranks 7, 2, 5 give the items at positions 2, 5
    // and 7 of _ordered.
    std::sort(ranks.begin(), ranks.end());
    ItemRefs out;
    out.reserve(qsizetype(ranks.size()));
    for (int rank : ranks)
        out.append(_ordered.at(rank));
    return out;
}

void BrowseState::_recomputePlain(const CatalogPtr &catalog, const QSet<QString> &favs)
{
    _filtered.reset();
    // Computed whatever category is open, because its row below needs the count.
    const ItemRefs cont = continueItems(*catalog);
    if (_cat == kAll) {
        _items = _ordered;
    } else if (_cat == kFav) {
        _items.clear();
        if (!favs.isEmpty()) {
            // Walking _ordered rather than the set gives favourites the current sort and leaves
            // out hidden ones.
            for (ItemRef item : _ordered) {
                if (favs.contains(item->key))
                    _items.append(item);
            }
        }
    } else if (_cat == kTop) {
        _items = _top;
    } else if (_cat == kNew) {
        _items = _newest;
    } else if (_cat == kCont) {
        _items = cont;
    } else {
        _items = _inCategory(*catalog, _cat);
    }

    _rows.clear();
    _rows.append(pseudoRow(kAll, "All", "Tümü", _ordered.size(), "grid_view"));
    const bool guarding = _guarding();
    qint64 favCount = 0;
    // Favourites whose item is not in the catalogue are not counted, so the number agrees with
    // what the grid can show.
    for (const QString &key : favs) {
        const ItemPtr item = catalog->item(key);
        if (item && !(guarding && catalog->isAdult(*item)))
            ++favCount;
    }
    _rows.append(favRow(favCount));
    if (vod()) {
        _rows.append(topRow(_top.size()));
        _rows.append(newRow(_newest.size()));
    }
    if (vod())
        _rows.append(pseudoRow(kCont, "Continue Watching", "İzlemeye Devam Et", cont.size(), "history"));
    else
        _rows.append(pseudoRow(kCont, "Recently Watched", "Son İzlenenler", cont.size(), "history"));
    for (const Category &category : catalog->categories(_section))
        _rows.append(categoryRow(category, category.count));
}

void BrowseState::_recomputeFiltered(const CatalogPtr &catalog, const QSet<QString> &favs)
{
    const int match = effectiveMatchMode();
    const WatchFilter watch = effectiveWatch();
    UserStore *store = _in.userStore();
    FilterKey key;
    key.catalog = catalog.get();
    key.sort = _sort;
    key.guarding = _guarding();
    key.match = match;
    key.prefs = _in.langPrefs();
    if (store)
        key.langVersion = store->langVersion();
    key.watch = watch;
    // The history version enters the key only while a watch filter is on; otherwise watching
    // something would discard a result that does not depend on it. Favourites are not in the key,
    // as they are counted afresh and do not decide what is kept.
    if (watch != WatchFilter::all && store)
        key.historyVersion = store->historyVersion();

    // A name containing "star" also contains "sta", so when a query is extended under the same
    // key, only the items kept before need testing. If "sta" kept 120 of 5000 items, "star" walks
    // 120. Deleting a letter starts again from the whole list.
    const bool narrow = _filtered && _filterKey == key && _query.startsWith(_filteredQuery);
    const int sourceSize = narrow ? int(_filtered->size()) : int(_ordered.size());
    _lastScan = sourceSize;
    // The search is one scan of the section's names, then a bit per item.
    const PlaceBits hits = _query.isEmpty() ? PlaceBits() : _index->names.matching(_query);

    // One pass in the list's order for the kept positions and the
    // favourites; the categories are then counted in the index's own order,
    // which reads its tables front to back.
    QList<int> kept;
    kept.reserve(sourceSize);
    PlaceBits keptPlaces(qsizetype(_index->items.size()));
    qint64 favCount = 0;
    const bool anyFav = !favs.isEmpty();
    for (int s = 0; s < sourceSize; ++s) {
        const int position = narrow ? _filtered->at(s) : s;
        const quint32 place = _orderedPlace[size_t(position)];
        // hits is empty when there is no query, so the query must be tested first or nothing would
        // be kept.
        if (!_query.isEmpty() && !hits.test(place))
            continue;
        ItemRef item = _ordered.at(position);
        if ((match != 0 || watch != WatchFilter::all) && !_keepsBeyondQuery(*item, match, watch))
            continue;
        kept.append(position);
        keptPlaces.set(place);
        if (anyFav && favs.contains(item->key))
            ++favCount;
    }
    std::vector<qint64> counts(size_t(catalog->categories(_section).size()), 0);
    // an item the list holds twice counts twice, as it is kept twice
    const bool repeats = keptPlaces.count() != kept.size();
    // A place kept twice still sets a single bit, so 5 kept positions with 4 bits set reveal a
    // repeat, and the loop over positions is needed to count it twice.
    if (!repeats) {
        keptPlaces.forEach([&](quint32 place) {
            for (quint32 k = _index->catStart[place]; k < _index->catStart[place + 1]; ++k)
                ++counts[_index->catFlat[k]];
        });
    } else {
        for (int position : kept) {
            const quint32 place = _orderedPlace[size_t(position)];
            for (quint32 k = _index->catStart[place]; k < _index->catStart[place + 1]; ++k)
                ++counts[_index->catFlat[k]];
        }
    }
    ItemRefs filtered;
    filtered.reserve(kept.size());
    for (int position : kept)
        filtered.append(_ordered.at(position));
    // Query and key are stored with the positions; the next pass may narrow this result only if
    // all three belong together.
    _filtered = kept;
    _filteredQuery = _query;
    _filterKey = key;

    // Filters lists already cut to length, so a search does not refill them: if 3 of the 20 top
    // items match, Top shows 3.
    auto passing = [&](const ItemRefs &list) {
        ItemRefs out;
        for (ItemRef item : list) {
            if (_keeps(*item, match, watch))
                out.append(item);
        }
        return out;
    };
    const ItemRefs top = passing(_top);
    const ItemRefs newest = passing(_newest);
    if (_cat == kAll) {
        _items = filtered;
    } else if (_cat == kFav) {
        _items.clear();
        if (anyFav) {
            for (ItemRef item : filtered) {
                if (favs.contains(item->key))
                    _items.append(item);
            }
        }
    } else if (_cat == kTop) {
        _items = top;
    } else if (_cat == kNew) {
        _items = newest;
    } else if (_cat == kCont) {
        _items = passing(continueItems(*catalog));
    } else {
        // An unknown category gives -1 and so an empty grid. Going through kept preserves the sort
        // order.
        const int category = _categoryPosition(*catalog, _cat);
        _items.clear();
        for (int position : kept) {
            if (category >= 0 && _inCategoryAt(position, category))
                _items.append(_ordered.at(position));
        }
    }

    _rows.clear();
    if (_query.isEmpty())
        _rows.append(pseudoRow(kAll, "All", "Tümü", filtered.size(), "grid_view"));
    else
        _rows.append(pseudoRow(kAll, "All Results", "Tüm Sonuçlar", filtered.size(), "grid_view"));
    // Unlike the plain path, this one adds the favourites row only when something was kept, and
    // has no row for kCont.
    if (favCount > 0)
        _rows.append(favRow(favCount));
    if (vod()) {
        _rows.append(topRow(top.size()));
        _rows.append(newRow(newest.size()));
    }
    const QList<Category> &categories = catalog->categories(_section);
    for (int i = 0; i < categories.size(); ++i) {
        const Category &category = categories.at(i);
        const qint64 count = counts[size_t(i)];
        // The row shows the number of kept items. A category with none still appears if its own
        // name contains the query, then with its full count.
        if (count > 0)
            _rows.append(categoryRow(category, count));
        else if (!_query.isEmpty() && category.searchName.contains(_query))
            _rows.append(categoryRow(category, category.count));
    }
}

void BrowseState::selectCat(const QString &id)
{
    _cat = id;
    recompute();
    // Pseudo-categories are not stored, so initialCategory() later returns the last real one.
    if (_section == Section::live && !isPseudo(id)) {
        if (UserStore *store = _in.userStore())
            store->setLastCategory(sectionKey(), id);
    }
}

bool BrowseState::setQuery(const QString &text)
{
    const QString query = normalizeQuery(text);
    if (query == _query)
        return false;
    // The first text of a search remembers the category and moves to All; clearing it goes back.
    // From category "12", typing "a" saves "12", "ab" leaves the selection alone, and an empty
    // text restores "12". These tests need the old _query, so it is assigned after them.
    if (_query.isEmpty() && !query.isEmpty()) {
        _catBeforeSearch = _cat;
        _cat = kAll;
    } else if (query.isEmpty() && _catBeforeSearch) {
        _cat = *_catBeforeSearch;
        _catBeforeSearch.reset();
    }
    _query = query;
    recompute();
    return true;
}

void BrowseState::setSort(SortMode mode)
{
    if (SettingsStore *settings = _in.settings())
        settings->setSort(sectionKey(), mode);
    _sort = mode;
    recompute();
}

void BrowseState::setWatch(WatchFilter filter)
{
    watchFilterSession().insert(sectionKey(), filter);
    _watch = filter;
    recompute();
}

void BrowseState::setMatchMode(int mode)
{
    // Keeps the mode within what _keepsBeyondQuery() tells apart: 5 becomes 2 and -1 becomes 0.
    mode = std::clamp(mode, 0, 2);
    if (SettingsStore *settings = _in.settings())
        settings->setMatchFilter(sectionKey(), mode);
    _matchMode = mode;
    recompute();
}

} // namespace zelvo
