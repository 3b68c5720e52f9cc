#include "tv/ui/kit/tvchannelnumbers.h"

#include <algorithm>
#include <memory>

namespace zelvo {

namespace {

struct MemoEntry {
    std::weak_ptr<const Catalog> catalog;
    QHash<QString, qint64> numbers;
};

// Keyed by address; the weak pointer tells a live catalogue from a new one
// made at the address of a gone one. Only the interface thread uses it.
QHash<const Catalog *, MemoEntry> &memo()
{
    static QHash<const Catalog *, MemoEntry> entries;
    return entries;
}

QHash<QString, qint64> build(const Catalog &catalog)
{
    QHash<QString, qint64> numbers;
    const bool merged = std::any_of(catalog.channels.cbegin(), catalog.channels.cend(),
                                    [](const ChannelPtr &channel) { return channel->variants.size() > 1; });
    if (!merged)
        return numbers;
    numbers.reserve(catalog.channels.size());
    qint64 position = 0;
    for (const ChannelPtr &channel : catalog.channels)
        numbers.insert(channel->key, ++position); // a repeated id keeps its last position
    return numbers;
}

qint64 numberOf(const Channel &channel, qsizetype index, const QHash<QString, qint64> &merged)
{
    if (const auto found = merged.constFind(channel.key); found != merged.cend())
        return *found;
    if (channel.number >= 1)
        return channel.number;
    return index + 1;
}

} // namespace

QHash<QString, qint64> tvMergedNumbers(const CatalogPtr &numbering)
{
    if (!numbering || numbering->channels.isEmpty())
        return {};
    auto &entries = memo();
    if (const auto found = entries.constFind(numbering.get());
        found != entries.cend() && found->catalog.lock() == numbering)
        return found->numbers;
    entries.removeIf([](const auto &entry) { return entry.value().catalog.expired(); });
    QHash<QString, qint64> numbers = build(*numbering);
    entries.insert(numbering.get(), MemoEntry{numbering, numbers});
    return numbers;
}

qint64 tvChannelNumber(const Channel &channel, qsizetype index, const CatalogPtr &numbering)
{
    return numberOf(channel, index, tvMergedNumbers(numbering));
}

qsizetype tvIndexOfChannelNumber(const ItemList &list, qint64 number, const CatalogPtr &numbering)
{
    const QHash<QString, qint64> merged = tvMergedNumbers(numbering);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto *channel = dynamic_cast<const Channel *>(list.at(i).get());
        if (channel && numberOf(*channel, i, merged) == number)
            return i;
    }
    return -1;
}

qsizetype tvMergedNumbersMemoSize()
{
    return memo().size();
}

} // namespace zelvo
