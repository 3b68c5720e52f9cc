#include "core/lifecyclelistener.h"

#include <QGuiApplication>

namespace zelvo {

LifecycleListener::LifecycleListener(Callback onHide, Callback onPause, Callback onShow,
                                     QObject *parent)
    : QObject(parent)
    , _onHide(std::move(onHide))
    , _onPause(std::move(onPause))
    , _onShow(std::move(onShow))
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        _appState = connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationHidden)
                        hide();
                    else if (state == Qt::ApplicationSuspended)
                        pause();
                    else if (state == Qt::ApplicationActive)
                        show();
                });
    }
}

void LifecycleListener::dispose()
{
    disconnect(_appState);
    _onHide = {};
    _onPause = {};
    _onShow = {};
}

void LifecycleListener::hide()
{
    if (_onHide)
        _onHide();
}

void LifecycleListener::pause()
{
    if (_onPause)
        _onPause();
}

void LifecycleListener::show()
{
    if (_onShow)
        _onShow();
}

} // namespace zelvo
