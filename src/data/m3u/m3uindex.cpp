#include "data/m3u/m3uindex.h"

#include "core/hugepages.h"
#include "core/jsonwriter.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/listset.h"
#include "data/m3u/compactmapbuilder.h"
#include "data/m3u/m3ubatch.h"
#include "data/m3u/m3uclassify.h"

#include <QBuffer>
#include <QIODevice>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <future>
#include <numeric>
#include <simdjson.h>
#include <stdexcept>
#include <vector>

namespace zelvo {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A map's members in ascending key order, taken in one walk over the map:
// looking each sorted key up again would jump around a table of hundreds
// of thousands.
template <typename Key, typename Value>
std::vector<std::pair<Key, const Value *>> sortedMembers(const QHash<Key, Value> &map)
{
    std::vector<std::pair<Key, const Value *>> members;
    members.reserve(size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        members.emplace_back(it.key(), &it.value());
    std::sort(members.begin(), members.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    return members;
}

// Values are written in key order while their texts lie in playlist
// order, so each text would be a cache miss waited for: the one kAhead
// entries on is asked for meanwhile.
constexpr size_t kAhead = 8;

QUtf8StringView asUtf8(QByteArrayView bytes)
{
    return QUtf8StringView(bytes.data(), bytes.size());
}

void writeTextMap(JsonWriter &out, const M3uIndex::TextMap &map)
{
    out.beginObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.key(it.key());
        out.value(it.value());
    }
    out.endObject();
}

// A text-keyed map's entries in ascending key order as QString orders its
// code units. The map keeps UTF-8 byte order, which is the same unless a
// key holds characters from U+E000 on.
template <typename Value>
std::vector<qsizetype> utf16Order(const CompactMap<QString, Value> &map)
{
    std::vector<qsizetype> order(size_t(map.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    bool differs = false;
    for (qsizetype i = 0; i < map.size() && !differs; ++i) {
        const QByteArrayView key = map.keyBytesAt(i);
        differs = std::any_of(key.begin(), key.end(), [](char c) { return uchar(c) >= 0xee; });
    }
    if (differs) {
        std::stable_sort(order.begin(), order.end(),
                         [&map](qsizetype a, qsizetype b) { return map.keyAt(a) < map.keyAt(b); });
    }
    return order;
}

// The values lie in playlist order, the keys are written in key order: the
// text kAhead entries on is asked for meanwhile.
template <typename Key, typename Value>
void prefetchValue(const CompactMap<Key, Value> &map, const std::vector<qsizetype> *order, size_t i)
{
    const size_t ahead = i + kAhead;
    if (order ? ahead < order->size() : ahead < size_t(map.size()))
        __builtin_prefetch(map.valueDataAt(order ? (*order)[ahead] : qsizetype(ahead)));
}

void writeTexts(JsonWriter &out, const char *name, const CompactMap<qint64, QString> &map)
{
    out.key(QLatin1StringView(name));
    out.beginObject();
    for (qsizetype i = 0; i < map.size(); ++i) {
        prefetchValue(map, nullptr, size_t(i));
        out.key(map.keyAt(i));
        out.value(asUtf8(map.valueBytesAt(i)));
    }
    out.endObject();
}

void writeTexts(JsonWriter &out, const char *name, const CompactMap<QString, QString> &map)
{
    out.key(QLatin1StringView(name));
    out.beginObject();
    const std::vector<qsizetype> order = utf16Order(map);
    for (size_t i = 0; i < order.size(); ++i) {
        prefetchValue(map, &order, i);
        out.key(asUtf8(map.keyBytesAt(order[i])));
        out.value(asUtf8(map.valueBytesAt(order[i])));
    }
    out.endObject();
}

void writeTextMaps(JsonWriter &out, const char *name, const CompactMap<qint64, M3uIndex::TextMap> &map)
{
    out.key(QLatin1StringView(name));
    out.beginObject();
    for (qsizetype i = 0; i < map.size(); ++i) {
        out.key(map.keyAt(i));
        writeTextMap(out, map.valueAt(i));
    }
    out.endObject();
}

void writeTextMaps(JsonWriter &out, const char *name, const CompactMap<QString, M3uIndex::TextMap> &map)
{
    out.key(QLatin1StringView(name));
    out.beginObject();
    for (const qsizetype i : utf16Order(map)) {
        out.key(map.keyAt(i));
        writeTextMap(out, map.valueAt(i));
    }
    out.endObject();
}

void writeList(JsonWriter &out, const char *name, const QStringList &list)
{
    out.key(QLatin1StringView(name));
    out.beginArray();
    for (const QString &item : list)
        out.value(item);
    out.endArray();
}

// Reading, field by field: a field of the wrong kind reads as empty.

QString text(element value)
{
    return _s(Field(value));
}

std::optional<qint64> intKey(std::string_view key)
{
    bool ok = false;
    const qint64 value = QByteArrayView(key.data(), qsizetype(key.size())).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<simdjson::dom::object> objectField(simdjson::dom::object root, const char *name)
{
    element value;
    if (root[name].get(value) || value.type() != element_type::OBJECT)
        return std::nullopt;
    return simdjson::dom::object(value);
}

M3uIndex::TextMap textMap(element value)
{
    M3uIndex::TextMap map;
    if (value.type() != element_type::OBJECT)
        return map;
    for (auto field : simdjson::dom::object(value))
        map.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), text(field.value));
    return map;
}

// Members of an integer-keyed object whose keys read as integers.
template <typename Fn>
void forIntKeys(simdjson::dom::object root, const char *name, Fn fn)
{
    if (const auto object = objectField(root, name)) {
        for (auto field : *object) {
            if (const std::optional<qint64> key = intKey(field.key))
                fn(*key, field.value);
        }
    }
}

M3uIndex::IdTexts idTexts(simdjson::dom::object root, const char *name)
{
    CompactMapBuilder<qint64, QString> map;
    forIntKeys(root, name, [&](qint64 id, element v) { map.insert(id, text(v)); });
    return std::move(map).freeze();
}

QStringList textList(simdjson::dom::object root, const char *name)
{
    QStringList list;
    element value;
    if (root[name].get(value) || value.type() != element_type::ARRAY)
        return list;
    for (element item : simdjson::dom::array(value))
        list.append(text(item));
    return list;
}

std::optional<qint64> intField(simdjson::dom::object root, const char *name)
{
    element value;
    if (root[name].get(value))
        return std::nullopt;
    if (value.type() == element_type::INT64)
        return int64_t(value);
    return std::nullopt;
}

} // namespace

QJsonObject M3uIndex::seriesInfo(qint64 seriesId) const
{
    const auto it = series.constFind(seriesId);
    if (it == series.cend())
        return {};
    return QJsonDocument::fromJson(*it).object();
}

void M3uIndex::writeJson(QIODevice *device) const
{
    writeJson(device, [this] { return gk; });
}

namespace {

void writeTail(JsonWriter &out, const M3uIndex &index)
{
    writeTexts(out, "tvg", index.tvg);
    writeTexts(out, "tvgName", index.tvgName);
    writeTextMaps(out, "hdr", index.hdr);
    writeTextMaps(out, "catchup", index.catchup);
}

// Keeps what is written to it as the pieces it came in.
class Pieces : public QIODevice {
public:
    Pieces() { open(QIODevice::WriteOnly); }
    std::vector<QByteArray> pieces;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        pieces.emplace_back(data, qsizetype(size));
        return size;
    }
};

} // namespace

std::vector<QByteArray> M3uIndex::tailMembers() const
{
    Pieces pieces;
    JsonWriter out(&pieces);
    out.beginObject();
    writeTail(out, *this);
    out.flush();
    if (!pieces.pieces.empty())
        pieces.pieces.front().remove(0, 1); // the "{" of the object they were written in
    return std::move(pieces.pieces);
}

void M3uIndex::writeJson(QIODevice *device, const std::function<qint64()> &guideKey,
                         const std::function<std::vector<QByteArray>()> &tail) const
{
    JsonWriter out(device);
    out.beginObject();
    out.key(QLatin1StringView("v"));
    out.value(qint64(1));
    writeList(out, "epg", epg);
    writeTexts(out, "live", live);

    out.key(QLatin1StringView("movie"));
    out.beginObject();
    for (qsizetype i = 0; i < movie.size(); ++i) {
        prefetchValue(movie, nullptr, size_t(i));
        const M3uVod vod = movie.valueAt(i);
        out.key(movie.keyAt(i));
        out.beginArray();
        out.value(vod.url);
        out.value(vod.name);
        if (vod.image)
            out.value(*vod.image);
        else
            out.value(nullptr);
        out.endArray();
    }
    out.endObject();

    writeTexts(out, "ep", ep);

    out.key(QLatin1StringView("series"));
    out.beginObject();
    for (const auto &[id, info] : sortedMembers(series)) {
        out.key(id);
        out.rawValue(*info);
    }
    out.endObject();

    if (tail) {
        // Straight to the device after what is buffered; the next member
        // still takes its comma, as the writer has seen one before.
        out.flush();
        if (device->write(",", 1) != 1)
            throw std::runtime_error("cannot write: " + device->errorString().toStdString());
        for (const QByteArray &piece : tail()) {
            if (device->write(piece) != piece.size())
                throw std::runtime_error("cannot write: " + device->errorString().toStdString());
        }
    } else {
        writeTail(out, *this);
    }
    writeList(out, "hosts", hosts);
    out.key(QLatin1StringView("drm"));
    out.value(drm);
    out.key(QLatin1StringView("gk"));
    out.value(guideKey());
    out.endObject();
    out.flush();
}

QByteArray M3uIndex::toJson() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeJson(&buffer);
    return buffer.data();
}

std::optional<M3uIndex> M3uIndex::fromJson(const QByteArray &text)
{
    simdjson::dom::parser parser;
    element root;
    if (parser.parse(text.constData(), size_t(text.size())).get(root) || root.type() != element_type::OBJECT)
        return std::nullopt;
    const simdjson::dom::object object(root);

    M3uIndex index;
    index.epg = textList(object, "epg");
    index.live = idTexts(object, "live");
    CompactMapBuilder<qint64, M3uVod> movies;
    forIntKeys(object, "movie", [&](qint64 id, element v) {
        M3uVod vod;
        if (v.type() == element_type::ARRAY) {
            const simdjson::dom::array items(v);
            element item;
            if (!items.at(0).get(item))
                vod.url = zelvo::text(item);
            if (!items.at(1).get(item))
                vod.name = zelvo::text(item);
            if (!items.at(2).get(item) && item.type() != element_type::NULL_VALUE)
                vod.image = zelvo::text(item);
        }
        movies.insert(id, vod);
    });
    index.movie = std::move(movies).freeze();
    if (const auto ep = objectField(object, "ep")) {
        CompactMapBuilder<QString, QString> episodes;
        for (auto field : *ep)
            episodes.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                            zelvo::text(field.value));
        index.ep = std::move(episodes).freeze();
    }
    forIntKeys(object, "series", [&](qint64 id, element v) {
        index.series.insert(id, v.type() == element_type::OBJECT
                                    ? QByteArray::fromStdString(simdjson::minify(v))
                                    : QByteArrayLiteral("{}"));
    });
    index.tvg = idTexts(object, "tvg");
    index.tvgName = idTexts(object, "tvgName");
    if (const auto hdr = objectField(object, "hdr")) {
        CompactMapBuilder<QString, TextMap> headers;
        for (auto field : *hdr)
            headers.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), textMap(field.value));
        index.hdr = std::move(headers).freeze();
    }
    CompactMapBuilder<qint64, TextMap> catchups;
    forIntKeys(object, "catchup", [&](qint64 id, element v) { catchups.insert(id, textMap(v)); });
    index.catchup = std::move(catchups).freeze();
    index.hosts = textList(object, "hosts");
    index.drm = intField(object, "drm").value_or(0);
    if (const std::optional<qint64> gk = intField(object, "gk"))
        index.gk = *gk;
    else
        index.gk = m3uGuideKey(index);
    return index;
}

std::optional<M3uIndex> M3uIndex::read(const QString &dir)
{
    try {
        // The committed copy: while a refresh commits, the index of the set
        // that the lists beside it belong to.
        const QByteArray bytes = ListSetView::read(dir, [](const ListSetView &view) {
            QFile file;
            if (!view.open(QLatin1String(fileName), file) || !file.isOpen())
                return QByteArray();
            const QByteArray read = file.readAll();
            return file.error() == QFileDevice::NoError ? read : QByteArray();
        });
        if (bytes.isEmpty())
            return std::nullopt;
        return fromJson(bytes);
    } catch (...) {
        return std::nullopt; // out of memory on a huge damaged file, say
    }
}

namespace {

// The distinct values sorted by code unit. A big playlist has hundreds of
// thousands, scattered in memory, many of them repeated (a channel's name
// key comes with each of its streams). All are sorted on their first 16
// units held beside each text, which never touches the texts; then each run
// of equal prefixes (many keys share one that long: "ar: kanal dunya 2...")
// on the rest, its texts asked for first, and its repeats dropped. A table
// to drop repeats first cost more than it saved: a hash of every text and a
// probe of a table far larger than the cache, for sets with few repeats.
// Values is anything whose iteration gives QStrings that stay put: a list,
// or a map's values.
struct Keyed {
    std::array<quint64, 4> prefix;
    const char16_t *data;
    qsizetype size;
    QStringView text() const { return {data, size}; }
};

// Of two texts with equal prefixes: repeated keys mostly share one copy,
// and the units known equal are not read again.
bool sameText(const Keyed &a, const Keyed &b)
{
    return (a.data == b.data && a.size == b.size) || a.text() == b.text();
}

// a < b from the 17th unit on.
bool tailLess(const Keyed &a, const Keyed &b)
{
    if (a.data == b.data && a.size == b.size)
        return false;
    const qsizetype common = std::min(a.size, b.size);
    for (qsizetype i = 16; i < common; ++i) {
        if (a.data[i] != b.data[i])
            return a.data[i] < b.data[i];
    }
    return a.size < b.size;
}

// The sorted sets are mapped apart from the heap (HugeVector) once they are
// large: the names are sorted on a thread of their own, and a thread's
// malloc arena keeps what is freed at its top resident after the conversion
// (malloc_trim trims only the main arena's top), some 30 MB on a large
// playlist.
template <typename Values>
HugeVector<Keyed> sortedDistinct(const Values &values)
{
    HugeVector<Keyed> keyed;
    keyed.reserve(size_t(values.size()));
    const auto fillPrefix = [](Keyed &k) {
        std::array<char16_t, 16> units{};
        std::copy_n(k.data, std::min<qsizetype>(k.size, 16), units.begin());
        for (size_t u = 0; u < 16; ++u)
            k.prefix[u / 4] = (k.prefix[u / 4] << 16) | units[u];
    };
    // The values are walked in memory order, their texts are not: each
    // text is asked for kAhead values before its prefix is taken.
    for (const QString &value : values) {
        const QStringView view(value);
        __builtin_prefetch(view.utf16());
        keyed.push_back(Keyed{{}, view.utf16(), view.size()});
        if (keyed.size() > kAhead)
            fillPrefix(keyed[keyed.size() - 1 - kAhead]);
    }
    for (size_t i = keyed.size() > kAhead ? keyed.size() - kAhead : 0; i < keyed.size(); ++i)
        fillPrefix(keyed[i]);
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.prefix < b.prefix; });
    auto kept = keyed.begin();
    for (auto run = keyed.begin(); run != keyed.end();) {
        auto end = run + 1;
        while (end != keyed.end() && end->prefix == run->prefix)
            ++end;
        auto last = end;
        if (end - run > 1) {
            for (auto it = run; it != end; ++it)
                __builtin_prefetch(it->data + std::min<qsizetype>(it->size, 16));
            std::sort(run, end, tailLess);
            last = std::unique(run, end, sameText);
        }
        kept = std::move(run, last, kept);
        run = end;
    }
    keyed.erase(kept, keyed.end());
    return keyed;
}

// The same for a map's values, on their UTF-8 bytes: byte order is code
// point order, which is QString's order but where characters from U+E000
// meet ones past U+FFFF; a set holding any of those is sorted again by
// QString's.
struct Utf8Keyed {
    std::array<quint64, 2> prefix;
    const char *data;
    qsizetype size;
    QByteArrayView bytes() const { return {data, size}; }
};

HugeVector<QByteArrayView> sortedDistinct(const M3uIndex::IdTexts &map)
{
    HugeVector<Utf8Keyed> keyed;
    keyed.reserve(size_t(map.size()));
    bool late = false; // bytes that may order otherwise in UTF-16
    for (qsizetype i = 0; i < map.size(); ++i) {
        const QByteArrayView bytes = map.valueBytesAt(i);
        if (i + qsizetype(kAhead) < map.size())
            __builtin_prefetch(map.valueBytesAt(i + qsizetype(kAhead)).data());
        Utf8Keyed k{{}, bytes.data(), bytes.size()};
        std::array<uchar, 16> units{};
        std::copy_n(bytes.data(), std::min<qsizetype>(bytes.size(), 16), units.begin());
        for (size_t u = 0; u < 16; ++u)
            k.prefix[u / 8] = (k.prefix[u / 8] << 8) | units[u];
        late = late || std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0xee; });
        keyed.push_back(k);
    }
    // The prefixes compared as numbers, one word at a time; texts with the
    // same prefix only from the 17th byte on, where both go that far.
    const auto samePrefix = [](const Utf8Keyed &a, const Utf8Keyed &b) {
        return a.prefix[0] == b.prefix[0] && a.prefix[1] == b.prefix[1];
    };
    std::sort(keyed.begin(), keyed.end(), [&samePrefix](const Utf8Keyed &a, const Utf8Keyed &b) {
        if (a.prefix[0] != b.prefix[0])
            return a.prefix[0] < b.prefix[0];
        if (a.prefix[1] != b.prefix[1])
            return a.prefix[1] < b.prefix[1];
        const qsizetype skip = std::min<qsizetype>({a.size, b.size, 16});
        return a.bytes().sliced(skip).compare(b.bytes().sliced(skip)) < 0;
    });
    HugeVector<QByteArrayView> distinct;
    distinct.reserve(keyed.size());
    const Utf8Keyed *last = nullptr;
    for (const Utf8Keyed &k : keyed) {
        if (!last || !samePrefix(*last, k) || last->size != k.size || last->bytes() != k.bytes())
            distinct.push_back(k.bytes());
        last = &k;
    }
    if (late) {
        std::stable_sort(distinct.begin(), distinct.end(), [](QByteArrayView a, QByteArrayView b) {
            return QString::fromUtf8(a) < QString::fromUtf8(b);
        });
    }
    return distinct;
}

// stableId of the joined text, without building it.
class GuideKeyHash {
public:
    void mix(QStringView text)
    {
        for (const QChar c : text) {
            _h ^= c.unicode();
            _h *= 1099511628211ULL;
        }
    }
    void mixJoined(const HugeVector<Keyed> &list)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + kAhead < list.size())
                __builtin_prefetch(list[i + kAhead].data);
            if (i)
                mix(u"\n");
            mix(list[i].text());
        }
    }
    void mixJoined(const HugeVector<QByteArrayView> &list)
    {
        QString decoded;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                mix(u"\n");
            mix(decodeUtf8(asUtf8(list[i]), decoded));
        }
    }
    qint64 key() const
    {
        const qint64 id = qint64(_h & ((quint64(1) << 53) - 1));
        return id == 0 ? 1 : id;
    }

private:
    quint64 _h = 14695981039346656037ULL;
};

template <typename Values>
qint64 guideKeyOf(const Values &guideIds, const Values &nameKeys)
{
    // The names of a large playlist are sorted on a second thread while the
    // ids are sorted and hashed here: the key is what its conversion waits
    // for last. A small one is not worth a thread.
    const std::launch way = nameKeys.size() > 4096 ? std::launch::async : std::launch::deferred;
    std::future<decltype(sortedDistinct(nameKeys))> names
        = std::async(way, [&nameKeys] { return sortedDistinct(nameKeys); });
    GuideKeyHash hash;
    hash.mixJoined(sortedDistinct(guideIds));
    hash.mix(QStringView(u"\0", 1));
    hash.mixJoined(names.get());
    return hash.key();
}

} // namespace

qint64 m3uGuideKey(const QStringList &guideIds, const QStringList &nameKeys)
{
    return guideKeyOf(guideIds, nameKeys);
}

qint64 m3uGuideKey(const M3uIndex &index)
{
    return guideKeyOf(index.tvg, index.tvgName);
}

} // namespace zelvo
