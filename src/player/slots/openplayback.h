#pragma once

class QObject;

namespace zelvo {

// An open player screen as the registry of open players sees it. A screen
// registers itself in OpenPlaybacks for its lifetime; the destructor takes
// it out in case the screen forgot.
class OpenPlayback {
public:
    OpenPlayback() = default;
    OpenPlayback(const OpenPlayback &) = delete;
    OpenPlayback &operator=(const OpenPlayback &) = delete;
    virtual ~OpenPlayback();

    // The navigation route the screen is shown in, or none.
    virtual QObject *playbackRoute() const { return nullptr; }
    // Closes the screen at once: stops its player and timers and removes
    // its route. True only when handOverDownloads is set and the screen gave
    // up a download pause it held, so that the caller takes the hold over.
    // It only asks: the screen leaves the registry when it is disposed.
    virtual bool closeNow(bool handOverDownloads = false) = 0;
    // The screen plays something behind the adult lock.
    virtual bool playsAdult() const = 0;
    // Pauses playback for the adult launch gate; nothing resumes it later.
    virtual void pauseForGate() = 0;
};

} // namespace zelvo
