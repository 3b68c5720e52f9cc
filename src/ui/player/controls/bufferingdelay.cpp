/*
 * Turns buffering reports into a delayed visible flag: a single-shot timer raises it, and the end
 * of buffering or a new feed lowers it.
 */
#include "ui/player/controls/bufferingdelay.h"

namespace zelvo {

BufferingDelay::BufferingDelay(QObject *parent) : QObject(parent)
{
    _delay.setSingleShot(true);
    _delay.setInterval(kDelayMs);
    connect(&_delay, &QTimer::timeout, this, [this] { _setVisible(true); });
}

void BufferingDelay::setFeed(QObject *feed)
{
    if (_feed == feed)
        return;
    _feed = feed;
    _delay.stop();
    _setVisible(false);
    emit feedChanged();
    // The buffering state outlives a change of feed, so the full delay starts again for the new
    // one.
    if (_buffering)
        _delay.start();
}

void BufferingDelay::setBuffering(bool buffering)
{
    // Each report restarts the wait: reports of true at 0 and 300 ms show the spinner at 700 ms.
    _delay.stop();
    const bool changed = _buffering != buffering;
    _buffering = buffering;
    if (buffering)
        _delay.start();
    else
        _setVisible(false);
    if (changed)
        emit bufferingChanged();
}

void BufferingDelay::_setVisible(bool visible)
{
    if (_visible == visible)
        return;
    _visible = visible;
    emit visibleChanged();
}

} // namespace zelvo
