#pragma once

#include <memory>

namespace zelvo {

// What the application state needs of the home-network source service:
// the show-hidden-files flag its folder listings honour. The service lives
// in a higher layer; until that layer installs it, an inert stand-in only
// keeps the flag.
class MediaSourceService {
public:
    virtual ~MediaSourceService() = default;

    virtual bool showHidden() const = 0;
    virtual void setShowHidden(bool on) = 0;

    static MediaSourceService &instance();
    // Installs the service (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<MediaSourceService> service);
};

class InertMediaSourceService : public MediaSourceService {
public:
    bool showHidden() const override { return _showHidden; }
    void setShowHidden(bool on) override { _showHidden = on; }

private:
    bool _showHidden = false;
};

} // namespace zelvo
