// Adult content is recognised by category name. With adult content hidden
// the items leave the catalogue, but their keys and channel names are
// remembered so that user data, downloads and recordings that still refer
// to them are recognised as adult.

#include "core/textfold.h"
#include "data/catalog/catalog.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/listset.h"

#include <QRegularExpression>

namespace zelvo {

namespace {

// Case-sensitive on the search form. \b stays ASCII (no Unicode property
// option); the white space between 18 and + is spelled out so that it also
// takes the Unicode spaces of the usual \s.
bool isAdultName(const QString &searchName)
{
    static const QString space = QStringLiteral(
        u"[\\t\\n\\v\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
        u"\\x{205F}\\x{3000}\\x{FEFF}]*");
    // Matches "18+" and "+18", with or without white space between, but not a bare 18. The word
    // boundary keeps "essex" out, and the lookahead spares "seksen", Turkish for eighty.
    static const QRegularExpression adultRe(
        QStringLiteral("xxx|adult|18") + space + QStringLiteral("\\+|\\+") + space
        + QStringLiteral("18|yetiskin|erotik|erotic|porn|\\bsex|\\bseks(?!en)|hentai|playboy"));
    return adultRe.match(searchName).hasMatch();
}

} // namespace

QSet<QString> adultIdsOf(const QList<Category> &categories)
{
    QSet<QString> ids;
    // The pattern knows only folded lower-case words, so the name is folded first: "Yetişkin" is
    // tested as "yetiskin".
    for (const Category &category : categories)
        if (isAdultName(normalizeForSearch(trimSpace(category.name))))
            ids.insert(category.id);
    return ids;
}

namespace {

bool listsAny(const QStringList &categoryIds, const QSet<QString> &ids)
{
    // One shared id is enough, so an item listed in both an ordinary and an adult category counts
    // as adult. An empty list matches nothing.
    for (const QString &id : categoryIds)
        if (ids.contains(id))
            return true;
    return false;
}

QList<Category> &categoriesOf(Catalog &catalog, Section section)
{
    // Hands out a reference into the catalogue, through which applyAdultView reorders or removes
    // categories in place.
    switch (section) {
    case Section::live:
        return catalog.liveCategories;
    case Section::movies:
        return catalog.movieCategories;
    case Section::series:
        break;
    }
    return catalog.seriesCategories;
}

QHash<QString, ItemList> &indexOf(Catalog &catalog, Section section)
{
    switch (section) {
    case Section::live:
        return catalog.channelsByCategory;
    case Section::movies:
        return catalog.moviesByCategory;
    case Section::series:
        break;
    }
    return catalog.seriesByCategory;
}

// Keeps the items that list no adult category; the others go to removed.
template <class T>
QList<std::shared_ptr<const T>> keepOrdinary(const QList<std::shared_ptr<const T>> &items,
                                             const QSet<QString> &adult, ItemList &kept,
                                             ItemList &removed)
{
    // The result and kept receive the same items in the same order, once with their own type and
    // once as general items. The caller builds the category index and the provider order from
    // kept.
    QList<std::shared_ptr<const T>> out;
    out.reserve(items.size());
    for (const auto &item : items) {
        if (listsAny(item->categoryIds, adult)) {
            removed.append(item);
        } else {
            out.append(item);
            kept.append(item);
        }
    }
    return out;
}

// The catalogue's public parts; the lazily filled sets start afresh.
std::shared_ptr<Catalog> copyOf(const Catalog &from)
{
    // A public field added to Catalog must be copied here as well, or every adult view loses it.
    // The Qt containers share their data until one side changes it, so the copy costs little by
    // itself.
    auto to = std::make_shared<Catalog>();
    to->liveCategories = from.liveCategories;
    to->movieCategories = from.movieCategories;
    to->seriesCategories = from.seriesCategories;
    to->channels = from.channels;
    to->movies = from.movies;
    to->series = from.series;
    to->channelsByCategory = from.channelsByCategory;
    to->moviesByCategory = from.moviesByCategory;
    to->seriesByCategory = from.seriesByCategory;
    to->byKey = from.byKey;
    to->updatedAt = from.updatedAt;
    to->orders = from.orders;
    to->hiddenKeys = from.hiddenKeys;
    to->hiddenChannelNames = from.hiddenChannelNames;
    to->adultIds = from.adultIds;
    return to;
}

ItemList without(const ItemList &items, const QSet<const CatalogItem *> &removed)
{
    // Items are matched by address, so the list must hold the same objects as the section lists.
    // The order of the rest is kept, which spares a new sort.
    ItemList out;
    out.reserve(items.size());
    for (const ItemPtr &item : items)
        if (!removed.contains(item.get()))
            out.append(item);
    return out;
}

// The adult sets of the three sections (stored in the catalogue); empty
// when the catalogue has no adult category at all.
QHash<Section, QSet<QString>> adultSets(const Catalog &catalog)
{
    QHash<Section, QSet<QString>> adult;
    bool any = false;
    for (Section section : kSections) {
        // Once one section has an adult category, all sections get an entry, even an empty one.
        // Callers therefore still test the set of each section.
        QSet<QString> ids = catalog.adultCategoryIds(section);
        any = any || !ids.isEmpty();
        adult.insert(section, std::move(ids));
    }
    return any ? adult : QHash<Section, QSet<QString>>();
}

} // namespace

QSet<QString> Catalog::adultCategoryIds(Section section) const
{
    // The ids are worked out from the category names on first use and then remembered, so this
    // const method can write to adultIds. The stored ids outlast the removal of the categories,
    // whose names could no longer be tested.
    auto stored = adultIds.constFind(section);
    if (stored == adultIds.cend())
        stored = adultIds.insert(section, adultIdsOf(categories(section)));
    return *stored;
}

bool Catalog::isAdult(const CatalogItem &item) const
{
    if (item.categoryIds.isEmpty())
        return false;
    const QSet<QString> adult = adultCategoryIds(item.section);
    return !adult.isEmpty() && listsAny(item.categoryIds, adult);
}

bool Catalog::isAdultKey(const QString &key) const
{
    // Hidden items have left byKey, so only hiddenKeys can still tell that they are adult. A key
    // found in neither place is not adult.
    if (hiddenKeys.contains(key))
        return true;
    const ItemPtr found = byKey.value(key);
    return found && isAdult(*found);
}

bool Catalog::isAdultChannelName(const QString &channelName) const
{
    if (!_adultChannelNames) {
        // Starts from the hidden names because those channels are no longer in the channel list.
        // The set is filled once; later changes to the channels or hidden names do not reach it.
        QSet<QString> names = hiddenChannelNames;
        for (const ChannelPtr &channel : channels)
            if (isAdult(*channel))
                names.insert(channel->searchName);
        _adultChannelNames = std::move(names);
    }
    return _adultChannelNames->contains(normalizeForSearch(channelName));
}

bool Catalog::isAdultChannelFolder(const QString &folderName) const
{
    if (!_adultChannelFolders) {
        isAdultChannelName(QString()); // fills _adultChannelNames
        QSet<QString> folders;
        for (const QString &name : std::as_const(*_adultChannelNames))
            folders.insert(fileSafeName(name));
        _adultChannelFolders = std::move(folders);
    }
    if (_adultChannelFolders->isEmpty())
        return false;
    // The set holds file-safe forms of search names, so the given folder name goes through both
    // conversions before the lookup.
    return _adultChannelFolders->contains(normalizeForSearch(fileSafeName(folderName)));
}

CatalogPtr adultView(CatalogPtr catalog, bool showAdult)
{
    // Without an adult category the same catalogue is returned, uncopied. Otherwise the changes go
    // to a copy, even when adult content is shown, since its categories are reordered.
    if (adultSets(*catalog).isEmpty())
        return catalog;
    std::shared_ptr<Catalog> view = copyOf(*catalog);
    applyAdultView(*view, showAdult);
    return view;
}

void applyAdultView(Catalog &catalog, bool showAdult)
{
    // The sets must be taken before any category is removed, because they are derived from the
    // category names.
    const QHash<Section, QSet<QString>> adult = adultSets(catalog);
    if (adult.isEmpty())
        return;
    catalog.adultIds = adult;

    if (showAdult) {
        for (Section section : kSections) {
            const QSet<QString> &ids = adult[section];
            if (ids.isEmpty())
                continue;
            QList<Category> &categories = categoriesOf(catalog, section);
            // Adult categories move to the end and both groups keep their own order: A, X, B with
            // X adult becomes A, B, X. Items, keys and sort orders are left alone.
            std::stable_partition(categories.begin(), categories.end(),
                                  [&](const Category &c) { return !ids.contains(c.id); });
        }
        return;
    }

    // Gathers the removed items of all sections, so that byKey, which spans them, is filtered in
    // one pass after the loop.
    QSet<const CatalogItem *> removed;
    for (Section section : kSections) {
        const QSet<QString> &ids = adult[section];
        if (ids.isEmpty())
            continue;
        ItemList kept, gone;
        switch (section) {
        case Section::live: {
            // The filtered list is put in place only if something was removed; otherwise the
            // catalogue keeps the list it already has.
            auto channels = keepOrdinary(catalog.channels, ids, kept, gone);
            if (!gone.isEmpty())
                catalog.channels = std::move(channels);
            break;
        }
        case Section::movies: {
            auto movies = keepOrdinary(catalog.movies, ids, kept, gone);
            if (!gone.isEmpty())
                catalog.movies = std::move(movies);
            break;
        }
        case Section::series: {
            auto series = keepOrdinary(catalog.series, ids, kept, gone);
            if (!gone.isEmpty())
                catalog.series = std::move(series);
            break;
        }
        }
        // Keys and channel names are noted here because isAdultKey and isAdultChannelName cannot
        // find these items in the catalogue afterwards.
        for (const ItemPtr &item : gone) {
            removed.insert(item.get());
            catalog.hiddenKeys.insert(item->key);
            if (section == Section::live)
                catalog.hiddenChannelNames.insert(item->searchName);
        }
        // with nothing removed the lists, index and orders stay as they are
        if (!gone.isEmpty())
            indexOf(catalog, section) = indexByCategory(kept);

        QList<Category> &categories = categoriesOf(catalog, section);
        // Adult categories go even when they hold no items. The count follows the index rebuild
        // because it works from that index; ordinary categories can shrink too, having lost items
        // that were also listed in an adult one.
        categories.removeIf([&](const Category &c) { return ids.contains(c.id); });
        countCategories(categories, indexOf(catalog, section));

        auto orders = catalog.orders.find(section);
        if (!gone.isEmpty() && orders != catalog.orders.end()) {
            // The provider order is simply the kept list. The other modes drop the removed items
            // from their finished lists and so stay sorted.
            for (auto it = orders->begin(); it != orders->end(); ++it)
                it.value() = it.key() == SortMode::provider ? kept : without(it.value(), removed);
        }
    }

    if (!removed.isEmpty()) {
        catalog.byKey.removeIf([&](const QHash<QString, ItemPtr>::iterator &it) {
            return removed.contains(it.value().get());
        });
    }
}

QSet<QString> adultTitleKeysInDir(const QString &accountDir)
{
    // Works straight from the stored list files of one account, without building a catalogue.
    return ListSetView::read(accountDir, [](const ListSetView &view) {
        ListReader reader;
        auto entriesOf = [&](const char *name) {
            // One reader serves the files in turn and is released before each is read. Keep
            // nothing that depends on the previous list past this point; the adult ids are
            // gathered into their own set first.
            reader.release();
            const simdjson::padded_string bytes = readListFile(view, name);
            return _list(reader, bytes, name);
        };
        QSet<QString> keys;
        auto collect = [&](const char *categoriesFile, const char *itemsFile, Key idKey,
                           const QString &prefix) {
            const QSet<QString> adult = adultIdsOf(_cats(entriesOf(categoriesFile)));
            // Without an adult category the items file, which is no longer needed, is not read.
            if (adult.isEmpty())
                return;
            for (const JsonObject &entry : entriesOf(itemsFile)) {
                const EntryFields fields(entry);
                const qint64 id = _int(fields[idKey]);
                // An id of 0 yields no key. Otherwise the key is the prefix and the number, such
                // as "movie:42" or "series:42".
                if (id != 0 && listsAny(_catIds(fields), adult))
                    keys.insert(prefix + QString::number(id));
            }
        };
        // Only films and series are collected; live channels add no keys here.
        collect(listfile::vodCategories, listfile::vodStreams, Key::stream_id, QStringLiteral("movie:"));
        collect(listfile::seriesCategories, listfile::series, Key::series_id, QStringLiteral("series:"));
        return keys;
    });
}

} // namespace zelvo
