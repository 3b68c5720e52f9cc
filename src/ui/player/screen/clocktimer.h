#pragma once

#include "player/playerclock.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zelvo {

// The clock of the player views' timers (the controls' hide timer, the lock
// badge): the event loop's, unless a test installed its own.
PlayerClock playerViewClock();
void setPlayerViewClockForTest(std::optional<PlayerClock> clock);

// A one-shot timer on a PlayerClock with the few calls of QTimer the
// player screen uses, so that the controls' timing can run on a clock a
// test moves by hand. The clock is asked for at each start.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(std::function<PlayerClock()> clock = &playerViewClock, QObject *parent = nullptr)
        : QObject(parent), _clock(std::move(clock))
    {
    }

    void setSingleShot(bool) {}
    void start(int ms)
    {
        _timer.reset();
        _timer = _clock().start(ms, [this] {
            // The handle is dropped first: a listener may start it again.
            PlayerClock::TimerPtr fired = std::move(_timer);
            emit timeout();
        });
    }
    void stop() { _timer.reset(); }
    bool isActive() const { return _timer != nullptr; }

Q_SIGNALS:
    void timeout();

private:
    std::function<PlayerClock()> _clock;
    PlayerClock::TimerPtr _timer;
};

} // namespace zelvo
