/*
 * Owns the installed rating service; the pointer from instance() may be null and is valid until
 * the next setInstance.
 */
#include "data/userstore/ratingservice.h"

namespace zelvo {

namespace {
std::unique_ptr<RatingService> &ratingSlot()
{
    static std::unique_ptr<RatingService> service;
    return service;
}
} // namespace

RatingService *RatingService::instance()
{
    return ratingSlot().get();
}

void RatingService::setInstance(std::unique_ptr<RatingService> service)
{
    ratingSlot() = std::move(service);
}

} // namespace zelvo
