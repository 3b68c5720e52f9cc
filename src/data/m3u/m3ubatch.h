#pragma once

#include "data/m3u/m3uentry.h"

#include <QMap>
#include <QString>
#include <QStringView>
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

// A playlist entry as the reader delivers it in bulk: the same fields as
// M3uEntry, but its texts are spans of one arena shared by the batch, so
// a million entries are a few large allocations instead of six million
// small ones. The rare maps (catch-up, headers) sit beside the batch.
struct M3uRecord {
    M3uSpan name;
    M3uSpan url;
    M3uSpan tvgId;
    M3uSpan tvgName;
    M3uSpan logo;
    M3uSpan group;
    M3uSpan channelNumber;
    M3uSpan type;
    double duration = -1;
    qint32 catchup = -1; // index into M3uBatch::maps
    qint32 headers = -1;
};

// A run of consecutive entries of one playlist.
struct M3uBatch {
    QString text;
    // The links apart, each followed by a '\0': the index the conversion
    // returns keeps them as pieces of this buffer (sharedText) rather than
    // as copies, and lets the rest of the batch go.
    QString urls;
    std::vector<M3uRecord> records;
    std::vector<QMap<QString, QString>> maps;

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
    M3uSpan addUrl(QStringView value)
    {
        const M3uSpan span{qint32(urls.size()), qint32(value.size())};
        urls.append(value);
        urls.append(QChar(u'\0'));
        return span;
    }
    QStringView urlView(M3uSpan span) const { return QStringView(urls).mid(span.at, span.size); }
    // The link as a string sharing this batch's buffer; the batch must not
    // change afterwards.
    QString sharedUrl(M3uSpan span) const;
    qint32 addMap(QMap<QString, QString> map)
    {
        maps.push_back(std::move(map));
        return qint32(maps.size() - 1);
    }

    void append(const M3uEntry &entry);
    M3uEntry entry(qsizetype i) const;
};

// One entry of a batch, read through views; valid while its batch is.
struct M3uRef {
    const M3uBatch *batch = nullptr;
    const M3uRecord *record = nullptr;

    QStringView name() const { return batch->view(record->name); }
    QStringView url() const { return batch->urlView(record->url); }
    QString sharedUrl() const { return batch->sharedUrl(record->url); }
    double duration() const { return record->duration; }
    std::optional<QStringView> tvgId() const { return batch->optional(record->tvgId); }
    std::optional<QStringView> tvgName() const { return batch->optional(record->tvgName); }
    std::optional<QStringView> logo() const { return batch->optional(record->logo); }
    std::optional<QStringView> group() const { return batch->optional(record->group); }
    std::optional<QStringView> channelNumber() const { return batch->optional(record->channelNumber); }
    std::optional<QStringView> type() const { return batch->optional(record->type); }
    const QMap<QString, QString> *catchup() const { return map(record->catchup); }
    const QMap<QString, QString> *headers() const { return map(record->headers); }

private:
    const QMap<QString, QString> *map(qint32 index) const
    {
        return index >= 0 ? &batch->maps[size_t(index)] : nullptr;
    }
};

} // namespace zelvo
