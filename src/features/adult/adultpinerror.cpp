/*
 * Builds the exception for a refused PIN operation, from either a bad argument or a storage
 * status.
 */
#include "features/adult/adultpinerror.h"

namespace zelvo {

// The base is initialised before the members, so what() is composed before the strings are moved
// away: "pin" and "too short" give "pin: too short".
AdultPinError::AdultPinError(QString argument, QString message)
    : std::runtime_error((argument + QStringLiteral(": ") + message).toStdString())
    , _reason(Reason::invalidArgument)
    , _argument(std::move(argument))
    , _message(std::move(message))
{
}

AdultPinError::AdultPinError(SecureStorage::Status status, QString message)
    : std::runtime_error(message.toStdString())
    , _reason(Reason::storage)
    , _message(std::move(message))
    , _status(status)
{
}

} // namespace zelvo
