/*
 * Derives the watched badge of one catalogue item from the user store: a series compares its
 * watched and total episode counts, other items go by their saved progress, and live channels get
 * none.
 */
#include "data/userstore/watchmark.h"

#include "data/catalog/catalog.h"
#include "data/userstore/userstore.h"

namespace zelvo {

WatchMark WatchMark::of(const UserStore *store, const CatalogItem &item)
{
    if (store == nullptr || item.section == Section::live)
        return {};
    if (hiddenFromWatched && hiddenFromWatched(item))
        return {};
    if (item.section == Section::series) {
        const auto *series = dynamic_cast<const Series *>(&item);
        if (series == nullptr)
            return {};
        const auto count = store->seriesWatchCount(QStringLiteral("series:") + QString::number(series->seriesId));
        if (!count || count->first == 0)
            return {};
        WatchMark mark;
        mark.watched = mark.finished = count->first == count->second;
        // With 3 of 10 episodes watched the badge carries (3, 10); with 10 of 10 it is only
        // finished and episodes stays empty.
        if (!mark.finished)
            mark.episodes = count;
        return mark;
    }
    const std::optional<Progress> progress = store->progress(item.key);
    if (!isWatchedProgress(progress))
        return {};
    WatchMark mark;
    mark.watched = true;
    mark.finished = progress->finished();
    return mark;
}

} // namespace zelvo
