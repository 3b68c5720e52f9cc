/*
 * Fills batches of playlist entries, moves finished ones into a page slab and reads entries back
 * out. Appending copies the texts into shared arenas and leaves only positions and sizes in the
 * record, so spans stay valid when an arena grows or is copied whole. Sealing copies arenas and
 * records into the slab and leaves the builder empty for the next batch. Reading an entry turns
 * its spans back into owned strings. Releasing gives the slab's pages back and resets the batch.
 */
#include "data/m3u/m3ubatch.h"

#include "data/m3u/compactmap.h"

#include <algorithm>

namespace zelvo {
namespace {

// The view points into the caller's string, so value must outlive every use of the result.
std::optional<QStringView> viewOf(const std::optional<QString> &value)
{
    return value ? std::optional<QStringView>(*value) : std::nullopt;
}

// A text that is present but empty has size 0 and comes back as an empty string; only a negative
// size gives none.
std::optional<QString> textOf(const M3uBatch &batch, M3uSpan span)
{
    return span.has() ? std::optional<QString>(batch.view(span).toString()) : std::nullopt;
}

std::optional<QString> utf8Of(const M3uBatch &batch, const M3uRecord &record, M3uField field)
{
    const std::optional<QUtf8StringView> text = batch.optionalUtf8(record, field);
    return text ? std::optional<QString>(QString::fromUtf8(text->data(), text->size())) : std::nullopt;
}

// UTF-16 as UTF-8; ASCII, as nearly every id and link is, byte by byte.
// Other text as toUtf8() spells it, as these fields always were.
void appendUtf8(QByteArray &out, QStringView text)
{
    if (QtPrivate::isAscii(text))
        appendToArena(out, text);
    else
        out.append(text.toUtf8());
}

std::optional<QMap<QString, QString>> mapOf(const M3uBatch &batch, qint32 index)
{
    return index >= 0 ? std::optional<QMap<QString, QString>>(readTextMap(batch.mapTexts, batch.maps[size_t(index)]))
                      : std::nullopt;
}

} // namespace

void M3uBatch::setFields(M3uRecord &record, const std::array<std::optional<QStringView>, kM3uFields> &fields)
{
    const auto &name = fields[size_t(M3uField::name)];
    const auto &tvgName = fields[size_t(M3uField::tvgName)];
    // Both must be present: two absent names do not count as equal.
    record.nameIsTvgName = name && tvgName && *name == *tvgName;
    // Both starts must be taken before any field is appended, since span() finds a field by adding
    // to them the sizes of the present fields before it in the same arena. With at8 at 100 and a
    // guide id of 5 bytes, the logo starts at 105.
    record.at = qint32(text.size());
    record.at8 = qint32(utf8.size());
    // Each arena gets its fields in order, so that the sizes alone place
    // them; a record whose sizes do not fit keeps its spans instead.
    std::array<M3uSpan, kM3uFields> spans;
    bool fits = true;
    for (size_t f = 0; f < fields.size(); ++f) {
        if (!fields[f])
            continue;
        // tvgName comes before name in M3uField, so its span is already known here. The copy
        // matters for a wide record, where span() reads the name's own slot without looking at
        // nameIsTvgName.
        if (f == size_t(M3uField::name) && record.nameIsTvgName) {
            spans[f] = spans[size_t(M3uField::tvgName)];
            continue;
        }
        if (isUtf8Field(M3uField(f))) {
            const qsizetype start = utf8.size();
            appendUtf8(utf8, *fields[f]);
            spans[f] = {qint32(start), qint32(utf8.size() - start)};
        } else {
            spans[f] = add(*fields[f]);
        }
        // 0xffff marks an absent field, so 65534 is the longest size that fits; a text of 65535
        // units or bytes already makes the record wide.
        fits = fits && spans[f].size < M3uRecord::kAbsent;
    }
    if (!fits) {
        // The texts stay where they were appended; only `at` changes its meaning, from a position
        // in text to an index into wide.
        record.wide = true;
        record.at = qint32(wide.size());
        wide.push_back(spans);
        return;
    }
    // A shared name keeps kAbsent as its size, and span() answers for it with tvgName.
    for (size_t f = 0; f < fields.size(); ++f) {
        if (spans[f].has() && !(f == size_t(M3uField::name) && record.nameIsTvgName))
            record.sizes[f] = quint16(spans[f].size);
    }
}

void M3uBatch::append(const M3uEntry &entry)
{
    M3uRecord record;
    record.url = addUrl(entry.url);
    record.duration = entry.duration;
    if (entry.group)
        record.group = add(*entry.group);
    // The order must be that of M3uField. The name is passed as a view, not an optional, so it
    // counts as present even when empty.
    setFields(record, {viewOf(entry.tvgId), viewOf(entry.tvgName), viewOf(entry.logo),
                       viewOf(entry.channelNumber), viewOf(entry.type), QStringView(entry.name)});
    if (entry.catchup)
        record.catchup = addMap(*entry.catchup);
    if (entry.headers)
        record.headers = addMap(*entry.headers);
    records.push_back(record);
}

QStringView decodeUtf8(QUtf8StringView text, QString &buffer)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    unsigned char seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        seen |= bytes[i];
    // The bytes were joined by OR, so the high bit is set if at least one byte is not ASCII.
    // Without it each byte is exactly one UTF-16 unit, and the sizes match.
    if (seen & 0x80) {
        buffer = QString::fromUtf8(text.data(), text.size());
        return buffer;
    }
    buffer.resize(text.size());
    char16_t *to = reinterpret_cast<char16_t *>(buffer.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        to[i] = bytes[i];
    return buffer;
}

M3uSpan M3uBatch::addUrl(QStringView value)
{
    const ArenaSpan span = appendToArena(urls, value);
    return {qint32(span.at), qint32(span.size)};
}

namespace {

template <typename Char>
const Char *copyInto(PageSlab &slab, const Char *from, qsizetype size)
{
    // The copy has exactly size units and no terminating zero, so readers must go by the size.
    auto *to = static_cast<Char *>(slab.allocate(size_t(size) * sizeof(Char), alignof(Char)));
    std::copy_n(from, size, to);
    return to;
}

} // namespace

M3uBatch M3uBatch::seal(const std::shared_ptr<PageSlab> &slab)
{
    M3uBatch sealed;
    sealed.storage = slab;
    // Views of the slab's copies: never written to, so never copied again.
    sealed.text = QString::fromRawData(copyInto(*slab, text.constData(), text.size()), text.size());
    sealed.urls = QByteArray::fromRawData(copyInto(*slab, urls.constData(), urls.size()), urls.size());
    sealed.utf8 = QByteArray::fromRawData(copyInto(*slab, utf8.constData(), utf8.size()), utf8.size());
    sealed.mapTexts = QByteArray::fromRawData(copyInto(*slab, mapTexts.constData(), mapTexts.size()), mapTexts.size());
    sealed.records = decltype(records)(records.cbegin(), records.cend(), SlabAllocator<M3uRecord>(slab.get()));
    // Taken after the last copy into the slab, so that the mark covers both texts and records. The
    // maps and wide spans are not in the slab: they move over as ordinary vectors.
    sealed.end = slab->mark();
    sealed.maps = std::move(maps);
    sealed.wide = std::move(wide);
    text.resize(0);
    urls.resize(0);
    utf8.resize(0);
    mapTexts.resize(0);
    records.clear();
    maps.clear();
    wide.clear();
    return sealed;
}

void M3uBatch::release()
{
    // Must come before the reset, which drops both storage and end. A batch still being built has
    // no storage and is only emptied.
    if (storage)
        storage->giveBack(end);
    *this = M3uBatch();
}

M3uEntry M3uBatch::entry(qsizetype i) const
{
    // The index is not checked: i must be from 0 to size() - 1.
    const M3uRecord &record = records[size_t(i)];
    M3uEntry entry;
    entry.name = field(record, M3uField::name).toString();
    entry.url = urlView(record.url).toString();
    entry.duration = record.duration;
    entry.tvgId = utf8Of(*this, record, M3uField::tvgId);
    entry.tvgName = textOf(*this, span(record, M3uField::tvgName));
    entry.logo = utf8Of(*this, record, M3uField::logo);
    entry.group = textOf(*this, record.group);
    entry.channelNumber = textOf(*this, span(record, M3uField::channelNumber));
    entry.type = textOf(*this, span(record, M3uField::type));
    entry.catchup = mapOf(*this, record.catchup);
    entry.headers = mapOf(*this, record.headers);
    return entry;
}

} // namespace zelvo
