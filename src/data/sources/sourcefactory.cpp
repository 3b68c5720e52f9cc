/*
 * Maps a profile's kind to a newly made source that the caller owns; the result is never null.
 */
#include "data/sources/sourcefactory.h"

#include "data/sources/m3usource.h"
#include "data/sources/xtreamapi.h"

namespace zelvo {

std::unique_ptr<IptvSource> sourceFor(const Profile &profile)
{
    if (profile.kind() == ProfileKind::m3u)
        return std::make_unique<M3uSource>(profile);
    return std::make_unique<XtreamApi>(profile);
}

} // namespace zelvo
