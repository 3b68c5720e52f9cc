#pragma once

#include "core/waker.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace zelvo {

// Waits until state (with a finished() signal and isFinished()) finishes
// and answers read of it, taken when it finished; a default answer when
// state is deleted first (whatever held it went). QCoro's signal wait
// resumes through an event posted to the sender: a state deleted right
// after it finished (a page's state goes with its view) took that event
// along, and the wait never ended.
template <typename State, typename Read>
auto finishedAnswer(QPointer<State> state, Read read)
    -> QCoro::Task<std::remove_cvref_t<std::invoke_result_t<Read &, const State &>>>
{
    using Answer = std::remove_cvref_t<std::invoke_result_t<Read &, const State &>>;
    auto answer = std::make_shared<Answer>();
    if (!state)
        co_return Answer{};
    State *const raw = state.data();
    const QMetaObject::Connection taking = QObject::connect(
        raw, &State::finished, raw, [answer, read, raw] { *answer = std::invoke(read, std::as_const(*raw)); });
    Waker waker;
    waker.listen(raw, &State::finished);
    waker.listen(raw, &QObject::destroyed);
    if (!state->isFinished()) {
        auto waiting = waker.wait(std::chrono::milliseconds(-1));
        co_await std::move(waiting);
    }
    QObject::disconnect(taking);
    if (state && state->isFinished())
        *answer = std::invoke(read, std::as_const(*state));
    const Answer out = *answer;
    co_return out;
}

} // namespace zelvo
