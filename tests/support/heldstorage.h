#pragma once

#include "data/securestorage.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <memory>

namespace zelvo::test {

// Secure storage that takes every call and answers none of them, as a
// keyring does while its unlock prompt waits or a secret service that never
// replies, until release(): then each call is answered from memory. Calls
// still waiting when the storage goes are answered from its values too.
class HeldStorage : public SecureStorage {
public:
    HeldStorage() { _state->gate.start(); }
    ~HeldStorage() override { release(); }

    void release()
    {
        if (!_state->gate.future().isFinished())
            _state->gate.finish();
    }
    QHash<QString, QString> &values() { return _state->values; }
    int calls() const { return _state->calls; }
    int writes() const { return _state->writes; }

    QCoro::Task<Result> read(QString key) override { return answer(_state, std::move(key), std::nullopt, false); }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        return answer(_state, std::move(key), std::move(value), false);
    }
    QCoro::Task<Result> remove(QString key) override { return answer(_state, std::move(key), std::nullopt, true); }

private:
    struct State {
        QPromise<void> gate;
        QHash<QString, QString> values;
        int calls = 0;
        int writes = 0;
    };

    static QCoro::Task<Result> answer(std::shared_ptr<State> state, QString key, std::optional<QString> value,
                                      bool removing)
    {
        ++state->calls;
        QFuture<void> gate = state->gate.future();
        co_await gate;
        if (removing)
            co_return state->values.remove(key) ? Result{} : Result{Status::notFound, {}, {}};
        if (value) {
            ++state->writes;
            state->values.insert(key, *value);
            co_return Result{};
        }
        if (!state->values.contains(key))
            co_return Result{Status::notFound, {}, {}};
        co_return Result{Status::ok, state->values.value(key), {}};
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace zelvo::test
