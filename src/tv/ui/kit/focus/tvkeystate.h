#pragma once

#include <QObject>
#include <QSet>

namespace zelvo {

// The application's view of the remote's keys: which are held down now.
// X11 sends a held key as release/press pairs marked auto-repeat (under
// Xvfb the first after 660 ms, then 25 a second); only a release that is not
// marked auto-repeat lets a key go. Held keys are forgotten when the
// application's window loses activation, since their releases then go to
// another window and would never arrive.
class TvKeyState : public QObject {
    Q_OBJECT
public:
    // Installs the application-wide filter once; later calls do nothing.
    static void install();
    static bool isHeld(int key);
    // Whether any OK key is held.
    static bool okHeld();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TvKeyState(QObject *parent);
    static TvKeyState *_instance;
    QSet<int> _held;
};

} // namespace zelvo
