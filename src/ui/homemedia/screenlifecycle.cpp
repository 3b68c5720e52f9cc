/*
 * Merges two sources, the application's state and a window's visibility, into one hidden flag, and
 * runs the callbacks only when that flag changes. Both sources may report the same minimising or
 * return; the second report finds the flag already set and does nothing. Disposal cuts the
 * connections and drops the callbacks.
 */
#include "ui/homemedia/screenlifecycle.h"

#include <QGuiApplication>

namespace zelvo {

ScreenLifecycle::ScreenLifecycle(QWindow *window, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , _callbacks(std::move(callbacks))
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        _subs << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Other states, such as inactive, change nothing: losing focus alone doesn't count as
            // hiding.
            if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                hide();
            else if (state == Qt::ApplicationActive)
                show();
        });
    if (window)
        _subs << connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
                hide();
            else
                show();
        });
}

ScreenLifecycle::~ScreenLifecycle()
{
    dispose();
}

void ScreenLifecycle::dispose()
{
    for (const QMetaObject::Connection &sub : std::as_const(_subs))
        disconnect(sub);
    _subs.clear();
    _callbacks = {};
}

void ScreenLifecycle::hide()
{
    if (_hidden)
        return;
    _hidden = true;
    if (_callbacks.onHide)
        _callbacks.onHide();
}

void ScreenLifecycle::show()
{
    // The flag starts false, so the first activation at startup runs no callback.
    if (!_hidden)
        return;
    _hidden = false;
    // The callbacks may dispose this listener.
    const Callbacks callbacks = _callbacks;
    if (callbacks.onShow)
        callbacks.onShow();
    if (callbacks.onResume)
        callbacks.onResume();
}

} // namespace zelvo
