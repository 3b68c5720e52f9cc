#include "ui/kit/theme/framewarmup.h"

#include <QQuickWindow>
#include <algorithm>

namespace zelvo {

FrameWarmup::FrameWarmup(QQuickItem *parent) : QQuickItem(parent)
{
    setClip(true);
    setSize({0, 0});
}

void FrameWarmup::setSteps(int steps)
{
    steps = std::max(0, steps);
    if (steps == _steps || _step >= 0)
        return; // fixed once started
    _steps = steps;
    Q_EMIT stepChanged();
}

void FrameWarmup::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        _watch(value.window);
}

void FrameWarmup::_watch(QQuickWindow *window)
{
    if (window == _window)
        return;
    disconnect(_synced);
    disconnect(_swaps);
    _window = window;
    _syncedStep = -1;
    if (!window || _step >= _steps)
        return;
    // The sync runs on the render thread while the main thread waits: a
    // read of _step there is safe.
    _synced = connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            if (_drawing())
                _syncedStep = _step;
        },
        Qt::DirectConnection);
    _swaps = connect(window, &QQuickWindow::frameSwapped, this, &FrameWarmup::_swapped, Qt::QueuedConnection);
    window->update();
}

void FrameWarmup::_swapped()
{
    if (!_window || _step >= _steps)
        return;
    // Before the first frame nothing is drawn yet; later, a swapped frame
    // may have been synced before the step came in.
    if (_step >= 0 && _syncedStep != _step) {
        _window->update();
        return;
    }
    ++_step;
    if (_step >= _steps) {
        disconnect(_synced);
        disconnect(_swaps);
    } else {
        _window->update();
    }
    Q_EMIT stepChanged();
}

} // namespace zelvo
