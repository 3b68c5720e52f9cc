#pragma once

#include "ui/browse/browsestate.h"

#include <QList>
#include <array>
#include <QString>
#include <optional>

namespace zelvo {

class AppLocalizations;

// One chip over the recent row: "homeRecent.<all|live|movie|series>".
struct HomeChip {
    QString key;
    QString label;
    std::optional<Section> section; // none for All
    bool selected = false;
};

// One horizontal row of Home, made anew at every rebuild.
struct HomeRow {
    enum class Kind {
        recent,       // actions Edit and Clear
        favorites,    // action My List (none in the search results)
        channels,     // See all: the Live tab
        category,     // See all: the live category
        top,
        newest,
        search        // See all: the section with the typed text
    };

    Kind kind = Kind::top;
    QString title;
    ItemList items;
    // One per item, or empty for none; a null text or a negative fraction
    // for an item without one.
    QList<QString> subtitles;
    QList<double> progress;
    QList<HomeChip> chips;
    QString key;
    QString categoryId;   // category rows
    Section section = Section::live; // search rows
    bool searchFavorites = false;
};

// The rows of Home over what a browse section reads of the services: the
// dashboard, the search results over the whole catalogue, and the lists a
// channel opened from a row switches through. Nothing is cached.
class HomeRows {
public:
    static constexpr int kRecentMax = 40;
    static constexpr int kChannelsMax = 30;
    static constexpr int kCategoryRowsMax = 12;
    static constexpr int kTopMax = 20;
    static constexpr int kSearchRowMax = 40;

    explicit HomeRows(BrowseInputs inputs) : _in(std::move(inputs)) {}

    // Algorithm of the dashboard rows after the section cards.
    QList<HomeRow> dashboard(const AppLocalizations &l) const;
    // Which places of each section's names hold a query: of the catalogue
    // whose indexes these are. Reads only the catalogue's names, so another
    // thread may make it while the catalogue is held.
    struct SectionHits {
        const SectionIndex *index = nullptr;
        PlaceBits bits;
    };
    using Scan = std::array<SectionHits, kSections.size()>;
    // The indexes to scan, made here on the calling thread.
    static std::array<const SectionIndex *, kSections.size()> indexes(const Catalog &catalog);
    static Scan scan(const std::array<const SectionIndex *, kSections.size()> &indexes, const QString &query);

    // query: already normalised. Empty when nothing matches. scanned: the
    // scan of query over the current catalogue when one was made already.
    QList<HomeRow> search(const QString &query, const AppLocalizations &l, const Scan *scanned = nullptr) const;
    // The favourite hits, then whether any section holds a visible match;
    // stops at the first one.
    bool anythingFound(const QString &query) const;
    // One section's search row; none without a hit.
    std::optional<HomeRow> searchRow(Section section, const QString &query, const AppLocalizations &l) const;

    // Every channel the lock shows: of the Live section in provider order,
    // or of one live category.
    ItemList visibleChannels() const;
    ItemList visibleChannelsOf(const QString &categoryId) const;

    // "1 channel" / "<n> channels" and the other sections' counts.
    static QString countText(Section section, qint64 n, const AppLocalizations &l);
    static QString chipKey(std::optional<Section> section);

private:
    CatalogPtr _catalog() const;
    AdultLock *_lock() const;
    bool _guards(const CatalogItem &item) const;
    ItemList _visible(const ItemList &items, int limit) const;
    ItemList _favorites(const Catalog &catalog, const QString &query) const;
    static SectionHits _hits(const Catalog &catalog, Section section, const QString &query);
    bool _anyVisible(const SectionHits &hits) const;
    std::optional<HomeRow> _searchRow(const Catalog &catalog, Section section, const SectionHits &hits,
                                      const AppLocalizations &l) const;
    void _addRecent(const Catalog &catalog, QList<HomeRow> &rows, const AppLocalizations &l) const;

    BrowseInputs _in;
};

} // namespace zelvo
