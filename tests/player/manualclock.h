#pragma once

// A clock for the playback helpers that the test moves by hand: timers fire
// in time order as advance() passes them, and the coroutines they wake run
// before the next one fires.

#include "player/playerclock.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <vector>

namespace zelvo::test {

class ManualClock {
public:
    PlayerClock clock() const
    {
        std::shared_ptr<State> state = _state;
        return PlayerClock{
            [state] { return state->now; },
            [state](int ms, std::function<void()> fire) -> PlayerClock::TimerPtr {
                auto entry =
                    std::make_shared<Entry>(Entry{state->now + std::max(ms, 0), state->sequence++, std::move(fire)});
                state->entries.push_back(entry);
                return std::make_unique<Handle>(entry);
            },
        };
    }

    qint64 now() const { return _state->now; }

    // Moves the time on by ms, firing each timer due on the way at its time.
    void advance(qint64 ms)
    {
        const qint64 until = _state->now + ms;
        settle();
        for (int guard = 0; guard < 100000; ++guard) {
            std::erase_if(_state->entries, [](const std::shared_ptr<Entry> &e) { return e->cancelled; });
            const auto earlier = [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            };
            auto next = std::min_element(_state->entries.begin(), _state->entries.end(), earlier);
            if (next == _state->entries.end() || (*next)->due > until)
                break;
            const std::shared_ptr<Entry> entry = *next;
            _state->entries.erase(next);
            _state->now = std::max(_state->now, entry->due);
            entry->cancelled = true;
            std::function<void()> fire = std::move(entry->fire);
            fire();
            settle();
        }
        _state->now = until;
        settle();
    }

    // Lets the coroutines that were woken run (they resume from the event loop).
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    int pendingTimers() const
    {
        return int(std::count_if(_state->entries.begin(), _state->entries.end(),
                                 [](const std::shared_ptr<Entry> &e) { return !e->cancelled; }));
    }

private:
    struct Entry {
        qint64 due = 0;
        quint64 sequence = 0;
        std::function<void()> fire;
        bool cancelled = false;
    };
    struct State {
        qint64 now = 1000000;
        quint64 sequence = 0;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    class Handle : public PlayerClock::Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        ~Handle() override { _entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> _entry;
    };

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace zelvo::test
