#include "data/catalog/catalogsnapshot.h"

// Reading a snapshot back (catalogsnapshotformat.h): its key alone, or the
// whole catalogue, checked as it is read, whose largest section is read on
// a second thread.

#include "core/textarena.h"
#include "data/catalog/catalogsnapshotformat.h"
#include "data/catalog/itemblocks.h"
#include "data/catalog/searchindex.h"

#include <QHash>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zelvo {

namespace {

struct Damaged {};

// Drops the pages of a file mapping from the process: they are read from
// the page cache again if touched, so only what stays resident changes.
void releasePages(const char *from, const char *to)
{
#ifdef Q_OS_UNIX
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = uintptr_t(from) & ~(page - 1);
    const uintptr_t end = uintptr_t(to) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

// The snapshot's texts handed out as pieces: of its own bytes where those
// stay for good (borrowed), else of one copy of the texts block.
class TextPieces {
public:
    TextPieces(const char16_t *units, quint64 size, const QString *copy) : _units(units), _size(size), _copy(copy) {}

    QString at(quint32 at, quint32 n) const
    {
        if (quint64(at) + n >= _size) // its '\0' lies inside too
            throw Damaged{};
        if (n == 0)
            return QStringView(u"").toString();
        const char16_t *text = _units + at;
        // Qt copies such a text out before any change to it
        if (!_copy)
            return QString::fromRawData(reinterpret_cast<const QChar *>(text), n);
        // a copy's pieces are terminated as every other string
        if (text[n] != u'\0')
            throw Damaged{};
        return sharedText(*_copy, reinterpret_cast<const QChar *>(text), n);
    }

private:
    const char16_t *_units;
    quint64 _size;
    const QString *_copy;
};

class Reader {
public:
    // mapped: the bytes are a file mapping that may be handed back once read
    Reader(const char *begin, const char *end, bool mapped = false)
        : _begin(begin), _p(begin), _end(end), _mapped(mapped), _unreleased(begin) {}
    // Where the texts from here on come from (one per thread).
    void usePieces(const TextPieces *pieces) { _pieces = pieces; }
    const TextPieces &pieces() const
    {
        if (!_pieces)
            throw Damaged{};
        return *_pieces;
    }

    template <class T>
    T pod()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, _p, sizeof value);
        _p += sizeof value;
        return value;
    }
    bool flag()
    {
        const quint8 value = pod<quint8>();
        if (value > 1)
            throw Damaged{};
        return value == 1;
    }
    // A text's place and length word, as Writer::text wrote them.
    std::pair<quint32, quint32> textRef()
    {
        const quint32 at = pod<quint32>();
        return {at, pod<quint32>()};
    }
    QString text()
    {
        const auto [at, n] = textRef();
        return n == kNullText ? QString() : pieces().at(at, n);
    }
    std::optional<QString> optText()
    {
        if (!flag())
            return std::nullopt;
        return text();
    }
    QStringList texts()
    {
        const quint32 n = count(4);
        QStringList list;
        list.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            list.append(text());
        return list;
    }
    // An element count, checked against the bytes left (each element takes
    // at least minBytes), so that a damaged count cannot ask for much memory.
    quint32 count(size_t minBytes)
    {
        const quint32 n = pod<quint32>();
        if (minBytes > 0 && n > size_t(_end - _p) / minBytes)
            throw Damaged{};
        return n;
    }
    Reader block()
    {
        const quint64 size = pod<quint64>();
        need(size);
        Reader inner(_p, _p + size, _mapped);
        inner._pieces = _pieces;
        _p += size;
        return inner;
    }
    // The bytes of a block Writer::alignedBlock wrote.
    QByteArrayView alignedBlock()
    {
        const quint64 size = pod<quint64>();
        const quint8 pad = pod<quint8>();
        need(pad);
        _p += pad;
        if ((_p - _begin) % 8 != 0)
            throw Damaged{};
        need(size);
        const QByteArrayView bytes(_p, qsizetype(size));
        _p += size;
        return bytes;
    }
    bool atEnd() const { return _p == _end; }
    // Hands back what was read of a mapping so far, in steps large enough
    // that the calls cost nothing beside the reading; all of it at the end.
    void releaseRead(bool all = false)
    {
        constexpr ptrdiff_t step = 1 << 20;
        if (!_mapped || (!all && _p - _unreleased < step))
            return;
        releasePages(_unreleased, _p);
        _unreleased = _p;
    }

private:
    void need(size_t n) const
    {
        if (size_t(_end - _p) < n)
            throw Damaged{};
    }

    const char *_begin;
    const char *_p;
    const char *_end;
    const TextPieces *_pieces = nullptr;
    bool _mapped;
    const char *_unreleased;
};

class SharedTexts {
public:
    explicit SharedTexts(Reader &r) : _texts(r.texts()) {}
    QString get(Reader &r) const
    {
        const quint32 at = r.pod<quint32>();
        if (at >= quint32(_texts.size()))
            throw Damaged{};
        return _texts.at(at);
    }
    QStringList list(Reader &r) const
    {
        const quint32 n = r.count(4);
        QStringList list;
        list.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            list.append(_texts.at(place(r)));
        return list;
    }
    // a list's places in the table, as list() would read them
    void places(Reader &r, std::vector<quint32> &places) const
    {
        const quint32 n = r.count(4);
        for (quint32 i = 0; i < n; ++i)
            places.push_back(place(r));
    }
    qsizetype size() const { return _texts.size(); }
    const QString &at(quint32 place) const { return _texts.at(place); }
    std::optional<LangInfo> lang(Reader &r) const
    {
        if (!r.flag())
            return std::nullopt;
        LangInfo lang;
        lang.audio = list(r);
        lang.audioNot = list(r);
        lang.subtitles = list(r);
        lang.native = r.flag();
        lang.fromTracks = r.flag();
        return lang;
    }

private:
    quint32 place(Reader &r) const
    {
        const quint32 at = r.pod<quint32>();
        if (at >= quint32(_texts.size()))
            throw Damaged{};
        return at;
    }

    QStringList _texts;
};

// The items of a section that list the same category ids share one list of
// them, as a build's items do, instead of one list each.
class IdLists {
public:
    explicit IdLists(const SharedTexts &shared) : _shared(shared), _single(size_t(shared.size())) {}
    QStringList of(const std::vector<quint32> &places)
    {
        if (places.size() == 1) {
            QStringList &list = _single[places.front()];
            if (list.isEmpty())
                list = QStringList{_shared.at(places.front())};
            return list;
        }
        if (places.empty())
            return QStringList();
        auto found = _multiple.find(places);
        if (found == _multiple.end()) {
            QStringList list;
            list.reserve(qsizetype(places.size()));
            for (quint32 place : places)
                list.append(_shared.at(place));
            found = _multiple.emplace(places, std::move(list)).first;
        }
        return found->second;
    }

private:
    const SharedTexts &_shared;
    std::vector<QStringList> _single; // by the one id's place
    std::map<std::vector<quint32>, QStringList> _multiple;
};

QSet<QString> setOf(const QStringList &texts)
{
    return QSet<QString>(texts.cbegin(), texts.cend());
}

std::optional<int> readYear(Reader &r)
{
    if (!r.flag())
        return std::nullopt;
    return r.pod<qint32>();
}

// A section's search names, laid end to end in the texts block in the
// order of its items, each followed by a '\0': the layout the section's
// search scans (SearchNames), and each item's name a piece of it.
class NameRun {
public:
    NameRun(quint32 begin, quint32 units) : _begin(begin), _next(begin), _end(quint64(begin) + units) {}

    QString next(Reader &r)
    {
        const quint32 n = r.pod<quint32>();
        const quint32 units = n == kNullText ? 0 : n;
        if (_next + units + 1 > _end)
            throw Damaged{};
        _starts.push_back(quint32(_next - _begin));
        QString name = n == kNullText ? QString() : r.pieces().at(quint32(_next), n);
        _next += units + 1;
        return name;
    }
    // Once every item is read.
    SearchNames names(const Reader &r)
    {
        if (_next != _end)
            throw Damaged{};
        _starts.push_back(quint32(_end - _begin));
        const quint32 units = quint32(_end - _begin);
        return SearchNames(units == 0 ? QString() : r.pieces().at(_begin, units), std::move(_starts));
    }

private:
    quint32 _begin;
    quint64 _next, _end;
    std::vector<quint32> _starts;
};

// What reading one item tells besides the item.
struct ItemRead {
    ItemRead(const SharedTexts &shared, NameRun names) : idLists(shared), names(std::move(names)) {}
    bool inByKey = false;
    std::pair<quint32, quint32> keyRef; // where its key lies in the texts
    std::vector<quint32> categoryPlaces; // of its category ids in the table
    IdLists idLists;                     // the section's, for all its items
    NameRun names;
    LangHintPool hints;
};

void readItemHead(Reader &r, const SharedTexts &shared, CatalogItem &item, Section section, ItemRead &read)
{
    item.section = section;
    read.inByKey = r.flag();
    read.keyRef = r.textRef();
    item.key = read.keyRef.second == kNullText ? QString() : r.pieces().at(read.keyRef.first, read.keyRef.second);
    item.name = r.text();
    item.searchName = read.names.next(r);
    read.categoryPlaces.clear();
    shared.places(r, read.categoryPlaces);
    item.categoryIds = read.idLists.of(read.categoryPlaces);
    item.rating = r.pod<double>();
    item.added = r.pod<qint64>();
}

std::shared_ptr<const Channel> readChannel(Reader &r, const SharedTexts &shared, ItemRead &read,
                                           ItemBlocks<Channel> &blocks)
{
    const std::shared_ptr<Channel> channel = blocks.make();
    readItemHead(r, shared, *channel, Section::live, read);
    // the id is the key's end: a piece of the key's text instead of one of its own
    constexpr quint32 prefix = 5; // "live:"
    const auto [keyAt, keyUnits] = read.keyRef;
    if (keyUnits == kNullText || keyUnits < prefix)
        throw Damaged{};
    if (!r.flag())
        channel->id = r.pieces().at(keyAt + prefix, keyUnits - prefix);
    channel->icon = r.optText();
    channel->number = r.pod<qint64>();
    const quint32 variants = r.count(8);
    channel->variants.reserve(variants);
    for (quint32 i = 0; i < variants; ++i) {
        LiveVariant v;
        v.streamId = r.pod<qint64>();
        v.name = r.text();
        v.label = shared.get(r);
        v.rank = r.pod<qint64>();
        v.epgChannelId = r.optText();
        channel->variants.append(std::move(v));
    }
    return channel;
}

std::shared_ptr<const Movie> readMovie(Reader &r, const SharedTexts &shared, ItemRead &read,
                                       ItemBlocks<Movie> &blocks)
{
    const std::shared_ptr<Movie> movie = blocks.make();
    readItemHead(r, shared, *movie, Section::movies, read);
    movie->streamId = r.pod<qint64>();
    movie->title = r.flag() ? movie->name : r.text();
    movie->year = readYear(r);
    movie->icon = r.optText();
    movie->extension = shared.get(r);
    movie->langHint = read.hints.get(shared.lang(r));
    return movie;
}

std::shared_ptr<const Series> readSeries(Reader &r, const SharedTexts &shared, ItemRead &read,
                                         ItemBlocks<Series> &blocks)
{
    const std::shared_ptr<Series> series = blocks.make();
    readItemHead(r, shared, *series, Section::series, read);
    series->seriesId = r.pod<qint64>();
    series->title = r.flag() ? series->name : r.text();
    series->year = readYear(r);
    series->cover = r.optText();
    series->plot = r.optText();
    series->genre = r.optText();
    series->cast = r.optText();
    series->langHint = read.hints.get(shared.lang(r));
    return series;
}

template <class T>
struct SectionData {
    QList<std::shared_ptr<const T>> items;
    ItemList all;                // items as plain items, provider order
    std::vector<quint32> keyed;  // places of the items that byKey holds
    std::optional<SectionOrders> orders;
    QHash<QString, ItemList> index;
    // The same by place, for the section's search index.
    std::array<std::optional<std::vector<quint32>>, kSortModes.size()> orderPlaces;
    QHash<QString, std::vector<quint32>> membersOf;
    SearchNames names;
};

// Whether a reader is to stop: asked from outside, or by the decoder
// itself when one of its threads failed.
struct Halt {
    const std::atomic<bool> *outside = nullptr;
    std::atomic<bool> inside{false};
    bool operator()() const
    {
        return inside.load(std::memory_order_relaxed) || (outside && outside->load(std::memory_order_relaxed));
    }
};

// One section's block, read in two steps: its items (after which they can
// be taken into the index by key), then its orders, its lists by category
// and its search names.
template <class T, class Read>
class SectionReader {
public:
    SectionReader(Reader r, const TextPieces &pieces, const SharedTexts &shared, Read read, const Halt &halt)
        : _r(r), _shared(shared), _read(read), _halt(halt)
    {
        _r.usePieces(&pieces);
        _n = _r.count(1);
        const quint32 runAt = _r.pod<quint32>();
        const quint32 runUnits = _r.pod<quint32>();
        _itemRead.emplace(shared, NameRun(runAt, runUnits));
    }

    quint32 size() const { return _n; }

    void readItems()
    {
        data.items.reserve(_n);
        data.all.reserve(_n);
        _sizes.assign(size_t(_shared.size()), 0);
        _entries.reserve(_n);
        ItemBlocks<T> blocks(_n);
        ItemRead &itemRead = *_itemRead;
        for (quint32 i = 0; i < _n; ++i) {
            if ((i & 1023) == 0) {
                if (_halt())
                    throw Damaged{};
                _r.releaseRead();
            }
            data.items.append(_read(_r, _shared, itemRead, blocks));
            data.all.append(data.items.constLast());
            if (itemRead.inByKey)
                data.keyed.push_back(i);
            for (quint32 place : itemRead.categoryPlaces) {
                _entries.push_back(Entry{place, i});
                ++_sizes[place];
            }
        }
    }

    void readRest()
    {
        const ItemList &items = data.all;
        if (_r.flag()) {
            SectionOrders orders;
            for (SortMode mode : kSortModes) {
                if (!_r.flag())
                    continue;
                const quint32 size = _r.count(4);
                ItemList list;
                list.reserve(size);
                std::vector<quint32> &places = data.orderPlaces[size_t(mode)].emplace();
                places.reserve(size);
                bool inListOrder = size == _n; // the provider order: shared with the list
                for (quint32 i = 0; i < size; ++i) {
                    const quint32 place = _r.pod<quint32>();
                    if (place >= _n)
                        throw Damaged{};
                    places.push_back(place);
                    if (inListOrder && place != i) {
                        inListOrder = false;
                        for (quint32 k = 0; k < i; ++k)
                            list.append(items.at(k));
                    }
                    if (!inListOrder)
                        list.append(items.at(place));
                }
                if (inListOrder)
                    list = items;
                orders.insert(mode, std::move(list));
            }
            data.orders = std::move(orders);
        }
        if (!_r.atEnd())
            throw Damaged{};
        _r.releaseRead(true);
        data.names = _itemRead->names.names(_r);
        // The index by category is gathered by the ids' places in the
        // table: one hash insert per category instead of one lookup per
        // item and id, each list made at its exact size.
        std::vector<ItemList> byPlace(_sizes.size());
        std::vector<std::vector<quint32>> itemsByPlace(_sizes.size());
        for (size_t place = 0; place < _sizes.size(); ++place) {
            byPlace[place].reserve(_sizes[place]);
            itemsByPlace[place].reserve(size_t(_sizes[place]));
        }
        for (const Entry &entry : _entries) {
            byPlace[entry.place].append(items.at(entry.item));
            itemsByPlace[entry.place].push_back(entry.item);
        }
        _entries = {};
        for (size_t place = 0; place < byPlace.size(); ++place) {
            if (!byPlace[place].isEmpty()) {
                data.index.insert(_shared.at(quint32(place)), std::move(byPlace[place]));
                data.membersOf.insert(_shared.at(quint32(place)), std::move(itemsByPlace[place]));
            }
        }
    }

    SectionData<T> data;

private:
    struct Entry {
        quint32 place, item;
    };

    Reader _r;
    const SharedTexts &_shared;
    Read _read;
    const Halt &_halt;
    quint32 _n = 0;
    std::optional<ItemRead> _itemRead;
    // each item's category places, kept until all items are read
    std::vector<Entry> _entries;
    std::vector<qsizetype> _sizes;
};

template <class T, class Read>
SectionData<T> readSection(Reader r, const TextPieces &pieces, const SharedTexts &shared, Read read, const Halt &halt)
{
    SectionReader<T, Read> section(r, pieces, shared, read, halt);
    section.readItems();
    section.readRest();
    return std::move(section.data);
}

QList<Category> readCategories(Reader &r)
{
    const quint32 n = r.count(20);
    QList<Category> categories;
    categories.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        Category c;
        c.id = r.text();
        c.name = r.text();
        c.searchName = r.text();
        c.count = r.pod<qint64>();
        categories.append(std::move(c));
    }
    return categories;
}

SnapshotKey readKey(Reader &r)
{
    char magic[sizeof kSnapshotMagic];
    for (char &c : magic)
        c = r.pod<char>();
    if (std::memcmp(magic, kSnapshotMagic, sizeof kSnapshotMagic) != 0 || r.pod<quint32>() != kSnapshotVersion)
        throw Damaged{};
    SnapshotKey key;
    key.merge = r.flag();
    key.showAdult = r.flag();
    key.program = r.pod<quint64>();
    for (size_t i = 0; i < 6; ++i) {
        key.lists.present[i] = r.flag();
        key.lists.hashes[i] = r.pod<quint64>();
        if (r.flag()) {
            ListStamp stamp;
            stamp.device = r.pod<quint64>();
            stamp.inode = r.pod<quint64>();
            stamp.size = r.pod<qint64>();
            stamp.modifiedNs = r.pod<qint64>();
            stamp.changedNs = r.pod<qint64>();
            key.lists.stamps[i] = stamp;
        }
    }
    return key;
}

} // namespace

std::optional<SnapshotKey> snapshotKeyOf(QByteArrayView bytes)
{
    try {
        Reader r(bytes.data(), bytes.data() + bytes.size());
        return readKey(r);
    } catch (const Damaged &) {
        return std::nullopt;
    }
}

std::optional<Catalog> decodeCatalogSnapshot(QByteArrayView bytes, const std::atomic<bool> *stop, bool mapped,
                                             bool borrowTexts, const std::function<void()> &meanwhile)
{
    try {
        Reader r(bytes.data(), bytes.data() + bytes.size(), mapped);
        readKey(r);
        const QByteArrayView textBytes = r.alignedBlock();
        if (textBytes.size() % 2 != 0)
            throw Damaged{};
        const bool borrow = borrowTexts && quintptr(textBytes.data()) % alignof(char16_t) == 0;
        QString copy;
        const char16_t *units = reinterpret_cast<const char16_t *>(textBytes.data());
        if (!borrow) {
            copy = QString(textBytes.size() / 2, Qt::Uninitialized);
            std::memcpy(copy.data(), textBytes.data(), size_t(textBytes.size()));
            units = reinterpret_cast<const char16_t *>(copy.constData());
        }
        const TextPieces pieces(units, quint64(textBytes.size() / 2), borrow ? nullptr : &copy);
        r.usePieces(&pieces);
        Reader head = r.block();
        const SharedTexts shared(head);
        Catalog catalog;
        catalog.liveCategories = readCategories(head);
        catalog.movieCategories = readCategories(head);
        catalog.seriesCategories = readCategories(head);
        if (!head.atEnd())
            throw Damaged{};
        const Reader liveBlock = r.block(), movieBlock = r.block(), seriesBlock = r.block();
        Reader rest = r.block();
        if (!r.atEnd())
            throw Damaged{};

        Halt halt{stop};
        // The movie list is the largest: it is read on a second thread,
        // whose items the index by key takes while that thread goes on with
        // their orders and lists. Whichever thread comes to it first reads
        // it: a pool with no thread to spare runs it here.
        using MovieReader = SectionReader<Movie, decltype(&readMovie)>;
        MovieReader moviesReader(movieBlock, pieces, shared, &readMovie, halt);
        std::atomic<bool> moviesTaken{false};
        QSemaphore movieItemsRead;
        bool movieItemsDone = false; // written before the release, read after it
        std::exception_ptr moviesFailure;
        auto readMovies = [&] {
            bool released = false;
            try {
                moviesReader.readItems();
                movieItemsDone = true;
                movieItemsRead.release();
                released = true;
                moviesReader.readRest();
            } catch (...) {
                moviesFailure = std::current_exception();
            }
            if (!released)
                movieItemsRead.release();
        };
        QFuture<void> moviesRead = QtConcurrent::run([&] {
            if (!moviesTaken.exchange(true))
                readMovies();
        });
        // Also when this thread fails: the other one stops and is waited for.
        const auto joined = qScopeGuard([&] {
            halt.inside = true;
            moviesTaken = true;
            moviesRead.waitForFinished();
        });
        std::optional<SectionData<Channel>> live = readSection<Channel>(liveBlock, pieces, shared, &readChannel, halt);
        std::optional<SectionData<Series>> series = readSection<Series>(seriesBlock, pieces, shared, &readSeries, halt);
        if (meanwhile)
            meanwhile();
        if (halt())
            return std::nullopt;

        catalog.hiddenKeys = setOf(rest.texts());
        catalog.hiddenChannelNames = setOf(rest.texts());
        for (Section s : kSections)
            if (rest.flag())
                catalog.adultIds.insert(s, setOf(rest.texts()));
        if (!rest.atEnd())
            throw Damaged{};

        catalog.byKey.reserve(qsizetype(live->keyed.size() + moviesReader.size() + series->keyed.size()));
        auto addKeys = [&catalog](const auto &section) {
            for (quint32 place : section.keyed)
                catalog.byKey.insert(section.all.at(place)->key, section.all.at(place));
        };
        addKeys(*live);
        addKeys(*series);
        if (!moviesTaken.exchange(true))
            readMovies();
        movieItemsRead.acquire();
        if (movieItemsDone)
            addKeys(moviesReader.data);
        moviesRead.waitForFinished();
        if (moviesFailure)
            std::rethrow_exception(moviesFailure);
        std::optional<SectionData<Movie>> movies(std::move(moviesReader.data));
        if (live->orders)
            catalog.orders.insert(Section::live, std::move(*live->orders));
        if (movies->orders)
            catalog.orders.insert(Section::movies, std::move(*movies->orders));
        if (series->orders)
            catalog.orders.insert(Section::series, std::move(*series->orders));
        catalog.channelsByCategory = std::move(live->index);
        catalog.moviesByCategory = std::move(movies->index);
        catalog.seriesByCategory = std::move(series->index);
        catalog.channels = std::move(live->items);
        catalog.movies = std::move(movies->items);
        catalog.series = std::move(series->items);
        // The search index from the places just read: no item is looked up.
        auto indexOf = [&catalog](Section section, auto &data) {
            catalog.setIndex(section, SectionIndex::fromPlaces(catalog, section, std::move(data.all),
                                                               std::move(data.orderPlaces), data.membersOf,
                                                               std::move(data.names)));
        };
        indexOf(Section::live, *live);
        indexOf(Section::movies, *movies);
        indexOf(Section::series, *series);
        return catalog;
    } catch (const Damaged &) {
        return std::nullopt;
    }
}

} // namespace zelvo
