/*
 * Answers lookups on a built catalogue and holds the rules for ordering names and episodes,
 * filtering by watched state and judging playback positions. A request for a sorted list falls
 * back from the prepared order to the provider order, and from there to the section's own list.
 * Search indexes are made on first use and kept in the catalogue.
 */
#include "data/catalog/catalog.h"

#include "core/textfold.h"
#include "data/catalog/searchindex.h"

#include <algorithm>

namespace zelvo {

namespace {

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

std::shared_ptr<const Catalog> Catalog::empty()
{
    auto catalog = std::make_shared<Catalog>();
    // The epoch gives an empty catalogue a valid date instead of a null one.
    catalog->updatedAt = QDateTime::fromMSecsSinceEpoch(0);
    return catalog;
}

const QList<Category> &Catalog::categories(Section section) const
{
    switch (section) {
    case Section::live:
        return liveCategories;
    case Section::movies:
        return movieCategories;
    case Section::series:
        break;
    }
    return seriesCategories;
}

ItemList Catalog::itemsInCategory(Section section, const QString &categoryId) const
{
    // An unknown category id gives an empty list.
    switch (section) {
    case Section::live:
        return channelsByCategory.value(categoryId);
    case Section::movies:
        return moviesByCategory.value(categoryId);
    case Section::series:
        break;
    }
    return seriesByCategory.value(categoryId);
}

ItemList Catalog::orderedItems(Section section, SortMode mode) const
{
    // Nothing is sorted here: a mode without a prepared list comes back in provider order.
    const auto sectionOrders = orders.constFind(section);
    if (sectionOrders != orders.cend()) {
        const auto list = sectionOrders->constFind(mode);
        if (list != sectionOrders->cend())
            return *list;
    }
    return items(section);
}

ItemList Catalog::items(Section section) const
{
    // the provider order is the section list itself; prepared once per build
    const auto sectionOrders = orders.constFind(section);
    if (sectionOrders != orders.cend()) {
        const auto list = sectionOrders->constFind(SortMode::provider);
        if (list != sectionOrders->cend())
            return *list;
    }
    switch (section) {
    case Section::live:
        return asItems(channels);
    case Section::movies:
        return asItems(movies);
    case Section::series:
        break;
    }
    return asItems(series);
}

bool Catalog::isEmpty() const
{
    return channels.isEmpty() && movies.isEmpty() && series.isEmpty();
}

ItemPtr Catalog::item(const QString &key) const
{
    return byKey.value(key);
}

const SectionIndex &Catalog::index(Section section) const
{
    // Even through a const catalogue the first call fills the slot. The returned reference relies
    // on the slot keeping that index, so do not hold it across a setIndex call for the same
    // section.
    std::shared_ptr<const SectionIndex> &slot = _indexes.made[size_t(section)];
    if (!slot)
        slot = SectionIndex::build(*this, section);
    return *slot;
}

void Catalog::setIndex(Section section, std::shared_ptr<const SectionIndex> index) const
{
    _indexes.made[size_t(section)] = std::move(index);
}

void Catalog::prepareIndexes() const
{
    for (Section section : kSections)
        index(section);
}

int compareByName(const CatalogItem &a, const CatalogItem &b)
{
    const int byName = naturalCompare(a.name, b.name);
    if (byName != 0)
        return byName;
    // Names can compare equal while differing in case, for instance; the key then settles the
    // order, so that sorting gives a repeatable result.
    return sign(QStringView(a.key).compare(QStringView(b.key), Qt::CaseSensitive));
}

int compareEpisodes(const Episode &a, const Episode &b)
{
    if (a.season != b.season)
        return a.season < b.season ? -1 : 1;
    if (a.number != b.number)
        return a.number < b.number ? -1 : 1;
    const int byTitle = naturalCompare(a.title, b.title);
    if (byTitle != 0)
        return byTitle;
    // The natural order also applies to ids, so "9" comes before "10".
    return naturalCompare(a.id, b.id);
}

bool watchFilterKeeps(WatchFilter filter, const WatchedLookup *store, const QString &itemKey)
{
    switch (filter) {
    case WatchFilter::all:
        return true;
    case WatchFilter::unwatched:
        // Without a store nothing counts as watched: this filter keeps everything and the watched
        // filter keeps nothing.
        return store == nullptr || !store->hasWatched(itemKey);
    case WatchFilter::watched:
        break;
    }
    return store != nullptr && store->hasWatched(itemKey);
}

QHash<QString, WatchFilter> &watchFilterSession()
{
    static QHash<QString, WatchFilter> session;
    return session;
}

WatchFilter watchFilterOf(const QString &listKey)
{
    // A list with no choice made shows everything, and asking adds no entry to the session.
    return watchFilterSession().value(listKey, WatchFilter::all);
}

bool finishedAt(qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return false;
    // Finished means at most a twentieth is left, but never less than one second: 5 minutes for a
    // film of 100 minutes, 1 second for a 10-second clip. A position past the end also counts.
    return durationMs - positionMs <= std::max<qint64>(durationMs / 20, 1000);
}

bool resumableAt(qint64 positionMs, qint64 durationMs)
{
    constexpr qint64 opening = 15000;
    // The opening to skip is a twentieth of the length, held between 1 and 15 seconds: 3 seconds
    // for one minute, 15 from five minutes up. An unknown length uses 15 seconds.
    const qint64 start = durationMs > 0 ? std::clamp<qint64>(durationMs / 20, 1000, opening) : opening;
    return positionMs > start && !finishedAt(positionMs, durationMs);
}

bool rewatchingAt(qint64 positionMs, qint64 durationMs)
{
    if (!resumableAt(positionMs, durationMs) || durationMs <= 0)
        return false;
    // More than five minutes must remain, or more than a tenth of anything shorter than five
    // minutes. With 290 seconds left, a 90-minute film is still resumable, its finish zone being
    // 270 seconds, but does not pass here.
    const qint64 endZone = durationMs < 300000 ? durationMs / 10 : 300000;
    return durationMs - positionMs > endZone;
}

QString sectionName(Section section)
{
    switch (section) {
    case Section::live:
        return QStringLiteral("live");
    case Section::movies:
        return QStringLiteral("movies");
    case Section::series:
        break;
    }
    return QStringLiteral("series");
}

QString sortModeName(SortMode mode)
{
    switch (mode) {
    case SortMode::provider:
        return QStringLiteral("provider");
    case SortMode::az:
        return QStringLiteral("az");
    case SortMode::za:
        return QStringLiteral("za");
    case SortMode::recent:
        return QStringLiteral("recent");
    case SortMode::rating:
        break;
    }
    return QStringLiteral("rating");
}

} // namespace zelvo
