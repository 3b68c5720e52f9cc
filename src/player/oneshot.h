#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

// A result that arrives once and that any number of coroutines wait for,
// each with its own bound. Copies share the result. Waiters resume from
// the event loop, never inside the call that finished it: that call may be
// about to free what a waiter touches.
template<typename T>
class OneShot {
public:
    OneShot() : _state(std::make_shared<State>()) {}

    bool finished() const { return _state->value.has_value(); }

    // The first value counts; later ones are dropped.
    void finish(T value)
    {
        if (_state->value)
            return;
        _state->value = std::move(value);
        for (const auto &waiter : std::exchange(_state->waiters, {}))
            waiter->wake();
    }

    // The value, or none when timeoutMs (when not negative) passed first.
    QCoro::Task<std::optional<T>> wait(int timeoutMs = -1) const
    {
        // Copied before the first suspension: this object may go first.
        const std::shared_ptr<State> state = _state;
        if (!state->value) {
            auto waiter = std::make_shared<Waiter>();
            state->waiters.push_back(waiter);
            QTimer bound;
            if (timeoutMs >= 0) {
                bound.setSingleShot(true);
                QObject::connect(&bound, &QTimer::timeout, [waiter] { waiter->wake(); });
                bound.start(timeoutMs);
            }
            // A named awaiter: g++ 12 destroys a temporary one twice.
            Suspend suspend{waiter.get()};
            co_await suspend;
            std::erase(state->waiters, waiter);
        }
        // A copy: QCoro 0.8 moves from a non-const lvalue given to
        // co_return, and the other waiters read the same value.
        co_return std::optional<T>(state->value);
    }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool woken = false;
        void wake()
        {
            if (woken || !handle)
                return;
            woken = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
        }
    };
    struct Suspend {
        Waiter *waiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };
    struct State {
        std::optional<T> value;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

    std::shared_ptr<State> _state;
};

} // namespace zelvo
