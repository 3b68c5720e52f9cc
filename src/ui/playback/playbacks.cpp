/*
 * Mirrors the registry's empty state for QML and turns coroutine answers into script callbacks. A
 * registry change is passed on only when emptiness flips, so a second screen opening emits
 * nothing.
 */
#include "ui/playback/playbacks.h"

#include "player/slots/openplaybacks.h"

namespace zelvo {

namespace {

// Owner and callback are taken by value because the coroutine outlives the call that started it;
// the QPointer shows after the wait whether the owner still exists.
QCoro::Task<> answerWhenDone(QCoro::Task<bool> task, QPointer<QObject> owner, QJSValue done)
{
    bool answer = false;
    try {
        answer = co_await std::move(task);
    } catch (...) {
        answer = false;
    }
    // The callback lives in the owner's engine: gone with the owner.
    if (owner && done.isCallable())
        done.call({QJSValue(answer)});
}

} // namespace

Playbacks::Playbacks(QObject *parent)
    : QObject(parent)
    , _empty(OpenPlaybacks::isEmpty())
{
    connect(&OpenPlaybacks::instance(), &OpenPlaybacks::changed, this, [this] {
        const bool empty = OpenPlaybacks::isEmpty();
        if (empty == _empty)
            return;
        _empty = empty;
        Q_EMIT isEmptyChanged();
    });
}

void Playbacks::closeAll(const QJSValue &done)
{
    answer(OpenPlaybacks::closeAll(), this, done);
}

void Playbacks::answer(QCoro::Task<bool> task, QObject *owner, QJSValue done)
{
    answerWhenDone(std::move(task), owner, std::move(done));
}

} // namespace zelvo
