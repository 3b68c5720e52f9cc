#pragma once

#include <QObject>
#include <functional>

namespace zelvo {

// Tells hide, pause and show of the application to its owner. Where a Gui
// application exists its state drives it (hidden, suspended, active);
// the root view or a test may also call hide(), pause() and show().
class LifecycleListener : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    LifecycleListener(Callback onHide, Callback onPause, Callback onShow,
                      QObject *parent = nullptr);
    ~LifecycleListener() override;

    // hide() or show() on every listener alive, for a platform whose
    // application state never says hidden: there the root window's own
    // state is the only sign (Linux).
    static void hideAll();
    static void showAll();

    // Stops every callback; the owner forgets the listener afterwards.
    void dispose();

    void hide();
    void pause();
    void show();

private:
    Callback _onHide;
    Callback _onPause;
    Callback _onShow;
    QMetaObject::Connection _appState;
};

} // namespace zelvo
