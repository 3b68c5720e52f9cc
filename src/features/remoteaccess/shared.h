#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace zelvo::remote {

// The result of one network operation that several parts of a detection run
// wait for (one PTR lookup per gateway and host, one probe per address).
// Waiters are resumed from the event loop, never from inside set().
template <typename T>
class Shared : public std::enable_shared_from_this<Shared<T>> {
public:
    bool ready() const { return _value.has_value(); }
    const T &value() const { return *_value; }

    void set(T value)
    {
        if (_value)
            return;
        _value = std::move(value);
        for (std::coroutine_handle<> handle : std::exchange(_waiters, {}))
            resumeLater(handle);
    }

    // Awaits the value.
    auto operator co_await()
    {
        struct Awaiter {
            std::shared_ptr<Shared> self;
            bool await_ready() const noexcept { return self->ready(); }
            void await_suspend(std::coroutine_handle<> handle) { self->_waiters.append(handle); }
            T await_resume() const { return *self->_value; }
        };
        return Awaiter {this->shared_from_this()};
    }

    // True when the value came within `limit`.
    QCoro::Task<bool> waitFor(std::chrono::milliseconds limit)
    {
        if (ready())
            co_return true;
        struct Awaiter {
            std::shared_ptr<Shared> self;
            std::chrono::milliseconds limit;
            std::shared_ptr<QTimer> timer;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                self->_waiters.append(handle);
                timer->setSingleShot(true);
                // A coarse timer may be 5 % late: the run's cut-off is a promise.
                timer->setTimerType(Qt::PreciseTimer);
                std::weak_ptr<Shared> weak = self;
                QObject::connect(timer.get(), &QTimer::timeout, [weak, handle] {
                    auto s = weak.lock();
                    if (s && s->_waiters.removeOne(handle))
                        handle.resume();
                });
                timer->start(std::max(limit, std::chrono::milliseconds(0)));
            }
            void await_resume() const { timer->stop(); }
        };
        Awaiter awaiter {this->shared_from_this(), limit, std::make_shared<QTimer>()};
        co_await awaiter;
        co_return ready();
    }

    static std::shared_ptr<Shared> of(T value)
    {
        auto shared = std::make_shared<Shared>();
        shared->set(std::move(value));
        return shared;
    }

private:
    static void resumeLater(std::coroutine_handle<> handle)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::optional<T> _value;
    QList<std::coroutine_handle<>> _waiters;
};

template <typename T>
QCoro::Task<> _fill(std::shared_ptr<Shared<T>> shared, QCoro::Task<T> task, T fallback)
{
    try {
        T value = co_await std::move(task);
        shared->set(std::move(value));
    } catch (...) {
        shared->set(std::move(fallback));
    }
}

// Runs the task on its own and hands its result (the fallback when it
// throws) to whoever waits.
template <typename T>
std::shared_ptr<Shared<T>> spawn(QCoro::Task<T> task, T fallback = T())
{
    auto shared = std::make_shared<Shared<T>>();
    _fill<T>(shared, std::move(task), std::move(fallback));
    return shared;
}

} // namespace zelvo::remote
