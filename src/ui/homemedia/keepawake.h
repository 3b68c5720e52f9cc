#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace zelvo {

// Keeps the screen from blanking while a video plays, through the desktop's
// org.freedesktop.ScreenSaver service on the session bus (Inhibit and
// UnInhibit). Calls never wait for the bus, and every failure (no bus, no
// service) is ignored: playback goes on either way.
class KeepAwake : public QObject {
    Q_OBJECT
public:
    static KeepAwake &instance();

    // On: ask for one inhibition (once, however often asked); off: give it back.
    void set(bool on);
    bool wanted() const { return _wanted; }
    // The cookie the service gave, while it holds one.
    std::optional<uint> cookie() const { return _cookie; }

private:
    KeepAwake() = default;
    void _inhibit();
    void _release();

    bool _wanted = false;
    bool _asking = false;
    std::optional<uint> _cookie;
};

} // namespace zelvo
