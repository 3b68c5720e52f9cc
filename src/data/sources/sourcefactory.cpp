#include "data/sources/sourcefactory.h"

#include "data/sources/xtreamapi.h"

namespace zelvo {

std::unique_ptr<IptvSource> sourceFor(const Profile &profile)
{
    if (profile.kind() == ProfileKind::m3u)
        throw SourceUnavailableError("M3U accounts are not available yet");
    return std::make_unique<XtreamApi>(profile);
}

} // namespace zelvo
