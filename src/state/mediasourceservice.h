#pragma once

#include "data/servers/mediasourcestore.h"

#include <memory>

namespace zelvo {

// What the application state and the start-up need of the home-network
// source service: the show-hidden-files flag its folder listings honour and
// the saved-server store. The service lives in a higher layer; until that
// layer installs it, an inert stand-in keeps the flag and the saved-server
// store over the process's secure storage.
class MediaSourceService {
public:
    virtual ~MediaSourceService() = default;

    virtual bool showHidden() const = 0;
    virtual void setShowHidden(bool on) = 0;
    virtual MediaSourceStore &store() = 0;

    static MediaSourceService &instance();
    // Installs the service (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<MediaSourceService> service);
};

class InertMediaSourceService : public MediaSourceService {
public:
    // store: a replacement store (tests); none makes the store over the
    // process-wide secure storage.
    explicit InertMediaSourceService(std::unique_ptr<MediaSourceStore> store = nullptr)
        : _store(store ? std::move(store) : std::make_unique<MediaSourceStore>())
    {
    }

    bool showHidden() const override { return _showHidden; }
    void setShowHidden(bool on) override { _showHidden = on; }
    MediaSourceStore &store() override { return *_store; }

private:
    bool _showHidden = false;
    std::unique_ptr<MediaSourceStore> _store;
};

} // namespace zelvo
