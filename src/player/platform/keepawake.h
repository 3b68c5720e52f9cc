#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zelvo {

// Keeps the screen from blanking while a video plays, through the desktop's
// org.freedesktop.ScreenSaver service on the session bus (Inhibit and
// UnInhibit). One per process: every player screen and the mini window
// holds it under its own address while it plays, in any order; the first
// holder asks for one inhibition and the last release gives it back. Calls
// never wait for the bus, and every failure (no bus, no service) is
// ignored: playback goes on either way.
class KeepAwake : public QObject {
    Q_OBJECT
public:
    static KeepAwake &instance();

    // Holding again, or releasing what holder does not hold, changes nothing.
    void hold(const void *holder);
    void release(const void *holder);
    bool held() const { return !_holders.empty(); }
    // The cookie the service gave, while it holds one.
    std::optional<uint> cookie() const { return _cookie; }

private:
    KeepAwake() = default;
    void _follow();
    void _inhibit();
    void _release();

    std::vector<const void *> _holders;
    bool _asking = false;
    std::optional<uint> _cookie;
};

} // namespace zelvo
