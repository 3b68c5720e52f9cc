/*
 * Builds the request for one title, composing a localised second line only for an episode; for a
 * movie downloadRequestFor receives no line at all.
 */
#include "ui/downloads/offlinerequest.h"

#include "features/downloads/offlinetext.h"

namespace zelvo {

DownloadRequest offlineRequest(const AppLocalizations &l, const Catalog &catalog, const CatalogItem &item,
                               const std::optional<Episode> &episode, const QString &profile)
{
    std::optional<QString> sub;
    if (episode)
        sub = offlineEpisodeLine(l, episode->season, episode->number, episode->title);
    return downloadRequestFor(&catalog, item, episode, profile, std::move(sub));
}

} // namespace zelvo
