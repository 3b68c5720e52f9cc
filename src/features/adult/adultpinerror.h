#pragma once

#include "data/securestorage.h"

#include <QString>
#include <stdexcept>

namespace zelvo {

// Why a PIN operation was refused: a PIN text of the wrong form, or secure
// storage that did not take the change (the lock then stays as it was).
class AdultPinError : public std::runtime_error {
public:
    enum class Reason { invalidArgument, storage };

    // An invalid argument, named, with what is wrong with it.
    AdultPinError(QString argument, QString message);
    // A failed write or deletion of the PIN record.
    AdultPinError(SecureStorage::Status status, QString message);

    Reason reason() const { return _reason; }
    const QString &argument() const { return _argument; }
    const QString &message() const { return _message; }
    SecureStorage::Status status() const { return _status; }

private:
    Reason _reason;
    QString _argument;
    QString _message;
    SecureStorage::Status _status = SecureStorage::Status::ok;
};

} // namespace zelvo
