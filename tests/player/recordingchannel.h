#pragma once

// A native channel that records every message sent on it, standing in for
// the native side the desktop does not have. It can also play a channel
// without a native side.

#include "state/nativechannel.h"

#include <QList>
#include <QString>
#include <QTest>
#include <QVariant>

#include <memory>

namespace zelvo::test {

struct RecordedCall {
    QString method;
    QVariant argument;
};

struct Recording {
    QList<RecordedCall> calls;
    bool missing = false; // answers every call as a channel without a native side

    QStringList methods() const
    {
        QStringList names;
        for (const RecordedCall &call : calls)
            names.append(call.method);
        return names;
    }
};

class RecordingChannel : public NativeChannel {
public:
    explicit RecordingChannel(std::shared_ptr<Recording> recording) : _recording(std::move(recording)) {}

    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override
    {
        const std::shared_ptr<Recording> recording = _recording;
        recording->calls.append({method, argument});
        if (recording->missing)
            throw NativeChannelMissing();
        co_return QVariant();
    }

private:
    std::shared_ptr<Recording> _recording;
};

// Installs a recording channel under name; uninstall it with
// NativeChannel::install(name, nullptr).
inline std::shared_ptr<Recording> recordChannel(const QString &name)
{
    auto recording = std::make_shared<Recording>();
    NativeChannel::install(name, std::make_unique<RecordingChannel>(recording));
    return recording;
}

// Runs a call of the native side to its end and answers what it answered.
inline QVariant deliverNow(const QString &name, const QString &method, const QVariant &argument = {})
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    [](QString n, QString m, QVariant a, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
        QCoro::Task<QVariant> call = NativeChannel::deliver(std::move(n), std::move(m), std::move(a));
        *out = co_await call;
    }(name, method, argument, answer);
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000))
        qWarning("the native call did not end");
    return answer->value_or(QVariant(QStringLiteral("no answer")));
}

} // namespace zelvo::test
