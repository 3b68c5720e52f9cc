#include "features/posters/mediaposters.h"

namespace zelvo {

namespace {
std::unique_ptr<MediaPosters> &slot()
{
    static std::unique_ptr<MediaPosters> posters;
    return posters;
}
} // namespace

MediaPosters &MediaPosters::instance()
{
    if (!slot())
        slot() = std::make_unique<InertMediaPosters>();
    return *slot();
}

void MediaPosters::setInstance(std::unique_ptr<MediaPosters> posters)
{
    slot() = std::move(posters);
}

} // namespace zelvo
