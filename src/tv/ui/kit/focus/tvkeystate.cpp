#include "tv/ui/kit/focus/tvkeystate.h"

#include "tv/ui/kit/focus/tvkeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace zelvo {

TvKeyState *TvKeyState::_instance = nullptr;

TvKeyState::TvKeyState(QObject *parent) : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { _held.clear(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            _held.clear();
    });
}

void TvKeyState::install()
{
    if (_instance || !qGuiApp)
        return;
    _instance = new TvKeyState(qGuiApp);
    qGuiApp->installEventFilter(_instance);
}

bool TvKeyState::isHeld(int key)
{
    return _instance && _instance->_held.contains(key);
}

bool TvKeyState::okHeld()
{
    if (!_instance)
        return false;
    for (const int key : kTvOkKeys) {
        if (_instance->_held.contains(key))
            return true;
    }
    return false;
}

bool TvKeyState::eventFilter(QObject *watched, QEvent *event)
{
    // A key event goes to the window first, then to each item on its way
    // up: count it once, at the window.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyPress)
            _held.insert(key->key());
        else if (!key->isAutoRepeat())
            _held.remove(key->key());
    }
    return false;
}

} // namespace zelvo
