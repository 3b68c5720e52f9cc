#pragma once

#include <functional>

namespace zelvo {

class AdultLock;

// Keeps system back requests from reaching the screens under the launch
// gate. The root view passes every back request to didPopRoute() first.
class GateBack {
public:
    explicit GateBack(const AdultLock &lock);

    // True when the request was handled here (the gate is up).
    bool didPopRoute();

    // Whether back on the bare gate page leaves the application (television).
    bool backLeaves = false;
    // Installed by the gate page: closes a dialog open on it; false when
    // none was open.
    std::function<bool()> popGateDialog = [] { return false; };
    // Leaves the application the platform's way.
    std::function<void()> leaveApp;

private:
    const AdultLock &_lock;
};

} // namespace zelvo
