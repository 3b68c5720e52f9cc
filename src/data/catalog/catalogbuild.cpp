#include "data/catalog/catalogbuild.h"

#include "core/textfold.h"
#include "data/catalog/catalogsnapshot.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/liststream.h"
#include "data/catalog/listset.h"
#include "core/textarena.h"
#include "data/langinfo.h"
#include "data/quality.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h> // malloc_trim
#endif

namespace zelvo {

namespace {

// One channel while its streams are collected.
struct ChannelGroup {
    QString key;
    QString name;
    std::optional<QString> icon;
    qint64 added = 0;
    QStringList categoryIds;
    QList<LiveVariant> variants;
    qint64 number = 0;
};

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// trimmedSpace(_s(value)), kept in the arena
QString trimmedText(TextArena &arena, const Field &value)
{
    std::string scratch;
    return arena.fromUtf8(trimUtf8(textForm(value, scratch)));
}

// _img(value), kept in the arena
std::optional<QString> imageText(TextArena &arena, const Field &value)
{
    const std::string_view text = imageUtf8(value);
    if (text.empty())
        return std::nullopt;
    return arena.fromUtf8(text);
}

// The title is the name up to a trailing year, trimmed; the year is the
// listed one when it is after 1900, else the one the name gives (the
// trailing year is extractYear's first choice, so its match is reused).
template <class Item>
void setTitleAndYear(Item &item, qint64 listedYear, TextArena &arena)
{
    if (!_mayHaveYear(item.name)) { // neither year pattern can match: what they would give
        item.title = item.name;
        if (listedYear > 1900 && listedYear <= INT_MAX)
            item.year = int(listedYear);
        return;
    }
    const QRegularExpressionMatch trailing = yearRegex().match(item.name);
    item.title = trailing.hasMatch() ? arena.text(trimSpace(QStringView(item.name).left(trailing.capturedStart())))
                                     : item.name;
    if (listedYear > 1900 && listedYear <= INT_MAX)
        item.year = int(listedYear);
    else if (trailing.hasMatch())
        item.year = trailing.capturedView(1).toInt();
    else
        item.year = extractYear(item.name);
}

// A live name that is a separator line: a run of four = - _ * # or ~.
bool hasSeparatorRun(QStringView name)
{
    int run = 0;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool mark = u == '=' || u == '-' || u == '_' || u == '*' || u == '#' || u == '~';
        run = mark ? run + 1 : 0;
        if (run >= 4)
            return true;
    }
    return false;
}

// Any character of the Unicode letter categories (\p{L}).
bool hasLetter(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t cp = name[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        if (QChar::isLetter(cp))
            return true;
    }
    return false;
}

// "uk:", "tr:" at the start of a merge key: the name carries its language.
bool startsWithLanguage(QStringView key)
{
    qsizetype letters = 0;
    while (letters < key.size() && letters < 3 && key[letters] >= u'a' && key[letters] <= u'z')
        ++letters;
    return letters >= 2 && letters < key.size() && key[letters] == u':';
}

// What a section's finished item list gives: its orders and its index.
struct SectionParts {
    SectionOrders orders;
    QHash<QString, ItemList> index;
};

// Items are immutable once read: their orders and index can be made in
// another thread while the next list file is read.
QFuture<SectionParts> partsInBackground(ItemList items)
{
    return QtConcurrent::run([items = std::move(items)] {
        return SectionParts{_orders(items), indexByCategory(items)};
    });
}

// The adult items of a section that the build left out, and all of the
// section's items in list order when there were any.
struct GoneItems {
    ItemList gone, all;
};

// Whether category ids are in a set, remembered per id: the items' ids come
// from a TextPool that gives each id one text block for the whole build, and
// hashing that block's address costs a fraction of hashing the text.
class IdSet {
public:
    explicit IdSet(const QSet<QString> &ids) : _ids(ids) {}
    bool contains(const QString &id)
    {
        const auto [known, added] = _known.try_emplace(id.constData(), false);
        if (added)
            known->second = _ids.contains(id);
        return known->second;
    }
    bool containsAny(const QStringList &ids)
    {
        return std::any_of(ids.cbegin(), ids.cend(), [this](const QString &id) { return contains(id); });
    }

private:
    const QSet<QString> &_ids;
    // only while the pools hold their texts: a freed block's address may come back
    std::unordered_map<const QChar *, bool> _known;
};

// Keeps the items that list none of the adult ids.
template <class T>
void dropAdult(QList<std::shared_ptr<const T>> &items, const QSet<QString> &adult, GoneItems &out)
{
    if (adult.isEmpty())
        return;
    ItemList &gone = out.gone;
    out.all = asItems(items);
    QList<std::shared_ptr<const T>> kept;
    kept.reserve(items.size());
    IdSet adultIds(adult);
    for (auto &item : items) {
        if (adultIds.containsAny(item->categoryIds))
            gone.append(std::move(item));
        else
            kept.append(std::move(item));
    }
    if (gone.isEmpty())
        out.all.clear();
    items = std::move(kept);
}

// How many keys addKeys adds for a section.
template <class T>
qsizetype keyCount(const QList<std::shared_ptr<const T>> &kept, const GoneItems &gone)
{
    return gone.gone.isEmpty() ? kept.size() : gone.all.size();
}

// Adds a section's items to the catalogue's keys. A key that an ordinary
// and an adult item share is the later one's, and gone with it when that
// one is adult, as when the adult items leave a whole catalogue.
// The sections' keys never meet ("live:", "movie:", "series:"): all three
// go into one table, sized once, rather than each into its own.
template <class T>
void addKeys(Catalog &catalog, const QList<std::shared_ptr<const T>> &kept, const GoneItems &gone, Section section)
{
    if (gone.gone.isEmpty()) {
        // emplace moves the converted pointer in: one reference count
        // change instead of insert's three
        for (const auto &item : kept)
            catalog.byKey.emplace(item->key, ItemPtr(item));
        return;
    }
    for (const ItemPtr &item : gone.all)
        catalog.byKey.insert(item->key, item);
    for (const ItemPtr &item : gone.gone) {
        catalog.hiddenKeys.insert(item->key);
        if (section == Section::live)
            catalog.hiddenChannelNames.insert(item->searchName);
        const auto found = catalog.byKey.constFind(item->key);
        if (found != catalog.byKey.cend() && found->get() == item.get())
            catalog.byKey.erase(found);
    }
}

class CatalogBuilder {
public:
    // hideAdult: the adult items are left out as they are read, so that
    // no order or index is made of them; the adult view afterwards finds
    // only the categories to take away.
    CatalogBuilder(bool merge, bool hideAdult) : _merge(merge), _hideAdult(hideAdult) {}

    void readCategories(Section section, QList<Category> categories);
    // The three item lists are read at the same time, one thread each:
    // each touches only its own section's members (and its own pool) and
    // reads the categories, which are done before.
    // The bytes of a list go as soon as it is read.
    void readMovies(std::unique_ptr<ListStream> list);
    void readSeries(std::unique_ptr<ListStream> list);
    void readLive(std::unique_ptr<ListStream> list);
    Catalog finish(const QDateTime &updatedAt);

private:
    QString categoryText(const QStringList &ids, const QHash<QString, QString> &names) const;
    // Whether langHintFrom can find anything in the name and the categories.
    static bool mayHintLanguage(const QString &searchName, const QStringList &ids, IdSet &hinting);
    void readMovie(const EntryFields &fields);
    void readOneSeries(const EntryFields &fields);
    void addStream(const EntryFields &fields, qint64 streamId, QString name);

    bool _merge;
    bool _hideAdult;
    QSet<QString> _adultLive, _adultMovies, _adultSeries;
    GoneItems _goneLive, _goneMovies, _goneSeries;
    TextPool _livePool, _moviePool, _seriesPool;
    LangHintPool _movieHintPool, _seriesHintPool;
    // the items' texts, one arena per reading thread (finish() is the live list's)
    TextArena _liveArena, _movieArena, _seriesArena;
    QList<Category> _liveCategories, _movieCategories, _seriesCategories;
    QHash<QString, QString> _movieCategoryNames, _seriesCategoryNames; // id -> searchName
    QSet<QString> _movieHinting, _seriesHinting; // ids whose searchName may give a language hint
    // the same per pooled id, each used by its list's thread only
    IdSet _movieHints{_movieHinting}, _seriesHints{_seriesHinting};
    QHash<QString, QString> _languageOf;                               // live category id -> prefix
    QList<MoviePtr> _movies;
    QList<SeriesPtr> _series;
    QFuture<SectionParts> _movieParts, _seriesParts;
    std::vector<ChannelGroup> _groups;
    QHash<QString, qsizetype> _groupOf;
};

void CatalogBuilder::readCategories(Section section, QList<Category> categories)
{
    static const QRegularExpression languageRe(QStringLiteral(u"^" ZELVO_SPACE "*([A-Za-z]{2,3})" ZELVO_SPACE "*[•:|\\-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    if (_hideAdult) {
        QSet<QString> adult = adultIdsOf(categories);
        (section == Section::live ? _adultLive : section == Section::movies ? _adultMovies : _adultSeries) =
            std::move(adult);
    }
    switch (section) {
    case Section::live:
        for (const Category &category : categories) {
            const QRegularExpressionMatch match = languageRe.match(category.name);
            if (match.hasMatch())
                _languageOf.insert(category.id, match.captured(1).toLower());
            else
                _languageOf.remove(category.id);
        }
        _liveCategories = std::move(categories);
        break;
    case Section::movies:
        for (const Category &category : categories) {
            _movieCategoryNames.insert(category.id, category.searchName);
            if (_mayHintLanguage(category.searchName))
                _movieHinting.insert(category.id);
        }
        _movieCategories = std::move(categories);
        break;
    case Section::series:
        for (const Category &category : categories) {
            _seriesCategoryNames.insert(category.id, category.searchName);
            if (_mayHintLanguage(category.searchName))
                _seriesHinting.insert(category.id);
        }
        _seriesCategories = std::move(categories);
        break;
    }
}

bool CatalogBuilder::mayHintLanguage(const QString &searchName, const QStringList &ids, IdSet &hinting)
{
    return _mayHintLanguage(searchName) || hinting.containsAny(ids);
}

QString CatalogBuilder::categoryText(const QStringList &ids,
                                     const QHash<QString, QString> &names) const
{
    if (ids.size() == 1)
        return names.value(ids.first());
    QString text;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += names.value(ids[i]);
    }
    return text;
}

void CatalogBuilder::readMovies(std::unique_ptr<ListStream> list)
{
    ListReader reader;
    const qsizetype before = _movies.size();
    const bool valid = reader.eachEntry(*list, listfile::vodStreams,
                                        [this](JsonObject entry) { readMovie(EntryFields(entry)); });
    list.reset();
    if (!valid) // a file that is not JSON has no entries
        _movies.resize(before);
    dropAdult(_movies, _adultMovies, _goneMovies);
    _movieParts = partsInBackground(asItems(_movies));
}

void CatalogBuilder::readMovie(const EntryFields &fields)
{
    std::string scratch;
    const qint64 streamId = _int(fields[Key::stream_id]);
    if (streamId == 0)
        return;
    auto movie = std::make_shared<Movie>();
    movie->section = Section::movies;
    movie->streamId = streamId;
    movie->key = _movieArena.key("movie:", streamId);
    movie->name = trimmedText(_movieArena, fields[Key::name]);
    movie->categoryIds = _catIds(fields, &_moviePool);
    movie->searchName = _movieArena.text(normalizeForSearch(movie->name));
    setTitleAndYear(*movie, _int(fields[Key::year]), _movieArena);
    movie->icon = imageText(_movieArena, fields[Key::stream_icon]);
    movie->rating = _rating(fields);
    movie->added = _int(fields[Key::added]);
    movie->extension = _moviePool.get(textForm(fields[Key::container_extension], scratch));
    if (mayHintLanguage(movie->searchName, movie->categoryIds, _movieHints))
        movie->langHint = _movieHintPool.get(
            langHintFrom(movie->searchName, categoryText(movie->categoryIds, _movieCategoryNames)));
    _movies.append(std::move(movie));
}

void CatalogBuilder::readSeries(std::unique_ptr<ListStream> list)
{
    ListReader reader;
    const qsizetype before = _series.size();
    const bool valid = reader.eachEntry(*list, listfile::series,
                                        [this](JsonObject entry) { readOneSeries(EntryFields(entry)); });
    list.reset();
    if (!valid)
        _series.resize(before);
    dropAdult(_series, _adultSeries, _goneSeries);
    _seriesParts = partsInBackground(asItems(_series));
}

void CatalogBuilder::readOneSeries(const EntryFields &fields)
{
    std::string scratch;
    const qint64 seriesId = _int(fields[Key::series_id]);
    if (seriesId == 0)
        return;
    auto series = std::make_shared<Series>();
    series->section = Section::series;
    series->seriesId = seriesId;
    series->key = _seriesArena.key("series:", seriesId);
    series->name = trimmedText(_seriesArena, fields[Key::name]);
    series->categoryIds = _catIds(fields, &_seriesPool);
    series->searchName = _seriesArena.text(normalizeForSearch(series->name));
    qint64 year = _int(fields[Key::year]);
    if (year < 1900) {
        const std::string_view date = textForm(fields[Key::releaseDate], scratch);
        year = parseDecimalInt(date.substr(0, date.find('-')));
    }
    series->plot = nonEmpty(trimmedText(_seriesArena, fields[Key::plot]));
    series->genre = nonEmpty(trimmedText(_seriesArena, fields[Key::genre]));
    series->cast = nonEmpty(trimmedText(_seriesArena, fields[Key::cast]));
    setTitleAndYear(*series, year, _seriesArena);
    series->cover = imageText(_seriesArena, fields[Key::cover]);
    series->rating = _rating(fields);
    series->added = _int(fields[Key::last_modified]);
    if (mayHintLanguage(series->searchName, series->categoryIds, _seriesHints))
        series->langHint = _seriesHintPool.get(
            langHintFrom(series->searchName, categoryText(series->categoryIds, _seriesCategoryNames)));
    _series.append(std::move(series));
}

void CatalogBuilder::readLive(std::unique_ptr<ListStream> list)
{
    ListReader reader;
    const bool valid = reader.eachEntry(*list, listfile::liveStreams, [this](JsonObject entry) {
        const EntryFields fields(entry);
        const qint64 streamId = _int(fields[Key::stream_id]);
        if (streamId == 0)
            return;
        QString name = trimmedText(_liveArena, fields[Key::name]);
        if (name.isEmpty() || hasSeparatorRun(name) || !hasLetter(name))
            return;
        addStream(fields, streamId, std::move(name));
    });
    if (!valid) { // the live list is read once: nothing of it stays
        _groups.clear();
        _groupOf.clear();
    }
}

void CatalogBuilder::addStream(const EntryFields &fields, qint64 streamId, QString name)
{
    const QualityInfo quality = parseQuality(name);
    const QStringList categoryIds = _catIds(fields, &_livePool);

    QString key;
    if (_merge) {
        key = quality.mergeKey;
        if (!categoryIds.isEmpty() && !startsWithLanguage(key)) {
            const QString language = _languageOf.value(categoryIds.first());
            if (!language.isEmpty())
                key = language + QLatin1Char('#') + key;
        }
    } else {
        key = QStringLiteral("id#") + QString::number(streamId);
    }

    auto found = _groupOf.constFind(key);
    if (found == _groupOf.cend()) {
        found = _groupOf.insert(key, qsizetype(_groups.size()));
        ChannelGroup group;
        group.key = key;
        group.name = _merge ? quality.cleanName : name;
        _groups.push_back(std::move(group));
    }
    ChannelGroup &group = _groups[size_t(*found)];

    std::optional<QString> epg = nonEmpty(trimmedText(_liveArena, fields[Key::epg_channel_id]));
    group.variants.append(LiveVariant{streamId, std::move(name), _livePool.get(quality.label),
                                      quality.rank, std::move(epg)});
    for (const QString &id : categoryIds)
        if (!group.categoryIds.contains(id))
            group.categoryIds.append(id);
    if (!group.icon)
        group.icon = imageText(_liveArena, fields[Key::stream_icon]);
    group.added = std::max(group.added, _int(fields[Key::added]));
    const qint64 number = _int(fields[Key::num]);
    if (number >= 1 && (group.number == 0 || group.number > number))
        group.number = number;
}

Catalog CatalogBuilder::finish(const QDateTime &updatedAt)
{
    auto nameAmong = [this](const QList<LiveVariant> &variants, const QString &name) {
        if (!name.isEmpty())
            for (const LiveVariant &variant : variants)
                if (variant.name == name)
                    return variant.name;
        return _liveArena.text(name);
    };
    QHash<QStringList, QStringList> idLists;
    QList<ChannelPtr> channels;
    channels.reserve(qsizetype(_groups.size()));
    for (ChannelGroup &group : _groups) {
        std::stable_sort(group.variants.begin(), group.variants.end(),
                         [](const LiveVariant &a, const LiveVariant &b) { return a.rank < b.rank; });
        if (group.variants.size() > 1) {
            QHash<QString, int> seen;
            for (LiveVariant &variant : group.variants) {
                const int n = ++seen[variant.label];
                if (n >= 2)
                    variant.label = variant.label + QLatin1Char(' ') + QString::number(n);
            }
        }
        auto channel = std::make_shared<Channel>();
        channel->section = Section::live;
        channel->key = _liveArena.text(QStringLiteral("live:") + group.key);
        // the id is the key's end: a piece of the key, not a text of its own
        const qsizetype idSize = group.key.size();
        channel->id = idSize == 0 ? _liveArena.text(group.key)
                                  : sharedText(channel->key, channel->key.constData() + channel->key.size() - idSize, idSize);
        if (_merge) // a variant's name that is the channel's is one text for both
            channel->name = nameAmong(group.variants, group.name);
        else
            channel->name = std::move(group.name); // already the arena's
        channel->searchName = _liveArena.text(normalizeForSearch(channel->name));
        channel->icon = std::move(group.icon);
        channel->added = group.added;
        // channels of the same categories share one list of them, as items
        // read with a pool do
        auto ids = idLists.constFind(group.categoryIds);
        if (ids == idLists.cend()) {
            group.categoryIds.squeeze();
            ids = idLists.insert(group.categoryIds, group.categoryIds);
        }
        channel->categoryIds = *ids;
        group.variants.squeeze(); // grown one stream at a time
        channel->variants = std::move(group.variants);
        channel->number = group.number;
        channels.append(std::move(channel));
    }
    _groups = std::vector<ChannelGroup>(); // clear() would keep its room
    _groupOf.clear();
    dropAdult(channels, _adultLive, _goneLive);

    Catalog catalog;
    catalog.updatedAt = updatedAt;
    // One table for the three sections, made at its size: a table grown
    // or merged into would be held twice while it is rehashed.
    catalog.byKey.reserve(keyCount(_movies, _goneMovies) + keyCount(channels, _goneLive)
                          + keyCount(_series, _goneSeries));
    addKeys(catalog, _movies, _goneMovies, Section::movies);
    addKeys(catalog, channels, _goneLive, Section::live);
    addKeys(catalog, _series, _goneSeries, Section::series);
    _goneMovies = {};
    _goneLive = {};
    _goneSeries = {};

    const ItemList liveItems = asItems(channels);
    catalog.orders.insert(Section::live, _orders(liveItems));
    catalog.channelsByCategory = indexByCategory(liveItems);
    SectionParts movieParts = _movieParts.isValid() ? _movieParts.result() : SectionParts{};
    SectionParts seriesParts = _seriesParts.isValid() ? _seriesParts.result() : SectionParts{};
    catalog.orders.insert(Section::movies, std::move(movieParts.orders));
    catalog.orders.insert(Section::series, std::move(seriesParts.orders));
    catalog.moviesByCategory = std::move(movieParts.index);
    catalog.seriesByCategory = std::move(seriesParts.index);

    if (_hideAdult) {
        // the rest of the adult view: the adult categories go
        catalog.adultIds.insert(Section::live, _adultLive);
        catalog.adultIds.insert(Section::movies, _adultMovies);
        catalog.adultIds.insert(Section::series, _adultSeries);
        auto adultIn = [](const QSet<QString> &ids) {
            return [&ids](const Category &category) { return ids.contains(category.id); };
        };
        _liveCategories.removeIf(adultIn(_adultLive));
        _movieCategories.removeIf(adultIn(_adultMovies));
        _seriesCategories.removeIf(adultIn(_adultSeries));
    }
    countCategories(_liveCategories, catalog.channelsByCategory);
    countCategories(_movieCategories, catalog.moviesByCategory);
    countCategories(_seriesCategories, catalog.seriesByCategory);
    catalog.liveCategories = std::move(_liveCategories);
    catalog.movieCategories = std::move(_movieCategories);
    catalog.seriesCategories = std::move(_seriesCategories);
    catalog.channels = std::move(channels);
    catalog.movies = std::move(_movies);
    catalog.series = std::move(_series);
#ifdef __GLIBC__
    // The reading's many small temporaries leave room between the items
    // that the allocator keeps resident (a tenth of the catalogue on a
    // large account): handed back here, in a few milliseconds.
    malloc_trim(0);
#endif
    return catalog;
}

// The bytes of a list file by its name. Called from several threads at once.
using ListSource = std::function<std::unique_ptr<ListStream>(const char *)>;

// Feeds the six files to a builder, categories first (the items need their
// names and language prefixes), then the three item lists side by side.
// Each list is read a piece at a time, as its items are made.
Catalog buildWith(const ListSource &source, const QDateTime &updatedAt, bool merge, bool hideAdult)
{
    CatalogBuilder builder(merge, hideAdult);
    {
        ListReader reader;
        auto categories = [&](const char *name) { return _cats(_list(reader, source(name)->readAll(), name)); };
        builder.readCategories(Section::live, categories(listfile::liveCategories));
        builder.readCategories(Section::movies, categories(listfile::vodCategories));
        builder.readCategories(Section::series, categories(listfile::seriesCategories));
    }
    // The movie list is usually as large as the other two together: it
    // gets a thread of its own, the live list and then the series this one.
    // Two lists at a time also keep fewer files in memory at once.
    QFuture<void> movies = QtConcurrent::run([&] { builder.readMovies(source(listfile::vodStreams)); });
    // The worker uses the builder: it ends before the builder goes, also
    // when something throws here.
    const auto joined = qScopeGuard([&] {
        try {
            movies.waitForFinished();
        } catch (...) { // the first error is already on its way
        }
    });
    builder.readLive(source(listfile::liveStreams));
    builder.readSeries(source(listfile::series));
    movies.waitForFinished(); // the worker's CatalogReadError comes out here
    return builder.finish(updatedAt);
}

} // namespace

Catalog buildCatalog(const ListTexts &texts, const QDateTime &updatedAt, bool merge)
{
    auto source = [&texts](const char *name) {
        const std::string_view file(name);
        const QByteArray &text = file == listfile::liveCategories     ? texts.liveCategories
                                 : file == listfile::vodCategories    ? texts.vodCategories
                                 : file == listfile::seriesCategories ? texts.seriesCategories
                                 : file == listfile::liveStreams      ? texts.liveStreams
                                 : file == listfile::vodStreams       ? texts.vodStreams
                                                                      : texts.series;
        return bytesListStream(text.constData(), size_t(text.size()));
    };
    return buildWith(source, updatedAt, merge, false);
}

Catalog buildCatalogFromView(const ListSetView &view, bool merge, bool showAdult, ListFingerprint *lists)
{
    QDateTime updatedAt; // written by the live list's thread only
    // each file's place is written by the thread that reads it only
    auto source = [&](const char *name) {
        const bool live = std::string_view(name) == listfile::liveStreams;
        const int place = lists ? listFilePlace(name) : -1;
        // the fingerprint is made of the bytes as they are read
        return fileListStream(view, name, live ? &updatedAt : nullptr,
                              place >= 0 ? &lists->present[size_t(place)] : nullptr,
                              place >= 0 ? &lists->hashes[size_t(place)] : nullptr,
                              place >= 0 ? &lists->stamps[size_t(place)] : nullptr);
    };
    Catalog built = buildWith(source, QDateTime(), merge, !showAdult);
    // the lists' time is the live list's
    built.updatedAt = updatedAt.isValid() ? updatedAt : QDateTime::currentDateTime();
    // hidden adult content was left out by the build itself
    if (showAdult)
        applyAdultView(built, true); // in place: this catalogue is ours alone
    // here, in the worker, rather than at the first search on the main loop
    built.prepareIndexes();
    return built;
}

CatalogPtr buildCatalogFromDir(const QString &accountDir, bool merge, bool showAdult)
{
    // All six files from one committed set: a refresh committing meanwhile
    // makes the build start over on the new set.
    Catalog catalog = ListSetView::read(accountDir, [merge, showAdult](const ListSetView &view) {
        return buildCatalogFromView(view, merge, showAdult);
    });
    return std::make_shared<const Catalog>(std::move(catalog));
}

QFuture<CatalogPtr> buildCatalogFromDirAsync(QString accountDir, bool merge, bool showAdult)
{
    return QtConcurrent::run([accountDir = std::move(accountDir), merge, showAdult] {
        return buildCatalogFromDir(accountDir, merge, showAdult);
    });
}

} // namespace zelvo
