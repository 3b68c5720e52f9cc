#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>

namespace zelvo::test {

// A task's value or its error. Errors are handed back, never thrown out of
// the awaited task: QCoro::waitFor does not return then.
template <typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> settled;
    try {
        settled.value = co_await task;
    } catch (...) {
        settled.error = std::current_exception();
    }
    co_return settled;
}

// Runs the task to its end on a local event loop.
template <typename T>
Settled<T> run(QCoro::Task<T> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

namespace detail {
inline QCoro::Task<bool> finishes(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
        co_return false;
    }
    co_return true;
}
} // namespace detail

// Whether a task without a value runs to its end without an error.
inline bool succeeds(QCoro::Task<void> task)
{
    return QCoro::waitFor(detail::finishes(std::move(task)));
}

} // namespace zelvo::test
