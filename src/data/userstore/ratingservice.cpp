#include "data/userstore/ratingservice.h"

namespace zelvo {

namespace {
std::unique_ptr<RatingService> &slot()
{
    static std::unique_ptr<RatingService> service;
    return service;
}
} // namespace

RatingService &RatingService::instance()
{
    auto &service = slot();
    if (!service)
        service = std::make_unique<InertRatingService>();
    return *service;
}

void RatingService::setInstance(std::unique_ptr<RatingService> service)
{
    slot() = std::move(service);
}

} // namespace zelvo
