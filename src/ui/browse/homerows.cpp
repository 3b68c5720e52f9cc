/*
 * Builds the rows of the Home page from the catalogue, the favourites, the history and the
 * settings, leaving out what the adult lock guards. Services are fetched through the functions in
 * _in at each use, and a null one is replaced by a default. The dashboard puts its rows together
 * in a fixed order and drops empty ones; a search matches the query against the names of each
 * section and makes a row for each section with hits. The matching can be done ahead: indexes,
 * then scan, then search with the result, while the same catalogue is held.
 */
#include "ui/browse/homerows.h"

#include "data/catalog/searchindex.h"
#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"

namespace zelvo {

namespace {


QString pick(const AppLocalizations &l, const char *en, const char *tr)
{
    return l.pick(QString::fromUtf8(en), QString::fromUtf8(tr));
}

bool hasSection(const Catalog &catalog, Section section)
{
    switch (section) {
    case Section::live: return !catalog.channels.isEmpty();
    case Section::movies: return !catalog.movies.isEmpty();
    case Section::series: return !catalog.series.isEmpty();
    }
    return false;
}

// -1 means no progress is stored, 0 that it is stored without a positive duration, which also
// keeps the division from a zero. 30 minutes of 120 give 0.25, and a position past the end gives
// 1.
double fractionOf(const std::optional<Progress> &progress)
{
    if (!progress)
        return -1.0;
    if (progress->durationMs <= 0)
        return 0.0;
    return std::clamp(double(progress->positionMs) / double(progress->durationMs), 0.0, 1.0);
}

} // namespace

CatalogPtr HomeRows::_catalog() const
{
    // Falls back to the empty catalogue, so callers can dereference the result without a check.
    CatalogPtr catalog = _in.catalog ? _in.catalog() : nullptr;
    return catalog ? catalog : Catalog::empty();
}

AdultLock *HomeRows::_lock() const
{
    return _in.adult ? _in.adult() : nullptr;
}

bool HomeRows::_guards(const CatalogItem &item) const
{
    AdultLock *lock = _lock();
    return lock && lock->guards(item);
}

// A negative limit means no limit. Only kept items count towards it, so guarded ones leave no gap:
// a limit of 30 gives 30 items as long as enough unguarded ones follow.
ItemList HomeRows::_visible(const ItemList &items, int limit) const
{
    ItemList kept;
    for (const ItemPtr &item : items) {
        if (limit >= 0 && kept.size() >= limit)
            break;
        if (!_guards(*item))
            kept.append(item);
    }
    return kept;
}

ItemList HomeRows::visibleChannels() const
{
    return _visible(_catalog()->orderedItems(Section::live, SortMode::provider), -1);
}

ItemList HomeRows::visibleChannelsOf(const QString &categoryId) const
{
    return _visible(_catalog()->itemsInCategory(Section::live, categoryId), -1);
}

// Walks the store's list, so the result has its order, and a key the catalogue does not hold is
// skipped. An empty query takes every favourite; any other must be normalised as searchName is,
// since contains compares the text as it stands.
ItemList HomeRows::_favorites(const Catalog &catalog, const QString &query) const
{
    UserStore *store = _in.userStore ? _in.userStore() : nullptr;
    if (!store)
        return {};
    ItemList found;
    for (const QString &key : store->favorites()) {
        const ItemPtr item = catalog.item(key);
        if (item && (query.isEmpty() || item->searchName.contains(query)))
            found.append(item);
    }
    AdultLock *lock = _lock();
    return lock ? lock->visible(found) : found;
}

// The prefix up to and including the dot is 11 characters long, and _searchRow cuts off just that
// many to make its own keys. A prefix of another length here has to change there too.
QString HomeRows::chipKey(std::optional<Section> section)
{
    if (!section)
        return QStringLiteral("homeRecent.all");
    switch (*section) {
    case Section::live: return QStringLiteral("homeRecent.live");
    case Section::movies: return QStringLiteral("homeRecent.movie");
    case Section::series: return QStringLiteral("homeRecent.series");
    }
    return {};
}

void HomeRows::_addRecent(const Catalog &catalog, QList<HomeRow> &rows, const AppLocalizations &l) const
{
    UserStore *store = _in.userStore ? _in.userStore() : nullptr;
    SettingsStore *settings = _in.settings ? _in.settings() : nullptr;
    if (!store || (settings && !settings->recordHistory()))
        return;
    // Without settings the history counts as recorded, but the stricter choice holds here: adult
    // items stay out of the row.
    const bool hideAdult = settings ? settings->hideAdultWatched() : true;

    struct Pair {
        ItemPtr item;
        RecentEntry entry;
    };
    QList<Pair> kept;
    // Indexed by the number of the section, so Section has to run from 0 to 2. Set from all kept
    // entries, before the row's limit and the section choice, so a section keeps its chip even
    // when none of its items are among the cards.
    bool present[3] = {false, false, false};
    for (const RecentEntry &entry : store->recent()) {
        const ItemPtr item = catalog.item(entry.key);
        if (!item || _guards(*item) || (hideAdult && catalog.isAdult(*item)))
            continue;
        kept.append({item, entry});
        present[int(item->section)] = true;
    }
    if (kept.isEmpty())
        return;

    // -1: all sections (none stored, or the stored one is not present).
    const std::optional<Section> stored = settings ? settings->homeRecentSection() : std::nullopt;
    const int chosen = stored && present[int(*stored)] ? int(*stored) : -1;

    HomeRow row;
    row.kind = HomeRow::Kind::recent;
    row.title = pick(l, "Recently Watched", "Son İzlenenler");
    row.key = QStringLiteral("homeRecent");
    for (const Pair &pair : std::as_const(kept)) {
        // The limit counts cards of the chosen section only, so entries further down the history
        // can still fill the 40 places.
        if (row.items.size() >= kRecentMax)
            break;
        if (chosen >= 0 && int(pair.item->section) != chosen)
            continue;
        row.items.append(pair.item);
        // One text and one fraction go with each item, since cardsOf in the row model pairs them
        // by position. A film's progress is looked up under its item key, an episode's under "ep:"
        // and its id; other entries get -1.
        row.subtitles.append(recentLabel(l, pair.entry.episodeLabel.value_or(QString())));
        if (pair.item->section == Section::movies)
            row.progress.append(fractionOf(store->progress(pair.item->key)));
        else if (pair.entry.episodeId)
            row.progress.append(fractionOf(store->progress(QStringLiteral("ep:") + *pair.entry.episodeId)));
        else
            row.progress.append(-1.0);
    }

    // Chips are made only when there is a choice: with films and series kept there are three, All
    // and one for each, while films alone get none.
    const int sections = int(present[0]) + int(present[1]) + int(present[2]);
    if (sections >= 2) {
        row.chips.append({chipKey(std::nullopt), pick(l, "All", "Tümü"), std::nullopt, chosen < 0});
        for (Section section : kSections) {
            if (present[int(section)])
                row.chips.append({chipKey(section), SectionL10n::label(section, l), section, chosen == int(section)});
        }
    }
    rows.append(row);
}

QList<HomeRow> HomeRows::dashboard(const AppLocalizations &l) const
{
    const CatalogPtr catalogPtr = _catalog();
    const Catalog &catalog = *catalogPtr;
    QList<HomeRow> rows;

    // The order of the rows from here on matters to HomeRowModel::assign, which matches keys in
    // one forward pass: a row that changes places with another can lose its view and its cards.
    _addRecent(catalog, rows, l);

    HomeRow favorites;
    favorites.kind = HomeRow::Kind::favorites;
    favorites.title = pick(l, "Favorites", "Favoriler");
    favorites.key = QStringLiteral("homeFavorites");
    favorites.items = _favorites(catalog, {});
    if (!favorites.items.isEmpty())
        rows.append(favorites);

    HomeRow channels;
    channels.kind = HomeRow::Kind::channels;
    channels.title = pick(l, "Channels", "Kanallar");
    channels.key = QStringLiteral("homeChannels");
    if (hasSection(catalog, Section::live))
        channels.items = _visible(catalog.orderedItems(Section::live, SortMode::provider), kChannelsMax);
    if (!channels.items.isEmpty())
        rows.append(channels);

    const bool hasMovies = hasSection(catalog, Section::movies);
    const bool hasSeries = hasSection(catalog, Section::series);
    // Only a catalogue with neither films nor series gets rows by live category. The cap counts
    // rows made, so skipped categories do not use it up.
    if (!hasMovies && !hasSeries) {
        const QSet<QString> adult = catalog.adultCategoryIds(Section::live);
        int collected = 0;
        for (const Category &category : catalog.categories(Section::live)) {
            if (collected >= kCategoryRowsMax)
                break;
            if (adult.contains(category.id))
                continue;
            // Capped like the Channels row, so the two can be compared from the start. The size
            // test below has to come first, since std::equal reads as many channels as there are
            // items here.
            const ItemList items = _visible(catalog.itemsInCategory(Section::live, category.id), kChannelsMax);
            if (items.isEmpty())
                continue;
            // A row that only repeats the start of the Channels row.
            if (channels.items.size() >= items.size()
                && std::equal(items.begin(), items.end(), channels.items.begin()))
                continue;
            HomeRow row;
            row.kind = HomeRow::Kind::category;
            row.title = category.name;
            row.items = items;
            row.categoryId = category.id;
            row.key = QStringLiteral("homeCategory.") + category.id;
            rows.append(row);
            ++collected;
        }
    }

    auto ranked = [&](Section section, SortMode mode, HomeRow::Kind kind, const QString &title, const QString &key) {
        HomeRow row;
        row.kind = kind;
        row.title = title;
        row.key = key;
        const ItemList ordered = catalog.orderedItems(section, mode); // const: the loop must not detach it
        for (const ItemPtr &item : ordered) {
            if (row.items.size() >= kTopMax)
                break;
            // Items without a rating stay out of the rows sorted by rating, so such a row can be
            // shorter than 20 or missing; the recent rows take them.
            if ((mode != SortMode::rating || item->rating > 0) && !_guards(*item))
                row.items.append(item);
        }
        if (!row.items.isEmpty())
            rows.append(row);
    };
    if (hasMovies)
        ranked(Section::movies, SortMode::rating, HomeRow::Kind::top, pick(l, "Top 20 Movies", "İlk 20 Film"),
               QStringLiteral("homeTopMovies"));
    if (hasSeries)
        ranked(Section::series, SortMode::rating, HomeRow::Kind::top, pick(l, "Top 20 Series", "İlk 20 Dizi"),
               QStringLiteral("homeTopSeries"));
    if (hasMovies)
        ranked(Section::movies, SortMode::recent, HomeRow::Kind::newest,
               pick(l, "Recently Added Movies", "Son Eklenen Filmler"), QStringLiteral("homeNewMovies"));
    if (hasSeries)
        ranked(Section::series, SortMode::recent, HomeRow::Kind::newest,
               pick(l, "Recently Added Series", "Son Eklenen Diziler"), QStringLiteral("homeNewSeries"));
    return rows;
}

// The hits point into the catalogue's index, so the caller has to hold the catalogue while it uses
// them.
HomeRows::SectionHits HomeRows::_hits(const Catalog &catalog, Section section, const QString &query)
{
    const SectionIndex &index = catalog.index(section);
    return SectionHits{&index, index.names.matching(query)};
}

bool HomeRows::_anyVisible(const SectionHits &hits) const
{
    for (quint32 place : hits.index->order(SortMode::provider)) {
        if (hits.bits.test(place) && !_guards(*hits.index->items.at(place)))
            return true;
    }
    return false;
}

bool HomeRows::anythingFound(const QString &query) const
{
    const CatalogPtr catalog = _catalog();
    if (!_favorites(*catalog, query).isEmpty())
        return true;
    for (Section section : kSections) {
        if (_anyVisible(_hits(*catalog, section, query)))
            return true;
    }
    return false;
}

std::optional<HomeRow> HomeRows::searchRow(Section section, const QString &query, const AppLocalizations &l) const
{
    const CatalogPtr catalog = _catalog();
    return _searchRow(*catalog, section, _hits(*catalog, section, query), l);
}

std::optional<HomeRow> HomeRows::_searchRow(const Catalog &catalog, Section section, const SectionHits &hits,
                                            const AppLocalizations &l) const
{
    const SortMode mode = section == Section::live ? SortMode::provider : SortMode::rating;
    HomeRow row;
    row.kind = HomeRow::Kind::search;
    row.section = section;
    // Hits can be most of the section: the lock is asked only for the cards
    // kept, and the locked hits are taken off the count by the places of
    // the adult categories, a small part of the section.
    AdultLock *lock = _lock();
    const bool guarding = lock && lock->guarding();
    const SectionIndex &index = *hits.index;
    qint64 count = 0;
    for (quint32 place : index.order(mode)) {
        if (!hits.bits.test(place))
            continue;
        ++count;
        if (row.items.size() < kSearchRowMax) {
            const ItemPtr &item = index.items.at(place);
            if (!(guarding && catalog.isAdult(*item)))
                row.items.append(item);
        }
    }
    if (guarding && count > 0) {
        // With 50 hits, 3 of them at adult places, the title says 47. This holds only while
        // adultPlaces names the same items that isAdult answers for. Hits that are all locked
        // leave 0, and so no row.
        for (quint32 place : index.adultPlaces)
            count -= hits.bits.test(place) ? 1 : 0;
    }
    if (count == 0)
        return std::nullopt;
    row.title = QStringLiteral("%1 (%2)").arg(SectionL10n::label(section, l)).arg(count);
    // homeRecent.live becomes homeSearch.live. The key has no query in it, so HomeRowModel can
    // keep the row's view from one keystroke to the next.
    row.key = QStringLiteral("homeSearch.") + chipKey(section).mid(11);
    return row;
}

std::array<const SectionIndex *, kSections.size()> HomeRows::indexes(const Catalog &catalog)
{
    std::array<const SectionIndex *, kSections.size()> out{};
    for (Section section : kSections)
        out[size_t(section)] = &catalog.index(section);
    return out;
}

HomeRows::Scan HomeRows::scan(const std::array<const SectionIndex *, kSections.size()> &indexes,
                              const QString &query)
{
    Scan out;
    // Asks neither the lock nor any other service: guarded hits are still in the result and are
    // left out later, in search.
    for (Section section : kSections) {
        const SectionIndex *index = indexes[size_t(section)];
        out[size_t(section)] = SectionHits{index, index->names.matching(query)};
    }
    return out;
}

QList<HomeRow> HomeRows::search(const QString &query, const AppLocalizations &l, const Scan *scanned) const
{
    QList<HomeRow> rows;
    const CatalogPtr catalog = _catalog();
    // Each section's names are scanned once for both the check and its row.
    const ItemList favoriteHits = _favorites(*catalog, query);
    std::array<SectionHits, kSections.size()> hits;
    bool any = !favoriteHits.isEmpty();
    for (Section section : kSections) {
        // Filled for each section even once any is true, as _searchRow below needs them. A scan
        // made earlier has to come from this same catalogue: its index gives the items, while the
        // catalogue is asked which are adult.
        hits[size_t(section)] = scanned ? (*scanned)[size_t(section)] : _hits(*catalog, section, query);
        any = any || _anyVisible(hits[size_t(section)]);
    }
    if (!any)
        return rows;
    HomeRow favorites;
    favorites.kind = HomeRow::Kind::favorites;
    favorites.searchFavorites = true;
    favorites.title = pick(l, "Favorites", "Favoriler");
    favorites.key = QStringLiteral("homeSearch.favorites");
    favorites.items = favoriteHits;
    if (!favorites.items.isEmpty())
        rows.append(favorites);
    for (Section section : kSections) {
        if (std::optional<HomeRow> row = _searchRow(*catalog, section, hits[size_t(section)], l))
            rows.append(*row);
    }
    return rows;
}

QString HomeRows::countText(Section section, qint64 n, const AppLocalizations &l)
{
    // Plain digits without grouping. Turkish keeps the noun in the singular after a number, so one
    // form is enough; English has the singular for 1 only, so 0 gives "0 channels".
    const QString number = QString::number(n);
    switch (section) {
    case Section::live:
        return l.isTurkish() ? number + QStringLiteral(" kanal")
                             : (n == 1 ? QStringLiteral("1 channel") : number + QStringLiteral(" channels"));
    case Section::movies:
        return l.isTurkish() ? number + QStringLiteral(" film")
                             : (n == 1 ? QStringLiteral("1 movie") : number + QStringLiteral(" movies"));
    case Section::series:
        return number + (l.isTurkish() ? QStringLiteral(" dizi") : QStringLiteral(" series"));
    }
    return number;
}

} // namespace zelvo
