#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace zelvo {

// The application's hide, show and resume as a screen follows them: the
// application's state, and its window being minimised or hidden (on X11
// minimising reports the application only inactive). Coming back gives
// show, then resume.
class ScreenLifecycle : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onHide;
        std::function<void()> onShow;
        std::function<void()> onResume;
    };

    ScreenLifecycle(QWindow *window, Callbacks callbacks, QObject *parent = nullptr);
    ~ScreenLifecycle() override;
    void dispose();

    bool hidden() const { return _hidden; }
    void hide();
    void show();

private:
    Callbacks _callbacks;
    QList<QMetaObject::Connection> _subs;
    bool _hidden = false;
};

} // namespace zelvo
