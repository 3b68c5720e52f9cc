/*
 * Hands out the one shared poster store, giving it the media_posters.json path in the support
 * directory when a call finds none set.
 */
#include "ui/homemedia/homemediastores.h"

#include "core/apppaths.h"
#include "features/posters/mediaposters.h"

namespace zelvo {

MediaPosters &homeMediaPosters()
{
    MediaPosters &posters = MediaPosters::instance();
    if (!posters.path())
        posters.setPath(AppPaths::supportDir() + QStringLiteral("/media_posters.json"));
    return posters;
}

} // namespace zelvo
