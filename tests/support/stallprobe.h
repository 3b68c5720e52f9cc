#pragma once

// How long this thread's event loop went without turning while some work
// ran: a 5 ms timer notes the longest gap between two of its ticks.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace zelvo::test {

class StallProbe {
public:
    StallProbe()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _clock.start();
        _last = _clock.elapsed();
        _timer.start();
    }

    // Stops the timer, counting the time since the last tick as a gap too.
    void stop()
    {
        if (!_timer.isActive())
            return;
        tick();
        _timer.stop();
    }

    qint64 worstMs() const { return _worst; }
    qint64 ticks() const { return _ticks; }

private:
    void tick()
    {
        const qint64 at = _clock.elapsed();
        _worst = std::max(_worst, at - _last);
        _last = at;
        ++_ticks;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _worst = 0;
    qint64 _ticks = 0;
};

} // namespace zelvo::test
