#pragma once

#include "data/securestorage.h"

#include <QString>
#include <stdexcept>

namespace zelvo {

// Why a change of the saved accounts was refused or not saved. The sentence
// is for the user, in the platform's language; the detail is for the log.
class ProfileStoreError : public std::runtime_error {
public:
    enum class Reason {
        unreadable,  // the saved list could not be read from secure storage
        damaged,     // the saved list is not a JSON list, and no copy could be kept aside
        writeFailed, // the list could not be written
        invalidId,   // an account's id cannot name its files
    };

    ProfileStoreError(Reason reason, SecureStorage::Status status, QString detail);

    Reason reason() const { return _reason; }
    // The secure storage's answer; ok for a damaged list or an invalid id.
    SecureStorage::Status status() const { return _status; }
    const QString &sentence() const { return _sentence; }
    const QString &detail() const { return _detail; }

private:
    Reason _reason;
    SecureStorage::Status _status;
    QString _sentence;
    QString _detail;
};

} // namespace zelvo
