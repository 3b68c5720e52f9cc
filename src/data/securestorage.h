#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>

namespace zelvo {

// The operating system's credential store, as the program uses it: text
// values under short keys. One interface so that tests can put a fake in.
class SecureStorage {
public:
    enum class Status {
        ok,          // done; for read, value holds the text
        notFound,    // read or remove of a key that is not stored
        unavailable, // no secret service, or it is locked
        error,       // any other failure; message says what
    };
    struct Result {
        Status status = Status::ok;
        QString value;
        QString message;
        bool ok() const { return status == Status::ok; }
    };

    virtual ~SecureStorage() = default;
    virtual QCoro::Task<Result> read(QString key) = 0;
    virtual QCoro::Task<Result> write(QString key, QString value) = 0;
    virtual QCoro::Task<Result> remove(QString key) = 0;

    // The process-wide store: the keychain unless a test installed another.
    static SecureStorage &instance();
    static void setInstanceForTest(std::unique_ptr<SecureStorage> storage);
};

// qtkeychain: Secret Service on Linux, Credential Manager on Windows. A
// read of an entry that is not found while the keyring is locked is
// "unavailable", never "not found".
class KeychainStorage : public SecureStorage {
public:
    explicit KeychainStorage(QString service = QStringLiteral("ZelvoIPTV"));
    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

private:
    QString _service;
};

// In memory, with failures on demand, for tests.
class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

    QHash<QString, QString> values;
    // When set, every call of that kind fails with this status.
    std::optional<Status> failReads, failWrites, failRemoves;
    int writeCount = 0;
};

} // namespace zelvo
