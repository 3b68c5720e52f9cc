#include "ui/homemedia/homemediastores.h"

#include "features/mediasources/tv/tvmediaresume.h"
#include "features/posters/mediaposters.h"
#include "state/appstate.h"

namespace zelvo {

MediaPosters &homeMediaPosters()
{
    return MediaPosters::instance();
}

TvMediaResume &homeMediaResume()
{
    TvMediaResume &resume = TvMediaResume::instance();
    const QString &root = AppState::instance().root();
    if (!resume.path && !root.isEmpty())
        resume.path = root + QStringLiteral("/tv_media_resume.json");
    return resume;
}

} // namespace zelvo
