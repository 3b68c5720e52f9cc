#pragma once

#include "data/servers/mediasourcestore.h"

#include <memory>

namespace zelvo {

// What the application state needs of the home-network source service:
// the show-hidden-files flag its folder listings honour and the
// saved-server store. The service itself lives in a higher layer, which
// installs it here when it is first used (at the latest by the start-up).
class MediaSourceServiceBase {
public:
    virtual ~MediaSourceServiceBase() = default;

    virtual bool showHidden() const = 0;
    virtual void setShowHidden(bool on) = 0;
    virtual MediaSourceStore &store() = 0;

    // The installed service; none before it is installed.
    static MediaSourceServiceBase *installed();
    static void install(std::unique_ptr<MediaSourceServiceBase> service);
};

} // namespace zelvo
