/*
 * Encodes a Catalog and its SnapshotKey as one byte array. Its Writers each collect their own
 * bytes but share one table of repeated texts and one texts block, so records hold mostly numbers,
 * places and lengths. The order matters: the sections fill the table, the head then writes that
 * table out, and the texts block is copied into the output once the last text has been placed.
 * Helpers that meet something the layout cannot express throw Unfit, which encodeCatalogSnapshot
 * turns into an empty result.
 */
#include "data/catalog/catalogsnapshot.h"

// Writing a catalogue's snapshot in the layout catalogsnapshotformat.h
// describes; a catalogue it cannot hold exactly gives no snapshot.

#include "data/catalog/catalogsnapshotformat.h"

#include <QHash>
#include <vector>

namespace zelvo {

namespace {

struct Unfit {}; // a catalogue the snapshot cannot hold exactly

class Writer {
public:
    Writer(QHash<QString, quint32> &table, QList<QString> &tableOrder, QByteArray &texts)
        : _table(table), _tableOrder(tableOrder), _texts(texts) {}

    QByteArray bytes;

    // Copies the value's own memory in the machine's byte order, with no padding between fields,
    // so the type named at the call fixes the field's width.
    template <class T>
    void pod(T value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); }
    void flag(bool value) { pod<quint8>(value ? 1 : 0); }

    // A text's place in the texts block and its length.
    void text(const QString &text)
    {
        // A null QString equals an empty one, so only the length word tells them apart: null
        // writes 0 and kNullText, empty writes its place and 0.
        if (text.isNull()) {
            pod<quint32>(0);
            pod<quint32>(kNullText);
            return;
        }
        pod<quint32>(place(text));
        pod<quint32>(quint32(text.size()));
    }
    // Adds text and its '\0' to the texts block; where it starts, in units.
    quint32 place(QStringView text)
    {
        const qsizetype at = textsEnd();
        // The 1 is the closing '\0'. Staying below kNullText keeps the casts to quint32 exact and
        // keeps a real length from reading as the null mark.
        if (at + text.size() + 1 >= qsizetype(kNullText))
            throw Unfit{};
        // Sizes count UTF-16 units of two bytes. A three-unit text placed at unit 10 fills bytes
        // 20 to 25, its '\0' bytes 26 and 27, and the next text starts at unit 14.
        _texts.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        _texts.append(2, '\0');
        return quint32(at);
    }
    qsizetype textsEnd() const { return _texts.size() / 2; }
    void text(const std::optional<QString> &text)
    {
        flag(text.has_value());
        if (text)
            this->text(*text);
    }
    // Short texts that many items repeat (category ids, labels, language
    // codes) are written once and named by their place.
    void shared(const QString &text)
    {
        auto found = _table.constFind(text);
        // Null and empty texts are equal as hash keys, so a hit is compared with the stored text's
        // nullness as well.
        if (found == _table.cend() || _tableOrder.at(*found).isNull() != text.isNull()) {
            if (found != _table.cend())
                throw Unfit{}; // a null and an empty text in one table slot
            // The number is the list's size before the append, so the two calls must stay paired:
            // the first text gets 0, the second 1, and a repeat of the first writes 0 again.
            found = _table.insert(text, quint32(_tableOrder.size()));
            _tableOrder.append(text);
        }
        pod<quint32>(*found);
    }
    void shared(const QStringList &texts)
    {
        pod<quint32>(quint32(texts.size()));
        for (const QString &text : texts)
            shared(text);
    }
    void texts(const QStringList &list)
    {
        pod<quint32>(quint32(list.size()));
        for (const QString &t : list)
            text(t);
    }
    void lang(const std::optional<LangInfo> &lang)
    {
        flag(lang.has_value());
        if (!lang)
            return;
        shared(lang->audio);
        shared(lang->audioNot);
        shared(lang->subtitles);
        flag(lang->native);
        flag(lang->fromTracks);
    }
    void year(const std::optional<int> &year)
    {
        flag(year.has_value());
        if (year)
            pod<qint32>(*year);
    }
    void block(const QByteArray &inner)
    {
        pod<quint64>(quint64(inner.size()));
        bytes.append(inner);
    }
    // A block whose bytes start at a multiple of 8 from the beginning.
    void alignedBlock(const QByteArray &inner)
    {
        pod<quint64>(quint64(inner.size()));
        // The size already includes the length word, and the 1 stands for the pad byte itself. A
        // key without stamps takes 82 bytes, the length word makes 90, and 91 % 8 is 3, so 5 zeros
        // follow the pad byte and the block starts at 96. This aligns the file only when called on
        // the Writer that holds the whole output.
        const quint8 pad = quint8((8 - (bytes.size() + 1) % 8) % 8);
        pod<quint8>(pad);
        bytes.append(qsizetype(pad), '\0');
        bytes.append(inner);
    }

private:
    QHash<QString, quint32> &_table;
    QList<QString> &_tableOrder;
    QByteArray &_texts;
};

// Common parts of the items, in every section's order.
void writeItemHead(Writer &w, const CatalogItem &item, const Catalog &catalog, Section section, quint32 keyAt)
{
    if (item.section != section)
        throw Unfit{};
    const auto held = catalog.byKey.constFind(item.key);
    // Compares addresses, not keys: of two items with the same key, only the one the index holds
    // gets a 1.
    w.flag(held != catalog.byKey.cend() && held->get() == &item);
    // the key itself is in the section's run of keys
    w.pod<quint32>(keyAt);
    w.pod<quint32>(item.key.isNull() ? kNullText : quint32(item.key.size()));
    w.text(item.name);
    // the text itself is in the section's run of search names
    w.pod<quint32>(item.searchName.isNull() ? kNullText : quint32(item.searchName.size()));
    w.shared(item.categoryIds);
    w.pod<double>(item.rating);
    w.pod<qint64>(item.added);
}

void writeItem(Writer &w, const Channel &channel, const Catalog &catalog, quint32 keyAt)
{
    // The record stores no id, so it must follow from the key: live:42 gives 42. Null and empty
    // ids make the same key, hence the flag after the head.
    if (channel.key != QStringLiteral("live:") + channel.id)
        throw Unfit{};
    writeItemHead(w, channel, catalog, Section::live, keyAt);
    // the id is the key's end
    w.flag(channel.id.isNull());
    w.text(channel.icon);
    w.pod<qint64>(channel.number);
    w.pod<quint32>(quint32(channel.variants.size()));
    for (const LiveVariant &v : channel.variants) {
        w.pod<qint64>(v.streamId);
        w.text(v.name);
        w.shared(v.label);
        w.pod<qint64>(v.rank);
        w.text(v.epgChannelId);
    }
}

void writeItem(Writer &w, const Movie &movie, const Catalog &catalog, quint32 keyAt)
{
    writeItemHead(w, movie, catalog, Section::movies, keyAt);
    w.pod<qint64>(movie.streamId);
    // The second comparison keeps a null title from passing for an empty name, since == treats
    // them as equal.
    const bool titleIsName = movie.title == movie.name && movie.title.isNull() == movie.name.isNull();
    w.flag(titleIsName);
    if (!titleIsName)
        w.text(movie.title);
    w.year(movie.year);
    w.text(movie.icon);
    w.shared(movie.extension);
    w.lang(movie.langHint);
}

void writeItem(Writer &w, const Series &series, const Catalog &catalog, quint32 keyAt)
{
    writeItemHead(w, series, catalog, Section::series, keyAt);
    w.pod<qint64>(series.seriesId);
    const bool titleIsName = series.title == series.name && series.title.isNull() == series.name.isNull();
    w.flag(titleIsName);
    if (!titleIsName)
        w.text(series.title);
    w.year(series.year);
    w.text(series.cover);
    w.text(series.plot);
    w.text(series.genre);
    w.text(series.cast);
    w.lang(series.langHint);
}

// One section's block: its items, then its orders as places in the list.
template <class T>
QByteArray writeSection(Writer &w, const QList<std::shared_ptr<const T>> &items, const Catalog &catalog,
                        Section section)
{
    // One Writer serves the three sections in turn: its bytes start afresh, while the shared table
    // and texts keep growing.
    w.bytes.clear();
    w.pod<quint32>(quint32(items.size()));
    const qsizetype run = w.textsEnd();
    for (const auto &item : items)
        w.place(item->searchName);
    w.pod<quint32>(quint32(run));
    // Counts each name's '\0': names of 2 and 1 units starting at 10 give 5, and the extra '\0'
    // then lands at 15.
    w.pod<quint32>(quint32(w.textsEnd() - run));
    // one '\0' more: the whole run is a text of its own
    w.place(QStringView());
    // The keys laid end to end as well: the index by key hashes them all
    // as the snapshot is read, the other texts only when shown.
    std::vector<quint32> keyAt;
    keyAt.reserve(size_t(items.size()));
    // The keys go in before the first writeItem, which adds other texts to the same block and
    // would split their run.
    for (const auto &item : items)
        keyAt.push_back(w.place(item->key));
    // Looked up by address, so items sharing a key still have their own places.
    QHash<const CatalogItem *, quint32> placeOf;
    placeOf.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        writeItem(w, *items[i], catalog, keyAt[size_t(i)]);
        placeOf.insert(items[i].get(), quint32(i));
    }
    const auto orders = catalog.orders.constFind(section);
    w.flag(orders != catalog.orders.cend());
    if (orders != catalog.orders.cend()) {
        // With more entries than kSortModes has, the loop below would leave at least one out.
        if (orders->size() > qsizetype(kSortModes.size()))
            throw Unfit{};
        for (SortMode mode : kSortModes) {
            const auto list = orders->constFind(mode);
            w.flag(list != orders->cend());
            if (list == orders->cend())
                continue;
            w.pod<quint32>(quint32(list->size()));
            for (const ItemPtr &item : *list) {
                // An order is stored as list places: for a list A, B, C, the order C, A, B becomes
                // 2, 0, 1. An item outside the list has no place.
                const auto place = placeOf.constFind(item.get());
                if (place == placeOf.cend())
                    throw Unfit{};
                w.pod<quint32>(*place);
            }
        }
    }
    return w.bytes;
}

void writeCategories(Writer &w, const QList<Category> &categories)
{
    w.pod<quint32>(quint32(categories.size()));
    for (const Category &c : categories) {
        w.text(c.id);
        w.text(c.name);
        w.text(c.searchName);
        w.pod<qint64>(c.count);
    }
}

void writeKey(Writer &w, const SnapshotKey &key)
{
    w.bytes.append(kSnapshotMagic, sizeof kSnapshotMagic);
    w.pod<quint32>(kSnapshotVersion);
    w.flag(key.merge);
    w.flag(key.showAdult);
    w.pod<quint64>(key.program);
    // A list takes 10 bytes without a stamp and 50 with one; the hash is written even for an
    // absent list.
    for (size_t i = 0; i < 6; ++i) {
        w.flag(key.lists.present[i]);
        w.pod<quint64>(key.lists.hashes[i]);
        const std::optional<ListStamp> &stamp = key.lists.stamps[i];
        w.flag(stamp.has_value());
        if (stamp) {
            w.pod<quint64>(stamp->device);
            w.pod<quint64>(stamp->inode);
            w.pod<qint64>(stamp->size);
            w.pod<qint64>(stamp->modifiedNs);
            w.pod<qint64>(stamp->changedNs);
        }
    }
}

} // namespace

QByteArray encodeCatalogSnapshot(const Catalog &catalog, const SnapshotKey &key)
{
    try {
        QHash<QString, quint32> table;
        QList<QString> tableOrder;
        QByteArray texts;
        Writer section(table, tableOrder, texts);
        const QByteArray live = writeSection(section, catalog.channels, catalog, Section::live);
        const QByteArray movies = writeSection(section, catalog.movies, catalog, Section::movies);
        const QByteArray series = writeSection(section, catalog.series, catalog, Section::series);
        // Counts the items byKey holds under their own key. Three items, two of them sharing a
        // key, give 2, which matches an index of those keys; an entry pointing elsewhere leaves
        // the count short.
        qsizetype keyed = 0;
        for (const auto &list : {asItems(catalog.channels), asItems(catalog.movies), asItems(catalog.series)})
            for (const ItemPtr &item : list)
                keyed += catalog.byKey.value(item->key).get() == item.get() ? 1 : 0;
        if (keyed != catalog.byKey.size())
            return {}; // byKey holds an item of no list

        Writer rest(table, tableOrder, texts);
        rest.texts(QStringList(catalog.hiddenKeys.cbegin(), catalog.hiddenKeys.cend()));
        rest.texts(QStringList(catalog.hiddenChannelNames.cbegin(), catalog.hiddenChannelNames.cend()));
        for (Section s : kSections) {
            const auto ids = catalog.adultIds.constFind(s);
            // Keeps a section with no entry apart from one whose set is empty.
            rest.flag(ids != catalog.adultIds.cend());
            if (ids != catalog.adultIds.cend())
                rest.texts(QStringList(ids->cbegin(), ids->cend()));
        }

        Writer head(table, tableOrder, texts);
        // The table must be complete here. What follows uses text() and not shared(), which could
        // add an entry this list no longer carries.
        head.texts(tableOrder);
        writeCategories(head, catalog.liveCategories);
        writeCategories(head, catalog.movieCategories);
        writeCategories(head, catalog.seriesCategories);
        Writer out(table, tableOrder, texts);
        writeKey(out, key);
        // No text may be placed after this copy, or its record would name units outside the block.
        out.alignedBlock(texts);
        out.block(head.bytes);
        out.block(live);
        out.block(movies);
        out.block(series);
        out.block(rest.bytes);
        return out.bytes;
    } catch (const Unfit &) {
        return {};
    }
}

} // namespace zelvo
