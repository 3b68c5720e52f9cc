#pragma once

#include "data/servers/conndestination.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace zelvo::test {

// The code of the exception E that the task ended with; none when it
// succeeded, "other: …" for any other error.
template <typename E>
QCoro::Task<std::optional<QString>> failureCode(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const E &error) {
        co_return error.code();
    } catch (const std::exception &error) {
        co_return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

// The same as text, empty for a success (so that a comparison prints it).
template <typename E>
QString codeOf(QCoro::Task<void> task)
{
    return QCoro::waitFor(failureCode<E>(std::move(task))).value_or(QString());
}

// A destination with a fixed password, in place of the saved-server store.
class FixedDestination : public UploadDestination {
public:
    FixedDestination(MediaConnection connection, std::optional<QString> password,
                     UploadProtocol protocol = UploadProtocol::webdav)
        : _connection(std::move(connection))
        , _password(std::move(password))
        , _protocol(protocol)
    {
    }
    UploadProtocol protocol() const override { return _protocol; }
    const MediaConnection &connection() const override { return _connection; }
    QCoro::Task<std::optional<QString>> loadSecret() const override
    {
        const std::optional<QString> password = _password;
        co_return password;
    }

private:
    MediaConnection _connection;
    std::optional<QString> _password;
    UploadProtocol _protocol;
};

} // namespace zelvo::test
