#include "tv/ui/kit/dialogs/tvmessenger.h"

#include "tv/ui/kit/tvtrace.h"

#include <QQmlEngine>

namespace zelvo {

TvMessenger::TvMessenger()
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &TvMessenger::hideCurrent);
}

TvMessenger &TvMessenger::instance()
{
    static TvMessenger *messenger = new TvMessenger;
    return *messenger;
}

TvMessenger *TvMessenger::create(QQmlEngine *, QJSEngine *)
{
    TvMessenger *messenger = &instance();
    QQmlEngine::setObjectOwnership(messenger, QQmlEngine::CppOwnership);
    return messenger;
}

void TvMessenger::setAttached(bool attached)
{
    if (_attached == attached)
        return;
    _attached = attached;
    if (!_attached)
        hideCurrent();
    Q_EMIT attachedChanged();
}

bool TvMessenger::show(const QString &text, int durationMs)
{
    if (!_attached)
        return false;
    hideCurrent();
    _text = text;
    _shown = true;
    _timer.start(qMax(durationMs, 0));
    tvTrace(QStringLiteral("note ") + text);
    Q_EMIT changed();
    return true;
}

void TvMessenger::hideCurrent()
{
    _timer.stop();
    if (!_shown)
        return;
    _shown = false;
    Q_EMIT changed();
}

void TvMessenger::announce(const QString &text)
{
    tvTrace(QStringLiteral("announce ") + text);
}

void TvMessenger::resetForTest()
{
    hideCurrent();
    _text.clear();
    setAttached(false);
}

} // namespace zelvo
