#pragma once

#include "data/securestorage.h"

#include <QHash>

namespace zelvo::test {

// Secure storage held in memory: saved servers and their passwords for
// screens and benchmarks that need no keyring.
class MemoryStorage : public SecureStorage {
public:
    QHash<QString, QString> values;
    QCoro::Task<Result> read(QString key) override
    {
        if (!values.contains(key))
            co_return Result{Status::notFound, {}, {}};
        co_return Result{Status::ok, values.value(key), {}};
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return Result{};
    }
    QCoro::Task<Result> remove(QString key) override
    {
        values.remove(key);
        co_return Result{};
    }
};

} // namespace zelvo::test
