#pragma once

#include "player/mpv/closewaiter.h"
#include "player/slots/openplayback.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace zelvo {

class RouteStack;

// The process-wide registry of the player screens that are open, in the
// order they registered, each with the completion that completes when it
// leaves. A newly shown player screen closes the others (taking over a
// download hold one of them gives up), the shell closes all of them before
// it opens a notification, and the usage-statistics consent waits until
// none is open. Everything runs on the UI thread.
class OpenPlaybacks : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds closeOthersLimit{1000};
    static constexpr std::chrono::milliseconds closeAllLimit{2000};

    // Emits `changed` whenever a screen registers or leaves.
    static OpenPlaybacks &instance();

    // Registers the screen and answers its completion; a screen already
    // registered keeps the completion it has.
    static std::shared_ptr<CloseWaiter> add(OpenPlayback *playback);
    // Unregisters the screen and completes its completion.
    static void remove(OpenPlayback *playback);
    static bool contains(const OpenPlayback *playback);
    static bool isEmpty();
    // Some screen other than playback is registered.
    static bool othersThan(const OpenPlayback *playback);

    // Asks every other screen to close, handing over downloads, and waits
    // at most 1 s for them to go. True when one of them handed a download
    // hold over; false at once when no other screen is registered.
    static QCoro::Task<bool> closeOthers(OpenPlayback *playback);
    // Asks every screen to close, without hand-over, and waits at most 2 s.
    static QCoro::Task<bool> closeAll();
    // Pauses every registered screen that plays adult content.
    static void pauseAdult();

    // Takes route out of the navigator together with the routes above it,
    // except the routes of other registered screens: when another player's
    // route lies above, the routes between the two go and that player stays
    // on top. Nothing when route is not in the navigator.
    static void removeWithRoutesAbove(RouteStack &navigator, QObject *route, const OpenPlayback *playback);

    // Test hook: unregisters every screen, completing their completions.
    static void resetForTest();

signals:
    void changed();

private:
    using Entry = std::pair<OpenPlayback *, std::shared_ptr<CloseWaiter>>;
    OpenPlaybacks() = default;
    static std::vector<Entry> &_entries();
    static QCoro::Task<bool> _close(bool handOverDownloads, const OpenPlayback *spare,
                                    std::chrono::milliseconds limit);
    static std::vector<OpenPlayback *> _others(const OpenPlayback *spare);
};

} // namespace zelvo
