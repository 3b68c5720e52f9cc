#include "player/playerclock.h"

#include "core/monotonic.h"

#include <QTimer>

namespace zelvo {

namespace {

class QtTimer : public PlayerClock::Timer {
public:
    QtTimer(int ms, std::function<void()> fire)
    {
        _timer->setSingleShot(true);
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(fire));
        _timer->start(ms);
    }
    // Deleted later: the owner may drop it while its timeout is delivered.
    ~QtTimer() override
    {
        _timer->stop();
        _timer->deleteLater();
    }

private:
    QTimer *_timer = new QTimer;
};

} // namespace

PlayerClock PlayerClock::system()
{
    return PlayerClock{
        [] { return monotonicMs(); },
        [](int ms, std::function<void()> fire) -> TimerPtr { return std::make_unique<QtTimer>(ms, std::move(fire)); },
    };
}

} // namespace zelvo
