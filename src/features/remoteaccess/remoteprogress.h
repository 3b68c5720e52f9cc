#pragma once

#include "features/remoteaccess/shared.h"

#include <QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The progress dialog of a slow outside-access step, as each interface
// draws it: showing it answers what closes it, or nothing when none was
// shown (the calling page went, say).
using RemoteProgressDialog = std::function<std::function<void()>()>;

constexpr std::chrono::milliseconds kRemoteProgressDelay(250);

// The task's result (or its error); the dialog shows only while the task
// runs past 250 ms.
template <typename T>
QCoro::Task<T> withRemoteProgress(RemoteProgressDialog dialog, QCoro::Task<T> task)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto done = std::make_shared<remote::Shared<bool>>();
    auto outcome = std::make_shared<Outcome>();
    auto watch = [](QCoro::Task<T> t, std::shared_ptr<Outcome> o, std::shared_ptr<remote::Shared<bool>> d) -> QCoro::Task<> {
        try {
            o->value = co_await std::move(t);
        } catch (...) {
            o->error = std::current_exception();
        }
        d->set(true);
    };
    watch(std::move(task), outcome, done);
    const bool early = co_await done->waitFor(kRemoteProgressDelay);
    std::function<void()> close;
    if (!early && dialog)
        close = dialog();
    co_await *done;
    if (close)
        close();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

} // namespace zelvo
