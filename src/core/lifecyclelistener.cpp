#include "core/lifecyclelistener.h"

#include <QGuiApplication>
#include <QList>
#include <QPointer>

namespace zelvo {

namespace {

// Never destroyed: listeners of process-wide services outlive static
// destruction's order.
QList<LifecycleListener *> &alive()
{
    static auto *listeners = new QList<LifecycleListener *>;
    return *listeners;
}

// A callback may dispose or delete listeners, its own included: each is
// called only while it still lives.
template <typename Call>
void forEachAlive(Call call)
{
    QList<QPointer<LifecycleListener>> listeners;
    for (LifecycleListener *listener : std::as_const(alive()))
        listeners.append(listener);
    for (const QPointer<LifecycleListener> &listener : std::as_const(listeners)) {
        if (listener)
            call(*listener);
    }
}

} // namespace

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
    alive().append(this);
}

LifecycleListener::~LifecycleListener()
{
    alive().removeOne(this);
}

void LifecycleListener::hideAll()
{
    forEachAlive([](LifecycleListener &listener) { listener.hide(); });
}

void LifecycleListener::showAll()
{
    forEachAlive([](LifecycleListener &listener) { listener.show(); });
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
