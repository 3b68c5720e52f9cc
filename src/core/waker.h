#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace zelvo {

// Waits until one of the signals it listens to fires, or a time limit.
// QCoro's own signal wait queues every emission and may run a late one
// after the wait ended (a crash with signals that fire repeatedly, such as
// readyRead or bytesWritten); here each emission only marks the wait done,
// and the waiter is resumed once, from the event loop. A signal that fires
// while nobody waits is dropped: check the state, then wait.
class Waker {
public:
    Waker()
        : _state(std::make_shared<State>())
    {
        _state->timer.setSingleShot(true);
        std::weak_ptr<State> weak = _state;
        QObject::connect(&_state->timer, &QTimer::timeout, [weak] {
            if (auto state = weak.lock())
                state->finish(false);
        });
    }
    ~Waker()
    {
        for (const QMetaObject::Connection &connection : _connections)
            QObject::disconnect(connection);
    }
    Waker(const Waker &) = delete;
    Waker &operator=(const Waker &) = delete;

    template <typename Sender, typename Signal>
    void listen(const Sender *sender, Signal signal)
    {
        std::weak_ptr<State> weak = _state;
        _connections.append(QObject::connect(sender, signal, sender, [weak](auto &&...) {
            if (auto state = weak.lock())
                state->finish(true);
        }));
    }

    void wake() { _state->finish(true); }

    // True when woken, false when the limit passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit)
    {
        Awaiter awaiter {_state, limit};
        const bool woken = co_await awaiter;
        co_return woken;
    }

private:
    struct State : std::enable_shared_from_this<State> {
        std::coroutine_handle<> handle;
        bool woken = false;
        QTimer timer;

        void finish(bool result)
        {
            if (!handle)
                return;
            std::coroutine_handle<> resumed = std::exchange(handle, nullptr);
            timer.stop();
            woken = result;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [resumed] { resumed.resume(); }, Qt::QueuedConnection);
        }
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        std::chrono::milliseconds limit;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            state->handle = handle;
            if (limit.count() >= 0)
                state->timer.start(limit);
        }
        bool await_resume() const noexcept { return state->woken; }
    };

    std::shared_ptr<State> _state;
    QList<QMetaObject::Connection> _connections;
};

} // namespace zelvo
