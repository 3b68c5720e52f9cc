#pragma once

#include "data/catalog/catalog.h"
#include "data/catalog/searchindex.h"
#include "data/langinfo.h"
#include "ui/browse/browserow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zelvo {

class AdultLock;
class SettingsStore;
class UserStore;

// The section's lists point into the catalogue the state holds.
using ItemRef = const CatalogItem *;
using ItemRefs = QList<ItemRef>;

// What a browse section reads of the services. app() reads the
// application state and the adult lock; the tool, the benchmark and tests
// put in their own.
struct BrowseInputs {
    std::function<CatalogPtr()> catalog;
    std::function<UserStore *()> userStore;        // null without an open account
    std::function<SettingsStore *()> settings;     // null before start-up loaded it
    std::function<AdultLock *()> adult;
    std::function<LangPrefs()> langPrefs;
    std::function<std::optional<LangMatch>(const CatalogItem &)> langMatch;

    static BrowseInputs app();
};

// The state of one browse section (Live, Movies or Series) and the lists
// derived from it: the grid's items and the category list. Everything
// derived is made by recompute(); the caches hold the catalogue's own item
// pointers, never copies of items.
class BrowseState {
public:
    static inline const QString kAll = QStringLiteral("__all");
    static inline const QString kFav = QStringLiteral("__fav");
    static inline const QString kTop = QStringLiteral("__top");
    static inline const QString kNew = QStringLiteral("__new");
    static inline const QString kCont = QStringLiteral("__cont");
    static constexpr int kTopCount = 20;
    static constexpr int kNewestCount = 100;

    BrowseState(Section section, BrowseInputs inputs);

    Section section() const { return _section; }
    // "live", "movie" or "series".
    QString sectionKey() const;
    bool vod() const { return _section != Section::live; }

    // Set-up: sort, match mode and watch filter from the settings and the
    // run's filter memory, then the initial category.
    void load();
    QString initialCategory() const;
    // The account changed: forget the search and every derived list.
    void resetForAccount();

    // Recomputes items() and rows() from the current state.
    void recompute();
    // The category as the grid shows it: steps 2 to 6 of a selection (the
    // PIN gate runs before, in the view). Stores a real Live category.
    void selectCat(const QString &id);
    // Applies a search text; false when the normalised text is the same.
    bool setQuery(const QString &text);
    void setSort(SortMode mode);
    void setWatch(WatchFilter filter);
    void setMatchMode(int mode);

    const QString &cat() const { return _cat; }
    const QString &query() const { return _query; }
    const std::optional<QString> &catBeforeSearch() const { return _catBeforeSearch; }
    SortMode sort() const { return _sort; }
    WatchFilter watch() const { return _watch; }
    int matchMode() const { return _matchMode; }
    int effectiveMatchMode() const;
    WatchFilter effectiveWatch() const;
    bool hasStore() const { return _in.userStore() != nullptr; }
    bool langFeatureActive() const;

    const ItemRefs &items() const { return _items; }
    // The catalogue the lists point into.
    const CatalogPtr &catalog() const { return _cacheCatalog; }
    const QList<BrowseRow> &rows() const { return _rows; }
    qint64 generation() const { return _generation; }

    // The visible items of the section in the sort order (cached per
    // catalogue, sort and guard).
    const ItemRefs &orderedOf(const CatalogPtr &catalog);
    ItemRefs continueItems(const Catalog &catalog) const;

    // Items the last filtering pass walked: the whole ordered list, or the
    // previous result when a longer query narrowed it.
    qint64 lastScanCount() const { return _lastScan; }

    static QString normalizeQuery(const QString &text);
    static bool isPseudo(const QString &id) { return id.startsWith(QLatin1String("__")); }

private:
    struct OrderKey {
        const Catalog *catalog = nullptr;
        SortMode sort = SortMode::provider;
        bool guarding = false;
        bool operator==(const OrderKey &) const = default;
    };
    struct FilterKey {
        const Catalog *catalog = nullptr;
        SortMode sort = SortMode::provider;
        bool guarding = false;
        int match = 0;
        LangPrefs prefs;
        std::optional<qint64> langVersion;
        WatchFilter watch = WatchFilter::all;
        std::optional<qint64> historyVersion;
        bool operator==(const FilterKey &) const = default;
    };

    bool _guarding() const;
    bool _keeps(const CatalogItem &item, int match, WatchFilter watch) const;
    bool _keepsBeyondQuery(const CatalogItem &item, int match, WatchFilter watch) const;
    void _topAndNewest(const CatalogPtr &catalog);
    void _recomputeFiltered(const CatalogPtr &catalog, const QSet<QString> &favs);
    void _recomputePlain(const CatalogPtr &catalog, const QSet<QString> &favs);
    ItemRefs _inCategory(const Catalog &catalog, const QString &id) const;
    bool _inCategoryAt(int position, int category) const;
    int _categoryPosition(const Catalog &catalog, const QString &id) const;
    QSet<QString> _favSet() const;

    Section _section;
    BrowseInputs _in;

    QString _cat = kAll;
    QString _query;
    std::optional<QString> _catBeforeSearch;
    SortMode _sort = SortMode::provider;
    int _matchMode = 0;
    WatchFilter _watch = WatchFilter::all;

    ItemRefs _items;
    QList<BrowseRow> _rows;
    qint64 _generation = 0;

    // Holds the catalogue the caches point into.
    CatalogPtr _cacheCatalog;
    const Catalog *_topOf = nullptr;
    bool _topGuarding = false;
    ItemRefs _top, _newest;
    // Positions in _ordered.
    std::optional<QList<int>> _filtered;
    QString _filteredQuery;
    std::optional<FilterKey> _filterKey;
    std::optional<OrderKey> _orderKey;
    ItemRefs _ordered;
    // Holds the catalogue _ordered points into.
    CatalogPtr _orderedOf;
    // The section's index in _orderedOf, the place of each ordered item in
    // it, and the position in _ordered of each place (-1 for none).
    const SectionIndex *_index = nullptr;
    std::vector<quint32> _orderedPlace;
    std::vector<int> _rankOfPlace;
    qint64 _lastScan = 0;
};

} // namespace zelvo
