#pragma once

#include "support/settle.h"

#include <QCoroTask>
#include <exception>

namespace zelvo::test {

// Runs a task to its end on a local event loop and answers its value, or
// throws its error here, outside the task.
template <typename T>
T awaited(QCoro::Task<T> task)
{
    Settled<T> settled = run(std::move(task));
    if (settled.error) {
        // Qt Test reports an unhandled exception without its text.
        try {
            std::rethrow_exception(settled.error);
        } catch (const std::exception &error) {
            qWarning("awaited task failed: %s", error.what());
            throw;
        }
    }
    return std::move(*settled.value);
}

namespace detail {
inline QCoro::Task<bool> voidDone(QCoro::Task<void> task)
{
    co_await task;
    co_return true;
}
} // namespace detail

inline void awaited(QCoro::Task<void> task)
{
    awaited(detail::voidDone(std::move(task)));
}

// The error a callable throws, as `Error::code()`; empty when it throws none
// (or another type).
template <typename Error, typename F>
QString errorCode(F &&f)
{
    try {
        f();
    } catch (const Error &error) {
        return error.code();
    } catch (...) {
        return QStringLiteral("<other error>");
    }
    return {};
}

} // namespace zelvo::test
