/*
 * Holds back a changing text behind a single-shot timer and passes on the last one. The running
 * timer is itself the pending state, so no separate flag can disagree with it.
 */
#include "ui/kit/lists/searchdebounce.h"

namespace zelvo {

SearchDebounce::SearchDebounce(QObject *parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(140);
    // A single-shot timer is already inactive here, so pending reads false in both signals.
    connect(&_timer, &QTimer::timeout, this, [this] {
        emit pendingChanged();
        emit settled(_text);
    });
}

void SearchDebounce::setInterval(int ms)
{
    if (ms == _timer.interval())
        return;
    _timer.setInterval(ms);
    emit intervalChanged();
}

void SearchDebounce::submit(const QString &text)
{
    const bool was = _timer.isActive();
    _text = text;
    // start on a running timer begins the wait anew, and pending stays true without a second
    // signal.
    _timer.start();
    if (!was)
        emit pendingChanged();
}

void SearchDebounce::cancel()
{
    if (!_timer.isActive())
        return;
    _timer.stop();
    emit pendingChanged();
}

} // namespace zelvo
