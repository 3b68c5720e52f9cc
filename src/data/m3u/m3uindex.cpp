#include "data/m3u/m3uindex.h"

#include "core/jsonwriter.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/listset.h"
#include "data/m3u/m3uclassify.h"

#include <QBuffer>
#include <QIODevice>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <array>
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

// Members go out in key order while their texts lie in playlist order, so
// each text would be a cache miss waited for. The text kAhead items on is
// asked for meanwhile, in two steps: its QString (in a map node) twice as
// far on, its units once that has arrived.
constexpr size_t kAhead = 8;

template <typename Item, typename TextOf>
void prefetchAhead(const std::vector<Item> &items, size_t i, TextOf textOf)
{
    if (i + 2 * kAhead < items.size())
        __builtin_prefetch(textOf(items[i + 2 * kAhead]));
    if (i + kAhead < items.size())
        __builtin_prefetch(textOf(items[i + kAhead])->constData());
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

template <typename Key>
void writeTexts(JsonWriter &out, const char *name, const QHash<Key, QString> &map)
{
    using Member = std::pair<Key, const QString *>;
    out.key(QLatin1StringView(name));
    out.beginObject();
    const std::vector<Member> members = sortedMembers(map);
    for (size_t i = 0; i < members.size(); ++i) {
        prefetchAhead(members, i, [](const Member &m) { return m.second; });
        out.key(members[i].first);
        out.value(*members[i].second);
    }
    out.endObject();
}

template <typename Key>
void writeTextMaps(JsonWriter &out, const char *name, const QHash<Key, M3uIndex::TextMap> &map)
{
    out.key(QLatin1StringView(name));
    out.beginObject();
    for (const auto &[key, value] : sortedMembers(map)) {
        out.key(key);
        writeTextMap(out, *value);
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
    const auto movies = sortedMembers(movie);
    for (size_t i = 0; i < movies.size(); ++i) {
        prefetchAhead(movies, i, [](const auto &m) { return &m.second->url; });
        prefetchAhead(movies, i, [](const auto &m) { return &m.second->name; });
        const auto &[id, member] = movies[i];
        const M3uVod &vod = *member;
        out.key(id);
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
    forIntKeys(object, "live", [&](qint64 id, element v) { index.live.insert(id, zelvo::text(v)); });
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
        index.movie.insert(id, vod);
    });
    if (const auto ep = objectField(object, "ep")) {
        for (auto field : *ep)
            index.ep.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                            zelvo::text(field.value));
    }
    forIntKeys(object, "series", [&](qint64 id, element v) {
        index.series.insert(id, v.type() == element_type::OBJECT
                                    ? QByteArray::fromStdString(simdjson::minify(v))
                                    : QByteArrayLiteral("{}"));
    });
    forIntKeys(object, "tvg", [&](qint64 id, element v) { index.tvg.insert(id, zelvo::text(v)); });
    forIntKeys(object, "tvgName", [&](qint64 id, element v) { index.tvgName.insert(id, zelvo::text(v)); });
    if (const auto hdr = objectField(object, "hdr")) {
        for (auto field : *hdr)
            index.hdr.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                             textMap(field.value));
    }
    forIntKeys(object, "catchup", [&](qint64 id, element v) { index.catchup.insert(id, textMap(v)); });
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

template <typename Values>
std::vector<Keyed> sortedDistinct(const Values &values)
{
    std::vector<Keyed> keyed;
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

template <typename Values>
qint64 guideKeyOf(const Values &guideIds, const Values &nameKeys)
{
    // stableId of the joined text, without building it.
    quint64 h = 14695981039346656037ULL;
    const auto mix = [&h](QStringView text) {
        for (const QChar c : text) {
            h ^= c.unicode();
            h *= 1099511628211ULL;
        }
    };
    const auto mixJoined = [&](const std::vector<Keyed> &list) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + kAhead < list.size())
                __builtin_prefetch(list[i + kAhead].data);
            if (i)
                mix(u"\n");
            mix(list[i].text());
        }
    };
    mixJoined(sortedDistinct(guideIds));
    mix(QStringView(u"\0", 1));
    mixJoined(sortedDistinct(nameKeys));
    const qint64 id = qint64(h & ((quint64(1) << 53) - 1));
    return id == 0 ? 1 : id;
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
