#include "ui/homemedia/homemediastores.h"

#include "features/posters/mediaposters.h"

namespace zelvo {

MediaPosters &homeMediaPosters()
{
    return MediaPosters::instance();
}

} // namespace zelvo
