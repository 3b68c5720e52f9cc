#pragma once

#include <QCoroTask>

namespace zelvo {

// The switch that starts the application when the television boots: asks
// the native side of "zelvoiptv/autostart". The start-up pushes the stored
// setting at every start; the settings screen calls it when the user flips
// the switch.
class TvAutostart {
public:
    static constexpr const char *kChannel = "zelvoiptv/autostart";

    // Completes normally, saying nothing, when the native side is missing
    // or answers a platform error; any other error is passed on.
    static QCoro::Task<void> setEnabled(bool enabled);
};

} // namespace zelvo
