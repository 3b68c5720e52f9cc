#pragma once

#include "data/langinfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace zelvo {

// The order of the values is fixed: screens and settings store positions.
enum class Section { live, movies, series };
enum class SortMode { provider, az, za, recent, rating };
enum class WatchFilter { all, unwatched, watched };

constexpr std::array<Section, 3> kSections{Section::live, Section::movies, Section::series};
constexpr std::array<SortMode, 5> kSortModes{SortMode::provider, SortMode::az, SortMode::za,
                                             SortMode::recent, SortMode::rating};

// Items are immutable once built and shared between catalogues, screens,
// players and downloads; the key is made once at construction.
struct CatalogItem {
    virtual ~CatalogItem() = default;
    Section section = Section::live;
    QString key;            // "live:<id>", "movie:<streamId>", "series:<seriesId>"
    QString name;
    QString searchName;     // normalizeForSearch(name)
    QStringList categoryIds;
    double rating = 0;      // 0..10, always 0 for channels
    qint64 added = 0;
};
using ItemPtr = std::shared_ptr<const CatalogItem>;
using ItemList = QList<ItemPtr>;

struct LiveVariant {
    qint64 streamId = 0;
    QString name;
    QString label;
    qint64 rank = 0;
    std::optional<QString> epgChannelId;
    bool operator==(const LiveVariant &) const = default;
};

struct Channel : CatalogItem {
    QString id;             // merge key (maybe "<lang>#" prefixed) or "id#<streamId>"
    std::optional<QString> icon;
    QList<LiveVariant> variants; // by rank ascending; never empty
    qint64 number = 0;
};

struct Movie : CatalogItem {
    qint64 streamId = 0;
    QString title;
    std::optional<int> year;
    std::optional<QString> icon;
    QString extension;
    LangHint langHint;
};

struct Series : CatalogItem {
    qint64 seriesId = 0;
    QString title;
    std::optional<int> year;
    std::optional<QString> cover;
    std::optional<QString> plot, genre, cast;
    LangHint langHint;
};

using ChannelPtr = std::shared_ptr<const Channel>;
using MoviePtr = std::shared_ptr<const Movie>;
using SeriesPtr = std::shared_ptr<const Series>;

struct Category {
    QString id;
    QString name;
    QString searchName;
    qint64 count = 0;
    bool operator==(const Category &) const = default;
};

// One episode of a series information reply; never part of the catalogue.
struct Episode {
    QString id;
    int season = 0;
    int number = 0;
    QString title;
    QString extension = QStringLiteral("mp4");
    std::optional<QString> image = std::nullopt;
    std::optional<QString> plot = std::nullopt;
    int durationSecs = 0;
};

// What the watch filter asks of the open account's user data.
class WatchedLookup {
public:
    virtual ~WatchedLookup() = default;
    virtual bool hasWatched(const QString &itemKey) const = 0;
};

using SectionOrders = QHash<SortMode, ItemList>;

struct SectionIndex;

// A typed section list as plain items (the orders hold those).
template <class T>
ItemList asItems(const QList<std::shared_ptr<const T>> &list)
{
    ItemList items;
    items.reserve(list.size());
    for (const auto &item : list)
        items.append(item);
    return items;
}

class Catalog {
public:
    QList<Category> liveCategories, movieCategories, seriesCategories;
    QList<ChannelPtr> channels;
    QList<MoviePtr> movies;
    QList<SeriesPtr> series;
    QHash<QString, ItemList> channelsByCategory, moviesByCategory, seriesByCategory;
    QHash<QString, ItemPtr> byKey;
    QDateTime updatedAt;
    QHash<Section, SectionOrders> orders;
    QSet<QString> hiddenKeys;
    QSet<QString> hiddenChannelNames;

    static std::shared_ptr<const Catalog> empty();

    const QList<Category> &categories(Section section) const;
    ItemList itemsInCategory(Section section, const QString &categoryId) const;
    ItemList orderedItems(Section section, SortMode mode) const;
    ItemList items(Section section) const; // provider order
    bool isEmpty() const;
    ItemPtr item(const QString &key) const;

    // Adult queries. The lazy parts are filled on first use on the main loop.
    QSet<QString> adultCategoryIds(Section section) const;
    bool isAdult(const CatalogItem &item) const;
    bool isAdultKey(const QString &key) const;
    bool isAdultChannelName(const QString &channelName) const;
    bool isAdultChannelFolder(const QString &folderName) const;

    // adultIds as stored: a missing section is computed on first use.
    mutable QHash<Section, QSet<QString>> adultIds;

    // A section's search and browse index (searchindex.h). Made on first
    // use, on the main loop like the other lazy parts, unless the worker
    // that made the catalogue prepared it; set the lists before the first
    // use. A copy of a catalogue makes its own.
    const SectionIndex &index(Section section) const;
    void prepareIndexes() const;
    // An index its reader made from what it had at hand.
    void setIndex(Section section, std::shared_ptr<const SectionIndex> index) const;

private:
    struct IndexSlots {
        std::array<std::shared_ptr<const SectionIndex>, 3> made;
        IndexSlots() = default;
        IndexSlots(const IndexSlots &) {}
        IndexSlots &operator=(const IndexSlots &)
        {
            made = {};
            return *this;
        }
        IndexSlots(IndexSlots &&) = default;
        IndexSlots &operator=(IndexSlots &&) = default;
    };
    mutable IndexSlots _indexes;

    mutable std::optional<QSet<QString>> _adultChannelNames;
    mutable std::optional<QSet<QString>> _adultChannelFolders;
};
using CatalogPtr = std::shared_ptr<const Catalog>;

// natural order of names, ties by key in code-unit order
int compareByName(const CatalogItem &a, const CatalogItem &b);
int compareEpisodes(const Episode &a, const Episode &b);

bool watchFilterKeeps(WatchFilter filter, const WatchedLookup *store, const QString &itemKey);
// The filter of each list ("live", "movie", "series") in this run only.
QHash<QString, WatchFilter> &watchFilterSession();
WatchFilter watchFilterOf(const QString &listKey);

// The end and the opening of a title or file, the same for catalogue titles
// and home-media files. Finished: at most its last 5 % is left, at least its
// last second (for 30 min and more that holds the last 90 s too; a shorter
// file has no 90 s to spare); never without a duration.
bool finishedAt(qint64 positionMs, qint64 durationMs);
// Worth resuming: past the opening (15 s; the first 5 % of a title shorter
// than 5 min, at least 1 s) and not finished.
bool resumableAt(qint64 positionMs, qint64 durationMs);
// Resumable and more left than the end zone (a tenth of a title shorter
// than 5 min, else 5 min): a finished title is being watched again.
bool rewatchingAt(qint64 positionMs, qint64 durationMs);

QString sectionName(Section section);   // "live", "movies", "series"
QString sortModeName(SortMode mode);    // "provider", "az", "za", "recent", "rating"

} // namespace zelvo
