#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// A wait on a StreamQueue that ran out of its time limit.
class StreamTimeout : public std::exception {
public:
    const char *what() const noexcept override { return "StreamTimeout"; }
};

// A small queue over an asynchronous sequence of values: values that come
// before anyone asks are buffered, an error that comes while nobody waits
// is kept for the next request (once). The end of the sequence completes
// nobody: a reader still waiting ends by its own time limit.
template <typename T>
class StreamQueue {
public:
    struct Sink {
        std::function<void(T)> value;
        std::function<void(std::exception_ptr)> error;
        std::function<void()> done;
    };
    // Subscribes a sink to the source; answers what ends the subscription.
    using Subscribe = std::function<std::function<void()>(Sink)>;

    explicit StreamQueue(const Subscribe &subscribe)
        : _state(std::make_shared<State>())
    {
        std::weak_ptr<State> weak = _state;
        Sink sink;
        sink.value = [weak](T value) {
            if (auto state = weak.lock())
                state->onValue(std::move(value));
        };
        sink.error = [weak](std::exception_ptr error) {
            if (auto state = weak.lock())
                state->onError(std::move(error));
        };
        sink.done = [] {};
        _sub = subscribe(std::move(sink));
    }
    ~StreamQueue() { close(); }
    StreamQueue(const StreamQueue &) = delete;
    StreamQueue &operator=(const StreamQueue &) = delete;

    // The next value: the oldest buffered one, else the pending error
    // (once), else the next that arrives. With a limit of zero or more, a
    // wait that lasts longer fails with StreamTimeout.
    QCoro::Task<T> next(std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
    {
        Next awaiter(_state, limit);
        T value = co_await awaiter;
        co_return value;
    }

    // Ends the subscription; values that come later are dropped.
    void close()
    {
        if (_sub) {
            auto sub = std::move(_sub);
            _sub = nullptr;
            sub();
        }
    }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        std::exception_ptr error;
        std::unique_ptr<QTimer> timer;
    };

    struct State {
        std::deque<std::shared_ptr<Waiter>> waiters;
        std::deque<T> buffer;
        std::exception_ptr pendingError;

        // Resumed from the event loop, never inside the source's own
        // signal: the reader may destroy the source when it goes on.
        static void resume(std::shared_ptr<Waiter> waiter)
        {
            waiter->timer.reset();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter->handle.resume(); }, Qt::QueuedConnection);
        }
        void onValue(T value)
        {
            if (waiters.empty()) {
                buffer.push_back(std::move(value));
                return;
            }
            std::shared_ptr<Waiter> waiter = waiters.front();
            waiters.pop_front();
            waiter->value = std::move(value);
            resume(std::move(waiter));
        }
        void onError(std::exception_ptr error)
        {
            if (waiters.empty()) {
                pendingError = std::move(error);
                return;
            }
            std::shared_ptr<Waiter> waiter = waiters.front();
            waiters.pop_front();
            waiter->error = std::move(error);
            resume(std::move(waiter));
        }
        void onTimeout(const std::shared_ptr<Waiter> &waiter)
        {
            for (auto it = waiters.begin(); it != waiters.end(); ++it) {
                if (*it == waiter) {
                    waiters.erase(it);
                    waiter->error = std::make_exception_ptr(StreamTimeout());
                    // The timer is in its own signal here: it goes with the resume.
                    QTimer *timer = waiter->timer.release();
                    timer->deleteLater();
                    resume(waiter);
                    return;
                }
            }
        }
    };

    class Next {
    public:
        Next(std::shared_ptr<State> state, std::chrono::milliseconds limit)
            : _state(std::move(state))
            , _limit(limit)
        {
        }
        bool await_ready()
        {
            if (!_state->buffer.empty()) {
                _ready = std::move(_state->buffer.front());
                _state->buffer.pop_front();
                return true;
            }
            if (_state->pendingError) {
                _readyError = std::exchange(_state->pendingError, nullptr);
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> handle)
        {
            _waiter = std::make_shared<Waiter>();
            _waiter->handle = handle;
            _state->waiters.push_back(_waiter);
            if (_limit.count() >= 0) {
                _waiter->timer = std::make_unique<QTimer>();
                _waiter->timer->setSingleShot(true);
                std::weak_ptr<State> state = _state;
                std::weak_ptr<Waiter> waiter = _waiter;
                QObject::connect(_waiter->timer.get(), &QTimer::timeout, [state, waiter] {
                    auto s = state.lock();
                    auto w = waiter.lock();
                    if (s && w)
                        s->onTimeout(w);
                });
                _waiter->timer->start(_limit);
            }
        }
        T await_resume()
        {
            if (_ready)
                return std::move(*_ready);
            if (_readyError)
                std::rethrow_exception(_readyError);
            if (_waiter->error)
                std::rethrow_exception(_waiter->error);
            return std::move(*_waiter->value);
        }

    private:
        std::shared_ptr<State> _state;
        std::chrono::milliseconds _limit;
        std::shared_ptr<Waiter> _waiter;
        std::optional<T> _ready;
        std::exception_ptr _readyError;
    };

    std::shared_ptr<State> _state;
    std::function<void()> _sub;
};

} // namespace zelvo
