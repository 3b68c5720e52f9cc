#include "data/m3u/m3ubatch.h"

#include "data/m3u/m3ushared.h"

namespace zelvo {
namespace {

M3uSpan addOptional(M3uBatch &batch, const std::optional<QString> &value)
{
    return value ? batch.add(*value) : M3uSpan{};
}

std::optional<QString> textOf(const M3uBatch &batch, M3uSpan span)
{
    return span.has() ? std::optional<QString>(batch.view(span).toString()) : std::nullopt;
}

std::optional<QMap<QString, QString>> mapOf(const M3uBatch &batch, qint32 index)
{
    return index >= 0 ? std::optional<QMap<QString, QString>>(batch.maps[size_t(index)]) : std::nullopt;
}

} // namespace

void M3uBatch::append(const M3uEntry &entry)
{
    M3uRecord record;
    record.name = add(entry.name);
    record.url = addUrl(entry.url);
    record.duration = entry.duration;
    record.tvgId = addOptional(*this, entry.tvgId);
    record.tvgName = addOptional(*this, entry.tvgName);
    record.logo = addOptional(*this, entry.logo);
    record.group = addOptional(*this, entry.group);
    record.channelNumber = addOptional(*this, entry.channelNumber);
    record.type = addOptional(*this, entry.type);
    if (entry.catchup)
        record.catchup = addMap(*entry.catchup);
    if (entry.headers)
        record.headers = addMap(*entry.headers);
    records.push_back(record);
}

QString M3uBatch::sharedUrl(M3uSpan span) const
{
    return sharedText(urls, urls.constData() + span.at, span.size);
}

M3uEntry M3uBatch::entry(qsizetype i) const
{
    const M3uRecord &record = records[size_t(i)];
    M3uEntry entry;
    entry.name = view(record.name).toString();
    entry.url = urlView(record.url).toString();
    entry.duration = record.duration;
    entry.tvgId = textOf(*this, record.tvgId);
    entry.tvgName = textOf(*this, record.tvgName);
    entry.logo = textOf(*this, record.logo);
    entry.group = textOf(*this, record.group);
    entry.channelNumber = textOf(*this, record.channelNumber);
    entry.type = textOf(*this, record.type);
    entry.catchup = mapOf(*this, record.catchup);
    entry.headers = mapOf(*this, record.headers);
    return entry;
}

} // namespace zelvo
