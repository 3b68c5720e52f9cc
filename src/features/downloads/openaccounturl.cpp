/*
 * Builds a download's stream address from the account that is open now. The overload for a stored
 * item picks the episode or movie id and calls the general one, which checks the account and asks
 * its source.
 */
#include "features/downloads/openaccounturl.h"

#include "state/appstate.h"

namespace zelvo {

std::optional<QString> openAccountStreamUrl(const QString &profileId, const std::optional<QString> &episodeId,
                                            const QString &extension, std::optional<qint64> movieId)
{
    const AppState &state = AppState::instance();
    const IptvSource *source = state.source();
    if (!source || !state.profile() || state.profile()->id() != profileId)
        return std::nullopt;
    QString url;
    if (episodeId)
        url = source->episodeUrl(*episodeId, extension);
    else if (movieId)
        url = source->movieUrl(*movieId, extension);
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> openAccountStreamUrl(const OfflineItem &item)
{
    if (item.ep)
        return openAccountStreamUrl(item.profile, item.sourceId(), item.ext, std::nullopt);
    // A source id that isn't a whole number becomes no movie id, so the result is none and not an
    // address for id 0.
    bool whole = false;
    const qint64 streamId = item.sourceId().toLongLong(&whole);
    return openAccountStreamUrl(item.profile, std::nullopt, item.ext,
                                whole ? std::optional<qint64>(streamId) : std::nullopt);
}

} // namespace zelvo
