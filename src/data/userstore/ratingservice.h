#pragma once

#include "data/profile.h"

#include <memory>

namespace zelvo {

class UserStore;

// Keeps the open account's own star ratings in step with other devices of
// the same rating scope. The service lives in a higher layer; this is what
// the application state calls, with an inert stand-in until that layer
// installs the real one.
class RatingService {
public:
    virtual ~RatingService() = default;

    // Starts listening to the application's resume and pause.
    virtual void init() = 0;
    // Hooks the store's onRatingChange to the service's scheduler (unhooking
    // the store attached before) and pulls the ratings at once.
    virtual void attach(const Profile &profile, UserStore *store) = 0;
    virtual void detach() = 0;
    // Runs the own-rating sync now when forced, when changes wait, when it
    // never ran or when the last run is a minute old; nothing by default.
    virtual void pull(bool force = false) { (void)force; }

    static RatingService &instance();
    // Installs the service (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<RatingService> service);
};

// Does nothing: rating changes stay queued in the store.
class InertRatingService : public RatingService {
public:
    void init() override {}
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
};

} // namespace zelvo
