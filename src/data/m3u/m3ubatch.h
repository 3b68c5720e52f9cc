#pragma once

#include "core/pageslab.h"
#include "data/m3u/compactmap.h"
#include "data/m3u/m3uentry.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

// Entries per batch: large enough that a batch's arena is one allocation
// among few, small enough that a batch stays in the cache while it is used.
inline constexpr qsizetype kM3uBatchSize = 4096;

// Where one text of a compact entry lives in its batch's arena; absent
// texts have a negative size.
struct M3uSpan {
    qint32 at = 0;
    qint32 size = -1;
    bool has() const { return size >= 0; }
};

// The texts of an entry besides its link and its group, in the order in
// which they lie in a batch's arenas.
enum class M3uField : quint8 { tvgId, tvgName, logo, channelNumber, type, name };
inline constexpr int kM3uFields = 6;

// The guide id and the logo are only copied or written out, never
// compared or folded, and are mostly ASCII: they are kept as UTF-8, in half
// the room.
constexpr bool isUtf8Field(M3uField field)
{
    return field == M3uField::tvgId || field == M3uField::logo;
}

// A playlist entry as the reader delivers it in bulk: the same fields as
// M3uEntry, but its texts live in two arenas shared by the batch (UTF-16
// and, for the UTF-8 fields, UTF-8), so a million entries are a few large
// allocations instead of six million small ones, and the record itself is
// small: the fields of each arena lie one after another from `at` or
// `at8`, each sizes[f] units or bytes long, absent ones taking no room
// (kAbsent); a name that repeats the guide name is not stored again. A
// record with a text too long for a 16-bit size is wide: `at` is then its
// place in M3uBatch::wide, which holds its spans. The group title is a
// span of its own, as a batch holds each title once. The rare maps
// (catch-up, headers) sit beside the records, spelled as the index's
// tables spell them.
struct M3uRecord {
    static constexpr quint16 kAbsent = 0xffff;

    qint32 at = 0;
    qint32 at8 = 0;
    quint16 sizes[kM3uFields] = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
    M3uSpan url;
    M3uSpan group;
    double duration = -1;
    qint16 catchup = -1; // index into M3uBatch::maps
    qint16 headers = -1;
    bool nameIsTvgName = false;
    bool wide = false;
};
static_assert(sizeof(M3uRecord) <= 56);
// A batch's maps are counted in 16 bits: at most two per entry.
static_assert(2 * kM3uBatchSize < 0x7fff);

// A run of consecutive entries of one playlist.
struct M3uBatch {
    // Where a sealed batch's records and texts lie, and how far they reach
    // in it; none while it is built.
    std::shared_ptr<PageSlab> storage;
    PageSlab::Mark end;
    QString text;
    // The links apart, as UTF-8: they are hashed, compared and copied into
    // the index (which keeps UTF-8) far more often than parsed, and are
    // nearly all ASCII, so they take half the room of UTF-16.
    QByteArray urls;
    std::vector<M3uRecord, SlabAllocator<M3uRecord>> records;
    // Each map's place in mapTexts (appendTextMap's spelling): a tenth of
    // the room of a QMap of a few texts.
    std::vector<ArenaSpan> maps;
    QByteArray mapTexts;
    std::vector<std::array<M3uSpan, kM3uFields>> wide;
    QByteArray utf8; // the UTF-8 fields

    qsizetype size() const { return qsizetype(records.size()); }
    QStringView view(M3uSpan span) const
    {
        return span.has() ? QStringView(text).mid(span.at, span.size) : QStringView();
    }
    std::optional<QStringView> optional(M3uSpan span) const
    {
        return span.has() ? std::optional<QStringView>(view(span)) : std::nullopt;
    }
    // Copies the text into the arena.
    M3uSpan add(QStringView value)
    {
        const M3uSpan span{qint32(text.size()), qint32(value.size())};
        text.append(value);
        return span;
    }
    // Spelled as the index's tables spell texts, so that their bytes can
    // be copied there as they stand.
    M3uSpan addUrl(QStringView value);
    QUtf8StringView urlView(M3uSpan span) const { return QUtf8StringView(urls.constData() + span.at, span.size); }
    qint16 addMap(const QMap<QString, QString> &map)
    {
        maps.push_back(appendTextMap(mapTexts, map));
        return qint16(maps.size() - 1);
    }
    QByteArrayView mapView(qint32 index) const { return arenaView(mapTexts, maps[size_t(index)]); }
    // Lays the fields of a record out in the arena; a name equal to the
    // guide name shares its text.
    void setFields(M3uRecord &record, const std::array<std::optional<QStringView>, kM3uFields> &fields);
    M3uSpan span(const M3uRecord &record, M3uField field) const
    {
        if (record.wide)
            return wide[size_t(record.at)][size_t(field)];
        if (field == M3uField::name && record.nameIsTvgName)
            field = M3uField::tvgName;
        const int f = int(field);
        if (record.sizes[f] == M3uRecord::kAbsent)
            return {};
        const bool utf8Field = isUtf8Field(field);
        qint32 at = utf8Field ? record.at8 : record.at;
        for (int before = 0; before < f; ++before) {
            if (record.sizes[before] != M3uRecord::kAbsent && isUtf8Field(M3uField(before)) == utf8Field)
                at += record.sizes[before];
        }
        return {at, record.sizes[f]};
    }
    QStringView field(const M3uRecord &record, M3uField f) const { return view(span(record, f)); }
    std::optional<QStringView> optionalField(const M3uRecord &record, M3uField f) const
    {
        return optional(span(record, f));
    }
    std::optional<QUtf8StringView> optionalUtf8(const M3uRecord &record, M3uField f) const
    {
        const M3uSpan at = span(record, f);
        if (!at.has())
            return std::nullopt;
        return QUtf8StringView(utf8.constData() + at.at, at.size);
    }

    void append(const M3uEntry &entry);
    M3uEntry entry(qsizetype i) const;

    // The batch as it stands, its records and texts copied into slab, which
    // it keeps: for a complete batch, only read from then on. This one is
    // left empty with its room kept, to build the next batch in.
    M3uBatch seal(const std::shared_ptr<PageSlab> &slab);
    // Leaves the batch empty, the pages of its slab up to its end given
    // back: those of the batches sealed before it in the slab as well,
    // which must have been released already.
    void release();
};

// A UTF-8 field as UTF-16, decoded into buffer, which one call after
// another reuses: the view is valid until buffer is used again.
QStringView decodeUtf8(QUtf8StringView text, QString &buffer);

// One entry of a batch, read through views; valid while its batch is.
struct M3uRef {
    const M3uBatch *batch = nullptr;
    const M3uRecord *record = nullptr;

    QStringView name() const { return batch->field(*record, M3uField::name); }
    QUtf8StringView url() const { return batch->urlView(record->url); }
    // The link as UTF-16, decoded into buffer (see decodeUtf8).
    QStringView url(QString &buffer) const { return decodeUtf8(url(), buffer); }
    double duration() const { return record->duration; }
    std::optional<QUtf8StringView> tvgId() const { return batch->optionalUtf8(*record, M3uField::tvgId); }
    std::optional<QStringView> tvgName() const { return batch->optionalField(*record, M3uField::tvgName); }
    std::optional<QUtf8StringView> logo() const { return batch->optionalUtf8(*record, M3uField::logo); }
    std::optional<QStringView> group() const { return batch->optional(record->group); }
    std::optional<QStringView> channelNumber() const
    {
        return batch->optionalField(*record, M3uField::channelNumber);
    }
    std::optional<QStringView> type() const { return batch->optionalField(*record, M3uField::type); }
    std::optional<TextMapBytes> catchup() const { return map(record->catchup); }
    std::optional<TextMapBytes> headers() const { return map(record->headers); }

private:
    std::optional<TextMapBytes> map(qint32 index) const
    {
        return index >= 0 ? std::optional<TextMapBytes>(TextMapBytes{batch->mapView(index)}) : std::nullopt;
    }
};

} // namespace zelvo
