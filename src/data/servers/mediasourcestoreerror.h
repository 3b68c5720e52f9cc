#pragma once

#include "data/securestorage.h"

#include <QString>
#include <stdexcept>

namespace zelvo {

// Why the saved-server store refused or failed a change.
//  - invalidArgument: a field of the server cannot be saved; name() says
//    which ("id", "outside"), invalidValue() holds what was given. Nothing
//    was written.
//  - storage: secure storage failed (reading the saved list, writing a
//    password or the list); status() and message() are its answer.
class MediaSourceStoreError : public std::runtime_error {
public:
    enum class Kind { invalidArgument, storage };

    static MediaSourceStoreError invalidArgument(QString name, QString message, QString invalidValue)
    {
        return MediaSourceStoreError(Kind::invalidArgument, std::move(name), std::move(message),
                                     std::move(invalidValue), SecureStorage::Status::ok);
    }
    static MediaSourceStoreError storage(const SecureStorage::Result &result)
    {
        return MediaSourceStoreError(Kind::storage, {}, result.message, {}, result.status);
    }

    Kind kind() const { return _kind; }
    const QString &name() const { return _name; }
    const QString &message() const { return _message; }
    const QString &invalidValue() const { return _invalidValue; }
    SecureStorage::Status status() const { return _status; }

private:
    // The value stays out of what(): an address may carry a user name.
    MediaSourceStoreError(Kind kind, QString name, QString message, QString invalidValue,
                          SecureStorage::Status status)
        : std::runtime_error(kind == Kind::invalidArgument
                                 ? QStringLiteral("Invalid argument (%1): %2").arg(name, message).toStdString()
                                 : QStringLiteral("Secure storage: %1").arg(message).toStdString())
        , _kind(kind)
        , _name(std::move(name))
        , _message(std::move(message))
        , _invalidValue(std::move(invalidValue))
        , _status(status)
    {
    }

    Kind _kind;
    QString _name;
    QString _message;
    QString _invalidValue;
    SecureStorage::Status _status;
};

} // namespace zelvo
