#include "data/catalog/catalogbuild.h"

#include "core/textfold.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/listset.h"
#include "data/langinfo.h"
#include "data/quality.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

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

// The title is the name up to a trailing year, trimmed; the year is the
// listed one when it is after 1900, else the one the name gives (the
// trailing year is extractYear's first choice, so its match is reused).
template <class Item>
void setTitleAndYear(Item &item, qint64 listedYear)
{
    const QRegularExpressionMatch trailing = yearRegex().match(item.name);
    item.title = trailing.hasMatch() ? trimSpace(QStringView(item.name).left(trailing.capturedStart())).toString()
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

class CatalogBuilder {
public:
    explicit CatalogBuilder(bool merge) : _merge(merge) {}

    void readCategories(Section section, QList<Category> categories);
    void readMovies(const std::vector<JsonObject> &entries);
    void readSeries(const std::vector<JsonObject> &entries);
    void readLive(const std::vector<JsonObject> &entries);
    Catalog finish(const QDateTime &updatedAt);

private:
    QString categoryText(const QStringList &ids, const QHash<QString, QString> &names) const;
    void addStream(const EntryFields &fields, qint64 streamId, QString name);

    bool _merge;
    TextPool _pool;
    QList<Category> _liveCategories, _movieCategories, _seriesCategories;
    QHash<QString, QString> _movieCategoryNames, _seriesCategoryNames; // id -> searchName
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
        for (const Category &category : categories)
            _movieCategoryNames.insert(category.id, category.searchName);
        _movieCategories = std::move(categories);
        break;
    case Section::series:
        for (const Category &category : categories)
            _seriesCategoryNames.insert(category.id, category.searchName);
        _seriesCategories = std::move(categories);
        break;
    }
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

void CatalogBuilder::readMovies(const std::vector<JsonObject> &entries)
{
    std::string scratch;
    _movies.reserve(_movies.size() + qsizetype(entries.size()));
    for (const JsonObject &entry : entries) {
        const EntryFields fields(entry);
        const qint64 streamId = _int(fields[Key::stream_id]);
        if (streamId == 0)
            continue;
        auto movie = std::make_shared<Movie>();
        movie->section = Section::movies;
        movie->streamId = streamId;
        movie->key = QStringLiteral("movie:") + QString::number(streamId);
        movie->name = trimmedSpace(_s(fields[Key::name]));
        movie->categoryIds = _catIds(fields, &_pool);
        movie->searchName = normalizeForSearch(movie->name);
        setTitleAndYear(*movie, _int(fields[Key::year]));
        movie->icon = _img(fields[Key::stream_icon]);
        movie->rating = _rating(fields);
        movie->added = _int(fields[Key::added]);
        movie->extension = _pool.get(textForm(fields[Key::container_extension], scratch));
        movie->langHint = langHintFrom(movie->searchName,
                                       categoryText(movie->categoryIds, _movieCategoryNames));
        _movies.append(std::move(movie));
    }
    _movieParts = partsInBackground(asItems(_movies));
}

void CatalogBuilder::readSeries(const std::vector<JsonObject> &entries)
{
    std::string scratch;
    _series.reserve(_series.size() + qsizetype(entries.size()));
    for (const JsonObject &entry : entries) {
        const EntryFields fields(entry);
        const qint64 seriesId = _int(fields[Key::series_id]);
        if (seriesId == 0)
            continue;
        auto series = std::make_shared<Series>();
        series->section = Section::series;
        series->seriesId = seriesId;
        series->key = QStringLiteral("series:") + QString::number(seriesId);
        series->name = trimmedSpace(_s(fields[Key::name]));
        series->categoryIds = _catIds(fields, &_pool);
        series->searchName = normalizeForSearch(series->name);
        qint64 year = _int(fields[Key::year]);
        if (year < 1900) {
            const std::string_view date = textForm(fields[Key::releaseDate], scratch);
            year = parseDecimalInt(date.substr(0, date.find('-')));
        }
        series->plot = nonEmpty(trimmedSpace(_s(fields[Key::plot])));
        series->genre = nonEmpty(trimmedSpace(_s(fields[Key::genre])));
        series->cast = nonEmpty(trimmedSpace(_s(fields[Key::cast])));
        setTitleAndYear(*series, year);
        series->cover = _img(fields[Key::cover]);
        series->rating = _rating(fields);
        series->added = _int(fields[Key::last_modified]);
        series->langHint = langHintFrom(series->searchName,
                                        categoryText(series->categoryIds, _seriesCategoryNames));
        _series.append(std::move(series));
    }
    _seriesParts = partsInBackground(asItems(_series));
}

void CatalogBuilder::readLive(const std::vector<JsonObject> &entries)
{
    _groups.reserve(_groups.size() + entries.size());
    for (const JsonObject &entry : entries) {
        const EntryFields fields(entry);
        const qint64 streamId = _int(fields[Key::stream_id]);
        if (streamId == 0)
            continue;
        QString name = trimmedSpace(_s(fields[Key::name]));
        if (name.isEmpty() || hasSeparatorRun(name) || !hasLetter(name))
            continue;
        addStream(fields, streamId, std::move(name));
    }
}

void CatalogBuilder::addStream(const EntryFields &fields, qint64 streamId, QString name)
{
    const QualityInfo quality = parseQuality(name);
    const QStringList categoryIds = _catIds(fields, &_pool);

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

    std::optional<QString> epg = nonEmpty(trimmedSpace(_s(fields[Key::epg_channel_id])));
    group.variants.append(LiveVariant{streamId, std::move(name), _pool.get(quality.label),
                                      quality.rank, std::move(epg)});
    for (const QString &id : categoryIds)
        if (!group.categoryIds.contains(id))
            group.categoryIds.append(id);
    if (!group.icon)
        group.icon = _img(fields[Key::stream_icon]);
    group.added = std::max(group.added, _int(fields[Key::added]));
    const qint64 number = _int(fields[Key::num]);
    if (number >= 1 && (group.number == 0 || group.number > number))
        group.number = number;
}

Catalog CatalogBuilder::finish(const QDateTime &updatedAt)
{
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
        channel->id = std::move(group.key);
        channel->key = QStringLiteral("live:") + channel->id;
        channel->name = std::move(group.name);
        channel->searchName = normalizeForSearch(channel->name);
        channel->icon = std::move(group.icon);
        channel->added = group.added;
        channel->categoryIds = std::move(group.categoryIds);
        channel->variants = std::move(group.variants);
        channel->number = group.number;
        channels.append(std::move(channel));
    }
    _groups.clear();
    _groupOf.clear();

    Catalog catalog;
    catalog.updatedAt = updatedAt;
    catalog.byKey.reserve(channels.size() + _movies.size() + _series.size());
    for (const ChannelPtr &channel : channels)
        catalog.byKey.insert(channel->key, channel);
    for (const MoviePtr &movie : _movies)
        catalog.byKey.insert(movie->key, movie);
    for (const SeriesPtr &series : _series)
        catalog.byKey.insert(series->key, series);

    const ItemList liveItems = asItems(channels);
    catalog.orders.insert(Section::live, _orders(liveItems));
    catalog.channelsByCategory = indexByCategory(liveItems);
    SectionParts movieParts = _movieParts.isValid() ? _movieParts.result() : SectionParts{};
    SectionParts seriesParts = _seriesParts.isValid() ? _seriesParts.result() : SectionParts{};
    catalog.orders.insert(Section::movies, std::move(movieParts.orders));
    catalog.orders.insert(Section::series, std::move(seriesParts.orders));
    catalog.moviesByCategory = std::move(movieParts.index);
    catalog.seriesByCategory = std::move(seriesParts.index);

    countCategories(_liveCategories, catalog.channelsByCategory);
    countCategories(_movieCategories, catalog.moviesByCategory);
    countCategories(_seriesCategories, catalog.seriesByCategory);
    catalog.liveCategories = std::move(_liveCategories);
    catalog.movieCategories = std::move(_movieCategories);
    catalog.seriesCategories = std::move(_seriesCategories);
    catalog.channels = std::move(channels);
    catalog.movies = std::move(_movies);
    catalog.series = std::move(_series);
    return catalog;
}

// Feeds the six files to a builder one at a time, categories first (the
// items need their names and language prefixes).
// entriesOf(nullptr) lets the last file's document go.
Catalog buildWith(const std::function<std::vector<JsonObject>(const char *)> &entriesOf,
                  const QDateTime &updatedAt, bool merge)
{
    CatalogBuilder builder(merge);
    builder.readCategories(Section::live, _cats(entriesOf(listfile::liveCategories)));
    builder.readCategories(Section::movies, _cats(entriesOf(listfile::vodCategories)));
    builder.readCategories(Section::series, _cats(entriesOf(listfile::seriesCategories)));
    // live first: the movie list is usually the largest, and its document
    // is best held while the least of the catalogue exists
    builder.readLive(entriesOf(listfile::liveStreams));
    builder.readMovies(entriesOf(listfile::vodStreams));
    builder.readSeries(entriesOf(listfile::series));
    entriesOf(nullptr);
    return builder.finish(updatedAt);
}

} // namespace

Catalog buildCatalog(const ListTexts &texts, const QDateTime &updatedAt, bool merge)
{
    ListReader reader;
    auto entriesOf = [&](const char *name) {
        if (name == nullptr) {
            reader.release();
            return std::vector<JsonObject>();
        }
        const std::string_view file(name);
        const QByteArray &text = file == listfile::liveCategories   ? texts.liveCategories
                                 : file == listfile::vodCategories  ? texts.vodCategories
                                 : file == listfile::seriesCategories ? texts.seriesCategories
                                 : file == listfile::liveStreams    ? texts.liveStreams
                                 : file == listfile::vodStreams     ? texts.vodStreams
                                                                    : texts.series;
        return _list(reader, text, name);
    };
    return buildWith(entriesOf, updatedAt, merge);
}

CatalogPtr buildCatalogFromDir(const QString &accountDir, bool merge, bool showAdult)
{
    // All six files from one committed set: a refresh committing meanwhile
    // makes the build start over on the new set.
    Catalog catalog = ListSetView::read(accountDir, [merge](const ListSetView &view) {
        QDateTime updatedAt;
        ListReader reader;
        auto entriesOf = [&](const char *name) {
            // the previous file's document is done with
            reader.release();
            if (name == nullptr)
                return std::vector<JsonObject>();
            // the document keeps its own copy of every string: the file's
            // bytes can go as soon as it is parsed
            QDateTime modified;
            const simdjson::padded_string bytes = readListFile(view, name, &modified);
            if (std::string_view(name) == listfile::liveStreams)
                updatedAt = modified;
            return _list(reader, bytes, name);
        };
        Catalog built = buildWith(entriesOf, QDateTime(), merge);
        // the lists' time is the live list's
        built.updatedAt = updatedAt.isValid() ? updatedAt : QDateTime::currentDateTime();
        return built;
    });
    applyAdultView(catalog, showAdult); // in place: this catalogue is ours alone
    return std::make_shared<const Catalog>(std::move(catalog));
}

QFuture<CatalogPtr> buildCatalogFromDirAsync(QString accountDir, bool merge, bool showAdult)
{
    return QtConcurrent::run([accountDir = std::move(accountDir), merge, showAdult] {
        return buildCatalogFromDir(accountDir, merge, showAdult);
    });
}

SectionOrders _orders(const ItemList &items)
{
    // Sorting compact rows instead of the items keeps the name comparisons
    // from chasing item pointers through memory.
    struct Row {
        QStringView name, key;
        qint64 added;
        double rating;
        qsizetype index;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CatalogItem &item = *items[i];
        rows.push_back(Row{item.name, item.key, item.added, item.rating, i});
    }
    auto listOf = [&](const std::vector<Row> &sorted) {
        ItemList list;
        list.reserve(items.size());
        for (const Row &row : sorted)
            list.append(items[row.index]);
        return list;
    };

    SectionOrders orders;
    orders.insert(SortMode::provider, items);

    std::vector<Row> byName = rows;
    std::stable_sort(byName.begin(), byName.end(), [](const Row &a, const Row &b) {
        const int c = naturalCompare(a.name, b.name);
        return c != 0 ? c < 0 : a.key.compare(b.key) < 0;
    });
    const ItemList az = listOf(byName);
    orders.insert(SortMode::az, az);
    orders.insert(SortMode::za, ItemList(az.crbegin(), az.crend()));

    // The A-Z order is total (up to repeated keys, which keep the provider
    // order), so a stable sort of it by "added" alone gives the ties in A-Z order.
    std::stable_sort(byName.begin(), byName.end(),
                     [](const Row &a, const Row &b) { return a.added > b.added; });
    orders.insert(SortMode::recent, listOf(byName));

    // full ties (equal rating and added) keep the provider order
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.rating != b.rating)
            return a.rating > b.rating;
        return a.added > b.added;
    });
    orders.insert(SortMode::rating, listOf(rows));
    return orders;
}

QHash<QString, ItemList> indexByCategory(const ItemList &items)
{
    QHash<QString, ItemList> index;
    for (const ItemPtr &item : items)
        for (const QString &id : item->categoryIds)
            index[id].append(item);
    return index;
}

void countCategories(QList<Category> &categories, const QHash<QString, ItemList> &index)
{
    for (Category &category : categories) {
        const auto list = index.constFind(category.id);
        category.count = list == index.cend() ? 0 : list->size();
    }
}

} // namespace zelvo
