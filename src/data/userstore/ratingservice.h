#pragma once

#include "data/profile.h"

#include <QCoroTask>
#include <memory>

namespace zelvo {

class UserStore;

// Keeps the open account's own star ratings in step with other devices of
// the same login. The service lives in a higher layer, which installs it at
// start-up; this is the face the application state and the title pages
// call.
class RatingService {
public:
    virtual ~RatingService() = default;

    // Starts listening to the application's resume and pause.
    virtual void init() = 0;
    // Hooks the store's onRatingChange to the service's scheduler (unhooking
    // the store attached before) and pulls the ratings at once.
    virtual void attach(const Profile &profile, UserStore *store) = 0;
    virtual void detach() = 0;
    // Syncs when forced, when changes wait, when it never ran since
    // attaching or when the last run is a minute old.
    virtual QCoro::Task<void> pull(bool force = false) = 0;
    // Syncs now, or joins the run in flight.
    virtual QCoro::Task<void> flush() = 0;

    // The installed service; none before start-up installs one (or where a
    // test runs without).
    static RatingService *instance();
    static void setInstance(std::unique_ptr<RatingService> service);
};

} // namespace zelvo
