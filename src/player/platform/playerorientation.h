#pragma once

#include <QList>
#include <QObject>

#include <functional>

namespace zelvo {

// The one portrait lock of the players (phones lock the player upright;
// on the desktop the system requests have no effect). Changes reach the
// system in the order they were made, so the last request always matches
// the last state.
class PlayerOrientation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool portraitLocked READ portraitLocked NOTIFY portraitLockedChanged)
public:
    static PlayerOrientation &instance();
    static void resetForTest();

    // The system's orientation request; tests record it.
    static std::function<void(const QList<Qt::ScreenOrientation> &)> requestOrientations;
    // The application's orientations: all four on a screen whose shortest
    // side is 600 or more, else the two landscape ones.
    static QList<Qt::ScreenOrientation> appOrientations();

    bool portraitLocked() const { return _locked; }
    void set(bool locked);
    void toggle() { set(!_locked); }
    void leave() { set(false); }

Q_SIGNALS:
    void portraitLockedChanged(bool locked);

private:
    PlayerOrientation() = default;
    void _apply(bool locked);

    bool _locked = false;
};

} // namespace zelvo
